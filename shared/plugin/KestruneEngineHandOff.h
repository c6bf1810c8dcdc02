#pragma once

#include <atomic>
#include <memory>

namespace kestrune
{
/** Passes a whole engine, built and sized on another thread, to the audio thread, and frees the one
    it replaces off the audio thread as soon as nothing can use it.

    Building an engine allocates its delay memory, which the audio thread must never do, so the
    preparing thread builds a complete engine for the new rate and installs it. Every format we ship
    prepares only while no audio runs, and then the new engine goes in at once and the old one is
    freed there and then: an instance never holds two engines' memory for longer than the call.

    A host that prepares while a block runs anyway must not make the audio thread wait or free: the
    engine then waits in a slot until the audio thread takes it at the start of its next block and
    puts the old one aside, and the next call off the audio thread frees that one (freeRetired).
    The audio thread brackets each block with beginBlock and endBlock; the two threads never touch
    the active engine at the same time.
*/
template <typename Engine>
class EngineHandOff
{
public:
    explicit EngineHandOff (std::unique_ptr<Engine> first)
        : active (first.release())
    {
    }

    ~EngineHandOff()
    {
        delete pending.exchange (nullptr);
        delete retired.exchange (nullptr);
        delete active.load();
    }

    EngineHandOff (const EngineHandOff&) = delete;
    EngineHandOff& operator= (const EngineHandOff&) = delete;

    /** The engine in use: the audio thread's inside a block, or anyone's while no audio runs. */
    Engine& get() noexcept { return *active.load (std::memory_order_relaxed); }
    const Engine& get() const noexcept { return *active.load (std::memory_order_relaxed); }

    /** Preparing thread: puts a new engine in place of the one in use. Outside a block it is in use
        on return and the old engine is freed; during one, the audio thread takes it next block. */
    void install (std::unique_ptr<Engine> engine)
    {
        // Replaces one the audio thread has not taken yet.
        delete pending.exchange (engine.release());

        int idle = kIdle;
        if (owner.compare_exchange_strong (idle, kPreparing, std::memory_order_acquire))
        {
            // Empty when a block came and took it in between; the old engine is then retired.
            Engine* old = nullptr;
            if (Engine* next = pending.exchange (nullptr))
                old = active.exchange (next, std::memory_order_relaxed);
            owner.store (kIdle, std::memory_order_release);
            delete old;
        }
        freeRetired();
    }

    /** Any thread but the audio thread: frees the engine the audio thread put aside. */
    void freeRetired() { delete retired.exchange (nullptr); }

    /** Audio thread, start of a block: takes an engine installed while the last block ran. False
        while install is swapping engines (a few instructions, only when a host prepares during a
        block): the block must then leave the engine alone, and endBlock is not called. */
    bool beginBlock() noexcept
    {
        int idle = kIdle;
        if (! owner.compare_exchange_strong (idle, kAudio, std::memory_order_acquire))
            return false;

        // While the slot for the old engine is full, the switch waits a block.
        if (pending.load (std::memory_order_relaxed) != nullptr && retired.load() == nullptr)
            if (Engine* next = pending.exchange (nullptr))
                retired.store (active.exchange (next, std::memory_order_relaxed));
        return true;
    }

    /** Audio thread, end of a block that beginBlock let run. */
    void endBlock() noexcept { owner.store (kIdle, std::memory_order_release); }

    /** Engines this instance holds: the one in use, and any waiting to be taken or to be freed. */
    int enginesHeld() const noexcept
    {
        return 1 + (pending.load() != nullptr ? 1 : 0) + (retired.load() != nullptr ? 1 : 0);
    }

private:
    enum : int
    {
        kIdle,
        kAudio,
        kPreparing
    };

    std::atomic<Engine*> active;
    std::atomic<Engine*> pending{ nullptr };
    std::atomic<Engine*> retired{ nullptr };
    /** Who may touch the active engine now. */
    std::atomic<int> owner{ kIdle };
};
} // namespace kestrune
