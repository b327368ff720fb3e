/*
 * Works on the member sheet, which these functions read and rewrite in steps. settleProgression
 * fixes the chords and their source, and resolvePicks turns pick words into paths.
 * grooveFromTopLoop and writeMasterBlock build a crate for one strip, move the resolved pick to
 * its front and take the first row. So picks have to be resolved before those two run, and the
 * progression settled before the master block, which may print it. Missing data ends in an empty
 * result or a fallback sentence, not in an error.
 */
#include "kobu/HearingFiles.h"
#include "kobu/calculator/DegreeMap.h"
#include "kobu/calculator/NoteOdds.h"
#include "kobu/harmony/ChordHelpers.h"
#include "kobu/harmony/ChordTrack.h"
#include "kobu/harmony/GenreWords.h"
#include "kobu/harmony/HeardChords.h"
#include "kobu/harmony/KitPads.h"
#include "kobu/harmony/LineFit.h"
#include "kobu/library/FileKey.h"
#include "kobu/library/Json.h"
#include "kobu/library/KeyRelations.h"
#include "kobu/library/SampleTags.h"
#include "kobu/library/TagLibrary.h"
#include "producer/AiProducer.h"

#include <algorithm>
#include <cmath>

// Completing a landed plan on the message thread, before it is reported: the
// session progression and where it came from, with the NOTE ODDS the writers
// get; the picks that name a handle of THE CALCULATOR as files; the band
// swing; and the master block every writer is told.

namespace kobu::ui
{
namespace
{
// Appended behind "library <id>", so the source keeps the prefix that settleProgression tests
// before it lets the melody facts stand.
constexpr const char* kFirstCandidate = " (the reply's id was not one shown: the first candidate)";
// Must not begin with "library ": that prefix would keep melody facts that do not belong to the
// reply's own chords.
constexpr const char* kReplyChords = "the reply (the library could not spell one)";
/** Rungs asked of the ladder under a mono loop master's line. */
constexpr int kLadderRungs = 7;

/** Minor-like unless major (mode 0) or mixolydian (mode 4). */
bool minorLike (const harmony::Scale& scale) { return scale.mode != 0 && scale.mode != 4; }
} // namespace

// The counterpart of minorLike for a mode given by name; any other word, mixolydian included,
// counts as major. The two have to agree, or a row would be moved to the relative key although it
// fits the sheet's own.
bool AiProducer::isMinorMode (const std::string& mode)
{
    return mode == "minor" || mode == "dorian" || mode == "phrygian" || mode == "harmonic";
}

// Returns false without touching the sheet when the request gives no scale, the id is unknown or
// the row has no chords. The sheet is written after the last of these checks, so a caller can keep
// the reply's chords on failure.
bool AiProducer::applyProgressionId (const std::string& id)
{
    const auto scale = library::requestScale (sheet.request);
    if (!scale)
        return false;
    auto spelled = harmony::progressionById (id, *scale, sheet.richness);
    if (!spelled || spelled->chords.empty ())
        return false;
    std::string relative;
    // A major row on a minor sheet, or the reverse, is spelled on the relative key, so it keeps
    // its own mode and still shares the sheet's notes.
    if (isMinorMode (spelled->mode) != minorLike (*scale))
    {
        const bool sheetMinor = minorLike (*scale);
        // A minor has tonic 9: (9 + 3) % 12 = 0 gives C major. C major has tonic 0: (0 + 9) % 12 =
        // 9 gives A minor.
        const int shift = sheetMinor ? 3 : 9;
        const auto word = sheetMinor ? "major" : "minor";
        // If the relative key cannot be spelled, the first spelling stands and relative stays
        // empty, so the source does not mention it.
        if (const auto other = library::scaleOf ((scale->tonic + shift) % 12, word))
            if (auto again = harmony::progressionById (id, *other, sheet.richness);
                again && !again->chords.empty ())
            {
                // Roots stay over the plan's own tonic; a bass of -1 is no
                // bass and stays none.
                for (auto& chord : again->chords)
                {
                    // On an A minor sheet the row was spelled over C. Its root 9, the chord on A,
                    // becomes (9 + 3) % 12 = 0, the sheet's tonic. The added 12 keeps a negative
                    // remainder in 0 to 11.
                    chord.root = ((chord.root + shift) % 12 + 12) % 12;
                    if (chord.bass >= 0)
                        chord.bass = (chord.bass + shift) % 12;
                }
                // The tone lists move by the same shift, or the melody facts would describe other
                // notes than the chords do.
                for (auto& step : again->tones)
                    for (auto* list : { &step.tones, &step.colour, &step.avoid })
                        for (auto& pc : *list)
                            pc = ((pc + shift) % 12 + 12) % 12;
                spelled = std::move (again);
                relative = word;
            }
    }
    sheet.progression = spelled->chords;
    sheet.melodyFacts = spelled->tones;
    sheet.progressionId = id;
    sheet.progressionSource = "library " + id;
    if (!relative.empty ())
        sheet.progressionSource += " (on the relative " + relative + ")";
    return true;
}
} // namespace kobu::ui

namespace kobu::ui
{
// The brief's chords win, then the library row the reply named, then the first candidate, then the
// reply's own chords. A second landing starts from whatever the sheet holds, so odds and facts
// that no longer apply are cleared here.
void AiProducer::settleProgression ()
{
    sheet.progressionQuery = progressionQuery;
    // Taken before applyProgressionId can fill the progression: the branches ask what the reply
    // brought, not what the library put there.
    const bool hasChords = !sheet.progression.empty ();
    // A reference into the sheet, so it changes when applyProgressionId stores another id; shown
    // is worked out first for that reason.
    const auto& id = sheet.progressionId;
    const bool shown = !id.empty ()
        && std::any_of (candidates.begin (), candidates.end (),
            [&id] (const harmony::Progression& p) { return p.id == id; });
    if (sheet.progressionFromBriefFound && hasChords)
        sheet.progressionSource = "the brief (\"" + sheet.progressionFromBrief + "\")";
    else if (shown || (!(id.empty () && !hasChords) && !candidates.empty ()))
    {
        // Reached with a shown id, or with candidates and a reply that gave some id or some
        // chords. A reply with neither gets no candidate forced on it and stays without a
        // progression.
        const auto wanted = shown ? id : candidates.front ().id;
        if (applyProgressionId (wanted))
        {
            if (!shown)
                sheet.progressionSource += kFirstCandidate;
        }
        else if (!sheet.progression.empty ())
            sheet.progressionSource = kReplyChords;
    }
    else if (hasChords && candidates.empty ())
        sheet.progressionSource = kReplyChords;
    // Melody facts describe a library row's chords. For the brief's or the reply's chords they
    // would be wrong, even if an id is still set.
    if (sheet.progressionId.empty () || sheet.progressionSource.rfind ("library ", 0) != 0)
        sheet.melodyFacts.clear ();

    // Emptied first, so odds from an earlier plan cannot survive when there is no scale or no
    // chord now.
    noteOdds = {};
    const auto scale = library::requestScale (sheet.request);
    if (scale && !sheet.progression.empty ())
        for (const auto& line : calculator::oddsLinesOf (sheetProgression (sheet), *scale))
            noteOdds += juce::String (line) + "\n";
}

// The result has the strips' own indices, and an empty string stands for no match. A pick that
// does not fit is dropped silently, so the caller has to treat empty as "no pick".
std::array<std::string, AiProducer::kStrips> AiProducer::matchHandles (
    const std::array<StripWant, kStrips>& strips, const std::vector<Handle>& shown)
{
    std::array<std::string, kStrips> paths {};
    for (size_t i = 0; i < paths.size (); ++i)
    {
        const auto& want = strips[i];
        if (want.word.empty () || !want.free)
            continue;
        // The first handle of that name decides. If it does not fit, a later one with the same
        // name is not tried.
        const auto found = std::find_if (
            shown.begin (), shown.end (), [&want] (const Handle& h) { return h.handle == want.word; });
        if (found == shown.end ())
            continue;
        const auto& h = *found;
        // A leadVoicing below 0 fits any strip. Otherwise the strip must ask for exactly that
        // voicing, so one that asks for none is refused. A loop cannot go where notes are played,
        // nor a loop with a kick on the top loop strip.
        const bool fits = h.instrument == want.instrument
            && (h.leadVoicing < 0 || (want.voicing && *want.voicing == h.leadVoicing))
            && !(h.loop && want.playsNotes) && !(h.hasKick && want.topLoop);
        if (fits)
            paths[i] = h.path;
    }
    return paths;
}

std::array<AiProducer::StripWant, AiProducer::kStrips> AiProducer::stripWants (const Sheet& plan)
{
    std::array<StripWant, kStrips> wants {};
    for (size_t i = 0; i < wants.size (); ++i)
    {
        auto& want = wants[i];
        const auto& query = plan.slots[i];
        want.word = plan.picks[i];
        want.instrument = query.instrument;
        // Free means the plan may choose the sample: the strip is not kept, does not keep its
        // sound for new notes, and runs the sample engine.
        want.free = !plan.keep[i] && !plan.notesOnly[i] && plan.engines[i] == SampleEngine;
        want.voicing = query.heardVoicing;
        want.playsNotes = query.sequenced;
        // The same role number that grooveFromTopLoop searches for; the two must change together.
        want.topLoop = plan.roles[i] == 6;
    }
    return wants;
}

void AiProducer::resolvePicks ()
{
    const auto wants = stripWants (sheet);
    const auto paths = matchHandles (wants, handles);
    // Overwrites each path, also with an empty one, so nothing from an earlier plan remains.
    for (size_t i = 0; i < paths.size (); ++i)
        sheet.pickPaths[i] = paths[i];
    for (auto& option : sheet.options)
    {
        option.pickPath.clear ();
        // Other anchors name no loop to load, so their options leave with the path cleared above.
        const bool loop
            = option.anchor == library::Anchor::PolyLoop || option.anchor == library::Anchor::MonoLoop;
        if (!loop || option.slot < 0 || option.slot >= kStrips || option.pick.empty ())
            continue;
        // The other strips have an empty word and are skipped, so the one option is matched on its
        // own.
        std::array<StripWant, kStrips> one {};
        auto& want = one[(size_t)option.slot];
        want = wants[(size_t)option.slot];
        want.word = option.pick;
        // The option is judged as if its strip were a free sample strip that plays no notes.
        // Otherwise a kept or sequenced strip would refuse the very loop that is offered for it.
        want.free = true;
        want.playsNotes = false;
        // Voicing 1 is poly and 0 mono. It replaces the strip's own, so a poly and a mono option
        // on one strip can both find their loop.
        want.voicing = option.anchor == library::Anchor::PolyLoop ? 1 : 0;
        option.pickPath = matchHandles (one, handles)[(size_t)option.slot];
    }
}

harmony::ChordTrack AiProducer::sheetProgression (const Sheet& plan)
{
    if (plan.progression.empty ())
        return {};
    return harmony::spellProgression (plan.progression, sheetKey (plan));
}

juce::String AiProducer::chordsInBeats (const harmony::ChordTrack& track)
{
    juce::String text;
    for (size_t i = 0; i < track.spans.size (); ++i)
    {
        const auto& span = track.spans[i];
        if (i > 0)
            text << " | ";
        // A negative root is a span without a chord; it is written without its beats.
        if (span.root < 0)
        {
            text << "N.C.";
            continue;
        }
        text << harmony::chordSymbol (harmony::settlePowerChord (span, track.key), track.key) << " ("
             << juce::String (json::numberText (span.beats)) << ")";
    }
    return text;
}

juce::String AiProducer::degreesBlock (
    const std::optional<harmony::Scale>& scale, const harmony::ChordTrack& track)
{
    // Gives an empty string without a scale, a span or a degree line, so callers can append the
    // result unchecked.
    if (!scale || track.spans.empty ())
        return {};
    juce::String joined;
    for (const auto& line : calculator::degreeMapText (calculator::degreeMapOf (track, *scale)))
        joined << (joined.isEmpty () ? "" : " | ") << juce::String (line);
    if (joined.isEmpty ())
        return {};
    return "AS DEGREES (the calculator's, in " + juce::String (scale->name) + "): " + joined + "\n";
}
} // namespace kobu::ui

namespace kobu::ui
{
// Builds the text from its arguments alone. Both pointers may be null: a loop master then gets the
// fallback sentence, and the written masters do not read them.
juce::String AiProducer::masterBlock (
    const Sheet& plan, const library::SampleTags* masterSample, const harmony::Hearing* hearing)
{
    using library::Anchor;
    const int m = plan.master;
    if (plan.anchor == Anchor::Auto || m < 0 || m >= kStrips)
        return {};
    const auto ms = (size_t)m;
    std::string head = "THE MASTER \xe2\x80\x94 slot " + std::to_string (m) + ", a "
        + std::string (library::anchorName (plan.anchor)) + ": "
        + library::promptFamilyName (plan.slots[ms].instrument);
    if (plan.intents[ms].isNotEmpty ())
        head += " \xe2\x80\x94 " + plan.intents[ms].toStdString ();
    // head holds the UTF-8 bytes of a dash, and juce::String's plain char constructor expects
    // ASCII.
    auto text = juce::String::fromUTF8 (head.data (), (int)head.size ());
    text << ".\nEvery other pitched part follows its harmony. Write yours in degrees (`@B`, `@1`, `@3`, `@`) "
            "so it "
            "moves when the musician changes the chords from the master; `=0` for a drone that must not.\n";

    if (plan.anchor == Anchor::PolyLoop || plan.anchor == Anchor::MonoLoop)
    {
        // Without a sample, a hearing or a tonal result there is no key to state, so the writers
        // are sent to the session progression.
        if (masterSample == nullptr || hearing == nullptr || !hearing->tonal)
            return text
                + "It is a loop that plays itself; its chords are read when it lands. Write over the session "
                  "progression.\n";
        harmony::Key stated;
        const auto& root = masterSample->root;
        // A root read from the audio is not passed on as stated; the key is then left to the
        // hearing.
        if (root.value && root.source != library::TagSource::audio)
        {
            stated.tonic = library::parsePitchClass (*root.value);
            // A missing scale, or any word but "major", is taken as minor.
            stated.minor = masterSample->scale.value && *masterSample->scale.value == "major" ? 0 : 1;
            stated.confidence = 1.0f;
            stated.source = 1;
        }
        const double tempo = masterSample->bpm.value ? (double)*masterSample->bpm.value : 0.0;
        harmony::LoopSpan timing;
        timing.startFraction = 0.0;
        timing.endFraction = 1.0;
        timing.bpm = tempo;
        // Rounds to whole bars of four beats, at least one. At 120 BPM, 3.9 seconds are 7.8 beats,
        // or 1.95 bars, which becomes 2 bars and 8 beats. Without a tempo the beats keep their
        // default.
        if (tempo > 0.0 && hearing->length > 0.0)
            timing.beats = std::max (4.0, std::round (hearing->length * tempo / 60.0 * 0.25) * 4.0);
        const auto key = harmony::loopKey (*hearing, timing, stated);
        text << "Its key: " << juce::String (harmony::keyName (key))
             << (key.source == 3 ? " (heard, a guess)" : "") << ". The track will be in its key.\n";
        if (plan.anchor == Anchor::PolyLoop)
        {
            // The degrees below use the loop's key and not the request's scale, since the track
            // will follow the loop.
            const auto chords = harmony::heardProgression (*hearing, timing, key);
            if (!harmony::hasNoChords (chords))
                text << "THE CHORDS it plays, in beats: " << chordsInBeats (chords) << "\n"
                     << degreesBlock (
                            library::scaleOf (key.tonic, key.isMinor () ? "minor" : "major"), chords);
        }
        else
        {
            // The table's best fit under the line, the rung the ladder
            // chose.
            const auto ladder = harmony::progressionLadder (*hearing, timing, key,
                plan.request.genre ? library::genreIndex (*plan.request.genre) : -1, kLadderRungs);
            if (!ladder.rungs.empty ())
            {
                // The clamp needs the check for an empty ladder above it; with no rungs its upper
                // bound would be -1.
                const auto chosen = std::clamp (ladder.chosen, 0, (int)ladder.rungs.size () - 1);
                const auto& chords = ladder.rungs[(size_t)chosen].track;
                if (!harmony::hasNoChords (chords))
                    text << "THE CHORDS under it (the best fit; the musician walks simpler and more complex "
                            "ones), in beats: "
                         << chordsInBeats (chords) << "\n"
                         << degreesBlock (
                                library::scaleOf (key.tonic, key.isMinor () ? "minor" : "major"), chords);
            }
            // The line needs a tempo to turn seconds into steps and a real tonic to count from.
            if (tempo > 0.0 && key.tonic >= 0 && key.tonic < 12)
                text << monoLoopLine (*hearing, tempo, key.tonic);
        }
        return text;
    }

    // From here the master is written, not a loop, so its chords come from the sheet and are
    // counted in the request's scale.
    const auto track = sheetProgression (plan);
    text << (plan.anchor == Anchor::ChordProgression ? "Its chords ARE the session progression; the musician "
                                                       "walks simpler and richer versions of them, and "
                                                       "every part moves with them.\n"
                                                     : "It is written first, and the musician will choose "
                                                       "chords that fit it, simpler or more complex; the "
                                                       "session progression is where they start.\n");
    if (!track.spans.empty ())
        text << "THE CHORDS, in beats: " << chordsInBeats (track) << "\n"
             << degreesBlock (library::requestScale (plan.request), track);
    return text;
}

// Draws four bars of 16 steps: a number is a note's start, "-" a held step, "." silence. Numbers
// are semitones over the tonic, moved by whole octaves so the line sits near 0.
juce::String AiProducer::monoLoopLine (const harmony::Hearing& hearing, double tempo, int tonic)
{
    constexpr int kCells = 64;
    std::array<std::string, kCells> cells;
    cells.fill (".");
    std::vector<int> values;
    for (const auto& note : hearing.notes)
        values.push_back (note.pitch - tonic - 60);
    int shift = 0;
    if (!values.empty ())
    {
        std::sort (values.begin (), values.end ());
        // Rounds the median to the nearest octave. Pitches 57 and 60 by turns over tonic 9 give
        // -12 and -9. The median is -9, and floor(-0.75 + 0.5) = -1 makes the shift -12, so the
        // notes read 0 and 3.
        shift = (int)std::floor ((double)values[values.size () / 2] / 12.0 + 0.5) * 12;
    }
    for (const auto& note : hearing.notes)
    {
        // Seconds to sixteenths: at 120 BPM a start of 0.5 is one beat, step 4. Notes outside the
        // four bars are dropped.
        const auto step = (long)std::lround (tempo * note.start / 60.0 * 4.0);
        if (step < 0 || step >= kCells)
            continue;
        cells[(size_t)step] = std::to_string (note.pitch - shift - tonic - 60);
        const auto held = (long)std::lround (tempo * note.length / 60.0 * 4.0) - 1;
        // Fills silent cells alone, so a hold does not wipe out a start already written. A later
        // start simply overwrites the dash.
        for (long k = 1; k <= held && step + k < kCells; ++k)
            if (cells[(size_t)(step + k)] == ".")
                cells[(size_t)(step + k)] = "-";
    }
    std::string joined;
    for (int c = 0; c < kCells; ++c)
    {
        if (c > 0)
            joined += (c % 16 == 0) ? " | " : " ";
        joined += cells[(size_t)c];
    }
    return "Its line (semitones over its key's root, the first four bars): " + juce::String (joined) + "\n";
}
} // namespace kobu::ui

namespace kobu::ui
{
// An empty or unknown path leaves the crate as it is. The crate holds pointers to rows, so the
// library has to outlive it.
void AiProducer::putPickFirst (library::Crate& crate, const TagLibrary& library, const std::string& path)
{
    if (path.empty ())
        return;
    const auto held = std::find_if (
        crate.begin (), crate.end (), [&path] (const auto& entry) { return entry.first->path == path; });
    // Rotating up to and including the pick keeps the order of the rest: a, b, c with pick c
    // becomes c, a, b. A swap would put a last.
    if (held != crate.end ())
        std::rotate (crate.begin (), held, held + 1);
    else if (const auto* row = library.find (path))
        crate.insert (crate.begin (), { row, false });
}

void AiProducer::grooveFromTopLoop ()
{
    sheet.groove.reset ();
    sheet.grooveSource.clear ();
    int strip = -1;
    for (int s = 0; s < kStrips && strip < 0; ++s)
    {
        const auto i = (size_t)s;
        // The first strip that passes is the top loop. A kept strip or another engine would not
        // play the loop picked here.
        if (sheet.roles[i] == 6 && !sheet.keep[i] && sheet.engines[i] == SampleEngine
            && sheet.slots[i].instrument >= 0)
            strip = s;
    }
    if (strip >= 0 && grooveLookup)
    {
        const auto i = (size_t)strip;
        // Declared before the crate and alive until its last use, because crate rows and the path
        // reference below point into it.
        TagLibrary loops;
        loops.put (drumLoops);
        // The band locks to a top loop without a kick.
        library::GrooveLock lock;
        lock.grooveOf = [this] (const library::SampleTags& row) { return grooveLookup (row.path); };
        lock.noKick = true;
        auto crate = library::buildCrate (loops, sheet.request, sheet.slots[i], (uint32_t)sheet.seed,
            served ? &*served : nullptr, (uint32_t)strip + 1, nullptr, &lock);
        putPickFirst (crate, loops, sheet.pickPaths[i]);
        if (!crate.empty ())
        {
            const auto& path = crate.front ().first->path;
            sheet.groove = grooveLookup (path);
            // The name after the last '/' or backslash: library paths use '/',
            // tag tables made on Windows backslashes.
            sheet.grooveSource = std::string (library::fileNamePart (path));
            // Stores the crate's choice when there was no pick, so the strip and the groove name
            // the same loop.
            if (sheet.pickPaths[i].empty ())
                sheet.pickPaths[i] = path;
        }
    }
    // Runs on all paths. Without a groove the band falls back on the sheet's swing.
    sheet.bandSwing = groove::bandSwing (sheet.groove, sheet.grooveSource, sheet.swing);
}

void AiProducer::writeMasterBlock ()
{
    // row points into loops, and both are used in the call at the end, so loops has to be declared
    // out here and not inside the branch.
    const library::SampleTags* row = nullptr;
    std::optional<harmony::Hearing> heard;
    TagLibrary loops;
    library::Crate crate;
    const bool loop = sheet.anchor == library::Anchor::PolyLoop || sheet.anchor == library::Anchor::MonoLoop;
    if (loop && sheet.master >= 0 && sheet.master < kStrips)
    {
        const auto m = (size_t)sheet.master;
        loops.put (heardLoops);
        crate = library::buildCrate (loops, sheet.request, sheet.slots[m], (uint32_t)sheet.seed,
            served ? &*served : nullptr, (uint32_t)sheet.master + 1, nullptr, nullptr);
        putPickFirst (crate, loops, sheet.pickPaths[m]);
        if (!crate.empty ())
        {
            row = crate.front ().first;
            // The result is empty when no hearing is stored for the loop; masterBlock then gets
            // null and writes its fallback.
            heard = harmony::loadHearing (kobu::hearingKey (row->path));
        }
    }
    masterText = masterBlock (sheet, row, heard ? &*heard : nullptr);
}
} // namespace kobu::ui
