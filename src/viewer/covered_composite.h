// Joining two pictures of which some pixels may be covered by nothing, for the preview and the
// saved file alike.
#pragma once

#include <cstdint>
#include <vector>

#include "core/composite.h"
#include "joiner/evidence.h"

// Builds the composite of one and two at layout, as BuildComposite does, except that a pixel
// that its picture does not cover is not drawn: what lies beneath it shows, whatever the
// stacking. With cover non-null it is filled with one byte a composite pixel, 1 where a
// picture's pixel was drawn. Returns false, leaving out empty, when the composite does not fit
// or cannot be allocated.
bool BuildCoveredComposite(const PictureView& one, const PictureView& two,
                           const CompositeLayout& layout, COLORREF background, bool image1OnTop,
                           bool transparent, COLORREF exclColor, std::vector<COLORREF>& out,
                           std::vector<std::uint8_t>* cover);
