// The frame of window captures: the bands at the edges that stay put while the content scrolls.
#pragma once

#include <cstdint>
#include <vector>

#include "joiner/evidence.h"

// Widths of the bands at each edge of a capture, in pixels.
struct FrameBands {
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::int32_t left = 0;

    bool empty() const { return top == 0 && right == 0 && bottom == 0 && left == 0; }
    friend bool operator==(const FrameBands&, const FrameBands&) = default;
};

// What stays put across a set of captures of one size. The frame holds detail (a title bar, a
// toolbar, a status bar, a sticky header, a scrollbar); the still bands are the frame and the
// flat lines beside it that look the same in every capture, which may as well be a margin of
// the content. Neither is compared; flat still lines are drawn where no content covers them.
struct FrameFound {
    FrameBands frame;
    FrameBands still;  // frame plus the flat lines inward of it; empty when frame is
};

// Looks for the frame of pictures that are captures of one window: at least two, all of one
// size, not all alike. Finds nothing, both bands empty, for pictures of differing sizes, for
// pieces cut from one picture and wherever only flat lines stay put.
FrameFound FindFrame(const std::vector<PictureView>& pictures);

// A picture's content: the part inside the still bands, copied, with its coverage.
struct ContentCopy {
    std::vector<COLORREF> pixels;
    std::vector<std::uint8_t> cover;  // empty when the picture has none
    PictureView View() const;
    std::int32_t width = 0;
    std::int32_t height = 0;
};
ContentCopy CopyContent(const PictureView& picture, const FrameBands& still);
