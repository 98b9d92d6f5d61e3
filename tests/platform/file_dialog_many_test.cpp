// Open dialogs that choose several files at once (OFN_ALLOWMULTISELECT): every path in the
// dialog's order through GetStartPosition and GetNextPathName, from the scripted answers and
// from Qt's own dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <filesystem>
#include <string>
#include <vector>

#include "gui_helpers/gui_fixture.h"
#include "gui_helpers/scripted_interaction.h"
#include "helpers/picture_fixtures.h"
#include "platform/framework.h"
#include "platform/seams.h"

namespace twinseam_test {
namespace {

constexpr const char* kFilter = "PNG ファイル(*.png)|*.png|bitmap files(*.bmp)|*.bmp||";

std::vector<std::string> Chosen(const CFileDialog& dialog) {
    std::vector<std::string> paths;
    for (POSITION pos = dialog.GetStartPosition(); pos != nullptr;) {
        paths.push_back(dialog.GetNextPathName(pos).str());
    }
    return paths;
}

class FileDialogMany : public ::testing::Test {
protected:
    void SetUp() override { previous_ = std::filesystem::current_path(); }
    void TearDown() override { std::filesystem::current_path(previous_); }

    std::filesystem::path previous_;
    TempDir dir_;
    ScriptedInteraction script_;
};

// Relative names are taken in the current folder; the first file's folder becomes current;
// Cancel leaves nothing to walk.
TEST_F(FileDialogMany, GivesEveryPathInOrder) {
    ScopedInteraction interaction(&script_);
    WriteFileBytes(dir_.File("b.png"), {1});
    std::filesystem::create_directory(dir_.File("sub"));
    std::filesystem::current_path(dir_.path());
    script_.fileLists = {{"b.png", dir_.File("sub/a.bmp"), "c.png"}, {}};

    CFileDialog dialog(TRUE, "png", nullptr, OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT, kFilter);
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(Chosen(dialog), (std::vector<std::string>{dir_.File("b.png"), dir_.File("sub/a.bmp"),
                                                        dir_.File("c.png")}));
    EXPECT_EQ(dialog.GetPathName().str(), dir_.File("b.png"));
    ASSERT_EQ(script_.fileDialogs.size(), 1u);
    EXPECT_TRUE(script_.fileDialogs[0].flags & OFN_ALLOWMULTISELECT);

    CFileDialog cancelled(TRUE, "png", nullptr, OFN_ALLOWMULTISELECT, kFilter);
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    EXPECT_EQ(cancelled.GetStartPosition(), nullptr);
}

// Without the flag, or with an interaction that knows only single files, the one path is the
// whole list.
TEST_F(FileDialogMany, OneFileIsAListOfOne) {
    ScopedInteraction interaction(&script_);
    script_.filePaths = {dir_.File("one.bmp"), dir_.File("two.bmp")};
    CFileDialog single(TRUE, "bmp", nullptr, OFN_HIDEREADONLY, kFilter);
    ASSERT_EQ(single.DoModal(), IDOK);
    EXPECT_EQ(Chosen(single), std::vector<std::string>{dir_.File("one.bmp")});
    CFileDialog many(TRUE, "bmp", nullptr, OFN_ALLOWMULTISELECT, kFilter);
    ASSERT_EQ(many.DoModal(), IDOK);
    EXPECT_EQ(Chosen(many), std::vector<std::string>{dir_.File("two.bmp")});
}

// Qt's dialog takes several quoted names typed into its name box.
TEST_F(FileDialogMany, QtDialogTakesSeveralQuotedNames) {
    EnsureApplication();
    for (const char* name : {"p1.png", "p2.png", "p3.bmp"}) {
        WriteFileBytes(dir_.File(name), {1});
    }
    std::filesystem::current_path(dir_.path());
    QTimer::singleShot(0, qApp, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
        dialog->setDirectory(QString::fromStdString(dir_.path().string()));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QStringLiteral("\"p2.png\" \"p1.png\""));
        QMetaObject::invokeMethod(dialog, "accept");
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the dialog refused the names";
            dialog->reject();
        }
    });
    CFileDialog dialog(TRUE, "png", nullptr, OFN_ALLOWMULTISELECT, kFilter);
    ASSERT_EQ(dialog.DoModal(), IDOK);
    const std::vector<std::string> chosen = Chosen(dialog);
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(std::filesystem::path(chosen[0]).filename(), "p2.png");
    EXPECT_EQ(std::filesystem::path(chosen[1]).filename(), "p1.png");
}

}  // namespace
}  // namespace twinseam_test
