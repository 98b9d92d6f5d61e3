// What tests use to drive the platform headless: scripted dialogs, modal hooks, input, pixels.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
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
    // An open dialog with OFN_ALLOWMULTISELECT: true with one or more paths chosen, in the
    // order the dialog gives them. The default asks FileDialog for one.
    virtual bool FileDialogMany(const FileDialogCall& call, std::vector<std::string>& paths);
    // Returns true with a colour chosen, false for Cancel.
    virtual bool ColorDialog(COLORREF initial, DWORD flags, COLORREF& color) = 0;
    // Asked when a save dialog's choice (path) exists already; true replaces it. The default
    // asks with a Yes/No message box.
    virtual bool ConfirmOverwrite(const FileDialogCall& call, const std::string& path);
};

// The default shows the toolkit's real dialogs. Returns the previous one.
Interaction* SetInteraction(Interaction* interaction);
Interaction* GetInteraction();

// Called each time a modal dialog has started its loop (after OnInitDialog); the hook may act
// on the dialog and end it. Returns the previous hook.
using ModalHook = std::function<void(CDialog& dialog)>;
ModalHook SetModalHook(ModalHook hook);

// Input injected as the backend's own events (through PreTranslateMessage and dispatch).
// Points are in the target window's client coordinates.
void InjectMouse(HWND target, UINT message, POINT pt, WPARAM keys);
// A wheel turned by delta (WHEEL_DELTA a notch, positive away from the user) over pt, with the
// MK_SHIFT and MK_CONTROL of keys held.
void InjectWheel(HWND target, POINT pt, int delta, WPARAM keys = 0);
void InjectKey(HWND target, int qtKey, bool shift = false, bool alt = false);
void InjectDropFiles(HWND target, const std::vector<std::string>& paths);
// As typed, one change per character, replacing the selection; "" deletes the selection.
void InjectText(HWND edit, const std::string& text);
void InjectSelectAll(HWND edit);  // Ctrl+A: typing then replaces the text
// Puts the focus on an edit with all its text selected, as tabbing into it does.
void SetFocusAndSelectAll(HWND edit);
// The window that has the keyboard focus, or null.
HWND FocusedWindow();
void InjectClick(HWND button);
void InjectListSelect(HWND list, int index);
void InjectSpin(HWND upDown, bool up);

// What a window shows now, in its client coordinates (children included): surface pixels
// (0x00RRGGBB) from GrabWindow, a COLORREF from GrabPixel (CLR_NONE outside the client area).
PixelBuffer GrabWindow(HWND hwnd);
COLORREF GrabPixel(HWND hwnd, int x, int y);

// The items added to a window's system menu (id 0 for a separator), after the standard ones.
std::vector<std::pair<UINT, std::string>> SystemMenuItems(HWND hwnd);

// Processes pending window-system events (and paints what waits to be painted).
void ProcessEvents();
// Creates the Qt application when none exists yet (tests; the program's main makes its own).
void EnsureApplication();
