#pragma once

#include <juce_core/juce_core.h>

#if JUCE_LINUX
 #include <dlfcn.h>
#endif

namespace editortest
{
// A bare X server (Xvfb with no window manager) lacks the window-manager atoms
// that a new top-level window names, and the client library's default error
// handler ends the process on the first such error. An application installs
// its own handler; a test process does it here before it opens a dialog.
inline void tolerateMissingWindowManager()
{
   #if JUCE_LINUX
    static const bool installed = []
    {
        using ErrorHandler = int (*) (void*, void*);
        using SetErrorHandler = ErrorHandler (*) (ErrorHandler);
        if (auto* library = dlopen ("libX11.so.6", RTLD_LAZY))
            if (auto setHandler = reinterpret_cast<SetErrorHandler> (dlsym (library, "XSetErrorHandler")))
                setHandler ([] (void*, void*) { return 0; });
        return true;
    }();
    juce::ignoreUnused (installed);
   #endif
}
} // namespace editortest
