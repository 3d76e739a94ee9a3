// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SampleRing.h"
#include "SampleTimes.h"

#include <array>
#include <cstdint>
#include <vector>

// Where the serial link was down while the history went on: each channel's
// count of samples when it went down (the absolute index in its ring of the
// first sample after the gap).
struct SampleGap
{
    std::array<int64_t, 2> index{};
};

// The last Length samples of each of the two channels and the running sample
// number. Every byte that enters the program goes through addSample or
// addSamples.
//
// A byte below Channel2Flag is a channel 1 sample of that value, a byte of
// Channel2Flag or more a channel 2 sample of the value less Channel2Flag.
// Index 0 of a channel is its oldest sample, index Length - 1 its newest.
// A new history holds 0 in every entry and as its sample number.
//
// Behind these entries each channel keeps its last SampleRing capacity of
// samples, from the first one taken in (no zeros of a new history), for
// looking back: ring(channel).
//
// When a ring cannot have a chunk of memory, the history stops growing: both
// rings keep what they hold (SampleRing::stopGrowing), the newest samples
// overwriting the oldest within it, and isShort() says so. The entries need
// no memory of their own and go on as ever.
class SampleHistory
{
public:
    static constexpr int Length = 512;
    static constexpr int32_t Channel2Flag = 128;
    // The sample number counts channel 1 samples and wraps from
    // SampleNumberModulus - 1 back to 0.
    static constexpr int32_t SampleNumberModulus = 10000;

    // keptBits sets each channel's ring of kept samples to 2^keptBits
    // samples (SampleRing's capacityBits); a smaller one keeps tests fast.
    explicit SampleHistory(int keptBits = SampleRing::DefaultCapacityBits)
        : m_deepRings{SampleRing(keptBits), SampleRing(keptBits)}
    {
    }

    // Back to a new history, its rings' memory given back; growing again.
    // Allocates nothing.
    void clear()
    {
        for (Ring &ring : m_rings) {
            ring.mirror.fill(0);
            ring.oldest = 0;
        }
        for (SampleRing &ring : m_deepRings)
            ring.clear();
        m_sampleNumber = 0;
        m_short = false;
        m_gaps.clear();
        m_times.clear();
    }

    // Whether a ring ran short of memory, so that the history stopped
    // growing: each ring keeps its capacity() of samples from then on.
    bool isShort() const { return m_short; }

    // The samples of a channel that later samples overwrite in every entry
    // and in the ring: at least keepsPerChannel() of the same channel
    // follow them.
    int64_t keepsPerChannel() const
    {
        return m_deepRings[0].capacity() > Length ? m_deepRings[0].capacity() : Length;
    }

    // Takes in channel1 channel 1 and channel2 channel 2 samples as
    // addSample would, without their values, for samples that later ones
    // overwrite anyway: the caller adds at least keepsPerChannel() samples
    // of a channel after skipping any of it, before anything reads that
    // channel. The sample number counts the skipped channel 1 samples.
    void skip(int64_t channel1, int64_t channel2)
    {
        m_sampleNumber = int32_t((m_sampleNumber + channel1 % SampleNumberModulus) % SampleNumberModulus);
        const int64_t counts[2] = {channel1, channel2};
        for (size_t c = 0; c < 2; ++c) {
            m_rings[c].oldest = int((m_rings[c].oldest + counts[c] % Length) % Length);
            m_deepRings[c].skip(counts[c]);
        }
    }

    // Takes one sample byte (0..255). Never fails; costs the same whatever
    // the history holds, and allocates only when a channel's ring takes a
    // chunk it never used before.
    void addSample(int32_t sampleByte)
    {
        const bool isChannel1 = sampleByte < Channel2Flag;
        if (isChannel1 && ++m_sampleNumber >= SampleNumberModulus)
            m_sampleNumber = 0;
        Ring &ring = m_rings[isChannel1 ? 0 : 1];
        const int32_t value = isChannel1 ? sampleByte : sampleByte - Channel2Flag;
        // The slot of the oldest entry takes the new one, in both halves of
        // the mirror, and the window moves on by one.
        ring.mirror[ring.oldest] = value;
        ring.mirror[ring.oldest + Length] = value;
        ring.oldest = ring.oldest + 1 == Length ? 0 : ring.oldest + 1;
        SampleRing &deep = m_deepRings[isChannel1 ? 0 : 1];
        deep.add(uint8_t(value));
        if (!deep.isGrowing())
            stopGrowing();
    }

    // Takes size sample bytes, the history ending as addSample on each in
    // turn would leave it, a piece at a time: each piece's bytes are split
    // by channel, each channel's run goes to its ring at once, and only a
    // run's last Length samples reach the entries.
    void addSamples(const uint8_t *data, size_t size)
    {
        std::array<std::array<uint8_t, PieceBytes>, 2> runs;
        while (size > 0) {
            const size_t piece = size < PieceBytes ? size : PieceBytes;
            // Each byte is stored in both runs, less its flag, and counts in
            // its own channel's: the next byte overwrites it in the other.
            size_t counts[2] = {0, 0};
            for (size_t i = 0; i < piece; ++i) {
                const uint8_t sampleByte = data[i];
                const uint8_t value = sampleByte & uint8_t(Channel2Flag - 1);
                runs[0][counts[0]] = value;
                runs[1][counts[1]] = value;
                counts[sampleByte >= Channel2Flag ? 1 : 0] += 1;
            }
            m_sampleNumber = int32_t((m_sampleNumber + int64_t(counts[0])) % SampleNumberModulus);
            for (size_t c = 0; c < 2; ++c) {
                const size_t count = counts[c];
                Ring &ring = m_rings[c];
                const size_t entries = count < size_t(Length) ? count : size_t(Length);
                // The samples before the run's last Length entries would be
                // overwritten by them: the window only moves on past them.
                ring.oldest = int((size_t(ring.oldest) + (count - entries)) % size_t(Length));
                for (size_t k = count - entries; k < count; ++k) {
                    const int32_t value = runs[c][k];
                    ring.mirror[size_t(ring.oldest)] = value;
                    ring.mirror[size_t(ring.oldest) + Length] = value;
                    ring.oldest = ring.oldest + 1 == Length ? 0 : ring.oldest + 1;
                }
                m_deepRings[c].add(runs[c].data(), int64_t(count));
                if (!m_deepRings[c].isGrowing())
                    stopGrowing();
            }
            data += piece;
            size -= piece;
        }
    }

    // channel is 1 or 2; index 0 (oldest) .. Length - 1 (newest).
    int32_t at(int channel, int index) const { return samples(channel)[index]; }

    // Length contiguous entries of a channel, oldest first; valid until the
    // next addSample, addSamples or clear.
    const int32_t *samples(int channel) const
    {
        const Ring &ring = m_rings[channel == 1 ? 0 : 1];
        return ring.mirror.data() + ring.oldest;
    }

    // The channel's samples since start-up, as many as its ring keeps,
    // with their least and greatest over any run.
    const SampleRing &ring(int channel) const { return m_deepRings[channel == 1 ? 0 : 1]; }

    // Channel 1 samples taken in since start-up, modulo SampleNumberModulus.
    int32_t sampleNumber() const { return m_sampleNumber; }

    // The gaps of the link, the oldest first, as long as the rings keep a
    // sample on either side of them.
    const std::vector<SampleGap> &gaps() const { return m_gaps; }
    // A gap before the next sample, at the counts the rings had then.
    void addGap(const SampleGap &gap)
    {
        std::vector<SampleGap> kept;
        for (const SampleGap &old : m_gaps) {
            if (old.index[0] > m_deepRings[0].count() - m_deepRings[0].capacity()
                || old.index[1] > m_deepRings[1].count() - m_deepRings[1].capacity())
                kept.push_back(old);
        }
        kept.push_back(gap);
        m_gaps = std::move(kept);
        markBreak();
    }
    // The counts of the rings now, for a gap that starts here.
    SampleGap gapHere() const { return {{m_deepRings[0].count(), m_deepRings[1].count()}}; }

    // When the samples came: see SampleTimes. Empty until the first
    // markArrival after a clear.
    const SampleTimes &times() const { return m_times; }
    // For whoever knows the times of samples taken in otherwise (a
    // recording's).
    SampleTimes &times() { return m_times; }
    // After a read: the rings count what they count now, and the read came
    // at micros; byteMicros is what one byte takes on the line (0:
    // unknown). The marks of samples no ring keeps any more go.
    void markArrival(int64_t micros, int64_t byteMicros = 0)
    {
        m_times.mark(gapHere().index, micros, byteMicros);
        m_times.forgetBefore({m_deepRings[0].oldest(), m_deepRings[1].oldest()});
    }
    // A break in time before the next sample (the link went down and came
    // back): nothing is interpolated across it. A gap marks one as well.
    void markBreak() { m_times.markBreak(gapHere().index); }

private:
    // One ring ran short: the other takes no more memory either, leaving
    // what is left to the rest of the program.
    void stopGrowing()
    {
        if (m_short)
            return;
        m_short = true;
        for (SampleRing &ring : m_deepRings)
            ring.stopGrowing();
    }

    // The bytes addSamples splits by channel at a time.
    static constexpr size_t PieceBytes = 8192;

    // A ring buffer stored twice over, so that the Length entries from the
    // oldest on are always contiguous: mirror[i] == mirror[i + Length].
    struct Ring
    {
        std::array<int32_t, 2 * Length> mirror{};
        int oldest = 0;
    };
    std::array<Ring, 2> m_rings{};
    std::array<SampleRing, 2> m_deepRings;
    int32_t m_sampleNumber = 0;
    std::vector<SampleGap> m_gaps;
    SampleTimes m_times;
    bool m_short = false;
};
