#pragma once

// Helpers for the tests of the two plug-in editors: a stand-in for the mouse, a record of what
// the processor tells its host, and lookups of controls by their text.

#include "HostRecorder.h"
#include "KestruneEditorShell.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace editortest
{
/** An editor whose mouse position is whatever the test says: no display needed. */
template <class Editor>
class Hoverable : public Editor
{
public:
    using Editor::Editor;

    juce::Component* hovered = nullptr;

    const kestrune::ShellConfig& shellConfig() const noexcept { return this->config; }

protected:
    bool isUnderMouse (juce::Component& control, bool withChildren) const override
    {
        return hovered != nullptr && (hovered == &control || (withChildren && control.isParentOf (hovered)));
    }
};

using HostRecorder = kestrune::testsupport::HostRecorder;

/** Lets change messages, asynchronous selector updates and clicks arrive. */
inline void runMessages() { juce::MessageManager::getInstance()->runDispatchLoopUntil (40); }

/** A user's click: toggles first where the button toggles, then tells the listeners. */
inline void click (juce::Button& button)
{
    button.triggerClick();
    runMessages();
}

/** The caption label showing this text, or null. */
inline juce::Label* findLabel (juce::Component& editor, const juce::String& text)
{
    for (auto* child : editor.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText() == text)
            return label;
    return nullptr;
}

/** The item texts and IDs of a selector, in menu order. */
inline std::vector<std::pair<std::string, int>> itemsOf (const juce::ComboBox& box)
{
    std::vector<std::pair<std::string, int>> items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.emplace_back (box.getItemText (i).toStdString(), box.getItemId (i));
    return items;
}

/** Each coordinate of a base rectangle times the scale, truncated on its own. */
inline juce::Rectangle<int> scaledRect (int x, int y, int w, int h, float s)
{
    return { (int) ((float) x * s), (int) ((float) y * s), (int) ((float) w * s), (int) ((float) h * s) };
}
} // namespace editortest
