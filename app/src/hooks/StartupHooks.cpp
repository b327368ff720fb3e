/*
 * Turns environment values into calls on the main component, its players and its engine. steps()
 * gives the window callbacks that start three blocks of hooks, each with its own copy of the
 * environment, and a fourth that takes a finished master take. A block calls its hooks in a fixed
 * order; a hook acts at once or books its action through post() or after(). Both wrap the action
 * in Later, which drops it once the component is gone. bounce() and saveBounce() meet in the
 * target file that the takes object holds between them.
 */
#include "hooks/StartupHooks.h"
#include "master/MasterFxBar.h"
#include "master/MasterTakes.h"
#include "master/Mp3Encoder.h"

#include "master/MasterBar.h"
#include "shell/MainComponent.h"
#include "strips/StripComponent.h"

#include "kobu/Diagnostics.h"
#include "kobu/library/SampleTags.h"
#include "project/ProjectFile.h"

using namespace kobu::hooks;

// ---- order and scheduling ---------------------------------------------------------

void StartupHooks::runFirstBlock (MainComponent& m, const Environment& env)
{
    // KOBU_HEAR_PASS was read with the start-up switches and applied when the
    // hear pass was set up; it is not read again here.
    aiService (env);
    // Opening and loading come first, so the strip hooks below change the project that was opened.
    // autoplay() must follow the mode hooks, because it reads each player's mode to decide what to
    // launch. Posted actions run only after this block has returned.
    openAndLoad (m, env);
    modesPitchesStretch (m, env);
    runMasterHooks (m, env);
    menusBarsRail (m, env);
    for (int r = 0; r < MainComponent::kRows; ++r)
        m.stripRow (r).refresh ();
    railTaps (m, env);
    autoplay (m, env);
    scenesAndSongs (m, env);
    bounce (m, env);
    statusDump (m, env);
    pressModes (m, env);
    dragsAndCellMenu (m, env);
    createSettings (m, env);
    createPanel (m, env);
    buildFromBrief (m, env);
    settingsAndAiPage (m, env);
    newProject (m, env);
    settingsHooks (m, env);
    midiAndInputs (m, env);
    renderPlayers (m, env);
    rowViewsAndSlices (m, env);
    editWindowAndNotes (m, env);
    cardViews (m, env);
    cardGestures (m, env);
    fillsAndRollLoop (m, env);
    namePop (m, env);
    kitHooks (m, env);
    synthHooks (m, env);
}

kobu::ui::StartupSteps StartupHooks::steps (Environment env)
{
    kobu::ui::StartupSteps s;
    s.firstBlock = [env] (MainComponent& m) { runFirstBlock (m, env); };
    s.afterRecovery = [env] (MainComponent& m) { runAfterRecovery (m, env); };
    s.lateBlock = [env] (MainComponent& m) { runLateBlock (m, env); };
    s.saveBounce = [] (MainComponent& m, const kobu::Rig::MasterTake& take) { return saveBounce (m, take); };
    return s;
}

void StartupHooks::runAfterRecovery (MainComponent& m, const Environment& env) { saveTo (m, env); }

void StartupHooks::runLateBlock (MainComponent& m, const Environment& env)
{
    clickPlayer (m, env);
    editTabs (m, env);
    mapping (m, env);
}

namespace
{
/** The main component a hook acts on later, while it lasts: a hook that
    comes due after it is gone finds nothing and does nothing. */
class Later
{
public:
    Later (MainComponent& m, std::function<void (MainComponent&)> a)
        : alive (&m)
        , main (&m)
        , action (std::move (a))
    {
    }

    void operator() () const
    {
        // The safe pointer is the one to test: JUCE clears it when the component is deleted, while
        // the raw pointer keeps its old address. The raw one only supplies the MainComponent type
        // the action expects.
        if (alive != nullptr)
            action (*main);
    }

private:
    juce::Component::SafePointer<juce::Component> alive;
    MainComponent* main;
    std::function<void (MainComponent&)> action;
};
} // namespace

void StartupHooks::post (MainComponent& m, Action action)
{
    juce::MessageManager::callAsync (Later (m, std::move (action)));
}

void StartupHooks::postTwice (MainComponent& m, Action action)
{
    // The outer call merely queues the inner one, which therefore lands behind everything already
    // waiting when the outer call runs. The action is copied into the lambda to outlive this call.
    post (m, [action] (MainComponent& again) { post (again, action); });
}

void StartupHooks::after (MainComponent& m, int ms, Action action)
{
    m.getHost ().after (ms, Later (m, std::move (action)));
}

// ---- project, strip content and recording -------------------------------------------

namespace
{
bool isFile (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile ();
}
} // namespace

void StartupHooks::openAndLoad (MainComponent& m, const Environment& env)
{
    if (const auto path = env.text ("KOBU_OPEN"); isFile (path))
        m.project().openProjectFile (juce::File (path), true);

    // The place in the list is the player number, so an empty item leaves a gap: "a.wav,,b.wav"
    // given with full paths loads players 0 and 2 and leaves player 1 as it was.
    const auto loads = splitItems (env.text ("KOBU_LOAD"), ',');
    for (int i = 0; i < MainComponent::kPlayers && i < loads.size (); ++i)
        if (const auto path = loads[i].trim (); isFile (path))
            m.players ().loadStrip (i, path, false);

    for (const auto& item : splitItems (env.text ("KOBU_SLOT"), ','))
    {
        const auto fields = splitItems (item, ':');
        if (fields.size () < 2)
            continue;
        // A row out of range is moved to the nearest one, but an instrument out of range drops the
        // item. "9:3:warm" gives row 7 instrument 3 with the word "warm"; "2:18" changes nothing
        // when there are 18 instruments or fewer.
        const int row = juce::jlimit (0, 7, leadingInt (fields[0]));
        const int instrument = leadingInt (fields[1]);
        if (instrument < 0 || instrument >= kobu::library::kInstrumentCount)
            continue;
        const auto style = fields.size () > 2 ? fields[2].trim ().toStdString () : std::string ();
        const int family = kobu::library::shelfOfInstrument (instrument);
        auto& strip = m.stripRow (row);
        strip.setInstrument (family, instrument, style);
        // The row's callback is called by hand with the same values, so that the pick is also
        // recorded for the player, as one from the menu is.
        if (strip.onInstrumentPicked)
            strip.onInstrumentPicked (row, family, instrument, style);
    }

    if (const auto menu = env.text ("KOBU_SLOT_MENU"); menu.isNotEmpty ())
    {
        const auto fields = splitItems (menu, ':');
        const int row = juce::jlimit (0, 7, leadingInt (fields[0]));
        const int family = fields.size () > 1 ? leadingInt (fields[1]) : -1;
        after (m, 1500,
            [row, family] (MainComponent& main)
            { main.stripRow (row).openInstrumentMenu (family >= 0 && family <= 7 ? family : -1); });
    }

    if (const auto drop = env.text ("KOBU_DROP"); drop.isNotEmpty ())
    {
        // The row is optional: without a colon the whole value is the path list and goes to row 0.
        // Only the first colon splits, so later ones stay in the paths.
        const bool hasRow = drop.containsChar (':');
        const int row = hasRow ? juce::jlimit (0, 7, leadingInt (beforeFirst (drop, ':'))) : 0;
        const auto paths = splitItems (hasRow ? afterFirst (drop, ':') : drop, ',');
        auto& strip = m.stripRow (row);
        strip.fileDragEnter (paths, 0, 0);
        if (env.text ("KOBU_DROP_GO").startsWithChar ('1'))
            strip.filesDropped (paths, 0, 0);
    }

    if (const auto bpm = env.text ("KOBU_SAMPLE_BPM"); bpm.isNotEmpty ())
    {
        const auto tempo = (float)leadingDecimal (bpm);
        for (int p = 0; p < MainComponent::kPlayers; ++p)
        {
            auto& state = m.getRig ().engine.strip (p);
            state.sampleBpm.value.store (tempo);
            state.bpmManual.store (true);
        }
    }
}

void StartupHooks::autoplay (MainComponent& m, const Environment& env)
{
    if (!env.text ("KOBU_AUTOPLAY").startsWithChar ('1'))
        return;
    m.getRig ().transport.setPlaying (true);
    for (int p = 0; p < MainComponent::kPlayers; ++p)
        if (hasSomethingToPlay (m, p))
            m.getRig ().engine.strip (p).launchRequest.store (1);
}

bool StartupHooks::hasSomethingToPlay (MainComponent& m, int p)
{
    const int mode = m.getRig ().engine.strip (p).mode.load ();
    return m.players ().records ()[(size_t)p].stripSamples != nullptr || mode == kobu::ModeSynth
        || (mode == kobu::ModeKit && m.sounds ().kitOf (p).hasAnyPad ());
}

void StartupHooks::bounce (MainComponent& m, const Environment& env)
{
    const auto value = env.text ("KOBU_BOUNCE");
    if (value.isEmpty () || !m.getRig ().canRecordMaster ())
        return;
    const double seconds = leadingDecimal (beforeFirst (value, ':'));
    m.takes ().setBounceFile (
        value.containsChar (':') ? juce::File (afterFirst (value, ':')) : juce::File ());
    auto press = [] (MainComponent& main)
    {
        if (auto& bar = main.getMasterFxBar (); bar.onRecord)
            bar.onRecord ();
    };
    after (m, 3000, press);
    // The same button starts and stops the take. "10:/tmp/a.wav" presses at 3000 and 13000 ms; a
    // negative length gives two presses at 3000. The upper limit keeps 3000 plus the length within
    // an int.
    after (m, 3000 + (int)juce::jlimit (0.0, 2.0e9, seconds * 1000.0), press);
}

namespace
{
/** What the status dump last wrote, and where it writes. */
struct StatusSeen
{
    juce::File file;
    juce::String note, device;
};
} // namespace

void StartupHooks::statusDump (MainComponent& m, const Environment& env)
{
    const auto path = env.text ("KOBU_STATUS_DUMP");
    if (path.isEmpty () || !juce::File::isAbsolutePath (path))
        return;
    // Shared because every look is a fresh copy of the functor; with a plain member, each copy
    // would compare against its own old values.
    auto seen = std::make_shared<StatusSeen> ();
    seen->file = juce::File (path);
    // Each look books the next; the window's delayed calls go with it.
    struct Look
    {
        std::shared_ptr<StatusSeen> seen;
        void operator() (MainComponent& main) const
        {
            const auto& note = main.getMasterBar ().noteText ();
            const auto device = main.deviceLine ();
            // An empty note is remembered though not written, so a note that is cleared and then
            // shown again counts as new and gets a second line.
            if (note != seen->note)
            {
                seen->note = note;
                if (note.isNotEmpty ())
                    seen->file.appendText ("note: " + note + "\n");
            }
            if (device != seen->device)
            {
                seen->device = device;
                seen->file.appendText ("device: " + device + "\n");
            }
            // Booking the next look from inside this one ends the chain by itself: once the
            // component is gone, Later skips the action and nothing more is booked.
            after (main, 100, *this);
        }
    };
    post (m, Look { seen });
}

void StartupHooks::newProject (MainComponent& m, const Environment& env)
{
    if (env.text ("KOBU_NEW_PROJECT").startsWithChar ('1'))
        post (m, [] (MainComponent& main) { main.project().resetProject (); });
}

void StartupHooks::saveTo (MainComponent& m, const Environment& env)
{
    const auto path = env.text ("KOBU_SAVE_TO");
    if (path.isEmpty () || !juce::File::isAbsolutePath (path))
        return;
    const juce::File file (path);
    auto write = [&m, &file]
    {
        juce::String error;
        if (!saveProjectTo (m, file, error))
            kobu::diagLog ("save hook: " + error);
    };
    write ();
    auto& pitch = m.getRig ().engine.strip (0).pitchSemitones.value;
    // The raise between the two writes makes the saved versions differ, so the file and the backup
    // of its first version can be told apart. The session keeps the raised pitch afterwards.
    pitch.store (pitch.load () + 1.0f);
    write ();
}

bool StartupHooks::saveProjectTo (MainComponent& m, const juce::File& file, juce::String& error)
{
    // Session and extras are captured anew on each call, which is how the second write of saveTo()
    // picks up the changed pitch.
    const auto session = m.project().captureProject ();
    const auto extras = m.project().captureExtras ();
    return kobu::projectfile::saveProject (file, session, error, &m.getSceneGrid (), &extras);
}

bool StartupHooks::saveBounce (MainComponent& m, const kobu::Rig::MasterTake& take)
{
    auto target = m.takes ().getBounceFile ();
    if (target == juce::File ())
        return false;
    // Only the hook's own take goes there: later takes of the run wait to be
    // saved as any take does, so none replaces the bounce unasked.
    m.takes ().setBounceFile ({});
    // The result is not looked at here: if the folder can't be made, the WAV write below fails and
    // reports why.
    target.getParentDirectory ().createDirectory ();
    // An ".mp3" name is encoded as the dialog's MP3 save is.
    if (target.hasFileExtension ("mp3") && kobu::Mp3Encoder::instance () != nullptr)
    {
        // The encoding may still be running when this returns. True tells the caller that the take
        // is dealt with, not that the file is complete.
        m.takes().saveMasterTake (take, target, true);
        return true;
    }
    if (target.hasFileExtension ("mp3"))
    {
        // WAV data never goes under a name that promises MP3.
        target = target.withFileExtension ("wav");
        kobu::diagLog ("bounce: no MP3 writer for master takes here, writing WAV to " + target.getFullPathName ());
    }
    // Moved, as a saved take is: the recording is not left behind in the
    // temporary folder.
    if (const auto why = kobu::ui::takes::saveWav (take.file, target); why.isNotEmpty ())
    {
        kobu::diagLog ("bounce: could not write " + target.getFullPathName () + ": " + why);
        kobu::diagLog ("bounce: a take of " + juce::String (take.seconds, 1) + " s waits to be saved");
        // False hands the take back to the normal path, where it waits to be saved. The target was
        // cleared above, so the hook doesn't try again with a later take.
        return false;
    }
    kobu::diagLog ("bounce: " + juce::String (take.seconds, 1) + " s written to " + target.getFullPathName ());
    return true;
}
