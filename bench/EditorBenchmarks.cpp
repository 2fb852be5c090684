// One refresh tick of the editor as it runs every 28 ms: the timer's work on
// realistic display data, then painting the whole window at its start size.

#include "editor/QuellonAudioProcessorEditor.h"
#include "processor/QuellonAudioProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
/** Display data with a dozen resonances over a falling spectrum. */
void fillDisplay (QuellonAudioProcessor& processor)
{
    for (size_t b = 0; b < processor.displayMagnitudes.size(); ++b)
    {
        processor.displayMagnitudes[b] = 0.5f / (1.0f + (float) b * 0.05f);
        processor.displayReductionDb[b] = b % 80 == 40 ? 9.0f : 0.0f;
    }
    processor.gainReductionDb = -4.0f;
    processor.peakGainReductionDb = -9.0f;
    processor.outputLevelDb = -12.0f;
}

void editorRefreshTick (benchmark::State& state)
{
    QuellonAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    fillDisplay (processor);

    std::unique_ptr<QuellonAudioProcessorEditor> editor (
        static_cast<QuellonAudioProcessorEditor*> (processor.createEditor()));
    editor->stopTimer();
    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);

    for (auto _ : state)
    {
        editor->timerCallback();
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
}
BENCHMARK (editorRefreshTick)->Unit (benchmark::kMillisecond);
} // namespace
