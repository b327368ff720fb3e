// A strip's sample in the library: the row a strip finds, a typed tempo kept
// as the user's, the metadata editor's answer and the store behind both, on
// a main component whose library lives in the test's own data folder.

#include "ai/KeyStore.h"
#include "aipanel/AiPanel.h"
#include "aipanel/SampleMetaEditor.h"
#include "shell/MainComponentTesting.h"
#include "settings/SettingsWindow.h"
#include "master/MasterBar.h"

#include "kobu/AppData.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
using kobu::library::SampleTags;
using kobu::library::TagSource;
using kobu::ui::SampleMetaEditor;

constexpr juce::uint32 kMint = 0xff5ae3ae;
constexpr juce::uint32 kRed = 0xffed5a6d;

template <typename T> kobu::library::TagValue<T> tag (T value, TagSource source, float confidence = 0.8f)
{
    kobu::library::TagValue<T> t;
    t.value = value;
    t.source = source;
    t.confidence = confidence;
    return t;
}

/** The "Sample metadata" dialogs on the desktop, by their editors. */
std::vector<SampleMetaEditor*> openEditors ()
{
    std::vector<SampleMetaEditor*> out;
    auto& desktop = juce::Desktop::getInstance ();
    for (int i = 0; i < desktop.getNumComponents (); ++i)
        if (auto* d = dynamic_cast<juce::DialogWindow*> (desktop.getComponent (i)); d != nullptr)
            if (auto* e = dynamic_cast<SampleMetaEditor*> (d->getContentComponent ()))
                out.push_back (e);
    return out;
}

class SampleTagsTest : public kobu::test::MainComponentFixture
{
protected:
    void SetUp () override
    {
        MainComponentFixture::SetUp ();
        // The AI panel's settings page reads the key store when it is made.
        kobu::ai::setVaultForTests ([] (const juce::String&, const juce::String&) { return true; },
            [] (const juce::String&) { return juce::String (); });
        tagsFile ().deleteFile ();
    }

    void TearDown () override
    {
        for (auto* e : openEditors ())
            e->close ();
        settle (50);
        main.reset ();
        kobu::ai::setVaultForTests ({}, {});
        MainComponentFixture::TearDown ();
    }

    /** Loads a short sound named `name` onto strip row `slot` and gives the
        library a row for it, changed by `edit`. Returns the row's path. */
    std::string loadTagged (
        int slot, const juce::String& name, const std::function<void (SampleTags&)>& edit = {})
    {
        const auto file = wav (name);
        main->players().loadStrip (slot, file.getFullPathName (), false);
        EXPECT_EQ (main->players().pathOf (main->shownScreen () * 8 + slot), file.getFullPathName ());
        SampleTags row;
        row.path = file.getFullPathName ().toStdString ();
        row.bpm = tag (120, TagSource::filename);
        if (edit)
            edit (row);
        main->getLibrary().put (std::vector<SampleTags> { row });
        return row.path;
    }

    const SampleTags& stored (const std::string& path)
    {
        const auto* row = main->getLibrary ().find (path);
        EXPECT_NE (row, nullptr) << path;
        static const SampleTags none;
        return row != nullptr ? *row : none;
    }

    juce::File tagsFile () const { return juce::File (main->getLibrary ().tagsFile ()); }

    /** Makes tags.csv impossible to write: the file it is written through is a folder with content. */
    void blockTheTagsFile ()
    {
        auto writing = juce::File (tagsFile ().getFullPathName () + ".writing");
        writing.createDirectory ();
        writing.getChildFile ("keep").replaceWithText ("x");
    }

    kobu::ui::MasterBar& bar () { return main->getMasterBar (); }
    kobu::ui::NumField& bpmField (int slot) { return *main->stripRow (slot).controlRow ().bpmField; }

    /** The one editor open now; null (and a failure) otherwise. */
    SampleMetaEditor* theEditor ()
    {
        const auto editors = openEditors ();
        EXPECT_EQ (editors.size (), 1u);
        return editors.size () == 1 ? editors[0] : nullptr;
    }

    void doubleClick (juce::Component& c)
    {
        c.mouseDoubleClick (kobu::test::mouseAt (c, c.getLocalBounds ().getCentre ()));
    }
};

TEST_F (SampleTagsTest, AStripFindsTheRowOfItsExactPath)
{
    // A backslash is part of a file name here: the row named with it is the
    // strip's, one with a forward slash in its place is another file's.
    const auto path = loadTagged (3, "Loops\\kick.wav");
    auto other = stored (path);
    other.path = sounds.getChildFile ("Loops").getChildFile ("kick.wav").getFullPathName ().toStdString ();
    other.bpm = tag (90, TagSource::ai);
    main->getLibrary().put (std::vector<SampleTags> { other });

    const auto* row = main->players().stripLibraryRow (3);
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (row->path, path);
    EXPECT_EQ (row->bpm.value, 120);

    main->setScreen (2);
    loadTagged (7, "last.wav");
    ASSERT_NE (main->players().stripLibraryRow (7), nullptr) << "the last player, 24";
    EXPECT_EQ (main->players().stripLibraryRow (3), nullptr) << "player 20 holds nothing";
}

TEST_F (SampleTagsTest, WithoutALibraryRowNothingHappens)
{
    loadTagged (0, "known.wav");
    main->players().loadStrip (1, wav ("unknown.wav").getFullPathName (), false);
    const auto notesBefore = bar ().noteChanges ();

    struct Case
    {
        int slot;
        const char* why;
    };
    for (const auto& c : { Case { -1, "a row before the first" }, Case { 8, "a row after the last" },
             Case { 2, "an empty strip" }, Case { 1, "a sample the library lacks" } })
    {
        SCOPED_TRACE (c.why);
        EXPECT_EQ (main->players().stripLibraryRow (c.slot), nullptr);
        EXPECT_FALSE (main->players().saveSampleBpm (c.slot, 128));
        main->players().editSampleMeta (c.slot, "techno");
        main->players().editSampleMeta (c.slot, {});
        EXPECT_TRUE (openEditors ().empty ());
    }
    EXPECT_FALSE (tagsFile ().exists ()) << "nothing was written";
    EXPECT_EQ (bar ().noteChanges (), notesBefore);
    EXPECT_EQ (main->getLibrary ().size (), 1u);
}

TEST_F (SampleTagsTest, ATypedTempoIsStoredAsTheUsersWithinFortyToThreeHundred)
{
    const auto path = loadTagged (2, "loop.wav");
    struct Case
    {
        int bpm;
        bool stored;
    };
    for (const auto& c : { Case { 39, false }, Case { 301, false }, Case { 40, true }, Case { 300, true },
             Case { 128, true } })
    {
        SCOPED_TRACE (c.bpm);
        tagsFile ().deleteFile ();
        const auto before = stored (path).bpm;
        EXPECT_EQ (main->players().saveSampleBpm (2, c.bpm), c.stored);
        EXPECT_EQ (tagsFile ().existsAsFile (), c.stored);
        if (!c.stored)
        {
            EXPECT_EQ (stored (path).bpm, before);
            continue;
        }
        EXPECT_EQ (stored (path).bpm, tag (c.bpm, TagSource::user, 1.0f));
        EXPECT_EQ (bar ().noteText (), "saved " + juce::String (c.bpm) + " BPM for loop.wav");
        EXPECT_EQ (bar ().shownNoteColour ().getARGB (), kMint);
        const auto reread = kobu::ui::TagLibrary::fromCsv (tagsFile ().loadFileAsString ().toStdString ());
        ASSERT_NE (reread.find (path), nullptr);
        EXPECT_EQ (reread.find (path)->bpm.value, c.bpm) << "the file holds the tempo";
    }
}

TEST_F (SampleTagsTest, AFileThatCannotBeWrittenSaysSoAndTheRowStaysInMemory)
{
    const auto path = loadTagged (4, "loop.wav");
    blockTheTagsFile ();
    EXPECT_FALSE (main->players().saveSampleBpm (4, 128));
    EXPECT_EQ (bar ().noteText (), "could not write tags.csv");
    EXPECT_EQ (bar ().shownNoteColour ().getARGB (), kRed);
    EXPECT_EQ (stored (path).bpm, tag (128, TagSource::user, 1.0f));
    EXPECT_FALSE (tagsFile ().exists ());
}

TEST_F (SampleTagsTest, TheUsersTempoSurvivesALaterTagging)
{
    const auto path = loadTagged (0, "loop.wav");
    ASSERT_TRUE (main->players().saveSampleBpm (0, 128));
    for (const auto source : { TagSource::filename, TagSource::ai, TagSource::audio })
    {
        SCOPED_TRACE ((int)source);
        auto again = stored (path);
        again.bpm = tag (90, source, 0.95f);
        main->getLibrary().put (std::vector<SampleTags> { again });
        EXPECT_EQ (stored (path).bpm, tag (128, TagSource::user, 1.0f));
    }
}

TEST_F (SampleTagsTest, StoringKeepsTheUsersTagsAndReloadsTheAiPanel)
{
    const auto path = loadTagged (1, "loop.wav",
        [] (SampleTags& row) { row.genre = tag<std::string> ("techno", TagSource::user, 1.0f); });
    auto edited = stored (path);
    edited.genre = tag<std::string> ("house", TagSource::ai);
    edited.bpm = tag (97, TagSource::ai);

    // Without the settings window there is no panel to reload.
    ASSERT_TRUE (main->players().storeTags (edited, "stored"));
    EXPECT_EQ (stored (path).genre, tag<std::string> ("techno", TagSource::user, 1.0f))
        << "a user tag keeps its value against another source";
    EXPECT_EQ (stored (path).bpm.value, 97);

    main->ensureSettings ();
    auto& panel = *main->getSettingsWindow ()->aiPanel;
    auto shownTempo = [&]
    {
        for (const auto& row : panel.shownRowsNow ())
            if (row.path == path)
                return row.bpm.value.value_or (-1);
        return -2;
    };
    edited.bpm = tag (101, TagSource::ai);
    ASSERT_TRUE (main->players().storeTags (edited, "stored"));
    EXPECT_EQ (shownTempo (), 101);

    blockTheTagsFile ();
    edited.bpm = tag (103, TagSource::ai);
    EXPECT_FALSE (main->players().storeTags (edited, "stored"));
    EXPECT_EQ (shownTempo (), 103) << "the panel reloads when the file was not written too";
}

TEST_F (SampleTagsTest, TheFileIsReplacedWholeAndEverySaveWritesIt)
{
    const auto path = loadTagged (0, "loop.wav");
    ASSERT_TRUE (main->players().saveSampleBpm (0, 100));

    // A second name for the old file: a write in place would change it too.
    const auto old = tagsFile ().getSiblingFile ("old.csv");
    std::filesystem::create_hard_link (
        tagsFile ().getFullPathName ().toStdString (), old.getFullPathName ().toStdString ());
    const auto oldText = old.loadFileAsString ();
    ASSERT_TRUE (oldText.contains (","));

    auto row = stored (path);
    row.bpm = tag (128, TagSource::user, 1.0f);
    ASSERT_TRUE (main->players().storeTags (row, "saved it"));
    EXPECT_EQ (old.loadFileAsString (), oldText) << "the old file was replaced, not overwritten";
    EXPECT_NE (tagsFile ().loadFileAsString (), oldText);
    EXPECT_FALSE (juce::File (tagsFile ().getFullPathName () + ".writing").exists ());

    const auto changes = bar ().noteChanges ();
    tagsFile ().deleteFile ();
    ASSERT_TRUE (main->players().storeTags (row, "saved it"));
    EXPECT_TRUE (tagsFile ().existsAsFile ()) << "the same row saved again writes the file again";
    EXPECT_EQ (bar ().noteText (), "saved it");
    EXPECT_EQ (bar ().noteChanges (), changes) << "the note was the same";
}

TEST_F (SampleTagsTest, ATempoSavedInTheEditorIsTheFieldsDoubleClickValue)
{
    const auto path = loadTagged (5, "loop.wav");
    // A loop's tempo field follows the player's own tempo, not the master's.
    rig.engine.strip (5).mode.store (kobu::ModeLoop);
    main->stripRow (5).refresh ();
    auto& field = bpmField (5);
    const float shown = field.value;

    main->players().editSampleMeta (5, {});
    auto* editor = theEditor ();
    ASSERT_NE (editor, nullptr);
    editor->setBpmText ("128");
    ASSERT_TRUE (editor->save ());

    EXPECT_EQ (stored (path).bpm, tag (128, TagSource::user, 1.0f));
    EXPECT_EQ (bar ().noteText (), "saved tags for loop.wav");
    EXPECT_EQ (bar ().shownNoteColour ().getARGB (), kMint);
    EXPECT_EQ (field.value, shown) << "the field shows what it showed";
    EXPECT_TRUE (field.hasDefault);

    doubleClick (field);
    EXPECT_FLOAT_EQ (field.value, 128.0f);
    EXPECT_FLOAT_EQ (rig.engine.strip (5).sampleBpm.value.load (), 128.0f)
        << "the player plays at the saved tempo";
    EXPECT_TRUE (kobu::test::dispatchUntil ([] { return openEditors ().empty (); })) << "the editor closed";
}

TEST_F (SampleTagsTest, ARowWithoutATempoLeavesTheFieldAlone)
{
    const auto path = loadTagged (5, "loop.wav", [] (SampleTags& row) { row.bpm = {}; });
    main->players().editSampleMeta (5, {});
    auto* editor = theEditor ();
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (editor->save ());
    EXPECT_FALSE (stored (path).bpm.value.has_value ());
    EXPECT_TRUE (tagsFile ().existsAsFile ()) << "the row was stored";
    EXPECT_FALSE (bpmField (5).hasDefault);
}

TEST_F (SampleTagsTest, AfterAScreenSwitchTheRowIsStoredAndNoFieldTouched)
{
    const auto path = loadTagged (2, "loop.wav");
    main->players().editSampleMeta (2, {});
    auto* editor = theEditor ();
    ASSERT_NE (editor, nullptr);
    main->setScreen (1);
    editor->setBpmText ("128");
    ASSERT_TRUE (editor->save ());
    EXPECT_EQ (stored (path).bpm.value, 128);
    EXPECT_FALSE (bpmField (2).hasDefault) << "row 3 shows player 11 now";
    main->setScreen (0);
    EXPECT_FALSE (bpmField (2).hasDefault);
}

TEST_F (SampleTagsTest, AnAnswerAfterTheMainComponentIsGoneIsDropped)
{
    loadTagged (0, "loop.wav");
    main->players().editSampleMeta (0, {});
    juce::Component::SafePointer<SampleMetaEditor> editor (theEditor ());
    ASSERT_NE (editor.getComponent (), nullptr);
    main.reset ();
    editor->setBpmText ("128");
    EXPECT_TRUE (editor->save ());
    EXPECT_FALSE (juce::File (kobu::appDataFolder ().getChildFile ("tags.csv")).exists ());
}

TEST_F (SampleTagsTest, AGenreWordIsChosenExactlyAndSavedAtOnce)
{
    struct Case
    {
        const char* word;
        std::optional<std::string> genre;
    };
    for (const auto& c : { Case { "techno", "techno" }, Case { "Techno", std::nullopt } })
    {
        SCOPED_TRACE (c.word);
        const auto path = loadTagged (6, juce::String (c.word) + ".wav",
            [] (SampleTags& row) { row.genre = tag<std::string> ("house", TagSource::ai); });
        tagsFile ().deleteFile ();
        main->players().editSampleMeta (6, c.word);
        EXPECT_EQ (stored (path).genre.value, c.genre);
        EXPECT_EQ (stored (path).genre.source, TagSource::user);
        EXPECT_EQ (stored (path).bpm, tag (120, TagSource::filename)) << "the other fields as they were";
        EXPECT_TRUE (tagsFile ().existsAsFile ());
        EXPECT_EQ (bar ().noteText (), "saved tags for " + juce::String (c.word) + ".wav");
        EXPECT_TRUE (kobu::test::dispatchUntil ([] { return openEditors ().empty (); }))
            << "saved without more input";
    }
}
} // namespace

namespace
{
// The strip's gear menu reaches the library through the main component.
TEST_F (SampleTagsTest, TheGearMenuSavesTheTempoAndOpensTheEditor)
{
    const auto path = loadTagged (2, "loop.wav");
    auto& state = rig.engine.strip (2);
    state.mode.store (kobu::ModeLoop);
    state.sampleBpm.value.store (128.0f);
    auto& row = main->stripRow (2);
    row.refresh ();
    ASSERT_EQ (row.sampleBpmForMeta (), 128);

    row.gearMenuResult (7);
    EXPECT_EQ (stored (path).bpm, tag (128, TagSource::user, 1.0f));
    EXPECT_EQ (bar ().noteText (), "saved 128 BPM for loop.wav");
    state.sampleBpm.value.store (100.0f);
    row.refresh ();
    doubleClick (bpmField (2));
    EXPECT_FLOAT_EQ (bpmField (2).value, 128.0f) << "a double-click goes back to the stored tempo";

    row.gearMenuResult (8);
    auto* editor = theEditor ();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->bpmField ().getText (), "128");
}
} // namespace
