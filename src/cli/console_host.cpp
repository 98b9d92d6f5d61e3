// Messages and search progress on stderr.
#include "cli/console_host.h"

#include <unistd.h>

#include <cstdio>

namespace {

constexpr auto kQuietTime = std::chrono::seconds(1);
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

}  // namespace

ConsoleHost::ConsoleHost(bool quiet) : terminal_(isatty(STDERR_FILENO) == 1), quiet_(quiet) {}

void ConsoleHost::Note(const std::string& text) {
    if (!quiet_) {
        Message(text);
    }
}

void ConsoleHost::AppMessage(const std::string& text) {
    Message(text);
}

void ConsoleHost::PlainMessage(const std::string& text) {
    Message(text);
}

void ConsoleHost::Message(const std::string& text) {
    std::lock_guard lock(mutex_);
    ClearProgressLine();
    std::string line = "twinseam-join: " + text;
    if (line.back() != '\n') {
        line += '\n';
    }
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

void ConsoleHost::OpenProgress(std::int64_t first, std::int64_t last) {
    std::lock_guard lock(mutex_);
    first_ = first;
    last_ = last;
    start_ = std::chrono::steady_clock::now();
    shown_ = false;
}

void ConsoleHost::SetProgress(std::int64_t y) {
    const std::int64_t rows = last_ - first_ + 1;
    const std::int64_t done = y - first_;
    const int percent = rows > 0 ? static_cast<int>(done * 100 / rows) : 0;
    char text[96];
    std::snprintf(text, sizeof text, "searching: %3d%% (row %lld of %lld)", percent,
                  static_cast<long long>(done + 1), static_cast<long long>(rows));
    ShowProgress(text);
}

void ConsoleHost::ShowProgress(const std::string& text) {
    if (!terminal_ || quiet_) {
        return;
    }
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    if (now - start_ < kQuietTime || (shown_ && now - lastShown_ < kRedrawInterval)) {
        return;
    }
    std::fprintf(stderr, "\r%s\x1b[K", text.c_str());
    std::fflush(stderr);
    shown_ = true;
    lastShown_ = now;
}

void ConsoleHost::CloseProgress() {
    std::lock_guard lock(mutex_);
    ClearProgressLine();
}

void ConsoleHost::ClearProgressLine() {
    if (shown_) {
        // Carriage return, then erase to the end of the line.
        std::fputs("\r\x1b[K", stderr);
        std::fflush(stderr);
        shown_ = false;
    }
}
