/*
 * Runs the file classes against the real file system and checks what callers see: the kind and
 * wording of failures, how text splits into lines, and what ends up on disk. The failure tests
 * pass lambdas to two small helpers that turn a thrown FileError into its kind or its reason,
 * which is then compared with a table of cases. Tests that use relative names set up a TempDir
 * first, and files written through OutputFile are read back only after close.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>

#include "support/fault_injection.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace plotkeep::platform {
namespace {

using Kind = FileError::Kind;
using testing::readFile;
using testing::runUnprivileged;
using testing::TempDir;
using testing::writeFile;

// Turns the expected exception into a value, so a table row can compare it. An exception of
// another type is not caught here and fails the test by itself.
template <typename F>
Kind failureOf(F&& operation) {
    try {
        operation();
    } catch (const FileError& error) {
        return error.kind();
    }
    // The value returned below equals what several rows expect, so a missing exception must be
    // recorded here or those rows would pass.
    ADD_FAILURE() << "no failure";
    return Kind::AccessFailed;
}

// NotFound is kept for a missing name in a directory that exists. Once a directory on the way is
// missing, as in nodir/file.plk or adir/missing/file, the kind is AccessFailed. The 300-character
// name is over the usual limit of 255 bytes for one path component.
TEST(FileFailures, OpeningToReadMapsToItsKind) {
    TempDir dir;
    std::filesystem::create_directory("adir");
    struct {
        std::string name;
        Kind kind;
    } cases[] = {
        {"missing.plk", Kind::NotFound},
        {"", Kind::InvalidName},
        {std::string(300, 'n'), Kind::InvalidName},
        {"adir", Kind::AccessFailed},
        {"nodir/file.plk", Kind::AccessFailed},
        {"adir/missing/file", Kind::AccessFailed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureOf([&] { InputFile file(c.name); }), c.kind) << c.name;
}

// There is no row for a plain missing file as in the reading test, since creating one is the
// normal, successful case.
TEST(FileFailures, CreatingMapsToItsKind) {
    TempDir dir;
    std::filesystem::create_directory("adir");
    struct {
        std::string name;
        Kind kind;
    } cases[] = {
        {"", Kind::InvalidName},
        {std::string(300, 'n'), Kind::InvalidName},
        {"adir", Kind::AccessFailed},
        {"nodir/out.trk", Kind::AccessFailed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureOf([&] { OutputFile file(c.name); }), c.kind) << c.name;
}

// What the shell shows under "File access error !".
std::string reasonOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const FileError& error) {
        return error.reason();
    }
    // Handed back as text rather than reported here, so that it can also travel inside the string
    // that runUnprivileged returns.
    return "no failure";
}

TEST(FileFailures, CarryTheSystemsReason) {
    TempDir dir;
    std::filesystem::create_directory("adir");
    // The pipe serves two rows: as a path component that is not a directory, and as a file that is
    // not a regular one. Nothing opens it for writing, so an ordinary blocking open for reading
    // would wait here for good.
    testing::makeFifo("pipe");
    struct {
        const char* what;
        // Each lambda has a type of its own; std::function lets them share one table.
        std::function<void()> operation;
        const char* reason;
    } cases[] = {
        {"read a directory", [] { InputFile file("adir"); }, "Is a directory"},
        {"write a directory", [] { OutputFile file("adir"); }, "Is a directory"},
        {"read in a missing directory", [] { InputFile file("nodir/in.plk"); },
         "No such file or directory"},
        {"write in a missing directory", [] { OutputFile file("nodir/out.trk"); },
         "No such file or directory"},
        {"write below a file", [] { OutputFile file("pipe/out.trk"); }, "Not a directory"},
        // The program's own finding, shown as the system's words are.
        {"read a pipe", [] { InputFile file("pipe"); }, "Not a regular file"},
    };
    for (const auto& c : cases) EXPECT_EQ(reasonOf(c.operation), c.reason) << c.what;
}

// The row is 40 characters wide: the system's text for ESHUTDOWN runs on to "shutdown" and is cut
// after "shu". Error 0 gives an empty reason, not the system's word for success.
TEST(FileFailures, ReasonIsTheSystemsTextInEnglishCutToARow) {
    struct {
        int error;
        const char* reason;
    } cases[] = {
        {EACCES, "Permission denied"},
        {EROFS, "Read-only file system"},
        {EISDIR, "Is a directory"},
        {ESHUTDOWN, "Cannot send after transport endpoint shu"},
        {0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileError(Kind::AccessFailed, "x", c.error).reason(), c.reason) << c.error;
}

TEST(FileFailures, FileTheUserMayNotReadOrWriteIsPermissionDenied) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0777);
    writeFile("locked.plk", "x");
    ::chmod("locked.plk", 0);
    // Permission bits do not hold root back, so both attempts run without privileges. Their
    // reasons come back joined by " / ", and an empty optional means that the privileges could not
    // be given up, which skips the test.
    std::optional<std::string> reasons = runUnprivileged([] {
        return reasonOf([] { InputFile file("locked.plk"); }) + " / " +
               reasonOf([] { OutputFile file("locked.plk"); });
    });
    if (!reasons) GTEST_SKIP() << "cannot give up root's privileges here";
    EXPECT_EQ(*reasons, "Permission denied / Permission denied");
}

// On Linux every write to /dev/full fails with ENOSPC, so no disk has to be filled. A short line
// may wait in a buffer until close, which is why close belongs to the operation being checked.
TEST(FileFailures, WritingOnAFullDiskIsDiskFull) {
    OutputFile out("/dev/full");
    EXPECT_EQ(failureOf([&] {
                  out.writeLine("T  N4812.34567 E01622.12345 05-JUN-98 12:34:56 -9999");
                  out.close();
              }),
              Kind::DiskFull);
}

TEST(FileFailures, LargeWriteOnAFullDiskIsDiskFull) {
    OutputFile out("/dev/full");
    // No close here: with 200000 bytes the failure has to come out of write itself.
    EXPECT_EQ(failureOf([&] { out.write(std::string(200000, 'x')); }), Kind::DiskFull);
}

// Root may write any file, so the creation runs as a user without
// privileges (nobody under root) in a directory open to all.
TEST(FileFailures, ReadOnlyFileCannotBeCreated) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0777);
    writeFile("locked", "x");
    ::chmod("locked", 0444);
    std::optional<std::string> seen = runUnprivileged([] {
        try {
            OutputFile file("locked");
        } catch (const FileError& error) {
            // Kind and reason are packed into one string because text is all that comes back from
            // the unprivileged run.
            return (error.kind() == Kind::AccessFailed ? "refused: " : "failed: ") + error.reason();
        }
        return std::string("created");
    });
    if (!seen) GTEST_SKIP() << "cannot give up root's privileges here";
    EXPECT_EQ(*seen, "refused: Permission denied");
    // The refusal must leave the old contents alone, not cut the file first and fail afterwards.
    EXPECT_EQ(readFile("locked"), "x");
}

TEST(Files, OutputReplacesAnExistingFile) {
    TempDir dir;
    // The old text has 28 characters and the new file 5 bytes, so a file that was overwritten but
    // not shortened would show a leftover tail.
    writeFile("out.txt", "old contents that are longer");
    OutputFile out("out.txt");
    out.writeLine("new");
    out.close();
    EXPECT_EQ(readFile("out.txt"), "new\r\n");
}

TEST(Files, ReadLineSplitsAtEveryKindOfLineEnd) {
    TempDir dir;
    // Holds CR LF, a lone CR and a lone LF. The two CR LF pairs in a row give an empty line, and
    // the final "e" counts as a line although no line end follows it.
    writeFile("in.txt", "a\r\nb\rc\nd\r\n\r\ne");
    InputFile in("in.txt");
    std::vector<std::string> lines;
    std::string line;
    while (in.readLine(line)) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c", "d", "", "e"}));
}

TEST(Files, CtrlZEndsATextFile) {
    TempDir dir;
    // The \x1a directly after "b" closes that line as the end of the file would, so "c" is never
    // delivered.
    writeFile("in.txt", "a\r\nb\x1a\r\nc\r\n");
    InputFile in("in.txt");
    std::string line;
    ASSERT_TRUE(in.readLine(line));
    ASSERT_TRUE(in.readLine(line));
    EXPECT_EQ(line, "b");
    EXPECT_FALSE(in.readLine(line));
}

TEST(Files, CrLfAcrossTheBufferEndIsOneLineEnd) {
    TempDir dir;
    // The CR is byte 65536 of the file and the LF byte 65537. If the pair were taken as two line
    // ends when split between two buffer fills, an empty line would turn up before "z".
    std::string text = std::string(65535, 'y') + "\r\nz";
    writeFile("in.txt", text);
    InputFile in("in.txt");
    std::string line;
    ASSERT_TRUE(in.readLine(line));
    EXPECT_EQ(line, std::string(platform::kMaxLineLength, 'y'));
    ASSERT_TRUE(in.readLine(line));
    EXPECT_EQ(line, "z");
    EXPECT_FALSE(in.readLine(line));
}

// A source without line ends once grew one line without limit, until the
// memory ran out. Every line keeps its first 4096 characters and the reader
// goes on after its line end, however far away that is.
TEST(Files, OverlongLinesAreCutAndTheRestPassedOver) {
    TempDir dir;
    // Four cases: far too long, one character too long (the "b" is dropped), exactly 4096 and so
    // kept whole, and too long with a Ctrl-Z in place of a line end. The "e" is a literal of its
    // own because it is a hex digit and would otherwise become part of the \x1a escape.
    std::string text = std::string(300000, 'x') + "\r\n" + std::string(4096, 'a') + "b\r\n" +
                       std::string(4096, 'c') + "\r\n" + std::string(70000, 'd') + "\x1a" + "e\r\n";
    writeFile("in.txt", text);
    InputFile in("in.txt");
    std::vector<std::string> lines;
    std::string line;
    while (in.readLine(line)) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{std::string(4096, 'x'), std::string(4096, 'a'),
                                               std::string(4096, 'c'), std::string(4096, 'd')}));
}

TEST(Files, EmptyWritesAddNothing) {
    TempDir dir;
    OutputFile out("out.txt");
    out.write(std::string_view{});
    out.writeLine(std::string_view{});
    out.write("");
    out.close();
    EXPECT_EQ(readFile("out.txt"), "\r\n");
}

TEST(Files, RawReadReturnsFewerBytesOnlyAtTheEnd) {
    TempDir dir;
    writeFile("in.plk", std::string(25, 'a'));
    InputFile in("in.plk");
    char buffer[11];
    // 25 bytes read 11 at a time give 11, 11 and 3; the 0 after that marks the end.
    EXPECT_EQ(in.read(buffer, 11), 11u);
    EXPECT_EQ(in.read(buffer, 11), 11u);
    EXPECT_EQ(in.read(buffer, 11), 3u);
    EXPECT_EQ(in.read(buffer, 11), 0u);
}

TEST(Files, IdentityTellsTwoNamesOfOneFile) {
    TempDir dir;
    writeFile("a.trk", "x");
    std::filesystem::create_hard_link("a.trk", "b.trk");
    // Same contents as a.trk but a separate file, so identity cannot rest on what a file holds.
    writeFile("c.trk", "x");
    InputFile a("a.trk");
    FileIdentity b, c;
    ASSERT_TRUE(identityOf("./b.trk", b));
    ASSERT_TRUE(identityOf("c.trk", c));
    EXPECT_EQ(a.identity(), b);
    EXPECT_NE(a.identity(), c);
    FileIdentity none;
    // A missing file is answered with false, not with an exception.
    EXPECT_FALSE(identityOf("missing", none));
}

// Made beside a target in another directory (the one its link leads to),
// so that the current one need not be writable; named as the targets'
// temporary files are, so that one left by a killed run is removed; removed
// on the way out.
TEST(Files, TemporaryFileGoesBesideTheFileNamed) {
    TempDir dir;
    std::filesystem::create_directories("out/deeper");
    std::filesystem::create_directory("linked");
    // A link's target is resolved from the link's own directory, hence "linked/../out/deeper/" in
    // the name expected below. TRACK.TRK itself is never created, so the link dangles and the
    // target need not exist.
    std::filesystem::create_symlink("../out/deeper/TRACK.TRK", "linked/TRACK.TRK");
    const std::string own = ".plotkeep-" + std::to_string(::getpid()) + "-";
    std::string names[3];
    {
        TemporaryFile beside("out/deeper/TRACK.TRK");
        TemporaryFile throughTheLink("linked/TRACK.TRK");
        TemporaryFile here("TRACK.TRK");
        names[0] = beside.name();
        names[1] = throughTheLink.name();
        names[2] = here.name();
        EXPECT_TRUE(names[0].starts_with("out/deeper/" + own)) << names[0];
        EXPECT_TRUE(names[1].starts_with("linked/../out/deeper/" + own)) << names[1];
        EXPECT_TRUE(names[2].starts_with(own)) << names[2];
        // Both stand for the same target and are alive together, so the process number alone would
        // not keep them apart.
        EXPECT_NE(names[0], names[1]);
        for (const std::string& name : names)
            EXPECT_TRUE(std::filesystem::is_regular_file(name)) << name;
    }
    for (const std::string& name : names) EXPECT_FALSE(std::filesystem::exists(name)) << name;
    EXPECT_TRUE(std::filesystem::is_empty("out/deeper"));
}

// An empty default view has a null data pointer, and write once handed it to
// memcpy, which the sanitizer build reports as undefined behaviour.
TEST(Files, EmptyViewWritePassesNoNullPointerToMemcpy) {
    TempDir dir;
    OutputFile out("out.txt");
    out.write(std::string_view{});
    out.writeLine({});
    out.close();
    EXPECT_EQ(readFile("out.txt"), "\r\n");
}

}  // namespace
}  // namespace plotkeep::platform
