// placeholder, being written
#include "convert/conversion_menu.h"
namespace plotkeep::convert {
void convertPlkToNmea(platform::Console&) {}
}
