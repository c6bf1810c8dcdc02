#include "KestruneDriftloomParameters.h"

namespace kestrune::driftloom
{
namespace
{
std::vector<const char*> attributeNames()
{
    std::vector<const char*> names;
    for (const auto& r : kParameters)
        names.push_back (r.hostName);
    return names;
}
} // namespace

const state::PluginDocument& document()
{
    // The mode first from host state, last from a preset.
    static const state::PluginDocument doc{
        "KestruneDriftloom",      "1.2.8", attributeNames(),           { 0, 1, 2, 3, 4, 5 },
        { 1, 2, 3, 4, 5, 0 },     0,       state::AfterRestore::glide, state::ForeignPresetName::ignored,
        { 313, 5405, 173, 2990 },
    };
    return doc;
}
} // namespace kestrune::driftloom
