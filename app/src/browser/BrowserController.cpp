/*
 * Drives the sample and track browser: a timer step follows playback and starts background passes,
 * while user actions audition samples, toggle hearts, add packs and list folders of songs.
 * Audition reads and track scans run on other threads and come back to the message thread, where a
 * weak reference covers a controller that is gone and a generation number drops results that are
 * no longer wanted. A new pack goes from the tagger's rows to the kind pass and then to the traits
 * pass, which waits until the kind pass is idle. Results reach the screen through the port.
 */
#include "browser/BrowserController.h"

#include "ai/AiTagger.h"
#include "browser/AuditionRead.h"
#include "browser/PackSteps.h"
#include "common/AiJson.h"
#include "common/ChooserStart.h"
#include "common/HookValues.h"
#include "common/SharedRoutines.h"
#include "common/TrackFunctions.h"
#include "look/Glyphs.h"
#include "players/StripLoading.h"

#include "kobu/AppData.h"
#include "kobu/Diagnostics.h"
#include "kobu/SampleLoader.h"
#include "kobu/library/KeyRelations.h"
#include "kobu/library/PathTags.h"
#include "kobu/library/TextFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <set>

// ---- the controller and a sample folder ----------------------------------------------

kobu::ui::BrowserController::BrowserController (kobu::Rig& rig, const Players& players, PlayersController& playersCtl,
                                                SoundsController& sounds, PassesController& passes, TagLibrary& lib,
                                                Asks& a, Host& h, Port p)
    : engine (rig.engine), transport (rig.transport), records (players), playersControl (playersCtl),
      soundsControl (sounds), passesControl (passes), library (lib), asks (a), host (h), port (std::move (p))
{
}

kobu::ui::BrowserController::~BrowserController() = default;

void kobu::ui::BrowserController::forgetSampleFolder (const juce::File& folder)
{
    // The rows under the folder and the folder's own entry are both removed before the single
    // save, so the written tags agree with what the port is then told to show.
    const auto path = folder.getFullPathName ().toStdString ();
    library.removeUnder (path);
    library.removeFolder (path);
    library.saveTags ();
    port.samplesRowsChanged ();
    port.aiRowsChanged ();
}

// ---- the timer step ----------------------------------------------------------------

void kobu::ui::BrowserController::pollSamples ()
{
    port.syncDecks ();
    passesControl.pollTrackPass ();
    port.resolveKeyLinks ();

    // Rows that came while the kind pass ran are decided once it is idle.
    if (kindsWaiting && !passesControl.getKindPass ().running ())
    {
        // The empty callback is enough here: libraryGrew has already answered the pack with 0, 0
        // when it found the pass busy.
        kindsWaiting = false;
        passesControl.getKindPass ().start (library, [] (int, int) {});
    }

    // The traits pass waits about 3 s after start-up (and after a pack or
    // ANALYZE) and never runs beside the kind pass, which rewrites the same rows.
    if (!traitsStarted && !kindsWaiting && ++samplesPolls > 72 && !passesControl.getKindPass ().running () && !passesControl.getTraitsPass ().running ())
    {
        // The counter in the condition rises only on steps where the traits pass is still due and
        // no kind pass is waited for. The flag is set even when the environment switches the pass
        // off, so the variable is not looked up again on each step.
        traitsStarted = true;
        if (kobu::hooks::processEnvironment () ("KOBU_TRAITS_PASS").value_or ("") != "off")
            passesControl.getTraitsPass ().start (library,
                [safe = juce::WeakReference<kobu::ui::BrowserController> (this)] (int lookedAt, int total, bool final)
                {
                    if (safe != nullptr)
                        safe->traitsProgress (lookedAt, total, final);
                });
    }

    // Only the newest of the reports since the last step shows: the line holds one.
    if (const auto& heard = passesControl.lastHearReport (); heard.reports != hearReportsShown)
    {
        hearReportsShown = heard.reports;
        samplesHearProgress (heard.done, heard.total);
    }

    // The second is counted from the last NOW that was shown, not from the last comparison. An
    // unchanged NOW is therefore compared on each step, while after a change the next one shows a
    // second later at the earliest, which limits how often the list is ranked again.
    if (port.samplesShowing () && kobu::ui::millisSince (host.nowMs (), nowTakenAt) >= 1000.0)
    {
        kobu::ui::SamplesNow now;
        juce::String label, tooltip;
        nowKeyAndTempo (now, &label, &tooltip);
        if (!kobu::ui::sameNow (now, port.samplesNow ()))
        {
            nowTakenAt = host.nowMs ();
            port.showNow (now, label, tooltip);
            kobu::diagLog ("samples: NOW " + juce::String (now.bpm, 1) + " BPM, key pc "
                + juce::String (now.rootPc) + " " + utf8 (now.mode) + kobu::ui::dotSeparator () + label
                + kobu::ui::dotSeparator () + "re-ranked in "
                + juce::String (port.rankMillis (), 2) + " ms" + port.cardsSummary ());
        }
    }

    // An audition whose voice went silent for about a second after it sounded has ended.
    if (auditionPath.isNotEmpty () && auditionWatch.poll (engine.auditionVoice ().position ()))
        stopAudition ();
    engine.auditionVoice ().collectGarbage ();
}

// Called by the traits pass with its progress. The status line is used only when a pack has been
// added; a pass that merely followed start-up refreshes the rows and says nothing.
void kobu::ui::BrowserController::traitsProgress (int lookedAt, int total, bool final)
{
    // The map places samples by their traits, so it shows each batch; the list only the end.
    if (port.samplesShowing () && (final || port.samplesMapShowing ()))
        port.samplesRowsChanged ();
    if (packFolder.isEmpty ())
        return;
    // The share for the status is a plain fraction, 30 of 120 giving 0.25. Taking at least 1 as
    // the total keeps a pass over no rows from dividing by zero. The final call clears the line.
    if (!final)
        port.samplesStatus ({ "ADDING  " + kobu::ui::loading::fileNameOf (packFolder) + kobu::ui::dotSeparator ()
                                  + "measuring " + juce::String (lookedAt) + " / " + juce::String (total),
            (float)lookedAt / (float)std::max (total, 1), false });
    else
        port.samplesStatus ({});
}

// Shows how far the hearing of a pack has come, 50 of 200 giving 0.25. A total of 0 ends before
// the division, and only the report that reaches the total refreshes the rows.
void kobu::ui::BrowserController::samplesHearProgress (int done, int total)
{
    if (packFolder.isEmpty () || total <= 0)
        return;
    port.samplesStatus ({ "ADDING  " + kobu::ui::loading::fileNameOf (packFolder) + kobu::ui::dotSeparator ()
                              + "hearing " + juce::String (done) + " / " + juce::String (total),
        (float)done / (float)total, false });
    if (done < total)
        return;
    port.samplesRowsChanged ();
    // Leaves the full count readable for three seconds. The controller may be gone by then, hence
    // the weak reference.
    host.after (3000,
        [safe = juce::WeakReference<kobu::ui::BrowserController> (this)]
        {
            if (safe != nullptr)
                safe->port.samplesStatus ({});
        });
}

// ---- NOW -----------------------------------------------------------------------------

void kobu::ui::BrowserController::showNow ()
{
    kobu::ui::SamplesNow now;
    juce::String label, tooltip;
    nowKeyAndTempo (now, &label, &tooltip);
    port.showNow (now, label, tooltip);
    // Starts the one-second wait of pollSamples anew, as NOW has just been shown without a
    // comparison.
    nowTakenAt = host.nowMs ();
}

// Gives the strip whose TRACK sets the key, or -1 for none: the key master when it plays,
// otherwise the lowest-numbered strip that does. With strips 0 and 2 playing and 2 the key master
// the answer is 2; once 2 is muted it is 0. The excluded strip is passed over, and -1 excludes
// none.
int kobu::ui::BrowserController::playingTrackStrip (int excluded) const
{
    if (!transport.isPlaying ())
        return -1;
    // The cast only gives access to the strips; the lambda below reads their atomics and changes
    // nothing.
    auto& e = const_cast<kobu::Engine&> (engine);
    // The range is tested first, because s is then used as an index into records.
    const auto plays = [&] (int s)
    {
        // Only a strip playing a TRACK on its deck: a loop playing alone has no key of its own to give.
        return s >= 0 && s < Players::kPlayers && s != excluded && records[(size_t)s].stripSamples != nullptr
            && port.deckHoldsTrack (s) && e.strip (s).clipState.load () == 2
            && !e.strip (s).mute.load ();
    };
    for (int s = 0; s < Players::kPlayers; ++s)
        if (playersControl.keyMasterOf (s))
        {
            if (plays (s))
                return s;
            // The first key master found settles this loop. When it does not play, the search over
            // all strips below takes over.
            break;
        }
    for (int s = 0; s < Players::kPlayers; ++s)
        if (plays (s))
            return s;
    return -1;
}

// Fills now from the bar's key and, when a TRACK plays, from that song's key moved by its pitch.
// The tempo is the transport's in both cases. Label and tooltip may be null; with both null the
// method returns before it makes any text.
void kobu::ui::BrowserController::nowKeyAndTempo (kobu::ui::SamplesNow& now, juce::String* label, juce::String* tooltip)
{
    now = {};
    now.bpm = transport.tempo ();
    // In C++ the remainder of a negative number is negative, so 12 is added and the remainder
    // taken again: -1 becomes 11, and 14 becomes 2.
    const int barTonic = ((port.bar.key () % 12) + 12) % 12;
    // The scale is held to the range 0 to 4 before its name is looked up, so a value of 7 is read
    // as 4.
    const auto barMode
        = kobu::ui::scaleNameOf (std::clamp (port.bar.scale (), 0, 4)).toStdString ();

    const int s = playingTrackStrip (-1);
    kobu::harmony::Key trackKey;
    float shift = 0.0f;
    if (s >= 0)
    {
        now.trackStrip = s;
        const auto key = port.playerKey (s);
        // A root outside 0 to 11 means that the song has no known key yet. The key is then marked
        // as pending and trackKey stays as it was made.
        if (key.root >= 0 && key.root <= 11)
        {
            trackKey.tonic = key.root;
            trackKey.minor = key.minor ? 1 : 0;
            shift = engine.strip (s).pitchSemitones.value.load ();
        }
        else
            now.keyPending = true;
    }
    // Also runs when no strip plays, with trackKey as it was made and a shift of 0, so that both
    // cases fill now in one way.
    const auto shifted = kobu::library::keyAfterShift (barTonic, barMode, trackKey, shift);
    now.rootPc = shifted.tonic;
    now.mode = shifted.mode;
    now.songKey = shifted.changed;
    // Major and mixolydian are the two modes taken as major; a mode of any other name counts as
    // minor.
    now.minor = !(now.mode == "major" || now.mode == "mixolydian");
    now.keyFromTrack = s >= 0 && trackKey.tonic >= 0;

    if (label == nullptr && tooltip == nullptr)
        return;
    juce::String l, t;
    if (s < 0)
    {
        l = "from the bar";
        t = "The bar's BPM and KEY - play a TRACK and NOW follows it";
    }
    else
    {
        const auto& dot = kobu::ui::dotSeparator ();
        // While the key is pending the label says so in place of the player's name. The tooltip
        // keeps the name.
        l = trackLabel (s) + dot
            + (now.keyPending ? juce::String::fromUTF8 ("key \xe2\x80\xa6") : playersControl.nameOf (s));
        t = trackLabel (s) + dot + playersControl.nameOf (s);
        if (now.keyFromTrack)
        {
            t << dot << kobu::ui::camelotName (trackKey.tonic, trackKey.isMinor ());
            // The pitch is rounded to whole semitones: 1.6 reads as moved 2, while 0.3 rounds to 0
            // and adds nothing.
            if (const int moved = (int)std::lround (shift); moved != 0)
                t << " moved " << moved << " by its PITCH";
        }
        // The song's own tempo is added only when the track pass has a result with a BPM above 0
        // for this path.
        if (const auto it = passesControl.trackResults ().find (playersControl.pathOf (s).toStdString ());
            it != passesControl.trackResults ().end () && it->second.bpm > 0.0)
            t << "\nits grid " << juce::String (it->second.bpm, 1) << " BPM, played at the master's "
              << juce::String (now.bpm, 1);
        t << (now.songKey ? "\nsamples land in this song's key, not the bar's"
                          : "\nsamples land in this key");
    }
    if (label != nullptr)
        *label = l;
    if (tooltip != nullptr)
        *tooltip = t;
}

// ---- audition --------------------------------------------------------------------------

namespace
{
// What a read carries to landAudition, copied into both lambdas, since the caller returns long
// before the file is read. The owner is looked at only in the message callback, because the
// controller may be destroyed during the read. The generation is the one that the request was
// given.
struct AuditionJob
{
    juce::WeakReference<kobu::ui::BrowserController> owner;
    juce::String path;
    int generation = 0;
    bool inKey = false, synced = false, oneShot = false;
    int semitones = 0;
};

/** Reads the sample on a thread of its own and hands it to the main
    component, when it is still there; whether it is still wanted is the
    generation's to say. */
void readForAudition (AuditionJob job)
{
    juce::Thread::launch (
        [job]
        {
            std::shared_ptr<const kobu::SampleData> sample = kobu::ui::readAuditionSample (job.path);
            // The read thread touches neither the voice nor the controller's fields; the sample
            // crosses to the message thread first, also when it is null, so that a failed read is
            // dealt with there.
            juce::MessageManager::callAsync (
                [job, sample]
                {
                    if (job.owner != nullptr)
                        job.owner->landAudition (job.path, job.generation, job.inKey, job.synced, job.oneShot,
                            job.semitones, sample);
                });
        });
}
} // namespace

// Auditions the sample at its own pitch, synced on request. Raising the generation makes a read
// still under way stale, so of two quick clicks only the second sounds. The path is marked as
// playing before the file is read, and landAudition takes the mark back when the read fails.
void kobu::ui::BrowserController::auditionSample (const juce::String& path, bool synced)
{
    // The values after the generation are inKey, synced, oneShot and semitones, in the order of
    // the struct's members.
    AuditionJob job { this, path, ++auditionGeneration, false, synced, false, 0 };
    auditionPath = path;
    // An earlier sample may have been handed over already; the reset keeps its silence from ending
    // this request while the file is being read.
    auditionWatch.reset ();
    port.samplesPlaying (path);
    readForAudition (job);
}

// Takes the same way as auditionSample, but with inKey set. A one-shot is played as it is,
// whatever semitones says.
void kobu::ui::BrowserController::auditionSampleInKey (const juce::String& path, int semitones, bool oneShot)
{
    AuditionJob job { this, path, ++auditionGeneration, true, false, oneShot, semitones };
    auditionPath = path;
    auditionWatch.reset ();
    port.samplesPlaying (path);
    readForAudition (job);
}

// Plays a sample that has been read, on the message thread. Outside the key it plays plainly or
// synced; in key a one-shot plays unmoved and anything else is moved by the semitones.
void kobu::ui::BrowserController::landAudition (const juce::String& path, int generation, bool inKey, bool synced,
    bool oneShot, int semitones, std::shared_ptr<const kobu::SampleData> sample)
{
    // With requests 7 and 8 made in turn, the sample read for 7 is dropped here, whichever of the
    // two arrives first. stopAudition raises the number too, so a read that was stopped does not
    // start to sound.
    if (generation != auditionGeneration)
        return;
    // A null sample and one without frames are treated alike: stopAudition clears the path that
    // was marked as playing when the request was made.
    if (sample == nullptr || sample->frames <= 0)
    {
        kobu::diagLog ("samples: audition could not read " + path);
        stopAudition ();
        return;
    }
    const auto name = kobu::ui::loading::fileNameOf (path);
    // Worked out before the sample is moved into the voice, as the pointer is empty afterwards.
    // 66150 frames at 44100 give 1.50; a rate below 1 is taken as 1, so that there is no division
    // by zero.
    const auto seconds
        = juce::String ((double)sample->frames / std::max (1.0, (double)sample->sampleRate), 2);
    auto& voice = engine.auditionVoice ();
    auditionWatch.handed ();
    if (!inKey)
    {
        voice.play (std::move (sample), -6.0f, synced);
        kobu::diagLog ("samples: audition " + juce::String (synced ? "synced " : "") + name
            + kobu::ui::dotSeparator () + seconds + " s");
    }
    else if (oneShot)
    {
        voice.play (std::move (sample), -6.0f, false);
        kobu::diagLog ("samples: audition as it is " + name);
    }
    else
    {
        voice.playMoved (std::move (sample), -6.0f, semitones);
        kobu::diagLog ("samples: audition in key " + name + kobu::ui::dotSeparator () + "moved "
            + juce::String (semitones) + " st");
    }
}

// Ends the audition in each of its stages: the new generation makes a pending read stale, the
// voice is stopped if it sounds, and the empty path tells the port that nothing plays.
void kobu::ui::BrowserController::stopAudition ()
{
    ++auditionGeneration;
    auditionPath.clear ();
    auditionWatch.reset ();
    engine.auditionVoice ().stop ();
    port.samplesPlaying ({});
}

// ---- hearts and saved players ------------------------------------------------------------

juce::File kobu::ui::BrowserController::heartsFile () { return kobu::appDataFolder ().getChildFile ("sample-hearts.txt"); }

namespace
{
// Far above any real list of hearts; a larger file is not read at all.
constexpr std::size_t kHeartsFileCap = 4u << 20;
} // namespace

void kobu::ui::BrowserController::loadHearts ()
{
    // A file that gives no text, such as one above the cap, is taken as an empty list.
    const auto bytes
        = kobu::library::readWholeFile (heartsFile ().getFullPathName ().toStdString (), kHeartsFileCap);
    // The lines are views into the text, so the text is held here for the loop.
    const auto text = bytes.value_or (std::string ());
    // Gathered apart and moved into hearts at the end. The set folds duplicate lines into one.
    std::set<juce::String> paths;
    for (const auto line : kobu::library::textLines (text))
    {
        // A lone CR also ends a line (files from old editors); a line that is
        // no text (a NUL, broken UTF-8) is no path.
        for (std::size_t from = 0; from <= line.size ();)
        {
            // find gives npos when no CR is left, which min turns into the line's length. For
            // "a\rb" the pieces are "a" and "b": from goes from 0 to 2 to 4, and the loop ends
            // because 4 is past the length of 3.
            const auto cr = std::min (line.find ('\r', from), line.size ());
            const auto piece = line.substr (from, cr - from);
            from = cr + 1;
            if (piece.find ('\0') != std::string_view::npos
                || !juce::CharPointer_UTF8::isValidString (piece.data (), (int)piece.size ()))
                continue;
            const auto path = juce::String::fromUTF8 (piece.data (), (int)piece.size ())
                                  .trimCharactersAtStart (" \t")
                                  .trimCharactersAtEnd (" \t");
            // Overlong UTF-8 forms can still decode to control characters.
            bool control = false;
            for (auto c = path.getCharPointer (); !c.isEmpty () && !control;)
            {
                const auto ch = c.getAndAdvance ();
                // A tab inside the path is let through; any other character below 0x20 drops the
                // whole piece.
                control = ch < 0x20 && ch != '\t';
            }
            if (path.isNotEmpty () && !control)
                paths.insert (path);
        }
    }
    hearts = std::move (paths);
    port.samplesHearts (hearts);
}

// Writes the whole set, one path a line. It gives false when the folder cannot be made, in which
// case the write is not tried, or when the write itself fails.
bool kobu::ui::BrowserController::saveHearts ()
{
    const auto target = heartsFile ();
    std::string text;
    for (const auto& path : hearts)
        text += path.toStdString () + "\n";
    const auto folder = target.getParentDirectory ().getFullPathName ().toStdString ();
    // The temporary name lies in the target's own folder: sample-hearts.txt goes by way of
    // .sample-hearts.txt.writing.
    const auto temporary = target.getSiblingFile ("." + target.getFileName () + ".writing");
    return kobu::library::createFolders (folder)
        && kobu::library::writeFileReplacingWithCrLf (
            target.getFullPathName ().toStdString (), text, temporary.getFullPathName ().toStdString ());
}

void kobu::ui::BrowserController::toggleHeart (const juce::String& path)
{
    // erase tells how many entries it removed. 0 means that the path had no heart, so it gets one.
    if (hearts.erase (path) == 0)
        hearts.insert (path);
    // The set stays as toggled either way; the next toggle writes it again.
    if (!saveHearts ())
    {
        kobu::diagLog ("samples: could not write sample-hearts.txt");
        return;
    }
    const bool on = hearts.count (path) != 0;
    kobu::diagLog ("samples: " + juce::String (on ? "hearted " : "un-hearted ")
        + kobu::ui::loading::fileNameOf (path) + kobu::ui::dotSeparator ()
        + juce::String ((int)hearts.size ()) + " in sample-hearts.txt");
}

void kobu::ui::BrowserController::removeFavorite (const juce::String& name)
{
    soundsControl.getFavoriteStore ().remove (name);
    kobu::diagLog ("favorites: " + name + " removed");
    // Published after the removal, so that the list which goes out no longer holds the name.
    soundsControl.publishFavorites ();
}

// ---- packs --------------------------------------------------------------------------------

void kobu::ui::BrowserController::chooseAddPack ()
{
    // When asks.pack is set it answers in place of the chooser window, and its folder has to pass
    // the same directory test.
    if (asks.pack)
    {
        const auto folder = asks.pack ();
        if (folder.isDirectory ())
            addPack (folder);
        return;
    }
    // Held as a member, because the chooser has to live on after this method returns, until its
    // callback has run.
    packChooser = std::make_unique<juce::FileChooser> ("Add a sample pack", kobu::ui::chooserStart (packFolder),
                                                        juce::String ());
    kobu::ui::launchChooser (*packChooser,
        juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
        [safe = juce::WeakReference<kobu::ui::BrowserController> (this)] (const juce::FileChooser& c)
        {
            // A cancelled chooser gives an empty file, which is no directory, so cancelling adds
            // nothing.
            const auto folder = c.getResult ();
            if (safe != nullptr && folder.isDirectory ())
                safe->addPack (folder);
        });
}

// Runs the tagger over the folder and puts its rows into the library in stages: the rows read so
// far, the names' rows, each answered batch and the final result. The last stage starts the kind
// pass through libraryGrew. Only one pack is tagged at a time.
void kobu::ui::BrowserController::addPack (const juce::File& folder)
{
    if (!folder.isDirectory ())
        return;
    namespace packs = kobu::ui::packs;
    if (packTagger != nullptr && packTagger->running ())
    {
        packs::show (port.samplesStatus, packs::refused (packFolder));
        return;
    }
    // Set after the refusal above, so that packFolder goes on naming the pack that is under way.
    packFolder = folder.getFullPathName ();
    const auto name = kobu::ui::loading::fileNameOf (packFolder);
    library.addFolder (packFolder.toStdString ());
    packs::show (port.samplesStatus, packs::reading (name));
    kobu::diagLog ("samples: add pack " + packFolder);
    packTagger = std::make_unique<kobu::ui::AiTagger> ();
    kobu::ai::AiSettings settings;
    // Copied into a local, because settings ends with this method while the callbacks run later.
    const bool hasKey = settings.hasKey ();
    // Only to hide it in what the service sends back; the tagger has its own copy.
    const auto key = settings.keyFor (settings.currentProvider ());
    using Safe = juce::WeakReference<kobu::ui::BrowserController>;
    using Tagger = kobu::ui::AiTagger;
    // The callbacks follow in the order names parsed, batch answered, an unused progress, final
    // result and rows read so far. Each one that uses the controller checks its weak reference
    // first.
    packTagger->start (
        folder, settings, library.vocabulary, library, false,
        [safe = Safe (this), name, hasKey] (std::vector<kobu::library::SampleTags> rows, Tagger::Progress p)
        {
            if (safe == nullptr)
                return;
            auto& m = *safe;
            m.library.put (std::move (rows));
            m.library.saveTags ();
            m.port.samplesRowsChanged ();
            m.port.samplesFolder (m.packFolder);
            packs::show (m.port.samplesStatus, packs::namesParsed (name, hasKey, p.toSend));
        },
        [safe = Safe (this), name] (std::vector<kobu::library::SampleTags> rows, Tagger::Progress p)
        {
            if (safe == nullptr)
                return;
            // A batch goes into the library without a save; the final callback saves the tags once
            // for all batches.
            safe->library.put (std::move (rows));
            packs::show (safe->port.samplesStatus, packs::batchAnswered (name, p.answered, p.toSend));
        },
        [] (Tagger::Progress) {},
        [safe = Safe (this), name, key] (Tagger::Result result)
        {
            if (safe == nullptr)
                return;
            auto& m = *safe;
            // Counted before the rows may be moved into the library, since the log line needs the
            // number afterwards.
            const auto count = (int)result.rows.size ();
            // Without an answer from the model the rows are the names' rows, already merged.
            if (result.answered > 0)
                m.library.put (std::move (result.rows));
            m.library.saveTags ();
            m.port.samplesRowsChanged ();
            kobu::diagLog (packs::taggedLine (name, count, result.answered, result.message, key));
            // Has to come before libraryGrew, which may call back at once with 0, 0; shown after
            // it, this text would cover the pack's done message.
            packs::show (m.port.samplesStatus, packs::listening (name));
            m.libraryGrew (
                [safe, name] (int settled, int lookedAt)
                {
                    if (safe != nullptr)
                        safe->packKindsDone (name, settled, lookedAt);
                });
            m.port.aiRowsChanged ();
        },
        // The rows read so far show while the rest of the pack is read.
        [safe = Safe (this)] (std::vector<kobu::library::SampleTags> rows, Tagger::Progress)
        {
            if (safe == nullptr || rows.empty ())
                return;
            safe->library.put (std::move (rows));
            safe->port.samplesRowsChanged ();
        });
}

// Starts the kind pass over the grown library, or leaves the rows waiting for pollSamples when a
// pass is running. The callback gets the pass's counts, or 0, 0 at once when no pass was started
// for this call, so that a pack's status can move on in either case.
void kobu::ui::BrowserController::libraryGrew (std::function<void (int, int)> kinds)
{
    traitsStarted = false; // the new rows are measured once the kind pass is idle
    auto& kindPass = passesControl.getKindPass ();
    const bool running = kindPass.running ();
    kindsWaiting = running;
    // The callback is passed as a copy, as it is still needed here when start refuses.
    if (running || !kindPass.start (library, kinds))
        if (kinds)
            kinds (0, 0);
}

// Shows the new kinds and reports the pack as done. A count of 0 of 0 is also what libraryGrew
// gives when it started no pass for this pack.
void kobu::ui::BrowserController::packKindsDone (const juce::String& name, int settled, int lookedAt)
{
    port.samplesRowsChanged ();
    kobu::diagLog ("samples: pack kinds " + juce::String (settled) + " of " + juce::String (lookedAt));
    kobu::ui::packs::show (port.samplesStatus, kobu::ui::packs::done (name));
    // While the hear pass runs the status is its progress, which clears itself when hearing ends.
    host.after (4000,
        [safe = juce::WeakReference<kobu::ui::BrowserController> (this)]
        {
            if (safe != nullptr && !safe->passesControl.hearPassRunning ())
                safe->port.samplesStatus ({});
        });
}

namespace
{
/** One folder a line; a list this large is not one of ours. */
constexpr size_t kTrackFoldersFileCap = 1 << 20;

/** The part after the last separator; the whole path when it has none. */
juce::String lastPathPart (const juce::String& path)
{
    // Both separators count, so C:\Songs\a.wav gives a.wav just as /songs/a.wav does.
    // lastIndexOfChar gives -1 for a missing one, so cut is negative only when the path has
    // neither.
    const int cut = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    return cut < 0 ? path : path.substring (cut + 1);
}

/** The path up to its last separator; a single separator when that is the
    first character; the whole path when it has none. */
juce::String folderOfPath (const juce::String& path)
{
    const int cut = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    if (cut < 0)
        return path;
    // /a.wav gives /, and /songs/a.wav gives /songs without the separator.
    return cut == 0 ? path.substring (0, 1) : path.substring (0, cut);
}

/** The extensions of every readable audio format, as hasFileExtension takes them. */
const juce::String& audioExtensions()
{
    // Turns a wildcard such as *.wav;*.aif into .wav;.aif. It is made once, and the language
    // guards that first use when threads meet here.
    static const juce::String list = kobu::audioFileWildcard().removeCharacters ("*");
    return list;
}

/** The first non-empty trimmed value of the names. */
juce::String firstTag (const juce::StringPairArray& values, std::initializer_list<const char*> names)
{
    // The order of the names is their rank: the first with a value wins, and a value of blanks
    // alone counts as none.
    for (const char* name : names)
        if (auto v = values.getValue (name, {}).trim(); v.isNotEmpty())
            return v;
    return {};
}

/** At most six significant digits, no trailing zeros. */
juce::String shortestText (double value)
{
    char text[32];
    // 12.3456789 gives 12.3457, and 250.0 gives 250.
    std::snprintf (text, sizeof (text), "%.6g", value);
    return text;
}

// Lists the songs on the pool's thread and passes the result to the controller on the message
// thread. The job holds its own copy of the scan and reaches the controller only through the
// listing's owner.
class ScanJob : public juce::ThreadPoolJob
{
public:
    explicit ScanJob (kobu::ui::BrowserController::TrackScan s) : juce::ThreadPoolJob ("kobu-track-scan"), scan (std::move (s)) {}

    JobStatus runJob() override
    {
        auto listing = kobu::ui::BrowserController::readTrackHeaders (scan, [this] { return shouldExit(); });
        // No listing means that the pool asked the job to stop, so nothing is sent.
        if (! listing)
            return jobHasFinished;
        // Shared, so that copying the callback does not copy the songs; the message then moves the
        // listing out.
        auto shared = std::make_shared<kobu::ui::BrowserController::TrackListing> (std::move (*listing));
        juce::MessageManager::callAsync ([shared] {
            if (auto* owner = shared->owner.get())
                owner->tracksListed (std::move (*shared));
        });
        return jobHasFinished;
    }

private:
    kobu::ui::BrowserController::TrackScan scan;
};
} // namespace

juce::File kobu::ui::BrowserController::trackFoldersFile() { return kobu::appDataFolder().getChildFile ("track-folders.txt"); }

void kobu::ui::BrowserController::loadTrackFolders()
{
    // Emptied first, so that loading again does not list the folders twice.
    trackFolders.clear();
    juce::StringArray lines;
    lines.addLines (kobu::ai::textOfFile (trackFoldersFile(), kTrackFoldersFileCap));
    // A line that is no whole path (a damaged file) would name a folder of
    // wherever the program was started: it is skipped.
    for (const auto& line : lines)
        if (const auto path = line.trim(); path.isNotEmpty() && juce::File::isAbsolutePath (path))
            trackFolders.emplace_back (path);
}

void kobu::ui::BrowserController::chooseTrackFolder()
{
    // The chooser starts at the folder at the end of the list, the one added last.
    const auto last = trackFolders.empty() ? juce::String() : trackFolders.back().getFullPathName();
    trackFolderChooser = std::make_unique<juce::FileChooser> ("Add a folder of songs", kobu::ui::chooserStart (last),
                                                              "", true);
    juce::WeakReference<kobu::ui::BrowserController> safe (this);
    kobu::ui::launchChooser (*trackFolderChooser,
        juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
        [safe] (const juce::FileChooser& chooser) {
            const auto result = chooser.getResult();
            if (safe != nullptr && result != juce::File() && result.isDirectory())
                safe->addTrackFolder (result);
        });
}

// Keeps the list free of folders inside one another, because a scan goes through subfolders and
// would list their songs twice. With /music/a and /music/b listed, adding /music leaves /music
// alone; adding /music/a after that only shows it.
void kobu::ui::BrowserController::addTrackFolder (const juce::File& folder)
{
    if (! folder.isDirectory())
        return;
    const auto path = folder.getFullPathName();
    for (const auto& entry : trackFolders)
        if (entry == folder || folder.isAChildOf (entry))
        {
            port.tracksFolder (path);
            return;
        }
    trackFolders.erase (std::remove_if (trackFolders.begin(), trackFolders.end(),
                            [&] (const juce::File& entry) { return entry.isAChildOf (folder); }),
        trackFolders.end());
    trackFolders.push_back (folder);
    saveTrackFolders();
    kobu::diagLog ("tracks view: add folder " + path);
    passesControl.queueTrackFolder (folder, false);
    scanTracks (folder);
}

void kobu::ui::BrowserController::forgetTrackFolder (const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    const auto before = trackFolders.size();
    trackFolders.erase (std::remove_if (trackFolders.begin(), trackFolders.end(),
                            [&] (const juce::File& entry) { return entry == folder; }),
        trackFolders.end());
    // An unchanged size means that the folder was not listed, so there is nothing to write or to
    // scan.
    if (trackFolders.size() == before)
        return;
    saveTrackFolders();
    kobu::diagLog ("tracks view: forget folder " + path);
    scanTracks ({});
}

// An empty file stands for all track folders, which are then queued one by one.
void kobu::ui::BrowserController::rescanTracks (const juce::File& folder)
{
    if (folder != juce::File())
        passesControl.queueTrackFolder (folder, true);
    else
        for (const auto& entry : trackFolders)
            passesControl.queueTrackFolder (entry, true);
    // The listing covers all folders either way; the folder given here only names the one to
    // report and to show.
    scanTracks (folder);
}

// Writes the list to a hidden file beside the target and puts it in place only after a complete
// write. Each early return leaves the old list as it was, and the temporary file is removed when
// its object ends.
void kobu::ui::BrowserController::saveTrackFolders()
{
    juce::String text;
    for (const auto& entry : trackFolders)
        text << entry.getFullPathName() << "\r\n";
    const auto file = trackFoldersFile();
    file.getParentDirectory().createDirectory();
    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temporary.getFile(), 16384);
        if (! out.openedOk())
            return;
        if (! out.writeText (text, false, false, nullptr))
            return;
        // Sends the buffered text out now, so that a write that fails late, on a full disk for
        // one, shows in the status below.
        out.flush();
        if (out.getStatus().failed())
            return;
    }
    // The stream has been closed by the end of its block; some platforms do not replace a file
    // that is still open.
    temporary.overwriteTargetFileWithTemporary();
}

// Starts a listing of all track folders on the pool, once the tracks view is built. With no
// folders the job still runs, and its empty listing empties the view.
void kobu::ui::BrowserController::scanTracks (const juce::File& target)
{
    if (! port.tracksBuilt())
        return;
    // tracksListed takes only the listing with the newest number, so an older scan that ends late
    // changes nothing.
    const int scan = ++trackScanGeneration;
    // A copy, since the job walks its list on another thread while trackFolders may change on this
    // one.
    auto folders = trackFolders;
    port.tracksKeepFolders (folders);
    if (folders.empty())
        port.tracksStatus ({});
    else
    {
        const auto name = target != juce::File() ? lastPathPart (target.getFullPathName())
                                                 : juce::String ((int) folders.size()) + " folders";
        port.tracksStatus ("SCANNING " + name + kobu::ui::dotSeparator() + "listing the songs");
    }
    TrackScan job;
    job.owner = this;
    job.scan = scan;
    job.folders = std::move (folders);
    // Only a pointer goes along, so the store has to outlive the jobs in the pool.
    job.store = &port.tracks();
    job.target = target;
    // The true hands the job to the pool, which deletes it when it has finished.
    trackScanPool->addJob (new ScanJob (std::move (job)), true);
}

// Walks the folders with their subfolders and gives the files that count as songs. Lengths and
// analyses come from the store where it has them, and lengths otherwise from the file's header. A
// null store is allowed, and no listing comes back only when shouldStop asks for the end.
std::optional<kobu::ui::BrowserController::TrackListing> kobu::ui::BrowserController::readTrackHeaders (const TrackScan& scan,
    const std::function<bool()>& shouldStop)
{
    const double start = juce::Time::getMillisecondCounterHiRes();
    juce::AudioFormatManager formats;
    kobu::registerSampleFormats (formats);
    TrackListing listing;
    for (const auto& folder : scan.folders)
    {
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*",
                 juce::File::findFiles))
        {
            // Asked before each file is looked at, so a stop waits for the work on one file at
            // most.
            if (shouldStop && shouldStop())
                return std::nullopt;
            const auto file = entry.getFile();
            if (! file.hasFileExtension (audioExtensions()))
                continue;
            // Counted before the test for a song, so the log's number includes loops and short
            // samples.
            ++listing.audioFiles;

            kobu::ui::TrackSong song;
            song.path = file.getFullPathName();
            // The store and the track pass's results are looked up by this form: C:\Songs\a.wav
            // becomes C:/Songs/a.wav.
            song.slashPath = song.path.replaceCharacter ('\\', '/').toStdString();
            song.folder = folderOfPath (song.path);
            std::string key;
            if (scan.store != nullptr)
                if (auto row = scan.store->findRow (song.slashPath))
                {
                    song.seconds = row->seconds;
                    key = row->key;
                }

            juce::String artistTag, titleTag;
            // The header is opened when the length is unknown, and for the listed extensions also
            // to read their tags. A file of another kind with a stored length stays closed, which
            // saves time on a large folder.
            if (song.seconds <= 0.0 || file.hasFileExtension (".wav;.aif;.aiff;.ogg;.caf"))
                if (auto reader = kobu::openSampleReader (formats, file, false))
                {
                    ++listing.headersOpened;
                    // A stored length was measured on this very file; a header
                    // can claim any length, and never more than the file holds.
                    if (song.seconds <= 0.0 && reader->sampleRate > 0.0 && reader->lengthInSamples > 0)
                        song.seconds = (double) kobu::decodableFrames (*reader, file.getSize(), reader->lengthInSamples)
                                       / reader->sampleRate;
                    artistTag = firstTag (reader->metadataValues, { "IART", "ARTIST", "artist", "Artist" });
                    titleTag = firstTag (reader->metadataValues, { "INAM", "TITLE", "title", "Title" });
                }

            int playAs = 0;
            if (! key.empty() && scan.store != nullptr)
                playAs = scan.store->loadUser (key).playAs;
            // A playAs of 1 makes the file a song and 2 keeps it out, whatever its length;
            // otherwise the length and the kind read from the path decide. A short file with 1 is
            // listed, and a long one with 2 is not.
            const bool isSong = playAs == 1
                                || (playAs != 2
                                    && kobu::library::longAndNotSurelyLoop (
                                        song.seconds, kobu::library::tagsFromPath (song.slashPath).kind));
            if (! isSong)
                continue;

            const auto [title, artist] = kobu::songTitleArtist (
                lastPathPart (song.path).toStdString(), artistTag.toStdString(), titleTag.toStdString());
            song.title = juce::String::fromUTF8 (title.c_str());
            song.artist = juce::String::fromUTF8 (artist.c_str());

            if (! key.empty() && scan.store != nullptr)
                if (auto analysis = scan.store->loadEffective (key))
                {
                    // State 1 is a song read with a tempo, 2 one read without a tempo, 3 one that
                    // is not analysed, and 0 one not read yet.
                    song.state = analysis->bpm > 0.0 ? 1 : 2;
                    song.bpm = analysis->bpm > 0.0 ? analysis->bpm : 0.0;
                    // Any tonic outside 0 to 11 becomes -1, which stands for no key.
                    song.pitchClass = analysis->key.tonic >= 0 && analysis->key.tonic <= 11 ? analysis->key.tonic : -1;
                    song.minor = analysis->key.minor;
                }
            // A song of more than 20 minutes without a stored analysis is marked as not analysed
            // instead of waiting to be read. One of exactly 1200 seconds keeps state 0.
            if (song.state == 0 && song.seconds > 1200.0)
                song.state = 3;
            listing.songs.push_back (std::move (song));
        }
    }
    listing.owner = scan.owner;
    listing.scan = scan.scan;
    listing.folders = scan.folders;
    listing.target = scan.target;
    listing.milliseconds = juce::Time::getMillisecondCounterHiRes() - start;
    return listing;
}

// Takes a finished listing on the message thread and drops it when a newer scan has begun. The
// track pass may have read songs while the scan ran, so its results are laid over the stored ones
// before the songs go to the port.
void kobu::ui::BrowserController::tracksListed (TrackListing listing)
{
    if (listing.scan != trackScanGeneration || ! port.tracksBuilt())
        return;
    for (auto& song : listing.songs)
        if (auto it = passesControl.trackResults ().find (song.slashPath); it != passesControl.trackResults ().end())
        {
            const auto& r = it->second;
            // An entry with none of these flags holds no outcome, so the song keeps what the scan
            // found.
            if (! (r.analysed || r.kept || r.notAnalysed))
                continue;
            // notAnalysed is asked first and wins over a tempo.
            song.state = r.notAnalysed ? 3 : (r.hasBpm ? 1 : 2);
            song.bpm = r.hasBpm ? r.bpm : 0.0;
            song.pitchClass = r.keyTonic >= 0 && r.keyTonic <= 11 ? r.keyTonic : -1;
            song.minor = r.keyMinor;
        }
    // Both counts are taken before the songs are moved into the port, as the log line needs them
    // afterwards.
    const auto notRead = std::count_if (listing.songs.begin(), listing.songs.end(),
        [] (const kobu::ui::TrackSong& s) { return s.state == 0; });
    const auto songCount = (int) listing.songs.size();
    port.tracksListed (std::move (listing.folders), std::move (listing.songs));
    // Comes after the listing, so that the port already has the songs of the folder it is to show.
    if (listing.target != juce::File())
        port.tracksFolder (listing.target.getFullPathName());
    port.tracksStatus ({});
    kobu::diagLog ("tracks view: listed " + juce::String (listing.audioFiles) + " audio files" + kobu::ui::dotSeparator()
                   + juce::String (songCount) + " songs" + kobu::ui::dotSeparator() + juce::String ((int) notRead) + " not read yet"
                   + kobu::ui::dotSeparator() + juce::String (listing.headersOpened) + " headers opened" + kobu::ui::dotSeparator()
                   + shortestText (listing.milliseconds) + " ms");
}
