// Shell completion for twinseam-join, and its --help and manual page: they name the same
// options, every line fits in 80 columns, and completion keeps names with spaces whole.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli_runner.h"

namespace twinseam_cli_test {
namespace {

// Checks the help text, the manual page and the three completion scripts by running real programs
// and reading what they print. DocumentationTest takes the options found in the help output as the
// standard and holds the page and the scripts to it. The completion tests fill a temporary folder
// with names, hand the words of one table row to bash, fish or zsh on its command line, and
// compare the captured lines with the row. A test that needs man or a shell looks it up with
// FindProgram first and is skipped when the lookup comes back empty.
std::string DataFile(const std::string& name) {
    return std::string(TWINSEAM_SOURCE_DIR) + "/data/" + name;
}

const std::string kBash = DataFile("bash-completion/twinseam-join");
const std::string kZsh = DataFile("zsh-completion/_twinseam-join");
const std::string kFish = DataFile("fish-completion/twinseam-join.fish");
const std::string kMan = DataFile("man/twinseam-join.1");

// The program of that name on PATH, or an empty string.
std::string FindProgram(const std::string& name) {
    // PATH may be unset, and building a stream from a null pointer is undefined, so two standard
    // folders stand in for it.
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    // Folders are tried from left to right and the first match wins, as when a shell looks up a
    // command.
    while (std::getline(folders, folder, ':')) {
        const std::string candidate = folder + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    // Callers take the empty string as "not installed" and skip their test instead of failing it.
    return {};
}

// Splits at newlines. A final newline adds no empty line, but an empty line in the middle is kept:
// "a\n\nb\n" gives "a", "" and "b". Empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

// Columns a line takes: its UTF-8 characters.
std::size_t Columns(const std::string& line) {
    // A UTF-8 continuation byte has the form 10xxxxxx, so masking it with 0xc0 leaves 0x80, and
    // such bytes are not counted. The two bytes c3 a9 of an accented e count once: c3 masks to c0
    // and is counted, a9 masks to 80 and is not.
    return static_cast<std::size_t>(std::count_if(line.begin(), line.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    }));
}

// The distinct long options named in text, without their values: "--json[=FILE]" gives "--json",
// because the match stops at the bracket. A set drops repeats, so texts that mention an option a
// different number of times still compare equal.
std::set<std::string> LongOptions(const std::string& text) {
    std::set<std::string> names;
    // The expression needs a name of its own: the iterator keeps a pointer to it for as long as it
    // runs.
    const std::regex option("--[a-z][a-z0-9-]*");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
         it != std::sregex_iterator(); ++it) {
        names.insert(it->str());
    }
    return names;
}

// The page's source with plain hyphens, so that "\-\-output" reads "--output" and LongOptions can
// find it. The tests search this text, not the raw file.
std::string ManSource() {
    // The page writes a hyphen as \-.
    return std::regex_replace(ReadText(kMan), std::regex(R"(\\-)"), "-");
}

// Adds nothing to CliTest but a suite name; the check that twinseam-join was built still runs
// before each test.
class DocumentationTest : public CliTest {};

TEST_F(DocumentationTest, HelpFitsIn80ColumnsAndListsEveryOptionWithItsShortName) {
    const RunResult help = RunJoin({"--help"});
    ASSERT_EQ(help.exitCode, 0) << help;
    for (const std::string& line : Lines(help.out)) {
        EXPECT_LE(Columns(line), 80u) << line;
    }
    for (const char* entry : {"  -o, --output OUT", "  -j, --threads N", "  -0, --null",
                              "  -q, --quiet", "  -h, --help", "  --format png|bmp",
                              "  --json[=FILE]", "  --files-from FILE", "  --keep-going"}) {
        // The newline in front pins the entry to the start of a line, so the short name, the long
        // name and the value must stand together in the options list and not just somewhere in the
        // prose.
        EXPECT_TRUE(help.out.find("\n" + std::string(entry)) != std::string::npos) << entry;
    }
}

TEST_F(DocumentationTest, ManualPageAndCompletionNameTheOptionsOfHelp) {
    const RunResult help = RunJoin({"--help"});
    const std::set<std::string> options = LongOptions(help.out);
    // Guards the comparisons below: if the help printed nothing, the set would be empty and the
    // loop over it would pass without checking anything.
    ASSERT_GE(options.size(), 25u);
    // Equality of the sets works both ways: an option missing from the page fails, and so does one
    // that the page names but the help does not.
    EXPECT_EQ(LongOptions(ManSource()), options);
    const std::string man = ManSource();
    for (const char* shortName : {"-o", "-j", "-0", "-q", "-h"}) {
        // Looks for the source line that sets both names of an option, such as .BR -o ", "
        // --output, in the form it has once ManSource has replaced the escaped hyphens.
        EXPECT_NE(man.find(".BR " + std::string(shortName) + " \", \" --"), std::string::npos)
            << shortName;
    }
    const std::string bash = ReadText(kBash);
    const std::string zsh = ReadText(kZsh);
    const std::string fish = ReadText(kFish);
    for (const std::string& option : options) {
        EXPECT_NE(bash.find(option), std::string::npos) << "bash: " << option;
        EXPECT_NE(zsh.find(option), std::string::npos) << "zsh: " << option;
        // A fish script declares a long option as -l and the name without its hyphens, so "--top"
        // is looked up as "-l top".
        EXPECT_NE(fish.find("-l " + option.substr(2)), std::string::npos) << "fish: " << option;
    }
}

TEST_F(DocumentationTest, ManualPageFitsIn80Columns) {
    const std::string man = FindProgram("man");
    if (man.empty()) {
        GTEST_SKIP() << "man is not installed";
    }
    // The child inherits this process's environment, so the width must be set before the run. It
    // is removed straight after, so that programs started by later tests do not see it.
    setenv("MANWIDTH", "80", 1);
    const RunResult page = RunProgram(man, {"-l", kMan});
    unsetenv("MANWIDTH");
    ASSERT_EQ(page.exitCode, 0) << page;
    // A page that came out empty or cut short would pass the width loop, so a minimum length is
    // required first.
    ASSERT_GT(Lines(page.out).size(), 100u);
    for (const std::string& line : Lines(page.out)) {
        EXPECT_LE(Columns(line), 80u) << line;
    }
}

// A folder of names with spaces, for completion to find.
class CompletionTest : public CliTest {
protected:
    void SetUp() override {
        // A fatal failure in the base returns from the base's SetUp but not from this one, so the
        // files below are still created; GoogleTest then leaves out the test body.
        CliTest::SetUp();
        // The names differ in the ways completion must tell apart: two pictures that share a
        // start, a text file that is not a picture, and a picture with an upper-case ending.
        for (const char* name : {"my pic.png", "my pic 2.bmp", "my notes.txt", "other.PNG"}) {
            std::ofstream(dir_.File(name)) << "x";
        }
        std::filesystem::create_directory(dir_.File("my shots"));
    }

    // Takes its argument by value, so the caller's list keeps its order. Repeats are kept, so a
    // name replied twice does not equal a row that lists it once.
    static std::vector<std::string> Sorted(std::vector<std::string> words) {
        std::sort(words.begin(), words.end());
        return words;
    }
};

struct CompletionCase {
    const char* name;
    std::vector<std::string> words;  // as the shell splits the line; the last is completed
    // In no set order, as both sides are sorted before they are compared.
    std::vector<std::string> replies;
};

// GoogleTest finds this by the type of its argument and labels a failing row with the name instead
// of a dump of the object's bytes.
void PrintTo(const CompletionCase& c, std::ostream* os) {
    *os << c.name;
}

// Words are given raw, with the backslash or open quote the user has typed so far, while replies
// are plain names. Bash splits a line at the equals sign by default, so "--top=l" arrives as the
// three words "--top", "=" and "l", and the reply is then just "last". The row with "--top=f" as
// one word expects the option in its reply.
const CompletionCase kBashCases[] = {
    {"a name with spaces", {"my"}, {"my pic 2.bmp", "my pic.png", "my shots"}},
    {"an escaped space", {"my\\ pic"}, {"my pic 2.bmp", "my pic.png"}},
    {"an open quote", {"'my pic 2"}, {"my pic 2.bmp"}},
    {"a double quote", {"\"my p"}, {"my pic 2.bmp", "my pic.png"}},
    {"upper-case endings", {"o"}, {"other.PNG"}},
    {"after -o", {"a.png", "-o", "my p"}, {"my pic 2.bmp", "my pic.png"}},
    {"after -o with --format, any name", {"--format", "png", "-o", "my n"}, {"my notes.txt"}},
    {"--top= split at the equals sign", {"--top", "=", ""}, {"first", "last"}},
    {"--top= with a start", {"--top", "=", "l"}, {"last"}},
    {"--top= as one word", {"--top=f"}, {"--top=first"}},
    {"--top as the next word", {"--top", ""}, {"first", "last"}},
    {"--top= for compose", {"compose", "a.png", "--top", "=", ""}, {"1", "2"}},
    {"--format=", {"--format", "=", ""}, {"bmp", "png"}},
    {"--json=FILE with a space", {"--json", "=", "my n"}, {"my notes.txt"}},
    {"--files-from with a space", {"--files-from", "my n"}, {"my notes.txt"}},
    {"a number takes no completion", {"--margin", ""}, {}},
    {"search's options after --quiet",
     {"--quiet", "search", "a.png", "--r"},
     {"--range1", "--range2", "--ranked"}},
    {"a join's options", {"a.png", "--k"}, {"--keep-frame", "--keep-going"}},
    {"the command word", {"s"}, {"search"}},
    {"no command word after a picture", {"a.png", "s"}, {}},
    {"the command word after an option's value", {"-j", "2", "c"}, {"compose"}},
};

class BashCompletionTest : public CompletionTest,
                           public ::testing::WithParamInterface<CompletionCase> {};

TEST_P(BashCompletionTest, RepliesWholeNames) {
    const std::string bash = FindProgram("bash");
    if (bash.empty()) {
        GTEST_SKIP() << "bash is not installed";
    }
    const CompletionCase& c = GetParam();
    // The word "bash" after the script becomes $0, so the script file is $1 and the folder $2.
    // After shift 2 the rest is the command line being completed. The words "--top", "=", "l" make
    // four with the program's name, so COMP_CWORD is 3, the index of the last one counted from 0.
    // The steps are chained with &&, so a failure in one of them shows in the exit code.
    std::vector<std::string> args = {
        "--norc",
        "--noprofile",
        "-c",
        "source \"$1\" && cd \"$2\" && shift 2 && COMP_WORDS=(\"$@\") && "
        "COMP_CWORD=$(($# - 1)) && _twinseam_join && printf '%s\\n' \"${COMPREPLY[@]}\"",
        "bash",
        kBash,
        dir_.path().string(),
        "twinseam-join"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    const RunResult r = RunProgram(bash, args);
    ASSERT_EQ(r.exitCode, 0) << r;
    std::vector<std::string> replies = Lines(r.out);
    // With an empty COMPREPLY, printf still applies its format once and prints an empty line.
    // Without this step a row that expects no replies would fail.
    replies.erase(std::remove(replies.begin(), replies.end(), ""), replies.end());
    EXPECT_EQ(Sorted(replies), Sorted(c.replies)) << r;
}

INSTANTIATE_TEST_SUITE_P(Table, BashCompletionTest, ::testing::ValuesIn(kBashCases));

// Unlike bash's, these replies mark a folder with a slash and give "--top=first" whole. In the
// second row the escaped space at the end rules out "my pic.png", which has a dot in that place.
const CompletionCase kFishCases[] = {
    {"a name with spaces", {"my"}, {"my pic 2.bmp", "my pic.png", "my shots/"}},
    {"an escaped space", {"my\\ pic\\ "}, {"my pic 2.bmp"}},
    {"--top=", {"--top="}, {"--top=first", "--top=last"}},
    {"--top for compose", {"compose", "--top", ""}, {"1", "2"}},
    {"--format", {"--format", ""}, {"bmp", "png"}},
    {"search's options",
     {"--quiet", "search", "a.png", "--ra"},
     {"--range1", "--range2", "--ranked"}},
    {"a join's options", {"a.png", "--ke"}, {"--keep-frame", "--keep-going"}},
};

class FishCompletionTest : public CompletionTest,
                           public ::testing::WithParamInterface<CompletionCase> {};

TEST_P(FishCompletionTest, RepliesWholeNames) {
    const std::string fish = FindProgram("fish");
    if (fish.empty()) {
        GTEST_SKIP() << "fish is not installed";
    }
    const CompletionCase& c = GetParam();
    std::string line = "twinseam-join";
    for (const std::string& word : c.words) {
        // An empty last word leaves a space at the end of the line, as in "twinseam-join --format
        // ", which tells fish to complete a new word and not the one before.
        line += " " + word;
    }
    // Fish prints a tab and a description after a candidate, which string replace cuts off. That
    // command reports failure when it changed nothing, hence the true after it; a failed source or
    // cd still skips the block and gives a nonzero exit code.
    const RunResult r =
        RunProgram(fish, {"--no-config", "-c",
                          "source $argv[1]; and cd $argv[2]; and begin; complete -C $argv[3] | "
                          "string replace -r '\\t.*' ''; true; end",
                          kFish, dir_.path().string(), line});
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_EQ(Sorted(Lines(r.out)), Sorted(c.replies)) << r;
}

INSTANTIATE_TEST_SUITE_P(Table, FishCompletionTest, ::testing::ValuesIn(kFishCases));

struct ZshCase {
    const char* name;
    std::vector<std::string> words;
    const char* offered;     // in what the completion hands to _arguments
    const char* notOffered;  // nor this
};

void PrintTo(const ZshCase& c, std::ostream* os) {
    *os << c.name;
}

// An option is matched with the bracket that opens its description, as in "--ranked[", so a longer
// name that starts the same way does not count. The ALT prefix comes from the test's own
// _alternative and shows which of the two functions was called.
const ZshCase kZshCases[] = {
    {"a join", {"a.png", ""}, "--keep-going[", "--ranked["},
    {"search after --quiet", {"--quiet", "search", ""}, "--ranked[", "--output="},
    {"compose's --top",
     {"compose", "--top", ""},
     "--top=[which picture lies on top]:picture:(1 2)",
     "(first last)"},
    {"a join's --top after a valued option", {"-j", "2", "a.png", ""}, "(first last)", "(1 2)"},
    {"the command word at first", {""}, "ALT commands:command:(search compose)", "--ranked["},
};

class ZshCompletionTest : public CompletionTest, public ::testing::WithParamInterface<ZshCase> {};

// Runs the completion with _arguments and _alternative standing in for zsh's own, printing
// what they are handed, so that the choice of command and options shows.
TEST_P(ZshCompletionTest, HandsTheCommandsOptionsToArguments) {
    const std::string zsh = FindProgram("zsh");
    if (zsh.empty()) {
        GTEST_SKIP() << "zsh is not installed";
    }
    // With -n zsh parses the file without running it, so a syntax error is reported apart from a
    // wrong choice of options.
    const RunResult syntax = RunProgram(zsh, {"-n", kZsh});
    ASSERT_EQ(syntax.exitCode, 0) << syntax;
    const ZshCase& c = GetParam();
    // The functions are defined before the file is sourced, because sourcing it runs the
    // completion. Zsh counts array elements from 1, so CURRENT is the number of words: "compose",
    // "--top" and "" make four with the program's name, and the fourth is completed. The option -f
    // keeps the user's startup files out.
    std::vector<std::string> args = {
        "-f", "-c",
        "file=$1; shift; words=(twinseam-join \"$@\"); CURRENT=${#words}; "
        "_arguments() { printf '%s\\n' \"$@\"; state=pictures; return 1 }; "
        "_alternative() { printf 'ALT %s\\n' \"$@\" }; source $file",
        "zsh", kZsh};
    args.insert(args.end(), c.words.begin(), c.words.end());
    const RunResult r = RunProgram(zsh, args);
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_NE(r.out.find(c.offered), std::string::npos) << r;
    EXPECT_EQ(r.out.find(c.notOffered), std::string::npos) << r;
}

INSTANTIATE_TEST_SUITE_P(Table, ZshCompletionTest, ::testing::ValuesIn(kZshCases));

}  // namespace
}  // namespace twinseam_cli_test
