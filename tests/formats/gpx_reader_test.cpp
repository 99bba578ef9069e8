// The GPX reader and writer on their own: what other programs' files hold
// at the edges of the schema, and the texts a receiver pads.

#include "formats/gpx_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/gpx_writer.h"
#include "platform/file_error.h"
#include "platform/files.h"
#include "support/temp_dir.h"

namespace plotkeep::formats {
namespace {

using plotkeep::testing::readFile;
using plotkeep::testing::TempDir;
using plotkeep::testing::writeFile;

std::string gpx11(const std::string& body) {
    return "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"t\" "
           "xmlns=\"http://www.topografix.com/GPX/1/1\">\n" +
           body + "</gpx>\n";
}

std::vector<GpxItem> itemsOf(const std::string& text, long long* leftOut = nullptr) {
    writeFile("in.gpx", text);
    platform::InputFile file("in.gpx");
    GpxReader reader(file, "in.gpx");
    std::vector<GpxItem> items;
    GpxItem item;
    while (reader.next(item)) items.push_back(item);
    if (leftOut != nullptr) *leftOut = reader.leftOut();
    return items;
}

// The failure's words for a file, empty when it is read.
std::string failureOf(const std::string& text) {
    try {
        itemsOf(text);
    } catch (const platform::FileError& error) {
        return error.what();
    }
    return {};
}

TEST(GpxRouteNumber, IsReadAsTheWholeNumberItIs) {
    TempDir dir;
    struct {
        std::string text;
        std::uint64_t number;
    } cases[] = {
        {"19", 19},
        {" +007 ", 7},
        {"-0", 0},
        {"9007199254740993", 9007199254740993u},          // 2^53 + 1
        {"18446744073709551615", 18446744073709551615u},  // 2^64 - 1
    };
    for (const auto& c : cases) {
        std::vector<GpxItem> items = itemsOf(
            gpx11("<rte><number>" + c.text + "</number><rtept lat=\"1\" lon=\"2\"/></rte>"));
        ASSERT_EQ(items.size(), 1u) << c.text;
        EXPECT_EQ(items[0].routeNumber, c.number) << c.text;
    }
}

TEST(GpxRouteNumber, ThatIsNoWholeNumberIsRefused) {
    TempDir dir;
    for (const char* text :
         {"19.0", "1.", "1e1", "18446744073709551616", "-1", "", "0x10", "1 2"}) {
        const std::string what = failureOf(gpx11(std::string("<rte><number>") + text +
                                                 "</number><rtept lat=\"1\" lon=\"2\"/></rte>"));
        EXPECT_NE(what.find("is not a whole number"), std::string::npos) << text << ": " << what;
    }
}

// A receiver pads its texts with NUL, TAB or blanks: they go before the text
// is cut, so none is written as a trailing blank, and a text of padding
// only is none.
TEST(GpxWriterText, ControlCharactersBecomeBlanksBeforeTheTextIsCut) {
    TempDir dir;
    platform::OutputFile out("out.gpx");
    GpxWriter gpx(out);
    GpxFix fix;
    gpx.waypoint(fix, std::string("HOME\0\0", 6), "GATE\t \t");
    gpx.waypoint(fix, std::string(6, '\0'), std::string("\0 \x7F", 3));
    gpx.waypoint(fix, "A\tB", "");
    gpx.finish();
    out.close();
    const std::string text = readFile("out.gpx");
    EXPECT_NE(text.find("<name>HOME</name>\n    <cmt>GATE</cmt>\n"), std::string::npos) << text;
    EXPECT_NE(text.find("<wpt lat=\"0.0000000\" lon=\"0.0000000\"/>"), std::string::npos) << text;
    EXPECT_NE(text.find("<name>A B</name>"), std::string::npos) << text;
    EXPECT_EQ(text.find("<name> "), std::string::npos) << text;
}

}  // namespace
}  // namespace plotkeep::formats
