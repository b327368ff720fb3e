/*
 * Pins the default values of the listening records, so that a change to a setting, an empty result
 * or a mark letter has to be made deliberately in two places. The options are compared through two
 * tables, one of numbers and one of switches, each walked by a loop that names the failing entry.
 */
#include "kobu/listening/EarRecords.h"

#include <gtest/gtest.h>

using namespace kobu::harmony;

namespace
{
// The pass uses the defaults unchanged, so each one is a setting of the product.
TEST (EarRecords, DefaultListenOptionsAreThePassSettings)
{
    // Nothing is set on this object, so each value read below is the default itself. A field added
    // to ListenOptions is covered only once it has a row in one of the tables.
    const ListenOptions o;
    // Integer settings are converted to double so that one table holds all the numbers; values
    // this small convert exactly.
    struct Number
    {
        const char* name;
        double actual;
        double expected;
    };
    const Number numbers[] = {
        { "lowestPitch", o.lowestPitch, 27.5 },
        { "onsetOffset", double (o.onsetOffset), 512 },
        { "onsetFloor", o.onsetFloor, 0.1 },
        { "octaveStartDistance", o.octaveStartDistance, 0.05 },
        { "onsetBefore", o.onsetBefore, 0.08 },
        { "onsetAfter", o.onsetAfter, 0.03 },
        { "joinGap", o.joinGap, 0.15 },
        { "joinStartDistance", o.joinStartDistance, 0.15 },
        { "octaveOverlap", o.octaveOverlap, 0.5 },
        { "octaveLoudness", o.octaveLoudness, 1.0 },
        { "shortNote", o.shortNote, 0.15 },
        { "absorbStepTrack", double (o.absorbStepTrack), 7 },
        { "absorbStepNoteModel", double (o.absorbStepNoteModel), 2 },
        { "absorbGap", o.absorbGap, 0.04 },
        { "outOfKeyOnset", o.outOfKeyOnset, 0.3 },
        { "outOfKeyBeats", o.outOfKeyBeats, 0.5 },
        { "gridTolerance", o.gridTolerance, 0.05 },
        { "disagreeBelow", o.disagreeBelow, 0.1 },
        { "passingNote", o.passingNote, 0.3 },
        { "passingGap", o.passingGap, 0.35 },
        { "stepFromPrevious", double (o.stepFromPrevious), 3 },
        { "stepToNext", double (o.stepToNext), 3 },
        { "attackWindow", o.attackWindow, 0.03 },
        { "trackConfidence", o.trackConfidence, 0.5 },
        { "trackDeviation", o.trackDeviation, 0.6 },
        { "trackGap", o.trackGap, 0.03 },
    };
    // The comparison is exact, with no tolerance. That works while the fields hold the same double
    // as the literal; a field narrowed to float would fail for values such as 0.1, which float
    // rounds differently.
    for (const auto& n : numbers)
        EXPECT_EQ (n.actual, n.expected) << n.name;

    // Switches have their own table so that a failure prints true or false rather than 1 or 0.
    struct Switch
    {
        const char* name;
        bool actual;
        bool expected;
    };
    const Switch switches[] = {
        { "joinOn", o.joinOn, true },
        { "octaveGhostsOn", o.octaveGhostsOn, true },
        { "keepUnderHigher", o.keepUnderHigher, true },
        { "trackPassesOn", o.trackPassesOn, true },
        { "absorbForNoteModel", o.absorbForNoteModel, false },
        { "repitchOn", o.repitchOn, true },
        { "removeWeakOutOfKey", o.removeWeakOutOfKey, false },
        { "slidesOn", o.slidesOn, true },
        { "passingGridCheck", o.passingGridCheck, false },
        { "passingOnsetCheck", o.passingOnsetCheck, true },
        { "attackVelocityOn", o.attackVelocityOn, true },
        { "snapToOnsets", o.snapToOnsets, true },
    };
    for (const auto& s : switches)
        EXPECT_EQ (s.actual, s.expected) << s.name;
}

TEST (EarRecords, AnEmptyResultHoldsNothing)
{
    const EarResult r;
    // The record stores the method as a plain int, so the enum is cast here and cast back for the
    // name lookup below.
    EXPECT_EQ (r.pitchMethod, static_cast<int> (PitchMethod::None));
    EXPECT_EQ (pitchMethodName (static_cast<PitchMethod> (r.pitchMethod)), "none");
    EXPECT_TRUE (r.notes.empty());
    EXPECT_TRUE (r.events.empty());
    EXPECT_TRUE (r.onsetTimes.empty());
    EXPECT_FALSE (r.hasNameKeyShare);
    EXPECT_FALSE (r.disagree);
    // One sum stands for four checks: as long as no count is negative, it is zero only when all
    // four are.
    EXPECT_EQ (r.outOfKey + r.notesCounted + r.outOfKeyBeforeSlides + r.notesBeforeSlides, 0);

    // The marks are the letters the event lists show.
    EXPECT_EQ (EarNote {}.mark, 0);
    // The letters do not run on without a break: the slide mark is g, not e, so a mark's value
    // cannot be worked out from its place in this list. Each value is cast to char so that the
    // braces build a five-character string.
    EXPECT_EQ (std::string ({ char (EarNote::kJoined), char (EarNote::kOctaveGhost), char (EarNote::kAbsorbed),
                              char (EarNote::kOutOfKey), char (EarNote::kSlide) }),
               "abcdg");
}
} // namespace
