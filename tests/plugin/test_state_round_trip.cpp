// Every saved value comes back bit for bit: random settings saved, restored into a fresh instance
// and into one set otherwise, and saved again give the same bytes. The one exception is the synced
// delay, which a receiving instance whose sync settings differ recomputes at its own tempo.

#include "KestruneDriftloom.h"
#include "KestruneGloamdeep.h"

#include <gtest/gtest.h>

#include <memory>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

namespace
{
using Engine = KPlug_Gloamdeep;

/** A normalised value as hosts, presets and the editor send them: anywhere in 0 ... 1, or a step. */
float randomValue (juce::Random& r)
{
    switch (r.nextInt (4))
    {
        case 0:
            return (float) r.nextInt (25) / 24.0f;
        case 1:
            return r.nextBool() ? 0.0f : 1.0f;
        default:
            return r.nextFloat();
    }
}

template <typename Processor>
void setRandomly (Processor& p, juce::Random& r, bool freeDelay)
{
    for (int i = 0; i < p.getNumParameters(); ++i)
        p.setParameter (i, randomValue (r));
    if constexpr (std::is_same_v<Processor, KestruneGloamdeep>)
    {
        if (freeDelay)
            p.setParameter (Engine::kDelaySync, r.nextFloat() * 0.49f);
        // A delay time a host automated last, after the sync settings.
        p.setParameter (Engine::kDelay, r.nextFloat());
    }
    p.mixLock = r.nextBool();
    p.presetName = "Random " + juce::String (r.nextInt (1000));
}

template <typename Processor>
juce::MemoryBlock saved (Processor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

template <typename Processor>
void expectRandomStatesComeBackBitForBit (bool freeDelay)
{
    juce::Random r (36);
    for (int round = 0; round < 300; ++round)
    {
        Processor original;
        setRandomly (original, r, freeDelay);
        const auto state = saved (original);

        auto fresh = std::make_unique<Processor>();
        auto other = std::make_unique<Processor>();
        setRandomly (*other, r, r.nextBool());
        for (auto* receiver : { fresh.get(), other.get() })
        {
            receiver->setStateInformation (state.getData(), (int) state.getSize());
            EXPECT_EQ (saved (*receiver), state)
                << "round " << round << (receiver == fresh.get() ? ", fresh" : ", set otherwise") << "\n"
                << state.toString() << "\n"
                << saved (*receiver).toString();
        }
    }
}

/** The Delay a receiver ends with for a synced state: the state's own when the receiver already
    had its sync settings, else the synced time at the receiver's tempo. */
float expectedSyncedDelay (const KestruneGloamdeep& receiverBefore, const KestruneGloamdeep& original)
{
    auto& before = const_cast<KestruneGloamdeep&> (receiverBefore);
    auto& from = const_cast<KestruneGloamdeep&> (original);
    if (before.getParameter (Engine::kDelaySync) == from.getParameter (Engine::kDelaySync)
        && before.getParameter (Engine::kDelayNote) == from.getParameter (Engine::kDelayNote))
        return from.getParameter (Engine::kDelay);

    const int mode = Engine::SyncModeOf (from.getEngineValue (Engine::kDelaySync));
    const int note = Engine::SyncNoteOf (from.getEngineValue (Engine::kDelayNote));
    return from.getParameterRecord (Engine::kDelay)
        .UnwarpVSTParameter (Engine::SyncedDelayMs (120.0f, mode, note));
}
} // namespace

TEST (SavedStates, DriftloomStatesComeBackBitForBit)
{
    expectRandomStatesComeBackBitForBit<KestruneDriftloom> (false);
}

TEST (SavedStates, GloamdeepStatesWithAFreeDelayComeBackBitForBit)
{
    expectRandomStatesComeBackBitForBit<KestruneGloamdeep> (true);
}

TEST (SavedStates, GloamdeepSyncedStatesComeBackButForTheDelayTheReceiverSyncs)
{
    juce::Random r (37);
    for (int round = 0; round < 300; ++round)
    {
        KestruneGloamdeep original;
        setRandomly (original, r, false);
        original.setParameter (Engine::kDelaySync, 0.5f + r.nextFloat() * 0.5f);
        const auto state = saved (original);

        KestruneGloamdeep receiver;
        if (r.nextBool())
            setRandomly (receiver, r, r.nextBool());
        const float expectedDelay = expectedSyncedDelay (receiver, original);

        receiver.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (receiver.getParameter (Engine::kDelay), expectedDelay) << "round " << round;

        // Everything else exactly as saved.
        receiver.setParameter (Engine::kDelay, original.getParameter (Engine::kDelay));
        EXPECT_EQ (saved (receiver), state) << "round " << round;
    }
}

TEST (SavedStates, AFreeDelayStaysExactWhenTheSyncSettingsChange)
{
    // The value a host or a preset set stays, whichever sync change follows: only a switch from a
    // synced time to Msec writes the last synced time into Delay.
    juce::Random r (38);
    for (int round = 0; round < 300; ++round)
    {
        KestruneGloamdeep p;
        const float delay = r.nextFloat();
        p.setParameter (Engine::kDelay, delay);
        p.setParameter (Engine::kDelayNote, randomValue (r));
        p.setParameter (Engine::kDelaySync, r.nextFloat() * 0.49f);
        EXPECT_EQ (p.getParameter (Engine::kDelay), delay) << "round " << round;
    }

    KestruneGloamdeep p;
    p.setParameter (Engine::kDelaySync, 0.5f);
    p.setParameter (Engine::kDelayNote, 4.0f / 7.0f);
    p.setParameter (Engine::kDelaySync, 0.0f);
    const auto& record = p.getParameterRecord (Engine::kDelay);
    EXPECT_EQ (p.getParameter (Engine::kDelay),
               record.UnwarpVSTParameter (Engine::SyncedDelayMs (120.0f, 1, 4)));
}

TEST (SavedStates, AFreeDelayRestoredOverAStaleSyncedTimeWins)
{
    // Synced at 120 BPM, the Delay parameter holds the synced time; the host's tempo then moves the
    // time in use but not the parameter. A state with sync off and that same Delay value must
    // restore that value, and the engine must run at it.
    struct Tempo final : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm);
            return info;
        }
        double bpm = 120.0;
    } tempo;

    KestruneGloamdeep free;
    free.setParameter (Engine::kDelaySync, 0.5f);
    free.setParameter (Engine::kDelayNote, 4.0f / 7.0f);
    free.setParameter (Engine::kDelaySync, 0.0f);
    const auto state = saved (free);

    KestruneGloamdeep p;
    p.setPlayHead (&tempo);
    p.setParameter (Engine::kDelaySync, 0.5f);
    p.setParameter (Engine::kDelayNote, 4.0f / 7.0f);
    ASSERT_EQ (p.getParameter (Engine::kDelay), free.getParameter (Engine::kDelay));
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    tempo.bpm = 140.0;
    buffer.clear();
    p.processBlock (buffer, midi);

    p.setStateInformation (state.getData(), (int) state.getSize());
    buffer.clear();
    p.processBlock (buffer, midi);
    EXPECT_EQ (saved (p), state);
    EXPECT_EQ (p.getEngine().delayMs, p.getEngineValue (Engine::kDelay));
    p.setPlayHead (nullptr);
}
