#pragma once
// A console for tests: keys come from a script, the screen is read back row
// by row, beeps are counted. When the script runs out, readKey throws
// ScriptEnded, so a test that forgets a key fails instead of hanging.
//
// A console for an activity on the serial line is given that line (a
// FakeLine, made by FakeSerialPorts): its waits play the line's script.

#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace plotkeep::platform {

struct ScriptEnded : std::runtime_error {
    ScriptEnded() : std::runtime_error("the key script has run out") {}
};

class FakeLine;

class FakeConsole : public Console {
public:
    FakeConsole() = default;
    // The waits for input play the events of line, which must outlive the
    // console.
    explicit FakeConsole(FakeLine& line) : line_(&line) {}

    // Each character becomes one ordinary key.
    void type(std::string_view keys);
    void press(Key key) { keys_.push_back({key, false}); }
    // Keys typed ahead, while a job runs: already waiting when the program
    // drops what was typed before a message, and dropped with it. Any other
    // key of the script is pressed only once the program waits for it.
    void typeAhead(std::string_view keys);

    Key readKey() override;
    std::optional<Key> pollKey() override;
    void beep() override { ++beeps_; }
    void takeSignals() override { ++signalChecks_; }
    void dropTypeAhead() override;
    // A scripted key comes first; otherwise the line plays its next event.
    // With nothing left to happen (or no line), ScriptEnded.
    Wake waitForInput(SerialPort& port, Clock::duration limit) override;
    // A scripted key comes first; otherwise the line plays every event of
    // the next limit: bytes are held for the next read, a key ends the wait.
    Wake waitForKey(Clock::duration limit) override;

    int beeps() const { return beeps_; }
    // How often an activity let signals through while it worked.
    int signalChecks() const { return signalChecks_; }
    bool keysLeft() const { return !keys_.empty(); }
    // How many keys typed ahead were dropped.
    int keysDropped() const { return dropped_; }
    // Row text without its trailing blanks.
    std::string row(int row) const;
    // The whole screen, one line per row, trailing blanks removed.
    std::string dump() const;

private:
    struct Scripted {
        Key key;
        bool typedAhead;
    };
    FakeLine* line_ = nullptr;
    std::deque<Scripted> keys_;
    int beeps_ = 0;
    int dropped_ = 0;
    int signalChecks_ = 0;
};

// A fake console that gives the key for a closing message once its
// script is used up, so a download's ending can be read after it.
class ClosingKeyConsole : public FakeConsole {
public:
    using FakeConsole::FakeConsole;
    Key readKey() override {
        if (!keysLeft() && !given_) {
            given_ = true;
            return Key::plain(' ');
        }
        return FakeConsole::readKey();
    }

private:
    bool given_ = false;
};

}  // namespace plotkeep::platform
