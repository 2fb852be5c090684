#pragma once

#include "ReferenceHalfBand.h"
#include "ReferenceSuppressor.h"

#include <array>
#include <vector>

/** A plain model of the processor's whole audio path, written from the
    formulas and sharing no code with the processor: level meters, bypass,
    latency-aligned dry signal and dry/wet mix, mid/side coding, 2x and 4x
    half-band oversampling and the spectral suppressor with its meter and
    display. It computes in double precision, sample by sample.

    The signal path runs in every block, whatever is heard: the processed
    mix, the dry signal one latency late (the host's bypass, an all-dry mix)
    or the input itself (bypass); its meter and display move only while the
    mix is heard. A half-band stage that comes back into use starts from
    silence.

    Two things that the formulas leave open follow the processor's own
    choice: the bin at the crossover opens the upper side (see
    ReferenceSuppressor), and a block is processed in pieces that the dry
    ring and the oversamplers can hold, each piece channel by channel, which
    fixes the order in which the channels' frames move the shared meter. */
class ReferenceModel
{
public:
    /** The plain parameter values that a block reads, and whether the host
        has engaged its own bypass. */
    struct Parameters
    {
        ReferenceSuppressor::Settings suppressor;
        double dryWet = 100.0;
        bool bypass = false;
        int oversampling = 0; // 0 off, 1 2x, 2 4x
        int processingMode = 0; // 0 stereo, 1 mid/side, 2 mid only, 3 side only
        bool hostBypassed = false;
    };

    using Block = std::array<std::vector<double>, 2>;

    ReferenceModel (double sampleRate, int maximumBlock, const Parameters& atPrepare);

    /** Processes one host block of both channels in place. */
    void process (Block& block, const Parameters&);

    int latency = 0;
    double gainReductionDb = 0.0;
    double inputLevelDb = -100.0;
    double outputLevelDb = -100.0;
    ReferenceSuppressor::Display display;

    /** The deepest reduction that any bin of either channel has reached, in
        positive dB: whether a signal was reduced at all. */
    double deepestReductionDb = 0.0;

private:
    struct Channel
    {
        explicit Channel (double sampleRate) : suppressor (sampleRate) {}

        ReferenceSuppressor suppressor;
        ReferenceHalfBand stage2x, stage4xFirst, stage4xSecond;
        std::vector<double> dryHistory;
    };

    static int latencyFor (int oversampling);
    int longestPiece (const Parameters&) const;
    void processPiece (Block& piece, const Parameters&);
    void useOversampling (int oversampling);
    void runEngine (std::vector<double>& samples, int channel, const Parameters&, bool publish);
    double delayedDry (int channel, size_t indexInHistory, int delay) const;

    double hostRate;
    int maximumBlock;
    int oversamplingInUse = 0;
    std::array<Channel, 2> channels;
};
