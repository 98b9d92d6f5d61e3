// The reader against the public BMP test suite: the 24-bit files read alike, every other file is
// refused for the right reason, and none crashes the reader.
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "core/bmp_reader.h"
#include "helpers/picture_fixtures.h"

namespace twinseam_test {
namespace {

namespace fs = std::filesystem;

const fs::path kSuite = TWINSEAM_BMPSUITE_DIR;

class BmpSuiteTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::is_directory(kSuite / "g")) << "no BMP suite at " << kSuite;
    }
};

// Files not listed here are not 24-bit and must be refused as such.
const std::map<std::string, BmpReadError>& Expected() {
    static const std::map<std::string, BmpReadError> expected = {
        {"g/rgb24.bmp", BmpReadError::None},
        {"g/rgb24pal.bmp", BmpReadError::None},
        {"q/rgb24largepal.bmp", BmpReadError::None},
        {"q/rgb24lprof.bmp", BmpReadError::None},
        {"b/reallybig.bmp", BmpReadError::TooLarge},
        {"b/badplanes.bmp", BmpReadError::BadHeader},
        {"b/badwidth.bmp", BmpReadError::BadHeader},
        {"b/badheadersize.bmp", BmpReadError::BadHeader},
    };
    return expected;
}

TEST_F(BmpSuiteTest, EveryFileIsReadOrRefusedForItsReason) {
    int files = 0;
    for (const char* folder : {"g", "q", "b"}) {
        for (const fs::directory_entry& entry : fs::directory_iterator(kSuite / folder)) {
            if (entry.path().extension() != ".bmp") {
                continue;
            }
            ++files;
            const std::string name = std::string(folder) + "/" + entry.path().filename().string();
            const auto known = Expected().find(name);
            const BmpReadError expected =
                known != Expected().end() ? known->second : BmpReadError::Unsupported;
            Picture p;
            EXPECT_EQ(ReadBmp24(entry.path().string(), p), expected) << name;
            // With the size that the system's loader would report, too.
            EXPECT_EQ(ReadBmp24(entry.path().string(), p, 127, 64), expected) << name;
            if (folder == std::string("b")) {
                EXPECT_NE(expected, BmpReadError::None) << name;
            }
        }
    }
    EXPECT_GE(files, 50);
}

TEST_F(BmpSuiteTest, TheFourLayoutsOfOnePictureReadTheSame) {
    Picture reference;
    ASSERT_EQ(ReadBmp24((kSuite / "g/rgb24.bmp").string(), reference, 127, 64), BmpReadError::None);
    ASSERT_EQ(reference.width, 127);
    ASSERT_EQ(reference.height, 64);
    // Values taken from the file's bytes: (x, y) lies at 54 + (63 - y) * 384 + 3 * x.
    EXPECT_EQ(PixelAt(reference, 0, 0), 0x0000FFu);
    EXPECT_EQ(PixelAt(reference, 126, 0), 0xBD9F9Fu);
    EXPECT_EQ(PixelAt(reference, 0, 63), 0x000000u);
    EXPECT_EQ(PixelAt(reference, 126, 63), 0x7E6060u);
    EXPECT_EQ(PixelAt(reference, 64, 32), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(reference, 10, 50), 0x525235u);

    for (const char* name : {"g/rgb24pal.bmp", "q/rgb24largepal.bmp", "q/rgb24lprof.bmp"}) {
        Picture p;
        ASSERT_EQ(ReadBmp24((kSuite / name).string(), p, 127, 64), BmpReadError::None) << name;
        EXPECT_EQ(p.pixels, reference.pixels) << name;
    }
}

}  // namespace
}  // namespace twinseam_test
