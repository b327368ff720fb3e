/*
 * Checks the ARP rules on a small sheet built by plan(): a main melody in slot 0 and two ARPs with
 * different writers. The cases combine pending bits and the force flag, so waiting for the melody
 * and waiting for a slot's own writer are told apart, and the report line is compared word for
 * word.
 */
#include "strips/EngineArp.h"

#include <gtest/gtest.h>

using namespace kobu::ui::building;
using kobu::ui::AiProducer;

namespace
{
/** Slot 0 the main melody of `melody` (writer 3 unless told), slots 1 and 2
    ARPs of writers 4 and 1. */
AiProducer::Sheet plan (int melody = 3, int melodyInstrument = 14)
{
    AiProducer::Sheet sheet;
    sheet.roles[0] = 3;
    sheet.slots[0].instrument = melodyInstrument;
    sheet.writers[0] = melody;
    // The two ARPs have different writers, 4 and 1, so one mask can hold one slot back and release
    // the other.
    for (const auto& [slot, writer] : { std::pair { 1, 4 }, { 2, 1 } })
    {
        sheet.roles[(size_t) slot] = 4;
        sheet.slots[(size_t) slot].instrument = 12;
        sheet.writers[(size_t) slot] = writer;
    }
    return sheet;
}

constexpr uint8_t bit (int writer) { return (uint8_t) (1u << writer); }
} // namespace

TEST (EngineArp, TheMelodyWriterIsTheFirstMainMelodyWithAnInstrument)
{
    EXPECT_EQ (melodyWriter (plan()), 3);
    EXPECT_EQ (melodyWriter (plan (3, -1)), -1) << "a melody slot without an instrument";
    auto two = plan (3, -1);
    // Slot 0 is passed over for want of an instrument, so the search goes on to slot 5 and gives
    // its writer, 2.
    two.roles[5] = 3;
    two.slots[5].instrument = 14;
    two.writers[5] = 2;
    EXPECT_EQ (melodyWriter (two), 2);
    EXPECT_EQ (melodyWriter (AiProducer::Sheet {}), -1);
}

TEST (EngineArp, AnArpWaitsForTheMelodyWriterUnlessForcedAndForItsOwnWriterAlways)
{
    // Only three entries are given; the other five are false.
    const std::array<bool, 8> waiting { false, true, true };
    using Due = std::vector<int>;
    // In the last case the mask is 8 + 2 = 10: force ignores the melody's bit, slot 2 is held by
    // its writer 1, and slot 1, whose writer 4 is done, is due.
    const struct
    {
        uint8_t pending;
        bool force;
        Due due;
    } cases[] = {
        { 0, false, { 1, 2 } },
        { bit (3), false, {} },                     // the melody is still being written
        { bit (3), true, { 1, 2 } },
        { bit (4), false, { 2 } },                  // slot 1's own writer still writes
        { (uint8_t) (bit (4) | bit (1)), true, {} }, // forced, both still wait for their own
        { (uint8_t) (bit (3) | bit (1)), true, { 1 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (arpsDue (plan(), waiting, c.pending, c.force), c.due) << (int) c.pending << " " << c.force;

    EXPECT_EQ (arpsDue (plan(), { false, false, true }, 0, false), (Due { 2 })) << "only the waiting ones";
    // Slot 0 still has its role and instrument but its writer is -1, so bit 3 belongs to nobody
    // and holds nothing.
    auto noMelody = plan (-1);
    EXPECT_EQ (arpsDue (noMelody, waiting, bit (3), false), (Due { 1, 2 })) << "no melody writer to wait for";
    auto writerless = plan();
    writerless.writers[1] = -1;
    // Every bit is set, yet slot 1 is due because it has no writer; slot 2 still waits for writer
    // 1.
    EXPECT_EQ (arpsDue (writerless, waiting, 0xff, true), (Due { 1 }));
}

TEST (EngineArp, AGuitarIsAStyleTextHoldingTheWordInAnyCaseOrPlace)
{
    // The word must be unbroken: "guitarish" counts, "guita r" does not, and a missing style is
    // treated like one without the word.
    const struct
    {
        std::optional<std::string> style;
        bool guitar;
    } cases[] = {
        { "GUITAR", true }, { "guitarish", true }, { "clean Guitars", true }, { "bright guitar", true },
        { "bass", false },  { "guita r", false },  { "", false },             { std::nullopt, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (guitarStyle (c.style), c.guitar) << c.style.value_or ("(none)");
}

TEST (EngineArp, TheArpLineSaysWhatTheEngineWrote)
{
    // The values follow ArpReport's field order: slot, brokenChord, notes, bars, hand, melody,
    // poly. Slot 1 is printed as strip 2.
    EXPECT_EQ (arpLine ({ 1, false, 32, 2, 7, true, false }),
               "build: strip 2 ARP written by the engine: synth arp, 32 notes over 2 bars, hand at 7, MONO");
    EXPECT_EQ (arpLine ({ 4, true, 8, 1, std::nullopt, false, true }),
               "build: strip 5 ARP written by the engine: broken chord, 8 notes over 1 bar"
               ", no main melody to sit an octave from, POLY");
    // A negative hand is printed with its sign, and 0 counts as the first strip.
    EXPECT_EQ (arpLine ({ 0, false, 16, 8, -3, true, true }),
               "build: strip 1 ARP written by the engine: synth arp, 16 notes over 8 bars, hand at -3, POLY");
}
