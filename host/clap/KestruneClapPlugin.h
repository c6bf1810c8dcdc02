#pragma once

#include <clap/entry.h>

/** The plug-in's CLAP entry, under the name KESTRUNE_CLAP_ENTRY gives it, so that tests can link
    both plug-ins into one binary; KestruneClapEntry.cpp exports it as clap_entry. */
const clap_plugin_entry_t& KESTRUNE_CLAP_ENTRY();
