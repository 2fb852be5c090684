/*
 * Models each host block in turn: non-finite samples become zero, the left level is measured, and
 * the block runs in pieces of at most longestPiece. Each piece joins the dry history and may be
 * mid/side encoded. It then goes through each channel's oversampling stages and suppressor and is
 * decoded. Finally it becomes the input, the delayed dry signal or a dry/wet mix. Both channels
 * move one shared meter, so piece and channel order fix its path.
 */
#include "ReferenceModel.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int dryRingSize = 4096;
constexpr int halfBandDelay = 24; // one direction, at the lower rate

// What the oversamplers hold at once when the host announced a maximum
// block of 0: the processor's choice.
constexpr int oversampledPieceForUnknownMaximum = 2048;

double levelDb (const std::vector<double>& samples)
{
    double sum = 0.0;

    for (const auto x : samples)
        sum += x * x;

    const auto rms = std::sqrt (sum / (double) samples.size());
    // Silence reads -100 dB, and so does an empty block, whose NaN mean fails rms > 0.
    return rms > 0.0 ? std::max (-100.0, 20.0 * std::log10 (rms)) : -100.0;
}
} // namespace

ReferenceModel::ReferenceModel (double sampleRate, int maximumBlockSize, const Parameters& atPrepare) :
    latency (latencyFor (atPrepare.oversampling)),
    hostRate (sampleRate),
    maximumBlock (maximumBlockSize),
    channels { Channel (sampleRate), Channel (sampleRate) }
{
}

// The engine delays by one frame at its own rate; each 2x stage adds 24
// samples at its lower rate going up and again going down.
int ReferenceModel::latencyFor (int oversampling)
{
    // Worked numbers: 4x gives 512 + 48 + 24 = 584, 2x gives 1024 + 48 = 1072, and off gives 2048
    // samples at the host rate.
    if (oversampling >= 2)
        return 2048 / 4 + 2 * halfBandDelay + 2 * halfBandDelay / 2;

    if (oversampling == 1)
        return 2048 / 2 + 2 * halfBandDelay;

    return 2048;
}

int ReferenceModel::longestPiece (const Parameters& p) const
{
    // A piece plus the latency must fit the 4096-sample dry ring: 2048 samples with oversampling
    // off, 3024 at 2x and 3512 at 4x.
    const auto dryLimit = dryRingSize - latencyFor (p.oversampling);

    if (p.oversampling == 0)
        return dryLimit;

    return std::min (dryLimit, maximumBlock > 0 ? maximumBlock : oversampledPieceForUnknownMaximum);
}

void ReferenceModel::process (Block& block, const Parameters& p)
{
    // Cleans the caller's block in place, so NaN and infinity reach neither the meters nor the
    // engine.
    for (auto& channel : block)
        for (auto& x : channel)
            if (! std::isfinite (x))
                x = 0.0;

    inputLevelDb = levelDb (block[0]);
    // Bypass reports no latency, because the input then passes undelayed.
    latency = p.bypass ? 0 : latencyFor (p.oversampling);
    const auto length = block[0].size();
    const auto pieceLength = (size_t) longestPiece (p);

    for (size_t start = 0; start < length; start += pieceLength)
    {
        const auto end = std::min (length, start + pieceLength);
        Block piece;

        for (size_t c = 0; c < 2; ++c)
            piece[c].assign (block[c].begin() + (std::ptrdiff_t) start, block[c].begin() + (std::ptrdiff_t) end);

        processPiece (piece, p);

        for (size_t c = 0; c < 2; ++c)
            std::copy (piece[c].begin(), piece[c].end(), block[c].begin() + (std::ptrdiff_t) start);
    }

    outputLevelDb = levelDb (block[0]);
}

void ReferenceModel::processPiece (Block& piece, const Parameters& p)
{
    const auto length = piece[0].size();
    // This is the dry-history index of the piece's first sample, taken before appending.
    const auto firstIndex = channels[0].dryHistory.size();
    const auto input = piece;

    for (size_t c = 0; c < 2; ++c)
        channels[c].dryHistory.insert (channels[c].dryHistory.end(), piece[c].begin(), piece[c].end());

    const auto wet = p.dryWet / 100.0;
    // A dry/wet of 0.01 percent or less counts as all dry.
    const auto dryHeard = p.hostBypassed || wet <= 0.0001;
    const auto mixHeard = ! p.bypass && ! dryHeard;

    if (p.processingMode > 0)
    {
        for (size_t j = 0; j < length; ++j)
        {
            const auto left = piece[0][j];
            const auto right = piece[1][j];
            // Halving lets mid + side and mid - side give back left and right: L = 1 and R = 0.5
            // give mid 0.75 and side 0.25. Mode 2 silences side and mode 3 silences mid.
            piece[0][j] = p.processingMode == 3 ? 0.0 : (left + right) * 0.5;
            piece[1][j] = p.processingMode == 2 ? 0.0 : (left - right) * 0.5;
        }
    }

    // Runs before the engine, so a stage just switched in starts from silence.
    useOversampling (p.oversampling);

    // Channel 0 runs first, so its frames move the shared meter before channel 1's do.
    for (int c = 0; c < 2; ++c)
        runEngine (piece[(size_t) c], c, p, mixHeard);

    if (p.processingMode > 0)
    {
        for (size_t j = 0; j < length; ++j)
        {
            const auto mid = piece[0][j];
            const auto side = piece[1][j];
            piece[0][j] = mid + side;
            piece[1][j] = mid - side;
        }
    }

    // The dry path is always delayed by the engine latency, whatever latency reports.
    const auto engineLatency = latencyFor (p.oversampling);

    for (size_t c = 0; c < 2; ++c)
    {
        for (size_t j = 0; j < length; ++j)
        {
            const auto dry = delayedDry ((int) c, firstIndex + j, engineLatency);

            // Bypass passes the input undelayed, an all-dry case uses the delayed dry signal, and
            // a wet of 1 or more leaves the processed signal.
            if (p.bypass)
                piece[c][j] = input[c][j];
            else if (dryHeard)
                piece[c][j] = dry;
            else if (wet < 1.0)
                piece[c][j] = (1.0 - wet) * dry + wet * piece[c][j];
        }
    }
}

void ReferenceModel::useOversampling (int oversampling)
{
    // Keeping the same setting keeps every stage's history; only the stages of a newly chosen
    // setting are reset.
    if (oversampling == oversamplingInUse)
        return;

    for (auto& channel : channels)
    {
        if (oversampling == 1)
            channel.stage2x = ReferenceHalfBand();

        if (oversampling >= 2)
            channel.stage4xFirst = channel.stage4xSecond = ReferenceHalfBand();
    }

    oversamplingInUse = oversampling;
}

void ReferenceModel::runEngine (std::vector<double>& samples, int channelIndex, const Parameters& p, bool publish)
{
    auto& channel = channels[(size_t) channelIndex];
    ReferenceSuppressor::Outputs outputs;

    if (publish)
    {
        outputs.gainReductionDb = &gainReductionDb;
        outputs.display = channelIndex == 0 ? &display : nullptr;
        outputs.hostRate = hostRate;
        outputs.deepestReductionDb = &deepestReductionDb;
    }

    if (p.oversampling >= 2)
    {
        // Goes up through the first stage and then the second; down undoes them in reverse order.
        auto raised = channel.stage4xSecond.up (channel.stage4xFirst.up (samples));
        channel.suppressor.process (raised, 4.0 * hostRate, p.suppressor, outputs);
        samples = channel.stage4xFirst.down (channel.stage4xSecond.down (raised));
    }
    else if (p.oversampling == 1)
    {
        auto raised = channel.stage2x.up (samples);
        channel.suppressor.process (raised, 2.0 * hostRate, p.suppressor, outputs);
        samples = channel.stage2x.down (raised);
    }
    else
    {
        channel.suppressor.process (samples, hostRate, p.suppressor, outputs);
    }
}

double ReferenceModel::delayedDry (int channel, size_t indexInHistory, int delay) const
{
    const auto& history = channels[(size_t) channel].dryHistory;
    // Until the history holds delay samples before this one, the dry signal is silence.
    return indexInHistory >= (size_t) delay ? history[indexInHistory - (size_t) delay] : 0.0;
}
