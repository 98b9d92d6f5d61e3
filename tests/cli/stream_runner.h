// Running twinseam-join with standard output closed, full or a closed pipe, and with standard
// error on a terminal.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "cli/cli_runner.h"

namespace twinseam_cli_test {

enum class Stdout {
    Closed,      // no descriptor 1 at all
    Full,        // /dev/full: every write fails with ENOSPC
    ClosedPipe,  // a pipe whose reader has gone
};

inline const char* Describe(Stdout kind) {
    switch (kind) {
        case Stdout::Closed:
            return "closed";
        case Stdout::Full:
            return "/dev/full";
        case Stdout::ClosedPipe:
            return "a closed pipe";
    }
    return "?";
}

inline std::vector<char*> Argv(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

inline RunResult Wait(pid_t pid, RunResult result) {
    int status = 0;
    if (waitpid(pid, &status, 0) == pid) {
        if (WIFEXITED(status)) {
            result.exitCode = WEXITSTATUS(status);
        }
        result.timedOut = WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM;
    }
    return result;
}

// Runs twinseam-join with standard output as kind and SIGPIPE at its default action, so that
// only the program itself can keep a closed pipe from killing it.
inline RunResult RunWithStdout(const std::vector<std::string>& args, Stdout kind,
                               const std::string& stdinPath = "") {
    const std::string program = BinDir() + "/twinseam-join";
    const twinseam_test::TempDir capture;
    const std::string errPath = capture.File("stderr");
    int pipeFds[2] = {-1, -1};
    if (kind == Stdout::ClosedPipe && pipe(pipeFds) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    if (kind == Stdout::ClosedPipe) {
        close(pipeFds[0]);
    }
    std::vector<char*> argv = Argv(program, args);
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGPIPE, SIG_DFL);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = open(stdinPath.empty() ? "/dev/null" : stdinPath.c_str(), O_RDONLY);
        if (err < 0 || in < 0 || dup2(err, STDERR_FILENO) < 0 || dup2(in, STDIN_FILENO) < 0) {
            _exit(127);
        }
        switch (kind) {
            case Stdout::Closed:
                close(STDOUT_FILENO);
                break;
            case Stdout::Full: {
                const int full = open("/dev/full", O_WRONLY);
                if (full < 0 || dup2(full, STDOUT_FILENO) < 0) {
                    _exit(127);
                }
                break;
            }
            case Stdout::ClosedPipe:
                if (dup2(pipeFds[1], STDOUT_FILENO) < 0) {
                    _exit(127);
                }
                break;
        }
        alarm(kRunTimeLimit);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    if (kind == Stdout::ClosedPipe) {
        close(pipeFds[1]);
    }
    RunResult result = Wait(pid, {});
    result.err = ReadText(errPath);
    return result;
}

// Runs twinseam-join with standard error on a pseudo-terminal and the progress line shown from
// the start; err holds what the terminal received, carriage returns and escapes included.
inline RunResult RunOnTerminal(const std::vector<std::string>& args) {
    const std::string program = BinDir() + "/twinseam-join";
    const twinseam_test::TempDir capture;
    const std::string outPath = capture.File("stdout");
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return {};
    }
    const std::string slaveName = ptsname(master);
    std::vector<char*> argv = Argv(program, args);
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        const int slave = open(slaveName.c_str(), O_RDWR);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = open("/dev/null", O_RDONLY);
        if (slave < 0 || out < 0 || in < 0 || dup2(slave, STDERR_FILENO) < 0 ||
            dup2(out, STDOUT_FILENO) < 0 || dup2(in, STDIN_FILENO) < 0) {
            _exit(127);
        }
        close(master);
        setenv("TWINSEAM_PROGRESS_DELAY_MS", "0", 1);
        alarm(kRunTimeLimit);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    RunResult result;
    char buffer[4096];
    while (true) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0) {
            result.err.append(buffer, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // EIO once the program has closed the terminal
        }
    }
    close(master);
    result = Wait(pid, std::move(result));
    result.out = ReadText(outPath);
    return result;
}

}  // namespace twinseam_cli_test
