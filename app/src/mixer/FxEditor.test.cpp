// The effect editor: its size and controls per kind, value texts, edits
// written into the rack, the 41-ms follow-up (values, a replaced or removed
// effect, the gain-reduction meter), title bar clicks, Escape and REMOVE;
// TUNE's key row and tuner; and a sheet of editors in both themes (golden
// PNGs; KOBU_UPDATE_GOLDEN=1 rewrites them).

#include "mixer/FxEditor.h"

#include "common/UiTestKit.h"
#include "look/Knob.h"
#include "look/SelectField.h"
#include "look/Theme.h"

#include "kobu/Engine.h"
#include "kobu/PlayerState.h"
#include "kobu/fx/Rack.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using kobu::test::mouseAt;
using kobu::ui::FxEditor;
using kobu::ui::FxFace;
using kobu::ui::TuneMeter;

class FxEditorTest : public kobu::test::UiTest
{
protected:
    std::unique_ptr<kobu::Engine> engine = std::make_unique<kobu::Engine>();
    std::vector<juce::String> events;

    kobu::fx::Rack& rack (int channel = 2) { return engine->channel (channel).fx; }

    std::unique_ptr<FxEditor> open (int kind, int channel = 2, int position = 1, const juce::String& title = "BASS")
    {
        rack (channel).setKind (position, kind);
        auto editor = std::make_unique<FxEditor> (*engine, channel, position, theme::stripHues[2], title);
        editor->onClose = [this] { events.push_back ("close"); };
        editor->onChange = [this] { events.push_back ("change"); };
        return editor;
    }

    static void click (juce::Component& c, juce::Point<int> p) { c.mouseUp (mouseAt (c, p, p)); }
};

TEST_F (FxEditorTest, EachKindGetsItsSizeControlsAndMeter)
{
    // As wide as a word at the type floor needs: DOWNSAMPLE's caption, or
    // the widest scale, MAJOR PENTATONIC.
    struct Case
    {
        int kind;
        int width;
        int height;
        int controls;
        int meter;
        int choices;
        bool keyRow;
    };
    const Case cases[] = {
        { kobu::FxComp, 322, 229, 6, FxFace::meterGainReduction, 0, false },
        { kobu::FxEq8, 322, 202, 8, FxFace::meterNone, 0, false },
        { kobu::FxFlanger, 322, 202, 5, FxFace::meterNone, 0, false },
        { kobu::FxPhaser, 322, 132, 4, FxFace::meterNone, 0, false },
        { kobu::FxCrusher, 327, 132, 3, FxFace::meterNone, 1, false },
        { kobu::FxDoubler, 322, 132, 4, FxFace::meterNone, 0, false },
        { kobu::FxTune, 386, 315, 7, FxFace::meterTuning, 3, true }, // NOTES OFF lives in the key row
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (kobu::fxKindName (c.kind));
        auto editor = open (c.kind);
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);
        auto& face = editor->faceView();
        ASSERT_EQ ((int) face.controls.size(), c.controls);
        EXPECT_EQ (face.meter, c.meter);
        EXPECT_EQ (face.tuneMeter.isVisible(), c.meter == FxFace::meterTuning);
        EXPECT_EQ (editor->notesView().isVisible(), c.keyRow);
        int choices = 0;
        for (size_t i = 0; i < face.controls.size(); ++i)
        {
            auto* control = face.controls[i].get();
            EXPECT_TRUE (editor->getLocalBounds().contains (control->getBounds() + face.getPosition()))
                << "control " << i << " inside the editor";
            if (dynamic_cast<kobu::ui::SelectField*> (control) != nullptr)
                ++choices;
            else if (auto* knob = dynamic_cast<kobu::ui::Knob*> (control))
            {
                EXPECT_EQ (knob->bipolar, knob->minValue < 0.0f && knob->maxValue > 0.0f) << i;
            }
        }
        EXPECT_EQ (choices, c.choices);
    }
}

TEST_F (FxEditorTest, KnobTextsPutTheUnitRightAfterTheNumber)
{
    struct Case
    {
        float value;
        const char* unit;
        const char* text;
    };
    const Case cases[] = {
        { 0.7f, "%", "70%" },     { -0.5f, "%", "-50%" }, { -18.0f, "dB", "-18dB" }, { 4.0f, ":1", "4.0:1" },
        { 150.0f, "ms", "150ms" }, { 0.4f, "Hz", "0.4Hz" }, { 8.0f, "ct", "8.0ct" },   { -9.94f, "dB", "-9.9dB" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (FxFace::valueText (c.value, c.unit), c.text);

    auto editor = open (kobu::FxComp);
    auto* ratio = dynamic_cast<kobu::ui::Knob*> (editor->faceView().controls[1].get());
    ASSERT_NE (ratio, nullptr);
    EXPECT_EQ (ratio->textFromValue (ratio->value), "4.0:1");
}

TEST_F (FxEditorTest, EditsAreWrittenIntoTheSlotOfTheChainPosition)
{
    auto crusher = open (kobu::FxCrusher);
    auto* bits = dynamic_cast<kobu::ui::SelectField*> (crusher->faceView().controls[0].get());
    ASSERT_NE (bits, nullptr);
    EXPECT_EQ (bits->items.size(), 16);
    EXPECT_EQ (bits->items[0], "1 BIT");
    EXPECT_EQ (bits->items[15], "16 BIT");
    EXPECT_EQ (bits->selectedIndex, 7) << "the default 8 bits";
    bits->choose (15);
    EXPECT_FLOAT_EQ (crusher->slotState().params[0].value.load(), 16.0f);

    auto tune = open (kobu::FxTune);
    auto* voice = dynamic_cast<kobu::ui::SelectField*> (tune->faceView().controls[4].get());
    ASSERT_NE (voice, nullptr);
    EXPECT_EQ (voice->items, juce::StringArray ({ "HIGH", "MID", "LOW" }));
    voice->choose (2);
    EXPECT_FLOAT_EQ (tune->slotState().params[4].value.load(), 2.0f);
    auto* scale = dynamic_cast<kobu::ui::SelectField*> (tune->faceView().controls[1].get());
    ASSERT_NE (scale, nullptr);
    EXPECT_EQ (scale->items[10], "MAJOR PENTATONIC");

    // After a drag moved the effect, the position edits the effect now there.
    auto& r = rack();
    r.setKind (0, kobu::FxComp);
    r.setKind (1, kobu::FxComp);
    auto comp = std::make_unique<FxEditor> (*engine, 2, 1, theme::stripHues[2], "BASS");
    const int before = r.unitAt (1);
    r.moveSlot (1, 0);
    comp->timerCallback();
    auto* thresh = dynamic_cast<kobu::ui::Knob*> (comp->faceView().controls[0].get());
    ASSERT_NE (thresh, nullptr);
    thresh->setValue (-30.0f, true);
    EXPECT_FLOAT_EQ (r.slots[r.unitAt (1)].params[0].value.load(), -30.0f);
    EXPECT_FLOAT_EQ (r.slots[before].params[0].value.load(), -18.0f) << "the moved effect keeps its value";
}

TEST_F (FxEditorTest, TheTimerFollowsTheRackAndClosesWhenTheEffectIsGone)
{
    auto editor = open (kobu::FxFlanger);
    editor->setTopLeftPosition (40, 70);
    auto& slot = editor->slotState();
    slot.params[1].value = 0.25f;
    editor->timerCallback();
    auto* depth = dynamic_cast<kobu::ui::Knob*> (editor->faceView().controls[1].get());
    ASSERT_NE (depth, nullptr);
    EXPECT_FLOAT_EQ (depth->value, 0.25f) << "a value changed elsewhere shows";

    rack().setKind (1, kobu::FxTune);
    editor->timerCallback();
    EXPECT_EQ (editor->shownKind(), kobu::FxTune);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (40, 70, 386, 315)) << "rebuilt where it stands";
    EXPECT_TRUE (editor->notesView().isVisible());
    EXPECT_TRUE (events.empty());

    rack().setKind (1, kobu::FxNone);
    editor->timerCallback();
    EXPECT_EQ (events, std::vector<juce::String> { "close" });

    auto comp = open (kobu::FxComp);
    rack().meter[1] = -3.2f;
    comp->timerCallback();
    EXPECT_FLOAT_EQ (comp->faceView().grDb, -3.2f);
    rack().meter[1] = 2.0f;
    comp->timerCallback();
    EXPECT_FLOAT_EQ (comp->faceView().grDb, 0.0f) << "never above 0";
}

TEST_F (FxEditorTest, TitleBarCloseOnOffEscapeAndRemove)
{
    auto editor = open (kobu::FxComp);
    EXPECT_EQ (editor->titleText(), juce::String::fromUTF8 ("3 \xc2\xb7 BASS \xc2\xb7 COMP"));
    auto extra = open (kobu::FxEq8, 24, 0, "EXTRA 1");
    EXPECT_EQ (extra->titleText(), juce::String::fromUTF8 ("E1 \xc2\xb7 EXTRA 1 \xc2\xb7 EQ8"));

    const int w = editor->getWidth();
    click (*editor, { w - 40, 10 });
    EXPECT_TRUE (editor->slotState().bypass.load()) << "ON/OFF";
    click (*editor, { w - 62, 21 });
    EXPECT_FALSE (editor->slotState().bypass.load());
    click (*editor, { w - 63, 10 }); // left of the button: nothing
    click (*editor, { w - 40, 22 }); // below the bar: nothing
    EXPECT_EQ (events, (std::vector<juce::String> { "change", "change" }));
    events.clear();
    click (*editor, { w - 1, 0 });
    EXPECT_EQ (events, std::vector<juce::String> { "close" });

    events.clear();
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('a')));
    EXPECT_TRUE (events.empty());
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (events, std::vector<juce::String> { "close" });

    events.clear();
    editor->removeView().onClick();
    EXPECT_EQ (rack().slots[rack().unitAt (1)].kind.load(), kobu::FxNone);
    EXPECT_EQ (events, (std::vector<juce::String> { "change", "close" }));
}

TEST_F (FxEditorTest, TheKeyRowLightsTheScaleAndSwitchesNotesOff)
{
    auto editor = open (kobu::FxTune);
    auto& slot = editor->slotState();
    auto& row = editor->notesView();
    slot.params[0].value = 9.0f;  // A
    slot.params[1].value = 11.0f; // minor pentatonic
    editor->timerCallback();
    EXPECT_EQ (row.scaleMask, 661) << "A C D E G";
    EXPECT_EQ (row.offMask, 0);

    const auto e = row.keySpan (4);
    click (row, { e.getStart() + 1, 10 });
    EXPECT_FLOAT_EQ (slot.params[7].value.load(), 16.0f) << "E switched off";
    editor->timerCallback();
    EXPECT_EQ (row.offMask, 16);
    click (row, { e.getEnd() - 1, 10 });
    EXPECT_FLOAT_EQ (slot.params[7].value.load(), 0.0f) << "and back on";

    const auto fSharp = row.keySpan (6);
    click (row, { fSharp.getStart() + 1, 10 });
    click (row, { e.getStart() + 1, row.getHeight() }); // below the row
    EXPECT_FLOAT_EQ (slot.params[7].value.load(), 0.0f) << "a key outside the scale takes no click";

    struct Case
    {
        float scale;
        float off;
        int scaleMask;
        int offMask;
    };
    const Case cases[] = {
        { 0.0f, 0.0f, 4095, 0 },        // chromatic: all twelve
        { 0.0f, 5000.0f, 4095, 4095 },  // too many bits: all of them
        { 0.0f, -3.0f, 4095, 0 },       // negative: none
        { 40.0f, 0.0f, 669, 0 },        // a scale beyond the list: the last, blues on A
        { std::nanf (""), std::nanf (""), 4095, 0 },
    };
    for (const auto& c : cases)
    {
        slot.params[1].value = c.scale;
        slot.params[7].value = c.off;
        editor->timerCallback();
        EXPECT_EQ (row.scaleMask, c.scaleMask) << c.scale;
        EXPECT_EQ (row.offMask, c.offMask) << c.off;
    }
}

TEST_F (FxEditorTest, TheTunerShowsTheNoteTheOffsetAndTheLatency)
{
    EXPECT_EQ (TuneMeter::noteText (69), "A4");
    EXPECT_EQ (TuneMeter::noteText (60), "C4");
    EXPECT_EQ (TuneMeter::noteText (0), "C-1");
    struct Case
    {
        float cents;
        juce::Colour colour;
    };
    const Case cases[] = { { 5.0f, theme::mint },   { -5.0f, theme::mint },   { 5.1f, theme::textBright },
                           { 25.0f, theme::textBright }, { 25.1f, theme::amber }, { -80.0f, theme::amber } };
    for (const auto& c : cases)
        EXPECT_EQ (TuneMeter::needleColour (c.cents), c.colour) << c.cents;

    auto editor = open (kobu::FxTune);
    auto& meter = editor->faceView().tuneMeter;
    EXPECT_TRUE (meter.noPitch);
    EXPECT_EQ (editor->hintText(), juce::String::fromUTF8 ("NOTES \xc2\xb7 TUNES TO THE LIT KEYS"));
    rack().note[1] = 69;
    rack().meter[1] = 7.0f;
    rack().latency = 256;
    editor->timerCallback();
    EXPECT_FALSE (meter.noPitch);
    EXPECT_EQ (meter.note, "A4");
    EXPECT_EQ (meter.target, "A4");
    EXPECT_FLOAT_EQ (meter.cents, 7.0f);
    EXPECT_EQ (editor->hintText(), "+" + juce::String (256.0 * 1000.0 / engine->getSampleRate(), 1) + " ms LATENCY");
    rack().note[1] = -1;
    editor->timerCallback();
    EXPECT_TRUE (meter.noPitch);

    // A fifth TUNE says why it shows no pitch, and no longer once it runs.
    rack().noInstance[1] = true;
    editor->timerCallback();
    EXPECT_EQ (editor->hintText(), juce::String::fromUTF8 ("ONLY 4 TUNES RUN AT ONCE \xc2\xb7 THIS ONE IS DRY"));
    rack().noInstance[1] = false;
    editor->timerCallback();
    EXPECT_TRUE (editor->hintText().endsWith ("ms LATENCY"));
}

/** A COMP and a TUNE editor side by side. */
struct EditorSheet : juce::Component
{
    explicit EditorSheet (kobu::Engine& engine)
    {
        auto& r = engine.channel (2).fx;
        r.setKind (0, kobu::FxComp);
        r.meter[0] = -6.0f;
        r.setKind (1, kobu::FxTune);
        r.slots[r.unitAt (1)].params[0].value = 9.0f;
        r.slots[r.unitAt (1)].params[1].value = 11.0f;
        r.slots[r.unitAt (1)].params[7].value = 16.0f;
        r.note[1] = 69;
        r.meter[1] = 7.0f;
        r.setKind (2, kobu::FxPhaser);
        r.slots[r.unitAt (2)].bypass = true;
        for (int p = 0; p < 3; ++p)
        {
            editors.push_back (std::make_unique<FxEditor> (engine, 2, p, theme::stripHues[2], "BASS"));
            editors.back()->stopTimer();
            editors.back()->timerCallback();
            addAndMakeVisible (*editors.back());
        }
        editors[0]->setTopLeftPosition (8, 8);
        editors[1]->setTopLeftPosition (338, 8);
        editors[2]->setTopLeftPosition (8, 245);
        setSize (732, 385);
    }
    void paint (juce::Graphics& g) override { g.fillAll (theme::window); }
    std::vector<std::unique_ptr<FxEditor>> editors;
};

TEST_F (FxEditorTest, SheetMatchesTheGoldenPicturesInBothThemes)
{
    for (const int m : { 0, 1 })
    {
        useMode (m);
        EditorSheet sheet (*engine);
        const auto image = kobu::test::snapshot (sheet);
        EXPECT_TRUE (kobu::test::matchesGolden (image, kobu::test::goldenFolder ("app/src/mixer/golden")
                                                           .getChildFile (m == 0 ? "fx-dark.png" : "fx-light.png")));
        auto& comp = *sheet.editors[0];
        auto& tune = *sheet.editors[1];
        auto& phaser = *sheet.editors[2];
        auto at = [&image] (FxEditor& e, int x, int y) { return image.getPixelAt (e.getX() + x, e.getY() + y); };
        EXPECT_EQ (at (comp, 220, 5), theme::panel) << "title bar, right of its text";
        EXPECT_EQ (at (comp, comp.getWidth() - 56, 6), theme::mint) << "ON";
        EXPECT_NE (at (phaser, phaser.getWidth() - 56, 6), theme::mint) << "OFF";
        EXPECT_EQ (at (comp, 0, 100), theme::stripHues[2]) << "the outline in the channel colour";
        // The gain-reduction bar: 6 of 24 dB filled at its right end.
        const auto gr = juce::Rectangle<int> (comp.getX() + 1, comp.getY() + 23, comp.getWidth() - 2, 22);
        EXPECT_GT (kobu::test::countColour (image, gr, theme::fxCompressor), 100);
        // The lit keys of A minor pentatonic but E: four keys filled.
        auto& row = tune.notesView();
        int lit = 0;
        for (int i = 0; i < 12; ++i)
        {
            const auto span = row.keySpan (i);
            lit += at (tune, row.getX() + span.getStart() + 3, row.getY() + 5) == theme::stripHues[2] ? 1 : 0;
        }
        EXPECT_EQ (lit, 4);
    }
}
} // namespace
