// Saving the viewer's composite as a BMP file, without ever damaging a good file at the target.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/composite.h"
#include "main/join_dlg.h"
#include "viewer/result_view_dlg.h"

namespace {

constexpr const char* kCaption = "ERROR_3";
constexpr const char* kCannotOpen = "ファイルを開けませんでした";
constexpr const char* kTooLarge =
    "合成画像が大きすぎるため保存できませんでした。\nOffset値か余白を小さくしてください。";
constexpr const char* kWriteFailed =
    "ファイルを書き込めませんでした（ディスクの空き容量が足りない可能性があります）。\n"
    "保存先のファイルは変更されていません。";

// The file that a save replaces: a symbolic link is followed, so that the link stays.
std::string ResolveTarget(const std::string& path) {
    char resolved[PATH_MAX];
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode) &&
        realpath(path.c_str(), resolved) != nullptr) {
        return resolved;
    }
    return path;
}

// An existing target that must not be replaced: a folder, or a file nobody may write (the
// permission bits count, so that this holds for every user).
bool TargetRefusesWriting(const std::string& target, mode_t& mode) {
    struct stat info {};
    if (stat(target.c_str(), &info) != 0) {
        return false;
    }
    mode = info.st_mode & 07777;
    if (!S_ISREG(info.st_mode)) {
        return true;
    }
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(target.c_str(), W_OK) != 0;
}

// A new, uniquely named file beside the target, open for writing; null when the folder takes no
// new file.
std::FILE* CreateTemporaryBeside(const std::string& target, std::string& tempPath) {
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::vector<char> name(folder.begin(), folder.end());
    const std::string pattern = ".twinseam-save-XXXXXX";
    name.insert(name.end(), pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        return nullptr;
    }
    tempPath = name.data();
    std::FILE* fp = fdopen(fd, "w+b");
    if (fp == nullptr) {
        close(fd);
        std::remove(tempPath.c_str());
    }
    return fp;
}

}  // namespace

bool CResultViewDlg::SaveComposite(const CString& path) {
    const std::string target = ResolveTarget(path.str());
    mode_t mode = 0;
    const bool existed = access(target.c_str(), F_OK) == 0;
    std::string tempPath;
    std::FILE* fp = nullptr;
    if (!TargetRefusesWriting(target, mode)) {
        fp = CreateTemporaryBeside(target, tempPath);
    }
    if (fp == nullptr) {
        MessageBox(kCannotOpen, kCaption, MB_OK);
        return false;
    }
    if (!existed) {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fileno(fp), mode);

    const CMatchEngine& engine = m_pMainDlg->m_engine;
    const CompositeLayout layout(m_pMainDlg->m_nWidth1, m_pMainDlg->m_nHeight1,
                                 m_pMainDlg->m_nWidth2, m_pMainDlg->m_nHeight2, m_panel.m_nOffsetX,
                                 m_panel.m_nOffsetY, m_nMargin);
    std::vector<COLORREF> composite;
    if (!BuildComposite(engine.m_pPixels1, m_pMainDlg->m_nWidth1, m_pMainDlg->m_nHeight1,
                        engine.m_pPixels2, m_pMainDlg->m_nWidth2, m_pMainDlg->m_nHeight2, layout,
                        m_crBackground, m_bImage1OnTop, m_bTransparent, engine.ExclColor(),
                        composite)) {
        std::fclose(fp);
        std::remove(tempPath.c_str());
        MessageBox(kTooLarge, kCaption, MB_OK);
        return false;
    }

    bool written = WriteBmp24(fp, layout.width, layout.height, composite.data());
    composite = {};
    written = fsync(fileno(fp)) == 0 && written;
    written = std::fclose(fp) == 0 && written;
    if (!written || std::rename(tempPath.c_str(), target.c_str()) != 0) {
        std::remove(tempPath.c_str());
        MessageBox(kWriteFailed, kCaption, MB_OK);
        return false;
    }
    return true;
}
