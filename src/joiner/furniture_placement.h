// Placing captures whose joins disagree in patches of changing furniture.
#pragma once

#include <vector>

#include "joiner/placement.h"

// Places every picture at an offset that the blocks of detail the pictures share propose and
// that WeighMeetings accepts, clearly stronger than every other proposed offset. Each join's
// disagreement is in its placement; a failure gives, for every picture left, the best offset
// tried and its disagreement. Ranges and --in-order play no part. Throws std::bad_alloc.
PlacementResult PlaceAroundFurniture(const std::vector<PictureView>& pictures,
                                     const PlacementRules& rules);
