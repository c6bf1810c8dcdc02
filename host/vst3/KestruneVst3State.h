#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/** The component state of our VST3 wrapper, and what JUCE's wrapper of the earlier releases wrote,
    kept apart from the SDK so the state tools and fuzzers read it the same way the plug-in does. */
namespace kestrune::vst3
{
/** What a saved component state holds, whichever wrapper wrote it. */
struct ComponentState
{
    enum class Kind
    {
        /** The settings document as plain text. */
        document,
        /** The processor's own host-state blob: ours, or JUCE's wrapper's. */
        processorBlob
    };

    Kind kind = Kind::document;
    /** The document text, or the blob, without any framing. */
    juce::MemoryBlock payload;
    bool bypassed = false;
};

/** Ours: the processors' own host-state blob (JUCE's binary XML of the settings document), with
    the bypass as a processing instruction after the XML declaration,
    <?kestrune-vst3 bypassed="1"?>, which every XML reader, ours included, passes over. JUCE's
    wrapper reads it as a processor state too. */
juce::MemoryBlock writeComponentState (const juce::String& documentText, bool bypassed);

/** Reads ours, or JUCE's: the processor blob with the bypass in a trailer behind it, inside the
    older format's bank header when the plug-in replaced an earlier one, or a whole .vstpreset file
    as some hosts pass it. False when the data is none of these. */
bool readComponentState (const void* data, size_t size, ComponentState& result);
} // namespace kestrune::vst3
