/*
 * Builds the editor's controls, binds the knobs, buttons and selectors to the processor's
 * parameters, lays everything out from the window size and polls the processor on a timer. Each
 * tick smooths the processor's spectrum and reduction data into the spectrum view, finds resonance
 * peaks in the smoothed reduction, keeps the most severe and lets the view re-find the hovered
 * one. It then updates the gain-reduction display, the level meter and the information strip.
 * resized stores spectrumHeight and advancedPanelBounds, which paint reads for the separator and
 * the advanced panel's frame, so paint relies on a layout having run.
 */
#include "QuellonAudioProcessorEditor.h"

#include "BinaryData.h"
#include "Fonts.h"
#include "Palette.h"
#include "processor/ParameterIds.h"
#include "processor/QuellonAudioProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int startWidth = 1040;
constexpr int startHeight = 608;
// The share of the gap between the shown level and the new one that is closed each tick: moving
// from 0 toward -20 dB, the curve shows -7 dB after one tick.
constexpr float curveSmoothing = 0.35f;
// The floor for silent or tiny bins; it lies below the plot's -96 dB floor, so such bins are drawn
// on the floor line.
constexpr float silenceDb = -120.0f;

// The advanced button's texts for the closed and the open state.
const juce::String advancedClosedText = juce::String::fromUTF8 ("ADVANCED  \xe2\x96\xbe");
const juce::String advancedOpenText = juce::String::fromUTF8 ("ADVANCED  \xe2\x96\xb4");

void addAndShow (juce::Component& parent, juce::Component& child) { parent.addAndMakeVisible (child); }
} // namespace

QuellonAudioProcessorEditor::QuellonAudioProcessorEditor (QuellonAudioProcessor& p) :
    juce::AudioProcessorEditor (&p), audioProcessor (p)
{
    setLookAndFeel (&editorLookAndFeel);

    logoComponent.setInterceptsMouseClicks (false, false);
    addAndShow (*this, logoComponent);

    // The logo comes from embedded data and is tinted only when it decodes; otherwise logoImage
    // stays invalid and paint skips it.
    const auto logo = juce::ImageCache::getFromMemory (BinaryData::ondrel_logo_jpeg, BinaryData::ondrel_logo_jpegSize);
    if (logo.isValid())
        logoImage = makeTintedLogo (logo);

    const auto setupLabel = [this] (juce::Label& label, const juce::String& text, juce::Font font, juce::Colour colour)
    {
        label.setText (text, juce::dontSendNotification);
        label.setFont (font);
        label.setColour (juce::Label::textColourId, colour);
        label.setJustificationType (juce::Justification::centredLeft);
        addAndShow (*this, label);
    };
    setupLabel (titleLabel, "Quellon", Fonts::bold (30.0f), Palette::text);
    setupLabel (subtitleLabel, "High-Resolution Resonance Suppressor", Fonts::plain (12.0f), Palette::dimText);
    setupLabel (sectionLabel, "DYNAMIC RESONANCE CONTROL", Fonts::bold (10.0f), Palette::accent.withAlpha (0.5f));

    addAndShow (*this, spectrum);
    // Room for every run the refresh can find, so ticks never allocate.
    spectrum.peaks.reserve (ChannelState::numBins / 4 + 1);
    // A click copies the peak into the strip, which keeps it only while some marker stays hovered,
    // because refreshIntelligencePanel clears it otherwise.
    spectrum.onPeakClicked = [this] (const ResonancePeak& peak)
    {
        intelligencePanel.selectedPeak = peak;
        intelligencePanel.repaint();
    };

    namespace id = ParameterIds;
    setupKnob (sensitivityKnob, "SENSITIVITY", id::sensitivity, "%");
    setupKnob (rangeKnob, "RANGE", id::range, " dB");
    setupKnob (selectivityKnob, "SELECTIVITY", id::selectivity, "%");
    setupKnob (dryWetKnob, "DRY / WET", id::dryWet, "%");
    setupKnob (attackKnob, "ATTACK", id::attack, " ms");
    setupKnob (releaseKnob, "RELEASE", id::release, " ms");
    setupKnob (crossoverKnob, "CROSSOVER", id::crossoverFreq, " Hz");

    // setupKnob made every part visible, so the three advanced knobs are hidden here to match
    // advancedOpen starting false.
    for (auto* knob : advancedKnobs())
        for (juce::Component* c : { (juce::Component*) &knob->slider,
                                    (juce::Component*) &knob->nameLabel,
                                    (juce::Component*) &knob->valueLabel })
            c->setVisible (false);

    advancedButton.setButtonText (advancedClosedText);
    // The button does not flip its own state; toggleAdvancedPanel sets the state together with the
    // text and the knobs, so the three never disagree.
    advancedButton.setClickingTogglesState (false);
    advancedButton.setColour (juce::TextButton::textColourOffId, Palette::dimText);
    advancedButton.setColour (juce::TextButton::textColourOnId, Palette::text);
    advancedButton.setColour (juce::TextButton::buttonColourId, Palette::card);
    advancedButton.onClick = [this] { toggleAdvancedPanel(); };
    addAndShow (*this, advancedButton);

    setupToggleButton (listenButton, "LISTEN", listenAttachment, id::listenMode);
    setupToggleButton (bypassButton, "BYPASS", bypassAttachment, id::bypass);

    // Item IDs start at 1 because a ComboBox treats 0 as no selection.
    processingModeBox.addItemList ({ "Stereo", "M/S Blend", "Mid Only", "Side Only" }, 1);
    setupSelector (processingModeBox, Palette::panel, Palette::dimText.withAlpha (0.35f));
    processingModeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
        audioProcessor.apvts, id::processingMode, processingModeBox);

    oversamplingBox.addItemList ({ "Off", "2x", "4x" }, 1);
    setupSelector (oversamplingBox, Palette::line, Palette::line);
    oversamplingAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
        audioProcessor.apvts, id::oversampling, oversamplingBox);

    setupPresetBox();

    addAndShow (*this, gainReductionDisplay);
    addAndShow (*this, levelMeter);
    addAndShow (*this, intelligencePanel);

    // setSize comes after every child exists because it triggers resized; the timer starts last so
    // that no tick reaches a half-built editor.
    setResizable (true, true);
    setResizeLimits (820, 560, 1440, 1040);
    setSize (startWidth, startHeight);
    startTimer (refreshIntervalMs);
}

QuellonAudioProcessorEditor::~QuellonAudioProcessorEditor()
{
    // Stops the timer before anything else is torn down, and detaches the look-and-feel member so
    // it is no longer in use when it is destroyed with the editor.
    stopTimer();
    setLookAndFeel (nullptr);
}

//==============================================================================
juce::String QuellonAudioProcessorEditor::formatKnobValue (double value, const juce::String& suffix)
{
    // Uses one decimal place: 12.345 with " ms" gives "12.3 ms".
    return juce::String (value, 1) + suffix;
}

juce::Image QuellonAudioProcessorEditor::makeTintedLogo (const juce::Image& source)
{
    // Each pixel's brightness becomes its alpha over the palette's text colour, so black turns
    // fully transparent and white fully opaque, and a dark background drops out. The source alpha
    // is discarded, and the min keeps the rounded value within a byte.
    auto tinted = source.convertedToFormat (juce::Image::ARGB);
    juce::Image::BitmapData pixels (tinted, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < pixels.height; ++y)
    {
        for (int x = 0; x < pixels.width; ++x)
        {
            const auto colour = pixels.getPixelColour (x, y);
            const auto luminance =
                colour.getFloatRed() * 0.299f + colour.getFloatGreen() * 0.587f + colour.getFloatBlue() * 0.114f;
            const auto alpha = (juce::uint8) std::min (255, juce::roundToInt (luminance * 255.0f));
            pixels.setPixelColour (x, y, Palette::text.withAlpha (alpha));
        }
    }

    return tinted;
}

void QuellonAudioProcessorEditor::setupKnob (KnobGroup& knob,
                                             const juce::String& title,
                                             const juce::String& parameterId,
                                             const juce::String& suffix)
{
    auto& slider = knob.slider;
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setTextValueSuffix (suffix);
    slider.setVelocityModeParameters (1.0, 1, 0.0, false);
    addAndShow (*this, slider);

    knob.nameLabel.setText (title, juce::dontSendNotification);
    knob.nameLabel.setJustificationType (juce::Justification::centred);
    knob.nameLabel.setFont (Fonts::bold (10.0f));
    knob.nameLabel.setColour (juce::Label::textColourId, Palette::dimText);
    knob.nameLabel.setInterceptsMouseClicks (false, false);
    addAndShow (*this, knob.nameLabel);

    knob.valueLabel.setJustificationType (juce::Justification::centred);
    knob.valueLabel.setFont (Fonts::plain (12.0f));
    knob.valueLabel.setColour (juce::Label::textColourId, Palette::text);
    knob.valueLabel.setInterceptsMouseClicks (false, false);
    addAndShow (*this, knob.valueLabel);

    // The attachment is created after the slider is styled; from then on the slider follows its
    // parameter.
    knob.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        audioProcessor.apvts, parameterId, slider);

    auto& valueLabel = knob.valueLabel;
    // The callback holds references into this KnobGroup, an editor member, so they stay valid as
    // long as the slider that calls it.
    slider.onValueChange = [&valueLabel, &slider, suffix]
    { valueLabel.setText (formatKnobValue (slider.getValue(), suffix), juce::dontSendNotification); };

    // The attachment has put the knob on its parameter's value: show it from
    // the start, so a reopened editor never disagrees with the parameter.
    slider.onValueChange();
}

void QuellonAudioProcessorEditor::setupToggleButton (
    juce::TextButton& button,
    const juce::String& text,
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>& attachment,
    const juce::String& parameterId)
{
    button.setButtonText (text);
    // The button toggles itself on click, and the attachment carries that state between the button
    // and the parameter.
    button.setClickingTogglesState (true);
    addAndShow (*this, button);
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        audioProcessor.apvts, parameterId, button);
}

void QuellonAudioProcessorEditor::setupSelector (juce::ComboBox& box, juce::Colour background, juce::Colour outline)
{
    box.setColour (juce::ComboBox::backgroundColourId, background);
    box.setColour (juce::ComboBox::textColourId, Palette::text);
    box.setColour (juce::ComboBox::outlineColourId, outline);
    addAndShow (*this, box);
}

void QuellonAudioProcessorEditor::setupPresetBox()
{
    const auto numPrograms = audioProcessor.getNumPrograms();
    // Each item's ID is its program index plus one; applySelectedPreset subtracts the one again.
    for (int i = 0; i < numPrograms; ++i)
        presetBox.addItem (audioProcessor.getProgramName (i), i + 1);

    // Show the program chosen on this processor, or nothing if none was:
    // showing the first one would make picking it a no-op.
    const auto chosen = audioProcessor.getChosenProgramIndex();
    presetBox.setSelectedId (chosen >= 0 ? chosen + 1 : 0, juce::dontSendNotification);

    presetBox.setColour (juce::ComboBox::backgroundColourId, Palette::line);
    presetBox.setColour (juce::ComboBox::textColourId, Palette::text);
    presetBox.setColour (juce::ComboBox::outlineColourId, Palette::line);
    presetBox.onChange = [this] { applySelectedPreset(); };
    addAndShow (*this, presetBox);
}

void QuellonAudioProcessorEditor::applySelectedPreset()
{
    // Maps the selected ID back to a program index, then rewrites every value text from the
    // sliders' current values.
    audioProcessor.setCurrentProgram (presetBox.getSelectedId() - 1);
    writeAllValueLabels();
}

void QuellonAudioProcessorEditor::writeAllValueLabels()
{
    // Uses each slider's own suffix, so the text matches what that slider's onValueChange writes.
    for (auto* knob : allKnobs())
        knob->valueLabel.setText (formatKnobValue (knob->slider.getValue(), knob->slider.getTextValueSuffix()),
                                  juce::dontSendNotification);
}

std::array<KnobGroup*, 7> QuellonAudioProcessorEditor::allKnobs() noexcept
{
    return { &sensitivityKnob, &rangeKnob, &selectivityKnob, &dryWetKnob, &attackKnob, &releaseKnob, &crossoverKnob };
}

std::array<KnobGroup*, 3> QuellonAudioProcessorEditor::advancedKnobs() noexcept
{
    return { &attackKnob, &releaseKnob, &crossoverKnob };
}

//==============================================================================
void QuellonAudioProcessorEditor::toggleAdvancedPanel()
{
    advancedOpen = ! advancedOpen;
    advancedButton.setButtonText (advancedOpen ? advancedOpenText : advancedClosedText);
    advancedButton.setToggleState (advancedOpen, juce::dontSendNotification);

    for (auto* knob : advancedKnobs())
    {
        knob->slider.setVisible (advancedOpen);
        knob->nameLabel.setVisible (advancedOpen);
        knob->valueLabel.setVisible (advancedOpen);
    }

    // resized recomputes the heights for the new advH, which gives the spectrum more or less room.
    resized();
    // The panel's frame and captions are the editor's own painting; at tall
    // sizes no child moves to repaint them.
    repaint();
}

void QuellonAudioProcessorEditor::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    logoComponent.setBounds (24, 15, 132, 42);
    titleLabel.setBounds (164, 10, w - 188, 34);
    subtitleLabel.setBounds (164, 43, w - 188, 16);
    sectionLabel.setBounds (w - 250, 14, 210, 16);
    levelMeter.setBounds (w - 204, 42, 180, 18);

    // Worked example with the window 608 px tall and the panel closed: rest = 608-152-8 = 448, and
    // 448-216 = 232 ≥ 200, so knobBlock is 216 and specH is 232 (capped at 300). knobH =
    // jlimit(120, 164, 608-232-232-8 = 136) = 136. With the panel open at the same height, rest is
    // 320 and specH is 104.
    const auto advH = advancedOpen ? 136 : 8;
    const auto minSpec = advancedOpen ? 90 : 200;
    const auto rest = h - 152 - advH;
    // When taking 216 px for the knobs would push the spectrum below minSpec, the block drops to
    // 200; specH never falls below minSpec either way.
    const auto knobBlock = rest - 216 >= minSpec ? 216 : 200;
    const auto avail = rest - knobBlock;
    const auto specH = avail < minSpec ? minSpec : std::min (avail, 300);
    const auto knobH = juce::jlimit (120, 164, h - 232 - specH - advH);
    // Kept for paint, which draws the separator 8 px below the spectrum's bottom (84 + specH + 8).
    spectrumHeight = specH;

    spectrum.setBounds (24, 84, w - 48, specH);
    gainReductionDisplay.setBounds (24, specH + 92, w - 48, 56);
    advancedButton.setBounds (w - 128, specH + 140, 112, 24);

    // The main row's names start at specH + 164, below the advanced button; the sliders are knobH
    // - 14 tall, so the name and the slider together take knobH.
    layoutKnobRow (
        { &sensitivityKnob, &rangeKnob, &selectivityKnob, &dryWetKnob }, { 24, 0, w - 48, 0 }, specH + 164, knobH - 14);

    if (advancedOpen)
    {
        // Kept for paint, which frames the panel; the knobs start 26 px below its top, under the
        // caption and the rule that paint draws at +24.
        advancedPanelBounds = { 24, h - 196, w - 48, 120 };
        layoutKnobRow ({ &attackKnob, &releaseKnob, &crossoverKnob }, advancedPanelBounds, h - 170, 80);
    }

    // The bottom control row sits 58 px above the bottom edge, just above the 28 px footer that
    // paint fills.
    const auto rowY = h - 58;
    listenButton.setBounds (24, rowY, 70, 28);
    bypassButton.setBounds (102, rowY, 70, 28);
    processingModeBox.setBounds (180, rowY, 96, 28);
    oversamplingBox.setBounds (292, rowY, 72, 28);
    presetBox.setBounds (372, rowY, 160, 28);

    // Starts to the right of the preset box, which ends at 532, and ends 32 px from the right
    // edge; at the minimum width of 820 it is 52 px wide.
    intelligencePanel.setBounds (736, h - 60, w - 768, 32);
}

void QuellonAudioProcessorEditor::layoutKnobRow (std::initializer_list<KnobGroup*> knobs,
                                                 juce::Rectangle<int> area,
                                                 int top,
                                                 int sliderHeight)
{
    // Equal integer columns; the last takes the remainder.
    const auto columns = (int) knobs.size();
    // Integer division: 992 px over 3 columns gives 330, 330 and the remaining 332. The list must
    // hold at least one knob.
    const auto columnWidth = area.getWidth() / columns;
    auto x = area.getX();
    auto column = 0;

    for (auto* knob : knobs)
    {
        const auto width = ++column == columns ? area.getRight() - x : columnWidth;
        knob->nameLabel.setBounds (x, top, width, 14);
        knob->slider.setBounds (x, top + 14, width, sliderHeight);
        // The value text sits over the knob's lower part, 18 px above its bottom.
        knob->valueLabel.setBounds (x, top + 14 + sliderHeight - 18, width, 16);
        // x advances by the base width, so only the last column absorbs the remainder.
        x += columnWidth;
    }
}

void QuellonAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (Palette::background);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 12.0f);

    g.setColour (Palette::line.withAlpha (0.3f));
    // The frame is inset 1 px so that its 1 px stroke stays inside the bounds.
    g.drawRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 2.0f, 12.0f, 1.0f);

    g.setColour (Palette::accent.withAlpha (0.06f));
    g.drawLine (24.0f, 72.0f, w - 24.0f, 72.0f, 1.0f);
    g.setColour (Palette::accent.withAlpha (0.03f));
    g.drawLine (24.0f, 73.0f, w - 24.0f, 73.0f, 1.0f);

    // Uses the height stored by resized, which puts the line in the gap between the spectrum and
    // the gain-reduction display.
    const auto separatorY = (float) (spectrumHeight + 92);
    g.setColour (Palette::line.withAlpha (0.35f));
    g.drawLine (24.0f, separatorY, w - 24.0f, separatorY, 1.0f);

    // advancedPanelBounds is set only by resized while the panel is open, so the width check also
    // covers a panel that was never laid out.
    if (advancedOpen && advancedPanelBounds.getWidth() > 0)
    {
        const auto panel = advancedPanelBounds.toFloat();
        g.setColour (Palette::panel);
        g.fillRoundedRectangle (panel, 10.0f);
        g.setColour (Palette::line.withAlpha (0.8f));
        // Reduced by half a pixel so that the 1 px stroke falls on whole pixels.
        g.drawRoundedRectangle (panel.reduced (0.5f), 10.0f, 1.0f);
        g.setColour (Palette::accent.withAlpha (0.7f));
        g.fillRoundedRectangle (panel.getX() + 16.0f, panel.getY() + 1.0f, panel.getWidth() - 32.0f, 2.0f, 1.0f);

        g.setFont (Fonts::bold (11.0f));
        g.setColour (Palette::text);
        g.drawText ("ADVANCED",
                    juce::Rectangle<float> (panel.getX() + 14.0f, panel.getY() + 6.0f, 120.0f, 16.0f),
                    juce::Justification::centredLeft,
                    true);
        g.setColour (Palette::dimText);
        g.drawText ("DETECTOR & FILTER",
                    juce::Rectangle<float> (panel.getRight() - 150.0f, panel.getY() + 6.0f, 136.0f, 16.0f),
                    juce::Justification::centredRight,
                    true);

        const auto ruleLeft = advancedPanelBounds.getX() + 12;
        const auto ruleRight = advancedPanelBounds.getRight() - 12;
        if (ruleRight > ruleLeft)
        {
            g.setColour (Palette::line.withAlpha (0.5f));
            g.fillRect (ruleLeft, advancedPanelBounds.getY() + 24, ruleRight - ruleLeft, 1);
        }
    }

    g.setColour (Palette::card);
    g.fillRect (0.0f, h - 28.0f, w, 28.0f);
    g.setFont (Fonts::plain (11.0f));
    g.setColour (Palette::text.withAlpha (0.95f));
    g.drawText ("Ondrel Audio",
                juce::Rectangle<float> (24.0f, h - 28.0f, 240.0f, 28.0f),
                juce::Justification::centredLeft,
                false);
    g.setColour (Palette::text.withAlpha (0.75f));
    g.drawText ("Quellon 1.0.0  |  VST3",
                juce::Rectangle<float> (w - 184.0f, h - 28.0f, 160.0f, 28.0f),
                juce::Justification::centredRight,
                false);

    if (logoImage.isValid())
    {
        // The logo keeps its aspect ratio at 20.16 px tall. Its top at h-24.08 centres it in the
        // 28 px footer, with 3.92 px above and below, and its right end sits 192 px from the edge,
        // 8 px left of the version text's box.
        const auto logoH = 20.16f;
        const auto logoW = (float) logoImage.getWidth() / (float) logoImage.getHeight() * logoH;
        g.setOpacity (0.9f);
        g.drawImage (logoImage,
                     juce::Rectangle<float> (w - 192.0f - logoW, h - 24.08f, logoW, logoH),
                     juce::RectanglePlacement::fillDestination);
    }
}

//==============================================================================
void QuellonAudioProcessorEditor::timerCallback()
{
    // The spectrum is refreshed only once the processor has magnitudes; the other three views are
    // refreshed on every tick.
    if (! audioProcessor.displayMagnitudes.empty())
        refreshSpectrum();

    refreshGainReduction();
    refreshLevelMeter();
    refreshIntelligencePanel();
}

void QuellonAudioProcessorEditor::refreshSpectrum()
{
    const auto& magnitudes = audioProcessor.displayMagnitudes;
    const auto& reductions = audioProcessor.displayReductionDb;

    // Keeps the view's rule that both vectors hold numBins entries; resizing them restarts the
    // smoothing from 0 dB.
    if (spectrum.numBins != ChannelState::numBins)
    {
        spectrum.numBins = ChannelState::numBins;
        spectrum.smoothedInputDb.assign ((size_t) spectrum.numBins, 0.0f);
        spectrum.smoothedReductionDb.assign ((size_t) spectrum.numBins, 0.0f);
    }

    spectrum.sampleRate = audioProcessor.hostSampleRate;

    // Reads numBins entries of magnitudes, and of reductions when that vector is not empty, so
    // both must hold at least that many. A magnitude of 0.5 gives 20·log10 0.5 ≈ -6.0 dB; zero,
    // negative values or anything under -120 dB give -120.
    for (size_t i = 0; i < (size_t) spectrum.numBins; ++i)
    {
        const auto m = magnitudes[i];
        const auto db = m > 0.0f ? std::max (20.0f * std::log10 (m), silenceDb) : silenceDb;
        auto& shown = spectrum.smoothedInputDb[i];
        shown += (db - shown) * curveSmoothing;
    }

    // An empty reductions vector means no reduction curve and no peaks this tick; the old smoothed
    // reductions are left as they were.
    spectrum.hasReduction = ! reductions.empty();

    if (spectrum.hasReduction)
    {
        for (size_t i = 0; i < (size_t) spectrum.numBins; ++i)
        {
            auto& shown = spectrum.smoothedReductionDb[i];
            shown += (reductions[i] - shown) * curveSmoothing;
        }
    }

    // Peaks are rebuilt from scratch on every tick; the reserve in the constructor keeps push_back
    // from allocating.
    spectrum.peaks.clear();

    if (spectrum.hasReduction)
    {
        findResonancePeaks();
        auto& peaks = spectrum.peaks;
        // Sorting most severe first makes the truncation keep the strongest peaks; peaksChanged
        // then finds the hovered marker again by pointer position, since positions may have
        // shifted.
        std::sort (peaks.begin(), peaks.end(), [] (const auto& a, const auto& b) { return a.severity > b.severity; });
        if (peaks.size() > (size_t) maxShownPeaks)
            peaks.resize ((size_t) maxShownPeaks);
    }

    spectrum.peaksChanged();
    spectrum.repaint();
}

void QuellonAudioProcessorEditor::findResonancePeaks()
{
    constexpr float minimumDepthDb = 2.0f;
    const auto& v = spectrum.smoothedReductionDb;
    const auto n = spectrum.numBins;
    const auto rate = (float) spectrum.sampleRate;

    // Fits a parabola through the bin and its neighbours to place the peak between bins. With 4,
    // 6, 5 around bin k, d = -3 and offset = 0.5·(4-5)/-3 ≈ 0.17, so the peak lies a sixth of a
    // bin above k. The offset is clamped to ±0.5 and is zero for a flat top. The third value is
    // the height as a share of 18 dB, capped at 1, and is what the sort uses.
    const auto emitPeak = [&] (int k, float height)
    {
        const auto y0 = v[(size_t) (k - 1)];
        const auto y2 = v[(size_t) (k + 1)];
        const auto d = y0 - 2.0f * height + y2;
        const auto offset = std::abs (d) > 1e-6f ? juce::jlimit (-0.5f, 0.5f, 0.5f * (y0 - y2) / d) : 0.0f;
        spectrum.peaks.push_back (
            { ((float) k + offset) * rate / (float) (2 * n - 2), height, juce::jlimit (0.0f, 1.0f, height / 18.0f) });
    };

    auto runMax = 0.0f;
    auto runBin = -1;

    // Scans only bins 1 to n-2, so emitPeak's neighbours k-1 and k+1 always exist.
    for (int i = 1; i <= n - 2; ++i)
    {
        const auto value = v[(size_t) i];

        // A run grows while values climb above 2 dB and ends once a value falls below 65% of its
        // maximum at least three bins past it. For 6 dB at bin k the cut is 3.9: a 3 at k+2 is
        // still too close, but a 2 at k+3 emits the peak.
        if (value > runMax && value > minimumDepthDb)
        {
            runMax = value;
            runBin = i;
        }
        else if (runMax > minimumDepthDb && value < 0.65f * runMax && i - runBin > 2)
        {
            emitPeak (runBin, runMax);
            runMax = 0.0f;
            runBin = -1;
        }
    }
}

void QuellonAudioProcessorEditor::refreshGainReduction()
{
    // The reading is clamped to -60..0 dB, and the smoothed value closes 30% of the gap on each
    // tick.
    const auto g = juce::jlimit (-60.0f, 0.0f, audioProcessor.gainReductionDb.load());
    auto& display = gainReductionDisplay;
    display.currentGrDb = g;
    display.smoothedGrDb += (g - display.smoothedGrDb) * 0.3f;

    // The held value follows any deeper (more negative) reading at once and restarts its hold
    // time; nothing here lets it rise back.
    if (display.heldGrDb > g)
    {
        display.heldGrDb = g;
        display.holdTime = 0.0f;
    }

    display.repaint();
}

void QuellonAudioProcessorEditor::refreshLevelMeter()
{
    // Maps -60..0 dB onto 0..1, so -30 dB gives 0.5. The shown level rises fast (30% of the gap
    // per tick) and falls slowly (6%).
    const auto t = juce::jlimit (0.0f, 1.0f, (audioProcessor.outputLevelDb.load() + 60.0f) / 60.0f);
    levelMeter.target = t;
    levelMeter.level += (t - levelMeter.level) * (t > levelMeter.level ? 0.3f : 0.06f);
    levelMeter.repaint();
}

void QuellonAudioProcessorEditor::refreshIntelligencePanel()
{
    // The clicked peak is shown only while a marker is hovered; moving off every marker brings
    // back the hint.
    if (spectrum.getHoveredPeak() == -1)
        intelligencePanel.selectedPeak.reset();

    // Two meters read a moment apart: a frame between the reads must not
    // show "Max" shallower than "Avg".
    const auto average = audioProcessor.gainReductionDb.load();
    intelligencePanel.averageDb = average;
    intelligencePanel.maximumDb = std::min (audioProcessor.peakGainReductionDb.load(), average);
    // Clamped to 0..100 so that the strip never shows a load outside that range.
    intelligencePanel.cpuPercent = juce::jlimit (0.0f, 100.0f, audioProcessor.cpuLoadPercent);
    intelligencePanel.latencySamples = audioProcessor.getLatencySamples();
    intelligencePanel.repaint();
}
