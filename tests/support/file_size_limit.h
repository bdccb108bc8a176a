#pragma once
// Runs a piece of the program in a child process whose files cannot grow past a given size (RLIMIT_FSIZE), so
// that a real write fails where the test wants it: at the first byte, in the middle or at the last. The
// child ignores SIGXFSZ as the program does, so the write fails with "File too large". The limit is the
// child's alone: the test program's own files are not touched by it.

#include <QDeadlineTimer>
#include <QThreadPool>

#include <cerrno>
#include <csignal>
#include <functional>
#include <optional>
#include <string>

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs `body` in the child with the limit and returns the text it returns (what the user was shown, say),
// or nothing when the child did not end by itself within 20 s (it is then killed).
inline std::optional<std::string> RunWithFileSizeLimit(rlim_t limit,
                                                       const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    // The child has none of the parent's threads: a pool thread left idle here would be handed work there
    // and never do it (a large image's conversion waits for its pieces forever). The pool lets its threads
    // go, and the child starts its own.
    QThreadPool::globalInstance()->waitForDone();
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        ::close(fds[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit rl{};
        ::getrlimit(RLIMIT_FSIZE, &rl);
        rl.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &rl);
        const std::string said = body();
        const char* p = said.data();
        size_t left = said.size();
        while (left > 0) {
            const ssize_t n = ::write(fds[1], p, left);
            if (n <= 0) break;
            p += n;
            left -= static_cast<size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    QDeadlineTimer deadline(20000);
    std::string said;
    char buffer[4096];
    for (;;) {
        pollfd wait{fds[0], POLLIN, 0};
        const int ready = ::poll(&wait, 1, 50);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) {
            if (!deadline.hasExpired()) continue;
            ::kill(child, SIGKILL);
            break;
        }
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        said.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return said;
}
