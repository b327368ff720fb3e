// A strip row's macro targets and the lists under its instrument button:
// the presses walk the three lists, and each answer reaches its callback.

#include "StripComponent.h"

#include "common/UiTestKit.h"
#include "create/StripMenu.h"
#include "create/SynthMacroFace.h"
#include "midi/MapRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using kobu::ui::StripComponent;
using kobu::ui::StripPick;

class StripListTest : public kobu::test::UiTest
{
protected:
    void SetUp () override
    {
        UiTest::SetUp ();
        row = std::make_unique<StripComponent> (2);
        row->setBounds (0, 0, 900, 220);
    }

    void TearDown () override
    {
        juce::PopupMenu::dismissAllActiveMenus ();
        kobu::test::dispatchUntil (
            [] { return juce::ModalComponentManager::getInstance ()->getNumModalComponents () == 0; });
        row.reset ();
        UiTest::TearDown ();
    }

    void bind (kobu::PlayMode mode)
    {
        ps.mode = mode;
        row->setPlayer (&ps, 10);
        row->refresh ();
    }

    kobu::PlayerState ps;
    std::unique_ptr<StripComponent> row;
};
} // namespace

TEST_F (StripListTest, TheRowRegistersItsEightMacros)
{
    kobu::ui::MapRegistry registry;
    row->registerMapTargets (registry, "s2.", "SCREEN POSITION 3");
    for (int n = 1; n <= 8; ++n)
    {
        const auto* t = registry.find ("s2.macro" + std::to_string (n));
        ASSERT_NE (t, nullptr) << n;
        EXPECT_EQ (t->widget, &row->synthFaceView ().knob (n - 1));
    }
}

TEST_F (StripListTest, PressesWhileAListShowsWalkTheThreeLists)
{
    juce::Component window;
    window.setBounds (50, 50, 1000, 300);
    window.addAndMakeVisible (*row);
    window.addToDesktop (0);
    window.setVisible (true);

    struct Case
    {
        kobu::PlayMode mode;
        std::vector<int> lists;
    };
    const Case cases[] = {
        { kobu::ModeLoop, { 0, 1, 2, 0 } },
        { kobu::ModeSynth, { 1, 2, 0 } },
        { kobu::ModeKit, { 2, 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int)c.mode);
        bind (c.mode);
        for (size_t i = 0; i < c.lists.size (); ++i)
        {
            row->cycleStripList (true);
            EXPECT_TRUE (row->isStripListOpen ());
            EXPECT_EQ (row->lastStripList (), c.lists[i]) << "press " << i;
        }
        juce::PopupMenu::dismissAllActiveMenus ();
        kobu::test::dispatchUntil ([&] { return !row->isStripListOpen (); });
        EXPECT_FALSE (row->isStripListOpen ()) << "the answer of the last list closes it";
    }

    // Without a player nothing opens.
    row->setPlayer (nullptr, -1);
    row->openStripList (1, true);
    EXPECT_FALSE (row->isStripListOpen ());
    window.removeChildComponent (row.get ());
    window.removeFromDesktop ();
}

TEST_F (StripListTest, EachAnswerReachesItsCallback)
{
    std::vector<std::string> calls;
    row->onInstrumentPicked = [&] (int s, int shelf, int instrument, const std::string& word)
    {
        calls.push_back ("instrument " + std::to_string (s) + " " + std::to_string (shelf) + " "
            + std::to_string (instrument) + " " + word);
    };
    row->onSynthPresetPick = [&] (int s, const juce::String& name)
    { calls.push_back ("preset " + std::to_string (s) + " " + name.toStdString ()); };
    row->onSynthPresetSave
        = [&] (int s, bool as) { calls.push_back ("save preset " + std::to_string (s) + (as ? " as" : "")); };
    row->onKitPick = [&] (int s, const juce::String& name)
    { calls.push_back ("kit " + std::to_string (s) + " " + name.toStdString ()); };
    row->onKitSave
        = [&] (int s, bool as) { calls.push_back ("save kit " + std::to_string (s) + (as ? " as" : "")); };

    const auto pick = [] (int32_t type, const char* name = "")
    {
        StripPick p;
        p.type = type;
        p.name = name;
        return p;
    };
    auto instrument = pick (StripPick::Instrument);
    instrument.shelf = 4;
    instrument.instrument = 9;
    instrument.word = "rumble";
    for (const auto& p : { instrument, pick (StripPick::Preset, "ACID"), pick (StripPick::SavePreset),
             pick (StripPick::SavePresetAs), pick (StripPick::Kit, "TAPE"), pick (StripPick::SaveKit),
             pick (StripPick::SaveKitAs), pick (StripPick::None) })
        row->takeStripPick (p);
    EXPECT_EQ (calls,
        (std::vector<std::string> { "instrument 2 4 9 rumble", "preset 2 ACID", "save preset 2",
            "save preset 2 as", "kit 2 TAPE", "save kit 2", "save kit 2 as" }));
    EXPECT_EQ (row->familyIndex (), 4);
    EXPECT_EQ (row->instrumentIndex (), 9);
    EXPECT_EQ (row->ownInstrumentWord (), "rumble");
}
