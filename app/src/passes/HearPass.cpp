#include "passes/HearPass.h"

#include "look/Glyphs.h"
#include "passes/SideFileWriting.h"

#include "kobu/Diagnostics.h"
#include "kobu/HearingFiles.h"
#include "kobu/SampleLoader.h"
#include "kobu/analysis/ApplyGroove.h"
#include "kobu/analysis/FxShapeFile.h"
#include "kobu/analysis/GrooveFile.h"
#include "kobu/analysis/GrooveText.h"
#include "kobu/library/FileKey.h"
#include "kobu/library/SampleMapFile.h"
#include "kobu/listening/HearSample.h"
#include "kobu/listening/NoteDecoding.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <unordered_set>

namespace kobu::ui
{
namespace
{
// Log texts hold the middle dot: read as UTF-8, never as plain ASCII.

// A sound that has no key (a drum loop told by its noise): the root and scale
// the audio gave it go; a tag of the user, the folder, the file name or the AI
// tagger stays.
void dropHeardKey (kobu::library::SampleTags& row)
{
    for (auto* tag : { &row.root, &row.scale })
        if (tag->value && tag->source == kobu::library::TagSource::audio)
            *tag = {};
}

constexpr int kHeavyStepsPerBatch = 16;
constexpr double kMsPerBatch = 2000.0;
constexpr int kFakeMsPerItem = 150;
constexpr int kMasterWaitMs = 100;

// What fake mode says it heard: A minor, mono but for chords.
kobu::harmony::HeardFacts fakeFacts (int instrument)
{
    kobu::harmony::HeardFacts f;
    f.tonal = true;
    f.voicing = instrument == 13 ? 2 : 1;
    f.voicingConfidence = 0.9f;
    f.key = { 9, 1, 0.6f, 3 };
    f.root = 9;
    f.rootConfidence = 0.6f;
    return f;
}

std::string fileNameOf (const std::string& path)
{
    const auto slash = path.find_last_of ("/\\");
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

double secondsSince (double startMs)
{
    return (juce::Time::getMillisecondCounterHiRes () - startMs) / 1000.0;
}
} // namespace

HearPass::HearPass (MasterListen::ModelMaker make)
    : juce::Thread ("kobu-hear-pass")
    , makeModel (std::move (make))
{
    if (!makeModel)
        makeModel = [] (int threads) { return kobu::harmony::makeNoteModel (threads); };
}

HearPass::~HearPass ()
{
    *alive = false;
    stop ();
}

void HearPass::stop ()
{
    cancel = true;
    signalThreadShouldExit ();
    notify ();
    stopThread (-1);
}

std::optional<HearPass::Item> HearPass::itemFor (const kobu::library::SampleTags& row) const
{
    using Stamps = kobu::library::PassStamps;
    // What an earlier run settled for the file as it is now is not done again,
    // unless an older analysis settled it: that is done again once.
    const auto* stamp = stamps != nullptr ? stamps->find (row.path, row.fileKey) : nullptr;
    const unsigned settled = stamp != nullptr ? stamp->current () : 0u;
    if (givenUp.count (row.path) != 0 || (settled & Stamps::givenUp) != 0)
        return std::nullopt;
    const bool real = !fake;
    Item item;
    item.path = row.path;
    item.again = real && stamp != nullptr && stamp->older ();
    item.instrument = row.instrument.value.value_or (-1);
    item.hear = listening.load () && kobu::library::isPitchedCandidate (row) && (row.heard < 1 || item.again);
    item.map = listening.load () && real && mapDone.count (row.path) == 0 && (settled & Stamps::map) == 0;
    item.mapAsked = item.map;
    if (item.map)
    {
        item.identity = kobu::harmony::sampleIdentity (row, 0, 0, {}, {});
        item.rowTempo = kobu::harmony::tagTempo (row);
    }
    const auto tempo = kobu::groove::tempoTagsOf (row);
    item.tempoTags = tempo;
    const bool grooveOpen = grooveDone.count (row.path) == 0 && (settled & Stamps::groove) == 0;
    item.groove = real && kobu::library::isDrumLoop (tempo) && grooveOpen;
    // Every other loop gets the tempo its sound gives where its name gave none
    // (again, where an older analysis heard the one it has).
    item.tempo = real && tempo.kind == 0 && !kobu::library::isDrumLoop (tempo)
        && (!tempo.bpm || (item.again && tempo.bpmFromAudio)) && grooveOpen;
    if (item.groove && tempo.bpm && !tempo.bpmFromAudio)
        item.bpmHint = (double)*tempo.bpm;
    item.shape = real && kobu::fx::wantsFxShape (row) && shapeDone.count (row.path) == 0
        && (settled & Stamps::shape) == 0;
    if (!item.hear && !item.map && !item.groove && !item.tempo && !item.shape)
        return std::nullopt;
    if (stamp != nullptr)
        item.knownKey = stamp->hearingKey;
    return item;
}

int HearPass::pending (const TagLibrary& lib) const
{
    readPassStamps (stamps);
    const PendingCount now { lib.rowsVersion (), doneVersion, listening.load (), fake, true, 0 };
    if (lastPending.counted && lastPending.rows == now.rows && lastPending.done == now.done
        && lastPending.listening == now.listening && lastPending.fake == now.fake)
        return lastPending.count;
    int n = 0;
    for (const auto& row : lib.rows ())
        n += itemFor (row) ? 1 : 0;
    lastPending = now;
    lastPending.count = n;
    return n;
}

bool HearPass::start (TagLibrary& lib, MasterListen* listener, std::function<void (int, int)> progressed)
{
    if (isThreadRunning ())
        return false;
    readPassStamps (stamps);
    items.clear ();
    for (const auto& row : lib.rows ())
        if (auto item = itemFor (row))
            items.push_back (std::move (*item));
    if (items.empty ())
        return false;
    std::stable_partition (items.begin (), items.end (), [] (const Item& i) { return i.hear; });

    library = &lib;
    master = listener;
    onProgress = std::move (progressed);
    saveFailLogged = false;
    stampsSavedMs = juce::Time::getMillisecondCounterHiRes ();
    heardSoFar = 0;
    mapsMade = 0;
    mapsToMake = 0;
    const int hear = (int)std::count_if (items.begin (), items.end (), [] (const Item& i) { return i.hear; });
    toHear = hear;
    const int grooves
        = (int)std::count_if (items.begin (), items.end (), [] (const Item& i) { return i.groove; });
    kobu::diagLog ("hear pass: " + juce::String (hear) + " loops to hear, once each; "
        + juce::String ((int)items.size () - hear) + " more rows to look at for a map; "
        + juce::String (grooves) + " drum, top and percussion loops to look at for a groove");
    return startThread (juce::Thread::Priority::low);
}

bool HearPass::waitForMaster ()
{
    while (master != nullptr && master->busy ())
    {
        if (threadShouldExit ())
            return true;
        wait (kMasterWaitMs);
    }
    return threadShouldExit ();
}

bool HearPass::beginModelRun ()
{
    while (master != nullptr && !master->enterLibraryRun ())
        if (waitForMaster ())
            return false;
    return true;
}

void HearPass::endModelRun ()
{
    if (master != nullptr)
        master->leaveLibraryRun ();
}

void HearPass::run ()
{
    const double began = juce::Time::getMillisecondCounterHiRes ();
    std::vector<Result> queued;
    int listened = 0, fromCache = 0;
    MapCounts maps;
    if (fake)
        runFake (queued, listened);
    else
        runReal (queued, listened, fromCache, maps);
    land (std::move (queued), true);
    const juce::String stopped = threadShouldExit () ? " (stopped)" : "";
    const juce::String took = juce::String (secondsSince (began), 1) + " s" + stopped;
    kobu::diagLog ("hear pass: " + juce::String (listened) + " listened, " + juce::String (fromCache)
        + " from the cache, in " + took + utf8 (" \xc2\xb7 measured ") + juce::String (maps.measured)
        + ", looked up " + juce::String (fake ? 0 : maps.lookedUp));
    if (!fake)
        kobu::diagLog ("maps: " + juce::String (maps.made) + " made, " + juce::String (maps.noMap)
            + " heard with no map, " + juce::String (maps.already) + " already made, in " + took);
}

void HearPass::runFake (std::vector<Result>& queued, int& listened)
{
    for (const auto& item : items)
    {
        if (threadShouldExit () || waitForMaster ())
            return;
        wait (kFakeMsPerItem);
        if (threadShouldExit ())
            return;
        Result r;
        r.path = item.path;
        r.hear = item.hear;
        r.heard = true;
        r.summary = fakeFacts (item.instrument);
        ++listened;
        queued.push_back (std::move (r));
        if ((int)queued.size () >= kHeavyStepsPerBatch)
            land (std::exchange (queued, {}), false);
    }
}

HearPass::MapSurvey HearPass::surveyMaps (std::vector<Item>& list, const std::function<bool ()>& stop)
{
    MapSurvey survey;
    survey.keys.resize (list.size ());
    survey.fileKeys.resize (list.size ());
    for (std::size_t i = 0; i < list.size (); ++i)
    {
        if (stop && stop ())
            break;
        auto& item = list[i];
        if (!item.map)
            continue;
        bool settled = true;
        if (kobu::harmony::nameVerdict (item.identity).tonal)
        {
            ++survey.want;
            // The stamp first: a file changed while its bytes are read is looked at again.
            survey.fileKeys[i] = kobu::fileKey (item.path);
            survey.keys[i] = item.knownKey.empty () ? kobu::hearingKey (item.path) : item.knownKey;
            if (item.again)
                settled = survey.keys[i].empty (); // an older analysis's map is made again
            else if (!survey.keys[i].empty () && kobu::harmony::hasSampleMapFile (survey.keys[i]))
                ++survey.made;
            else
                settled = survey.keys[i].empty ();
        }
        if (!settled)
            continue;
        item.map = false;
        if (!item.hear && !item.groove && !item.tempo && !item.shape)
            survey.settled.push_back (i);
    }
    return survey;
}

void HearPass::runReal (std::vector<Result>& queued, int& listened, int& fromCache, MapCounts& maps)
{
    std::unique_ptr<kobu::harmony::NoteModel> noteModel;
    std::unique_ptr<kobu::harmony::CrepeModel> crepeModel;
    bool modelTried = false;
    int work = 0;
    const auto stopping = [this] { return threadShouldExit () || cancel.load (); };
    const kobu::harmony::ListenOptions options;
    // The sounds whose side files this run made again for an older analysis.
    std::unordered_set<std::string> remade;

    auto survey = surveyMaps (items, [this] { return threadShouldExit (); });
    mapsToMake = survey.want - survey.made;
    maps.already = survey.made;
    kobu::diagLog ("maps: " + juce::String (survey.want) + " samples want a map, " + juce::String (survey.made)
        + " already made, " + juce::String (survey.want - survey.made) + " to make");
    if (!survey.settled.empty ())
    {
        std::vector<Result> settled;
        for (const auto i : survey.settled)
        {
            Result r;
            r.path = items[i].path;
            r.map = items[i].mapAsked;
            r.fileKey = survey.fileKeys[i].empty () ? kobu::fileKey (r.path) : survey.fileKeys[i];
            r.key = survey.keys[i];
            settled.push_back (std::move (r));
            ++maps.lookedUp;
        }
        land (std::move (settled), false);
    }
    double lastLanding = juce::Time::getMillisecondCounterHiRes ();

    for (std::size_t index = 0; index < items.size (); ++index)
    {
        const auto& item = items[index];
        if (threadShouldExit ())
            return;
        if (!item.hear && !item.map && !item.groove && !item.tempo && !item.shape)
            continue;
        if (waitForMaster ())
            return;
        Result r;
        r.path = item.path;
        r.hear = item.hear;
        r.map = item.mapAsked;
        r.grooveAsked = item.groove;
        r.tempoAsked = item.tempo;
        r.shapeAsked = item.shape;
        r.fileKey = survey.fileKeys[index].empty () ? kobu::fileKey (item.path) : survey.fileKeys[index];
        const auto key = !survey.keys[index].empty () ? survey.keys[index]
            : !item.knownKey.empty ()                 ? item.knownKey
                                                      : kobu::hearingKey (item.path);
        r.key = key;
        // A copy of this sound (the same bytes under another name) may have
        // made its map earlier in this run: the map is read, not made again.
        // An older analysis's side files are made again, once a run.
        const bool madeNow = remade.count (key) != 0;
        const auto wants = [&] (bool fileThere) { return !key.empty () && (item.again ? !madeNow : !fileThere); };
        const bool makeMap = item.map && wants (kobu::harmony::hasSampleMapFile (key));
        if (item.again && !key.empty ())
            remade.insert (key);
        if (item.map && !makeMap && !key.empty ())
            ++maps.already;
        std::shared_ptr<const kobu::SampleData> sample;
        bool read = false;
        const auto readSample = [&]
        {
            if (!read)
            {
                read = true;
                sample = kobu::loadSampleData (juce::String::fromUTF8 (item.path.c_str ()), &cancel);
            }
            if (sample == nullptr && !stopping ())
                r.failed = true;
            return sample != nullptr;
        };

        const bool measureGroove = item.groove && wants (kobu::groove::hasGrooveFile (key));
        if ((measureGroove || item.tempo) && readSample ())
        {
            auto heard = kobu::groove::hearLoopTempo (*sample, item.tempoTags, item.bpmHint, &cancel);
            if (stopping ())
                return;
            if (measureGroove)
                writeSideFile (kobu::groove::grooveFile (key), kobu::groove::grooveJson (heard.groove), false);
            r.grooveHasTempo = heard.repeats;
            r.drums = heard.drumsBySound;
            r.groove = std::move (heard.groove);
            ++work;
        }
        else if (item.groove && !key.empty () && kobu::groove::hasGrooveFile (key))
        {
            // Measured by a run that ended before its batch landed: read it back so its
            // tempo still reaches the row, without measuring it again.
            kobu::SideFileCache<kobu::groove::Groove> ownMemo;
            r.groove = kobu::groove::measuredGroove (grooveCache != nullptr ? *grooveCache : ownMemo, item.path);
            r.grooveFromFile = r.groove.has_value ();
        }
        if (stopping ())
            return;
        if (item.shape && wants (kobu::fx::hasShapeFile (key)) && readSample ())
        {
            const auto shape = kobu::fx::measureFxShape (*sample, 0.0, 1.0, &cancel);
            if (stopping ())
                return;
            writeSideFile (kobu::fx::shapeFile (key), kobu::fx::fxShapeJson (shape), false);
            r.shapeWritten = true;
            ++work;
        }
        // A loop whose name gives its tempo but no instrument is not heard for
        // a tempo; its noise still tells a drum loop, which has no key.
        const auto& tags = item.tempoTags;
        if ((item.hear || item.map) && !(measureGroove || item.tempo) && tags.kind == 0 && !tags.instrument
            && readSample ())
            r.drums = kobu::groove::drumsBySound (*sample, tags, &cancel);
        if (stopping ())
            return;
        const auto count = [&]
        {
            ++(read && sample != nullptr ? maps.measured : maps.lookedUp);
        };
        if ((!item.hear && !item.map) || r.drums)
        {
            count ();
            queued.push_back (std::move (r));
            continue;
        }

        if (key.empty ())
            r.failed = true;
        else
        {
            const bool hadSample = read && sample != nullptr;
            std::optional<kobu::harmony::Hearing> hearing;
            std::optional<kobu::harmony::SampleMap> map;
            if (item.hear && !(item.again && !madeNow) && (hearing = kobu::harmony::loadHearing (key)))
                ++fromCache;
            bool haveSample = false;
            if (makeMap || !hearing)
            {
                if (!modelTried)
                {
                    modelTried = true;
                    noteModel = makeModel (1);
                    if (noteModel != nullptr)
                    {
                        crepeModel = kobu::harmony::makeCrepeModel (1);
                        if (crepeModel == nullptr)
                            kobu::diagLog ("maps: no CREPE in this build, every line goes to pYIN");
                    }
                }
                if (noteModel == nullptr)
                {
                    listening = false;
                    kobu::diagLog ("hear pass: no listener in this build (KOBU_WITH_LISTENER=OFF)");
                    // What was measured of this sample without a model still lands.
                    if (r.grooveAsked || r.tempoAsked || r.shapeAsked)
                        queued.push_back (std::move (r));
                    return;
                }
                haveSample = readSample ();
            }
            if (makeMap && haveSample)
            {
                const juce::File file (juce::String::fromUTF8 (item.path.c_str ()));
                auto identity = item.identity;
                identity.id = key;
                identity.size = file.getSize ();
                identity.mtimeMs = file.getLastModificationTime ().toMilliseconds ();
                identity.made = juce::Time::getCurrentTime ().toISO8601 (true).toStdString ();
                // A tempo heard just now gives the map its beats where the name gave none.
                auto rowTempo = item.rowTempo;
                const bool heardBefore = item.again && item.tempoTags.bpmFromAudio;
                if ((!(rowTempo.bpm > 0.0) || heardBefore) && r.groove && r.grooveHasTempo)
                    if (const auto heard = kobu::groove::settleBpm (item.tempoTags, r.groove))
                        rowTempo = { (double)*heard, kobu::library::tagSourceName (kobu::library::TagSource::audio) };
                if (!beginModelRun ())
                    return;
                auto outcome = kobu::harmony::hearSample (
                    *sample, identity, rowTempo, *noteModel, crepeModel.get (), options, cancel);
                endModelRun ();
                if (stopping ())
                    return;
                writeSideFile (kobu::harmony::sampleMapFile (key), kobu::harmony::mapFileText (outcome), false);
                map = outcome.map;
                r.mapWritten = true;
                ++(outcome.map ? maps.made : maps.noMap);
                ++mapsMade;
                if (!outcome.notHeard)
                {
                    if (item.again || !kobu::harmony::hearingFile (key).exists ())
                        writeSideFile (kobu::harmony::hearingFile (key),
                            kobu::harmony::hearingText (outcome.listening.hearing), true);
                    if (item.hear && !hearing)
                    {
                        hearing = std::move (outcome.listening.hearing);
                        ++listened;
                    }
                }
            }
            if (item.hear && !hearing && haveSample)
            {
                if (!beginModelRun ())
                    return;
                auto heard = kobu::harmony::hearWithNoteModel (*sample, *noteModel, cancel);
                endModelRun ();
                if (stopping ())
                    return;
                writeSideFile (kobu::harmony::hearingFile (key), kobu::harmony::hearingText (heard), true);
                hearing = std::move (heard);
                ++listened;
            }
            if (haveSample && !hadSample)
                ++work;
            if (hearing)
            {
                r.heard = true;
                r.summary = kobu::harmony::heardFacts (*hearing);
                // The row says the key its map says, made now or by an earlier run.
                if (!map && kobu::harmony::hasSampleMapFile (key))
                    map = kobu::harmony::readSampleMap (
                        kobu::harmony::sampleMapFile (key).loadFileAsString ().toStdString ());
                if (map)
                    kobu::harmony::followMapKey (r.summary, *map);
            }
        }
        count ();
        queued.push_back (std::move (r));
        if (work >= kHeavyStepsPerBatch
            || juce::Time::getMillisecondCounterHiRes () - lastLanding > kMsPerBatch)
        {
            land (std::exchange (queued, {}), false);
            work = 0;
            lastLanding = juce::Time::getMillisecondCounterHiRes ();
        }
    }
}

void HearPass::land (std::vector<Result> batch, bool final)
{
    juce::MessageManager::callAsync (
        [this, alive = alive, batch = std::move (batch), final] () mutable
        {
            if (*alive)
                landOnMessageThread (batch, final);
        });
}

void HearPass::landOnMessageThread (std::vector<Result>& batch, bool final)
{
    ++doneVersion;
    if (library == nullptr)
        return;
    std::vector<kobu::library::SampleTags> rows;
    const auto rowFor = [&] (const std::string& path) -> kobu::library::SampleTags*
    {
        for (auto& row : rows)
            if (row.path == path)
                return &row;
        const auto* found = library->find (path);
        if (found == nullptr)
            return nullptr;
        rows.push_back (*found);
        return &rows.back ();
    };
    int h = 0, tonal = 0, mono = 0, poly = 0, grooves = 0, shapes = 0, maps = 0;
    for (const auto& r : batch)
    {
        h += r.hear ? 1 : 0;
        if (r.grooveAsked || r.tempoAsked)
            grooveDone.insert (r.path);
        if (r.shapeAsked)
            shapeDone.insert (r.path);
        if (r.shapeWritten)
        {
            if (shapeCache != nullptr)
                shapeCache->forget (r.path);
            ++shapes;
        }
        if (r.groove)
        {
            if (!r.grooveFromFile && !r.tempoAsked)
            {
                if (grooveCache != nullptr)
                    grooveCache->forget (r.path);
                ++grooves;
            }
            if (const auto* found = library->find (r.path))
            {
                const auto kept = kobu::groove::settleBpm (
                    kobu::groove::tempoTagsOf (*found), r.grooveHasTempo ? r.groove : std::nullopt);
                if (kept && !found->bpm.is (*kept))
                {
                    const auto& g = *r.groove;
                    const juce::String was = !found->bpm.value ? juce::String ("no tempo in its name")
                        : found->bpm.source == kobu::library::TagSource::audio
                        ? juce::String (*found->bpm.value) + " heard before"
                        : juce::String (*found->bpm.value) + " by its name";
                    kobu::diagLog ("tempo: " + juce::String::fromUTF8 (fileNameOf (r.path).c_str ()) + " "
                        + was + " -> " + juce::String (*kept) + " heard (" + juce::String (g.bpmFrom) + ", "
                        + kobu::groove::formatFixed (g.bpm, 2) + " bpm, sure "
                        + kobu::groove::formatFixed (g.bpmConfidence, 2) + ")");
                    if (auto* row = rowFor (r.path))
                        row->bpm = { *kept, (float)g.bpmConfidence, kobu::library::TagSource::audio };
                }
            }
        }
        if (r.map)
            mapDone.insert (r.path);
        if (r.mapWritten)
        {
            if (mapCache != nullptr)
                mapCache->forget (r.path);
            ++maps;
        }
        if (stamps != nullptr)
        {
            using Stamps = kobu::library::PassStamps;
            const unsigned settled = (r.map ? Stamps::map : 0u) | (r.grooveAsked || r.tempoAsked ? Stamps::groove : 0u)
                | (r.shapeAsked ? Stamps::shape : 0u) | (r.failed ? Stamps::givenUp : 0u);
            if (settled != 0)
                stamps->settle (r.path, r.fileKey, r.key, settled);
        }
        if (r.failed)
            givenUp.insert (r.path);
        else if (r.hear && r.drums)
        {
            if (auto* row = rowFor (r.path))
            {
                dropHeardKey (*row);
                row->heard = 1;
            }
        }
        else if (r.hear && r.heard)
            if (auto* row = rowFor (r.path))
            {
                row->takeHeardFacts (r.summary);
                row->heard = 1;
                tonal += r.summary.tonal ? 1 : 0;
                mono += r.summary.voicing == 1 ? 1 : 0;
                poly += r.summary.voicing == 2 ? 1 : 0;
            }
    }

    const bool rowsChanged = !rows.empty ();
    if (rowsChanged)
    {
        const juce::File tags (juce::String::fromUTF8 (library->tagsFile ().c_str ()));
        const auto backup = tags.getSiblingFile (tags.getFileName () + ".before-hearing");
        if (tags != juce::File () && tags.existsAsFile () && !backup.exists () && tags.copyFileTo (backup))
            kobu::diagLog (
                "hear pass: tags.csv copied to " + backup.getFileName () + " before the first write");
        library->put (std::move (rows));
    }
    // The rows stay put in the library: the next save that works carries them.
    // A long pass writes the table now and then, and at its end whatever waits.
    if ((rowsChanged || final) && !(final ? library->saveTags () : library->saveTagsBetweenBatches ())
        && !saveFailLogged)
    {
        saveFailLogged = true;
        kobu::diagLog ("hear pass: could not write tags.csv");
    }

    if (final || juce::Time::getMillisecondCounterHiRes () - stampsSavedMs >= TagLibrary::kPassSaveSpacingMs)
    {
        stampsSavedMs = juce::Time::getMillisecondCounterHiRes ();
        savePassStamps (stamps, "hear pass");
    }

    heardSoFar += h;
    const juce::String done = final ? utf8 (" \xc2\xb7 done") : "";
    if (h > 0)
        kobu::diagLog ("hear pass: " + juce::String (heardSoFar.load ()) + " / "
            + juce::String (toHear.load ()) + utf8 (" \xc2\xb7 this batch ") + juce::String (tonal)
            + " tonal, " + juce::String (mono) + " MONO, " + juce::String (poly) + " POLY" + done);
    if (maps > 0)
        kobu::diagLog ("maps: " + juce::String (mapsMade.load ()) + " of " + juce::String (mapsToMake.load ()));
    if (grooves > 0)
        kobu::diagLog ("grooves: " + juce::String (grooves) + " loops measured" + done);
    if (shapes > 0)
        kobu::diagLog ("fx shapes: " + juce::String (shapes) + " measured" + done);
    // A batch that gave rows a tempo and heard nothing changed the library
    // all the same: the tables that show its rows are told too.
    if (onProgress && (h > 0 || final || rowsChanged))
        onProgress (heardSoFar.load (), toHear.load ());
}
} // namespace kobu::ui
