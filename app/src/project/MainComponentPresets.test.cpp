/*
 * Drives the sounds controller behind the main component and checks how a synth preset is saved,
 * loaded, stepped to and handed out as a first sound. A call goes in through main->sounds(), and
 * its effect is read back from the engine strip, the preset store, the master bar's note and
 * colour, and the log. Answers to the name and replace questions are queued in dialogs before the
 * call that asks, and what was asked is recorded there for checking afterwards. Players count from
 * 0 in calls and from 1 in log lines, so player 4 is logged as player 5.
 */
#include "shell/MainComponentTesting.h"

#include "kobu/synth/PlayerPreset.h"
#include "kobu/synth/PresetText.h"

namespace
{
using kobu::test::MainComponentFixture;

// A middle dot with two spaces on either side, decoded as UTF-8 because the bytes are not ASCII. A
// step note joins the preset's name and its place with it, so a note without it is not a step
// note.
const juce::String dot = juce::String::fromUTF8 ("  \xc2\xb7  ");

class PresetTest : public MainComponentFixture
{
protected:
    kobu::PlayerState& strip (int p) { return rig.engine.strip (p); }
    std::string patchName (int p) { return strip (p).synth.nameText(); }
    const juce::String& note() { return main->getMasterBar().noteText(); }
    juce::Colour colour() { return main->getMasterBar().shownNoteColour(); }

    /** A user preset of the factory sound's values under another name. */
    void saveUserPreset (const juce::String& name, const char* like = "ACID 303")
    {
        // The lookup result is used without a null check, so like must name a factory preset.
        auto preset = kobu::synth::readPresetText (kobu::synth::findFactoryPreset (like)->text);
        juce::String error;
        // A failed assertion returns from this helper alone; the calling test carries on.
        ASSERT_TRUE (main->sounds().getPresetStore().save (name, preset, error)) << error;
    }
};

// ---- saving ----------------------------------------------------------------------------

TEST_F (PresetTest, SaveOverTheUsersOwnPresetAsksNothingAndSaveAsAsksToReplace)
{
    saveUserPreset ("BASS ONE");
    ASSERT_TRUE (main->sounds().loadSynthPreset (0, "BASS ONE"));
    EXPECT_TRUE (logHas ("synth: player 1 preset BASS ONE (yours)"));

    // With false the player saves under its present name when that preset is the user's own; true
    // asks for a name whatever the sound is.
    main->sounds().saveSynthPreset (0, false);
    EXPECT_TRUE (dialogs.askedNames.empty());
    EXPECT_EQ (note(), "saved BASS ONE to your presets");
    EXPECT_EQ (colour(), theme::mint);
    EXPECT_TRUE (logHas ("synth: player 1 saved preset BASS ONE -> "
                         + main->sounds().getPresetStore().folder.getChildFile ("BASS ONE.kobusynth").getFullPathName()));

    // The number is the dialog's result: 1 accepts the typed name, 0 cancels, as a later test
    // does.
    dialogs.names.push_back ({ 1, "BASS ONE" });
    // Replace answers are button positions: 0 is Replace, 1 is Cancel.
    dialogs.replaces.push_back (1); // Cancel
    main->sounds().saveSynthPreset (0, true);
    ASSERT_EQ (dialogs.askedNames.size(), 1u);
    EXPECT_EQ (dialogs.askedNames[0].title, "Save preset");
    EXPECT_EQ (dialogs.askedNames[0].message, "A name for this sound, up to 12 letters or digits.");
    EXPECT_EQ (dialogs.askedNames[0].prefill, "BASS ONE");
    ASSERT_EQ (dialogs.askedReplaces.size(), 1u);
    EXPECT_EQ (dialogs.askedReplaces[0].title, "Replace BASS ONE?");
    EXPECT_EQ (dialogs.askedReplaces[0].message, "You already have a preset called BASS ONE.");

    // Replace writes the player's sound over it.
    strip (0).poly = true;
    // The typed name is upper-cased before it is compared, so this meets the existing BASS ONE and
    // the replace question comes up again.
    dialogs.names.push_back ({ 1, "bass one" });
    dialogs.replaces.push_back (0);
    main->sounds().saveSynthPreset (0, true);
    // The preset was first saved from ACID 303, which is monophonic, so reading poly back from the
    // store shows that the file was overwritten.
    EXPECT_TRUE (main->sounds().getPresetStore().load ("BASS ONE")->poly);
}

TEST_F (PresetTest, TheDialogOffersTheNextNameOfASoundThatIsNotTheUsers)
{
    struct Case
    {
        const char* sound;
        const char* prefill;
    };
    // A factory name cannot be reused, so the offer adds a number. TRANCE PLUCK already fills the
    // 12 characters allowed, and " 2" would make 14, so it is offered unchanged.
    for (const auto& c : { Case { "PAD", "PAD 2" }, Case { "INIT", "INIT 2" }, Case { "TRANCE PLUCK", "TRANCE PLUCK" } })
    {
        SCOPED_TRACE (c.sound);
        ASSERT_TRUE (main->sounds().loadSynthPreset (1, c.sound));
        // Even with false the dialog opens, since none of these sounds is the user's own.
        main->sounds().saveSynthPreset (1, false);
        ASSERT_FALSE (dialogs.askedNames.empty());
        EXPECT_EQ (dialogs.askedNames.back().prefill, c.prefill);
    }

    // A player that is not SYNTH saves nothing.
    const auto asked = dialogs.askedNames.size();
    strip (2).mode = kobu::ModeLoop;
    main->sounds().saveSynthPreset (2, true);
    main->sounds().saveSynthPreset (8, true); // beyond the shown screen's columns
    // The loop above has already left questions in the list, so the count is compared instead of
    // testing for empty.
    EXPECT_EQ (dialogs.askedNames.size(), asked);
}

TEST_F (PresetTest, TypedNamesAreCleanedAndRefusedNamesSaveNothing)
{
    ASSERT_TRUE (main->sounds().loadSynthPreset (0, "PAD"));
    dialogs.names.push_back ({ 1, "my pad!!" });
    main->sounds().saveSynthPreset (0, false);
    // Cleaning upper-cases the letters and drops the exclamation marks: "my pad!!" becomes MY PAD.
    EXPECT_EQ (note(), "saved MY PAD to your presets");
    EXPECT_EQ (patchName (0), "MY PAD");
    EXPECT_TRUE (main->sounds().synthChosenOf (0));
    const auto asked = dialogs.askedNames.size();
    // The save above renamed the patch to MY PAD, now one of the user's presets, so this one needs
    // no question.
    main->sounds().saveSynthPreset (0, false);
    EXPECT_EQ (dialogs.askedNames.size(), asked) << "the renamed patch saves without asking";

    struct Case
    {
        const char* typed;
        const char* note;
    };
    // Names are judged after cleaning: "reese" becomes the factory name REESE, while spaces and
    // "?!" both come down to nothing and get the same note.
    for (const auto& c : { Case { "reese", "REESE is a factory preset; choose another name" },
                           Case { "   ", "no name, so nothing was saved" }, Case { "?!", "no name, so nothing was saved" } })
    {
        SCOPED_TRACE (c.typed);
        dialogs.names.push_back ({ 1, c.typed });
        main->sounds().saveSynthPreset (0, true);
        EXPECT_EQ (note(), c.note);
        EXPECT_EQ (colour(), theme::amber);
    }
    // The result 0 means cancel, even though a usable name was typed.
    dialogs.names.push_back ({ 0, "CANCELLED" });
    main->sounds().saveSynthPreset (0, true);
    EXPECT_FALSE (main->sounds().getPresetStore().names.contains ("CANCELLED"));
    EXPECT_EQ (main->sounds().getPresetStore().names, juce::StringArray ("MY PAD"));
}

TEST_F (PresetTest, AStoreThatCannotWriteReportsItsReasonInRed)
{
    main->sounds().getPresetStore().folder.deleteRecursively();
    // A plain file now sits at the folder's path, so creating the folder fails.
    main->sounds().getPresetStore().folder.replaceWithText ("a file where the folder should be");
    EXPECT_FALSE (main->sounds().storeSynthPreset (0, "NEW ONE"));
    EXPECT_TRUE (note().startsWith ("preset not saved: could not create "));
    EXPECT_EQ (colour(), theme::red);
    // The patch takes its new name only when the write succeeds, so after a failure it is still
    // INIT.
    EXPECT_EQ (patchName (0), "INIT");
    EXPECT_FALSE (main->sounds().storeSynthPreset (24, "NEW ONE"));
}

// ---- loading ----------------------------------------------------------------------------

TEST_F (PresetTest, AnUnknownNameLeavesThePlayerAsItWas)
{
    // Loading matches names exactly, unlike typed names when saving: "pad" does not find PAD.
    EXPECT_FALSE (main->sounds().loadSynthPreset (3, "pad"));
    EXPECT_EQ (note(), "no preset called pad");
    EXPECT_EQ (colour(), theme::amber);
    EXPECT_EQ (strip (3).mode.load(), kobu::ModeLoop);
    EXPECT_EQ (patchName (3), "INIT");
    EXPECT_FALSE (main->sounds().synthChosenOf (3));
    // PAD does exist, so it is the player number that is refused here.
    EXPECT_FALSE (main->sounds().loadSynthPreset (24, "PAD"));
}

TEST_F (PresetTest, APresetSnapsOntoAPlayerThatWasNotSynthAndGlidesOntoASynthPlayer)
{
    auto& ps = strip (4);
    ASSERT_TRUE (main->sounds().loadSynthPreset (4, "ACID 303"));
    EXPECT_EQ (ps.mode.load(), kobu::ModeSynth);
    EXPECT_EQ (patchName (4), "ACID 303");
    EXPECT_TRUE (logHas ("synth: player 5 preset ACID 303 (factory)"));
    // The test stands in for the audio thread and takes the pending snap. This has to come before
    // the loop below, which expects every current value to equal its target.
    EXPECT_TRUE (ps.synth.adoptSnapOnAudioThread()) << "a LOOP player starts on the preset's values";
    for (int k = 0; k < kobu::synth::kParamCount; ++k)
        ASSERT_EQ (ps.synth.values[k].current, ps.synth.values[k].value.load()) << k;

    // The first load left the player in SYNTH mode, so this one asks for no snap.
    ASSERT_TRUE (main->sounds().loadSynthPreset (4, "PAD"));
    EXPECT_FALSE (ps.synth.adoptSnapOnAudioThread()) << "a SYNTH player glides";
}

TEST_F (PresetTest, AMonophonicPresetOntoAPolyphonicPlayerReleasesItsVoices)
{
    auto& ps = strip (5);
    ASSERT_TRUE (main->sounds().loadSynthPreset (5, "PAD"));
    ps.poly = true;
    // Held notes are bits spread over several words; two words are filled so that clearing just
    // the first would be noticed.
    ps.heldNotes[0] = 0x0F;
    ps.heldNotes[1] = 0x01;
    const int version = ps.heldNotesVersion.load();
    // The test means nothing unless ACID 303 is monophonic, so that is checked first.
    ASSERT_FALSE (kobu::synth::readPresetText (kobu::synth::findFactoryPreset ("ACID 303")->text).poly);
    ASSERT_TRUE (main->sounds().loadSynthPreset (5, "ACID 303"));
    EXPECT_EQ (ps.heldNotes[0].load(), 0u);
    EXPECT_EQ (ps.heldNotes[1].load(), 0u);
    // The version goes up once for the whole release, not once per cleared word.
    EXPECT_EQ (ps.heldNotesVersion.load(), version + 1);
    EXPECT_FALSE (ps.poly.load());

    // Mono onto mono forgets nothing.
    ps.heldNotes[0] = 0x0F;
    ASSERT_TRUE (main->sounds().loadSynthPreset (5, "REESE"));
    EXPECT_EQ (ps.heldNotes[0].load(), 0x0Fu);
    EXPECT_EQ (ps.heldNotesVersion.load(), version + 1);
}

// ---- stepping ----------------------------------------------------------------------------

TEST_F (PresetTest, StepsWalkTheFactoryListAndWrap)
{
    struct Case
    {
        const char* from;
        int delta;
        const char* to;
        const char* place;
    };
    // The list has 13 entries and wraps at both ends: from INIT, a step of 2 lands on 808, "3 of
    // 13". A name that is not in the list enters at the first entry going forward and at the last
    // going back.
    for (const auto& c : { Case { "ODD ONE", 1, "INIT", "1 of 13" }, Case { "ODD ONE", -1, "SQUARE LEAD", "13 of 13" },
                           Case { "SQUARE LEAD", 1, "INIT", "1 of 13" }, Case { "INIT", -1, "SQUARE LEAD", "13 of 13" },
                           Case { "INIT", 2, "808", "3 of 13" } })
    {
        SCOPED_TRACE (juce::String (c.from) + " " + juce::String (c.delta));
        // Only the name is set, because stepping finds its place by name and not by the patch's
        // values.
        strip (6).synth.setNameText (c.from);
        main->sounds().stepSynthPreset (6, c.delta);
        EXPECT_EQ (patchName (6), c.to);
        EXPECT_EQ (note(), c.to + dot + c.place);
        EXPECT_EQ (colour(), theme::mint);
    }
}

TEST_F (PresetTest, StepsGoThroughTheUsersPresetsFirst)
{
    saveUserPreset ("A");
    saveUserPreset ("B");
    strip (7).synth.setNameText ("B");
    main->sounds().stepSynthPreset (7, 1);
    // A and B take places 1 and 2, which moves the 13 factory presets to 3 through 15. One step on
    // from B is therefore INIT at 3, and one back from A wraps to 15.
    EXPECT_EQ (note(), "INIT" + dot + "3 of 15");
    strip (7).synth.setNameText ("A");
    main->sounds().stepSynthPreset (7, -1);
    EXPECT_EQ (note(), "SQUARE LEAD" + dot + "15 of 15");
    EXPECT_TRUE (logHas ("synth: player 8 preset SQUARE LEAD (factory)"));

    // A preset whose file went bad fails to load: no step note.
    main->sounds().getPresetStore().folder.getChildFile ("BAD.kobusynth").replaceWithText ("not a preset");
    // BAD follows B in the list, so a single step lands on the unreadable file.
    strip (7).synth.setNameText ("B");
    main->sounds().stepSynthPreset (7, 1);
    EXPECT_FALSE (note().contains (dot));
}

// ---- first sound ---------------------------------------------------------------------------

TEST_F (PresetTest, TheFirstSoundFollowsTheInstrument)
{
    struct Case
    {
        int instrument;
        int family;
        const char* sound;
    };
    // A known instrument decides by itself: 8 and 9 share family 3 yet get different sounds. The
    // family counts when the instrument is -1, and an unknown family such as 99 gives PAD.
    // Instrument 18, past the table, gives TRANCE PLUCK even in family 0, which alone would give
    // 808.
    const Case cases[] = { { 0, 0, "808" },           { 1, 0, "808" },           { 2, 1, "TRANCE PLUCK" },
                           { 3, 1, "TRANCE PLUCK" },  { 4, 1, "TRANCE PLUCK" },  { 5, 2, "TRANCE PLUCK" },
                           { 6, 2, "TRANCE PLUCK" },  { 7, 2, "TRANCE PLUCK" },  { 8, 3, "TRANCE PLUCK" },
                           { 9, 3, "808" },           { 10, 4, "808" },          { 11, 4, "ACID 303" },
                           { 12, 5, "TRANCE PLUCK" }, { 13, 5, "POLY STAB" },    { 14, 6, "SUPERSAW" },
                           { 15, 6, "TRANCE PLUCK" }, { 16, 7, "PAD" },          { 17, 7, "RISER" },
                           { -1, 4, "ACID 303" },     { -1, 0, "808" },          { -1, 7, "PAD" },
                           { -1, 99, "PAD" },         { 18, 0, "TRANCE PLUCK" } };
    for (const auto& c : cases)
        EXPECT_STREQ (kobu::ui::SoundsController::firstSoundPreset (c.instrument, c.family).name, c.sound)
            << c.instrument << " in " << c.family;
}

TEST_F (PresetTest, OnlyAnInitPlayerWithNoSoundChosenGetsAFirstSound)
{
    // Family 4 with no instrument, which the table above maps to ACID 303.
    main->players().setShelfForTests (0, 4, -1);
    strip (0).poly = true; // polyphony alone still counts as INIT
    ASSERT_TRUE (kobu::ui::SoundsController::isInitPatch (strip (0)));
    main->sounds().giveFirstSynthSound (0);
    EXPECT_EQ (patchName (0), "ACID 303");
    EXPECT_TRUE (main->sounds().synthChosenOf (0));
    EXPECT_TRUE (logHas ("synth: player 1 first sound ACID 303"));

    // Chosen once: back to INIT, it gets nothing new.
    kobu::synth::applyPreset (strip (0), kobu::synth::makeInitPreset(), true, true);
    // The patch is INIT again, but the player is still marked as having a sound chosen, and that
    // mark alone stops a second gift.
    main->sounds().giveFirstSynthSound (0);
    EXPECT_EQ (patchName (0), "INIT");

    // A patch that is not INIT is kept.
    main->players().setShelfForTests (1, 7, 17);
    // One value moves while the name stays INIT, which shows that isInitPatch goes by values and
    // not by name.
    strip (1).synth.values[3].value = strip (1).synth.values[3].value.load() + 0.25f;
    EXPECT_FALSE (kobu::ui::SoundsController::isInitPatch (strip (1)));
    main->sounds().giveFirstSynthSound (1);
    // Instrument 17 would have brought RISER, so the name INIT shows that nothing was loaded.
    EXPECT_EQ (patchName (1), "INIT");
    EXPECT_FALSE (main->sounds().synthChosenOf (1));
}
} // namespace
