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

    Two things that the formulas leave open follow the processor's own
    choice: the bin at the crossover opens the upper side (see
    ReferenceSuppressor), and a block is processed in pieces that the dry
    ring and the oversamplers can hold, each piece channel by channel, which
    fixes the order in which the channels' frames move the shared meter. */
class ReferenceModel
{
public:
    /** The plain parameter values that a block reads. */
    struct Parameters
    {
        ReferenceSuppressor::Settings suppressor;
        double dryWet = 100.0;
        bool bypass = false;
        int oversampling = 0; // 0 off, 1 2x, 2 4x
        int processingMode = 0; // 0 stereo, 1 mid/side, 2 mid only, 3 side only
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
    void runEngine (std::vector<double>& samples, int channel, int oversampling, const Parameters&);
    double delayedDry (int channel, size_t indexInHistory) const;

    double hostRate;
    int maximumBlock;
    std::array<Channel, 2> channels;
};
