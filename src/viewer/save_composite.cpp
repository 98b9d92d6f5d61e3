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
#include "viewer/save_messages.h"

namespace {

constexpr const char* kCaption = "ERROR_3";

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
                                   m_crBackground, m_bImage1OnTop == 1, m_bTransparent == 1,
                                   engine.ExclColor(), composite, cover)) {
            tooLarge = true;
            return false;
        }
        return png ? WritePng(fp, layout.width, layout.height, composite.data())
                   : WriteBmp24(fp, layout.width, layout.height, composite.data());
    };
    // The write sets tooLarge, so it runs before the message is chosen.
    const FileErrorCode error =
        WriteFileSafely(path.str(), write, refuseLinks ? Links::Refuse : Links::WriteThrough);
    const char* message = SaveFailureMessage(error, tooLarge);
    if (message == nullptr) {
        return true;
    }
    MessageBox(message, kCaption, MB_OK);
    return false;
}
