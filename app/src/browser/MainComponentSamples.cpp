// The samples view: building, opening and shutting the samples panel, NOW,
// the audition of samples, the hearts file and the saved players' removal.

#include "shell/MainComponent.h"
#include "ai/AiTagger.h"

#include "aipanel/AiPanel.h"
#include "browser/AuditionRead.h"
#include "browser/PackSteps.h"
#include "shell/ChooserStart.h"
#include "hooks/HookValues.h"
#include "kobu/AppData.h"
#include "kobu/Diagnostics.h"
#include "kobu/SampleLoader.h"
#include "kobu/library/KeyRelations.h"
#include "kobu/library/TextFiles.h"
#include "strips/StripLoading.h"

namespace
{
juce::String utf8 (const std::string& s) { return juce::String::fromUTF8 (s.c_str (), (int)s.size ()); }

} // namespace

// ---- building, opening, shutting ---------------------------------------------------

void MainComponent::buildSamples ()
{
    // On a rebuild the old panel leaves the component tree before the assignment below destroys
    // it.
    if (samplesPanel != nullptr)
        removeChildComponent (samplesPanel.get ());
    samplesPanel = std::make_unique<kobu::ui::SamplesPanel> (library);
    addChildComponent (*samplesPanel, -1);
    auto& panel = *samplesPanel;
    // These callbacks hold a plain this: the panel is owned by this component, which also answers
    // every one of them.
    panel.onClose = [this] { shutSamples (); };
    panel.onSavePlayer = [this] (int player) { soundsControl.savePlayerFavorite (player); };
    panel.onRemoveFavorite = [this] (const juce::String& name) { removeFavorite (name); };
    soundsControl.publishFavorites ();
    panel.onAudition
        = [this] (const kobu::ui::SamplesPanel::Entry& e, bool synced) { auditionSample (e.path, synced); };
    // An entry of kind 1 is passed on as a one-shot, which landAudition plays unmoved whatever the
    // semitones say.
    panel.onAuditionInKey = [this] (const kobu::ui::SamplesPanel::Entry& e, int semitones)
    { auditionSampleInKey (e.path, semitones, e.kind == 1); };
    panel.onHeart = [this] (const juce::String& path) { toggleHeart (path); };
    // Has to come after the panel is made: loadHearts hands its set to the panel and drops it when
    // there is none.
    loadHearts ();
    panel.onStopAudition = [this] { stopAudition (); };
    panel.onAddPack = [this] { chooseAddPack (); };
    panel.onAddFolder = [this] (const juce::File& folder) { addPack (folder); };
    panel.onForgetFolder = [this] (const juce::File& folder) { forgetSampleFolder (folder); };
    panel.addKeyListener (&windowInput);
    panel.onFilterChanged = [this]
    {
        if (settingsWindow != nullptr)
            if (settingsWindow->aiPanel != nullptr)
                settingsWindow->aiPanel->reloadRows ();
    };
    masterBar->onSamples = [this] { toggleSamples (); };
    // Hovering opens the panel just when it is hidden, but switches to the hearted samples in both
    // cases.
    masterBar->onSamplesHover = [this]
    {
        if (!samplesPanel->isVisible ())
            openSamples ();
        samplesPanel->showHearted (true);
    };
}

// Brings the panel up with fresh content: the entries and NOW are set while it is still hidden, so
// its first paint shows no old ranking. Does nothing when the panel is already open, so callers
// need not check.
void MainComponent::openSamples ()
{
    if (samplesPanel == nullptr || samplesPanel->isVisible ())
        return;
    // The tracks view is shut first, so the two views are not open together when resized lays out
    // the window.
    if (tracksPanel != nullptr && tracksPanel->isVisible ())
        shutTracksView ();
    samplesPanel->reloadEntries ();
    kobu::ui::SamplesNow now;
    juce::String label, tooltip;
    nowKeyAndTempo (now, &label, &tooltip);
    samplesPanel->setNow (now, label, tooltip);
    // Starts the second that pollSamples lets pass before it compares NOW again.
    nowTakenAt = host.nowMs ();
    samplesPanel->setVisible (true);
    masterBar->setSamplesLit (true);
    if (samplesTab != nullptr)
        samplesTab->setOpen (true);
    resized ();
    // Neither call takes the keyboard focus. The map overlay is raised last, so it stays above the
    // panel.
    samplesPanel->toFront (false);
    if (mapOverlay != nullptr)
        mapOverlay->toFront (false);
    // JUCE expects a component to be on screen before it takes the focus, which is not so while
    // the window is hidden.
    if (samplesPanel->isShowing ())
        samplesPanel->grabKeyboardFocus ();
    kobu::diagLog ("samples: open" + kobu::ui::dotSeparator () + samplesPanel->stateSummary ()
        + samplesPanel->cardsSummary ());
}

void MainComponent::shutSamples ()
{
    if (samplesPanel == nullptr || !samplesPanel->isVisible ())
        return;
    // Also outdates a read still under way, so no sample starts to sound after the panel has gone.
    stopAudition ();
    samplesPanel->setVisible (false);
    masterBar->setSamplesLit (false);
    if (samplesTab != nullptr)
        samplesTab->setOpen (false);
    resized ();
    // The focus goes back to the main component, since the panel that may have held it is now
    // hidden.
    if (isShowing ())
        grabKeyboardFocus ();
    kobu::diagLog ("samples: shut");
}

void MainComponent::toggleSamples ()
{
    if (samplesPanel != nullptr && samplesPanel->isVisible ())
        shutSamples ();
    else
        openSamples ();
}

// Takes a folder out of the library and then refreshes both lists that show its rows, here and in
// the settings window. The library is changed first, so the reloads see what is left. Needs the
// samples panel to exist.
void MainComponent::forgetSampleFolder (const juce::File& folder)
{
    const auto path = folder.getFullPathName ().toStdString ();
    library.removeUnder (path);
    library.removeFolder (path);
    library.saveTags ();
    samplesPanel->reloadEntries ();
    if (settingsWindow != nullptr)
        if (settingsWindow->aiPanel != nullptr)
            settingsWindow->aiPanel->reloadRows ();
}

// ---- the timer step ----------------------------------------------------------------

void MainComponent::pollSamples ()
{
    // The calls from here to the end run on each timer tick, so whatever is costly below sits
    // behind a flag or a time check.
    syncDecks ();
    passesControl.pollTrackPass ();
    resolveKeyLinks ();

    // The traits pass waits about 3 s after start-up (and after a pack) and
    // never runs beside the kind pass, which rewrites the same rows.
    if (!traitsStarted && ++samplesPolls > 72 && !passesControl.getKindPass ().running () && !passesControl.getTraitsPass ().running ())
    {
        // Set before the environment is looked at, so with the pass switched off the variable is
        // read once and not on every tick.
        traitsStarted = true;
        if (kobu::hooks::processEnvironment () ("KOBU_TRAITS_PASS").value_or ("") != "off")
            passesControl.getTraitsPass ().start (library,
                [safe = juce::Component::SafePointer<MainComponent> (this)] (int lookedAt, int total, bool final)
                {
                    // The pointer turns null when the component is deleted, so a report that comes
                    // late is dropped.
                    if (safe != nullptr)
                        safe->traitsProgress (lookedAt, total, final);
                });
    }

    // The time is stamped when NOW changes and not when it is compared, so a second is the least
    // time between two rankings, not the pace of the checks. After a change at 5000 ms nothing is
    // compared before 6000 ms; from then on each tick compares, and the next change is shown at
    // once.
    if (samplesPanel != nullptr && samplesPanel->isVisible ()
        && kobu::ui::millisSince (host.nowMs (), nowTakenAt) >= 1000.0)
    {
        kobu::ui::SamplesNow now;
        juce::String label, tooltip;
        nowKeyAndTempo (now, &label, &tooltip);
        // Setting NOW ranks the entries again, so an unchanged NOW is not passed on.
        if (!kobu::ui::sameNow (now, samplesPanel->getNow ()))
        {
            nowTakenAt = host.nowMs ();
            samplesPanel->setNow (now, label, tooltip);
            kobu::diagLog ("samples: NOW " + juce::String (now.bpm, 1) + " BPM, key pc "
                + juce::String (now.rootPc) + " " + utf8 (now.mode) + kobu::ui::dotSeparator () + label
                + kobu::ui::dotSeparator () + "re-ranked in "
                + juce::String (samplesPanel->lastRankMillis (), 2) + " ms" + samplesPanel->cardsSummary ());
        }
    }

    // An audition whose voice went silent for about a second after it sounded has ended.
    if (samplesPanel != nullptr && auditionPath.isNotEmpty ()
        && auditionWatch.poll (engine.auditionVoice ().position ()))
        stopAudition ();
    engine.auditionVoice ().collectGarbage ();
}

// Takes the reports of the traits pass, both the one at start-up and the one after a pack. The
// list is reloaded here; the status line is written just when a pack folder is known.
void MainComponent::traitsProgress (int lookedAt, int total, bool final)
{
    if (samplesPanel == nullptr)
        return;
    // The map places samples by their traits, so it shows each batch; the list only the end.
    if (samplesPanel->isVisible () && (final || samplesPanel->isMapView ()))
        samplesPanel->reloadEntries ();
    // Without a pack folder the measuring goes on with no status line, as there is no pack to
    // name.
    if (packFolder.isEmpty ())
        return;
    // The total is raised to at least 1 for the division, so an empty pass gives 0 and not a NaN;
    // 30 of 120 gives 0.25.
    if (!final)
        samplesPanel->setStatus ("ADDING  " + kobu::ui::loading::fileNameOf (packFolder) + kobu::ui::dotSeparator ()
                + "measuring " + juce::String (lookedAt) + " / " + juce::String (total),
            (float)lookedAt / (float)std::max (total, 1), false);
    else
        samplesPanel->setStatus ({}, -1.0f, false);
}

// Shows how far the hearing of the pack's samples has come, as a share: 45 of 180 gives 0.25. A
// total of 0 or less returns before the division. The report that reaches the total reloads the
// list and leaves the full bar up for three more seconds.
void MainComponent::samplesHearProgress (int done, int total)
{
    if (samplesPanel == nullptr || packFolder.isEmpty () || total <= 0)
        return;
    samplesPanel->setStatus ("ADDING  " + kobu::ui::loading::fileNameOf (packFolder)
            + kobu::ui::dotSeparator () + "hearing " + juce::String (done) + " / " + juce::String (total),
        (float)done / (float)total, false);
    if (done < total)
        return;
    samplesPanel->reloadEntries ();
    host.after (3000,
        [safe = juce::Component::SafePointer<MainComponent> (this)]
        {
            if (safe != nullptr && safe->samplesPanel != nullptr)
                safe->samplesPanel->setStatus ({}, -1.0f, false);
        });
}

// ---- NOW -----------------------------------------------------------------------------

int MainComponent::playingTrackStrip (int excluded) const
{
    // Picks the strip whose track gives NOW its key, or -1 when the transport stands still or no
    // strip qualifies. The excluded strip is passed over; -1 excludes none.
    if (!transport.isPlaying ())
        return -1;
    // The cast is there to reach strip() from a const method; the values behind it are just
    // loaded.
    auto& e = const_cast<kobu::Engine&> (engine);
    const auto plays = [&] (int s)
    {
        // Only a strip playing a TRACK on its deck: a loop playing alone has no key of its own to give.
        return s >= 0 && s < kPlayers && s != excluded && records[(size_t)s].sample != nullptr
            && trackSlots[(size_t)s].deckTrack != nullptr && e.strip (s).clipState.load () == 2
            && !e.strip (s).mute.load ();
    };
    // The key master goes first, then the lowest strip that plays. With strip 3 as master and
    // strips 0 and 3 playing the answer is 3; once strip 3 is muted, the break leads to the plain
    // scan and the answer is 0.
    for (int s = 0; s < kPlayers; ++s)
        if (playersControl.keyMasterOf (s))
        {
            if (plays (s))
                return s;
            break;
        }
    for (int s = 0; s < kPlayers; ++s)
        if (plays (s))
            return s;
    return -1;
}

// Fills NOW from the bar's tempo, key and scale, and lets a playing track's key, moved by its
// pitch, take part in the result. The tempo is the transport's in either case. The label and the
// tooltip may each be null; with both null the texts are not built.
void MainComponent::nowKeyAndTempo (kobu::ui::SamplesNow& now, juce::String* label, juce::String* tooltip)
{
    now = {};
    now.bpm = transport.tempo ();
    // The remainder of a negative number is negative in C++, so 12 is added and the remainder
    // taken again: -1 gives 11, and 14 gives 2.
    const int barTonic = ((masterBar->key () % 12) + 12) % 12;
    const auto barMode
        = kobu::ui::MasterBar::scaleNameOf (std::clamp (masterBar->scale (), 0, 4)).toStdString ();

    const int s = playingTrackStrip (-1);
    kobu::harmony::Key trackKey;
    float shift = 0.0f;
    if (s >= 0)
    {
        now.trackStrip = s;
        const auto key = playerKey (s);
        // A root outside 0 to 11 means the key is not known yet: the track's key keeps its
        // default, the shift stays 0 and the label shows an ellipsis in place of the strip's name.
        if (key.root >= 0 && key.root <= 11)
        {
            trackKey.tonic = key.root;
            trackKey.minor = key.minor ? 1 : 0;
            shift = engine.strip (s).pitchSemitones.value.load ();
        }
        else
            now.keyPending = true;
    }
    const auto shifted = kobu::library::keyAfterShift (barTonic, barMode, trackKey, shift);
    now.rootPc = shifted.tonic;
    now.mode = shifted.mode;
    now.songKey = shifted.changed;
    // A mode other than these two counts as minor, so dorian does as well.
    now.minor = !(now.mode == "major" || now.mode == "mixolydian");
    now.keyFromTrack = s >= 0 && trackKey.tonic >= 0;

    // NOW is complete at this point; the rest is text.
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
        l = trackLabel (s) + dot
            + (now.keyPending ? juce::String::fromUTF8 ("key \xe2\x80\xa6") : playersControl.nameOf (s));
        t = trackLabel (s) + dot + playersControl.nameOf (s);
        if (now.keyFromTrack)
        {
            t << dot << kobu::ui::camelotName (trackKey.tonic, trackKey.isMinor ());
            // The pitch is rounded to whole semitones for the text alone: 0.4 is not mentioned and
            // -2.6 reads as -3. The key above was worked out from the exact shift.
            if (const int moved = (int)std::lround (shift); moved != 0)
                t << " moved " << moved << " by its PITCH";
        }
        // The grid line appears just for a track the pass has a result for, with a tempo above 0.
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
// One request to hear a sample, copied from the click to the reading thread and back to the
// message thread. The generation is the number auditionGeneration had when the request was made,
// and the owner is followed only on the message thread.
struct AuditionJob
{
    juce::Component::SafePointer<MainComponent> owner;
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
            // A failed read is handed on as well, as landAudition has to clear the playing mark
            // for it.
            std::shared_ptr<const kobu::SampleData> sample = kobu::ui::readAuditionSample (job.path);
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

// Asks for a sample and returns at once; the sound starts in landAudition when the read is done.
// Each request raises the generation, so the last click wins: if A was request 5 and B is request
// 6, A is dropped even when its file is read later. What is sounding is not stopped here.
void MainComponent::auditionSample (const juce::String& path, bool synced)
{
    AuditionJob job { this, path, ++auditionGeneration, false, synced, false, 0 };
    auditionPath = path;
    // The watch starts over with the request, and landAudition tells it when the voice has been
    // given the sample.
    auditionWatch.reset ();
    if (samplesPanel != nullptr)
        samplesPanel->setPlayingPath (path);
    readForAudition (job);
}

// Works as auditionSample does, with the semitones to move by, and is never synced.
void MainComponent::auditionSampleInKey (const juce::String& path, int semitones, bool oneShot)
{
    AuditionJob job { this, path, ++auditionGeneration, true, false, oneShot, semitones };
    auditionPath = path;
    auditionWatch.reset ();
    if (samplesPanel != nullptr)
        samplesPanel->setPlayingPath (path);
    readForAudition (job);
}

void MainComponent::landAudition (const juce::String& path, int generation, bool inKey, bool synced,
    bool oneShot, int semitones, std::shared_ptr<const kobu::SampleData> sample)
{
    // This check comes before the one for a failed read, so that an outdated read that failed
    // cannot stop the newer audition.
    if (generation != auditionGeneration)
        return;
    if (sample == nullptr || sample->frames <= 0)
    {
        kobu::diagLog ("samples: audition could not read " + path);
        // Clears the path and the panel's playing mark, which were set when the read was asked
        // for.
        stopAudition ();
        return;
    }
    const auto name = kobu::ui::loading::fileNameOf (path);
    // Worked out before the sample is moved into the voice, which leaves this pointer empty. The
    // rate is taken as at least 1 so the division holds; 66150 frames at 44100 give 1.50.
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
        // The semitones are left unused for a one-shot, and the log line says so.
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

void MainComponent::stopAudition ()
{
    // Raising the generation cancels a read in flight, which stopping the voice alone would not:
    // its sample would land afterwards and play. Several callers come here without knowing whether
    // anything sounds.
    ++auditionGeneration;
    auditionPath.clear ();
    auditionWatch.reset ();
    engine.auditionVoice ().stop ();
    if (samplesPanel != nullptr)
        samplesPanel->setPlayingPath ({});
}

// ---- hearts and saved players ------------------------------------------------------------

juce::File MainComponent::heartsFile () { return kobu::appDataFolder ().getChildFile ("sample-hearts.txt"); }

namespace
{
// Far above any real list of hearts; a larger file is not read at all.
constexpr std::size_t kHeartsFileCap = 4u << 20;
} // namespace

void MainComponent::loadHearts ()
{
    // A read that gives no bytes counts as an empty list, so the panel still gets a set.
    const auto bytes
        = kobu::library::readWholeFile (heartsFile ().getFullPathName ().toStdString (), kHeartsFileCap);
    // The lines are views into the text, so the text is held here for the loop.
    const auto text = bytes.value_or (std::string ());
    // A path that stands in the file twice becomes one heart.
    std::set<juce::String> paths;
    for (const auto line : kobu::library::textLines (text))
    {
        // A lone CR also ends a line (files from old editors); a line that is
        // no text (a NUL, broken UTF-8) is no path.
        for (std::size_t from = 0; from <= line.size ();)
        {
            // With no CR left the piece runs to the end of the line. For "a", CR, "b" the first
            // piece ends at 1 and the search goes on at 2; the second ends at 3, and 4 is past the
            // line's size, which ends the loop. An empty piece is dropped further down.
            const auto cr = std::min (line.find ('\r', from), line.size ());
            const auto piece = line.substr (from, cr - from);
            // Moved on before the checks, as the continue below would otherwise look at the same
            // piece for ever.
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
                // A tab within a path is let through, since file names may hold one; those at the
                // ends are trimmed already.
                control = ch < 0x20 && ch != '\t';
            }
            if (path.isNotEmpty () && !control)
                paths.insert (path);
        }
    }
    if (samplesPanel != nullptr)
        samplesPanel->setHearts (std::move (paths));
}

// Writes the panel's whole set, one path to a line, and tells whether that worked. Without a panel
// there is nothing to write, which counts as success.
bool MainComponent::saveHearts ()
{
    if (samplesPanel == nullptr)
        return true;
    const auto target = heartsFile ();
    std::string text;
    for (const auto& path : samplesPanel->hearted)
        text += path.toStdString () + "\n";
    const auto folder = target.getParentDirectory ().getFullPathName ().toStdString ();
    // The temporary file lies beside the target, so the replacement stays within one folder.
    const auto temporary = target.getSiblingFile ("." + target.getFileName () + ".writing");
    // The folder has to exist before the write; when it cannot be made, nothing is written and the
    // result is false.
    return kobu::library::createFolders (folder)
        && kobu::library::writeFileReplacingWithCrLf (
            target.getFullPathName ().toStdString (), text, temporary.getFullPathName ().toStdString ());
}

// Called after the panel has changed its set, so this writes and logs the change and does not make
// it.
void MainComponent::toggleHeart (const juce::String& path)
{
    // The set stays as toggled either way; the next toggle writes it again.
    if (!saveHearts ())
    {
        kobu::diagLog ("samples: could not write sample-hearts.txt");
        return;
    }
    // The set already holds the new state, so finding the path means it has just been hearted.
    const bool on = samplesPanel->hearted.count (path) != 0;
    kobu::diagLog ("samples: " + juce::String (on ? "hearted " : "un-hearted ")
        + kobu::ui::loading::fileNameOf (path) + kobu::ui::dotSeparator ()
        + juce::String ((int)samplesPanel->hearted.size ()) + " in sample-hearts.txt");
}

void MainComponent::removeFavorite (const juce::String& name)
{
    // Removed from the store first, so that publishing shows the list without it.
    soundsControl.getFavoriteStore ().remove (name);
    kobu::diagLog ("favorites: " + name + " removed");
    soundsControl.publishFavorites ();
}

// ---- packs --------------------------------------------------------------------------------

void MainComponent::chooseAddPack ()
{
    // When this callback is set it answers in place of the dialog, and an answer that is no folder
    // ends the request without opening one.
    if (asks.pack)
    {
        const auto folder = asks.pack ();
        if (folder.isDirectory ())
            addPack (folder);
        return;
    }
    // Kept in a member because the dialog runs asynchronously and the chooser must live until it
    // has answered.
    packChooser = std::make_unique<juce::FileChooser> ("Add a sample pack", kobu::ui::chooserStart (packFolder),
                                                        juce::String ());
    packChooser->launchAsync (
        juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
        [safe = juce::Component::SafePointer<MainComponent> (this)] (const juce::FileChooser& c)
        {
            const auto folder = c.getResult ();
            // A cancelled dialog gives an empty file, which is no directory, so nothing is added.
            if (safe != nullptr && folder.isDirectory ())
                safe->addPack (folder);
        });
}

// Takes a pack through its stages: the folder joins the library, the tagger reports rows read from
// the names, then each batch the model answers, then the end result. From there the kind pass
// runs, and pollSamples starts the traits pass when it is idle. One pack is tagged at a time.
void MainComponent::addPack (const juce::File& folder)
{
    if (!folder.isDirectory () || samplesPanel == nullptr)
        return;
    namespace packs = kobu::ui::packs;
    // Refused before packFolder is changed, because the running pack's callbacks and status lines
    // still go by it.
    if (packTagger != nullptr && packTagger->running ())
    {
        packs::show (*samplesPanel, packs::refused (packFolder));
        return;
    }
    packFolder = folder.getFullPathName ();
    const auto name = kobu::ui::loading::fileNameOf (packFolder);
    library.addFolder (packFolder.toStdString ());
    packs::show (*samplesPanel, packs::reading (name));
    kobu::diagLog ("samples: add pack " + packFolder);
    packTagger = std::make_unique<kobu::ui::AiTagger> ();
    kobu::ai::AiSettings settings;
    const bool hasKey = settings.hasKey ();
    // Only to hide it in what the service sends back; the tagger has its own copy.
    const auto key = settings.keyFor (settings.currentProvider ());
    using Safe = juce::Component::SafePointer<MainComponent>;
    using Tagger = kobu::ui::AiTagger;
    packTagger->start (
        folder, settings, library.vocabulary, library, false,
        [safe = Safe (this), name, hasKey] (std::vector<kobu::library::SampleTags> rows, Tagger::Progress p)
        {
            if (safe == nullptr)
                return;
            auto& m = *safe;
            // The rows read from the names are saved and shown right away, so the pack can be
            // browsed while the model is still being asked.
            m.library.put (std::move (rows));
            m.library.saveTags ();
            m.samplesPanel->reloadEntries ();
            m.samplesPanel->showFolder (m.packFolder);
            packs::show (*m.samplesPanel, packs::namesParsed (name, hasKey, p.toSend));
        },
        [safe = Safe (this), name] (std::vector<kobu::library::SampleTags> rows, Tagger::Progress p)
        {
            if (safe == nullptr)
                return;
            // A batch goes into the library in memory and moves the bar; saving the tags and
            // reloading the list wait for the end result.
            safe->library.put (std::move (rows));
            packs::show (*safe->samplesPanel, packs::batchAnswered (name, p.answered, p.toSend));
        },
        [] (Tagger::Progress) {},
        [safe = Safe (this), name, key] (Tagger::Result result)
        {
            if (safe == nullptr)
                return;
            auto& m = *safe;
            // Counted before the rows are moved away. It can be more than the answered number: 90
            // rows, 80 of them by a model.
            const auto count = (int)result.rows.size ();
            m.library.put (std::move (result.rows));
            m.library.saveTags ();
            m.samplesPanel->reloadEntries ();
            kobu::diagLog (packs::taggedLine (name, count, result.answered, result.message, key));
            packs::show (*m.samplesPanel, packs::listening (name));
            m.traitsStarted = false; // the new rows are measured once the kind pass is idle
            auto kinds = [safe, name] (int settled, int lookedAt)
            {
                if (safe == nullptr || safe->samplesPanel == nullptr)
                    return;
                safe->packKindsDone (name, settled, lookedAt);
            };
            // When the kind pass is busy or does not start, its callback is called here with
            // zeros, so the pack still reaches its "done" line.
            if (m.passesControl.getKindPass ().running () || !m.passesControl.getKindPass ().start (m.library, kinds))
                kinds (0, 0);
            if (m.settingsWindow != nullptr && m.settingsWindow->aiPanel != nullptr)
                m.settingsWindow->aiPanel->reloadRows ();
        });
}

// Ends the pack's own status lines. It uses the panel unchecked, so the caller makes sure there is
// one.
void MainComponent::packKindsDone (const juce::String& name, int settled, int lookedAt)
{
    samplesPanel->reloadEntries ();
    kobu::diagLog ("samples: pack kinds " + juce::String (settled) + " of " + juce::String (lookedAt));
    kobu::ui::packs::show (*samplesPanel, kobu::ui::packs::done (name));
    // While the hear pass runs the status is its progress, which clears itself when hearing ends.
    host.after (4000,
        [safe = juce::Component::SafePointer<MainComponent> (this)]
        {
            if (safe != nullptr && safe->samplesPanel != nullptr && !safe->passesControl.hearPassRunning ())
                safe->samplesPanel->setStatus ({}, -1.0f, false);
        });
}
