/*
 * Tests the processor's editor with GoogleTest. It covers the window's sizes and limits, where
 * every child is laid out, how knobs, buttons and selectors follow their parameters in both
 * directions, and how pointer clicks and drags are handled. It also covers the refresh that turns
 * the processor's display arrays into smoothed curves, resonance markers and meters, and checks
 * what is painted against images rendered for comparison. Most tests share one fixture that owns a
 * processor and its editor. Refreshes are driven by calling the timer callback directly through an
 * inspector, so each test decides exactly how many ticks run and in what order. The last tests add
 * an audio thread, values that are not finite, and a message loop run as a Linux host runs it.
 */
#include "BinaryData.h"
#include "ViewRendering.h"
#include "editor/Fonts.h"
#include "editor/Palette.h"
#include "editor/QuellonAudioProcessorEditor.h"
#include "processor/QuellonAudioProcessor.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorHelpers.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#include <poll.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

/** Reaches into the editor the way the tests must: its children are private. */
struct EditorInspector
{
    // Not owned: the fixture's unique_ptr owns the editor, and reopen() builds a new inspector
    // because this pointer dangles once the old editor is reset.
    QuellonAudioProcessorEditor* editor;

    // Runs one refresh synchronously, with no message loop or real timer involved, so a test can
    // count refreshes exactly, e.g. ten ticks for ten smoothing steps.
    void tick() { editor->timerCallback(); }
    // Goes through a real press and release at the button's centre, so the button's hit test and
    // its click handling are exercised along with the panel toggle.
    void clickAdvanced() { click (editor->advancedButton); }

    /** Where a child lies in the editor. */
    juce::Rectangle<int> boundsOf (juce::Component& child) const
    {
        // Converts the child's own bounds into editor coordinates, so a pointer position built
        // from the result lands on that child even when it is nested below the editor.
        return editor->getLocalArea (&child, child.getLocalBounds());
    }

    /** A user's click, press and release, at the middle of a child. */
    void click (juce::Component& child) { ViewRendering::Pointer (*editor).click (boundsOf (child).getCentre()); }

    // Index order matches knobValues further down: 0 sensitivity, 1 range, 2 selectivity, 3
    // dryWet, 4 attack, 5 release, 6 crossoverFreq. Indexes 4 to 6 are the advanced panel's knobs.
    KnobGroup& knob (int i) { return *editor->allKnobs()[(size_t) i]; }
    InteractiveSpectrum& spectrum() { return editor->spectrum; }
    GainReductionDisplay& grDisplay() { return editor->gainReductionDisplay; }
    OndrelMeter& meter() { return editor->levelMeter; }
    IntelligencePanel& panel() { return editor->intelligencePanel; }
    juce::TextButton& advancedButton() { return editor->advancedButton; }
    juce::TextButton& listenButton() { return editor->listenButton; }
    juce::TextButton& bypassButton() { return editor->bypassButton; }
    juce::ComboBox& modeBox() { return editor->processingModeBox; }
    juce::ComboBox& oversamplingBox() { return editor->oversamplingBox; }
    juce::ComboBox& presetBox() { return editor->presetBox; }
    OndrelLogoComponent& logo() { return editor->logoComponent; }
    juce::Rectangle<int> advancedPanelBounds() const { return editor->advancedPanelBounds; }
    int spectrumHeight() const { return editor->spectrumHeight; }
    bool timerRunning() const { return editor->isTimerRunning(); }
    int timerInterval() const { return editor->getTimerInterval(); }
};

namespace
{
// The parameter's plain value, in its own units, straight from the value tree's atomic. The id
// must name an existing parameter, because the returned pointer is dereferenced unchecked.
float raw (QuellonAudioProcessor& p, const char* id) { return p.apvts.getRawParameterValue (id)->load(); }

// Members are built in declaration order: processor, then the editor it creates, then the
// inspector over that editor. They are destroyed in reverse, so the editor goes before the
// processor it reads.
class EditorTest : public ::testing::Test
{
protected:
    // Shown, as a host's window shows it, so that it takes the mouse.
    EditorTest() { editor->setVisible (true); }

    // Owned by the fixture and built first, because the editor member's initialiser calls its
    // createEditor().
    QuellonAudioProcessor processor;
    // The cast assumes createEditor returns this processor's own editor type, which the inspector
    // needs to reach its children.
    std::unique_ptr<QuellonAudioProcessorEditor> editor { static_cast<QuellonAudioProcessorEditor*> (
        processor.createEditor()) };
    // Must follow the editor member, because it copies editor.get() at construction.
    EditorInspector inspect { editor.get() };

    // Rebuilds the editor from the processor's current state, as a host does when its window is
    // closed and opened again.
    void reopen()
    {
        // The old editor is destroyed before the new one is made, so anything the new one shows
        // must come from the processor and not from the editor it replaces.
        editor.reset();
        // Shown, as in the constructor, so the new editor takes the mouse too.
        editor.reset (static_cast<QuellonAudioProcessorEditor*> (processor.createEditor()));
        editor->setVisible (true);
        // Rebound here because the old inspector still points at the editor that was just
        // destroyed.
        inspect = EditorInspector { editor.get() };
    }

    // Paints the whole editor at its current size into an image that pixel checks can read.
    juce::Image snapshot() { return editor->createComponentSnapshot (editor->getLocalBounds()); }
};

// Checks the start size of 1040 by 608, that the editor can be resized, the constrainer's limits,
// and that the refresh timer starts with the editor.
TEST_F (EditorTest, OpensAtStartSizeWithLimitsAndTimer)
{
    EXPECT_EQ (editor->getWidth(), 1040);
    EXPECT_EQ (editor->getHeight(), 608);
    EXPECT_TRUE (editor->isResizable());

    // Checked for null before use, since the resize limits come only through this object.
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 820);
    EXPECT_EQ (constrainer->getMinimumHeight(), 560);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1440);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1040);

    // What a host's or the corner resizer's request goes through.
    constrainer->setBoundsForComponent (editor.get(), { 0, 0, 400, 300 }, false, false, true, true);
    // A 400 by 300 request is raised to the 820 by 560 minimum.
    EXPECT_EQ (editor->getWidth(), 820);
    EXPECT_EQ (editor->getHeight(), 560);
    constrainer->setBoundsForComponent (editor.get(), { 0, 0, 5000, 5000 }, false, false, true, true);
    // A 5000 by 5000 request is cut to the 1440 by 1040 maximum.
    EXPECT_EQ (editor->getWidth(), 1440);
    EXPECT_EQ (editor->getHeight(), 1040);

    EXPECT_TRUE (inspect.timerRunning());
    // 28 ms between refreshes. The hold test below counts 35 paints to a second.
    EXPECT_EQ (inspect.timerInterval(), 28);
}

// One size to check: the editor's width and height, whether the advanced panel is open, the
// spectrum height expected there, and the knob row's height (a 14-pixel name label plus the
// slider).
struct LayoutCase
{
    // Editor size in pixels.
    int w, h;
    // True to click the advanced panel open before measuring.
    bool open;
    // Expected spectrum height and knob row height; every other position is derived from these in
    // the test.
    int specH, knobH;
};

// Parameterised over LayoutCase. It adds nothing to EditorTest, so each case gets a fresh
// processor and editor.
class EditorLayoutTest : public EditorTest, public ::testing::WithParamInterface<LayoutCase>
{
};

// Every rectangle is derived from the case's width, height, spectrum height and knob height, so
// the cases check how the layout scales, not only one fixed picture.
TEST_P (EditorLayoutTest, PlacesEveryChildByTheHeightRules)
{
    // Copied, since the case is read many times below.
    const auto c = GetParam();
    // The size is set before the panel opens, so the panel opens at the case's size.
    editor->setSize (c.w, c.h);
    if (c.open)
        inspect.clickAdvanced();

    // The layout rules decide the spectrum's height, and the rows below it are placed relative to
    // its bottom.
    EXPECT_EQ (inspect.spectrumHeight(), c.specH);
    // A 24-pixel margin on each side, with the spectrum's top at y 84.
    EXPECT_EQ (inspect.spectrum().getBounds(), juce::Rectangle<int> (24, 84, c.w - 48, c.specH));
    // The gain reduction display sits 8 pixels below the spectrum and is 56 high.
    EXPECT_EQ (inspect.grDisplay().getBounds(), juce::Rectangle<int> (24, c.specH + 92, c.w - 48, 56));
    // Right-aligned, 16 pixels in from the editor's edge (x = w - 128 with width 112).
    EXPECT_EQ (inspect.advancedButton().getBounds(), juce::Rectangle<int> (c.w - 128, c.specH + 140, 112, 24));

    // Integer division. At width 1040 each column is 992 / 4 = 248; at 1041 it is still 993 / 4 =
    // 248.
    const auto colW = (c.w - 48) / 4;
    for (int i = 0; i < 4; ++i)
    {
        // The first four knobs form the main row; the advanced panel's three are checked
        // separately.
        auto& knob = inspect.knob (i);
        const auto x = 24 + i * colW;
        // The fourth column takes what integer division leaves, e.g. 993 - 3 * 248 = 249 at width
        // 1041.
        const auto width = i == 3 ? (c.w - 48) - 3 * colW : colW;
        // Name label: 14 high, directly above the slider.
        EXPECT_EQ (knob.nameLabel.getBounds(), juce::Rectangle<int> (x, c.specH + 164, width, 14)) << i;
        // The slider fills the rest of the knob row under its name label.
        EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (x, c.specH + 178, width, c.knobH - 14)) << i;
        // The value label's top is 18 pixels above the slider's bottom (specH + 164 + knobH), so
        // it lies over the knob's lower part.
        EXPECT_EQ (knob.valueLabel.getBounds(), juce::Rectangle<int> (x, c.specH + 146 + c.knobH, width, 16)) << i;
    }

    // Panel checks apply only to cases that opened it.
    if (c.open)
    {
        // The panel is anchored to the editor's bottom: 120 high, its top 196 pixels above the
        // bottom edge.
        EXPECT_EQ (inspect.advancedPanelBounds(), juce::Rectangle<int> (24, c.h - 196, c.w - 48, 120));
        // Three columns by integer division: at width 1040, 992 / 3 = 330, and the last one is 992
        // - 660 = 332.
        const auto panelCol = (c.w - 48) / 3;
        for (int i = 0; i < 3; ++i)
        {
            auto& knob = inspect.knob (4 + i);
            // The remainder goes to the last column, as in the main row.
            const auto width = i == 2 ? (c.w - 48) - 2 * panelCol : panelCol;
            // Each panel slider is 80 high, its top 156 pixels above the editor's bottom.
            EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (24 + i * panelCol, c.h - 156, width, 80));
            // The value label's top is 14 pixels above the slider's bottom, as in the main row.
            EXPECT_EQ (knob.valueLabel.getY(), c.h - 94);
            // Name label 14 pixels above the panel slider.
            EXPECT_EQ (knob.nameLabel.getY(), c.h - 170);
        }
    }

    // The footer row of controls is 28 high at h - 58. Listen, bypass, mode, oversampling and
    // preset sit left to right at fixed x positions with 8-pixel gaps after the first two.
    EXPECT_EQ (inspect.listenButton().getBounds(), juce::Rectangle<int> (24, c.h - 58, 70, 28));
    EXPECT_EQ (inspect.bypassButton().getBounds(), juce::Rectangle<int> (102, c.h - 58, 70, 28));
    EXPECT_EQ (inspect.modeBox().getBounds(), juce::Rectangle<int> (180, c.h - 58, 96, 28));
    EXPECT_EQ (inspect.oversamplingBox().getBounds(), juce::Rectangle<int> (292, c.h - 58, 72, 28));
    EXPECT_EQ (inspect.presetBox().getBounds(), juce::Rectangle<int> (372, c.h - 58, 160, 28));
    // The information panel runs from x 736 to 32 pixels from the right edge.
    EXPECT_EQ (inspect.panel().getBounds(), juce::Rectangle<int> (736, c.h - 60, c.w - 768, 32));
    // The level meter sits top right, 24 pixels from the right edge, whatever the height.
    EXPECT_EQ (inspect.meter().getBounds(), juce::Rectangle<int> (c.w - 204, 42, 180, 18));
}

// Three sizes, closed and open: at 1040 by 608 opening the panel shrinks the spectrum from 232 to
// 104, while at 820 by 560 it shrinks from 200 to 90, so the loss is not a fixed amount. The 1041
// case checks an odd width.
INSTANTIATE_TEST_SUITE_P (Sizes,
                          EditorLayoutTest,
                          ::testing::Values (LayoutCase { 1040, 608, false, 232, 136 },
                                             LayoutCase { 1040, 608, true, 104, 136 },
                                             LayoutCase { 820, 560, false, 200, 120 },
                                             LayoutCase { 820, 560, true, 90, 120 },
                                             LayoutCase { 1440, 1040, false, 300, 164 },
                                             LayoutCase { 1041, 608, false, 232, 136 }));

// 993 pixels of row: three columns of 248 and a last one of 249.
TEST_F (EditorTest, FourthColumnTakesTheRemainder)
{
    editor->setSize (1041, 608);
    EXPECT_EQ (inspect.knob (3).slider.getWidth(), 249);
    EXPECT_EQ (inspect.knob (0).slider.getWidth(), 248);
}

// Opening and closing the panel must leave every visible child exactly where it was before.
TEST_F (EditorTest, AdvancedButtonOpensAndClosesThePanel)
{
    // Bounds in child order; the later comparison matches children by index.
    std::vector<juce::Rectangle<int>> closedBounds;
    for (auto* child : editor->getChildren())
        closedBounds.push_back (child->getBounds());

    // The panel's knobs start hidden.
    EXPECT_FALSE (inspect.knob (4).slider.isVisible());
    // The button's text gains a different suffix glyph when the panel opens.
    EXPECT_EQ (inspect.advancedButton().getButtonText(), juce::String::fromUTF8 ("ADVANCED  \xe2\x96\xbe"));

    // Opening shows all three parts (slider, name and value) of each panel knob.
    inspect.clickAdvanced();
    EXPECT_TRUE (inspect.advancedButton().getToggleState());
    EXPECT_EQ (inspect.advancedButton().getButtonText(), juce::String::fromUTF8 ("ADVANCED  \xe2\x96\xb4"));
    for (int i = 4; i < 7; ++i)
    {
        EXPECT_TRUE (inspect.knob (i).slider.isVisible());
        EXPECT_TRUE (inspect.knob (i).nameLabel.isVisible());
        EXPECT_TRUE (inspect.knob (i).valueLabel.isVisible());
    }
    // Kept so the next check can show that closing hides these knobs without moving them.
    const auto openAttackBounds = inspect.knob (4).slider.getBounds();

    // A second click closes the panel.
    inspect.clickAdvanced();
    EXPECT_FALSE (inspect.advancedButton().getToggleState());
    EXPECT_FALSE (inspect.knob (5).valueLabel.isVisible());
    // A hidden panel knob keeps its open bounds.
    EXPECT_EQ (inspect.knob (4).slider.getBounds(), openAttackBounds);

    // Advanced for every child, visible or not, so that it stays in step with the vector filled
    // before opening.
    size_t i = 0;
    for (auto* child : editor->getChildren())
    {
        // Hidden children are skipped: the panel knobs keep their open bounds while closed.
        if (child->isVisible())
        {
            EXPECT_EQ (child->getBounds(), closedBounds[i]) << child->getName();
        }
        ++i;
    }
}

// The editor must read each parameter when it opens, not only when it hears a later change.
TEST_F (EditorTest, KnobsShowTheirParametersFromTheStart)
{
    // Set before the editor is rebuilt, so only its start-up reading can show these values.
    setPlain (processor, "sensitivity", 80.0f);
    setPlain (processor, "crossoverFreq", 20.0f);
    // Makes a fresh editor after the changes, so the values must be read at construction.
    reopen();

    EXPECT_DOUBLE_EQ (inspect.knob (0).slider.getValue(), 80.0);
    // Percentages are shown to one decimal place, e.g. 80 reads "80.0%".
    EXPECT_EQ (inspect.knob (0).valueLabel.getText(), "80.0%");
    // Knobs left untouched show their defaults: range 12 dB, dryWet 100 %, attack 3 ms.
    EXPECT_EQ (inspect.knob (1).valueLabel.getText(), "12.0 dB");
    EXPECT_EQ (inspect.knob (3).valueLabel.getText(), "100.0%");
    EXPECT_EQ (inspect.knob (4).valueLabel.getText(), "3.0 ms");
    // The lowest crossover value, 20 Hz, is formatted like any other.
    EXPECT_EQ (inspect.knob (6).valueLabel.getText(), "20.0 Hz");

    // A drag then moves from where the parameter really is.
    inspect.knob (0).slider.setValue (81.0, juce::sendNotificationSync);
    // A synchronous slider change reaches the parameter at once, in plain units.
    EXPECT_FLOAT_EQ (raw (processor, "sensitivity"), 81.0f);
}

// Slider to parameter and parameter to slider, each checked straight after the change with no
// message loop run in between.
TEST_F (EditorTest, KnobAndParameterFollowEachOther)
{
    // The slider moves the parameter, and the label shows the new value.
    inspect.knob (0).slider.setValue (65.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (raw (processor, "sensitivity"), 65.0f);
    EXPECT_EQ (inspect.knob (0).valueLabel.getText(), "65.0%");

    // A parameter set on the message thread reaches the slider and label without the loop running.
    setPlain (processor, "release", 1000.0f);
    EXPECT_DOUBLE_EQ (inspect.knob (5).slider.getValue(), 1000.0);
    EXPECT_EQ (inspect.knob (5).valueLabel.getText(), "1000.0 ms");

    setPlain (processor, "crossoverFreq", 20000.0f);
    // 20000 Hz is written out in full with one decimal place, not abbreviated.
    EXPECT_EQ (inspect.knob (6).valueLabel.getText(), "20000.0 Hz");
}

// Sets the slider to its double-click return value, as a double-click does, and expects the range
// default of 12 dB in both parameter and label.
TEST_F (EditorTest, DoubleClickReturnsAKnobToItsDefault)
{
    // Range is knob 1.
    auto& slider = inspect.knob (1).slider;
    // Moved off the default first, so returning to it is a real change.
    slider.setValue (20.0, juce::sendNotificationSync);
    // Without this, the return value read below would mean nothing.
    ASSERT_TRUE (slider.isDoubleClickReturnEnabled());
    slider.setValue (slider.getDoubleClickReturnValue(), juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (raw (processor, "range"), 12.0f);
    EXPECT_EQ (inspect.knob (1).valueLabel.getText(), "12.0 dB");
}

// Each control is changed from the editor and then from the parameter, and the other side must
// follow.
TEST_F (EditorTest, ButtonsAndSelectorsFollowTheirParametersBothWays)
{
    // A click on listen turns listenMode from 0 to 1.
    inspect.click (inspect.listenButton());
    EXPECT_EQ (raw (processor, "listenMode"), 1.0f);
    // Setting the parameter back clears the button's toggle.
    setPlain (processor, "listenMode", 0.0f);
    EXPECT_FALSE (inspect.listenButton().getToggleState());

    // Bypass is driven from the parameter first, then clicked off.
    setPlain (processor, "bypass", 1.0f);
    EXPECT_TRUE (inspect.bypassButton().getToggleState());
    inspect.click (inspect.bypassButton());
    EXPECT_EQ (raw (processor, "bypass"), 0.0f);

    // Selector ids start at 1 and choice indexes at 0: id 3 selects index 2, and index 3 shows id
    // 4.
    inspect.modeBox().setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (raw (processor, "processingMode"), 2.0f);
    setPlain (processor, "processingMode", 3.0f);
    EXPECT_EQ (inspect.modeBox().getSelectedId(), 4);
    EXPECT_EQ (inspect.modeBox().getText(), "Side Only");

    // Same offset for oversampling: id 3 is index 2, and index 1 reads "2x".
    inspect.oversamplingBox().setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (raw (processor, "oversampling"), 2.0f);
    setPlain (processor, "oversampling", 1.0f);
    EXPECT_EQ (inspect.oversamplingBox().getText(), "2x");
}

// A button acts on the release of a click that began on it, as a user expects.
TEST_F (EditorTest, ListenAndBypassToggleOnTheReleaseOfAClick)
{
    // Each toggle button with the id of the parameter it drives.
    const std::pair<juce::TextButton*, const char*> buttons[] { { &inspect.listenButton(), "listenMode" },
                                                                { &inspect.bypassButton(), "bypass" } };

    // Runs the same sequence of clicks for listen and then for bypass.
    for (const auto& [button, id] : buttons)
    {
        // One pointer for the three clicks on this button, as one user would make them.
        ViewRendering::Pointer pointer (*editor);

        // Starting from off, three clicks give on, off, on.
        for (const auto expected : { 1.0f, 0.0f, 1.0f })
        {
            // Recorded so the press can be checked as changing nothing.
            const auto before = raw (processor, id);
            // The press must land on the button itself; anything drawn over it would take the
            // click.
            ASSERT_EQ (pointer.press (inspect.boundsOf (*button).getCentre()), button) << id;
            // No change on the press alone.
            EXPECT_EQ (raw (processor, id), before) << id << ": the press alone does nothing";

            // Only the release toggles.
            pointer.release();
            // The parameter and the button's toggle must agree after each release.
            EXPECT_EQ (raw (processor, id), expected) << id;
            EXPECT_EQ (button->getToggleState(), expected > 0.5f) << id;
        }
    }
}

// The value label lies over the knob's lower part and lets clicks through:
// a drag that starts on it turns the knob, up for more, 250 pixels for the
// whole travel, and the parameter follows.
TEST_F (EditorTest, DragsStartingOnAValueLabelTurnTheKnob)
{
    // Parameter ids in the editor's knob order.
    const char* ids[] { "sensitivity", "range", "selectivity", "dryWet", "attack", "release", "crossoverFreq" };
    // Opened so the panel knobs are visible and can be hit.
    inspect.clickAdvanced();

    // Every knob: its value label must pass a drag through to the slider beneath.
    for (int i = 0; i < 7; ++i)
    {
        auto& knob = inspect.knob (i);
        // Used to compute the expected value in normalised terms.
        const auto range = processor.apvts.getParameter (ids[i])->getNormalisableRange();
        const auto start = raw (processor, ids[i]);
        // Drags towards the far half of the travel, so a step of 0.1 stays inside 0 to 1.
        const auto up = range.convertTo0to1 (start) < 0.5f;
        // 25 pixels out of 250 for the whole travel is 0.1 of it. E.g. sensitivity at normalised
        // 0.3 should land at 0.4, converted back to plain units.
        const auto expected = range.convertFrom0to1 (range.convertTo0to1 (start) + (up ? 0.1f : -0.1f));

        // The press starts on the value label, not on the slider's free area.
        const auto onLabel = inspect.boundsOf (knob.valueLabel).getCentre();
        ViewRendering::Pointer pointer (*editor);
        // The hit test finds the slider beneath the label, so the label lets clicks through.
        ASSERT_EQ (pointer.press (onLabel), &knob.slider) << ids[i];
        // Screen y grows downwards, so -25 is a drag upwards.
        pointer.dragTo (onLabel + juce::Point<int> (0, up ? -25 : 25));
        pointer.release();

        // The tolerance allows for snapping to the range's interval.
        EXPECT_NEAR (raw (processor, ids[i]), expected, range.interval + 1e-3f) << ids[i];
        // The label is rebuilt from the slider's value through the same formatter the editor uses.
        EXPECT_EQ (
            knob.valueLabel.getText(),
            QuellonAudioProcessorEditor::formatKnobValue (knob.slider.getValue(), knob.slider.getTextValueSuffix()))
            << ids[i];
    }
}

// The logo must not take clicks; three points across its area must hit the editor itself.
TEST_F (EditorTest, ClicksOnTheLogoReachTheEditorBeneath)
{
    // Points near the logo's two corners and its middle, each first confirmed to lie inside it.
    for (const auto& corner : { juce::Point<int> (26, 17), juce::Point<int> (90, 36), juce::Point<int> (153, 54) })
    {
        ASSERT_TRUE (inspect.boundsOf (inspect.logo()).contains (corner));
        // A fresh pointer for each point, and the click must report the editor as the component
        // hit.
        EXPECT_EQ (ViewRendering::Pointer (*editor).click (corner), editor.get()) << corner.toString();
    }
}

// The preset selector has six items and none chosen at start. Choosing one applies it, and a
// reopened editor shows the processor's current program.
TEST_F (EditorTest, PresetSelectorStartsEmptyAndAppliesEveryPick)
{
    // The length guards the item reads below.
    ASSERT_EQ (inspect.presetBox().getNumItems(), 6);
    EXPECT_EQ (inspect.presetBox().getItemText (0), "Vocal Harshness Quellor");
    // Id 0 means nothing is chosen yet.
    EXPECT_EQ (inspect.presetBox().getSelectedId(), 0);

    // Id 1 is program 0: selector ids are program indexes plus one.
    inspect.presetBox().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_FLOAT_EQ (raw (processor, "sensitivity"), 65.0f);
    EXPECT_FLOAT_EQ (raw (processor, "crossoverFreq"), 1500.0f);

    const char* expected[] = { "65.0%", "12.0 dB", "75.0%", "100.0%", "5.0 ms", "80.0 ms", "1500.0 Hz" };
    // Every knob label shows the first preset's values.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (inspect.knob (i).valueLabel.getText(), expected[i]) << i;

    // Id 4 is program 3, which sets range to 16 dB.
    inspect.presetBox().setSelectedId (4, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (raw (processor, "range"), 16.0f);
    // The new editor takes its selection from the processor's current program.
    reopen();
    EXPECT_EQ (inspect.presetBox().getSelectedId(), 4);
    EXPECT_EQ (inspect.presetBox().getText(), "Cymbal Ring Killer");
}

// Each pixel's alpha comes from its brightness. The alphas expected for pure red, green and blue
// (76, 150 and 29) add up to 255, so white comes out opaque and black transparent.
TEST (EditorLogo, TintMapsLuminanceToAlphaOfTheTextColour)
{
    // Six pixels, one per colour, cleared to start.
    juce::Image source (juce::Image::RGB, 6, 1, true);
    const juce::Colour inputs[] = { juce::Colours::white,     juce::Colours::black,     juce::Colour (128, 128, 128),
                                    juce::Colour (255, 0, 0), juce::Colour (0, 255, 0), juce::Colour (0, 0, 255) };
    const int expectedAlpha[] = { 255, 0, 128, 76, 150, 29 };

    // One colour per column.
    for (int x = 0; x < 6; ++x)
        source.setPixelAt (x, 0, inputs[x]);

    const auto tinted = QuellonAudioProcessorEditor::makeTintedLogo (source);
    // The result must carry alpha, whatever the source's format.
    ASSERT_EQ (tinted.getFormat(), juce::Image::ARGB);

    for (int x = 0; x < 6; ++x)
    {
        const auto c = tinted.getPixelAt (x, 0);
        // Alpha is checked per pixel.
        EXPECT_EQ (c.getAlpha(), expectedAlpha[x]) << x;
        // Only a fully opaque pixel is compared whole: its colour must be the text colour itself.
        if (expectedAlpha[x] == 255)
        {
            EXPECT_EQ (c.getARGB(), Palette::text.getARGB());
        }
    }
}

//==============================================================================
class RefreshTest : public EditorTest
{
protected:
    // Sets the reduction curve for the next tick. The first entries come from head and the rest
    // are zero. The spectrum is primed as if it had already run at 1025 bins, with 0 dB input, so
    // a single tick leaves peaks at exactly the curve's values.
    void setReductionCurve (const std::vector<float>& head)
    {
        // Curve and smoothed curve equal, so the smoothing leaves it exact.
        std::fill (processor.displayReductionDb.begin(), processor.displayReductionDb.end(), 0.0f);
        // Head must fit inside the display array.
        std::copy (head.begin(), head.end(), processor.displayReductionDb.begin());
        auto& s = inspect.spectrum();
        // Already at 1025, so the tick does not treat this as the first data and restart the
        // curves at zero.
        s.numBins = 1025;
        // Matches the 0 dB that magnitudes of 1 give, so the input curve stays put too.
        s.smoothedInputDb.assign (1025, 0.0f);
        s.smoothedReductionDb = processor.displayReductionDb;
        // A magnitude of 1 reads as 0 dB. Non-zero magnitudes count as data for the tick.
        std::fill (processor.displayMagnitudes.begin(), processor.displayMagnitudes.end(), 1.0f);
    }
};

// Until data arrives the spectrum has 512 bins. The first tick with data switches to 1025 and
// starts every smoothed curve from 0.
TEST_F (RefreshTest, FirstTickWithDataRestartsCurvesAt1025Bins)
{
    // 512 before any data.
    EXPECT_EQ (inspect.spectrum().numBins, 512);
    // 0.001 is -60 dB.
    std::fill (processor.displayMagnitudes.begin(), processor.displayMagnitudes.end(), 0.001f);
    // Zero, NaN and 1e-7 (-140 dB) all read as the -120 dB floor.
    processor.displayMagnitudes[1] = 0.0f;
    processor.displayMagnitudes[2] = std::numeric_limits<float>::quiet_NaN();
    processor.displayMagnitudes[3] = 1e-7f;
    // One bin of reduction, so the smoothing of the reduction curve can be seen.
    processor.displayReductionDb[10] = 10.0f;
    inspect.tick();

    auto& s = inspect.spectrum();
    ASSERT_EQ (s.numBins, 1025);
    ASSERT_EQ (s.smoothedInputDb.size(), 1025u);
    // Each tick moves 35 % of the way from 0: 0.35 * -60 = -21 dB.
    EXPECT_NEAR (s.smoothedInputDb[0], -60.0f * 0.35f, 1e-3f);
    for (int bin : { 1, 2, 3 })
        EXPECT_NEAR (s.smoothedInputDb[(size_t) bin], -120.0f * 0.35f, 1e-3f) << bin;
    // 0.35 * 10 = 3.5 dB after one tick.
    EXPECT_NEAR (s.smoothedReductionDb[10], 3.5f, 1e-5f);
    // Any non-zero reduction turns on the reduction curve.
    EXPECT_TRUE (s.hasReduction);
    // The host's rate reaches the spectrum on the same tick.
    EXPECT_DOUBLE_EQ (s.sampleRate, processor.hostSampleRate);

    for (int t = 1; t < 10; ++t)
        inspect.tick();
    // After ten ticks, 0.65^10 is about 0.0135 of the gap left: about -59.19 dB.
    EXPECT_NEAR (s.smoothedInputDb[0], -60.0f * (1.0f - std::pow (0.65f, 10.0f)), 1e-3f);
}

// A reduction curve and the markers it must give, in order of frequency.
struct PeakCase
{
    // Names the case in failure messages.
    const char* name;
    // Values for the first bins; all later bins are zero.
    std::vector<float> curve;
    std::vector<std::pair<float, float>> peaks; // bin position (with offset), depth
};

// Parameterised RefreshTest: each curve gets a fresh editor and processor.
class PeakSearchTest : public RefreshTest, public ::testing::WithParamInterface<PeakCase>
{
};

// One tick turns the curve into markers, whose frequency, depth and severity are checked.
TEST_P (PeakSearchTest, FindsTheRunsOfTheCurve)
{
    const auto& c = GetParam();
    // Primed so one tick gives exact values.
    setReductionCurve (c.curve);
    inspect.tick();

    // Copied and sorted by frequency, so the order the spectrum keeps them in does not matter
    // here.
    auto found = inspect.spectrum().peaks;
    std::sort (found.begin(), found.end(), [] (auto& a, auto& b) { return a.frequencyHz < b.frequencyHz; });
    // Checks the number of peaks before indexing into either list.
    ASSERT_EQ (found.size(), c.peaks.size()) << c.name;

    // Bins are rate / 2048 apart: 1025 bins from 0 Hz to the Nyquist frequency.
    const auto hzPerBin = (float) processor.hostSampleRate / 2048.0f;
    for (size_t i = 0; i < found.size(); ++i)
    {
        // Position includes the fitted offset within the bin.
        EXPECT_NEAR (found[i].frequencyHz, c.peaks[i].first * hzPerBin, 1e-3f) << c.name;
        EXPECT_FLOAT_EQ (found[i].depthDb, c.peaks[i].second) << c.name;
        // Severity is depth over 18 dB, capped at 1.
        EXPECT_FLOAT_EQ (found[i].severity, std::min (1.0f, c.peaks[i].second / 18.0f)) << c.name;
    }
}

// The expected positions follow bin + 0.5 * (left - right) / (left - 2 * max + right). E.g. 4, 10,
// 8 gives 0.5 * -4 / -8 = 0.25, so 2.25. In these cases a run closes once three bins in a row fall
// below 65 % of its maximum: in 0, 3, 10, 6, 6, 6, 1 the three 6s are below 6.5 and close it.
INSTANTIATE_TEST_SUITE_P (
    Curves,
    PeakSearchTest,
    ::testing::Values (
        PeakCase { "symmetric", { 0, 3, 10, 3, 1, 0 }, { { 2.0f, 10.0f } } },
        PeakCase { "closesOnlyThreeBinsAfter",
                   { 0, 3, 10, 6, 6, 6, 1 },
                   { { 2.0f + 0.5f * (3 - 6) / (3 - 20 + 6.0f), 10.0f } } },
        PeakCase { "offsetTowardsLargerNeighbour", { 0, 4, 10, 8, 0, 0, 0 }, { { 2.25f, 10.0f } } },
        PeakCase { "flatTopHalfBin", { 0, 0, 10, 10, 0, 0, 0 }, { { 2.5f, 10.0f } } },
        PeakCase { "plateauKeepsFirstBin", { 0, 5, 5, 5, 0, 0, 0, 0 }, { { 1.5f, 5.0f } } },
        PeakCase { "secondPeakOnAFallingFlank",
                   { 0, 20, 12, 9, 6, 5, 4, 0, 0, 0 },
                   { { 1.0f + 0.5f * (0 - 12) / (0 - 40 + 12.0f), 20.0f }, { 5.0f, 5.0f } } },
        // 0.65f * 8 is exactly 5.2f: a value of 5.2 keeps the run open, the
        // float below it closes the run and lets a new one start.
        PeakCase { "atSixtyFivePercentTheRunStaysOpen",
                   { 0, 8, 4, 4, 5.2f, 7, 0, 0, 0, 0 },
                   { { 1.0f + 0.5f * (0 - 4) / (0 - 16 + 4.0f), 8.0f } } },
        PeakCase { "belowSixtyFivePercentTheRunCloses",
                   { 0, 8, 4, 4, std::nextafter (5.2f, 0.0f), 7, 0, 0, 0, 0 },
                   { { 1.0f + 0.5f * (0 - 4) / (0 - 16 + 4.0f), 8.0f },
                     { 5.0f + 0.5f * std::nextafter (5.2f, 0.0f) / (std::nextafter (5.2f, 0.0f) - 14.0f), 7.0f } } },
        // A run that starts right after the closing bin can have a left
        // neighbour above its maximum: the fitted offset leaves the bin
        // and is clamped to half a bin, either way.
        PeakCase { "offsetClampedToPlusHalf", { 0, 20, 0, 0, 12, 3, 0, 0, 0, 0 }, { { 1.0f, 20.0f }, { 5.5f, 3.0f } } },
        PeakCase { "offsetClampedToMinusHalf", { 0, 20, 0, 0, 4, 3, 0, 0, 0, 0 }, { { 1.0f, 20.0f }, { 4.5f, 3.0f } } },
        PeakCase { "tooShallow", { 0, 2, 2, 2, 0, 0 }, {} },
        PeakCase { "edgeBinNeverExamined", { 30, 0, 0, 0, 0 }, {} }));

// One host rate, the label expected at its Nyquist frequency, and how far that label moves left.
struct HostRateCase
{
    // Passed to prepareToPlay before the tick.
    double rate;
    // Compared with the output of frequencyLabelText.
    const char* nyquistLabel;
    // Whole pixels that the Nyquist label moves left, where its text centred
    // on the plot area's right edge would reach past the view's.
    int nyquistLabelShift = 0;
};

// Paints and clicks the spectrum at each host rate, in editor coordinates at the start size.
class EditorAtHostRate : public RefreshTest, public ::testing::WithParamInterface<HostRateCase>
{
protected:
    // The spectrum at the editor's start size: (24, 84, 992, 232), its plot
    // area 976 wide from x 8, the floor line at y 210 and 204 pixels from
    // there up to 0 dB; frequency labels sit in boxes 28 by 12 from y 213.
    static constexpr float plotLeft = 24.0f + 8.0f, plotWidth = 976.0f;
    // The frequency labels' top in editor coordinates: the spectrum's y plus 213.
    static constexpr int labelTop = 84 + 213;

    // Where a frequency lies on the log axis, in editor x. At 48 kHz, 1 kHz is at 32 + 976 * ln 50
    // / ln 1200, about 570.5.
    float xOf (float frequency) const
    {
        // The axis runs from 20 Hz to half the host's rate.
        const auto nyquist = (float) (GetParam().rate / 2.0);
        return plotLeft + plotWidth * std::log (frequency / 20.0f) / std::log (nyquist / 20.0f);
    }

    // Editor y for a level: -96 dB on the floor line at 294, 0 dB at 90. E.g. -10 dB is 294 - 86 /
    // 96 * 204 = 111.25.
    static float yOf (float db) { return 84.0f + 210.0f - (db + 96.0f) / 96.0f * 204.0f; }

    /** The label box that the view centres on x, snapped as it snaps it. */
    static juce::Rectangle<int> labelBox (float x) { return { 24 + (int) (x - 24.0f - 14.0f), labelTop, 28, 12 }; }
};

// The host's rate reaches the spectrum every tick: the axis runs from 20 Hz
// to its Nyquist frequency, the marker of bin 300.25 sits at that bin's
// frequency and a click on it hands that frequency to the panel.
TEST_P (EditorAtHostRate, AxisMarkersAndClickedResonanceFollowTheRate)
{
    // Each case's rate, prepared before the tick that hands it to the spectrum.
    const auto& c = GetParam();
    // The host's rate must reach the spectrum on the next tick.
    processor.prepareToPlay (c.rate, 512);
    // 320 bins, all zero except the peak below.
    std::vector<float> curve (320, 0.0f);
    // Neighbours 4 and 8 around 10 put the peak 0.25 of a bin towards bin 301: 0.5 * -4 / -8.
    curve[299] = 4.0f;
    curve[300] = 10.0f;
    curve[301] = 8.0f;
    setReductionCurve (curve);
    // One tick builds the curves and the marker.
    inspect.tick();

    auto& peaks = inspect.spectrum().peaks;
    // The only peak in the curve.
    ASSERT_EQ (peaks.size(), 1u);
    // Bin 300.25 at rate / 2048 per bin, e.g. about 7034 Hz at 48 kHz.
    const auto frequency = (float) (300.25 * c.rate / 2048.0);
    // Relative tolerance, since the frequency scales with the rate.
    EXPECT_NEAR (peaks[0].frequencyHz, frequency, frequency * 1e-6f);

    // Painted at this rate for all the label, marker and glow checks below.
    const auto image = snapshot();
    // The colour the labels' ink is checked against: dim text at 60 % over the plot's panel
    // colour.
    const auto labelInk = ViewRendering::over (Palette::panel, Palette::dimText.withAlpha (0.6f));
    // Labels at 1 kHz and 10 kHz must sit where the log axis puts those frequencies at this rate.
    for (const auto& [hz, text] : { std::pair { 1000.0f, "1k" }, std::pair { 10000.0f, "10k" } })
    {
        // The label box centred on the frequency's x.
        const auto box = labelBox (xOf (hz));
        const auto ink = ViewRendering::inkBounds (image, box, Palette::panel);
        // The ink's centre must be within 1.5 pixels of the box's centre.
        EXPECT_NEAR ((float) ink.getX() + (float) ink.getWidth() * 0.5f, (float) box.getCentreX(), 1.5f) << text;
        // The ink must be about as wide as the font makes the text.
        EXPECT_NEAR ((float) ink.getWidth(), Fonts::plain (9.0f).getStringWidthFloat (text), 2.5f) << text;
        EXPECT_TRUE (ViewRendering::showsTextIn (image, ink, Palette::panel, labelInk)) << text;
    }

    // The Nyquist label, centred on the plot area's right edge (or moved left
    // to stay inside the view), drawn over the plot area on the left of that
    // edge and the view's background on its right: outside the Nyquist line
    // and the plot area's rounded corner its glyphs are those of the expected
    // text.
    ASSERT_EQ (frequencyLabelText ((float) (c.rate / 2.0)), c.nyquistLabel);
    // Centred on the plot area's right edge.
    const auto nyquistBox = labelBox (plotLeft + plotWidth);
    // Negative: moves the drawn text left inside the box.
    const auto labelLeft = (float) -c.nyquistLabelShift;
    // The right end of the text: the box's left edge, plus the shift, plus the 14 pixels to its
    // centre, plus half the text's width.
    const auto textRight =
        (float) nyquistBox.getX() + labelLeft + 14.0f + Fonts::plain (9.0f).getStringWidthFloat (c.nyquistLabel) * 0.5f;
    // Every case's shift must keep the text inside the view's right edge.
    EXPECT_LE (textRight, (float) inspect.spectrum().getRight()) << "the text lies inside the view";
    // The text's area within a 28 by 12 box, moved by the shift.
    const juce::Rectangle<float> labelArea { labelLeft, 0, 28, 12 };
    // The label as it should look: panel colour left of the edge, the view's background to its
    // right, and the text on top at 80 % dim text.
    const auto expected =
        ViewRendering::renderScaled (28,
                                     12,
                                     1.0f,
                                     Palette::panel,
                                     [&] (juce::Graphics& g)
                                     {
                                         // The view's background starts at the box's centre
                                         // column, the plot area's right edge.
                                         g.setColour (Palette::background);
                                         g.fillRect (14, 0, 14, 12);
                                         g.setFont (Fonts::plain (9.0f));
                                         g.setColour (Palette::dimText.withAlpha (0.8f));
                                         g.drawText (c.nyquistLabel, labelArea, juce::Justification::centred, false);
                                     });
    // The same box cut from the painted editor.
    const auto drawn = image.getClippedImage (nyquistBox);
    // The column pair at 13 and 14, where the Nyquist line runs, is left out, and so are the
    // bottom rows on the left, where the plot's corner is rounded.
    for (const auto& columns : { juce::Rectangle<int> (0, 0, 13, 9), juce::Rectangle<int> (15, 0, 13, 12) })
        EXPECT_TRUE (ViewRendering::sameInBox (drawn, expected, columns)) << c.nyquistLabel;

    // The marker's glow, a circle of radius 10, is centred on the marker.
    const auto kept = peaks;
    // Painted again without the marker, then restored, so the difference between the two images is
    // the marker and its glow.
    peaks.clear();
    const auto withoutMarker = snapshot();
    // Put back so the click below still finds the marker.
    peaks = kept;
    // The difference is searched only in a 60-pixel square around where the marker should be.
    const auto glow = ViewRendering::differenceBounds (
        image,
        withoutMarker,
        juce::Rectangle<int> (0, 0, 60, 60).withCentre ({ (int) xOf (frequency), (int) yOf (-10.0f) }));
    // The glow is centred on the marker's frequency and level, within 1.5 pixels.
    EXPECT_NEAR (glow.getCentreX(), xOf (frequency), 1.5f);
    EXPECT_NEAR (glow.getCentreY(), yOf (-10.0f), 1.5f);
    // About 20 pixels across: a radius of 10.
    EXPECT_NEAR (glow.getWidth(), 20, 2);

    // A real pointer, so hover and hit testing are exercised.
    ViewRendering::Pointer pointer (*editor);
    // y 200 lies inside the spectrum, which runs from 84 to 316. Matching the marker's x is what
    // selects it.
    const juce::Point<int> onMarker { juce::roundToInt (xOf (frequency)), 200 };
    // The move sets the hover before the press, as a real pointer does.
    pointer.moveTo (onMarker);
    // The press must hit the spectrum itself.
    ASSERT_EQ (pointer.press (onMarker), &inspect.spectrum());
    pointer.release();
    // The click hands the clicked peak to the panel.
    ASSERT_TRUE (inspect.panel().selectedPeak.has_value());
    EXPECT_NEAR (inspect.panel().selectedPeak->frequencyHz, frequency, frequency * 1e-6f);
    // The depth is handed over unchanged.
    EXPECT_EQ (inspect.panel().selectedPeak->depthDb, 10.0f);
}

// From 48 kHz to 768 kHz. At 352.8 kHz and above, the Nyquist label is wide enough that it must
// move left.
INSTANTIATE_TEST_SUITE_P (Rates,
                          EditorAtHostRate,
                          ::testing::Values (HostRateCase { 48000.0, "24k" },
                                             HostRateCase { 96000.0, "48k" },
                                             HostRateCase { 192000.0, "96k" },
                                             // "176k" is 19.23 pixels wide: centred on the edge, 8 pixels
                                             // inside the view's, it would reach 1.62 past it.
                                             HostRateCase { 352800.0, "176k", 2 },
                                             HostRateCase { 384000.0, "192k", 2 },
                                             HostRateCase { 768000.0, "384k", 2 }));

// A run that never falls below its threshold before the last bin is never closed, so it gives no
// marker.
TEST_F (RefreshTest, RunLeftOpenToTheLastBinIsDropped)
{
    // 9 dB from bin 1 to the last bin, so no three bins fall below 65 % of the maximum.
    std::vector<float> curve (1025, 9.0f);
    curve[0] = 0.0f;
    setReductionCurve (curve);
    inspect.tick();
    EXPECT_TRUE (inspect.spectrum().peaks.empty());
}

// Nine isolated spikes 8 bins apart, so each run closes before the next starts. Only the six
// deepest are kept, deepest first.
TEST_F (RefreshTest, KeepsTheSixMostSeverePeaks)
{
    std::vector<float> curve (80, 0.0f);
    // Nine depths in scrambled order; the six deepest are 12, 10, 9, 8, 7 and 6.
    const float depths[] = { 3, 9, 4, 12, 5, 8, 7, 6, 10 };
    for (int i = 0; i < 9; ++i)
        curve[(size_t) (4 + i * 8)] = depths[i];
    setReductionCurve (curve);
    inspect.tick();

    const auto& peaks = inspect.spectrum().peaks;
    ASSERT_EQ (peaks.size(), 6u);
    // Sorted from the deepest down.
    const float expected[] = { 12, 10, 9, 8, 7, 6 };
    for (size_t i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ (peaks[i].depthDb, expected[i]);
}

// One tick takes each meter reading, clamps it to its range and moves its display a step towards
// it.
TEST_F (RefreshTest, MetersAreClampedAndSmoothed)
{
    // Out of range: -75 dB, +6 dB and 150 %.
    processor.gainReductionDb = -75.0f;
    processor.outputLevelDb = 6.0f;
    processor.cpuLoadPercent = 150.0f;
    inspect.tick();

    // Reduction is clamped to -60 dB.
    EXPECT_FLOAT_EQ (inspect.grDisplay().currentGrDb, -60.0f);
    // Smoothing moves 30 % of the way from 0 to -60 in one tick.
    EXPECT_FLOAT_EQ (inspect.grDisplay().smoothedGrDb, -18.0f);
    // The hold jumps straight to the new deepest value and starts its count again at zero.
    EXPECT_FLOAT_EQ (inspect.grDisplay().heldGrDb, -60.0f);
    EXPECT_FLOAT_EQ (inspect.grDisplay().holdTime, 0.0f);
    // +6 dB is clamped to a full-scale target of 1, and the level moves 30 % of the way there.
    EXPECT_FLOAT_EQ (inspect.meter().target, 1.0f);
    EXPECT_FLOAT_EQ (inspect.meter().level, 0.3f);
    // CPU load is capped at 100 %.
    EXPECT_FLOAT_EQ (inspect.panel().cpuPercent, 100.0f);

    // Now out of range the other way: +3 dB, -100 dB and -5 %.
    processor.gainReductionDb = 3.0f;
    processor.outputLevelDb = -100.0f;
    processor.cpuLoadPercent = -5.0f;
    inspect.tick();
    // A positive reduction is clamped to 0.
    EXPECT_FLOAT_EQ (inspect.grDisplay().currentGrDb, 0.0f);
    EXPECT_FLOAT_EQ (inspect.meter().target, 0.0f);
    // Falling, the level loses 6 % of itself per tick: 0.3 - 0.018 = 0.282.
    EXPECT_FLOAT_EQ (inspect.meter().level, 0.3f - 0.3f * 0.06f);
    // Negative CPU load is clamped to 0.
    EXPECT_FLOAT_EQ (inspect.panel().cpuPercent, 0.0f);
}

// The hold marker stays at the deepest recent reduction: a deeper value during
// a hold moves it there and restarts its two seconds (70 paints), a shallower
// one leaves it alone.
TEST_F (RefreshTest, DeeperReductionDuringAHoldRestartsIt)
{
    // Painted directly, so each paint advances the hold by one step.
    auto& display = inspect.grDisplay();
    // The column where the hold marker should be painted for a given reduction.
    const auto track = [&display] (float db)
    {
        // The track's geometry at the display's width; see GainReductionDisplayTests.
        const auto trackX = 0.32f * (float) display.getWidth() + 26.0f;
        // The track runs from trackX to 14 pixels short of the display's right edge.
        const auto trackWidth = (float) display.getWidth() - trackX - 14.0f;
        // A reduction of 0 to 30 dB maps across the track; the marker is a column 2 pixels wide,
        // rows 26 to 44.
        return juce::Rectangle<int> (
            (int) (trackX + juce::jlimit (0.0f, 1.0f, -db / 30.0f) * trackWidth) - 1, 26, 2, 18);
    };
    // True when the marker's column holds only blends of background and gold, with enough coverage
    // to be visible.
    const auto showsMarkerAt = [&] (const juce::Image& image, float db)
    {
        // Counts the pixels in that column that are not a blend of the two colours, and the
        // strongest gold coverage.
        const auto ink = ViewRendering::scanInk (image, track (db), Palette::background, Palette::gold);
        return ink.strayPixels == 0 && ink.strongestCoverage > 0.3f;
    };
    // Each paint advances the hold by 1/35 of a second.
    const auto paint = [&display] { return ViewRendering::render (display, Palette::background); };

    // -10 dB starts a hold.
    processor.gainReductionDb = -10.0f;
    inspect.tick();
    for (int i = 0; i < 40; ++i)
        paint();
    // 40 paints at 1/35 s each.
    ASSERT_NEAR (display.holdTime, 40.0f / 35.0f, 1e-4f);

    // Shallower than the held -10 dB: nothing changes.
    processor.gainReductionDb = -8.0f;
    inspect.tick();
    EXPECT_EQ (display.heldGrDb, -10.0f) << "shallower: the hold stays";
    EXPECT_NEAR (display.holdTime, 40.0f / 35.0f, 1e-4f);

    // Deeper: the held value moves to -14 dB and the count restarts.
    processor.gainReductionDb = -14.0f;
    inspect.tick();
    EXPECT_EQ (display.heldGrDb, -14.0f);
    EXPECT_EQ (display.holdTime, 0.0f);

    // Past the first hold's two seconds the marker still shows the new one.
    for (int i = 1; i < 70; ++i)
        ASSERT_TRUE (showsMarkerAt (paint(), -14.0f)) << "paint " << i;
    // 69 paints into the new hold, past where the first one would have ended, the marker is still
    // shown.
    EXPECT_EQ (display.heldGrDb, -14.0f);

    // The 70th paint ends the two seconds.
    paint();
    // On release, the held value falls back to the smoothed one.
    EXPECT_EQ (display.heldGrDb, display.smoothedGrDb) << "released on the 70th paint";
}

// "Max" is the processor's peak meter, fed by both channels, while the
// display arrays show channel 0 alone: in Side Only a side-only signal is
// reduced in channel 1 only.
TEST_F (RefreshTest, PanelShowsAverageDeepestReductionAndLatency)
{
    // Side Only, index 3, with settings strong enough that the test tone is reduced clearly.
    setPlain (processor, "processingMode", 3.0f);
    setPlain (processor, "sensitivity", 90.0f);
    setPlain (processor, "selectivity", 70.0f);
    setPlain (processor, "range", 24.0f);
    // 1024 samples per block at 48 kHz, so bin spacing matches the signal below.
    processor.prepareToPlay (48000.0, 1024);

    // 24 blocks of quiet noise, seed 5 so the run repeats exactly.
    auto signal = TestSignals::noise (2, 24 * 1024, 0.005f, 5);
    // A tone at bin 320: 320 * 48000 / 2048 = 7500 Hz.
    TestSignals::addSine (signal, 0, 320 * 48000.0 / 2048, 48000.0, 0.3f);
    // Channel 1 becomes channel 0 inverted, so the signal is all side and no mid.
    signal.copyFrom (1, 0, signal, 0, 0, signal.getNumSamples());
    signal.applyGain (1, 0, signal.getNumSamples(), -1.0f);
    juce::MidiBuffer midi;
    // One call processes the whole signal.
    processor.processBlock (signal, midi);
    // One tick copies the meters into the panel.
    inspect.tick();

    auto& panel = inspect.panel();
    // Avg is the processor's reduction meter.
    EXPECT_EQ (panel.averageDb, processor.gainReductionDb.load());
    // Max is the processor's peak reduction meter.
    EXPECT_EQ (panel.maximumDb, processor.peakGainReductionDb.load());
    // The side-only signal is reduced by more than 3 dB at its deepest.
    EXPECT_LT (panel.maximumDb, -3.0f);
    // Deeper than the average.
    EXPECT_LT (panel.maximumDb, panel.averageDb);
    EXPECT_LT (panel.averageDb, 0.0f);
    // Channel 0's display shows no reduction at all.
    EXPECT_EQ (*std::max_element (processor.displayReductionDb.begin(), processor.displayReductionDb.end()), 0.0f);
    // Latency in samples, as the processor reports it.
    EXPECT_EQ (panel.latencySamples, processor.getLatencySamples());

    // The meters are read a moment apart; a frame in between must not make
    // "Max" read shallower than "Avg".
    processor.gainReductionDb = -3.2f;
    // Peak made shallower than the average, as if a frame fell between the two reads.
    processor.peakGainReductionDb = -1.0f;
    inspect.tick();
    EXPECT_EQ (panel.averageDb, -3.2f);
    // Max takes the deeper of the two readings.
    EXPECT_EQ (panel.maximumDb, -3.2f);
}

// A clicked peak stays selected only while some marker is under the pointer; with none hovered,
// the next tick clears it.
TEST_F (RefreshTest, ClickedResonanceIsClearedWhenNoMarkerIsHovered)
{
    // One peak at bin 2.
    setReductionCurve ({ 0, 3, 10, 3, 1, 0 });
    inspect.tick();
    ASSERT_EQ (inspect.spectrum().peaks.size(), 1u);

    // Calls the click handler directly, with no pointer anywhere near the spectrum.
    inspect.spectrum().onPeakClicked (inspect.spectrum().peaks[0]);
    ASSERT_TRUE (inspect.panel().selectedPeak.has_value());
    EXPECT_FLOAT_EQ (inspect.panel().selectedPeak->depthDb, 10.0f);

    // The next refresh sees no marker hovered and clears the selection.
    inspect.tick(); // nothing hovered
    EXPECT_FALSE (inspect.panel().selectedPeak.has_value());
}

// Moving from one marker to another keeps the first click's selection; moving off every marker
// clears it at the next tick.
TEST_F (RefreshTest, ClickedResonanceStaysWhileThePointerMovesAcrossMarkers)
{
    // Two isolated spikes, 10 and 8 dB deep, far apart.
    std::vector<float> curve (400, 0.0f);
    curve[50] = 10.0f;
    curve[300] = 8.0f;
    setReductionCurve (curve);
    inspect.tick();
    auto& spectrum = inspect.spectrum();
    ASSERT_EQ (spectrum.peaks.size(), 2u);

    // Spectrum x for a peak: an 8-pixel inset each side and a log axis from 20 Hz to Nyquist.
    const auto markerX = [&] (const ResonancePeak& p)
    {
        const auto nyquist = (float) spectrum.sampleRate * 0.5f;
        return 8.0f
               + (float) (spectrum.getWidth() - 16) * std::log (p.frequencyHz / 20.0f) / std::log (nyquist / 20.0f);
    };
    // Only mouseMove is called, at y 50, so the hover changes with no press.
    const auto moveTo = [&] (float x) { spectrum.mouseMove (ViewRendering::mouseEventAt (spectrum, { x, 50.0f })); };

    moveTo (markerX (spectrum.peaks[0]));
    // A left press on the 10 dB marker selects it.
    spectrum.mouseDown (ViewRendering::mouseEventAt (
        spectrum, { markerX (spectrum.peaks[0]), 50.0f }, juce::ModifierKeys::leftButtonModifier));
    ASSERT_TRUE (inspect.panel().selectedPeak.has_value());
    EXPECT_FLOAT_EQ (inspect.panel().selectedPeak->depthDb, 10.0f);

    // Hovering the other marker at the next tick keeps the selection.
    moveTo (markerX (spectrum.peaks[1]));
    inspect.tick();
    ASSERT_TRUE (inspect.panel().selectedPeak.has_value());
    EXPECT_FLOAT_EQ (inspect.panel().selectedPeak->depthDb, 10.0f);

    // x 2 is inside the inset, clear of every marker.
    moveTo (2.0f);
    inspect.tick();
    // With nothing hovered, the next tick clears the selection.
    EXPECT_FALSE (inspect.panel().selectedPeak.has_value());
}

// A marker from a one-bin spike of the reduction curve: with equal neighbours
// it lies exactly at its bin's frequency.
struct Spike
{
    // One bin with depth; all other bins are zero.
    int bin;
    // Depth in dB, also the marker's depth.
    float depthDb;
};

// The markers before and after a refresh, and the bin the pointer rests on.
struct RerankCase
{
    // Also used as the parameterised test's name.
    const char* name;
    // Spikes for the first refresh and the second.
    std::vector<Spike> before, after;
    int pointedBin; // the marker that the pointer rests on
};

// Builds curves from isolated spikes and maps frequencies to the spectrum's own pixels.
class MarkerRefreshTest : public RefreshTest
{
protected:
    // One tick with a 400-bin curve of isolated spikes. Each marker lands exactly on its bin, so
    // frequencies can be compared with ==.
    void refreshWith (const std::vector<Spike>& spikes)
    {
        std::vector<float> curve (400, 0.0f);
        for (const auto& spike : spikes)
            curve[(size_t) spike.bin] = spike.depthDb;
        setReductionCurve (curve);
        // The refresh rebuilds and sorts the markers.
        inspect.tick();
    }

    // The frequency of a bin, at the same rate / 2048 spacing the marker search uses.
    float frequencyOf (int bin) const { return (float) bin * (float) processor.hostSampleRate / 2048.0f; }

    // The spectrum's own coordinates at the start size: plot area 976 wide
    // from x 8, the floor line at y 210, 204 pixels below 0 dB.
    float xOf (float frequency) const
    {
        // The same axis as the view: 20 Hz to half the host's rate.
        const auto nyquist = (float) processor.hostSampleRate * 0.5f;
        return 8.0f + 976.0f * std::log (frequency / 20.0f) / std::log (nyquist / 20.0f);
    }

    // Spectrum y for a level: -96 dB on the floor line at 210, 0 dB at 6.
    static float yOf (float db) { return 210.0f - (db + 96.0f) / 96.0f * 204.0f; }
};

// One fresh fixture per RerankCase.
class RerankTest : public MarkerRefreshTest, public ::testing::WithParamInterface<RerankCase>
{
};

// The refresh rebuilds and re-sorts the markers while the pointer rests on
// one: the enlarged marker, the tooltip, a click and the strip's resonance
// follow the marker under the pointer, not its old place in the list.
TEST_P (RerankTest, HoverTooltipClickAndStripNameTheMarkerUnderThePointer)
{
    // Each case starts with a fresh editor and processor.
    const auto& c = GetParam();
    auto& spectrum = inspect.spectrum();
    auto& panel = inspect.panel();
    // The frequency the pointer rests on throughout the case.
    const auto pointed = frequencyOf (c.pointedBin);
    // Editor coordinates: the spectrum's position plus the marker's x, at a height of 150 inside
    // the view.
    const auto at = spectrum.getPosition() + juce::Point<int> (juce::roundToInt (xOf (pointed)), 150);
    // One pointer held throughout, so it stays where the first click left it.
    ViewRendering::Pointer pointer (*editor);

    // The first set of markers, with the pointer moved onto the pointed one and clicked.
    refreshWith (c.before);
    pointer.moveTo (at);
    pointer.click (at);
    // The first click selects the marker under the pointer.
    ASSERT_TRUE (panel.selectedPeak.has_value());
    ASSERT_FLOAT_EQ (panel.selectedPeak->frequencyHz, pointed);

    // The second refresh: markers may be added, removed or re-ranked while the pointer stays put.
    refreshWith (c.after);
    const auto& peaks = spectrum.peaks;
    // Exact comparison, since spike markers sit exactly on their bin's frequency.
    const auto found = std::find_if (
        peaks.begin(), peaks.end(), [pointed] (const ResonancePeak& p) { return p.frequencyHz == pointed; });
    // The marker now under the pointer, copied, or none if its spike is gone.
    const auto under = found == peaks.end() ? std::optional<ResonancePeak>() : *found;
    // -1 when nothing lies under the pointer.
    const auto underIndex = under ? (int) std::distance (peaks.begin(), found) : -1;

    // The hover must follow the marker's new index, not keep the index it had before.
    EXPECT_EQ (spectrum.getHoveredPeak(), underIndex);

    // Only the marker under the pointer is drawn enlarged: opaque gold just
    // below its centre, where a small marker lets its glow show through.
    const auto image = ViewRendering::render (spectrum, juce::Colours::black);
    for (size_t i = 0; i < peaks.size(); ++i)
    {
        const auto x = (int) xOf (peaks[i].frequencyHz);
        // Two pixels below the centre: opaque gold only in the enlarged marker.
        const auto y = (int) yOf (-peaks[i].depthDb) + 2;
        // Gold must be there for the marker under the pointer and for no other marker.
        EXPECT_EQ ((bool) ViewRendering::near (image.getPixelAt (x, y), Palette::gold), (int) i == underIndex)
            << "marker at " << peaks[i].frequencyHz << " Hz";
    }

    // The tooltip's text is the only one drawn in Palette::text.
    std::vector<int> tooltip;
    // Records the glyphs painted in the text colour; the tooltip is the only text drawn in it.
    for (const auto& glyph : ViewRendering::inColour (
             ViewRendering::drawnGlyphs (
                 spectrum.getWidth(), spectrum.getHeight(), [&spectrum] (juce::Graphics& g) { spectrum.paint (g); }),
             Palette::text))
        tooltip.push_back (glyph.glyph);

    // The tooltip must spell the marker under the pointer, in bold 11, or be absent when nothing
    // is under it.
    EXPECT_EQ (tooltip,
               under ? ViewRendering::inkGlyphs (Fonts::bold (11.0f), peakTooltipText (*under)) : std::vector<int>())
        << (under ? peakTooltipText (*under) : "no tooltip");

    // The clicked resonance stays on show only while a marker is under the pointer.
    EXPECT_EQ (panel.selectedPeak.has_value(), under.has_value());

    // A click hands over the marker under the pointer as it is now.
    panel.selectedPeak.reset();
    // A fresh click with the pointer still in place.
    pointer.click (at);
    // Selected only if a marker is under the pointer.
    ASSERT_EQ (panel.selectedPeak.has_value(), under.has_value());
    if (under)
    {
        // The clicked marker's frequency and depth as they are after the refresh, not before it.
        EXPECT_EQ (panel.selectedPeak->frequencyHz, under->frequencyHz);
        EXPECT_EQ (panel.selectedPeak->depthDb, under->depthDb);
    }
}

// aMarkerAddedAheadOfIt: a 14 dB marker is ranked first and pushes the pointed one to index 1.
// twoMarkersSwapRank: the pointed marker drops to second. The last two leave nothing under the
// pointer: its marker is removed, or only another marker away from the pointer remains.
INSTANTIATE_TEST_SUITE_P (
    PeaksBetweenRefreshes,
    RerankTest,
    ::testing::Values (
        RerankCase { "aMarkerAddedAheadOfIt", { { 50, 10.0f } }, { { 50, 10.0f }, { 120, 14.0f } }, 50 },
        RerankCase { "twoMarkersSwapRank", { { 50, 10.0f }, { 300, 8.0f } }, { { 50, 8.0f }, { 300, 10.0f } }, 50 },
        RerankCase { "itsMarkerGoneFromTheEnd", { { 50, 10.0f }, { 300, 8.0f } }, { { 50, 10.0f } }, 300 },
        RerankCase { "itsMarkerGoneAnotherInItsPlace", { { 50, 10.0f }, { 300, 8.0f } }, { { 300, 8.0f } }, 50 }),
    [] (const auto& p) { return std::string (p.param.name); });

// A drag sends no moves: the refresh hovers what lies under the dragged
// pointer, and nothing once the pointer is left of the view, even at -1,
// where an exit puts it: the marker of bin 1 stands 19.3 pixels from there.
TEST_F (MarkerRefreshTest, TheRefreshHoversTheMarkerUnderADraggedPointer)
{
    // Calls mouse handlers directly, so drags arrive with no moves at all.
    auto& spectrum = inspect.spectrum();
    auto& panel = inspect.panel();
    // Three markers, including one at bin 1, the nearest the view's left edge.
    const std::vector<Spike> spikes { { 1, 9.0f }, { 50, 10.0f }, { 300, 8.0f } };
    // A mouse event at x in spectrum coordinates, at y 150, with the given buttons held.
    const auto at = [&spectrum] (float x, juce::ModifierKeys buttons = {}) {
        return ViewRendering::mouseEventAt (spectrum, { x, 150.0f }, buttons);
    };
    // The drag uses the right button, which is not the one that selects markers.
    const auto rightButton = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    // The hovered marker's frequency, or -1 when none is hovered.
    const auto hoveredHz = [&spectrum]
    {
        const auto i = spectrum.getHoveredPeak();
        return i < 0 ? -1.0f : spectrum.peaks[(size_t) i].frequencyHz;
    };

    // One tick to build the markers.
    refreshWith (spikes);
    ASSERT_EQ (spectrum.peaks.size(), 3u);
    const auto onMarker300 = xOf (frequencyOf (300));
    // Moving onto the 300 marker and clicking left selects it.
    spectrum.mouseMove (at (onMarker300));
    spectrum.mouseDown (at (onMarker300, juce::ModifierKeys::leftButtonModifier));
    spectrum.mouseUp (at (onMarker300, juce::ModifierKeys::leftButtonModifier));
    // A peak must be selected before dragging.
    ASSERT_TRUE (panel.selectedPeak.has_value());

    // Right press on the same marker, then a drag onto marker 50 with no move event.
    spectrum.mouseDown (at (onMarker300, rightButton));
    spectrum.mouseDrag (at (xOf (frequencyOf (50)), rightButton));
    // A refresh with the same spikes must re-hover from the dragged position.
    refreshWith (spikes);
    // The refresh hovers marker 50, where the drag ended.
    EXPECT_EQ (hoveredHz(), frequencyOf (50));
    EXPECT_TRUE (panel.selectedPeak.has_value()) << "a marker is under the pointer";

    // Dragged out to -1, left of the view.
    spectrum.mouseDrag (at (-1.0f, rightButton));
    refreshWith (spikes);
    // Nothing hovered, so the selection goes.
    EXPECT_EQ (hoveredHz(), -1.0f);
    EXPECT_FALSE (panel.selectedPeak.has_value());
}

// Once the first ticks have sized everything, later refreshes must allocate nothing.
TEST_F (RefreshTest, TicksAfterTheFirstAllocateNothing)
{
    // Two peaks, so the marker search runs on every tick.
    setReductionCurve ({ 0, 3, 10, 3, 1, 0, 0, 4, 12, 4, 0, 0, 0 });
    // Three warm-up ticks before counting starts.
    for (int i = 0; i < 3; ++i)
        inspect.tick();

    // Counts allocations from here until it is read.
    AllocationCounter counter;
    for (int i = 0; i < 20; ++i)
        inspect.tick();
    // Twenty ticks, no allocation.
    EXPECT_EQ (counter.count(), 0u);
}

// Checks a footer pixel and a margin pixel at the smallest, start and largest sizes, with the
// panel closed and then open.
TEST_F (EditorTest, PaintsTheWholeWindowAtEverySize)
{
    for (auto [w, h] : { std::pair { 1040, 608 }, std::pair { 820, 560 }, std::pair { 1440, 1040 } })
    {
        editor->setSize (w, h);
        // Two passes: closed, then open. The second click closes the panel again before the next
        // size.
        for (int open = 0; open < 2; ++open)
        {
            const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
            // The footer is painted in the card colour across the bottom.
            EXPECT_EQ (image.getPixelAt (w / 2, h - 2).getARGB(), Palette::card.getARGB());
            // The left margin shows the background at mid height.
            EXPECT_EQ (image.getPixelAt (5, 300).getARGB(), Palette::background.getARGB());
            // Toggles the panel for the next pass.
            inspect.clickAdvanced();
        }
    }
}

//==============================================================================
/** Where a text must appear in the painted editor: its ink lies in the search
    box, starts (or, right-aligned, ends) at the laid-out edge and is as wide
    as the font makes the text. */
struct PaintedText
{
    // Text that should appear.
    const char* text;
    // The font whose measured width is compared with the ink.
    juce::Font font;
    // Only ink inside this box is considered.
    juce::Rectangle<int> searchBox;
    // x where the text starts, or ends when right-aligned.
    int alignedEdge;
    // Chooses which ink edge is compared with alignedEdge.
    bool rightAligned;
    // The colour behind the text and the text's colour.
    juce::Colour background, ink;
};

::testing::AssertionResult showsText (const juce::Image& image, const PaintedText& t)
{
    // The smallest rectangle holding every pixel in the box that differs from the background.
    const auto ink = ViewRendering::inkBounds (image, t.searchBox, t.background);
    // The font's advance width for the whole text.
    const auto width = t.font.getStringWidthFloat (t.text);
    // Chosen so right-aligned text is checked where its ink ends.
    const auto edge = t.rightAligned ? ink.getRight() : ink.getX();

    // A glyph's ink sits up to a pixel or two inside its advance.
    if (ink.isEmpty() || std::abs (edge - t.alignedEdge) > 2 || std::abs ((float) ink.getWidth() - width) > 3.0f)
        return ::testing::AssertionFailure() << "\"" << t.text << "\": ink at " << ink.toString() << " for a width of "
                                             << width << " from edge " << t.alignedEdge;

    // Position and width match; now the ink must look like text in the given colour.
    return ViewRendering::showsTextIn (image, ink, t.background, t.ink);
}

// Painting tests at 1040 by 900, a size chosen in the test so that opening the panel moves no
// other child.
class EditorPaintingTest : public EditorTest
{
protected:
    // Tall enough that the open panel moves nothing else.
    static constexpr int w = 1040, h = 900;

    // Resized before any test takes a snapshot.
    EditorPaintingTest() { editor->setSize (w, h); }

    // The advanced panel's rectangle, by the same rule as in the layout test: 120 high, 196 from
    // the bottom.
    const juce::Rectangle<int> panel { 24, h - 196, w - 48, 120 };
};

TEST_F (EditorPaintingTest, TitleRowCaptionsAndFooterTexts)
{
    const auto image = snapshot();

    // Labels are written in the look-and-feel's 12-high plain font, 5 pixels
    // inside their bounds.
    const auto labelFont = Fonts::plain (12.0f);
    // Behind the header texts.
    const auto bg = Palette::background;
    // Header texts start 5 pixels into their labels, e.g. at 169 for a label at 164. The footer's
    // left text starts at 24, and the version text ends 24 pixels from the right edge.
    const PaintedText texts[] {
        { "Quellon", labelFont, { 164, 10, 300, 34 }, 169, false, bg, Palette::text },
        { "High-Resolution Resonance Suppressor", labelFont, { 164, 43, 400, 16 }, 169, false, bg, Palette::dimText },
        { "DYNAMIC RESONANCE CONTROL",
          labelFont,
          { w - 250, 14, 210, 16 },
          w - 245,
          false,
          bg,
          ViewRendering::over (bg, Palette::accent.withAlpha (0.5f)) },
        { "Ondrel Audio",
          Fonts::plain (11.0f),
          { 24, h - 28, 240, 28 },
          24,
          false,
          Palette::card,
          ViewRendering::over (Palette::card, Palette::text.withAlpha (0.95f)) },
        { "Quellon 1.0.0  |  VST3",
          Fonts::plain (11.0f),
          { w - 184, h - 28, 160, 28 },
          w - 24,
          true,
          Palette::card,
          ViewRendering::over (Palette::card, Palette::text.withAlpha (0.75f)) },
    };

    // Each text checked separately, so one failure names its own text.
    for (const auto& text : texts)
        EXPECT_TRUE (showsText (image, text));
}

// Each selector writes the chosen item's text 13 pixels into its box (8 for
// the label, 5 inside it), over the panel colour.
TEST_F (EditorPaintingTest, SelectorsShowTheChosenItemsText)
{
    // The footer row's top.
    const auto rowY = h - 58;
    // The search box leaves out the selector's last 16 pixels, and the text must start 13 pixels
    // in from the box's left edge.
    const auto selectorText = [&] (const char* text, int boxX, int boxWidth)
    {
        return PaintedText {
            text,           Fonts::plain (12.0f), { boxX + 8, rowY + 2, boxWidth - 24, 24 }, boxX + 13, false,
            Palette::panel, Palette::text
        };
    };

    // Choice names in parameter index order.
    const char* modes[] { "Stereo", "M/S Blend", "Mid Only", "Side Only" };
    for (int i = 0; i < 4; ++i)
    {
        // Set through the parameter, so the box's text follows the change.
        setPlain (processor, "processingMode", (float) i);
        // Painted again after each change.
        EXPECT_TRUE (showsText (snapshot(), selectorText (modes[i], 180, 96)));
    }

    // The oversampling choices, in parameter index order.
    const char* choices[] { "Off", "2x", "4x" };
    for (int i = 0; i < 3; ++i)
    {
        setPlain (processor, "oversampling", (float) i);
        EXPECT_TRUE (showsText (snapshot(), selectorText (choices[i], 292, 72)));
    }

    // The preset box shows nothing while no preset is chosen.
    EXPECT_TRUE (ViewRendering::inkBounds (snapshot(), { 380, rowY + 2, 136, 24 }, Palette::panel).isEmpty())
        << "no preset chosen yet";
    // Id 4, program 3.
    inspect.presetBox().setSelectedId (4, juce::sendNotificationSync);
    EXPECT_TRUE (showsText (snapshot(), selectorText ("Cymbal Ring Killer", 372, 160)));
}

// Two 1-pixel lines centred on y 72 and 73 each cover half of the rows
// beside their centre. The blends are so faint that the renderer's rounding
// matters; the rows beside them show the lines' extent.
TEST_F (EditorPaintingTest, HeaderRuleIsTwoFaintAccentLines)
{
    // The rule lies between the header and the spectrum.
    const auto image = snapshot();
    const auto bg = Palette::background;
    // Each line's colour at half alpha: a line centred on a pixel boundary covers half of each of
    // the two rows beside it.
    const auto upper = Palette::accent.withAlpha (0.06f * 0.5f);
    const auto lower = Palette::accent.withAlpha (0.03f * 0.5f);
    // The rule's extent: x 25 to 25 pixels from the right edge.
    const auto span = juce::Rectangle<int> (25, 0, w - 50, 1);
    using ViewRendering::allPixelsNear, ViewRendering::over;

    // The row above the upper line must be untouched.
    EXPECT_TRUE (allPixelsNear (image, span.withY (70), bg, 0));
    // Row 71 carries only the upper line's half.
    EXPECT_TRUE (allPixelsNear (image, span.withY (71), over (bg, upper), 3));
    // Row 72 carries both lines' halves.
    EXPECT_TRUE (allPixelsNear (image, span.withY (72), over (over (bg, upper), lower), 3));
    // Row 73 carries only the lower line's half.
    EXPECT_TRUE (allPixelsNear (image, span.withY (73), over (bg, lower), 3));
    // The row below the lower line must be untouched.
    EXPECT_TRUE (allPixelsNear (image, span.withY (74), bg, 0));

    // Rows 71 and 72 must be visibly bluer than the background, not merely within tolerance of it.
    for (const auto row : { 71, 72 })
        EXPECT_GE (image.getPixelAt (w / 2, row).getBlue() - bg.getBlue(), 5) << row;

    // Outside the rule, on both sides, the background is exact.
    EXPECT_TRUE (allPixelsNear (image, { 5, 70, 18, 5 }, bg, 0)) << "left of the rule";
    EXPECT_TRUE (allPixelsNear (image, { w - 23, 70, 18, 5 }, bg, 0)) << "right of the rule";
}

// The logo picture, tinted to the text colour, drawn at 90 % opacity 20.16
// pixels high at its own aspect ratio, its right edge 8 pixels left of the
// version text's box.
TEST_F (EditorPaintingTest, FooterShowsTheTintedLogoLeftOfTheVersion)
{
    // The same picture the editor tints, read from the embedded resources.
    const auto picture =
        juce::ImageCache::getFromMemory (BinaryData::ondrel_logo_jpeg, BinaryData::ondrel_logo_jpegSize);
    // Without it, the sizes below would mean nothing.
    ASSERT_TRUE (picture.isValid());
    // The width at 20.16 pixels high, at the picture's own aspect ratio.
    const auto logoW = (float) picture.getWidth() / (float) picture.getHeight() * 20.16f;
    // Right edge at w - 192, 8 pixels left of the version text's box at w - 184.
    const juce::Rectangle<float> logo { w - 192.0f - logoW, h - 24.08f, logoW, 20.16f };

    const auto image = snapshot();
    // From x 120 to the version box: clear of the left footer text and the version.
    const juce::Rectangle<int> between { 120, h - 28, w - 184 - 120, 28 };
    // Any ink between the footer texts should be the logo.
    const auto ink = ViewRendering::inkBounds (image, between, Palette::card);

    // All ink lies within the logo's rectangle, rounded outwards.
    EXPECT_TRUE (logo.getSmallestIntegerContainer().contains (ink)) << ink.toString();
    // The ink fills most of the logo's rectangle both ways.
    EXPECT_GT (ink.getWidth(), 0.75f * logoW);
    EXPECT_GT (ink.getHeight(), 0.75f * 20.16f);

    // Every inked pixel must be a blend of card and text colour, the strongest at 90 % coverage.
    const auto scan = ViewRendering::scanInk (image, ink, Palette::card, Palette::text);
    EXPECT_EQ (scan.strayPixels, 0);
    EXPECT_NEAR (scan.strongestCoverage, 0.9f, 0.03f);
}

TEST_F (EditorPaintingTest, AdvancedPanelWithItsFrameCaptionsAndRule)
{
    // Before opening, the panel's top 26 rows must show plain background.
    const auto closed = snapshot();
    // Tolerance 0: nothing of the panel may be painted while it is closed.
    EXPECT_TRUE (ViewRendering::allPixelsNear (closed, panel.withHeight (26), Palette::background, 0));

    // Opened, then snapped again.
    inspect.clickAdvanced();
    const auto image = snapshot();
    const auto x = panel.getX(), y = panel.getY(), right = panel.getRight();
    // The frame's edge: line colour at 80 % over the panel.
    const auto edge = ViewRendering::over (Palette::panel, Palette::line.withAlpha (0.8f));

    // Straight edges are checked 12 pixels in from each corner, clear of the corner's curve.
    EXPECT_TRUE (ViewRendering::allPixelsNear (image, { x + 12, y, panel.getWidth() - 24, 1 }, edge)) << "top edge";
    EXPECT_TRUE (ViewRendering::allPixelsNear (image, { x, y + 12, 1, 96 }, edge)) << "left edge";
    EXPECT_TRUE (ViewRendering::allPixelsNear (image, { right - 1, y + 12, 1, 96 }, edge)) << "right edge";
    // An accent strip 2 high just inside the top edge, inset 18 pixels on each side.
    EXPECT_TRUE (ViewRendering::allPixelsNear (image,
                                               { x + 18, y + 1, panel.getWidth() - 36, 2 },
                                               ViewRendering::over (Palette::panel, Palette::accent.withAlpha (0.7f))))
        << "accent strip";
    // The panel colour lies between the frame's corner and the strip.
    EXPECT_TRUE (ViewRendering::allPixelsNear (image, { x + 9, y + 1, 6, 2 }, Palette::panel)) << "left of the strip";
    // A fainter rule 24 pixels below the top, under the captions.
    EXPECT_TRUE (ViewRendering::allPixelsNear (image,
                                               { x + 12, y + 24, panel.getWidth() - 24, 1 },
                                               ViewRendering::over (Palette::panel, Palette::line.withAlpha (0.5f))))
        << "rule under the captions";
    // Plain panel colour in this area of the panel.
    EXPECT_TRUE (ViewRendering::allPixelsNear (image, { x + 20, y + 42, 100, 60 }, Palette::panel)) << "beside a knob";

    // Both captions in bold 11: the left one starts 14 in, and the right one ends 14 from the
    // right.
    const auto bold = Fonts::bold (11.0f);
    EXPECT_TRUE (showsText (
        image, { "ADVANCED", bold, { x + 4, y + 4, 200, 19 }, x + 14, false, Palette::panel, Palette::text }));
    EXPECT_TRUE (showsText (image,
                            { "DETECTOR & FILTER",
                              bold,
                              { right - 250, y + 4, 246, 19 },
                              right - 14,
                              true,
                              Palette::panel,
                              Palette::dimText }));
}

// The panel's frame and captions are the editor's own painting, and at tall
// sizes no child moves when it opens or closes: after each click, what the
// window shows once the editor's repaints are done must be what a full
// painting shows.
TEST_F (EditorPaintingTest, OpeningAndClosingTheAdvancedPanelRepaintsIt)
{
    // At 900 and at 1040 high, what the window shows after each click must be what a full painting
    // shows.
    for (const auto height : { h, 1040 })
    {
        // Resized before the retained image is installed.
        editor->setSize (w, height);
        // Keeps the painted pixels between paints, so only the areas the editor repaints are drawn
        // again, as in a real window.
        auto& window = ViewRendering::RetainedImage::installOn (*editor);
        // The panel with a 4-pixel margin all round.
        const juce::Rectangle<int> panelArea { 20, height - 200, w - 40, 128 };

        // Opening first, then closing.
        for (const auto* click : { "opening", "closing" })
        {
            // Brings the retained image in line with the whole editor before the click.
            editor->repaint();
            // Draws what the repaint asked for.
            window.show();
            // Only the editor's own repaints can update the panel's area after this.
            inspect.clickAdvanced();
            // The window after the click's repaints, compared with a full snapshot.
            EXPECT_TRUE (ViewRendering::sameInBox (window.show(), snapshot(), panelArea)) << click << " at " << height;
        }

        // Removes the retained image before the next height.
        editor->setCachedComponentImage (nullptr);
    }
}

} // namespace

namespace
{
// An audio thread runs blocks throughout while the editor is opened, ticked, painted and closed 40
// times.
TEST (EditorLifetime, OpensAndClosesRepeatedlyWhileAudioRuns)
{
    // Declared before the thread, so it is destroyed after the thread has been joined.
    QuellonAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    // The audio loop checks this flag before each block.
    std::atomic<bool> running { true };
    std::thread audio (
        [&]
        {
            // The thread's own buffer: noise between -0.25 and 0.25, seed 7.
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            juce::Random random (7);

            while (running)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        buffer.setSample (c, i, random.nextFloat() * 0.5f - 0.25f);

                // Runs alongside the editor's refreshes of the same processor's display data.
                processor.processBlock (buffer, midi);
            }
        });

    // 40 rounds; each editor is destroyed at the end of its round.
    for (int round = 0; round < 40; ++round)
    {
        // Owned per round, so the editor is destroyed while audio still runs.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        EditorInspector inspect { static_cast<QuellonAudioProcessorEditor*> (editor.get()) };

        // Three refreshes read the processor while blocks run.
        for (int t = 0; t < 3; ++t)
            inspect.tick();

        // Painting during audio must still give a full-width image.
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
        EXPECT_EQ (image.getWidth(), 1040);
    }

    // The thread is stopped and joined before the processor goes out of scope.
    running = false;
    audio.join();
}
} // namespace

namespace
{
//==============================================================================
// A host's NaN or infinity on a knob's parameter, arriving while the editor is
// open (from the host's message thread or from its audio thread) or before
// the editor opens. A JUCE slider given NaN posts an update to itself for
// ever, and the host's whole user interface would stop with the message loop:
// the loop must run on, and every knob must show the value in use.

enum class Delivery
{
    // Set on the test's thread, with the editor already open.
    messageThreadWhileOpen,
    // Set from a separate thread while the editor is open.
    audioThreadWhileOpen,
    // Set before the editor exists, which must then open showing the value in use.
    beforeTheEditorOpens
};

// A value in use before the bad one arrives, with the text its knob shows for it.
struct KnobValue
{
    const char* id;
    // Set before the bad value, and expected afterwards too.
    float plain; // in use before the bad value arrives
    // What the knob's value label must show.
    const char* text;
};

// In the editor's knob order.
const KnobValue knobValues[] = { { "sensitivity", 80.0f, "80.0%" },        { "range", 20.0f, "20.0 dB" },
                                 { "selectivity", 70.0f, "70.0%" },        { "dryWet", 70.0f, "70.0%" },
                                 { "attack", 30.0f, "30.0 ms" },           { "release", 300.0f, "300.0 ms" },
                                 { "crossoverFreq", 1500.0f, "1500.0 Hz" } };

// One processor and editor per knob, bad value and delivery.
struct EditorSession
{
    // Index into knobValues, and into the editor's knobs.
    int knob;
    // NaN, +infinity or -infinity.
    float bad;
    Delivery delivery;
    // Each session has its own, so they cannot affect one another.
    QuellonAudioProcessor processor;
    std::unique_ptr<QuellonAudioProcessorEditor> editor;

    // The cast assumes createEditor returns this processor's own editor type.
    void open() { editor.reset (static_cast<QuellonAudioProcessorEditor*> (processor.createEditor())); }

    // Passes the bad value through the VST3 client's path, on the thread the delivery names.
    void deliverBadValue()
    {
        // Looked up by the knob's id.
        auto& parameter = *processor.apvts.getParameter (knobValues[knob].id);

        // Joined at once, so the value has arrived before the test goes on.
        if (delivery == Delivery::audioThreadWhileOpen)
            std::thread ([&] { setAsVst3ClientDoes (parameter, bad); }).join();
        else
            setAsVst3ClientDoes (parameter, bad);
    }

    // Labels a failure with the knob's id, the bad value and the delivery.
    std::string describe() const
    {
        // In the same order as the Delivery enumerators.
        const char* deliveries[] = { "message thread while open", "audio thread while open", "before opening" };
        return std::string (knobValues[knob].id) + " " + std::to_string (bad) + " " + deliveries[(int) delivery];
    }
};

/** Runs the message loop for a while as a Linux VST3 host's run loop runs a
    JUCE plug-in's: JUCE's VST3 client hands the host these descriptors, and
    the host calls back whenever one of them is ready. */
void runMessageLoopAsAHostDoes (int milliseconds)
{
    // The deadline on JUCE's millisecond counter.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (juce::Time::getMillisecondCounter() < end)
    {
        // Built afresh on each pass, in case the set of registered descriptors changes.
        std::vector<pollfd> descriptors;

        // Every descriptor JUCE's Linux event loop has registered, polled for input.
        for (const auto fd : juce::LinuxEventLoopInternal::getRegisteredFds())
            descriptors.push_back ({ fd, POLLIN, 0 });

        // Waits up to 10 ms; a timeout or an error starts the next pass.
        if (poll (descriptors.data(), (nfds_t) descriptors.size(), 10) <= 0)
            continue;

        // Only descriptors that reported an event are handed back to JUCE.
        for (const auto& descriptor : descriptors)
            if (descriptor.revents != 0)
                juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (descriptor.fd);
    }
}

// 7 knobs times 3 bad values times 3 deliveries: 63 sessions, all kept open so one run of the
// message loop serves every one.
TEST (EditorUnderNonFiniteValues, TheMessageLoopRunsOnAndEveryKnobShowsTheValueInUse)
{
    // Infinity and its negative are two of the three bad values.
    constexpr auto inf = std::numeric_limits<float>::infinity();
    // Kept alive until the checks at the end.
    std::vector<std::unique_ptr<EditorSession>> sessions;

    for (int knob = 0; knob < (int) std::size (knobValues); ++knob)
    {
        for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), inf, -inf })
        {
            for (const auto delivery :
                 { Delivery::messageThreadWhileOpen, Delivery::audioThreadWhileOpen, Delivery::beforeTheEditorOpens })
            {
                // Each on the heap, so it stays where it is while the vector grows.
                auto session = std::make_unique<EditorSession>();
                session->knob = knob;
                session->bad = bad;
                session->delivery = delivery;
                // The value in use before the bad one arrives.
                setPlain (session->processor, knobValues[knob].id, knobValues[knob].plain);

                // For the first two deliveries the editor is already open.
                if (delivery != Delivery::beforeTheEditorOpens)
                    session->open();

                // Set once, on the thread the delivery names.
                session->deliverBadValue();

                // For the last delivery the editor opens only after the bad value.
                if (delivery == Delivery::beforeTheEditorOpens)
                    session->open();

                sessions.push_back (std::move (session));
            }
        }
    }

    // Never returns while a knob's slider holds NaN.
    runMessageLoopAsAHostDoes (1000);

    // After the loop: every knob still shows its earlier value, and the parameter still holds it.
    for (auto& session : sessions)
    {
        const auto& expected = knobValues[session->knob];
        // A temporary inspector is enough to reach the knob.
        auto& knob = EditorInspector { session->editor.get() }.knob (session->knob);
        // The label must show the value set before, not text for the bad value.
        EXPECT_EQ (knob.valueLabel.getText(), expected.text) << session->describe();
        // The slider's value must be exactly the earlier plain value.
        EXPECT_EQ (knob.slider.getValue(), (double) expected.plain) << session->describe();
        // The parameter itself must not have taken the bad value.
        EXPECT_EQ (raw (session->processor, expected.id), expected.plain) << session->describe();
    }
}

// A host selects a program, then restores a project's state, then plays: the
// open editor shows the state's values, not the program's, whether the host
// did so on the message thread or on a thread of its own, after which the
// first block passes the restored values on from the audio thread.
void expectRestoredValuesShownAfterAProgram (bool onTheMessageThread)
{
    // A separate processor supplies a state different from every program: the knob values above,
    // Side Only, the third oversampling choice, and listen on.
    QuellonAudioProcessor source;
    for (const auto& value : knobValues)
        setPlain (source, value.id, value.plain);
    setPlain (source, "processingMode", 3.0f);
    setPlain (source, "oversampling", 2.0f);
    setPlain (source, "listenMode", 1.0f);
    // The state as saved bytes.
    const auto saved = saveState (source);

    // Prepared and with the editor open, as a host has it before it restores.
    QuellonAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    // Reads the editor's private children.
    EditorInspector inspect { static_cast<QuellonAudioProcessorEditor*> (editor.get()) };

    // Picks program 3, then restores the saved state over it.
    const auto programThenRestore = [&]
    {
        // Called first, as a host may before choosing a program.
        processor.getNumPrograms();
        // Program 3 is chosen before the restore.
        processor.setCurrentProgram (3);
        // The restore must win over the program.
        restoreState (processor, saved);
    };

    // The same sequence on the message thread, or on a thread of the test's own.
    if (onTheMessageThread)
        programThenRestore();
    else
        std::thread (programThenRestore).join();

    // One block on another thread, as a host's audio thread, after the restore.
    std::thread (
        [&]
        {
            juce::AudioBuffer<float> block (2, 512);
            block.clear();
            juce::MidiBuffer midi;
            // The restored values are passed on from this block.
            processor.processBlock (block, midi);
        })
        .join();
    // 300 ms of message loop, so updates posted to the editor are delivered.
    runMessageLoopAsAHostDoes (300);

    for (int i = 0; i < (int) std::size (knobValues); ++i)
    {
        // Label text and slider value, checked per knob.
        EXPECT_EQ (inspect.knob (i).valueLabel.getText(), knobValues[i].text) << knobValues[i].id;
        EXPECT_EQ (inspect.knob (i).slider.getValue(), (double) knobValues[i].plain) << knobValues[i].id;
    }
    // Choice index 3.
    EXPECT_EQ (inspect.modeBox().getText(), "Side Only");
    // Index 2 reads "4x".
    EXPECT_EQ (inspect.oversamplingBox().getText(), "4x");
    // listenMode 1 from the saved state.
    EXPECT_TRUE (inspect.listenButton().getToggleState());
    // The editor goes before the processor's resources are released.
    editor.reset();
    processor.releaseResources();
}

// The same restore on the message thread and then on another thread, each with fresh processors.
TEST (EditorAfterARestore, ShowsTheRestoredValuesNotTheProgramChosenBeforeIt)
{
    for (const auto onTheMessageThread : { true, false })
    {
        // Names which run a failure comes from.
        SCOPED_TRACE (onTheMessageThread ? "on the message thread" : "on a host thread");
        expectRestoredValuesShownAfterAProgram (onTheMessageThread);
    }
}
} // namespace
