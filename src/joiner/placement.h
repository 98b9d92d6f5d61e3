// Placing pictures given in any order: each joins what is placed so far at its one certain
// offset, or the run stops and says which picture fits nowhere or only ambiguously.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/overlap_search.h"
#include "core/types.h"
#include "joiner/evidence.h"
#include "joiner/frame.h"

struct PlacementRules {
    bool useExclColor = false;
    COLORREF exclColor = 0;
    bool useRange = false;  // two pictures only: range1 on the first given, range2 on the second
    RECT range1{};
    RECT range2{};
    std::int32_t minPixels = 0;
    bool excludeFull = false;
    bool inOrder = false;  // join each picture onto the composite of those given before it
    // Search every pair, and every picture against the whole composite, rather than only
    // those that share blocks of detail and only near where they share them: the plain
    // reference that the faster way is checked against.
    bool exhaustive = false;
    ScanOptions scan;  // threads 0: as many as the machine has
    // Captures of one window: leave out the bands that stay put while the content scrolls.
    bool findFrame = true;
    // Join where everything agrees but a caret, a thumb, a highlight or a bubble.
    bool allowFurniture = true;
    // Told, from any thread, how many of the searches between pairs of pictures are done.
    std::function<void(std::size_t done, std::size_t total)> progress;
    // Told, on the calling thread, each time a picture is placed: how many are, of all.
    std::function<void(std::size_t placed, std::size_t total)> placing;
};

// Where one picture went, in the order the pictures were placed.
struct Placement {
    std::size_t piece = 0;  // index in the pictures given
    std::int64_t x = 0;     // top-left pixel, relative to the first placed picture
    std::int64_t y = 0;
    std::int64_t evidence = 0;  // of its join onto those placed before; 0 for the first
    std::int64_t runnerUp = 0;  // the strongest other offset's evidence, at most
    std::int64_t disagree = 0;  // pixels of its join that disagree: changing furniture
};

// A picture that could not be placed, with the best offsets it had onto what was placed.
struct PlacementFailure {
    std::size_t piece = 0;
    Verdict verdict = Verdict::NoHit;   // NoHit or Ambiguous
    std::vector<RankedHit> candidates;  // offsets relative to the first placed picture
    std::int64_t runnerUp = 0;
    // At the offset where the most agrees apart from patches of furniture, if any: how many
    // pixels disagree there; -1 when there is none.
    std::int64_t disagree = -1;
    MatchHit best{};
};

// How far the pictures placed so far reach, when that is more than a composite can hold
// (kMaxCompositeSide, kMaxCompositePixels); 0 x 0 when it is not.
struct CompositeSpan {
    std::int64_t width = 0;
    std::int64_t height = 0;
};

struct PlacementResult {
    std::vector<Placement> placed;
    // Set when the run stopped because the pictures placed so far outgrew the composite cap:
    // placed holds those, and failures is empty.
    CompositeSpan tooLarge;
    // Empty when every picture was placed; else the pictures left, in the order given.
    std::vector<PlacementFailure> failures;
    // The frame of window captures, left out of the comparison; empty for other pictures.
    // Positions are those of the pictures' own top-left pixels all the same.
    FrameFound frame;

    bool overflowed() const { return tooLarge.width > 0; }
    bool ok() const { return failures.empty() && !overflowed(); }
};

// Places every picture, matching only covered pixels. Captures of one window have their frame
// found and left out (rules.findFrame), and joins may disagree in patches of furniture
// (rules.allowFurniture) where no exact join is certain. Throws std::bad_alloc when memory runs
// out; stops with tooLarge set when the pictures placed so far outgrow the composite cap.
// Pictures must have at least one pixel.
PlacementResult PlacePictures(const std::vector<PictureView>& pictures,
                              const PlacementRules& rules);

// The same with no frame and no furniture: every join agrees exactly.
PlacementResult PlaceExactly(const std::vector<PictureView>& pictures, const PlacementRules& rules);

// How a finished placement is drawn.
struct DrawRules {
    std::int32_t margin = 0;
    COLORREF background = PackColor(255, 255, 255);
    bool firstPlacedOnTop = true;
    bool transparent = false;  // leave out pixels of transparentColor
    COLORREF transparentColor = 0;
    FrameFound frame;        // the placement's: its bands are left out
    bool keepFrame = false;  // draw the frame once, around the content
};

struct DrawnComposite {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int64_t originX = 0;  // where (0, 0) of the placement lies on the composite
    std::int64_t originY = 0;
    std::vector<COLORREF> pixels;
    std::vector<std::uint8_t> cover;  // 1 where a picture's pixel was drawn
};

// The size of the composite of a placement, margins included; false when it does not fit
// the composite cap (kMaxCompositeSide, kMaxCompositePixels).
bool CompositeSize(const std::vector<PictureView>& pictures, const std::vector<Placement>& placed,
                   std::int32_t margin, std::int64_t& width, std::int64_t& height);

// The same, where rules.frame leaves bands out.
bool CompositeSize(const std::vector<PictureView>& pictures, const std::vector<Placement>& placed,
                   const DrawRules& rules, std::int64_t& width, std::int64_t& height);

// Draws the placed pictures. Returns false, with out empty, when the composite does not fit
// the cap. Throws std::bad_alloc when memory runs out.
bool DrawComposite(const std::vector<PictureView>& pictures, const std::vector<Placement>& placed,
                   const DrawRules& rules, bool wantCover, DrawnComposite& out);
