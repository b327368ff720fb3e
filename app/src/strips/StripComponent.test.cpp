/*
 * Exercises StripComponent through its public calls: how a new row is seeded from its slot number
 * and the saved interface state, and what it reports back through its callbacks. One fixture
 * writes that state to disk before rows are built; a second owns a row for slot 3 with its
 * PlayerState and turns fired callbacks into text, so content and order can be compared as plain
 * strings. Triggers are mostly run by invoking the handlers the row has installed on its child
 * components, without real mouse input. Many tables run in sequence against one row, so an entry
 * may depend on what the entries before it left behind.
 */
#include "StripComponent.h"
#include "common/DragPayloads.h"

#include "scenes/ScenesPanel.h"

#include "common/UiState.h"
#include "common/UiTestKit.h"
#include "look/Theme.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using kobu::ui::StripComponent;

// Base fixture for tests that need control over the saved interface state. A row takes its view
// flags while it is being constructed, so writeUiState has to run before the row under test is
// created.
class StripRowTest : public kobu::test::UiTest
{
protected:
    // Replaces general.json as a whole, so keys missing from the text fall back to their defaults
    // instead of surviving from an earlier call. The ASSERT leaves just this helper when the write
    // fails; the calling test carries on.
    void writeUiState (const char* text)
    {
        folder.createDirectory ();
        ASSERT_TRUE (folder.getChildFile ("general.json").replaceWithText (text));
        reloadUiState ();
    }
};

TEST_F (StripRowTest, AFreshRowTakesItsSlotsColourShelfAndInstrument)
{
    // Expected values for a slot. The family index equals the slot, but the instrument index does
    // not follow it evenly: slot 1 starts at instrument 2 and slot 7 at 16.
    struct Case
    {
        int slot;
        juce::uint32 dark, light;
        int instrument;
    };
    const std::vector<Case> cases {
        { 0, 0xff8b7cff, 0xff6251e3, 0 },
        { 1, 0xffa97bff, 0xff7c46e1, 2 },
        { 2, 0xffc07af2, 0xff9632de, 5 },
        { 3, 0xffd579dc, 0xffab2fb4, 8 },
        { 4, 0xffe878c2, 0xffbf2189, 11 },
        { 5, 0xfff478a4, 0xffc7205c, 12 },
        { 6, 0xffff8a8f, 0xffcb2128, 14 },
        { 7, 0xffff9e7a, 0xffb3461d, 16 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.slot);
        // The row is built once, before the mode switches below, and is not refreshed between
        // them. stripColour() therefore has to look the colour up when called; a colour cached at
        // construction would fail the light check.
        StripComponent row (c.slot);
        EXPECT_EQ (row.row (), c.slot);
        EXPECT_EQ (row.familyIndex (), c.slot);
        EXPECT_EQ (row.instrumentIndex (), c.instrument);
        useMode (0);
        EXPECT_EQ (row.stripColour ().getARGB (), c.dark);
        useMode (1);
        EXPECT_EQ (row.stripColour ().getARGB (), c.light);
        useMode (0);
        EXPECT_DOUBLE_EQ (row.masterTempo (), 124.0);
        EXPECT_DOUBLE_EQ (row.splitShare (), -1.0);
        EXPECT_FALSE (row.isSelected ());
    }
}

TEST_F (StripRowTest, TheSavedInterfaceStateSeedsEachNewRowsViewFlags)
{
    {
        StripComponent row (2);
        EXPECT_FALSE (row.isEditRowOpen ());
        EXPECT_FALSE (row.isTopRowClosed ());
        EXPECT_FALSE (row.isRollBeside ());
    }
    writeUiState (R"({"editRowOpen":true,"topRowClosed":true,"rollBeside":true})");
    StripComponent row (2);
    EXPECT_TRUE (row.isEditRowOpen ());
    EXPECT_TRUE (row.isTopRowClosed ());
    EXPECT_TRUE (row.isRollBeside ());
    // Types are checked key by key: the string "yes" and the number 1 do not count as true, while
    // the proper boolean beside them is still taken. One bad key must not discard the rest of the
    // file.
    writeUiState (R"({"editRowOpen":"yes","topRowClosed":1,"rollBeside":true})");
    StripComponent typed (2);
    EXPECT_FALSE (typed.isEditRowOpen ()) << "wrongly typed keys keep their defaults";
    EXPECT_FALSE (typed.isTopRowClosed ());
    EXPECT_TRUE (typed.isRollBeside ());
}

TEST_F (StripRowTest, TheGridIndexIsClampedToItsSixSteps)
{
    // Numbers are clamped to 0..5, so 9 gives 5 and -3 gives 0. A string value, or an array at the
    // root, is not read as a number and leaves the default 2. 1e30 does not fit an int and is
    // expected at 0, not at the top step.
    const std::vector<std::pair<const char*, int>> cases { { R"({"gridIndex":9})", 5 },
        { R"({"gridIndex":-3})", 0 }, { R"({"gridIndex":4})", 4 }, { R"({"gridIndex":"4"})", 2 },
        { R"([{"gridIndex":4}])", 2 }, { R"({"gridIndex":1e30})", 0 } };
    for (const auto& [text, index] : cases)
    {
        writeUiState (text);
        // The state is read directly, with no row involved. The two flags checked below are absent
        // from the texts, so they show that an odd grid index leaves its neighbours at their
        // defaults.
        const auto state = kobu::ui::UiState::read ();
        EXPECT_EQ (state.gridIndex, index) << text;
        EXPECT_FALSE (state.editRowOpen) << text;
        EXPECT_TRUE (state.hearNotesOnGrid) << text;
    }
}

TEST_F (StripRowTest, SelectingARowFillsItsNumberBadge)
{
    StripComponent row (4);
    row.setSize (600, 120);
    row.setPlayer (nullptr, 4);
    // This picture of the unselected row is used twice: selecting must change more than 20 pixels
    // of it, and deselecting must bring it back with no difference. Painting may thus depend on
    // the current selection but keep no trace of an earlier one.
    const auto before = kobu::test::snapshot (row);
    row.setSelected (true);
    EXPECT_TRUE (row.isSelected ());
    const auto after = kobu::test::snapshot (row);
    EXPECT_GT (kobu::test::differingPixels (before, after, 6), 20);
    row.setSelected (false);
    EXPECT_EQ (kobu::test::differingPixels (before, kobu::test::snapshot (row), 6), 0);
}

// ---- callbacks, drops, views and peak providers ----------------------------------

// A row with every callback it can fire so far recorded as text, slot first.
class StripCallbackTest : public StripRowTest
{
protected:
    // Declared before the row because the row keeps a pointer to it once bound. Members are
    // destroyed in reverse order, so the player state outlives the row even without the explicit
    // reset in TearDown.
    kobu::PlayerState ps;
    std::unique_ptr<StripComponent> row;
    std::vector<std::string> calls;

    void SetUp () override
    {
        StripRowTest::SetUp ();
        row = std::make_unique<StripComponent> (3);
        row->setSize (900, 200);
    }

    void TearDown () override
    {
        // The row goes first, while whatever the base fixture set up is still in place; this
        // mirrors SetUp, which creates the row last.
        row.reset ();
        StripRowTest::TearDown ();
    }

    // Two paths become "a|b" and an empty list becomes an empty string. A cleared hover is
    // therefore recorded as "hover 3 " with nothing after the slot.
    static std::string text (const juce::StringArray& paths)
    {
        return paths.joinIntoString ("|").toStdString ();
    }

    // The callbacks belong to the row that exists now, so a test that replaces the row must call
    // this again. Some entries query the row while the callback runs: kitEdited stores the header
    // text and view stores cardView(), which proves the row had updated itself before it reported.
    void recordAll ()
    {
        auto& rw = *row;
        rw.onKitPadHit = [this] (int s, int pad) { note ("padHit", s, std::to_string (pad)); };
        rw.onKitPadStep = [this] (int s, int pad, int step)
        { note ("padStep", s, std::to_string (pad) + "," + std::to_string (step)); };
        rw.onKitEdited = [this] (int s) { note ("kitEdited", s, r ().headerText ().toStdString ()); };
        rw.onKitPadDrop = [this] (int s, int pad, const juce::File& f)
        { note ("padDrop", s, std::to_string (pad) + "," + f.getFullPathName ().toStdString ()); };
        rw.onFileDropped
            = [this] (int s, const juce::File& f) { note ("file", s, f.getFullPathName ().toStdString ()); };
        rw.onFilesDropped = [this] (int s, const juce::StringArray& p) { note ("files", s, text (p)); };
        rw.onFilesHover = [this] (int s, const juce::StringArray& p) { note ("hover", s, text (p)); };
        rw.onViewChanged = [this] (int s) { note ("view", s, std::to_string (r ().cardView ())); };
    }

    StripComponent& r () { return *row; }
    // Builds "what slot args", such as "padHit 3 4". The space after the slot is written even when
    // args is empty, so expected strings like "keys 3 " end in a space.
    void note (const char* what, int slot, const std::string& args)
    {
        calls.push_back (std::string (what) + " " + std::to_string (slot) + " " + args);
    }

    // The centre of kit pad j in the row's coordinates (the kit face shows).
    juce::Point<int> padCentre (int j)
    {
        // Pad rectangles are relative to the kit face, hence the added position. The layout must
        // already exist, so showKit() comes first, and j is used as an index without a range
        // check.
        auto& kit = row->kitFace ();
        return kit.currentLayout ().pads[(size_t)j].getCentre () + kit.getPosition ();
    }

    void showKit ()
    {
        // The mode is stored before the player is bound, so the row meets kit mode at binding. The
        // layout pass after it gives the pads the rectangles that padCentre() reads.
        ps.mode.store (kobu::ModeKit);
        row->setPlayer (&ps, 3);
        row->resized ();
        ASSERT_TRUE (row->kitFace ().isVisible ());
    }
};

TEST_F (StripCallbackTest, UnassignedCallbacksMakePressesPicksAndDropsDoNothing)
{
    showKit ();
    auto& kit = row->kitFace ();
    const auto pad = padCentre (2);
    // These handlers were installed by the row and forward to its own callbacks, which are all
    // empty here. Calling an empty std::function throws std::bad_function_call, so each forward
    // has to test its target first.
    kit.onPadHit (2);
    kit.onPadStep (2, 1);
    kit.onPadEdited (2);
    row->filesDropped ({ "/music/kick.wav" }, pad.x, pad.y);
    row->filesDropped ({ "/music/a.wav", "/music/b.wav" }, 1, 1);
    row->fileDragMove ({ "/music/a.wav" }, pad.x, pad.y);
    row->fileDragExit ({});
    row->showRoll (true);
    // The roll is shown although nobody listens for the view change: the callback reports the
    // change and is not needed to make it.
    EXPECT_EQ (row->cardView (), 2);
    EXPECT_EQ (kit.droppingOn (), -1);
}

TEST_F (StripCallbackTest, EachTriggerFiresItsCallbackWithTheSlotFirst)
{
    showKit ();
    recordAll ();
    auto& kit = row->kitFace ();
    const auto pad5 = padCentre (5);
    const juce::StringArray two { "/music/a.wav", "/music/b.aif" };
    struct Case
    {
        const char* trigger;
        std::function<void ()> run;
        std::vector<std::string> expected;
    };
    // The cases share one row and run in order. Showing the roll twice reports one change, and
    // "engine view back" needs the roll left open by the entries before it. A drop first clears
    // the hover with an empty list, then delivers the files, if any audio is among them. Over a
    // pad the hover list is empty too, since the pad takes the file instead of the row.
    const std::vector<Case> cases {
        { "pad press", [&] { kit.onPadHit (4); }, { "padHit 3 4" } },
        { "pad step", [&] { kit.onPadStep (6, -1); }, { "padStep 3 6,-1" } },
        { "kit edited, header first", [&] { kit.onPadEdited (1); }, { "kitEdited 3 NEW KIT" } },
        { "file on a pad", [&] { row->filesDropped ({ "/music/kick.wav" }, pad5.x, pad5.y); },
            { "hover 3 ", "padDrop 3 5,/music/kick.wav" } },
        { "files off the pads", [&] { row->filesDropped (two, 1, 1); },
            { "hover 3 ", "files 3 /music/a.wav|/music/b.aif" } },
        { "only the audio files",
            [&] {
                row->filesDropped ({ "/music/readme.txt", "/music/c.flac" }, 1, 1);
            },
            { "hover 3 ", "files 3 /music/c.flac" } },
        { "nothing audio",
            [&] {
                row->filesDropped ({ "/music/readme.txt", "" }, 1, 1);
            },
            { "hover 3 " } },
        { "hover off the pads", [&] { row->fileDragMove (two, 1, 1); },
            { "hover 3 /music/a.wav|/music/b.aif" } },
        { "hover on a pad", [&] { row->fileDragEnter (two, pad5.x, pad5.y); }, { "hover 3 " } },
        { "drag leaves", [&] { row->fileDragExit (two); }, { "hover 3 " } },
        { "roll shown", [&] { row->showRoll (true); }, { "view 3 2" } },
        { "roll shown again", [&] { row->showRoll (true); }, {} },
        { "engine view back", [&] { row->showRoll (false); }, { "view 3 1" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.trigger);
        calls.clear ();
        c.run ();
        EXPECT_EQ (calls, c.expected);
    }

    // A single file goes to onFileDropped while several files have no taker.
    row->onFilesDropped = nullptr;
    calls.clear ();
    // Two files are dropped but one call is expected, carrying the first path, a.wav; b.aif is not
    // passed on in this fallback.
    row->filesDropped (two, 1, 1);
    EXPECT_EQ (calls, (std::vector<std::string> { "hover 3 ", "file 3 /music/a.wav" }));
}

TEST_F (StripCallbackTest, AFileHeldOverAPadHighlightsItWithTheFilesName)
{
    showKit ();
    auto& kit = row->kitFace ();
    const auto pad = padCentre (1);
    // One audio file in the list is enough to accept the drag, whatever else comes with it. In the
    // next check a text file, an empty string and a relative path do not qualify, even though the
    // last ends in .wav.
    EXPECT_TRUE (row->isInterestedInFileDrag ({ "/x/readme.txt", "/x/Loops/kick.one.wav" }));
    EXPECT_FALSE (row->isInterestedInFileDrag ({ "/x/readme.txt", "", "relative.wav" }));
    row->fileDragMove ({ "/x/Loops/kick.one.wav" }, pad.x, pad.y);
    EXPECT_EQ (kit.droppingOn (), 1);
    // The point is the same pad as before, so losing the highlight comes from the file type alone.
    // A move has to recompute the highlight, not just set it.
    row->fileDragMove ({ "/x/readme.txt" }, pad.x, pad.y);
    EXPECT_EQ (kit.droppingOn (), -1) << "no audio file: no highlight";
    row->fileDragMove ({ "/x/kick.wav" }, pad.x, pad.y);
    row->filesDropped ({ "/x/kick.wav" }, pad.x, pad.y);
    EXPECT_EQ (kit.droppingOn (), -1);

    // Without the kit face no point is a pad.
    ps.mode.store (kobu::ModeLoop);
    // The mode was written straight into the shared player state, so the row is asked to take it
    // up before the same point is tried again.
    row->refresh ();
    row->fileDragMove ({ "/x/kick.wav" }, pad.x, pad.y);
    EXPECT_EQ (kit.droppingOn (), -1);
}

TEST_F (StripCallbackTest, TheCardViewCountsTheRollShownAndBeside)
{
    recordAll ();
    // The view number is 1, plus 1 while the roll is shown, plus 2 when the roll sits beside. The
    // plain row goes from 1 to 2; the row built with rollBeside starts at 3, reaches 4 and returns
    // to 3.
    EXPECT_EQ (row->cardView (), 1);
    row->showRoll (true);
    writeUiState (R"({"rollBeside":true})");
    // A new row is needed because the saved flag is read at construction. It starts with empty
    // callbacks, hence the second recordAll(); calls is not cleared, so the final list spans both
    // rows.
    row = std::make_unique<StripComponent> (6);
    recordAll ();
    EXPECT_EQ (row->cardView (), 3);
    row->showRoll (true);
    row->showRoll (false);
    EXPECT_EQ (calls, (std::vector<std::string> { "view 3 2", "view 6 4", "view 6 3" }));
}

TEST_F (StripCallbackTest, PeakProvidersAreKeptOnlyWhenSomethingChanged)
{
    // Each provider answers its own number, so the kept one is known.
    const auto provider = [] (int n) -> kobu::ui::deck::PeakSource
    { return [n] (int, int, int, float*, float*, unsigned char*) { return n; }; };
    // Identifies the stored providers by calling them, since std::function objects cannot be
    // compared with each other. An empty provider counts as 0, which is why the real ones are
    // numbered from 1.
    const auto kept = [&]
    {
        const auto& a = row->peakProvider ();
        const auto& b = row->secondPeakProvider ();
        return std::pair<int, int> (a ? a (0, 0, 0, nullptr, nullptr, nullptr) : 0,
            b ? b (0, 0, 0, nullptr, nullptr, nullptr) : 0);
    };
    // Used for their addresses alone, as two distinct identities.
    int thing = 0, other = 0;
    struct Case
    {
        const char* what;
        int first, second; // 0: empty provider
        uint64_t key;
        const void* identity;
        std::pair<int, int> expected;
    };
    // Each entry is judged against the state left by the one before. Both providers are replaced
    // together when the key, the identity, or the set-or-empty state of either one differs. The
    // third entry matches in all of these, so provider 2 is dropped and 1 stays; the last differs
    // just in its first provider being empty, and yields 0 and 16.
    const std::vector<Case> cases {
        { "the first providers, even if empty", 0, 0, 0, nullptr, { 0, 0 } },
        { "one becomes set", 1, 0, 0, nullptr, { 1, 0 } },
        { "same kind, key and identity: dropped", 2, 0, 0, nullptr, { 1, 0 } },
        { "the second becomes set", 3, 4, 0, nullptr, { 3, 4 } },
        { "another key", 5, 6, 7, nullptr, { 5, 6 } },
        { "same again: dropped", 8, 9, 7, nullptr, { 5, 6 } },
        { "another identity", 10, 11, 7, &thing, { 10, 11 } },
        { "same again: dropped", 12, 13, 7, &thing, { 10, 11 } },
        { "identity changes", 14, 15, 7, &other, { 14, 15 } },
        { "first becomes empty", 0, 16, 7, &other, { 0, 16 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        row->setPeakSources (c.first ? provider (c.first) : nullptr, c.key, c.identity,
            c.second ? provider (c.second) : nullptr);
        EXPECT_EQ (kept (), c.expected);
        EXPECT_EQ (row->peakSourceKey (), c.key);
        EXPECT_EQ (row->peakSourceIdentity (), c.identity);
    }
}

TEST_F (StripCallbackTest, EveryPublicCallOnAnUnboundRowIsHarmless)
{
    // No player is ever bound here. Most calls pass simply by returning, with deliberately awkward
    // input: zero size, zero tempo, slice points outside 0..1 and out of order, empty lists, null
    // providers and a drag point outside the row.
    auto& r = *row;
    r.setSize (0, 0);
    r.resized ();
    r.setSize (700, 160);
    r.refresh ();
    r.refreshHeader ();
    r.tick ();
    r.setMasterBpm (0.0);
    r.setMirrored (true);
    r.setTakeOptions (false, false, true);
    r.setSample (nullptr, "", true);
    r.setSlices ({ 0.5f, -1.0f, 2.0f }, true);
    r.setKit ({});
    r.setSelected (true);
    r.showRoll (true);
    r.setPeakSources (nullptr, 0, nullptr, nullptr);
    r.setDropHint (true, "COPY PLAYER 2 HERE", r.dropDetailText ());
    EXPECT_EQ (r.dropDetailText (), juce::String::fromUTF8 ("sound, knobs, FX, notes"));
    r.fileDragMove ({ "/x/a.wav" }, -5, 9999);
    r.filesDropped ({ "/x/a.wav" }, 5, 5);
    r.fileDragExit ({});
    EXPECT_TRUE (r.getTooltip ().isEmpty ());
    const juce::DragAndDropTarget::SourceDetails details (juce::var ("kobu-favorite\nmine"), nullptr, {});
    EXPECT_TRUE (r.isInterestedInDragSource (details)) << "the main component decides what a favourite needs";
    r.itemDragEnter (details);
    r.itemDropped (details);
    const juce::DragAndDropTarget::SourceDetails card (
        kobu::ui::DragPayloads::makePlayerPayload (4, juce::Colours::red), nullptr, {});
    // A player card is refused without a bound player, while the favourite above is accepted. The
    // move, exit and drop calls still follow, so those handlers must cope with a payload the row
    // has turned down.
    EXPECT_FALSE (r.isInterestedInDragSource (card)) << "no player to copy onto";
    r.itemDragMove (card);
    r.itemDragExit (card);
    r.itemDropped (card);
    r.syncGrid ();
    r.syncRollFaders ();
    r.refreshRail ();
    r.refreshFilterFader ();
    r.loopChanged ();
    r.setSynthFaceOpen (false);
    r.mouseDown (kobu::test::mouseAt (r, { 10, 10 }, { 10, 10 }));
    r.mouseDrag (kobu::test::mouseAt (r, { 40, 10 }, { 10, 10 }));
    r.mouseMove (kobu::test::mouseAt (r, { 10, 10 }));
    r.mouseExit (kobu::test::mouseAt (r, { 10, 10 }));
    // The handle's callbacks are invoked directly, so the row must have installed them already at
    // construction, before any player exists.
    r.splitHandle ().onDrag (200);
    r.splitHandle ().onDoubleClick ();
    EXPECT_FALSE (r.splitHandle ().passThrough ({ 0, 0 }));
    (void)kobu::test::snapshot (r);
    r.setDropHint (false, {}, {});
    EXPECT_FALSE (r.isDropHintShown ());
}
} // namespace

namespace
{
// ---- owned children, the roll and the control row's forwards ---------------------

TEST_F (StripCallbackTest, EveryOwnedChildLivesAsLongAsTheRowAndTheRollOnlyWhileBound)
{
    // Runs before any player is bound: the owned children must exist and be attached from
    // construction on, unlike the roll, which is null until setPlayer gets a player.
    for (auto* child : row->ownedChildren ())
    {
        ASSERT_NE (child, nullptr);
        EXPECT_EQ (child->getParentComponent (), row.get ());
    }
    EXPECT_EQ (row->pianoRoll (), nullptr);
    row->setPlayer (&ps, 3);
    auto* first = row->pianoRoll ();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getParentComponent (), row.get ());
    EXPECT_EQ (row->controlRow ().player, &ps);
    // A local that dies before the fixture's row does. The test ends by binding nullptr, so the
    // row no longer points at it when TearDown runs.
    kobu::PlayerState other;
    row->setPlayer (&other, 11);
    ASSERT_NE (row->pianoRoll (), nullptr);
    EXPECT_EQ (row->controlRow ().player, &other);
    // Counting the roll children catches an old roll left in the tree beside its successor, which
    // pianoRoll() alone would not reveal.
    int rolls = 0;
    for (auto* child : row->getChildren ())
        rolls += dynamic_cast<kobu::ui::StripRoll*> (child) != nullptr ? 1 : 0;
    EXPECT_EQ (rolls, 1) << "the old roll is gone";
    row->setPlayer (nullptr, -1);
    EXPECT_EQ (row->pianoRoll (), nullptr);
    EXPECT_EQ (row->controlRow ().player, nullptr);
}

TEST_F (StripCallbackTest, TheControlRowAndTheRollReachTheRowsCallbacks)
{
    row->setPlayer (&ps, 3);
    auto& rw = *row;
    // This callback carries no slot, so -1 is recorded in its place. Comparing addresses shows
    // that the very component given by the control row arrives, not a copy or the row itself.
    rw.onShowTip = [this] (juce::Component& c, const juce::String& tip)
    { note ("tip", -1, (&c == row->controlRow ().stretchPill.get () ? "stretch " : "? ") + tip.toStdString ()); };
    rw.onControlsChanged = [this] (int s) { note ("changed", s, ""); };
    rw.onRecord = [this] (int s) { note ("record", s, ""); };
    rw.onSlicesChanged = [this] (int s) { note ("slices", s, ""); };
    rw.onModeChanged = [this] (int s, kobu::PlayMode from, kobu::PlayMode to)
    { note ("mode", s, std::to_string (from) + "," + std::to_string (to)); };
    rw.onKeysToggled = [this] (int s) { note ("keys", s, ""); };
    rw.onBeforeSynth = [this] (int s) { note ("beforeSynth", s, ""); };
    rw.onBeforeKit = [this] (int s) { note ("beforeKit", s, ""); };
    rw.onCrateStep = [this] (int s, int d) { note ("crate", s, std::to_string (d)); };
    rw.onTrackLoop = [this] (int s) { note ("trackLoop", s, ""); };
    rw.onTakeSettings = [this] (int s, bool c, bool l, bool o)
    { note ("take", s, std::to_string (c) + std::to_string (l) + std::to_string (o)); };
    rw.onNotesChanged = [this] (int s, const std::vector<kobu::Note>& n) { note ("notes", s, std::to_string (n.size ())); };
    rw.onNoteOn = [this] (int s, int pitch, float v) { note ("noteOn", s, std::to_string (pitch) + "," + juce::String (v, 2).toStdString ()); };
    rw.onNoteOff = [this] (int s) { note ("noteOff", s, ""); };

    auto& c = row->controlRow ();
    struct Case
    {
        const char* trigger;
        std::function<void ()> run;
        std::vector<std::string> expected;
    };
    // Control row handlers pass on the slot they are given, as "changed 5" shows on a row bound to
    // slot 3; the roll's handlers have no slot, so the row adds its own. The direct onModeChanged
    // call reports modes 4 and 2 without storing them, which is why choosing the synth pill later
    // still reports a change from 0 to 3, after the before, changed and slices calls.
    const std::vector<Case> cases {
        { "tip", [&] { c.onShowTip (*c.stretchPill, "hello"); }, { "tip -1 stretch hello" } },
        { "changed", [&] { c.onChanged (5); }, { "changed 5 " } },
        { "record", [&] { c.onRecord (3); }, { "record 3 " } },
        { "slices", [&] { c.onSlicesChanged (3); }, { "slices 3 " } },
        { "mode", [&] { c.onModeChanged (3, kobu::ModeKit, kobu::ModeSlice); }, { "mode 3 4,2" } },
        { "keys", [&] { c.onKeysToggled (3); }, { "keys 3 " } },
        { "before synth", [&] { c.onBeforeSynth (3); }, { "beforeSynth 3 " } },
        { "before kit", [&] { c.onBeforeKit (3); }, { "beforeKit 3 " } },
        { "crate", [&] { c.onCrateStep (3, -1); }, { "crate 3 -1" } },
        { "track loop", [&] { c.onTrackLoop (3); }, { "trackLoop 3 " } },
        { "take", [&] { c.onTakeSettings (3, true, false, true); }, { "take 3 101" } },
        { "record button", [&] { c.recordButton->onClick (); }, { "record 3 " } },
        { "crate arrow", [&] { c.crateStepper->onStep (1); }, { "crate 3 1" } },
        { "a mode pill", [&] { c.chooseMode (kobu::ModeSynth); },
            { "beforeSynth 3 ", "changed 3 ", "slices 3 ", "mode 3 0,3" } },
        { "roll notes", [&] { row->pianoRoll ()->onNotesChanged ({ kobu::Note {}, kobu::Note {} }); }, { "notes 3 2" } },
        { "roll audition", [&] { row->pianoRoll ()->onNoteOn (60, 0.8f); }, { "noteOn 3 60,0.80" } },
        { "roll audition ends", [&] { row->pianoRoll ()->onNoteOff (); }, { "noteOff 3 " } },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.trigger);
        calls.clear ();
        k.run ();
        EXPECT_EQ (calls, k.expected);
    }

    // A relayout asked by the control row lays the whole row out again.
    c.crateStepper->setBounds (0, 0, 1, 1);
    // The stepper has just been squeezed to one pixel, so a width of 45 or more can only come from
    // a fresh layout pass.
    c.onRelayout ();
    EXPECT_GE (c.crateStepper->getWidth (), 45);
}

TEST_F (StripCallbackTest, UnassignedRowCallbacksMakeTheControlRowDoNothing)
{
    row->setPlayer (&ps, 3);
    auto& c = row->controlRow ();
    c.onShowTip (*c.stretchPill, "tip");
    c.onChanged (3);
    c.onRecord (3);
    c.onSlicesChanged (3);
    c.onModeChanged (3, kobu::ModeLoop, kobu::ModeKit);
    c.onKeysToggled (3);
    c.onBeforeSynth (3);
    c.onBeforeKit (3);
    c.onCrateStep (3, 1);
    c.onTrackLoop (3);
    c.onTakeSettings (3, false, false, false);
    // Choosing a mode must still write the player state with no callbacks assigned; the listeners
    // are told about the change but do not carry it out.
    c.chooseMode (kobu::ModeKit);
    EXPECT_EQ (ps.mode.load (), (int) kobu::ModeKit);
    row->pianoRoll ()->onNotesChanged ({});
    row->pianoRoll ()->onNoteOn (60, 1.0f);
    row->pianoRoll ()->onNoteOff ();
}

TEST_F (StripCallbackTest, TheTakeOptionsLiveInTheControlRow)
{
    // The arguments are count-in, loop and overdub, in that order. No player is bound, so the
    // options and the tempo below have to be held by the control row itself.
    row->setTakeOptions (false, false, true);
    EXPECT_FALSE (row->takeCountIn ());
    EXPECT_FALSE (row->takeLoop ());
    EXPECT_TRUE (row->takeOverdub ());
    EXPECT_FALSE (row->controlRow ().countInPill->isActive ());
    row->setMasterBpm (131.0);
    EXPECT_DOUBLE_EQ (row->controlRow ().masterBpm, 131.0);
}

TEST_F (StripCallbackTest, TheHeaderTakesTheRoomiestLevelThatFits)
{
    row->setPlayer (&ps, 3);
    row->setSize (1400, 100);
    // Level 0 is the roomiest and higher numbers are tighter. At 1400 pixels the separate mode
    // pills fit; at 420 the level is at least 2 and the single mode selector stands in for them,
    // so the two are checked as opposites.
    EXPECT_EQ (row->headerLevelInUse (), 0);
    EXPECT_TRUE (row->controlRow ().loopPill->isVisible ());
    row->setSize (420, 100);
    EXPECT_GE (row->headerLevelInUse (), 2);
    EXPECT_TRUE (row->controlRow ().modeSelect->isVisible ());
    EXPECT_FALSE (row->controlRow ().loopPill->isVisible ());
}
} // namespace
