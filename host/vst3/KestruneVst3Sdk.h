#pragma once

// The SDK interfaces our VST3 wrapper and its test host use. KestruneVst3Sdk.cpp defines their
// identifiers once for every binary that links them.

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <pluginterfaces/vst/vstspeaker.h>
#include <pluginterfaces/vst/vsttypes.h>

#include <juce_core/juce_core.h>

namespace kestrune::vst3
{
/** Text into the SDK's fixed UTF-16 strings, cut to fit. */
inline void copyString (const juce::String& text, Steinberg::Vst::String128 dest)
{
    text.copyToUTF16 (reinterpret_cast<juce::CharPointer_UTF16::CharType*> (dest),
                      sizeof (Steinberg::Vst::String128));
}

inline juce::String fromString (const Steinberg::Vst::TChar* text)
{
    return text != nullptr ? juce::String (
               juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)))
                           : juce::String();
}

/** The 16 bytes of a class ID from its 32 hex digits, in the order the SDK's string form prints them. */
inline void classIdFromHex (const juce::String& hex, Steinberg::TUID out)
{
    for (int i = 0; i < 16; ++i)
        out[i] = (char) hex.substring (2 * i, 2 * i + 2).getHexValue32();
}
} // namespace kestrune::vst3
