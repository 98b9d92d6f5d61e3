// Parsing twinseam-join's command line.
#include "cli/options.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <set>
#include <string_view>
#include <utility>

#include "core/bmp_reader.h"
#include "core/composite.h"
#include "imageio/image_file.h"

namespace {

constexpr std::int64_t kMaxMargin = 9999;
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// Which commands an option belongs to.
enum Applies : unsigned {
    kJoin = 1u << 0,
    kSearch = 1u << 1,
    kCompose = 1u << 2,
};

struct OptionSpec {
    const char* name;
    bool takesValue;
    unsigned applies;
};

constexpr OptionSpec kOptionSpecs[] = {
    {"--exclude-color", true, kJoin | kSearch | kCompose},
    {"--range1", true, kJoin | kSearch},
    {"--range2", true, kJoin | kSearch},
    {"--min-pixels", true, kJoin | kSearch},
    {"--exclude-full", false, kJoin | kSearch},
    {"--max-hits", true, kSearch},
    {"--ranked", false, kSearch},
    {"--in-order", false, kJoin},
    {"--no-frame", false, kJoin},
    {"--keep-frame", false, kJoin},
    {"--report", false, kJoin},
    {"--json", false, kJoin},
    {"--alpha", false, kJoin | kCompose},
    {"--quiet", false, kJoin | kSearch | kCompose},
    {"--offset", true, kCompose},
    {"-o", true, kJoin | kCompose},
    {"--margin", true, kJoin | kCompose},
    {"--background", true, kJoin | kCompose},
    {"--top", true, kJoin | kCompose},
    {"--transparent", false, kJoin | kCompose},
};

const OptionSpec* FindOption(std::string_view name) {
    for (const OptionSpec& spec : kOptionSpecs) {
        if (name == spec.name) {
            return &spec;
        }
    }
    return nullptr;
}

const char* CommandName(Command command) {
    switch (command) {
        case Command::Search:
            return "search";
        case Command::Compose:
            return "compose";
        default:
            return "joining";
    }
}

unsigned CommandMask(Command command) {
    switch (command) {
        case Command::Search:
            return kSearch;
        case Command::Compose:
            return kCompose;
        default:
            return kJoin;
    }
}

std::string Quote(const std::string& text) {
    return "'" + text + "'";
}

std::optional<COLORREF> ParseColor(const std::string& text) {
    const auto rgb = ParseIntegerList(text, 3, 0, 255);
    if (!rgb) {
        return std::nullopt;
    }
    return PackColor(static_cast<int>((*rgb)[0]), static_cast<int>((*rgb)[1]),
                     static_cast<int>((*rgb)[2]));
}

// A judgement range with its corners put in order, as the match settings dialog stores it.
std::optional<RECT> ParseRange(const std::string& text) {
    const auto ltrb = ParseIntegerList(text, 4, 0, kMaxPictureSide - 1);
    if (!ltrb) {
        return std::nullopt;
    }
    RECT rc{static_cast<std::int32_t>((*ltrb)[0]), static_cast<std::int32_t>((*ltrb)[1]),
            static_cast<std::int32_t>((*ltrb)[2]), static_cast<std::int32_t>((*ltrb)[3])};
    if (rc.left > rc.right) {
        std::swap(rc.left, rc.right);
    }
    if (rc.top > rc.bottom) {
        std::swap(rc.top, rc.bottom);
    }
    return rc;
}

// Stores one option's value in options; returns a message when the value is unusable.
std::string ApplyOption(const std::string& name, const std::string& value, Options& options) {
    MatchOptions& match = options.match;
    RenderOptions& render = options.render;
    if (name == "--exclude-color") {
        match.excludeColor = ParseColor(value);
        if (!match.excludeColor) {
            return name + " expects R,G,B with each from 0 to 255, not " + Quote(value);
        }
    } else if (name == "--range1" || name == "--range2") {
        std::optional<RECT>& range = name == "--range1" ? match.range1 : match.range2;
        range = ParseRange(value);
        if (!range) {
            return name + " expects L,T,R,B with each from 0 to " +
                   std::to_string(kMaxPictureSide - 1) + ", not " + Quote(value);
        }
    } else if (name == "--min-pixels") {
        const auto n = ParseInteger(value, 0, kInt32Max);
        if (!n) {
            return name + " expects a whole number from 0 to " + std::to_string(kInt32Max) +
                   ", not " + Quote(value);
        }
        match.minPixels = static_cast<std::int32_t>(*n);
        match.minPixelsGiven = true;
    } else if (name == "--exclude-full") {
        match.excludeFull = true;
    } else if (name == "--max-hits") {
        const auto n = ParseInteger(value, 1, kInt32Max);
        if (!n) {
            return name + " expects a whole number from 1 to " + std::to_string(kInt32Max) +
                   ", not " + Quote(value);
        }
        match.maxHits = static_cast<std::int32_t>(*n);
    } else if (name == "--offset") {
        const auto xy = ParseIntegerList(value, 2, -kMaxCompositeSide, kMaxCompositeSide);
        if (!xy) {
            return name + " expects X,Y with each from " + std::to_string(-kMaxCompositeSide) +
                   " to " + std::to_string(kMaxCompositeSide) + ", not " + Quote(value);
        }
        options.offsetX = static_cast<std::int32_t>((*xy)[0]);
        options.offsetY = static_cast<std::int32_t>((*xy)[1]);
    } else if (name == "-o") {
        if (value.empty()) {
            return "-o expects a file name";
        }
        if (value != kStandardStream && FormatForName(value) == ImageFormat::Unknown) {
            return "-o expects a name ending in .png or .bmp (or - for standard output), not " +
                   Quote(value);
        }
        options.output = value;
    } else if (name == "--margin") {
        const auto n = ParseInteger(value, 0, kMaxMargin);
        if (!n) {
            return name + " expects a whole number from 0 to " + std::to_string(kMaxMargin) +
                   ", not " + Quote(value);
        }
        render.margin = static_cast<std::int32_t>(*n);
    } else if (name == "--background") {
        const auto color = ParseColor(value);
        if (!color) {
            return name + " expects R,G,B with each from 0 to 255, not " + Quote(value);
        }
        render.background = *color;
    } else if (name == "--top") {
        if (options.command == Command::Compose) {
            if (value != "1" && value != "2") {
                return name + " expects 1 or 2, not " + Quote(value);
            }
        } else if (value != "first" && value != "last" && value != "1" && value != "2") {
            return name + " expects first or last, not " + Quote(value);
        }
        render.image1OnTop = value == "1" || value == "first";
    } else if (name == "--transparent") {
        render.transparent = true;
    } else if (name == "--alpha") {
        render.alpha = true;
    } else if (name == "--ranked") {
        match.ranked = true;
    } else if (name == "--in-order") {
        options.report.inOrder = true;
    } else if (name == "--no-frame") {
        options.report.noFrame = true;
    } else if (name == "--keep-frame") {
        options.render.keepFrame = true;
    } else if (name == "--report") {
        options.report.text = true;
    } else if (name == "--json") {
        options.report.json = true;
    } else if (name == "--quiet") {
        options.report.quiet = true;
    }
    return {};
}

ParseResult Fail(std::string message) {
    ParseResult result;
    result.error = std::move(message);
    return result;
}

}  // namespace

std::optional<std::int64_t> ParseInteger(const std::string& text, std::int64_t low,
                                         std::int64_t high) {
    if (text.empty() || text.size() > 20) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::vector<std::int64_t>> ParseIntegerList(const std::string& text,
                                                          std::size_t count, std::int64_t low,
                                                          std::int64_t high) {
    std::vector<std::int64_t> values;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string field =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const auto value = ParseInteger(field, low, high);
        if (!value) {
            return std::nullopt;
        }
        values.push_back(*value);
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    if (values.size() != count) {
        return std::nullopt;
    }
    return values;
}

ParseResult ParseArguments(int argc, const char* const* argv) {
    Options options;
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "search") == 0) {
        options.command = Command::Search;
        first = 2;
    } else if (argc > 1 && std::strcmp(argv[1], "compose") == 0) {
        options.command = Command::Compose;
        first = 2;
    }

    std::set<std::string> seen;
    bool optionsEnded = false;
    for (int i = first; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            if (arg == kStandardStream &&
                std::count(options.pictures.begin(), options.pictures.end(), arg) > 0) {
                return Fail("standard input (-) can be read only once");
            }
            options.pictures.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            ParseResult help;
            help.options.command = Command::Help;
            return help;
        }
        if (arg == "--version") {
            ParseResult version;
            version.options.command = Command::Version;
            return version;
        }

        std::string name = arg;
        std::optional<std::string> value;
        if (const std::size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != arg.npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        const OptionSpec* spec = FindOption(name);
        if (spec == nullptr) {
            return Fail("unknown option " + Quote(name));
        }
        if ((spec->applies & CommandMask(options.command)) == 0) {
            return Fail(name + " does not apply to " + CommandName(options.command));
        }
        if (!seen.insert(name).second) {
            return Fail(name + " is given more than once");
        }
        if (!spec->takesValue) {
            if (value) {
                return Fail(name + " takes no value");
            }
        } else if (!value) {
            if (i + 1 >= argc) {
                return Fail(name + " needs a value");
            }
            value = argv[++i];
        }
        if (std::string message = ApplyOption(name, value.value_or(""), options);
            !message.empty()) {
            return Fail(message);
        }
    }

    const std::size_t count = options.pictures.size();
    switch (options.command) {
        case Command::Search:
            if (count != 2) {
                return Fail("search takes exactly two pictures");
            }
            break;
        case Command::Compose:
            if (count != 2) {
                return Fail("compose takes exactly two pictures");
            }
            if (!options.offsetX) {
                return Fail("compose needs --offset X,Y");
            }
            if (options.output.empty()) {
                return Fail("compose needs -o OUT.png");
            }
            break;
        default:
            if (count < 2) {
                return Fail("joining needs at least two pictures");
            }
            if (options.output.empty()) {
                return Fail("joining needs -o OUT.png");
            }
            if (options.report.text && options.report.json) {
                return Fail("--report and --json cannot be given together");
            }
            // A judgement range belongs to one picture; from the second join on, picture 1 is
            // a composite that the range was not drawn on.
            if (count > 2 && (options.match.range1 || options.match.range2)) {
                return Fail("--range1 and --range2 apply to a join of two pictures only");
            }
            break;
    }
    if (options.render.alpha && options.output != kStandardStream &&
        FormatForName(options.output) != ImageFormat::Png) {
        return Fail("--alpha needs a PNG output (a name ending in .png)");
    }
    return {std::move(options), {}};
}

const char* UsageText() {
    return "usage: twinseam-join PIC1 PIC2 [PIC3 ...] -o OUT.png [match and render options]\n"
           "       twinseam-join search PIC1 PIC2 [--ranked] [match options]\n"
           "       twinseam-join compose PIC1 PIC2 --offset X,Y -o OUT.png [render options]\n"
           "       twinseam-join --help | --version\n";
}

const char* HelpText() {
    return "twinseam-join: joins overlapping pictures (PNG or BMP) at the offsets where all\n"
           "shared pixels agree.\n"
           "\n"
           "  twinseam-join PIC1 PIC2 [PIC3 ...] -o OUT.png [options]\n"
           "      Places every picture, whatever the order given: one at a time, the picture\n"
           "      with the strongest certain join onto those placed so far joins them, and\n"
           "      the composite is written. Exit 0 when written; 1 when a picture fits\n"
           "      nowhere or only ambiguously (the message names it and nothing is written);\n"
           "      2 on an error.\n"
           "  twinseam-join search PIC1 PIC2 [match options]\n"
           "      Prints each offset found as 'X Y', PIC2's top-left pixel in PIC1's\n"
           "      coordinates, in the order found. With --ranked, prints the strongest\n"
           "      offsets first as 'X Y EVIDENCE'. Exit 0 with offsets, 1 with none, 2 on an\n"
           "      error.\n"
           "  twinseam-join compose PIC1 PIC2 --offset X,Y -o OUT.png [render options]\n"
           "      Joins PIC2 to PIC1 at the given offset and writes the result.\n"
           "\n"
           "Pictures are PNG files of any colour type and depth, or BMP files. A pixel with\n"
           "alpha 0 is not covered: it belongs to no picture and agrees with anything. Any\n"
           "other alpha counts as fully opaque. '-' as a picture reads it from standard\n"
           "input (once). The output's format follows its name: .png or .bmp, in any case;\n"
           "'-o -' writes a PNG to standard output.\n"
           "\n"
           "Evidence: flat areas agree with everything, so a join is judged by its evidence.\n"
           "Among the compared pixels, count those that differ from their right neighbour\n"
           "and those that differ from their lower neighbour, that neighbour being compared\n"
           "too; the evidence is the smaller count, so that a rule or border slid along its\n"
           "own length proves nothing. Pixels of the exclusion colour and uncovered pixels\n"
           "are not compared. A join is made only when the strongest offset has an evidence\n"
           "of at least 32 and every other offset less than an eighth of it.\n"
           "Otherwise the picture is refused, for one of three reasons: it \"fits nowhere\"\n"
           "(no offset with detail agrees), it is \"ambiguous\" (two or more offsets are\n"
           "comparable in evidence; the message lists the strongest), or its \"overlap holds\n"
           "no detail\" (it overlaps the others in flat lines only). A refusal names the\n"
           "picture and says how many pictures were placed.\n"
           "\n"
           "Captures of a window: when all pictures are of one size, the bands at the edges\n"
           "that stay put while the content scrolls (title bar, menus, toolbars, status\n"
           "bar, a sticky header, a scrollbar) are found and left out of the comparison and\n"
           "of the output, which is the scrolled content alone. Flat lines that are the\n"
           "same in every capture, such as a white margin, are not frame: they are drawn\n"
           "where no content lies. Where no join agrees exactly, a join may disagree in a\n"
           "few small, compact patches (a caret, a scrollbar thumb, a hover highlight, a\n"
           "link bubble) if everything else agrees and proves the offset as above; the\n"
           "patches never form a band across the overlap, and the pixel there comes from\n"
           "the picture on top (--top).\n"
           "\n"
           "Match options:\n"
           "  --exclude-color R,G,B  leave pixels of this colour out of the comparison\n"
           "  --range1 L,T,R,B       compare only this part of PIC1 (corners included)\n"
           "  --range2 L,T,R,B       compare only this part of PIC2; a range not given is the\n"
           "                         whole picture (joins of two pictures only)\n"
           "  --min-pixels N         require an overlap of more than N pixels\n"
           "  --exclude-full         drop offsets at which one picture lies wholly inside the\n"
           "                         other\n"
           "  --max-hits N           search: list at most N offsets (default 100)\n"
           "  --ranked               search: list the strongest offsets, with their evidence\n"
           "\n"
           "Join options:\n"
           "  --in-order             join each picture onto the composite of those given\n"
           "                         before it, in the order given\n"
           "  --report               print where each picture went, in the order placed:\n"
           "                         'NAME: X,Y evidence E runner-up R' (X,Y: its top-left\n"
           "                         pixel in the output, negative where a frame is left\n"
           "                         out; the first placed has no evidence); for a join\n"
           "                         'NAME: X,Y evidence E runner-up R disagree N'\n"
           "                         (N: pixels of the join that disagree), and the frame\n"
           "                         found: 'frame: top T, right R, bottom B, left L px'\n"
           "  --json                 print the same as JSON (see below)\n"
           "  --no-frame             do not look for a frame: compare every pixel\n"
           "  --keep-frame           keep the frame once in the output: the top bands from\n"
           "                         the first capture down the page, the bottom bands from\n"
           "                         the last, the side bands beside the content they framed\n"
           "\n"
           "Render options:\n"
           "  --margin M             background border around the composite, 0 to 9999\n"
           "  --background R,G,B     colour of the margin and of uncovered parts (default\n"
           "                         255,255,255)\n"
           "  --top first|last       joins: which placed picture lies on top where they\n"
           "                         overlap (default first)\n"
           "  --top 1|2              compose: which picture lies on top (default 1)\n"
           "  --transparent          leave out pixels of the exclusion colour (black unless\n"
           "                         --exclude-color is given) so that what lies beneath shows\n"
           "  --alpha                write uncovered pixels fully transparent (PNG only), so\n"
           "                         that the output joins again later\n"
           "\n"
           "  --quiet                no notes and no progress, only errors\n"
           "  --help                 show this text\n"
           "  --version              show the version\n"
           "\n"
           "--report and --json print to standard output, or to standard error with '-o -'.\n"
           "The JSON is one object:\n"
           "  {\"status\": \"joined\" | \"refused\",\n"
           "   \"output\": {\"file\": NAME, \"width\": W, \"height\": H} (joined only),\n"
           "   \"frame\": {\"top\": T, \"right\": R, \"bottom\": B, \"left\": L},\n"
           "   \"placed\": [{\"file\": NAME, \"index\": I, \"x\": X, \"y\": Y, \"width\": W,\n"
           "               \"height\": H, \"evidence\": E | null, \"runner_up\": R | null,\n"
           "               \"disagree\": N | null}, ...],\n"
           "   \"refused\": [{\"file\": NAME, \"index\": I, \"reason\": \"fits nowhere\" |\n"
           "                \"ambiguous\" | \"overlap holds no detail\", \"candidates\":\n"
           "                [{\"x\": X, \"y\": Y, \"evidence\": E}, ...], \"disagree\": N |\n"
           "                null}, ...]}\n"
           "  in the order placed; I counts the pictures as given, from 0. When refused, X,Y\n"
           "  are relative to the first placed picture's top-left pixel.\n";
}
