// placeholder, being written
#include "convert/conversion_menu.h"
namespace plotkeep::convert {
void convertTrackToAprs(platform::Console&, TrackSource, bool, const formats::Settings&) {}
}
