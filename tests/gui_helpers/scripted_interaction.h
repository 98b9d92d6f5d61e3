// A test double for the platform's interaction seam: scripted answers, recorded questions.
#pragma once

#include <string>
#include <vector>

#include "platform/seams.h"

// Records message boxes and answers dialogs from queues; an empty queue answers Cancel.
class ScriptedInteraction : public Interaction {
public:
    int MessageBox(const MessageBoxCall& call) override;
    bool FileDialog(const FileDialogCall& call, std::string& path) override;
    // Answers from fileLists while it has entries, else with one path from filePaths.
    bool FileDialogMany(const FileDialogCall& call, std::vector<std::string>& paths) override;
    bool ColorDialog(COLORREF initial, DWORD flags, COLORREF& color) override;
    bool ConfirmOverwrite(const FileDialogCall& call, const std::string& path) override;

    std::vector<MessageBoxCall> messages;
    std::vector<FileDialogCall> fileDialogs;
    std::vector<int> messageAnswers;     // front first; empty: IDOK (IDYES for MB_YESNO)
    std::vector<std::string> filePaths;  // front first; "" means Cancel
    std::vector<std::vector<std::string>> fileLists;  // several files at once; {} means Cancel
    std::vector<COLORREF> colors;                     // front first
    std::vector<bool> colorAnswers;               // front first; empty: OK when a colour is queued
    std::vector<COLORREF> colorInitials;          // initial colour of each colour dialog shown
    std::vector<std::string> overwriteQuestions;  // the path of each overwrite question
    std::vector<bool> overwriteAnswers;           // front first; empty: replace
};
