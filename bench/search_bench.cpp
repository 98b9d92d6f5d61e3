// Times the literal scan against the engine's search on each generated workload.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/composite.h"
#include "core/match_engine.h"
#include "core/match_host.h"
#include "core/overlap_search.h"
#include "core/parallel.h"
#include "fileio/processors.h"
#include "helpers/search_setup.h"
#include "imageio/image_file.h"
#include "joiner/evidence.h"
#include "workloads.h"

namespace {

using twinseam_test::InputOf;
using Clock = std::chrono::steady_clock;

// Clock is steady_clock, so a change of the system time during a run can't bend a measurement.
double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The plain search: every offset of the window in order, each examined pair by pair, until
// the list is full.
std::vector<MatchHit> LiteralScan(const CMatchEngine& e) {
    const SearchInput in = InputOf(e);
    const SearchWindow window = ComputeSearchWindow(in);
    // A hit limit of zero or less counts as 1, so the cast to an unsigned size can't turn a
    // negative limit into a huge one.
    const std::size_t cap = static_cast<std::size_t>(std::max<std::int32_t>(e.m_nMaxHits, 1));
    std::vector<MatchHit> hits;
    // Both bounds are inclusive, and a window whose last offset lies before its first gives an
    // empty list. Rows run outside and columns inside, and SameHits depends on this order because
    // it compares the lists place by place.
    for (std::int64_t y = window.firstY; y <= window.lastY; ++y) {
        for (std::int64_t x = window.firstX; x <= window.lastX; ++x) {
            if (ExamineOffset(in, x, y)) {
                hits.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
                // The test comes after the push, so the list ends at exactly cap entries: with a
                // cap of 3 the scan returns on the third hit and looks at no further offset.
                if (hits.size() >= cap) {
                    return hits;
                }
            }
        }
    }
    return hits;
}

// Equal means the same offsets in the same order. The lengths are compared first because
// std::equal takes its length from a alone and would otherwise read past the n entries of b; with
// both lists empty, b isn't read at all.
bool SameHits(const std::vector<MatchHit>& a, const MatchHit* b, std::int32_t n) {
    return a.size() == static_cast<std::size_t>(n) &&
           std::equal(a.begin(), a.end(), b, [](const MatchHit& p, const MatchHit& q) {
               return p.x == q.x && p.y == q.y;
           });
}

std::string FirstHits(const MatchHit* hits, std::int32_t n) {
    std::string text;
    // Two hits at most are spelled out: (3,4), (5,6), (7,8) becomes "(3,4)(5,6)...", while exactly
    // two get no dots and none gives an empty text. The buffer holds the longest pair, two numbers
    // of 11 characters with their punctuation.
    for (std::int32_t k = 0; k < std::min(n, 2); ++k) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "(%d,%d)", hits[k].x, hits[k].y);
        text += buffer;
    }
    return n > 2 ? text + "..." : text;
}

// The resident and the peak resident memory of this process in kibibytes, from
// /proc/self/status; 0 where it cannot be read.
long StatusKib(const char* field) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) {
        return 0;
    }
    char line[256];
    // Stays 0 when no line begins with the field, the same answer as for a file that can't be
    // opened.
    long value = 0;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, f) != nullptr) {
        // The field must be given with its colon, as "VmRSS:", so that the number starts right
        // after the match. For a line "VmRSS:    5120 kB", atol skips the blanks, stops at the
        // unit and gives 5120.
        if (std::strncmp(line, field, length) == 0) {
            value = std::atol(line + length);
        }
    }
    std::fclose(f);
    return value;
}

// Starts the peak resident memory afresh from the current one (Linux's clear_refs).
void ResetPeakMemory() {
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        // Writing 5 resets the high-water mark that VmHWM reports. Where the file can't be opened
        // nothing happens, and VmHWM still covers everything since the process began.
        std::fputs("5", f);
        std::fclose(f);
    }
}

// The memory floor of a search: one read of both pixel arrays, split over the threads the
// search may use; the fastest of a few runs, in milliseconds.
double MemoryPassMs(const COLORREF* one, std::size_t n1, const COLORREF* two, std::size_t n2) {
    constexpr int kRuns = 5;
    double best = 0;
    std::uint64_t sink = 0;
    for (int run = 0; run < kRuns; ++run) {
        const int threads = UsableThreads();
        // One slot for each part, so the tasks share no total and need no lock.
        std::vector<std::uint64_t> sums(static_cast<std::size_t>(threads), 0);
        const auto start = Clock::now();
        RunTasks(static_cast<std::size_t>(threads), threads, [&](std::size_t part) {
            std::uint64_t sum = 0;
            // Each task reads its share of the first array and then its share of the second, so
            // both arrays are split over all the parts.
            for (const auto& [pixels, n] : {std::pair{one, n1}, std::pair{two, n2}}) {
                // Multiplying before dividing makes the shares meet without gap or overlap,
                // whatever the remainder. With 10 pixels and 4 parts they are 0-2, 2-5, 5-7 and
                // 7-10, each end exclusive; with fewer pixels than parts some shares are empty.
                const std::size_t begin = n * part / sums.size(),
                                  end = n * (part + 1) / sums.size();
                for (std::size_t i = begin; i < end; ++i) {
                    sum += pixels[i];
                }
            }
            // The sum is built in a local and stored once, which keeps threads from contending
            // over neighbouring slots inside the loop being timed.
            sums[part] = sum;
        });
        // The time and the sums below count on RunTasks returning after all the parts are done.
        const double ms = MillisecondsSince(start);
        best = run == 0 ? ms : std::min(best, ms);
        for (const std::uint64_t s : sums) {
            sink += s;
        }
    }
    // The sums are used, so that the reads cannot be left out.
    return sink == 1 ? best + 1e-9 : best;
}

// Runs the plain search and the ranked one by turns, so that both meet the same load on the
// machine; the fastest ranked run in milliseconds, and the ratio of each ranked run to the plain
// run beside it, in ascending order.
double RankedAgainstPlain(const SearchInput& in, std::int32_t maxHits, std::vector<double>& ratios,
                          std::size_t& listed) {
    // An odd number of pairs gives a true middle run: once the ratios are sorted, index 15 / 2 = 7
    // has seven before it and seven after.
    constexpr int kPairs = 15;
    double fastest = 0;
    ratios.clear();
    for (int pair = 0; pair < kPairs; ++pair) {
        auto start = Clock::now();
        bool over = false;
        twinseam_test::ScanHits(in, maxHits, ScanOptions(), over);
        const double plainMs = MillisecondsSince(start);
        start = Clock::now();
        // The count is written anew in every pair, so the caller gets that of the last ranked run.
        listed = RankHits(in, static_cast<std::size_t>(maxHits)).best.size();
        const double rankedMs = MillisecondsSince(start);
        fastest = pair == 0 ? rankedMs : std::min(fastest, rankedMs);
        // The ratio is taken within the pair, not between the two fastest runs, so a slow spell
        // that covers both halves largely cancels out. The floor of 0.001 ms keeps a plain run too
        // short to measure from dividing by zero.
        ratios.push_back(rankedMs / std::max(plainMs, 1e-3));
    }
    // The caller reads the front, the middle and the back as the smallest, the median and the
    // largest ratio, which holds only after this sort.
    std::sort(ratios.begin(), ratios.end());
    return fastest;
}

// The fastest of runs of the search, or of its ranked form, in milliseconds.
template <class Search>
double FastestMs(int runs, const Search& search) {
    // The first run replaces this 0, which would otherwise win every comparison. With no runs at
    // all the result is 0.
    double best = 0;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        search();
        const double ms = MillisecondsSince(start);
        best = run == 0 ? ms : std::min(best, ms);
    }
    return best;
}

std::string Milliseconds(double ms) {
    char buffer[32];
    // Two decimals below 10 and one from there on: 3.14159 gives "3.14" and 42.37 gives "42.4".
    // The choice is made before rounding, so 9.999 gives "10.00".
    std::snprintf(buffer, sizeof buffer, ms < 10 ? "%.2f" : "%.1f", ms);
    return buffer;
}

// The fastest of repeat searches by the engine, and the most memory one held beyond what was
// resident before it, in kibibytes.
double FastestSearch(CMatchEngine& engine, int repeat, long& extraKib) {
    SilentHost host;
    double fastMs = 0;
    for (int run = 0; run < repeat; ++run) {
        // The peak is reset before the resident size is read, so that VmHWM afterwards covers this
        // run and not an earlier, larger one. Both steps stay ahead of the clock's start and
        // aren't timed. With 51200 KiB resident before and a peak of 61440, the run held 10240 KiB
        // extra.
        ResetPeakMemory();
        const long before = StatusKib("VmRSS:");
        const auto start = Clock::now();
        engine.Search(host);
        const double ms = MillisecondsSince(start);
        extraKib = std::max(extraKib, StatusKib("VmHWM:") - before);
        fastMs = run == 0 ? ms : std::min(fastMs, ms);
    }
    return fastMs;
}

void Usage() {
    std::printf(
        "usage: search_bench [--fast-only] [--repeat N] [--max-size N] [WORKLOAD...]\n"
        "       search_bench --write WORKLOAD SIZE FOLDER   (writes 1.bmp and 2.bmp)\n"
        "       search_bench --process WORKLOAD SIZE [JOINER]\n"
        "  Runs workloads 1 to %d (or those named), timing the literal scan and the search.\n"
        "  Workloads from %d on run at several sizes, the side of both pictures.\n"
        "  --fast-only   skips the literal scan\n"
        "  --repeat N    runs the search N times and reports the fastest (default 3)\n"
        "  --max-size N  leaves out the sizes above N\n"
        "  extra MB is the most memory the search held beyond what was resident before it.\n"
        "  --process times 'twinseam-join search' on the workload's pictures, as BMP files,\n"
        "  against one read of both files and the search in this process, and sets its peak\n"
        "  memory against the two pixel arrays (JOINER: twinseam-join beside this program).\n"
        "  It also sets the search in this process, plain and ranked (with the evidence of\n"
        "  every hit, as 'search --ranked' weighs them), against the memory floor: one read\n"
        "  of both pixel arrays on every thread the search may use. The ranked search runs by\n"
        "  turns with the plain one, and their ratio is the median over the pairs of runs.\n",
        bench::kWorkloads, bench::kFirstFamily);
}

}  // namespace

// Writes the pictures of one workload at one size as 1.bmp and 2.bmp in folder, for timing
// the whole twinseam-join process on them.
int WritePictures(int number, std::int32_t size, const std::string& folder) {
    const bench::Workload workload = bench::MakeWorkload(number, size);
    for (int k = 1; k <= 2; ++k) {
        const bench::Image& image = k == 1 ? workload.picture1 : workload.picture2;
        const std::string path = folder + "/" + std::to_string(k) + ".bmp";
        std::FILE* fp = std::fopen(path.c_str(), "wb");
        const bool written =
            fp != nullptr && WriteBmp24(fp, image.width, image.height, image.pixels.data());
        // fclose stands before the test of written so that an opened file is closed even when
        // writing it failed. Its own result counts too, since buffered bytes may reach the disk,
        // or fail to, only at the close.
        if (fp == nullptr || std::fclose(fp) != 0 || !written) {
            std::fprintf(stderr, "search_bench: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

// The match options of twinseam-join that give a workload's settings.
std::vector<std::string> JoinerOptions(const bench::Workload& w) {
    std::vector<std::string> args;
    // A setting that is off adds no option, so a workload without exclusion and ranges passes just
    // the two limits at the end.
    if (w.useExclColor == 1) {
        args.push_back("--exclude-color");
        // The channels are taken from the low byte upwards, the order of a COLORREF: 0x00C08040
        // becomes "64,128,192".
        args.push_back(std::to_string(w.exclColor & 0xFF) + "," +
                       std::to_string((w.exclColor >> 8) & 0xFF) + "," +
                       std::to_string((w.exclColor >> 16) & 0xFF));
    }
    if (w.useRange == 1) {
        // One switch covers both ranges, so they are passed together, each as left, top, right,
        // bottom.
        for (const auto& [flag, r] :
             {std::pair{"--range1", w.range1}, std::pair{"--range2", w.range2}}) {
            args.push_back(flag);
            args.push_back(std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                           std::to_string(r.right) + "," + std::to_string(r.bottom));
        }
    }
    args.insert(args.end(), {"--min-pixels", std::to_string(w.minPixels), "--max-hits",
                             std::to_string(w.maxHits)});
    return args;
}

// Runs a program with its standard output into the file out; its wall time in milliseconds
// and its peak resident memory in kibibytes. False when it cannot be run or fails (exit 2).
bool RunProgram(const std::vector<std::string>& args, const std::string& out, double& ms,
                long& peakKib) {
    // The pointers lead into the strings of args, which must stay unchanged until execv has run.
    // args needs at least the program itself, given as a path, because execv doesn't search PATH.
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    const auto start = Clock::now();
    const pid_t pid = fork();
    // The child redirects its output and becomes the program. It leaves by _exit when that fails,
    // because a normal exit would flush the stdio buffers copied from the parent and print their
    // text twice. The codes 126 and 127 fall outside the 0 and 1 accepted below, so the parent
    // reports a failure.
    if (pid == 0) {
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) {
            _exit(126);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // A failed fork is caught first, since wait4 with -1 would wait for any child. wait4 gives the
    // usage of this one child, where getrusage would mix in the children that ran before it.
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) {
        return false;
    }
    ms = MillisecondsSince(start);
    // Linux counts ru_maxrss in kibibytes, the unit the caller is promised.
    peakKib = usage.ru_maxrss;
    // Exit code 1 is accepted as a completed run along with 0. A program ended by a signal fails
    // WIFEXITED, and its time and peak have been filled in all the same.
    return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1);
}

// The hits that twinseam-join printed, one "X Y" a line.
std::vector<MatchHit> ReadPrintedHits(const std::string& path) {
    std::vector<MatchHit> hits;
    if (std::FILE* f = std::fopen(path.c_str(), "r")) {
        MatchHit hit{};
        // Reading stops at the end or at the first text that isn't a pair of numbers. A file that
        // can't be opened gives the same empty list as one without hits.
        while (std::fscanf(f, "%d %d", &hit.x, &hit.y) == 2) {
            hits.push_back(hit);
        }
        std::fclose(f);
    }
    return hits;
}

// Times the whole twinseam-join process on one workload against one read of both of its files
// and the search in this process.
int TimeProcess(int number, std::int32_t size, std::string joiner) {
    if (joiner.empty()) {
        std::error_code error;
        // Without a path the joiner is looked for in the folder of the running executable, not in
        // the current one. The error_code form keeps a failed read of the link from throwing.
        joiner =
            (std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / "twinseam-join")
                .string();
    }
    // A writable array and not a string literal, because mkdtemp puts the chosen name in place of
    // the X's.
    char folderTemplate[] = "/tmp/search_bench.XXXXXX";
    if (mkdtemp(folderTemplate) == nullptr) {
        std::fprintf(stderr, "search_bench: cannot make a temporary folder\n");
        return 1;
    }
    const std::string folder = folderTemplate;
    bench::Workload workload = bench::MakeWorkload(number, size);
    // Only the settings of this workload are used from here on, as WritePictures makes its own
    // copy of the pictures. Dropping the pixels keeps them out of the memory that the forked child
    // starts with.
    workload.picture1 = {};
    workload.picture2 = {};
    int result = WritePictures(number, size, folder);
    const std::string one = folder + "/1.bmp", two = folder + "/2.bmp", out = folder + "/hits";
    if (result == 0) {
        // One read of both files, then the search as twinseam-join runs it.
        Image image1, image2;
        const auto readStart = Clock::now();
        const bool read = ReadImageFile(one, image1).ok() && ReadImageFile(two, image2).ok();
        const double readMs = MillisecondsSince(readStart);
        SearchInput in{};
        // The input holds plain pointers into image1 and image2, so both must stay as they are
        // until the last search in this process is over.
        in.pixels1 = image1.pixels.data();
        in.w1 = image1.width;
        in.h1 = image1.height;
        in.pixels2 = image2.pixels.data();
        in.w2 = image2.width;
        in.h2 = image2.height;
        in.useExclColor = workload.useExclColor == 1;
        in.exclColor = workload.exclColor;
        in.useRange = workload.useRange == 1;
        in.range1 = workload.range1;
        in.range2 = workload.range2;
        in.minPixels = workload.minPixels;
        const auto searchStart = Clock::now();
        bool overfilled = false;
        // These hits are the reference for what the process prints later. After a failed read the
        // search is skipped and the list is empty, but read also keeps the result from passing.
        const std::vector<MatchHit> hits =
            read ? twinseam_test::ScanHits(in, workload.maxHits, ScanOptions(), overfilled)
                 : std::vector<MatchHit>();
        const double searchMs = MillisecondsSince(searchStart);
        constexpr int kRuns = 3;
        double floorMs = 0, fastestMs = 0, rankedMs = 0;
        std::size_t rankedHits = 0;
        std::vector<double> rankedRatios;
        if (read) {
            floorMs = MemoryPassMs(image1.pixels.data(), image1.pixels.size(), image2.pixels.data(),
                                   image2.pixels.size());
            fastestMs = FastestMs(kRuns, [&] {
                bool over = false;
                twinseam_test::ScanHits(in, workload.maxHits, ScanOptions(), over);
            });
            // The wild layouts list tens of thousands of chance hits, each weighed pixel by
            // pixel when ranked: minutes, and not what they measure.
            if (!workload.withoutExclusion) {
                rankedMs = RankedAgainstPlain(in, workload.maxHits, rankedRatios, rankedHits);
            }
        }
        // Computed while the images still hold their pixels, since they are emptied next. Two
        // pictures of 4096x4096 at four bytes a pixel make 128 MiB.
        const double pixelMib = (static_cast<double>(image1.pixels.size()) +
                                 static_cast<double>(image2.pixels.size())) *
                                sizeof(COLORREF) / (1024.0 * 1024.0);
        // The pixels are given up before the program is started. On Linux the peak of a child also
        // covers the moment between fork and exec, when it still maps this process's memory, so
        // large arrays left here could be counted as the joiner's own.
        image1 = {};
        image2 = {};

        std::vector<std::string> args = {joiner, "search", one, two};
        const std::vector<std::string> options = JoinerOptions(workload);
        args.insert(args.end(), options.begin(), options.end());
        double processMs = 0;
        long peakKib = 0;
        const bool ran = read && RunProgram(args, out, processMs, peakKib);
        // The vectors are compared in order, so the process must print the same hits in the same
        // sequence as the search in this process.
        const bool same = ran && ReadPrintedHits(out) == hits;
        const double peakMib = static_cast<double>(peakKib) / 1024.0;
        std::printf("%d %s, %s, %dx%d, %zu hits, %d processors\n", number, workload.title.c_str(),
                    workload.settings.c_str(), size, size, hits.size(), UsableThreads());
        std::printf("  read both files %.1f ms + search %.1f ms = %.1f ms\n", readMs, searchMs,
                    readMs + searchMs);
        // A lower bound for the divisor alone; the floor printed below is the measured one.
        const double floor = std::max(floorMs, 1e-3);
        std::printf("  memory floor, one pass over both pixel arrays on %d threads: %.2f ms\n",
                    UsableThreads(), floorMs);
        std::printf("  search in process, fastest of %d: %.1f ms (%.1fx the floor)\n", kRuns,
                    fastestMs, fastestMs / floor);
        if (!workload.withoutExclusion) {
            std::printf(
                "  ranked, evidence of every hit, fastest of %zu: %.1f ms (%.1fx the floor, %.2fx "
                "the search), %zu listed\n",
                rankedRatios.size(), rankedMs, rankedMs / floor,
                rankedMs / std::max(fastestMs, 1e-3), rankedHits);
            // The ratios are in ascending order here, so the middle entry is the median and the
            // two ends give the span.
            if (!rankedRatios.empty()) {
                std::printf(
                    "  ranked / plain search, each run beside the other: median %.2fx, %.2fx to "
                    "%.2fx over %zu pairs\n",
                    rankedRatios[rankedRatios.size() / 2], rankedRatios.front(),
                    rankedRatios.back(), rankedRatios.size());
            }
        }
        std::printf("  twinseam-join search, whole process, printing to a file: %.1f ms (%.2fx)\n",
                    processMs, processMs / std::max(readMs + searchMs, 1e-3));
        std::printf("  peak memory %.1f MiB for %.1f MiB of pixels (%.2fx)%s\n", peakMib, pixelMib,
                    peakMib / std::max(pixelMib, 1e-3),
                    !read  ? "  CANNOT READ"
                    : !ran ? "  CANNOT RUN"
                    : same ? ""
                           : "  HITS DIFFER");
        if (workload.withoutExclusion && ran) {
            // The same pair and the same whole process with nothing excluded.
            std::vector<std::string> plain = {joiner, "search", one, two};
            // JoinerOptions leaves the colour out once this is 0, and everything else stays as in
            // the first run. This run writes over the same output file, so it has to come after
            // the printed hits were compared. Its own hits aren't checked, and if it fails its
            // line is just left out.
            workload.useExclColor = 0;
            const std::vector<std::string> plainOptions = JoinerOptions(workload);
            plain.insert(plain.end(), plainOptions.begin(), plainOptions.end());
            double plainMs = 0;
            long plainKib = 0;
            if (RunProgram(plain, out, plainMs, plainKib)) {
                std::printf("  without exclusion, whole process: %.1f ms; with it %.2fx that\n",
                            plainMs, processMs / std::max(plainMs, 1e-3));
            }
        }
        // Success takes all three: both files read, the program run to a normal end, and equal
        // hits. The times and the memory have no say in it.
        result = read && ran && same ? 0 : 1;
    }
    // The folder goes whether or not the pictures could be written. An error here is dropped and
    // doesn't change the result.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}

int main(int argc, char** argv) {
    // Set before the arguments are looked at, so that --write, --process and the normal runs all
    // start from the same number of threads.
    SetUsableThreads(AllowedProcessors());
    bool literal = true;
    int repeat = 3;
    std::int32_t maxSize = 1 << 30;
    std::vector<int> chosen;
    // The two special modes count only as the first argument and with the exact number of
    // arguments. Otherwise they reach the loop below, where atoi reads "--write" as 0 and the
    // usage text is shown.
    if (argc == 5 && std::strcmp(argv[1], "--write") == 0) {
        return WritePictures(std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);
    }
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--process") == 0) {
        return TimeProcess(std::atoi(argv[2]), std::atoi(argv[3]), argc == 5 ? argv[4] : "");
    }
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--fast-only") == 0) {
            literal = false;
        } else if (std::strcmp(argv[k], "--repeat") == 0 && k + 1 < argc &&
                   std::atoi(argv[k + 1]) >= 1) {
            repeat = std::atoi(argv[++k]);
        } else if (std::strcmp(argv[k], "--max-size") == 0 && k + 1 < argc &&
                   std::atoi(argv[k + 1]) >= 1) {
            maxSize = std::atoi(argv[++k]);
        } else if (std::atoi(argv[k]) >= 1 && std::atoi(argv[k]) <= bench::kWorkloads) {
            // Workloads run in the order given, and one named twice runs twice.
            chosen.push_back(std::atoi(argv[k]));
        } else {
            Usage();
            return 2;
        }
    }
    if (chosen.empty()) {
        for (int n = 1; n <= bench::kWorkloads; ++n) {
            chosen.push_back(n);
        }
    }

    std::printf("processors: %u, of which this process may use %d\n\n",
                std::thread::hardware_concurrency(), UsableThreads());
    std::printf("%-2s %-34s %-34s %6s %9s %12s %10s %9s %8s  %s\n", "#", "workload", "settings",
                "size", "hits", "literal ms", "fast ms", "ratio", "extra MB", "first hits");
    bool allSame = true;
    for (int number : chosen) {
        for (const std::int32_t size : bench::SizesOf(number)) {
            if (size > maxSize) {
                continue;
            }
            CMatchEngine engine;
            bench::Workload workload = bench::MakeWorkload(number, size);
            bench::Apply(workload, engine);
            // The engine is searched after this, so Apply must leave it with nothing that points
            // into these pictures. Freeing them also keeps a second copy of the pixels from
            // staying resident through the measurement.
            workload.picture1 = {};
            workload.picture2 = {};

            // A negative time marks a literal scan that wasn't run. The row then shows "-" for its
            // time and ratio, and no hits are compared.
            double literalMs = -1;
            std::vector<MatchHit> literalHits;
            if (literal && workload.literal) {
                const auto start = Clock::now();
                literalHits = LiteralScan(engine);
                literalMs = MillisecondsSince(start);
            }

            long extraKib = 0;
            const double fastMs = FastestSearch(engine, repeat, extraKib);
            std::string without;
            if (workload.withoutExclusion) {
                // The same pair with nothing excluded, to set the cost of wild pixels against.
                CMatchEngine plain;
                // Made again because the pictures of the first workload are gone by now. The
                // exclusion has to be switched off before Apply hands the settings to the engine.
                bench::Workload again = bench::MakeWorkload(number, size);
                again.useExclColor = 0;
                bench::Apply(again, plain);
                long plainKib = 0;
                const double plainMs = FastestSearch(plain, repeat, plainKib);
                char buffer[96];
                std::snprintf(buffer, sizeof buffer, "  without exclusion %s ms (%.2fx)",
                              Milliseconds(plainMs).c_str(), fastMs / std::max(plainMs, 1e-3));
                without = buffer;
            }

            std::string literalText = "-", ratioText = "-", verdict;
            if (literalMs >= 0) {
                literalText = Milliseconds(literalMs);
                char buffer[32];
                // How many times faster the engine is: 250 ms for the literal scan against 2 ms
                // gives "125.0x".
                std::snprintf(buffer, sizeof buffer, "%.1fx", literalMs / std::max(fastMs, 1e-3));
                ratioText = buffer;
                // The engine's list is the one its last repeat left behind. A difference marks
                // this row and the exit code, but the remaining workloads still run.
                if (!SameHits(literalHits, engine.m_pHits, engine.m_nHitCount)) {
                    verdict = "  HITS DIFFER";
                    allSame = false;
                }
            }
            const std::string sizeText = size == 0 ? "-" : std::to_string(size);
            std::printf("%-2d %-34s %-34s %6s %9d %12s %10s %9s %8.1f  %s%s\n", number,
                        workload.title.c_str(), workload.settings.c_str(), sizeText.c_str(),
                        engine.m_nHitCount, literalText.c_str(), Milliseconds(fastMs).c_str(),
                        ratioText.c_str(), static_cast<double>(extraKib) / 1024.0,
                        FirstHits(engine.m_pHits, engine.m_nHitCount).c_str(), verdict.c_str());
            if (!without.empty()) {
                std::printf("%s\n", without.c_str());
            }
            // Long workloads may follow, so the row is pushed out now even when the output goes to
            // a pipe or a file.
            std::fflush(stdout);
        }
    }
    // Only differing hits make this 1. With --fast-only nothing is compared, so the result is 0
    // however the searches went.
    return allSame ? 0 : 1;
}
