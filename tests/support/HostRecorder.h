#pragma once

// What a processor tells its host, in order: value changes and gesture brackets, as a host's
// listener hears them.

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <vector>

namespace kestrune::testsupport
{
struct HostRecorder : juce::AudioProcessorListener
{
    struct Event
    {
        char kind; // 'b' gesture begins, 'c' value changes, 'e' gesture ends
        int index;
        float value;

        bool operator== (const Event& o) const
        {
            return kind == o.kind && index == o.index && value == o.value;
        }
    };

    /** Records once added as a listener. */
    HostRecorder() = default;

    /** Listens to p while it lives. */
    explicit HostRecorder (juce::AudioProcessor& p)
        : listened (&p)
    {
        p.addListener (this);
    }

    ~HostRecorder() override
    {
        if (listened != nullptr)
            listened->removeListener (this);
    }

    HostRecorder (const HostRecorder&) = delete;
    HostRecorder& operator= (const HostRecorder&) = delete;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        events.push_back ({ 'c', index, value });
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ 'b', index, 0.0f });
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ 'e', index, 0.0f });
    }

    /** The events of one parameter, as "b", "c0.5", "e" ... for readable comparisons. */
    std::vector<std::string> of (int index) const
    {
        std::vector<std::string> result;
        for (const auto& e : events)
            if (e.index == index)
                result.push_back (e.kind == 'c' ? "c" + juce::String (e.value, 6).toStdString()
                                                : std::string (1, e.kind));
        return result;
    }

    /** Indices of the gestures, in the order they began. */
    std::vector<int> gestureOrder() const
    {
        std::vector<int> order;
        for (const auto& e : events)
            if (e.kind == 'b')
                order.push_back (e.index);
        return order;
    }

    std::vector<Event> events;

private:
    juce::AudioProcessor* listened = nullptr;
};
} // namespace kestrune::testsupport
