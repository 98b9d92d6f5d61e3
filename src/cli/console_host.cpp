// Messages and the progress line on stderr.
#include "cli/console_host.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "cli/options.h"
#include "imageio/bmp_file.h"

namespace {

// How long a run goes before the line appears; TWINSEAM_PROGRESS_DELAY_MS changes it, so that
// the tests can watch the line of a short run.
constexpr auto kDefaultDelay = std::chrono::seconds(1);
// The ticker's pause between redraws, so a count that changes thousands of times a second reaches
// the terminal about ten times.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
// A step that has run this long gets an estimate of the time it has left.
constexpr auto kEstimateAfter = std::chrono::seconds(2);
// A floor for tiny or misreported widths: at 5 columns the line still gets max(20, 5) - 1 = 19
// characters.
constexpr std::size_t kNarrowestLine = 20;

std::chrono::steady_clock::duration ProgressDelay() {
    if (const char* text = std::getenv("TWINSEAM_PROGRESS_DELAY_MS"); text != nullptr) {
        // A value of 0 shows the line at once; text that ParseInteger turns down leaves the
        // default in force.
        if (const auto ms = ParseInteger(text, 0, 3'600'000)) {
            return std::chrono::milliseconds(*ms);
        }
    }
    return kDefaultDelay;
}

std::string TimeLeft(double seconds) {
    // Rounds to the nearest second, then from 60 s to the nearest minute: 59.4 gives 59 s, 89
    // gives 1 min, 90 gives 2 min. Below half a second it still says 1 s.
    const long s = static_cast<long>(seconds + 0.5);
    if (s < 60) {
        return "about " + std::to_string(std::max(1L, s)) + " s left";
    }
    return "about " + std::to_string((s + 30) / 60) + " min left";
}

std::size_t TerminalWidth() {
    winsize size{};
    // Asked again for each line drawn, so a resized terminal is followed. A failed call or a width
    // of 0 falls back to 80.
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return 80;
}

}  // namespace

ConsoleHost::ConsoleHost(bool quiet)
    : live_(!quiet && isatty(STDERR_FILENO) == 1),
      quiet_(quiet),
      start_(Clock::now()),
      delay_(ProgressDelay()) {
    // The thread starts in the body, once every member it reads has been initialised.
    if (live_) {
        ticker_ = std::thread([this] { Tick(); });
    }
}

ConsoleHost::~ConsoleHost() {
    {
        // Setting the flag and erasing the line under one lock means the ticker cannot draw again
        // afterwards: it tests stopping_ under the same mutex before drawing.
        std::lock_guard lock(mutex_);
        stopping_ = true;
        ClearLocked();
    }
    // Wakes the ticker at once instead of after the rest of its pause. The join must follow
    // outside the lock, since the ticker needs the mutex to leave its wait.
    wake_.notify_all();
    if (ticker_.joinable()) {
        ticker_.join();
    }
}

void ConsoleHost::Note(const std::string& text) {
    if (!quiet_) {
        Message(text);
    }
}

void ConsoleHost::Error(const std::string& text) {
    Message(text);
}

void ConsoleHost::Print(const std::string& text) {
    std::lock_guard lock(mutex_);
    // Erasing and writing share one lock, so no redraw can land between them. Unlike Message, this
    // adds neither prefix nor newline.
    ClearLocked();
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

void ConsoleHost::ReportError(BmpReadError error) {
    Message(BmpRefusal(error).message);
}

void ConsoleHost::ReportListFull(std::int32_t cap) {
    Message("the list is full at " + std::to_string(cap) + " offsets; showing the first " +
            std::to_string(cap));
}

void ConsoleHost::Message(const std::string& text) {
    std::lock_guard lock(mutex_);
    ClearLocked();
    std::string line = "twinseam-join: " + text;
    // The prefix guarantees that back() has a character to look at, even for an empty text.
    if (line.back() != '\n') {
        line += '\n';
    }
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

void ConsoleHost::Step(const std::string& text) {
    SetStep(text, 0, 0);
}

void ConsoleHost::Count(const std::string& text, std::size_t done, std::size_t total) {
    SetStep(text, done, total);
}

void ConsoleHost::EndSteps() {
    SetStep("", 0, 0);
}

void ConsoleHost::SetStep(const std::string& text, std::size_t done, std::size_t total) {
    if (!live_) {
        return;
    }
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    // The text alone identifies a step: a new count under the same text keeps stepStart_, and with
    // it the basis of the estimate. After EndSteps the same text counts as new and is timed
    // afresh.
    const bool newStep = text != text_;
    if (newStep) {
        text_ = text;
        stepStart_ = now;
    }
    done_ = done;
    total_ = total;
    if (text_.empty()) {
        ClearLocked();
    } else if (newStep) {
        // A new step shows at once; counts wait for the ticker.
        DrawLocked(now);
    }
}

void ConsoleHost::OpenProgress(std::int64_t first, std::int64_t last) {
    {
        // The inner block releases the mutex before SetProgress, which locks it again through
        // SetStep; holding it across that call would deadlock. Both ends are included: rows -3 to
        // 4 make 8.
        std::lock_guard lock(mutex_);
        firstRow_ = first;
        rows_ = last - first + 1;
    }
    SetProgress(first);
}

void ConsoleHost::SetProgress(std::int64_t y) {
    // Row y is still to be searched, so it is not counted: with a first row of -3, y = 0 gives 3
    // done. Negative values become 0, as the cast to an unsigned type would make them huge.
    const std::int64_t done = y - firstRow_;
    Count("searching rows of offsets", static_cast<std::size_t>(std::max<std::int64_t>(0, done)),
          static_cast<std::size_t>(std::max<std::int64_t>(0, rows_)));
}

void ConsoleHost::CloseProgress() {
    EndSteps();
}

// As with the other Locked methods, the caller holds mutex_.
std::string ConsoleHost::LineLocked(Clock::time_point now) const {
    std::string line = "twinseam-join: " + text_;
    if (total_ > 0) {
        line += ": " + std::to_string(done_) + " of " + std::to_string(total_);
        const auto elapsed = now - stepStart_;
        // Assumes the remaining items take as long on average as those done: 12 of 48 after 6 s
        // gives 6 * 36 / 12, about 18 s left. Requiring done_ above 0 also avoids dividing by
        // zero.
        if (done_ > 0 && done_ < total_ && elapsed >= kEstimateAfter) {
            const double seconds = std::chrono::duration<double>(elapsed).count();
            line += ", " + TimeLeft(seconds * static_cast<double>(total_ - done_) /
                                    static_cast<double>(done_));
        }
    }
    // One column short of the width, so that the line never wraps.
    const std::size_t width = std::max(kNarrowestLine, TerminalWidth()) - 1;
    if (line.size() > width) {
        line.resize(width);
    }
    return line;
}

void ConsoleHost::DrawLocked(Clock::time_point now) {
    // The delay runs from the host's construction, not from the step's start. A step set earlier
    // is kept and drawn by the ticker once the delay is over.
    if (text_.empty() || now - start_ < delay_) {
        return;
    }
    // Carriage return, the line, then erase whatever a longer line left to its right.
    const std::string line = "\r" + LineLocked(now) + "\x1b[K";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    shown_ = true;
}

void ConsoleHost::ClearLocked() {
    // Without a drawn line no escape sequence is sent, which keeps redirected stderr free of them.
    if (shown_) {
        std::fputs("\r\x1b[K", stderr);
        std::fflush(stderr);
        shown_ = false;
    }
}

void ConsoleHost::Tick() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // The wait gives up the mutex while it lasts, letting other threads set steps and write
        // messages. An early wake-up merely redraws sooner.
        wake_.wait_for(lock, kRedrawInterval);
        if (!stopping_) {
            DrawLocked(Clock::now());
        }
    }
}
