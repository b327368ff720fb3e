/*
 * Feeds hand-made activation maps to decodeNotes and checks the exact frames at which notes start
 * and end, then tests the mono mix and the whole way from a sample to a Hearing. Activations
 * builds the maps one key at a time, and expectNote turns expected frames into seconds with
 * noteFrameSeconds, so the timing formula is checked by a test of its own. ScriptedModel returns a
 * fixed map whatever the audio holds, which leaves the signal length, the cancel flag and the
 * returned success as the things under test.
 */
#include "kobu/listening/NoteDecoding.h"

#include "kobu/listening/Mono.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace kobu::harmony;
using kobu::Note;
using kobu::SampleData;

constexpr float kOnset = 0.5f, kFrame = 0.3f;
constexpr int kMinFrames = 5;

// Activations of n frames, all 0 until set. A key held at exactly the frame
// threshold counts as sounding for a note grown from an onset but is not left
// over energy (that must be above the threshold), so such notes come only
// from onsets.
struct Activations
{
    explicit Activations (int frames)
    {
        p.frameCount = frames;
        p.noteActivations.assign (std::size_t (frames) * kNoteKeys, 0.0f);
        p.onsetActivations.assign (std::size_t (frames) * kNoteKeys, 0.0f);
    }

    Activations& note (int key, int from, int to, float value = kFrame)
    {
        // The range is half open: to is the first frame not set. Later calls overwrite earlier
        // ones, which lets a test lay a louder frame over a held key.
        for (int f = from; f < to; ++f)
            p.noteActivations[std::size_t (f) * kNoteKeys + key] = value;
        return *this;
    }

    Activations& onset (int key, int frame, float value = 0.9f)
    {
        p.onsetActivations[std::size_t (frame) * kNoteKeys + key] = value;
        return *this;
    }

    std::vector<Note> decoded() const { return decodeNotes (p, kOnset, kFrame, kMinFrames); }

    Posteriorgram p;
};

// endFrame is exclusive, the frame after the last one in the note, and key counts from 0, which is
// MIDI pitch 21.
void expectNote (const Note& n, int startFrame, int endFrame, int key)
{
    EXPECT_DOUBLE_EQ (n.start, noteFrameSeconds (startFrame));
    EXPECT_DOUBLE_EQ (n.length, noteFrameSeconds (endFrame) - noteFrameSeconds (startFrame));
    EXPECT_EQ (n.pitch, key + 21);
}

TEST (DecodeNotes, TwoFramesOrFewerOrShortActivationsGiveNothing)
{
    for (int frames = 0; frames <= 2; ++frames)
    {
        Activations a (frames);
        // With no frames there is no cell to write, and frames - 1 would be -1.
        if (frames > 0)
            a.note (40, 0, frames, 1.0f).onset (40, frames - 1, 1.0f);
        EXPECT_TRUE (a.decoded().empty()) << frames << " frames";
    }
    Activations a (40);
    a.note (40, 0, 40).onset (40, 10);
    // The same map must give a note first; only then does the empty result show that the one
    // missing cell is the cause.
    ASSERT_EQ (a.decoded().size(), 1u);
    a.p.onsetActivations.pop_back();
    EXPECT_TRUE (a.decoded().empty()) << "an onset map shorter than the frame count";
}

TEST (DecodeNotes, AnOnsetPeakNeedsLowerFramesOnBothSides)
{
    Activations peak (60);
    peak.note (40, 0, 60).onset (40, 20);
    const auto notes = peak.decoded();
    ASSERT_EQ (notes.size(), 1u);
    // The note sounds to the end of the map, but growth stops at n - 1 = 59, so the last frame is
    // never part of it.
    expectNote (notes[0], 20, 59, 40);
    EXPECT_NEAR (notes[0].velocity, kFrame, 1e-6);

    Activations plateau (60);
    plateau.note (40, 0, 60).onset (40, 20).onset (40, 21);
    EXPECT_TRUE (plateau.decoded().empty());

    Activations weak (60);
    weak.note (40, 0, 60).onset (40, 20, 0.49f);
    EXPECT_TRUE (weak.decoded().empty()) << "a peak below the onset threshold";

    Activations edges (60);
    edges.note (40, 0, 60).onset (40, 0).onset (40, 59);
    EXPECT_TRUE (edges.decoded().empty()) << "the first and last frame are never peaks";
}

TEST (DecodeNotes, ANoteNeedsMoreThanTheMinimumFrames)
{
    for (const int frames : { 5, 6 })
    {
        Activations a (60);
        // The key goes quiet at frame 20 + frames. The note from 20 to 26 has 6 frames and passes;
        // the one from 20 to 25 has exactly 5 and fails, as the length must be greater than the
        // minimum.
        a.note (40, 0, 20 + frames).onset (40, 20);
        const auto notes = a.decoded();
        if (frames == 5)
            EXPECT_TRUE (notes.empty());
        else
        {
            ASSERT_EQ (notes.size(), 1u);
            expectNote (notes[0], 20, 26, 40);
        }
    }
}

TEST (DecodeNotes, TenQuietFramesContinueANoteAndElevenEndIt)
{
    for (const int gap : { 10, 11 })
    {
        SCOPED_TRACE (gap);
        // Quiet frames just under the threshold: their small rise back is no
        // onset next to the big rise of another key, which is too short to
        // make a note of its own.
        Activations a (90);
        // The gap starts at frame 30. After 10 quiet frames the key is loud at 40, the count
        // restarts and the note runs on to 50; with 11 the count is full at i = 41, and 41 - 11
        // puts the end back at 30.
        a.note (40, 0, 30).note (40, 30, 30 + gap, 0.29f).note (40, 30 + gap, 40 + gap).onset (40, 20);
        // The jump to 1.0 becomes the largest rise, so the return from 0.29 to 0.3 is rescaled to
        // about 0.9 * 0.01 / 1.0 = 0.009, far below the onset threshold. Without this key that
        // small rise would be the largest and would start a second note.
        a.note (70, 60, 61, 1.0f);
        const auto notes = a.decoded();
        ASSERT_EQ (notes.size(), 1u);
        expectNote (notes[0], 20, gap == 10 ? 50 : 30, 40);
    }
}

TEST (DecodeNotes, NoEndPassesTheLastFrameButOne)
{
    Activations a (40);
    a.note (40, 0, 40).onset (40, 30);
    const auto notes = a.decoded();
    ASSERT_EQ (notes.size(), 1u);
    expectNote (notes[0], 30, 39, 40);
}

TEST (DecodeNotes, RisesOfTheNoteMapAreOnsetsAndEqualStartsSortLowerPitchFirst)
{
    // The onset map holds one lone onset of a silent key, which sets its
    // range; the rises, rescaled to it, start both notes.
    Activations a (60);
    // The largest rise, 0.8, is scaled to the lone onset's 0.9, and the 0.6 of key 30 to 0.675, so
    // both pass the threshold of 0.5. Key 80 has no energy; its onset ends after one frame and
    // leaves no note.
    a.note (50, 10, 30, 0.8f).note (30, 10, 25, 0.6f).onset (80, 45);
    const auto notes = a.decoded();
    ASSERT_EQ (notes.size(), 2u);
    EXPECT_EQ (notes[0].pitch, 51);
    EXPECT_EQ (notes[1].pitch, 71);
    EXPECT_DOUBLE_EQ (notes[0].start, notes[1].start);
    expectNote (notes[0], 10, 25, 30);
    expectNote (notes[1], 10, 30, 50);
    EXPECT_NEAR (notes[0].velocity, 0.6f, 1e-6);
    EXPECT_NEAR (notes[1].velocity, 0.8f, 1e-6);
}

TEST (DecodeNotes, EnergyWithoutAnOnsetGrowsFromItsStrongestFrame)
{
    // The key sounds from the first frame, so it never rises and there is no
    // onset: the left-over pass takes it, from its loudest frame outward, and
    // leaves a note whose end stops one frame short of the last loud one.
    Activations a (60);
    // The step up to 0.9 at frame 12 makes no onset either: the onset map is all zero, so the rise
    // is rescaled to zero. The step only fixes the strongest frame from which growth begins.
    a.note (40, 0, 30, 0.6f).note (40, 12, 13, 0.9f);
    const auto notes = a.decoded();
    ASSERT_EQ (notes.size(), 1u);
    // Growing back runs while i > 0, so it never takes frame 0 and the start is 1. Growing on
    // reads frames 30 to 40 as quiet, stops at i = 41, and the end is 41 - 1 - 11 = 29.
    expectNote (notes[0], 1, 29, 40);

    Activations neighbours (60);
    neighbours.note (40, 0, 30, 0.9f).note (41, 0, 30, 0.6f);
    EXPECT_EQ (neighbours.decoded().size(), 1u) << "a note takes its neighbour keys' energy along";
}

TEST (DecodeNotes, FrameTimesCorrectPerWindow)
{
    // Two neighbouring frames on either side of the first window's end: the times differ by about
    // 1.3 ms, where frames inside a window lie about 11.6 ms apart.
    EXPECT_NEAR (noteFrameSeconds (171), 1.985306, 5e-7);
    EXPECT_NEAR (noteFrameSeconds (172), 1.986590, 5e-7);
    EXPECT_EQ (noteFrameSeconds (0), 0.0);
    // Frame 344 is the start of the third window, so two corrections have been taken off.
    EXPECT_DOUBLE_EQ (noteFrameSeconds (344), 344 * 256.0 / 22050.0 - 2 * 0.010326077097505668);
}

// --- mono at 22050 and the whole road to a hearing --------------------------

SampleData sample (std::vector<float> left, std::vector<float> right, float rate)
{
    return SampleData ("s", "/s.wav", std::move (left), std::move (right), rate);
}

TEST (MonoAt22050, MixesBothChannelsAndReadsAMissingRightAsTheLeft)
{
    // These samples are already at 22050 Hz, so the values can be compared exactly and show the
    // mix alone.
    EXPECT_EQ (monoAt22050 (sample ({ 1.0f, 0.5f, -1.0f }, { 0.0f, 0.5f, 1.0f }, 22050.0f)),
        (std::vector<float> { 0.5f, 0.5f, 0.0f }));
    EXPECT_EQ (monoAt22050 (sample ({ 1.0f, 0.5f, -1.0f }, {}, 22050.0f)),
        (std::vector<float> { 1.0f, 0.5f, -1.0f }))
        << "an empty right channel reads as the left at full level";
    // The right channel has one value only: the first frame is mixed, 0.5 * (1 + 0) = 0.5, and the
    // later ones read the left for both sides.
    EXPECT_EQ (monoAt22050 (sample ({ 1.0f, 0.5f, -1.0f }, { 0.0f }, 22050.0f)),
        (std::vector<float> { 0.5f, 0.5f, -1.0f }));
    // A rate of 0 cannot be resampled; the mono signal is empty, which the callers treat as
    // nothing to hear.
    EXPECT_TRUE (monoAt22050 (sample ({ 1.0f }, { 1.0f }, 0.0f)).empty());
    EXPECT_TRUE (monoAt22050 (sample ({}, {}, 44100.0f)).empty());
}

TEST (MonoAt22050, ResamplesFromTheSampleRate)
{
    // 1001 frames at half the rate would be 500.5, and the half frame is dropped.
    EXPECT_EQ (monoAt22050 (sample (std::vector<float> (1001, 0.1f), {}, 44100.0f)).size(), 500u);
    EXPECT_EQ (monoAt22050 (sample (std::vector<float> (48000, 0.1f), {}, 48000.0f)).size(), 22050u);
    EXPECT_EQ (monoAt16000 (sample (std::vector<float> (44100, 0.1f), {}, 44100.0f)).size(), 16000u);
}

// A note model that hands back fixed activations and can do something while
// it "runs".
class ScriptedModel final : public NoteModel
{
public:
    bool run (const float*, std::size_t count, Posteriorgram& out, const std::atomic<bool>&) override
    {
        counts.push_back (count);
        if (during)
            during();
        // The map is handed over even when succeed is false, and the cancel flag is ignored, so a
        // caller has to go by the return value and look at the flag itself.
        out = result;
        return succeed;
    }

    Posteriorgram result;
    bool succeed = true;
    std::function<void()> during;
    std::vector<std::size_t> counts;
};

Posteriorgram oneHeldNote()
{
    Activations a (200);
    // The activation sits at the default frame threshold, so the second pass finds nothing above
    // it and the onset note stays the only one.
    a.note (39, 0, 200).onset (39, 10); // MIDI 60 from frame 10
    return a.p;
}

TEST (HearWithNoteModel, DecodesIntoAHearingOverTheSamplesOwnLength)
{
    ScriptedModel model;
    model.result = oneHeldNote();
    const std::atomic<bool> cancel { false };
    const auto h = hearWithNoteModel (sample (std::vector<float> (88200, 0.1f), {}, 44100.0f), model, cancel);
    // 88200 frames at 44100 Hz are 2 s, which makes 44100 frames at 22050 Hz.
    ASSERT_EQ (model.counts, std::vector<std::size_t> { 44100 }) << "the model hears the mix at 22050 Hz";
    EXPECT_EQ (h.length, 2.0) << "the length comes from the sample's own rate";
    EXPECT_FALSE (h.beats);
    EXPECT_TRUE (h.tonal);
    EXPECT_EQ (h.voicing, 1);
    ASSERT_EQ (h.notes.size(), 1u);
    EXPECT_EQ (h.notes[0].pitch, 60);
    EXPECT_DOUBLE_EQ (h.notes[0].start, noteFrameSeconds (10));
}

TEST (HearWithNoteModel, EveryFailureIsTheEmptyHearing)
{
    // Checks field by field that a failure looks like a default Hearing, with length 0 although
    // the audio has a length.
    const auto expectEmpty = [] (const Hearing& h)
    {
        EXPECT_FALSE (h.tonal);
        EXPECT_EQ (h.voicing, 0);
        EXPECT_EQ (h.poly, 0.0f);
        EXPECT_FALSE (h.beats);
        EXPECT_TRUE (h.notes.empty());
        EXPECT_EQ (h.length, 0.0);
    };
    const auto audio = sample (std::vector<float> (22050, 0.1f), {}, 22050.0f);

    {
        SCOPED_TRACE ("cancel during the run");
        ScriptedModel model;
        model.result = oneHeldNote();
        std::atomic<bool> cancel { false };
        // The model still reports success here, so only the second look at the flag, after the
        // run, can drop the notes.
        model.during = [&cancel] { cancel = true; };
        expectEmpty (hearWithNoteModel (audio, model, cancel));
        EXPECT_EQ (model.counts.size(), 1u) << "the run finished, yet its result is dropped";
    }
    {
        SCOPED_TRACE ("cancel before");
        ScriptedModel model;
        const std::atomic<bool> cancel { true };
        expectEmpty (hearWithNoteModel (audio, model, cancel));
        EXPECT_TRUE (model.counts.empty());
    }
    {
        SCOPED_TRACE ("a failed run");
        ScriptedModel model;
        // A usable note is supplied on purpose: the hearing must be empty because the run returned
        // false, not because there was nothing to decode.
        model.result = oneHeldNote();
        model.succeed = false;
        const std::atomic<bool> cancel { false };
        expectEmpty (hearWithNoteModel (audio, model, cancel));
    }
    {
        SCOPED_TRACE ("nothing to hear");
        ScriptedModel model;
        const std::atomic<bool> cancel { false };
        // Two ways to an empty mono signal, no frames and a rate of 0; in both the model must not
        // be run.
        expectEmpty (hearWithNoteModel (sample ({}, {}, 44100.0f), model, cancel));
        expectEmpty (hearWithNoteModel (sample ({ 0.5f }, {}, 0.0f), model, cancel));
        EXPECT_TRUE (model.counts.empty());
    }
}
} // namespace
