// Searching, composing and joining pictures for twinseam-join.
#include "cli/join.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/bmp_output.h"
#include "cli/console_host.h"
#include "core/bmp_reader.h"
#include "core/composite.h"
#include "core/match_engine.h"

namespace {

void Error(const std::string& message) {
    std::fprintf(stderr, "twinseam-join: %s\n", message.c_str());
}

// Loads the BMP file at path as picture 1 or 2 of engine, taking its size from the file.
bool LoadPicture(CMatchEngine& engine, int which, const std::string& path, MatchHost& host) {
    Picture probe;
    errno = 0;
    if (const BmpReadError error = ReadBmp24(path, probe); error != BmpReadError::None) {
        std::string message = path + ": " + BmpReadErrorText(error);
        if (error == BmpReadError::CannotOpen && errno != 0) {
            message += std::string(" (") + std::strerror(errno) + ")";
        }
        Error(message);
        return false;
    }
    return which == 1 ? engine.LoadBmp1(path, probe.width, probe.height, host)
                      : engine.LoadBmp2(path, probe.width, probe.height, host);
}

// Lends a composite to an engine as its picture 1 for one step of a join, and takes it back
// before the engine could release it.
class LentPicture1 {
public:
    LentPicture1(CMatchEngine& engine, Picture& picture) : engine_(engine) {
        engine_.m_pPixels1 = picture.pixels.data();
        engine_.m_nWidth1 = picture.width;
        engine_.m_nHeight1 = picture.height;
        engine_.m_bLoaded1 = 1;
    }
    ~LentPicture1() {
        engine_.m_pPixels1 = nullptr;
        engine_.m_nWidth1 = 0;
        engine_.m_nHeight1 = 0;
    }
    LentPicture1(const LentPicture1&) = delete;
    LentPicture1& operator=(const LentPicture1&) = delete;

private:
    CMatchEngine& engine_;
};

void SetExclusionColor(CMatchEngine& engine, COLORREF color) {
    engine.m_nExclR = static_cast<std::int32_t>(color & 0xFF);
    engine.m_nExclG = static_cast<std::int32_t>((color >> 8) & 0xFF);
    engine.m_nExclB = static_cast<std::int32_t>((color >> 16) & 0xFF);
}

// Sets the match settings of engine, whose pictures are loaded, from the options.
void ApplyMatchOptions(CMatchEngine& engine, const MatchOptions& match) {
    engine.m_nMaxHits = match.maxHits;
    if (match.excludeColor) {
        SetExclusionColor(engine, *match.excludeColor);
        engine.m_bUseExclColor = 1;
    }
    if (match.range1 || match.range2) {
        engine.m_bUseRange = 1;
        engine.m_rcRange1 =
            match.range1.value_or(RECT{0, 0, engine.m_nWidth1 - 1, engine.m_nHeight1 - 1});
        engine.m_rcRange2 =
            match.range2.value_or(RECT{0, 0, engine.m_nWidth2 - 1, engine.m_nHeight2 - 1});
    }
    engine.m_nMinPixels = match.minPixels;
    engine.m_bUseMinPixels = match.minPixelsGiven ? 1 : 0;
    engine.m_bExcludeFull = match.excludeFull ? 1 : 0;
}

// Builds the composite of engine's two pictures at (x, y) into out. On failure prints why.
bool BuildJoined(const CMatchEngine& engine, std::int32_t x, std::int32_t y, std::int32_t margin,
                 const RenderOptions& render, Picture& out) {
    const CompositeLayout layout(engine.m_nWidth1, engine.m_nHeight1, engine.m_nWidth2,
                                 engine.m_nHeight2, x, y, margin);
    if (!layout.Fits()) {
        Error("the composite at offset " + std::to_string(x) + "," + std::to_string(y) +
              " would be " + std::to_string(layout.width) + " x " + std::to_string(layout.height) +
              " pixels; at most " + std::to_string(kMaxCompositeSide) + " a side and " +
              std::to_string(kMaxCompositePixels) + " in all can be built");
        return false;
    }
    std::vector<COLORREF> pixels;
    if (!BuildComposite(engine.m_pPixels1, engine.m_nWidth1, engine.m_nHeight1, engine.m_pPixels2,
                        engine.m_nWidth2, engine.m_nHeight2, layout, render.background,
                        render.image1OnTop ? 1 : 0, render.transparent ? 1 : 0, engine.ExclColor(),
                        pixels)) {
        Error("not enough memory for a composite of " + std::to_string(layout.width) + " x " +
              std::to_string(layout.height) + " pixels");
        return false;
    }
    out.width = layout.width;
    out.height = layout.height;
    out.pixels = std::move(pixels);
    return true;
}

bool WriteResult(const std::string& path, const Picture& picture) {
    const std::string message =
        WriteBmpFileReplacing(path, picture.width, picture.height, picture.pixels.data());
    if (!message.empty()) {
        Error(message);
        return false;
    }
    return true;
}

// "a.bmp, b.bmp and c.bmp"
std::string ListNames(const std::vector<std::string>& names, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            text += i + 1 == count ? " and " : ", ";
        }
        text += names[i];
    }
    return text;
}

}  // namespace

int RunSearch(const Options& options) {
    ConsoleHost host;
    CMatchEngine engine;
    if (!LoadPicture(engine, 1, options.pictures[0], host) ||
        !LoadPicture(engine, 2, options.pictures[1], host)) {
        return kExitError;
    }
    ApplyMatchOptions(engine, options.match);
    engine.Search(host);
    for (std::int32_t i = 0; i < engine.m_nHitCount; ++i) {
        std::printf("%d %d\n", engine.m_pHits[i].x, engine.m_pHits[i].y);
    }
    if (std::fflush(stdout) != 0) {
        Error("cannot write the offsets to standard output");
        return kExitError;
    }
    return engine.m_nHitCount > 0 ? kExitSuccess : kExitNoHit;
}

int RunCompose(const Options& options) {
    ConsoleHost host;
    CMatchEngine engine;
    if (!LoadPicture(engine, 1, options.pictures[0], host) ||
        !LoadPicture(engine, 2, options.pictures[1], host)) {
        return kExitError;
    }
    if (options.match.excludeColor) {
        SetExclusionColor(engine, *options.match.excludeColor);
    }
    Picture composite;
    if (!BuildJoined(engine, *options.offsetX, options.offsetY, options.render.margin,
                     options.render, composite)) {
        return kExitError;
    }
    return WriteResult(options.output, composite) ? kExitSuccess : kExitError;
}

int RunJoin(const Options& options) {
    ConsoleHost host;
    const std::vector<std::string>& pictures = options.pictures;
    const std::size_t steps = pictures.size() - 1;
    Picture composite;
    for (std::size_t step = 1; step <= steps; ++step) {
        CMatchEngine engine;
        if (step == 1) {
            if (!LoadPicture(engine, 1, pictures[0], host)) {
                return kExitError;
            }
        }
        // From the second step on, the composite so far is picture 1.
        std::optional<LentPicture1> lent;
        if (step > 1) {
            lent.emplace(engine, composite);
        }
        if (!LoadPicture(engine, 2, pictures[step], host)) {
            return kExitError;
        }
        ApplyMatchOptions(engine, options.match);

        const std::string what =
            "step " + std::to_string(step) + " of " + std::to_string(steps) + " (" +
            pictures[step] + " onto " +
            (step == 1 ? pictures[0] : "the composite of " + ListNames(pictures, step)) + ")";
        engine.Search(host);
        if (engine.m_nHitCount == 0) {
            Error(what + ": no offset found; nothing written");
            return kExitNoHit;
        }
        const MatchHit hit = engine.m_pHits[0];
        if (engine.m_nHitCount > 1) {
            Error(what + ": " + std::to_string(engine.m_nHitCount) +
                  " offsets found; joining at the first, " + std::to_string(hit.x) + "," +
                  std::to_string(hit.y));
        }
        // The margin goes around the finished composite only: inside a chain it would lie
        // under the next picture and spoil its match.
        const std::int32_t margin = step == steps ? options.render.margin : 0;
        Picture joined;
        if (!BuildJoined(engine, hit.x, hit.y, margin, options.render, joined)) {
            Error(what + " failed; nothing written");
            return kExitError;
        }
        lent.reset();
        composite = std::move(joined);
    }
    return WriteResult(options.output, composite) ? kExitSuccess : kExitError;
}
