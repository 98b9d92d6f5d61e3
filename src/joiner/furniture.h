// Joins that changing furniture (a caret, a scrollbar thumb, a hover highlight, a link bubble)
// must not stop: everything else agrees exactly and proves the offset; what disagrees is small
// and lies in compact patches, never a whole band across the overlap.
#pragma once

#include <cstdint>
#include <vector>

#include "joiner/evidence.h"

// How one picture agrees with what lies under it at one offset.
struct Agreement {
    std::int64_t compared = 0;  // pixels compared in both
    std::int64_t disagree = 0;  // of those, pixels that differ
    // The evidence of the pixels that agree, the patches around the disagreeing ones left
    // out: the same count as a hit's evidence when nothing disagrees.
    std::int64_t evidence = 0;
    // Whether the disagreement is furniture: none at all, or few pixels in compact patches
    // that leave most of the overlap and far more evidence than disagreement.
    bool acceptable = false;
    bool stopped = false;  // the comparison gave up early: far too much disagrees
};

// What each pixel of a picture met: nothing to compare with, agreement, or disagreement.
enum class Meeting : std::uint8_t { None = 0, Agrees = 1, Differs = 2 };

// Weighs the meetings of a w x h picture; compared says which of its own pixels take part
// (covered and not the exclusion colour), the rest of the rule being in the meetings.
Agreement WeighMeetings(const PictureView& picture, const std::vector<Meeting>& meetings);

// Compares picture `piece` at (x, y) with every picture in `under` at its position, their
// compared pixels against its compared pixels; gives up once more than a sixteenth of the
// picture disagrees.
struct PlacedView {
    const PictureView* picture;
    std::int64_t x;
    std::int64_t y;
};
Agreement CompareOnto(const PictureView& piece, std::int64_t x, std::int64_t y,
                      const std::vector<PlacedView>& under, bool useExclColor, COLORREF exclColor);
