#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
 #include <dlfcn.h>
#endif

namespace editortest
{
// A bare X server (Xvfb with no window manager) lacks the window-manager atoms
// that a new top-level window names, and the client library's default error
// handler ends the process on the first such error. An application installs
// its own handler; a test does it here before it opens a dialog. It is set on
// every call, as the window system may have put the default back meanwhile;
// the library stays loaded, so the handler stays in place.
inline void tolerateMissingWindowManager()
{
   #if JUCE_LINUX
    using ErrorHandler = int (*) (void*, void*);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);
    if (auto* library = dlopen ("libX11.so.6", RTLD_LAZY))
        if (auto setHandler = reinterpret_cast<SetErrorHandler> (dlsym (library, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
   #endif
}

// The dialog's button with this text; nullptr when it has none.
inline juce::TextButton* findDialogButton (juce::Component& dialog, const juce::String& text)
{
    for (auto* child : dialog.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}
} // namespace editortest
