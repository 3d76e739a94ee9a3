#pragma once

#include <array>
#include <cstdint>

// The last HistoryLength samples of each of the two channels and the running
// sample number. Every byte that enters the program goes through PridejData.
//
// A byte below 128 is a channel 1 sample of that value, a byte of 128 or more
// a channel 2 sample of the value less 128. Index 0 of a channel is its oldest
// sample, index HistoryLength - 1 its newest.
class TSampleHistory
{
public:
    static constexpr int HistoryLength = 512;
    static constexpr int32_t Channel2Flag = 128;
    static constexpr int32_t SampleNumberModulus = 10000;

    // Sets every entry of both channels to 0; the sample number is kept.
    void Clear();
    void ResetSampleNumber() { Number = 0; }

    // Takes one sample byte (0..255). Never allocates, never fails, and costs
    // the same whatever the history holds.
    void PridejData(int32_t sampleByte)
    {
        const bool isChannel1 = sampleByte < Channel2Flag;
        if (isChannel1 && ++Number >= SampleNumberModulus)
            Number = 0;
        Ring &ring = Rings[isChannel1 ? 0 : 1];
        const int32_t value = isChannel1 ? sampleByte : sampleByte - Channel2Flag;
        // The slot of the oldest entry takes the new one, in both halves of
        // the mirror, and the window moves on by one.
        ring.Mirror[ring.Oldest] = value;
        ring.Mirror[ring.Oldest + HistoryLength] = value;
        ring.Oldest = ring.Oldest + 1 == HistoryLength ? 0 : ring.Oldest + 1;
    }

    // channel is 1 or 2; index 0 (oldest) .. HistoryLength - 1 (newest).
    int32_t At(int channel, int index) const { return Channel(channel)[index]; }

    // HistoryLength contiguous entries of a channel, oldest first; valid until
    // the next PridejData or Clear.
    const int32_t *Channel(int channel) const
    {
        const Ring &ring = Rings[channel == 1 ? 0 : 1];
        return ring.Mirror.data() + ring.Oldest;
    }

    // Channel 1 samples taken in since start-up, modulo SampleNumberModulus.
    int32_t SampleNumber() const { return Number; }

private:
    // A ring buffer stored twice over, so that the HistoryLength entries from
    // the oldest on are always contiguous: Mirror[i] == Mirror[i + HistoryLength].
    struct Ring
    {
        std::array<int32_t, 2 * HistoryLength> Mirror{};
        int Oldest = 0;
    };
    std::array<Ring, 2> Rings{};
    int32_t Number = 0;
};
