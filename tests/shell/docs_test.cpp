// The README and the manual page, held to what a new user copies from them.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace plotkeep::shell {
namespace {

using testing::readFile;

std::string readme() { return readFile(PLOTKEEP_SOURCE "/README.md"); }
std::string manual() { return readFile(PLOTKEEP_SOURCE "/doc/plotkeep.1"); }

// The indented lines of the block after a heading.
std::vector<std::string> blockAfter(const std::string& text, const std::string& heading) {
    std::istringstream in(text.substr(text.find(heading)));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("    "))
            lines.push_back(line);
        else if (!lines.empty())
            break;
    }
    return lines;
}

TEST(Docs, QuickStartIsTwoCommands) {
    EXPECT_EQ(blockAfter(readme(), "## Quick start").size(), 2u);
}

// Unquoted, /? is a pattern of the shell's: any one-character name in /.
TEST(Docs, HelpOptionIsQuotedForTheShell) {
    EXPECT_EQ(readme().find("plotkeep /?"), std::string::npos);
    EXPECT_NE(readme().find("plotkeep '/?'"), std::string::npos);
    EXPECT_NE(manual().find("plotkeep \\(aq/?\\(aq"), std::string::npos);
}

TEST(Docs, ReadmeSaysWhereTheProgramWritesAndHowToStopTheSimulator) {
    const std::string text = readme();
    for (const char* words :
         {"works in the directory it is started in", "`plotkeep.ini`", "`kill %1`", "`rm COM1`"})
        EXPECT_NE(text.find(words), std::string::npos) << words;
}

// A map keeps at most 2990 points; of 4000, 2000 remain.
TEST(Docs, ManualSaysTheMapLimitAndTheTemporaryFiles) {
    const std::string text = manual();
    for (const char* words : {"at most 2990", ".plotkeep-PID-N.tmp", "beside its target"})
        EXPECT_NE(text.find(words), std::string::npos) << words;
    EXPECT_EQ(text.find("thinned to 2990"), std::string::npos);
}

// groff drops a line that starts with a dot it does not know as a macro
// (".grm PCX5 map, ..." lost five extensions): man reads the page without
// a word.
TEST(Docs, ManualReadsWithoutWarnings) {
    if (std::system("man --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "man is not installed";
    const std::string command =
        "man --warnings -l '" PLOTKEEP_SOURCE "/doc/plotkeep.1' 2>&1 >/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string said;
    char buffer[512];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        said.append(buffer, got);
    EXPECT_EQ(::pclose(pipe), 0);
    EXPECT_EQ(said, "");
    const std::string text = manual();
    EXPECT_EQ(text.find("exactly as\ntyped"), std::string::npos);
    EXPECT_NE(text.find("\\&.grm PCX5 map"), std::string::npos);
}

}  // namespace
}  // namespace plotkeep::shell
