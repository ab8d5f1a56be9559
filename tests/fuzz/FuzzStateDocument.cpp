// The host chunk: setStateInformation on untrusted bytes, vault restore
// included (run here rather than waited for on the render thread). Whatever
// it accepts, what the plug-in then saves must read back as the same document.
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = tessel::fuzz::preparedProcessor();
    processor.setStateInformation (data, (int) size);
    tessel::fuzz::restoreVaultNow (processor);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    tessel::fuzz::restoreVaultNow (processor);
    juce::MemoryBlock savedAgain;
    processor.getStateInformation (savedAgain);

    if (saved != savedAgain)
        tessel::fuzz::fail ("a saved state restores to a different document",
                            saved.toString() + "\n--- saved again ---\n" + savedAgain.toString());
    return 0;
}
