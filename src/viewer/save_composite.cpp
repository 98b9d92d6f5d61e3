// Saving the viewer's composite as a BMP or PNG file, without ever damaging a good file at the
// target.
#include <cstdio>
#include <string>
#include <vector>

#include "core/composite.h"
#include "fileio/safe_write.h"
#include "imageio/image_file.h"
#include "viewer/covered_composite.h"
#include "viewer/result_view_dlg.h"

namespace {

constexpr const char* kCaption = "ERROR_3";
constexpr const char* kCannotOpen = "ファイルを開けませんでした";
constexpr const char* kTooLarge =
    "合成画像が大きすぎるため保存できませんでした。\nOffset値か余白を小さくしてください。";
constexpr const char* kWriteFailed =
    "ファイルを書き込めませんでした（ディスクの空き容量が足りない可能性があります）。\n"
    "保存先のファイルは変更されていません。";
constexpr const char* kPartlyWritten =
    "ファイルを書き込めませんでした（ディスクの空き容量が足りない可能性があります）。\n"
    "保存先のファイルは途中までしか書き込まれていません。";

}  // namespace

bool CResultViewDlg::SaveComposite(const CString& path, bool refuseLinks,
                                   std::vector<std::uint8_t>* cover) {
    const CMatchEngine& engine = m_pMainDlg->m_engine;
    const CompositeLayout layout(m_pMainDlg->m_nWidth1, m_pMainDlg->m_nHeight1,
                                 m_pMainDlg->m_nWidth2, m_pMainDlg->m_nHeight2, m_panel.m_nOffsetX,
                                 m_panel.m_nOffsetY, m_nMargin);
    const bool png = FormatForName(path.str()) == ImageFormat::Png;
    bool tooLarge = false;
    // Refused targets are refused before this runs, so nothing is built for them.
    const auto write = [&](std::FILE* fp) {
        std::vector<COLORREF> composite;
        if (!BuildCoveredComposite(m_pMainDlg->PictureOf(1), m_pMainDlg->PictureOf(2), layout,
                                   m_crBackground, m_bImage1OnTop, m_bTransparent,
                                   engine.ExclColor(), composite, cover)) {
            tooLarge = true;
            return false;
        }
        return png ? WritePng(fp, layout.width, layout.height, composite.data())
                   : WriteBmp24(fp, layout.width, layout.height, composite.data());
    };
    const char* message = nullptr;
    switch (WriteFileSafely(path.str(), write, refuseLinks ? Links::Refuse : Links::WriteThrough)) {
        case WriteError::None:
            return true;
        case WriteError::NotRegular:
        case WriteError::ReadOnly:
        case WriteError::CannotCreate:
        case WriteError::NameTooLong:
            message = kCannotOpen;
            break;
        case WriteError::PartlyWritten:
            message = kPartlyWritten;
            break;
        case WriteError::WriteFailed:
        case WriteError::NoSpace:
        case WriteError::Interrupted:
        case WriteError::Other:
            message = tooLarge ? kTooLarge : kWriteFailed;
            break;
    }
    MessageBox(message, kCaption, MB_OK);
    return false;
}
