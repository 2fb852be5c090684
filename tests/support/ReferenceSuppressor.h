#pragma once

#include "ReferenceFft.h"

#include <vector>

/** One channel of the reference model's spectral suppressor, written plainly
    in double precision: 2048-sample symmetric Hann frames every 1024
    samples, each bin compared with the mean of its neighbourhood, gains
    smoothed across bins and over time, weighted overlap-add. The frame run
    by sample s sees s as its newest sample and adds its output to samples
    s + 1 to s + 2048, so the output is the input 2048 samples late. */
class ReferenceSuppressor
{
public:
    static constexpr int frameSize = 2048;
    static constexpr int hopSize = 1024;
    static constexpr int numBins = frameSize / 2 + 1;

    struct Settings
    {
        double sensitivity = 50.0, range = 12.0, selectivity = 50.0;
        double crossoverFreq = 20.0, attack = 3.0, release = 100.0;
        bool listen = false;
    };

    /** What the processor publishes: channel 0's spectrum and reduction on
        the host-rate bin grid. */
    struct Display
    {
        std::vector<double> magnitudes = std::vector<double> (numBins, 0.0);
        std::vector<double> reductionDb = std::vector<double> (numBins, 0.0);
    };

    /** Where a frame's results go: the meter that both channels move, the
        display, which only channel 0 feeds (null for channel 1), and the
        deepest reduction of any bin so far, in positive dB. */
    struct Outputs
    {
        double* gainReductionDb = nullptr;
        Display* display = nullptr;
        double hostRate = 0.0;
        double* deepestReductionDb = nullptr;
    };

    /** Ready for a stream at preparedRate, which fixes the bin frequencies
        that the neighbourhoods use while the engine runs at that rate. */
    explicit ReferenceSuppressor (double preparedRate);

    /** Runs the samples through in place, the engine running at processingRate. */
    void process (std::vector<double>& samples, double processingRate, const Settings&, const Outputs&);

private:
    void runFrame (double processingRate, const Settings&, const Outputs&);
    std::vector<double>
        targetGains (const std::vector<double>& magnitudes, double processingRate, const Settings&) const;

    ReferenceFft fft { frameSize };
    double preparedRate;
    std::vector<double> window;
    std::vector<double> history = std::vector<double> (frameSize, 0.0);
    std::vector<double> pending = std::vector<double> (2 * frameSize, 0.0);
    long long samplesSeen = 0;
    std::vector<double> smoothedGain = std::vector<double> (numBins, 1.0);
};
