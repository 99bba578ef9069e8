// The real program when files, the disk and signals misbehave: an old
// target survives a conversion cut short, no file can make it wait, every
// way out restores the terminal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "e2e/sim_process.h"
#include "e2e/tmux.h"
#include "support/fault_injection.h"
#include "support/screens.h"
#include "support/temp_dir.h"

namespace plotkeep::e2e {
namespace {

namespace fs = std::filesystem;
using plotkeep::testing::kConversionMenuTitle;
using plotkeep::testing::kDefaultSettingsFile;
using plotkeep::testing::makeFifo;
using plotkeep::testing::namesIn;
using plotkeep::testing::readFile;
using plotkeep::testing::TempDir;
using plotkeep::testing::writeFile;

const std::string kOldTarget = "an old target the user wants to keep\r\n";

// A PLK track of n points and its end marker.
std::string plkTrack(int points) {
    // 48 12.346' N, 11 31.000' E, a day in 1995, on one track line.
    const std::string record = {'\x97', '\x47', '\x22', '\x8b', '\x30', '\x08',
                                '\x00', '\x5e', '\xd0', '\x0b', '\x00'};
    std::string bytes;
    bytes.reserve(record.size() * static_cast<std::size_t>(points) + 11);
    for (int i = 0; i < points; ++i) bytes += record;
    return bytes + std::string(11, '0');
}

// A target's temporary file beside it, or the file a PCX5 track download
// receives into.
bool isTemporary(const std::string& name) {
    return name.starts_with(".plotkeep-") ||
           (name.starts_with("plotkeep-") && name.ends_with(".tmp"));
}

bool anyTemporary(const fs::path& directory) {
    for (const std::string& name : namesIn(directory))
        if (isTemporary(name)) return true;
    return false;
}

class FaultsOnTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    }

    TmuxSession& start(std::vector<std::string> command = {PLOTKEEP_BINARY}, int width = 40,
                       int height = 25) {
        TmuxSession::Options options;
        options.width = width;
        options.height = height;
        options.directory = dir.path();
        options.command = std::move(command);
        session.emplace(options);
        return *session;
    }

    TmuxSession& startAtMenu(std::vector<std::string> command = {PLOTKEEP_BINARY}) {
        writeFile(dir.path() / "plotkeep.ini", kDefaultSettingsFile);
        TmuxSession& tmux = start(std::move(command));
        expectMainMenu(tmux);
        return tmux;
    }

    void expectMainMenu(TmuxSession& tmux) {
        EXPECT_TRUE(tmux.waitForMainMenu()) << tmux.capture();
    }

    // Main menu "3", then "1": PLK to PCX5, with both names typed.
    void convertPlkToPcx5(TmuxSession& tmux, const std::string& source, const std::string& target) {
        tmux.type("3");
        ASSERT_TRUE(tmux.waitForRow(2, kConversionMenuTitle)) << tmux.capture();
        tmux.type("1");
        ASSERT_TRUE(tmux.waitForRow(6, "Source File: (.PLK)  ?")) << tmux.capture();
        tmux.type(source);
        tmux.sendKey("Enter");
        ASSERT_TRUE(tmux.waitForRow(8, "Target File: (.TRK)  ?")) << tmux.capture();
        tmux.type(target);
        tmux.sendKey("Enter");
    }

    // A simulated receiver, linked as COM1 in the test's directory.
    void startReceiver(std::vector<std::string> command) {
        receiver.emplace(std::move(command));
        ASSERT_FALSE(receiver->path().empty()) << "the simulated receiver did not start";
        fs::create_symlink(receiver->path(), dir.path() / "COM1");
    }

    // Main menu "1", the choice's key and the target name.
    void startDownload(TmuxSession& tmux, const std::string& key, const std::string& target) {
        tmux.type("1");
        ASSERT_TRUE(tmux.waitForRow(2, "Download from GPS ...")) << tmux.capture();
        tmux.type(key);
        ASSERT_TRUE(tmux.waitForRow(17, "Download TRACK to ...")) << tmux.capture();
        tmux.type(target);
        tmux.sendKey("Enter");
    }

    static void expectTerminalRestored(TmuxSession& tmux) {
        EXPECT_TRUE(tmux.terminalRestored()) << "alternate screen " << tmux.query("#{alternate_on}")
                                             << ", cursor shown " << tmux.query("#{cursor_flag}");
    }

    TempDir dir;
    std::optional<SimProcess> receiver;
    std::optional<TmuxSession> session;
};

struct SignalCase {
    const char* name;
    int signal;
    const char* key;  // the key that sends it, or nullptr to send it with kill
};

const SignalCase kSignals[] = {{"CtrlC", SIGINT, "C-c"},
                               {"Sigterm", SIGTERM, nullptr},
                               {"Sighup", SIGHUP, nullptr},
                               {"CtrlBackslash", SIGQUIT, "C-\\"}};

// Core dumps allowed, so a signal that would leave one does so where the
// test lists the files.
const std::vector<std::string> kWithCores = {
    "/bin/sh", "-c", "ulimit -c unlimited 2>/dev/null; exec \"$0\"", PLOTKEEP_BINARY};

// Sends the signal by its key, or else with kill.
void sendSignal(TmuxSession& tmux, const SignalCase& signal, pid_t pid) {
    if (signal.key != nullptr)
        tmux.sendKey(signal.key);
    else
        ASSERT_EQ(::kill(pid, signal.signal), 0);
}

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class SignalMidConversion : public FaultsOnTerminal,
                            public ::testing::WithParamInterface<SignalCase> {};

// The program is stopped once its temporary file exists, so the signal
// lands in the middle of the conversion however fast the machine is; it is
// taken as soon as the program runs on.
TEST_P(SignalMidConversion, KeepsTheExistingTargetAndLeavesNoTemporaryFile) {
    writeFile(dir.path() / "big.plk", plkTrack(3'000'000));
    writeFile(dir.path() / "keep.trk", kOldTarget);
    TmuxSession& tmux = startAtMenu(kWithCores);
    std::optional<pid_t> pid = tmux.programPid();
    ASSERT_TRUE(pid);
    convertPlkToPcx5(tmux, "big.plk", "keep.trk");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!anyTemporary(dir.path()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    ASSERT_EQ(::kill(*pid, SIGSTOP), 0);
    ASSERT_TRUE(anyTemporary(dir.path())) << "the conversion never started";
    ASSERT_FALSE(tmux.waitForExit(std::chrono::milliseconds(0)));
    sendSignal(tmux, GetParam(), *pid);
    ASSERT_EQ(::kill(*pid, SIGCONT), 0);

    EXPECT_EQ(tmux.waitForExit(), 128 + GetParam().signal);
    EXPECT_EQ(readFile(dir.path() / "keep.trk"), kOldTarget);
    EXPECT_EQ(namesIn(dir.path()),
              (std::vector<std::string>{"big.plk", "keep.trk", "plotkeep.ini"}));
    expectTerminalRestored(tmux);
}

// SIGUSR1, SIGUSR2, SIGALRM and the real-time signals once ended the
// program where it stood, leaving its temporary file and the terminal in
// the alternate screen.
const SignalCase kOtherEndingSignals[] = {{"Sigusr1", SIGUSR1, nullptr},
                                          {"Sigusr2", SIGUSR2, nullptr},
                                          {"Sigalrm", SIGALRM, nullptr},
                                          {"Sigrtmin", SIGRTMIN, nullptr}};

INSTANTIATE_TEST_SUITE_P(Signals, SignalMidConversion, ::testing::ValuesIn(kSignals),
                         [](const auto& param) { return param.param.name; });
INSTANTIATE_TEST_SUITE_P(OtherSignals, SignalMidConversion,
                         ::testing::ValuesIn(kOtherEndingSignals),
                         [](const auto& param) { return param.param.name; });

struct TrackChoice {
    const char* name;
    const char* key;
    const char* target;
};

void PrintTo(const TrackChoice& c, std::ostream* os) { *os << c.name; }

const TrackChoice kTrackChoices[] = {{"Plk", "2", "keep.plk"}, {"Pcx5", "3", "keep.trk"}};

class SignalMidDownload
    : public FaultsOnTerminal,
      public ::testing::WithParamInterface<std::tuple<SignalCase, TrackChoice>> {};

// At 9600 baud the 300 points take some nine seconds and their 1 % (three
// records) a tenth of one, so the signal lands early in the transfer, with
// the received file open.
TEST_P(SignalMidDownload, KeepsTheExistingTargetAndLeavesNoTemporaryFile) {
    const auto& [signal, choice] = GetParam();
    writeFile(dir.path() / choice.target, kOldTarget);
    startReceiver(garminReceiver({"--track", "300", "--baud", "9600"}));
    TmuxSession& tmux = startAtMenu(kWithCores);
    std::optional<pid_t> pid = tmux.programPid();
    ASSERT_TRUE(pid);
    startDownload(tmux, choice.key, choice.target);
    ASSERT_TRUE(tmux.waitForRow(6, "1% complete...")) << tmux.capture();
    ASSERT_TRUE(anyTemporary(dir.path())) << "the download writes no file yet";
    sendSignal(tmux, signal, *pid);

    EXPECT_EQ(tmux.waitForExit(), 128 + signal.signal);
    EXPECT_EQ(readFile(dir.path() / choice.target), kOldTarget);
    EXPECT_EQ(namesIn(dir.path()),
              (std::vector<std::string>{"COM1", choice.target, "plotkeep.ini"}));
    expectTerminalRestored(tmux);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalMidDownload,
                         ::testing::Combine(::testing::ValuesIn(kSignals),
                                            ::testing::ValuesIn(kTrackChoices)),
                         [](const auto& param) {
                             return std::string(std::get<0>(param.param).name) + "_" +
                                    std::get<1>(param.param).name;
                         });
INSTANTIATE_TEST_SUITE_P(OtherSignals, SignalMidDownload,
                         ::testing::Combine(::testing::Values(kOtherEndingSignals[0]),
                                            ::testing::ValuesIn(kTrackChoices)),
                         [](const auto& param) {
                             return std::string(std::get<0>(param.param).name) + "_" +
                                    std::get<1>(param.param).name;
                         });

// The program is stopped mid-conversion, as above, and the signal is taken
// once it runs on.
void stopAndSignalMidConversion(const fs::path& directory, pid_t pid, int signal) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!anyTemporary(directory) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    ASSERT_TRUE(anyTemporary(directory)) << "the conversion never started";
    ASSERT_EQ(::kill(pid, signal), 0);
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
}

// SIGPIPE is no request to end: only a write into a pipe without a reader
// raises it, and that write is better told as a file failure.
TEST_F(FaultsOnTerminal, SigpipeLetsTheConversionRunToItsEnd) {
    writeFile(dir.path() / "big.plk", plkTrack(300'000));
    TmuxSession& tmux = startAtMenu();
    std::optional<pid_t> pid = tmux.programPid();
    ASSERT_TRUE(pid);
    convertPlkToPcx5(tmux, "big.plk", "out.trk");
    stopAndSignalMidConversion(dir.path(), *pid, SIGPIPE);
    ASSERT_TRUE(tmux.waitForText("Conversion complete !", std::chrono::seconds(30)))
        << tmux.capture();
    tmux.type("x");
    expectMainMenu(tmux);
    EXPECT_FALSE(anyTemporary(dir.path()));
}

// A pipe whose reader went away once ended the program by SIGPIPE in the
// middle of the screen.
TEST_F(FaultsOnTerminal, PipeWhoseReaderGoesIsAFileAccessErrorWithItsReason) {
    writeFile(dir.path() / "big.plk", plkTrack(300'000));
    makeFifo(dir.path() / "pipe.trk");
    int reader = ::open((dir.path() / "pipe.trk").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    TmuxSession& tmux = startAtMenu();
    convertPlkToPcx5(tmux, "big.plk", "pipe.trk");
    // Once the first bytes have come, the program writes into the pipe.
    ASSERT_TRUE(tmux.waitFor([&] {
        int waiting = 0;
        return ::ioctl(reader, FIONREAD, &waiting) == 0 && waiting > 0;
    })) << tmux.capture();
    ::close(reader);
    // The reason stands on the row under the message, wherever the row of
    // dots has left that.
    auto rowsNow = [&] {
        std::vector<std::string> rows;
        for (int row = 1; row <= 25; ++row) rows.push_back(tmux.row(row));
        return rows;
    };
    ASSERT_TRUE(tmux.waitFor([&] {
        std::vector<std::string> rows = rowsNow();
        return std::find(rows.begin(), rows.end(), "Broken pipe") != rows.end();
    })) << tmux.capture();
    std::vector<std::string> rows = rowsNow();
    auto reason = std::find(rows.begin(), rows.end(), "Broken pipe");
    ASSERT_NE(reason, rows.begin());
    EXPECT_TRUE((reason - 1)->ends_with("error !")) << tmux.capture();
    std::string screen;
    for (const std::string& row : rows) screen += row;
    EXPECT_NE(screen.find("File access error !"), std::string::npos) << tmux.capture();
    tmux.type("x");
    expectMainMenu(tmux);
    tmux.type("5");
    EXPECT_EQ(tmux.waitForExit(), 0);
}

// Nothing can clean up after SIGKILL; the next run that writes into the
// directory does.
TEST_F(FaultsOnTerminal, TemporaryLeftBySigkillIsRemovedByTheNextRun) {
    writeFile(dir.path() / "big.plk", plkTrack(3'000'000));
    writeFile(dir.path() / "in.plk", plkTrack(10));
    writeFile(dir.path() / "keep.trk", kOldTarget);
    {
        TmuxSession& tmux = startAtMenu();
        std::optional<pid_t> pid = tmux.programPid();
        ASSERT_TRUE(pid);
        convertPlkToPcx5(tmux, "big.plk", "keep.trk");
        stopAndSignalMidConversion(dir.path(), *pid, SIGKILL);
        EXPECT_EQ(tmux.waitForExit(), 128 + SIGKILL);
    }
    ASSERT_TRUE(anyTemporary(dir.path()));
    TmuxSession& tmux = startAtMenu();
    convertPlkToPcx5(tmux, "in.plk", "out.trk");
    ASSERT_TRUE(tmux.waitForText("Conversion complete !")) << tmux.capture();
    EXPECT_EQ(readFile(dir.path() / "keep.trk"), kOldTarget);
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"big.plk", "in.plk", "keep.trk",
                                                             "out.trk", "plotkeep.ini"}));
}

TEST_F(FaultsOnTerminal, FinishedDownloadReplacesTheExistingTarget) {
    writeFile(dir.path() / "keep.trk", kOldTarget);
    startReceiver(garminReceiver({"--track", "120"}));
    TmuxSession& tmux = startAtMenu();
    startDownload(tmux, "3", "keep.trk");
    ASSERT_TRUE(tmux.waitForRow(12, "Download complete !")) << tmux.capture();
    EXPECT_EQ(readFile(dir.path() / "keep.trk"),
              readFile(fs::path(PLOTKEEP_GOLDEN) / "gps" / "walk.trk"));
    // The received track is deleted after the closing message's key.
    tmux.type(" ");
    expectMainMenu(tmux);
    EXPECT_FALSE(anyTemporary(dir.path()));
}

// The log is written straight to its name and each set flushed, so what was
// saved before the signal stays, in whole sets.
TEST_F(FaultsOnTerminal, SigtermDuringATracklogKeepsItsSetsAndRestoresTheTerminal) {
    startReceiver(nmeaReceiver({}));
    TmuxSession& tmux = startAtMenu();
    std::optional<pid_t> pid = tmux.programPid();
    ASSERT_TRUE(pid);
    tmux.type("2");
    ASSERT_TRUE(tmux.waitForText("<filename.NME>")) << tmux.capture();
    tmux.type("track.nme");
    tmux.sendKey("Enter");
    ASSERT_TRUE(tmux.waitForRow(2, "Interval:")) << tmux.capture();
    tmux.type("1");
    ASSERT_TRUE(tmux.waitForRow(18, "1 Packets saved...", std::chrono::seconds(8)))
        << tmux.capture();
    ASSERT_EQ(::kill(*pid, SIGTERM), 0);

    EXPECT_EQ(tmux.waitForExit(), 128 + SIGTERM);
    expectTerminalRestored(tmux);
    std::string log = readFile(dir.path() / "track.nme");
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(log.ends_with("\r\n"));
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = log.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    EXPECT_EQ(lines % 3, 0u) << log;
    EXPECT_EQ(log.rfind("$GPRMC,", 0), 0u) << log;
}

TEST_F(FaultsOnTerminal, FinishedConversionReplacesTheExistingTarget) {
    writeFile(dir.path() / "in.plk", plkTrack(100));
    writeFile(dir.path() / "keep.trk", kOldTarget);
    TmuxSession& tmux = startAtMenu();
    convertPlkToPcx5(tmux, "in.plk", "keep.trk");
    ASSERT_TRUE(tmux.waitForText("Conversion complete !")) << tmux.capture();
    EXPECT_NE(readFile(dir.path() / "keep.trk"), kOldTarget);
    EXPECT_EQ(readFile(dir.path() / "keep.trk").rfind("\r\nH  SOFTWARE NAME & VERSION", 0), 0u);
    EXPECT_FALSE(anyTemporary(dir.path()));
}

TEST_F(FaultsOnTerminal, FifoSourceIsRefusedAtOnceAndTheNextConversionWorks) {
    makeFifo(dir.path() / "pipe.plk");
    writeFile(dir.path() / "in.plk", plkTrack(10));
    TmuxSession& tmux = startAtMenu();
    convertPlkToPcx5(tmux, "pipe.plk", "out.trk");
    ASSERT_TRUE(tmux.waitForRow(11, "File access error !")) << tmux.capture();
    EXPECT_FALSE(fs::exists(dir.path() / "out.trk"));
    tmux.type("x");
    expectMainMenu(tmux);
    convertPlkToPcx5(tmux, "in.plk", "out.trk");
    EXPECT_TRUE(tmux.waitForText("Conversion complete !")) << tmux.capture();
}

TEST_F(FaultsOnTerminal, FifoSettingsFileIsPassedOverWithItsMessage) {
    makeFifo(dir.path() / "plotkeep.ini");
    TmuxSession& tmux = start();
    ASSERT_TRUE(tmux.waitForRow(1, "File access error !")) << tmux.capture();
    tmux.type("x");
    expectMainMenu(tmux);
}

TEST_F(FaultsOnTerminal, FileSizeLimitIsADiskFullAndKeepsTheTerminal) {
    writeFile(dir.path() / "in.plk", plkTrack(5000));
    writeFile(dir.path() / "keep.trk", kOldTarget);
    TmuxSession& tmux =
        startAtMenu({"/bin/sh", "-c", "ulimit -f 20 && exec \"$0\"", PLOTKEEP_BINARY});
    convertPlkToPcx5(tmux, "in.plk", "keep.trk");
    ASSERT_TRUE(tmux.waitForText("Disk full !")) << tmux.capture();
    EXPECT_EQ(tmux.query("#{alternate_on}"), "1");
    tmux.type("x");
    expectMainMenu(tmux);
    EXPECT_EQ(readFile(dir.path() / "keep.trk"), kOldTarget);
    EXPECT_FALSE(anyTemporary(dir.path()));
    tmux.type("5");
    EXPECT_EQ(tmux.waitForExit(), 0);
    expectTerminalRestored(tmux);
}

TEST_F(FaultsOnTerminal, SigtermAtAPromptRestoresTheTerminal) {
    TmuxSession& tmux = startAtMenu();
    tmux.type("3");
    ASSERT_TRUE(tmux.waitForRow(2, kConversionMenuTitle)) << tmux.capture();
    tmux.type("1");
    ASSERT_TRUE(tmux.waitForRow(6, "Source File: (.PLK)  ?")) << tmux.capture();
    tmux.type("half typed");
    std::optional<pid_t> pid = tmux.programPid();
    ASSERT_TRUE(pid);
    ASSERT_EQ(::kill(*pid, SIGTERM), 0);
    EXPECT_EQ(tmux.waitForExit(), 128 + SIGTERM);
    expectTerminalRestored(tmux);
}

TEST_F(FaultsOnTerminal, NonAsciiNameIsOneCharacterOnScreenAndInTheName) {
    writeFile(dir.path() / "in.plk", plkTrack(10));
    TmuxSession& tmux = startAtMenu();
    convertPlkToPcx5(tmux, "in.plk", "\xC3\xA4.trk");
    ASSERT_TRUE(tmux.waitForText("Conversion complete !")) << tmux.capture();
    EXPECT_EQ(tmux.row(8), "Target File: (.TRK)  ? ?.trk");
    EXPECT_TRUE(fs::exists(dir.path() / "\xC3\xA4.trk"));
}

TEST_F(FaultsOnTerminal, HelpOnAFullDeviceEndsWithOneLineOnStandardError) {
    ProcessResult run = runProcess({"/bin/sh", "-c", "exec \"$0\" /? >/dev/full", PLOTKEEP_BINARY});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("plotkeep: ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

// A key pressed while the notice hides the screen waits until the screen
// can be seen again: here "5", which would end the program.
TEST_F(FaultsOnTerminal, KeysWaitWhileTheTerminalIsTooSmall) {
    writeFile(dir.path() / "plotkeep.ini", kDefaultSettingsFile);
    TmuxSession& tmux = start({PLOTKEEP_BINARY}, 30, 10);
    ASSERT_TRUE(tmux.waitForText("40 x 24")) << tmux.capture();
    tmux.type("5");
    EXPECT_FALSE(tmux.waitForExit(std::chrono::milliseconds(500)));
    tmux.resize(40, 24);
    EXPECT_EQ(tmux.waitForExit(), 0);
    expectTerminalRestored(tmux);
}

TEST_F(FaultsOnTerminal, SigtermWhileTheTerminalIsTooSmallRestoresIt) {
    writeFile(dir.path() / "plotkeep.ini", kDefaultSettingsFile);
    TmuxSession& tmux = start({PLOTKEEP_BINARY}, 30, 10);
    ASSERT_TRUE(tmux.waitForText("40 x 24")) << tmux.capture();
    std::optional<pid_t> pid = tmux.programPid();
    ASSERT_TRUE(pid);
    ASSERT_EQ(::kill(*pid, SIGTERM), 0);
    EXPECT_EQ(tmux.waitForExit(), 128 + SIGTERM);
    expectTerminalRestored(tmux);
}

}  // namespace
}  // namespace plotkeep::e2e
