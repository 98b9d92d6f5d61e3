// Searching a picture against the pictures placed so far: over the whole composite, or only
// around the positions its neighbours propose, which finds the same hits there for a fraction
// of the work.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/types.h"
#include "joiner/evidence.h"
#include "joiner/placement.h"
#include "placed_box.h"

// Part of the composite of the placed pictures as a search sees it: each pixel from the first
// placed picture that compares it, covered where any covers it.
struct Region {
    Box box{};
    std::vector<COLORREF> pixels;
    std::vector<std::uint8_t> cover;  // 2: compared, 1: covered but left out, 0: uncovered

    PictureView View() const {
        return {pixels.data(), static_cast<std::int32_t>(box.x1 - box.x0),
                static_cast<std::int32_t>(box.y1 - box.y0), cover.data()};
    }
};

// Draws box of the composite of placed; throws std::bad_alloc when memory runs out.
Region ComposeRegion(const std::vector<PictureView>& pictures, const std::vector<Placement>& placed,
                     const PlacementRules& rules, const Box& box);

// The strongest `keep` hits of picture p onto the composite of placed, over the offsets within
// half the picture's size of any of positions (where p's top-left pixel would lie), with hits
// relative to the placed box's top-left corner. Each hit found and its evidence are those of a
// search of the whole composite; offsets further away are not searched.
HitRanking SearchNearby(const std::vector<PictureView>& pictures, const DetailMap& mapP,
                        std::size_t p, const std::vector<Placement>& placed,
                        std::vector<std::array<std::int64_t, 2>> positions,
                        const PlacementRules& rules, std::size_t keep);
