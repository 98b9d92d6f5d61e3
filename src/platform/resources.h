// Resources: dialog templates in dialog units, menus, strings, icons and the version block.
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "platform/win_types.h"

// Control classes of a template.
enum class ControlClass { Button, Edit, Static, ListBox, Progress, UpDown };

struct ControlTemplate {
    ControlClass cls;
    const char* text;
    int id;
    DWORD style;  // WS_CHILD | WS_VISIBLE are implied
    DWORD exStyle;
    short x, y, cx, cy;  // dialog units
};

struct DialogTemplate {
    UINT id;
    const char* caption;
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy;  // dialog units
    UINT menuId;         // 0: none
    const char* fontName;
    WORD pointSize;
    std::vector<ControlTemplate> controls;
};

struct MenuItemTemplate {
    const char* text;  // null: separator
    UINT id;           // 0 for a popup
    std::vector<MenuItemTemplate> popup;
};

struct MenuTemplate {
    UINT id;
    std::vector<MenuItemTemplate> items;  // the popups of the bar
};

// A 16-colour icon: each row of `pixels` holds one COLORREF per pixel; CLR_NONE is transparent.
struct IconImage {
    int size;  // 16 or 32
    std::vector<COLORREF> pixels;
};

struct IconTemplate {
    UINT id;
    std::vector<IconImage> images;
};

struct VersionTemplate {
    const char* fileVersion;
    const char* productVersion;
    const char* fileDescription;
    const char* internalName;
    const char* originalFilename;
    const char* productName;
    const char* legalCopyright;
};

// Registration, done by static objects of the resource files (linked whole).
bool RegisterDialogTemplate(const DialogTemplate& dialog);
bool RegisterMenuTemplate(const MenuTemplate& menu);
bool RegisterString(UINT id, const char* text);
bool RegisterIcon(const IconTemplate& icon);
bool RegisterVersion(const VersionTemplate& version);

const DialogTemplate* FindDialogTemplate(UINT id);
const MenuTemplate* FindMenuTemplate(UINT id);
const IconTemplate* FindIconTemplate(UINT id);
const VersionTemplate* FindVersion();
// Loads a string of the string table; false (and empty text) when there is none.
bool LoadStringResource(UINT id, CString& text);

// Dialog base units of a template's font, and the conversion of a rectangle in dialog units.
SIZE DialogBaseUnits(const char* fontName, int pointSize);
RECT MapDialogRect(SIZE baseUnits, short x, short y, short cx, short cy);
