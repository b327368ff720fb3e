/*
 * Runs the AI producer end to end against a built-in fake model and prints each prompt, reply and
 * parsed result to stdout or a file. start() loads the library, parses the brief, builds the
 * fake's state, hooks the fake in as the model and starts the producer. From then on control comes
 * back through the model hook, which picks a canned reply by label, and through the callbacks,
 * which keep parts of the results and print them. Output goes through say(), and the end of a
 * started run goes through finish(), which reports one status however many endings arrive.
 */
#include "AiDryRun.h"

#include "ai/AiSettings.h"
#include "common/Environment.h"
#include "common/QuitSignals.h"
#include "kobu/AppData.h"
#include "kobu/HearingFiles.h"
#include "kobu/SampleLoader.h"
#include "kobu/analysis/ApplyGroove.h"
#include "kobu/analysis/FxShapeFile.h"
#include "kobu/analysis/GrooveFile.h"
#include "kobu/harmony/SongForm.h"
#include "kobu/library/BriefWords.h"
#include "kobu/library/FileKey.h"
#include "kobu/library/LibraryFolders.h"
#include "look/Glyphs.h"
#include "passes/SideFileWriting.h"
#include "players/StripLoading.h"
#include "producer/ProducerCaches.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <limits>

namespace kobu::ui
{
namespace
{
/** The seed every dry run hands the producer, so crates repeat run to run. */
constexpr int32_t kCrateSeed = 20260916;
/** A folder line's limit and "no limit". */
constexpr int kShownFolders = AiProducer::kMaxFolders;
constexpr int kAllFolders = std::numeric_limits<int>::max();

// Instrument tag numbers; prepareCalculator() accepts only loops tagged with one of these two.
constexpr int kKeysPiano = 12, kChords = 13;
} // namespace

AiDryRun::AiDryRun() : AiDryRun (hooks::Environment (hooks::processEnvironment())) {}

AiDryRun::AiDryRun (hooks::Environment env)
    : library (kobu::appDataFolder().getFullPathName().toStdString(),
               juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName().toStdString()),
      environment (std::move (env))
{
}

AiDryRun::~AiDryRun() = default;

// Goes through environmentText, as brief() does, and not through the environment member, so an
// Environment handed to the constructor has no effect on either.
bool AiDryRun::requested() { return kobu::ui::environmentText ("KOBU_AI_DRY").isNotEmpty(); }

juce::String AiDryRun::brief()
{
    const auto value = kobu::ui::environmentText ("KOBU_BUILD");
    return value.isNotEmpty() ? value : juce::String (kDefaultBrief);
}

void AiDryRun::say (const juce::String& text)
{
    // Held for the whole text, so output from the producer's threads and the message thread never
    // mixes within one call. Two calls in a row can still have another thread's text between them.
    const juce::ScopedLock hold (printLock);
    if (toStdout)
    {
        const auto bytes = text.toStdString();
        std::fwrite (bytes.data(), 1, bytes.size(), stdout);
        // Flushed on each call, so what was printed so far is out even if the process ends
        // abruptly.
        std::fflush (stdout);
        return;
    }
    if (outFile == juce::File())
        return;
    // The stream is opened anew for each text and closed on return. JUCE places a FileOutputStream
    // at the end of an existing file, so each call appends; that is why openOutput() has to delete
    // the old file first.
    juce::FileOutputStream out (outFile, 16384);
    if (! out.openedOk())
        return;
    // Every LF goes out as CR LF; a CR already before it stays the only one.
    const auto bytes = text.toStdString();
    std::string lines;
    lines.reserve (bytes.size() + bytes.size() / 16);
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
            lines += '\r';
        lines += bytes[i];
    }
    out.write (lines.data(), lines.size());
}

void AiDryRun::openOutput (const juce::String& flag)
{
    toStdout = flag == "1";
    if (toStdout)
        return;
    // A relative flag is resolved against the working directory and an absolute path is taken as
    // it is. The parent folder is created first, because the file itself could not be created
    // without it.
    outFile = juce::File::getCurrentWorkingDirectory().getChildFile (flag);
    outFile.getParentDirectory().createDirectory();
    // Every run starts a fresh file.
    outFile.deleteFile();
    outFile.create();
}

// Turns KOBU_CREATE_SONG into the song part of the settings. Empty leaves the defaults, "1" asks
// for a song with the default sections, and any other text is a comma list of section names.
// KOBU_SONG_ENERGY is looked at only in the list case.
CreateSettings AiDryRun::createSettings() const
{
    CreateSettings create;
    const auto song = environment.text ("KOBU_CREATE_SONG");
    if (song.isEmpty())
        return create;
    create.song = true;
    if (song == "1")
        return create;
    // The list replaces the default choice of sections, so all are switched off before the named
    // ones are lit. A name that does not parse is skipped.
    create.songLit.fill (false);
    for (const auto& piece : hooks::splitItems (song, ','))
        if (const auto type = library::parseSectionType (piece.toStdString()))
            create.songLit[(size_t) *type] = true;

    const auto energies = environment.text ("KOBU_SONG_ENERGY");
    if (energies.isEmpty())
        return create;
    const auto pieces = hooks::splitItems (energies, ',');
    // Energies are dealt out in section type order, not in the order the names were listed. If
    // types 4 and 1 are lit and the energies are "2,9", type 1 gets 2 and type 4 gets 9 limited to
    // 5. Surplus energies are ignored, and lit types left without one keep their default.
    int next = 0;
    for (int t = 0; t < CreateSettings::kSectionTypes && next < pieces.size(); ++t)
        if (create.songLit[(size_t) t])
            create.songEnergy[(size_t) t] = juce::jlimit (0, 5, pieces[next++].trim().getIntValue());
    return create;
}

void AiDryRun::printFolderLine()
{
    const auto paths = library.folderPaths();
    const auto words = library::briefWords (briefText.toStdString(), request);
    // The same list is built twice, cut to the limit and whole, so the line can tell how many
    // folders the limit leaves out and how many of the folders matching the brief made it into the
    // shown part.
    const auto shown = library::libraryFolders (library.rows(), paths, kShownFolders, words);
    const auto whole = library::libraryFolders (library.rows(), paths, kAllFolders, words);
    const auto naming = [] (const std::vector<library::LibraryFolder>& list) {
        int n = 0;
        for (const auto& f : list)
            n += f.matches > 0 ? 1 : 0;
        return n;
    };
    juce::StringArray wordTexts;
    for (const auto& w : words)
        wordTexts.add (utf8 (w));
    const auto roots = (int) paths.size();
    say ("YOUR FOLDERS: " + juce::String ((int) shown.size()) + " shown of " + juce::String ((int) whole.size()) + " ("
         + juce::String (roots) + (roots == 1 ? " root fed, " : " roots fed, ")
         + juce::String ((int) whole.size() - roots) + juce::String::fromUTF8 (" packs one level down) \xc2\xb7 at most ")
         + juce::String (kShownFolders) + juce::String::fromUTF8 (" lines \xc2\xb7 brief words [")
         + wordTexts.joinIntoString (" ") + "] name " + juce::String (naming (whole)) + " packs, "
         + juce::String (naming (shown)) + " of them listed first\n");
}

// Builds the context the producer uses to judge how samples fit. With KOBU_AI_KEEP_LOOP and a
// scale in the request, one loop from the library is added as a strip already playing; otherwise
// no strip is added and the scale set here at the top stays.
library::FitContext AiDryRun::prepareCalculator()
{
    library::FitContext context;
    // The lambda keeps this and reads mapCache, so the object must outlive every use of the
    // context.
    context.mapOf = [this] (const library::SampleTags& row) { return harmony::sampleMapFor (mapCache, row.path); };
    context.scale.mode = 1;
    context.fitWeight = 0.6;
    if (! environment.raw ("KOBU_AI_KEEP_LOOP"))
        return context;
    const auto scale = library::requestScale (request);
    if (! scale)
        return context;
    context.scale = *scale;
    for (const auto& row : library.rows())
    {
        // Only a voicing heard in the audio counts; the same tag from another source does not
        // qualify the row.
        const bool heardPolyLoop = row.kind.is (0) && row.voicing.is (1)
                                   && row.voicing.source == library::TagSource::audio;
        if (! heardPolyLoop || ! (row.instrument.is (kKeysPiano) || row.instrument.is (kChords)))
            continue;
        const auto map = harmony::sampleMapFor (mapCache, row.path);
        if (map == nullptr || ! map->hasNotes())
            continue;
        context.strips.push_back ({ map, 2.0, map->name });
        say ("KOBU_AI_KEEP_LOOP: FIT against " + loading::fileNameOf (utf8 (row.path)) + " in " + utf8 (scale->name)
             + "\n");
        // The first row that qualifies and has a map with notes wins, so the choice follows
        // library order.
        break;
    }
    return context;
}

// Writes the missing side files: a shape for FX rows that want one and a groove for drum loops. It
// runs inside start(), before the producer starts, and blocks the caller until the last row or a
// stop signal. Files already on disk are not measured again, so a stopped run can be repeated and
// picks up the remaining rows.
void AiDryRun::measureLibrary()
{
    const auto started = juce::Time::getMillisecondCounterHiRes();
    int shaped = 0, measured = 0, onDisk = 0, unreadable = 0;
    // The signal's call waits for the message thread, which this holds: a
    // SIGTERM or SIGINT is seen here, at the file under way, and nothing more
    // is measured or written.
    const auto& stop = QuitSignals::caught();
    for (const auto& row : library.rows())
    {
        if (stop.load())
            break;
        const auto key = kobu::hearingKey (row.path);
        const auto path = utf8 (row.path);
        if (fx::wantsFxShape (row) && ! key.empty() && ! fx::hasShapeFile (key))
            if (const auto sample = kobu::loadSampleData (path, &stop))
            {
                const auto shape = fx::measureFxShape (*sample, 0.0, 1.0, &stop);
                // Checked between measuring and writing, because a measurement cut short by the
                // signal must not be stored as a finished one; hasShapeFile would then skip the
                // row on later runs.
                if (stop.load())
                    break;
                // The cache may have looked this path up before the file existed, so its entry is
                // dropped and the next lookup sees the new file.
                if (writeSideFile (fx::shapeFile (key), fx::fxShapeJson (shape), false))
                    shapeCache.forget (row.path);
                ++shaped;
            }

        const auto tags = groove::tempoTagsOf (row);
        if (! library::isDrumLoop (tags))
            continue;
        if (key.empty())
        {
            ++unreadable;
            continue;
        }
        if (groove::hasGrooveFile (key))
        {
            ++onDisk;
            continue;
        }
        const auto sample = kobu::loadSampleData (path, &stop);
        // Comes before the null check, so a load broken off by the signal is not counted as
        // unreadable.
        if (stop.load())
            break;
        if (sample == nullptr)
        {
            ++unreadable;
            continue;
        }
        groove::GrooveRequest ask;
        // A tempo that itself came from the audio is not passed on as the name's, which would
        // present an earlier measurement as independent evidence.
        if (tags.bpm && ! tags.bpmFromAudio)
            ask.nameBpm = (double) *tags.bpm;
        ask.family = groove::LoopFamily::drums;
        const auto groove = groove::measureGroove (*sample, ask, &stop);
        if (stop.load())
            break;
        if (writeSideFile (groove::grooveFile (key), groove::grooveJson (groove), false))
            grooveCache.forget (row.path);
        ++measured;
        const auto settled = groove::settleBpm (tags, groove);
        // Reports only a tempo that is new or changed: a tag of 120 settled at 124 prints "120 ->
        // 124", a row without a tag prints "- -> 124", and a tag of 124 settled at 124 prints
        // nothing.
        if (settled && (! tags.bpm || *tags.bpm != *settled))
            say ("tempo: " + loading::fileNameOf (path) + " " + (tags.bpm ? juce::String (*tags.bpm) : juce::String ("-"))
                 + " -> " + juce::String (*settled) + " heard (" + utf8 (groove.bpmFrom) + ")\n");
    }
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    say ("KOBU_GROOVE_MEASURE: " + juce::String (shaped) + " FX shaped; " + juce::String (measured)
         + " grooves measured, " + juce::String (onDisk) + " already on disk, " + juce::String (unreadable)
         + " unreadable, in " + juce::String (seconds, 1) + " s" + (stop.load() ? " (stopped)" : "") + "\n");
}

void AiDryRun::start (const juce::String& briefArg, const juce::String& flag, std::function<void (int)> doneArg)
{
    // One run per object: the producer's threads read what the first start
    // built, so a second start touches none of it.
    if (fake != nullptr)
    {
        say ("could not start\n");
        // Calls the callback of this second start and leaves the done member alone, since that
        // still belongs to the first run.
        juce::MessageManager::callAsync ([d = std::move (doneArg)] {
            if (d)
                d (kNotAvailable);
        });
        return;
    }
    done = std::move (doneArg);
    openOutput (flag);
    // Has to precede parseBrief, which reads the library's vocabulary.
    library.load();

    briefText = briefArg;
    request = library::parseBrief (briefText.toStdString(), library.vocabulary);
    if (! request.root)
        request.root = "F";
    if (! request.scale)
        request.scale = "minor";
    if (! request.bpm)
        request.bpm = 120;
    say (juce::String::fromUTF8 ("KOBU_AI_DRY \xe2\x80\x94 the AI producer v2 against a fake model. Brief: \"")
         + briefText + "\". Library: " + juce::String ((int) library.size()) + " rows. No network call is made.\n");

    const auto create = createSettings();
    songRequest = create.songAsk();
    // Filled completely before the producer starts, because its threads read it through the hook.
    // It also marks the object as used, which is what the check at the top of start() looks at.
    fake = std::make_unique<FakeState>();
    fake->brief = briefText;
    fake->request = request;
    fake->songRequest = songRequest;
    fake->progression = environment.raw ("KOBU_AI_PROG").value_or (juce::String());
    fake->anchor = environment.raw ("KOBU_AI_ANCHOR").value_or (juce::String());
    fake->band = environment.raw ("KOBU_AI_BAND").value_or (juce::String());
    fake->chordLoop = environment.raw ("KOBU_AI_CHORD_LOOP").has_value();

    producer.setModelHook ([this] (const juce::String& label, const juce::String& system, const juce::String& user,
                                   juce::String& reply, juce::String& error) {
        return fakeModel (label, system, user, reply, error);
    });
    auto callbacks = makeCallbacks();

    ai::AiSettings settings;
    seed = kCrateSeed;
    served = settings.avoidRepeats ? &library.served : nullptr;
    say ("avoid repeating samples: " + juce::String (settings.avoidRepeats ? "ON" : "off")
         + juce::String::fromUTF8 (" \xc2\xb7 the ring holds ") + juce::String ((int) library.served.size())
         + juce::String::fromUTF8 (" paths \xc2\xb7 crate seed ") + juce::String (seed) + "\n");
    printFolderLine();

    producer.setCalculator (prepareCalculator());
    configureProducer (producer, { grooveCache, shapeCache });

    if (environment.raw ("KOBU_GROOVE_MEASURE"))
        measureLibrary();

    producer.setSeed (seed, served);
    if (! producer.start (briefText, library, settings, request, create, library.vocabulary, library.folderPaths(),
                          std::move (callbacks)))
    {
        say ("could not start\n");
        // finish() posts the status, so even here the callback runs after start() has returned.
        finish (kNotAvailable);
    }
}

bool AiDryRun::fakeModel (const juce::String& label, const juce::String& system, const juce::String& user,
                          juce::String& reply, juce::String& error)
{
    say ("\n===== " + label + juce::String::fromUTF8 (" \xc2\xb7 system prompt =====\n") + system + "\n\n===== " + label
         + juce::String::fromUTF8 (" \xc2\xb7 user prompt =====\n") + user);
    // The test edit is applied before printing, so the printed reply is exactly the text the
    // producer gets to parse.
    reply = fake != nullptr ? fakeReply (*fake, label, user) : juce::String();
    if (replyEditForTests)
        replyEditForTests (label, reply);
    say ("\n===== " + label + juce::String::fromUTF8 (" \xc2\xb7 reply (fake model) =====\n") + reply + "\n");
    error = {};
    // The fake call itself always succeeds; a fallback can be provoked only by what the reply
    // says.
    return true;
}

// "producer" must match whole, while the others match by the label's ending. Anything else, such
// as a label ending in "wave 2", gets a writer's reply.
juce::String AiDryRun::fakeReply (const FakeState& state, const juce::String& label, const juce::String& user)
{
    if (label == "producer")
        return fakeLeaderReply (state, user);
    if (label.endsWith ("wave 3"))
        return fakeSongReply (state, user);
    if (label.endsWith ("fills"))
        return fakeFillsReply (user);
    if (label.endsWith ("transitions"))
        return fakeTransitionsReply (user);
    return fakeWriterReply (user);
}

AiProducer::Callbacks AiDryRun::makeCallbacks()
{
    AiProducer::Callbacks callbacks;
    callbacks.onSheet = [this] (const AiProducer::Sheet& plan) {
        sheet = plan;
        say ("\n===== the sheet, as parsed =====\n" + describeSheet (plan));
    };
    callbacks.onSection = [this] (const AiProducer::SectionResult& result) {
        // Looks for the first strip with role 3 and an instrument set, using the sheet onSheet
        // stored, so the sheet has to arrive before the sections. With strips 2 and 5 both in that
        // role, only strip 2 is read. Its notes replace the held ones only if this section wrote
        // that part, so a section for other strips leaves them as they are.
        for (int s = 0; s < AiProducer::kStrips; ++s)
            if (sheet.roles[(size_t) s] == 3 && sheet.slots[(size_t) s].instrument >= 0)
            {
                if (result.parts[(size_t) s].written)
                    melodyNotes = result.parts[(size_t) s].notes;
                break;
            }
        say ("\n===== " + juce::String (AiProducer::writerName (result.writer)) + " wave " + juce::String (result.wave) + ", as parsed =====\n"
             + describeSection (result));
    };
    callbacks.onSong = [this] (const AiProducer::SongResult& result) {
        songResults.push_back (result);
        say ("\n===== " + juce::String (AiProducer::writerName (result.writer)) + " wave 3 (the arranger), as parsed =====\n"
             + describeSongResult (result));
    };
    callbacks.onFills = [this] (const AiProducer::FillsResult& result) {
        say ("\n===== the fill crate, as parsed =====\n" + describeFills (result));
    };
    callbacks.onTrans = [this] (const AiProducer::TransResult& result) {
        say ("\n===== the transitions, as parsed =====\n" + describeTransitions (result));
    };
    callbacks.onFailed = [this] (juce::String text) {
        say ("\n===== FALLBACK: " + text + " =====\n");
        finish (kFellBack);
    };
    callbacks.onDone = [this] {
        // A run that fell back has ended already: no closing reports.
        if (ended)
            return;
        say (describeArp());
        say (describeFxSeams());
        say (describeRow());
        say ("\n===== done =====\n");
        finish (0);
    };
    return callbacks;
}

void AiDryRun::finish (int status)
{
    if (ended)
        return;
    ended = true;
    // Captures a copy of the callback and not this, so the posted call stays valid if the object
    // is destroyed before the message loop reaches it.
    juce::MessageManager::callAsync ([d = done, status] {
        if (d)
            d (status);
    });
}
} // namespace kobu::ui
