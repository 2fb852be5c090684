#pragma once

#include "GainReductionDisplay.h"
#include "IntelligencePanel.h"
#include "InteractiveSpectrum.h"
#include "KnobGroup.h"
#include "OndrelLogoComponent.h"
#include "OndrelMeter.h"
#include "QuellonLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

class QuellonAudioProcessor;

/** The plug-in window: knobs, buttons and selectors bound to the parameters,
    and the views that the 28 ms refresh fills from the processor's meters and
    display arrays. */
class QuellonAudioProcessorEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    static constexpr int refreshIntervalMs = 28;
    static constexpr int maxShownPeaks = 6;

    explicit QuellonAudioProcessorEditor (QuellonAudioProcessor&);
    ~QuellonAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The 28 ms refresh: turns the processor's display data and meters into
        the views' curves, markers and figures. */
    void timerCallback() override;

    /** The logo as the editor draws it: Palette::text with the picture's
        luminance as alpha. */
    static juce::Image makeTintedLogo (const juce::Image& source);

    /** A knob's value text: one decimal place and the unit suffix. */
    static juce::String formatKnobValue (double value, const juce::String& suffix);

private:
    friend struct EditorInspector;

    void refreshSpectrum();
    void findResonancePeaks();
    void refreshGainReduction();
    void refreshLevelMeter();
    void refreshIntelligencePanel();

    void setupKnob (KnobGroup& knob,
                    const juce::String& title,
                    const juce::String& parameterId,
                    const juce::String& suffix);
    void setupToggleButton (juce::TextButton& button,
                            const juce::String& text,
                            std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>& attachment,
                            const juce::String& parameterId);
    void setupSelector (juce::ComboBox& box, juce::Colour background, juce::Colour outline);
    void setupPresetBox();
    void applySelectedPreset();
    void writeAllValueLabels();
    void toggleAdvancedPanel();
    void layoutKnobRow (std::initializer_list<KnobGroup*> knobs, juce::Rectangle<int> area, int top, int sliderHeight);

    std::array<KnobGroup*, 7> allKnobs() noexcept;
    std::array<KnobGroup*, 3> advancedKnobs() noexcept;

    QuellonAudioProcessor& audioProcessor;
    QuellonLookAndFeel editorLookAndFeel;

    OndrelLogoComponent logoComponent;
    juce::Image logoImage;
    juce::Label titleLabel;
    juce::Label subtitleLabel;
    juce::Label sectionLabel;

    InteractiveSpectrum spectrum;

    KnobGroup sensitivityKnob;
    KnobGroup rangeKnob;
    KnobGroup selectivityKnob;
    KnobGroup dryWetKnob;
    KnobGroup attackKnob;
    KnobGroup releaseKnob;
    KnobGroup crossoverKnob;

    juce::TextButton advancedButton;
    bool advancedOpen = false;
    int spectrumHeight = 216;
    juce::Rectangle<int> advancedPanelBounds;

    juce::TextButton listenButton;
    juce::TextButton bypassButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> listenAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bypassAttachment;

    juce::ComboBox processingModeBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> processingModeAttachment;
    juce::ComboBox presetBox;
    juce::ComboBox oversamplingBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> oversamplingAttachment;

    GainReductionDisplay gainReductionDisplay;
    OndrelMeter levelMeter;
    IntelligencePanel intelligencePanel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuellonAudioProcessorEditor)
};
