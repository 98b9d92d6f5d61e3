// Answers from queues, in the order the test gave them; every question is recorded.
#include "gui_helpers/scripted_interaction.h"

// Stores what was asked, then answers with the front entry of the matching queue and removes that
// entry, so answers are used up in step with the questions. An empty queue falls back to a fixed
// reply that differs by kind of dialog.
bool ScriptedInteraction::ConfirmOverwrite(const FileDialogCall& /*call*/,
                                           const std::string& path) {
    overwriteQuestions.push_back(path);
    if (overwriteAnswers.empty()) {
        return true;
    }
    const bool answer = overwriteAnswers.front();
    overwriteAnswers.erase(overwriteAnswers.begin());
    return answer;
}

int ScriptedInteraction::MessageBox(const MessageBoxCall& call) {
    messages.push_back(call);
    if (!messageAnswers.empty()) {
        const int answer = messageAnswers.front();
        messageAnswers.erase(messageAnswers.begin());
        return answer;
    }
    // The low four bits hold the button set, so icon flags are masked off first: MB_YESNO |
    // MB_ICONQUESTION is 0x24, which leaves 4, MB_YESNO.
    return (call.type & 0x0F) == MB_YESNO ? IDYES : IDOK;
}

bool ScriptedInteraction::FileDialog(const FileDialogCall& call, std::string& path) {
    fileDialogs.push_back(call);
    if (filePaths.empty()) {
        return false;
    }
    path = filePaths.front();
    filePaths.erase(filePaths.begin());
    return !path.empty();
}

bool ScriptedInteraction::FileDialogMany(const FileDialogCall& call,
                                         std::vector<std::string>& paths) {
    if (fileLists.empty()) {
        return Interaction::FileDialogMany(call, paths);
    }
    // Recorded here only when this method answers the call itself.
    fileDialogs.push_back(call);
    paths = fileLists.front();
    fileLists.erase(fileLists.begin());
    return !paths.empty();
}

bool ScriptedInteraction::ColorDialog(COLORREF initial, DWORD /*flags*/, COLORREF& color) {
    colorInitials.push_back(initial);
    bool ok = !colors.empty();
    if (!colorAnswers.empty()) {
        // A queued true still cancels when no colour is left. A queued false uses up its answer
        // but not the colour: with answers {false, true} and one colour, the second dialog returns
        // that colour.
        ok = colorAnswers.front() && !colors.empty();
        colorAnswers.erase(colorAnswers.begin());
    }
    if (!ok) {
        return false;
    }
    color = colors.front();
    colors.erase(colors.begin());
    return true;
}
