// Opening the pictures named on the command line.
#include "app/command_line_dlg.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace {

// The path as the file dialog would give it: absolute, from the current folder.
std::string FullPath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(path, error);
    return error ? path : full.lexically_normal().string();
}

}  // namespace

CCommandLineDlg::CCommandLineDlg(std::vector<std::string> files, CWnd* parent)
    : CJoinDlg(parent), m_files(std::move(files)) {}

BOOL CCommandLineDlg::OnInitDialog() {
    const BOOL result = CJoinDlg::OnInitDialog();
    if (!m_files.empty()) {
        // The window shows first, so that a message about a file stands over it.
        ShowWindow(SW_SHOW);
        UpdateWindow();
        OpenFiles();
    }
    return result;
}

void CCommandLineDlg::OpenFiles() {
    if (m_files.size() >= 1) {
        const std::string path = FullPath(m_files[0]);
        LoadPicture1(path.c_str());
        m_editPath1.SetWindowText(path.c_str());
    }
    if (m_files.size() >= 2) {
        const std::string path = FullPath(m_files[1]);
        LoadPicture2(path.c_str());
        m_editPath2.SetWindowText(path.c_str());
    }
    if (m_files.size() > 2) {
        std::string text = "開ける画像は 2 つまでです。次の引数は無視しました：";
        for (std::size_t i = 2; i < m_files.size(); ++i) {
            text += "\n" + m_files[i];
        }
        AfxMessageBox(text.c_str(), MB_OK | MB_ICONEXCLAMATION);
    }
}
