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

#include <atomic>
#include <type_traits>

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

/** One reference-counted object behind several of the SDK's interfaces. A query tries them in the
    order given; FUnknown and IPluginBase answer with the first that derives from them. An object
    starts with one reference, its creator's, and deletes itself with the last. */
template <typename... Interfaces>
class SdkObject : public Interfaces...
{
public:
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** obj) override
    {
        void* found = nullptr;
        // Stops at the first interface that answers.
        (void) ((answers<Interfaces> (queried) && (found = static_cast<Interfaces*> (this)) != nullptr)
                || ...);
        *obj = found;
        if (found == nullptr)
            return Steinberg::kNoInterface;
        addRef();
        return Steinberg::kResultOk;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return (Steinberg::uint32) ++refCount; }

    Steinberg::uint32 PLUGIN_API release() override
    {
        const auto remaining = --refCount;
        if (remaining == 0)
            delete this;
        return (Steinberg::uint32) remaining;
    }

protected:
    SdkObject() = default;
    virtual ~SdkObject() = default;

private:
    template <typename Interface>
    static bool answers (const Steinberg::TUID queried)
    {
        using namespace Steinberg;
        return FUnknownPrivate::iidEqual (queried, Interface::iid)
               || FUnknownPrivate::iidEqual (queried, FUnknown::iid)
               || (std::is_base_of_v<IPluginBase,
                                     Interface> && FUnknownPrivate::iidEqual (queried, IPluginBase::iid));
    }

    std::atomic<Steinberg::int32> refCount{ 1 };
};
} // namespace kestrune::vst3
