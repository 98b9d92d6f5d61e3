// Offsets between pictures proposed by small blocks of detail that both pictures hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "joiner/evidence.h"

// Picture b's top-left pixel lies at (dx, dy) in picture a's pixels, by the word of `votes`
// blocks of detail found at that offset in both.
struct OffsetVote {
    std::size_t a = 0;
    std::size_t b = 0;  // a < b
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    std::int32_t votes = 0;
};

// The strongest few offsets of every pair of pictures that share blocks of detail, strongest
// first within a pair. Blocks are chosen by their content alone, so that one piece of content
// picks the same blocks wherever it lies; blocks that repeat many times vote for nothing.
// A block differing anywhere, by a caret or a highlight, only loses that block's vote.
// With repeats, each picture's strongest few shifts that lay its own blocks on blocks alike
// elsewhere in it, both ways round: the periods of repetitive content, where a rival to any
// offset lies. Blocks alike however often count here.
// Each thread holds about 14 bytes a pixel of the picture it looks at.
std::vector<OffsetVote> VoteOffsets(const std::vector<PictureView>& pictures,
                                    std::size_t keepPerPair, int threads,
                                    std::vector<std::vector<MatchHit>>* repeats = nullptr);
