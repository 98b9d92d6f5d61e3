// The PNG writer against the one it replaced (libpng at level 2, rows unfiltered) and against
// libpng's defaults: the size of each file, the saving against the old writer, and the time to
// read the picture and write it, best of a few runs, on real screenshots and generated maps.
//
//   png_bench [--threads N] [--runs N] [--screens DIR] [--save DIR] [FILE.png ...]
//
// --save writes each generated picture into DIR as the old writer would, to time whole
// programs on them.
//
// Without files, the screenshots in DIR (default /work/shared/screens) are used when found, and
// generated maps and a page of text.
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/parallel.h"
#include "fileio/processors.h"
#include "imageio/image_file.h"

namespace {

using Clock = std::chrono::steady_clock;

// The saving the writer must reach against the old one on each kind of picture, in percent.
constexpr double kScreenshotTarget = 14.0;
constexpr double kMapTarget = 12.0;

// One picture the writers are set against.
struct Subject {
    std::string name;
    bool map = false;  // a generated map or gradient, else a screenshot
    Image image;
    std::string path;  // the file it was read from; empty for a generated one
};

// libpng's writer, as twinseam wrote PNG before: level 2 and unfiltered rows, or libpng's own
// defaults. RGB only.
bool LibpngWrite(std::FILE* fp, const Image& image, bool defaults) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_byte> row(static_cast<std::size_t>(image.width) * 3);
    bool ok = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, fp);
        png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                     static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (!defaults) {
            png_set_compression_level(png, 2);
            png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        }
        png_write_info(png, info);
        const std::size_t width = static_cast<std::size_t>(image.width);
        for (std::int32_t y = 0; y < image.height; ++y) {
            const COLORREF* in = image.pixels.data() + static_cast<std::size_t>(y) * width;
            for (std::size_t x = 0; x < width; ++x) {
                row[3 * x] = static_cast<png_byte>(in[x]);
                row[3 * x + 1] = static_cast<png_byte>(in[x] >> 8);
                row[3 * x + 2] = static_cast<png_byte>(in[x] >> 16);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, info);
        ok = std::fflush(fp) == 0;
    }
    png_destroy_write_struct(&png, &info);
    return ok;
}

bool NewWrite(std::FILE* fp, const Image& image) {
    return WritePng(fp, image.width, image.height, image.pixels.data());
}

using Writer = std::function<bool(std::FILE*, const Image&)>;

// Writes the picture with write into a temporary file: its size, 0 on a failure.
long SizeOf(const Writer& write, const Image& image) {
    std::FILE* fp = std::tmpfile();
    if (fp == nullptr) {
        return 0;
    }
    const bool ok = write(fp, image);
    const long size = ok ? std::ftell(fp) : 0;
    std::fclose(fp);
    return size;
}

// Reads the picture (when it came from a file) and writes it with write: the time taken in
// milliseconds, or a negative time on a failure.
double TimeOnce(const Writer& write, const Subject& picture) {
    std::FILE* fp = std::tmpfile();
    if (fp == nullptr) {
        return -1;
    }
    const auto start = Clock::now();
    Image read;
    const Image* image = &picture.image;
    if (!picture.path.empty()) {
        image = ReadImageFile(picture.path, read).ok() ? &read : nullptr;
    }
    const bool ok = image != nullptr && write(fp, *image);
    const double time = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::fclose(fp);
    return ok ? time : -1;
}

// The best of runs times of each writer, the runs taken in turn so that a load on the machine
// weighs on both alike.
std::vector<double> BestTimes(const std::vector<Writer>& writers, const Subject& picture,
                              int runs) {
    std::vector<double> best(writers.size(), 1e30);
    for (int run = 0; run < runs; ++run) {
        for (std::size_t i = 0; i < writers.size(); ++i) {
            best[i] = std::min(best[i], TimeOnce(writers[i], picture));
        }
    }
    return best;
}

// Whether every pixel of the file that the new writer wrote reads back the same.
bool ReadsBack(const Image& image) {
    std::FILE* fp = std::tmpfile();
    if (fp == nullptr || !NewWrite(fp, image)) {
        return false;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::ftell(fp)));
    std::rewind(fp);
    const bool read = std::fread(bytes.data(), 1, bytes.size(), fp) == bytes.size();
    std::fclose(fp);
    Image back;
    return read && ReadImageMemory(bytes.data(), bytes.size(), back).ok() &&
           back.width == image.width && back.height == image.height && back.pixels == image.pixels;
}

Image Blank(std::int32_t w, std::int32_t h) {
    Image image;
    image.width = w;
    image.height = h;
    image.pixels.assign(static_cast<std::size_t>(w) * h, 0);
    return image;
}

COLORREF& At(Image& image, std::int32_t x, std::int32_t y) {
    return image.pixels[static_cast<std::size_t>(y) * image.width + x];
}

int Clamp255(double v) {
    return static_cast<int>(std::clamp(v, 0.0, 255.0));
}

// Terrain: smooth heights over a coarse lattice, water below a level, a little grain, roads.
Image Terrain(std::int32_t w, std::int32_t h, unsigned seed) {
    std::mt19937 rng(seed);
    constexpr int kGrid = 64;
    const std::int32_t gw = w / kGrid + 2;
    std::vector<float> lattice(static_cast<std::size_t>(gw) * (h / kGrid + 2));
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (float& v : lattice) {
        v = unit(rng);
    }
    std::uniform_int_distribution<int> grain(0, 7);
    Image image = Blank(w, h);
    for (std::int32_t y = 0; y < h; ++y) {
        const float fy = static_cast<float>(y % kGrid) / kGrid;
        for (std::int32_t x = 0; x < w; ++x) {
            const float fx = static_cast<float>(x % kGrid) / kGrid;
            const auto at = [&](std::int32_t i, std::int32_t j) {
                return lattice[static_cast<std::size_t>(j) * gw + i];
            };
            const std::int32_t gx = x / kGrid, gy = y / kGrid;
            const float top = at(gx, gy) * (1 - fx) + at(gx + 1, gy) * fx;
            const float bottom = at(gx, gy + 1) * (1 - fx) + at(gx + 1, gy + 1) * fx;
            const float height = top * (1 - fy) + bottom * fy;
            const int n = grain(rng);
            const int v = static_cast<int>(height * 120);
            At(image, x, y) = height < 0.35f
                                  ? PackColor(40 + n, 90 + n, 170 + static_cast<int>(height * 100))
                                  : PackColor(90 + v + n, 130 + v / 2 + n, 60 + n);
        }
    }
    std::uniform_int_distribution<std::int32_t> px(0, w - 1), py(0, h - 1);
    for (int road = 0; road < 40; ++road) {
        std::int32_t x = px(rng), y = py(rng);
        for (int k = 0; k < 2000 && x + 3 < w && y + 3 < h; ++k) {
            for (int d = 0; d < 9; ++d) {
                At(image, x + d % 3, y + d / 3) = PackColor(240, 230, 200);
            }
            (road % 2 == 0 ? x : y) += 1;
            if (k % 40 == 0) {
                (road % 2 == 0 ? y : x) += static_cast<int>(rng() % 3) - 1;
                x = std::max(0, x);
                y = std::max(0, y);
            }
        }
    }
    return image;
}

// Smooth waves of colour with a little noise in every channel.
Image Waves(std::int32_t w, std::int32_t h, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> grain(-2, 2);
    Image image = Blank(w, h);
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            const double r = 128 + 70 * std::sin(x / 173.0) + 40 * std::sin(y / 91.0);
            const double g = 128 + 60 * std::sin((x + y) / 137.0) + 30 * std::sin(y / 47.0);
            const double b = 128 + 50 * std::sin(x / 61.0) * std::sin(y / 113.0);
            At(image, x, y) = PackColor(Clamp255(r + grain(rng)), Clamp255(g + grain(rng)),
                                        Clamp255(b + grain(rng)));
        }
    }
    return image;
}

// A height map in grey: a smooth ramp from corner to corner with gentle hills.
Image GreyRelief(std::int32_t w, std::int32_t h) {
    Image image = Blank(w, h);
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            const int v =
                Clamp255(255.0 * (x + y) / (w + h) + 20 * std::sin(x / 50.0) * std::cos(y / 70.0));
            At(image, x, y) = PackColor(v, v, v);
        }
    }
    return image;
}

// A tile map of few colours: grass and water tiles, paths, and houses from a small set.
Image TileMap(std::int32_t w, std::int32_t h, unsigned seed) {
    std::mt19937 rng(seed);
    constexpr int kTile = 16;
    const COLORREF kinds[4][3] = {
        {PackColor(60, 140, 60), PackColor(70, 160, 70), PackColor(50, 120, 50)},
        {PackColor(40, 90, 200), PackColor(60, 110, 220), PackColor(30, 80, 180)},
        {PackColor(200, 180, 120), PackColor(190, 170, 110), PackColor(210, 190, 130)},
        {PackColor(150, 60, 40), PackColor(90, 90, 90), PackColor(230, 230, 220)},
    };
    Image image = Blank(w, h);
    const std::int32_t tilesX = w / kTile + 1, tilesY = h / kTile + 1;
    for (std::int32_t ty = 0; ty < tilesY; ++ty) {
        for (std::int32_t tx = 0; tx < tilesX; ++tx) {
            const bool water = std::sin(tx / 9.0) + std::cos(ty / 7.0) > 1.0;
            const int kind = water ? 1 : (rng() % 11 == 0 ? 3 : (rng() % 7 == 0 ? 2 : 0));
            for (int y = 0; y < kTile && ty * kTile + y < h; ++y) {
                for (int x = 0; x < kTile && tx * kTile + x < w; ++x) {
                    const int shade = (x * 7 + y * 3 + (kind == 3 ? x / 4 : 0)) % 3;
                    At(image, tx * kTile + x, ty * kTile + y) = kinds[kind][shade];
                }
            }
        }
    }
    return image;
}

// A page of text in one ink on white, anti-aliased in a few shades, with a framed title bar.
Image TextPage(std::int32_t w, std::int32_t h, unsigned seed) {
    std::mt19937 rng(seed);
    Image image = Blank(w, h);
    std::fill(image.pixels.begin(), image.pixels.end(), PackColor(255, 255, 255));
    for (std::int32_t y = 0; y < 32; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            At(image, x, y) = PackColor(40, 60, 110 + y);
        }
    }
    std::vector<std::vector<int>> glyphs(60, std::vector<int>(8 * 14));
    for (auto& glyph : glyphs) {
        for (int& v : glyph) {
            const unsigned r = rng() % 8;
            v = r < 5 ? 0 : (r == 5 ? 96 : (r == 6 ? 176 : 255));
        }
    }
    for (std::int32_t line = 48; line + 14 < h; line += 20) {
        const std::int32_t end = 40 + static_cast<std::int32_t>(rng() % (w - 80));
        for (std::int32_t x = 40; x + 8 < end; x += 8) {
            if (rng() % 6 == 0) {
                continue;
            }
            const auto& glyph = glyphs[rng() % glyphs.size()];
            for (int gy = 0; gy < 14; ++gy) {
                for (int gx = 0; gx < 8; ++gx) {
                    const int ink = glyph[gy * 8 + gx];
                    At(image, x + gx, line + gy) = PackColor(255 - ink, 255 - ink, 255 - ink / 2);
                }
            }
        }
    }
    return image;
}

std::vector<Subject> Generated() {
    std::vector<Subject> out;
    out.push_back({"terrain map 1920x1080", true, Terrain(1920, 1080, 7), {}});
    out.push_back({"terrain map 4000x3000", true, Terrain(4000, 3000, 11), {}});
    out.push_back({"colour waves 1920x1080", true, Waves(1920, 1080, 5), {}});
    out.push_back({"grey relief 2048x2048", true, GreyRelief(2048, 2048), {}});
    out.push_back({"tile map 2400x1800", true, TileMap(2400, 1800, 3), {}});
    out.push_back({"text page 1920x1080", false, TextPage(1920, 1080, 9), {}});
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    // The processors this process may run on, as twinseam-join takes them.
    SetUsableThreads(AllowedProcessors());
    int runs = 5;
    std::string screens = "/work/shared/screens";
    std::string save;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--threads" && i + 1 < argc) {
            SetUsableThreads(std::atoi(argv[++i]));
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--screens" && i + 1 < argc) {
            screens = argv[++i];
        } else if (arg == "--save" && i + 1 < argc) {
            save = argv[++i];
        } else if (arg.rfind("--", 0) == 0) {
            std::fprintf(
                stderr,
                "usage: png_bench [--threads N] [--runs N] [--screens DIR] [FILE.png ...]\n");
            return 2;
        } else {
            files.push_back(arg);
        }
    }
    const bool generated = files.empty();
    if (files.empty() && std::filesystem::is_directory(screens)) {
        for (const auto& entry : std::filesystem::directory_iterator(screens)) {
            if (entry.path().extension() == ".png") {
                files.push_back(entry.path().string());
            }
        }
        std::sort(files.begin(), files.end());
    }
    const Writer old = [](std::FILE* fp, const Image& image) {
        return LibpngWrite(fp, image, false);
    };
    const Writer defaults = [](std::FILE* fp, const Image& image) {
        return LibpngWrite(fp, image, true);
    };
    std::vector<Subject> pictures;
    for (const std::string& file : files) {
        Subject picture{std::filesystem::path(file).filename().string(), false, {}, file};
        const ImageError error = ReadImageFile(file, picture.image);
        if (!error.ok()) {
            std::fprintf(stderr, "%s: %s\n", file.c_str(), error.message.c_str());
            return 2;
        }
        pictures.push_back(std::move(picture));
    }
    if (generated) {
        for (Subject& picture : Generated()) {
            if (!save.empty()) {
                std::string name = picture.name;
                std::replace(name.begin(), name.end(), ' ', '-');
                const std::string path = save + "/" + name + ".png";
                std::FILE* fp = std::fopen(path.c_str(), "wb");
                if (fp == nullptr || !old(fp, picture.image)) {
                    std::fprintf(stderr, "%s: cannot write\n", path.c_str());
                }
                if (fp != nullptr) {
                    std::fclose(fp);
                }
            }
            pictures.push_back(std::move(picture));
        }
    }

    std::printf("threads %d; times: read the file (when there is one) and write it, best of %d\n\n",
                UsableThreads(), runs);
    std::printf("%-24s %9s %9s %7s %9s %9s %9s  %s\n", "picture", "old", "new", "saving", "libpng",
                "old ms", "new ms", "target");
    bool allMet = true;
    for (const Subject& picture : pictures) {
        const long oldSize = SizeOf(old, picture.image);
        const long newSize = SizeOf(NewWrite, picture.image);
        const long defaultSize = SizeOf(defaults, picture.image);
        const double saving = oldSize > 0 ? 100.0 * (oldSize - newSize) / oldSize : 0.0;
        const std::vector<double> times = BestTimes({old, NewWrite}, picture, runs);
        const double oldTime = times[0];
        const double newTime = times[1];
        const double target = picture.map ? kMapTarget : kScreenshotTarget;
        const bool exact = ReadsBack(picture.image);
        const bool met = exact && saving >= target && newTime >= 0 && newTime <= oldTime;
        allMet = allMet && met;
        std::printf("%-24s %9ld %9ld %6.1f%% %9ld %9.1f %9.1f  %s%s\n", picture.name.c_str(),
                    oldSize, newSize, saving, defaultSize, oldTime, newTime, met ? "met" : "MISSED",
                    exact ? "" : " (pixels differ)");
    }
    std::printf("\nsaving %.0f %% on screenshots, %.0f %% on maps, in no more time: %s\n",
                kScreenshotTarget, kMapTarget, allMet ? "met" : "missed");
    return 0;
}
