// The fixture most dialog tests start from: the main dialog created with scripted answers, a temp
// folder for picture files, and the composites the viewer should show.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/bmp_reader.h"
#include "gui_helpers/scripted_interaction.h"
#include "helpers/picture_fixtures.h"
#include "main/join_dlg.h"
#include "platform/seams.h"
#include "viewer/result_view_dlg.h"

namespace twinseam_test {

class MainDialogTest : public ::testing::Test {
protected:
    // Answers the program's dialogs from script_ and creates main_; view_ is its viewer.
    void SetUp() override;
    void TearDown() override;

    // Writes picture to one.bmp (two.bmp) in dir_ and loads it as picture 1 (2), kept in one_
    // (two_).
    void Load1(const Picture& picture);
    void Load2(const Picture& picture);

    // The composite that the builder makes of one_ and two_ for offset (x, y), with the viewer's
    // settings and the exclusion colour excl.
    std::vector<COLORREF> BuiltComposite(int x, int y, COLORREF excl) const;

    // What the canvas bitmap holds, as COLORREFs; empty when there is none.
    std::vector<COLORREF> Canvas() const;

    // What the status panel's control id shows.
    std::string StatusText(int id);
    // What status line n (1 to 8) shows.
    std::string StatusLine(int n);

    TempDir dir_;
    ScriptedInteraction script_;
    Interaction* previous_ = nullptr;
    CJoinDlg main_;
    CResultViewDlg* view_ = nullptr;
    Picture one_;
    Picture two_;
};

// Restores the process's current folder, which file dialogs change. Earlier tests may have
// left it in a folder that no longer exists; then the temp folder is restored instead.
class CurrentFolderGuard {
public:
    CurrentFolderGuard();
    ~CurrentFolderGuard();
    CurrentFolderGuard(const CurrentFolderGuard&) = delete;
    CurrentFolderGuard& operator=(const CurrentFolderGuard&) = delete;

private:
    std::filesystem::path saved_;
};

}  // namespace twinseam_test
