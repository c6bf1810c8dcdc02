#pragma once

#include "KestruneDriftloomParameters.h"
#include "KestruneGloamdeepParameters.h"
#include "KestruneStateDocument.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

/** Aborts, so libFuzzer records the input, when a property of the readers does not hold. */
#define FUZZ_CHECK(condition)                                                                                \
    do                                                                                                       \
    {                                                                                                        \
        if (! (condition))                                                                                   \
        {                                                                                                    \
            std::fprintf (stderr, "FUZZ_CHECK failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__);        \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

/** Everything a processor keeps that the document touches, with the processors' rules for values:
    non-finite values are ignored, others clamped to 0..1. */
struct FuzzProcessor
{
    explicit FuzzProcessor (const kestrune::state::PluginDocument& documentToUse)
        : doc (documentToUse)
        , values (documentToUse.parameterNames.size(), 0.5f)
    {
    }

    bool sameSettings (const FuzzProcessor& o) const
    {
        return values == o.values && presetName == o.presetName && mixLock == o.mixLock
               && uiWidth == o.uiWidth && uiHeight == o.uiHeight;
    }

    bool untouchedSince (const FuzzProcessor& before) const
    {
        return sameSettings (before) && snaps == before.snaps && changeMessages == before.changeMessages;
    }

    /** What any applied document may leave behind. */
    bool isSane() const
    {
        for (float v : values)
            if (! (v >= 0.0f && v <= 1.0f))
                return false;

        const auto& size = doc.editorSize;
        return uiWidth >= size.minWidth && uiWidth <= size.maxWidth && uiHeight >= size.minHeight
               && uiHeight <= size.maxHeight
               && kestrune::state::isStrictUtf8 (presetName.toRawUTF8(), presetName.getNumBytesAsUTF8());
    }

    const kestrune::state::PluginDocument& doc;
    std::vector<float> values;
    juce::String presetName{ "Initial" };
    bool mixLock = false;
    int32_t uiWidth = (int32_t) doc.editorSize.minWidth + 100;
    int32_t uiHeight = (int32_t) doc.editorSize.minHeight + 50;
    int snaps = 0, changeMessages = 0;
};

class FuzzTarget final : public kestrune::state::StateTarget
{
public:
    explicit FuzzTarget (FuzzProcessor& p)
        : StateTarget (p.presetName, p.mixLock, p.uiWidth, p.uiHeight)
        , processor (p)
    {
    }

    float getParameter (int index) override { return processor.values.at ((size_t) index); }

    void setParameter (int index, float value) override
    {
        auto& stored = processor.values.at ((size_t) index);
        if (std::isfinite (value))
            stored = juce::jlimit (0.0f, 1.0f, value);
    }

    void setParameterAsGesture (int index, float value) override
    {
        FUZZ_CHECK (! (index == processor.doc.mixIndex && processor.mixLock));
        setParameter (index, value);
    }

    void sendChangeMessage() override { ++processor.changeMessages; }
    void snapDelaySmoothing() override { ++processor.snaps; }

private:
    FuzzProcessor& processor;
};

inline const kestrune::state::PluginDocument* const kFuzzDocuments[] = { &kestrune::driftloom::document(),
                                                                         &kestrune::gloamdeep::document() };
