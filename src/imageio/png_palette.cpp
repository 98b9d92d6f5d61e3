// Counting a picture's colours, as far as the most a PNG palette holds.
#include "imageio/png_palette.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "core/parallel.h"

namespace png_palette {

namespace {

constexpr COLORREF kColourBits = 0xFFFFFF;
// No pixel's colour bits hold this.
constexpr COLORREF kEmptyColour = 0xFFFFFFFF;
// Each thread counts the colours of at least this many pixels.
constexpr std::size_t kPixelsPerThread = std::size_t{1} << 18;
// The pixels looked at on the calling thread first.
constexpr std::size_t kPixelsFirstLooked = std::size_t{1} << 16;
// A thread looks whether another one has found too many colours after this many pixels.
constexpr std::size_t kPixelsPerLook = std::size_t{1} << 14;

}  // namespace

bool ColourSet::Add(COLORREF colour) {
    const std::size_t slot = Find(colour);
    if (slots_[slot] == colour) {
        return true;
    }
    if (colours_.size() == kMaxColours) {
        return false;
    }
    slots_[slot] = colour;
    indices_[slot] = static_cast<std::uint8_t>(colours_.size());
    colours_.push_back(colour);
    return true;
}

void ColourSet::Sort() {
    std::sort(colours_.begin(), colours_.end());
    for (std::size_t i = 0; i < colours_.size(); ++i) {
        indices_[Find(colours_[i])] = static_cast<std::uint8_t>(i);
    }
}

bool FindColours(const COLORREF* px, std::size_t count, ColourSet& out) {
    // Most pictures of many colours show more than the palette holds in their first rows: they
    // are told apart here, before any thread is started.
    {
        ColourSet first;
        COLORREF last = kEmptyColour;
        for (std::size_t i = 0; i < std::min(count, kPixelsFirstLooked); ++i) {
            const COLORREF colour = px[i] & kColourBits;
            if (colour != last) {
                if (!first.Add(colour)) {
                    return false;
                }
                last = colour;
            }
        }
    }
    const int threads = static_cast<int>(std::clamp<std::size_t>(
        count / kPixelsPerThread, 1, static_cast<std::size_t>(UsableThreads())));
    std::vector<ColourSet> sets(static_cast<std::size_t>(threads));
    std::atomic<bool> tooMany{false};
    const auto parts = static_cast<std::size_t>(threads);
    RunTasks(parts, threads, [&](std::size_t part) {
        ColourSet& set = sets[part];
        const std::size_t end = count * (part + 1) / parts;
        // Every pixel is looked up: a lookup takes less than a mispredicted branch on each
        // change of colour, which anti-aliased text holds at every few pixels.
        for (std::size_t i = count * part / parts; i < end;) {
            const std::size_t stop = std::min(end, i + kPixelsPerLook);
            for (; i < stop; ++i) {
                if (!set.Add(px[i] & kColourBits)) {
                    tooMany = true;
                    return;
                }
            }
            if (tooMany) {
                return;
            }
        }
    });
    if (tooMany) {
        return false;
    }
    ColourSet merged;
    for (const ColourSet& set : sets) {
        for (COLORREF colour : set.Colours()) {
            if (!merged.Add(colour)) {
                return false;
            }
        }
    }
    merged.Sort();
    out = merged;
    return true;
}

bool AllGrey(const ColourSet& set) {
    return std::all_of(set.Colours().begin(), set.Colours().end(), [](COLORREF c) {
        return (c & 0xFF) == ((c >> 8) & 0xFF) && (c & 0xFF) == ((c >> 16) & 0xFF);
    });
}

}  // namespace png_palette
