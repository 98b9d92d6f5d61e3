// What the matching core asks of its host: telling the user, a progress display and a wait
// cursor.
#pragma once

#include <cstdint>

#include "core/bmp_reader.h"

class MatchHost {
public:
    virtual ~MatchHost() = default;

    // What the engine tells the user, as codes: the host puts them into words and shows them.
    // LoadBmp1 or LoadBmp2 refused a picture for error, or (OutOfMemory) the search found no
    // memory for its hit list.
    virtual void ReportError(BmpReadError error) = 0;
    // The search stopped with its list full: the first cap hits are listed.
    virtual void ReportListFull(std::int32_t cap) = 0;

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
    void ReportError(BmpReadError) override {}
    void ReportListFull(std::int32_t) override {}
    void OpenProgress(std::int64_t, std::int64_t) override {}
    void SetProgress(std::int64_t) override {}
    void CloseProgress() override {}
    void BeginWait() override {}
    void EndWait() override {}
};
