// The file and colour dialogs, answered through the interaction seam.
#include "platform/common_dialogs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/seams.h"

namespace {

// Answers the file and colour dialogs by passing a call description to the Interaction object and
// checking what comes back. CFileDialog::DoModal turns the answers into full paths with an
// extension, and asks again until they pass the length and overwrite checks or the user cancels.
// Only an accepted answer reaches path_ and paths_, which the getters read afterwards.
// CColorDialog follows the same pattern with a single colour.
std::string CurrentFolder() {
    char buffer[4096];
    return getcwd(buffer, sizeof(buffer)) ? std::string(buffer) : std::string(".");
}

bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Looks at the name alone, so a dot in a folder such as "/a.b/photo" does not count as an
// extension.
bool HasExtension(const std::string& path) {
    return NameOf(path).find('.') != std::string::npos;
}

}  // namespace

CFileDialog::CFileDialog(BOOL openFileDialog, LPCSTR defaultExt, LPCSTR fileName, DWORD flags,
                         LPCSTR filter, CWnd* parent)
    : m_ofn{flags, nullptr},
      open_(openFileDialog),
      defaultExt_(defaultExt),
      fileName_(fileName),
      filter_(filter),
      parent_(parent) {}

int CFileDialog::DoModal() {
    FileDialogCall call{open_ != FALSE,
                        m_ofn.lpstrTitle ? m_ofn.lpstrTitle : (open_ ? "開く" : "名前を付けて保存"),
                        defaultExt_.str(),
                        fileName_.str(),
                        filter_.str(),
                        m_ofn.Flags};
    Interaction* interaction = GetInteraction();
    (void)parent_;  // Qt's dialogs are application-modal, over whichever window is active
    // Several files can be chosen only when opening; a save call ignores OFN_ALLOWMULTISELECT.
    const bool many = open_ && (m_ofn.Flags & OFN_ALLOWMULTISELECT);
    for (;;) {
        std::vector<std::string> chosen(1);
        if (many ? !interaction->FileDialogMany(call, chosen)
                 : !interaction->FileDialog(call, chosen[0])) {
            return IDCANCEL;
        }
        if (chosen.empty() || chosen[0].empty()) {
            return IDCANCEL;
        }
        const std::string* tooLong = nullptr;
        for (std::string& path : chosen) {
            if (path.front() != '/') {
                path = CurrentFolder() + "/" + path;
            }
            // Saving adds the extension to a bare name at once. Opening keeps "photo" if that file
            // exists, unless "photo.bmp" (default "bmp") exists too, which then wins; a name that
            // does not exist also gets the extension.
            if (!defaultExt_.IsEmpty() && !HasExtension(path) &&
                (!open_ || !Exists(path) || Exists(path + "." + defaultExt_.str()))) {
                path += "." + defaultExt_.str();
            }
            // Checked after the folder and extension are added, since both lengthen the path. Only
            // the first offender is kept for the message.
            if (path.size() >= static_cast<std::size_t>(MAX_PATH) && tooLong == nullptr) {
                tooLong = &path;
            }
        }
        if (tooLong != nullptr) {
            // Refused, never cut: a shortened path would name another file.
            MessageBoxCall message{MessageBoxKind::Plain,
                                   NameOf(*tooLong) + "\nパスが長すぎます。" +
                                       std::to_string(MAX_PATH - 1) +
                                       " バイトまでのパスを選んでください。",
                                   call.title, MB_OK | MB_ICONEXCLAMATION, nullptr};
            interaction->MessageBox(message);
            continue;
        }
        const std::string& path = chosen[0];
        if (!open_ && (m_ofn.Flags & OFN_OVERWRITEPROMPT) && Exists(path) &&
            !interaction->ConfirmOverwrite(call, path)) {
            // Declining the overwrite brings the dialog back instead of cancelling it.
            continue;
        }
        path_ = CString(path);
        paths_.assign(chosen.begin(), chosen.end());
        if (!(m_ofn.Flags & OFN_NOCHANGEDIR)) {
            const std::size_t slash = path.rfind('/');
            // The path is absolute here, so a slash exists; for "/a.bmp" it sits at 0 and the
            // folder is the root, not an empty string.
            const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
            if (chdir(folder.c_str()) != 0) {
                // The chosen file stays reachable through its full path.
            }
        }
        return IDOK;
    }
}

CString CFileDialog::GetPathName() const {
    return path_;
}

CString CFileDialog::GetFileName() const {
    return CString(NameOf(path_.str()));
}

// A position is the index plus one, because null has to mean the end.
POSITION CFileDialog::GetStartPosition() const {
    return paths_.empty() ? nullptr : reinterpret_cast<POSITION>(std::uintptr_t{1});
}

CString CFileDialog::GetNextPathName(POSITION& pos) const {
    const auto index = reinterpret_cast<std::uintptr_t>(pos);
    if (index == 0 || index > paths_.size()) {
        pos = nullptr;
        return CString();
    }
    // With two paths the position runs 1, 2, null, returning paths_[0] and then paths_[1].
    pos = index < paths_.size() ? reinterpret_cast<POSITION>(index + 1) : nullptr;
    return paths_[index - 1];
}

CColorDialog::CColorDialog(COLORREF initial, DWORD flags, CWnd* parent)
    : color_(initial), flags_(flags), parent_(parent) {}

int CColorDialog::DoModal() {
    (void)parent_;
    COLORREF chosen = color_;
    if (!GetInteraction()->ColorDialog(color_, flags_, chosen)) {
        return IDCANCEL;
    }
    // Keeps the three colour bytes and drops the top one.
    color_ = chosen & 0x00FFFFFF;
    return IDOK;
}
