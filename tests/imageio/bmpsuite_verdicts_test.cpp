// The readers against the public BMP test suite: every file has its verdict, the files read
// match the suite's reference renderings, and the variants of one picture read alike.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "imageio/image_file.h"

namespace twinseam_test {
namespace {

namespace fs = std::filesystem;

const fs::path kSuite = fs::path(TWINSEAM_SOURCE_DIR) / "tests/data/bmpsuite";

Image Read(const std::string& name) {
    Image image;
    const ImageError error = ReadImageFile((kSuite / name).string(), image);
    EXPECT_TRUE(error.ok()) << name << ": " << error.message;
    return image;
}

// What each file gets. RLE, 2-bit and embedded JPEG/PNG files are refused as kinds this reader
// does not read. Four bad files are read: their only fault is a field that no reader uses for
// uncompressed pixels (file size, image size, density), as for 24 bits. An OS/2 1.x header
// names no number of colours, so its table holds 2^bits entries; pal8os2sp leaves room for 252
// and is refused like any colour table that does not fit.
const std::map<std::string, ImageErrorCode>& Verdicts() {
    using C = ImageErrorCode;
    static const std::map<std::string, ImageErrorCode> verdicts = {
        {"g/pal1.bmp", C::None},
        {"g/pal1bg.bmp", C::None},
        {"g/pal1wb.bmp", C::None},
        {"g/pal4.bmp", C::None},
        {"g/pal4rle.bmp", C::Unsupported},
        {"g/pal8-0.bmp", C::None},
        {"g/pal8.bmp", C::None},
        {"g/pal8nonsquare.bmp", C::None},
        {"g/pal8os2.bmp", C::None},
        {"g/pal8rle.bmp", C::Unsupported},
        {"g/pal8topdown.bmp", C::None},
        {"g/pal8v4.bmp", C::None},
        {"g/pal8v5.bmp", C::None},
        {"g/pal8w124.bmp", C::None},
        {"g/pal8w125.bmp", C::None},
        {"g/pal8w126.bmp", C::None},
        {"g/rgb16-565.bmp", C::None},
        {"g/rgb16-565pal.bmp", C::None},
        {"g/rgb16.bmp", C::None},
        {"g/rgb24.bmp", C::None},
        {"g/rgb24pal.bmp", C::None},
        {"g/rgb32.bmp", C::None},
        {"g/rgb32bf.bmp", C::None},
        {"q/pal1p1.bmp", C::None},
        {"q/pal2.bmp", C::Unsupported},
        {"q/pal4rletrns.bmp", C::Unsupported},
        {"q/pal8offs.bmp", C::None},
        {"q/pal8os2sp.bmp", C::BadPalette},
        {"q/pal8os2v2-16.bmp", C::None},
        {"q/pal8os2v2.bmp", C::None},
        {"q/pal8oversizepal.bmp", C::None},
        {"q/pal8rletrns.bmp", C::Unsupported},
        {"q/rgb16-231.bmp", C::None},
        {"q/rgb24jpeg.bmp", C::Unsupported},
        {"q/rgb24largepal.bmp", C::None},
        {"q/rgb24lprof.bmp", C::None},
        {"q/rgb24png.bmp", C::Unsupported},
        {"q/rgb32-111110.bmp", C::None},
        {"q/rgb32bf-xbgr.bmp", C::None},
        {"q/rgb32fakealpha.bmp", C::None},
        {"q/rgb32h52.bmp", C::None},
        {"q/rgba16-4444.bmp", C::None},
        {"q/rgba32.bmp", C::None},
        {"q/rgba32abf.bmp", C::None},
        {"q/rgba32h56.bmp", C::None},
        {"b/badbitcount.bmp", C::Unsupported},
        {"b/badbitssize.bmp", C::None},
        {"b/baddens1.bmp", C::None},
        {"b/baddens2.bmp", C::None},
        {"b/badfilesize.bmp", C::None},
        {"b/badheadersize.bmp", C::BadHeader},
        {"b/badpalettesize.bmp", C::BadPalette},
        {"b/badplanes.bmp", C::BadHeader},
        {"b/badrle.bmp", C::Unsupported},
        {"b/badwidth.bmp", C::BadHeader},
        {"b/pal8badindex.bmp", C::PaletteIndex},
        {"b/reallybig.bmp", C::TooLarge},
        {"b/rletopdown.bmp", C::Unsupported},
        {"b/shortfile.bmp", C::Truncated},
    };
    return verdicts;
}

TEST(BmpSuiteVerdicts, EveryFileIsReadOrRefusedForItsReason) {
    ASSERT_TRUE(fs::is_directory(kSuite / "g")) << kSuite;
    std::size_t seen = 0;
    for (const char* folder : {"g", "q", "b"}) {
        for (const fs::directory_entry& entry : fs::directory_iterator(kSuite / folder)) {
            const std::string name = std::string(folder) + "/" + entry.path().filename().string();
            const auto verdict = Verdicts().find(name);
            ASSERT_NE(verdict, Verdicts().end()) << "no verdict for " << name;
            ++seen;
            Image image;
            const ImageError error = ReadImageFile(entry.path().string(), image);
            EXPECT_EQ(error.code, verdict->second) << name << ": " << error.message;
            ImageInfo info;
            const ImageError infoError = ReadImageInfo(entry.path().string(), info);
            if (error.ok()) {
                EXPECT_TRUE(infoError.ok()) << name;
                EXPECT_EQ(info.width, image.width) << name;
                EXPECT_EQ(info.height, image.height) << name;
                EXPECT_EQ(image.pixels.size(), std::size_t(image.width) * image.height) << name;
            }
        }
    }
    EXPECT_EQ(seen, Verdicts().size());
}

TEST(BmpSuiteVerdicts, FilesMatchTheReferenceRenderings) {
    const Image rgb = Read("html/rgb24.png");
    ASSERT_EQ(rgb.width, 127);
    for (const char* name : {"g/rgb24.bmp", "g/rgb32.bmp", "g/rgb32bf.bmp", "q/rgb32bf-xbgr.bmp",
                             "q/rgb32h52.bmp", "q/rgb32fakealpha.bmp", "q/rgb24lprof.bmp"}) {
        const Image image = Read(name);
        EXPECT_EQ(image.pixels, rgb.pixels) << name;
        EXPECT_TRUE(image.cover.empty()) << name;  // a fourth byte without an alpha mask
    }
    for (const char* name : {"pal1", "pal1bg", "pal4", "rgb16", "rgb16-565"}) {
        EXPECT_EQ(Read(std::string("g/") + name + ".bmp").pixels,
                  Read(std::string("html/") + name + ".png").pixels)
            << name;
    }
    // A 16-bit file with a colour table that its pixels do not use.
    EXPECT_EQ(Read("g/rgb16-565pal.bmp").pixels, Read("html/rgb16-565.png").pixels);
    // Ten bits a channel widen to within one step of the 8-bit original.
    const Image wide = Read("q/rgb32-111110.bmp");
    ASSERT_EQ(wide.pixels.size(), rgb.pixels.size());
    for (std::size_t i = 0; i < rgb.pixels.size(); ++i) {
        for (int shift : {0, 8, 16}) {
            const int a = static_cast<int>((wide.pixels[i] >> shift) & 0xFF);
            const int b = static_cast<int>((rgb.pixels[i] >> shift) & 0xFF);
            ASSERT_LE(std::abs(a - b), 1) << i;
        }
    }
}

TEST(BmpSuiteVerdicts, VariantsOfOnePictureReadAlike) {
    const Image pal8 = Read("g/pal8.bmp");
    for (const char* name :
         {"g/pal8-0.bmp", "g/pal8topdown.bmp", "g/pal8v4.bmp", "g/pal8v5.bmp", "q/pal8offs.bmp",
          "q/pal8oversizepal.bmp", "g/pal8os2.bmp", "q/pal8os2v2.bmp", "q/pal8os2v2-16.bmp"}) {
        EXPECT_EQ(Read(name).pixels, pal8.pixels) << name;
    }
    // The three alpha files agree, and their alpha marks some pixels uncovered, not all.
    const Image rgba = Read("q/rgba32.bmp");
    ASSERT_EQ(rgba.cover.size(), rgba.pixels.size());
    EXPECT_NE(std::count(rgba.cover.begin(), rgba.cover.end(), 0), 0);
    EXPECT_NE(std::count_if(rgba.cover.begin(), rgba.cover.end(), [](int a) { return a != 0; }), 0);
    for (const char* name : {"q/rgba32h56.bmp", "q/rgba32abf.bmp"}) {
        const Image image = Read(name);
        EXPECT_EQ(image.pixels, rgba.pixels) << name;
        EXPECT_EQ(image.cover, rgba.cover) << name;
    }
}

}  // namespace
}  // namespace twinseam_test
