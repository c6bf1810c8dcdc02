#pragma once

#include <atomic>
#include <memory>

namespace kestrune
{
/** Passes a whole engine, built and sized on another thread, to the audio thread.

    Building an engine allocates its delay memory, which the audio thread must never do. The
    preparing thread builds a complete engine for the new rate and publishes it; the audio thread
    adopts it at the start of a block by swapping pointers, and parks the engine it replaced until
    the preparing thread frees it. Only the audio thread touches the active engine once audio runs.
*/
template <typename Engine>
class EngineHandOff
{
public:
    explicit EngineHandOff (std::unique_ptr<Engine> first)
        : active (std::move (first))
    {
    }

    ~EngineHandOff()
    {
        delete pending.exchange (nullptr);
        delete retired.exchange (nullptr);
    }

    EngineHandOff (const EngineHandOff&) = delete;
    EngineHandOff& operator= (const EngineHandOff&) = delete;

    /** The engine in use: the audio thread's, or anyone's while no audio runs. */
    Engine& get() noexcept { return *active; }
    const Engine& get() const noexcept { return *active; }

    /** Preparing thread: hands over a new engine, replacing one the audio thread has not taken yet. */
    void publish (std::unique_ptr<Engine> next)
    {
        delete pending.exchange (next.release());
        // Freed after the new engine is in place: the audio thread cannot adopt while this slot is
        // full, and it fills the slot only by adopting, so the new engine is never left waiting.
        freeRetired();
    }

    /** Preparing thread: frees the engine the audio thread put aside. */
    void freeRetired() { delete retired.exchange (nullptr); }

    /** Audio thread: switches to a published engine; true when it did. The old engine waits in the
        retired slot, so nothing is freed here; while that slot is full the switch waits a block. */
    bool adoptPending() noexcept
    {
        if (retired.load() != nullptr || pending.load() == nullptr)
            return false;

        Engine* next = pending.exchange (nullptr);
        if (next == nullptr)
            return false;

        retired.store (active.release());
        active.reset (next);
        return true;
    }

    /** True while a published engine waits for the audio thread. */
    bool hasPending() const noexcept { return pending.load() != nullptr; }

private:
    std::unique_ptr<Engine> active;
    std::atomic<Engine*> pending{ nullptr };
    std::atomic<Engine*> retired{ nullptr };
};
} // namespace kestrune
