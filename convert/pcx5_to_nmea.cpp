// placeholder, being written
#include "convert/conversion_menu.h"
namespace plotkeep::convert {
void convertPcx5ToNmea(platform::Console&) {}
}
