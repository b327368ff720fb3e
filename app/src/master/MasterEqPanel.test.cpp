/*
 * Checks the panel against a real set of controls: stored values must reach the editor without
 * being altered, and edits must reach the controls at once with one report for each changed value.
 * Edits are made through the editor's own fields and mouse handlers, so the whole path through the
 * panel's callbacks is exercised.
 */
#include "MasterEqPanel.h"

#include "common/UiTestKit.h"
#include "look/Theme.h"

#include "kobu/MasterState.h"

#include <gtest/gtest.h>

namespace
{
using kobu::ui::ColourEq;
using kobu::ui::MasterEqPanel;

// The controls belong to the fixture, so they outlive the panel that each test builds on them.
class MasterEqPanelTest : public kobu::test::UiTest
{
protected:
    kobu::dsp::ColourEqControls controls;
};

TEST_F (MasterEqPanelTest, ANewPanelShowsTheStoredValuesClampedWithoutChangingThem)
{
    // 5 Hz lies below the HP range of 20..2000, so the panel shows 20, which reads as OFF, while
    // the stored 5 stays.
    controls.hpHz.value.store (5.0f);
    controls.bell2Db.value.store (-3.0f);
    controls.bell1Hz.value.store (1200.0f);
    MasterEqPanel panel ("DELAY", theme::fxDelay, controls);
    auto& eq = panel.editor ();
    EXPECT_EQ (eq.values[ColourEq::Hp], 20.0f);
    EXPECT_EQ (eq.field (ColourEq::Hp).numberText (), "OFF");
    EXPECT_EQ (controls.hpHz.value.load (), 5.0f);
    EXPECT_EQ (eq.values[ColourEq::HiGain], -3.0f);
    EXPECT_EQ (eq.values[ColourEq::Lo], 1200.0f);
    // A value outside 0..5 has no slot and reads as 0.
    EXPECT_EQ (panel.controlValue ((ColourEq::Value)9), 0.0f);
}

TEST_F (MasterEqPanelTest, EditsGoStraightIntoTheControls)
{
    MasterEqPanel panel ("REVERB", theme::fxReverb, controls);
    int changes = 0;
    panel.onChange = [&] { ++changes; };
    auto& eq = panel.editor ();
    // Typed: 1.2k into HI, off into LP and HP.
    eq.field (ColourEq::Hi).setValue (eq.field (ColourEq::Hi).valueFromText ("1.2k"), true);
    EXPECT_EQ (controls.bell2Hz.value.load (), 1200.0f);
    // Both filters are first moved off their ends, so that typing "off" is a real change and adds
    // to the count.
    controls.lpHz.value.store (5000.0f);
    controls.hpHz.value.store (300.0f);
    panel.refresh ();
    eq.field (ColourEq::Lp).setValue (eq.field (ColourEq::Lp).valueFromText ("off"), true);
    eq.field (ColourEq::Hp).setValue (eq.field (ColourEq::Hp).valueFromText ("off"), true);
    EXPECT_EQ (controls.lpHz.value.load (), 20000.0f);
    EXPECT_EQ (controls.hpHz.value.load (), 20.0f);
    EXPECT_EQ (changes, 3);

    // Dragged: the LO handle writes bell1Hz and bell1Db, one report each.
    panel.setSize (MasterEqPanel::preferredSize ().x, MasterEqPanel::preferredSize ().y);
    // The panel needed a size first, since the handle's position depends on the plot's bounds.
    changes = 0;
    const auto lo = eq.handlePos (2);
    eq.mouseDown (kobu::test::mouseAt (eq, lo.roundToInt ()).withNewPosition (lo));
    eq.mouseDrag (
        kobu::test::mouseAt (eq, lo.roundToInt ()).withNewPosition (lo + juce::Point<float> (20.0f, -15.0f)));
    // Moving 20 px right and 15 px up raises both values above their defaults of 400 Hz and 0 dB.
    EXPECT_GT (controls.bell1Hz.value.load (), 400.0f);
    EXPECT_GT (controls.bell1Db.value.load (), 0.0f);
    EXPECT_EQ (changes, 2);
}

TEST_F (MasterEqPanelTest, TheCurveIsComputedFromTheShownValues)
{
    MasterEqPanel panel ("DELAY", theme::fxDelay, controls);
    auto& eq = panel.editor ();
    ASSERT_TRUE (eq.response);
    EXPECT_NEAR (eq.response (eq.values, 1000.0f), 0.0f, 1e-4f) << "flat";
    // Set silently, so the controls stay flat; the 6 dB at 400 Hz can come only from the values
    // passed in.
    eq.setValue (ColourEq::LoGain, 6.0f, false);
    EXPECT_NEAR (eq.response (eq.values, 400.0f), 6.0f, 0.05f);
    eq.setValue (ColourEq::Hp, 1000.0f, false);
    EXPECT_LT (eq.response (eq.values, 50.0f), -20.0f);
}

TEST_F (MasterEqPanelTest, TheTitleRowHasFlatAndTheCross)
{
    MasterEqPanel panel ("DELAY", theme::fxDelay, controls);
    panel.setSize (MasterEqPanel::preferredSize ().x, MasterEqPanel::preferredSize ().y);
    int flats = 0, closes = 0;
    panel.flat ().onClick ();
    panel.close ().onClick (); // nothing assigned yet
    panel.onFlat = [&] { ++flats; };
    panel.onClose = [&] { ++closes; };
    panel.flat ().onClick ();
    panel.close ().onClick ();
    EXPECT_EQ (flats, 1);
    EXPECT_EQ (closes, 1);
    EXPECT_EQ (panel.close ().getRight (), panel.getWidth ());
    EXPECT_EQ (panel.flat ().getRight (), panel.close ().getX () + 1);
    EXPECT_EQ (panel.editor ().getBounds (), juce::Rectangle<int> (0, 19, panel.getWidth (), panel.getHeight () - 19));
    const auto image = kobu::test::snapshot (panel);
    // Column 0 at row 60 lies inside the editor, which starts at row 19, so this fails if the
    // outline is painted under the children.
    EXPECT_EQ (image.getPixelAt (0, 60), theme::adapt (theme::fxDelay)) << "the outline over the editor";
}
} // namespace
