// A strip row's gear menu read as a model, what each chosen item does, the
// strip lists' timing with the test's clock, the header's instrument texts,
// saving the sample's tempo with its flash, and the EQ shape panel.

#include "StripComponent.h"
#include "StripRowTesting.h"

#include "common/UiTestKit.h"
#include "create/StripMenu.h"
#include "look/Knob.h"

#include "kobu/IStretcher.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
using kobu::ui::StripComponent;

// A plain copy of what the tests compare, so that it outlives the PopupMenu it was read from.
struct Item
{
    int id = 0;
    juce::String text;
    bool enabled = false, ticked = false;
};

// The menu's items in order; separators and headers as id 0 with their text.
std::vector<Item> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<Item> items;
    // The iterator is used without its recursive option, so it walks the top level of the menu
    // only.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next ();)
    {
        const auto& i = it.getItem ();
        items.push_back ({ i.itemID, i.isSeparator ? juce::String ("-") : i.text, i.isEnabled, i.isTicked });
    }
    return items;
}

// Returns null for a missing id, which is how the tests check that an item was left out. The
// pointer leads into the list given, so with a temporary such as find (menu (), 12) it may be used
// only within the same expression.
const Item* find (const std::vector<Item>& items, int id)
{
    for (const auto& i : items)
        if (i.id == id)
            return &i;
    return nullptr;
}

// The dash is given as UTF-8 bytes and needs fromUTF8, since the plain juce::String constructor
// expects ASCII. The rest of each text is ASCII and can simply be appended.
juce::String dash (const char* rest) { return juce::String::fromUTF8 ("\xe2\x80\x94") + rest; }

class StripRowMenuTest : public kobu::test::UiTest
{
protected:
    // Declared before the row, which holds a pointer to it, so the player is still there when the
    // row is destroyed.
    kobu::PlayerState ps;
    std::unique_ptr<StripComponent> row;
    bool tags = true;
    // -1 is the unknown answer, for which the menu has no item 11; a test sets 0 or 1 to make it
    // appear.
    int playAsTrack = -1;
    std::vector<std::string> calls;
    // Calls the row wants to have made later, each with its delay in milliseconds. Nothing runs
    // them by itself: a test calls the stored function when its moment has come, so no test has to
    // wait.
    std::vector<std::pair<int, std::function<void ()>>> delayed;

    void SetUp () override
    {
        UiTest::SetUp ();
        // The row has index 4, the number that its callbacks pass on in the tests below.
        row = std::make_unique<StripComponent> (4);
        row->setSize (900, 200);
        // The two answers are read from the fixture at each call, so a test changes tags or
        // playAsTrack between two menus without wiring the row again.
        row->hasSampleTags = [this] (int) { return tags; };
        row->queryPlayAsTrack = [this] (int) { return playAsTrack; };
        row->delayedCall
            = [this] (int ms, std::function<void ()> f) { delayed.emplace_back (ms, std::move (f)); };
    }

    void TearDown () override
    {
        // The row goes before the base class takes down what its own SetUp made, the reverse of
        // the order of building.
        row.reset ();
        UiTest::TearDown ();
    }

    // The mode is stored before the player is bound, so the row never sees the mode left by an
    // earlier call. The player keeps all its other values, such as pitchMode and sampleBpm, which
    // is why tests can set those before or after binding.
    void bind (kobu::PlayMode mode, bool withSample = true)
    {
        ps.mode.store (mode);
        row->setPlayer (&ps, 4);
        row->setSample (withSample ? kobu::test::rowSample () : nullptr, withSample ? "loop.wav" : "", false);
    }

    // Built anew on each call, so it shows the state at that moment; a list kept from earlier does
    // not follow later changes.
    std::vector<Item> menu () const { return itemsOf (row->buildGearMenu ()); }
};

TEST_F (StripRowMenuTest, SaveSampleMetadataSaysWhyItCannotStore)
{
    struct Case
    {
        const char* what;
        kobu::PlayMode mode;
        bool sample, tagged, track, pitch;
        float bpm;
        juce::String suffix;
        bool enabled;
    };
    // Each case reaches one branch of the reason texts. 97.2 is rounded and shown as 97. The LOOP
    // at 300.6 rounds to 301, outside the range, and ends in the last branch, because the hint to
    // press TS excludes LOOP. The 1-SHOT lands there too, being neither a KIT nor resampling.
    const Case cases[] = {
        { "storable", kobu::ModeLoop, true, true, false, false, 97.2f, " (BPM 97)", true },
        { "not in the library", kobu::ModeLoop, true, false, false, false, 97.0f,
            " " + dash (" not in the library, ANALYZE its folder first"), false },
        { "a track without tempo", kobu::ModeLoop, true, true, true, false, 97.0f,
            " " + dash (" a TRACK's BPM is measured, none found yet"), false },
        { "a KIT", kobu::ModeKit, true, true, false, false, 97.0f,
            " " + dash (" BPM follows the master here, press TS to set one"), false },
        { "a resampling SLICE", kobu::ModeSlice, true, true, false, true, 97.0f,
            " " + dash (" BPM follows the master here, press TS to set one"), false },
        { "a LOOP too fast to store", kobu::ModeLoop, true, true, false, false, 300.6f,
            " " + dash (" BPM follows the master, grab the BPM field first"), false },
        { "a 1-SHOT without its own tempo", kobu::ModeOneShot, true, true, false, false, 97.0f,
            " " + dash (" BPM follows the master, grab the BPM field first"), false },
        { "no sample and no tags", kobu::ModeLoop, false, false, false, false, 97.0f, "", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        tags = c.tagged;
        ps.sampleBpm.value.store (c.bpm);
        ps.pitchMode.store (c.pitch);
        bind (c.mode, c.sample);
        // A measured tempo of 0 means that none was found, so even the track case has nothing to
        // store although sampleBpm holds 97.
        row->setTrackMode (c.track, 0.0);
        const auto items = menu ();
        ASSERT_FALSE (items.empty ());
        EXPECT_EQ (items[0].id, 7);
        EXPECT_EQ (items[0].text, "Save sample metadata" + c.suffix);
        EXPECT_EQ (items[0].enabled, c.enabled);
        EXPECT_FALSE (items[0].ticked);
        // The row is shared by all cases, so track mode is switched off again before the next one
        // binds.
        row->setTrackMode (false, 0.0);
    }
}

TEST_F (StripRowMenuTest, TheTempoToStoreRoundsWithin40To300)
{
    struct Case
    {
        float bpm;
        int stored;
    };
    // Both limits are tried from either side: 39.4 rounds to 39 and is refused while 39.6 rounds
    // to 40 and passes, and 300.4 passes while 300.6 does not.
    for (const auto& c : { Case { 300.4f, 300 }, Case { 300.6f, -1 }, Case { 39.4f, -1 }, Case { 39.6f, 40 },
             Case { 124.0f, 124 } })
    {
        ps.sampleBpm.value.store (c.bpm);
        bind (kobu::ModeLoop);
        EXPECT_EQ (row->sampleBpmForMeta (), c.stored) << c.bpm;
    }
    // A track stores its measured tempo.
    row->setTrackMode (true, 127.6);
    // The measured 127.6 wins over the 124 that the last case left in the player.
    EXPECT_EQ (row->sampleBpmForMeta (), 128);
    // The missing player is noticed first, before track mode or its tempo is looked at.
    row->setPlayer (nullptr, -1);
    EXPECT_EQ (row->sampleBpmForMeta (), -1);
}

TEST_F (StripRowMenuTest, TheOtherItemsFollowThePlayer)
{
    bind (kobu::ModeLoop);
    // Stored after binding on purpose: the menu has to read the engine from the player when it is
    // built, not remember the one from the time of binding.
    ps.engine.store (kobu::EngineSpectral);
    auto items = menu ();
    EXPECT_EQ (find (items, 11), nullptr) << "the answer is unknown";
    EXPECT_EQ (find (items, 12), nullptr) << "not a track";
    const juce::String engine = juce::String (kobu::stretchEngineName (kobu::EngineSpectral)) + " (TS)";
    ASSERT_NE (find (items, 4), nullptr);
    EXPECT_EQ (find (items, 4)->text, engine);
    EXPECT_TRUE (find (items, 4)->enabled);
    EXPECT_TRUE (find (items, 4)->ticked);
    EXPECT_EQ (find (items, 5)->text, "Resample (PITCH)");
    EXPECT_TRUE (find (items, 5)->enabled);
    EXPECT_FALSE (find (items, 5)->ticked);
    EXPECT_TRUE (find (items, 2)->enabled) << "a sample to clear";
    EXPECT_TRUE (find (items, 10)->enabled);
    EXPECT_TRUE (find (items, 6)->enabled);

    // Switching to resampling turns both marks around: the engine's item loses its tick and is
    // disabled, and Resample takes the tick.
    ps.pitchMode.store (true);
    items = menu ();
    EXPECT_FALSE (find (items, 4)->enabled) << "resampling: the engine is dark";
    EXPECT_FALSE (find (items, 4)->ticked);
    EXPECT_TRUE (find (items, 5)->ticked);

    for (const auto& [answer, text] :
        { std::pair { 1, "Play as a sample" }, std::pair { 0, "Play as a track" } })
    {
        // The item names what choosing it would do, so the answer 1, already a track, offers
        // playing as a sample.
        playAsTrack = answer;
        items = menu ();
        ASSERT_NE (find (items, 11), nullptr);
        EXPECT_EQ (find (items, 11)->text, text);
    }

    // pitchMode is still on from above, so the enabled and ticked engine shows that track mode
    // overrides it. The tempo of 0 keeps the grid item present but disabled, until the 120.0 below
    // enables it.
    row->setTrackMode (true, 0.0);
    items = menu ();
    ASSERT_NE (find (items, 12), nullptr);
    EXPECT_FALSE (find (items, 12)->enabled) << "no measured tempo yet";
    EXPECT_TRUE (find (items, 4)->enabled) << "a track always time-stretches";
    EXPECT_TRUE (find (items, 4)->ticked);
    EXPECT_FALSE (find (items, 5)->enabled);
    EXPECT_FALSE (find (items, 5)->ticked);
    EXPECT_TRUE (find (items, 5)->text.endsWith ("a TRACK always time-stretches"));
    row->setTrackMode (true, 120.0);
    EXPECT_TRUE (find (menu (), 12)->enabled);

    // Without a sample: nothing to clear, a KIT still goes to the favourites.
    row->setTrackMode (false, 0.0);
    // playAsTrack is still 0 here, so the missing item 11 is due to the missing sample alone.
    bind (kobu::ModeKit, false);
    items = menu ();
    EXPECT_FALSE (find (items, 2)->enabled);
    EXPECT_TRUE (find (items, 10)->enabled);
    EXPECT_EQ (find (items, 11), nullptr);
    // Without a sample, a LOOP has nothing to keep as a favourite, unlike the KIT above.
    bind (kobu::ModeLoop, false);
    EXPECT_FALSE (find (menu (), 10)->enabled);

    // Unbound and empty: only loading and the sidechain item stay enabled.
    row->setSample (nullptr, {}, false);
    row->setPlayer (nullptr, -1);
    items = menu ();
    for (const auto& i : items)
    {
        if (i.id > 0)
        {
            // Id 3 stays enabled without a player, but choosing it then does nothing, as
            // gearMenuResult returns early for it.
            EXPECT_EQ (i.enabled, i.id == 1 || i.id == 3) << i.id;
        }
    }
}

// A SYNTH plays no sample: its menu holds what applies to it, with the
// sample's items and the stretch engine left out, whatever it held before.
TEST_F (StripRowMenuTest, ASynthsMenuOffersOnlyWhatAppliesToASynth)
{
    // Tags, a sample and a known answer are all in place, so the sample's items would appear in
    // any other mode; only SYNTH can be the reason that they are missing.
    tags = true;
    playAsTrack = 0;
    bind (kobu::ModeSynth);
    const auto items = menu ();
    std::vector<int> ids;
    for (const auto& i : items)
        if (i.id > 0)
            ids.push_back (i.id);
    // The ids are compared in the menu's order, not sorted, so a moved item fails here as well as
    // an added one.
    EXPECT_EQ (ids, (std::vector<int> { 10, 1, 2, 3, 6 }));
    for (const auto& i : items)
        EXPECT_FALSE (i.text.containsIgnoreCase ("sample metadata") || i.text.contains ("Stretch")
                      || i.text.contains ("track"))
            << i.text;
    EXPECT_TRUE (find (items, 10)->enabled) << "a synth goes to the favourites";

    // The same row as a LOOP offers them again.
    bind (kobu::ModeLoop);
    for (const int id : { 7, 8, 11, 4, 5 })
        EXPECT_NE (find (menu (), id), nullptr) << id;
}

TEST_F (StripRowMenuTest, EachChosenItemDoesItsPart)
{
    bind (kobu::ModeLoop);
    row->onSidechainSource = [this] (int s) { calls.push_back ("sidechain " + std::to_string (s)); };
    row->onEditSampleMeta = [this] (int s) { calls.push_back ("edit meta " + std::to_string (s)); };
    row->onAddFavorite = [this] (int s) { calls.push_back ("favorite " + std::to_string (s)); };
    row->onPlayAsTrack = [this] (int s, bool t)
    { calls.push_back ("as track " + std::to_string (s) + (t ? " on" : " off")); };
    row->onEditGrid = [this] (int s) { calls.push_back ("grid " + std::to_string (s)); };

    // Chosen twice, the item toggles the flag on and off again, and the listener hears of both
    // changes.
    row->gearMenuResult (3);
    EXPECT_TRUE (ps.isSidechainSource.load ());
    row->gearMenuResult (3);
    EXPECT_FALSE (ps.isSidechainSource.load ());
    row->gearMenuResult (5);
    EXPECT_TRUE (ps.pitchMode.load ());
    row->gearMenuResult (4);
    EXPECT_FALSE (ps.pitchMode.load ());
    row->gearMenuResult (8);
    tags = false;
    // The second choice of item 8 must leave no trace: "edit meta 4" stands only once in the list
    // below.
    row->gearMenuResult (8); // not in the library: nothing to edit
    row->gearMenuResult (10);
    // The request is the opposite of the answer: 1 asks for "off", back to a sample, and 0 asks
    // for "on".
    playAsTrack = 1;
    row->gearMenuResult (11);
    playAsTrack = 0;
    row->gearMenuResult (11);
    row->gearMenuResult (12);
    row->gearMenuResult (0); // dismissed
    // An id that no item has is treated like a dismissed menu, which reports 0.
    row->gearMenuResult (99);
    // One ordered list for all callbacks, so an extra call, a missing one and a wrong order each
    // show up. Items 4 and 5 add nothing, since they change the player directly.
    EXPECT_EQ (calls,
        (std::vector<std::string> { "sidechain 4", "sidechain 4", "edit meta 4", "favorite 4",
            "as track 4 off", "as track 4 on", "grid 4" }));

    row->gearMenuResult (2);
    EXPECT_EQ (row->shownSample (), nullptr);
    // Clearing must leave neither a name nor the failed state behind, or the row would look like
    // one whose load went wrong.
    EXPECT_TRUE (row->sampleName ().isEmpty ());
    EXPECT_FALSE (row->sampleFailed ());

    // Without a player the player's items do nothing.
    row->setPlayer (nullptr, -1);
    for (int id : { 3, 4, 5, 6 })
        row->gearMenuResult (id);
}

TEST_F (StripRowMenuTest, ASavedTempoFlashesAndOnlyTheNewestRestoreActs)
{
    ps.sampleBpm.value.store (124.0f);
    bind (kobu::ModeLoop);
    bool ok = true;
    std::vector<int> saved;
    // The callback captures ok by reference, so the test can turn success into failure later
    // without setting it again.
    row->onSaveSampleMeta = [&] (int, int bpm)
    {
        saved.push_back (bpm);
        return ok;
    };
    // The room a text should take in the label: its width rounded up to whole pixels, plus 8.
    const auto width = [] (const juce::String& t)
    { return (int)std::ceil (theme::textWidth (theme::mono (theme::kFloorFontHeight), t)) + 8; };

    // Set to a value other than the one to be saved, so that the 124 found afterwards can only
    // come from saving.
    row->controlRow ().bpmField->defaultValue = 0.0f;
    row->saveSampleMeta ();
    EXPECT_EQ (saved, std::vector<int> { 124 });
    EXPECT_EQ (row->flashedName (), "saved 124 BPM");
    EXPECT_FLOAT_EQ (row->controlRow ().bpmField->defaultValue, 124.0f);
    EXPECT_EQ (row->nameFlashRoom (), width ("saved 124 BPM"));
    ASSERT_EQ (delayed.size (), 1u);
    EXPECT_EQ (delayed[0].first, 2000);

    row->saveSampleMeta ();
    ASSERT_EQ (delayed.size (), 2u);
    // The count goes up with each flash and with each restore that acts, so an unchanged count
    // proves that a restore was ignored. The text alone could not show it, as both flashes say the
    // same.
    const int count = row->nameFlashCount ();
    delayed[0].second (); // the first save's restore: a newer flash came
    EXPECT_EQ (row->nameFlashCount (), count);
    EXPECT_EQ (row->nameFlashRoom (), width ("saved 124 BPM"));
    // The newest flash's restore does act: the count rises by one and the room returns to 0.
    delayed[1].second ();
    EXPECT_EQ (row->nameFlashCount (), count + 1);
    EXPECT_EQ (row->nameFlashRoom (), 0) << "the name is back";
    EXPECT_TRUE (row->flashedName ().isEmpty ());

    // When the write fails the message changes and the field keeps its 90, since the default is
    // meant to be a tempo that was really stored.
    ok = false;
    row->controlRow ().bpmField->defaultValue = 90.0f;
    row->saveSampleMeta ();
    EXPECT_EQ (row->flashedName (), "could not write tags.csv");
    EXPECT_FLOAT_EQ (row->controlRow ().bpmField->defaultValue, 90.0f) << "nothing was stored";

    // A failed load's text comes back after the flash.
    row->setSample (nullptr, "could not read loop.wav", true);
    // The failure text has to return after the flash instead of an empty name, so the room
    // expected at the end is that of "could not read loop.wav" and not 0.
    row->flashName ("saved to favorites");
    delayed.back ().second ();
    EXPECT_EQ (row->nameFlashRoom (), width ("could not read loop.wav"));

    // Nothing to store, or nobody to store it: no flash.
    delayed.clear ();
    row->onSaveSampleMeta = nullptr;
    row->saveSampleMeta ();
    EXPECT_TRUE (delayed.empty ());
}

TEST_F (StripRowMenuTest, AFlashRestoreAfterTheRowIsGoneDoesNothing)
{
    bind (kobu::ModeLoop);
    row->flashName ("saved to favorites");
    ASSERT_EQ (delayed.size (), 1u);
    row.reset ();
    // The stored call outlives the row it was made for. There is nothing left to inspect, so the
    // test passes if the call returns without touching the destroyed row.
    delayed[0].second ();
}

TEST_F (StripRowMenuTest, AWholeShelfHasNoOwnWordAndTheLabelsAreUpperCase)
{
    bind (kobu::ModeLoop);
    // A shelf beyond the last is held at 7, and one below the first, such as -3 further down, at
    // 0. With -1 as the instrument the whole shelf is meant, so the word "drums" is dropped.
    row->setInstrument (9, -1, "drums");
    EXPECT_EQ (row->familyIndex (), 7);
    EXPECT_EQ (row->instrumentIndex (), -1);
    EXPECT_EQ (row->ownInstrumentWord (), "");
    row->setInstrument (-3, 4, "");
    EXPECT_EQ (row->familyIndex (), 0);

    const juce::String dashText = juce::String::fromUTF8 (" \xe2\x80\x93 ");
    struct Case
    {
        int shelf, instrument;
        std::string word;
        juce::String label, shortLabel;
    };
    // A word of the user's own, as with "rumble", is used for both texts. For instruments 12 and
    // 13 the table's labels are not compared; the loop checks the long text against the short one.
    const Case cases[] = {
        { 7, -1, "", "OTHERS", "OTHERS" },
        { 0, -1, "", "DRUMS-BASS", "DRUMS-BASS" },
        { 5, 12, "", "", "" },
        { 5, 13, "", "", "" },
        { 4, 9, "rumble", "RUMBLE", "RUMBLE" },
    };
    for (const auto& c : cases)
    {
        row->setInstrument (c.shelf, c.instrument, c.word);
        const auto label = row->instrumentLabel (), shortLabel = row->instrumentShortLabel ();
        EXPECT_EQ (label, label.toUpperCase ());
        EXPECT_EQ (shortLabel, shortLabel.toUpperCase ());
        if (c.instrument == 12 || c.instrument == 13)
        {
            // The long label is the short one followed by a dash and MONO or POLY, so the two
            // instruments are told apart by the ending.
            EXPECT_EQ (label, shortLabel + dashText + (c.instrument == 12 ? "MONO" : "POLY")) << c.instrument;
            EXPECT_FALSE (shortLabel.isEmpty ());
        }
        else
        {
            EXPECT_EQ (label, c.label);
            EXPECT_EQ (shortLabel, c.shortLabel);
        }
    }
}

TEST_F (StripRowMenuTest, TheEqPanelShowsAndWritesThePlayersShape)
{
    // Stored before the panel is made, because the panel reads the player once, in its
    // constructor.
    ps.eqMidFreq.value.store (80.0f);
    ps.eqHpRes.value.store (0.339f);
    ps.eqLpRes.value.store (0.5f);
    auto panel = StripComponent::makeEqShapePanel (ps, theme::blue);
    EXPECT_EQ (panel->getWidth (), 154);
    EXPECT_EQ (panel->getHeight (), 62);
    std::vector<kobu::ui::Knob*> knobs;
    // Children come in the order they were added, so the positions 0, 1 and 2 stand for HP Q, MID
    // and LP Q in the checks below.
    for (auto* c : panel->getChildren ())
        if (auto* k = dynamic_cast<kobu::ui::Knob*> (c))
            knobs.push_back (k);
    ASSERT_EQ (knobs.size (), 3u);
    const int w = (154 - 16) / 3;
    const char* labels[] = { "HP Q", "MID", "LP Q" };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (knobs[(size_t)i]->label, labels[i]);
        // With a column width of 46 the knobs start at 8, 54 and 100. The height is 62 less 12,
        // which gives 50.
        EXPECT_EQ (knobs[(size_t)i]->getBounds (), juce::Rectangle<int> (8 + i * w, 6, w, 50)) << i;
    }
    auto& hp = *knobs[0];
    auto& mid = *knobs[1];
    auto& lp = *knobs[2];
    EXPECT_FLOAT_EQ (mid.value, 0.0f) << "80 Hz is the bottom";
    EXPECT_FLOAT_EQ (hp.value, 0.339f);
    EXPECT_FLOAT_EQ (lp.value, 0.5f);
    // The defaults are the panel's fixed ones and not the values it was opened with, here 0.339
    // for HP Q.
    EXPECT_FLOAT_EQ (mid.defaultValue, 0.5f);
    EXPECT_FLOAT_EQ (hp.defaultValue, 0.0f);
    struct Case
    {
        float v;
        const char* text;
    };
    // 800 stays in plain hertz because it is below 1000, 0.75 gives about 2530 Hz and so "2.5k",
    // and 2.0 is held at the top of the range.
    for (const auto& c : { Case { 0.5f, "800" }, Case { 0.75f, "2.5k" }, Case { 1.0f, "8.0k" },
             Case { 0.0f, "80" }, Case { 2.0f, "8.0k" } })
        EXPECT_EQ (mid.textFromValue (c.v), c.text) << c.v;
    // Percentages are cut off and not rounded: 33.9 reads "33%".
    EXPECT_EQ (hp.textFromValue (0.339f), "33%");
    EXPECT_EQ (lp.textFromValue (1.0f), "100%");

    // Opening wrote nothing; each change is one store.
    EXPECT_FLOAT_EQ (ps.eqMidFreq.value.load (), 80.0f);
    // true makes the knob report the change, so this follows the path of a user's turn: position
    // 0.5 becomes 800 Hz in the player.
    mid.setValue (0.5f, true);
    EXPECT_NEAR (ps.eqMidFreq.value.load (), 800.0f, 0.01f);
    hp.setValue (0.2f, true);
    EXPECT_FLOAT_EQ (ps.eqHpRes.value.load (), 0.2f);
    lp.setValue (0.9f, true);
    EXPECT_FLOAT_EQ (ps.eqLpRes.value.load (), 0.9f);

    // A mid band beyond the knob's range sits at its end.
    ps.eqMidFreq.value.store (20000.0f);
    auto again = StripComponent::makeEqShapePanel (ps, theme::blue);
    // Child 1 is MID, the second knob added. 20000 Hz lies above the top of 8000 Hz, so the knob
    // stands at 1.0 instead of beyond its travel.
    EXPECT_FLOAT_EQ (dynamic_cast<kobu::ui::Knob*> (again->getChildComponent (1))->value, 1.0f);
}

// The strip lists timed with the test's clock; the test answers each list.
class StripListTimingTest : public StripRowMenuTest
{
protected:
    // now is the time the row reads, and pressAt the time of the last mouse press it is told of.
    // They are separate so that a test can let a list close without a fresh press.
    juce::int64 now = 10000, pressAt = 0;
    // The numbers of the lists in the order they were opened; an index into this vector also finds
    // the matching callback in answers.
    std::vector<int> shown;
    std::vector<std::function<void (kobu::ui::StripPick)>> answers;

    void SetUp () override
    {
        StripRowMenuTest::SetUp ();
        row->clock = [this] { return now; };
        row->lastPressClock = [this] { return pressAt; };
        // Records the request and shows nothing, so a list counts as open until the test calls its
        // answer.
        row->showList = [this] (juce::Component&, int list, const kobu::ui::StripMenuState&, bool,
                            std::function<void (kobu::ui::StripPick)> answer)
        {
            shown.push_back (list);
            answers.push_back (std::move (answer));
        };
        bind (kobu::ModeLoop);
    }

    // A press at the time given, through the row's press handler.
    void press (juce::int64 at)
    {
        now = pressAt = at;
        row->cycleStripList (true);
    }

    void answer (size_t list, juce::int64 at, kobu::ui::StripPick pick = {})
    {
        // The clock moves before the answer runs, since the row reads the closing time from it. at
        // () throws for a list that was never opened.
        now = at;
        answers.at (list) (pick);
    }
};

TEST_F (StripListTimingTest, PressesWhileAListShowsWalkInstrumentsPresetsKitsAndBack)
{
    // The presses are 300 ms apart, far more than the 40 ms that count after a close. As no list
    // has been answered, each press finds one open and moves on, and after list 2 the round begins
    // again at 0.
    for (int i = 0; i < 4; ++i)
        press (now + 300);
    EXPECT_EQ (shown, (std::vector<int> { 0, 1, 2, 0 }));
    EXPECT_TRUE (row->isStripListOpen ());
}

TEST_F (StripListTimingTest, APressThatClosedAListStepsOnAndALaterOneStartsOver)
{
    press (10000);
    answer (0, 10100); // closed by a press that the row handles next
    EXPECT_FALSE (row->isStripListOpen ());
    // 40 ms after the close still counts as the press that closed the list, so the row steps on to
    // list 1. At 41 ms, below, it starts over with list 0.
    press (10140);
    answer (1, 10200);
    press (10241);
    EXPECT_EQ (shown, (std::vector<int> { 0, 1, 0 })) << "41 ms after the close: the player's list again";

    // A press older than the list's opening never counts as its closing press.
    answer (2, 10300);
    press (10300);
    // The last press is set to 10000, before this list was opened at 10300, so it cannot be what
    // closed the list. Although the row is asked again at the very time of the close, it has to
    // start over with list 0.
    pressAt = 10000;
    answer (3, 10310);
    row->cycleStripList (true);
    EXPECT_EQ (shown.back (), 0);
}

TEST_F (StripListTimingTest, AnAnswerForAnOlderListLeavesTheOpenState)
{
    press (10000);
    press (10500); // while the first shows
    // The first list answers late, after the second has taken its place. The open state and the
    // lit pill belong to the newest list, so only the answer to list 1 may end them.
    answer (0, 10600);
    EXPECT_TRUE (row->isStripListOpen ()) << "the first list's answer does not close the second";
    EXPECT_TRUE (row->instrumentPill ().lit);
    answer (1, 10700);
    EXPECT_FALSE (row->isStripListOpen ());
    EXPECT_FALSE (row->instrumentPill ().lit);
}

TEST_F (StripListTimingTest, AnAnswerAfterTheRowIsGoneIsIgnored)
{
    int picks = 0;
    row->onInstrumentPicked = [&] (int, int, int, const std::string&) { ++picks; };
    press (10000);
    row.reset ();
    // A real choice and not an empty answer, so that it would be reported through
    // onInstrumentPicked if the row were still there.
    kobu::ui::StripPick pick;
    pick.type = kobu::ui::StripPick::Instrument;
    pick.shelf = 2;
    answer (0, 10100, pick);
    EXPECT_EQ (picks, 0);
}
} // namespace
