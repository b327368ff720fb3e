/*
 * Drives a build from the press of the button to its end, through the builder of a real main
 * component with a fake model in place of the service. A press passes a chain of refusals, takes a
 * number from the build gate, rolls the random strips, then either starts the producer or asks
 * what to do without a key. Results come back later on the message loop and land only while their
 * number is still current. The tests read the outcome from the master bar's note, the log, the
 * gate and the strips, so most steps need the loop to be dispatched before checking.
 */
#include "shell/MainComponentTesting.h"
#include "settings/SettingsWindow.h"

#include "ai/AiSettings.h"
#include "kobu/library/PathTags.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <tuple>

using kobu::test::LogMark;
using kobu::ui::AiProducer;

namespace
{
// The literals spell their dashes and symbols as raw UTF-8 bytes, which juce::String's plain char
// constructor does not decode. Expected texts with such bytes go through here, or they would not
// compare equal.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

/** A reply the producer reads as a plan of one bass strip. */
constexpr const char* kBassPlan = R"({"tempo":122,"root":"A","scale":"minor","slots":[{"instrument":"bass"}]})";

// Replaces the question and alert boxes with recorders, so a test decides when and how a question
// is answered. Without a call to fakeModel a build takes the no-key path.
class BuildTrack : public kobu::test::MainComponentFixture
{
protected:
    void SetUp() override
    {
        MainComponentFixture::SetUp();
        asks.choice = [this] (const juce::String& title, const juce::String& text,
                                         const juce::StringArray& buttons, std::function<void (int)> answer) {
            asked.push_back ({ title, text, buttons });
            // The callback is kept, not run: the build stays unanswered until a test calls it with
            // a button index. It can be called late, or twice, as the test of a late answer does.
            answers.push_back (std::move (answer));
        };
        asks.alert = [this] (const juce::String& title, const juce::String&) { alerts.add (title); };
    }

    void TearDown() override
    {
        // A held model call polls this flag and touches this fixture's members, so it is let go
        // before main is destroyed. Otherwise a test that stopped early could keep the call
        // waiting for its full limit.
        release = true;
        main.reset();
        MainComponentFixture::TearDown();
    }

    /** Library rows, with files, for the paths; the instrument is read from
        each name. */
    void index (const std::vector<juce::String>& names)
    {
        std::vector<kobu::library::SampleTags> rows;
        // Writes a real file per name, so a strip that picks the row has something to load.
        for (const auto& name : names)
            rows.push_back (oneShot (wav (name).getFullPathName().toStdString()));
        main->getLibrary().put (rows);
    }

    /** Every model call answers the reply; with hold set it first waits
        until release. */
    void fakeModel (juce::String reply, bool hold = false, bool fails = false)
    {
        // The reply and flags are copied into the callback, while the counter and the release flag
        // are reached through this. The fixture must therefore outlive the calls.
        main->builder().installFakeModel ([this, reply, hold, fails] (const juce::String& label, const juce::String&,
                                                           const juce::String&, juce::String& text,
                                                           juce::String& error) {
            // The executive producer's calls; the writers' follow the plan.
            calls += label == "producer" ? 1 : 0;
            // The wait is bounded at 2000 turns of 5 ms, about 10 seconds, so a test that never
            // sets release still ends.
            for (int i = 0; hold && ! release && i < 2000; ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            if (fails)
            {
                // The text matters as well as the false result: a failed build over filled strips
                // shows it as the bar's note.
                error = "the fake refused";
                return false;
            }
            text = reply;
            return true;
        });
    }

    bool waitIdle()
    {
        // Both flags must be down: the producer's run and the bar's busy look end separately. It
        // is also true at once when nothing was started, so call it after the press.
        return kobu::test::dispatchUntil ([this] {
            return ! main->builder().getProducer().running.load() && ! main->getMasterBar().buildBusy();
        });
    }

    // Sets the eight rows alike. The modes are 0 for AI, 1 for MIDI and 2 for RND, as the settings
    // line further down spells them out.
    void allRows (int mode)
    {
        for (auto& row : main->getCreateSettings().rows)
        {
            row.on = true;
            row.mode = mode;
        }
    }

    juce::String note() { return main->getMasterBar().noteText(); }

    struct Asked
    {
        juce::String title, text;
        juce::StringArray buttons;
    };
    // Filled together with answers, so asked[i] is the question that answers[i] replies to.
    std::vector<Asked> asked;
    std::vector<std::function<void (int)>> answers;
    juce::StringArray alerts;
    // Atomic because the model call runs while the test's own thread goes on: the test reads calls
    // and sets release during a held call.
    std::atomic<int> calls { 0 };
    std::atomic<bool> release { false };
};
} // namespace

// Walks the refusals in their order: empty library, no row switched on, producer busy. The model
// is held so that the third one can be met while a run is really under way.
TEST_F (BuildTrack, RefusesInOrderWithoutTakingANumber)
{
    const auto start = main->builder().buildGate().current();
    fakeModel (kBassPlan, true);
    main->builder().buildTrack ("dark house");
    EXPECT_EQ (note(), utf8 ("no samples indexed \xe2\x80\x94 analyse a folder in \xe2\x9a\x99"));
    EXPECT_EQ (calls.load(), 0);

    index ({ "bass one.wav" });
    for (auto& row : main->getCreateSettings().rows)
        row.on = false;
    main->builder().buildTrack ("dark house");
    EXPECT_EQ (note(), utf8 ("every player is kept \xe2\x80\x94 switch one on under CREATE \xe2\x96\xbe"));
    // Neither refusal moved the gate. A number taken for a refused press would make a running
    // build's results count as late.
    EXPECT_EQ (main->builder().buildGate().current(), start);

    allRows (0);
    main->builder().buildTrack ("dark house");
    // The first accepted press takes exactly one number, and has it by the time buildTrack
    // returns.
    EXPECT_EQ (main->builder().buildGate().current(), start + 1);
    ASSERT_TRUE (main->builder().getProducer().running.load());
    EXPECT_TRUE (main->getMasterBar().buildBusy());
    main->builder().buildTrack ("again");
    EXPECT_EQ (note(), "still thinking about the last one");
    EXPECT_EQ (main->builder().buildGate().current(), start + 1);
    // The busy producer refuses before the rows are looked at.
    for (auto& row : main->getCreateSettings().rows)
        row.on = false;
    main->builder().buildTrack ("again");
    EXPECT_EQ (note(), "still thinking about the last one");

    release = true;
    ASSERT_TRUE (waitIdle());
    // Four presses after the library was filled or emptied of rows still led to a single producer
    // call, the accepted one.
    EXPECT_EQ (calls.load(), 1);
    EXPECT_EQ (main->builder().buildGate().current(), start + 1);
}

TEST_F (BuildTrack, AStartThatRefusesClearsTheBusyLookAndKeepsTheNumber)
{
    index ({ "bass one.wav" });
    fakeModel (kBassPlan);
    const auto start = main->builder().buildGate().current();
    // Another run takes the producer between the busy check and the start:
    // the seed is taken in that gap.
    uiHost.nowMs = [this] {
        // The clock hook stands in for the rival run: the builder asks for the time after its busy
        // check, and by the time it starts the producer the flag is already set.
        main->builder().getProducer().running = true;
        return 1000.0;
    };
    main->builder().buildTrack ("dark house");
    EXPECT_EQ (note(), "a build is already going");
    EXPECT_FALSE (main->getMasterBar().buildBusy());
    // The number was taken before the start was tried and is not given back, so results of earlier
    // builds stay late even though this one never ran.
    EXPECT_EQ (main->builder().buildGate().current(), start + 1);
    EXPECT_EQ (calls.load(), 0);
    // The flag was raised by hand and no run exists to lower it, so the test does so itself before
    // teardown.
    main->builder().getProducer().running = false;
}

TEST_F (BuildTrack, RndRowsRollAndAnRndOnlyPressStartsTheTransport)
{
    // Two of the eight strips' instruments are in the library: the kick of
    // strip 1 and the bass of strip 5.
    index ({ "kick hard.wav", "kick soft.wav", "bass deep.wav" });
    allRows (2);
    ASSERT_FALSE (rig.transport.isPlaying());
    const auto start = main->builder().buildGate().current();
    LogMark mark;
    main->builder().buildTrack ("anything");
    // The counts cover all eight rows: 2 rolled and 6 whose instrument has no sample in the
    // library.
    EXPECT_EQ (note(), "2 strips randomized, 6 with nothing indexed");
    EXPECT_TRUE (mark.has (utf8 ("build: RND only \xe2\x80\x94 2 strips randomized, 6 with nothing indexed")))
        << mark.lines().joinIntoString ("\n");
    EXPECT_TRUE (rig.transport.isPlaying());
    EXPECT_EQ (main->builder().buildGate().current(), start) << "an RND-only press takes no number";
    EXPECT_TRUE (main->players().pathOf (0).contains ("kick"));
    // Players are counted from 0 and strips from 1 in the texts, so player 4 is strip 5.
    EXPECT_TRUE (main->players().pathOf (4).contains ("bass"));
    EXPECT_TRUE (main->players().pathOf (1).isEmpty());
}

TEST_F (BuildTrack, ASliceStripInRndIsNoAttempt)
{
    index ({ "kick hard.wav" });
    allRows (2);
    // Starts at 1 to leave strip 1 as the sole row in play; its kick is indexed, so nothing but
    // its slice mode can keep it from rolling.
    for (int i = 1; i < 8; ++i)
        main->getCreateSettings().rows[(size_t) i].on = false;
    // This is the strip's play mode in the engine, not the row's AI, MIDI or RND mode set above.
    rig.engine.strip (0).mode.store (kobu::ModeSlice);
    main->builder().buildTrack ("anything");
    // A slice strip counts neither as randomized nor as having nothing indexed. With no attempt
    // left the press ends in this hint, and the transport stays stopped.
    EXPECT_EQ (note(), utf8 ("nothing to randomize \xe2\x80\x94 point the strips at instruments the library holds"));
    EXPECT_TRUE (main->players().pathOf (0).isEmpty());
    EXPECT_FALSE (rig.transport.isPlaying());
}

TEST_F (BuildTrack, RndRowsRollBeforeTheProducerStarts)
{
    index ({ "kick hard.wav", "bass deep.wav" });
    allRows (2);
    // One AI row makes the press need the producer; with RND rows alone it would end without a
    // model call.
    main->getCreateSettings().rows[4].mode = 0;
    fakeModel (kBassPlan);
    LogMark mark;
    main->builder().buildTrack ("dark house");
    ASSERT_TRUE (waitIdle());
    const auto lines = mark.lines();
    int rnd = -1, asking = -1;
    for (int i = 0; i < lines.size(); ++i)
    {
        if (rnd < 0 && lines[i].startsWith ("rnd strip 1: kick hard.wav"))
            rnd = i;
        if (asking < 0 && lines[i].startsWith (utf8 ("build: \"dark house\" \xe2\x80\x94 asking")))
            asking = i;
    }
    EXPECT_GE (rnd, 0) << lines.joinIntoString ("\n");
    // Together with the check above this also proves that the asking line was found: had it been
    // missing, asking would be -1 and could not exceed rnd.
    EXPECT_GT (asking, rnd) << lines.joinIntoString ("\n");
    EXPECT_EQ (calls.load(), 1);
    EXPECT_TRUE (mark.has ("build: plan landed"));
}

TEST_F (BuildTrack, TheSettingsLineAndTheBriefsMissingKeyAndTempo)
{
    index ({ "bass deep.wav" });
    fakeModel (kBassPlan);
    // A reference into the live settings, so the edits below are what the next press reads.
    auto& rows = main->getCreateSettings().rows;
    rows[0].kit = true;
    rows[1].instrument = 11;
    rows[2].mode = 1;
    rows[3].mode = 2;
    for (int i = 4; i < 8; ++i)
        rows[(size_t) i].on = false;
    main->getCreateSettings().keepBpm = true;
    // Key 2 counts semitones from C, which is why the request below holds D.
    main->getMasterBar().showKey (2, "dorian");
    rig.transport.setTempo (123.6);
    // A tempo that is set stays pending until it is taken. Without this step the transport would
    // not yet report 123.6 when the build reads it.
    rig.transport.takePendingTempo();
    ASSERT_NEAR (rig.transport.tempo(), 123.6, 1e-9);

    LogMark mark;
    main->builder().buildTrack ("warm lo-fi hip-hop with dusty drums and soft keys");
    ASSERT_TRUE (waitIdle());
    EXPECT_TRUE (mark.lines().contains (utf8 ("build: settings \xe2\x80\x94 1:ai(kit) 2:ai(bass) 3:midi 4:rnd 5:keep "
                                              "6:keep 7:keep 8:keep \xc2\xb7 keep bpm")))
        << mark.lines().joinIntoString ("\n");
    // Hides the fixture's list of the same name for the rest of this test; here it is the request
    // the producer was given.
    const auto& asked = main->builder().getProducer().request;
    EXPECT_EQ (asked.root, std::optional<std::string> ("D"));
    EXPECT_EQ (asked.scale, std::optional<std::string> ("dorian"));
    // The kept tempo is rounded, not cut: 123.6 becomes 124.
    EXPECT_EQ (asked.bpm, std::optional<int32_t> (124));
    EXPECT_TRUE (main->builder().getProducer().create.rows[0].kit) << "the producer gets the CREATE rows";

    // A brief that names its tempo and key keeps them; default settings
    // write no settings line.
    main->getCreateSettings() = {};
    LogMark second;
    main->builder().buildTrack ("house at 128 in F# minor");
    ASSERT_TRUE (waitIdle());
    EXPECT_FALSE (second.has ("build: settings"));
    EXPECT_EQ (main->builder().getProducer().request.bpm, std::optional<int32_t> (128));
    EXPECT_EQ (main->builder().getProducer().request.root, std::optional<std::string> ("F#"));
}

TEST_F (BuildTrack, WithoutAKeyTheQuestionOffersTheBuildByName)
{
    index ({ "bass deep.wav" });
    const auto start = main->builder().buildGate().current();
    LogMark mark;
    main->builder().buildTrack ("dark house");
    EXPECT_TRUE (mark.lines().contains (utf8 ("build: \"dark house\" \xe2\x80\x94 no API key, name parser only")))
        << mark.lines().joinIntoString ("\n");
    // The number is taken before the question is put, so the answer can later be checked against
    // newer builds.
    EXPECT_EQ (main->builder().buildGate().current(), start + 1);
    ASSERT_EQ (asked.size(), 1u);
    EXPECT_EQ (asked[0].title, "The producer needs an AI key");
    EXPECT_EQ (asked[0].text,
               "CREATE picks samples by name on its own, but writing the patterns takes a model: paste an OpenAI, "
               "Claude or Gemini key under Settings > AI (GET A KEY opens the right page).\n\nThis build will pick "
               "samples by name and write no patterns.");
    EXPECT_EQ (asked[0].buttons, (juce::StringArray { "Open AI settings", "Build by name" }));
    // Nothing runs while the question is open, so the bar must not look busy.
    EXPECT_FALSE (main->getMasterBar().buildBusy());

    // The argument is the index in the button list: 1 is "Build by name", 0 is "Open AI settings".
    answers[0] (1);
    EXPECT_EQ (main->builder().nameBuildCount(), 1);
    EXPECT_EQ (main->getSettingsWindow(), nullptr) << "Build by name opens nothing";

    main->builder().buildTrack ("dark house");
    ASSERT_EQ (answers.size(), 2u);
    answers[1] (0);
    EXPECT_EQ (main->builder().nameBuildCount(), 2) << "both answers build by name";
    ASSERT_NE (main->getSettingsWindow(), nullptr);
    EXPECT_TRUE (main->getSettingsWindow()->isVisible());
    EXPECT_EQ (main->getSettingsWindow()->currentTab(), main->getSettingsWindow()->tabOf ((kobu::ui::SettingsWindow::Page) 4));
}

// The question in the system's own box: Escape and the window's close are
// no answer, so every strip, the clock and the key stay as they were; each
// button builds by name, "Open AI settings" opening the AI page first.
TEST_F (BuildTrack, TheNoKeyQuestionClosedWithoutAnAnswerLeavesEveryStripAndTheClock)
{
    // With no hook set the builder opens a real AlertWindow, which the cases below find through
    // the modal manager.
    asks.choice = nullptr;
    index ({ "bass deep.wav", "kick hard.wav" });
    // Gives the strips and the clock a state worth losing: a loaded loop, a note and a tempo of
    // 97. On empty strips a wrongly run build could pass unseen.
    main->players().loadStrip (2, wav ("my loop.wav", 96000).getFullPathName(), true);
    main->players().setPlayerNotes (5, { { 0.0, 1.0, 0, 0.8f } });
    rig.transport.setTempo (97.0);
    rig.transport.takePendingTempo();
    const int key = main->getMasterBar().key();
    // Takes path, note count, mode and pitch of each strip as plain values, so that two moments
    // can be compared with one equality check.
    const auto strips = [this] {
        std::vector<std::tuple<juce::String, size_t, int, float>> now;
        for (int p = 0; p < 8; ++p)
            now.emplace_back (main->players().pathOf (p), main->players().notesOf (p).size(),
                              rig.engine.strip (p).mode.load(), rig.engine.strip (p).pitchSemitones.value.load());
        return now;
    };
    const auto before = strips();

    struct Case
    {
        const char* what;
        std::function<void (juce::AlertWindow&)> answer;
        // The name-build count expected after this case, running on over the whole list, since the
        // cases share one main component: 0, 0, 1, 2. Reordering the cases means recounting.
        int builds;
    };
    const Case cases[] = {
        { "Escape",
          [] (juce::AlertWindow& box) {
              // AlertWindow does not offer keyPressed publicly, so the call goes through
              // Component, where it is public; being virtual, it still reaches the box's own
              // handler.
              static_cast<juce::Component&> (box).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
          },
          0 },
        { "the window's close",
          [] (juce::AlertWindow& box) {
              // The close request comes from the native window, so the box must be on the desktop.
              // A failed assertion here leaves just this lambda, not the test.
              ASSERT_NE (box.getPeer(), nullptr);
              box.getPeer()->handleUserClosingWindow();
          },
          0 },
        { "Build by name", [] (juce::AlertWindow& box) { box.triggerButtonClick ("Build by name"); }, 1 },
        { "Open AI settings", [] (juce::AlertWindow& box) { box.triggerButtonClick ("Open AI settings"); }, 2 },
    };
    auto& modal = *juce::ModalComponentManager::getInstance();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LogMark mark;
        main->builder().buildTrack ("house at 124 in A minor");
        ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return modal.getNumModalComponents() > 0; }));
        auto* box = dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (0));
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getName(), "The producer needs an AI key");
        c.answer (*box);
        // The box hands its answer on once it has closed.
        ASSERT_TRUE (kobu::test::dispatchUntil ([&] {
            // An unanswered box runs no build, so its log line is the sign that the close was
            // handled; for the buttons the count is.
            return modal.getNumModalComponents() == 0
                   && (c.builds > 0 ? main->builder().nameBuildCount() == c.builds : mark.has ("no-key question"));
        }));
        // Lets further queued messages run, so that a second, unwanted build would show in the
        // count.
        settle();
        EXPECT_EQ (main->builder().nameBuildCount(), c.builds);
        // Taken in the unanswered cases too: a tempo that was set but still pending would
        // otherwise hide behind the old 97.
        rig.transport.takePendingTempo();
        if (c.builds == 0)
        {
            EXPECT_TRUE (mark.has ("build: the no-key question was closed unanswered -- the strips stay as they were"))
                << mark.lines().joinIntoString ("\n");
            EXPECT_EQ (strips(), before);
            EXPECT_NEAR (rig.transport.tempo(), 97.0, 1e-9);
            EXPECT_FALSE (rig.transport.isPlaying());
            EXPECT_EQ (main->getMasterBar().key(), key);
            EXPECT_EQ (main->getSettingsWindow(), nullptr);
            continue;
        }
        EXPECT_NEAR (rig.transport.tempo(), 124.0, 1e-9);
        // A is 9 semitones above C, read from the brief's "A minor" by the name parser.
        EXPECT_EQ (main->getMasterBar().key(), 9);
        EXPECT_EQ (main->getSettingsWindow() != nullptr, c.builds == 2) << "only Open AI settings opens it";
    }
    ASSERT_NE (main->getSettingsWindow(), nullptr);
    EXPECT_EQ (main->getSettingsWindow()->currentTab(), main->getSettingsWindow()->tabOf ((kobu::ui::SettingsWindow::Page) 4));
}

TEST_F (BuildTrack, AnAnswerAfterANewerBuildOnlySaysItIsLate)
{
    index ({ "bass deep.wav" });
    main->builder().buildTrack ("first");
    const auto first = main->builder().buildGate().current();
    main->builder().buildTrack ("second");
    ASSERT_EQ (answers.size(), 2u);
    LogMark mark;
    // This callback belongs to the first build, whose number the second press has made old. It
    // must build nothing and log one line naming both numbers.
    answers[0] (1);
    EXPECT_EQ (main->builder().nameBuildCount(), 0);
    EXPECT_EQ (mark.lines(), (juce::StringArray { "build: a late build by name from build " + juce::String (first)
                                                  + " dropped -- the project is build " + juce::String (first + 1)
                                                  + "'s" }));
    // "Open AI settings" still opens the page.
    answers[0] (0);
    EXPECT_NE (main->getSettingsWindow(), nullptr);
    EXPECT_EQ (main->builder().nameBuildCount(), 0);
    answers[1] (1);
    EXPECT_EQ (main->builder().nameBuildCount(), 1);
}

TEST_F (BuildTrack, TheGateNamesEveryStep)
{
    // Three replacements make sure that the number before the current one belongs to a session
    // that really existed.
    main->builder().replaceBuildSession ("NEW");
    main->builder().replaceBuildSession ("NEW");
    main->builder().replaceBuildSession ("NEW");
    const auto now = main->builder().buildGate().current();
    for (const char* step : { "plan", "writer", "song", "fills row", "transitions row", "done", "fallback",
                              "build by name", "option loop", "option leader" })
    {
        SCOPED_TRACE (step);
        LogMark mark;
        // A current number passes without a word. The single line expected below comes from the
        // old number alone, and carries the step's name as given.
        EXPECT_TRUE (main->builder().buildGate().isCurrent (now, step));
        EXPECT_FALSE (main->builder().buildGate().isCurrent (now - 1, step));
        EXPECT_EQ (mark.lines(), (juce::StringArray { "build: a late " + juce::String (step) + " from build "
                                                      + juce::String (now - 1) + " dropped -- the project is build "
                                                      + juce::String (now) + "'s" }));
    }
}

TEST_F (BuildTrack, APlanOfAReplacedBuildLandsNothing)
{
    index ({ "bass deep.wav" });
    fakeModel (kBassPlan, true);
    main->builder().buildTrack ("dark house");
    const auto old = main->builder().buildGate().current();
    ASSERT_TRUE (main->getMasterBar().buildBusy());
    main->builder().replaceBuildSession ("NEW");
    // Replacing the session has to clear the busy look itself, because the old build's end is
    // dropped at the gate.
    EXPECT_FALSE (main->getMasterBar().buildBusy()) << "the dropped build's end would never clear it";
    LogMark mark;
    release = true;
    // Waits for the last late line instead of for idle: the busy look is already down, so it says
    // nothing about the old run.
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return mark.has ("late done"); }));
    const auto late = [&] (const char* step) {
        return "build: a late " + juce::String (step) + " from build " + juce::String (old)
               + " dropped -- the project is build " + juce::String (old + 1) + "'s";
    };
    // The plan, the writers' and the song's results, then the end: all late.
    const auto lines = mark.lines();
    ASSERT_GE (lines.size(), 2);
    EXPECT_EQ (lines[0], late ("plan"));
    EXPECT_EQ (lines[lines.size() - 1], late ("done"));
    // The producer's own lines (a transitions call that gave nothing) are not
    // the build's.
    for (const auto& line : lines)
        if (! line.startsWith ("ai: "))
        {
            // An empty step name serves to cut out the common tail, from " from build" on. This
            // checks the numbers of each line whatever step it names.
            EXPECT_TRUE (line.startsWith ("build: a late ") && line.endsWith (late ("").fromFirstOccurrenceOf (" from build", true, false)))
                << line;
        }
    EXPECT_TRUE (lines.contains (late ("writer")));
    EXPECT_FALSE (main->builder().keptPlan().fromModel);

    // A failed run of an old build: the fallback and the end are late too.
    fakeModel ({}, true, true);
    // The flag is still up from the first half. It must be lowered before the next press, or the
    // model would answer at once and the session could not be replaced in time.
    release = false;
    main->builder().buildTrack ("dark house");
    const auto failed = main->builder().buildGate().current();
    main->builder().replaceBuildSession ("OPEN");
    LogMark second;
    release = true;
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return second.has ("late done"); }));
    EXPECT_TRUE (second.has ("build: a late fallback from build " + juce::String (failed)));
    // The failure reaches the gate as a late fallback, so the new session gets neither a name
    // build nor an alert.
    EXPECT_EQ (main->builder().nameBuildCount(), 0);
    EXPECT_TRUE (alerts.isEmpty());
}

TEST_F (BuildTrack, AFailedRunBuildsByNameAndEnds)
{
    index ({ "bass deep.wav" });
    fakeModel ({}, false, true);
    LogMark mark;
    main->builder().buildTrack ("dark house");
    ASSERT_TRUE (waitIdle());
    EXPECT_TRUE (mark.has (utf8 ("build: the master producer failed \xe2\x80\x94 ")));
    EXPECT_EQ (alerts, (juce::StringArray { "The producer could not run" }));
    // On empty strips the fallback runs without asking. The next test has strips that hold a
    // build, and there a question comes first.
    EXPECT_EQ (main->builder().nameBuildCount(), 1);
    EXPECT_FALSE (main->getMasterBar().buildBusy());
}

TEST_F (BuildTrack, AFailedBuildShowsItsOwnFailureAndDropsTheReplacedPlansOptions)
{
    index ({ "bass deep.wav" });
    // One reply for every call: the plan reads its strips and offer, the
    // writers (the option's leader among them) their parts.
    const juce::String line = R"("grid":"@1 . @1 . @5 . @1 . @3 . @1 . @5 . @8 .")";
    juce::String parts;
    // Slots 1 to 7 get the bare line; slot 0 is written out in the plan below because it also
    // names its instrument.
    for (int s = 1; s < 8; ++s)
        parts << R"(,{"slot":)" << s << "," << line << "}";
    fakeModel (R"({"tempo":122,"root":"A","scale":"minor","slots":[{"slot":0,"instrument":"bass",)" + line + "}"
               + parts + R"(],"options":[{"slot":0,"anchor":"BASS"}]})");
    main->builder().buildTrack ("dark house");
    ASSERT_TRUE (waitIdle());
    // The offered option is built after the main run and uses the producer again, so idle alone
    // could come too early. A negative buildingOption means none is in progress.
    ASSERT_TRUE (kobu::test::dispatchUntil ([this] {
        return main->builder().buildState().buildingOption < 0 && ! main->builder().getProducer().running.load();
    }));
    // A reference, not a copy: the checks after the failed run and after the name build read the
    // same list as it is then.
    const auto& options = main->projectBlocks().options.slots;
    ASSERT_GE (options.size(), 2u) << "the CREATE and the producer's offer";
    const auto landed = note();

    // The service fails: the question waits, the failure shows.
    fakeModel ({}, false, true);
    LogMark mark;
    main->builder().buildTrack ("dark house");
    ASSERT_TRUE (waitIdle());
    // The failed run has not touched the strips yet, so the name build waits for consent and the
    // old options stay valid until it is given.
    ASSERT_EQ (answers.size(), 1u) << "the strips hold the last build";
    EXPECT_EQ (note(), "the fake refused") << "not " << landed;
    EXPECT_GE (options.size(), 2u) << "the strips still play the plan of those options";
    EXPECT_FALSE (mark.has ("options: option 1")) << "no option is recorded for a run without a plan";

    // The name build replaces the strips: the old plan's options go.
    answers[0] (0);
    EXPECT_TRUE (options.empty());
    EXPECT_EQ (main->getMasterBar().chordScreen().optionCount, 0);
    EXPECT_TRUE (note().endsWith (utf8 ("\xe2\x80\x94 no model, name parser only"))) << note();
}

TEST_F (BuildTrack, APlanThroughTheProducerLandsAndTheRunEnds)
{
    index ({ "bass deep.wav" });
    fakeModel (kBassPlan);
    LogMark mark;
    main->builder().buildTrack ("dark house");
    ASSERT_TRUE (waitIdle());
    const auto lines = mark.lines();
    EXPECT_TRUE (lines.joinIntoString ("\n").contains (utf8 ("build: plan landed \xc2\xb7 122 bpm \xc2\xb7 A minor")))
        << lines.joinIntoString ("\n");
    EXPECT_TRUE (main->builder().keptPlan().fromModel);
    EXPECT_EQ (main->builder().buildState().brief, "dark house");
    EXPECT_EQ (main->getMasterBar().key(), 9);
    EXPECT_EQ (main->getMasterBar().scaleName(), "minor");
    // The plan's tempo arrives as a pending one as well, and is taken here before it can be read.
    rig.transport.takePendingTempo();
    EXPECT_NEAR (rig.transport.tempo(), 122.0, 1e-9);
}

TEST_F (BuildTrack, TheServedMemoryGoesToTheProducerOnlyWhenRepeatsAreAvoided)
{
    index ({ "bass deep.wav" });
    main->getLibrary().served.remember ("/l/served.wav");
    // Remembering a served sample is not enough: while repeats are not avoided, no memory is
    // handed out and the producer's copy stays unset.
    EXPECT_EQ (main->sounds().servedMemoryIfAvoiding(), nullptr);
    fakeModel (kBassPlan);
    main->builder().buildTrack ("dark house");
    ASSERT_TRUE (waitIdle());
    EXPECT_FALSE (main->builder().getProducer().served.has_value());

    kobu::ai::AiSettings settings;
    // Set through a separate settings object, so the builder sees the change only if it reads the
    // stored settings again for the next press.
    settings.setAvoidRepeats (true);
    EXPECT_EQ (main->sounds().servedMemoryIfAvoiding(), &main->getLibrary().served) << "read afresh from ai.json";
    main->builder().buildTrack ("dark house");
    ASSERT_TRUE (waitIdle());
    ASSERT_TRUE (main->builder().getProducer().served.has_value());
    EXPECT_TRUE (main->builder().getProducer().served->contains ("/l/served.wav"));
}
