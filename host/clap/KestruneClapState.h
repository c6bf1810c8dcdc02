#pragma once

#include "KestruneVst3State.h"

#include <clap/stream.h>
#include <juce_core/juce_core.h>

#include <cstddef>

/** The state streams of clap.state, apart from the instance, so the fuzzers read them as the plug-in
    does. The bytes are the VST3 wrapper's component state: one document for every format. */
namespace kestrune::clap
{
/** Bytes of state a host may hand over before the rest is refused unread. */
constexpr size_t kMaxStateBytes = 64 * 1024 * 1024;

/** Writes size bytes in the pieces the stream takes; false when it fails or takes nothing. */
bool writeStateStream (const clap_ostream_t* stream, const void* data, size_t size);

/** Reads the stream to its end in the pieces it gives; false when it fails, or holds more than
    maxBytes. */
bool readStateStream (const clap_istream_t* stream, juce::MemoryBlock& bytes,
                      size_t maxBytes = kMaxStateBytes);

/** What clap.state load applies: the component state the stream holds. False when the stream fails or
    holds none. */
bool readState (const clap_istream_t* stream, vst3::ComponentState& state);
} // namespace kestrune::clap
