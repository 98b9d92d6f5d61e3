// The benchmark's workloads: picture pairs and match settings generated in code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/match_engine.h"
#include "core/types.h"

namespace bench {

struct Image {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<COLORREF> pixels;

    COLORREF& At(std::int32_t x, std::int32_t y) {
        return pixels[static_cast<std::size_t>(y) * width + x];
    }
    COLORREF At(std::int32_t x, std::int32_t y) const {
        return pixels[static_cast<std::size_t>(y) * width + x];
    }
};

// One benchmark case: two pictures and the engine settings to search them with.
struct Workload {
    int number = 0;
    std::string title;
    std::string settings;  // a short note of what differs from the defaults
    Image picture1;
    Image picture2;
    std::int32_t maxHits = 100;
    std::int32_t minPixels = 0;
    std::int32_t useExclColor = 0;
    COLORREF exclColor = 0;
    std::int32_t useRange = 0;
    RECT range1{0, 0, 0, 0};
    RECT range2{0, 0, 0, 0};
    bool literal = true;  // whether the literal scan is timed too
    // Whether the same pair is timed with the exclusion colour off too, for comparison.
    bool withoutExclusion = false;
};

// Workload 1 to kWorkloads; see workloads.cpp for what each one holds. Workloads from
// kFirstFamily on are families: the same case at each of SizesOf(number), a size being the
// side of both pictures. Workloads before it have one size, 0.
Workload MakeWorkload(int number, std::int32_t size = 0);
std::vector<std::int32_t> SizesOf(int number);
inline constexpr int kWorkloads = 21;
inline constexpr int kFirstFamily = 8;

// Gives the engine copies of the workload's pictures and its settings.
void Apply(const Workload& workload, CMatchEngine& engine);

}  // namespace bench
