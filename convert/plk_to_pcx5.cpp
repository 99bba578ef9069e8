// placeholder, being written
#include "convert/conversion_menu.h"
namespace plotkeep::convert {
void convertPlkToPcx5(platform::Console&) {}
void convertDownloadedTrack(platform::Console&, const std::string&) {}
}
