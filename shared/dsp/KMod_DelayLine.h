#pragma once

#include <cstdint>

/** Circular sample memory with allpass-interpolated fractional reads.

    The write position counts down, so the sample written k samples ago sits
    at writeIndex + k. Sizes are powers of two and every index is masked.
*/
class KMod_DelayLine
{
public:
    static constexpr int kNumTaps = 32;
    static constexpr int kScratchSize = 128;

    /** Silent memory of initialSize samples (a power of two). */
    explicit KMod_DelayLine (int64_t initialSize = 32768);
    ~KMod_DelayLine();

    KMod_DelayLine (const KMod_DelayLine&) = delete;
    KMod_DelayLine& operator= (const KMod_DelayLine&) = delete;

    /** Silences the memory and the interpolation state; positions are kept. Takes constant time: the
        slots are not filled, they read as zero until the line writes them again (see Holds). */
    void Clear() noexcept;
    /** Reallocates to n samples (a power of two); a no-op for the current size. Never on the audio thread. */
    void SetSize (int64_t n);

    /** Stores x at the current write position. */
    void Write (float x) noexcept
    {
        const int64_t p = writeIndex & mask;
        lastWrite = p;
        buffer[p] = x;
        Wrote (1);
    }

    /** The signal delayed by d >= 1 samples, allpass-interpolated with tap state k. */
    float ReadAllpass (float d, int k) noexcept
    {
        const int64_t i = (int64_t) d;
        const float f = d - (float) i;
        const int64_t idx = (writeIndex + i) & mask;
        const float x = f - 0.5f;
        // Taylor polynomial of (1 - f) / (1 + f): no division, so d may move every sample.
        const float eta =
            ((((x * 64.0f / 243.0f) - 0.39506173f) * x + 0.5925926f) * x - 0.8888889f) * x + 0.33333334f;
        const float y = eta * (Held (idx) - apState[k]) + Held ((idx + 1) & mask);
        apState[k] = y;
        return y;
    }

    /** Steps the write position one sample on. */
    void Advance() noexcept { writeIndex = (writeIndex - 1) & mask; }

    // --- Block operations of the reverb/delay engine (KMod_DelayLineBlock.cpp) ---
    /** Allpass-interpolated read of n <= 128 samples whose delay glides from tapDelay[tap] to target. */
    void ReadBlockModulated (float* out, int n, int tap, float target, float gain, float ramp) noexcept;
    /** Ramped read of tap 0 into dOut plus a lattice-allpass write of n samples; a and v may be one buffer.
     */
    void AllpassBlock (const float* a, float* v, float* dOut, const float* d, int n, float target, float g,
                       float gain, float ramp) noexcept;
    /** True when a block read of n samples gliding from tapDelay[tap] to target can only reach slots
        that hold signal: always once the line is settled (see Clear). */
    bool BlockReadHolds (int tap, float target, int n) const noexcept;
    // --- End of the block operations ---

    // --- Clearing in constant time ---
    // Clear does not fill the memory: it notes where the write position stood, and every slot the line
    // has not written since reads as zero. The engines write their lines in one unbroken run down from
    // there, so "written since" is a count: once it reaches size, the memory is plain again.

    /** True when every slot holds what reads should see, so reads need no check. */
    bool Settled() const noexcept { return written >= size; }
    /** True when slot p (masked) holds signal written since the last Clear; the others read as zero. */
    bool Holds (int64_t p) const noexcept { return written >= size || ((clearedAt - p) & mask) < written; }
    /** What a read of slot p (masked) sees. */
    float Held (int64_t p) const noexcept { return Holds (p) ? buffer[p & mask] : 0.0f; }
    /** Records that the n slots from the write position back have just been written. Where the
        position moved on without writing, the slots it passed are zero-filled first. */
    void Wrote (int64_t n) noexcept
    {
        pristine = false;
        if (written < size)
            Extend (n);
    }
    /** Zero-fills every slot that reads as zero, making the line settled. A pass over the memory: not
        for the audio thread. */
    void Settle() noexcept;
    // --- End of clearing ---

    // The fields every block touches come first, so a line costs a block one or two cache lines
    // beside its samples: many instances on a core share one cache.

    /** size samples, inside storage. */
    float* buffer = nullptr;
    /** Slot written by the latest Write. */
    int64_t lastWrite = 0;
    /** Running write position, counting down. */
    int64_t writeIndex = 0;
    /** size - 1. */
    int64_t mask = 0;
    /** Length in samples, a power of two. */
    int64_t size = 0;
    /** writeIndex at the last Clear. */
    int64_t clearedAt = 0;
    /** Slots written since the last Clear, down from clearedAt; size or more: all of them. */
    int64_t written = 0;
    /** True while every slot holds zero, as after allocation: a Clear then has nothing to do. */
    bool pristine = true;
    /** Allpass interpolation state per tap. */
    float apState[kNumTaps] = {};
    /** Current delay per tap of the block reads, in samples. */
    float tapDelay[kNumTaps] = {};
    /** Allpass coefficients of the block reads by fraction in 1/256 steps. */
    float apCoefTable[256] = {};

private:
    /** Points buffer at n silent samples in fresh storage, then frees the old storage. */
    void Allocate (int64_t n);
    /** Where buffer lives, owned. Each line's buffer starts a different number of cache lines in, so
        lines that move in lockstep (and the lines of many instances) do not all fall into the same
        cache sets: their allocations are page-aligned alike. */
    float* storage = nullptr;

    void Extend (int64_t n) noexcept;
    /** Zero-fills count slots upwards from slot first, wrapping at the end. */
    void ZeroSlots (int64_t first, int64_t count) noexcept;
};
