#include "shell/MainComponentTesting.h"

#include "project/ProjectFile.h"

#include "kobu/SampleLoader.h"

namespace
{
using kobu::test::MainComponentFixture;

class ApplyTest : public MainComponentFixture
{
protected:
    kobu::PlayerState& strip (int p) { return rig.engine.strip (p); }

    /** Empties the player's sample ring as the audio thread would. */
    int drainSamples (int p)
    {
        int n = 0;
        for (std::shared_ptr<const kobu::SampleData> s; strip (p).sampleRing.pop (s);)
            ++n;
        return n;
    }
};

TEST_F (ApplyTest, AMissingFileKeepsItsPathAndIsSavedBackWhileTheOthersLoad)
{
    auto session = main->project().captureSession ();
    const auto kick = wav ("kick.wav");
    const auto snare = wav ("snare.wav", 4800);
    session.players[0].samplePath = snare.getFullPathName ().toStdString ();
    session.players[2].samplePath = kick.getFullPathName ().toStdString ();
    session.players[5].samplePath = sounds.getFullPathName ().toStdString (); // a folder
    ASSERT_TRUE (kick.deleteFile ());

    main->project().applySession (session, {});

    EXPECT_EQ (main->players().nameOf (2), "missing: kick.wav");
    EXPECT_EQ (main->players().pathOf (2), kick.getFullPathName ());
    EXPECT_TRUE (main->players().sampleMissingOf (2));
    EXPECT_EQ (main->players().sampleOf (2), nullptr);
    EXPECT_EQ (main->players().nameOf (5), "missing: sounds");
    EXPECT_EQ (drainSamples (2), 0);

    ASSERT_NE (main->players().sampleOf (0), nullptr);
    EXPECT_EQ (main->players().nameOf (0), "snare");
    EXPECT_FALSE (main->players().sampleMissingOf (0));
    EXPECT_EQ (drainSamples (0), 1);
    EXPECT_EQ (main->players().nameOf (1), "");

    // A save (or an autosave) still names the file that is offline today.
    const auto saved = main->project().captureSession ();
    EXPECT_EQ (saved.players[2].samplePath, kick.getFullPathName ().toStdString ());
    EXPECT_EQ (saved.players[0].samplePath, snare.getFullPathName ().toStdString ());
    const auto text = main->project().currentSessionJson ();
    EXPECT_NE (text.find ("kick.wav"), std::string::npos);
}

TEST_F (ApplyTest, ASampleThatFindsItsRingFullArrivesOnALaterTick)
{
    const auto old = kobu::loadSampleData (wav ("old.wav").getFullPathName ());
    ASSERT_NE (old, nullptr);
    int queued = 0;
    while (strip (3).sampleRing.push (old))
        ++queued;
    auto session = main->project().captureSession ();
    const auto fresh = wav ("fresh.wav", 960);
    session.players[3].samplePath = fresh.getFullPathName ().toStdString ();

    main->project().applySession (session, {});
    EXPECT_TRUE (main->players().sampleWaiting (3));
    main->players().retryPendingLoads (); // still full: keeps waiting
    EXPECT_TRUE (main->players().sampleWaiting (3));

    EXPECT_EQ (drainSamples (3), queued); // the audio thread takes the old ones
    main->players().retryPendingLoads ();
    EXPECT_FALSE (main->players().sampleWaiting (3));
    std::shared_ptr<const kobu::SampleData> arrived;
    ASSERT_TRUE (strip (3).sampleRing.pop (arrived));
    EXPECT_EQ (arrived, main->players().sampleOf (3));
    EXPECT_EQ (arrived->frames, 960);
}

TEST_F (ApplyTest, TheKeyAndTheWrittenRootComeFromTheProject)
{
    struct Case
    {
        int root, mode, writtenRoot, wantWritten;
        const char* scale;
    };
    for (const auto& c :
        { Case { 9, 1, -1, 9, "major" }, Case { 2, 0, 7, 7, "minor" }, Case { 4, 9, -3, 4, "mixolydian" } })
    {
        auto session = main->project().captureSession ();
        session.root = c.root;
        session.mode = c.mode;
        session.writtenRoot = c.writtenRoot;
        main->project().applySession (session, {});
        EXPECT_EQ (main->getMasterBar ().key (), c.root);
        EXPECT_EQ (main->getMasterBar ().scaleName (), c.scale);
        const auto back = main->project().captureSession ();
        EXPECT_EQ (back.writtenRoot, c.wantWritten) << c.root;
        EXPECT_EQ (back.root, c.root);
    }
}

TEST_F (ApplyTest, AStripsOwnFieldsSurviveApplyAndCapture)
{
    auto session = main->project().captureSession ();
    auto& p = session.players[7];
    p.notes = { { 0.0, 0.5, 60, 0.9f }, { 1.0, 0.25, 64, 0.7f } };
    p.fill = { { 2.0, 0.25, 67, 0.5f } };
    p.sliceManual = { 0.1f, 0.4f };
    p.loopSeat = -3;
    p.loopSeatApplied = 2;
    p.family = 12;
    p.instrument = 40;
    session.players[8].family = -4;
    session.players[8].instrument = 11;

    main->project().applySession (session, {});
    const auto back = main->project().captureSession ();
    EXPECT_EQ (back.players[7].notes.size (), 2u);
    EXPECT_EQ (back.players[7].fill.size (), 1u);
    EXPECT_EQ (back.players[7].sliceManual, p.sliceManual);
    EXPECT_EQ (back.players[7].loopSeat, -3);
    EXPECT_EQ (back.players[7].loopSeatApplied, 2);
    EXPECT_EQ (main->players().familyOf (7), 7);
    EXPECT_EQ (main->players().instrumentOf (7), -1);
    EXPECT_EQ (main->players().familyOf (8), 0);
    EXPECT_EQ (main->players().instrumentOf (8), 11);
}

TEST_F (ApplyTest, ALoopSeatAloneCountsAsUnsavedWork)
{
    EXPECT_FALSE (main->project().hasUnsavedWork ());
    auto session = main->project().captureSession ();
    main->project().applySession (session, {});
    EXPECT_FALSE (main->project().hasUnsavedWork ());
    session.players[4].loopSeat = 2;
    main->project().applySession (session, {});
    EXPECT_TRUE (main->project().hasUnsavedWork ());
}
} // namespace

namespace
{
TEST_F (ApplyTest, OpeningAndSavingAgainKeepsWhatTheStripsWrote)
{
    auto session = main->project().captureSession ();
    session.root = 5;
    session.mode = 2;
    session.minor = false;
    session.writtenRoot = 3;
    session.keyAuto = true;
    auto& p = session.players[10];
    p.roles.notes = { kobu::harmony::DegreeNote {} };
    p.roles.lengthBeats = 16.0;
    p.fillRoles.notes = { kobu::harmony::DegreeNote {}, kobu::harmony::DegreeNote {} };
    p.strum = true;
    p.grooveLocked = true;
    p.cardView = 3;
    p.deckLaunch = 2;
    p.deckLoop = 6;
    p.deckJump = 1;
    p.keyLink = true;
    p.arp = kobu::harmony::ArpSettings {};
    p.arp->octaves = 2;
    p.writtenOver.beats = 16.0;

    const auto before = main->project().sessionJson (session);
    main->project().applySession (session, {});
    EXPECT_EQ (main->project().sessionJson (main->project().captureSession ()), before);
    EXPECT_TRUE (logHas ("project: strip 11 ARP shape back: "));
}

TEST_F (ApplyTest, OnlyTheFirstKeyMasterKeepsItAndFollowsNoOne)
{
    auto session = main->project().captureSession ();
    for (int i : { 4, 9, 15 })
    {
        session.players[(size_t)i].keyMaster = true;
        session.players[(size_t)i].keyLink = true;
    }
    session.players[2].keyLink = true;
    main->project().applySession (session, {});
    EXPECT_TRUE (main->players().keyMasterOf (4));
    EXPECT_FALSE (main->players().keyLinkOf (4));
    for (int i : { 9, 15 })
    {
        EXPECT_FALSE (main->players().keyMasterOf (i)) << i;
        EXPECT_TRUE (main->players().keyLinkOf (i)) << i;
    }
    EXPECT_TRUE (main->players().keyLinkOf (2));
    const auto back = main->project().captureSession ();
    EXPECT_TRUE (back.players[4].keyMaster);
    EXPECT_FALSE (back.players[9].keyMaster);
}
} // namespace

namespace
{
TEST_F (ApplyTest, AProjectOpenedWhileItsSampleIsOfflineSavesThePathBack)
{
    const auto hat = wav ("hat.wav");
    const auto kick = wav ("kick.wav");
    main->players().loadStrip (1, hat.getFullPathName (), true);
    main->players().loadStrip (3, kick.getFullPathName (), true);
    const auto project = folder.getChildFile ("song.kobu");
    bool saved = false;
    main->project().saveProjectTo (project, [&] (bool ok) { saved = ok; });
    ASSERT_TRUE (saved);
    ASSERT_TRUE (kick.deleteFile ());

    ASSERT_TRUE (main->project().openProjectFile (project, true));
    EXPECT_EQ (main->players().nameOf (3), "missing: kick.wav");
    EXPECT_NE (main->players().sampleOf (1), nullptr);
    EXPECT_FALSE (main->project().hasUnsavedWork ());

    const auto again = folder.getChildFile ("again.kobu");
    main->project().saveProjectTo (again, [&] (bool ok) { saved = ok; });
    ASSERT_TRUE (saved);
    kobu::SessionData read;
    juce::String error;
    ASSERT_TRUE (kobu::projectfile::loadProject (again, read, error, nullptr, nullptr)) << error;
    EXPECT_EQ (read.players[3].samplePath, kick.getFullPathName ().toStdString ());
    EXPECT_EQ (read.players[1].samplePath, hat.getFullPathName ().toStdString ());
}
} // namespace

namespace
{
// A file that is there but gives no sound (replaced by a broken one, or
// emptied) is no success: the strip says so in red and why, the project
// keeps the path, and a good file put there later loads on the next open.
TEST_F (ApplyTest, AFileThatGivesNoSoundSaysWhyAndLoadsOnceItIsGood)
{
    const auto broken = sounds.getChildFile ("broken.wav");
    ASSERT_TRUE (broken.replaceWithText ("RIFF, but not really"));
    const auto empty = sounds.getChildFile ("empty.wav");
    ASSERT_TRUE (empty.create ());
    auto session = main->project().captureSession ();
    session.players[1].samplePath = broken.getFullPathName ().toStdString ();
    session.players[4].samplePath = empty.getFullPathName ().toStdString ();
    const auto project = folder.getChildFile ("broken.kobu");
    juce::String error;
    ASSERT_TRUE (kobu::projectfile::saveProject (project, session, error)) << error;

    ASSERT_TRUE (main->project().openProjectFile (project, true));
    struct Case
    {
        int strip;
        juce::File file;
        const char* shown;
    };
    for (const auto& c : { Case { 1, broken, "could not read broken.wav: no sound in it that can be decoded" },
                           Case { 4, empty, "could not read empty.wav: the file is empty" } })
    {
        EXPECT_EQ (main->players().nameOf (c.strip), c.shown);
        EXPECT_EQ (main->stripRow (c.strip).sampleName (), c.shown);
        EXPECT_TRUE (main->stripRow (c.strip).sampleFailed ()) << "said in red";
        EXPECT_TRUE (main->players().sampleMissingOf (c.strip));
        EXPECT_EQ (main->players().sampleOf (c.strip), nullptr);
        EXPECT_EQ (main->players().pathOf (c.strip), c.file.getFullPathName ());
        EXPECT_EQ (drainSamples (c.strip), 0);
        EXPECT_TRUE (logHas ("project: strip " + juce::String (c.strip + 1) + " " + c.shown));
        EXPECT_EQ (main->project().captureSession ().players[(size_t) c.strip].samplePath,
                   c.file.getFullPathName ().toStdString ())
            << "the next save still names the file";
    }

    wav ("broken.wav", 4800);
    ASSERT_TRUE (main->project().openProjectFile (project, true));
    ASSERT_NE (main->players().sampleOf (1), nullptr);
    EXPECT_EQ (main->players().sampleOf (1)->frames, 4800);
    EXPECT_EQ (main->players().nameOf (1), "broken");
    EXPECT_FALSE (main->stripRow (1).sampleFailed ());
    EXPECT_FALSE (main->players().sampleMissingOf (1));
    EXPECT_EQ (drainSamples (1), 1);
}

// What a strip was called when the project was saved is what it is called
// once the project is open again: a sample by its name, a take by its time.
TEST_F (ApplyTest, AReopenedProjectShowsTheLabelsItWasSavedWith)
{
    main->players().loadStrip (0, wav ("bass_Am_124.wav", 4800).getFullPathName (), true);
    main->players().loadStrip (5, wav ("a long pack name - deep house kick 017.wav", 960).getFullPathName (), true);
    main->players().writeAudioTake (2, std::vector<float> (4800, 0.1f), std::vector<float> (4800, 0.1f));
    juce::StringArray before;
    for (const int p : { 0, 2, 5 })
        before.add (main->players().nameOf (p));
    ASSERT_EQ (before[0], "bass_Am_124");
    ASSERT_TRUE (before[1].startsWith ("take ")) << before[1];
    for (const int p : { 0, 2, 5 })
        ASSERT_EQ (main->stripRow (p).sampleName (), main->players().nameOf (p));

    const auto project = folder.getChildFile ("labels.kobu");
    bool saved = false;
    main->project().saveProjectTo (project, [&] (bool ok) { saved = ok; });
    ASSERT_TRUE (saved);
    main->project().resetProject ();
    ASSERT_EQ (main->players().nameOf (0), "");

    ASSERT_TRUE (main->project().openProjectFile (project, true));
    int i = 0;
    for (const int p : { 0, 2, 5 })
    {
        EXPECT_EQ (main->players().nameOf (p), before[i]) << "strip " << p + 1;
        EXPECT_EQ (main->stripRow (p).sampleName (), before[i]) << "strip " << p + 1;
        EXPECT_NE (main->players().sampleOf (p), nullptr);
        ++i;
    }
}
} // namespace
