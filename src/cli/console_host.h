// The matching core's host on a terminal: messages and progress go to stderr.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "core/match_host.h"

// Writes every message to stderr. Shows the search's progress on one line of stderr, only when
// stderr is a terminal and the search has run for more than a second, so that short searches
// and redirected output stay quiet. A quiet host shows no notes and no progress.
class ConsoleHost : public MatchHost {
public:
    explicit ConsoleHost(bool quiet = false);

    // A remark that is no error: dropped when quiet.
    void Note(const std::string& text);

    void AppMessage(const std::string& text) override;
    void PlainMessage(const std::string& text) override;

    // Shows text as the progress line, once the work has run for a second. Any thread may call.
    void ShowProgress(const std::string& text);

    void OpenProgress(std::int64_t first, std::int64_t last) override;
    void SetProgress(std::int64_t y) override;
    void CloseProgress() override;

    void BeginWait() override {}
    void EndWait() override {}

private:
    void Message(const std::string& text);
    void ClearProgressLine();

    bool terminal_;
    bool quiet_;
    std::mutex mutex_;
    std::int64_t first_ = 0;
    std::int64_t last_ = 0;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastShown_;
    bool shown_ = false;
};
