#pragma once

// The objects a VST3 host hands a plug-in: a memory stream for state, parameter changes with
// their sample offsets, the host application and a component handler. They belong to the host
// and outlive every plug-in object that sees them, so reference counts are not tracked.

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kestrune::blockhost
{
/** Bytes in memory, readable and writable, as hosts pass state to getState and setState. */
class MemoryStream final : public Steinberg::IBStream
{
public:
    MemoryStream() = default;
    explicit MemoryStream (std::vector<char> initialBytes)
        : bytes (std::move (initialBytes))
    {
    }

    const std::vector<char>& data() const { return bytes; }
    void rewind() { position = 0; }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes,
                                        Steinberg::int32* numBytesRead) override;
    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes,
                                         Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode,
                                        Steinberg::int64* result) override;
    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    std::vector<char> bytes;
    std::size_t position = 0;
};

/** One parameter's points for one block; room for a point at every sample is made up front so
    filling it never allocates. */
class ParamValueQueue final : public Steinberg::Vst::IParamValueQueue
{
public:
    ParamValueQueue (Steinberg::Vst::ParamID idToUse, int capacity);

    void reset (Steinberg::Vst::ParamID idToUse);
    /** Appends a point; false when the queue is full. */
    bool add (Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value);

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return count; }
    Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                            Steinberg::Vst::ParamValue& value) override;
    Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                            Steinberg::int32& index) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    struct Point
    {
        Steinberg::int32 offset;
        Steinberg::Vst::ParamValue value;
    };

    Steinberg::Vst::ParamID id;
    std::vector<Point> points;
    Steinberg::int32 count = 0;
};

/** The changes of one block, in a fixed set of preallocated queues. */
class ParameterChanges final : public Steinberg::Vst::IParameterChanges
{
public:
    ParameterChanges (int maxParameters, int maxPointsPerParameter);

    void clear() { used = 0; }
    /** The queue for id, taken from the free ones the first time id is asked for in a block. */
    ParamValueQueue* queueFor (Steinberg::Vst::ParamID id);

    Steinberg::int32 PLUGIN_API getParameterCount() override { return used; }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id,
                                                                   Steinberg::int32& index) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    std::vector<ParamValueQueue> queues;
    Steinberg::int32 used = 0;
};

/** The host as the plug-in sees it: a name, and no objects made on the plug-in's behalf. */
class HostApplication final : public Steinberg::Vst::IHostApplication
{
public:
    Steinberg::tresult PLUGIN_API getName (Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API createInstance (Steinberg::TUID classId, Steinberg::TUID interfaceId,
                                                  void** obj) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
};

/** Takes the controller's edits and restart requests and counts them, nothing more. */
class ComponentHandler final : public Steinberg::Vst::IComponentHandler
{
public:
    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override;
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue) override;
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override;
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    int edits = 0;
    int restarts = 0;
};

/** A VST3 UTF-16 string as UTF-8 (characters outside ASCII become '?'). */
std::string toUtf8 (const Steinberg::Vst::TChar* text);
} // namespace kestrune::blockhost
