#include "StripRowTesting.h"

#include "look/Theme.h"
#include "project/SoundStores.h"

#include "kobu/library/SampleTags.h"
#include "kobu/synth/Params.h"
#include "kobu/synth/PlayerPreset.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** The row at the header tests' size once bound. */
class StripHeaderTest : public kobu::test::StripRowTest
{
protected:
    void bind (int mode)
    {
        StripRowTest::bind (mode);
        row->setSize (900, 110);
    }
};

TEST_F (StripHeaderTest, AKitWithoutANameReadsNewKitWithNoChangedFlag)
{
    kobu::KitStore kits (folder.getChildFile ("kits"));
    row->setStores (nullptr, nullptr, &kits);
    bind (kobu::ModeKit);
    EXPECT_EQ (row->headerText(), "NEW KIT");
    EXPECT_EQ (row->instrumentPill().name, "NEW KIT");
    EXPECT_TRUE (row->instrumentPill().dotRoom) << "an engine look";
    EXPECT_FALSE (row->instrumentPill().dotOn);
}

TEST_F (StripHeaderTest, AKitDifferingFromItsStoredKitIsMarkedChanged)
{
    kobu::KitStore kits (folder.getChildFile ("kits"));
    kobu::SessionData::Player::Kit kit;
    kit.name = "BOOM";
    kit.paths[0] = "/samples/kick.wav";
    juce::String error;
    ASSERT_TRUE (kits.saveUserKit ("BOOM", kit, error)) << error;
    row->setStores (nullptr, nullptr, &kits);
    row->setKit (kit);
    bind (kobu::ModeKit);
    EXPECT_EQ (row->headerText(), "BOOM");
    EXPECT_FALSE (row->instrumentPill().dotOn);
    // The live pad gain of the player counts.
    ps.kit.padVolume[0].value = 0.25f;
    row->refreshHeader();
    EXPECT_TRUE (row->instrumentPill().dotOn);
}

TEST_F (StripHeaderTest, ASynthMatchingItsPresetHasNoChangedFlagUntilAMacroMoves)
{
    kobu::SynthPresetStore presets (folder.getChildFile ("presets"));
    ps.synth.setNameText ("MYPAD");
    juce::String error;
    ASSERT_TRUE (presets.save ("MYPAD", kobu::synth::presetFromPlayer (ps), error)) << error;
    row->setStores (nullptr, &presets, nullptr);
    bind (kobu::ModeSynth);
    EXPECT_EQ (row->headerText(), "MYPAD");
    EXPECT_FALSE (row->instrumentPill().dotOn);
    const int repaintsBefore = row->headerLayoutCount();
    kobu::synth::setParamTarget (ps.synth, kobu::synth::kFirstMacroParam, 0.8f);
    row->refreshHeader();
    EXPECT_TRUE (row->instrumentPill().dotOn);
    EXPECT_EQ (row->headerLayoutCount(), repaintsBefore) << "the flag alone lays nothing out";
    // A preset saved again under the name follows (the store's revision moved).
    ASSERT_TRUE (presets.save ("MYPAD", kobu::synth::presetFromPlayer (ps), error)) << error;
    row->refreshHeader();
    EXPECT_FALSE (row->instrumentPill().dotOn);
    // Without a store the flag stays off.
    row->setStores (nullptr, nullptr, nullptr);
    kobu::synth::setParamTarget (ps.synth, kobu::synth::kFirstMacroParam, 0.1f);
    row->refreshHeader();
    EXPECT_FALSE (row->instrumentPill().dotOn);
}

TEST_F (StripHeaderTest, ASecondRefreshWithNothingChangedLaysNothingOut)
{
    bind (kobu::ModeLoop);
    const int before = row->headerLayoutCount();
    row->refreshHeader();
    EXPECT_EQ (row->headerLayoutCount(), before);
    row->setInstrument (3, 8, "");
    row->refreshHeader();
    EXPECT_EQ (row->headerLayoutCount(), before + 1);
    EXPECT_FALSE (row->headerText().contains ("\n")) << "one name: the shelf's never stands in for it";
    // Unbound: nothing changes.
    row->setPlayer (nullptr, -1);
    const auto text = row->headerText();
    const int unbound = row->headerLayoutCount();
    row->refreshHeader();
    EXPECT_EQ (row->headerText(), text);
    EXPECT_EQ (row->headerLayoutCount(), unbound);
}

TEST_F (StripHeaderTest, ATrackShowsItsTitleAndTellsItsInstrumentInTheTooltip)
{
    bind (kobu::ModeLoop);
    row->controlRow().setTrackMode (true, 120.0);
    row->setTrackTexts ("Night Drive", "Artist");
    EXPECT_EQ (row->headerText(), "Night Drive\nArtist");
    EXPECT_TRUE (row->instrumentPill().getTooltip().startsWith ("This player is "));
    EXPECT_TRUE (row->instrumentPill().getTooltip().endsWith (" - press to pick its instrument"));
}

TEST_F (StripHeaderTest, EditIsWiderAtLevelZeroAndTheHeaderNarrowsLevelByLevel)
{
    bind (kobu::ModeLoop);
    int last = -1;
    std::vector<int> levels;
    for (int w = 1400; w >= 300; w -= 10)
    {
        row->setSize (w, 110);
        const int level = row->headerLevelInUse();
        ASSERT_GE (level, last) << "a narrower row never takes a roomier level, at " << w;
        if (level != last)
            levels.push_back (level);
        last = level;
        // EDIT's item and the gear's are 42 and 32 wide at level 0, 36 and
        // 28 up to level 4 and 30 and 24 at the last (before they take their
        // share of any room left).
        int editSize = -1, gearSize = -1;
        for (const auto& item : row->headerRowLayout().items)
        {
            if (item.component == &row->editPill())
                editSize = item.size;
            if (item.component == &row->gear())
                gearSize = item.size;
        }
        EXPECT_EQ (editSize, level == 0 ? 42 : level < 5 ? 36 : 34) << w;
        EXPECT_EQ (gearSize, level == 0 ? 32 : level < 5 ? 28 : 24) << w;
    }
    // Level 4 gives up the crate's arrows, the view switch and the tempo
    // field, and level 5, the narrowest, narrows EDIT and the gear, so that
    // the name and the kind stay whole.
    EXPECT_EQ (levels, (std::vector<int> { 0, 1, 2, 3, 4, 5 }));
    const auto& names = row->headerItemNames();
    ASSERT_GE (names.size(), 5);
    EXPECT_EQ (names[0], "number");
    EXPECT_EQ (names[1], "name");
    EXPECT_EQ (names[2], "select");
    row->setSize (700, 110);
    EXPECT_EQ (row->headerItemNames()[2], "steppers");
    EXPECT_EQ (names[names.size() - 1], "gear");
}

TEST_F (StripHeaderTest, TooNarrowForEveryLevelTheHeaderKeepsItsLastControlsWholeAtTheRightEnd)
{
    // The widths a tracks view beside the rows leaves them, down to the
    // narrowest row that is laid out at all.
    struct Case
    {
        int mode;
        bool mirrored;
    };
    for (const auto& c : { Case { kobu::ModeLoop, false }, Case { kobu::ModeLoop, true }, Case { kobu::ModeSynth, false },
                           Case { kobu::ModeKit, true } })
    {
        row->setMirrored (c.mirrored);
        bind (c.mode);
        for (const int w : { 700, 492, 402, 372, 300, 214 })
        {
            row->setSize (w, 110);
            SCOPED_TRACE (juce::String (c.mode) + (c.mirrored ? " mirrored, " : ", ") + juce::String (w) + " wide");
            const int line = kobu::ui::StripComponent::railSpan (110, w) - 1;
            const juce::Rectangle<int> header (c.mirrored ? line : 0, 0, w - line, 37);
            // The narrowest rows hand the view switch to the rail before they cut the name.
            juce::Component* const ends[] = { &row->viewSwitchControl(), &row->editPill(), &row->gear() };
            const bool switchInHeader = row->viewSwitchControl().isVisible() && ! row->viewSwitchInRail();
            for (auto* end : ends)
            {
                if (! end->isVisible() || (end == &row->viewSwitchControl() && ! switchInHeader))
                    continue;
                EXPECT_TRUE (header.contains (end->getBounds())) << end->getBounds().toString();
                EXPECT_GE (end->getWidth(), end == &row->gear() ? 26 : 32) << "the word and the gear whole";
            }
            EXPECT_TRUE (row->editPill().isVisible() && row->gear().isVisible());
            EXPECT_EQ (row->gear().getRight(), header.getRight()) << "flush with the header's end";
            // Nothing before them reaches into them.
            const int edge = (switchInHeader ? row->viewSwitchControl().getX() : row->editPill().getX()) + 1;
            for (const auto& item : row->headerRowLayout().items)
                if (item.component != nullptr && std::find (std::begin (ends), std::end (ends), item.component) == std::end (ends)
                    && ! item.component->getBounds().isEmpty())
                {
                    EXPECT_LE (item.component->getRight(), edge) << item.component->getName();
                }
        }
    }
}

// Every name the program gives a strip of its own accord (each instrument's
// label, each shelf's name, a new kit, a new synth sound) and every kind
// reads in the rows beside the tracks view, from the opening size of the
// window up, at the type floor: every kind whole; a name whole, or, only
// once the crate's arrows left and the view switch and a sample player's
// tempo moved into the rail, cut with "..." and whole under the pointer.
TEST_F (StripHeaderTest, BesideTheTracksViewEveryKindIsWholeAndANameIsCutOnlyWhenNothingElseCanGiveWay)
{
    struct Name
    {
        int shelf, instrument;
    };
    std::vector<Name> names;
    for (int shelf = 0; shelf < kobu::library::kShelfCount; ++shelf)
    {
        names.push_back ({ shelf, -1 });
        const auto& s = kobu::library::kShelves[(size_t) shelf];
        for (int i = s.first; i <= s.last; ++i)
            names.push_back ({ shelf, i });
    }
    ASSERT_EQ (names.size(), (size_t) (kobu::library::kShelfCount + kobu::library::kInstrumentCount));
    // A window W wide with the tracks view open: the panel takes W - 820
    // (340 to 600) beside the 16-pixel samples tab, the rows share the rest
    // in two columns that overlap by a pixel, the right-hand one mirrored.
    struct Row
    {
        int width;
        bool mirrored;
    };
    std::vector<Row> rows;
    for (const int window : { 1420, 1421, 1500, 1700, 2200 })
    {
        const int area = window - 16 - juce::jlimit (340, 600, window - 820);
        const int left = area / 2 + 1;
        rows.push_back ({ left, false });
        rows.push_back ({ area - left + 1, true });
    }
    const int rowHeight = (900 - 52 - 81) / 4 + 1;
    int cut = 0, whole = 0;
    for (const int mode : { kobu::ModeLoop, kobu::ModeOneShot, kobu::ModeSlice, kobu::ModeSynth, kobu::ModeKit })
        for (const auto& name : names)
            for (const auto& r : rows)
            {
                row->setMirrored (r.mirrored);
                row->setInstrument (name.shelf, name.instrument, "");
                bind (mode);
                row->setSize (r.width, rowHeight);
                auto& button = row->instrumentPill();
                SCOPED_TRACE (button.name + " in mode " + juce::String (mode) + ", row " + juce::String (r.width)
                              + (r.mirrored ? " mirrored" : ""));
                auto& controls = row->controlRow();
                EXPECT_FALSE (button.compact) << "the name at the floor";
                if (button.fittedName() != button.name)
                {
                    ++cut;
                    EXPECT_FALSE (controls.crateStepper->isVisible());
                    EXPECT_TRUE (row->viewSwitchInRail());
                    const bool sampler = mode != kobu::ModeSynth && mode != kobu::ModeKit;
                    EXPECT_EQ (row->tempoFieldInRail(), sampler);
                    EXPECT_TRUE (button.fittedName().endsWith (juce::String::fromUTF8 ("\xe2\x80\xa6"))
                                 || button.fittedName() == button.shortName);
                    EXPECT_EQ (button.getTooltip(), button.name) << "whole under the pointer";
                }
                else
                    ++whole;
                // What moved into the rail is shown there whole, beside the
                // play button or under the pitch.
                if (row->viewSwitchInRail())
                {
                    const auto& view = row->viewSwitchControl();
                    EXPECT_TRUE (view.isVisible());
                    EXPECT_FALSE (view.getBounds().intersects (row->playPill().getBounds()));
                    EXPECT_EQ (view.getWidth(), 53);
                }
                if (row->tempoFieldInRail())
                {
                    EXPECT_TRUE (controls.bpmField->isVisible());
                    // Under the pitch as each rail row is under the one before.
                    const int step = row->railFader (1).getY() - row->railFader (0).getBottom();
                    EXPECT_EQ (controls.bpmField->getY() - controls.pitchField->getBottom(), step);
                    EXPECT_EQ (controls.bpmField->getWidth(), controls.pitchField->getWidth());
                }
                if (controls.modeSelect->isVisible())
                {
                    EXPECT_GE (controls.modeSelect->getWidth(), controls.modeSelect->fitWidth()) << "the kind whole";
                }
                else
                    for (auto* pill : { controls.loopPill.get(), controls.oneShotPill.get(), controls.slicePill.get(),
                                        controls.synthPill.get(), controls.kitPill.get() })
                        EXPECT_GE (pill->getWidth(), (int) std::ceil (theme::textWidth (
                                                         theme::mono (theme::kFloorFontHeight, juce::Font::bold),
                                                         pill->getText())) + 10)
                            << pill->getText();
                // EDIT and the gear whole inside the header, and no two items
                // of the header share more than the rule pixel between them.
                const int line = kobu::ui::StripComponent::railSpan (row->getHeight(), r.width) - 1;
                const juce::Rectangle<int> header (r.mirrored ? line : 0, 0, r.width - line, 37);
                for (auto* end : { (juce::Component*) &row->editPill(), (juce::Component*) &row->gear() })
                {
                    EXPECT_TRUE (end->isVisible());
                    EXPECT_TRUE (header.contains (end->getBounds())) << end->getBounds().toString();
                }
                int lastRight = header.getX() + 1;
                for (const auto& item : row->headerRowLayout().items)
                    if (item.component != nullptr && item.component->isVisible())
                    {
                        const auto b = item.component->getBounds();
                        EXPECT_GE (b.getX(), lastRight - 1) << item.component->getComponentID();
                        lastRight = b.getRight();
                    }
            }
    RecordProperty ("whole", whole);
    RecordProperty ("cut", cut);
}

TEST_F (StripHeaderTest, TheTrackHeaderTakesTheWideOrCompactStemStripOrDropsIt)
{
    bind (kobu::ModeLoop);
    row->controlRow().setTrackMode (true, 120.0);
    kobu::ui::StemState stems;
    stems.available = true;
    row->setStemState (stems);
    // Narrowing the row: the wide strip, then the compact one, then none
    // (the deck shows the stems), never back.
    std::vector<int> forms;
    for (int w = 1400; w >= 300; w -= 5)
    {
        row->setSize (w, 110);
        const auto& strip = row->stemStripControl();
        const int form = !strip.isVisible() ? 2 : strip.getWidth() == 216 + 2 ? 0 : 1;
        if (form == 1)
        {
            EXPECT_EQ (strip.getWidth(), 50 + 2) << w;
        }
        EXPECT_EQ (row->stemsShownInDeck(), form == 2) << w;
        EXPECT_EQ (row->deckControls().showStems, form == 2) << "the deck controls take the stems over " << w;
        if (forms.empty() || forms.back() != form)
            forms.push_back (form);
        EXPECT_FALSE (row->viewSwitchControl().isVisible());
        EXPECT_FALSE (row->controlRow().crateStepper->isVisible());
    }
    EXPECT_EQ (forms, (std::vector<int> { 0, 1, 2 }));
    // Without stems there is no strip at all.
    stems.available = false;
    row->setStemState (stems);
    row->setSize (1400, 110);
    EXPECT_FALSE (row->stemStripControl().isVisible());
    EXPECT_FALSE (row->stemsShownInDeck());
    EXPECT_FALSE (row->deckControls().showStems);
}

TEST_F (StripHeaderTest, TheGearUnfoldsAFoldedHeader)
{
    bind (kobu::ModeLoop);
    row->setTopRowClosed (true);
    ASSERT_TRUE (row->isTopRowClosed());
    // Folded, the gear and the view switch sit at the right end.
    EXPECT_EQ (row->gear().getRight(), row->getWidth() - kobu::ui::StripComponent::railSpan (row->getHeight(), row->getWidth()) + 1);
    EXPECT_EQ (row->gear().getWidth(), 34);
    EXPECT_EQ (row->viewSwitchControl().getWidth(), 59);
    EXPECT_EQ (row->viewSwitchControl().getX(), row->gear().getX() - 58);
    row->gear().onClick();
    EXPECT_FALSE (row->isTopRowClosed());
    // Open, the gear does not fold it.
    row->gear().onClick();
    EXPECT_FALSE (row->isTopRowClosed());
}

TEST_F (StripHeaderTest, EditTogglesTheEditRowAndAsksForTheGridOfATrack)
{
    bind (kobu::ModeLoop);
    const bool open = row->isEditRowOpen();
    row->editPill().onClick();
    EXPECT_NE (row->isEditRowOpen(), open);
    int asked = -1;
    row->onEditGrid = [&] (int slot) { asked = slot; };
    row->controlRow().setTrackMode (true, 120.0);
    const bool now = row->isEditRowOpen();
    row->editPill().onClick();
    EXPECT_EQ (asked, 2);
    EXPECT_EQ (row->isEditRowOpen(), now);
}

TEST_F (StripHeaderTest, TheViewSwitchPutsTheRollBesideOrInPlace)
{
    ps.mode = kobu::ModeOneShot;
    row->setPlayer (&ps, 2);
    row->setSize (1000, 140);
    auto& view = row->viewSwitchControl();
    ASSERT_TRUE (view.onChooseBoth != nullptr);
    view.onChooseBoth (true, true);
    EXPECT_TRUE (row->isRollBeside());
    view.onChooseBoth (false, true);
    EXPECT_FALSE (row->isRollBeside());
    EXPECT_TRUE (row->isRollShown());
    view.onChooseBoth (true, false);
    EXPECT_FALSE (row->isRollShown());
}

TEST_F (StripHeaderTest, StemPickersReportTheirMask)
{
    bind (kobu::ModeLoop);
    int mask = -1, slot = -1;
    row->onStemsChanged = [&] (int s, int m) { slot = s, mask = m; };
    row->stemPickerControl().onChange (5);
    EXPECT_EQ (slot, 2);
    EXPECT_EQ (mask, 5);
    row->stemStripControl().onChange (2);
    EXPECT_EQ (mask, 2);
}
} // namespace
