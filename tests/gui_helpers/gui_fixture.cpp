// Shared pieces of the GUI tests: the Qt application, scripted dialogs, modal hooks, templates.
#include "gui_helpers/gui_fixture.h"

#include <set>
#include <utility>

namespace twinseam_test {

// Swaps an interaction or a modal hook into the platform and keeps the one it displaced, which the
// destructor puts back. Nested guards must therefore end in reverse order of creation, as local
// variables do. Template registration is guarded by one set of ids for the whole process.
ScopedInteraction::ScopedInteraction(Interaction* interaction)
    : previous_(SetInteraction(interaction)) {
    EnsureApplication();
}

ScopedInteraction::~ScopedInteraction() {
    SetInteraction(previous_);
}

ScopedModalHook::ScopedModalHook(ModalHook hook) : previous_(SetModalHook(std::move(hook))) {}

ScopedModalHook::~ScopedModalHook() {
    SetModalHook(std::move(previous_));
}

void RegisterTestTemplate(const DialogTemplate& dialog) {
    static std::set<UINT> registered;
    EnsureApplication();
    // A template whose id was seen before is ignored even if its contents differ.
    if (registered.insert(dialog.id).second) {
        RegisterDialogTemplate(dialog);
    }
}

ControlTemplate Control(ControlClass cls, int id, DWORD style, short x, short y, short cx, short cy,
                        const char* text, DWORD exStyle) {
    return ControlTemplate{cls, text, id, style, exStyle, x, y, cx, cy};
}

}  // namespace twinseam_test
