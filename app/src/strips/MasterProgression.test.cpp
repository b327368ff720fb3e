// The options a MASTER's ears give: a chord loop locked to its own chords
// at a fit of 0.70 or more and fitted below, the user's corrections, a line
// written over a progression, and the fake ears of the start-up hooks.

#include "strips/MasterProgression.h"

#include "kobu/harmony/ChordHelpers.h"
#include "kobu/harmony/HeardChords.h"
#include "kobu/harmony/LineFit.h"
#include "kobu/library/Anchors.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace
{
using kobu::library::Anchor;
using kobu::ui::building::chooseMasterOptions;
using kobu::ui::building::MasterEars;

/** A chord loop heard in beats: each chord's three notes held for its beats. */
kobu::harmony::Hearing chordLoop (const std::vector<std::pair<std::array<int, 3>, double>>& chords, double& beats)
{
    std::vector<kobu::Note> notes;
    beats = 0.0;
    for (const auto& [pitches, length] : chords)
    {
        for (const int pitch : pitches)
            notes.push_back ({ beats, length, pitch, 0.8f });
        beats += length;
    }
    return kobu::harmony::makeHearing (std::move (notes), beats, true);
}

constexpr std::array<int, 3> kAm { 57, 60, 64 };
constexpr std::array<int, 3> kF { 53, 57, 60 };

/** A chord loop master: Am for `am` beats, then F to beat 400 (chords change on a bar). */
MasterEars chordLoopMaster (double am)
{
    MasterEars ears;
    double beats = 0.0;
    ears.hearing = chordLoop ({ { kAm, am }, { kF, 400.0 - am } }, beats);
    ears.window.beats = beats;
    ears.anchor = (int) Anchor::PolyLoop;
    ears.player = 2;
    ears.samplePath = "/loops/Warm Keys 100.wav";
    ears.pitch = -3.0f;
    return ears;
}

kobu::SessionData::Correction wrongChord (int span)
{
    kobu::SessionData::Correction c;
    c.span = span;
    c.chord.root = 1;
    c.chord.quality = "dim"; // C#dim: nothing of it sounds
    return c;
}

TEST (MasterProgression, AChordLoopIsLockedToItsOwnChordsFromAFitOf070)
{
    // The loop's own chords fit wholly; correcting the F bar to a chord that
    // does not sound leaves the Am share as the fit.
    const struct
    {
        double am;
        std::vector<kobu::SessionData::Correction> corrections;
        int source;
        const char* why;
    } cases[] = {
        { 280.0, { wrongChord (1) }, 1, "the chord loop's own chords, sure 0.70: locked, 1 chord loops to walk" },
        { 276.0, { wrongChord (1) }, 2, "a chord loop heard at 0.69 (floor 0.70): fitted, not locked" },
        { 276.0, { wrongChord (2) }, 1, "the chord loop's own chords, sure 1.00: locked, 1 chord loops to walk" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        auto ears = chordLoopMaster (c.am);
        ears.corrections = c.corrections;
        const auto choice = chooseMasterOptions (ears);
        ASSERT_EQ (choice.masterChords.spans.size(), 2u) << "Am, then F";
        EXPECT_EQ (choice.masterChords.spans[1].root, 5) << "the master's own chords are the heard ones, uncorrected";
        EXPECT_EQ (choice.options.source, c.source);
        EXPECT_EQ (choice.why, c.why);
        if (c.source != 1)
            continue;
        ASSERT_EQ (choice.options.options.size(), 1u);
        const auto& first = choice.options.options[0];
        EXPECT_EQ (first.id, ears.samplePath);
        EXPECT_EQ (first.name, "Warm Keys 100");
        EXPECT_EQ (first.why, "the loop's own chords");
        EXPECT_EQ (first.track.spans[1].root, c.corrections[0].span == 1 ? 1 : 5) << "the option plays the corrections";
        EXPECT_EQ (first.track.key.tonic, choice.masterKey.tonic);
        ASSERT_EQ (choice.options.loopPick.size(), 1u);
        ASSERT_EQ (choice.options.loopPick[0].size(), 3u) << "sized to the master";
        EXPECT_EQ (choice.options.loopPick[0][2].path, ears.samplePath);
        EXPECT_FLOAT_EQ (choice.options.loopPick[0][2].pitch, -3.0f);
        EXPECT_TRUE (choice.options.loopPick[0][0].path.empty());
    }

    // Without a path the option is the HEARD one.
    auto unnamed = chordLoopMaster (280.0);
    unnamed.samplePath.clear();
    EXPECT_EQ (chooseMasterOptions (unnamed).options.options.at (0).name, "HEARD");
}

TEST (MasterProgression, AChordPartOffersItsOwnChordsOnlyWhileNoOptionsExist)
{
    auto ears = chordLoopMaster (280.0);
    ears.anchor = (int) Anchor::ChordProgression;
    auto choice = chooseMasterOptions (ears);
    EXPECT_EQ (choice.options.source, 2);
    ASSERT_EQ (choice.options.options.size(), 1u);
    EXPECT_EQ (choice.options.options[0].id, "part");
    EXPECT_EQ (choice.options.options[0].name, "THE PART");
    EXPECT_EQ (choice.why, "the chord part's own chords");
    EXPECT_TRUE (choice.masterChords.spans.empty()) << "a part has no chords of its own";

    ears.hasOptions = true;
    EXPECT_TRUE (chooseMasterOptions (ears).options.options.empty());

    // Nothing heard with chords offers nothing.
    ears.hasOptions = false;
    ears.hearing = kobu::harmony::Hearing {};
    EXPECT_TRUE (chooseMasterOptions (ears).options.options.empty());
    ears.hearing.reset();
    EXPECT_TRUE (chooseMasterOptions (ears).options.options.empty());
}

TEST (MasterProgression, ALineWrittenOverAProgressionOffersItFirstAndOnce)
{
    MasterEars ears;
    std::vector<kobu::Note> line;
    const int pitches[] = { 69, 72, 76, 72, 65, 69, 72, 69, 72, 76, 79, 76, 67, 71, 74, 71 };
    for (int i = 0; i < 16; ++i)
        line.push_back ({ i * 1.0, 1.0, pitches[i], 0.8f });
    ears.hearing = kobu::harmony::makeHearing (line, 16.0, true);
    ears.window.beats = 16.0;
    ears.anchor = (int) Anchor::MainMelody;
    const kobu::harmony::Key aMinor { 9, 1, 1.0f, 1 };
    auto fitted = kobu::harmony::lineFitOptions (*ears.hearing, ears.window, aMinor, -1, 5);
    ASSERT_FALSE (fitted.empty());
    // Written over the best fit, so the fitting offers the written chords too.
    ears.written = fitted[0].track;
    ears.written->key = aMinor;

    const auto choice = chooseMasterOptions (ears);
    const auto& options = choice.options.options;
    EXPECT_EQ (choice.options.source, 2);
    ASSERT_FALSE (options.empty());
    EXPECT_LE (options.size(), 5u);
    EXPECT_EQ (options[0].id, "sheet");
    EXPECT_EQ (options[0].name, "WRITTEN OVER");
    EXPECT_FLOAT_EQ (options[0].fit, 1.0f);
    EXPECT_EQ (options[0].why, "the chords the line was written over");
    for (size_t i = 1; i < options.size(); ++i)
        EXPECT_FALSE (kobu::harmony::sameProgression (options[i].track, *ears.written)) << i;
    EXPECT_EQ (choice.why, "fitted to the leader's line, " + std::to_string (options.size()) + " options");
    EXPECT_EQ (choice.masterKey.tonic, 9) << "the written key, no key being stated";
}

TEST (MasterProgression, FakeEarsGiveOneLockedLoopOrUpToFiveLineOptions)
{
    MasterEars ears;
    ears.fakeHearings = kobu::harmony::parseFakeHearing ("fake:Am.F|C.G|Dm.Em");
    ASSERT_EQ (ears.fakeHearings.size(), 3u);
    ears.keyOffset = 2; // the tracks are moved down to the written root
    ears.anchor = (int) Anchor::MainMelody;
    auto choice = chooseMasterOptions (ears);
    ASSERT_EQ (choice.options.options.size(), 3u);
    EXPECT_EQ (choice.options.source, 2);
    const float fits[] = { 1.0f, 0.9f, 0.8f };
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (choice.options.options[i].name, "FAKE " + std::to_string (i + 1));
        EXPECT_EQ (choice.options.options[i].id, "fake" + std::to_string (i));
        EXPECT_FLOAT_EQ (choice.options.options[i].fit, fits[i]);
    }
    EXPECT_EQ (choice.options.options[0].track.spans[0].root, 7) << "A moved down two";
    EXPECT_EQ (choice.masterKey.tonic, 7);
    EXPECT_EQ (choice.why, "the fake ears, 3 options");

    // A stated key moved by the master's semitones is the key instead.
    ears.stated = { 0, 0, 1.0f, 1 };
    ears.window.semitones = 3;
    EXPECT_EQ (chooseMasterOptions (ears).masterKey.tonic, 3);

    // A chord loop: its first track, locked.
    ears.anchor = (int) Anchor::PolyLoop;
    choice = chooseMasterOptions (ears);
    ASSERT_EQ (choice.options.options.size(), 1u);
    EXPECT_EQ (choice.options.source, 1);
    EXPECT_EQ (choice.options.options[0].name, "HEARD");
    EXPECT_EQ (choice.masterChords.spans.size(), 2u);
    EXPECT_EQ (choice.why, "the fake ears, a chord loop: locked");

    // While the listener is asked the real ears count.
    ears.listening = true;
    EXPECT_TRUE (chooseMasterOptions (ears).options.options.empty());
}

TEST (MasterProgression, ListsDifferByTheirSourceOptionsAndChords)
{
    auto ears = chordLoopMaster (280.0);
    const auto a = chooseMasterOptions (ears).options;
    EXPECT_TRUE (kobu::ui::building::sameOptionList (a, a));
    auto other = a;
    other.source = 2;
    EXPECT_FALSE (kobu::ui::building::sameOptionList (a, other));
    other = a;
    other.options[0].track.spans[0].quality = "m7";
    EXPECT_FALSE (kobu::ui::building::sameOptionList (a, other));
    other = a;
    other.options[0].track.key.minor = ! a.options[0].track.key.minor;
    EXPECT_FALSE (kobu::ui::building::sameOptionList (a, other));
    other = a;
    other.options[0].why = "another reason";
    other.options[0].fit = 0.1f;
    EXPECT_TRUE (kobu::ui::building::sameOptionList (a, other)) << "the reason and the fit are not compared";

    EXPECT_EQ (kobu::ui::building::chooserGenre ("house"), 0);
    EXPECT_EQ (kobu::ui::building::chooserGenre ("dubstep"), 18);
    EXPECT_EQ (kobu::ui::building::chooserGenre ("jazz"), -1);
}
} // namespace
