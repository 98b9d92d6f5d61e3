// Paths handed out by the layer are the system's length (PATH_MAX) and are refused, never cut,
// when the caller's buffer is too small: a cut path names another file.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/framework.h"
#include "platform/window_object.h"

namespace twinseam_test {
namespace {

// Checks that paths come back whole or not at all, for dropped files and for the running
// executable. Both parts probe the edge where the buffer holds the text but not its closing NUL,
// and expect a zero result with an empty string there. Buffers start filled with 'x', so an empty
// string afterwards shows that the call wrote the NUL itself.
TEST(PathLimit, IsTheSystemsLimit) {
    EXPECT_EQ(MAX_PATH, PATH_MAX);
}

struct CopyCase {
    const char* name;
    int spare;  // buffer size minus the path's length; -1: no room for the NUL
    UINT result;
    bool copied;
};

void PrintTo(const CopyCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr UINT kLength = 300;

class DragQueryFileCopy : public ::testing::TestWithParam<CopyCase> {};

TEST_P(DragQueryFileCopy, CopiesWholeOrRefuses) {
    const CopyCase& c = GetParam();
    // The slash and 299 letters make exactly 300 characters, NUL not counted.
    const std::string path = "/" + std::string(kLength - 1, 'a');
    DropObject drop{{"/first.bmp", path}};
    std::vector<char> buffer(kLength + 2, 'x');
    // A spare of 1 gives 301, just enough for 300 characters and the NUL; a spare of 0 gives 300
    // and must be refused.
    const UINT size = static_cast<UINT>(static_cast<int>(kLength) + c.spare);
    EXPECT_EQ(DragQueryFileA(&drop, 1, buffer.data(), size), c.result);
    EXPECT_EQ(std::string(buffer.data()), c.copied ? path : "");
}

INSTANTIATE_TEST_SUITE_P(Buffers, DragQueryFileCopy,
                         ::testing::ValuesIn(std::vector<CopyCase>{
                             {"RoomForTheNul", 1, kLength, true},
                             {"RoomToSpare", 2, kLength, true},
                             {"OneByteShort", 0, 0, false},
                             {"TwoBytesShort", -1, 0, false},
                         }));

TEST(DragQueryFile, CountsFilesAndGivesLengthsWithoutABuffer) {
    DropObject drop{{"/a.bmp", "/" + std::string(kLength - 1, 'b')}};
    // The index 0xFFFFFFFF asks for the number of files instead of a path.
    EXPECT_EQ(DragQueryFileA(&drop, 0xFFFFFFFF, nullptr, 0), 2u);
    EXPECT_EQ(DragQueryFileA(&drop, 1, nullptr, 0), kLength);
    char buffer[8] = "x";
    // Two files have indices 0 and 1, so 2 is the first one out of range.
    EXPECT_EQ(DragQueryFileA(&drop, 2, buffer, sizeof buffer), 0u);
}

TEST(GetModuleFileName, GivesTheWholeExecutablePathOrNothing) {
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<char> buffer(MAX_PATH, 'x');
    EXPECT_EQ(GetModuleFileNameA(nullptr, buffer.data(), MAX_PATH), exe.size());
    EXPECT_EQ(std::string(buffer.data()), exe);

    // The length without the NUL, hence one byte too few.
    const DWORD tight = static_cast<DWORD>(exe.size());
    EXPECT_EQ(GetModuleFileNameA(nullptr, buffer.data(), tight), 0u);
    EXPECT_EQ(std::string(buffer.data()), "") << "a cut path is never handed out";
    EXPECT_EQ(GetModuleFileNameA(nullptr, buffer.data(), tight + 1), exe.size());
    EXPECT_EQ(std::string(buffer.data()), exe);
}

}  // namespace
}  // namespace twinseam_test
