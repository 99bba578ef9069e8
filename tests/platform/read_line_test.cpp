// The line reader hands back views into its buffer and moves a line that
// runs over the buffer's end to the front. Random files made of the bytes
// that matter (CR, LF, Ctrl-Z, lines around the bound and around the
// buffer's size) are read both ways and compared with the text split
// apart by a plain model.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "support/temp_dir.h"

namespace plotkeep::platform {
namespace {

using testing::TempDir;
using testing::writeFile;

// The lines of text up to its first Ctrl-Z, split at CR LF, CR and LF, each
// cut to the bound; a last line without its end counts when it is not empty.
std::vector<std::string> modelLines(std::string_view text) {
    text = text.substr(0, text.find('\x1a'));
    std::vector<std::string> lines;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = text.find_first_of("\r\n", i);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(i, platform::kMaxLineLength));
            break;
        }
        lines.emplace_back(text.substr(i, std::min(end - i, platform::kMaxLineLength)));
        i = end + 1;
        if (text[end] == '\r' && i < text.size() && text[i] == '\n') ++i;
    }
    return lines;
}

// Runs of one character of lengths that cross the bound and the buffer's
// size, and single line ends, in random order.
std::string randomText(std::mt19937& random) {
    constexpr std::size_t kLengths[] = {0,    1,    7,    8,     9,     4095,  4096,
                                        4097, 8191, 8192, 65535, 65536, 65537, 70000};
    constexpr char kEnders[] = {'\r', '\n', '\x1a'};
    std::string text;
    const int pieces = static_cast<int>(random() % 40);
    for (int i = 0; i < pieces; ++i) {
        switch (random() % 4) {
            case 0:
                text.append(kLengths[random() % std::size(kLengths)],
                            static_cast<char>('a' + random() % 26));
                break;
            case 1:
                text.append(random() % 60, 'x');
                break;
            case 2:
                // Ctrl-Z is rare, or most files would end at once.
                text += kEnders[random() % 16 == 0 ? 2 : random() % 2];
                break;
            default:
                text += "\r\n";
        }
    }
    return text;
}

TEST(ReadLine, ViewsAndCopiesAgreeWithThePlainSplitOnRandomFiles) {
    TempDir dir;
    std::mt19937 random(20261223);
    for (int round = 0; round < 400; ++round) {
        const std::string text = randomText(random);
        writeFile("in.txt", text);
        const std::vector<std::string> want = modelLines(text);

        InputFile views("in.txt");
        std::vector<std::string> got;
        std::string_view view;
        while (views.readLine(view)) got.emplace_back(view);
        EXPECT_TRUE(view.empty());
        EXPECT_FALSE(views.readLine(view));
        ASSERT_EQ(got, want) << "round " << round;

        InputFile copies("in.txt");
        got.clear();
        std::string line;
        while (copies.readLine(line)) got.push_back(line);
        EXPECT_TRUE(line.empty());
        ASSERT_EQ(got, want) << "round " << round;
    }
}

}  // namespace
}  // namespace plotkeep::platform
