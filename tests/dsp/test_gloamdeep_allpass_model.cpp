// The allpass-network modes against a plain model: every recipe spelled out one line, one rotation
// and one filter at a time with the delay line's own block operations. The engine reads lines side by
// side, batches its filters and fuses its loops; all of that must leave every output bit unchanged.

#include "test_gloamdeep_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

using namespace gloamdeep_test;

namespace
{
// Checks the engine's allpass networks by running each mode a second time in a slow, literal form
// and comparing the two outputs as raw bits. For each 32-sample block the engine goes first;
// Model::Run then reads the coefficients, delay series and offsets that block left in the engine
// and computes the same block from its own lines, filters and feedback. Nothing else passes
// between them after construction, so both must start from the same empty state and stay in step
// block by block. Since bits are compared, the order of each addition, multiplication, read and
// write in the model is part of the recipe.
constexpr int kN = 32;
using Block = std::array<float, kN>;

// Rotate turns a pair into A' = A c1 + B c2 and B' = A c0 + B c1, so c1 acts as the cosine, c0 as
// the sine and c2 as the negated sine.
struct Rotation
{
    float c0, c1, c2;
};

// The fixed stages: +45 degrees on even stage numbers, -45 on odd ones.
Rotation Fixed (int stage)
{
    // Even: the pair (1, 0) becomes about (0.707, 0.707). Odd: it becomes about (0.707, -0.707).
    // Callers pass running numbers such as 32 + s, so only the parity counts.
    if (stage % 2 == 0)
        return { 0.70710677f, 0.70710677f, -0.70710677f };
    return { -0.70710677f, 0.70710677f, 0.70710677f };
}

class Model
{
public:
    // Copies sizes, write positions and tap 0's delay, but no audio, filter state or feedback. The
    // engine must therefore not have processed anything yet, or the two start from different
    // histories.
    explicit Model (const Engine& e)
    {
        for (int j = 0; j < 16; ++j)
        {
            lines[j].SetSize (e.lines[j].size);
            lines[j].writeIndex = e.lines[j].writeIndex;
            lines[j].tapDelay[0] = e.lines[j].tapDelay[0];
        }
        offset[0] = e.denormOffset[0];
        offset[1] = e.denormOffset[1];
    }

    /** One block of the network for `mode`, with the engine's coefficients and this block's delay series
        and offsets; returns the output stage's two blocks. */
    void Run (int mode, const Engine& e, const Block& rawL, const Block& rawR, Block& outL, Block& outR)
    {
        // The helpers read gains, filter coefficients and delay targets through this pointer, so
        // Run has to follow the engine's own pass over the same block.
        eng = &e;
        density = { e.stages[0].c0, e.stages[0].c1, e.stages[0].c2 };
        reversed = mode == Engine::kPleiades;
        // The offset goes only into the network input. The raw blocks stay without it for the two
        // modes that mix some input back in at the end.
        for (int i = 0; i < kN; ++i)
        {
            xL[i] = rawL[i] + offset[0];
            xR[i] = rawR[i] + offset[1];
        }
        // The sign flips once per block, so the offsets of two successive blocks cancel instead of
        // building up as a constant level in the feedback.
        offset[0] = -offset[0];
        offset[1] = -offset[1];

        Block L{}, R{};
        switch (mode)
        {
            // Centaurus and the default mode also take the raw input, because their leak term
            // works on the signal before the offset was added.
            case Engine::kCentaurus:
                Centaurus (rawL, rawR, L, R);
                break;
            case Engine::kGreatAnnihilator:
                GreatAnnihilator (L, R);
                break;
            case Engine::kAndromeda:
                Andromeda (L, R);
                break;
            case Engine::kTriangulum:
                Triangulum (L, R);
                break;
            case Engine::kLargeMagellanicCloud:
                LargeMagellanicCloud (L, R);
                break;
            case Engine::kCassiopeia:
                Cassiopeia (L, R);
                break;
            case Engine::kOrion:
                Orion (L, R);
                break;
            case Engine::kLibra:
                Libra (L, R);
                break;
            case Engine::kLeo:
                Leo (L, R);
                break;
            case Engine::kPleiades:
                Pleiades (L, R);
                break;
            default:
                Sagittarius (rawL, rawR, L, R);
                break; // 3 and 21..23
        }

        for (int i = 0; i < kN; ++i)
        {
            outL[i] = L[i] * e.widthDirect + R[i] * e.widthCross;
            outR[i] = R[i] * e.widthDirect + L[i] * e.widthCross;
        }
        // The lines step back together only after the whole mode has run, since reads and writes
        // within a block share one base position. The mask wraps it: with a mask of 1023, index 10
        // becomes -22 & 1023 = 1002.
        for (auto& line : lines)
            line.writeIndex = (line.writeIndex - kN) & line.mask;
    }

private:
    // --- Building blocks ---

    float Target (int j) const
    {
        const float d = eng->series[reversed ? 15 - j : j];
        // The magnitude folds negative sums back, so the target never falls below 33, one more
        // than a block. A series value of 3 with an offset of -8 gives 5 + 33 = 38.
        return (std::fabs (d + eng->offsets[j]) + 32.0f) + 1.0f;
    }

    // Reading leaves the write position alone, so whether it sees this block's samples depends on
    // the caller: Section expects the read before its write, Echo reads after it.
    void Read (int j, Block& out)
    {
        lines[j].ReadBlockModulated (out.data(), kN, 0, Target (j), 1.0f, 1.0f / 32.0f);
    }

    // Time runs downwards in the buffer: sample i lands i places below the write position. From
    // index 5 with a mask of 1023, samples 0 to 5 fill 5 down to 0 and sample 6 wraps to 1023.
    void Write (int j, const Block& x)
    {
        KMod_DelayLine& l = lines[j];
        for (int i = 0; i < kN; ++i)
            l.buffer[(l.writeIndex - i) & l.mask] = x[i];
    }

    // Both results need the old A, so the new A waits in U until B has been updated. Writing A
    // earlier would feed the rotated value into B.
    static void Rotate (const Rotation& r, Block& A, Block& B)
    {
        Block T, U;
        for (int i = 0; i < kN; ++i)
            T[i] = A[i] * r.c1;
        for (int i = 0; i < kN; ++i)
            U[i] = B[i] * r.c2 + T[i];
        for (int i = 0; i < kN; ++i)
            T[i] = A[i] * r.c0;
        for (int i = 0; i < kN; ++i)
            B[i] = B[i] * r.c1 + T[i];
        A = U;
    }

    // Two rounds of pairs let each input reach all four outputs. With an even fixed stage, (1, 0,
    // 0, 0) becomes (0.707, 0.707, 0, 0) and then about 0.5 in every channel.
    static void Mix4 (const Rotation& r, Block* s[4])
    {
        Rotate (r, *s[0], *s[1]);
        Rotate (r, *s[2], *s[3]);
        Rotate (r, *s[0], *s[2]);
        Rotate (r, *s[1], *s[3]);
    }

    // Takes half the sum of all four channels from each one, which keeps the energy: (1, 0, 0, 0)
    // becomes (0.5, -0.5, -0.5, -0.5). The sum must be complete before any channel changes.
    static void Householder (Block* s[4])
    {
        for (int i = 0; i < kN; ++i)
        {
            float sum = 0.0f;
            for (int c = 0; c < 4; ++c)
                sum = sum + (*s[c])[i];
            for (int c = 0; c < 4; ++c)
                (*s[c])[i] = (*s[c])[i] - 0.5f * sum;
        }
    }

    // The same turn as an odd fixed stage, but it adds first and multiplies once, so it rounds
    // differently. Rotate can't replace it in a bit comparison.
    static void H (Block& a, Block& b)
    {
        for (int i = 0; i < kN; ++i)
        {
            const float sum = (a[i] + b[i]) * 0.70710677f;
            const float difference = (b[i] - a[i]) * 0.70710677f;
            a[i] = sum;
            b[i] = difference;
        }
    }

    // One-pole low cut with one state per section; a steady input fades out because b0 and b1
    // cancel. With a = -0.5, a constant 1 gives 1, 0.5, 0.25 and so on.
    void LowCut (int section, Block& x)
    {
        const float b0 = 1.0f, b1 = -1.0f, a = eng->lowCutCoef.a;
        for (int i = 0; i < kN; ++i)
        {
            const float y = b0 * x[i] + lc[section];
            lc[section] = b1 * x[i] - a * y;
            x[i] = y;
        }
    }

    // One-pole smoother that moves the state by the fraction k towards the input: with k = 0.25, a
    // step to 1 gives 0.25, then 0.4375. The product x k is formed first and added last, which
    // fixes the rounding.
    void HighCut (int section, Block& x)
    {
        const float k = eng->highCutCoef;
        Block t;
        for (int i = 0; i < kN; ++i)
            t[i] = x[i] * k;
        for (int i = 0; i < kN; ++i)
        {
            hc[section] = hc[section] * (1.0f - k) + t[i];
            x[i] = hc[section];
        }
    }

    // Low cut first. Some callers run the two filters the other way round; on paper the result is
    // equal, but the rounding and the stored states differ, so the orders must not be unified.
    void LowHigh (int section, Block& x)
    {
        LowCut (section, x);
        HighCut (section, x);
    }

    /** Allpass section on line j: out = A - g x, line j receives x + g out. */
    void Section (int j, const Block& A, const Block& x, float g, Block& out)
    {
        // A has to be read from line j before this write. With g = 0.5, an input of 1 and an empty
        // line, out is -0.5 and the line gets 1 - 0.25 = 0.75.
        Block toLine;
        for (int i = 0; i < kN; ++i)
        {
            out[i] = A[i] - g * x[i];
            toLine[i] = x[i] + g * out[i];
        }
        Write (j, toLine);
    }

    // The rotation mixes what the two lines return, not the inputs, so the sides cross only
    // through delayed sound and the direct path of each stage stays a plain -g.
    void StereoStage (int a, int b, const Rotation& r, float g, Block& sL, Block& sR,
                      bool filterReads = false)
    {
        Block A, B;
        Read (a, A);
        Read (b, B);
        // High cut comes first here. The filter sections are numbered by line, so a mode that
        // filters its reads must not use those sections again for its output.
        if (filterReads)
        {
            HighCut (a, A);
            LowCut (a, A);
            HighCut (b, B);
            LowCut (b, B);
        }
        Rotate (r, A, B);
        Block XL, XR;
        Section (a, A, sL, g, XL);
        Section (b, B, sR, g, XR);
        sL = XL;
        sR = XR;
    }

    /** Four-channel level i; `before` sees the reads after their filters, before the mixer. */
    template <typename Before>
    void Level (int i, const Rotation& r, float g, Block x[4], bool filterReads, Before before)
    {
        Block A[4];
        for (int c = 0; c < 4; ++c)
        {
            Read (4 * c + i, A[c]);
            if (filterReads)
                LowHigh (4 * c + i, A[c]);
        }
        before (A);
        Block* s[4] = { &A[0], &A[1], &A[2], &A[3] };
        Mix4 (r, s);
        for (int c = 0; c < 4; ++c)
        {
            Block X;
            Section (4 * c + i, A[c], x[c], g, X);
            x[c] = X;
        }
    }

    void Level (int i, const Rotation& r, float g, Block x[4], bool filterReads = false)
    {
        Level (i, r, g, x, filterReads, [] (Block*) {});
    }

    // A pure delay that writes before it reads. With a delay close to the line's full length the
    // read wraps into the block just written, so swapping the two calls would change the output
    // there.
    void Echo (int j, Block& x)
    {
        Write (j, x);
        Read (j, x);
    }

    // y is the output kept from the previous block, so a loop is closed one block late. v may be
    // the same block as x, since each sample is read before it is replaced.
    void Feed (Block& v, float G, const Block& y, const Block& x)
    {
        for (int i = 0; i < kN; ++i)
            v[i] = G * y[i] + x[i];
    }

    // Multiplies step by step because std::pow may round differently. It expects n of at least 1.
    static float Pow (float g, int n)
    {
        float p = g;
        for (int k = 1; k < n; ++k)
            p = p * g;
        return p;
    }

    // --- The modes ---

    void Sagittarius (const Block& rawL, const Block& rawR, Block& L, Block& R)
    {
        // Eight stereo stages in a row with no outer feedback, so Y is not used.
        const float g = eng->fbAllpass;
        Block sL = xL, sR = xR;
        for (int s = 0; s < 8; ++s)
            StereoStage (2 * s, 2 * s + 1, density, g, sL, sR);
        // Each stage passes -g of its input directly, and eight of them give g^8, about 0.0039 for
        // g = 0.5. Adding the raw input times -g^8 removes that undelayed sound, up to rounding.
        const float leak = -Pow (g, 8);
        for (int i = 0; i < kN; ++i)
        {
            L[i] = sL[i] + rawL[i] * leak;
            R[i] = sR[i] + rawR[i] * leak;
        }
        LowHigh (0, L);
        LowHigh (1, R);
    }

    void Centaurus (const Block& rawL, const Block& rawR, Block& L, Block& R)
    {
        const float g = eng->fbAllpass;
        // Left and right each feed two channels. Only channels 0 and 1 are heard; 2 and 3 reach
        // the output through the mixers of the levels.
        Block x[4] = { xL, xR, xL, xR };
        for (int i = 0; i < 4; ++i)
            Level (i, density, g, x);
        // Four stages pass g^4 of the input directly, 0.0625 for g = 0.5, and this cancels it.
        const float leak = -Pow (g, 4);
        for (int i = 0; i < kN; ++i)
        {
            L[i] = x[0][i] + rawL[i] * leak;
            R[i] = x[1][i] + rawR[i] * leak;
        }
        LowHigh (0, L);
        LowHigh (1, R);
    }

    void GreatAnnihilator (Block& L, Block& R)
    {
        Block x[4] = { xL, xR, xL, xR };
        for (int c = 0; c < 4; ++c)
        {
            Block v;
            Feed (v, eng->fbLinear, Y[c], x[c]);
            Echo (4 * c, v);
            x[c] = v;
        }
        Block* s[4] = { &x[0], &x[1], &x[2], &x[3] };
        Mix4 (density, s);
        for (int i = 1; i <= 3; ++i)
            Level (i, density, eng->fbAllpass, x);
        // The feedback is taken before the output filters, so repeats are not filtered again on
        // every round trip.
        for (int c = 0; c < 4; ++c)
            Y[c] = x[c];
        L = x[0];
        R = x[1];
        LowHigh (0, L);
        LowHigh (1, R);
    }

    void Andromeda (Block& L, Block& R)
    {
        const float g = eng->fbAllpass;
        Block sL, sR;
        // Each side feeds back into itself here; the rotations do the crossing.
        Feed (sL, g, Y[0], xL);
        Feed (sR, g, Y[1], xR);
        Echo (0, sL);
        Echo (1, sR);
        Rotate (density, sL, sR);
        for (int s = 1; s < 8; ++s)
            StereoStage (2 * s, 2 * s + 1, density, g, sL, sR);
        // Stored before the filters below, which therefore shape only what is heard.
        Y[0] = sL;
        Y[1] = sR;
        L = sL;
        R = sR;
        LowHigh (0, L);
        LowHigh (1, R);
    }

    void Triangulum (Block& L, Block& R)
    {
        Block sL, sR;
        // The feedback is crossed: the left input gets the previous right output and the right
        // input the previous left one.
        Feed (sL, eng->fbLinear, Y[1], xL);
        Feed (sR, eng->fbLinear, Y[0], xR);
        for (int s = 0; s < 7; ++s)
            StereoStage (2 * s, 2 * s + 1, density, eng->densityAllpass, sL, sR);
        Echo (14, sL);
        Echo (15, sR);
        // These filters sit inside the loop, because the filtered block becomes both output and
        // feedback. Each round trip loses more highs and lows.
        LowHigh (0, sL);
        LowHigh (1, sR);
        Y[0] = L = sL;
        Y[1] = R = sR;
    }

    void Leo (Block& L, Block& R)
    {
        Block sL, sR;
        Feed (sL, eng->fbLinear, Y[1], xL);
        Feed (sR, eng->fbLinear, Y[0], xR);
        // The stage number alternates the angle, +45 degrees first, and the last rotation below
        // continues the count with 39, an odd one.
        for (int s = 0; s < 7; ++s)
            StereoStage (2 * s, 2 * s + 1, Fixed (32 + s), eng->densityAllpass, sL, sR, true);
        Echo (14, sL);
        Echo (15, sR);
        // Sections 0 to 13 already hold the states of the filtered reads, so the end of the loop
        // uses 14 and 15.
        LowHigh (14, sL);
        LowHigh (15, sR);
        Rotate (Fixed (39), sL, sR);
        Y[0] = L = sL;
        Y[1] = R = sR;
    }

    void LargeMagellanicCloud (Block& L, Block& R)
    {
        Block x[4] = { xL, xR, xL, xR };
        for (int c = 0; c < 4; ++c)
            Feed (x[c], eng->fbLinear, Y[c], x[c]);
        for (int i = 0; i < 3; ++i)
            Level (i, density, eng->densityAllpass, x);
        for (int c = 0; c < 4; ++c)
        {
            Echo (4 * c + 3, x[c]);
            LowHigh (c, x[c]);
        }
        // The output is taken before the Householder mix, while the feedback is taken after it.
        // Moving these two lines below the mix would change what is heard but not the loop.
        L = x[0];
        R = x[1];
        Block* s[4] = { &x[0], &x[1], &x[2], &x[3] };
        Householder (s);
        for (int c = 0; c < 4; ++c)
            Y[c] = x[c];
    }

    void Libra (Block& L, Block& R)
    {
        Block x[4] = { xL, xR, xL, xR };
        for (int c = 0; c < 4; ++c)
            Feed (x[c], eng->fbLinear, Y[c], x[c]);
        for (int i = 0; i < 3; ++i)
            Level (i, Fixed (32 + i), eng->densityAllpass, x, true);
        for (int c = 0; c < 4; ++c)
        {
            Echo (4 * c + 3, x[c]);
            // Filter sections follow the line numbers, since the three levels above already use
            // the others.
            LowHigh (4 * c + 3, x[c]);
        }
        Block* s[4] = { &x[0], &x[1], &x[2], &x[3] };
        Mix4 (Fixed (35), s);
        for (int c = 0; c < 4; ++c)
            Y[c] = x[c];
        // Unlike in LargeMagellanicCloud, the output is the mixed signal, the same blocks that go
        // into the feedback.
        L = x[0];
        R = x[1];
    }

    void Pleiades (Block& L, Block& R)
    {
        Block accL{}, accR{};
        Block x[4] = { xL, xR, xL, xR };
        for (int c = 0; c < 4; ++c)
            Feed (x[c], eng->fbSqrt, Y[c], x[c]);
        const float g = 0.679158151f * eng->densityAllpass;
        // Sums taps from all over the network: channels 0 and 2 go left, 1 and 3 go right. Level
        // calls it with the filtered reads before its mixer turns them.
        auto accumulate = [&] (const Block* a)
        {
            for (int i = 0; i < kN; ++i)
            {
                accL[i] += a[0][i] + a[2][i];
                accR[i] += a[1][i] + a[3][i];
            }
        };
        for (int k = 0; k < 3; ++k)
            Level (k, Fixed (32 + k), g, x, true, accumulate);
        for (int c = 0; c < 4; ++c)
        {
            Echo (4 * c + 3, x[c]);
            LowHigh (4 * c + 3, x[c]);
        }
        // The final echoes count as a fourth set of taps and must be added before Mix4 overwrites
        // them.
        accumulate (x);
        Block* s[4] = { &x[0], &x[1], &x[2], &x[3] };
        Mix4 (Fixed (35), s);
        for (int c = 0; c < 4; ++c)
            Y[c] = x[c];
        // Turns the sum down as feedback grows: fbSqrt = 0.81 gives sqrt(1 / 3.24), about 0.556.
        // At 0.25 or below the scale stays 1, which also keeps the division away from zero.
        const float scale = std::sqrt (1.0f / std::max (1.0f, 4.0f * eng->fbSqrt));
        for (int i = 0; i < kN; ++i)
        {
            L[i] = accL[i] * scale;
            R[i] = accR[i] * scale;
        }
    }

    /** One channel's nested levels on `lineOf (k)`, k = 0..levels-1; returns level 0's output. */
    template <typename LineOf>
    Block Nested (int channel, int levels, LineOf lineOf, const Block& input, float g, Block innermostReads[])
    {
        Block a = input;
        Block outer{};
        for (int k = 0; k < levels; ++k)
        {
            const int j = lineOf (k);
            const Block& d = k + 1 < levels ? stored[lineOf (k + 1)] : innerMix[channel];
            Block v, dOut;
            lines[j].AllpassBlock (a.data(), v.data(), dOut.data(), d.data(), kN, Target (j), g, 1.0f,
                                   1.0f / 32.0f);
            // The outermost output goes back to the caller; no level lies outside it to need a
            // stored copy.
            if (k == 0)
                outer = v;
            else
                stored[j] = v;
            // What this level hands inwards is the next level's input, so the levels have to run
            // from the outside in.
            a = dOut;
        }
        innermostReads[channel] = a;
        return outer;
    }

    void Cassiopeia (Block& L, Block& R)
    {
        // Levels run 0, 1, 2 in order, each reading the stored output of the level inside it before
        // that level replaces it: channel by channel is the same order for each line.
        const Block in[4] = { xL, xR, xL, xR };
        Block f[4], inner[4];
        for (int c = 0; c < 4; ++c)
        {
            Block v;
            Feed (v, eng->fbLinear, Y[c], in[c]);
            f[c] = Nested (
                c, 3, [c] (int k) { return 4 * c + k; }, v, eng->densityAllpass, inner);
        }
        Block* m[4] = { &inner[0], &inner[1], &inner[2], &inner[3] };
        // All four channels must have finished their nested levels first. The mix is kept in
        // innerMix and enters the innermost levels in the next block.
        Householder (m);
        for (int c = 0; c < 4; ++c)
            innerMix[c] = inner[c];
        for (int c = 0; c < 4; ++c)
        {
            Echo (4 * c + 3, f[c]);
            HighCut (c, f[c]);
            LowCut (c, f[c]);
        }
        // The heard signal leaves before the second Householder mix, which shapes only the
        // feedback.
        L = f[0];
        R = f[1];
        Block* s[4] = { &f[0], &f[1], &f[2], &f[3] };
        Householder (s);
        for (int c = 0; c < 4; ++c)
            Y[c] = f[c];
    }

    void Orion (Block& L, Block& R)
    {
        const Block in[2] = { xL, xR };
        Block f[2], inner[2];
        for (int side = 0; side < 2; ++side)
        {
            Block v;
            Feed (v, eng->fbLinear, Y[side], in[side]);
            f[side] = Nested (
                side, 7, [side] (int k) { return 2 * k + side; }, v, eng->densityAllpass, inner);
        }
        H (inner[0], inner[1]);
        innerMix[0] = inner[0];
        innerMix[1] = inner[1];
        Echo (14, f[0]);
        Echo (15, f[1]);
        LowHigh (0, f[0]);
        LowHigh (1, f[1]);
        // Both output and feedback use the mixed pair, so this has to come before they are stored.
        H (f[0], f[1]);
        Y[0] = L = f[0];
        Y[1] = R = f[1];
    }

    // Not owned; the engine must outlive each Run call.
    const Engine* eng = nullptr;
    Rotation density{};
    bool reversed = false;
    KMod_DelayLine lines[16];
    // Filter states are indexed by section, which is a channel in some modes and a line in others.
    // One Model should therefore stay with one mode.
    float lc[16] = {};
    float hc[16] = {};
    float offset[2] = {};
    Block xL{}, xR{};
    // Feedback from the previous block, zero at the start like the states around it.
    Block Y[4] = {};
    // Last output of each nested level by line number, read one block later by the level outside
    // it.
    Block stored[16] = {};
    Block innerMix[4] = {};
};
} // namespace

TEST (GloamdeepAllpassModel, EveryModeMatchesThePlainRecipeBitForBit)
{
    // Busy settings: spread delays, modulation, both gains well away from 0 and 1, audible filters and
    // a width that mixes the sides; half-way the delay jumps, so the reads glide. At 65536 Hz the lines
    // hold exactly two seconds, and a delay just under that reads back into the block being written:
    // there the order of each line's write and read shows in the output.
    struct Case
    {
        int mode;
        int rate;
        float delayMs;
        float warp;
        float density;
        float modDepth;
        float laterDelayMs;
    };
    std::vector<Case> cases;
    const int modes[] = { Engine::kCentaurus,  Engine::kSagittarius, Engine::kGreatAnnihilator,
                          Engine::kAndromeda,  Engine::kTriangulum,  Engine::kLargeMagellanicCloud,
                          Engine::kCassiopeia, Engine::kOrion,       Engine::kLibra,
                          Engine::kLeo,        Engine::kPleiades };
    for (const int mode : modes)
    {
        cases.push_back ({ mode, 48000, 20.0f, 60.0f, 60.0f, 30.0f, 15.0f });
        // 1999.7 ms at 65536 Hz is about 131052 samples; the 33 that Target adds carry it past the
        // 131072 the line holds.
        cases.push_back ({ mode, 65536, 1999.7f, 0.0f, 60.0f, 0.0f, 1999.9f });
    }
    // Past the list: Sagittarius. Density 0 leaves only the fixed stages mixing.
    cases.push_back ({ 21, 48000, 20.0f, 60.0f, 60.0f, 30.0f, 15.0f });
    cases.push_back ({ 23, 48000, 20.0f, 60.0f, 60.0f, 30.0f, 15.0f });
    // Neither mode uses the density rotation in the model: Libra mixes with Fixed and Orion with
    // H.
    cases.push_back ({ Engine::kLibra, 48000, 20.0f, 60.0f, 0.0f, 30.0f, 15.0f });
    cases.push_back ({ Engine::kOrion, 48000, 20.0f, 60.0f, 0.0f, 30.0f, 15.0f });

    // 76800 samples per case: the delay jumps at block 1200 and the input falls silent from block
    // 1800.
    constexpr int kBlocks = 2400;
    for (const auto& c : cases)
    {
        Settings s;
        s.mode = c.mode;
        s.delayMs = c.delayMs;
        s.warp = c.warp;
        s.feedback = 70.0f;
        s.density = c.density;
        s.width = 60.0f;
        s.lowCut = 200.0f;
        s.highCut = 5000.0f;
        s.modDepth = c.modDepth;
        auto e = MakeEngine (s, c.rate);
        // The engine must stand at a block boundary, or its passes would cover other samples than
        // the model's.
        ASSERT_EQ (e->ioPos, 0);
        Model model (*e);

        // The last quarter is silent: once the cascades have emptied, only the +-1e-15 offsets move,
        // and anything they are not meant to reach shows.
        auto inL = Noise (kBlocks * kN, 21, 0.5f);
        // A different seed from the left side, so swapped channels can't go unnoticed.
        auto inR = Noise (kBlocks * kN, 22, 0.5f);
        std::fill (inL.begin() + kBlocks * kN * 3 / 4, inL.end(), 0.0f);
        std::fill (inR.begin() + kBlocks * kN * 3 / 4, inR.end(), 0.0f);
        float ioL[kN], ioR[kN];
        // Ends both loops at the first difference, so a broken case reports one sample rather than
        // thousands.
        bool same = true;
        float loudest = 0.0f;
        for (int b = 0; b < kBlocks && same; ++b)
        {
            if (b == kBlocks / 2)
                SetValue (*e, Engine::kDelay, c.laterDelayMs);
            Block rawL, rawR, expectL, expectR;
            std::copy (inL.begin() + b * kN, inL.begin() + (b + 1) * kN, rawL.begin());
            std::copy (inR.begin() + b * kN, inR.begin() + (b + 1) * kN, rawR.begin());
            std::copy (rawL.begin(), rawL.end(), ioL);
            std::copy (rawR.begin(), rawR.end(), ioR);
            // Runs in place and overwrites ioL and ioR, which is why the model gets its input from
            // rawL and rawR.
            e->ProcessBlock (ioL, ioR, ioL, ioR, kN);
            model.Run (c.mode, *e, rawL, rawR, expectL, expectR);
            loudest = std::max (loudest, std::fabs (e->ioL[kN - 1]) + std::fabs (e->ioR[kN - 1]));
            for (int i = 0; i < kN && same; ++i)
            {
                // Compared as bits: -0 and +0, or two NaNs, would hide a difference.
                same = std::memcmp (&e->ioL[i], &expectL[(size_t) i], sizeof (float)) == 0
                       && std::memcmp (&e->ioR[i], &expectR[(size_t) i], sizeof (float)) == 0;
                EXPECT_TRUE (same) << "mode " << c.mode << " rate " << c.rate << " density " << c.density
                                   << " block " << b << " sample " << i << ": " << e->ioL[i] << " / "
                                   << expectL[(size_t) i] << ", " << e->ioR[i] << " / "
                                   << expectR[(size_t) i];
            }
        }
        // The comparison means something only if the network made sound.
        EXPECT_GT (loudest, 1e-2f) << "mode " << c.mode << " rate " << c.rate;
    }
}
