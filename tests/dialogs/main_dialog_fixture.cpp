// The fixture most dialog tests start from: the main dialog with scripted answers.
#include "dialogs/main_dialog_fixture.h"

#include "core/composite.h"
#include "platform/gdi.h"
#include "res/resource_ids.h"

namespace twinseam_test {

void MainDialogTest::SetUp() {
    EnsureApplication();
    // Installed before the dialog is created, so that questions asked during creation are answered
    // too. The previous one is kept for TearDown.
    previous_ = SetInteraction(&script_);
    ASSERT_TRUE(main_.Create(IDD_JOIN_DIALOG));
    // START lists the hits in the order found unless a test ranks them.
    main_.m_bRankHits = 0;
    // Exists once Create has succeeded; the dialog owns it, so view_ must not be used after the
    // window is destroyed.
    view_ = main_.m_pResultView;
}

// The window goes while the script is still installed, so a message shown on closing is still
// caught; the previous interaction comes back last.
void MainDialogTest::TearDown() {
    SetModalHook(nullptr);
    main_.DestroyWindow();
    SetInteraction(previous_);
}

// one_ is set whether or not the load succeeded; tests that care must check the dialog.
void MainDialogTest::Load1(const Picture& picture) {
    main_.LoadPicture1(WriteBmp(picture, dir_.File("one.bmp")).c_str());
    one_ = picture;
}

void MainDialogTest::Load2(const Picture& picture) {
    main_.LoadPicture2(WriteBmp(picture, dir_.File("two.bmp")).c_str());
    two_ = picture;
}

// Reads the margin, background, order and transparency from the viewer at the time of the call, so
// change those settings first.
std::vector<COLORREF> MainDialogTest::BuiltComposite(int x, int y, COLORREF excl) const {
    const CompositeLayout layout(one_.width, one_.height, two_.width, two_.height, x, y,
                                 view_->m_nMargin);
    std::vector<COLORREF> pixels;
    EXPECT_TRUE(BuildComposite(one_.pixels.data(), one_.width, one_.height, two_.pixels.data(),
                               two_.width, two_.height, layout, view_->m_crBackground,
                               view_->m_bImage1OnTop, view_->m_bTransparent, excl, pixels));
    return pixels;
}

std::vector<COLORREF> MainDialogTest::Canvas() const {
    std::vector<COLORREF> pixels;
    if (const PixelBuffer* buffer = BitmapPixels(*view_->m_pCanvasBitmap)) {
        // Turned into COLORREFs so the result can be compared directly with BuiltComposite.
        for (std::uint32_t p : buffer->pixels) {
            pixels.push_back(ColorFromPixel(p));
        }
    }
    return pixels;
}

std::string MainDialogTest::StatusText(int id) {
    CString text;
    main_.m_statusPanel.GetDlgItem(id)->GetWindowText(text);
    return text.str();
}

std::string MainDialogTest::StatusLine(int n) {
    return StatusText(IDC_STATUS_SIZE1 + n - 1);
}

CurrentFolderGuard::CurrentFolderGuard() {
    // The error_code form reports a vanished folder instead of throwing.
    std::error_code error;
    saved_ = std::filesystem::current_path(error);
    if (error) {
        saved_ = std::filesystem::temp_directory_path();
    }
}

CurrentFolderGuard::~CurrentFolderGuard() {
    // A destructor must not throw, so a failure to go back is ignored.
    std::error_code ignored;
    std::filesystem::current_path(saved_, ignored);
}

}  // namespace twinseam_test
