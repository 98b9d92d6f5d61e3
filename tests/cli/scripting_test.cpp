// twinseam-join in scripts: inputs never overwritten, standard output that fails, JSON that
// always parses, lists of pictures, the output format, partial joins and the progress line.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli_runner.h"
#include "cli/stream_runner.h"

namespace twinseam_cli_test {
namespace {

using twinseam_test::Crop;
using twinseam_test::DistinctPicture;
using twinseam_test::MakePicture;

// The search is case-sensitive and for plain text, so the expected wording in the cases has to
// match the program's messages letter for letter. An empty part would be found in any text.
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Three crops of a scene of distinct pixels, the top, the middle and the bottom: the middle
// lies at 0,15 in the top's coordinates.
class ScriptingTest : public CliTest {
protected:
    // scene_ is initialised with the fixture, so it is ready to be cropped here. The crops cover
    // rows 0-24, 15-49 and 40-59 of the 60: neighbours share ten rows, while top and bottom share
    // none, so only the middle picture can link them.
    void SetUp() override {
        CliTest::SetUp();
        top_ = Write("top.bmp", Crop(scene_, 0, 0, 30, 25));
        middle_ = Write("middle.bmp", Crop(scene_, 0, 15, 30, 35));
        bottom_ = Write("bottom.bmp", Crop(scene_, 0, 40, 30, 20));
    }

    // args with {top}, {middle}, {bottom} and {dir} replaced.
    std::vector<std::string> Expand(const std::vector<std::string>& args) const {
        // The paths exist only once SetUp has run, which is why the static case tables hold
        // placeholders and each test expands them itself.
        const std::map<std::string, std::string> names = {{"{top}", top_},
                                                          {"{middle}", middle_},
                                                          {"{bottom}", bottom_},
                                                          {"{dir}", dir_.path().string()}};
        std::vector<std::string> out;
        // Each argument is copied, so the shared case table stays as it was.
        for (std::string arg : args) {
            for (const auto& [key, value] : names) {
                // A placeholder may sit inside a longer argument: "--json={top}" keeps its prefix
                // and gets the path after it. Only the first occurrence of each name in an
                // argument is replaced, so a case must not use the same one twice in one argument.
                if (const std::size_t at = arg.find(key); at != std::string::npos) {
                    arg.replace(at, key.size(), value);
                }
            }
            out.push_back(arg);
        }
        return out;
    }

    const Picture scene_ = DistinctPicture(30, 60);
    std::string top_, middle_, bottom_;
};

// ---- An output that is one of the inputs

struct SameFileCase {
    const char* name;
    const char* link;  // "hard", "symbolic" or "" for none: the file made beside top.bmp
    std::vector<std::string> args;
    // When set, top.bmp is opened as standard input, so the clash with the output exists although
    // the input is given only as "-".
    bool stdinFromTop;
};

// GoogleTest finds PrintTo through the namespace of its argument and uses it to label a failing
// case; without it the struct would be shown as raw bytes.
void PrintTo(const SameFileCase& c, std::ostream* os) {
    *os << c.name;
}

// Each row reaches one file by two routes. Comparing the argument strings would catch the first
// row but not "{dir}/./top.bmp", the links or standard input.
const SameFileCase kSameFileCases[] = {
    {"the same name", "", {"{top}", "{middle}", "-o", "{top}"}, false},
    {"another spelling of it", "", {"{top}", "{middle}", "-o", "{dir}/./top.bmp"}, false},
    {"a hard link to it", "hard", {"{top}", "{middle}", "-o", "{dir}/link.bmp"}, false},
    {"a symbolic link to it", "symbolic", {"{middle}", "{top}", "-o", "{dir}/link.bmp"}, false},
    {"the picture on standard input", "", {"-", "{middle}", "-o", "{top}"}, true},
    {"the JSON file", "", {"{top}", "{middle}", "-o", "{dir}/out.png", "--json={top}"}, false},
    {"compose", "", {"compose", "{top}", "{middle}", "--offset", "0,15", "-o", "{middle}"}, false},
    {"the list of pictures", "", {"--files-from", "{dir}/list.bmp", "-o", "{dir}/list.bmp"}, false},
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one that ScriptingTest already has.
class SameFileTest : public ScriptingTest, public ::testing::WithParamInterface<SameFileCase> {};

TEST_P(SameFileTest, IsRefusedBeforeAnythingIsReadOrWritten) {
    const SameFileCase& c = GetParam();
    const std::string link = dir_.File("link.bmp");
    if (std::string(c.link) == "hard") {
        // The leading :: is needed because the local string named link hides the system call.
        ASSERT_EQ(::link(top_.c_str(), link.c_str()), 0);
    } else if (std::string(c.link) == "symbolic") {
        ASSERT_EQ(symlink(top_.c_str(), link.c_str()), 0);
    }
    // The list is written in every case, used or not, so that the comparisons below are the same
    // for all of them. Its two entries, a and b, name no pictures that the test creates.
    twinseam_test::WriteFileBytes(dir_.File("list.bmp"),
                                  {std::uint8_t('a'), std::uint8_t('\n'), std::uint8_t('b')});
    const auto topBefore = twinseam_test::ReadFileBytes(top_);
    const auto middleBefore = twinseam_test::ReadFileBytes(middle_);
    const auto listBefore = twinseam_test::ReadFileBytes(dir_.File("list.bmp"));
    // Taken after the link and the list are made, so that any difference at the end comes from the
    // run itself.
    const auto listing = FolderListing(dir_.path());

    const RunResult r = RunJoin(Expand(c.args), 0, c.stdinFromTop ? top_ : "");
    EXPECT_EQ(r.exitCode, 2) << r;
    EXPECT_TRUE(Contains(r.err, "is the same file as")) << r;
    // Either wording passes, and the check does not tie one of them to a particular case.
    EXPECT_TRUE(Contains(r.err, "nothing was read or written") || Contains(r.err, "JSON")) << r;
    EXPECT_EQ(twinseam_test::ReadFileBytes(top_), topBefore);
    EXPECT_EQ(twinseam_test::ReadFileBytes(middle_), middleBefore);
    EXPECT_EQ(twinseam_test::ReadFileBytes(dir_.File("list.bmp")), listBefore);
    // The byte comparisons cover only files that existed before. The listing also catches a new
    // one, such as out.png in the JSON case, where the picture has a free name and only the JSON
    // clashes.
    EXPECT_EQ(FolderListing(dir_.path()), listing);
}

// A TEST_P body runs only through an instantiation like this one, once for each row of the table
// and with a new fixture, so a row cannot see files left by another.
INSTANTIATE_TEST_SUITE_P(Table, SameFileTest, ::testing::ValuesIn(kSameFileCases));

// The first command has two errors, a missing picture and a missing output folder. Hearing about
// the folder and not about none.bmp shows which check comes first. In the second command only the
// folder for the JSON is missing.
TEST_F(ScriptingTest, AMissingFolderIsNamedBeforeAnyPictureIsRead) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"{dir}/none.bmp", "{middle}", "-o", "{dir}/gone/out.png"},
          std::vector<std::string>{"{top}", "{middle}", "-o", "{dir}/out.png",
                                   "--json={dir}/gone/out.json"}}) {
        const RunResult r = RunJoin(Expand(args));
        EXPECT_EQ(r.exitCode, 2) << r;
        EXPECT_TRUE(Contains(r.err, "the folder '" + dir_.File("gone") + "' does not exist")) << r;
        EXPECT_FALSE(Contains(r.err, "none.bmp")) << r;
    }
    // Only the second command names this path. Its pictures and its picture output are valid, so a
    // file here would mean that the join was written before the JSON folder was checked.
    EXPECT_FALSE(std::filesystem::exists(dir_.File("out.png")));
}

// ---- Standard output that cannot be written

struct StdoutCase {
    const char* name;
    std::vector<std::string> args;
    Stdout kind;
    const char* reason;  // part of the message
};

// Names such as "offsets" repeat for several kinds of output, so the kind is needed to tell the
// cases apart.
void PrintTo(const StdoutCase& c, std::ostream* os) {
    *os << c.name << " into " << Describe(c.kind);
}

// The same few commands are paired with different failures, because offsets, pictures, JSON, the
// report, the version and the help each have to notice that their output was lost.
const StdoutCase kStdoutCases[] = {
    {"offsets", {"search", "{top}", "{middle}"}, Stdout::Closed, "standard output is closed"},
    {"offsets", {"search", "{top}", "{middle}"}, Stdout::Full, "no space left on device"},
    {"offsets", {"search", "{top}", "{middle}"}, Stdout::ClosedPipe, "closed the pipe"},
    {"picture", {"{top}", "{middle}", "-o", "-"}, Stdout::Closed, "standard output is closed"},
    {"picture", {"{top}", "{middle}", "-o", "-"}, Stdout::Full, "no space left on device"},
    {"picture", {"{top}", "{middle}", "-o", "-"}, Stdout::ClosedPipe, "closed the pipe"},
    {"BMP picture",
     {"{top}", "{middle}", "-o", "-", "--format", "bmp"},
     Stdout::ClosedPipe,
     "closed the pipe"},
    {"JSON",
     {"{top}", "{middle}", "-o", "{dir}/out.png", "--json"},
     Stdout::Full,
     "cannot write the JSON to standard output: no space left on device"},
    {"report",
     {"{top}", "{middle}", "-o", "{dir}/out.png", "--report"},
     Stdout::ClosedPipe,
     "cannot write the report to standard output"},
    {"version", {"--version"}, Stdout::Full, "no space left on device"},
    {"version", {"--version"}, Stdout::Closed, "standard output is closed"},
    {"help", {"--help"}, Stdout::ClosedPipe, "closed the pipe"},
};

class StdoutTest : public ScriptingTest, public ::testing::WithParamInterface<StdoutCase> {};

// RunWithStdout puts SIGPIPE back to its default action, and Wait sets the exit code only after a
// normal exit. Exit 2 therefore also shows that the program outlived the closed pipe. Only
// standard error is captured, so r.out has nothing to check.
TEST_P(StdoutTest, ExitsTwoWithTheReason) {
    const StdoutCase& c = GetParam();
    const RunResult r = RunWithStdout(Expand(c.args), c.kind);
    EXPECT_EQ(r.exitCode, 2) << r;
    EXPECT_TRUE(Contains(r.err, c.reason)) << r;
}

INSTANTIATE_TEST_SUITE_P(Table, StdoutTest, ::testing::ValuesIn(kStdoutCases));

// ---- JSON

struct JsonNameCase {
    const char* name;
    std::string file;  // the picture's file name
    std::string json;  // how the JSON spells it
};

void PrintTo(const JsonNameCase& c, std::ostream* os) {
    *os << c.name;
}

const JsonNameCase kJsonNameCases[] = {
    {"UTF-8 as it is", "caf\xc3\xa9 \xe6\x97\xa5.bmp", "caf\xc3\xa9 \xe6\x97\xa5.bmp"},
    {"a Latin-1 byte", "caf\xe9.bmp", "caf\\udce9.bmp"},
    {"a byte that never starts UTF-8", "\xff.bmp", "\\udcff.bmp"},
    {"a sequence cut short", "\xc3(.bmp", "\\udcc3(.bmp"},
    {"an overlong slash", "\xe0\x80\xaf.bmp", "\\udce0\\udc80\\udcaf.bmp"},
    {"an encoded surrogate", "\xed\xa0\x80.bmp", "\\udced\\udca0\\udc80.bmp"},
    {"beyond U+10FFFF", "\xf4\x90\x80\x80.bmp", "\\udcf4\\udc90\\udc80\\udc80.bmp"},
    {"quotes, a backslash and a tab", "a\"b\\c\td.bmp", "a\\\"b\\\\c\\u0009d.bmp"},
};

// Whether text is well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF), checked apart from the program's own rule.
bool IsUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The high bits of the first byte give the length of the sequence. Zero marks a byte that
        // cannot start one: 0x80-0xbf, which only continue a sequence, and 0xf8-0xff.
        std::size_t n = c < 0x80         ? 1
                        : c >> 5 == 0x6  ? 2
                        : c >> 4 == 0xe  ? 3
                        : c >> 3 == 0x1e ? 4
                                         : 0;
        // The length is checked against the end of the text before the continuation bytes are
        // read, so a sequence cut off at the end is refused without reading past it.
        if (n == 0 || i + n > text.size()) {
            return false;
        }
        // The mask keeps the payload bits of the first byte: 0x1f for two bytes, 0x0f for three,
        // 0x07 for four. For c3 a9 that leaves 3, and the loop makes it 3 << 6 | 0x29 = 0xe9.
        std::uint32_t cp = n == 1 ? c : c & (0x7f >> n);
        for (std::size_t k = 1; k < n; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            // Continuation bytes have 10 as their top two bits, which is the range 0x80-0xbf.
            if (b >> 6 != 0x2) {
                return false;
            }
            cp = cp << 6 | (b & 0x3f);
        }
        // Indexed by sequence length: the smallest code point that needs that many bytes. The
        // bytes e0 80 af decode to 0x2f, below 0x800, and so are overlong; ed a0 80 gives 0xd800,
        // a surrogate; f4 90 80 80 gives 0x110000, past the last code point.
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) {
            return false;
        }
        i += n;
    }
    return true;
}

class JsonNameTest : public ScriptingTest, public ::testing::WithParamInterface<JsonNameCase> {};

TEST_P(JsonNameTest, IsEscapedSoThatTheJsonIsValidUtf8) {
    const JsonNameCase& c = GetParam();
    const std::string odd = dir_.File(c.file);
    // The copy has the pixels of top.bmp, so the join succeeds and the odd name is the only thing
    // under test.
    std::filesystem::copy_file(top_, odd);
    const RunResult r = RunJoin({odd, middle_, "-o", dir_.File("out.png"), "--json"});
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_TRUE(IsUtf8(r.out)) << r;
    // The folder is inserted without escaping, so this relies on a temporary path with no
    // characters that JSON has to escape.
    EXPECT_TRUE(Contains(r.out, "{\"file\": \"" + dir_.path().string() + "/" + c.json + "\"")) << r;
    // rfind with position 0 can match only at the very start, which makes it a test for a prefix.
    // The other rfind calls in these tests work the same way.
    EXPECT_EQ(r.out.rfind("{\"status\": \"joined\"", 0), 0u) << r;
    EXPECT_EQ(r.out.back(), '\n');
}

INSTANTIATE_TEST_SUITE_P(Table, JsonNameTest, ::testing::ValuesIn(kJsonNameCases));

TEST_F(ScriptingTest, JsonGoesToAFileAndStandardOutputKeepsOnlyThePicture) {
    const std::string json = dir_.File("join.json");
    // The picture takes standard output, so the JSON needs a file of its own. Its "output" entry
    // is expected to keep "-" as the file name and still give the size of the whole scene, 30 x
    // 60.
    const RunResult r = RunJoin({top_, bottom_, middle_, "-o", "-", "--json=" + json});
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_EQ(r.out.rfind("\x89PNG", 0), 0u);
    EXPECT_EQ(r.err, "");
    const std::string text = ReadText(json);
    EXPECT_EQ(text.rfind("{\"status\": \"joined\", \"output\": {\"file\": \"-\", \"width\": 30, "
                         "\"height\": 60}",
                         0),
              0u)
        << text;

    // Without a file, the JSON would share a stream with the picture or the messages.
    const RunResult refused = RunJoin({top_, middle_, "-o", "-", "--json"});
    EXPECT_EQ(refused.exitCode, 2) << refused;
    EXPECT_TRUE(Contains(refused.err, "--json=FILE")) << refused;
}

TEST_F(ScriptingTest, SearchJsonListsTheHitsWithTheirEvidence) {
    const RunResult inOrder = RunJoin({"search", top_, middle_, "--json"});
    EXPECT_EQ(inOrder.exitCode, 0) << inOrder;
    // The hit is the position of the second picture in the coordinates of the first, the same 0,15
    // at which SetUp cut the middle crop.
    EXPECT_EQ(inOrder.out,
              "{\"hits\": [{\"x\": 0, \"y\": 15, \"evidence\": 270}], "
              "\"complete\": true}\n");
    // With a single hit there is nothing to reorder, so the ranked search has to print the same
    // text.
    const RunResult ranked = RunJoin({"search", "--ranked", top_, middle_, "--json"});
    EXPECT_EQ(ranked.out, inOrder.out) << ranked;

    // A flat pair agrees everywhere: the list is cut at --max-hits, and says so.
    const std::string flat1 = Write("flat1.bmp", MakePicture(4, 3, 0));
    // A 3 x 2 picture overlaps a 4 x 3 one at x from -2 to 3 and y from -1 to 2, which is 24
    // offsets. The two that are kept are the first ones going along the top row, and a list cut
    // short still counts as success.
    const std::string flat2 = Write("flat2.bmp", MakePicture(3, 2, 0));
    const std::string json = dir_.File("hits.json");
    const RunResult cut =
        RunJoin({"search", flat1, flat2, "--max-hits", "2", "--json=" + json, "--quiet"});
    EXPECT_EQ(cut.exitCode, 0) << cut;
    EXPECT_EQ(cut.out, "");
    EXPECT_EQ(ReadText(json),
              "{\"hits\": [{\"x\": -2, \"y\": -1, \"evidence\": 0}, "
              "{\"x\": -1, \"y\": -1, \"evidence\": 0}], \"complete\": false}\n");
}

// ---- Options that scripts look for

struct InvocationCase {
    const char* name;
    std::vector<std::string> args;
    const char* out;  // the whole of standard output
};

void PrintTo(const InvocationCase& c, std::ostream* os) {
    *os << c.name;
}

// Each row is the same search with its options written another way, so the expected answer stays 0
// 15 throughout.
const InvocationCase kInvocations[] = {
    {"--quiet before the command word", {"--quiet", "search", "{top}", "{middle}"}, "0 15\n"},
    {"options after the command word",
     {"search", "--max-hits", "5", "{top}", "-q", "{middle}"},
     "0 15\n"},
    {"-j with its value joined", {"search", "-j1", "{top}", "{middle}"}, "0 15\n"},
    {"--threads", {"search", "{top}", "{middle}", "--threads=3"}, "0 15\n"},
    {"a picture after --", {"search", "{top}", "--", "{middle}"}, "0 15\n"},
    {"a colour as #RRGGBB",
     {"search", "{top}", "{middle}", "--exclude-color", "#0a0B0c"},
     "0 15\n"},
};

class InvocationTest : public ScriptingTest,
                       public ::testing::WithParamInterface<InvocationCase> {};

TEST_P(InvocationTest, Works) {
    const InvocationCase& c = GetParam();
    const RunResult r = RunJoin(Expand(c.args));
    EXPECT_EQ(r.exitCode, 0) << r;
    // The whole output is compared, so any extra line on standard output would fail the case too.
    EXPECT_EQ(r.out, c.out) << r;
}

INSTANTIATE_TEST_SUITE_P(Table, InvocationTest, ::testing::ValuesIn(kInvocations));

// #10a0Ff is 16,160,255, and the mixed case checks that either case of hex digit is read. At 5,40
// the second picture starts below the 25 rows of the first, which leaves uncovered areas for the
// background besides the margin.
TEST_F(ScriptingTest, HexAndDecimalColoursDrawTheSame) {
    const std::string hex = dir_.File("hex.bmp");
    const std::string dec = dir_.File("dec.bmp");
    for (const auto& [out, colour] : {std::pair{hex, "#10a0Ff"}, std::pair{dec, "16,160,255"}}) {
        const RunResult r = RunJoin({"compose", top_, middle_, "--offset", "5,40", "-o", out,
                                     "--background", colour, "--margin", "2"});
        ASSERT_EQ(r.exitCode, 0) << r;
    }
    EXPECT_EQ(twinseam_test::ReadFileBytes(hex), twinseam_test::ReadFileBytes(dec));
    // Equal files could share the same wrong colour, so one pixel is checked against the real
    // value. The corner lies in the margin, where neither picture can cover it.
    EXPECT_EQ(twinseam_test::PixelAt(ReadPicture(hex), 0, 0), PackColor(16, 160, 255));
}

struct ListCase {
    const char* name;
    std::string list;  // {top}, {middle}, {bottom} stand for the pictures
    bool nul;
    bool onStdin;
};

void PrintTo(const ListCase& c, std::ostream* os) {
    *os << c.name;
}

// The lengths are given because a string built from a plain literal would end at its first NUL.
// The placeholders take 8, 5 and 8 characters, and three separators make 24; the last row drops
// the final separator and has 23.
const ListCase kListCases[] = {
    {"one a line", "{bottom}\n{top}\n{middle}\n", false, false},
    {"no newline at the end, empty lines", "\n{bottom}\n\n{top}\n{middle}", false, false},
    {"on standard input", "{bottom}\n{top}\n{middle}\n", false, true},
    {"NUL-separated", std::string("{bottom}\0{top}\0{middle}\0", 24), true, false},
    {"NUL-separated on standard input", std::string("{bottom}\0{top}\0{middle}", 23), true, true},
};

class FilesFromTest : public ScriptingTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(FilesFromTest, JoinsThePicturesListed) {
    const ListCase& c = GetParam();
    std::string list = c.list;
    for (const auto& [key, value] :
         {std::pair{std::string("{top}"), top_}, std::pair{std::string("{middle}"), middle_},
          std::pair{std::string("{bottom}"), bottom_}}) {
        // Every list has to contain all three placeholders: with one missing, find returns npos
        // and replace throws.
        list.replace(list.find(key), key.size(), value);
    }
    const std::string listPath = dir_.File("list");
    twinseam_test::WriteFileBytes(listPath, std::vector<std::uint8_t>(list.begin(), list.end()));
    // For standard input the same file is used, only opened as the program's input while "-"
    // stands in its place.
    std::vector<std::string> args = {"--files-from", c.onStdin ? "-" : listPath, "-o",
                                     dir_.File("out.bmp"), "--report"};
    if (c.nul) {
        args.push_back("-0");
    }
    const RunResult r = RunJoin(args, 0, c.onStdin ? listPath : "");
    ASSERT_EQ(r.exitCode, 0) << r;
    // The report follows the order of the list, not the order in the scene. The bottom picture is
    // placed first and yet reported at 0,40, because positions count from the top left of the
    // finished composite, where the top picture lies.
    EXPECT_EQ(r.out, bottom_ + ": 0,40 placed first\n" + middle_ +
                         ": 0,15 evidence 270 runner-up 0\n" + top_ +
                         ": 0,0 evidence 270 runner-up 0\n")
        << r;
    const Picture out = ReadPicture(dir_.File("out.bmp"));
    EXPECT_EQ(out.width, 30);
    EXPECT_EQ(out.height, 60);
}

INSTANTIATE_TEST_SUITE_P(Table, FilesFromTest, ::testing::ValuesIn(kListCases));

TEST_F(ScriptingTest, FormatChoosesTheOutputApartFromItsName) {
    // Standard output has no extension to go by, and ".picture" below names no known format, so in
    // both runs the format has to come from the option. The first bytes of the result show which
    // one was written.
    const RunResult bmp = RunJoin({top_, middle_, "-o", "-", "--format", "bmp"});
    ASSERT_EQ(bmp.exitCode, 0) << bmp;
    EXPECT_EQ(bmp.out.rfind("BM", 0), 0u);
    const RunResult png = RunJoin({top_, middle_, "-o", dir_.File("out.picture"), "--format=png"});
    ASSERT_EQ(png.exitCode, 0) << png;
    EXPECT_EQ(ReadText(dir_.File("out.picture")).rfind("\x89PNG", 0), 0u);
}

// Empty input is not a PNG or a BMP either, so the second check makes sure that the general
// message does not appear as well as the exact one.
TEST_F(ScriptingTest, AnEmptyStandardInputIsCalledEmpty) {
    const RunResult r = RunJoin({"-", top_, "-o", dir_.File("out.png")});
    EXPECT_EQ(r.exitCode, 2) << r;
    EXPECT_TRUE(Contains(r.err, "standard input is empty")) << r;
    EXPECT_FALSE(Contains(r.err, "not a PNG or BMP")) << r;
}

// ---- Refusals, and --keep-going

// Two groups that do not join each other: a strong pair of noise crops, and the three crops of
// the scene, which join more weakly; and a flat picture that joins nothing.
class KeepGoingTest : public ScriptingTest {
protected:
    void SetUp() override {
        ScriptingTest::SetUp();
        // The fixed seed gives the same noise on each run, so the strength of the join does not
        // vary.
        std::mt19937 rng(7);
        std::vector<COLORREF> palette;
        for (int k = 0; k < 64; ++k) {
            // The 64 colours are all distinct, since green alone differs for each k. The
            // components stay within a byte: red 200-207, green 0-189, blue 192-255.
            palette.push_back(PackColor(200 + k % 8, 3 * k, 255 - k));
        }
        const Picture noise = twinseam_test::RandomPicture(60, 60, palette, rng);
        // The noise crops share rows 5-54, which is 50 rows of 60 pixels against the ten rows of
        // 30 shared by neighbours in the scene. This makes the pair the stronger join although its
        // group is the smaller one.
        noise1_ = Write("noise1.bmp", Crop(noise, 0, 0, 60, 55));
        noise2_ = Write("noise2.bmp", Crop(noise, 0, 5, 60, 55));
        flat_ = Write("flat.bmp", MakePicture(20, 20, PackColor(1, 2, 3)));
    }

    std::string noise1_, noise2_, flat_;
};

// The flat picture is second on the command line, yet the message counts three pictures placed:
// the refusal comes only after everything that fits has been tried.
TEST_F(KeepGoingTest, ARefusalNamesThePictureAndHowManyArePlaced) {
    const RunResult r = RunJoin({top_, flat_, middle_, bottom_, "-o", dir_.File("out.png")});
    EXPECT_EQ(r.exitCode, 1) << r;
    const std::string line = flat_ + " fits nowhere onto the composite of the 3 pictures placed";
    EXPECT_TRUE(Contains(r.err, line)) << r;
    // The placed pictures are counted, not listed.
    EXPECT_FALSE(Contains(r.err, middle_)) << r;
    EXPECT_TRUE(Contains(r.err, "--keep-going")) << r;
    EXPECT_FALSE(std::filesystem::exists(dir_.File("out.png")));
}

TEST_F(KeepGoingTest, WritesTheLargestGroupAndListsTheRest) {
    const std::string out = dir_.File("out.bmp");
    const std::string json = dir_.File("out.json");
    // The noise pair joins most strongly, so placing starts there; the scene's three crops
    // are the larger group all the same.
    const RunResult r = RunJoin({noise1_, top_, flat_, middle_, noise2_, bottom_, "-o", out,
                                 "--keep-going", "--json=" + json});
    // Exit 3 sets a partial result apart from a full join, 0, and from a refusal that writes
    // nothing, 1.
    EXPECT_EQ(r.exitCode, 3) << r;
    const Picture written = ReadPicture(out);
    // The width tells which group was written: the scene is 30 wide, the noise pair would be 60.
    EXPECT_EQ(written.width, 30);
    EXPECT_EQ(written.height, 60);
    EXPECT_TRUE(Contains(r.err, flat_ + " fits nowhere onto the composite of the 3 pictures")) << r;
    EXPECT_TRUE(Contains(r.err, noise1_ + " is left out")) << r;
    EXPECT_TRUE(Contains(r.err, noise2_ + " is left out")) << r;
    EXPECT_TRUE(Contains(r.err, "wrote 3 of the 6 pictures to " + out)) << r;
    const std::string text = ReadText(json);
    EXPECT_EQ(text.rfind("{\"status\": \"partial\"", 0), 0u) << text;
    // The index is the position among the inputs, so noise1 is 0 and the flat picture 2. The
    // reasons differ too: the noise pair was left out as the smaller group, while the flat picture
    // fits nowhere.
    EXPECT_TRUE(Contains(text, "{\"file\": \"" + noise1_ +
                                   "\", \"index\": 0, \"reason\": \"left out\", "
                                   "\"candidates\": []}"))
        << text;
    EXPECT_TRUE(Contains(text, "\"index\": 2, \"reason\": \"fits nowhere\"")) << text;

    // When every picture is placed, --keep-going changes nothing.
    const RunResult whole = RunJoin({top_, middle_, bottom_, "-o", out, "--keep-going"});
    EXPECT_EQ(whole.exitCode, 0) << whole;
    EXPECT_EQ(whole.err, "");
}

// ---- The progress line

struct ProgressCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<const char*> steps;  // each shown, in this order
};

void PrintTo(const ProgressCase& c, std::ostream* os) {
    *os << c.name;
}

// Steps are matched as parts of the text, so some rows give only the start of a message and others
// also check its count, size or path.
const ProgressCase kProgressCases[] = {
    {"a join",
     {"{bottom}", "{top}", "{middle}", "-o", "{dir}/out.png"},
     {"reading pictures", "comparing pairs of pictures", "placing pictures: 1 of 3",
      "drawing the composite, 30 x 60 pixels", "writing {dir}/out.png"}},
    {"a join in order",
     {"{top}", "{middle}", "{bottom}", "--in-order", "-o", "-"},
     {"reading pictures", "placing pictures", "drawing the composite", "writing standard output"}},
    {"a search", {"search", "{top}", "{middle}"}, {"reading pictures", "searching rows"}},
    {"compose",
     {"compose", "{top}", "{middle}", "--offset", "0,15", "-o", "{dir}/out.bmp"},
     {"reading pictures", "drawing the composite", "writing"}},
};

class ProgressTest : public ScriptingTest, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(ProgressTest, ShowsEveryStepOnATerminalAndLeavesNothingBehind) {
    const ProgressCase& c = GetParam();
    // RunOnTerminal sets the progress delay to 0; joins this small could otherwise end before the
    // line is shown.
    const RunResult r = RunOnTerminal(Expand(c.args));
    ASSERT_EQ(r.exitCode, 0) << r;
    std::size_t at = 0;
    for (const char* step : c.steps) {
        const std::string expected = Expand({step})[0];
        // The search goes on from where the last step was found, so steps in the wrong order fail.
        // A missing step leaves the position alone, and the steps after it are still checked.
        const std::size_t found = r.err.find(expected, at);
        EXPECT_NE(found, std::string::npos) << expected << "\n" << r;
        at = found == std::string::npos ? at : found;
    }
    // The line is erased at the end, and nothing else was printed.
    EXPECT_EQ(r.err.substr(r.err.size() - 4), "\r\x1b[K") << r;
    EXPECT_FALSE(Contains(r.err, "\n")) << r;

    std::vector<std::string> quiet = Expand(c.args);
    quiet.push_back("--quiet");
    const RunResult silent = RunOnTerminal(quiet);
    EXPECT_EQ(silent.exitCode, 0) << silent;
    EXPECT_EQ(silent.err, "") << silent;

    // The same arguments without --quiet and without the pseudo-terminal: scripts that collect
    // standard error must not find progress text in it.
    const RunResult redirected = RunJoin(Expand(c.args));
    EXPECT_EQ(redirected.exitCode, 0) << redirected;
    EXPECT_EQ(redirected.err, "") << redirected;
}

INSTANTIATE_TEST_SUITE_P(Table, ProgressTest, ::testing::ValuesIn(kProgressCases));

}  // namespace
}  // namespace twinseam_cli_test
