#include "platform/terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/signal_watch.h"

// The curses headers come last: term.h defines a macro for every terminfo
// capability, and the function-like curses macros (clear, erase, ...) would
// clash with the console's own names.
#define NCURSES_NOMACROS
#include <curses.h>
#include <term.h>

namespace plotkeep::platform {
namespace {

using PaintClock = std::chrono::steady_clock;

// Long enough that a converter printing thousands of progress dots costs a
// few dozen repaints, short enough that the eye sees no lag.
constexpr auto kPaintInterval = std::chrono::milliseconds(30);

// ncurses waits this long after an Escape for the rest of a key sequence; the
// default of a second makes the Escape key feel dead.
constexpr int kEscapeDelayMs = 25;

// The first that fits the width is shown.
// A terminal one row short shows all but the bottom row, which the view
// follows the cursor onto, so 24 rows are what is needed.
constexpr std::string_view kEnlargeNotices[] = {
    "Please enlarge the terminal to 40 x 24",
    "Please enlarge to 40 x 24",
    "Enlarge to 40x24",
    "40x24",
};

// Asks terminfo about the terminal quietly; unlike initscr, a failure here
// returns instead of ending the process.
bool loadTerminfo(int fd, std::string* problem) {
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') {
        if (problem) *problem = "TERM is not set";
        return false;
    }
    int error = 0;
    if (setupterm(nullptr, fd, &error) != OK) {
        if (problem) {
            if (error == -1)
                *problem =
                    "no terminfo database found for terminal type '" + std::string(term) + "'";
            else
                *problem = "unknown terminal type '" + std::string(term) + "'";
        }
        return false;
    }
    return true;
}

bool isCapability(const char* value) {
    return value != nullptr && value != reinterpret_cast<const char*>(-1);
}

void unloadTerminfo() {
    if (cur_term != nullptr) del_curterm(cur_term);
}

std::optional<Key> keyFor(int ch) {
    switch (ch) {
        case '\r':
        case '\n':
        case KEY_ENTER:
            return Key::plain(kEnter);
        case KEY_BACKSPACE:
        case 127:
        case 8:
            return Key::plain(kBackspace);
        case KEY_LEFT:
            return Key::extended(keycode::kLeft);
        case KEY_RIGHT:
            return Key::extended(keycode::kRight);
        case KEY_UP:
            return Key::extended(keycode::kUp);
        case KEY_DOWN:
            return Key::extended(keycode::kDown);
        case KEY_HOME:
            return Key::extended(keycode::kHome);
        case KEY_END:
            return Key::extended(keycode::kEnd);
        case KEY_DC:
            return Key::extended(keycode::kDelete);
        case KEY_IC:
            return Key::extended(keycode::kInsert);
        case KEY_PPAGE:
            return Key::extended(keycode::kPageUp);
        case KEY_NPAGE:
            return Key::extended(keycode::kPageDown);
        case KEY_F(11):
            return Key::extended(keycode::kF11);
        case KEY_F(12):
            return Key::extended(keycode::kF12);
    }
    if (ch >= KEY_F(1) && ch <= KEY_F(10))
        return Key::extended(static_cast<unsigned char>(keycode::kF1 + (ch - KEY_F(1))));
    // Escape and every other byte, control characters included, is a key of
    // its own; the remaining curses codes (KEY_RESIZE among them) are not.
    if (ch >= 0 && ch <= 255) return Key::plain(static_cast<char>(ch));
    return std::nullopt;
}

// A cell as it may be sent to the terminal: control characters and bytes
// outside ASCII would move the cursor or start escape sequences there.
chtype cellGlyph(char c) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte >= 127) return static_cast<chtype>('?') | A_REVERSE;
    return byte;
}

// The signals that end the program (platform/signal_watch.h), and those of
// the terminal besides (a resize, Ctrl-Z), taken in the key loop so that
// they never interrupt drawing. ncurses installs handlers of its own for
// some of them; they must not outlive the screen they work on, so the
// dispositions found are put back before the signals are let through.
class TerminalSignals {
public:
    TerminalSignals()
        : watch_((saveDispositions(), std::initializer_list<int>{SIGWINCH, SIGTSTP})) {}
    ~TerminalSignals() {
        for (std::size_t i = 0; i < std::size(kRestored); ++i)
            sigaction(kRestored[i], &dispositions_[i], nullptr);
    }
    TerminalSignals(const TerminalSignals&) = delete;
    TerminalSignals& operator=(const TerminalSignals&) = delete;

    int fd() const { return watch_.fd(); }
    // The next signal that has arrived, or 0.
    int take() { return watch_.take(); }

private:
    // Those ncurses may install handlers for.
    static constexpr int kRestored[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGTSTP};

    void saveDispositions() {
        for (std::size_t i = 0; i < std::size(kRestored); ++i)
            sigaction(kRestored[i], nullptr, &dispositions_[i]);
    }

    struct sigaction dispositions_[std::size(kRestored)]{};
    SignalWatch watch_;
};

// One ncurses screen on the process's terminal, ended on every way out.
class CursesSession {
public:
    CursesSession() {
        std::string problem;
        if (!loadTerminfo(STDOUT_FILENO, &problem)) throw TerminalUnavailable(problem);
        bool canAddress = isCapability(tigetstr("cup"));
        unloadTerminfo();
        const char* term = std::getenv("TERM");
        if (!canAddress)
            throw TerminalUnavailable("terminal type '" + std::string(term) +
                                      "' cannot position the cursor");
        screen_ = newterm(nullptr, stdout, stdin);
        if (screen_ == nullptr)
            throw TerminalUnavailable("cannot start terminal type '" + std::string(term) + "'");
        set_term(screen_);
        cbreak();  // Ctrl-C stays a signal
        noecho();
        nonl();
        intrflush(stdscr, FALSE);
        keypad(stdscr, TRUE);
        // That puts the keypad in application mode, where its Enter sends
        // ESC O M; terminal types that do not list it (screen, tmux) would
        // hand it over as the two letters.
        if (key_defined("\033OM") == 0) define_key("\033OM", KEY_ENTER);
        // Keys are read only after poll() reported input.
        nodelay(stdscr, TRUE);
        set_escdelay(kEscapeDelayMs);
        // An update cut short by pending input would leave the terminal
        // behind the model until the next change.
        typeahead(-1);
    }

    ~CursesSession() {
        endwin();
        delscreen(screen_);
    }

    CursesSession(const CursesSession&) = delete;
    CursesSession& operator=(const CursesSession&) = delete;

private:
    SCREEN* screen_ = nullptr;
};

// How the model is placed on the terminal, decided by the terminal's size.
struct Layout {
    int termLines = 0;
    int termCols = 0;
    bool tooSmall = false;
    // Model rows shown: 25, or 24 on a terminal one row short.
    int rows = 0;
    bool operator==(const Layout&) const = default;
};

Layout currentLayout() {
    Layout layout{LINES, COLS, false, Screen::kRows};
    if (COLS < Screen::kCols || LINES < Screen::kRows - 1)
        layout.tooSmall = true;
    else if (LINES < Screen::kRows)
        layout.rows = Screen::kRows - 1;
    return layout;
}

}  // namespace

struct TerminalConsole::Impl {
    // Order matters: the signals are blocked before ncurses starts and
    // restored only after it has ended.
    TerminalSignals signals;
    CursesSession curses;

    bool dirty = true;
    PaintClock::time_point lastPaint{};
    Layout shown{};
    bool cursorHidden = false;
    // What the terminal shows, by terminal row; empty when unknown.
    std::array<std::string, Screen::kRows> painted{};

    void paint(const Screen& screen);
    void paintIfDue(const Screen& screen);
    void drawNotice();
    void showCursor(bool visible);
    void followTerminalSize();
    void suspend();
    void takeSignals(const Screen& screen);
    // The notice to enlarge the terminal stands in place of the screen.
    bool hidden() const { return currentLayout().tooSmall; }
    std::optional<Key> takeKey();
    // A key taken by waitForInput and not yet asked for.
    std::optional<Key> pending;
    // Returns whether the extra descriptor is ready; false on time-out or
    // when only the terminal has input.
    bool waitForInput(int extraFd = -1, int timeoutMs = -1);
};

void TerminalConsole::Impl::showCursor(bool visible) {
    if (visible == !cursorHidden) return;
    curs_set(visible ? 1 : 0);
    cursorHidden = !visible;
}

void TerminalConsole::Impl::drawNotice() {
    std::string_view notice = kEnlargeNotices[std::size(kEnlargeNotices) - 1];
    for (std::string_view candidate : kEnlargeNotices) {
        if (static_cast<int>(candidate.size()) <= COLS) {
            notice = candidate;
            break;
        }
    }
    mvwaddnstr(stdscr, 0, 0, notice.data(), std::min(static_cast<int>(notice.size()), COLS));
}

void TerminalConsole::Impl::paint(const Screen& screen) {
    Layout layout = currentLayout();
    if (layout != shown) {
        werase(stdscr);
        for (std::string& row : painted) row.clear();
        shown = layout;
        if (layout.tooSmall) drawNotice();
    }
    if (layout.tooSmall) {
        showCursor(false);
    } else {
        // One row short: the view follows the cursor onto the bottom row.
        int offset = layout.rows < Screen::kRows && screen.row() == Screen::kRows ? 1 : 0;
        std::array<chtype, Screen::kCols> glyphs{};
        for (int line = 0; line < layout.rows; ++line) {
            std::string text = screen.rowText(line + 1 + offset);
            if (text == painted[line]) continue;
            for (int col = 0; col < Screen::kCols; ++col) glyphs[col] = cellGlyph(text[col]);
            mvwaddchnstr(stdscr, line, 0, glyphs.data(), Screen::kCols);
            painted[line] = std::move(text);
        }
        wmove(stdscr, screen.row() - 1 - offset, screen.col() - 1);
        showCursor(true);
    }
    wrefresh(stdscr);
    dirty = false;
    lastPaint = PaintClock::now();
}

void TerminalConsole::Impl::paintIfDue(const Screen& screen) {
    if (dirty && PaintClock::now() - lastPaint >= kPaintInterval) paint(screen);
}

void TerminalConsole::Impl::followTerminalSize() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0)
        return;
    if (is_term_resized(size.ws_row, size.ws_col)) resizeterm(size.ws_row, size.ws_col);
    // The terminal may have reflowed or cleared what it showed.
    clearok(curscr, TRUE);
    shown = {};
    dirty = true;
}

// Ctrl-Z: give the terminal back, stop as the default action would, and
// take over again once continued.
void TerminalConsole::Impl::suspend() {
    endwin();
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    struct sigaction previous {};
    sigaction(SIGTSTP, &byDefault, &previous);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    raise(SIGTSTP);
    // The pending stop is delivered here; the call returns once continued.
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    sigaction(SIGTSTP, &previous, nullptr);
    followTerminalSize();
}

void TerminalConsole::Impl::takeSignals(const Screen& screen) {
    bool redraw = false;
    while (int signal = signals.take()) {
        if (signal == SIGWINCH) {
            followTerminalSize();
            redraw = true;
        } else if (signal == SIGTSTP) {
            suspend();
            redraw = true;
        } else {
            throw Terminated{signal};
        }
    }
    if (redraw) paint(screen);
}

std::optional<Key> TerminalConsole::Impl::takeKey() {
    // Keys wait while the notice hides the screen: nothing may act on a
    // screen the user cannot see.
    if (hidden()) return std::nullopt;
    for (;;) {
        int ch = wgetch(stdscr);
        if (ch == ERR) return std::nullopt;
        if (std::optional<Key> key = keyFor(ch)) return key;
    }
}

bool TerminalConsole::Impl::waitForInput(int extraFd, int timeoutMs) {
    // Keys typed while the screen is hidden stay unread until a resize
    // shows it again (a signal), so the terminal is not watched meanwhile.
    int terminalFd = hidden() ? -1 : STDIN_FILENO;
    pollfd fds[] = {{terminalFd, POLLIN, 0}, {signals.fd(), POLLIN, 0}, {extraFd, POLLIN, 0}};
    nfds_t watched = extraFd < 0 ? 2 : 3;
    int ready = 0;
    while ((ready = ::poll(fds, watched, timeoutMs)) < 0) {
        if (errno != EINTR) throw Terminated{SIGHUP};
    }
    // A terminal that has gone away stays readable with nothing to read;
    // waiting on would spin, so it ends the program as a hangup does.
    short input = fds[0].revents;
    if (input & (POLLHUP | POLLERR | POLLNVAL)) throw Terminated{SIGHUP};
    if (input & POLLIN) {
        int waiting = 0;
        if (ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting == 0) throw Terminated{SIGHUP};
    }
    return watched == 3 && fds[2].revents != 0;
}

TerminalConsole::TerminalConsole() {
    if (!isatty(STDIN_FILENO)) throw TerminalUnavailable("standard input is not a terminal");
    if (!isatty(STDOUT_FILENO)) throw TerminalUnavailable("standard output is not a terminal");
    try {
        impl_ = std::make_unique<Impl>();
    } catch (const std::system_error& error) {
        throw TerminalUnavailable(error.what());
    }
    impl_->followTerminalSize();
    impl_->paint(screen());
}

TerminalConsole::~TerminalConsole() = default;

Key TerminalConsole::readKey() {
    for (;;) {
        impl_->takeSignals(screen());
        if (std::optional<Key> key = pollKey()) return *key;
        if (impl_->dirty) impl_->paint(screen());
        impl_->waitForInput();
    }
}

std::optional<Key> TerminalConsole::pollKey() {
    impl_->takeSignals(screen());
    impl_->paintIfDue(screen());
    if (std::optional<Key> key = std::exchange(impl_->pending, std::nullopt)) return key;
    return impl_->takeKey();
}

Wake TerminalConsole::waitForInput(SerialPort& port, Clock::duration limit) {
    return wait(port.waitHandle(), limit);
}

Wake TerminalConsole::waitForKey(Clock::duration limit) { return wait(-1, limit); }

Wake TerminalConsole::wait(int portFd, Clock::duration limit) {
    using namespace std::chrono;
    const bool limited = limit != kNoLimit;
    const auto deadline = limited ? PaintClock::now() + limit : PaintClock::time_point::max();
    for (;;) {
        impl_->takeSignals(screen());
        if (!impl_->pending) impl_->pending = impl_->takeKey();
        if (impl_->pending) return Wake::key;
        if (impl_->dirty) impl_->paint(screen());
        int timeoutMs = -1;
        if (limited) {
            auto left = deadline - PaintClock::now();
            if (left <= PaintClock::duration::zero()) return Wake::timeout;
            // Rounded up, so the wait never ends a little early and spins.
            timeoutMs =
                static_cast<int>(std::min<long long>(ceil<milliseconds>(left).count(), 1LL << 30));
        }
        if (impl_->waitForInput(portFd, timeoutMs)) return Wake::port;
    }
}

void TerminalConsole::beep() { ::beep(); }

void TerminalConsole::takeSignals() { impl_->takeSignals(screen()); }

void TerminalConsole::screenChanged() {
    impl_->dirty = true;
    if (PaintClock::now() - impl_->lastPaint < kPaintInterval) return;
    impl_->takeSignals(screen());
    impl_->paint(screen());
}

void clearTerminalScreen() {
    if (!isatty(STDOUT_FILENO) || !loadTerminfo(STDOUT_FILENO, nullptr)) return;
    const char* sequence = tigetstr("clear");
    if (isCapability(sequence)) {
        putp(sequence);
        std::fflush(stdout);
    }
    unloadTerminfo();
}

}  // namespace plotkeep::platform
