// Qt's own file, colour and message dialogs as the program shows them: in Japanese, starting
// with the template's name, adding the default extension, one text for each filter.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "helpers/picture_fixtures.h"
#include "platform/framework.h"
#include "platform/seams.h"

namespace twinseam_test {
namespace {

// Drives Qt's own dialogs without a user and compares their texts and results with what the
// program expects. File dialogs block inside DoModal, so a callback queued beforehand inspects the
// open dialog, types a name and accepts it; what it saw travels back through a Seen that the
// caller owns. Each file case runs in a temporary folder made current, which decides where typed
// names resolve. The message and colour dialogs are only built and read, never shown.
constexpr const char* kBitmapFilter = "bitmap files(*.bmp)|*.bmp||";
// Label and pattern alternate between bars and a double bar ends the list, so this holds three
// filters.
constexpr const char* kImageFilter =
    "bitmap files(*.bmp)|*.bmp|PNG ファイル(*.png)|*.png|すべての画像(*.bmp;*.png)|*.bmp;*.png||";

// What the file dialog showed when it opened.
struct Seen {
    std::string name;
    std::vector<std::string> filters;
    std::vector<std::string> buttons;
};

// Runs a CFileDialog with Qt's real dialog; once it is up, notes what it shows, types `typed`
// into the name box and accepts.
int RunFileDialog(bool open, const char* filter, const std::string& typed, Seen& seen,
                  std::string& path) {
    EnsureApplication();
    // Queued before DoModal, because that call returns only once the dialog has closed; its event
    // loop runs the callback. Capturing by reference works since this function is still waiting in
    // DoModal then.
    QTimer::singleShot(0, qApp, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        ASSERT_TRUE(name && types && box);
        // Read before the typed name replaces it below.
        seen.name = name->text().toStdString();
        for (int i = 0; i < types->count(); ++i) {
            seen.filters.push_back(types->itemText(i).toStdString());
        }
        for (QAbstractButton* b : box->buttons()) {
            seen.buttons.push_back(b->text().toStdString());
        }
        name->setText(QString::fromStdString(typed));
        // A refusal ("file not found") would come as a message box over the dialog.
        QTimer::singleShot(0, qApp, [] {
            // Queued ahead of accept, which would block in the message box's own event loop.
            // Rejecting the box lets accept return, and the test fails with the box's text instead
            // of hanging.
            if (auto* refusal = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ADD_FAILURE() << "refused: " << refusal->text().toStdString();
                refusal->reject();
            }
        });
        // Called by name through the meta-object, as accept is protected in QFileDialog.
        QMetaObject::invokeMethod(dialog, "accept");
        // Still visible means the name was not accepted; rejecting ends DoModal, and the caller
        // then sees a result other than IDOK.
        if (dialog->isVisible()) {
            dialog->reject();
        }
    });
    CFileDialog dialog(open, "bmp", "*.bmp", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter);
    const int result = dialog.DoModal();
    path = dialog.GetPathName().str();
    return result;
}

struct FileCase {
    const char* name;
    bool open;
    const char* filter;
    // What goes into the name box; "photo" with the default extension "bmp" should become
    // "photo.bmp".
    std::string typed;
    std::string chosen;  // the file's name in the folder
    std::vector<std::string> filters;
};

void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

class QtFileDialog : public ::testing::TestWithParam<FileCase> {
protected:
    // The old folder is kept so that TearDown can leave the temporary one before dir_ is
    // destroyed, and later tests start where they expect.
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        // The open cases need existing files, or Qt would refuse the name; the save cases use
        // "joined", which does not exist and so raises no overwrite question.
        WriteFileBytes(dir_.File("photo.bmp"), {1});
        WriteFileBytes(dir_.File("photo.png"), {1});
        std::filesystem::current_path(dir_.path());
    }
    void TearDown() override { std::filesystem::current_path(previous_); }

    std::filesystem::path previous_;
    TempDir dir_;
};

TEST_P(QtFileDialog, StartsWithThePatternAndAddsTheDefaultExtension) {
    const FileCase& c = GetParam();
    Seen seen;
    std::string path;
    ASSERT_EQ(RunFileDialog(c.open, c.filter, c.typed, seen, path), IDOK);
    EXPECT_EQ(path, dir_.File(c.chosen));
    // The initial name is the same in each case, also when the filter list offers PNG.
    EXPECT_EQ(seen.name, "*.bmp");
    EXPECT_EQ(seen.filters, c.filters);
    const std::vector<std::string> buttons{c.open ? "開く(&O)" : "保存(&S)", "キャンセル"};
    EXPECT_EQ(seen.buttons, buttons);
}

// Expected labels only: the pattern after each bar must not show up in the combo box.
const std::vector<std::string> kBitmapOnly{"bitmap files(*.bmp)"};
const std::vector<std::string> kImages{"bitmap files(*.bmp)", "PNG ファイル(*.png)",
                                       "すべての画像(*.bmp;*.png)"};

INSTANTIATE_TEST_SUITE_P(
    Platform, QtFileDialog,
    ::testing::Values(
        FileCase{"OpenTypedWithoutExtension", true, kBitmapFilter, "photo", "photo.bmp",
                 kBitmapOnly},
        FileCase{"OpenWithExtension", true, kImageFilter, "photo.png", "photo.png", kImages},
        FileCase{"SaveTypedWithoutExtension", false, kBitmapFilter, "joined", "joined.bmp",
                 kBitmapOnly},
        FileCase{"SaveWithExtension", false, kImageFilter, "joined.png", "joined.png", kImages}),
    [](const auto& info) { return std::string(info.param.name); });

// The message and colour dialogs' own buttons are Japanese too.
TEST(QtDialogTexts, MessageAndColourDialogsSpeakJapanese) {
    EnsureApplication();
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text().toStdString(), "キャンセル");
    QColorDialog colour;
    // Qt's own widgets are needed here, since the button box is looked up among the dialog's
    // children.
    colour.setOption(QColorDialog::DontUseNativeDialog, true);
    std::vector<std::string> buttons;
    for (auto* b : colour.findChild<QDialogButtonBox*>()->buttons()) {
        buttons.push_back(b->text().toStdString());
    }
    EXPECT_NE(std::find(buttons.begin(), buttons.end(), "キャンセル"), buttons.end())
        << ::testing::PrintToString(buttons);
}

}  // namespace
}  // namespace twinseam_test
