// twinseam-join on whole captures, as a user would run it: twelve captures of a window
// scrolled down a long page, and a 3 x 3 grid of map tiles, each given shuffled. The pieces
// are generated here and written as PNG files to a temporary folder; the joiner runs as a
// child process, and its wall time and peak memory are measured and set against the targets,
// once writing a PNG and once a BMP.
//
// Then scrolls and grids of 6 to 96 pieces, shuffled and in order, and pages with exact
// repeats, each timed per piece against the targets.
//
// Two more give whole-window captures, frame and all: 48 of a long page with a sticky header
// and a scrollbar, with the time per capture at 12, 24, 48 and 96 of them, and a map panned
// over a 4 x 4 grid of views.
//
// With --runs N, each scaled workload is joined N times and the medians are shown.
//
//   join_bench [--joiner PATH] [--keep] [--runs N] [1] [2] [3] [4] [scrolls] [grids] [repeats]
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "imageio/image_file.h"

namespace {

// Pixels are held row by row with no padding, so the pixel at x, y is at y * width + x. The copies
// in Crop and in the window builders step through the vector with that same formula and depend on
// it.
struct Canvas {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<COLORREF> pixels;

    Canvas(std::int32_t w, std::int32_t h, COLORREF fill)
        : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}
    // There is no bounds check: a caller must keep x within 0..width-1 and y within 0..height-1.
    // The widening to size_t comes before the multiplication, so the index of a long page cannot
    // overflow 32 bits.
    COLORREF& At(std::int32_t x, std::int32_t y) {
        return pixels[static_cast<std::size_t>(y) * width + x];
    }
    // The rectangle is clipped to the canvas on all four sides, so callers may pass one that runs
    // partly or wholly outside. The roads of MakeMap rely on this when they wander off the map.
    void Fill(std::int32_t x0, std::int32_t y0, std::int32_t w, std::int32_t h, COLORREF c) {
        for (std::int32_t y = std::max(0, y0); y < std::min(height, y0 + h); ++y) {
            for (std::int32_t x = std::max(0, x0); x < std::min(width, x0 + w); ++x) {
                At(x, y) = c;
            }
        }
    }
};

// Glyphs of w x h pixels with anti-aliased edges, drawn from a fixed set.
struct Font {
    std::int32_t w, h;
    std::vector<std::vector<std::uint8_t>> glyphs;  // coverage 0..255

    // The glyph shapes are drawn from the caller's generator and advance it. Building a font
    // earlier, later or with another size therefore changes everything drawn from that generator
    // afterwards.
    Font(std::int32_t gw, std::int32_t gh, std::mt19937& rng) : w(gw), h(gh) {
        std::uniform_int_distribution<int> stroke(0, 5);
        for (int g = 0; g < 80; ++g) {
            std::vector<std::uint8_t> cov(static_cast<std::size_t>(w * h), 0);
            // A one-pixel rim is left out of the strokes, so the writes to x - 1 and y - 1 below
            // stay inside the glyph. The last row and last column remain blank, which keeps
            // neighbouring glyphs apart.
            for (std::int32_t y = 1; y < h - 1; ++y) {
                for (std::int32_t x = 1; x < w - 1; ++x) {
                    // About one inner pixel in six becomes solid ink, with a fainter one to its
                    // left and another above. The faint values are OR-ed in, so a pixel already at
                    // 255 stays at 255, and one that gets both 96 and 64 ends at 96.
                    if (stroke(rng) == 0) {
                        cov[static_cast<std::size_t>(y * w + x)] = 255;
                        cov[static_cast<std::size_t>(y * w + x - 1)] |= 96;
                        cov[static_cast<std::size_t>((y - 1) * w + x)] |= 64;
                    }
                }
            }
            glyphs.push_back(std::move(cov));
        }
    }
    // The paper colour is what the edges are blended with; the canvas is not read. The caller must
    // pass the colour already lying under the glyph, or a fringe shows. Drawing is clipped at the
    // right and bottom only, so x0 and y0 must not be negative.
    void Draw(Canvas& c, std::int32_t x0, std::int32_t y0, int g, COLORREF ink, COLORREF paper) {
        const auto& cov = glyphs[static_cast<std::size_t>(g) % glyphs.size()];
        for (std::int32_t y = 0; y < h; ++y) {
            for (std::int32_t x = 0; x < w; ++x) {
                const int a = cov[static_cast<std::size_t>(y * w + x)];
                // Pixels without coverage are skipped, so the background shows through the glyph
                // unchanged.
                if (a == 0 || x0 + x >= c.width || y0 + y >= c.height) {
                    continue;
                }
                // Mixes one 8-bit channel and puts it back in its place. With coverage 96, ink 30
                // and paper 255 it gives (30 * 96 + 255 * 159) / 255 = 170 after the integer
                // division.
                const auto mix = [a](COLORREF i, COLORREF p, int shift) {
                    const int vi = static_cast<int>((i >> shift) & 0xFF);
                    const int vp = static_cast<int>((p >> shift) & 0xFF);
                    return static_cast<COLORREF>((vi * a + vp * (255 - a)) / 255) << shift;
                };
                c.At(x0 + x, y0 + y) =
                    mix(ink, paper, 0) | mix(ink, paper, 8) | mix(ink, paper, 16);
            }
        }
    }
};

// A long documentation page: a sidebar, headings, paragraphs, code blocks and pictures on
// white, with wide empty margins.
Canvas MakePage(std::int32_t w, std::int32_t h, unsigned seed) {
    // One generator feeds the fonts, the sidebar and then the body, in that order. Any added,
    // removed or moved draw changes all that follows it, and with it the page that every scroll
    // workload is cut from.
    std::mt19937 rng(seed);
    Canvas c(w, h, PackColor(255, 255, 255));
    Font text(9, 14, rng);
    Font heading(15, 22, rng);
    const COLORREF sidebar = PackColor(246, 247, 249);
    c.Fill(0, 0, 280, h, sidebar);
    std::uniform_int_distribution<int> glyph(0, 79), wordLen(2, 11), roll(0, 99);
    // Sidebar labels have 6 to 19 glyphs set 10 pixels apart, so the longest ends before x = 220,
    // inside the 280-pixel sidebar. The number of labels depends on h, so two pages of different
    // height made from one seed also differ in their bodies.
    for (std::int32_t y = 30; y + 20 < h; y += 28) {
        const int len = 6 + roll(rng) % 14;
        for (int k = 0; k < len; ++k) {
            text.Draw(c, 30 + k * 10, y, glyph(rng), PackColor(60, 70, 90), sidebar);
        }
    }
    const std::int32_t left = 360, right = w - 360;
    // Each kind of block moves y down by its own height plus a gap, which is what ends the loop.
    // The roll, 0 to 99, gives 8 parts in 100 to headings, 8 to code blocks, 4 to pictures and the
    // other 80 to paragraphs.
    for (std::int32_t y = 40; y < h - 60;) {
        const int kind = roll(rng);
        if (kind < 8) {  // heading
            std::int32_t x = left;
            // The length is rolled again at every step, so it is not uniform: the first 8 glyphs
            // pass whatever the roll, then each further one needs a high enough roll, and the 27th
            // is the last possible. Reaching the right margin ends the heading sooner.
            for (int k = 0; k < 8 + roll(rng) % 20 && x < right; ++k, x += 16) {
                heading.Draw(c, x, y, glyph(rng), PackColor(20, 20, 30), PackColor(255, 255, 255));
            }
            y += 60;
        } else if (kind < 16) {  // code block
            const std::int32_t lines = 3 + roll(rng) % 12;
            const COLORREF bg = PackColor(245, 245, 240);
            c.Fill(left, y, right - left, lines * 18 + 20, bg);
            for (std::int32_t l = 0; l < lines; ++l) {
                std::int32_t x = left + 16 + (roll(rng) % 4) * 36;
                const int len = 10 + roll(rng) % 60;
                for (int k = 0; k < len && x < right - 16; ++k, x += 10) {
                    text.Draw(c, x, y + 10 + l * 18, glyph(rng),
                              PackColor(roll(rng) < 30 ? 170 : 40, 60, roll(rng) < 20 ? 160 : 60),
                              bg);
                }
            }
            // The background is lines * 18 + 20 rows high, with 10 rows of padding above the text;
            // the other 30 rows are the white gap below the block.
            y += lines * 18 + 50;
        } else if (kind < 20) {  // picture
            const std::int32_t ph = 120 + roll(rng) % 200, pw = 300 + roll(rng) % 600;
            const int r0 = roll(rng), g0 = roll(rng);
            for (std::int32_t v = 0; v < ph && y + v < h; ++v) {
                for (std::int32_t u = 0; u < pw; ++u) {
                    c.At(left + u, y + v) =
                        PackColor(r0 + u * 150 / pw, g0 + v * 150 / ph, (u ^ v) & 0x3F);
                }
            }
            y += ph + 40;
        } else {  // paragraph
            const int lines = 2 + roll(rng) % 7;
            for (int l = 0; l < lines; ++l) {
                std::int32_t x = left;
                // Every line runs to the right margin except the last, which stops at 30 to 89
                // percent of the column, giving paragraphs a ragged end.
                const std::int32_t end =
                    l + 1 == lines ? left + (right - left) * (30 + roll(rng) % 60) / 100 : right;
                // A word is begun only while more than 100 pixels remain. The longest word, 11
                // glyphs, takes 110 pixels, so it can pass the end by a few pixels, into the empty
                // margin.
                while (x < end - 100) {
                    const int n = wordLen(rng);
                    for (int k = 0; k < n; ++k, x += 10) {
                        text.Draw(c, x, y, glyph(rng), PackColor(30, 30, 35),
                                  PackColor(255, 255, 255));
                    }
                    x += 10;
                }
                y += 24;
            }
            y += 24;
        }
    }
    return c;
}

// A map: smooth terrain of several octaves, water below a level, roads, and fine texture.
Canvas MakeMap(std::int32_t w, std::int32_t h, unsigned seed) {
    std::mt19937 rng(seed);
    constexpr int kGrid = 64;
    // The two extra lattice points per axis let the interpolation read gx + 1 and gy + 1 at the
    // far edges without a test. For w = 1280 there are 22 columns, and x = 1279 reads columns 19
    // and 20.
    const std::int32_t gw = w / kGrid + 2, gh = h / kGrid + 2;
    std::vector<float> lattice(static_cast<std::size_t>(gw * gh));
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (float& v : lattice) {
        v = unit(rng);
    }
    // Noise of 0 to 7 for each pixel. Without it the smooth terrain would give large areas of
    // nearly equal colour, with little to tell one offset between two tiles from the next.
    std::vector<std::uint8_t> grain(static_cast<std::size_t>(w) * h);
    std::uniform_int_distribution<int> g(0, 7);
    for (auto& v : grain) {
        v = static_cast<std::uint8_t>(g(rng));
    }
    Canvas c(w, h, 0);
    for (std::int32_t y = 0; y < h; ++y) {
        const std::int32_t gy = y / kGrid;
        const float fy = static_cast<float>(y % kGrid) / kGrid;
        for (std::int32_t x = 0; x < w; ++x) {
            const std::int32_t gx = x / kGrid;
            const float fx = static_cast<float>(x % kGrid) / kGrid;
            const auto at = [&](std::int32_t i, std::int32_t j) {
                return lattice[static_cast<std::size_t>(j * gw + i)];
            };
            // Bilinear interpolation: first along x on the lattice rows above and below the pixel,
            // then along y between the two results. The height stays between the four surrounding
            // lattice values, so there are no jumps at cell borders.
            const float top = at(gx, gy) * (1 - fx) + at(gx + 1, gy) * fx;
            const float bottom = at(gx, gy + 1) * (1 - fx) + at(gx + 1, gy + 1) * fx;
            const float height = top * (1 - fy) + bottom * fy;
            const int n = grain[static_cast<std::size_t>(y) * w + x];
            COLORREF colour;
            // The constants keep every channel under 256. Water blue reaches at most about 204,
            // since height is below 0.35, and land red at most about 217, from 90 + 120 + 7.
            if (height < 0.35f) {
                colour = PackColor(40 + n, 90 + n, 170 + static_cast<int>(height * 100));
            } else {
                const int v = static_cast<int>(height * 120);
                colour = PackColor(90 + v + n, 130 + v / 2 + n, 60 + n);
            }
            c.At(x, y) = colour;
        }
    }
    std::uniform_int_distribution<std::int32_t> px(0, w - 1), py(0, h - 1);
    for (int road = 0; road < 60; ++road) {
        std::int32_t x = px(rng), y = py(rng);
        // Even roads run to the right and odd ones downwards, one pixel a step for 2500 steps.
        // Every 40th step, the first included, also shifts the road sideways by -3 to 4 pixels.
        const bool across = road % 2 == 0;
        for (int k = 0; k < 2500; ++k) {
            c.Fill(x, y, 3, 3, PackColor(240, 230, 200));
            (across ? x : y) += 1;
            if (k % 40 == 0) {
                (across ? y : x) += static_cast<std::int32_t>(g(rng)) - 3;
            }
        }
    }
    return c;
}

// The rectangle must lie wholly inside the canvas, as rows are copied without clipping. The
// workloads ensure this by making the scene exactly as large as their outermost cut needs.
Canvas Crop(const Canvas& c, std::int32_t x0, std::int32_t y0, std::int32_t w, std::int32_t h) {
    Canvas out(w, h, 0);
    for (std::int32_t y = 0; y < h; ++y) {
        std::copy_n(c.pixels.begin() + static_cast<std::ptrdiff_t>(y0 + y) * c.width + x0, w,
                    out.pixels.begin() + static_cast<std::ptrdiff_t>(y) * w);
    }
    return out;
}

bool WritePngFile(const std::string& path, const Canvas& c) {
    std::FILE* fp = std::fopen(path.c_str(), "wb");
    if (fp == nullptr) {
        return false;
    }
    const bool ok = WritePng(fp, c.width, c.height, c.pixels.data());
    // The file is closed before ok is looked at, so it is closed on failure too. The result of
    // fclose counts because buffered data may reach the disk only then, and a full disk may show
    // up only at that point.
    return std::fclose(fp) == 0 && ok;
}

// An exit code of -1 stands for a child that could not be started or waited for, or that a signal
// ended, so it can never be taken for a success.
struct Run {
    int exitCode = -1;
    double seconds = 0;
    long peakKiB = 0;
};

// The first argument is the program's path and also its argv[0]. execv does not search PATH, so a
// bare name is looked for in the current folder. The pointers in argv refer to the strings in
// args, which stay unchanged until the child has replaced itself.
Run RunJoiner(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    Run run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execv(argv[0], argv.data());
        // Reached only if execv failed; 127 is the shell's code for a command that was not found.
        // _exit is used rather than exit so the child does not flush its copy of the parent's
        // stdio buffers and print pending lines twice.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, whereas getrusage for children would give the
    // largest peak among all those waited for so far. On Linux ru_maxrss is in KiB.
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
        run.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        run.peakKiB = usage.ru_maxrss;
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return run;
}

// Pieces come from one of two sources. When captures is empty they are cut from the scene;
// otherwise captures are given as they are and cuts is not used. In both cases scene must match
// the joined picture pixel for pixel.
struct Workload {
    const char* name;
    Canvas scene;                                   // what the join must give
    std::vector<std::array<std::int32_t, 4>> cuts;  // x, y, w, h: pieces cut from the scene
    std::vector<Canvas> captures = {};              // or else these pieces, given whole
};

std::size_t PieceCount(const Workload& work) {
    return work.captures.empty() ? work.cuts.size() : work.captures.size();
}

// Runs one workload: writes its shuffled pieces, joins them, checks the result.
bool RunWorkload(const Workload& work, const std::string& joiner, const std::filesystem::path& dir,
                 bool keep) {
    std::vector<std::size_t> order(PieceCount(work));
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // The fixed seed gives the same shuffle in every run of the program, so timings of two runs
    // compare the same work.
    std::mt19937 rng(2024);
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<std::string> args = {joiner};
    double piecePixels = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const Canvas piece = work.captures.empty()
                                 ? Crop(work.scene, work.cuts[order[k]][0], work.cuts[order[k]][1],
                                        work.cuts[order[k]][2], work.cuts[order[k]][3])
                                 : work.captures[order[k]];
        piecePixels += static_cast<double>(piece.pixels.size());
        // Files are numbered by their place after the shuffle, not by their place in the scene, so
        // neither the names nor the order of the arguments tells the joiner where a piece belongs.
        const std::string path = (dir / ("piece-" + std::to_string(k) + ".png")).string();
        if (!WritePngFile(path, piece)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return false;
        }
        args.push_back(path);
    }
    bool met = true;
    for (const char* format : {"png", "bmp"}) {
        const std::string out = (dir / (std::string("joined.") + format)).string();
        std::vector<std::string> withOutput = args;
        withOutput.insert(withOutput.end(), {"-o", out, "--quiet"});
        const Run run = RunJoiner(withOutput);
        Image joined;
        // The output is read only after exit code 0, and the sizes are compared before the pixels:
        // two pictures of different shape can hold equally many pixels, and then the pixel vectors
        // alone would not tell them apart.
        const bool same = run.exitCode == 0 && ReadImageFile(out, joined).ok() &&
                          joined.width == work.scene.width && joined.height == work.scene.height &&
                          joined.pixels == work.scene.pixels;
        const double outBytes = 4.0 * work.scene.width * work.scene.height;
        // The allowance is three times the output and once the input, both at 4 bytes a pixel. For
        // the 3 x 3 map, the 5120 x 2760 output and nine 1920 x 1080 tiles give 3 * 56524800 + 4 *
        // 18662400 bytes, which is 232.9 MiB.
        const double limitMiB = (3 * outBytes + 4 * piecePixels) / (1 << 20);
        const double peakMiB = static_cast<double>(run.peakKiB) / 1024;
        std::printf(
            "%-30s %2zu pieces -> %4d x %4d %s: exit %d, %s, %5.2f s (target < 2 s), "
            "peak %6.1f MiB (target <= %6.1f MiB)\n",
            work.name, PieceCount(work), work.scene.width, work.scene.height, format, run.exitCode,
            same ? "identical" : "DIFFERENT", run.seconds, peakMiB, limitMiB);
        met = met && same && run.seconds < 2.0 && peakMiB <= limitMiB;
        if (!keep) {
            std::filesystem::remove(out);
        }
    }
    if (!keep) {
        for (std::size_t k = 0; k < order.size(); ++k) {
            std::filesystem::remove(dir / ("piece-" + std::to_string(k) + ".png"));
        }
    }
    return met;
}

Workload ScrolledPage() {
    // Scrolling by the wheel moves the window by uneven amounts, here 480 to 840 rows.
    std::mt19937 rng(5);
    // Captures are 1080 rows high, so neighbours share between 240 and 600 rows. A step of 1080 or
    // more would leave a pair without any overlap to join by.
    std::uniform_int_distribution<std::int32_t> step(480, 840);
    std::vector<std::int32_t> tops = {0};
    for (int i = 1; i < 12; ++i) {
        tops.push_back(tops.back() + step(rng));
    }
    // The page ends exactly where the last capture ends. A taller one would have rows that no
    // piece shows, and the joined picture could not equal the scene.
    Workload w{"a window scrolled down a page", MakePage(1920, tops.back() + 1080, 17), {}};
    for (std::int32_t top : tops) {
        w.cuts.push_back({0, top, 1920, 1080});
    }
    return w;
}

Workload MapGrid() {
    // Neighbouring tiles share 320 columns or 240 rows. The map is sized from the same steps, so
    // the last tile in each direction ends at its edge.
    const std::int32_t stepX = 1920 - 320, stepY = 1080 - 240;
    Workload w{"a 3 x 3 grid of map tiles", MakeMap(1920 + 2 * stepX, 1080 + 2 * stepY, 23), {}};
    for (int r = 0; r < 3; ++r) {
        for (int col = 0; col < 3; ++col) {
            w.cuts.push_back({col * stepX, r * stepY, 1920, 1080});
        }
    }
    return w;
}

// How the cost grows with the number of pieces: scrolls of 960 x 540 captures and grids of
// 1280 x 720 tiles, shuffled and in the order taken, and pages whose regions repeat exactly.
// Each run prints its wall time and CPU time per piece.

struct Timed {
    int exitCode = -1;
    bool timedOut = false;
    double seconds = 0;
    double cpuSeconds = 0;
    double peakMiB = 0;
};

// Runs the joiner as a child and kills it after limit seconds.
Timed RunTimed(const std::vector<std::string>& args, double limit) {
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    Timed run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // A refusal names every picture left; the outcome is all that counts here.
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0) {
        return run;
    }
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        run.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (done == pid) {
            break;
        }
        if (done < 0) {
            return run;
        }
        // After the kill the loop goes on until wait4 has collected the child, so no zombie is
        // left and its usage is still filled in. The flag makes sure the signal is sent once.
        if (run.seconds > limit && !run.timedOut) {
            run.timedOut = true;
            kill(pid, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto toSeconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    // User and system time together. For a joiner that works on several threads this sum can be
    // larger than the wall time.
    run.cpuSeconds = toSeconds(usage.ru_utime) + toSeconds(usage.ru_stime);
    run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

constexpr std::int32_t kCaptureW = 960, kCaptureH = 540;
constexpr std::int32_t kTileW = 1280, kTileH = 720;
// Seconds of wall time a single join may take before RunTimed kills it. The limit applies to each
// repetition, not to all the runs of a workload together.
constexpr double kTimeLimit = 300;
// Joins of each scaled workload: the median wall time, CPU time and peak memory are shown.
int scaleRuns = 1;

// The tops of count captures scrolled down a page by uneven steps.
std::vector<std::int32_t> ScrollTops(int count, unsigned seed) {
    std::mt19937 rng(seed);
    // With captures 540 rows high, neighbours share between 120 and 300 rows. One seed gives the
    // same sequence at every count, so the tops of a short scroll are the first tops of a longer
    // one.
    std::uniform_int_distribution<std::int32_t> step(240, 420);
    std::vector<std::int32_t> tops = {0};
    while (static_cast<int>(tops.size()) < count) {
        tops.push_back(tops.back() + step(rng));
    }
    return tops;
}

Workload Scroll(int count) {
    const std::vector<std::int32_t> tops = ScrollTops(count, 31);
    Workload w{"scroll", MakePage(kCaptureW, tops.back() + kCaptureH, 41), {}};
    for (std::int32_t top : tops) {
        w.cuts.push_back({0, top, kCaptureW, kCaptureH});
    }
    return w;
}

// The same page with stretches where one small patch of it repeats across and down, as a
// gallery of identical thumbnails or a table of identical rows does (beside the sidebar, each
// stretch agrees with itself at every multiple of the patch), and bands copied below
// themselves.
Workload RepeatingScroll(int count) {
    // The page is altered after its cuts are set. This works because cuts are only coordinates:
    // the pieces are cropped later, from the altered scene, and that scene is also what the result
    // is compared with. The size does not change, so timings can be set against Scroll(count).
    Workload w = Scroll(count);
    w.name = "repeats";
    Canvas& page = w.scene;
    std::mt19937 rng(43);
    std::uniform_int_distribution<std::int32_t> length(800, 2000), gap(600, 2400);
    std::uniform_int_distribution<std::int32_t> tileW(48, 96), tileH(40, 80);
    for (std::int32_t top = 300; top + 2500 < page.height;) {
        const std::int32_t rows = length(rng), tw = tileW(rng), th = tileH(rng);
        // The patch lies directly above the stretch, so the loop never reads a pixel it has
        // already overwritten. With top = 300, tw = 50 and th = 40, the pixel at 345, 385 is
        // copied from 360 + 65 % 50 = 375 and 260 + 85 % 40 = 265.
        const std::int32_t sourceX = 360, sourceY = top - th;
        for (std::int32_t y = top; y < top + rows; ++y) {
            for (std::int32_t x = 280; x < page.width; ++x) {
                page.At(x, y) = page.At(sourceX + (x - 280) % tw, sourceY + (y - top) % th);
            }
        }
        top += rows + gap(rng);
    }
    // And bands copied below themselves, once or a few times over, as a page repeats a notice.
    std::uniform_int_distribution<std::int32_t> band(60, 700), between(300, 1500);
    for (std::int32_t from = 200; from + 2000 < page.height;) {
        const std::int32_t rows = band(rng);
        // Each copy is taken from the original band, and the first starts right below it, so
        // source and target never overlap. Whole rows are copied, sidebar included, so unlike the
        // stretches above these bands repeat across the full width. The test on to + rows keeps
        // the last copy inside the page.
        const int copies = 1 + static_cast<int>(rng() % 3);
        std::int32_t to = from + rows;
        for (int k = 0; k < copies && to + rows < page.height; ++k, to += rows) {
            std::copy_n(page.pixels.begin() + static_cast<std::ptrdiff_t>(from) * page.width,
                        static_cast<std::ptrdiff_t>(rows) * page.width,
                        page.pixels.begin() + static_cast<std::ptrdiff_t>(to) * page.width);
        }
        from = to + between(rng);
    }
    return w;
}

Workload Grid(int count) {
    // Columns and rows for each piece count the scaling runs use. A count that is not listed gets
    // the last shape, 12 x 8, so a new count needs its own entry here.
    static constexpr std::array<std::array<int, 2>, 5> kShapes = {
        {{3, 2}, {4, 3}, {6, 4}, {8, 6}, {12, 8}}};
    std::array<int, 2> shape = kShapes.back();
    for (const auto& s : kShapes) {
        if (s[0] * s[1] == count) {
            shape = s;
        }
    }
    // Neighbouring tiles share 320 columns or 180 rows. For 96 pieces the map is 1280 + 11 * 960 =
    // 11840 wide and 720 + 7 * 540 = 4500 high.
    const std::int32_t stepX = kTileW - 320, stepY = kTileH - 180;
    Workload w{
        "grid", MakeMap(kTileW + (shape[0] - 1) * stepX, kTileH + (shape[1] - 1) * stepY, 53), {}};
    for (int r = 0; r < shape[1]; ++r) {
        for (int c = 0; c < shape[0]; ++c) {
            w.cuts.push_back({c * stepX, r * stepY, kTileW, kTileH});
        }
    }
    return w;
}

struct ScaleRun {
    Timed timed;
    bool same = false;
    std::size_t pieces = 0;
    // Wall time spread over the pieces: 2.4 s for 96 pieces is 25 ms each. pieces must not be
    // zero; RunScaled sets it before it writes any file.
    double MsPerPiece() const { return 1000 * timed.seconds / static_cast<double>(pieces); }
    double CpuMsPerPiece() const { return 1000 * timed.cpuSeconds / static_cast<double>(pieces); }
};

// Writes the workload's pieces, shuffled or in the order cut, and joins them scaleRuns times.
ScaleRun RunScaled(const Workload& work, bool inOrder, const std::string& joiner,
                   const std::filesystem::path& dir, bool keep) {
    // Only cuts are looked at here, so a workload that gives whole captures belongs in RunWorkload
    // or PrintGrowth instead.
    std::vector<std::size_t> order(work.cuts.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    if (!inOrder) {
        std::mt19937 rng(2024);
        std::shuffle(order.begin(), order.end(), rng);
    }
    ScaleRun result;
    result.pieces = order.size();
    std::vector<std::string> args = {joiner};
    for (std::size_t k = 0; k < order.size(); ++k) {
        const auto& cut = work.cuts[order[k]];
        const std::string path = (dir / ("piece-" + std::to_string(k) + ".png")).string();
        if (!WritePngFile(path, Crop(work.scene, cut[0], cut[1], cut[2], cut[3]))) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return result;
        }
        args.push_back(path);
    }
    const std::string out = (dir / "joined.bmp").string();
    args.insert(args.end(), {"-o", out, "--quiet"});
    // The joiner is told the order only when the pieces really are given as cut; the shuffled run
    // of the same workload leaves the option out.
    if (inOrder) {
        args.push_back("--in-order");
    }
    std::vector<Timed> runs;
    for (int run = 0; run < scaleRuns; ++run) {
        runs.push_back(RunTimed(args, kTimeLimit));
        // Repeating stops at the first timeout, or when an exit code differs from the first one.
        // That last run is then reported as it is, since a median over different outcomes would
        // mean nothing.
        if (runs.back().timedOut || runs.back().exitCode != runs.front().exitCode) {
            break;
        }
    }
    result.timed = runs.back();
    if (!result.timed.timedOut && result.timed.exitCode == runs.front().exitCode) {
        // Takes the median of one field, so wall time, CPU time and memory may each come from a
        // different run. For an even count the two middle values are averaged: 1.0, 1.2, 1.4 and
        // 9.0 give 1.3, and the slow outlier has no pull.
        const auto median = [&](double Timed::*field) {
            std::vector<double> values;
            for (const Timed& t : runs) {
                values.push_back(t.*field);
            }
            std::sort(values.begin(), values.end());
            const std::size_t n = values.size();
            return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
        };
        result.timed.seconds = median(&Timed::seconds);
        result.timed.cpuSeconds = median(&Timed::cpuSeconds);
        result.timed.peakMiB = median(&Timed::peakMiB);
    }
    Image joined;
    // Every repetition writes to the same path, so the picture compared is that of the last run.
    result.same = result.timed.exitCode == 0 && ReadImageFile(out, joined).ok() &&
                  joined.width == work.scene.width && joined.height == work.scene.height &&
                  joined.pixels == work.scene.pixels;
    // Every workload writes its pieces under the same piece-N names, so kept ones are moved to a
    // folder named after the workload, count and order, such as scroll-96-shuffled. Otherwise the
    // next workload would overwrite them.
    const std::filesystem::path kept =
        dir / (std::string(work.name) + "-" + std::to_string(order.size()) +
               (inOrder ? "-in-order" : "-shuffled"));
    std::filesystem::remove(out);
    if (keep) {
        std::filesystem::create_directories(kept);
    }
    for (std::size_t k = 0; k < order.size(); ++k) {
        const std::string piece = "piece-" + std::to_string(k) + ".png";
        if (keep) {
            std::filesystem::rename(dir / piece, kept / piece);
        } else {
            std::filesystem::remove(dir / piece);
        }
    }
    // The tests go from the most specific outcome down. Exit code 1 is read as the joiner
    // declining to join; all that is left, including a joiner that could not be started, falls
    // under the last word.
    const char* outcome = result.timed.timedOut        ? "TIMED OUT"
                          : result.same                ? "identical"
                          : result.timed.exitCode == 1 ? "refused"
                                                       : "DIFFERENT";
    std::printf(
        "%-8s %2zu %-8s exit %2d %-9s %8.2f s %8.1f ms/piece %9.1f CPU ms/piece, peak %7.1f MiB\n",
        work.name, result.pieces, inOrder ? "in order" : "shuffled", result.timed.exitCode, outcome,
        result.timed.seconds, result.MsPerPiece(), result.CpuMsPerPiece(), result.timed.peakMiB);
    // Output to a pipe or file is held back in a buffer, so without this a long series would show
    // nothing for minutes.
    std::fflush(stdout);
    return result;
}

// The comparison is written so that a ratio that is not a number, as from zero divided by zero,
// counts as a miss: any comparison with it is false.
bool CheckRatio(const char* what, double ratio, double limit) {
    std::printf("  %-44s %5.2f (target <= %.1f)%s\n", what, ratio, limit,
                ratio <= limit ? "" : "  MISSED");
    return ratio <= limit;
}

// Scrolls and grids of 6 to 96 pieces, shuffled and in order: the cost per piece must not
// grow with the number of pieces, nor with the order they are given in.
bool RunScaling(const std::string& joiner, const std::filesystem::path& dir, bool keep,
                bool scrolls) {
    const std::array<int, 5> counts = {6, 12, 24, 48, 96};
    std::array<ScaleRun, 5> shuffled, ordered;
    bool met = true;
    for (std::size_t k = 0; k < counts.size(); ++k) {
        const Workload work = scrolls ? Scroll(counts[k]) : Grid(counts[k]);
        shuffled[k] = RunScaled(work, false, joiner, dir, keep);
        ordered[k] = RunScaled(work, true, joiner, dir, keep);
        met = met && shuffled[k].same && ordered[k].same;
    }
    const char* name = scrolls ? "scrolls" : "grids";
    std::printf("%s:\n", name);
    // Index 4 is 96 pieces and index 1 is 12, so these must follow any change to counts. The check
    // stands before && met so that its line is printed even when an earlier target was missed.
    met = CheckRatio("ms per piece at 96 against 12, shuffled",
                     shuffled[4].MsPerPiece() / shuffled[1].MsPerPiece(), 1.5) &&
          met;
    for (std::size_t k = 0; k < counts.size(); ++k) {
        const std::string what = "in order against shuffled at " + std::to_string(counts[k]);
        met = CheckRatio(what.c_str(), ordered[k].MsPerPiece() / shuffled[k].MsPerPiece(), 1.5) &&
              met;
    }
    return met;
}

// A page whose regions repeat exactly ends, joined or refused, within three times the time of
// an ordinary page of the same size.
bool RunRepeats(const std::string& joiner, const std::filesystem::path& dir, bool keep) {
    bool met = true;
    for (int count : {24, 96}) {
        const ScaleRun ordinary = RunScaled(Scroll(count), false, joiner, dir, keep);
        const ScaleRun repeats = RunScaled(RepeatingScroll(count), false, joiner, dir, keep);
        // An exact repeat can leave more than one way to fit the pieces, so a refusal with exit
        // code 1 is accepted as well as the right picture. A wrong picture, a crash or a timeout
        // is not. The ordinary page has to be joined correctly.
        const bool ended = !repeats.timed.timedOut && (repeats.same || repeats.timed.exitCode == 1);
        const std::string what = "repeats against an ordinary page at " + std::to_string(count);
        met = CheckRatio(what.c_str(), repeats.MsPerPiece() / ordinary.MsPerPiece(), 3.0) &&
              ordinary.same && ended && met;
    }
    return met;
}

// Declared ahead because PrintGrowth uses it, while the definition follows the window layout
// further down.
Workload WindowCaptures(int count);

// The time per capture of joining whole-window captures, as their number grows.
void PrintGrowth(const std::string& joiner, const std::filesystem::path& dir) {
    for (int count : {12, 24, 48, 96}) {
        const Workload work = WindowCaptures(count);
        std::vector<std::string> args = {joiner};
        for (std::size_t k = 0; k < work.captures.size(); ++k) {
            const std::string path = (dir / ("grow-" + std::to_string(k) + ".png")).string();
            if (!WritePngFile(path, work.captures[k])) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                return;
            }
            args.push_back(path);
        }
        const std::string out = (dir / "grown.png").string();
        args.insert(args.end(), {"-o", out, "--quiet"});
        const Run run = RunJoiner(args);
        std::printf("  %2d whole windows: exit %d, %6.2f s, %5.1f ms a capture, peak %6.1f MiB\n",
                    count, run.exitCode, run.seconds, 1000 * run.seconds / count,
                    static_cast<double>(run.peakKiB) / 1024);
        for (std::size_t k = 0; k < work.captures.size(); ++k) {
            std::filesystem::remove(dir / ("grow-" + std::to_string(k) + ".png"));
        }
        std::filesystem::remove(out);
    }
}

// Captures of a whole window scrolled down a long page: a title bar, a toolbar, a sticky
// header of the page, a status bar, a left border and a scrollbar whose thumb follows the
// scrolling. The scrolled content alone, with the flat border beside it, is what a join gives.
struct WindowLayout {
    static constexpr std::int32_t kWidth = 1920, kHeight = 1080;
    static constexpr std::int32_t kTop = 130, kBottom = 24, kLeft = 2, kRight = 18;
    static constexpr std::int32_t kContentW = kWidth - kLeft - kRight;
    static constexpr std::int32_t kContentH = kHeight - kTop - kBottom;
};

// Everything is drawn outside the content area, so this can be called after the content has been
// copied in. thumbTop counts from the top of the content, and thumbTop + thumbLength must not
// exceed kContentH, or the thumb would run over the status bar drawn before it.
void DrawWindowFrame(Canvas& c, std::int32_t thumbTop, std::int32_t thumbLength) {
    using L = WindowLayout;
    std::mt19937 rng(99);  // the same frame in every capture
    Font font(9, 14, rng);
    std::uniform_int_distribution<int> glyph(0, 79);
    for (std::int32_t y = 0; y < 30; ++y) {
        c.Fill(0, y, L::kWidth, 1, PackColor(40 + y, 80 + y, 160 + y));
    }
    for (int k = 0; k < 30; ++k) {
        font.Draw(c, 800 + k * 10, 8, glyph(rng), PackColor(255, 255, 255),
                  PackColor(60, 100, 180));
    }
    c.Fill(0, 30, L::kWidth, 40, PackColor(236, 236, 236));
    for (int k = 0; k < 24; ++k) {
        c.Fill(12 + k * 40, 38, 24, 24, PackColor(60 + k * 7, 120, 200 - k * 5));
    }
    c.Fill(0, 70, L::kWidth, 60, PackColor(32, 36, 48));
    for (int k = 0; k < 60; ++k) {
        font.Draw(c, 380 + k * 12, 92, glyph(rng), PackColor(230, 230, 240), PackColor(32, 36, 48));
    }
    c.Fill(0, L::kHeight - L::kBottom, L::kWidth, L::kBottom, PackColor(220, 220, 224));
    for (int k = 0; k < 40; ++k) {
        font.Draw(c, 10 + k * 10, L::kHeight - 19, glyph(rng), PackColor(40, 40, 40),
                  PackColor(220, 220, 224));
    }
    c.Fill(0, L::kTop, L::kLeft, L::kContentH, PackColor(120, 120, 130));
    c.Fill(L::kWidth - L::kRight, L::kTop, 16, L::kContentH, PackColor(240, 240, 240));
    c.Fill(L::kWidth - L::kRight + 3, L::kTop + thumbTop, 10, thumbLength,
           PackColor(150, 150, 155));
    c.Fill(L::kWidth - 2, L::kTop, 2, L::kContentH, PackColor(120, 120, 130));
}

// count whole-window captures of a page scrolled by steps of 200 to 400 rows.
Workload WindowCaptures(int count) {
    using L = WindowLayout;
    std::mt19937 rng(11);
    // Content is 926 rows high, so neighbours share at least 526 of them.
    std::uniform_int_distribution<std::int32_t> step(200, 400);
    std::vector<std::int32_t> tops = {0};
    for (int i = 1; i < count; ++i) {
        tops.push_back(tops.back() + step(rng));
    }
    const std::int32_t pageH = tops.back() + L::kContentH;
    const Canvas page = MakePage(L::kContentW, pageH, 29);
    // What the join gives: the left border, flat in every capture, beside the content.
    Canvas expected(L::kLeft + L::kContentW, pageH, PackColor(120, 120, 130));
    for (std::int32_t y = 0; y < pageH; ++y) {
        std::copy_n(
            page.pixels.begin() + static_cast<std::ptrdiff_t>(y) * page.width, page.width,
            expected.pixels.begin() + static_cast<std::ptrdiff_t>(y) * expected.width + L::kLeft);
    }
    Workload w{"whole windows with a frame", std::move(expected), {}};
    // The thumb is to the track as the view is to the page, but at least 24 rows. A page of 9260
    // rows gives 926 * 926 / 9260 = 92.
    const std::int32_t thumbLength = std::max(24, L::kContentH * L::kContentH / pageH);
    for (std::int32_t top : tops) {
        Canvas capture(L::kWidth, L::kHeight, 0);
        for (std::int32_t y = 0; y < L::kContentH; ++y) {
            std::copy_n(page.pixels.begin() + static_cast<std::ptrdiff_t>(top + y) * page.width,
                        page.width,
                        capture.pixels.begin() +
                            static_cast<std::ptrdiff_t>(L::kTop + y) * L::kWidth + L::kLeft);
        }
        // The furthest scroll position, equal to the last top. With a single capture the page is
        // no taller than the view and this would be 0, so the floor of 1 avoids a division by
        // zero.
        const std::int32_t maxTop = std::max(1, pageH - L::kContentH);
        // Scales the scroll position to the free part of the track: top 0 puts the thumb at the
        // start, and the last top puts its lower end exactly at the end of the track.
        DrawWindowFrame(capture, (L::kContentH - thumbLength) * top / maxTop, thumbLength);
        w.captures.push_back(std::move(capture));
    }
    w.name = count == 48 ? "48 whole windows, sticky header" : "whole windows, sticky header";
    return w;
}

// A map viewer panned over a 4 x 4 grid of views, its title bar, toolbar and status bar
// around the map.
Workload PannedMap() {
    using L = WindowLayout;
    // Neighbouring views share 400 columns or 260 rows, so the steps are 1500 and 666 and the
    // whole map is 6400 x 2924.
    const std::int32_t stepX = L::kContentW - 400, stepY = L::kContentH - 260;
    const Canvas map = MakeMap(L::kContentW + 3 * stepX, L::kContentH + 3 * stepY, 31);
    Canvas expected(L::kLeft + map.width, map.height, PackColor(120, 120, 130));
    for (std::int32_t y = 0; y < map.height; ++y) {
        std::copy_n(
            map.pixels.begin() + static_cast<std::ptrdiff_t>(y) * map.width, map.width,
            expected.pixels.begin() + static_cast<std::ptrdiff_t>(y) * expected.width + L::kLeft);
    }
    Workload w{"a 4 x 4 panned map, framed", std::move(expected), {}};
    for (int r = 0; r < 4; ++r) {
        for (int col = 0; col < 4; ++col) {
            Canvas capture(L::kWidth, L::kHeight, 0);
            for (std::int32_t y = 0; y < L::kContentH; ++y) {
                std::copy_n(map.pixels.begin() +
                                static_cast<std::ptrdiff_t>(r * stepY + y) * map.width +
                                col * stepX,
                            L::kContentW,
                            capture.pixels.begin() +
                                static_cast<std::ptrdiff_t>(L::kTop + y) * L::kWidth + L::kLeft);
            }
            // The thumb fills the whole track in every view, so the frame is identical in all
            // sixteen captures and only the map inside it moves.
            DrawWindowFrame(capture, 0, L::kContentH);
            w.captures.push_back(std::move(capture));
        }
    }
    return w;
}

}  // namespace

int main(int argc, char** argv) {
    std::error_code error;
    // By default the joiner is looked for beside this program, whatever the current folder is. If
    // the link cannot be read, the error code keeps it from throwing and the path shrinks to the
    // bare file name.
    std::string joiner =
        (std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / "twinseam-join")
            .string();
    bool keep = false;
    std::vector<int> chosen;
    std::vector<std::string> scaling;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--joiner" && i + 1 < argc) {
            joiner = argv[++i];
        } else if (arg == "--keep") {
            keep = true;
        } else if (arg == "--runs" && i + 1 < argc) {
            // At least one run is needed, as RunScaled takes the last element of its list of runs.
            // Text that is not a number gives 0 from atoi and so becomes 1.
            scaleRuns = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "scrolls" || arg == "grids" || arg == "repeats") {
            scaling.push_back(arg);
        } else {
            chosen.push_back(std::atoi(arg.c_str()));
        }
    }
    // The defaults apply only when nothing was named: asking for just grids leaves out the
    // numbered workloads, and asking for just 2 leaves out the scaling runs.
    if (chosen.empty() && scaling.empty()) {
        chosen = {1, 2, 3, 4};
        scaling = {"scrolls", "grids", "repeats"};
    }
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("join_bench." + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::printf("twinseam-join %s, %u processors\n", joiner.c_str(),
                std::thread::hardware_concurrency());
    bool met = true;
    for (int k : chosen) {
        const Workload work = k == 1   ? ScrolledPage()
                              : k == 2 ? MapGrid()
                              : k == 3 ? WindowCaptures(48)
                                       : PannedMap();
        // The call comes first in the expression, so a missed target does not stop the workloads
        // after it from running.
        met = RunWorkload(work, joiner, dir, keep) && met;
        if (k == 3) {
            PrintGrowth(joiner, dir);
        }
    }
    for (const std::string& name : scaling) {
        met = (name == "repeats" ? RunRepeats(joiner, dir, keep)
                                 : RunScaling(joiner, dir, keep, name == "scrolls")) &&
              met;
    }
    if (keep) {
        std::printf("pieces kept in %s\n", dir.string().c_str());
    } else {
        // Takes everything still in the folder, including pieces left by a workload that stopped
        // early because a file could not be written.
        std::filesystem::remove_all(dir);
    }
    std::printf(met ? "every target met\n" : "a target was missed\n");
    // The exit status lets a script tell the outcome without reading the text: 0 only if every
    // target of the chosen workloads was met.
    return met ? 0 : 1;
}
