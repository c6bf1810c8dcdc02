// kestrune-vst3-presets PLUGIN FACTORY_FOLDER OUT_FOLDER
// Writes one .vstpreset per .kpreset below FACTORY_FOLDER into OUT_FOLDER: the component state
// that the plug-in's VST3 wrapper saves after a fresh instance has loaded that preset.
#include "KestruneDriftloomProcessor.h"
#include "KestruneGloamdeepProcessor.h"
#include "KestruneVst3Identity.h"
#include "KestruneVst3State.h"
#include "Vst3PresetFile.h"

#include <algorithm>
#include <iostream>

namespace
{
std::unique_ptr<KestruneProcessorCore> createProcessor (const juce::String& plugin)
{
    // Built as the VST3 wrapper builds it.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    std::unique_ptr<KestruneProcessorCore> processor;
    if (plugin == "KestruneDriftloom")
        processor = std::make_unique<KestruneDriftloomProcessor>();
    else if (plugin == "KestruneGloamdeep")
        processor = std::make_unique<KestruneGloamdeepProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

int writePresets (const juce::String& plugin, const juce::File& factory, const juce::File& outFolder)
{
    const auto identity = plugin == "KestruneDriftloom" ? kestrune::vst3::driftloomIdentity()
                                                        : kestrune::vst3::gloamdeepIdentity();
    const auto classId = kestrune::vst3::componentClassId (identity);

    const auto presets = factory.findChildFiles (juce::File::findFiles, true, "*.kpreset");
    if (presets.isEmpty())
    {
        std::cerr << "kestrune-vst3-presets: no .kpreset files in " << factory.getFullPathName() << '\n';
        return 1;
    }

    // A renamed or removed preset must not live on in the installed set.
    for (const auto& stale : outFolder.findChildFiles (juce::File::findFiles, true, "*.vstpreset"))
        stale.deleteFile();
    auto folders = outFolder.findChildFiles (juce::File::findDirectories, true);
    std::sort (folders.begin(), folders.end(),
               [] (const auto& a, const auto& b)
               { return a.getFullPathName().length() > b.getFullPathName().length(); });
    for (const auto& folder : folders)
        if (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
            folder.deleteFile();

    for (const auto& preset : presets)
    {
        auto processor = createProcessor (plugin);
        if (! processor->setStateFromFile (preset))
        {
            std::cerr << "kestrune-vst3-presets: " << preset.getFullPathName() << " is not a preset of "
                      << plugin << '\n';
            return 1;
        }

        // One folder without sub-folders: some hosts look no deeper than the plug-in's folder.
        const auto target = outFolder.getChildFile (preset.getFileNameWithoutExtension() + ".vstpreset");
        if (target.existsAsFile())
        {
            std::cerr << "kestrune-vst3-presets: two presets are named " << target.getFileName() << '\n';
            return 1;
        }

        const auto file = kestrune::vst3::presetFile (
            classId, kestrune::vst3::writeComponentState (processor->getStateDocumentText(), false));

        if (! target.getParentDirectory().createDirectory()
            || ! target.replaceWithData (file.getData(), file.getSize()))
        {
            std::cerr << "kestrune-vst3-presets: cannot write " << target.getFullPathName() << '\n';
            return 1;
        }
    }

    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4
        || (juce::String (argv[1]) != "KestruneDriftloom" && juce::String (argv[1]) != "KestruneGloamdeep"))
    {
        std::cerr
            << "usage: kestrune-vst3-presets KestruneDriftloom|KestruneGloamdeep FACTORY_FOLDER OUT_FOLDER\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    return writePresets (argv[1], cwd.getChildFile (argv[2]), cwd.getChildFile (argv[3]));
}
