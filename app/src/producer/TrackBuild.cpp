/*
 * Tells results of the current build from late ones, and turns plans and build state into masks,
 * decisions and text. The gate is a counter: a step that carries another number than the gate's is
 * logged and refused. The functions after it read a plan, the settings or a BuildState and hand
 * back a value; they store nothing, so keeping a result such as the done line is up to the caller.
 * Sets of writers travel as bit masks, bit w for writer w. Strips, pads and rows count from 0 in
 * the data and from 1 in the text.
 */
#include "producer/TrackBuild.h"

#include "look/Glyphs.h"

#include <algorithm>

#include "kobu/Diagnostics.h"
#include "kobu/PlayerState.h"
#include "kobu/harmony/Chord.h"
#include "kobu/library/KeyRelations.h"
#include "kobu/library/SampleTags.h"

namespace kobu::ui
{
void BuildGate::replace (const juce::String& why)
{
    // Raised before the log line is built, so the line names the new build: a gate at 3 logs "now
    // build 4".
    ++number;
    kobu::diagLog ("build: session replaced by " + why + ", now build " + juce::String (number)
                   + " -- anything an older build still sends is dropped");
}

bool BuildGate::isCurrent (uint64_t build, const char* step) const
{
    // Equality is enough: the number only grows, so a build that has been replaced can't match
    // again.
    if (build == number)
        return true;
    kobu::diagLog ("build: a late " + juce::String (step) + " from build " + juce::String (build)
                   + " dropped -- the project is build " + juce::String (number) + "'s");
    return false;
}
} // namespace kobu::ui

namespace kobu::ui::building
{
namespace
{
juce::String text (const std::string& s) { return juce::String::fromUTF8 (s.data(), (int) s.size()); }

/** " name" for each writer whose bit is set, drums first. */
juce::String writerNames (uint8_t mask)
{
    juce::String names;
    // Each name brings its own leading space, so a caller ends its label at the colon: mask 0x12
    // gives " bass other". Bits at kWriters and above are ignored.
    for (int w = 0; w < BuildState::kWriters; ++w)
        if ((mask >> w) & 1)
            names << " " << AiProducer::writerName (w);
    return names;
}
} // namespace

juce::String randomizedText (int attempts, int successes)
{
    // Catches zero attempts as well as attempts that all failed, so the text below can count on at
    // least one success.
    if (successes <= 0)
        return utf8 ("nothing to randomize \xe2\x80\x94 point the strips at instruments the library holds");
    auto note = juce::String (successes) + (successes == 1 ? " strip" : " strips") + " randomized";
    if (successes < attempts)
        note << ", " << (attempts - successes) << " with nothing indexed";
    return note;
}

juce::String settingsLine (const CreateSettings& settings)
{
    if (settings.isDefault())
        return {};
    auto line = utf8 ("build: settings \xe2\x80\x94");
    for (int n = 0; n < CreateSettings::kRows; ++n)
    {
        // A row that is off says "keep" and nothing else; its mode, kit, preset and instrument are
        // not looked at.
        const auto& row = settings.rows[(size_t) n];
        line << " " << (n + 1) << ":";
        if (! row.on)
        {
            line << "keep";
            continue;
        }
        if (row.mode == 1)
            line << "midi";
        else if (row.mode == 2)
            line << "rnd";
        else
        {
            // Any mode but 1 and 2 ends here. The kit wins over a preset and a preset over an
            // instrument; with none of them, or an instrument outside the library's range, the
            // word stays a bare "ai".
            line << "ai";
            if (row.kit)
                line << "(kit)";
            else if (! row.preset.empty())
                line << "(synth " << text (row.preset) << ")";
            else if (row.instrument >= 0 && row.instrument < library::kInstrumentCount)
                line << "(" << text (std::string (library::instrumentWord (row.instrument))) << ")";
        }
    }
    if (settings.keepBpm)
        line << dotSeparator() << "keep bpm";
    if (settings.keepKey)
        line << dotSeparator() << "keep key";
    return line;
}

juce::String planLine (const AiProducer::Sheet& plan)
{
    auto line = juce::String ("build: plan landed");
    const auto& head = plan.request;
    if (head.bpm)
        line << dotSeparator() << *head.bpm << " bpm";
    // The scale is written only behind a root; a scale alone leaves no trace in the line.
    if (head.root)
    {
        line << dotSeparator() << text (*head.root);
        if (head.scale)
            line << " " << text (*head.scale);
    }
    if (! plan.progression.empty())
    {
        // A root that is no note name leaves the chords in their tokens.
        const int tonic = head.root ? library::parsePitchClass (*head.root) : -1;
        // The separator's trailing space is cut because every chord writes a space before itself;
        // otherwise the first chord would follow two.
        line << dotSeparator().trimEnd();
        for (const auto& chord : plan.progression)
            line << " " << text (harmony::chordName (chord, tonic));
    }
    if (! plan.genreSheet.empty())
        line << dotSeparator() << "sheet " << text (plan.genreSheet);
    line << dotSeparator() << "swing " << plan.swing << " (stored)" << dotSeparator() << "energy " << plan.energy;
    if (plan.master >= 0)
    {
        // The second hero is looked at only when there is a first: master 2 and hero2 5 read "hero
        // strip 3 + 6".
        line << dotSeparator() << "hero strip " << (plan.master + 1);
        if (plan.hero2 >= 0)
            line << " + " << (plan.hero2 + 1);
    }
    if (head.folder)
        line << dotSeparator() << "folder " << text (head.folder->name);
    for (int s = 0; s < AiProducer::kStrips; ++s)
        if (const auto& folder = plan.slots[(size_t) s].folder)
            line << dotSeparator() << "strip " << (s + 1) << " folder " << text (folder->name);

    line << dotSeparator() << "slots:";
    for (int s = 0; s < AiProducer::kStrips; ++s)
    {
        const auto slot = (size_t) s;
        // An empty slot still writes its dash, so a word's place in the list tells its strip. The
        // role is skipped along with the instrument.
        if (plan.slots[slot].instrument < 0)
        {
            line << " -";
            continue;
        }
        if (plan.engines[slot] == KitEngine)
            line << " KIT";
        else if (plan.engines[slot] == SynthEngine)
            line << " SYNTH:" << text (plan.presets[slot]).replaceCharacter (' ', '_');
        else
            line << " " << text (std::string (library::instrumentWord (plan.slots[slot].instrument)));
        // Role 0 writes nothing, not even the mark for a role added by the band. A role without a
        // name leaves a bare "=".
        if (plan.roles[slot] != 0)
        {
            line << "=" << text (std::string (band::roleName (plan.roles[slot]))).replaceCharacter (' ', '_');
            if (plan.addedByBand[slot])
                line << "+";
        }
    }
    if (plan.bandFromBrief)
        line << dotSeparator() << "band: the brief's own";
    for (int s = 0; s < AiProducer::kStrips; ++s)
    {
        const auto& kit = plan.kits[(size_t) s];
        if (plan.engines[(size_t) s] != KitEngine)
            continue;
        // A kit with neither a name nor a lit pad has nothing to tell.
        if (kit.name.empty() && kit.padMask == 0)
            break;
        line << dotSeparator() << "kit on strip " << (s + 1) << " \"" << text (kit.name) << "\" pads";
        // Bit p is pad p + 1, so mask 0x0b (bits 0, 1 and 3) lists pads 1 2 4.
        for (int p = 0; p < AiProducer::kPads; ++p)
            if ((kit.padMask >> p) & 1)
                line << " " << (p + 1);
        break;
    }
    return line;
}

uint8_t writersOf (const AiProducer::Sheet& plan) noexcept
{
    uint8_t mask = 0;
    // The range test also keeps the shift valid, since a negative entry can't be a shift count. A
    // writer named by several slots sets the same bit again, so duplicates do no harm.
    for (const auto w : plan.writers)
        if (w >= 0 && w < BuildState::kWriters)
            mask = (uint8_t) (mask | (1u << w));
    return mask;
}

std::pair<uint8_t, uint8_t> calledWaves (const AiProducer::Sheet& plan, const CreateSettings& settings)
{
    // The producer's own planner decides the waves, and the masks only drop writers without a
    // writable slot. Both masks are 0 when no writer is left.
    const auto waves = AiProducer::planWaveWriters (plan, settings);
    const auto maskOf = [&plan] (const std::vector<int>& writers) {
        uint8_t mask = 0;
        for (const int w : writers)
            if (w >= 0 && w < BuildState::kWriters && AiProducer::hasWritableSlot (plan, w))
                mask = (uint8_t) (mask | (1u << w));
        return mask;
    };
    return { maskOf (waves.waveOne), maskOf (waves.waveTwo) };
}

uint8_t arrangersOf (const AiProducer::Sheet& plan)
{
    // A song without an anchor, or with a single section, leaves nothing to arrange. Past this
    // test the writers come from the writable slots alone, not from the plan's writers list.
    if (plan.song.anchor < 0 || plan.song.sections.size() < 2)
        return 0;
    uint8_t mask = 0;
    for (int w = 0; w < BuildState::kWriters; ++w)
        if (AiProducer::hasWritableSlot (plan, w))
            mask = (uint8_t) (mask | (1u << w));
    return mask;
}

bool doneLineDue (const BuildState& state, const juce::String& text, bool runEnded)
{
    // Pending writers hold the line back even when the run has ended. After that an empty doneLine
    // makes it due, so the caller must store the text it logs, or the line stays due on every
    // call.
    if (state.writersPending != 0)
        return false;
    return state.doneLine.isEmpty() || (runEnded && text != state.doneLine);
}

bool stripHasSound (int mode, bool kitHasPad, bool sampleLoaded) noexcept
{
    // A synth needs no sample. A kit is judged by its pads even when a sample is loaded, and the
    // other modes by the sample even when a pad is filled.
    if (mode == ModeSynth)
        return true;
    if (mode == ModeKit)
        return kitHasPad;
    return sampleLoaded;
}

bool stripHoldsWork (int mode, bool kitHasPad, bool sampleLoaded, bool hasPart, bool trackLoaded) noexcept
{
    return stripHasSound (mode, kitHasPad, sampleLoaded) || hasPart || trackLoaded;
}

juce::String statusText (const BuildState& state, std::optional<int32_t> tempo, const juce::String& extra)
{
    auto note = juce::String (state.loaded) + " of 8";
    if (state.sequenced > 0)
        note << ", " << state.sequenced << " sequenced";
    if (state.groove > 0)
        note << ", " << state.groove << " groove";
    if (state.parked > 0)
        note << ", " << state.parked << " parked on loop strips";
    if (tempo)
        note << " at " << *tempo;
    // One activity is shown at a time: writing hides arranging, and arranging hides the song's
    // row. Pending writers with no call out still hide the other two, so the note then names no
    // activity.
    if (state.writersPending != 0)
    {
        // Only the calls that are out: a writer that waits for the first
        // wave, or has nothing to write, is not writing yet.
        if (const auto writing = (uint8_t) (state.writersPending & state.writersOut); writing != 0)
            note << dotSeparator() << "writing:" << writerNames (writing);
    }
    else if (state.writersToArrange != 0)
        note << dotSeparator() << "arranging the song:" << writerNames (state.writersToArrange);
    else if (state.song.row >= 0 && state.song.captured)
        note << dotSeparator() << "song on row " << (state.song.row + 1);
    // The extra text takes the place of the failed writers; the two never appear together.
    if (extra.isNotEmpty())
        note << dotSeparator() << extra;
    else if (state.failedWriters.isNotEmpty())
        note << dotSeparator() << state.failedWriters;
    return note;
}
MasterChange masterChange (const BuildState::MasterSignature& before, const BuildState::MasterSignature& now)
{
    // The four-iterator form of std::equal also compares the lengths, so a part that only gained
    // or lost notes at its end counts as changed. Start, length, pitch and velocity decide;
    // nothing else in a note does.
    const auto sameNotes = [] (const std::vector<Note>& a, const std::vector<Note>& b) {
        return std::equal (a.begin(), a.end(), b.begin(), b.end(), [] (const Note& x, const Note& y) {
            return x.start == y.start && x.length == y.length && x.pitch == y.pitch && x.velocity == y.velocity;
        });
    };
    // Tested first because hearing again outranks judging again: when the sample and the markers
    // both changed, the answer is Hear. The notes come last, so they are walked only when the
    // cheaper comparisons found no difference.
    if (before.player != now.player || before.mode != now.mode || before.sample != now.sample
        || ! sameNotes (before.notes, now.notes))
        return MasterChange::Hear;
    // The values are compared exactly, with no tolerance, so the smallest move of a marker or of
    // the pitch asks for a new judgement.
    if (before.markerS != now.markerS || before.markerE != now.markerE || before.sampleBpm != now.sampleBpm
        || before.pitchSemitones != now.pitchSemitones || before.loopLengthBarsX100 != now.loopLengthBarsX100
        || before.keyOffset != now.keyOffset || before.turntable != now.turntable)
        return MasterChange::Judge;
    return MasterChange::None;
}
} // namespace kobu::ui::building
