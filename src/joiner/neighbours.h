// Which pictures are likely to overlap, and where, found from blocks of detail they share, so
// that only those pairs need a search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/types.h"
#include "joiner/evidence.h"

// An offset of picture j relative to picture i at which blocks of both agree.
struct SharedOffset {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int32_t blocks = 0;  // how many sampled blocks agree there
};

struct NeighbourPair {
    std::size_t i = 0;  // i < j
    std::size_t j = 0;
    std::vector<SharedOffset> offsets;  // most blocks first
};

struct Neighbours {
    std::vector<NeighbourPair> pairs;  // ascending (i, j)
    // Pictures with too few blocks of detail to be found this way: only a search of every
    // pair tells what they overlap.
    std::vector<bool> unseen;
};

// Samples square blocks of each picture by their content, so that two pictures sample the same
// blocks wherever they show the same pixels, and pairs the pictures whose blocks agree. A block
// counts only when all its pixels are compared and it has detail both ways; blocks that recur
// too often to say where a picture lies are left out. maps are the pictures' detail maps.
Neighbours FindNeighbours(const std::vector<PictureView>& pictures,
                          const std::vector<DetailMap>& maps, int threads);
