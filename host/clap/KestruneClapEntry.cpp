// The module's one exported symbol, around the entry of the plug-in it was built for.
#include "KestruneClapPlugin.h"

namespace
{
bool entryInit (const char* path) { return KESTRUNE_CLAP_ENTRY().init (path); }
void entryDeinit() { KESTRUNE_CLAP_ENTRY().deinit(); }
const void* entryFactory (const char* id) { return KESTRUNE_CLAP_ENTRY().get_factory (id); }
} // namespace

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry = { CLAP_VERSION_INIT, entryInit, entryDeinit,
                                                                entryFactory };
