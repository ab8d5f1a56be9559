// A user preset file, read the way the preset list reads it and applied the
// way selecting it does. The settings it leaves must survive a save and a
// reload unchanged.
#include "FuzzSupport.h"
#include "vault/PluginState.h"
#include "vault/Presets.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = tessel::fuzz::preparedProcessor();
    const auto file = tessel::fuzz::session().scratch().getChildFile ("preset.json");
    if (! file.replaceWithData (data, size))
        return 0;

    const auto state = tessel::presets::readPresetFile (file);
    if (! tessel::state::holdsObject (state))
        return 0;
    const auto entry = tessel::presets::makeUserEntry (state, file);
    processor.applyState (entry.state);

    const auto saved = tessel::state::toDocumentText (processor.buildState (false));
    const auto reread = tessel::state::parseDocument (saved);
    if (! tessel::state::holdsObject (reread))
        tessel::fuzz::fail ("a saved preset does not parse", saved);
    processor.applyState (reread);
    const auto savedAgain = tessel::state::toDocumentText (processor.buildState (false));
    if (saved != savedAgain)
        tessel::fuzz::fail ("a saved preset reloads to different settings", saved + "\n--- saved again ---\n" + savedAgain);
    return 0;
}
