// Finding the frame of window captures: lines at the edges that are the same in every capture.
//
// A line (a row or a column, cut to the part between the bands across it) is still when every
// capture has the same pixels on it as the first, and nearly still when each capture differs
// from the first only in one or two stretches, as a scrollbar's thumb or a status bar's changing
// figure does. A band is the run of still lines from an edge inward; it may hold nearly still
// lines, and may end in a short group of them (a scrollbar beside the content). Its flat inner
// lines, of one colour in every capture, may be a margin of the content and stay out of the
// frame proper.
#include "joiner/frame.h"

#include "core/parallel.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <utility>

namespace {

using Index = std::int64_t;

// A band stops at a group of nearly still lines longer than this, and may end in one no longer
// than kMaxEdgeFurniture (a scrollbar) but no shorter than kMinEdgeFurniture.
constexpr Index kMaxInnerFurniture = 64;
constexpr Index kMaxEdgeFurniture = 24;
constexpr Index kMinEdgeFurniture = 3;
// Differences closer than this along a line count as one stretch.
constexpr Index kStretchGap = 8;
constexpr Index kMaxStretches = 2;
// A nearly still line has at least this many edges in the part that stays put.
constexpr Index kMinStillEdges = 4;

// Still: the same in every capture. NearlyStill: differing in a stretch or two beside detail
// that stays put. Sparse: differing in a stretch or two of an otherwise flat line.
enum class LineKind { Still, NearlyStill, Sparse, Moving };

struct Line {
    bool rows;  // a row at index, else a column
    Index index;
    Index from;  // the part of the line looked at: [from, to)
    Index to;
};

class Lines {
public:
    // Marks, row by row on every thread, the pixels where the captures do not all agree.
    explicit Lines(const std::vector<PictureView>& pictures)
        : pics_(pictures), w_(pictures[0].width), h_(pictures[0].height) {
        for (const PictureView& p : pictures) {
            anyCover_ = anyCover_ || p.cover != nullptr;
        }
        moving_.assign(static_cast<std::size_t>(w_ * h_), 0);
        RunTasks(static_cast<std::size_t>(h_), UsableThreads(), [&](std::size_t row) {
            const Index from = static_cast<Index>(row) * w_;
            std::uint8_t* out = moving_.data() + from;
            for (std::size_t k = 1; k < pics_.size(); ++k) {
                if (!anyCover_) {
                    const COLORREF* a = pics_[0].pixels + from;
                    const COLORREF* b = pics_[k].pixels + from;
                    for (Index x = 0; x < w_; ++x) {
                        out[x] |= a[x] != b[x] ? 1 : 0;
                    }
                } else {
                    for (Index x = 0; x < w_; ++x) {
                        out[x] |= Same(0, k, from + x) ? 0 : 1;
                    }
                }
            }
        });
    }

    Index Width() const { return w_; }
    Index Height() const { return h_; }

    LineKind Kind(const Line& line) const {
        // Positions where the captures do not all agree, whichever capture is looked at first.
        std::vector<std::uint8_t> moving(static_cast<std::size_t>(line.to - line.from), 0);
        Index stretches = 0;
        Index first = -1;
        Index last = -1;
        for (Index p = line.from; p < line.to; ++p) {
            if (moving_[static_cast<std::size_t>(At(line, p))] == 0) {
                continue;
            }
            moving[static_cast<std::size_t>(p - line.from)] = 1;
            if (last < 0 || p - last > kStretchGap) {
                ++stretches;
            }
            if (first < 0) {
                first = p;
            }
            last = p;
        }
        if (first < 0) {
            return LineKind::Still;
        }
        const bool narrow = (last - first + 1) * 3 <= line.to - line.from;
        if (stretches > kMaxStretches && !narrow) {
            return LineKind::Moving;
        }
        // What stays put beside the change must hold detail of its own, as a status bar's
        // words beside its changing figure do; a flat line with a little changing on it may
        // as well be the sparse edge of the content.
        Index edges = 0;
        for (Index p = line.from; p + 1 < line.to; ++p) {
            const auto i = static_cast<std::size_t>(p - line.from);
            edges +=
                moving[i] == 0 && moving[i + 1] == 0 && !Same(0, 0, At(line, p), At(line, p + 1));
        }
        return edges >= kMinStillEdges ? LineKind::NearlyStill : LineKind::Sparse;
    }

    // Whether the first capture's line is of one colour.
    bool Flat(const Line& line) const {
        const Index first = At(line, line.from);
        for (Index p = line.from + 1; p < line.to; ++p) {
            if (!Same(0, 0, At(line, p), first)) {
                return false;
            }
        }
        return true;
    }

    // Where capture k differs from the first on line: [first, last], or first > last.
    std::pair<Index, Index> Differing(std::size_t k, const Line& line) const {
        Index first = line.to;
        Index last = line.from - 1;
        for (Index p = line.from; p < line.to; ++p) {
            if (!Same(0, k, At(line, p))) {
                first = std::min(first, p);
                last = p;
            }
        }
        return {first, last};
    }
    std::size_t Count() const { return pics_.size(); }

    // The first capture's colour at the start of the line.
    COLORREF ColourOf(const Line& line) const { return pics_[0].pixels[At(line, line.from)]; }

    // The colour that most of the first capture's line has.
    COLORREF Commonest(const Line& line) const {
        std::vector<COLORREF> colours;
        for (Index p = line.from; p < line.to; ++p) {
            colours.push_back(pics_[0].pixels[At(line, p)]);
        }
        std::sort(colours.begin(), colours.end());
        COLORREF best = colours.empty() ? 0 : colours[0];
        std::size_t bestRun = 0;
        for (std::size_t i = 0; i < colours.size();) {
            std::size_t j = i;
            while (j < colours.size() && colours[j] == colours[i]) {
                ++j;
            }
            if (j - i > bestRun) {
                bestRun = j - i;
                best = colours[i];
            }
            i = j;
        }
        return best;
    }

    bool SameColour(const Line& a, const Line& b) const {
        return Same(0, 0, At(a, a.from), At(b, b.from));
    }

    bool AllAlike() const {
        return std::none_of(moving_.begin(), moving_.end(), [](std::uint8_t m) { return m != 0; });
    }

private:
    Index At(const Line& line, Index p) const {
        return line.rows ? line.index * w_ + p : p * w_ + line.index;
    }
    bool Same(std::size_t a, std::size_t b, Index i) const { return Same(a, b, i, i); }
    bool Same(std::size_t a, std::size_t b, Index i, Index j) const {
        const PictureView& pa = pics_[a];
        const PictureView& pb = pics_[b];
        const std::uint8_t ca = pa.cover == nullptr ? 255 : pa.cover[i];
        const std::uint8_t cb = pb.cover == nullptr ? 255 : pb.cover[j];
        return ca == cb && (ca == 0 || pa.pixels[i] == pb.pixels[j]);
    }

    const std::vector<PictureView>& pics_;
    Index w_;
    Index h_;
    bool anyCover_ = false;
    std::vector<std::uint8_t> moving_;  // w x h: 1 where some capture differs from the first
};

// Whether the lines [from, to) differ as one thing moving along them does, a scrollbar's
// thumb: in each capture at the same stretch on every line, give or take its rounded ends.
template <class LineAt>
bool MovesAsOne(const Lines& lines, Index from, Index to, const LineAt& line) {
    constexpr Index kSlack = 4;
    for (std::size_t k = 1; k < lines.Count(); ++k) {
        const auto middle = lines.Differing(k, line((from + to) / 2));
        for (Index i = from; i < to; ++i) {
            const auto d = lines.Differing(k, line(i));
            if (d.first > d.second && middle.first > middle.second) {
                continue;
            }
            if (d.first > d.second || middle.first > middle.second ||
                std::abs(d.first - middle.first) > kSlack ||
                std::abs(d.second - middle.second) > kSlack) {
                // The rounded ends of a thumb may differ on the outermost lines only.
                if (i != from && i != to - 1) {
                    return false;
                }
            }
        }
    }
    return true;
}

// One band: its still lines, and how many of them, from the edge, are frame proper.
struct Band {
    Index still = 0;
    Index frame = 0;
};

// The band at one edge. line(i) is the i-th line from that edge, at most limit of them.
template <class LineAt>
Band FindBand(const Lines& lines, Index limit, const LineAt& line) {
    std::vector<LineKind> kinds;
    Index nearly = 0;  // lines not still since the last still one
    Index lastStill = -1;
    bool sparse = false;  // a sparse line was met: only the edge's furniture may follow
    for (Index i = 0; i < limit; ++i) {
        const LineKind kind = lines.Kind(line(i));
        if (kind == LineKind::Moving) {
            break;
        }
        // Beyond sparse lines the band goes on only past a thumb moving along them, as a
        // scrollbar's track goes on beside its thumb.
        if (sparse && kind == LineKind::Still) {
            if (!MovesAsOne(lines, lastStill + 1, i, line)) {
                break;
            }
            sparse = false;
        }
        kinds.push_back(kind);
        if (kind == LineKind::Still) {
            lastStill = i;
            nearly = 0;
            continue;
        }
        sparse = sparse || kind == LineKind::Sparse;
        if (++nearly > (sparse ? kMaxEdgeFurniture : kMaxInnerFurniture)) {
            break;
        }
    }
    // The band ends on a still line, or on a short group that moves as one thing does.
    Index end = lastStill + 1;
    const Index trailing = static_cast<Index>(kinds.size()) - end;
    if (trailing >= kMinEdgeFurniture && trailing <= kMaxEdgeFurniture &&
        MovesAsOne(lines, end, static_cast<Index>(kinds.size()), line)) {
        end = static_cast<Index>(kinds.size());
    }
    Band band;
    band.still = end;
    // Flat still lines at the inner end, of the colour that fills most of the first line of
    // the content, may be the content's own margin.
    const COLORREF margin =
        static_cast<Index>(kinds.size()) < limit ? lines.Commonest(line(end)) : 0;
    Index frame = end;
    while (frame > 0 && static_cast<Index>(kinds.size()) < limit &&
           kinds[static_cast<std::size_t>(frame - 1)] == LineKind::Still &&
           lines.Flat(line(frame - 1)) && lines.ColourOf(line(frame - 1)) == margin) {
        --frame;
    }
    // A band of flat lines of one colour is no frame: a window border or a margin, the same
    // anywhere. Detail along a line, a thumb, or lines of different colours make one.
    bool detail = false;
    for (Index i = 0; i < frame && !detail; ++i) {
        detail = kinds[static_cast<std::size_t>(i)] != LineKind::Still || !lines.Flat(line(i)) ||
                 (i > 0 && !lines.SameColour(line(i), line(i - 1)));
    }
    band.frame = detail ? frame : 0;
    return band;
}

}  // namespace

FrameFound FindFrame(const std::vector<PictureView>& pictures) {
    FrameFound found;
    if (pictures.size() < 2) {
        return found;
    }
    for (const PictureView& p : pictures) {
        if (p.width != pictures[0].width || p.height != pictures[0].height) {
            return found;
        }
    }
    const Lines lines(pictures);
    const Index w = lines.Width();
    const Index h = lines.Height();
    if (w < 4 || h < 4 || lines.AllAlike()) {
        return found;
    }
    Band top, right, bottom, left;
    // The bands across cut the lines along, and the other way round: twice settles both.
    for (int round = 0; round < 2; ++round) {
        const Index c0 = left.still, c1 = w - right.still;
        const Index r0 = top.still, r1 = h - bottom.still;
        RunTasks(4, 4, [&](std::size_t edge) {
            switch (edge) {
                case 0:
                    top = FindBand(lines, h / 2, [&](Index i) { return Line{true, i, c0, c1}; });
                    break;
                case 1:
                    bottom = FindBand(lines, h / 2, [&](Index i) {
                        return Line{true, h - 1 - i, c0, c1};
                    });
                    break;
                case 2:
                    left = FindBand(lines, w / 2, [&](Index i) { return Line{false, i, r0, r1}; });
                    break;
                default:
                    right = FindBand(lines, w / 2, [&](Index i) {
                        return Line{false, w - 1 - i, r0, r1};
                    });
            }
        });
    }
    const auto narrow = [](Index n) { return static_cast<std::int32_t>(n); };
    found.frame = {narrow(top.frame), narrow(right.frame), narrow(bottom.frame),
                   narrow(left.frame)};
    if (found.frame.empty() || (top.still + bottom.still) * 4 > h * 3 ||
        (left.still + right.still) * 4 > w * 3) {
        return FrameFound();
    }
    found.still = {narrow(top.still), narrow(right.still), narrow(bottom.still),
                   narrow(left.still)};
    return found;
}

PictureView ContentCopy::View() const {
    return {pixels.data(), width, height, cover.empty() ? nullptr : cover.data()};
}

ContentCopy CopyContent(const PictureView& picture, const FrameBands& still) {
    ContentCopy copy;
    copy.width = picture.width - still.left - still.right;
    copy.height = picture.height - still.top - still.bottom;
    const std::size_t n = static_cast<std::size_t>(copy.width) * copy.height;
    copy.pixels.resize(n);
    if (picture.cover != nullptr) {
        copy.cover.resize(n);
    }
    for (Index v = 0; v < copy.height; ++v) {
        const Index from = (v + still.top) * picture.width + still.left;
        std::copy_n(picture.pixels + from, copy.width, copy.pixels.begin() + v * copy.width);
        if (picture.cover != nullptr) {
            std::copy_n(picture.cover + from, copy.width, copy.cover.begin() + v * copy.width);
        }
    }
    return copy;
}
