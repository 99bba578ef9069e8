/*
 * Picks out the altitude text by its sign alone; digits and unit go unchecked.
 */
#include "convert/nmea_reader.h"

namespace plotkeep::convert {

std::string_view altitudeField(const formats::NmeaSentence& sentence) {
    std::string_view field = sentence.field(1);
    if (field.starts_with('-')) return {};
    return field;
}

}  // namespace plotkeep::convert
