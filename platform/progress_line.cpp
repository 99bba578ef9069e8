#include "platform/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace plotkeep::platform {
namespace {

constexpr auto kDrawInterval = std::chrono::milliseconds(100);

}  // namespace

std::string shownOnOneLine(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        // U+0080 to U+009F, the C1 controls (CSI among them), are two bytes
        // in UTF-8 and act on a terminal as ESC does.
        if (byte == 0xC2 && i + 1 < text.size() &&
            static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            shown += '?';
            ++i;
            continue;
        }
        shown += byte < 0x20 || byte == 0x7F ? '?' : text[i];
    }
    return shown;
}

ProgressLine::ProgressLine(int fd, bool quiet, const Clock& clock)
    : fd_(fd), shown_(!quiet && ::isatty(fd) == 1), clock_(clock) {}

ProgressLine::~ProgressLine() { clear(); }

bool ProgressLine::due() const {
    return shown_ && clock_.now().time_since_epoch().count() >= nextDraw_.load();
}

void ProgressLine::put(std::string_view bytes) const {
    // write may take only part of the bytes, so the rest is offered again.
    while (!bytes.empty()) {
        ssize_t put = ::write(fd_, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        // Standard error closed or gone: nothing more to be done about it.
        if (put <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
}

void ProgressLine::wipeLocked() {
    // drawn_ stays 0 when the line is not shown, so redirected output gets no blanks or carriage
    // returns.
    if (drawn_ == 0) return;
    put("\r" + std::string(drawn_, ' ') + "\r");
    drawn_ = 0;
}

void ProgressLine::show(std::string_view text) {
    if (!shown_) return;
    std::lock_guard lock(mutex_);
    nextDraw_ = (clock_.now() + kDrawInterval).time_since_epoch().count();
    winsize size{};
    std::size_t width = 80;
    if (::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 1) width = size.ws_col;
    // The last column is left free: some terminals wrap at once when it is
    // written.
    std::string shown = shownOnOneLine(text.substr(0, width - 1));
    std::string line = "\r" + shown;
    if (shown.size() < drawn_) line += std::string(drawn_ - shown.size(), ' ') + "\r" + shown;
    put(line);
    drawn_ = shown.size();
}

void ProgressLine::message(std::string_view line) {
    std::lock_guard lock(mutex_);
    wipeLocked();
    put(shownOnOneLine(line) + "\n");
}

void ProgressLine::clear() {
    std::lock_guard lock(mutex_);
    wipeLocked();
}

std::string timeOfDayText() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[16] = "";
    if (::localtime_r(&now, &local) != nullptr)
        std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

}  // namespace plotkeep::platform
