// With wild pixels in play, the offsets at which some pair of pixels that are not wild agrees:
// listed up front where such pixels seldom share a colour, as on sprites of many shades.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/search_geometry.h"
#include "core/search_wild.h"

namespace search {

// An offset is a hit only where at least one pair of pixels that are not wild agrees. Sorting
// both pictures' pixels that are not wild by colour, each pair of equal colour votes for the
// one offset where its pixels lie over each other; every offset without a vote is ruled out.
// Where colours repeat, as the few inks of a page do, the pairs of equal colour are far too
// many and the index is not built.
class AgreementIndex {
public:
    // Pairs of equal colour, per pixel that is not wild of both compared parts, up to which
    // the index is built.
    static constexpr Index kPairsPerPixel = 4;

    AgreementIndex() = default;
    AgreementIndex(const PicturePair& pics, const Geometry& g, const WildRuns& runs);

    bool Ready() const { return ready_; }
    // The offsets of row y of the window that hold a pair that agrees, in ascending x.
    std::span<const std::int32_t> Row(Index y) const {
        const std::size_t j = static_cast<std::size_t>(y - rowFirst_);
        return {offsets_.data() + rowStart_[j], offsets_.data() + rowStart_[j + 1]};
    }

private:
    bool ready_ = false;
    Index rowFirst_ = 0;
    std::vector<std::size_t> rowStart_;  // offsets_ of row rowFirst_ + j from rowStart_[j]
    std::vector<std::int32_t> offsets_;
};

}  // namespace search
