// Why a picture was refused, and which of two refusals of one set of pictures says more.
#pragma once

#include <vector>

#include "core/types.h"
#include "joiner/placement.h"

// Whether the run stopped at a picture that fits at more than one offset, the best of them
// with detail enough to prove a join.
bool AmbiguousWithDetail(const PlacementResult& result);

// Gives each refusal its reason: offsets that fit but prove too little are an overlap that
// holds no detail, as is an overlap of captures in flat lines that agree; otherwise a picture
// fits nowhere.
void GiveReasons(const std::vector<PictureView>& pictures, PlacementResult& result,
                 const PlacementRules& rules);

// The better of an exact placement and one around furniture, where the exact one failed: the
// loose one when it placed every picture or more of them, or found the ambiguity; else the
// exact refusal, told how much disagreed at the best offset found around furniture.
PlacementResult ChooseRefusal(PlacementResult exact, PlacementResult loose);
