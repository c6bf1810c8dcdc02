// The CLAP tests' main: a private HOME and preset root, so installed copies of our plug-ins and
// presets stand in for nothing this build made; the factory presets of the checkout are where the
// plug-ins look for them. The libraries are closed (deinit, dlclose) after the last test, before
// the process exits, while their own static objects still exist.

#include "ClapTestHost.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    const auto home = juce::File::createTempFile ("kestrune-clap-home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    const auto presets = home.getChildFile ("presets");
    for (const auto* name : { "KestruneDriftloom", "KestruneGloamdeep" })
    {
        const auto factory =
            presets.getChildFile ("Kestrune Audio").getChildFile (name).getChildFile ("Presets");
        factory.createDirectory();
        juce::File (KESTRUNE_FACTORY_PRESETS)
            .getChildFile (name)
            .createSymbolicLink (factory.getChildFile ("Factory"), true);
    }
    setenv ("KESTRUNE_PRESET_ROOT", presets.getFullPathName().toRawUTF8(), 1);

    ::testing::InitGoogleTest (&argc, argv);
    const int result = RUN_ALL_TESTS();
    kestrune::claptest::closeSharedLibraries();
    home.deleteRecursively();
    return result;
}
