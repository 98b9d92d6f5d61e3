// How the placement's rules reach each search it runs: the input of a search between two
// pictures, and the threads the searches may use.
#pragma once

#include "core/overlap_search.h"
#include "core/parallel.h"
#include "core/types.h"
#include "joiner/placement.h"

// The search of picture two against picture one under rules, with no ranges.
inline SearchInput PairInput(const PictureView& one, const PictureView& two,
                             const PlacementRules& rules) {
    SearchInput in{};
    in.pixels1 = one.pixels;
    in.w1 = one.width;
    in.h1 = one.height;
    in.cover1 = one.cover;
    in.pixels2 = two.pixels;
    in.w2 = two.width;
    in.h2 = two.height;
    in.cover2 = two.cover;
    in.useExclColor = rules.useExclColor;
    in.exclColor = rules.exclColor;
    in.minPixels = rules.minPixels;
    in.excludeFull = rules.excludeFull;
    return in;
}

// The threads the placement may use: those the rules give, or all the machine has.
inline int PlacementThreads(const PlacementRules& rules) {
    return rules.scan.threads > 0 ? rules.scan.threads : UsableThreads();
}

// The rule for which pixels take part in comparisons under rules.
inline WildRule WildOf(const PlacementRules& rules) {
    return {rules.exclColor, rules.useExclColor};
}
