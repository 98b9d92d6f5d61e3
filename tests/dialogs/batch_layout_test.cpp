// The window for many captures at its opening size and at its smallest: the controls lie inside
// it without overlapping, and the longest status texts show whole.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <string>
#include <vector>

#include "batch/batch_dlg.h"
#include "dialogs/main_dialog_fixture.h"
#include "platform/framework.h"
#include "platform/window_object.h"
#include "res/resource_ids.h"

namespace twinseam_test {
namespace {

// Checks the geometry of the batch window twice, first as it opens and then shrunk to its minimum.
// Control rectangles are brought into client coordinates, tested against the client area and then
// against each other in pairs. The status texts are never set on the label; their widths are
// measured in its font and compared with the room it has.
class BatchLayoutTest : public MainDialogTest {
protected:
    CBatchDlg& Open() {
        main_.SendMessage(WM_COMMAND, ID_BATCH_JOIN);
        return *main_.m_pBatchDlg;
    }

    // The control's rectangle in the window's client coordinates.
    static RECT Place(CBatchDlg& batch, int id) {
        RECT r{};
        batch.GetDlgItem(id)->GetWindowRect(&r);
        batch.ScreenToClient(&r);
        return r;
    }
};

// Right and bottom edges are exclusive, so controls that merely touch do not overlap: with one
// ending at 100 and the next starting at 100, the test 100 < 100 fails.
bool Overlap(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

TEST_F(BatchLayoutTest, ControlsLieApartAndStatusTextsShowWholeDownToTheSmallestSize) {
    CBatchDlg& batch = Open();
    // Texts of the most digits the status line shows.
    const std::vector<std::string> texts = {
        "PNG・BMP画像を選ぶか、ここにドロップしてください",
        "999枚をすべて配置しました ： 32767×32767",
        "999枚中998枚を配置（1枚は配置できません） ： 32767×32767",
        "メモリが足りないため結合できませんでした",
        "合成画像が大きすぎるため結合できませんでした",
    };
    // The opening size must come first, because the window is not enlarged again after the second
    // pass shrinks it.
    for (const bool smallest : {false, true}) {
        if (smallest) {
            RECT window{};
            batch.GetWindowRect(&window);
            // Asks for far less than the minimum, so the window's own limit decides the size,
            // expected to be 640 by 480.
            batch.MoveWindow(window.left, window.top, 100, 100);
            // Lets pending resize and layout events run before anything is measured.
            ProcessEvents();
            batch.GetWindowRect(&window);
            EXPECT_EQ(window.right - window.left, 640);
            EXPECT_EQ(window.bottom - window.top, 480);
        }
        RECT client{};
        batch.GetClientRect(&client);
        const int ids[] = {IDC_BATCH_CHOOSE, IDC_BATCH_SAVE, IDC_BATCH_STATUS, IDC_BATCH_CANVAS,
                           IDC_BATCH_LIST};
        for (int i : ids) {
            const RECT r = Place(batch, i);
            EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right &&
                        r.bottom <= client.bottom && r.right > r.left && r.bottom > r.top)
                << "control " << i << (smallest ? " at the smallest size" : "");
            for (int j : ids) {
                // Comparing ids visits each pair once and skips a control against itself, giving
                // ten pairs for five controls.
                if (j > i) {
                    EXPECT_FALSE(Overlap(r, Place(batch, j))) << i << " and " << j;
                }
            }
        }
        auto* label = qobject_cast<QLabel*>(batch.m_stcStatus.GetSafeHwnd()->widget);
        ASSERT_NE(label, nullptr);
        const QFontMetrics metrics(label->font());
        for (const std::string& text : texts) {
            // The advance is that of the text on a single line, so a text that would fit only by
            // wrapping fails.
            EXPECT_LE(metrics.horizontalAdvance(QString::fromStdString(text)),
                      label->contentsRect().width())
                << text << (smallest ? " at the smallest size" : "");
        }
    }
}

}  // namespace
}  // namespace twinseam_test
