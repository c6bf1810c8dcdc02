#pragma once

#include "HostRecorder.h"
#include "KestruneDriftloom.h"
#include "KestruneGloamdeep.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

namespace statetest
{
using HostRecorder = kestrune::testsupport::HostRecorder;

/** Everything the host state carries, for before/after comparisons. */
struct Settings
{
    std::vector<float> values;
    juce::String presetName;
    bool mixLock;
    int32_t uiWidth, uiHeight;

    bool operator== (const Settings& o) const
    {
        return values == o.values && presetName == o.presetName && mixLock == o.mixLock
               && uiWidth == o.uiWidth && uiHeight == o.uiHeight;
    }
};

template <typename Processor>
Settings settingsOf (Processor& p)
{
    Settings s{ {}, p.presetName, p.mixLock, p.uiWidth, p.uiHeight };
    for (int i = 0; i < p.getNumParameters(); ++i)
        s.values.push_back (p.getParameter (i));
    return s;
}

inline std::ostream& operator<< (std::ostream& os, const Settings& s)
{
    os << "presetName=\"" << s.presetName << "\" mixLock=" << s.mixLock << " size=" << s.uiWidth << "x"
       << s.uiHeight << " values=";
    for (float v : s.values)
        os << v << ' ';
    return os;
}

/** Host-state blob around arbitrary text, as a host would store it. */
inline juce::MemoryBlock blobFor (const juce::String& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.write ("VC2!", 4);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    out.flush();
    return block;
}

/** Runs an empty block: recorded changes reach the engine at the start of the next block. */
template <typename Processor>
void settle (Processor& p)
{
    juce::AudioBuffer<float> none (2, 0);
    juce::MidiBuffer midi;
    p.processBlock (none, midi);
}

template <typename Processor>
void setState (Processor& p, const juce::MemoryBlock& blob)
{
    p.setStateInformation (blob.getData(), (int) blob.getSize());
}

template <typename Processor>
void setStateText (Processor& p, const juce::String& documentText)
{
    setState (p, blobFor (documentText));
}

template <typename Processor>
juce::MemoryBlock stateOf (Processor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

/** A fresh folder for one test, removed afterwards. */
struct TempFolder
{
    TempFolder()
        : folder (juce::File::createTempFile ("kestrune-state-test"))
    {
        folder.createDirectory();
    }
    ~TempFolder() { folder.deleteRecursively(); }

    juce::File file (const juce::String& relativePath, const juce::String& content = {}) const
    {
        auto f = folder.getChildFile (relativePath);
        f.getParentDirectory().createDirectory();
        f.replaceWithText (content);
        return f;
    }

    juce::File folder;
};

/** Sets an environment variable for the lifetime of this object. */
struct ScopedEnvironment
{
    ScopedEnvironment (const char* nameToSet, const char* value)
        : name (nameToSet)
    {
        if (const char* old = std::getenv (name))
        {
            hadValue = true;
            previous = old;
        }

        if (value != nullptr)
            setenv (name, value, 1);
        else
            unsetenv (name);
    }

    ~ScopedEnvironment()
    {
        if (hadValue)
            setenv (name, previous.c_str(), 1);
        else
            unsetenv (name);
    }

    const char* name;
    bool hadValue = false;
    std::string previous;
};
} // namespace statetest

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
