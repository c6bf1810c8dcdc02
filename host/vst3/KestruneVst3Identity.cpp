#include "KestruneVst3Identity.h"

#include <cstring>

namespace kestrune::vst3
{
namespace
{
/** Upper-case hex digits, zero-padded to digits. */
juce::String hex (uint32_t value, int digits)
{
    return juce::String::toHexString ((juce::int64) value).paddedLeft ('0', digits).toUpperCase();
}
} // namespace

juce::String componentClassId (const WrapperIdentity& identity)
{
    if (! identity.replacesVst2)
        return "ABCDEF019182FAEB" + hex (identity.manufacturerCode, 8) + hex (identity.pluginCode, 8);

    // Derived from the older format's ID, so that hosts take the VST3 for the plug-in it replaces:
    // "VST", the ID, then the name's first nine bytes with capitals lowered, all as hex.
    auto id = "565354" + hex (identity.vst2UniqueId, 8);
    const auto length = std::strlen (identity.pluginName);

    for (size_t i = 0; i < 9; ++i)
    {
        auto c = i < length ? (uint8_t) identity.pluginName[i] : (uint8_t) 0;
        if (c >= 'A' && c <= 'Z')
            c = (uint8_t) (c + 'a' - 'A');
        id << hex (c, 2);
    }

    return id;
}
} // namespace kestrune::vst3
