#include "KestruneGloamdeepParameters.h"

#include "KestruneGloamdeepIdentity.h"
#include "KestruneStateDocument.h"

namespace kestrune::gloamdeep
{
const state::PluginDocument& document()
{
    // Delay_Ms before DelaySync and DelayNote: a tempo-synced delay then replaces the stored time.
    static const state::PluginDocument doc{
        identity::kName,
        identity::kVersion,
        state::attributeNamesOf (kTable),
        { 0, 3, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17 },
        { 0, 3, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17 },
        0,
        state::AfterRestore::snapSmoothing,
        state::ForeignPresetName::taken,
        { identity::kEditorMinWidth, identity::kEditorMaxWidth, identity::kEditorMinHeight,
          identity::kEditorMaxHeight },
    };
    return doc;
}
} // namespace kestrune::gloamdeep
