// Joining pictures, window captures among them: the frame found first, the content placed
// exactly where it can be, and around changing furniture where it cannot.
#include "joiner/placement.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/parallel.h"
#include "furniture_placement.h"
#include "refusal.h"
#include "search_input.h"

namespace {

using Index = std::int64_t;

// Whether the whole pictures, frame and all, agree exactly where they were placed: then they
// had no frame to leave out.
bool AgreeWhole(const std::vector<PictureView>& pictures, const std::vector<Placement>& placed,
                const PlacementRules& rules) {
    const WildRule wild = WildOf(rules);
    for (std::size_t a = 0; a < placed.size(); ++a) {
        for (std::size_t b = a + 1; b < placed.size(); ++b) {
            const PictureView& pa = pictures[placed[a].piece];
            const PictureView& pb = pictures[placed[b].piece];
            const Index ax = placed[a].x, ay = placed[a].y, bx = placed[b].x, by = placed[b].y;
            const Index u0 = std::max(ax, bx), u1 = std::min(ax + pa.width, bx + pb.width);
            const Index v0 = std::max(ay, by), v1 = std::min(ay + pa.height, by + pb.height);
            for (Index v = v0; v < v1; ++v) {
                for (Index u = u0; u < u1; ++u) {
                    const Index i = (v - ay) * pa.width + (u - ax);
                    const Index j = (v - by) * pb.width + (u - bx);
                    if (wild.Compared(pa.Pixels(), i) && wild.Compared(pb.Pixels(), j) &&
                        pa.pixels[i] != pb.pixels[j]) {
                        return false;
                    }
                }
            }
        }
    }
    return true;
}

// Joins a set of pictures, finding their frame first when they are captures of one window.
class CaptureJoiner {
public:
    CaptureJoiner(const std::vector<PictureView>& pictures, const PlacementRules& rules)
        : pictures_(pictures),
          rules_(rules),
          frame_(rules.findFrame && !rules.useRange ? FindFrame(pictures) : FrameFound()) {}

    PlacementResult Run();

private:
    // Cuts the content, inside the still bands, out of every picture.
    void CutContent();
    // Places the content exactly, around furniture, or both, keeping what says most; a result
    // that outgrew the composite cap as it is.
    PlacementResult JoinContent();
    // Places the content around furniture, the frame grown by any shade it casts on it.
    PlacementResult JoinAroundFurniture();
    // Grows the frame by the shade it casts on the content at the offsets proposed; false
    // when it casts none.
    bool GrowFrameByShade(const Proposals& proposals);

    const std::vector<PictureView>& pictures_;
    const PlacementRules& rules_;
    FrameFound frame_;
    std::vector<ContentCopy> copies_;
    std::vector<PictureView> content_;
};

PlacementResult CaptureJoiner::Run() {
    CutContent();
    PlacementResult result = JoinContent();
    if (result.overflowed()) {
        return result;
    }
    if (!result.ok() && !frame_.frame.empty()) {
        // Lines that only looked still, in content that repeats: what the whole pictures say
        // is the answer, joined or refused as ambiguous.
        PlacementResult whole = PlaceExactly(pictures_, rules_);
        if (whole.overflowed() || whole.ok() || AmbiguousWithDetail(whole)) {
            return whole;
        }
    }
    if (!result.ok()) {
        GiveReasons(content_, result, rules_);
    } else if (!frame_.frame.empty() && AgreeWhole(pictures_, result.placed, rules_)) {
        // Lines that only looked still: the pictures join whole, as they always did.
        return PlaceExactly(pictures_, rules_);
    }
    result.frame = frame_;
    return result;
}

void CaptureJoiner::CutContent() {
    copies_.clear();
    content_ = pictures_;
    if (frame_.frame.empty()) {
        return;
    }
    copies_.resize(pictures_.size());
    RunTasks(pictures_.size(), PlacementThreads(rules_), [&](std::size_t i) {
        copies_[i] = CopyContent(pictures_[i], frame_.still);
        content_[i] = copies_[i].View();
    });
}

PlacementResult CaptureJoiner::JoinContent() {
    const bool furniture = rules_.allowFurniture && !rules_.inOrder && !rules_.useRange;
    if (furniture && !frame_.frame.empty()) {
        // Window captures: the blocks they share say which of them overlap, so that no pair
        // that does not is searched; exact joins come out the same, with no disagreement.
        PlacementResult loose = JoinAroundFurniture();
        if (loose.ok()) {
            return loose;
        }
        PlacementResult exact = PlaceExactly(content_, rules_);
        if (exact.overflowed()) {
            return exact;
        }
        return ChooseRefusal(std::move(exact), std::move(loose));
    }
    PlacementResult exact = PlaceExactly(content_, rules_);
    if (exact.overflowed() || exact.ok() || !furniture) {
        return exact;
    }
    return ChooseRefusal(std::move(exact), JoinAroundFurniture());
}

PlacementResult CaptureJoiner::JoinAroundFurniture() {
    Proposals proposals = ProposeOffsets(content_, rules_);
    PlacementResult loose = PlaceAroundFurniture(content_, rules_, proposals);
    if (loose.ok() || frame_.frame.empty() || !GrowFrameByShade(proposals)) {
        return loose;
    }
    CutContent();
    proposals = ProposeOffsets(content_, rules_);
    return PlaceAroundFurniture(content_, rules_, proposals);
}

bool CaptureJoiner::GrowFrameByShade(const Proposals& proposals) {
    const FrameBands shade = ShadedEdges(content_, proposals.votes, rules_);
    if (shade.empty()) {
        return false;
    }
    for (auto band :
         {&FrameBands::top, &FrameBands::right, &FrameBands::bottom, &FrameBands::left}) {
        if (shade.*band > 0) {
            frame_.frame.*band = frame_.still.*band + shade.*band;
            frame_.still.*band = frame_.frame.*band;
        }
    }
    return true;
}

}  // namespace

PlacementResult PlacePictures(const std::vector<PictureView>& pictures,
                              const PlacementRules& rules) {
    if (pictures.empty()) {
        return {};
    }
    return CaptureJoiner(pictures, rules).Run();
}
