// Host-state blobs: whatever a host hands back must never crash, must change nothing unless it is a
// complete document, and whatever it leaves behind must save and restore exactly.

#include "FuzzStateTarget.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    for (const auto* doc : kFuzzDocuments)
    {
        FuzzProcessor p (*doc);
        const FuzzProcessor before = p;
        FuzzTarget target (p);

        if (! kestrune::state::setHostState (*doc, target, data, (int) size))
        {
            FUZZ_CHECK (p.untouchedSince (before));
            continue;
        }

        FUZZ_CHECK (p.isSane());

        juce::MemoryBlock blob;
        kestrune::state::writeHostBlob (*kestrune::state::createHostStateElement (*doc, target), blob);

        FuzzProcessor restored (*doc);
        FuzzTarget restoredTarget (restored);
        FUZZ_CHECK (
            kestrune::state::setHostState (*doc, restoredTarget, blob.getData(), (int) blob.getSize()));
        FUZZ_CHECK (restored.sameSettings (p));
    }

    return 0;
}
