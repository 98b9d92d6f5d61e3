// The words the windows show for a picture that could not be read.
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "helpers/recording_host.h"
#include "imageio/image_file.h"
#include "viewer/load_messages.h"

namespace twinseam_test {
namespace {

// Collects the texts seen so far and looks each new one up before adding it, so two refusals with
// the same words fail at the second. The list is written by hand: a new BmpReadError value is
// checked only once it is added here.
TEST(BmpReadErrorText, EveryRefusalHasItsOwnText) {
    using E = BmpReadError;
    // Success has an empty text, so it stays out of the loop, which demands a non-empty one.
    EXPECT_EQ(BmpReadErrorText(E::None), "");
    EXPECT_EQ(BmpReadErrorText(E::CannotOpen), "ファイルが開けません");
    EXPECT_EQ(BmpReadErrorText(E::NotBitmap), "This is not a bitmap file");
    std::vector<std::string> texts;
    for (E e : {E::CannotOpen, E::NotBitmap, E::BadHeader, E::Unsupported, E::BadOffset,
                E::SizeMismatch, E::TooLarge, E::Truncated, E::OutOfMemory}) {
        const std::string text = BmpReadErrorText(e);
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(std::count(texts.begin(), texts.end(), text), 0) << text;
        texts.push_back(text);
        // The core's tests take the dialogs' words from the recording host.
        EXPECT_EQ(DialogText(e), text);
    }
}

// One row of the table: an error as a reader would report it, and the full text the user should
// see. The name ends up in the test's name.
struct Wording {
    const char* name;
    ImageError error;
    const char* text;
};

// Lets GoogleTest print the row's name when a case fails.
void PrintTo(const Wording& c, std::ostream* os) {
    *os << c.name;
}

// Base of the helpers below. The message "refused" occurs in none of the expected texts, so a row
// fails if the words are taken from the error's message instead of its code and details.
ImageError Refused(ImageErrorCode code) {
    ImageError error;
    error.code = code;
    error.message = "refused";
    return error;
}

// The reason picks the words in brackets: NotFound adds "（見つかりません）", while Other leaves the plain
// sentence.
ImageError CannotOpen(FileErrorCode why) {
    ImageError error = Refused(ImageErrorCode::CannotOpen);
    error.openError = why;
    return error;
}

// The number matters for the features whose words quote it, such as OtherCompression with 127 or
// Depth with 2. The compressions known by name leave it at 0.
ImageError Unsupported(BmpFeature feature, std::uint32_t number = 0) {
    ImageError error = Refused(ImageErrorCode::Unsupported);
    error.feature = feature;
    error.featureNumber = number;
    return error;
}

// Adds the core reader's own refusal, which changes the words for the same code: UnknownFormat
// alone speaks of neither PNG nor BMP, but with NotBitmap it gives "This is not a bitmap file".
ImageError StandsFor(ImageErrorCode code, BmpReadError core) {
    ImageError error = Refused(code);
    error.bmpError = core;
    return error;
}

// Builds the table when the suite is registered. Texts are compared whole, so a change of wording,
// down to the full-width brackets, has to be made here as well.
std::vector<Wording> Wordings() {
    using C = ImageErrorCode;
    using F = BmpFeature;
    // The first row is a default ImageError, which stands for success and must give no words.
    return {
        {"success", ImageError{}, ""},
        {"missing", CannotOpen(FileErrorCode::NotFound), "ファイルが開けません（見つかりません）"},
        {"unreadable", CannotOpen(FileErrorCode::AccessDenied),
         "ファイルが開けません（読む権限がありません）"},
        {"fifo", CannotOpen(FileErrorCode::NotRegular),
         "ファイルが開けません（通常のファイルではありません）"},
        {"folder", CannotOpen(FileErrorCode::IsFolder), "ファイルが開けません（フォルダです）"},
        {"long_name", CannotOpen(FileErrorCode::NameTooLong),
         "ファイルが開けません（名前が長すぎます）"},
        {"open_other", CannotOpen(FileErrorCode::Other), "ファイルが開けません"},
        {"read_failed", Refused(C::ReadFailed), "ファイルが読めません"},
        {"neither_format", Refused(C::UnknownFormat), "PNGファイルでもBMPファイルでもありません"},
        {"named_bmp", StandsFor(C::UnknownFormat, BmpReadError::NotBitmap),
         "This is not a bitmap file"},
        {"too_large", Refused(C::TooLarge),
         "画像サイズが大きすぎます（上限 一辺32767ピクセル、合計67108864ピクセル）"},
        {"truncated", Refused(C::Truncated), "ファイルが途中で切れています"},
        {"memory", Refused(C::OutOfMemory), "メモリが足りません"},
        {"header", Refused(C::BadHeader), "ビットマップのヘッダが不正です"},
        {"offset", Refused(C::BadOffset), "画素データの位置が不正です"},
        {"core_unsupported", StandsFor(C::Unsupported, BmpReadError::Unsupported),
         "24ビット非圧縮のビットマップではありません"},
        {"rle", Unsupported(F::RleCompression), "対応していない種類のビットマップです（RLE圧縮）"},
        {"huffman", Unsupported(F::HuffmanCompression),
         "対応していない種類のビットマップです（ハフマン圧縮）"},
        {"jpeg", Unsupported(F::JpegCompression),
         "対応していない種類のビットマップです（JPEG圧縮）"},
        {"png_inside", Unsupported(F::PngCompression),
         "対応していない種類のビットマップです（PNG圧縮）"},
        {"compression", Unsupported(F::OtherCompression, 127),
         "対応していない種類のビットマップです（圧縮形式 127）"},
        {"masks", Unsupported(F::MasksWithDepth, 8),
         "対応していない種類のビットマップです（8ビットのビットマスク形式）"},
        {"os2", Unsupported(F::Os2Depth, 16),
         "対応していない種類のビットマップです（OS/2形式の16ビット）"},
        {"depth", Unsupported(F::Depth, 2), "対応していない種類のビットマップです（2ビット）"},
        {"palette", Refused(C::BadPalette), "カラーパレットが不正です"},
        {"palette_index", Refused(C::PaletteIndex), "パレットにない色を指す画素があります"},
        {"masks_invalid", Refused(C::BadMasks), "色のビットマスクが不正です"},
        {"corrupt", Refused(C::Corrupt), "PNGファイルが壊れています"},
    };
}

// Needs no state of its own; each case is one call with one row.
class PictureRefusalTextTest : public ::testing::TestWithParam<Wording> {};

TEST_P(PictureRefusalTextTest, SaysWhyWithTheRefusalsDetail) {
    EXPECT_EQ(PictureRefusalText(GetParam().error), GetParam().text);
}

// Row names become test names, hence the underscores in place of spaces.
INSTANTIATE_TEST_SUITE_P(Refusals, PictureRefusalTextTest, ::testing::ValuesIn(Wordings()),
                         [](const ::testing::TestParamInfo<Wording>& info) {
                             return std::string(info.param.name);
                         });

// The readers' refusals carry what the words need: a real unreadable kind of BMP and a file
// named .bmp that holds text.
TEST(PictureRefusalText, WordsWhatTheReadersRefuse) {
    // A 40-byte header naming 8-bit RLE: refused from the headers alone.
    std::vector<std::uint8_t> rle(54, 0);
    // The buffer starts as zeros and BMP fields are little-endian, so writing the low byte sets
    // the whole field for values below 256. The pixel offset 54 is the 14-byte file header plus
    // the 40-byte info header and also the buffer's length, so there is not one byte of pixel
    // data.
    rle[0] = 'B';
    rle[1] = 'M';
    rle[10] = 54;  // pixel data offset
    rle[14] = 40;  // header size
    rle[18] = 1;   // width
    rle[22] = 1;   // height
    rle[26] = 1;   // planes
    rle[28] = 8;   // bits per pixel
    rle[30] = 1;   // BI_RLE8
    Image image;
    // The reader's error goes straight into the wording, which shows that the reader fills in the
    // feature and not just the code.
    EXPECT_EQ(PictureRefusalText(ReadImageMemory(rle.data(), rle.size(), image)),
              "対応していない種類のビットマップです（RLE圧縮）");
    // Only bytes are handed over, with no file name, so the answer is the one for neither format
    // and not that of the "named_bmp" row.
    const std::vector<std::uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
    EXPECT_EQ(PictureRefusalText(ReadImageMemory(text.data(), text.size(), image)),
              "PNGファイルでもBMPファイルでもありません");
}

}  // namespace
}  // namespace twinseam_test
