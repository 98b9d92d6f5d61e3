// twinseam-join's messages, and its progress line on a terminal, on standard error.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "core/match_host.h"

// Writes every message to stderr. While stderr is a terminal and the host is not quiet, one
// line of stderr shows the step under way, with a count and an estimate of the time left where
// the step counts its work; it appears once the run has lasted a second, so that short runs
// stay quiet, is taken away for every message, and is gone when the host is destroyed. A quiet
// host shows no notes and no progress. Any thread may call.
class ConsoleHost : public MatchHost {
public:
    explicit ConsoleHost(bool quiet = false);
    ~ConsoleHost() override;
    ConsoleHost(const ConsoleHost&) = delete;
    ConsoleHost& operator=(const ConsoleHost&) = delete;

    // A remark that is no error: dropped when quiet.
    void Note(const std::string& text);
    // An error: always shown.
    void Error(const std::string& text);
    // Lines of text as they are, such as a report that shares stderr with the messages.
    void Print(const std::string& text);

    // The step under way, with no count: "drawing the composite".
    void Step(const std::string& text);
    // The step under way, done of total items: "placing pictures: 12 of 48".
    void Count(const std::string& text, std::size_t done, std::size_t total);
    // No step under way: the line goes.
    void EndSteps();

    void ReportError(BmpReadError error) override;
    void ReportListFull(std::int32_t cap) override;

    // The search's rows of offsets, as a counted step.
    void OpenProgress(std::int64_t first, std::int64_t last) override;
    void SetProgress(std::int64_t y) override;
    void CloseProgress() override;

    void BeginWait() override {}
    void EndWait() override {}

private:
    using Clock = std::chrono::steady_clock;

    void Message(const std::string& text);
    void SetStep(const std::string& text, std::size_t done, std::size_t total);
    // The line for the step under way, as wide as the terminal allows.
    std::string LineLocked(Clock::time_point now) const;
    void DrawLocked(Clock::time_point now);
    void ClearLocked();
    void Tick();

    const bool live_;  // a terminal, and not quiet
    const bool quiet_;
    const Clock::time_point start_;
    const Clock::duration delay_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::string text_;  // the step under way; empty: none
    std::size_t done_ = 0;
    std::size_t total_ = 0;  // 0: the step has no count
    Clock::time_point stepStart_;
    bool shown_ = false;
    std::int64_t firstRow_ = 0;
    std::int64_t rows_ = 0;
    std::thread ticker_;
};
