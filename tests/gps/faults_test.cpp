// Every way a download can end short of its file, for each of the three
// choices: the receiver (Escape, silence, a hang-up, damaged frames, a
// refused count) and the disk (full, read-only, a missing directory). Each
// ends with its message and leaves nothing behind: an old file of the
// target's name as it was, no temporary file, no descriptor open (the port
// among them), and the next download works and replaces the old file.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <tuple>

#include "download_test_support.h"
#include "support/fault_injection.h"

namespace plotkeep::gps {
namespace {

namespace fs = std::filesystem;
using namespace testkit;
using plotkeep::testing::namesIn;
using plotkeep::testing::openDescriptors;
using plotkeep::testing::readFile;
using plotkeep::testing::ScratchMount;
using plotkeep::testing::writeFile;
using sim::ReceiverOptions;

const std::string kOldTarget = "the old download, which must survive\r\n";

struct ChoiceCase {
    const char* name;
    char key;
    const char* target;
};

const ChoiceCase kChoices[] = {
    {"Waypoints", '1', "keep.wpt"},
    {"TrackPlk", '2', "keep.plk"},
    {"TrackPcx5", '3', "keep.trk"},
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

bool isWaypoints(const ChoiceCase& c) { return c.key == '1'; }

// What the receiver sends for a choice, and what a whole download of it
// gives: the golden files' 120 points and 7 waypoints, or many more where
// the file must outgrow the output buffer.
ReceiverOptions receiverFor(const ChoiceCase& c, std::size_t many = 0) {
    ReceiverOptions options;
    if (isWaypoints(c)) {
        options.productId = 13;
        options.waypoints = sim::someWaypoints(many != 0 ? many : 7);
    } else {
        options.track = sim::walkingTrack(many != 0 ? many : 120);
    }
    return options;
}

std::string wholeDownload(const ChoiceCase& c) {
    switch (c.key) {
        case '1':
            return golden("points.wpt");
        case '2':
            return plkOf(sim::walkingTrack(120));
    }
    return golden("walk.trk");
}

// Makes a directory the current one for a while: the received track of a
// PCX5 download is written there, beside COM1.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const fs::path& directory) : previous_(fs::current_path()) {
        fs::current_path(directory);
    }
    ~WorkingDirectory() { fs::current_path(previous_); }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    fs::path previous_;
};

class DownloadFaultsBase : public DownloadOverPty {
protected:
    // The first receiver of a test; the descriptors open now (the
    // receiver's own among them) are the ones every end must come back to.
    void startFirstReceiver(ReceiverOptions options) {
        startReceiver(std::move(options));
        descriptors = openDescriptors();
    }

    // What every way out short of the file must leave: its message, the old
    // file, no temporary file in the directories named, no descriptor left
    // open; then a download that works and replaces the old file.
    void expectCleanEnd(const ChoiceCase& c, const std::string& message, const fs::path& target,
                        std::initializer_list<fs::path> directories) {
        std::string screen = console->dump();
        EXPECT_NE(screen.find(message), std::string::npos) << screen;
        EXPECT_EQ(screen.find("Download complete !"), std::string::npos) << screen;
        if (fs::exists(target)) {
            EXPECT_EQ(readFile(target), kOldTarget);
        }
        for (const fs::path& directory : directories)
            for (const std::string& name : namesIn(directory))
                EXPECT_FALSE(isTemporaryName(name)) << directory / name;
        EXPECT_EQ(openDescriptors(), descriptors);

        writeFile(c.target, kOldTarget);
        download(c.key, c.target);
        EXPECT_NE(console->dump().find("Download complete !"), std::string::npos)
            << console->dump();
        EXPECT_EQ(readFile(c.target), wholeDownload(c));
        EXPECT_FALSE(leftoverTemporaryFiles());
        EXPECT_EQ(openDescriptors(), descriptors);
    }

    int descriptors = 0;
};

// The receiver's side: each way a transfer stops, in the middle after three
// data packets or before the first. Damaged frames are asked for again four
// times before the download gives up.
struct WayOut {
    const char* name;
    enum class Fault { escape, silence, hangUp, damagedFrames, fewerRecords } fault;
    std::size_t after;
    const char* message;
    int row;
    int naks;
};

void PrintTo(const WayOut& w, std::ostream* os) { *os << w.name; }

const WayOut kWaysOut[] = {
    {"Escape", WayOut::Fault::escape, 3, "Download aborted !", 9, 0},
    {"EscapeBeforeTheRecords", WayOut::Fault::escape, 0, "Download aborted !", 9, 0},
    {"Silence", WayOut::Fault::silence, 3, "No answer from GPS !", 9, 0},
    {"SilenceBeforeTheRecords", WayOut::Fault::silence, 0, "No answer from GPS !", 9, 0},
    {"HangUp", WayOut::Fault::hangUp, 3, "No answer from GPS !", 9, 0},
    {"FiveDamagedFramesInARow", WayOut::Fault::damagedFrames, 3, "Transmission error !", 9, 4},
    // A receiver that holds nothing gives a whole, empty download
    // (EmptyReceiver in download_test.cpp); one that sends fewer records
    // than it announced gives none.
    {"FewerRecordsThanAnnounced", WayOut::Fault::fewerRecords, 0,
     "Improper number of records received !", 9, 0},
};

class DownloadCutShort : public DownloadFaultsBase,
                         public ::testing::WithParamInterface<std::tuple<ChoiceCase, WayOut>> {};

TEST_P(DownloadCutShort, KeepsTheOldFileAndLeavesNothingBehind) {
    const auto& [choice, way] = GetParam();
    ReceiverOptions options = receiverFor(choice);
    switch (way.fault) {
        case WayOut::Fault::escape:
            break;
        case WayOut::Fault::silence:
            options.silentAfter = way.after;
            break;
        case WayOut::Fault::hangUp:
            options.hangUpAfter = way.after;
            break;
        case WayOut::Fault::damagedFrames:
            options.corruptAlways = {way.after};
            break;
        case WayOut::Fault::fewerRecords:
            options.announcedRecords =
                static_cast<std::uint16_t>(options.track.size() + options.waypoints.size() + 5);
            break;
    }
    startFirstReceiver(options);
    if (way.fault == WayOut::Fault::escape) console->pressEscapeAfter(way.after);
    writeFile(choice.target, kOldTarget);
    download(choice.key, choice.target);
    EXPECT_EQ(console->row(way.row), way.message) << console->dump();
    EXPECT_EQ(console->beeps(), 1);
    EXPECT_EQ(receiver->naksReceived(), way.naks);
    // Escape and silence leave the receiver as it was, so the next download
    // opens the same device again; the others need a receiver that works.
    if (way.fault != WayOut::Fault::escape && way.fault != WayOut::Fault::silence)
        startReceiver(receiverFor(choice));
    expectCleanEnd(choice, way.message, choice.target, {"."});
}

INSTANTIATE_TEST_SUITE_P(EveryChoice, DownloadCutShort,
                         ::testing::Combine(::testing::ValuesIn(kChoices),
                                            ::testing::ValuesIn(kWaysOut)),
                         [](const auto& param) {
                             return std::string(std::get<0>(param.param).name) + "_" +
                                    std::get<1>(param.param).name;
                         });

// The disk's side.
class DownloadFileFaults : public DownloadFaultsBase,
                           public ::testing::WithParamInterface<ChoiceCase> {};

// The current directory is the small disk, so that a PCX5 track fills it
// while it is received, and the other choices while they write the target;
// either way long before the transfer ends, with the port open.
TEST_P(DownloadFileFaults, FullDiskKeepsTheOldFile) {
    const ChoiceCase& choice = GetParam();
    ScratchMount disk(dir.path() / "small", 1 << 20);
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small file system here";
    WorkingDirectory inside("small");
    startFirstReceiver(receiverFor(choice, 10000));
    writeFile(choice.target, kOldTarget);
    disk.fillUpTo(8 * 1024);
    download(choice.key, choice.target);
    EXPECT_NE(console->dump().find("Disk full !"), std::string::npos) << console->dump();
    EXPECT_LT(receiver->dataPacketsSent(), 10000u);
    EXPECT_EQ(readFile(choice.target), kOldTarget);
    EXPECT_EQ(namesIn("."), (std::vector<std::string>{"COM1", "filler", choice.target}));
    fs::remove("filler");
    startReceiver(receiverFor(choice));
    expectCleanEnd(choice, "Disk full !", choice.target, {"."});
}

TEST_P(DownloadFileFaults, TargetOnAReadOnlyDiskKeepsTheOldFile) {
    const ChoiceCase& choice = GetParam();
    ScratchMount disk("locked", 1 << 20);
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a file system here";
    fs::path target = fs::path("locked") / choice.target;
    writeFile(target, kOldTarget);
    if (!disk.makeReadOnly()) GTEST_SKIP() << "cannot make the file system read-only";
    startFirstReceiver(receiverFor(choice));
    download(choice.key, target.string());
    EXPECT_EQ(readFile(target), kOldTarget);
    EXPECT_EQ(namesIn("locked"), std::vector<std::string>{choice.target});
    // Told before the first request: a PCX5 track was once received whole
    // before its target was tried.
    EXPECT_EQ(receiver->hostPackets(), 0u);
    expectCleanEnd(choice, "File access error !", target, {"locked", "."});
}

TEST_P(DownloadFileFaults, TargetInAMissingDirectoryCreatesNothing) {
    const ChoiceCase& choice = GetParam();
    startFirstReceiver(receiverFor(choice));
    download(choice.key, std::string("nodir/") + choice.target);
    EXPECT_FALSE(fs::exists("nodir"));
    EXPECT_EQ(receiver->hostPackets(), 0u);
    expectCleanEnd(choice, "File access error !", "nodir", {"."});
}

// The program started in a directory it may not write (a CD, a shared
// folder), with the target in one it may: a PCX5 track was received into
// the current directory and failed there. It goes beside the target now.
TEST_P(DownloadFileFaults, ReadOnlyCurrentDirectoryWithAWritableTarget) {
    const ChoiceCase& choice = GetParam();
    startFirstReceiver(receiverFor(choice));
    ScratchMount disk("locked", 1 << 20);
    if (disk.mounted()) {
        fs::create_symlink(receiver->path(), "locked/COM1");
        if (!disk.makeReadOnly()) GTEST_SKIP() << "cannot make the file system read-only";
    } else {
        if (::geteuid() == 0) GTEST_SKIP() << "root may write any directory, and cannot mount";
        fs::create_directory("locked");
        fs::create_symlink(receiver->path(), "locked/COM1");
        fs::permissions("locked", fs::perms::owner_read | fs::perms::owner_exec);
    }
    writeFile(choice.target, kOldTarget);
    {
        WorkingDirectory inside("locked");
        download(choice.key, std::string("../") + choice.target);
        EXPECT_NE(console->dump().find("Download complete !"), std::string::npos)
            << console->dump();
    }
    if (!disk.mounted()) fs::permissions("locked", fs::perms::owner_all);
    EXPECT_EQ(readFile(choice.target), wholeDownload(choice));
    EXPECT_FALSE(leftoverTemporaryFiles());
    EXPECT_EQ(namesIn("locked"), std::vector<std::string>{"COM1"});
}

INSTANTIATE_TEST_SUITE_P(EveryChoice, DownloadFileFaults, ::testing::ValuesIn(kChoices),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace plotkeep::gps
