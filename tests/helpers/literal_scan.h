// The overlap search done the plain way, offset by offset and pair by pair: the reference that
// every faster search is checked against.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/match_engine.h"
#include "helpers/search_setup.h"

namespace twinseam_test {

struct LiteralSearchResult {
    std::vector<MatchHit> hits;  // in the order found
    std::int32_t hitCount = 0;
    bool listFull = false;  // the search stopped on a full list and said so
    std::string message;    // that message, empty when not shown
    std::int64_t progressFirst = 0;
    std::int64_t progressLast = 0;
    std::vector<std::int64_t> progressRows;  // every progress position, in order

    // The host calls the search makes, spelt as RecordingHost::Log() spells them.
    std::vector<std::string> HostLog() const;
};

// Runs the search over the engine's pictures and settings without changing the engine. A cap
// (m_nMaxHits) below 1 counts as 1. An uncovered pixel agrees with anything and marks its pair
// as excluded, as the exclusion colour does.
LiteralSearchResult LiteralSearch(const CMatchEngine& engine, const Coverage& coverage = {});

// Whether the offset (x, y) is a hit under the engine's settings.
bool LiteralIsHit(const CMatchEngine& engine, std::int64_t x, std::int64_t y,
                  const Coverage& coverage = {});

// The settings and picture sizes of the engine, for failure messages.
std::string Describe(const CMatchEngine& engine);

}  // namespace twinseam_test
