#pragma once

#include "KestruneGloamdeepProcessor.h"

/** The plug-in hosts load: the processor with its editor. The render tool and the bundle writer
    run the processor alone, so they link no editor code. */
class KestruneGloamdeep final : public KestruneGloamdeepProcessor
{
public:
    KestruneGloamdeep() = default;
    ~KestruneGloamdeep() override;

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestruneGloamdeep)
};
