#pragma once

#include <vector>

/** A 2x up- and down-sampler built on one linear-phase half-band FIR
    (Kaiser-windowed sinc, beta 9, 95 taps) in polyphase form: only the 48
    odd-offset taps are stored, the centre tap is a plain delay.

    Up then down delays the signal by 2 * latency samples at the lower rate.
*/
class HalfBandOversampler
{
public:
    /** One channel's delay lines; each position indexes the newest entry. */
    struct ChannelDelays
    {
        std::vector<float> upDelay;
        std::vector<float> downEvenDelay;
        std::vector<float> downOddDelay;
        int upPos = 0;
        int downEvenPos = 0;
        int downOddPos = 0;
    };

    static constexpr int filterHalfLength = 24;
    static constexpr int numTaps = 2 * filterHalfLength;
    static constexpr int upRingSize = numTaps;
    static constexpr int evenRingSize = filterHalfLength + 1;
    static constexpr int oddRingSize = numTaps + 1;

    void prepare (int channels, int maximumBlock);

    /** Silences the delay lines, as prepare leaves them, keeping every buffer:
        a stream that starts again must not hear the end of the last one. */
    void reset() noexcept;

    int processUp (const float* const* input, int n) noexcept;
    int processDown (float* const* output, int n) noexcept;
    void designFilter();
    static double besselI0 (double x) noexcept;

    int numChannels = 0;
    int maxBlock = 0;
    int halfLength = filterHalfLength;
    std::vector<std::vector<float>> upBuffers;
    std::vector<ChannelDelays> channelDelays;
    std::vector<float> coefficients;
    int lastUpCount = 0;
    int latency = 0;

private:
    // A channel's history unrolled in front of its new samples, so that the
    // filter runs over plain arrays: the taps' inputs (the up-sampler's input,
    // the odd samples going down) and the even samples going down.
    std::vector<float> tapHistory;
    std::vector<float> centreHistory;
};
