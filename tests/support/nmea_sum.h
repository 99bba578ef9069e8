#pragma once
// Sentences for tests, made whole with their checksum. The sum is worked out
// here, character by character, not by the reader under test.

#include <cstdio>
#include <string>
#include <string_view>

namespace plotkeep::testing {

// "$GPGLL,4807.038,N,01131.000,E,123519,A" gives the same and "*25".
inline std::string summed(std::string_view sentence) {
    unsigned sum = 0;
    for (char c : sentence.substr(1)) sum ^= static_cast<unsigned char>(c);
    char field[4];
    std::snprintf(field, sizeof field, "*%02X", sum);
    return std::string(sentence) + field;
}

}  // namespace plotkeep::testing
