// What the matching core asks of its host: messages, a progress display and a wait cursor.
#pragma once

#include <cstdint>
#include <string>

class MatchHost {
public:
    virtual ~MatchHost() = default;

    // A modal message with an OK button, captioned with the application's name.
    virtual void AppMessage(const std::string& text) = 0;
    // A message owned by no window, with the system's default caption.
    virtual void PlainMessage(const std::string& text) = 0;

    // Opens the progress display for rows of offsets first..last (both inclusive).
    virtual void OpenProgress(std::int64_t first, std::int64_t last) = 0;
    // Reports the row of offsets about to be examined.
    virtual void SetProgress(std::int64_t y) = 0;
    virtual void CloseProgress() = 0;

    virtual void BeginWait() = 0;
    virtual void EndWait() = 0;
};

// A host that shows nothing; for batch use and tests.
class SilentHost : public MatchHost {
public:
    void AppMessage(const std::string&) override {}
    void PlainMessage(const std::string&) override {}
    void OpenProgress(std::int64_t, std::int64_t) override {}
    void SetProgress(std::int64_t) override {}
    void CloseProgress() override {}
    void BeginWait() override {}
    void EndWait() override {}
};
