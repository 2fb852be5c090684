#pragma once

#include <array>
#include <vector>

/** One 2x stage of the reference model: the 95-tap linear-phase half-band
    filter (a Kaiser-windowed sinc, beta 9) applied by plain convolution at
    the higher rate. Up-sampling puts a zero between the samples and filters
    with gain 2; down-sampling filters and keeps every other sample. Either
    way the filter's centre lies 47 higher-rate samples back, plus one, so
    that up then down delays by 48 samples at the lower rate. The two
    directions keep separate histories, which carry over from call to call. */
class ReferenceHalfBand
{
public:
    static constexpr int numTaps = 95;

    ReferenceHalfBand();

    /** Twice as many samples at the higher rate. */
    std::vector<double> up (const std::vector<double>& samples);

    /** Half as many samples at the lower rate. */
    std::vector<double> down (const std::vector<double>& samples);

    /** The full impulse response, centre at index 47. */
    const std::array<double, numTaps>& impulseResponse() const { return taps; }

private:
    using History = std::array<double, numTaps>;

    /** The filter over the samples before the newest, then the newest joins. */
    double filterAndPush (History& history, double newest) const;

    std::array<double, numTaps> taps {};
    History upHistory {};
    History downHistory {};
};
