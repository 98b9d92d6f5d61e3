// The command line of twinseam-join: what each command and option means, parsed strictly.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/types.h"
#include "imageio/image_file.h"

enum class Command {
    Join,     // PIC1 PIC2 [PIC3 ...] -o OUT: place every picture where it certainly fits
    Search,   // search PIC1 PIC2: list the hits
    Compose,  // compose PIC1 PIC2 --offset X,Y -o OUT: join at a given offset
    Help,
    Version,
};

// The settings of a search, as the match settings dialog would set them.
struct MatchOptions {
    std::optional<COLORREF> excludeColor;  // --exclude-color: switches the exclusion colour on
    std::optional<RECT> range1;            // --range1, normalised; either range switches ranges on
    std::optional<RECT> range2;
    std::int32_t minPixels = 0;
    bool minPixelsGiven = false;
    bool excludeFull = false;
    std::int32_t maxHits = 100;
    bool ranked = false;  // --ranked: the strongest hits first, with their evidence
    int threads = 0;      // -j, --threads; 0: one per processor
};

// How a composite is drawn, as the rendering settings dialog would set it.
struct RenderOptions {
    std::int32_t margin = 0;
    COLORREF background = PackColor(255, 255, 255);
    bool image1OnTop = true;  // --top 1 or first: picture 1, or the first placed, on top
    bool transparent = false;
    bool alpha = false;      // --alpha: uncovered pixels transparent in a PNG
    bool keepFrame = false;  // --keep-frame: the frame of window captures drawn once
};

// What a join prints besides the picture.
struct ReportOptions {
    bool inOrder = false;    // --in-order
    bool text = false;       // --report
    bool json = false;       // --json
    std::string jsonFile;    // --json=FILE; empty or "-": standard output
    bool quiet = false;      // --quiet: no notes, no progress
    bool keepGoing = false;  // --keep-going: write the largest group that could be placed
    bool noFrame = false;    // --no-frame: compare every pixel of window captures
};

struct Options {
    Command command = Command::Join;
    std::vector<std::string> pictures;
    MatchOptions match;
    RenderOptions render;
    ReportOptions report;
    std::optional<std::int32_t> offsetX;  // --offset, compose only
    std::int32_t offsetY = 0;
    std::string output;                 // -o; "-" is standard output
    std::optional<ImageFormat> format;  // --format; else the output name's ending, PNG for "-"
    std::string filesFrom;              // --files-from: more pictures, one a line ("-": stdin)
    bool nulSeparated = false;          // -0: the list's names end in NUL, not newline
};

// The format the output is written in.
ImageFormat OutputFormat(const Options& options);

// "-" as a picture or as -o: standard input or output.
inline constexpr const char* kStandardStream = "-";

// The outcome of parsing: the options, or a message saying what is wrong with the arguments.
struct ParseResult {
    Options options;
    std::string error;  // empty on success

    bool ok() const { return error.empty(); }
};

// Parses argv[1..argc-1]. The first word that is no option nor an option's value may be the
// command, "search" or "compose"; options may come before, between or after the words, and
// "--" ends them. A value follows its option as the next argument or after "=" (a short
// option's also joined to it, as in -j4); an optional value only after "=".
ParseResult ParseArguments(int argc, const char* const* argv);

// Adds the pictures named in options.filesFrom, if any, reading list from the file (or from
// in for "-"), then checks the number of pictures. Returns a message saying what is wrong, or
// an empty string.
std::string AddListedPictures(Options& options, std::FILE* in);

// Parses a list of names: one a line, or each ended by NUL. Empty names are skipped.
std::vector<std::string> SplitNameList(const std::string& text, bool nulSeparated);

// Parses a whole decimal integer within [low, high]: no sign other than a leading '-', no
// spaces, nothing after the digits.
std::optional<std::int64_t> ParseInteger(const std::string& text, std::int64_t low,
                                         std::int64_t high);

// Parses exactly count comma-separated integers, each within [low, high].
std::optional<std::vector<std::int64_t>> ParseIntegerList(const std::string& text,
                                                          std::size_t count, std::int64_t low,
                                                          std::int64_t high);
