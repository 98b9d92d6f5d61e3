// The resource registry (templates, menus, strings, icons, version) and dialog-unit conversion.
#include "platform/resources.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace {

// Each table lives in a function-local static, so registrations made by other files' static
// objects work whatever the order of static initialisation. std::map keeps entries in place,
// so the pointers handed out stay valid.
std::map<UINT, DialogTemplate>& Dialogs() {
    static std::map<UINT, DialogTemplate> table;
    return table;
}
std::map<UINT, MenuTemplate>& Menus() {
    static std::map<UINT, MenuTemplate> table;
    return table;
}
std::map<UINT, std::string>& Strings() {
    static std::map<UINT, std::string> table;
    return table;
}
std::map<UINT, IconTemplate>& Icons() {
    static std::map<UINT, IconTemplate> table;
    return table;
}
std::optional<VersionTemplate>& Version() {
    static std::optional<VersionTemplate> version;
    return version;
}

// Adds an entry unless its id is taken; the first registration of an id wins.
template <typename T>
bool Insert(std::map<UINT, T>& table, UINT id, const T& value) {
    return table.emplace(id, value).second;
}

template <typename T>
const T* Find(const std::map<UINT, T>& table, UINT id) {
    const auto it = table.find(id);
    return it == table.end() ? nullptr : &it->second;
}

// a * b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c) {
    if (c == 0) {
        return -1;
    }
    const std::int64_t product = static_cast<std::int64_t>(a) * b;
    const bool negative = (product < 0) != (c < 0);
    const std::int64_t p = product < 0 ? -product : product;
    const std::int64_t d = c < 0 ? -static_cast<std::int64_t>(c) : c;
    const std::int64_t q = (p + d / 2) / d;
    return static_cast<int>(negative ? -q : q);
}

}  // namespace

bool RegisterDialogTemplate(const DialogTemplate& dialog) {
    return Insert(Dialogs(), dialog.id, dialog);
}

bool RegisterMenuTemplate(const MenuTemplate& menu) {
    return Insert(Menus(), menu.id, menu);
}

bool RegisterString(UINT id, const char* text) {
    return Insert(Strings(), id, std::string(text ? text : ""));
}

bool RegisterIcon(const IconTemplate& icon) {
    return Insert(Icons(), icon.id, icon);
}

bool RegisterVersion(const VersionTemplate& version) {
    if (Version()) {
        return false;
    }
    Version() = version;
    return true;
}

const DialogTemplate* FindDialogTemplate(UINT id) {
    return Find(Dialogs(), id);
}

const MenuTemplate* FindMenuTemplate(UINT id) {
    return Find(Menus(), id);
}

const IconTemplate* FindIconTemplate(UINT id) {
    return Find(Icons(), id);
}

const VersionTemplate* FindVersion() {
    return Version() ? &*Version() : nullptr;
}

bool LoadStringResource(UINT id, CString& text) {
    const std::string* found = Find(Strings(), id);
    if (!found) {
        text.Empty();
        return false;
    }
    text = CString(*found);
    return true;
}

RECT MapDialogRect(SIZE baseUnits, short x, short y, short cx, short cy) {
    RECT rect;
    rect.left = MulDiv(x, baseUnits.cx, 4);
    rect.top = MulDiv(y, baseUnits.cy, 8);
    rect.right = rect.left + MulDiv(cx, baseUnits.cx, 4);
    rect.bottom = rect.top + MulDiv(cy, baseUnits.cy, 8);
    return rect;
}
