// The progress window during a long search: the bar is painted at once whenever its look
// changes, and not for every row, which would cost a whole repaint per row.
#include <QApplication>
#include <QEvent>
#include <QProgressBar>

#include <gtest/gtest.h>

#include "dialogs/main_dialog_fixture.h"
#include "main/progress_dlg.h"

namespace twinseam_test {
namespace {

class PaintCounter : public QObject {
public:
    bool eventFilter(QObject* /*object*/, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }
    int paints = 0;
};

TEST_F(MainDialogTest, ProgressBarPaintsEachVisibleChangeAtOnceAndNothingElse) {
    constexpr int kRows = 16383;
    CProgressDlg dlg(&main_, 0, kRows - 1);
    QProgressBar* bar = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        for (QProgressBar* candidate : top->findChildren<QProgressBar*>()) {
            if (candidate->isVisible()) {
                bar = candidate;
            }
        }
    }
    ASSERT_NE(bar, nullptr);
    PaintCounter counter;
    bar->installEventFilter(&counter);

    // No events are processed in between, as during a search: every paint is an immediate one.
    int paintedSteps = 0;
    for (int y = 0; y < kRows; ++y) {
        const int before = counter.paints;
        dlg.SetPos(y);
        paintedSteps += counter.paints > before ? 1 : 0;
    }
    bar->removeEventFilter(&counter);

    EXPECT_EQ(bar->value(), kRows - 1);
    // Each pixel of the bar and each percent may need a paint, and the two ends.
    EXPECT_LE(counter.paints, bar->width() + 100 + 2);
    // The bar moved on screen while the rows went by, not only at the end.
    EXPECT_GE(paintedSteps, 10);
}

}  // namespace
}  // namespace twinseam_test
