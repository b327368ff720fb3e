/*
 * Checks the registry through real widgets: each test registers controls, drives them by id and
 * compares widget state, callback counts and the values read back. Click handlers here stand in
 * for the owner; some only count, others also flip the lit state, which separates what the
 * registry does from what the owner does. The tests cover clamping, switches, choices, ranges that
 * change after registration, and registering an id twice.
 */
#include "MapRegistry.h"

#include "common/UiTestKit.h"
#include "look/Fader.h"
#include "look/HFader.h"
#include "look/IconButton.h"
#include "look/Knob.h"
#include "look/NumField.h"
#include "look/Pill.h"
#include "look/SelectField.h"
#include "look/Theme.h"
#include "look/ViewChip.h"

#include <gtest/gtest.h>

namespace
{
using kobu::ui::MapRegistry;
using Kind = MapRegistry::Kind;

// GoogleTest builds a new fixture for each test, so ids from one test are unknown in the next. The
// registered lambdas refer to locals of the test body and may only run while it does.
class MapRegistryTest : public kobu::test::UiTest
{
protected:
    MapRegistry registry;
};

TEST_F (MapRegistryTest, UnknownIdsAndMissingGettersReadZeroAndContinuousValuesAreClamped)
{
    registry.set ("nothing", 1.0f);
    EXPECT_EQ (registry.value ("nothing"), 0.0f);
    EXPECT_EQ (registry.find ("nothing"), nullptr);
    EXPECT_FALSE (registry.isSwitch ("nothing"));

    // One target lacks a getter and the other two lack a setter, so each half is tested without
    // the other.
    std::vector<float> got;
    registry.add ("c", "C", "G", Kind::Continuous, [&] (float v) { got.push_back (v); }, {}, nullptr);
    registry.add ("neg", "N", "G", Kind::Continuous, {}, [] { return -0.5f; }, nullptr);
    registry.add ("big", "B", "G", Kind::Continuous, {}, [] { return 3.0f; }, nullptr);
    // Exact comparison works below because the clamped ends and 0.25 have exact float forms.
    registry.set ("c", 1.7f);
    registry.set ("c", -2.0f);
    registry.set ("c", 0.25f);
    EXPECT_EQ (got, (std::vector<float> { 1.0f, 0.0f, 0.25f }));
    EXPECT_EQ (registry.value ("c"), 0.0f) << "no getter";
    EXPECT_EQ (registry.value ("neg"), 0.0f);
    EXPECT_EQ (registry.value ("big"), 1.0f);
    registry.set ("neg", 0.5f); // an empty setter is ignored
}

TEST_F (MapRegistryTest, TogglesOnlyClickAndPressesFireOnTheWayUp)
{
    kobu::ui::Pill pill ("PLAY", theme::blue);
    pill.setActive (true);
    int clicks = 0;
    pill.onClick = [&] { ++clicks; }; // the owner would change the lit state here
    registry.addToggle ("t.play", "PLAY", "TRANSPORT", pill);
    EXPECT_EQ (registry.value ("t.play"), 1.0f);
    // 0.8 is shaped to 1, which matches the lit pill, so no click follows.
    registry.set ("t.play", 0.8f);
    EXPECT_EQ (clicks, 0) << "already lit";
    // 0.2 asks for off while the pill is lit, so the handler runs once. It only counts, which is
    // why the pill must still be lit afterwards.
    registry.set ("t.play", 0.2f);
    EXPECT_EQ (clicks, 1);
    EXPECT_TRUE (pill.isActive()) << "the adapter never writes the lit state itself";

    kobu::ui::IconButton button ("R", 10.0f, theme::red);
    int presses = 0;
    // This handler plays the owner in full and flips the state, so the single press below leaves
    // the button lit.
    button.onClick = [&] {
        ++presses;
        button.lit = ! button.lit;
    };
    registry.addPress ("t.rec", "REC", "TRANSPORT", button);
    // 0.49 and 0.5 sit on either side of the threshold, which itself counts as pressed.
    registry.set ("t.rec", 0.49f);
    EXPECT_EQ (presses, 0);
    registry.set ("t.rec", 0.5f);
    EXPECT_EQ (presses, 1);
    registry.set ("t.rec", 0.0f);
    EXPECT_EQ (presses, 1) << "a release never fires";
    EXPECT_EQ (registry.value ("t.rec"), 1.0f) << "a press reads its lit state";

    kobu::ui::IconButton loop ("L", 10.0f, theme::blue);
    loop.onClick = [&] { loop.lit = ! loop.lit; };
    registry.addToggle ("t.loop", "LOOP", "TRANSPORT", loop);
    registry.set ("t.loop", 1.0f);
    // The loop is already lit by the call before. Without the comparison in the toggle setter,
    // this second value would click again and turn it off.
    registry.set ("t.loop", 0.9f);
    EXPECT_TRUE (loop.lit);

    kobu::ui::ViewChip chip ("WAVE", theme::blue);
    int chipClicks = 0;
    chip.onClick = [&] { ++chipClicks; }; // the owner would switch it on
    registry.addToggle ("v.wave", "WAVE", "VIEW", chip);
    registry.set ("v.wave", 0.2f);
    EXPECT_EQ (chipClicks, 0) << "already off";
    registry.set ("v.wave", 0.7f);
    EXPECT_EQ (chipClicks, 1);
    EXPECT_FALSE (chip.on) << "the adapter never switches the chip itself";
    // Changed directly on the chip, not through the registry: the getter reads the live state, so
    // no further registration is needed.
    chip.setOn (true);
    EXPECT_EQ (registry.value ("v.wave"), 1.0f);
    kobu::ui::ViewChip go ("GO", theme::blue);
    int goes = 0;
    go.onClick = [&] { ++goes; };
    registry.addPress ("v.go", "GO", "VIEW", go);
    registry.set ("v.go", 1.0f);
    registry.set ("v.go", 0.0f);
    EXPECT_EQ (goes, 1);

    int actions = 0;
    registry.addAction ("t.tap", "TAP", "TRANSPORT", [&] { ++actions; });
    // The function must run once for the two values, since 0.3 stays below the threshold.
    registry.set ("t.tap", 0.3f);
    registry.set ("t.tap", 1.0f);
    EXPECT_EQ (actions, 1);
    EXPECT_EQ (registry.find ("t.tap")->widget, nullptr);

    kobu::ui::Fader volume (theme::blue);
    registry.addFader ("s1.vol", "VOL", "STRIP 1", volume);
    // These ids cover toggles and presses on all three button widgets except a Pill press, plus
    // the action without a widget.
    for (const char* id : { "t.play", "t.rec", "t.loop", "t.tap", "v.wave", "v.go" })
        EXPECT_TRUE (registry.isSwitch (id)) << id;
    EXPECT_FALSE (registry.isSwitch ("s1.vol"));
}

TEST_F (MapRegistryTest, ChoicesRoundToTheNearestItemAndOnlyAChangeNotifies)
{
    kobu::ui::SelectField field (theme::blue);
    field.setItems ({ "A", "B", "C", "D", "E" });
    std::vector<int> changes;
    field.onChange = [&] (int i) { changes.push_back (i); };
    registry.addChoice ("sel.scale", "SCALE", "SELECTED CHANNEL", field);

    registry.set ("sel.scale", 0.125f);
    EXPECT_EQ (field.selectedIndex, 1) << "(5 - 1) x 0.125 = 0.5 rounds away from zero";
    // 4 x 0.124 = 0.496 rounds down to the first item, just under the halfway point tested above.
    registry.set ("sel.scale", 0.124f);
    EXPECT_EQ (field.selectedIndex, 0);
    registry.set ("sel.scale", 0.0f);
    EXPECT_EQ (changes, (std::vector<int> { 1, 0 })) << "the present item again makes no callback";
    // The last of five items has index 4, which reads back as 4 / 4 = 1.
    registry.set ("sel.scale", 1.0f);
    EXPECT_EQ (registry.value ("sel.scale"), 1.0f);

    // With one item the divisor n - 1 would be 0, so the getter answers 0 without dividing.
    field.setItems ({ "ONLY" });
    field.setSelectedIndex (0);
    EXPECT_EQ (registry.value ("sel.scale"), 0.0f);
    field.setItems ({});
    // Cleared so that only callbacks made by the next set can fail the check.
    changes.clear();
    registry.set ("sel.scale", 0.7f);
    EXPECT_TRUE (changes.empty()) << "no items: set does nothing";
}

TEST_F (MapRegistryTest, KnobsAndFieldsUseTheirRangeAtTheCall)
{
    kobu::ui::Knob knob ("CUT", 0.0f, 1.0f, 0.5f, theme::blue);
    std::vector<float> changes;
    knob.onChange = [&] (float v) { changes.push_back (v); };
    registry.addKnob ("k", "CUT", "G", knob);
    // The range changes after registration. A setter that had kept 0..1 would give 0.25 here
    // instead of 100 + 100 x 0.25 = 125.
    knob.minValue = 100.0f;
    knob.maxValue = 200.0f;
    registry.set ("k", 0.25f);
    EXPECT_FLOAT_EQ (knob.value, 125.0f) << "the range at the call, not at registration";
    ASSERT_EQ (changes.size(), 1u) << "setting notifies, as a drag does";
    EXPECT_FLOAT_EQ (registry.value ("k"), 0.25f);
    knob.minValue = knob.maxValue = 125.0f;
    EXPECT_EQ (registry.value ("k"), 0.0f) << "an empty range reads 0";

    kobu::ui::NumField hz (20.0f, 20000.0f, 0.01f, theme::blue);
    hz.logDrag = true;
    registry.addNum ("hz", "FREQ", "G", hz);
    registry.set ("hz", 0.5f);
    EXPECT_NEAR (hz.value, 632.456f, 0.01f) << "20 x 1000^0.5";
    // A tolerance is needed because the value passes through a power, a float and two logarithms
    // on its way back.
    EXPECT_NEAR (registry.value ("hz"), 0.5f, 1e-5f);
    // Log drag stays switched on; the zero minimum alone forces the linear scale, since a
    // logarithm can't start at 0.
    hz.minValue = 0.0f;
    hz.maxValue = 100.0f;
    registry.set ("hz", 0.5f);
    EXPECT_FLOAT_EQ (hz.value, 50.0f) << "with min 0 the field maps linearly";

    kobu::ui::NumField plain (40.0f, 300.0f, 0.3f, theme::blue);
    registry.addNum ("bpm", "BPM", "G", plain);
    // 40 + 260 x 0.5 = 170; a logarithmic scale would give about 110.
    registry.set ("bpm", 0.5f);
    EXPECT_FLOAT_EQ (plain.value, 170.0f) << "without log drag a field maps linearly";

    kobu::ui::Fader fader (theme::blue);
    registry.addFader ("f", "VOL", "G", fader);
    registry.set ("f", 0.3f);
    EXPECT_FLOAT_EQ (fader.value, 0.3f);
    EXPECT_FLOAT_EQ (registry.value ("f"), 0.3f);

    kobu::ui::HFader send ("SEND", theme::blue);
    std::vector<float> sends;
    send.onChange = [&] (float v) { sends.push_back (v); };
    registry.addFader ("h", "SEND", "G", send);
    registry.set ("h", 0.6f);
    EXPECT_FLOAT_EQ (send.value, 0.6f);
    EXPECT_EQ (sends.size(), 1u) << "the fader's own callback runs";
    EXPECT_FLOAT_EQ (registry.value ("h"), 0.6f);
}

TEST_F (MapRegistryTest, RegisteringAnIdAgainKeepsItsPlace)
{
    int first = 0, second = 0;
    // Neighbours on both sides show that the repeated id stays in the middle. Both actions are
    // empty, as they are never fired.
    registry.addAction ("a", "A", "G", {});
    registry.add ("t.play", "PLAY", "TRANSPORT", Kind::Press, [&] (float) { ++first; }, {}, nullptr);
    registry.addAction ("b", "B", "G", {});
    registry.add ("t.play", "START", "MASTER", Kind::Toggle, [&] (float) { ++second; }, [] { return 1.0f; },
                  nullptr);
    ASSERT_EQ (registry.targets().size(), 3u);
    // Taken after the last registration, because a growing vector could move its elements and
    // leave this reference dangling.
    const auto& t = registry.targets()[1];
    EXPECT_EQ (t.id, "t.play");
    EXPECT_EQ (t.label, "START");
    EXPECT_EQ (t.group, "MASTER");
    EXPECT_EQ (t.kind, Kind::Toggle);
    registry.set ("t.play", 1.0f);
    // The first setter was replaced along with the other fields, so only the second one runs.
    EXPECT_EQ (first, 0);
    EXPECT_EQ (second, 1);
    EXPECT_EQ (registry.value ("t.play"), 1.0f);
    // Comparing addresses shows that the id lookup and the list lead to the same element, not to a
    // copy.
    EXPECT_EQ (registry.find ("t.play"), &t);
}
} // namespace
