// The module's entry points, around the factory of the plug-in it was built for.
#include "KestruneVst3Plugin.h"

extern "C"
{
    SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
    {
        return KESTRUNE_VST3_FACTORY();
    }

    // Nothing to set up: the processor and the GUI are built with the first instance and editor.
    SMTG_EXPORT_SYMBOL bool ModuleEntry (void*) { return true; }
    SMTG_EXPORT_SYMBOL bool ModuleExit() { return true; }
}
