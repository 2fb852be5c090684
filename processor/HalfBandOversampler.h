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
    struct ChannelDelays
    {
        std::vector<float> upDelay;
        std::vector<float> downEvenDelay;
        std::vector<float> downOddDelay;
        int upPos = 0;
        int downEvenPos = 0;
        int downOddPos = 0;
    };

    static constexpr int defaultHalfLength = 24;

    void prepare (int channels, int maximumBlock);
    int processUp (const float* const* input, int n) noexcept;
    int processDown (float* const* output, int n) noexcept;
    void designFilter();
    static double besselI0 (double x) noexcept;

    int numChannels = 0;
    int maxBlock = 0;
    int halfLength = defaultHalfLength;
    std::vector<std::vector<float>> upBuffers;
    std::vector<ChannelDelays> channelDelays;
    std::vector<float> coefficients;
    int lastUpCount = 0;
    int latency = 0;
};
