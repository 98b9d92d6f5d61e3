// Windows-style scalar types, structures and constants that the dialogs are written against.
#pragma once

#include <climits>
#include <cstdint>

#include "core/types.h"

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using LONG = std::int32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using LPCSTR = const char*;
using LPSTR = char*;
using LPVOID = void*;
using UINT_PTR = std::uintptr_t;

// BOOL is a plain int, so a value such as 2 counts as true in a condition yet differs from TRUE.
// Test a BOOL for nonzero instead of comparing it with TRUE.
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// Declared but not defined here, so handles can be stored and compared without the platform's
// internals. Distinct structures make the compiler reject an HDC where an HWND is wanted. The
// handles built on GdiObject share one type, so it cannot tell an HICON from an HBITMAP.
struct WindowObject;  // a window of the platform layer
struct GdiObject;     // a bitmap, icon or other drawing object
struct DcObject;      // a device context
struct ImageListObject;
struct MenuObject;
using HWND = WindowObject*;
using HGDIOBJ = GdiObject*;
using HBITMAP = GdiObject*;
using HICON = GdiObject*;
using HCURSOR = GdiObject*;
using HDC = DcObject*;
using HMENU = MenuObject*;
using HIMAGELIST = ImageListObject*;
using HINSTANCE = void*;
using HDROP = struct DropObject*;
using HMONITOR = struct MonitorObject*;  // a screen
// Where a walk through a list of results stands; null once past the end.
using POSITION = struct PositionTag*;

struct POINT {
    LONG x;
    LONG y;
};
struct SIZE {
    LONG cx;
    LONG cy;
};
// By Win32 convention the handler of WM_GETMINMAXINFO writes its limits into this structure in
// place, and fields it leaves alone keep the defaults.
struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};
// A screen's whole area and its work area (without the desktop's panels), in screen
// coordinates.
struct MONITORINFO {
    DWORD cbSize;
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags;
};
inline constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;
struct NMHDR {
    HWND hwndFrom;
    UINT idFrom;
    UINT code;
};
// The header has to stay the first member: a WM_NOTIFY handler is given a pointer to an NMHDR, and
// only equal addresses let it cast that pointer to NMUPDOWN once code is UDN_DELTAPOS.
struct NMUPDOWN {
    NMHDR hdr;
    int iPos;
    int iDelta;
};
struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};
struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Takes the low 16 bits without their sign: 0x00050003 gives 3 here and 5 from HIWORD. Bits above
// the lowest 32 of a 64-bit value reach neither.
constexpr WORD LOWORD(std::uintptr_t v) {
    return static_cast<WORD>(v & 0xFFFF);
}
constexpr WORD HIWORD(std::uintptr_t v) {
    return static_cast<WORD>((v >> 16) & 0xFFFF);
}
// Each half is masked so that a negative coordinate cannot spill into the other: lo = -1 and hi =
// 2 give 0x0002FFFF, from which GET_X_LPARAM reads -1 again. The step through DWORD keeps a 64-bit
// result free of sign extension when the top bit of hi is set.
constexpr LPARAM MAKELPARAM(unsigned lo, unsigned hi) {
    return static_cast<LPARAM>(static_cast<DWORD>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)));
}
// Sign-extended 16-bit mouse coordinates of a message's lParam.
constexpr int GET_X_LPARAM(LPARAM lp) {
    return static_cast<std::int16_t>(lp & 0xFFFF);
}
// The narrowing to 16 signed bits brings back negative positions, such as those on a screen above
// the primary one. It also limits the range to -32768..32767: 40000 packed into a half reads back
// as -25536.
constexpr int GET_Y_LPARAM(LPARAM lp) {
    return static_cast<std::int16_t>((lp >> 16) & 0xFFFF);
}
// The wheel message's parts: the key state (MK_ values) and the signed distance turned, in
// units of WHEEL_DELTA a notch, positive away from the user.
constexpr WORD GET_KEYSTATE_WPARAM(WPARAM wp) {
    return LOWORD(wp);
}
// HIWORD alone would lose the sign: one notch towards the user arrives as 0xFF88, which is 65416
// unsigned and -120 after the cast.
constexpr int GET_WHEEL_DELTA_WPARAM(WPARAM wp) {
    return static_cast<std::int16_t>(HIWORD(wp));
}
constexpr COLORREF RGB(int r, int g, int b) {
    return PackColor(r, g, b);
}
// Red is the lowest byte of a COLORREF: 0x00336699 has red 0x99, green 0x66 and blue 0x33. Surface
// pixels are 0x00RRGGBB, so using these getters on them would swap red and blue.
constexpr BYTE GetRValue(COLORREF c) {
    return static_cast<BYTE>(c & 0xFF);
}
constexpr BYTE GetGValue(COLORREF c) {
    return static_cast<BYTE>((c >> 8) & 0xFF);
}
constexpr BYTE GetBValue(COLORREF c) {
    return static_cast<BYTE>((c >> 16) & 0xFF);
}

// Messages.
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_ICONERASEBKGND = 0x0027;
inline constexpr UINT WM_GETMINMAXINFO = 0x0024;
inline constexpr UINT WM_QUERYDRAGICON = 0x0037;
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_SETICON = 0x0080;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
// Sent to a window whose timer ran out; wParam holds the timer's id.
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MBUTTONUP = 0x0208;
// Sent to the window under the pointer; lParam holds the pointer's screen coordinates.
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
inline constexpr UINT WM_DROPFILES = 0x0233;
// Numbers from here on belong to the window class, so the same value can mean different things to
// different controls. The PBM_ messages below make sense only to a progress bar.
inline constexpr UINT WM_USER = 0x0400;

// Notifications and control messages.
inline constexpr UINT BN_CLICKED = 0;
// A notification code, not a message, though its value equals WM_USER. Codes travel in the high
// word of WM_COMMAND's wParam, with the control's id in the low word.
inline constexpr UINT EN_UPDATE = 0x0400;
inline constexpr UINT EN_CHANGE = 0x0300;
inline constexpr UINT LBN_SELCHANGE = 1;
// Becomes 0xFFFFFD2E as a UINT, the type of NMHDR::code, so the two compare without a signed
// mismatch. It would not fit the 16-bit code of a WM_COMMAND.
inline constexpr UINT UDN_DELTAPOS = static_cast<UINT>(-722);
inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1;
inline constexpr WPARAM BST_UNCHECKED = 0;
inline constexpr WPARAM BST_CHECKED = 1;
inline constexpr UINT LB_ADDSTRING = 0x0180;
inline constexpr UINT LB_RESETCONTENT = 0x0184;
inline constexpr UINT LB_SETCURSEL = 0x0186;
inline constexpr UINT LB_GETCURSEL = 0x0188;
inline constexpr UINT LB_GETCOUNT = 0x018B;
inline constexpr UINT LB_GETTEXT = 0x0189;
inline constexpr UINT LB_GETTEXTLEN = 0x018A;
// Index 0 is a valid list position, so a result has to be compared with LB_ERR and not tested for
// zero. Keep it signed until then.
inline constexpr LRESULT LB_ERR = -1;
inline constexpr UINT PBM_SETRANGE = WM_USER + 1;
inline constexpr UINT PBM_SETPOS = WM_USER + 2;
inline constexpr UINT PBM_GETPOS = WM_USER + 8;
inline constexpr UINT PBM_GETRANGE = WM_USER + 7;

// Sizes and system commands.
inline constexpr UINT SIZE_RESTORED = 0;
inline constexpr UINT SIZE_MINIMIZED = 1;
inline constexpr UINT SIZE_MAXIMIZED = 2;
inline constexpr UINT SC_SIZE = 0xF000;
// Windows may use the low four bits of a WM_SYSCOMMAND's wParam itself, so mask with 0xFFF0 before
// comparing: 0xF062 is still SC_CLOSE. Ids of added system menu items belong below 0xF000.
inline constexpr UINT SC_MINIMIZE = 0xF020;
inline constexpr UINT SC_MAXIMIZE = 0xF030;
inline constexpr UINT SC_CLOSE = 0xF060;
inline constexpr UINT SC_RESTORE = 0xF120;
inline constexpr WPARAM ICON_SMALL = 0;
inline constexpr WPARAM ICON_BIG = 1;
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;

// Window placement.
inline constexpr UINT SWP_NOSIZE = 0x0001;
// The SWP_ bits switch parts of the call off. SWP_NOSIZE | SWP_NOMOVE (0x0003) keeps the rectangle
// and leaves only the stacking order to change.
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOOWNERZORDER = 0x0200;
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOW = 5;

// Message boxes and dialog results.
inline constexpr UINT MB_OK = 0x0000;
inline constexpr UINT MB_OKCANCEL = 0x0001;
// The button sets are numbers in the low four bits, and the icon sits in the next four: MB_YESNO |
// MB_ICONEXCLAMATION is 0x0034. MB_OK is 0 and cannot be found with a bit test.
inline constexpr UINT MB_YESNO = 0x0004;
inline constexpr UINT MB_ICONEXCLAMATION = 0x0030;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
// Several controls of a dialog may share this id, so a lookup by it cannot single one out.
inline constexpr int IDC_STATIC = -1;

// Key state of mouse messages.
inline constexpr WPARAM MK_LBUTTON = 0x0001;
inline constexpr WPARAM MK_RBUTTON = 0x0002;
inline constexpr WPARAM MK_SHIFT = 0x0004;
inline constexpr WPARAM MK_CONTROL = 0x0008;
inline constexpr WPARAM MK_MBUTTON = 0x0010;

// Fine-grained wheels can report less than a notch at a time. Whole-number division turns a delta
// of 30 into 0 notches, so such steps have to be summed first.
inline constexpr int WHEEL_DELTA = 120;

// Virtual keys of WM_KEYDOWN beyond letters and digits (those are their ASCII capitals).
inline constexpr WPARAM VK_BACK = 0x08;
inline constexpr WPARAM VK_TAB = 0x09;
inline constexpr WPARAM VK_RETURN = 0x0D;
inline constexpr WPARAM VK_ESCAPE = 0x1B;
inline constexpr WPARAM VK_SPACE = 0x20;
inline constexpr WPARAM VK_HOME = 0x24;
inline constexpr WPARAM VK_LEFT = 0x25;
inline constexpr WPARAM VK_UP = 0x26;
inline constexpr WPARAM VK_RIGHT = 0x27;
inline constexpr WPARAM VK_DOWN = 0x28;
inline constexpr WPARAM VK_DELETE = 0x2E;

// Window styles.
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_MINIMIZE = 0x20000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
// Two bits, WS_BORDER | WS_DLGFRAME. Masking a style that has only one of them still gives a
// nonzero value.
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
// Shares its bit with WS_GROUP, as WS_MAXIMIZEBOX does with WS_TABSTOP. Top-level windows read the
// pair as title bar buttons, controls as grouping and tab order.
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
inline constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
inline constexpr DWORD WS_EX_ACCEPTFILES = 0x00000010;
inline constexpr DWORD WS_EX_APPWINDOW = 0x00040000;
inline constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
// The low 16 bits of a style belong to the window's class: 0x0080 is this on a dialog, SS_NOPREFIX
// on a static and ES_AUTOHSCROLL on an edit.
inline constexpr DWORD DS_MODALFRAME = 0x0080;
inline constexpr DWORD DS_SETFONT = 0x0040;
inline constexpr DWORD DS_CENTER = 0x0800;

// Static control styles.
inline constexpr DWORD SS_LEFT = 0x0000;
inline constexpr DWORD SS_CENTER = 0x0001;
inline constexpr DWORD SS_RIGHT = 0x0002;
inline constexpr DWORD SS_ICON = 0x0003;
inline constexpr DWORD SS_BLACKFRAME = 0x0007;
inline constexpr DWORD SS_GRAYFRAME = 0x0008;
inline constexpr DWORD SS_WHITEFRAME = 0x0009;
inline constexpr DWORD SS_ETCHEDFRAME = 0x0012;
inline constexpr DWORD SS_NOPREFIX = 0x0080;
inline constexpr DWORD SS_NOTIFY = 0x0100;
inline constexpr DWORD SS_SUNKEN = 0x1000;
// The kinds under this mask are numbers, not flags: SS_ICON (3) equals SS_CENTER | SS_RIGHT. Mask
// first, then compare: 0x1103 gives 3, an icon that also has SS_NOTIFY and SS_SUNKEN.
inline constexpr DWORD SS_TYPEMASK = 0x001F;

// Button styles.
inline constexpr DWORD BS_PUSHBUTTON = 0x0000;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x0009;
inline constexpr DWORD BS_GROUPBOX = 0x0007;
// Kinds overlap here too: BS_GROUPBOX (7) contains both bits of BS_AUTOCHECKBOX (3), so only the
// whole masked value tells them apart.
inline constexpr DWORD BS_TYPEMASK = 0x000F;
inline constexpr DWORD BS_MULTILINE = 0x2000;

// Edit styles.
inline constexpr DWORD ES_LEFT = 0x0000;
inline constexpr DWORD ES_RIGHT = 0x0002;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr DWORD ES_READONLY = 0x0800;

// List box styles.
inline constexpr DWORD LBS_NOTIFY = 0x0001;
inline constexpr DWORD LBS_SORT = 0x0002;
inline constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100;

// Up-down control styles.
inline constexpr DWORD UDS_ALIGNRIGHT = 0x0004;
// By Win32 convention the buddy is the control just before this one in Z order, which makes the
// order of controls in a template matter.
inline constexpr DWORD UDS_AUTOBUDDY = 0x0010;
inline constexpr DWORD UDS_ARROWKEYS = 0x0020;

// Menus.
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_SEPARATOR = 0x0800;
inline constexpr UINT MF_POPUP = 0x0010;

// Command ids of the framework.
inline constexpr UINT ID_APP_ABOUT = 57664;
// These ids fit the 16-bit low word of WM_COMMAND's wParam and stay below the SC_ range.
inline constexpr UINT ID_APP_EXIT = 57665;
inline constexpr UINT ID_HELP = 57670;

// GDI.
inline constexpr DWORD SRCCOPY = 0x00CC0020;
// Failure is 0, while an empty region is a success with its own nonzero value, NULLREGION.
inline constexpr int ERROR = 0;
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;
inline constexpr int COMPLEXREGION = 3;
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;
inline constexpr UINT IMAGE_BITMAP = 0;
inline constexpr UINT LR_LOADFROMFILE = 0x0010;
inline constexpr UINT ILC_MASK = 0x0001;
// The value is the colour depth itself, 24, and leaves bit 0 free for ILC_MASK: together they are
// 0x0019.
inline constexpr UINT ILC_COLOR24 = 0x0018;
inline constexpr UINT ILD_NORMAL = 0x0000;
inline constexpr COLORREF CLR_DEFAULT = 0xFF000000;
// A marker, not a colour: compare with it before splitting a COLORREF, because the getters would
// read it as white, 255 in each part.
inline constexpr COLORREF CLR_NONE = 0xFFFFFFFF;

// Common dialogs and the file system.
inline constexpr DWORD OFN_HIDEREADONLY = 0x0004;
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x0002;
inline constexpr DWORD OFN_NOCHANGEDIR = 0x0008;
// An open dialog that lets the user choose several files at once.
inline constexpr DWORD OFN_ALLOWMULTISELECT = 0x0200;
inline constexpr DWORD CC_FULLOPEN = 0x0002;
// Has every bit set, so a test for any single attribute would succeed on it. Compare with this
// value first.
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
// The longest path the system opens, its closing NUL included.
inline constexpr int MAX_PATH = PATH_MAX;
