// Running a piece of a test in a child process: a hang fails instead of stopping the test, a
// signal can end it, and it can run as an unprivileged user.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

namespace twinseam_test {

struct ChildOutcome {
    bool finished = false;  // false: still running at the deadline, then killed
    int exitCode = -1;      // when it exited
    int signal = 0;         // when a signal ended it
};

// The unprivileged user a child running as root becomes, for whom permission bits count.
constexpr uid_t kNobody = 65534;

// Starts body in a child process and returns its pid; the child exits with body's result. With
// asUser, a child running as root first becomes kNobody.
inline pid_t StartChild(const std::function<int()>& body, bool asUser = false) {
    const pid_t child = fork();
    if (child == 0) {
        if (asUser && geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
            _exit(125);
        }
        _exit(body());
    }
    return child;
}

inline ChildOutcome WaitForChild(pid_t child,
                                 std::chrono::seconds limit = std::chrono::seconds(20)) {
    ChildOutcome outcome;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return outcome;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    outcome.finished = true;
    if (WIFEXITED(status)) {
        outcome.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
    }
    return outcome;
}

inline ChildOutcome RunInChild(const std::function<int()>& body, bool asUser = false) {
    return WaitForChild(StartChild(body, asUser));
}

}  // namespace twinseam_test
