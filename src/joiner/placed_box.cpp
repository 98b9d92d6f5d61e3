// The bounds of the placed pictures, for the search that places them and the drawing alike.
#include "placed_box.h"

#include <algorithm>
#include <limits>

Box PlacedBox(const std::vector<PictureView>& pictures, const std::vector<Placement>& placed,
              const FrameBands& off) {
    using Index = std::int64_t;
    Box box{std::numeric_limits<Index>::max(), std::numeric_limits<Index>::max(),
            std::numeric_limits<Index>::min(), std::numeric_limits<Index>::min()};
    for (const Placement& q : placed) {
        box.x0 = std::min(box.x0, q.x + off.left);
        box.y0 = std::min(box.y0, q.y + off.top);
        box.x1 = std::max(box.x1, q.x + pictures[q.piece].width - off.right);
        box.y1 = std::max(box.y1, q.y + pictures[q.piece].height - off.bottom);
    }
    return box;
}
