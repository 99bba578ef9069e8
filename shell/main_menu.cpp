#include "convert/conversion_menu.h"
#include "gps/download.h"
#include "shell/app.h"
#include "shell/texts.h"
#include "tracklog/tracklog.h"

namespace plotkeep::shell {
namespace {

void drawMainMenu(platform::Console& console) {
    console.clear();
    console.writeLine();
    console.writeLine(std::string(text::kMainTitle) + std::string(text::kProgramVersion));
    console.writeLine(text::kMainUnderline);
    console.writeLine();
    console.writeLine();
    console.writeLine();
    console.writeLine(text::kMainDownload);
    console.writeLine();
    console.writeLine(text::kMainTracklog);
    console.writeLine();
    console.writeLine(text::kMainConvert);
    console.writeLine();
    console.writeLine();
    console.writeLine(text::kMainSetup);
    console.writeLine();
    console.writeLine();
    console.writeLine(text::kMainQuit);
    console.moveTo(text::kCreditRow, 1);
    console.write(text::kCredit);
}

}  // namespace

void mainMenu(platform::Devices& devices, formats::Settings& settings) {
    platform::Console& console = devices.console;
    for (;;) {
        drawMainMenu(console);
        switch (platform::readChoice(console, "12345")) {
            case '1':
                runActivity(console, [&] { gps::downloadFromGps(devices, settings); });
                break;
            case '2':
                runActivity(console, [&] { tracklog::realtimeTracklog(devices, settings); });
                break;
            case '3':
                runActivity(console, [&] { convert::conversionMenu(console, settings); });
                break;
            case '4':
                runActivity(console, [&] { setupMenu(console, settings); });
                break;
            case '5':
                console.clear();
                return;
        }
    }
}

}  // namespace plotkeep::shell
