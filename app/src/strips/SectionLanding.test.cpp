#include "strips/SectionLanding.h"

#include "kobu/PlayerState.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kobu::ui::building;

TEST (SectionLanding, APartPlaysTheWholeBarsNearestItsBeatsHeldToOneToEight)
{
    const struct
    {
        double beats;
        int bars;
    } cases[] = {
        { 30.0, 8 }, // 7.5 bars: halves go away from zero
        { 10.0, 3 }, // 2.5
        { 2.0, 1 },  // 0.5
        { 36.0, 8 }, // 9, held to eight
        { 1.0, 1 },  // 0.25 rounds to none, held to one
        { 16.0, 4 }, { 64.0, 8 }, { 200.0, 8 }, { 0.0, 1 }, { -12.0, 1 },
        { std::numeric_limits<double>::quiet_NaN(), 1 },
        { std::numeric_limits<double>::infinity(), 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (partBars (c.beats), c.bars) << c.beats;
}

TEST (SectionLanding, APartIsChordalWhenTwoNotesStartWithinASixtyFourthOfABeat)
{
    using Notes = std::vector<kobu::Note>;
    const auto at = [] (std::initializer_list<double> starts) {
        Notes notes;
        int pitch = 0;
        for (const double s : starts)
            notes.push_back ({ s, 0.25, pitch++, 0.8f });
        return notes;
    };
    EXPECT_TRUE (isChordal (at ({ 0.0, 0.01 })));
    EXPECT_TRUE (isChordal (at ({ 3.0, 1.0, 2.0, 1.0 }))) << "out of order, a stack on beat 1";
    EXPECT_FALSE (isChordal (at ({ 0.0, 1.0 / 64.0 }))) << "exactly a 64th apart is a line";
    EXPECT_FALSE (isChordal (at ({ 0.0, 0.5, 1.0, 1.5 })));
    EXPECT_FALSE (isChordal (at ({ 2.0 })));
    EXPECT_FALSE (isChordal ({}));
}

TEST (SectionLanding, APickedSamplePitchesByItsModeAndTheSlotsInstrument)
{
    const struct
    {
        int mode, instrument;
        std::optional<bool> turntable;
    } cases[] = {
        { kobu::ModeOneShot, 11, true }, { kobu::ModeSlice, 14, true }, { kobu::ModeOneShot, -1, true },
        { kobu::ModeLoop, 11, false },   { kobu::ModeLoop, 14, false }, { kobu::ModeLoop, 17, false },
        { kobu::ModeLoop, 10, true },    { kobu::ModeLoop, 8, true },   { kobu::ModeLoop, 0, true },
        { kobu::ModeLoop, -1, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (turntableAfterPick (c.mode, c.instrument), c.turntable) << c.mode << " " << c.instrument;
}

TEST (SectionLanding, AnFxCrateLeadsWithTheChoiceThenTheMeasuredShapes)
{
    using Order = std::vector<std::size_t>;
    EXPECT_EQ (fxCrateOrder (2, { false, true, true, false, true }), (Order { 2, 1, 4, 0, 3 }));
    EXPECT_EQ (fxCrateOrder (0, { false, true, false }), (Order { 0, 1, 2 }));
    EXPECT_EQ (fxCrateOrder (0, { true, false, true }), (Order { 0, 2, 1 })) << "the first stays, the rest sorted";
    EXPECT_EQ (fxCrateOrder (9, { false, true }), (Order { 0, 1 })) << "a choice outside keeps the first";
    EXPECT_TRUE (fxCrateOrder (0, {}).empty());
}

TEST (SectionLanding, TheSectionLineNamesTheWriterItsWaveAndEveryStrip)
{
    EXPECT_EQ (sectionLine (1, 1, {}, { { 1, 14, kobu::ModeSynth, {} } }),
               juce::String::fromUTF8 ("build: bass (wave 1) landed \xc2\xb7 strip 2: 14 notes (synth, playing)"));
    EXPECT_EQ (sectionLine (0, 2, "the fake refused",
                            { { 0, 0, kobu::ModeKit, {} }, { 4, 0, kobu::ModeLoop, folderNote ("Drums", 3, 10) },
                              { 5, 2, kobu::ModeOneShot, {} }, { 6, 1, kobu::ModeSlice, {} } }),
               juce::String::fromUTF8 ("build: drums (wave 2) FAILED \xe2\x80\x94 the fake refused"
                                       " \xc2\xb7 strip 1: 0 notes (kit, silent)"
                                       " \xc2\xb7 strip 5: 0 notes (loop strip, parked) \xc2\xb7 folder Drums 3/10"
                                       " \xc2\xb7 strip 6: 2 notes (1-shot, playing)"
                                       " \xc2\xb7 strip 7: 1 notes (loop strip, parked)"));
    EXPECT_EQ (sectionLine (9, 1, {}, {}), "build: ? (wave 1) landed");
    // A strip with nothing to play is not called playing.
    EXPECT_EQ (sectionLine (3, 1, {}, { { 6, 0, kobu::ModeSynth, {}, true }, { 7, 0, kobu::ModeOneShot, {} } }),
               juce::String::fromUTF8 ("build: melody (wave 1) landed \xc2\xb7 strip 7: 0 notes (synth, its ARP to come)"
                                       " \xc2\xb7 strip 8: 0 notes (1-shot, silent)"));
}
