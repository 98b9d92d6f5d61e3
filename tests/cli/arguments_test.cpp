// twinseam-join's command line: --help, --version, and arguments it refuses with a usage message.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli_runner.h"

namespace twinseam_cli_test {
namespace {

// Runs twinseam-join through RunJoin and checks the exit code, standard output and standard error
// it hands back. One test covers the two requests that succeed and print text. Everything refused
// is a row of one table: the row is passed to a parameterized test as its parameter, its words
// become the command line, and its complaint is looked for in the error text. No test here writes
// a picture, so names such as a.bmp are only words, and each expected message has to come from
// checking the arguments.
class ArgumentsTest : public CliTest {};

TEST_F(ArgumentsTest, VersionAndHelpGoToStdout) {
    const RunResult version = RunJoin({"--version"});
    EXPECT_EQ(version.exitCode, 0) << version;
    // The whole text is compared, line end included, so a new version number has to be entered
    // here too, and any extra output fails.
    EXPECT_EQ(version.out, "twinseam-join 0.5\n") << version;

    // --help wins over anything else on the line.
    const RunResult help = RunJoin({"search", "a.bmp", "--help", "--bogus"});
    // The same line without --help would have two faults that the table below expects to end in
    // exit code 2: a search with a single picture and an unknown option.
    EXPECT_EQ(help.exitCode, 0) << help;
    // Searching backwards from position 0 can match only at position 0, so this asks whether the
    // text starts with the usage line. Anything printed before it gives npos instead of 0.
    EXPECT_EQ(help.out.rfind("usage: twinseam-join", 0), 0u) << help;
    // The list mixes options with plain words such as "evidence" and "alpha 0". Each entry is
    // looked for as a substring anywhere in the help, so the order and layout of the help can
    // change freely.
    for (const char* option :
         {"--exclude-color", "--range1",  "--range2",     "--min-pixels", "--exclude-full",
          "--max-hits",      "--offset",  "--margin",     "--background", "--top",
          "--transparent",   "--ranked",  "--in-order",   "--report",     "--json",
          "--alpha",         "--quiet",   "evidence",     "alpha 0",      "--files-from",
          "--format",        "--threads", "--keep-going", "#RRGGBB"}) {
        // EXPECT lets the loop go on after a miss, so one run names every entry the help lacks.
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    EXPECT_EQ(help.err, "");
}

// The rows fill these fields by position, so a field added or moved here means changing the whole
// table with it.
struct BadArgumentsCase {
    const char* name;
    // One element is one argument and no shell splits or unquotes it, which lets a row hold an
    // empty word or " 12" with its space.
    std::vector<std::string> args;
    const char* complaint;  // part of the message
};

// GoogleTest finds this overload through the namespace of its argument, so it must stay in the
// same namespace as the struct. The row "max hits zero" prints as: max hits zero: 'search' 'a.bmp'
// 'b.bmp' '--max-hits' '0'.
void PrintTo(const BadArgumentsCase& c, std::ostream* os) {
    *os << c.name << ":";
    // The quotes make empty words and spaces visible. A row without arguments prints just its name
    // and the colon.
    for (const std::string& arg : c.args) {
        *os << " '" << arg << "'";
    }
}

// Some rows sit one step past a limit: 2147483648 is 2^31, one more than a signed 32-bit integer
// holds, and 256 is one more than a colour byte holds. Others pin how words are read: in "--json
// x.json" the second word is not taken as the option's value, so the complaint is the missing -o,
// and after "--" the word search counts as a picture.
const BadArgumentsCase kBadArguments[] = {
    {"nothing", {}, "at least two pictures"},
    {"one picture", {"a.bmp", "-o", "out.bmp"}, "at least two pictures"},
    {"join without output", {"a.bmp", "b.bmp"}, "-o"},
    {"search with one picture", {"search", "a.bmp"}, "exactly two"},
    {"search with three pictures", {"search", "a.bmp", "b.bmp", "c.bmp"}, "exactly two"},
    {"compose without offset", {"compose", "a.bmp", "b.bmp", "-o", "out.bmp"}, "--offset"},
    {"compose without output", {"compose", "a.bmp", "b.bmp", "--offset", "1,2"}, "-o"},
    {"unknown option", {"a.bmp", "b.bmp", "-o", "x.bmp", "--frobnicate"}, "--frobnicate"},
    {"value missing at the end", {"a.bmp", "b.bmp", "-o"}, "needs a value"},
    {"flag with a value", {"search", "a.bmp", "b.bmp", "--exclude-full=1"}, "takes no value"},
    {"given twice", {"search", "a.bmp", "b.bmp", "--max-hits", "2", "--max-hits", "3"}, "once"},
    {"output for search", {"search", "a.bmp", "b.bmp", "-o", "x.bmp"}, "does not apply"},
    {"render option for search", {"search", "a.bmp", "b.bmp", "--margin", "2"}, "does not apply"},
    {"match option for compose",
     {"compose", "a.bmp", "b.bmp", "--offset", "0,0", "-o", "x.bmp", "--min-pixels", "3"},
     "does not apply"},
    {"offset for a join", {"a.bmp", "b.bmp", "-o", "x.bmp", "--offset", "0,0"}, "does not apply"},
    {"range in a join of three",
     {"a.bmp", "b.bmp", "c.bmp", "-o", "x.bmp", "--range2", "0,0,1,1"},
     "two pictures only"},
    {"max hits zero", {"search", "a.bmp", "b.bmp", "--max-hits", "0"}, "--max-hits"},
    {"max hits negative", {"search", "a.bmp", "b.bmp", "--max-hits", "-4"}, "--max-hits"},
    {"max hits beyond 32 bits",
     {"search", "a.bmp", "b.bmp", "--max-hits", "2147483648"},
     "--max-hits"},
    {"trailing junk", {"search", "a.bmp", "b.bmp", "--max-hits", "12x"}, "--max-hits"},
    {"leading space", {"search", "a.bmp", "b.bmp", "--max-hits", " 12"}, "--max-hits"},
    {"plus sign", {"search", "a.bmp", "b.bmp", "--max-hits", "+12"}, "--max-hits"},
    {"empty value", {"search", "a.bmp", "b.bmp", "--max-hits="}, "--max-hits"},
    {"fraction", {"search", "a.bmp", "b.bmp", "--min-pixels", "1.5"}, "--min-pixels"},
    {"negative minimum", {"search", "a.bmp", "b.bmp", "--min-pixels", "-1"}, "--min-pixels"},
    {"colour component 256",
     {"search", "a.bmp", "b.bmp", "--exclude-color", "0,256,0"},
     "--exclude-color"},
    {"colour of two", {"search", "a.bmp", "b.bmp", "--exclude-color", "1,2"}, "--exclude-color"},
    {"colour of four",
     {"search", "a.bmp", "b.bmp", "--exclude-color", "1,2,3,4"},
     "--exclude-color"},
    {"colour with a gap",
     {"search", "a.bmp", "b.bmp", "--exclude-color", "1,,3"},
     "--exclude-color"},
    {"colour with a trailing comma",
     {"search", "a.bmp", "b.bmp", "--exclude-color", "1,2,3,"},
     "--exclude-color"},
    {"range of three", {"search", "a.bmp", "b.bmp", "--range1", "0,0,5"}, "--range1"},
    {"negative range", {"search", "a.bmp", "b.bmp", "--range2", "-1,0,5,5"}, "--range2"},
    {"margin 10000", {"a.bmp", "b.bmp", "-o", "x.bmp", "--margin", "10000"}, "--margin"},
    {"negative margin", {"a.bmp", "b.bmp", "-o", "x.bmp", "--margin", "-1"}, "--margin"},
    {"background of two", {"a.bmp", "b.bmp", "-o", "x.bmp", "--background", "0,0"}, "--background"},
    {"top 3", {"a.bmp", "b.bmp", "-o", "x.bmp", "--top", "3"}, "--top"},
    {"offset of one", {"compose", "a.bmp", "b.bmp", "-o", "x.bmp", "--offset", "5"}, "--offset"},
    {"offset far out",
     {"compose", "a.bmp", "b.bmp", "-o", "x.bmp", "--offset", "0,99999"},
     "--offset"},
    {"empty output name", {"a.bmp", "b.bmp", "-o", ""}, "-o"},
    {"output of another format", {"a.bmp", "b.bmp", "-o", "out.jpg"}, "ending in .png or .bmp"},
    {"output without an ending", {"a.bmp", "b.bmp", "-o", "out"}, "ending in .png or .bmp"},
    {"alpha in a BMP", {"a.bmp", "b.bmp", "-o", "out.bmp", "--alpha"}, "--alpha needs a PNG"},
    {"standard input twice", {"-", "b.bmp", "-", "-o", "out.png"}, "only once"},
    {"report and JSON", {"a.bmp", "b.bmp", "-o", "x.png", "--report", "--json"}, "together"},
    {"top of a join not first or last",
     {"a.bmp", "b.bmp", "-o", "x.png", "--top", "top"},
     "first or last"},
    {"top first for compose",
     {"compose", "a.bmp", "b.bmp", "--offset", "0,0", "-o", "x.png", "--top", "first"},
     "1 or 2"},
    {"max hits for a join", {"a.bmp", "b.bmp", "-o", "x.png", "--max-hits", "5"}, "does not apply"},
    {"ranked for a join", {"a.bmp", "b.bmp", "-o", "x.png", "--ranked"}, "does not apply"},
    {"in order for search", {"search", "a.bmp", "b.bmp", "--in-order"}, "does not apply"},
    {"words after --version", {"--version", "extra"}, "--version takes no other arguments"},
    {"--version among pictures", {"a.bmp", "--version"}, "--version takes no other arguments"},
    {"format of another kind", {"a.bmp", "b.bmp", "-o", "x", "--format", "jpg"}, "png or bmp"},
    {"alpha in a BMP by format",
     {"a.bmp", "b.bmp", "-o", "x.png", "--format=bmp", "--alpha"},
     "--alpha needs a PNG"},
    {"no threads", {"search", "a.bmp", "b.bmp", "-j", "0"}, "-j expects a whole number from 1"},
    {"threads joined to -j", {"search", "a.bmp", "b.bmp", "-jmany"}, "-j expects"},
    {"colour of five hex digits",
     {"search", "a.bmp", "b.bmp", "--exclude-color", "#12345"},
     "#RRGGBB"},
    {"colour not hex", {"a.bmp", "b.bmp", "-o", "x.png", "--background", "#12345g"}, "#RRGGBB"},
    {"-0 without a list", {"a.bmp", "b.bmp", "-o", "x.png", "-0"}, "--files-from"},
    {"list and picture on standard input", {"--files-from", "-", "-", "-o", "x.png"}, "only once"},
    {"keep going for a search", {"search", "a.bmp", "b.bmp", "--keep-going"}, "does not apply"},
    {"JSON beside the picture on standard output",
     {"a.bmp", "b.bmp", "-o", "-", "--json"},
     "--json=FILE"},
    {"JSON with a value as the next word", {"a.bmp", "b.bmp", "--json", "x.json"}, "needs -o"},
    {"a picture named search after --", {"--", "search", "a.bmp"}, "joining needs -o"},
    {"the command word after a picture", {"a.bmp", "search", "b.bmp"}, "joining needs -o"},
    {"a short option unknown", {"a.bmp", "b.bmp", "-o", "x.png", "-x"}, "unknown option '-x'"},
};

// CliTest is already a GoogleTest fixture, so only the parameter interface is added. TestWithParam
// would bring in a second Test base.
class BadArgumentsTest : public CliTest, public ::testing::WithParamInterface<BadArgumentsCase> {};

TEST_P(BadArgumentsTest, ExitsTwoWithUsageOnStderr) {
    const BadArgumentsCase& c = GetParam();
    const RunResult r = RunJoin(c.args);
    // Exit code 2 is kept apart from 1, which the joining tests expect when the arguments are fine
    // but the pictures do not join.
    EXPECT_EQ(r.exitCode, 2) << r;
    // This also holds for the row with "-o -", where standard output is named as the place for the
    // picture.
    EXPECT_EQ(r.out, "") << r;
    // Unlike the help test, this accepts the usage line at any position, because the complaint
    // shares standard error with it.
    EXPECT_NE(r.err.find("usage: twinseam-join"), std::string::npos) << r;
    EXPECT_NE(r.err.find(c.complaint), std::string::npos) << r;
}

// With no name generator given, the tests are numbered by row from 0, so a row inserted in the
// middle renumbers those after it. The row's own name shows up only through PrintTo.
INSTANTIATE_TEST_SUITE_P(Table, BadArgumentsTest, ::testing::ValuesIn(kBadArguments));

}  // namespace
}  // namespace twinseam_cli_test
