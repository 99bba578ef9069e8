// An output file takes the place of an old one only once it is complete;
// until then, and on every other way out, the old file stays as it was and
// nothing is left behind.

#include "platform/file_target.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/fault_injection.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace plotkeep::platform {
namespace {

namespace fs = std::filesystem;
using Kind = FileError::Kind;
using testing::namesIn;
using testing::openDescriptors;
using testing::readFile;
using testing::ScratchMount;
using testing::TempDir;
using testing::writeFile;

// Longer than the short texts written below, so old bytes left behind the new ones would show in a
// comparison.
const std::string kOld = "the old file, longer than the new one\r\n";

// Runs the operation and returns the kind of the FileError it throws; an exception of another type
// passes through. If nothing is thrown the test is marked as failed, so the value returned at the
// end cannot make a case that expects AccessFailed pass.
template <typename F>
Kind failureOf(F&& operation) {
    try {
        operation();
    } catch (const FileError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "no failure";
    return Kind::AccessFailed;
}

// The umask for one test.
class Umask {
public:
    // The umask belongs to the whole process, so the old one is kept and put back by the
    // destructor, also when a test returns early.
    explicit Umask(mode_t mask) : previous_(::umask(mask)) {}
    ~Umask() { ::umask(previous_); }

private:
    mode_t previous_;
};

// The mask 07777 keeps the set-id and sticky bits along with the permissions, so 04755 and 0755
// compare as different.
mode_t permissionsOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(ReplaceWhenComplete, OldFileStaysUntilCloseThenTheNewOneTakesItsPlace) {
    TempDir dir;
    writeFile("out.trk", kOld);
    OutputFile out("out.trk");
    // Three full buffers force bytes out to the disk before close, so the check below would catch
    // a target that writes into the old file early.
    out.write(std::string(3 * OutputFile::kBufferSize, 'n'));
    EXPECT_EQ(readFile("out.trk"), kOld);
    EXPECT_EQ(namesIn(".").size(), 2u);  // the old file and the one being written
    out.close();
    EXPECT_EQ(readFile("out.trk"), std::string(3 * OutputFile::kBufferSize, 'n'));
    EXPECT_EQ(namesIn("."), std::vector<std::string>{"out.trk"});
}

TEST(ReplaceWhenComplete, LeftWithoutCloseKeepsTheOldFileAndLeavesNothing) {
    TempDir dir;
    writeFile("out.trk", kOld);
    // Compared again after the block, to show that leaving without close gives back the
    // descriptors as well as the names.
    int before = openDescriptors();
    {
        OutputFile out("out.trk");
        out.write(std::string(3 * OutputFile::kBufferSize, 'n'));
        // The second target has no old file, so its name must not appear at all once it is left
        // without close.
        OutputFile fresh("new.trk");
        fresh.writeLine("x");
    }
    EXPECT_EQ(readFile("out.trk"), kOld);
    EXPECT_EQ(namesIn("."), std::vector<std::string>{"out.trk"});
    EXPECT_EQ(openDescriptors(), before);
}

TEST(ReplaceWhenComplete, FullDiskKeepsTheOldFileAndLeavesNothing) {
    TempDir dir;
    ScratchMount disk("small", 1 << 20);
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small file system here";
    writeFile("small/out.trk", kOld);
    disk.fillUpTo(64 * 1024);
    int before = openDescriptors();
    EXPECT_EQ(failureOf([] {
                  OutputFile out("small/out.trk");
                  // 100 writes of 4096 bytes make 409600, more than the filled disk has left. The
                  // failure may come from a write or from close, so both are inside the operation.
                  for (int i = 0; i < 100; ++i) out.write(std::string(4096, 'n'));
                  out.close();
              }),
              Kind::DiskFull);
    EXPECT_EQ(readFile("small/out.trk"), kOld);
    // The filler is what used up the disk and is expected to stay; a temporary file would be a
    // third name.
    EXPECT_EQ(namesIn("small"), (std::vector<std::string>{"filler", "out.trk"}));
    EXPECT_EQ(openDescriptors(), before);
}

// A map and its note file: the map is closed before the note is made, and
// a note name may be the map's own ("x.TXT" gives "x.TXT").
TEST(ReplaceWhenComplete, TargetAndItsNoteFileEachTakeTheirPlaceWhenClosed) {
    TempDir dir;
    writeFile("route.map", kOld);
    writeFile("route.TXT", kOld);
    {
        OutputFile map("route.map");
        map.writeLine("map");
        map.close();
        OutputFile note("route.TXT");
        note.writeLine("note");
        // Read while the note is still open: the closed map is final already, and the note's name
        // still leads to the old bytes.
        EXPECT_EQ(readFile("route.map"), "map\r\n");
        EXPECT_EQ(readFile("route.TXT"), kOld);
    }
    // The note never closed: the map stays replaced, the old note stays.
    EXPECT_EQ(readFile("route.map"), "map\r\n");
    EXPECT_EQ(readFile("route.TXT"), kOld);
    // In the first round the map creates the name, in the second it replaces a note. Each time the
    // note, closed last, is what remains.
    for (int round = 0; round < 2; ++round) {
        OutputFile map("same.TXT");
        map.writeLine("map");
        map.close();
        OutputFile note("same.TXT");
        note.writeLine("note");
        note.close();
    }
    EXPECT_EQ(readFile("same.TXT"), "note\r\n");
    EXPECT_EQ(namesIn("."), (std::vector<std::string>{"route.TXT", "route.map", "same.TXT"}));
}

// The word struct is needed in the return type, because the function stat hides the type of the
// same name. If the call fails, the test is marked as failed and the fields are zero.
struct stat statusOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

// A 0600 file once came back 0644: the new file had the mode of any new one.
TEST(ReplaceWhenComplete, NewFileGetsTheModeOfANewFileAndAReplacedOneKeepsItsOwn) {
    TempDir dir;
    // Several of the modes below would lose bits to this mask, for example 0606 would become 0600.
    // They come through whole only if the old file's mode is set explicitly on the new one.
    Umask mask(027);
    struct {
        mode_t old;
        mode_t replaced;
    } cases[] = {
        {0600, 0600},
        {0640, 0640},
        {0644, 0644},
        {0755, 0755},
        {0606, 0606},
        // Set-id bits go, as a write into the file would drop them.
        {04755, 0755},
    };
    for (const auto& c : cases) {
        writeFile("old.trk", kOld);
        ::chmod("old.trk", c.old);
        // The new file exists beside the old one until it takes the name, so the two cannot share
        // an inode number, and a changed number proves the replacement.
        ino_t before = statusOf("old.trk").st_ino;
        OutputFile out("old.trk");
        out.writeLine("x");
        out.close();
        EXPECT_EQ(permissionsOf("old.trk"), c.replaced) << std::oct << c.old;
        EXPECT_NE(statusOf("old.trk").st_ino, before) << "replaced, not written into";
        fs::remove("old.trk");
    }
    OutputFile out("new.trk");
    out.writeLine("x");
    out.close();
    // A new file asks for 0666, and the mask 027 leaves 0640 of it.
    EXPECT_EQ(permissionsOf("new.trk"), 0640u);
}

// A group other than the one a new file gets, which this user may give:
// any group for root, one of the user's other groups for anyone else.
std::optional<gid_t> anotherGroup() {
    if (::geteuid() == 0) return ::getegid() == 20 ? 21 : 20;
    gid_t groups[256];
    // With more than 256 groups the call gives -1, the loop does not run, and the caller skips its
    // test as if there were no other group.
    int count = ::getgroups(256, groups);
    for (int i = 0; i < count; ++i)
        if (groups[i] != ::getegid()) return groups[i];
    return std::nullopt;
}

TEST(ReplaceWhenComplete, ReplacedFileKeepsItsGroup) {
    std::optional<gid_t> group = anotherGroup();
    if (!group) GTEST_SKIP() << "this user has only one group";
    TempDir dir;
    writeFile("shared.trk", kOld);
    // A user id of -1 tells chown to leave the owner alone, so only the group changes and a user
    // without root's rights may do it.
    ASSERT_EQ(::chown("shared.trk", static_cast<uid_t>(-1), *group), 0);
    ::chmod("shared.trk", 0664);
    OutputFile out("shared.trk");
    out.writeLine("x");
    out.close();
    EXPECT_EQ(statusOf("shared.trk").st_gid, *group);
    EXPECT_EQ(permissionsOf("shared.trk"), 0664u);
}

TEST(ReplaceWhenComplete, RootKeepsTheOwnerToo) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
    TempDir dir;
    writeFile("theirs.trk", kOld);
    // Owner and group are both changed, so a new file that simply kept root's ids would be noticed
    // in either check.
    ASSERT_EQ(::chown("theirs.trk", testing::kNobody, testing::kNobody), 0);
    OutputFile out("theirs.trk");
    out.writeLine("x");
    out.close();
    EXPECT_EQ(statusOf("theirs.trk").st_uid, testing::kNobody);
    EXPECT_EQ(statusOf("theirs.trk").st_gid, testing::kNobody);
    EXPECT_EQ(readFile("theirs.trk"), "x\r\n");
}

// A rename once gave the name a new file and left the other names with the
// old bytes.
TEST(ReplaceWhenComplete, HardLinkedFileIsWrittenInPlaceOnceComplete) {
    TempDir dir;
    writeFile("a.trk", kOld);
    fs::create_hard_link("a.trk", "b.trk");
    // Two names share this inode. It has to be the same at the end, since a rename would give one
    // name a new inode and part it from the other.
    const ino_t inode = statusOf("a.trk").st_ino;
    {
        OutputFile out("a.trk");
        out.write(std::string(3 * OutputFile::kBufferSize, 'n'));
    }
    // Left without close: both names keep the old bytes.
    EXPECT_EQ(readFile("b.trk"), kOld);
    EXPECT_EQ(namesIn("."), (std::vector<std::string>{"a.trk", "b.trk"}));

    OutputFile out("b.trk");
    out.write(std::string(3 * OutputFile::kBufferSize, 'n'));
    out.writeLine("end");
    // Everything but the closing is done, and the other name still shows the old bytes: the new
    // ones wait elsewhere until the file is complete.
    EXPECT_EQ(readFile("a.trk"), kOld);
    out.close();
    const std::string written = std::string(3 * OutputFile::kBufferSize, 'n') + "end\r\n";
    EXPECT_EQ(readFile("a.trk"), written);
    EXPECT_EQ(readFile("b.trk"), written);
    EXPECT_EQ(statusOf("a.trk").st_ino, inode);
    // Both names still lead to the one file, so the link count has not dropped to 1.
    EXPECT_EQ(statusOf("a.trk").st_nlink, 2u);
    EXPECT_EQ(namesIn("."), (std::vector<std::string>{"a.trk", "b.trk"}));

    // Shorter than before: nothing of the old bytes is left after the new.
    OutputFile shorter("a.trk");
    // Three bytes go into a file of three buffers and more, so the file has to be cut to its new
    // length as well as written.
    shorter.writeLine("x");
    shorter.close();
    EXPECT_EQ(readFile("b.trk"), "x\r\n");
}

// A file of someone else's that the user may write (group or world
// writable) stays theirs: it cannot be given back after a rename.
TEST(ReplaceWhenComplete, SomeoneElsesFileIsWrittenInPlaceAndStaysTheirs) {
    // Root is needed twice: to own the file and then to act as a user who does not.
    if (::geteuid() != 0) GTEST_SKIP() << "needs a file of another user";
    TempDir dir;
    ::chmod(dir.path().c_str(), 0777);
    writeFile("theirs.trk", kOld);
    ::chmod("theirs.trk", 0666);
    // The directory is open to all, so the other user could make a new file and rename it. That
    // the inode stays the same therefore comes from the ownership of the file, not from a
    // directory that forbids it.
    const ino_t inode = statusOf("theirs.trk").st_ino;
    // The writing is done without root's rights, and only the returned string comes back. No value
    // means the rights could not be given up, which skips the test instead of failing it.
    std::optional<std::string> done = testing::runUnprivileged([] {
        OutputFile out("theirs.trk");
        out.writeLine("x");
        out.close();
        return std::string("closed");
    });
    if (!done) GTEST_SKIP() << "cannot give up root's privileges here";
    EXPECT_EQ(*done, "closed");
    EXPECT_EQ(readFile("theirs.trk"), "x\r\n");
    EXPECT_EQ(statusOf("theirs.trk").st_uid, 0u);
    EXPECT_EQ(statusOf("theirs.trk").st_ino, inode);
    EXPECT_EQ(namesIn("."), std::vector<std::string>{"theirs.trk"});
}

// A pid that no process has: a child that has ended and been reaped.
pid_t pidOfAnEndedProcess() {
    pid_t child = ::fork();
    // _exit leaves at once, without running the exit handlers or flushing the output buffers that
    // the child copied from the test program.
    if (child == 0) ::_exit(0);
    // Until the child is waited for, it stays as a zombie and its pid still counts as existing, so
    // the wait is what makes the pid free.
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// Temporary files of runs killed outright (SIGKILL, a power cut) once
// stayed for ever.
TEST(ReplaceWhenComplete, NextTargetRemovesTemporariesOfEndedRunsOnlyInItsDirectory) {
    TempDir dir;
    const std::string dead = std::to_string(pidOfAnEndedProcess());
    // The parent of the test program is normally still running, which makes its pid a handy
    // example of a live run.
    const std::string alive = std::to_string(::getppid());
    // The names that may go: a pid that has ended and a plain number, in exactly the form the
    // program gives its temporaries.
    const std::string abandoned[] = {".plotkeep-" + dead + "-0.tmp",
                                     ".plotkeep-" + dead + "-17.tmp"};
    // Entries 8, 9 and 10 are used by index below, where they become a directory, a symbolic link
    // and a locked file, so new names belong at the end. The ones with 00 or a 0 before the pid
    // read as the same numbers but are not spelled as the program would spell them.
    const std::string kept[] = {
        ".plotkeep-" + alive + "-0.tmp",                       // its run goes on
        ".plotkeep-" + std::to_string(::getpid()) + "-5.tmp",  // our own
        ".plotkeep-" + dead + "-0.tmp.bak",                    // not the pattern
        ".plotkeep-" + dead + "-00.tmp",
        ".plotkeep-0" + dead + "-0.tmp",
        ".plotkeep-" + dead + "-x.tmp",
        ".plotkeep-" + dead + ".tmp",
        "plotkeep-" + dead + "-0.tmp",
        ".plotkeep-" + dead + "-1.tmp",  // a directory
        ".plotkeep-" + dead + "-2.tmp",  // a symbolic link
        ".plotkeep-" + dead + "-3.tmp",  // locked: still being written elsewhere
    };
    for (const std::string& name : abandoned) writeFile(name, "left");
    for (const std::string& name : kept) writeFile(name, "kept");
    fs::remove(kept[8]);
    fs::create_directory(kept[8]);
    fs::remove(kept[9]);
    // The link points at a file that is about to be removed. A cleanup that followed links would
    // take this one for an ordinary leftover.
    fs::create_symlink(abandoned[0], kept[9]);
    // A flock belongs to this opening of the file, so it holds off a second opening even within
    // the same process. The descriptor has to stay open until the checks are done.
    int holder = ::open(kept[10].c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    fs::create_directory("sub");
    writeFile("sub/" + abandoned[0], "left");

    OutputFile out("sub/out.trk");
    // Checked before close: the leftovers are removed when a target is opened, not when it is
    // finished.
    EXPECT_FALSE(fs::exists("sub/" + abandoned[0]));
    EXPECT_TRUE(fs::exists(abandoned[0])) << "another directory";
    out.close();

    OutputFile here("out.trk");
    here.close();
    for (const std::string& name : abandoned) EXPECT_FALSE(fs::exists(name)) << name;
    // The status of the link itself is asked for, because the file it pointed to is gone by now
    // and fs::exists, which follows links, would call it missing.
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::symlink_status(name).type() != fs::file_type::not_found) << name;
    ::close(holder);
}

TEST(ReplaceWhenComplete, TemporariesOfOtherUsersAreLeftAlone) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs a file of another user";
    TempDir dir;
    // The name fits the pattern and its process has ended, so the owner is the only thing that
    // spares this file. Root could delete it, which is why the owner must be looked at.
    const std::string theirs = ".plotkeep-" + std::to_string(pidOfAnEndedProcess()) + "-0.tmp";
    writeFile(theirs, "theirs");
    ASSERT_EQ(::chown(theirs.c_str(), testing::kNobody, testing::kNobody), 0);
    OutputFile out("out.trk");
    out.close();
    EXPECT_TRUE(fs::exists(theirs));
}

TEST(ReplaceWhenComplete, SymbolicLinkIsWrittenThroughAndStays) {
    TempDir dir;
    fs::create_directory("real");
    writeFile("real/out.trk", kOld);
    fs::create_symlink("real/out.trk", "link.trk");
    fs::create_symlink("real/new.trk", "dangling.trk");
    // A relative link starts from the directory it lies in, so this one leads up to link.trk and
    // from there to real/out.trk, two steps in all.
    fs::create_symlink("../link.trk", "real/chain.trk");
    // What real/ holds once each of them is written.
    auto namesAfter = [](std::string_view name) -> std::size_t {
        // At first real/ holds out.trk and chain.trk. The write through dangling.trk adds new.trk
        // when it closes, so only the last round starts with three names. The file being written
        // adds one more in each round.
        return name == "real/chain.trk" ? 3 : 2;
    };
    for (const char* name : {"link.trk", "dangling.trk", "real/chain.trk"}) {
        OutputFile out(name);
        out.writeLine(name);
        // Beside the file the link leads to, so the rename stays on its disk.
        EXPECT_EQ(namesIn("real").size(), namesAfter(name) + 1) << name;
        // The directory real and the two links, and no temporary file here, where the name was
        // given.
        EXPECT_EQ(namesIn(".").size(), 3u) << name;
        out.close();
        EXPECT_TRUE(fs::is_symlink(name));
        EXPECT_EQ(readFile(name), std::string(name) + "\r\n");
    }
    // This file is written twice, through link.trk and last through the chain, so the text of the
    // chain remains.
    EXPECT_EQ(readFile("real/out.trk"), "real/chain.trk\r\n");
    EXPECT_EQ(readFile("real/new.trk"), "dangling.trk\r\n");
    EXPECT_EQ(namesIn("real"), (std::vector<std::string>{"chain.trk", "new.trk", "out.trk"}));
}

TEST(ReplaceWhenComplete, LinkLoopIsRefused) {
    TempDir dir;
    fs::create_symlink("b", "a");
    fs::create_symlink("a", "b");
    // Each link leads only to the other, so no file is ever reached, and the constructor has to
    // give up instead of following them for ever.
    EXPECT_EQ(failureOf([] { OutputFile out("a"); }), Kind::AccessFailed);
}

TEST(ReplaceWhenComplete, DevicesAreWrittenDirectly) {
    OutputFile null("/dev/null");
    null.writeLine("gone");
    EXPECT_NO_THROW(null.close());
    // /dev/full refuses every write for lack of space. A text this short may sit in the buffer, so
    // the failure may appear only at close, which therefore belongs inside the operation.
    EXPECT_EQ(failureOf([] {
                  OutputFile full("/dev/full");
                  full.writeLine("no room");
                  full.close();
              }),
              Kind::DiskFull);
}

TEST(ReplaceWhenComplete, PipeWithoutAReaderIsRefusedAtOnce) {
    TempDir dir;
    testing::makeFifo("pipe");
    // A plain open for writing waits until somebody reads from the pipe, and none comes here, so a
    // target that waited would hang the test.
    EXPECT_EQ(failureOf([] { OutputFile out("pipe"); }), Kind::AccessFailed);
    EXPECT_EQ(namesIn("."), std::vector<std::string>{"pipe"});
}

TEST(ReplaceWhenComplete, FailuresKeepTheKindsOfTheName) {
    TempDir dir;
    fs::create_directory("adir");
    writeFile("plain", "x");
    // 300 characters are more than the 255 bytes that Linux file systems commonly allow for one
    // name, and the limit applies to the last part of a path too. In the last case a plain file
    // stands where a directory is needed.
    struct {
        std::string name;
        Kind kind;
    } cases[] = {
        {"", Kind::InvalidName},
        {std::string(300, 'n'), Kind::InvalidName},
        {"adir/" + std::string(300, 'n'), Kind::InvalidName},
        {"adir", Kind::AccessFailed},
        {"nodir/out.trk", Kind::AccessFailed},
        {"plain/out.trk", Kind::AccessFailed},
    };
    int before = openDescriptors();
    for (const auto& c : cases)
        EXPECT_EQ(failureOf([&] { OutputFile file(c.name); }), c.kind) << c.name;
    EXPECT_EQ(namesIn("."), (std::vector<std::string>{"adir", "plain"}));
    // The target "adir/" with the long name points into this directory, so a temporary file made
    // before the refusal would be found here.
    EXPECT_TRUE(namesIn("adir").empty());
    EXPECT_EQ(openDescriptors(), before);
}

TEST(ReplaceWhenComplete, ReadOnlyDiskIsAnAccessFailureAndKeepsTheOldFile) {
    TempDir dir;
    ScratchMount disk("locked", 1 << 20);
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a file system here";
    // The old file has to be written while the disk still accepts it, before it is made read-only.
    writeFile("locked/out.trk", kOld);
    if (!disk.makeReadOnly()) GTEST_SKIP() << "cannot make the file system read-only";
    EXPECT_EQ(failureOf([] { OutputFile out("locked/out.trk"); }), Kind::AccessFailed);
    EXPECT_EQ(failureOf([] { OutputFile out("locked/new.trk"); }), Kind::AccessFailed);
    // The checks above have shown that this constructor throws, so the catch is reached; here only
    // the system's own wording of the reason is compared.
    try {
        OutputFile out("locked/out.trk");
    } catch (const FileError& error) {
        EXPECT_EQ(error.reason(), "Read-only file system");
    }
    EXPECT_EQ(readFile("locked/out.trk"), kOld);
    EXPECT_EQ(namesIn("locked"), std::vector<std::string>{"out.trk"});
}

// Root may write in any directory, so the writes run as a user without
// privileges (nobody under root), to whom the test's directory is open.
TEST(ReplaceWhenComplete, ReadOnlyDirectoryRefusesANewFile) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    fs::create_directory("locked");
    writeFile("locked/out.trk", kOld);
    ::chmod("locked/out.trk", 0666);
    ::chmod("locked", 0555);
    std::optional<std::string> seen = testing::runUnprivileged([] {
        std::string text;
        try {
            OutputFile out("locked/new.trk");
            text = "new file made";
        } catch (const FileError& error) {
            text =
                (error.kind() == Kind::AccessFailed ? "new file refused: " : "new file failed: ") +
                error.reason();
        }
        // A file that may be written in a directory that may not: in place.
        OutputFile out("locked/out.trk");
        out.writeLine("new");
        out.close();
        return text;
    });
    ::chmod("locked", 0755);
    if (!seen) GTEST_SKIP() << "cannot give up root's privileges here";
    EXPECT_EQ(*seen, "new file refused: Permission denied");
    EXPECT_EQ(readFile("locked/out.trk"), "new\r\n");
    EXPECT_EQ(namesIn("locked"), std::vector<std::string>{"out.trk"});
}

TEST(WriteDirect, GoesStraightToTheNameAndKeepsWhatIsBuffered) {
    TempDir dir;
    writeFile("log.nme", kOld);
    {
        OutputFile out("log.nme", WriteMode::direct);
        // Opening in direct mode empties the old file at once, where the other mode would still
        // show it.
        EXPECT_EQ(readFile("log.nme"), "");
        // Four bytes stay in the buffer and close is never called, so it is the destructor that
        // has to write them out. A target that replaces its file would drop them.
        out.write("kept");
        EXPECT_EQ(namesIn("."), std::vector<std::string>{"log.nme"});
    }
    EXPECT_EQ(readFile("log.nme"), "kept");
}

TEST(InputKinds, AnythingButARegularFileIsRefusedAtOnce) {
    TempDir dir;
    fs::create_directory("adir");
    // Opening a pipe for reading waits for a writer, so a reader that did not refuse it would
    // hang. The link below leads to the same pipe and shows that the kind of the file behind a
    // link is what counts.
    testing::makeFifo("pipe.plk");
    fs::create_symlink("pipe.plk", "link.plk");
    int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, "socket.plk");
    // Binding the address is what makes the name socket.plk appear in the directory.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Counted after the listener is opened, so that it is not taken for a descriptor left behind
    // by one of the refusals.
    int before = openDescriptors();
    for (const char* name :
         {"adir", "pipe.plk", "link.plk", "socket.plk", "/dev/zero", "/dev/null"})
        EXPECT_EQ(failureOf([&] { InputFile in(name); }), Kind::AccessFailed) << name;
    EXPECT_EQ(openDescriptors(), before);
    ::close(listener);
}

}  // namespace
}  // namespace plotkeep::platform

namespace plotkeep::platform {
namespace {

// Many targets written at once in one directory (convert -j 300) each get
// a temporary name of their own: the names do not run out.
TEST(ReplaceWhenComplete, ThreeHundredTargetsOpenAtOnceAllTakeTheirPlace) {
    testing::TempDir dir;
    std::vector<std::unique_ptr<OutputFile>> files;
    for (int i = 0; i < 300; ++i) {
        files.push_back(std::make_unique<OutputFile>("t" + std::to_string(i) + ".txt"));
        files.back()->write(std::to_string(i));
    }
    for (auto& file : files) file->close();
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(testing::readFile("t" + std::to_string(i) + ".txt"), std::to_string(i));
}

}  // namespace
}  // namespace plotkeep::platform
