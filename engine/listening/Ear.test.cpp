/*
 * Checks the steps that turn a stored listening into notes. The segmentation, joining, absorbing,
 * ghost and slide passes are called directly on small hand-built tracks and note lists, while
 * earFromListening runs the chain as a whole. Passes return the surviving notes and report what
 * they changed through an events list the caller hands in, so most tests check both sides. Inputs
 * sit just inside or just outside the default ListenOptions limits, which means a changed default
 * can fail tests here as well.
 */
#include "kobu/listening/Ear.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace kobu::harmony;

// At 10 ms a frame, frame counts read directly as hundredths of a second: 43 frames last 0.43 s.
constexpr double kFrame = 0.01;

// Equal temperament around A4: 69 gives 440 Hz, and 57, twelve semitones lower, gives 220 Hz.
double hzOf (double midi) { return 440.0 * std::pow (2.0, (midi - 69.0) / 12.0); }

// A 10 ms track: each entry a MIDI pitch, or 0 for an unvoiced frame.
PitchTrack track (const std::vector<double>& frames)
{
    PitchTrack t;
    t.secondsPerFrame = kFrame;
    t.firstFrameSeconds = 0.0;
    for (const double m : frames)
    {
        t.hz.push_back (m > 0.0 ? float (hzOf (m)) : 0.0f);
        // Voiced frames lie above the default trackConfidence of 0.5 and unvoiced ones below it,
        // so pitch and confidence agree on what is voiced.
        t.confidence.push_back (m > 0.0 ? 0.9f : 0.0f);
    }
    return t;
}

// A pitch of 0 makes an unvoiced stretch, which is how the tests below build gaps of an exact
// length.
std::vector<double> run (double midi, int frames) { return std::vector<double> (std::size_t (frames), midi); }

// Lets a track be written as run + gap + run. The left side is taken by value, so appending to it
// leaves the caller's vector alone.
std::vector<double> operator+ (std::vector<double> a, const std::vector<double>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

EarNote note (double start, double length, int pitch, double velocity = 0.8)
{
    return { start, length, pitch, velocity, EarNote::kKept };
}

// A 4 s listening whose frame count agrees with its length: 4.0 * 44100 = 176400. Both onsets are
// stronger than the default floor of 0.1, so a test that wants none, or a weak one, has to replace
// them.
Listening listening (PitchMethod method, int voicing)
{
    Listening l;
    l.present = true;
    l.pitchMethod = int (method);
    l.voicing = voicing;
    l.seconds = 4.0;
    l.sampleRate = 44100.0;
    l.onsets.positions = { 0, 44100 };
    l.onsets.strengths = { 1.0f, 0.5f };
    l.onsets.frames = 176400;
    return l;
}

TEST (Ear, MethodNoneHearsNothingButKeepsMethodAndVoicing)
{
    auto l = listening (PitchMethod::None, 2);
    // Both a model note and a full second of voiced track are present, so the empty result below
    // can only come from the method, not from a lack of input.
    l.notes = { { 0.0, 1.0, 60, 0.9f } };
    l.track = track (run (60.0, 100));
    EarContext context;
    context.scale = scaleOfKey ("A", "minor");
    context.nameKey = { true, 9, "minor", "filename" };
    const auto ear = earFromListening (l, nullptr, context, ListenOptions {});
    EXPECT_TRUE (ear.notes.empty());
    EXPECT_TRUE (ear.events.empty());
    EXPECT_TRUE (ear.onsetTimes.empty());
    EXPECT_EQ (ear.pitchMethod, 0);
    EXPECT_EQ (ear.voicing, 2);
    // The name does give a key, A minor with tonic 9, but without notes there is nothing to
    // compare it with: no share is set and no disagreement is claimed.
    EXPECT_FALSE (ear.hasNameKeyShare);
    EXPECT_FALSE (ear.disagree);
    EXPECT_EQ (ear.outOfKey + ear.notesCounted + ear.outOfKeyBeforeSlides + ear.notesBeforeSlides, 0);
}

TEST (SegmentPitchTrack, VoicedRunsBecomeNotesAcrossShortGaps)
{
    const ListenOptions options;
    const auto single = segmentPitchTrack (track ({ 0, 0, 57, 0, 0 }), options);
    ASSERT_EQ (single.size(), 1u);
    // The only voiced frame is frame 2, so the note starts at 2 * 0.01 s and lasts one frame.
    EXPECT_DOUBLE_EQ (single[0].length, 0.01);
    EXPECT_DOUBLE_EQ (single[0].start, 0.02);
    // The velocity comes out as the frame's confidence. That was stored as a float, so the
    // comparison is made in float; 0.9f widened to double is not 0.9.
    EXPECT_FLOAT_EQ (float (single[0].velocity), 0.9f);

    auto oneFrame = listening (PitchMethod::Crepe, 1);
    oneFrame.track = track ({ 0, 0, 57, 0, 0 });
    EXPECT_TRUE (earFromListening (oneFrame, nullptr, {}, options).notes.empty())
        << "a note of one frame is shorter than any note kept";

    // The gap of 0.03 s equals the default trackGap, so the limit itself still bridges. The
    // bridged frames count towards the length: 20 + 3 + 20 = 43.
    const auto bridged = segmentPitchTrack (track (run (57, 20) + run (0, 3) + run (57, 20)), options);
    ASSERT_EQ (bridged.size(), 1u) << "3 unvoiced frames are bridged";
    EXPECT_DOUBLE_EQ (bridged[0].length, 0.43);

    const auto split = segmentPitchTrack (track (run (57, 20) + run (0, 4) + run (57, 20)), options);
    ASSERT_EQ (split.size(), 2u) << "4 unvoiced frames end the note";
    // The second run begins at frame 20 + 4 = 24.
    EXPECT_DOUBLE_EQ (split[1].start, 0.24);

    std::vector<EarNote> events;
    // The halves lie 0.04 s apart, from 0.20 to 0.24, well within the default joinGap of 0.15 s,
    // and share a pitch. The joined note spans the gap too, 44 frames in all.
    const auto joined = joinSamePitch (split, {}, options, events);
    ASSERT_EQ (joined.size(), 1u) << "without an onset the two halves are one note again";
    EXPECT_DOUBLE_EQ (joined[0].length, 0.44);
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].mark, EarNote::kJoined);

    // The list is reused, so it is emptied first; otherwise the joined event from the call above
    // would still be in it.
    events.clear();
    EXPECT_EQ (joinSamePitch (split, { { 0.24, 1.0 } }, options, events).size(), 2u)
        << "an onset at the second start, after the first note's attack, strikes it again";
    EXPECT_TRUE (events.empty());

    // With the default trackDeviation of 0.6, 60.5 is 0.5 from the centre and joins, moving it to
    // 60.05. The next frame, 61.0, is then 0.95 away and opens a new note at frame 2.
    const auto glide = segmentPitchTrack (track ({ 60.0, 60.5, 61.0, 61.5, 62.0 }), options);
    ASSERT_GE (glide.size(), 2u);
    EXPECT_DOUBLE_EQ (glide[0].length, 0.02) << "the second frame joins, moving the centre by 0.05";
    EXPECT_DOUBLE_EQ (glide[1].start, 0.02) << "the third frame is 0.95 away: a new note";
    EXPECT_EQ (glide[1].pitch, 61);
}

TEST (AbsorbShortNotes, AShortNoteJoinsTheNextNoteASmallStepAway)
{
    const ListenOptions options;
    // The steps lie on either side of the default absorbStepTrack of 7 semitones.
    for (const auto& [step, absorbed] : { std::pair { 5, true }, std::pair { 8, false } })
    {
        SCOPED_TRACE (step);
        std::vector<EarNote> events;
        // The later note is passed first, so the result must not depend on input order. The short
        // note lasts 0.1 s, under the 0.15 s limit, and ends 0.02 s before the next, within the
        // 0.04 s absorbGap.
        const auto out = absorbShortNotes (
            { note (0.12, 0.5, 60 + step), note (0.0, 0.1, 60) }, {}, options, false, events);
        if (absorbed)
        {
            ASSERT_EQ (out.size(), 1u);
            EXPECT_DOUBLE_EQ (out[0].start, 0.0);
            // The survivor takes the short note's start and keeps its own end: 0.12 + 0.5 = 0.62.
            EXPECT_DOUBLE_EQ (out[0].length, 0.62) << "its end stays";
            EXPECT_EQ (out[0].pitch, 65);
            ASSERT_EQ (events.size(), 1u);
            EXPECT_EQ (events[0].mark, EarNote::kAbsorbed);
            // The event keeps the pitch that vanished, while the surviving note carries 65.
            EXPECT_EQ (events[0].pitch, 60);
        }
        else
        {
            EXPECT_EQ (out.size(), 2u);
            EXPECT_TRUE (events.empty());
        }
    }
    std::vector<EarNote> events;
    // A step of 3 would pass the track limit of 7 but exceeds the note-model limit of 2, so the
    // flag alone decides.
    EXPECT_EQ (absorbShortNotes ({ note (0.0, 0.1, 60), note (0.12, 0.5, 63) }, {}, options, true, events).size(), 2u)
        << "the note-model ear absorbs only 2 semitones";
}

TEST (DropOctaveGhosts, RemovesANoteUnderALouderOctaveUnlessANoteAboveCoversIt)
{
    const ListenOptions options;
    // The ghost starts 0.04 s after the loud note, inside the default octaveStartDistance of 0.05
    // s, and lies wholly within it.
    const auto loud = note (0.0, 1.0, 72, 0.9), ghost = note (0.04, 0.5, 60, 0.5);
    std::vector<EarNote> events;
    const auto out = dropOctaveGhosts ({ ghost, loud }, {}, options, events);
    ASSERT_EQ (out.size(), 1u);
    EXPECT_EQ (out[0].pitch, 72);
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].mark, EarNote::kOctaveGhost);

    events.clear();
    // The 64 lies between the two and sounds through the ghost's whole span, 0.04 to 0.54 s, so
    // the low note is kept.
    EXPECT_EQ (dropOctaveGhosts ({ ghost, loud, note (0.0, 1.0, 64, 0.6) }, {}, options, events).size(), 3u);
    EXPECT_TRUE (events.empty());

    events.clear();
    // Only loudness changes sides here, 0.95 below against 0.9 above, which turns the choice
    // round.
    const auto louderBelow = dropOctaveGhosts ({ note (0.0, 1.0, 60, 0.95), loud }, {}, options, events);
    ASSERT_EQ (louderBelow.size(), 1u);
    EXPECT_EQ (louderBelow[0].pitch, 60) << "then the upper note is the ghost";
}

TEST (Ear, NoteModelNotesComeOutSortedByStartThenPitch)
{
    auto l = listening (PitchMethod::NoteModel, 2);
    // The input is out of order in both start and pitch, so sorting by either one alone would not
    // give the expected list.
    l.notes = { { 1.0, 0.5, 67, 0.7f }, { 0.0, 0.5, 64, 0.7f }, { 1.0, 0.5, 60, 0.7f }, { 0.0, 0.5, 55, 0.7f } };
    l.onsets = {};
    const auto ear = earFromListening (l, nullptr, {}, ListenOptions {});
    ASSERT_EQ (ear.notes.size(), 4u);
    const int pitches[] { 55, 64, 60, 67 };
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ (ear.notes[i].pitch, pitches[i]) << i;
    EXPECT_EQ (ear.outOfKey, 0) << "no key in the name: nothing is out of key";
    EXPECT_FALSE (ear.disagree);
    EXPECT_EQ (ear.notesCounted, 4);
}

TEST (Ear, OnsetsBelowTheFloorAreLeftOutAndTimesCarryTheOffset)
{
    auto l = listening (PitchMethod::NoteModel, 1);
    l.onsets.positions = { 0, 22050, 44100 };
    // The middle strength of 0.05 is under the default onsetFloor of 0.1, so only the first and
    // last onsets remain.
    l.onsets.strengths = { 1.0f, 0.05f, 0.5f };
    const auto ear = earFromListening (l, nullptr, {}, ListenOptions {});
    ASSERT_EQ (ear.onsetTimes.size(), 2u);
    EXPECT_DOUBLE_EQ (ear.onsetTimes[0].first, 512.0 / 44100.0);
    // The onsetOffset of 512 samples is added before dividing by the rate: 44100 + 512 = 44612. An
    // onset at position 0 is therefore not reported at 0 s.
    EXPECT_DOUBLE_EQ (ear.onsetTimes[1].first, 44612.0 / 44100.0);
}

TEST (MergePassingNotes, AShortOutOfKeyStepBetweenTwoScaleNotesIsASlide)
{
    const ListenOptions options;
    const auto scale = scaleOfKey ("C", "major");
    std::vector<EarNote> events;
    // Pitch 63 is outside C major, lasts 0.1 s and lies 1 semitone from the note before and 2 from
    // the note after, within the default limits of 3. The 62 is nearer and grows to 0.6 s, closing
    // the hole.
    const auto out = mergePassingNotes (
        { note (0.0, 0.5, 62), note (0.5, 0.1, 63), note (0.6, 0.5, 65) }, {}, scale, 0.0, options, events);
    ASSERT_EQ (out.size(), 2u);
    EXPECT_DOUBLE_EQ (out[0].length, 0.6) << "the nearer neighbour below takes it";
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].mark, EarNote::kSlide);
    // The result holds indices into the notes passed in, not notes: 1 is the 63.
    EXPECT_EQ (weakOutOfKey ({ note (0.0, 0.5, 62), note (0.5, 0.1, 63) }, {}, scale, 120.0, options),
        (std::vector<std::size_t> { 1 }));
}
} // namespace
