// The colours of a picture that has few: a PNG of such a picture is written as palette indices
// or grey levels, a byte a pixel or less instead of three.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/types.h"

namespace png_palette {

inline constexpr std::size_t kMaxColours = 256;

// A set of at most kMaxColours colours (bits 0-23 of a COLORREF), each with an index.
class ColourSet {
public:
    ColourSet() { slots_.fill(kEmpty); }
    // Adds the colour; false when it is new and the set is full.
    bool Add(COLORREF colour);
    // The colour's index; the colour must be in the set.
    std::uint8_t IndexOf(COLORREF colour) const { return indices_[Find(colour)]; }
    const std::vector<COLORREF>& Colours() const { return colours_; }
    // Orders the colours by value and numbers them in that order.
    void Sort();

private:
    static constexpr std::size_t kSlots = 1024;  // a quarter full at most: short probes
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
    // The colour's slot, or the empty slot where it would go. Inline: rows of palette indices
    // look a colour up at each change of colour.
    std::size_t Find(COLORREF colour) const {
        std::size_t slot = (colour * 0x9E3779B1u) >> 22;
        while (slots_[slot] != kEmpty && slots_[slot] != colour) {
            slot = (slot + 1) % kSlots;
        }
        return slot;
    }

    std::array<std::uint32_t, kSlots> slots_;
    std::array<std::uint8_t, kSlots> indices_{};
    std::vector<COLORREF> colours_;
};

// The picture's colours when it has at most kMaxColours, numbered in order of value; false when
// it has more. Bits 24-31 of the pixels are ignored. Shares the work out over the threads this
// process may use.
bool FindColours(const COLORREF* px, std::size_t count, ColourSet& out);

// Whether every colour of the set is grey: red, green and blue the same.
bool AllGrey(const ColourSet& set);

}  // namespace png_palette
