#pragma once
// Runs a piece of a test as a user without privileges, the way a user who is
// not root meets the program. Under root the piece runs in a child process
// that has become "nobody" (as setpriv would make it); under any other user
// in a child as that user, so that either way the test process keeps what
// it had. What the piece returns comes back as text.

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace plotkeep::testing {

inline constexpr uid_t kNobody = 65534;

// The text the piece returned, or nothing when the child could not give up
// root's privileges (a container without the capability to), which the
// caller reports as a skipped test.
inline std::optional<std::string> runUnprivileged(const std::function<std::string()>& piece) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return std::nullopt;
    pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        ::close(pipeFds[0]);
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
             ::setresuid(kNobody, kNobody, kNobody) != 0))
            ::_exit(2);
        std::string text;
        try {
            text = piece();
        } catch (const std::exception& error) {
            text = std::string("exception: ") + error.what();
        } catch (...) {
            text = "exception";
        }
        for (std::size_t done = 0; done < text.size();) {
            ssize_t put = ::write(pipeFds[1], text.data() + done, text.size() - done);
            if (put <= 0) ::_exit(1);
            done += static_cast<std::size_t>(put);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string text;
    char buffer[512];
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2) return std::nullopt;
    return text;
}

}  // namespace plotkeep::testing
