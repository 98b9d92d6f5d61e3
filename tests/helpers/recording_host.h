// A match host that records every call the core makes, in order, with the words that the
// dialogs give its notices.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/match_host.h"

namespace twinseam_test {

struct HostCall {
    enum class Kind {
        AppMessage,
        PlainMessage,
        OpenProgress,
        SetProgress,
        CloseProgress,
        BeginWait,
        EndWait
    };
    Kind kind;
    std::string text;    // the messages' text
    std::int64_t a = 0;  // OpenProgress: first; SetProgress: y
    std::int64_t b = 0;  // OpenProgress: last
};

// "AppMessage(text)", "OpenProgress(-2,3)", "SetProgress(0)", "EndWait", ...
std::string ToString(const HostCall& call);

// The words that the dialogs show for a refusal of the core's reader, spelt out here so that
// the core's tests need no dialog; the dialogs' tests check that the two agree.
std::string DialogText(BmpReadError error);

class RecordingHost : public MatchHost {
public:
    // Recorded as the dialogs show them: AppMessage or PlainMessage with their words.
    void ReportError(BmpReadError error) override;
    void ReportListFull(std::int32_t cap) override;
    void OpenProgress(std::int64_t first, std::int64_t last) override;
    void SetProgress(std::int64_t y) override;
    void CloseProgress() override;
    void BeginWait() override;
    void EndWait() override;

    // Every call, each as ToString gives it.
    std::vector<std::string> Log() const;
    // The calls other than SetProgress.
    std::vector<std::string> LogWithoutProgress() const;
    std::vector<std::int64_t> ProgressRows() const;
    int Count(HostCall::Kind kind) const;

    std::vector<HostCall> calls;
    // Runs after each call is recorded; a test may throw from it.
    std::function<void(const HostCall&)> onCall;

private:
    void Record(HostCall call);
};

}  // namespace twinseam_test
