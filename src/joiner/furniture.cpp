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

bool Compared(const PictureView& p, Index i, bool useExcl, COLORREF excl) {
    return (p.cover == nullptr || p.cover[i] != 0) && (!useExcl || p.pixels[i] != excl);
}

std::uint8_t AlphaOf(const PictureView& p, Index i) {
    return p.cover == nullptr ? 255 : p.cover[i];
}

}  // namespace

Agreement WeighMeetings(const PictureView& picture, const std::vector<Meeting>& meetings) {
    Agreement a;
    const Index w = picture.width;
    const Index h = picture.height;
    const Index cw = (w + kCell - 1) / kCell;
    const Index ch = (h + kCell - 1) / kCell;
    std::vector<std::uint8_t> differs(static_cast<std::size_t>(cw * ch), 0);
    Index u0 = w, v0 = h, u1 = -1, v1 = -1;
    for (Index v = 0; v < h; ++v) {
        for (Index u = 0; u < w; ++u) {
            const Meeting m = meetings[static_cast<std::size_t>(v * w + u)];
            if (m == Meeting::None) {
                continue;
            }
            ++a.compared;
            u0 = std::min(u0, u);
            u1 = std::max(u1, u);
            v0 = std::min(v0, v);
            v1 = std::max(v1, v);
            if (m == Meeting::Differs) {
                ++a.disagree;
                differs[static_cast<std::size_t>((v / kCell) * cw + u / kCell)] = 1;
            }
        }
    }
    bool bandless = true;
    Index edgeBands = 0;  // pixels in thin bands along the overlap's edge
    Index patchArea = 0;  // of the other patches, each a cell wider all round
    std::vector<std::uint8_t> masked(differs.size(), 0);
    if (a.disagree > 0) {
        // Each patch, cells joined at edges or corners, must leave most of the overlap's width
        // and height: a band across it is no furniture, but content that does not fit.
        const Index ow = u1 - u0 + 1;
        const Index oh = v1 - v0 + 1;
        // Cells joined at edges or corners make one patch.
        std::vector<std::int32_t> patchOf(differs.size(), -1);
        std::int32_t patches = 0;
        std::vector<Index> stack;
        for (Index c = 0; c < cw * ch; ++c) {
            if (differs[static_cast<std::size_t>(c)] == 0 ||
                patchOf[static_cast<std::size_t>(c)] >= 0) {
                continue;
            }
            patchOf[static_cast<std::size_t>(c)] = patches;
            stack.assign(1, c);
            while (!stack.empty()) {
                const Index at = stack.back();
                stack.pop_back();
                const Index x = at % cw;
                const Index y = at / cw;
                for (Index ny = std::max<Index>(0, y - 1); ny <= std::min(ch - 1, y + 1); ++ny) {
                    for (Index nx = std::max<Index>(0, x - 1); nx <= std::min(cw - 1, x + 1);
                         ++nx) {
                        const auto n = static_cast<std::size_t>(ny * cw + nx);
                        if (differs[n] != 0 && patchOf[n] < 0) {
                            patchOf[n] = patches;
                            stack.push_back(ny * cw + nx);
                        }
                    }
                }
            }
            ++patches;
        }
        // Each patch's pixels that differ, boxed.
        struct Box {
            Index x0, y0, x1, y1;
        };
        std::vector<Box> boxes(static_cast<std::size_t>(patches), Box{w, h, -1, -1});
        for (Index v = v0; v <= v1; ++v) {
            for (Index u = u0; u <= u1; ++u) {
                if (meetings[static_cast<std::size_t>(v * w + u)] != Meeting::Differs) {
                    continue;
                }
                Box& b = boxes[static_cast<std::size_t>(
                    patchOf[static_cast<std::size_t>((v / kCell) * cw + u / kCell)])];
                b = {std::min(b.x0, u), std::min(b.y0, v), std::max(b.x1, u), std::max(b.y1, v)};
            }
        }
        // A patch must leave most of the overlap's width and height: a band across it is no
        // furniture but content that does not fit. Only a thin band along the overlap's edge
        // may cross it, as an overlay scrollbar does along the bottom of a view.
        for (const Box& b : boxes) {
            const Index pw = b.x1 - b.x0 + 1;
            const Index ph = b.y1 - b.y0 + 1;
            const bool across = pw * 2 > ow;
            const bool down = ph * 2 > oh;
            const bool alongTopOrBottom = across && !down && ph <= kEdgeBand &&
                                          (b.y0 - v0 < kEdgeBand || v1 - b.y1 < kEdgeBand);
            const bool alongASide = down && !across && pw <= kEdgeBand &&
                                    (b.x0 - u0 < kEdgeBand || u1 - b.x1 < kEdgeBand);
            if ((across || down) && !alongTopOrBottom && !alongASide) {
                bandless = false;
            }
            if (alongTopOrBottom || alongASide) {
                edgeBands += pw * ph;
            } else {
                patchArea += (pw + 2 * kCell) * (ph + 2 * kCell);
            }
        }
        // The patches, one cell wider all round, are left out of the evidence.
        for (Index y = 0; y < ch; ++y) {
            for (Index x = 0; x < cw; ++x) {
                if (differs[static_cast<std::size_t>(y * cw + x)] == 0) {
                    continue;
                }
                for (Index ny = std::max<Index>(0, y - 1); ny <= std::min(ch - 1, y + 1); ++ny) {
                    for (Index nx = std::max<Index>(0, x - 1); nx <= std::min(cw - 1, x + 1);
                         ++nx) {
                        masked[static_cast<std::size_t>(ny * cw + nx)] = 1;
                    }
                }
            }
        }
    }
    const auto counted = [&](Index u, Index v) {
        return meetings[static_cast<std::size_t>(v * w + u)] != Meeting::None &&
               masked[static_cast<std::size_t>((v / kCell) * cw + u / kCell)] == 0;
    };
    Index across = 0, down = 0;
    for (Index v = std::max<Index>(v0, 0); v <= v1; ++v) {
        for (Index u = std::max<Index>(u0, 0); u <= u1; ++u) {
            if (!counted(u, v)) {
                continue;
            }
            const Index i = v * w + u;
            const auto differ = [&](Index j) {
                return picture.pixels[i] != picture.pixels[j] ||
                       AlphaOf(picture, i) != AlphaOf(picture, j);
            };
            across += u + 1 < w && counted(u + 1, v) && differ(i + 1);
            down += v + 1 < h && counted(u, v + 1) && differ(i + w);
        }
    }
    a.evidence = std::min(across, down);
    // Thin bands along the edge count as pixels that disagree, but not towards the share.
    const Index inside = a.disagree - std::min(a.disagree, edgeBands);
    a.acceptable = a.disagree == 0 || (bandless && inside * kMaxShare <= a.compared &&
                                       patchArea * kMaxMaskedShare <= a.compared &&
                                       a.disagree * kEvidencePer <= a.evidence);
    return a;
}

Agreement CompareOnto(const PictureView& piece, std::int64_t x, std::int64_t y,
                      const std::vector<PlacedView>& under, bool useExclColor, COLORREF exclColor) {
    const Index w = piece.width;
    const Index h = piece.height;
    std::vector<Meeting> meetings(static_cast<std::size_t>(w * h), Meeting::None);
    const Index giveUp = w * h / kMaxShare;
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
                if (!Compared(other, j, useExclColor, exclColor) ||
                    !Compared(piece, i, useExclColor, exclColor)) {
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
