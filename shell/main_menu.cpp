/*
 * Draws the main menu, waits for a digit and runs the activity behind it, over and over until "5".
 * Activities share the one set of devices and the settings object, so a change made in the setup
 * menu is what the next download or log works with. Errors end the activity, not the loop.
 */
#include "convert/conversion_menu.h"
#include "convert/jobs.h"
#include "gps/download.h"
#include "shell/app.h"
#include "shell/texts.h"
#include "tracklog/tracklog.h"

namespace plotkeep::shell {
namespace {

void drawMainMenu(platform::Console& console) {
    const std::string title = std::string(text::kMainTitle) + std::string(text::kProgramVersion);
    console.clear();
    console.writeLineAt(2, title);
    console.writeLineAt(3, text::kMainUnderline);
    console.writeLineAt(7, text::kMainDownload);
    console.writeLineAt(9, text::kMainTracklog);
    console.writeLineAt(11, text::kMainConvert);
    console.writeLineAt(14, text::kMainSetup);
    console.writeLineAt(17, text::kMainQuit);
    console.writeAt(text::kCreditRow, text::kCredit);
}

}  // namespace

void mainMenu(platform::Devices& devices, formats::Settings& settings) {
    platform::Console& console = devices.console;
    for (;;) {
        // Redrawn in each round, because the activity before may have left its own screen.
        drawMainMenu(console);
        switch (platform::readChoice(console, "12345")) {
            case '1':
                runActivity(console, [&] {
                    // The third argument is built inside the lambda, so a file error raised there
                    // is handled by runActivity as well.
                    gps::downloadFromGps(devices, settings, convert::plkToPcx5OnScreen(console));
                });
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
                // A break would leave the switch alone and draw the menu again.
                return;
        }
    }
}

}  // namespace plotkeep::shell
