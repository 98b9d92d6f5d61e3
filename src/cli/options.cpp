// Parsing twinseam-join's command line.
#include "cli/options.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <set>
#include <string_view>
#include <utility>

#include "core/bmp_reader.h"
#include "core/composite.h"
#include "core/parallel.h"
#include "imageio/image_file.h"

namespace {

constexpr std::int64_t kMaxMargin = 9999;
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// Which commands an option belongs to.
enum Applies : unsigned {
    kJoin = 1u << 0,
    kSearch = 1u << 1,
    kCompose = 1u << 2,
    kAll = kJoin | kSearch | kCompose,
};

enum class Value {
    None,      // a flag
    Required,  // the next argument, or after "="
    Optional,  // only after "="
};

// Stores an option's value in options; returns a message when the value is unusable.
using ApplyFn = std::string (*)(const std::string& name, const std::string& value,
                                Options& options);

struct OptionSpec {
    const char* name;   // the long name, or the only one
    const char* alias;  // a short name, or nullptr
    Value value;
    unsigned applies;
    ApplyFn apply;
};

std::string Quote(const std::string& text) {
    return "'" + text + "'";
}

std::optional<COLORREF> ParseColor(const std::string& text);
std::optional<RECT> ParseRange(const std::string& text);

std::string WholeNumber(const std::string& name, const std::string& value, std::int64_t low,
                        std::int64_t high, std::int32_t& out) {
    const auto n = ParseInteger(value, low, high);
    if (!n) {
        return name + " expects a whole number from " + std::to_string(low) + " to " +
               std::to_string(high) + ", not " + Quote(value);
    }
    out = static_cast<std::int32_t>(*n);
    return {};
}

std::string Color(const std::string& name, const std::string& value, COLORREF& out) {
    const auto color = ParseColor(value);
    if (!color) {
        return name + " expects R,G,B with each from 0 to 255, or #RRGGBB, not " + Quote(value);
    }
    out = *color;
    return {};
}

std::string Range(const std::string& name, const std::string& value, std::optional<RECT>& out) {
    out = ParseRange(value);
    if (!out) {
        return name + " expects L,T,R,B with each from 0 to " +
               std::to_string(kMaxPictureSide - 1) + ", not " + Quote(value);
    }
    return {};
}

// Every option, in the order --help lists them.
constexpr OptionSpec kOptionSpecs[] = {
    {"--exclude-color", nullptr, Value::Required, kAll,
     [](const std::string& name, const std::string& value, Options& o) {
         COLORREF color = 0;
         std::string message = Color(name, value, color);
         o.match.excludeColor = color;
         return message;
     }},
    {"--range1", nullptr, Value::Required, kJoin | kSearch,
     [](const std::string& name, const std::string& value, Options& o) {
         return Range(name, value, o.match.range1);
     }},
    {"--range2", nullptr, Value::Required, kJoin | kSearch,
     [](const std::string& name, const std::string& value, Options& o) {
         return Range(name, value, o.match.range2);
     }},
    {"--min-pixels", nullptr, Value::Required, kJoin | kSearch,
     [](const std::string& name, const std::string& value, Options& o) {
         o.match.minPixelsGiven = true;
         return WholeNumber(name, value, 0, kInt32Max, o.match.minPixels);
     }},
    {"--exclude-full", nullptr, Value::None, kJoin | kSearch,
     [](const std::string&, const std::string&, Options& o) {
         o.match.excludeFull = true;
         return std::string();
     }},
    {"--max-hits", nullptr, Value::Required, kSearch,
     [](const std::string& name, const std::string& value, Options& o) {
         return WholeNumber(name, value, 1, kInt32Max, o.match.maxHits);
     }},
    {"--ranked", nullptr, Value::None, kSearch,
     [](const std::string&, const std::string&, Options& o) {
         o.match.ranked = true;
         return std::string();
     }},
    {"--threads", "-j", Value::Required, kAll,
     [](const std::string& name, const std::string& value, Options& o) {
         std::int32_t n = 0;
         std::string message = WholeNumber(name, value, 1, kMaxThreads, n);
         o.match.threads = n;
         return message;
     }},
    {"--in-order", nullptr, Value::None, kJoin,
     [](const std::string&, const std::string&, Options& o) {
         o.report.inOrder = true;
         return std::string();
     }},
    {"--no-frame", nullptr, Value::None, kJoin,
     [](const std::string&, const std::string&, Options& o) {
         o.report.noFrame = true;
         return std::string();
     }},
    {"--keep-frame", nullptr, Value::None, kJoin,
     [](const std::string&, const std::string&, Options& o) {
         o.render.keepFrame = true;
         return std::string();
     }},
    {"--keep-going", nullptr, Value::None, kJoin,
     [](const std::string&, const std::string&, Options& o) {
         o.report.keepGoing = true;
         return std::string();
     }},
    {"--report", nullptr, Value::None, kJoin,
     [](const std::string&, const std::string&, Options& o) {
         o.report.text = true;
         return std::string();
     }},
    {"--json", nullptr, Value::Optional, kJoin | kSearch,
     [](const std::string&, const std::string& value, Options& o) {
         o.report.json = true;
         o.report.jsonFile = value == kStandardStream ? "" : value;
         return std::string();
     }},
    {"--files-from", nullptr, Value::Required, kAll,
     [](const std::string& name, const std::string& value, Options& o) {
         if (value.empty()) {
             return name + " expects a file name, or - for standard input";
         }
         o.filesFrom = value;
         return std::string();
     }},
    {"--null", "-0", Value::None, kAll,
     [](const std::string&, const std::string&, Options& o) {
         o.nulSeparated = true;
         return std::string();
     }},
    {"--offset", nullptr, Value::Required, kCompose,
     [](const std::string& name, const std::string& value, Options& o) {
         const auto xy = ParseIntegerList(value, 2, -kMaxCompositeSide, kMaxCompositeSide);
         if (!xy) {
             return name + " expects X,Y with each from " + std::to_string(-kMaxCompositeSide) +
                    " to " + std::to_string(kMaxCompositeSide) + ", not " + Quote(value);
         }
         o.offsetX = static_cast<std::int32_t>((*xy)[0]);
         o.offsetY = static_cast<std::int32_t>((*xy)[1]);
         return std::string();
     }},
    {"--output", "-o", Value::Required, kJoin | kCompose,
     [](const std::string& name, const std::string& value, Options& o) {
         if (value.empty()) {
             return name + " expects a file name";
         }
         o.output = value;
         return std::string();
     }},
    {"--format", nullptr, Value::Required, kJoin | kCompose,
     [](const std::string& name, const std::string& value, Options& o) {
         if (value == "png") {
             o.format = ImageFormat::Png;
         } else if (value == "bmp") {
             o.format = ImageFormat::Bmp;
         } else {
             return name + " expects png or bmp, not " + Quote(value);
         }
         return std::string();
     }},
    {"--margin", nullptr, Value::Required, kJoin | kCompose,
     [](const std::string& name, const std::string& value, Options& o) {
         return WholeNumber(name, value, 0, kMaxMargin, o.render.margin);
     }},
    {"--background", nullptr, Value::Required, kJoin | kCompose,
     [](const std::string& name, const std::string& value, Options& o) {
         return Color(name, value, o.render.background);
     }},
    {"--top", nullptr, Value::Required, kJoin | kCompose,
     [](const std::string& name, const std::string& value, Options& o) {
         if (o.command == Command::Compose) {
             if (value != "1" && value != "2") {
                 return name + " expects 1 or 2, not " + Quote(value);
             }
         } else if (value != "first" && value != "last" && value != "1" && value != "2") {
             return name + " expects first or last, not " + Quote(value);
         }
         o.render.image1OnTop = value == "1" || value == "first";
         return std::string();
     }},
    {"--transparent", nullptr, Value::None, kJoin | kCompose,
     [](const std::string&, const std::string&, Options& o) {
         o.render.transparent = true;
         return std::string();
     }},
    {"--alpha", nullptr, Value::None, kJoin | kCompose,
     [](const std::string&, const std::string&, Options& o) {
         o.render.alpha = true;
         return std::string();
     }},
    {"--quiet", "-q", Value::None, kAll,
     [](const std::string&, const std::string&, Options& o) {
         o.report.quiet = true;
         return std::string();
     }},
};

// The option of that name, long or short, or nullptr.
const OptionSpec* FindOption(std::string_view name) {
    for (const OptionSpec& spec : kOptionSpecs) {
        if (name == spec.name || (spec.alias != nullptr && name == spec.alias)) {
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

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// R,G,B in decimal, or #RRGGBB in hexadecimal.
std::optional<COLORREF> ParseColor(const std::string& text) {
    if (!text.empty() && text[0] == '#') {
        if (text.size() != 7) {
            return std::nullopt;
        }
        int rgb[3];
        for (int k = 0; k < 3; ++k) {
            const int high = HexDigit(text[1 + 2 * k]);
            const int low = HexDigit(text[2 + 2 * k]);
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            rgb[k] = high * 16 + low;
        }
        return PackColor(rgb[0], rgb[1], rgb[2]);
    }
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

// One option as given on the command line.
struct GivenOption {
    const OptionSpec* spec;
    std::string name;  // as given
    std::optional<std::string> value;
};

// The checks that need every picture named: how many, and standard input once.
std::string CheckPictures(const Options& options) {
    const std::size_t count = options.pictures.size();
    std::size_t stdinUses = options.filesFrom == kStandardStream ? 1 : 0;
    stdinUses += static_cast<std::size_t>(
        std::count(options.pictures.begin(), options.pictures.end(), kStandardStream));
    if (stdinUses > 1) {
        return options.filesFrom == kStandardStream
                   ? "standard input (-) can be read only once: it holds the --files-from list"
                   : "standard input (-) can be read only once";
    }
    switch (options.command) {
        case Command::Search:
            return count == 2 ? "" : "search takes exactly two pictures";
        case Command::Compose:
            return count == 2 ? "" : "compose takes exactly two pictures";
        default:
            if (count < 2) {
                return "joining needs at least two pictures";
            }
            // A judgement range belongs to one picture; from the second join on, picture 1 is
            // a composite that the range was not drawn on.
            if (count > 2 && (options.match.range1 || options.match.range2)) {
                return "--range1 and --range2 apply to a join of two pictures only";
            }
            return "";
    }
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
    // --help wins over anything else on the line.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            ParseResult help;
            help.options.command = Command::Help;
            return help;
        }
    }

    Options options;
    std::vector<GivenOption> given;
    std::vector<std::string> words;
    bool optionsEnded = false;
    bool commandPossible = true;  // the first word came before "--"
    bool version = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            if (words.empty()) {
                commandPossible = !optionsEnded;
            }
            words.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--version") {
            version = true;
            continue;
        }
        GivenOption option{nullptr, arg, std::nullopt};
        if (arg[1] == '-') {
            if (const std::size_t eq = arg.find('='); eq != arg.npos) {
                option.name = arg.substr(0, eq);
                option.value = arg.substr(eq + 1);
            }
        } else if (arg.size() > 2) {
            // A short option's value may be joined to it: -j4, -oout.png.
            const OptionSpec* spec = FindOption(arg.substr(0, 2));
            if (spec != nullptr && spec->value == Value::Required) {
                option.name = arg.substr(0, 2);
                option.value = arg.substr(2);
            }
        }
        option.spec = FindOption(option.name);
        if (option.spec == nullptr) {
            return Fail("unknown option " + Quote(option.name));
        }
        if (option.spec->value == Value::None && option.value) {
            return Fail(option.name + " takes no value");
        }
        if (option.spec->value == Value::Required && !option.value) {
            if (i + 1 >= argc) {
                return Fail(option.name + " needs a value");
            }
            option.value = argv[++i];
        }
        given.push_back(std::move(option));
    }
    if (version) {
        if (argc != 2) {
            return Fail("--version takes no other arguments");
        }
        ParseResult result;
        result.options.command = Command::Version;
        return result;
    }

    std::size_t firstPicture = 0;
    if (commandPossible && !words.empty() && (words[0] == "search" || words[0] == "compose")) {
        options.command = words[0] == "search" ? Command::Search : Command::Compose;
        firstPicture = 1;
    }
    options.pictures.assign(words.begin() + static_cast<std::ptrdiff_t>(firstPicture), words.end());

    std::set<const OptionSpec*> seen;
    for (const GivenOption& option : given) {
        if ((option.spec->applies & CommandMask(options.command)) == 0) {
            return Fail(option.name + " does not apply to " + CommandName(options.command));
        }
        if (!seen.insert(option.spec).second) {
            return Fail(option.name + " is given more than once");
        }
        if (std::string message =
                option.spec->apply(option.name, option.value.value_or(""), options);
            !message.empty()) {
            return Fail(message);
        }
    }

    if (options.filesFrom.empty()) {
        if (options.nulSeparated) {
            return Fail("-0 applies to the list of --files-from");
        }
        if (std::string message = CheckPictures(options); !message.empty()) {
            return Fail(message);
        }
    }
    if (options.command == Command::Compose && !options.offsetX) {
        return Fail("compose needs --offset X,Y");
    }
    if (options.command != Command::Search && options.output.empty()) {
        return Fail(std::string(options.command == Command::Compose ? "compose" : "joining") +
                    " needs -o OUT.png");
    }
    const bool toStdout = options.output == kStandardStream;
    if (!options.output.empty() && !toStdout && !options.format &&
        FormatForName(options.output) == ImageFormat::Unknown) {
        return Fail(
            "-o expects a name ending in .png or .bmp (or - for standard output), or --format, "
            "not " +
            Quote(options.output));
    }
    if (options.report.json && options.report.jsonFile.empty()) {
        if (options.report.text) {
            return Fail(
                "--report and --json cannot be given together on standard output; "
                "give the JSON a file with --json=FILE");
        }
        if (toStdout) {
            return Fail(
                "with -o - the picture takes standard output; give the JSON a file "
                "with --json=FILE");
        }
    }
    if (options.render.alpha && OutputFormat(options) != ImageFormat::Png) {
        return Fail("--alpha needs a PNG output (a name ending in .png, or --format png)");
    }
    return {std::move(options), {}};
}

ImageFormat OutputFormat(const Options& options) {
    if (options.format) {
        return *options.format;
    }
    return options.output == kStandardStream ? ImageFormat::Png : FormatForName(options.output);
}

std::vector<std::string> SplitNameList(const std::string& text, bool nulSeparated) {
    const char end = nulSeparated ? '\0' : '\n';
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t stop = text.find(end, start);
        if (stop == std::string::npos) {
            stop = text.size();
        }
        if (stop > start) {
            names.push_back(text.substr(start, stop - start));
        }
        start = stop + 1;
    }
    return names;
}

std::string AddListedPictures(Options& options, std::FILE* in) {
    if (options.filesFrom.empty()) {
        return {};
    }
    const bool fromStdin = options.filesFrom == kStandardStream;
    const std::string where = fromStdin ? "standard input" : options.filesFrom;
    std::FILE* fp = fromStdin ? in : std::fopen(options.filesFrom.c_str(), "rb");
    if (fp == nullptr) {
        return "--files-from: cannot open " + where + ": " + std::strerror(errno);
    }
    std::string text;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, fp)) > 0) {
        text.append(buffer, n);
    }
    const bool failed = std::ferror(fp) != 0;
    const int error = errno;
    if (!fromStdin) {
        std::fclose(fp);
    }
    if (failed) {
        return "--files-from: cannot read " + where + ": " + std::strerror(error);
    }
    if (!options.nulSeparated && text.find('\0') != std::string::npos) {
        return "--files-from: " + where + " holds a NUL byte; give -0 for a NUL-separated list";
    }
    const std::vector<std::string> names = SplitNameList(text, options.nulSeparated);
    options.pictures.insert(options.pictures.end(), names.begin(), names.end());
    if (std::string message = CheckPictures(options); !message.empty()) {
        return names.empty() ? message + "; the list in " + where + " names none" : message;
    }
    return {};
}

const char* UsageText() {
    return "usage: twinseam-join [options] PIC1 PIC2 [PIC3 ...] -o OUT.png\n"
           "       twinseam-join search [options] PIC1 PIC2\n"
           "       twinseam-join compose [options] PIC1 PIC2 --offset X,Y -o OUT.png\n"
           "       twinseam-join --help | --version\n";
}

const char* HelpText() {
    return "twinseam-join: joins overlapping pictures (PNG or BMP) at the offsets where all\n"
           "shared pixels agree.\n"
           "\n"
           "  twinseam-join PIC1 PIC2 [PIC3 ...] -o OUT.png [options]\n"
           "      Places every picture, whatever the order given: one at a time, the picture\n"
           "      with the strongest certain join onto those placed so far joins them, and\n"
           "      the composite is written.\n"
           "  twinseam-join search PIC1 PIC2 [options]\n"
           "      Prints each offset found as 'X Y', PIC2's top-left pixel in PIC1's\n"
           "      coordinates, in the order found. With --ranked, prints the strongest\n"
           "      offsets first as 'X Y EVIDENCE'.\n"
           "  twinseam-join compose PIC1 PIC2 --offset X,Y -o OUT.png [options]\n"
           "      Joins PIC2 to PIC1 at the given offset and writes the result.\n"
           "\n"
           "Options may come before or after the command word and the pictures; '--' ends\n"
           "them. Pictures are PNG files of any colour type and depth, or BMP files. A pixel\n"
           "with alpha 0 is not covered: it belongs to no picture and agrees with anything.\n"
           "Any other alpha is covered and kept: pixels agree when colour and alpha are the\n"
           "same, and once a picture has an alpha below 255 the output is RGBA, each pixel\n"
           "with the alpha of the picture it comes from (a BMP output keeps the colour\n"
           "only). '-' as a picture reads it from standard input (once).\n"
           "\n"
           "Evidence: flat areas agree with everything, so a join is judged by its evidence.\n"
           "Among the compared pixels, count those that differ from their right neighbour\n"
           "and those that differ from their lower neighbour, that neighbour being compared\n"
           "too; the evidence is the smaller count, so that a rule or border slid along its\n"
           "own length proves nothing. Pixels of the exclusion colour and uncovered pixels\n"
           "are not compared. A join is made only when the strongest offset has an evidence\n"
           "of at least 32 and every other offset less than an eighth of it. Otherwise the\n"
           "picture is refused, for one of three reasons: it \"fits nowhere\" (no offset\n"
           "with detail agrees), it is \"ambiguous\" (two or more offsets are comparable in\n"
           "evidence; the message lists the strongest), or its \"overlap holds no detail\"\n"
           "(it overlaps the others in flat lines only). A refusal names the picture and\n"
           "says how many pictures were placed.\n"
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
           "Output:\n"
           "  -o, --output OUT       write the composite to OUT; '-' is standard output\n"
           "  --format png|bmp       the output's format; without it, the name's ending\n"
           "                         (.png or .bmp, in any case) decides, and '-' is PNG\n"
           "\n"
           "Pictures:\n"
           "  --files-from FILE      also join the pictures named in FILE, one a line\n"
           "                         ('-': standard input)\n"
           "  -0, --null             the names in FILE each end in a NUL byte instead\n"
           "\n"
           "Match options:\n"
           "  --exclude-color COLOR  leave pixels of this colour out of the comparison\n"
           "  --range1 L,T,R,B       compare only this part of PIC1 (corners included)\n"
           "  --range2 L,T,R,B       compare only this part of PIC2; a range not given is\n"
           "                         the whole picture (joins of two pictures only)\n"
           "  --min-pixels N         require an overlap of more than N pixels\n"
           "  --exclude-full         drop offsets at which one picture lies wholly inside\n"
           "                         the other\n"
           "  --max-hits N           search: list at most N offsets (default 100)\n"
           "  --ranked               search: list the strongest offsets, with their\n"
           "                         evidence\n"
           "  -j, --threads N        use N threads, 1 to 64 (default: one per processor)\n"
           "\n"
           "Join options:\n"
           "  --in-order             join each picture onto the composite of those given\n"
           "                         before it, in the order given\n"
           "  --keep-going           when some pictures cannot be placed, write the largest\n"
           "                         group that could, list the rest, and exit 3\n"
           "  --report               print where each picture went, in the order placed:\n"
           "                         'NAME: X,Y evidence E runner-up R' (X,Y: its top-left\n"
           "                         pixel in the output, negative where a frame is left\n"
           "                         out; the first placed has no evidence), ending in\n"
           "                         ' disagree N' where N pixels of its join disagree; and\n"
           "                         the frame found: 'frame: top T, right R, bottom B,\n"
           "                         left L px'\n"
           "  --json[=FILE]          print the same as JSON, or write it to FILE; search:\n"
           "                         the hits with their evidence (see below)\n"
           "  --no-frame             do not look for a frame: compare every pixel\n"
           "  --keep-frame           keep the frame once in the output: the top bands from\n"
           "                         the first capture down the page, the bottom bands from\n"
           "                         the last, the side bands beside the content they framed\n"
           "\n"
           "Render options:\n"
           "  --margin M             background border around the composite, 0 to 9999\n"
           "  --background COLOR     colour of the margin and of uncovered parts (default\n"
           "                         255,255,255)\n"
           "  --top first|last       joins: which placed picture lies on top where they\n"
           "                         overlap (default first)\n"
           "  --top 1|2              compose: which picture lies on top (default 1)\n"
           "  --transparent          leave out pixels of the exclusion colour (black unless\n"
           "                         --exclude-color is given) so that what lies beneath\n"
           "                         shows\n"
           "  --alpha                write uncovered pixels fully transparent (PNG only), so\n"
           "                         that the output joins again later; without it they\n"
           "                         are the background, opaque\n"
           "\n"
           "  -q, --quiet            no notes and no progress, only errors\n"
           "  -h, --help             show this text\n"
           "  --version              show the version\n"
           "\n"
           "A COLOR is R,G,B with each from 0 to 255, or #RRGGBB in hexadecimal.\n"
           "On a terminal, a progress line on standard error follows every step of a long\n"
           "run and disappears at the end.\n"
           "\n"
           "Exit status: 0 when the offsets are found or the composite written; 1 when a\n"
           "search finds no offset, or a picture fits nowhere or only ambiguously (the\n"
           "message names it and nothing is written); 2 on an error (bad arguments, an\n"
           "unreadable picture, an output that is one of the pictures, a failed write,\n"
           "standard output closed or full); 3 when --keep-going wrote only some pictures.\n"
           "\n"
           "--report prints to standard output, or to standard error with '-o -'. --json\n"
           "prints to standard output, where nothing else is printed; with '-o -' it needs\n"
           "a FILE. A join's JSON is one object:\n"
           "  {\"status\": \"joined\" | \"partial\" | \"refused\",\n"
           "   \"output\": {\"file\": NAME, \"width\": W, \"height\": H} (when written),\n"
           "   \"frame\": {\"top\": T, \"right\": R, \"bottom\": B, \"left\": L},\n"
           "   \"placed\": [{\"file\": NAME, \"index\": I, \"x\": X, \"y\": Y, \"width\": W,\n"
           "               \"height\": H, \"evidence\": E | null, \"runner_up\": R | null,\n"
           "               \"disagree\": N | null}, ...],\n"
           "   \"refused\": [{\"file\": NAME, \"index\": I, \"reason\": \"fits nowhere\" |\n"
           "                \"ambiguous\" | \"overlap holds no detail\" | \"left out\",\n"
           "                \"candidates\": [{\"x\": X, \"y\": Y, \"evidence\": E}, ...],\n"
           "                \"disagree\": N | null (not for \"left out\")}, ...]}\n"
           "  in the order placed; I counts the pictures as given, from 0. When refused, X,Y\n"
           "  are relative to the first placed picture's top-left pixel. With --keep-going,\n"
           "  \"left out\" is a picture that joined a smaller group.\n"
           "A search's JSON: {\"hits\": [{\"x\": X, \"y\": Y, \"evidence\": E}, ...],\n"
           "  \"complete\": true | false}, in the order the text lists them; complete is\n"
           "  false when --max-hits cut the list.\n"
           "Names are JSON strings in UTF-8. A byte of a name that is not part of valid\n"
           "UTF-8 is written as \\udcXX, XX being the byte in hexadecimal (0x80 to 0xff),\n"
           "so the JSON always parses and the name's bytes can be recovered.\n";
}
