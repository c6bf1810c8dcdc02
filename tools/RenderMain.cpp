#include "RenderHeap.h"
#include "RenderSession.h"

#include <iostream>

int main (int argc, char* argv[])
{
    prepareRenderHeap();

    // The processors build look-and-feel objects and send change messages.
    juce::ScopedJuceInitialiser_GUI juceInit;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    RenderOptions options;
    juce::String error;

    if (! parseRenderOptions (args, options, error))
    {
        std::cerr << "kestrune-render: " << error << '\n';
        return 2;
    }

    return runRender (options, std::cout, std::cerr);
}
