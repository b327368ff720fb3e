#include "ProjectPlayer.h"

#include "ProjectChordTrack.h"
#include "ProjectRecords.h"
#include "ProjectValues.h"
#include "kobu/IStretcher.h"
#include "kobu/PlayerState.h"
#include "kobu/library/ArpSettingsText.h"
#include "kobu/synth/PresetText.h"

#include <algorithm>
#include <type_traits>

namespace kobu::projectfile
{
namespace
{
using Player = SessionData::Player;
using Kit = Player::Kit;

// Spectral block and hop beyond what the stretch page offers would only make
// the stretcher allocate without bound; 0 and below mean "automatic" to it.
constexpr int kMaxSigBlock = 16384;
constexpr int kMaxSigInterval = 4096;
constexpr int kLastShelf = 7;
constexpr int kLastInstrument = 17;
// The ranges of what the strip's controls and the builds store, with room
// to spare; beyond them a number is absurd, and a part length or a tempo that
// far out would cost the roll a grid line a step or the stretcher a ratio
// without bound.
constexpr int kLongestBarsX100 = 3200; ///< 32 bars, the longest part a roll holds
constexpr double kLongestBeats = 4096.0; ///< where a note may start, and its length
constexpr int kHighestRow = 127; ///< a note's pitch from the root, or its pad or slice row
constexpr std::size_t kMaxPartNotes = 16384;
constexpr float kSlowestSampleBpm = 20.0f, kFastestSampleBpm = 999.0f;
constexpr float kWidestPitch = 48.0f; ///< semitones either way
constexpr float kWidestDetune = 1200.0f; ///< cents either way
constexpr float kLongestMs = 60000.0f; ///< fades, the gate's release, the loop's crossfade
constexpr int kCoarsestSliceGrid = 128; ///< thirty-seconds of a bar: four bars

bool isJsonNumber (const juce::var& v) { return v.isInt () || v.isInt64 () || v.isDouble (); }

template <typename T> void eight (ai::JsonSink& out, const char* key, const std::array<T, 8>& values)
{
    out.key (key);
    out.beginArray ();
    for (const auto& v : values)
    {
        if constexpr (std::is_same_v<T, std::string>)
            out.text (v);
        else
            out.value (v);
    }
    out.end ();
}

// The first eight entries of an array, each taken when `read` accepts it.
template <typename T, typename Read>
void readEight (const juce::var& object, const char* key, std::array<T, 8>& into, Read read)
{
    if (const auto* a = object[key].getArray ())
        for (int i = 0; i < std::min (a->size (), 8); ++i)
            read (a->getReference (i), into[(size_t)i]);
}

void writeKit (ai::JsonSink& out, const Kit& kit, bool keyed)
{
    out.beginObject ();
    out.textMember ("name", kit.name);
    eight (out, "paths", kit.paths);
    eight (out, "volumes", kit.volumes);
    eight (out, "drives", kit.drives);
    eight (out, "muted", kit.muted);
    eight (out, "playing", kit.playing);
    out.member ("keySource", kit.keySource);
    eight (out, "ducks", kit.ducks);
    if (keyed)
        out.member ("keyed", true);
    out.end ();
}

void readKit (const juce::var& value, Player& p)
{
    if (value.getDynamicObject () == nullptr)
        return;
    auto& kit = p.kit;
    kit.name = textOr (value, "name", {});
    readEight (value, "paths", kit.paths, [] (const juce::var& v, std::string& s) { s = textOf (v); });
    const auto gain = [] (float hi)
    {
        return [hi] (const juce::var& v, float& x)
        {
            if (isJsonNumber (v))
                if (const auto d = numberOf (v))
                    x = (float)std::clamp (*d, 0.0, (double)hi);
        };
    };
    readEight (value, "volumes", kit.volumes, gain (1.5f));
    readEight (value, "drives", kit.drives, gain (1.0f));
    const auto flag = [] (const juce::var& v, bool& b)
    {
        if (v.isBool () || v.isInt () || v.isInt64 ())
            b = (bool)v;
    };
    readEight (value, "muted", kit.muted, flag);
    readEight (value, "playing", kit.playing, flag);
    kit.keySource = clampedOr (value, "keySource", 0, 0, 2);
    readEight (value, "ducks", kit.ducks, flag);
    p.keyed = boolOr (value, "keyed", false);
}

bool sustainLoopIsDefault (const Player& p)
{
    const Player d;
    return p.sustainLoop == d.sustainLoop && p.markerLS == d.markerLS && p.markerLE == d.markerLE
        && p.loopXfadeMs == d.loopXfadeMs;
}

// A patch that is INIT apart from the poly flag is not a sound of its own:
// the poly flag is the player's and is stored beside it.
bool isInitSound (const synth::Preset& patch)
{
    static const auto inits = []
    {
        std::array<synth::Preset, 2> both { synth::makeInitPreset (), synth::makeInitPreset () };
        both[1].poly = true;
        return both;
    }();
    return synth::samePreset (inits[patch.poly ? 1 : 0], patch);
}
} // namespace

void writeNotes (ai::JsonSink& out, const std::vector<Note>& notes)
{
    out.beginArray ();
    for (const auto& n : notes)
    {
        out.beginObject ();
        out.member ("start", n.start);
        out.member ("len", n.length);
        out.member ("semi", n.pitch);
        out.member ("vel", n.velocity);
        out.end ();
    }
    out.end ();
}

std::vector<Note> readNotes (const juce::var& value)
{
    std::vector<Note> notes;
    if (const auto* a = value.getArray ())
    {
        notes.reserve ((size_t)a->size ());
        for (const auto& e : *a)
        {
            const Note d;
            if (notes.size () == kMaxPartNotes)
            {
                RangeNotes::note ("notes", juce::String (a->size ()) + " notes", "are more than a part holds",
                    "the first " + juce::String (kMaxPartNotes));
                break;
            }
            notes.push_back ({ clampedOr (e, "start", d.start, 0.0, kLongestBeats),
                clampedOr (e, "len", d.length, 0.0, kLongestBeats), clampedOr (e, "semi", d.pitch, -kHighestRow, kHighestRow),
                clampedOr (e, "vel", d.velocity, 0.0f, 1.0f) });
        }
    }
    return notes;
}

void writeSendsAndEq (ai::JsonSink& out, const Player& p)
{
    out.member ("delaySend", p.delaySend);
    out.member ("reverbSend", p.reverbSend);
    out.member ("sidechainAmount", p.sidechainAmount);
    out.member ("isSidechainSource", p.isSidechainSource);
    out.member ("eqHpFreq", p.eqHpFreq);
    out.member ("eqHpRes", p.eqHpRes);
    out.member ("eqLpFreq", p.eqLpFreq);
    out.member ("eqLpRes", p.eqLpRes);
    out.member ("eqMidFreq", p.eqMidFreq);
    out.member ("eqMidGainDb", p.eqMidGainDb);
    out.member ("eqLowGainDb", p.eqLowGainDb);
    out.member ("eqHighGainDb", p.eqHighGainDb);
    out.member ("drive", p.drive);
}

void writePlayer (ai::JsonSink& out, const Player& p, bool full)
{
    const auto set = [&out] (const char* key, auto v) { out.member (key, v); };
    const auto num = set;

    out.beginObject ();
    out.textMember ("samplePath", p.samplePath);
    const int mode = std::clamp (p.mode, 0, 4);
    if (mode == ModeSynth || mode == ModeKit)
    {
        set ("mode", 0);
        set ("playMode", mode);
    }
    else
        set ("mode", mode);
    num ("markerL", p.markerL);
    num ("markerS", p.markerS);
    num ("markerE", p.markerE);
    set ("linkSL", p.linkSL);
    set ("loopLengthBarsX100", p.loopLengthBarsX100);
    set ("seqLengthBarsX100", p.seqLengthBarsX100);
    set ("loopStartBarsX100", p.loopStartBarsX100);
    set ("loopFollowsRoll", p.loopFollowsRoll);
    num ("sampleBpm", p.sampleBpm);
    set ("bpmManual", p.bpmManual);
    num ("pitchSemitones", p.pitchSemitones);
    num ("detuneCents", p.detuneCents);
    num ("fadeInMs", p.fadeInMs);
    num ("fadeOutMs", p.fadeOutMs);
    set ("stems", p.stems);
    set ("gateOn", p.gateOn);
    num ("gateReleaseMs", p.gateReleaseMs);
    num ("volume", p.volume);
    if (full)
    {
        num ("pan", p.pan);
        set ("mute", p.mute);
        set ("solo", p.solo);
        if (p.cardView != 0)
            set ("cardView", p.cardView);
        const Player d;
        if (p.deckLaunch != d.deckLaunch || p.deckLoop != d.deckLoop || p.deckJump != d.deckJump)
        {
            set ("deckLaunch", p.deckLaunch);
            set ("deckLoop", p.deckLoop);
            set ("deckJump", p.deckJump);
        }
        if (p.keyLink)
            set ("keyLink", true);
        if (p.keyMaster)
            set ("keyMaster", true);
        if (holdsAnEffect (p.fx))
        {
            out.key ("fx");
            writeFxRack (out, p.fx);
        }
    }
    writeSendsAndEq (out, p);
    set ("engine", p.engine);
    set ("pitchMode", p.pitchMode);
    set ("poly", p.poly);
    set ("sigBlock", p.sigBlock);
    set ("sigInterval", p.sigInterval);
    num ("sigTonality", p.sigTonality);
    num ("sigFormant", p.sigFormant);
    set ("sigFormantComp", p.sigFormantComp);
    num ("sigFormantBase", p.sigFormantBase);
    set ("bungeeHop", p.bungeeHop);
    set ("rbEngine", p.rbEngine);
    set ("rbWindow", p.rbWindow);
    set ("rbTransients", p.rbTransients);
    set ("rbDetector", p.rbDetector);
    set ("rbPhase", p.rbPhase);
    set ("rbPitchQuality", p.rbPitchQuality);
    set ("rbSmoothing", p.rbSmoothing);
    set ("rbStereoTog", p.rbStereoTog);
    set ("rbFormantOn", p.rbFormantOn);
    num ("rbFormantScale", p.rbFormantScale);
    set ("family", p.family);
    set ("instrument", p.instrument);
    out.key ("notes");
    writeNotes (out, p.notes);
    if (!p.fill.empty ())
    {
        out.key ("fill");
        writeNotes (out, p.fill);
    }
    if (!sustainLoopIsDefault (p))
    {
        set ("sustainLoop", p.sustainLoop);
        num ("markerLS", p.markerLS);
        num ("markerLE", p.markerLE);
        num ("loopXfadeMs", p.loopXfadeMs);
    }
    if (!isInitSound (p.synth))
        out.textMember ("synth", synth::writePresetText (p.synth));
    if (p.kit.hasAnyPad ())
    {
        out.key ("kit");
        writeKit (out, p.kit, p.keyed);
    }
    if (p.loopSeat != 0 || p.loopSeatApplied != 0)
    {
        set ("loopSeat", p.loopSeat);
        set ("loopSeatApplied", p.loopSeatApplied);
    }
    if (!p.writtenOver.spans.empty ())
    {
        out.key ("writtenOver");
        writeChordTrack (out, p.writtenOver);
    }
    if (!p.roles.notes.empty ())
    {
        out.key ("roles");
        writePart (out, p.roles);
    }
    if (!p.fillRoles.notes.empty ())
    {
        out.key ("fillRoles");
        writePart (out, p.fillRoles);
    }
    if (p.arp)
        out.textMember ("arp", harmony::arpSettingsToText (*p.arp));
    if (p.grooveLocked)
        set ("grooveLocked", true);
    if (p.strum)
        set ("strum", true);
    set ("sliceType", p.sliceType);
    set ("sliceGridDiv32", p.sliceGridDiv32);
    num ("transientAmount", p.transientAmount);
    out.key ("sliceManual");
    out.beginArray ();
    for (float s : p.sliceManual)
        out.value (s);
    out.end ();
    out.end ();
}

juce::var writePlayer (const Player& p, bool full)
{
    return ai::buildJson ([&] (ai::JsonSink& out) { writePlayer (out, p, full); });
}

Player readPlayer (const juce::var& v)
{
    Player p;
    if (v.getDynamicObject () == nullptr)
        return p;
    const auto f = [&v] (const char* key, float& field) { field = floatOr (v, key, field); };
    const auto b = [&v] (const char* key, bool& field) { field = boolOr (v, key, field); };
    const auto i = [&v] (const char* key, int32_t& field) { field = intOr (v, key, field); };

    p.samplePath = textOr (v, "samplePath", p.samplePath);
    int mode = intOr (v, "mode", p.mode);
    if (mode < ModeLoop || mode > ModeSlice)
        mode = ModeLoop;
    const int playMode = intOr (v, "playMode", mode);
    p.mode = playMode >= ModeLoop && playMode <= ModeKit ? playMode : mode;
    // The markers are fractions of the sample.
    const auto marker = [&v] (const char* key, float& field) { field = clampedOr (v, key, field, 0.0f, 1.0f); };
    marker ("markerL", p.markerL);
    marker ("markerS", p.markerS);
    marker ("markerE", p.markerE);
    b ("linkSL", p.linkSL);
    // Lengths in hundredths of a bar: a loop is the whole sample (-1), free
    // (0) or at most the longest part a roll holds; a part of 0 or less
    // follows its notes; the part's loop window starts at most three of its
    // lengths on.
    p.loopLengthBarsX100 = clampedOr (v, "loopLengthBarsX100", p.loopLengthBarsX100, -1, kLongestBarsX100);
    p.seqLengthBarsX100 = clampedOr (v, "seqLengthBarsX100", p.loopLengthBarsX100 > 0 ? p.loopLengthBarsX100 : 0,
        -kLongestBarsX100, kLongestBarsX100);
    p.loopStartBarsX100 = clampedOr (v, "loopStartBarsX100", p.loopStartBarsX100, 0, 3 * kLongestBarsX100);
    b ("loopFollowsRoll", p.loopFollowsRoll);
    p.sampleBpm = clampedOr (v, "sampleBpm", p.sampleBpm, kSlowestSampleBpm, kFastestSampleBpm);
    b ("bpmManual", p.bpmManual);
    p.pitchSemitones = clampedOr (v, "pitchSemitones", p.pitchSemitones, -kWidestPitch, kWidestPitch);
    p.detuneCents = clampedOr (v, "detuneCents", p.detuneCents, -kWidestDetune, kWidestDetune);
    const auto ms = [&v] (const char* key, float& field) { field = clampedOr (v, key, field, 0.0f, kLongestMs); };
    ms ("fadeInMs", p.fadeInMs);
    ms ("fadeOutMs", p.fadeOutMs);
    p.stems = intOr (v, "stems", 0) & 15;
    b ("gateOn", p.gateOn);
    ms ("gateReleaseMs", p.gateReleaseMs);
    f ("volume", p.volume);
    f ("pan", p.pan);
    b ("mute", p.mute);
    b ("solo", p.solo);
    p.cardView = clampedOr (v, "cardView", p.cardView, 0, 4);
    p.deckLaunch = clampedOr (v, "deckLaunch", p.deckLaunch, 0, 2);
    p.deckLoop = clampedOr (v, "deckLoop", p.deckLoop, 0, 7);
    p.deckJump = clampedOr (v, "deckJump", p.deckJump, 0, 6);
    b ("keyLink", p.keyLink);
    b ("keyMaster", p.keyMaster);
    readFxRack (v["fx"], p.fx);
    f ("delaySend", p.delaySend);
    f ("reverbSend", p.reverbSend);
    f ("sidechainAmount", p.sidechainAmount);
    b ("isSidechainSource", p.isSidechainSource);
    f ("eqHpFreq", p.eqHpFreq);
    f ("eqHpRes", p.eqHpRes);
    f ("eqLpFreq", p.eqLpFreq);
    f ("eqLpRes", p.eqLpRes);
    f ("eqMidFreq", p.eqMidFreq);
    f ("eqMidGainDb", p.eqMidGainDb);
    f ("eqLowGainDb", p.eqLowGainDb);
    f ("eqHighGainDb", p.eqHighGainDb);
    f ("drive", p.drive);
    p.engine = clampedOr (v, "engine", p.engine, EngineSpectral, EngineRubberBand);
    b ("pitchMode", p.pitchMode);
    b ("poly", p.poly);
    p.sigBlock = clampedOr (v, "sigBlock", p.sigBlock, 0, kMaxSigBlock);
    p.sigInterval = clampedOr (v, "sigInterval", p.sigInterval, 0, kMaxSigInterval);
    f ("sigTonality", p.sigTonality);
    f ("sigFormant", p.sigFormant);
    b ("sigFormantComp", p.sigFormantComp);
    f ("sigFormantBase", p.sigFormantBase);
    // Kept as stored for the engines this build serves with the spectral
    // stretcher; nothing indexes them.
    i ("bungeeHop", p.bungeeHop);
    i ("rbEngine", p.rbEngine);
    i ("rbWindow", p.rbWindow);
    i ("rbTransients", p.rbTransients);
    i ("rbDetector", p.rbDetector);
    i ("rbPhase", p.rbPhase);
    i ("rbPitchQuality", p.rbPitchQuality);
    b ("rbSmoothing", p.rbSmoothing);
    b ("rbStereoTog", p.rbStereoTog);
    b ("rbFormantOn", p.rbFormantOn);
    f ("rbFormantScale", p.rbFormantScale);
    p.family = clampedOr (v, "family", p.family, 0, kLastShelf);
    p.instrument = clampedOr (v, "instrument", p.instrument, -1, kLastInstrument);
    p.notes = readNotes (v["notes"]);
    p.fill = readNotes (v["fill"]);
    b ("sustainLoop", p.sustainLoop);
    marker ("markerLS", p.markerLS);
    marker ("markerLE", p.markerLE);
    ms ("loopXfadeMs", p.loopXfadeMs);
    if (const auto* s = memberOf (v, "synth"); s != nullptr && s->isString ())
        p.synth = synth::readPresetText (s->toString ().toStdString ());
    readKit (v["kit"], p);
    p.loopSeat = clampedOr (v, "loopSeat", 0, -6, 6);
    p.loopSeatApplied = clampedOr (v, "loopSeatApplied", 0, -6, 6);
    if (memberOf (v, "writtenOver") != nullptr)
        p.writtenOver = readChordTrack (v["writtenOver"]);
    p.roles = readPart (v["roles"]);
    p.fillRoles = readPart (v["fillRoles"]);
    p.arp = harmony::arpSettingsFromText (textOr (v, "arp", {}));
    p.grooveLocked = boolOr (v, "grooveLocked", false);
    p.strum = boolOr (v, "strum", false);
    p.sliceType = clampedOr (v, "sliceType", p.sliceType, 0, 2);
    p.sliceGridDiv32 = clampedOr (v, "sliceGridDiv32", p.sliceGridDiv32, 1, kCoarsestSliceGrid);
    p.transientAmount = clampedOr (v, "transientAmount", p.transientAmount, 0.0f, 1.0f);
    if (const auto* a = v["sliceManual"].getArray ())
        for (const auto& e : *a)
            if (isJsonNumber (e))
                if (const auto d = numberOf (e))
                    p.sliceManual.push_back ((float)std::clamp (*d, 0.0, 1.0));
    return p;
}
} // namespace kobu::projectfile
