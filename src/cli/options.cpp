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

// Turns argv into an Options in stages: the arguments are sorted into words and options, the
// command is taken from the first word, each option's apply function in kOptionSpecs stores its
// value, and the combination is checked last. The order matters, because whether an option
// applies, and which values --top accepts, depends on a command that may stand after the option. A
// stage that can fail returns a message, empty on success, and the first message ends the parse.
// With --files-from the picture checks wait for AddListedPictures, which the caller runs after
// parsing.
constexpr std::int64_t kMaxMargin = 9999;
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// Which commands an option belongs to.
enum Applies : unsigned {
    // Each command has its own bit, so that a row of the table can name several and ApplyOptions
    // can test them with one AND. For example, --top has kJoin | kCompose = 5; a search has the
    // mask 2, and 5 & 2 is 0, so the option is refused.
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

// One row of the option table. A row's address serves as the option's identity when duplicates are
// looked for, so an option must have a single row, with its short name as the alias.
struct OptionSpec {
    const char* name;   // the long name, or the only one
    const char* alias;  // a short name, or nullptr
    Value value;
    unsigned applies;
    // Gets an empty value for a flag and for an optional value that was left out.
    ApplyFn apply;
};

std::string Quote(const std::string& text) {
    return "'" + text + "'";
}

// Declared ahead because Color and Range call these, while their definitions follow the table.
std::optional<COLORREF> ParseColor(const std::string& text);
std::optional<RECT> ParseRange(const std::string& text);

// Leaves out untouched when the text is refused. The cast to 32 bits is not checked, so low and
// high must themselves fit in an int32_t.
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
    // Assigned before the test, so a refused value leaves out empty. The message then ends the
    // parse and these options are dropped.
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
         // Color writes to a plain COLORREF while excludeColor is an optional, hence the local.
         // After a bad value 0 is stored, but the returned message keeps these options from being
         // used.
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
         // Lets an explicit --min-pixels 0 be told from the default, which is 0 as well.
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
         // The field's 0 means one per processor and is reached only by leaving the option out,
         // since the lowest value accepted here is 1.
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
         // --json, --json= and --json=- all end up with an empty jsonFile, so later code needs
         // only empty() to recognise standard output.
         o.report.jsonFile = value == kStandardStream ? "" : value;
         return std::string();
     }},
    {"--files-from", nullptr, Value::Required, kAll,
     [](const std::string& name, const std::string& value, Options& o) {
         // An empty filesFrom stands for "no list", so an empty value has to be refused here or
         // the option would be ignored silently.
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
         // A filled offsetX is also the sign that --offset was given; CheckCombination looks at
         // nothing else. For "-5,12" offsetX becomes -5 and offsetY 12.
         o.offsetX = static_cast<std::int32_t>((*xy)[0]);
         o.offsetY = static_cast<std::int32_t>((*xy)[1]);
         return std::string();
     }},
    {"--output", "-o", Value::Required, kJoin | kCompose,
     [](const std::string& name, const std::string& value, Options& o) {
         // As with --files-from, empty means the option was not given.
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
         // The command is already settled here, because ApplyOptions runs after
         // TakeCommandAndPictures. Joining takes 1 and 2 as well as first and last; compose takes
         // the numbers only.
         if (o.command == Command::Compose) {
             if (value != "1" && value != "2") {
                 return name + " expects 1 or 2, not " + Quote(value);
             }
         } else if (value != "first" && value != "last" && value != "1" && value != "2") {
             return name + " expects first or last, not " + Quote(value);
         }
         // The value has passed the checks above, so whatever is not 1 or first must be 2 or last.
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
    // Names are compared whole, so a shortened --out is not found. --help, -h and --version have
    // no row, because they are dealt with before a lookup.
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
        // Only joining reaches this in practice: help and version return from ParseArguments
        // before options are applied.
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

// Accepts both cases and returns -1 for any other character, which the caller must test before
// computing with the result.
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
        // Exactly seven characters are required, which also keeps the indexes below in range: the
        // highest is 2 + 2 * 2 = 6.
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
            // For "#1A2b3C" the first pair is 1 and 10, giving 1 * 16 + 10 = 26; the others give
            // 43 and 60.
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
    // Two opposite corners may be given in either order. "30,40,10,20" becomes left 10, top 20,
    // right 30, bottom 40, so users of the range can rely on left <= right and top <= bottom.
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
    // Points into the static table, so it stays valid for the whole run. It is not null once
    // ReadOption has succeeded.
    const OptionSpec* spec;
    std::string name;  // as given
    // Empty when no value was given, which differs from an empty string: "--quiet=" has a value
    // and is refused, "--quiet" has none.
    std::optional<std::string> value;
};

// The checks that need every picture named: how many, and standard input once.
std::string CheckPictures(const Options& options) {
    const std::size_t count = options.pictures.size();
    // The list itself counts as one use of standard input, so "--files-from -" together with a
    // picture "-" gives 2 and is refused.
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

// True when --help or -h comes before any "--": it wins over anything else on the line.
bool AsksForHelp(int argc, const char* const* argv) {
    // Scans the raw arguments before anything is sorted. So --help wins even where it would be an
    // option's value, as in "-o --help", while after "--" it is an ordinary picture name.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            return true;
        }
    }
    return false;
}

// The arguments sorted into the words (the command and the pictures) and the options.
struct CommandLine {
    // Kept in the order given, duplicates included; ApplyOptions finds those later.
    std::vector<GivenOption> options;
    std::vector<std::string> words;
    bool commandPossible = true;  // the first word came before "--"
    bool version = false;
};

// Reads the option at argv[i] into option, taking its value from the next argument where it
// needs one (i then moves on to it). Returns a message when the option is unknown or its value
// is missing or not wanted.
std::string ReadOption(int argc, const char* const* argv, int& i, GivenOption& option) {
    const std::string arg = argv[i];
    option = GivenOption{nullptr, arg, std::nullopt};
    // Reading arg[1] relies on SortArguments, which passes on only arguments of at least two
    // characters that start with '-'.
    if (arg[1] == '-') {
        // Splits at the first '=', so a value may contain more of them: "--output=a=b.png" gives
        // the value "a=b.png".
        if (const std::size_t eq = arg.find('='); eq != arg.npos) {
            option.name = arg.substr(0, eq);
            option.value = arg.substr(eq + 1);
        }
    } else if (arg.size() > 2) {
        // A short option's value may be joined to it: -j4, -oout.png.
        const OptionSpec* spec = FindOption(arg.substr(0, 2));
        // Only options that require a value are split. "-qx" stays whole and is reported as
        // unknown, so short flags cannot be run together.
        if (spec != nullptr && spec->value == Value::Required) {
            option.name = arg.substr(0, 2);
            option.value = arg.substr(2);
        }
    }
    option.spec = FindOption(option.name);
    if (option.spec == nullptr) {
        return "unknown option " + Quote(option.name);
    }
    // Tests whether a value is present, not whether it has any text. Options with an optional
    // value pass both this check and the next one.
    if (option.spec->value == Value::None && option.value) {
        return option.name + " takes no value";
    }
    if (option.spec->value == Value::Required && !option.value) {
        if (i + 1 >= argc) {
            return option.name + " needs a value";
        }
        // Takes the next argument whatever it looks like, so "--offset -5,12" and "-o -" work, and
        // even "--" can be a value. Since i belongs to the caller's loop, advancing it keeps the
        // value from being sorted as a word too.
        option.value = argv[++i];
    }
    return {};
}

// Sorts argv[1..argc-1] into line; returns a message at the first option that is wrong.
std::string SortArguments(int argc, const char* const* argv, CommandLine& line) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A lone "-" is a word because it names standard input as a picture, and an empty argument
        // is one as well. Once "--" has been seen everything is a word, a second "--" included.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            if (line.words.empty()) {
                // Decided by the first word alone. In "-- search b.png" the word search is
                // therefore a picture, not the command.
                line.commandPossible = !optionsEnded;
            }
            line.words.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--version") {
            // Only noted here. ParseArguments judges it after sorting, so an unknown option on the
            // same line is reported first.
            line.version = true;
        } else {
            GivenOption option;
            if (std::string message = ReadOption(argc, argv, i, option); !message.empty()) {
                return message;
            }
            line.options.push_back(std::move(option));
        }
    }
    return {};
}

// The command, when the first word names one before any "--", and the pictures: the rest.
void TakeCommandAndPictures(const CommandLine& line, Options& options) {
    const std::vector<std::string>& words = line.words;
    std::size_t firstPicture = 0;
    // Only the first word can be a command: "a.png search b.png" joins three pictures. Without a
    // command word, options.command keeps its default, Join, and all words are pictures.
    if (line.commandPossible && !words.empty() && (words[0] == "search" || words[0] == "compose")) {
        options.command = words[0] == "search" ? Command::Search : Command::Compose;
        firstPicture = 1;
    }
    options.pictures.assign(words.begin() + static_cast<std::ptrdiff_t>(firstPicture), words.end());
}

// Stores every option given in options, each once and only for a command it applies to.
std::string ApplyOptions(const std::vector<GivenOption>& given, Options& options) {
    // Holds table rows rather than names, so "-j 2 --threads 4" counts as the same option given
    // twice.
    std::set<const OptionSpec*> seen;
    for (const GivenOption& option : given) {
        // Must come before the value is stored, because apply functions do not themselves check
        // that the option suits the command.
        if ((option.spec->applies & CommandMask(options.command)) == 0) {
            return option.name + " does not apply to " + CommandName(options.command);
        }
        if (!seen.insert(option.spec).second) {
            return option.name + " is given more than once";
        }
        if (std::string message =
                option.spec->apply(option.name, option.value.value_or(""), options);
            !message.empty()) {
            return message;
        }
    }
    return {};
}

// The checks of the options taken together, once each is stored.
std::string CheckCombination(const Options& options) {
    // With a list the number of pictures is still unknown, and parsing opens no files, so
    // CheckPictures is left to AddListedPictures.
    if (options.filesFrom.empty()) {
        if (options.nulSeparated) {
            return "-0 applies to the list of --files-from";
        }
        if (std::string message = CheckPictures(options); !message.empty()) {
            return message;
        }
    }
    if (options.command == Command::Compose && !options.offsetX) {
        return "compose needs --offset X,Y";
    }
    // A search is exempt: the table refuses -o for it, so its output stays empty and the checks of
    // the output name below pass it by.
    if (options.command != Command::Search && options.output.empty()) {
        return std::string(options.command == Command::Compose ? "compose" : "joining") +
               " needs -o OUT.png";
    }
    const bool toStdout = options.output == kStandardStream;
    // The name's ending matters only when nothing else settles the format: --format overrides it,
    // and "-" has a default of its own.
    if (!options.output.empty() && !toStdout && !options.format &&
        FormatForName(options.output) == ImageFormat::Unknown) {
        return "-o expects a name ending in .png or .bmp (or - for standard output), or "
               "--format, not " +
               Quote(options.output);
    }
    // Two kinds of text, or text and picture bytes, cannot share one stream. A search can have
    // neither --report nor -o, so its JSON may always go to standard output.
    if (options.report.json && options.report.jsonFile.empty()) {
        if (options.report.text) {
            return "--report and --json cannot be given together on standard output; give the "
                   "JSON a file with --json=FILE";
        }
        if (toStdout) {
            return "with -o - the picture takes standard output; give the JSON a file with "
                   "--json=FILE";
        }
    }
    // Placed after the check of the name's ending, so OutputFormat has a known format to answer
    // with here.
    if (options.render.alpha && OutputFormat(options) != ImageFormat::Png) {
        return "--alpha needs a PNG output (a name ending in .png, or --format png)";
    }
    return {};
}

// The message must not be empty, since ParseResult::ok takes an empty error for success. The
// options keep their defaults.
ParseResult Fail(std::string message) {
    ParseResult result;
    result.error = std::move(message);
    return result;
}

}  // namespace

std::optional<std::int64_t> ParseInteger(const std::string& text, std::int64_t low,
                                         std::int64_t high) {
    // The longest 64-bit value, -9223372036854775808, has exactly 20 characters. Longer text is
    // refused outright, even if it is only padded with zeros.
    if (text.empty() || text.size() > 20) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars skips no spaces, accepts no '+' and ignores the locale, which gives the strict
    // syntax wanted here.
    const auto [end, ec] = std::from_chars(first, last, value);
    // Overflow and a missing digit show up in ec. For "12x" the conversion succeeds but stops at
    // the x, so end != last refuses it.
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
        // For "10,20" the first pass finds the comma at 2 and reads "10", then start becomes 3.
        // The second finds none, reads "20" and leaves the loop.
        const std::size_t comma = text.find(',', start);
        const std::string field =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const auto value = ParseInteger(field, low, high);
        // An empty field fails in ParseInteger, so "1,,2" and a trailing comma as in "1,2," are
        // refused.
        if (!value) {
            return std::nullopt;
        }
        values.push_back(*value);
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    // The count is compared only at the end, so too few and too many fields are refused alike.
    // Callers can then index up to count - 1 without a check.
    if (values.size() != count) {
        return std::nullopt;
    }
    return values;
}

ParseResult ParseArguments(int argc, const char* const* argv) {
    if (AsksForHelp(argc, argv)) {
        ParseResult help;
        help.options.command = Command::Help;
        return help;
    }
    CommandLine line;
    if (std::string message = SortArguments(argc, argv, line); !message.empty()) {
        return Fail(message);
    }
    if (line.version) {
        // The program name and --version make 2, so this refuses every other argument, including a
        // repeated --version.
        if (argc != 2) {
            return Fail("--version takes no other arguments");
        }
        ParseResult result;
        result.options.command = Command::Version;
        return result;
    }
    Options options;
    // Has to precede ApplyOptions, which needs the final command for its mask and for --top.
    TakeCommandAndPictures(line, options);
    if (std::string message = ApplyOptions(line.options, options); !message.empty()) {
        return Fail(message);
    }
    if (std::string message = CheckCombination(options); !message.empty()) {
        return Fail(message);
    }
    return {std::move(options), {}};
}

ImageFormat OutputFormat(const Options& options) {
    // An explicit format beats the name's ending: "-o x.bmp --format png" writes a PNG under that
    // name.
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
        // The last name need not be ended; it then runs to the end of the text.
        std::size_t stop = text.find(end, start);
        if (stop == std::string::npos) {
            stop = text.size();
        }
        if (stop > start) {
            names.push_back(text.substr(start, stop - start));
        }
        // Steps over the separator. After an unended last name start is size + 1, which ends the
        // loop just as size does. In "a.png\n\nb.png" start goes 0, 6, 7, 13, and the empty name
        // at 6 is skipped.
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
    // The parameter in is used only for "-". Binary mode hands the bytes over unchanged on every
    // platform.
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
    // fread returns 0 both at the end of the file and on an error, so only ferror can tell a
    // complete list from a broken one.
    const bool failed = std::ferror(fp) != 0;
    // Saved at once, because fclose may change errno before the message is built.
    const int error = errno;
    // Only a file opened here is closed; the stream passed as in stays with the caller.
    if (!fromStdin) {
        std::fclose(fp);
    }
    if (failed) {
        return "--files-from: cannot read " + where + ": " + std::strerror(error);
    }
    // A file name cannot contain NUL, so one found in a newline list means the wrong separator was
    // assumed.
    if (!options.nulSeparated && text.find('\0') != std::string::npos) {
        return "--files-from: " + where + " holds a NUL byte; give -0 for a NUL-separated list";
    }
    const std::vector<std::string> names = SplitNameList(text, options.nulSeparated);
    // Listed pictures follow those from the command line, in list order. With one of each, the
    // command line's is therefore picture 1.
    options.pictures.insert(options.pictures.end(), names.begin(), names.end());
    // Makes up for the check that CheckCombination left out, now that all the names are known.
    if (std::string message = CheckPictures(options); !message.empty()) {
        return names.empty() ? message + "; the list in " + where + " names none" : message;
    }
    return {};
}
