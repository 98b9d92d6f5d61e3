// Shared pieces of the GUI tests: the Qt application, scripted dialogs, modal hooks, templates.
#pragma once

#include "gui_helpers/scripted_interaction.h"
#include "platform/framework.h"
#include "platform/seams.h"

namespace twinseam_test {

// Installs an interaction (a ScriptedInteraction, usually) for the guard's lifetime.
class ScopedInteraction {
public:
    explicit ScopedInteraction(Interaction* interaction);
    ~ScopedInteraction();
    ScopedInteraction(const ScopedInteraction&) = delete;
    ScopedInteraction& operator=(const ScopedInteraction&) = delete;

private:
    Interaction* previous_;
};

// Installs a modal hook for the guard's lifetime.
class ScopedModalHook {
public:
    explicit ScopedModalHook(ModalHook hook);
    ~ScopedModalHook();
    ScopedModalHook(const ScopedModalHook&) = delete;
    ScopedModalHook& operator=(const ScopedModalHook&) = delete;

private:
    ModalHook previous_;
};

// Registers a test's own dialog template once; later calls with the same id do nothing.
void RegisterTestTemplate(const DialogTemplate& dialog);

// A control of a test template, in dialog units.
ControlTemplate Control(ControlClass cls, int id, DWORD style, short x, short y, short cx, short cy,
                        const char* text = "", DWORD exStyle = 0);

}  // namespace twinseam_test
