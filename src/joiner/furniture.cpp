// Weighing a join that may disagree in a few compact patches.
#include "joiner/furniture.h"

#include <algorithm>
#include <cstddef>

namespace {

using Index = std::int64_t;

// A join may disagree in patches gathered in cells of kCell pixels. Apart from thin bands along
// the overlap's edge, the pixels that differ are at most a kMaxShare-th of the overlap, and the
// patches, a cell wider all round, at most a kMaxMaskedShare-th; the evidence is at least
// kEvidencePer times the pixels that differ. A band no thicker than kEdgeBand along the
// overlap's edge may cross it.
constexpr Index kCell = 8;
constexpr Index kMaxShare = 16;
constexpr Index kMaxMaskedShare = 4;
constexpr Index kEvidencePer = 1;
constexpr Index kEdgeBand = 8;

std::uint8_t AlphaOf(const PictureView& p, Index i) {
    return p.cover == nullptr ? 255 : p.cover[i];
}

// The cells of kCell x kCell pixels that a w x h picture is cut into.
struct Cells {
    Index w, h;    // the picture's size in pixels
    Index cw, ch;  // and in cells

    Cells(Index width, Index height)
        : w(width), h(height), cw((width + kCell - 1) / kCell), ch((height + kCell - 1) / kCell) {}
    std::size_t Count() const { return static_cast<std::size_t>(cw * ch); }
    // The cell of pixel (u, v).
    std::size_t Of(Index u, Index v) const {
        return static_cast<std::size_t>((v / kCell) * cw + u / kCell);
    }
    // Calls f(index) for cell (x, y) and each of its neighbours at an edge or a corner.
    template <typename F>
    void AroundCell(Index x, Index y, F&& f) const {
        for (Index ny = std::max<Index>(0, y - 1); ny <= std::min(ch - 1, y + 1); ++ny) {
            for (Index nx = std::max<Index>(0, x - 1); nx <= std::min(cw - 1, x + 1); ++nx) {
                f(ny * cw + nx);
            }
        }
    }
};

// Pixels (u, v) with u in [x0, x1] and v in [y0, y1]; empty while x1 < x0.
struct PixelBox {
    Index x0, y0, x1, y1;

    void Add(Index u, Index v) {
        x0 = std::min(x0, u);
        y0 = std::min(y0, v);
        x1 = std::max(x1, u);
        y1 = std::max(y1, v);
    }
    Index Width() const { return x1 - x0 + 1; }
    Index Height() const { return y1 - y0 + 1; }
};

// Counts the pixels compared and those that disagree into a, marks in differs the cells that
// hold a pixel that disagrees, and returns the box of the pixels compared: the overlap.
PixelBox TallyMeetings(const std::vector<Meeting>& meetings, const Cells& cells, Agreement& a,
                       std::vector<std::uint8_t>& differs) {
    // All in locals: a store to differs could alias anything in memory, the box returned too.
    const Index w = cells.w, h = cells.h, cw = cells.cw;
    const Meeting* met = meetings.data();
    std::uint8_t* cellDiffers = differs.data();
    Index u0 = w, v0 = h, u1 = -1, v1 = -1;
    Index compared = 0, disagree = 0;
    for (Index v = 0; v < h; ++v) {
        for (Index u = 0; u < w; ++u) {
            const Meeting m = met[v * w + u];
            if (m == Meeting::None) {
                continue;
            }
            ++compared;
            u0 = std::min(u0, u);
            u1 = std::max(u1, u);
            v0 = std::min(v0, v);
            v1 = std::max(v1, v);
            if (m == Meeting::Differs) {
                ++disagree;
                cellDiffers[(v / kCell) * cw + u / kCell] = 1;
            }
        }
    }
    a.compared += compared;
    a.disagree += disagree;
    return {u0, v0, u1, v1};
}

// The box of the pixels that disagree in each patch: the cells that differ, joined at edges
// or corners.
std::vector<PixelBox> BoxPatches(const std::vector<Meeting>& meetings, const Cells& cells,
                                 const std::vector<std::uint8_t>& differs,
                                 const PixelBox& overlap) {
    std::vector<std::int32_t> patchOf(differs.size(), -1);
    std::int32_t patches = 0;
    std::vector<Index> stack;
    for (Index c = 0; c < cells.cw * cells.ch; ++c) {
        if (differs[static_cast<std::size_t>(c)] == 0 ||
            patchOf[static_cast<std::size_t>(c)] >= 0) {
            continue;
        }
        patchOf[static_cast<std::size_t>(c)] = patches;
        stack.assign(1, c);
        while (!stack.empty()) {
            const Index at = stack.back();
            stack.pop_back();
            cells.AroundCell(at % cells.cw, at / cells.cw, [&](Index n) {
                if (differs[static_cast<std::size_t>(n)] != 0 &&
                    patchOf[static_cast<std::size_t>(n)] < 0) {
                    patchOf[static_cast<std::size_t>(n)] = patches;
                    stack.push_back(n);
                }
            });
        }
        ++patches;
    }
    std::vector<PixelBox> boxes(static_cast<std::size_t>(patches),
                                PixelBox{cells.w, cells.h, -1, -1});
    for (Index v = overlap.y0; v <= overlap.y1; ++v) {
        for (Index u = overlap.x0; u <= overlap.x1; ++u) {
            if (meetings[static_cast<std::size_t>(v * cells.w + u)] == Meeting::Differs) {
                boxes[static_cast<std::size_t>(patchOf[cells.Of(u, v)])].Add(u, v);
            }
        }
    }
    return boxes;
}

// How the patches lie in the overlap.
struct PatchShape {
    bool bandless = true;  // no patch is a band across the overlap
    Index edgeBands = 0;   // pixels in thin bands along the overlap's edge
    Index patchArea = 0;   // of the other patches, each a cell wider all round
};

// A patch must leave most of the overlap's width and height: a band across it is no furniture
// but content that does not fit. Only a thin band along the overlap's edge may cross it, as an
// overlay scrollbar does along the bottom of a view.
PatchShape ShapeOfPatches(const std::vector<PixelBox>& boxes, const PixelBox& overlap) {
    PatchShape shape;
    for (const PixelBox& b : boxes) {
        const Index pw = b.Width();
        const Index ph = b.Height();
        const bool across = pw * 2 > overlap.Width();
        const bool down = ph * 2 > overlap.Height();
        const bool alongTopOrBottom =
            across && !down && ph <= kEdgeBand &&
            (b.y0 - overlap.y0 < kEdgeBand || overlap.y1 - b.y1 < kEdgeBand);
        const bool alongASide = down && !across && pw <= kEdgeBand &&
                                (b.x0 - overlap.x0 < kEdgeBand || overlap.x1 - b.x1 < kEdgeBand);
        if ((across || down) && !alongTopOrBottom && !alongASide) {
            shape.bandless = false;
        }
        if (alongTopOrBottom || alongASide) {
            shape.edgeBands += pw * ph;
        } else {
            shape.patchArea += (pw + 2 * kCell) * (ph + 2 * kCell);
        }
    }
    return shape;
}

// The cells that differ, one cell wider all round: left out of the evidence.
std::vector<std::uint8_t> MaskAroundPatches(const Cells& cells,
                                            const std::vector<std::uint8_t>& differs) {
    std::vector<std::uint8_t> masked(differs.size(), 0);
    for (Index y = 0; y < cells.ch; ++y) {
        for (Index x = 0; x < cells.cw; ++x) {
            if (differs[static_cast<std::size_t>(y * cells.cw + x)] != 0) {
                cells.AroundCell(x, y, [&](Index n) { masked[static_cast<std::size_t>(n)] = 1; });
            }
        }
    }
    return masked;
}

// The evidence of the pixels of the overlap that meet something outside the masked cells: the
// lesser of the edges counted across and down between such pixels.
Index EvidenceOutside(const PictureView& picture, const std::vector<Meeting>& meetings,
                      const Cells& cells, const std::vector<std::uint8_t>& masked,
                      const PixelBox& overlap) {
    const Index w = cells.w;
    const auto counted = [&](Index u, Index v) {
        return meetings[static_cast<std::size_t>(v * w + u)] != Meeting::None &&
               masked[cells.Of(u, v)] == 0;
    };
    Index across = 0, down = 0;
    for (Index v = std::max<Index>(overlap.y0, 0); v <= overlap.y1; ++v) {
        for (Index u = std::max<Index>(overlap.x0, 0); u <= overlap.x1; ++u) {
            if (!counted(u, v)) {
                continue;
            }
            const Index i = v * w + u;
            const auto differ = [&](Index j) {
                return picture.pixels[i] != picture.pixels[j] ||
                       AlphaOf(picture, i) != AlphaOf(picture, j);
            };
            across += u + 1 < w && counted(u + 1, v) && differ(i + 1);
            down += v + 1 < cells.h && counted(u, v + 1) && differ(i + w);
        }
    }
    return std::min(across, down);
}

}  // namespace

Agreement WeighMeetings(const PictureView& picture, const std::vector<Meeting>& meetings) {
    Agreement a;
    const Cells cells(picture.width, picture.height);
    std::vector<std::uint8_t> differs(cells.Count(), 0);
    const PixelBox overlap = TallyMeetings(meetings, cells, a, differs);
    PatchShape shape;
    std::vector<std::uint8_t> masked(differs.size(), 0);
    if (a.disagree > 0) {
        shape = ShapeOfPatches(BoxPatches(meetings, cells, differs, overlap), overlap);
        masked = MaskAroundPatches(cells, differs);
    }
    a.evidence = EvidenceOutside(picture, meetings, cells, masked, overlap);
    // Thin bands along the edge count as pixels that disagree, but not towards the share.
    const Index inside = a.disagree - std::min(a.disagree, shape.edgeBands);
    a.acceptable = a.disagree == 0 || (shape.bandless && inside * kMaxShare <= a.compared &&
                                       shape.patchArea * kMaxMaskedShare <= a.compared &&
                                       a.disagree * kEvidencePer <= a.evidence);
    return a;
}

Agreement CompareOnto(const PictureView& piece, std::int64_t x, std::int64_t y,
                      const std::vector<PlacedView>& under, bool useExclColor, COLORREF exclColor) {
    const Index w = piece.width;
    const Index h = piece.height;
    std::vector<Meeting> meetings(static_cast<std::size_t>(w * h), Meeting::None);
    const Index giveUp = w * h / kMaxShare;
    const WildRule wild{exclColor, useExclColor};
    Index differing = 0;
    for (const PlacedView& q : under) {
        const PictureView& other = *q.picture;
        const Index u0 = std::max(x, q.x), u1 = std::min(x + w, q.x + other.width);
        const Index v0 = std::max(y, q.y), v1 = std::min(y + h, q.y + other.height);
        for (Index v = v0; v < v1; ++v) {
            const Index rowP = (v - y) * w - x;
            const Index rowQ = (v - q.y) * other.width - q.x;
            for (Index u = u0; u < u1; ++u) {
                const Index i = rowP + u;
                const Index j = rowQ + u;
                if (!wild.Compared(other.Pixels(), j) || !wild.Compared(piece.Pixels(), i)) {
                    continue;
                }
                // A pixel disagrees when no picture under it agrees: furniture in one
                // capture is outvoted by another that shows the content there.
                Meeting& m = meetings[static_cast<std::size_t>(i)];
                const bool same =
                    piece.pixels[i] == other.pixels[j] && AlphaOf(piece, i) == AlphaOf(other, j);
                if (same) {
                    m = Meeting::Agrees;
                } else if (m == Meeting::None) {
                    m = Meeting::Differs;
                    // Placed pictures agree but for furniture, so no later one undoes this
                    // much disagreement at a true offset.
                    if (++differing > giveUp) {
                        Agreement a;
                        a.disagree = differing;
                        a.stopped = true;
                        return a;
                    }
                }
            }
        }
    }
    return WeighMeetings(piece, meetings);
}
