#include "KestruneDriftloomParameters.h"

#include "KestruneDriftloomIdentity.h"
#include "KestruneStateDocument.h"

namespace kestrune::driftloom
{
const state::PluginDocument& document()
{
    // The mode first from host state, last from a preset.
    static const state::PluginDocument doc{
        identity::kName,
        identity::kVersion,
        state::attributeNamesOf (kTable),
        { 0, 1, 2, 3, 4, 5 },
        { 1, 2, 3, 4, 5, 0 },
        0,
        state::AfterRestore::glide,
        state::ForeignPresetName::ignored,
        { identity::kEditorMinWidth, identity::kEditorMaxWidth, identity::kEditorMinHeight,
          identity::kEditorMaxHeight },
    };
    return doc;
}
} // namespace kestrune::driftloom
