// What tests use to drive the platform headless: scripted dialogs, modal hooks, input, pixels.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/wnd.h"

enum class MessageBoxKind { App, Plain, Owned };

struct MessageBoxCall {
    MessageBoxKind kind;
    std::string text;
    std::string caption;
    UINT type;
    HWND owner;
};

struct FileDialogCall {
    bool open;
    std::string title;
    std::string defaultExt;
    std::string fileName;
    std::string filter;
    DWORD flags;
};

// Answers every message box, file dialog, colour dialog and overwrite question.
class Interaction {
public:
    virtual ~Interaction() = default;
    // Returns the button pressed (IDOK, IDYES, ...).
    virtual int MessageBox(const MessageBoxCall& call) = 0;
    // Returns true with a path chosen (absolute, or as typed), false for Cancel.
    virtual bool FileDialog(const FileDialogCall& call, std::string& path) = 0;
    // Returns true with a colour chosen, false for Cancel.
    virtual bool ColorDialog(COLORREF initial, DWORD flags, COLORREF& color) = 0;
};

// The default shows Qt's real dialogs. Returns the previous one.
Interaction* SetInteraction(Interaction* interaction);
Interaction* GetInteraction();

// Records message boxes and answers dialogs from queues; an empty queue answers Cancel.
class ScriptedInteraction : public Interaction {
public:
    int MessageBox(const MessageBoxCall& call) override;
    bool FileDialog(const FileDialogCall& call, std::string& path) override;
    bool ColorDialog(COLORREF initial, DWORD flags, COLORREF& color) override;

    std::vector<MessageBoxCall> messages;
    std::vector<FileDialogCall> fileDialogs;
    std::vector<int> messageAnswers;      // front first; empty: IDOK (IDYES for MB_YESNO)
    std::vector<std::string> filePaths;   // front first; "" means Cancel
    std::vector<COLORREF> colors;         // front first
    std::vector<bool> colorAnswers;       // front first; empty: OK when a colour is queued
    std::vector<COLORREF> colorInitials;  // initial colour of each colour dialog shown
};

// Called each time a modal dialog has started its loop (after OnInitDialog); the hook may act
// on the dialog and end it. Returns the previous hook.
using ModalHook = std::function<void(CDialog& dialog)>;
ModalHook SetModalHook(ModalHook hook);

// Input injected as the backend's own events (through PreTranslateMessage and dispatch).
// Points are in the target window's client coordinates.
void InjectMouse(HWND target, UINT message, POINT pt, WPARAM keys);
void InjectKey(HWND target, int qtKey, bool shift = false);
void InjectDropFiles(HWND target, const std::vector<std::string>& paths);
void InjectText(HWND edit, const std::string& text);  // as typed, one change per character
void InjectClick(HWND button);
void InjectListSelect(HWND list, int index);
void InjectSpin(HWND upDown, bool up);

// What a window shows now, as COLORREFs, in its client coordinates (children included).
PixelBuffer GrabWindow(HWND hwnd);
COLORREF GrabPixel(HWND hwnd, int x, int y);

// Processes pending window-system events.
void ProcessEvents();
