// The words for pictures that could not be read.
#include "viewer/load_messages.h"

namespace {

// What the BMP uses that is not read, as the refusal's detail says it.
std::string FeatureText(BmpFeature feature, std::uint32_t number) {
    // Only four cases use the number: OtherCompression, MasksWithDepth, Os2Depth and Depth. For
    // the others its value does not matter.
    const std::string n = std::to_string(number);
    // Lists the enumerators without a default, so that a compiler that checks switches can point
    // out a new one that has no words yet.
    switch (feature) {
        case BmpFeature::None:
            // Ends in the empty string, which WithDetail takes as no detail.
            break;
        case BmpFeature::RleCompression:
            return "RLE圧縮";
        case BmpFeature::HuffmanCompression:
            return "ハフマン圧縮";
        case BmpFeature::JpegCompression:
            return "JPEG圧縮";
        case BmpFeature::PngCompression:
            return "PNG圧縮";
        case BmpFeature::OtherCompression:
            return "圧縮形式 " + n;
        case BmpFeature::MasksWithDepth:
            return n + "ビットのビットマスク形式";
        case BmpFeature::Os2Depth:
            return "OS/2形式の" + n + "ビット";
        case BmpFeature::Depth:
            // A number of 2 gives "2ビット".
            return n + "ビット";
    }
    return {};
}

// Why the system would not open the file, where the refusal says more than that it did not.
std::string OpenText(FileErrorCode error) {
    switch (error) {
        case FileErrorCode::NotFound:
            return "見つかりません";
        case FileErrorCode::AccessDenied:
            return "読む権限がありません";
        case FileErrorCode::NotRegular:
            return "通常のファイルではありません";
        case FileErrorCode::IsFolder:
            return "フォルダです";
        case FileErrorCode::NameTooLong:
            return "名前が長すぎます";
        // These codes add nothing to the plain refusal to open, so they give an empty detail. They
        // are listed by name to keep the switch complete without a default.
        case FileErrorCode::None:
        case FileErrorCode::ReadOnly:
        case FileErrorCode::CannotCreate:
        case FileErrorCode::WriteFailed:
        case FileErrorCode::NoSpace:
        case FileErrorCode::Interrupted:
        case FileErrorCode::PartlyWritten:
        case FileErrorCode::Other:
            break;
    }
    return {};
}

// Adds the detail in full-width brackets, as in "ファイルが開けません（見つかりません）". An empty detail returns the
// text alone, so no empty brackets appear.
std::string WithDetail(const std::string& text, const std::string& detail) {
    return detail.empty() ? text : text + "（" + detail + "）";
}

}  // namespace

// Gives the core reader's refusals their words. PictureRefusalText reuses them, so a change here
// shows in both kinds of message.
std::string BmpReadErrorText(BmpReadError error) {
    switch (error) {
        case BmpReadError::None:
            // No error gives an empty string, not a message of success.
            return {};
        case BmpReadError::CannotOpen:
            return "ファイルが開けません";
        case BmpReadError::NotBitmap:
            return "This is not a bitmap file";
        case BmpReadError::BadHeader:
            return "ビットマップのヘッダが不正です";
        case BmpReadError::Unsupported:
            return "24ビット非圧縮のビットマップではありません";
        case BmpReadError::BadOffset:
            return "画素データの位置が不正です";
        case BmpReadError::SizeMismatch:
            return "画像サイズが一致しません";
        case BmpReadError::TooLarge:
            // The limits are put in from the constants, so the message follows when they change.
            return "画像サイズが大きすぎます（上限 一辺" + std::to_string(kMaxPictureSide) +
                   "ピクセル、合計" + std::to_string(kMaxPicturePixels) + "ピクセル）";
        case BmpReadError::Truncated:
            return "ファイルが途中で切れています";
        case BmpReadError::OutOfMemory:
            return "メモリが足りません";
    }
    // Reached only by a value that is none of the enumerators above.
    return {};
}

// Chooses the words in two stages: a core reader's error decides alone when there is one, and
// otherwise the code does, with a detail in brackets for CannotOpen and Unsupported.
std::string PictureRefusalText(const ImageError& error) {
    // A refusal that stands for one of the core reader's keeps the words it always had.
    if (error.bmpError != BmpReadError::None) {
        // Returns before code, openError and feature are looked at, so no detail is added to these
        // words.
        return BmpReadErrorText(error.bmpError);
    }
    using C = ImageErrorCode;
    switch (error.code) {
        case C::None:
            break;
        // The core reader's sentence with the system's reason after it; an openError of Other
        // leaves just the sentence.
        case C::CannotOpen:
            return WithDetail(BmpReadErrorText(BmpReadError::CannotOpen),
                              OpenText(error.openError));
        case C::ReadFailed:
            return "ファイルが読めません";
        case C::UnknownFormat:
            return "PNGファイルでもBMPファイルでもありません";
        // This code and the four after it borrow the core reader's sentences, so that the same
        // fault reads the same whichever field reports it.
        case C::TooLarge:
            return BmpReadErrorText(BmpReadError::TooLarge);
        case C::Truncated:
            return BmpReadErrorText(BmpReadError::Truncated);
        case C::OutOfMemory:
            return BmpReadErrorText(BmpReadError::OutOfMemory);
        case C::BadHeader:
            return BmpReadErrorText(BmpReadError::BadHeader);
        case C::BadOffset:
            return BmpReadErrorText(BmpReadError::BadOffset);
        case C::Unsupported:
            // Has its own sentence, as the core reader's one speaks only of 24-bit uncompressed
            // bitmaps. Os2Depth with the number 4 gives "対応していない種類のビットマップです（OS/2形式の4ビット）".
            return WithDetail("対応していない種類のビットマップです",
                              FeatureText(error.feature, error.featureNumber));
        case C::BadPalette:
            return "カラーパレットが不正です";
        case C::PaletteIndex:
            return "パレットにない色を指す画素があります";
        case C::BadMasks:
            return "色のビットマスクが不正です";
        case C::Corrupt:
            return "PNGファイルが壊れています";
    }
    // Code None arrives here too, so an ImageError without an error gives an empty string.
    return {};
}
