/*
 * Gives a plug-in the objects it calls back into. State bytes pass through a stream whose reads
 * and writes share one position, so bytes just written are read back after a rewind or seek.
 * Parameter points go in through queueFor and add, or through addParameterData and addPoint, and
 * come out through getParameterData and getPoint. Queues are recycled by resetting counts, so
 * clear must run before a new block is filled. Interface queries all end in one shared template.
 */
#include "Vst3HostObjects.h"

#include <algorithm>
#include <cstring>

using namespace Steinberg;

namespace kestrune::blockhost
{
namespace
{
/** queryInterface for a host object that offers FUnknown and one interface. */
template <typename Interface>
tresult offer (Interface* self, const TUID iid, void** obj)
{
    // The pointer is handed out without addRef, since addRef and release on these objects just
    // return 1. An unknown identifier nulls the output, so the caller is not left with a stale
    // pointer.
    if (FUnknownPrivate::iidEqual (iid, Interface::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
    {
        *obj = self;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}
} // namespace

//==================================================================================================
tresult PLUGIN_API MemoryStream::read (void* buffer, int32 numBytes, int32* numBytesRead)
{
    // Clamping position to the size keeps the subtraction from wrapping when seek has moved past
    // the end. With 10 bytes, position 8 and a request for 4, n is 2; the call still succeeds, so
    // a short read shows only in numBytesRead. A negative request counts as zero.
    const auto available = bytes.size() - std::min (position, bytes.size());
    const auto n = std::min ((std::size_t) std::max (numBytes, 0), available);
    if (n > 0)
        std::memcpy (buffer, bytes.data() + position, n);
    position += n;
    if (numBytesRead != nullptr)
        *numBytesRead = (int32) n;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::write (void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytes < 0 || (numBytes > 0 && buffer == nullptr))
        return kInvalidArgument;
    const auto n = (std::size_t) numBytes;
    // Existing bytes are overwritten in place, and the stream grows only for what passes the end.
    // Writing 2 bytes at position 6 of a 4-byte stream gives size 8, with bytes 4 and 5
    // zero-filled by resize.
    if (bytes.size() < position + n)
        bytes.resize (position + n);
    if (n > 0)
        std::memcpy (bytes.data() + position, buffer, n);
    position += n;
    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::seek (int64 pos, int32 mode, int64* result)
{
    int64 base = 0;
    if (mode == kIBSeekCur)
        base = (int64) position;
    else if (mode == kIBSeekEnd)
        base = (int64) bytes.size();
    else if (mode != kIBSeekSet)
        return kInvalidArgument;
    // A target before the start is refused with position unchanged, while one past the end is
    // accepted. From the end of 10 bytes, a pos of -3 lands on 7.
    if (base + pos < 0)
        return kInvalidArgument;
    position = (std::size_t) (base + pos);
    if (result != nullptr)
        *result = (int64) position;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::tell (int64* pos)
{
    if (pos == nullptr)
        return kInvalidArgument;
    *pos = (int64) position;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::queryInterface (const TUID queried, void** obj)
{
    return offer<IBStream> (this, queried, obj);
}

//==================================================================================================
ParamValueQueue::ParamValueQueue (Vst::ParamID idToUse, int capacity)
    : id (idToUse)
    , points ((std::size_t) capacity)
{
}

void ParamValueQueue::reset (Vst::ParamID idToUse)
{
    // Old points stay in the vector but lie beyond count, so getPoint refuses them and add
    // overwrites them.
    id = idToUse;
    count = 0;
}

bool ParamValueQueue::add (int32 sampleOffset, Vst::ParamValue value)
{
    if (count >= (int32) points.size())
        return false;
    points[(std::size_t) count++] = { sampleOffset, value };
    return true;
}

tresult PLUGIN_API ParamValueQueue::getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value)
{
    if (index < 0 || index >= count)
        return kInvalidArgument;
    sampleOffset = points[(std::size_t) index].offset;
    value = points[(std::size_t) index].value;
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index)
{
    if (! add (sampleOffset, value))
        return kResultFalse;
    index = count - 1;
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::queryInterface (const TUID queried, void** obj)
{
    return offer<Vst::IParamValueQueue> (this, queried, obj);
}

//==================================================================================================
ParameterChanges::ParameterChanges (int maxParameters, int maxPointsPerParameter)
{
    // The vector does not grow after this constructor, so pointers from queueFor are not
    // invalidated by a reallocation.
    queues.reserve ((std::size_t) maxParameters);
    for (int i = 0; i < maxParameters; ++i)
        queues.emplace_back (0, maxPointsPerParameter);
}

ParamValueQueue* ParameterChanges::queueFor (Vst::ParamID id)
{
    // Only the queues in use are searched, as later ones may still hold an id from an earlier
    // block.
    for (int32 i = 0; i < used; ++i)
        if (queues[(std::size_t) i].getParameterId() == id)
            return &queues[(std::size_t) i];
    if (used >= (int32) queues.size())
        return nullptr;
    auto& queue = queues[(std::size_t) used++];
    queue.reset (id);
    return &queue;
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData (int32 index)
{
    return index >= 0 && index < used ? &queues[(std::size_t) index] : nullptr;
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData (const Vst::ParamID& id, int32& index)
{
    auto* queue = queueFor (id);
    // The distance from the first queue is the index getParameterData takes. When no queue is
    // free, null is returned and index is left unwritten.
    if (queue != nullptr)
        index = (int32) (queue - queues.data());
    return queue;
}

tresult PLUGIN_API ParameterChanges::queryInterface (const TUID queried, void** obj)
{
    return offer<Vst::IParameterChanges> (this, queried, obj);
}

//==================================================================================================
tresult PLUGIN_API HostApplication::getName (Vst::String128 name)
{
    static constexpr const char* kName = "kestrune-vst3-blockhost";
    std::size_t i = 0;
    // Stopping at 127 leaves room for the terminator in the 128 units of a String128.
    for (; kName[i] != 0 && i < 127; ++i)
        name[i] = (Vst::TChar) kName[i];
    name[i] = 0;
    return kResultOk;
}

tresult PLUGIN_API HostApplication::createInstance (TUID, TUID, void** obj)
{
    *obj = nullptr;
    return kNotImplemented;
}

tresult PLUGIN_API HostApplication::queryInterface (const TUID queried, void** obj)
{
    return offer<Vst::IHostApplication> (this, queried, obj);
}

//==================================================================================================
tresult PLUGIN_API ComponentHandler::beginEdit (Vst::ParamID) { return kResultOk; }

tresult PLUGIN_API ComponentHandler::performEdit (Vst::ParamID, Vst::ParamValue)
{
    ++edits;
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::endEdit (Vst::ParamID) { return kResultOk; }

tresult PLUGIN_API ComponentHandler::restartComponent (int32)
{
    ++restarts;
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::queryInterface (const TUID queried, void** obj)
{
    return offer<Vst::IComponentHandler> (this, queried, obj);
}

//==================================================================================================
std::string toUtf8 (const Vst::TChar* text)
{
    std::string result;
    // Works on single UTF-16 units, so a character stored as a surrogate pair gives two question
    // marks. Null gives an empty string.
    for (; text != nullptr && *text != 0; ++text)
        result += *text < 0x80 ? (char) *text : '?';
    return result;
}
} // namespace kestrune::blockhost
