/*
 * Drives a MappingPage on a real registry and map through its public members, then checks the
 * page, the map in memory and the map file read back. The fixture registers the targets first; a
 * test then fills the map and builds the page, since the page takes its selected-channel chips
 * from what is registered by then. Buttons are pressed by calling their onClick, chips and list
 * rows by mouse events made by hand. A test that changes the map behind the page's back has to
 * call refresh or rebuildRows, or let the message loop run the page's poll, before it reads the
 * rows or chips.
 */
#include "MappingPage.h"

#include "common/UiTestKit.h"
#include "look/DumpPicture.h"
#include "look/Theme.h"
#include "midi/MapRegistry.h"

#include "kobu/ui/MidiMap.h"

#include <gtest/gtest.h>

namespace
{
using kobu::ui::MapChip;
using kobu::ui::MappingPage;
using kobu::ui::MidiMap;

// Sets just the target and the control; range, channel, encoding and press keep the struct's
// defaults, so the list shows such a binding as "CC 7", without a range or a channel.
MidiMap::Binding binding (const std::string& target, MidiMap::Type type = MidiMap::Type::cc, int number = 7)
{
    MidiMap::Binding b;
    b.target = target;
    b.type = type;
    b.number = number;
    return b;
}

/** A release inside the chip with these buttons and keys held. */
void release (MapChip& chip, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> p (4.0f, 4.0f);
    // No mouseDown comes before this. The same point serves as the position and as the place of
    // the press, and it lies inside even the smallest chip (46 by 40), so the release counts as a
    // click. The chip must have its bounds by then, which build sees to.
    chip.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods, 1.0f, 0.0f, 0.0f,
                                    0.0f, 0.0f, &chip, &chip, now, p, now, 1, false));
}

class MappingPageTest : public kobu::test::UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        folder.createDirectory();
        // The order of registration is the order of the list's rows. The setter and getter are
        // dummies because the tests look at bindings and not at the values they drive.
        for (const auto& [id, label, group] : targets)
            registry.add (id, label, group, kobu::ui::MapRegistry::Kind::Continuous, [] (float) {},
                          [] { return 0.0f; }, nullptr);
        // With a controller open the count line carries no warning, so the other tests can compare
        // its plain text.
        map.deviceNames = { "Keys" };
    }

    void TearDown() override
    {
        // The page refers to the registry and the map and runs a timer, so it goes before the base
        // fixture is taken down.
        page.reset();
        UiTest::TearDown();
    }

    // May be called again within a test: the new page is made before the old one is destroyed, and
    // references into the old page dangle afterwards. setSize is what lays the page out; without
    // it the list and the chips have no area to click.
    MappingPage& build (int width = 800)
    {
        page = std::make_unique<MappingPage> (registry, map);
        page->setSize (width, 900);
        return *page;
    }

    /** The map as the file now holds it. */
    MidiMap saved() const
    {
        // A fresh map for each call, so the result comes from the file and cannot be mistaken for
        // the state in memory.
        MidiMap m;
        m.load();
        return m;
    }

    // Tests delete this file before an action, so that its return proves a save even where the
    // contents would be the same.
    juce::File mapFile() const { return juce::File (MidiMap::settingsFile()); }

    /** A press on the page at a point. */
    void click (juce::Point<int> p) { page->mouseDown (kobu::test::mouseAt (*page, p, p)); }

    struct Target
    {
        std::string id, label, group;
    };
    // TRANSPORT comes at the start and again at the end, after other groups, so that a group
    // heading has to appear twice. The two "sel." ids give the page its selected-channel chips.
    const std::vector<Target> targets {
        { "t.play", "PLAY", "TRANSPORT" },    { "t.stop", "STOP", "TRANSPORT" },
        { "t.rec", "RECORD", "TRANSPORT" },   { "m.vol", "VOLUME", "MIXER" },
        { "sel.cut", "CUTOFF", "SELECTED CHANNEL" }, { "sel.res", "RESONANCE", "SELECTED CHANNEL" },
        { "x.tempo", "TEMPO", "TRANSPORT" },
    };
    // Declared before the page, so they are destroyed after it: the page keeps references to both.
    kobu::ui::MapRegistry registry;
    MidiMap map;
    std::unique_ptr<MappingPage> page;
};

TEST_F (MappingPageTest, TheCountCountsEveryBindingAndWarnsWithoutAController)
{
    struct Case
    {
        int bindings;
        bool controller;
        const char* text;
    };
    // The middle dot takes two bytes in UTF-8, and juce::String's plain char constructor expects
    // ASCII, hence fromUTF8.
    const auto dot = juce::String::fromUTF8 ("  \xc2\xb7  NO CONTROLLER OPEN");
    // The order matters at the end: the last case leaves the map without a controller, and the
    // amber check after the loop starts from that state.
    for (const auto& c : { Case { 0, true, "NOTHING MAPPED YET" }, Case { 1, true, "1 MAPPING" },
                           Case { 2, true, "2 MAPPINGS" }, Case { 1, false, "1 MAPPING" },
                           Case { 0, false, "NOTHING MAPPED YET" } })
    {
        SCOPED_TRACE (c.text);
        map.bindings.clear();
        for (int i = 0; i < c.bindings; ++i)
            map.bindings.push_back (binding ("m.vol", MidiMap::Type::cc, 7 + i)); // one target, two bindings
        map.deviceNames = c.controller ? std::vector<std::string> { "Keys" } : std::vector<std::string> {};
        auto& p = build();
        EXPECT_EQ (p.countText(), juce::String (c.text) + (c.controller ? juce::String() : dot));
        EXPECT_EQ (p.countWarns(), ! c.controller);
        // Two bindings of one target count as "2 MAPPINGS" but share one row.
        EXPECT_EQ (p.mappingRows.size(), c.bindings > 0 ? 1u : 0u) << "one row per target";
        EXPECT_EQ (p.minField.isVisible(), false) << "nothing selected";
    }

    // The count line in amber while no controller is open, in the text colour otherwise.
    const auto countArea = juce::Rectangle<int> (800 - 16 - 280, 12, 280, 10);
    // Takes a new picture at each call, so the same area can be compared before and after a
    // change. The area runs from x 504 to 784, which ends at the page's right margin of 16.
    const auto amberPixels = [&] {
        const auto picture = kobu::test::snapshot (*page);
        // Amber is far redder than blue; the text colour is not.
        return kobu::test::countPixels (picture, countArea,
                                        [] (juce::Colour p) { return p.getRed() - p.getBlue() > 50; });
    };
    EXPECT_GT (amberPixels(), 10);
    // Only the map changes here, with a repaint and no refresh: the colour has to follow the open
    // controllers when the page paints.
    map.deviceNames = { "Keys" };
    page->repaint();
    EXPECT_EQ (amberPixels(), 0);

    // With no rows the list tells what to do, and no editor shows.
    map.bindings.clear();
    page->refresh();
    const auto picture = kobu::test::snapshot (*page);
    const auto list = page->listArea();
    // 44 is two rows of 22, the height the list keeps when it is empty. Counting bright pixels
    // shows that some text is there without fixing its wording.
    EXPECT_GT (kobu::test::countPixels (picture, list.withHeight (44),
                                        [] (juce::Colour p) { return p.getBrightness() > 0.4f; }),
               20);
    // The casts give the braced list a single element type; the editors are of different classes.
    for (juce::Component* editor : { (juce::Component*) &page->minField, (juce::Component*) &page->maxField,
                                     (juce::Component*) &page->invert, (juce::Component*) &page->encoding,
                                     (juce::Component*) &page->press, (juce::Component*) &page->unmapButton })
        EXPECT_FALSE (editor->isVisible());
}

// The bindings are stored out of registry order on purpose. Walking the registry gives PLAY
// (binding 4), RECORD (3), VOLUME (0) and TEMPO (2); STOP and the "sel." targets have no binding
// and get no row.
TEST_F (MappingPageTest, TheListHasOneRowPerTargetInRegistryOrderWithItsRangeAndGroup)
{
    auto vol = binding ("m.vol", MidiMap::Type::cc, 7);
    auto volAgain = binding ("m.vol", MidiMap::Type::cc, 9);
    auto play = binding ("t.play", MidiMap::Type::note, 60);
    // Only the lower end is set, so the upper end stays at the full range and the row reads
    // "20-100%", with INV from the line below.
    play.min = 0.2f;
    play.invert = true;
    auto rec = binding ("t.rec", MidiMap::Type::cc, 20);
    rec.channel = 3;
    auto tempo = binding ("x.tempo", MidiMap::Type::cc, 21);
    tempo.min = 0.1f;
    tempo.max = 0.9f;
    map.bindings = { vol, volAgain, tempo, rec, play };
    auto& p = build();

    // An ASSERT, because the loop below indexes four rows.
    ASSERT_EQ (p.mappingRows.size(), 4u);
    struct Want
    {
        int binding;
        const char* label;
        const char* description;
        const char* range;
        bool groupShown;
    };
    const Want want[] = {
        { 4, "PLAY", "C3", "20-100% INV", true }, // note 60
        { 3, "RECORD", "CC 20 ch3", "", false },   // same group as the row before
        { 0, "VOLUME", "CC 7", "", true },         // its first binding, not CC 9
        { 2, "TEMPO", "CC 21", "10-90%", true },   // TRANSPORT again after MIXER
    };
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (want[i].label);
        const auto& row = p.mappingRows[i];
        EXPECT_EQ (row.binding, want[i].binding);
        EXPECT_EQ (row.label, want[i].label);
        EXPECT_EQ (row.description, want[i].description);
        EXPECT_EQ (row.range, want[i].range);
        // Compares with the row directly before, so TRANSPORT is named at row 0, left out at row 1
        // and named again at row 3, after MIXER.
        EXPECT_EQ (p.showsGroup (i), want[i].groupShown);
    }
    EXPECT_EQ (p.countText(), "5 MAPPINGS");
}

TEST_F (MappingPageTest, AnAbsoluteControlThatSendsOnlyEncoderTicksIsFlagged)
{
    map.bindings = { binding ("m.vol") };
    auto& p = build();
    std::vector<MidiMap::Action> actions;
    // The map gathers the values it has seen while it processes events, and the hint reaches the
    // row when the rows are rebuilt, so both steps are needed for each value. The number 7 must
    // match the binding's.
    const auto send = [&] (int value) {
        MidiMap::Event e;
        e.device = 0;
        e.number = 7;
        e.value = value;
        map.process (e, {}, actions);
        p.rebuildRows();
        return p.mappingRows.at (0).encoderHint;
    };
    // Small steps as encoders send them: around 0 with wrapping at 128 (127 is -1, 124 is -4), and
    // around 64 (65 is +1, 63 is -1). The hint needs eight values, so the first seven must not
    // raise it.
    const int ticks[] = { 1, 127, 65, 63, 0, 4, 124, 64 };
    for (int i = 0; i < 7; ++i)
        EXPECT_FALSE (send (ticks[i])) << "only " << i + 1 << " values";
    EXPECT_TRUE (send (ticks[7])) << "eight values, all like encoder ticks";
    // One value away from those centres takes the hint back, even after it was raised.
    EXPECT_FALSE (send (30)) << "a value no encoder sends";
}

TEST_F (MappingPageTest, AClickInTheListSelectsItsRowAndNoClickDeselects)
{
    map.bindings = { binding ("m.vol"), binding ("t.play", MidiMap::Type::note, 60) };
    auto& p = build();
    const auto list = p.listArea();
    ASSERT_EQ (p.mappingRows.size(), 2u);
    // Row = 27 / 22 = 1, which is VOLUME in registry order but binding 0 in the map: selected
    // holds the binding's index and not the row's.
    click ({ list.getX() + 10, list.getY() + 22 + 5 }); // the second row: VOLUME
    EXPECT_EQ (p.selected, 0);
    EXPECT_TRUE (p.minField.isVisible());
    click ({ list.getX() + 10, list.getY() + 3 }); // the first row: PLAY
    EXPECT_EQ (p.selected, 1);
    // 30 below the list is still 2 above the editor row, so the click lands on the page itself and
    // not on an editor.
    click ({ list.getX() + 10, list.getBottom() + 30 }); // below the list
    click ({ list.getX() + 10, list.getY() - 3 });       // above it
    EXPECT_EQ (p.selected, 1) << "no click deselects";

    // A list of one row is still two rows high: a click in the empty one selects nothing.
    map.bindings.resize (1);
    // PLAY was selected as binding 1. With one binding left that index is out of range, and
    // refresh has to drop it before an editor can use it.
    p.refresh();
    EXPECT_EQ (p.selected, -1) << "the selection went with its binding";
    // 30 / 22 gives row 1, inside the list's area but past its single row.
    click ({ list.getX() + 10, list.getY() + 30 });
    EXPECT_EQ (p.selected, -1);
}

TEST_F (MappingPageTest, TheEditorsChangeTheSelectedBindingAndSave)
{
    map.bindings = { binding ("m.vol"), binding ("t.play", MidiMap::Type::note, 60) };
    auto& p = build();
    const auto list = p.listArea();

    // Note and CC bindings each get their own editor.
    click ({ list.getX() + 10, list.getY() + 3 }); // PLAY
    // Press applies to notes and encoding to controller messages; both editors stay visible, and
    // the one that does not apply is disabled.
    EXPECT_TRUE (p.press.isEnabled());
    EXPECT_FALSE (p.encoding.isEnabled());
    p.press.choose (1);
    EXPECT_EQ (map.bindings[1].press, MidiMap::Press::momentary);
    // at() throws if the file holds too few bindings, so a lost save shows up as a failed test
    // instead of a read past the end.
    EXPECT_EQ (saved().bindings.at (1).press, MidiMap::Press::momentary);
    click ({ list.getX() + 10, list.getY() + 25 }); // VOLUME
    EXPECT_FALSE (p.press.isEnabled());
    EXPECT_TRUE (p.encoding.isEnabled());

    // MIN and MAX in percent, independent of each other.
    p.minField.setValue (25.0f, true);
    // The fields work in percent and the binding in fractions: 25 becomes 0.25.
    EXPECT_FLOAT_EQ (map.bindings[0].min, 0.25f);
    EXPECT_FLOAT_EQ (saved().bindings.at (0).min, 0.25f);
    // VOLUME is row 1, after PLAY. The edit has to rebuild the list for the new range to show
    // here.
    EXPECT_EQ (p.mappingRows[1].range, "25-100%");
    p.maxField.setValue (10.0f, true);
    EXPECT_FLOAT_EQ (map.bindings[0].max, 0.1f) << "MIN may exceed MAX";
    EXPECT_EQ (p.minField.numberText(), "25%");

    // INVERT and the encoding both ask the control to be picked up again
    // under pickup, and leave it caught under jump.
    for (const auto takeover : { MidiMap::Takeover::pickup, MidiMap::Takeover::jump })
    {
        map.takeover = takeover;
        const bool caught = takeover == MidiMap::Takeover::jump;
        const bool before = map.bindings[0].invert;
        // Set to the opposite of what is expected, so that the edit itself must write the flag. It
        // is turned round again before the encoding is changed, which tests that editor
        // separately.
        map.bindings[0].caught = ! caught;
        p.invert.onClick();
        EXPECT_NE (map.bindings[0].invert, before);
        EXPECT_EQ (map.bindings[0].caught, caught);
        EXPECT_EQ (saved().bindings.at (0).invert, map.bindings[0].invert);
        map.bindings[0].caught = ! caught;
        // Picks an entry other than the current one, so that the choice is a real change in both
        // passes: once 2 is chosen, the next pass takes 3.
        p.encoding.choose (p.encoding.selectedIndex == 2 ? 3 : 2);
        EXPECT_EQ (map.bindings[0].caught, caught);
        EXPECT_EQ (saved().bindings.at (0).encoding, map.bindings[0].encoding);
    }

    // UNMAP removes only that binding and ends the selection.
    p.unmapButton.onClick();
    ASSERT_EQ (map.bindings.size(), 1u);
    EXPECT_EQ (map.bindings[0].target, "t.play");
    EXPECT_EQ (saved().bindings.size(), 1u);
    // Removing binding 0 moves PLAY from index 1 to 0. A selection kept at 0 would now edit PLAY,
    // so it must end.
    EXPECT_EQ (p.selected, -1);
    EXPECT_FALSE (p.unmapButton.isVisible());

    // Without a selection the editors change nothing; UNMAP still saves.
    const auto before = map.bindings[0];
    // The calls reach the hidden editors' callbacks directly, so the page's own check for a
    // selection has to stop them. PLAY is momentary by now, so choosing press entry 0 further down
    // would show as a change if it got through.
    p.minField.setValue (70.0f, true);
    p.maxField.setValue (60.0f, true);
    p.invert.onClick();
    p.encoding.choose (1);
    p.press.choose (0);
    EXPECT_EQ (map.bindings[0].min, before.min);
    EXPECT_EQ (map.bindings[0].max, before.max);
    EXPECT_EQ (map.bindings[0].invert, before.invert);
    EXPECT_EQ (map.bindings[0].encoding, before.encoding);
    EXPECT_EQ (map.bindings[0].press, before.press);
    ASSERT_TRUE (mapFile().deleteFile());
    p.unmapButton.onClick();
    EXPECT_EQ (map.bindings.size(), 1u);
    EXPECT_TRUE (mapFile().existsAsFile());
}

TEST_F (MappingPageTest, TheHeaderAndThePadGridSaveTheMap)
{
    auto& p = build();
    int gridChanges = 0, mapModes = 0;
    // Set after the page is built, so that only the two choices below are counted.
    p.onPadGridChanged = [&] { ++gridChanges; };
    p.onMidiMap = [&] { ++mapModes; };

    // The lists start at 1, so index 7 means 8 rows and index 2 means 3 columns.
    p.rows.choose (7);
    p.columns.choose (2);
    EXPECT_EQ (gridChanges, 2);
    EXPECT_EQ (saved().padRows, 8);
    EXPECT_EQ (saved().padCols, 3);
    ASSERT_EQ (p.padChips.size(), 24u);
    EXPECT_EQ (p.padChips.front()->targetId(), "g.pad.0.0");
    EXPECT_EQ (p.padChips.front()->getLabel(), "1-1");
    // Pads are numbered row by row: with 3 columns, chip 5 is row 5 / 3 = 1 and column 5 % 3 = 2.
    // Ids count from 0 and labels from 1, so "g.pad.7.2" is labelled "8-3".
    EXPECT_EQ (p.padChips[5]->targetId(), "g.pad.1.2");
    EXPECT_EQ (p.padChips.back()->targetId(), "g.pad.7.2");
    EXPECT_EQ (p.padChips.back()->getLabel(), "8-3");
    EXPECT_TRUE (p.padChips.back()->isVisible());
    // Nothing resizes the page after the choice, so the rebuilt chips get their bounds only if the
    // page lays itself out again.
    EXPECT_GT (p.padChips.back()->getWidth(), 0) << "laid out at once";

    // CLEAR ALL saves even an empty map.
    ASSERT_TRUE (mapFile().deleteFile());
    p.clearAll.onClick();
    EXPECT_TRUE (mapFile().existsAsFile());
    map.bindings = { binding ("m.vol"), binding ("t.play") };
    p.clearAll.onClick();
    EXPECT_TRUE (map.bindings.empty());
    EXPECT_TRUE (saved().bindings.empty());

    // Exactly one of PICKUP and JUMP is lit.
    EXPECT_TRUE (p.pickup.isActive());
    EXPECT_FALSE (p.jump.isActive());
    p.jump.onClick();
    EXPECT_EQ (map.takeover, MidiMap::Takeover::jump);
    EXPECT_EQ (saved().takeover, MidiMap::Takeover::jump);
    // A press on one pill has to update both, since the lit state follows the map's takeover.
    EXPECT_FALSE (p.pickup.isActive());
    EXPECT_TRUE (p.jump.isActive());
    p.pickup.onClick();
    EXPECT_EQ (saved().takeover, MidiMap::Takeover::pickup);
    EXPECT_TRUE (p.pickup.isActive());
    EXPECT_FALSE (p.jump.isActive());

    p.midiMapButton.onClick();
    EXPECT_EQ (mapModes, 1);
}

TEST_F (MappingPageTest, ChipsLearnUnmapAndShowALearnCompletedFromTheController)
{
    map.bindings = { binding ("focus.2", MidiMap::Type::cc, 30) };
    auto& p = build();
    ASSERT_EQ (p.channelChips.size(), 8u);
    for (size_t n = 0; n < 8; ++n)
    {
        // Ids count from 1 and the strip hues from 0, so chip 0 is "focus.1" in hue 0.
        EXPECT_EQ (p.channelChips[n]->targetId(), "focus." + std::to_string (n + 1));
        EXPECT_EQ (p.channelChips[n]->getColour(), theme::stripHues[n]);
    }
    EXPECT_EQ (p.channelChips[1]->getText(), "CC 30");
    EXPECT_EQ (p.channelChips[0]->getText(), "");
    std::vector<std::string> others;
    for (const auto& c : p.otherChips)
        others.push_back (c->targetId());
    EXPECT_EQ (others, (std::vector<std::string> { "g.up", "g.down", "g.left", "g.right", "mod.shift" }));

    // A click learns that chip's target; a click on another moves the learn at once.
    auto& first = *p.channelChips[0];
    // The reference holds as long as the grid keeps its size; a new size replaces the pad chips.
    auto& pad = *p.padChips[3];
    release (first, juce::ModifierKeys::leftButtonModifier);
    EXPECT_TRUE (map.learning);
    EXPECT_EQ (map.learnTarget, "focus.1");
    EXPECT_TRUE (first.isLearning());
    release (pad, juce::ModifierKeys::leftButtonModifier);
    // No message loop has run since the click, so the click itself must update both chips without
    // waiting for the poll.
    EXPECT_FALSE (first.isLearning());
    EXPECT_TRUE (pad.isLearning());

    // The controller completes it in the main window: the poll shows it.
    MidiMap::Event e;
    e.device = 0;
    e.type = MidiMap::Type::note;
    e.number = 36;
    e.value = 100;
    std::vector<MidiMap::Action> actions;
    // Stands in for the main window: the map completes the learn and the page is not told.
    map.process (e, {}, actions);
    // Runs the message loop so that the page's timer can fire. Note 36 is two octaves below 60,
    // which is shown as C3, hence C1; a learned binding keeps the event's channel, hence "ch1".
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return ! pad.isLearning() && pad.getText() == "C1 ch1"; }));
    EXPECT_EQ (p.countText(), "2 MAPPINGS");

    // A right click and an Alt click each unmap and save.
    release (*p.channelChips[1], juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (map.indexOf ("focus.2"), -1);
    EXPECT_EQ (saved().indexOf ("focus.2"), -1);
    EXPECT_EQ (p.channelChips[1]->getText(), "");
    // Alt turns a left click into an unmap, so the pad's learned binding goes and no new learn
    // begins.
    release (pad, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier));
    EXPECT_TRUE (map.bindings.empty());
    EXPECT_TRUE (saved().bindings.empty());
    EXPECT_FALSE (map.learning) << "an unmap starts no learn";
}

TEST_F (MappingPageTest, SelectedChannelChipsAreThoseRegisteredBeforeThePage)
{
    auto& p = build();
    std::vector<std::string> ids;
    for (const auto& c : p.selectedChips)
        ids.push_back (c->targetId());
    EXPECT_EQ (ids, (std::vector<std::string> { "sel.cut", "sel.res" }));
    EXPECT_EQ (p.selectedChips[1]->getLabel(), "RESONANCE");
    EXPECT_EQ (p.selectedChips[0]->getColour(), theme::accent);
    // Registered after the page was built: refresh updates the chips that exist but makes none for
    // new targets.
    registry.add ("sel.drive", "DRIVE", "SELECTED CHANNEL", kobu::ui::MapRegistry::Kind::Continuous, [] (float) {},
                  [] { return 0.0f; }, nullptr);
    p.refresh();
    EXPECT_EQ (p.selectedChips.size(), 2u);
}

TEST_F (MappingPageTest, TheLayoutAtEightHundredPixels)
{
    for (int i = 0; i < 5; ++i) // seven selected-channel targets in all: two rows of chips
        registry.add ("sel.k" + std::to_string (i), "KNOB " + std::to_string (i), "SELECTED CHANNEL",
                      kobu::ui::MapRegistry::Kind::Continuous, [] (float) {}, [] { return 0.0f; }, nullptr);
    map.bindings = { binding ("m.vol"), binding ("sel.cut", MidiMap::Type::cc, 74), binding ("t.play", MidiMap::Type::note, 48) };
    // Built by hand and not with build, because onHeightChanged has to be set before the first
    // setSize to catch the height it reports.
    page = std::make_unique<MappingPage> (registry, map);
    auto& p = *page;
    std::vector<int> heights;
    p.onHeightChanged = [&] (int h) { heights.push_back (h); };
    p.setSize (800, 1000);

    // Top to bottom at the type floor: the title row, the buttons, the
    // instruction on a line of its own, then each section under the last.
    EXPECT_EQ (p.midiMapButton.getBounds(), juce::Rectangle<int> (16, 36, 130, 32));
    // The pills are 26 high beside a 32 high button and sit 3 lower, at 39 instead of 36, to be
    // centred on it.
    EXPECT_EQ (p.clearAll.getBounds(), juce::Rectangle<int> (154, 39, 110, 26));
    EXPECT_EQ (p.pickup.getBounds(), juce::Rectangle<int> (284, 39, 90, 26));
    EXPECT_EQ (p.jump.getBounds(), juce::Rectangle<int> (378, 39, 70, 26));
    EXPECT_EQ (p.separatorArea (0), juce::Rectangle<int> (16, 102, 768, 1));
    for (size_t n = 0; n < 8; ++n)
        EXPECT_EQ (p.channelChips[n]->getBounds(), juce::Rectangle<int> (16 + 50 * (int) n, 179, 46, 40)) << n;
    ASSERT_EQ (p.selectedChips.size(), 7u);
    // A chip and its gap take 154, and 768 / 154 gives 4 whole chips a row. Chip 4 therefore
    // starts the second row at 223 + 44 = 267.
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ (p.selectedChips[i]->getBounds(),
                   juce::Rectangle<int> (16 + 154 * (int) (i % 4), 223 + 44 * (int) (i / 4), 150, 40))
            << "four a row at 768 wide: " << i;
    // The two rows of selected-channel chips push all that follows down by 88; the plain numbers
    // below are the positions without such chips.
    const int shift = 44 * 2;
    EXPECT_EQ (p.separatorArea (1).getY(), 227 + shift);
    EXPECT_EQ (p.rows.getBounds(), juce::Rectangle<int> (126, 282 + shift, 60, 32));
    EXPECT_EQ (p.columns.getBounds(), juce::Rectangle<int> (192, 282 + shift, 60, 32));
    EXPECT_EQ (p.otherChips[0]->getBounds(), juce::Rectangle<int> (126, 320 + shift, 130, 40)) << "a row of their own";
    EXPECT_EQ (p.otherChips[1]->getX(), 260);
    EXPECT_EQ (p.padChips[0]->getBounds(), juce::Rectangle<int> (16, 366 + shift, 64, 40));
    // Chip 5 at row 2, column 2 means four columns by default. A pad takes 67 across and 43 down
    // with its gap of 3, so its x is 16 + 67 = 83.
    EXPECT_EQ (p.padChips[5]->getBounds(), juce::Rectangle<int> (83, 366 + shift + 43, 64, 40)) << "row 2, column 2";
    EXPECT_EQ (p.separatorArea (2).getY(), 374 + shift + 43 * 4);
    const auto list = p.listArea();
    // 374 + 88 + 172 + 33 puts the list at 667, and three rows make it 66 high. The editor row
    // then runs from 765 to 797 and the content ends at 809, whatever the page's own height of
    // 1000.
    EXPECT_EQ (list, juce::Rectangle<int> (16, 374 + shift + 43 * 4 + 33, 768, 22 * 3));
    EXPECT_EQ (p.editorArea(), juce::Rectangle<int> (16, list.getBottom() + 32, 768, 32));
    EXPECT_EQ (p.contentHeight(), p.editorArea().getBottom() + 12);
    ASSERT_FALSE (heights.empty());
    EXPECT_EQ (heights.back(), p.contentHeight());

    click ({ 30, list.getY() + 3 }); // PLAY: the editors show in their row
    const auto row = p.editorArea();
    // Gaps of 6 keep MIN with MAX and encoding with press, while gaps of 10 set the groups apart.
    EXPECT_EQ (p.minField.getBounds(), juce::Rectangle<int> (16, row.getY(), 80, 32));
    EXPECT_EQ (p.maxField.getBounds(), juce::Rectangle<int> (102, row.getY(), 80, 32));
    EXPECT_EQ (p.invert.getBounds(), juce::Rectangle<int> (192, row.getY() + 3, 90, 26));
    EXPECT_EQ (p.encoding.getBounds(), juce::Rectangle<int> (292, row.getY(), 180, 32));
    EXPECT_EQ (p.press.getBounds(), juce::Rectangle<int> (478, row.getY(), 130, 32));
    EXPECT_EQ (p.unmapButton.getBounds(), juce::Rectangle<int> (618, row.getY() + 3, 80, 26));

    const auto picture = kobu::test::snapshot (p);
    EXPECT_TRUE (kobu::test::nearColour (picture.getPixelAt (400, 102), theme::backdrop)) << "the first separator";
    const auto bright = [] (juce::Colour c) { return c.getBrightness() > 0.55f; };
    EXPECT_GT (kobu::test::countPixels (picture, list.withHeight (22), bright), 40) << "the selected row's texts";
    kobu::test::dumpPicture (picture, "mapping-page");
}

TEST_F (MappingPageTest, TheScrollerSizesThePageToItsContentOrTheView)
{
    // The scroller owns this page, so the fixture's own pointer stays empty. Both are gone at the
    // end of the test, before TearDown and before the registry and map.
    kobu::ui::MappingScroller scroller (std::make_unique<MappingPage> (registry, map));
    auto& p = scroller.page();
    scroller.setSize (800, 400);
    const int content = p.contentHeight();
    ASSERT_GT (content, 400);
    EXPECT_EQ (p.getHeight(), content) << "taller than the view: scrolls";
    // While the page scrolls, the scroll bar takes part of the 800, so the width is compared with
    // the viewport's and not with a fixed number.
    EXPECT_EQ (p.getWidth(), scroller.viewport().getMaximumVisibleWidth());
    scroller.setSize (800, 1400);
    EXPECT_EQ (p.getHeight(), 1400) << "shorter than the view: fills it";
    EXPECT_EQ (p.getWidth(), 800);

    // A taller grid reaches the scroller through the page.
    scroller.setSize (800, 400);
    p.rows.choose (7);
    // From the default 4 rows to 8 adds four pad rows of 43, which is 172. The page has to report
    // the new height for the scroller to resize it.
    EXPECT_EQ (p.contentHeight(), content + 43 * 4);
    EXPECT_EQ (p.getHeight(), content + 43 * 4);

    // Shown again after a change made in the main window: the page shows it.
    scroller.setVisible (false);
    // Changed while hidden, without a word to the page. JUCE calls visibilityChanged only when the
    // flag really changes, so the scroller has to be hidden first; showing it again then refreshes
    // the page, and 2 columns appear as index 1.
    map.padCols = 2;
    scroller.setVisible (true);
    EXPECT_EQ (p.columns.selectedIndex, 1);
}
} // namespace
