// One NMEA line of any bytes, cut into its fields by formats/nmea.h, which
// takes eight characters at a time, against a plain split at the commas of
// the text before the first "*" (at most kMaxFields fields, the address
// counted). The sentence is damaged exactly when a "*" is there and what
// follows it is not the two hex digits of the exclusive-or of the text
// between the first character and the "*". A fix, when one is read, has
// the fixed form of its texts.

#include <cctype>
#include <string>
#include <vector>

#include "formats/nmea.h"
#include "fuzz_support.h"

using namespace plotkeep;

namespace {

std::vector<std::string_view> plainFields(std::string_view body) {
    std::vector<std::string_view> fields;
    for (;;) {
        std::size_t comma = body.find(',');
        fields.push_back(body.substr(0, comma));
        if (comma == std::string_view::npos) break;
        body.remove_prefix(comma + 1);
    }
    if (fields.size() > formats::NmeaSentence::kMaxFields)
        fields.resize(formats::NmeaSentence::kMaxFields);
    return fields;
}

bool plainDamaged(std::string_view line) {
    std::size_t star = line.find('*');
    if (star == std::string_view::npos) return false;
    unsigned sum = 0;
    for (std::size_t i = 1; i < star; ++i) sum ^= static_cast<unsigned char>(line[i]);
    const char* hex = "0123456789ABCDEF";
    std::string stated(line.substr(star + 1));
    for (char& c : stated) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return stated != std::string{hex[sum >> 4], hex[sum & 15]};
}

bool digitsAndPoint(std::string_view text, std::size_t point) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i == point ? text[i] != '.' : !std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view line = fuzz::bytesOf(data, size);
    if (line.empty()) return 0;
    formats::NmeaSentence sentence(line);
    std::vector<std::string_view> expected = plainFields(line.substr(0, line.find('*')));
    fuzz::check(sentence.size() == expected.size(), "as many fields as the plain split",
                std::string(line));
    for (std::size_t i = 0; i < expected.size(); ++i)
        fuzz::check(sentence.field(i) == expected[i], "each field as the plain split",
                    std::string(line));
    fuzz::check(sentence.damaged() == plainDamaged(line), "damaged as the sum says",
                std::string(line));

    formats::SentenceType type = formats::sentenceType(line);
    std::optional<formats::NmeaFix> fix = formats::fixOf(sentence, type);
    if (fix) {
        fuzz::check(!sentence.damaged(), "no fix of a damaged sentence", std::string(line));
        fuzz::check(digitsAndPoint(fix->latitude(), 4) && digitsAndPoint(fix->longitude(), 5),
                    "the position in its widths", std::string(line));
        fuzz::check((fix->latHemisphere() == "N" || fix->latHemisphere() == "S") &&
                        (fix->lonHemisphere() == "E" || fix->lonHemisphere() == "W"),
                    "the hemispheres", std::string(line));
        fuzz::check(digitsAndPoint(fix->time(), 6) &&
                        (fix->date().empty() || digitsAndPoint(fix->date(), 6)),
                    "time and date digits", std::string(line));
    }
    return 0;
}
