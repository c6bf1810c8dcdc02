#include "KestruneProcessorCore.h"

#include "KestrunePresetLibrary.h"
#include "KestruneSampleRate.h"

#include <cmath>
#include <new>
#include <thread>

namespace
{
/** The message thread as last seen by a processor built on it. JUCE's own query takes a mutex, which
    the audio thread must not, so the audio thread compares with this copy instead. */
std::atomic<std::thread::id> messageThread{};
} // namespace

void KestruneProcessorCore::noteMessageThread()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        messageThread.store (std::this_thread::get_id());
}

void KestruneProcessorCore::forgetMessageThread() { messageThread.store (std::thread::id{}); }

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

/** Parameter index as JUCE's wrappers see it: values, name and default from the index-based
    interface, steps, flags and texts for any value from describeParameter. The ID is the index's
    own, so VST3 identifiers stay the hashes of "0", "1", ... that hosts have stored. */
class KestruneProcessorCore::HostParameter final : public juce::AudioProcessorParameterWithID
{
public:
    HostParameter (KestruneProcessorCore& ownerToUse, int indexToUse)
        : AudioProcessorParameterWithID (ownerToUse.getParameterID (indexToUse),
                                         ownerToUse.getParameterName (indexToUse))
        , owner (ownerToUse)
        , index (indexToUse)
        , info (ownerToUse.describeParameter (indexToUse))
    {
    }

    float getValue() const override { return owner.recordedValue (index); }
    void setValue (float newValue) override { owner.setParameter (index, newValue); }
    float getDefaultValue() const override { return owner.defaults[(size_t) index]; }

    bool isDiscrete() const override { return info.numSteps > 1; }
    int getNumSteps() const override
    {
        return isDiscrete() ? info.numSteps : juce::AudioProcessor::getDefaultNumParameterSteps();
    }
    bool isBoolean() const override { return info.toggle; }
    bool isAutomatable() const override { return ! info.hidden; }
    bool isMetaParameter() const override { return owner.isMetaParameter (index); }

    juce::String getText (float value, int maximumLength) const override
    {
        // A value that setParameter would ignore leaves the current one showing.
        const float shown = std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : getValue();
        return owner.getTextForValue (index, shown).substring (0, maximumLength);
    }

    float getValueForText (const juce::String& text) const override
    {
        return owner.getValueForText (index, text);
    }

private:
    KestruneProcessorCore& owner;
    const int index;
    const HostParameterInfo info;
};

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

KestruneProcessorCore::KestruneProcessorCore (const Identity& identityToUse)
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , uiWidth (identityToUse.defaultWidth)
    , uiHeight (identityToUse.defaultHeight)
    , presetName (identityToUse.defaultPresetName)
    , identity (identityToUse)
    , numParameters (juce::jlimit (0, kMaxParameters, identityToUse.parameters.numRows))
{
    noteMessageThread();
}

KestruneProcessorCore::~KestruneProcessorCore() { closeEditor(); }

void KestruneProcessorCore::closeEditor()
{
    // Hosts close the editor first. One that does not must not leave it pointing at a dead processor.
    delete getActiveEditor();
}

namespace
{
bool recordAgreesWithRow (const KMod_Parameter& record, const kestrune::ParameterRow& row) noexcept
{
    return record.minimum == row.minimum && record.maximum == row.maximum
           && record.defaultValue == row.defaultValue && record.warpType == row.warp;
}
} // namespace

void KestruneProcessorCore::initialiseParameters (const KMod_Parameter* recordsToCopy)
{
    for (int i = 0; i < numParameters; ++i)
    {
        const auto& row = identity.parameters[i];
        // The engine keeps its own records; the table must say the same, or hosts are told wrong.
        tableAgrees = tableAgrees && recordAgreesWithRow (recordsToCopy[i], row);
        jassert (tableAgrees);
        records[(size_t) i] = recordsToCopy[i];
        defaults[(size_t) i] = row.hostDefault >= 0.0f ? row.hostDefault : recordsToCopy[i].DefaultVSTValue();
        // An engine whose records start at -1 has every default pushed through; one that starts at
        // its defaults has nothing to apply.
        hostValues[(size_t) i].store (recordsToCopy[i].vstValue);
        addParameter (new HostParameter (*this, i));
    }

    // Nobody listens yet: no change messages from the constructor.
    constructing = true;
    for (int i = 0; i < numParameters; ++i)
        setParameter (i, defaults[(size_t) i]);
    constructing = false;

    // Nothing runs on the audio thread yet, so the defaults can reach the engine now.
    applyPendingChanges();
}

// --- Parameters ------------------------------------------------------------------------------------

const juce::String KestruneProcessorCore::getName() const { return identity.name; }

const kestrune::ParameterRow& KestruneProcessorCore::getParameterRow (int index) const noexcept
{
    static constexpr kestrune::ParameterRow none{};
    return juce::isPositiveAndBelow (index, numParameters) ? identity.parameters[index] : none;
}

kestrune::ValueTextForm KestruneProcessorCore::getValueTextForm (int index) const
{
    if (! juce::isPositiveAndBelow (index, numParameters))
        return {};
    return kestrune::valueTextFormOf (identity.parameters[index]);
}

KestruneProcessorCore::HostParameterInfo KestruneProcessorCore::describeParameter (int index) const
{
    HostParameterInfo info;
    if (! juce::isPositiveAndBelow (index, numParameters))
        return info;

    const auto& row = identity.parameters[index];
    info.label = row.caption;
    info.hint = row.help != nullptr ? row.help : "";
    info.group = row.group;
    info.choices = kestrune::choicesOf (row);
    info.numSteps = row.numSteps;
    info.toggle = row.control == kestrune::HostControl::toggle;
    info.hidden = row.access == kestrune::HostAccess::hidden;
    return info;
}

juce::String KestruneProcessorCore::getTextForValue (int index, float normalised) const
{
    if (! juce::isPositiveAndBelow (index, numParameters))
        return {};
    return kestrune::valueTextOf (identity.parameters[index], warpedRecord (index, normalised).value);
}

float KestruneProcessorCore::getValueForText (int index, const juce::String& text) const
{
    const auto form = getValueTextForm (index);

    if (const auto* named = kestrune::findNamedValue (form, text))
        return named->normalised;

    return kestrune::typedTextToNormalised (text, form.unit, getParameterRecord (index));
}

int KestruneProcessorCore::getNumParameters() { return numParameters; }

const juce::String KestruneProcessorCore::getParameterName (int index)
{
    return juce::isPositiveAndBelow (index, numParameters)
               ? juce::String (identity.parameters[index].hostName)
               : juce::String();
}

juce::String KestruneProcessorCore::getParameterID (int index)
{
    // LV2 port symbols are sanitised IDs, and "0", "1", ... would all collapse into one.
    if (wrapperType == wrapperType_LV2 && juce::isPositiveAndBelow (index, numParameters))
        return identity.parameters[index].hostName;

    return juce::String (index);
}

float KestruneProcessorCore::getParameter (int index) { return recordedValue (index); }

float KestruneProcessorCore::getParameterDefaultValue (int index)
{
    return juce::isPositiveAndBelow (index, numParameters) ? defaults[(size_t) index] : 0.0f;
}

float KestruneProcessorCore::recordedValue (int index) const noexcept
{
    if (! juce::isPositiveAndBelow (index, numParameters))
        return 0.0f;

    // Before the defaults are pushed the slot holds -1; nobody outside sees that.
    return std::max (0.0f, hostValues[(size_t) index].load());
}

KMod_Parameter KestruneProcessorCore::warpedRecord (int index) const noexcept
{
    return warpedRecord (index, recordedValue (index));
}

KMod_Parameter KestruneProcessorCore::warpedRecord (int index, float normalised) const noexcept
{
    if (! juce::isPositiveAndBelow (index, numParameters))
        return {};

    KMod_Parameter p = records[(size_t) index];
    p.vstValue = normalised;
    p.WarpVSTParameter (p.warpType);
    return p;
}

float KestruneProcessorCore::getEngineValue (int index) const noexcept { return warpedRecord (index).value; }

const KMod_Parameter& KestruneProcessorCore::getParameterRecord (int index) const noexcept
{
    return records[(size_t) juce::jlimit (0, kMaxParameters - 1, index)];
}

void KestruneProcessorCore::setParameter (int index, float newValue)
{
    if (! juce::isPositiveAndBelow (index, numParameters))
    {
        announceChange();
        return;
    }

    // Values from hosts, state blobs and preset files are untrusted.
    if (! std::isfinite (newValue))
        return;

    const float clamped = juce::jlimit (0.0f, 1.0f, newValue);
    auto& stored = hostValues[(size_t) index];
    const float previous = stored.load();

    if ((identity.repeats == RepeatRule::compareBeforeClamp ? newValue : clamped) == previous)
        return;

    stored.store (clamped);
    pendingValues.fetch_or (1u << index);
    parameterRecorded (index, std::max (0.0f, previous), clamped);
    announceChange();
}

void KestruneProcessorCore::parameterRecorded (int, float, float) {}

void KestruneProcessorCore::requestEngineReset() noexcept { resetsRequested.fetch_add (1); }

void KestruneProcessorCore::requestParameterReapply (int index) noexcept
{
    if (juce::isPositiveAndBelow (index, numParameters))
        pendingValues.fetch_or (1u << index);
}

bool KestruneProcessorCore::applyingStoredState() const noexcept
{
    return applyingOn.load() == std::this_thread::get_id();
}

bool KestruneProcessorCore::onMessageThread() noexcept
{
    return std::this_thread::get_id() == messageThread.load();
}

void KestruneProcessorCore::announceChange()
{
    if (constructing)
        return;

    if (onMessageThread())
    {
        flushHostNotifications();
        sendChangeMessage();
    }
    else
    {
        // Posting a message takes a lock and may allocate: the editor's timer picks this up instead.
        editorRefreshDue.store (true);
    }
}

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

void KestruneProcessorCore::setParameterAsHostGesture (int index, float value)
{
    if (constructing || restoringOn.load() == std::this_thread::get_id())
    {
        setParameter (index, value);
        return;
    }

    if (! onMessageThread())
    {
        // The host's listeners sit behind a lock; it hears of the value from the message thread.
        setParameter (index, value);
        hostNotificationsDue.fetch_or (1u << index);
        return;
    }

    beginParameterChangeGesture (index);
    setParameterNotifyingHost (index, value);
    endParameterChangeGesture (index);
}

void KestruneProcessorCore::flushHostNotifications()
{
    const uint32_t due = hostNotificationsDue.exchange (0);

    for (int i = 0; i < numParameters; ++i)
    {
        if ((due & (1u << i)) == 0)
            continue;

        beginParameterChangeGesture (i);
        sendParamChangeMessageToListeners (i, recordedValue (i));
        endParameterChangeGesture (i);
    }
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

juce::String KestruneProcessorCore::getFormatName() const
{
    return formatName != nullptr ? juce::String (formatName) : getWrapperTypeDescription (wrapperType);
}

bool KestruneProcessorCore::takeChangesForEditor()
{
    flushHostNotifications();
    return editorRefreshDue.exchange (false);
}

// --- Audio -----------------------------------------------------------------------------------------

void KestruneProcessorCore::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    tryPrepareToPlay (sampleRate, maximumBlockSize);
}

bool KestruneProcessorCore::tryPrepareToPlay (double sampleRate, int)
{
    releaseEngineMemory();

    // An engine at another rate would play at the wrong pitch and time: silence says plainly that
    // the rate did not take.
    if (! kestrune::isSupportedSampleRate (sampleRate))
    {
        rateRefused.store (true);
        return false;
    }

    const int rate = (int) sampleRate;

    // A new rate gets an engine built as a fresh instance would be; the same rate keeps the engine.
    if (rate != latestEngineRate)
    {
        try
        {
            prepareEngine (rate);
        }
        catch (const std::bad_alloc&)
        {
            // The host's thread must not see the exception: the engine in use stays.
            rateRefused.store (true);
            return false;
        }
        latestEngineRate = rate;
    }

    preparedRate.store (rate);
    rateRefused.store (false);
    processingStarts();
    return true;
}

void KestruneProcessorCore::processingStarts() noexcept { startsRequested.fetch_add (1); }

void KestruneProcessorCore::releaseResources() { releaseEngineMemory(); }

void KestruneProcessorCore::reset() { requestEngineReset(); }

void KestruneProcessorCore::setModulation (int index, float amount) noexcept
{
    if (! juce::isPositiveAndBelow (index, numParameters) || ! std::isfinite (amount))
        return;
    if (modulation[(size_t) index] == amount)
        return;
    modulation[(size_t) index] = amount;
    modulationChanged |= 1u << index;
}

float KestruneProcessorCore::engineInput (int index) const noexcept
{
    const float value = hostValues[(size_t) index].load();
    const float amount = modulation[(size_t) index];
    // Unmodulated, the recorded value goes through untouched.
    return amount == 0.0f ? value : juce::jlimit (0.0f, 1.0f, value + amount);
}

void KestruneProcessorCore::applyPendingChanges() noexcept
{
    // A state restore snaps the smoothing to the values it set, before anything that came later.
    const uint32_t snapsDue = snapsRequested.load();
    // Looked at before they are taken: an exchange is a locked instruction that waits for every
    // store in flight, and most blocks carry no change at all.
    const uint32_t beforeSnap = pendingBeforeSnap.load() != 0 ? pendingBeforeSnap.exchange (0) : 0u;

    for (int i = 0; beforeSnap != 0 && i < numParameters; ++i)
        if ((beforeSnap & (1u << i)) != 0)
            applyParameter (i, engineInput (i));

    if (snapsDue != snapsApplied)
    {
        snapsApplied = snapsDue;
        snapEngineSmoothing();
    }

    const uint32_t changed =
        (pendingValues.load() != 0 ? pendingValues.exchange (0) : 0u) | modulationChanged;
    modulationChanged = 0;

    // Most blocks carry no change: the loop is skipped rather than run over every parameter.
    for (int i = 0; changed != 0 && i < numParameters; ++i)
        if ((changed & (1u << i)) != 0)
            applyParameter (i, engineInput (i));

    if (const uint32_t requested = resetsRequested.load(); requested != resetsApplied)
    {
        // Resets are idempotent between two blocks: one stands for all that arrived.
        resetsApplied = requested;
        resetEngine();
    }
}

void KestruneProcessorCore::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    // Only a host that prepares while it processes can meet an engine being installed: that block
    // is silent rather than waited for.
    if (! beginEngineBlock())
    {
        buffer.clear();
        return;
    }
    struct BlockEnd
    {
        KestruneProcessorCore& core;
        ~BlockEnd() { core.endEngineBlock(); }
    } blockEnd{ *this };

    applyPendingChanges();

    // After the values: what was set before the first block of a start begins there, rather than
    // gliding in from what the engine held before.
    if (const uint32_t starts = startsRequested.load(); starts != startsApplied)
    {
        startsApplied = starts;
        startEngineSmoothing();
    }

    // Once prepared, the engine in use was built for the prepared rate. A host that never calls
    // prepareToPlay only reports its rate here (0 Hz when it has none), and the engine follows a
    // rate it supports.
    int rate = 0;
    bool silent = rateRefused.load();
    if (! silent && preparedRate.load() <= 0)
    {
        const double hostRate = getSampleRate();
        silent = hostRate != 0.0 && ! kestrune::isSupportedSampleRate (hostRate);
        rate = silent ? 0 : (int) hostRate;
    }

    if (silent)
    {
        buffer.clear();
        return;
    }

    const int numIn = getTotalNumInputChannels();
    const int numOut = getTotalNumOutputChannels();
    const int numSamples = buffer.getNumSamples();

    if (numIn < 1 || numOut < 1 || buffer.getNumChannels() < std::max (numIn, numOut) || numSamples <= 0)
    {
        processEngine (rate, nullptr, nullptr, nullptr, nullptr, 0);
        return;
    }

    const float* inL = buffer.getReadPointer (0);
    const float* inR = buffer.getReadPointer (numIn == 1 ? 0 : 1);
    float* outL = buffer.getWritePointer (0);
    float* outR = buffer.getWritePointer (numOut == 1 ? 0 : 1);

    processEngine (rate, inL, inR, outL, outR, numSamples);
}

void KestruneProcessorCore::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int numIn = getTotalNumInputChannels();
    const int numOut = getTotalNumOutputChannels();

    if (numIn < 1 || numOut < 1 || buffer.getNumChannels() < std::max (numIn, numOut))
        return;

    const int from = numIn == 1 ? 0 : 1;
    const int to = numOut == 1 ? 0 : 1;

    if (from != to)
        buffer.copyFrom (to, 0, buffer, from, 0, buffer.getNumSamples());
}

// --- State and presets -----------------------------------------------------------------------------

kestrune::state::ProcessorStateTarget KestruneProcessorCore::stateTarget()
{
    return { *this,
             *this,
             presetName,
             mixLock,
             uiWidth,
             uiHeight,
             [this]
             {
                 pendingBeforeSnap.fetch_or (pendingValues.exchange (0));
                 snapsRequested.fetch_add (1);
             } };
}

void KestruneProcessorCore::getStateInformation (juce::MemoryBlock& destData)
{
    // Hosts call this off the audio thread, some of them often: a chance to free an old engine.
    releaseEngineMemory();
    try
    {
        auto target = stateTarget();
        copyXmlToBinary (*kestrune::state::createHostStateElement (identity.document, target), destData);
    }
    catch (const std::bad_alloc&)
    {
        // JUCE's wrappers would pass the exception on to the host: an empty state is refused there.
        destData.reset();
    }
}

template <typename Apply>
bool KestruneProcessorCore::applyStoredState (Apply&& apply)
{
    applyingOn.store (std::this_thread::get_id());
    const juce::ScopeGuard applied{ [this] { applyingOn.store ({}); } };

    // Settings that cannot get the memory to be read are refused, not thrown at the host.
    try
    {
        auto target = stateTarget();
        return apply (target);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

template <typename Apply>
bool KestruneProcessorCore::restoreHostState (Apply&& apply)
{
    // Otherwise the synced delay's write-back waits for the editor's timer and reaches the host
    // as an edit, long after the restore (VST3 hosts restore off JUCE's message thread).
    restoringOn.store (std::this_thread::get_id());
    const juce::ScopeGuard restored{ [this] { restoringOn.store ({}); } };
    releaseEngineMemory();

    return applyStoredState (std::forward<Apply> (apply));
}

void KestruneProcessorCore::setStateInformation (const void* data, int sizeInBytes)
{
    setStateFromHostBlob (data, sizeInBytes);
}

bool KestruneProcessorCore::setStateFromHostBlob (const void* data, int sizeInBytes)
{
    return restoreHostState (
        [&] (kestrune::state::ProcessorStateTarget& target)
        { return kestrune::state::setHostState (identity.document, target, data, sizeInBytes); });
}

juce::String KestruneProcessorCore::getStateDocumentText()
{
    auto target = stateTarget();
    return kestrune::state::toBlobText (*kestrune::state::createHostStateElement (identity.document, target));
}

bool KestruneProcessorCore::setStateFromDocumentText (const juce::String& text)
{
    return restoreHostState (
        [&] (kestrune::state::ProcessorStateTarget& target)
        { return kestrune::state::setHostStateFromText (identity.document, target, text); });
}

bool KestruneProcessorCore::setStateFromPresetText (const juce::String& text)
{
    return applyStoredState (
        [&] (kestrune::state::ProcessorStateTarget& target)
        { return kestrune::state::setStateFromPresetText (identity.document, target, text); });
}

void KestruneProcessorCore::saveStateToXML (juce::XmlElement& element)
{
    auto target = stateTarget();
    kestrune::state::saveStateToXML (identity.document, target, element);
}

bool KestruneProcessorCore::setStateFromFile (juce::File file)
{
    return applyStoredState (
        [&] (kestrune::state::ProcessorStateTarget& target)
        { return kestrune::state::setStateFromPresetFile (identity.document, target, file); });
}

juce::String KestruneProcessorCore::getStateAsClipboardText()
{
    auto target = stateTarget();
    return kestrune::state::toClipboardText (
        *kestrune::state::createPresetElement (identity.document, target));
}

bool KestruneProcessorCore::setStateFromClipboardText (const juce::String& text)
{
    return applyStoredState (
        [&] (kestrune::state::ProcessorStateTarget& target)
        { return kestrune::state::setStateFromClipboardText (identity.document, target, text); });
}

bool KestruneProcessorCore::saveAsPresetFile (const juce::File& chosen)
{
    return saveAsPresetFileWithReason (chosen).wasOk();
}

juce::Result KestruneProcessorCore::saveAsPresetFileWithReason (const juce::File& chosen)
{
    auto target = stateTarget();
    return kestrune::state::saveAsPresetFileWithReason (identity.document, target, chosen);
}
