// Placing captures whose joins disagree in patches of changing furniture.
#pragma once

#include <vector>

#include "joiner/placement.h"
#include "offset_votes.h"

// The offsets that blocks of detail shared by the pictures propose, a few for each pair, and
// the shifts at which each picture repeats itself.
struct Proposals {
    std::vector<OffsetVote> votes;
    std::vector<std::vector<MatchHit>> repeats;
};
Proposals ProposeOffsets(const std::vector<PictureView>& pictures, const PlacementRules& rules);

// Lines at the edges of the pictures' content that disagree along most of their length at
// the strongest proposed offset: the shadow that a toolbar or a bar casts over the content
// scrolling beneath it, which belongs with the frame. At most 16 lines an edge.
FrameBands ShadedEdges(const std::vector<PictureView>& pictures,
                       const std::vector<OffsetVote>& votes, const PlacementRules& rules);

// Places every picture at one of the offsets proposed that
// that WeighMeetings accepts, clearly stronger than every other proposed offset. Each join's
// disagreement is in its placement; a failure gives, for every picture left, the best offset
// tried and its disagreement. Ranges and --in-order play no part. Throws std::bad_alloc.
PlacementResult PlaceAroundFurniture(const std::vector<PictureView>& pictures,
                                     const PlacementRules& rules, const Proposals& proposals);
