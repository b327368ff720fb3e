// The progression table: 78 rows, in the order every walk over it takes.
// Masks: bit p for pitch class p above the tonic.

#include "kobu/harmony/Progressions.h"

namespace kobu::harmony
{
namespace
{
// clang-format off
constexpr ProgressionStep k0[] {
    { 0, "M", 4, "M", "M7", "M9", 0x091, 0xa04, 0x020, -1 },
    { 7, "M", 4, "M", "7", "9", 0x884, 0x230, 0x001, -1 },
    { 9, "m", 4, "m", "m7", "m9", 0x211, 0x884, 0x020, -1 },
    { 5, "M", 4, "M", "M7", "M9", 0x221, 0x894, 0x000, -1 },
};
// A step reads: root above the tonic, quality, length in beats, the triad, seventh and ninth
// qualities, three note masks and a bass. The masks hold chord tones, the other scale notes, and
// the scale notes one semitone above a chord tone, which toneKind calls Avoid. For the V here,
// 0x884 is 2, 7 and 11, 0x230 is 4, 5 and 9, and 0x001 is the tonic, just above 11. Together they
// give the major scale, and no note is in two masks. The four steps are those of k0, begun one
// chord later.
constexpr ProgressionStep k1[] {
    { 7, "M", 4, "M", "7", "9", 0x884, 0x230, 0x001, -1 },
    { 9, "m", 4, "m", "m7", "m9", 0x211, 0x884, 0x020, -1 },
    { 5, "M", 4, "M", "M7", "M9", 0x221, 0x894, 0x000, -1 },
    { 0, "M", 4, "M", "M7", "M9", 0x091, 0xa04, 0x020, -1 },
};
// The same loop as k0 again, entered at its third chord. The steps are written out in full, so a
// change to one chord has to be made in each copy.
constexpr ProgressionStep k2[] {
    { 9, "m", 4, "m", "m7", "m9", 0x211, 0x884, 0x020, -1 },
    { 5, "M", 4, "M", "M7", "M9", 0x221, 0x894, 0x000, -1 },
    { 0, "M", 4, "M", "M7", "M9", 0x091, 0xa04, 0x020, -1 },
    { 7, "M", 4, "M", "7", "9", 0x884, 0x230, 0x001, -1 },
};
// The fourth rotation of the k0 loop. The IV has an empty third mask because the notes just above
// 0, 5 and 9, namely 1, 6 and 10, are not in the major scale.
constexpr ProgressionStep k3[] {
    { 5, "M", 4, "M", "M7", "M9", 0x221, 0x894, 0x000, -1 },
    { 0, "M", 4, "M", "M7", "M9", 0x091, 0xa04, 0x020, -1 },
    { 7, "M", 4, "M", "7", "9", 0x884, 0x230, 0x001, -1 },
    { 9, "m", 4, "m", "m7", "m9", 0x211, 0x884, 0x020, -1 },
};
// V comes twice with identical data; a progression has no way here to refer back to an earlier
// step.
constexpr ProgressionStep k4[] {
    { 9, "m", 4, "m", "m7", "m9", 0x211, 0x884, 0x020, -1 },
    { 7, "M", 4, "M", "7", "9", 0x884, 0x230, 0x001, -1 },
    { 5, "M", 4, "M", "M7", "M9", 0x221, 0x894, 0x000, -1 },
    { 7, "M", 4, "M", "7", "9", 0x884, 0x230, 0x001, -1 },
};
// Same four chords as k0 in an order that is no rotation of it: here vi goes to I.
constexpr ProgressionStep k5[] {
    { 5, "M", 4, "M", "M7", "M9", 0x221, 0x894, 0x000, -1 },
    { 7, "M", 4, "M", "7", "9", 0x884, 0x230, 0x001, -1 },
    { 9, "m", 4, "m", "m7", "m9", 0x211, 0x884, 0x020, -1 },
    { 0, "M", 4, "M", "M7", "M9", 0x091, 0xa04, 0x020, -1 },
};
// Three chords still fill 16 beats because the last one lasts 8.
constexpr ProgressionStep k6[] {
    { 5, "M", 4, "M", "M7", "M9", 0x221, 0x894, 0x000, -1 },
    { 7, "M", 4, "M", "7", "9", 0x884, 0x230, 0x001, -1 },
    { 9, "m", 8, "m", "m7", "m9", 0x211, 0x884, 0x020, -1 },
};
// The set of chords is that of k0, with IV moved ahead of vi and V last.
constexpr ProgressionStep k7[] {
    { 0, "M", 4, "M", "M7", "M9", 0x091, 0xa04, 0x020, -1 },
    { 5, "M", 4, "M", "M7", "M9", 0x221, 0x894, 0x000, -1 },
    { 9, "m", 4, "m", "m7", "m9", 0x211, 0x884, 0x020, -1 },
    { 7, "M", 4, "M", "7", "9", 0x884, 0x230, 0x001, -1 },
};
// No vi here: V fills both the second and the fourth place.
constexpr ProgressionStep k8[] {
    { 0, "M", 4, "M", "M7", "M9", 0x091, 0xa04, 0x020, -1 },
    { 7, "M", 4, "M", "7", "9", 0x884, 0x230, 0x001, -1 },
    { 5, "M", 4, "M", "M7", "M9", 0x221, 0x894, 0x000, -1 },
    { 7, "M", 4, "M", "7", "9", 0x884, 0x230, 0x001, -1 },
};
// The counterpart of k8, with IV in the two repeated places and V in the third.
constexpr ProgressionStep k9[] {
    { 0, "M", 4, "M", "M7", "M9", 0x091, 0xa04, 0x020, -1 },
    { 5, "M", 4, "M", "M7", "M9", 0x221, 0x894, 0x000, -1 },
    { 7, "M", 4, "M", "7", "9", 0x884, 0x230, 0x001, -1 },
    { 5, "M", 4, "M", "M7", "M9", 0x221, 0x894, 0x000, -1 },
};
// Holds the chords of k7 with vi and IV exchanged.
constexpr ProgressionStep k10[] {
    { 0, "M", 4, "M", "M7", "M9", 0x091, 0xa04, 0x020, -1 },
    { 9, "m", 4, "m", "m7", "m9", 0x211, 0x884, 0x020, -1 },
    { 5, "M", 4, "M", "M7", "M9", 0x221, 0x894, 0x000, -1 },
    { 7, "M", 4, "M", "7", "9", 0x884, 0x230, 0x001, -1 },
};
// Eight steps of 2 beats make 16. The last field is a bass pitch class above the tonic: 11, 7 and
// 4 are the thirds of V, iii and I. Read with the roots of the -1 steps, the bass runs 0, 11, 9,
// 7, 5, 4, 5, 7. A bass given this way has to be counted from the tonic, not from the chord's
// root.
constexpr ProgressionStep k11[] {
    { 0, "M", 2, "M", "M7", "M9", 0x091, 0xa04, 0x020, -1 },
    { 7, "M", 2, "M", "7", "9", 0x884, 0x230, 0x001, 11 },
    { 9, "m", 2, "m", "m7", "m9", 0x211, 0x884, 0x020, -1 },
    { 4, "m", 2, "m", "m7", "m7", 0x890, 0x204, 0x021, 7 },
    { 5, "M", 2, "M", "M7", "M9", 0x221, 0x894, 0x000, -1 },
    { 0, "M", 2, "M", "M7", "M9", 0x091, 0xa04, 0x020, 4 },
    { 5, "M", 2, "M", "M7", "M9", 0x221, 0x894, 0x000, -1 },
    { 7, "M", 2, "M", "7", "9", 0x884, 0x230, 0x001, -1 },
};
// The iii repeats "m7" in the ninth column because its ninth, 4 + 2 = 6, is not in the major
// scale. Its third mask 0x021 holds 0, just above 11, and 5, just above 4.
constexpr ProgressionStep k12[] {
    { 0, "M", 4, "M", "M7", "M9", 0x091, 0xa04, 0x020, -1 },
    { 4, "m", 4, "m", "m7", "m7", 0x890, 0x204, 0x021, -1 },
    { 5, "M", 8, "M", "M7", "M9", 0x221, 0x894, 0x000, -1 },
};
// With sevenths as the played quality the masks shift too: for I, 11 leaves the second mask (0xa04
// in k0, 0x204 here) and joins the chord tones, 0x091 becoming 0x891. Changing a quality therefore
// means changing the masks with it. Four steps of 2 beats make 8.
constexpr ProgressionStep k13[] {
    { 0, "M7", 2, "M", "M7", "M9", 0x891, 0x204, 0x020, -1 },
    { 9, "m7", 2, "m", "m7", "m9", 0x291, 0x804, 0x020, -1 },
    { 2, "m7", 2, "m", "m7", "m9", 0x225, 0x890, 0x000, -1 },
    { 7, "7", 2, "M", "7", "9", 0x8a4, 0x210, 0x001, -1 },
};
// Three seventh chords, then a plain triad on vi, so its first mask 0x211 leaves out the seventh,
// 7, and keeps it in 0x884.
constexpr ProgressionStep k14[] {
    { 5, "M7", 4, "M", "M7", "M9", 0x231, 0x884, 0x000, -1 },
    { 7, "7", 4, "M", "7", "9", 0x8a4, 0x210, 0x001, -1 },
    { 4, "m7", 4, "m", "m7", "m7", 0x894, 0x200, 0x021, -1 },
    { 9, "m", 4, "m", "m7", "m9", 0x211, 0x884, 0x020, -1 },
};
// III7 brings in 8 in place of 7, so 7 is in none of its masks. Its chord tones are 2, 4, 8 and
// 11, and each other scale note sits right above one: 5 over 4, 9 over 8, 0 over 11. That is why
// the second mask is 0 and the third 0x221. The v7 and I7 share the last 4 beats, and both use 10
// instead of 11.
constexpr ProgressionStep k15[] {
    { 5, "M7", 4, "M", "M7", "M9", 0x231, 0x884, 0x000, -1 },
    { 4, "7", 4, "M", "7", "7", 0x914, 0x000, 0x221, -1 },
    { 9, "m7", 4, "m", "m7", "m9", 0x291, 0x804, 0x020, -1 },
    { 7, "m7", 2, "m", "m7", "m9", 0x4a4, 0x211, 0x000, -1 },
    { 0, "7", 2, "M", "7", "9", 0x491, 0x204, 0x020, -1 },
};
// Roots fall 5, 4, 2, 0, all chords with sevenths from the major scale.
constexpr ProgressionStep k16[] {
    { 5, "M7", 4, "M", "M7", "M9", 0x231, 0x884, 0x000, -1 },
    { 4, "m7", 4, "m", "m7", "m7", 0x894, 0x200, 0x021, -1 },
    { 2, "m7", 4, "m", "m7", "m9", 0x225, 0x890, 0x000, -1 },
    { 0, "M7", 4, "M", "M7", "M9", 0x891, 0x204, 0x020, -1 },
};
// Begins like k16 and then rests on vi for 8 beats, which brings three chords to 16.
constexpr ProgressionStep k17[] {
    { 5, "M7", 4, "M", "M7", "M9", 0x231, 0x884, 0x000, -1 },
    { 4, "m7", 4, "m", "m7", "m7", 0x894, 0x200, 0x021, -1 },
    { 9, "m7", 8, "m", "m7", "m9", 0x291, 0x804, 0x020, -1 },
};
constexpr ProgressionStep k18[] {
    { 2, "m7", 4, "m", "m7", "m9", 0x225, 0x890, 0x000, -1 },
    { 7, "7", 4, "M", "7", "9", 0x8a4, 0x210, 0x001, -1 },
    { 0, "M7", 8, "M", "M7", "M9", 0x891, 0x204, 0x020, -1 },
};
// Each root is 5 semitones above the last, modulo 12: 4, 9, 2, 7, 0. The four moving chords take 2
// beats each and the final one 8, so the total is 16.
constexpr ProgressionStep k19[] {
    { 4, "m7", 2, "m", "m7", "m7", 0x894, 0x200, 0x021, -1 },
    { 9, "m7", 2, "m", "m7", "m9", 0x291, 0x804, 0x020, -1 },
    { 2, "m7", 2, "m", "m7", "m9", 0x225, 0x890, 0x000, -1 },
    { 7, "7", 2, "M", "7", "9", 0x8a4, 0x210, 0x001, -1 },
    { 0, "M7", 8, "M", "M7", "M9", 0x891, 0x204, 0x020, -1 },
};
constexpr ProgressionStep k20[] {
    { 5, "M", 4, "M", "M7", "M9", 0x221, 0x18c, 0x400, -1 },
    { 5, "m", 4, "m", "m7", "m9", 0x121, 0x48c, 0x000, -1 },
    { 0, "M", 8, "M", "M7", "M9", 0x091, 0xa04, 0x020, -1 },
};
// The basses 10, 9 and 8 continue down by semitones after the opening tonic. Each is a chord tone
// of its own step: 10 is the seventh of I7, 9 the third of IV, 8 the third of iv. A new quality
// there must keep the bass inside the chord.
constexpr ProgressionStep k21[] {
    { 0, "M", 4, "M", "M7", "M9", 0x091, 0xa04, 0x020, -1 },
    { 0, "7", 4, "M", "7", "9", 0x491, 0x204, 0x020, 10 },
    { 5, "M", 4, "M", "M7", "M9", 0x221, 0x894, 0x000, 9 },
    { 5, "m", 4, "m", "m7", "m9", 0x121, 0x48c, 0x000, 8 },
};
// The III triad swaps 7 for 8 like the III7 of k15, but without the seventh in the chord, 2 stays
// behind as the one note of the second mask, 0x004.
constexpr ProgressionStep k22[] {
    { 0, "M", 4, "M", "M7", "M9", 0x091, 0xa04, 0x020, -1 },
    { 4, "M", 4, "M", "7", "7", 0x910, 0x004, 0x221, -1 },
    { 5, "M", 4, "M", "M7", "M9", 0x221, 0x894, 0x000, -1 },
    { 5, "m", 4, "m", "m7", "m9", 0x121, 0x48c, 0x000, -1 },
};
constexpr ProgressionStep k23[] {
    { 8, "M", 4, "M", "M7", "M9", 0x109, 0x4a4, 0x000, -1 },
    { 10, "M", 4, "M", "M7", "M9", 0x424, 0x291, 0x000, -1 },
    { 0, "M", 8, "M", "M7", "M9", 0x091, 0xa04, 0x020, -1 },
};
// The bVII7 contains 8 as its seventh, and 3 lands in the third mask since it lies just above the
// chord tone 2.
constexpr ProgressionStep k24[] {
    { 5, "m7", 4, "m", "m7", "m9", 0x129, 0x484, 0x000, -1 },
    { 10, "7", 4, "M", "7", "9", 0x524, 0x081, 0x008, -1 },
    { 0, "M7", 8, "M", "M7", "M9", 0x891, 0x204, 0x020, -1 },
};
constexpr ProgressionStep k25[] {
    { 0, "M", 4, "M", "7", "9", 0x091, 0x604, 0x020, -1 },
    { 10, "M", 4, "M", "M7", "M9", 0x424, 0x291, 0x000, -1 },
    { 5, "M", 4, "M", "M7", "M9", 0x221, 0x094, 0x400, -1 },
    { 0, "M", 4, "M", "7", "9", 0x091, 0x604, 0x020, -1 },
};
// A "5" chord is root and fifth alone. With no third in I, 5 has no chord tone just below it and
// moves into the second mask; all third masks here are 0.
constexpr ProgressionStep k26[] {
    { 0, "5", 4, "5", "7", "9", 0x081, 0x634, 0x000, -1 },
    { 10, "5", 4, "5", "M7", "M9", 0x420, 0x295, 0x000, -1 },
    { 5, "5", 4, "5", "M7", "M9", 0x021, 0x694, 0x000, -1 },
    { 10, "5", 4, "5", "M7", "M9", 0x420, 0x295, 0x000, -1 },
};
constexpr ProgressionStep k27[] {
    { 10, "M", 4, "M", "M7", "M9", 0x424, 0x291, 0x000, -1 },
    { 5, "M", 4, "M", "M7", "M9", 0x221, 0x094, 0x400, -1 },
    { 0, "M", 8, "M", "7", "9", 0x091, 0x604, 0x020, -1 },
};
// The lengths add up to 48 beats, or 12 bars of 4, though there are seven steps: the opening I7
// covers 4 bars by itself. IV7 has 3 as its seventh, so its masks hold 3 and not 4. V7 has 11 as
// its third, so there 11 replaces 10.
constexpr ProgressionStep k28[] {
    { 0, "7", 16, "M", "7", "9", 0x491, 0x204, 0x020, -1 },
    { 5, "7", 8, "M", "7", "9", 0x229, 0x084, 0x400, -1 },
    { 0, "7", 8, "M", "7", "9", 0x491, 0x204, 0x020, -1 },
    { 7, "7", 4, "M", "7", "9", 0x8a4, 0x210, 0x001, -1 },
    { 5, "7", 4, "M", "7", "9", 0x229, 0x084, 0x400, -1 },
    { 0, "7", 4, "M", "7", "9", 0x491, 0x204, 0x020, -1 },
    { 7, "7", 4, "M", "7", "9", 0x8a4, 0x210, 0x001, -1 },
};
// Seven steps over 32 beats, 8 bars of 4; IV7 is the one step that lasts 2 bars.
constexpr ProgressionStep k29[] {
    { 0, "7", 4, "M", "7", "9", 0x491, 0x204, 0x020, -1 },
    { 7, "7", 4, "M", "7", "9", 0x8a4, 0x210, 0x001, -1 },
    { 5, "7", 8, "M", "7", "9", 0x229, 0x084, 0x400, -1 },
    { 0, "7", 4, "M", "7", "9", 0x491, 0x204, 0x020, -1 },
    { 7, "7", 4, "M", "7", "9", 0x8a4, 0x210, 0x001, -1 },
    { 0, "7", 4, "M", "7", "9", 0x491, 0x204, 0x020, -1 },
    { 7, "7", 4, "M", "7", "9", 0x8a4, 0x210, 0x001, -1 },
};
// Power chords over the natural minor scale. On the tonic, 8 is in the third mask because it lies
// just above the fifth, 7.
constexpr ProgressionStep k30[] {
    { 0, "5", 4, "5", "m7", "m9", 0x081, 0x42c, 0x100, -1 },
    { 3, "5", 4, "5", "M7", "M9", 0x408, 0x1a5, 0x000, -1 },
    { 5, "5", 4, "5", "m7", "m9", 0x021, 0x58c, 0x000, -1 },
    { 0, "5", 4, "5", "m7", "m9", 0x081, 0x42c, 0x100, -1 },
};
// The scale has 9 instead of 8, so the i has nothing just above its fifth and its third mask is 0.
// For the same reason the chord on 10 is marked "M7": its seventh is 9.
constexpr ProgressionStep k31[] {
    { 0, "m", 4, "m", "m7", "m9", 0x089, 0x624, 0x000, -1 },
    { 3, "M", 4, "M", "M7", "M9", 0x488, 0x225, 0x000, -1 },
    { 10, "M", 4, "M", "M7", "M9", 0x424, 0x281, 0x008, -1 },
    { 5, "M", 4, "M", "7", "9", 0x221, 0x08c, 0x400, -1 },
};
// Two chords leave natural minor: IV has 9 for 8, and V has 11 for 10. V's masks give chord tones
// 2, 7 and 11, then 5, then 0, 3 and 8 as the notes just above them. V is entered as two equal
// steps of 4 beats, matching the V-V in the row's numerals and its count of 8.
constexpr ProgressionStep k32[] {
    { 0, "m", 4, "m", "m7", "m9", 0x089, 0x424, 0x100, -1 },
    { 3, "M", 4, "M", "M7", "M9", 0x488, 0x025, 0x100, -1 },
    { 5, "M", 4, "M", "7", "9", 0x221, 0x08c, 0x400, -1 },
    { 8, "M", 4, "M", "M7", "M9", 0x109, 0x4a4, 0x000, -1 },
    { 0, "m", 4, "m", "m7", "m9", 0x089, 0x424, 0x100, -1 },
    { 3, "M", 4, "M", "M7", "M9", 0x488, 0x025, 0x100, -1 },
    { 7, "M", 4, "M", "7", "7", 0x884, 0x020, 0x109, -1 },
    { 7, "M", 4, "M", "7", "7", 0x884, 0x020, 0x109, -1 },
};
// The chord on 10 is marked "7" here, as its seventh is 8 in natural minor; k31, with 9 in the
// scale, has "M7" for the same root.
constexpr ProgressionStep k33[] {
    { 0, "m", 4, "m", "m7", "m9", 0x089, 0x424, 0x100, -1 },
    { 8, "M", 4, "M", "M7", "M9", 0x109, 0x4a4, 0x000, -1 },
    { 3, "M", 4, "M", "M7", "M9", 0x488, 0x025, 0x100, -1 },
    { 10, "M", 4, "M", "7", "9", 0x424, 0x181, 0x008, -1 },
};
// The last chord takes 8 beats to fill 16.
constexpr ProgressionStep k34[] {
    { 0, "m", 4, "m", "m7", "m9", 0x089, 0x424, 0x100, -1 },
    { 8, "M", 4, "M", "M7", "M9", 0x109, 0x4a4, 0x000, -1 },
    { 10, "M", 8, "M", "7", "9", 0x424, 0x181, 0x008, -1 },
};
// The chords of k34 with i moved to the end, and the 8 beats moved with it.
constexpr ProgressionStep k35[] {
    { 8, "M", 4, "M", "M7", "M9", 0x109, 0x4a4, 0x000, -1 },
    { 10, "M", 4, "M", "7", "9", 0x424, 0x181, 0x008, -1 },
    { 0, "m", 8, "m", "m7", "m9", 0x089, 0x424, 0x100, -1 },
};
// VII stands on both sides of VI, entered twice with equal data.
constexpr ProgressionStep k36[] {
    { 0, "m", 4, "m", "m7", "m9", 0x089, 0x424, 0x100, -1 },
    { 10, "M", 4, "M", "7", "9", 0x424, 0x181, 0x008, -1 },
    { 8, "M", 4, "M", "M7", "M9", 0x109, 0x4a4, 0x000, -1 },
    { 10, "M", 4, "M", "7", "9", 0x424, 0x181, 0x008, -1 },
};
// The minor v has 10 as its third, so the scale stays natural minor. Its ninth column stays at
// "m7" because 9, two above its root, is not in that scale.
constexpr ProgressionStep k37[] {
    { 0, "m", 4, "m", "m7", "m9", 0x089, 0x424, 0x100, -1 },
    { 5, "m", 4, "m", "m7", "m9", 0x121, 0x48c, 0x000, -1 },
    { 7, "m", 4, "m", "m7", "m7", 0x484, 0x021, 0x108, -1 },
    { 5, "m", 4, "m", "m7", "m9", 0x121, 0x48c, 0x000, -1 },
};
// The V is major here, unlike in k37: 11 replaces 10 in the masks of this step, while the three
// steps before it keep 10.
constexpr ProgressionStep k38[] {
    { 0, "m", 4, "m", "m7", "m9", 0x089, 0x424, 0x100, -1 },
    { 8, "M", 4, "M", "M7", "M9", 0x109, 0x4a4, 0x000, -1 },
    { 5, "m", 4, "m", "m7", "m9", 0x121, 0x48c, 0x000, -1 },
    { 7, "M", 4, "M", "7", "7", 0x884, 0x020, 0x109, -1 },
};
// The 8 beats come first in this one, on i, with VI and v sharing the second half.
constexpr ProgressionStep k39[] {
    { 0, "m", 8, "m", "m7", "m9", 0x089, 0x424, 0x100, -1 },
    { 8, "M", 4, "M", "M7", "M9", 0x109, 0x4a4, 0x000, -1 },
    { 7, "m", 4, "m", "m7", "m7", 0x484, 0x021, 0x108, -1 },
};
// Roots climb by 5 modulo 12: 0, 5, 10, 3. On i the seventh, 10, has left the second mask, 0x424
// for the triad, which becomes 0x024.
constexpr ProgressionStep k40[] {
    { 0, "m7", 4, "m", "m7", "m9", 0x489, 0x024, 0x100, -1 },
    { 5, "m7", 4, "m", "m7", "m9", 0x129, 0x484, 0x000, -1 },
    { 10, "7", 4, "M", "7", "9", 0x524, 0x081, 0x008, -1 },
    { 3, "M7", 4, "M", "M7", "M9", 0x48c, 0x021, 0x100, -1 },
};
// In VI with a major seventh, 7 and 8 are both chord tones, so 8 is not put in the third mask
// although it lies just above 7. Chord tones take precedence, as in toneKind.
constexpr ProgressionStep k41[] {
    { 0, "m7", 4, "m", "m7", "m9", 0x489, 0x024, 0x100, -1 },
    { 8, "M7", 4, "M", "M7", "M9", 0x189, 0x424, 0x000, -1 },
    { 10, "7", 4, "M", "7", "9", 0x524, 0x081, 0x008, -1 },
    { 3, "M7", 4, "M", "M7", "M9", 0x48c, 0x021, 0x100, -1 },
};
// The played quality of the first step equals its ninth column, and its chord mask 0x48d holds
// five notes. That leaves 5 in the second mask and 8 in the third.
constexpr ProgressionStep k42[] {
    { 0, "m9", 4, "m", "m7", "m9", 0x48d, 0x020, 0x100, -1 },
    { 8, "M7", 4, "M", "M7", "M9", 0x189, 0x424, 0x000, -1 },
    { 5, "m7", 4, "m", "m7", "m9", 0x129, 0x484, 0x000, -1 },
    { 10, "7", 4, "M", "7", "9", 0x524, 0x081, 0x008, -1 },
};
// For v with its seventh just one free note remains, the tonic; 3 and 8 lie just above 2 and 7.
constexpr ProgressionStep k43[] {
    { 0, "m9", 4, "m", "m7", "m9", 0x48d, 0x020, 0x100, -1 },
    { 3, "M7", 4, "M", "M7", "M9", 0x48c, 0x021, 0x100, -1 },
    { 8, "M7", 4, "M", "M7", "M9", 0x189, 0x424, 0x000, -1 },
    { 7, "m7", 4, "m", "m7", "m7", 0x4a4, 0x001, 0x108, -1 },
};
// The ii has "dim" as its triad, and its seventh and ninth columns are the same, since a ninth at
// 4 is not in natural minor. V7 then has an empty second mask: 0, 3 and 8 each sit just above one
// of its chord tones.
constexpr ProgressionStep k44[] {
    { 2, "m7b5", 4, "dim", "m7b5", "m7b5", 0x125, 0x480, 0x008, -1 },
    { 7, "7", 4, "M", "7", "7", 0x8a4, 0x000, 0x109, -1 },
    { 0, "m7", 8, "m", "m7", "m9", 0x489, 0x024, 0x100, -1 },
};
// Two ninth chords, 8 beats in all. In iv the ninth is 7, so 7 and 8 are both chord tones in
// 0x1a9.
constexpr ProgressionStep k45[] {
    { 0, "m9", 4, "m", "m7", "m9", 0x48d, 0x020, 0x100, -1 },
    { 5, "m9", 4, "m", "m7", "m9", 0x1a9, 0x404, 0x000, -1 },
};
// The opening two chords of k33 as a loop of 8 beats.
constexpr ProgressionStep k46[] {
    { 0, "m", 4, "m", "m7", "m9", 0x089, 0x424, 0x100, -1 },
    { 8, "M", 4, "M", "M7", "M9", 0x109, 0x4a4, 0x000, -1 },
};
// The third mask changes from 8 over i to 3 over VII, so no one list of notes to avoid serves both
// steps.
constexpr ProgressionStep k47[] {
    { 0, "m", 4, "m", "m7", "m9", 0x089, 0x424, 0x100, -1 },
    { 10, "M", 4, "M", "7", "9", 0x424, 0x181, 0x008, -1 },
};
// Two steps of 8 beats make 16, twice the length of the other short minor pairs before it.
constexpr ProgressionStep k48[] {
    { 0, "m7", 8, "m", "m7", "m9", 0x489, 0x024, 0x100, -1 },
    { 7, "m7", 8, "m", "m7", "m7", 0x4a4, 0x001, 0x108, -1 },
};
// A single step is a valid progression; its row gives a step count of 1.
constexpr ProgressionStep k49[] {
    { 0, "m", 4, "m", "m7", "m9", 0x089, 0x424, 0x100, -1 },
};
// Equal to k49 but for the seventh: 10 is a chord tone here instead of a free note.
constexpr ProgressionStep k50[] {
    { 0, "m7", 4, "m", "m7", "m9", 0x489, 0x024, 0x100, -1 },
};
// The ninth is played, yet the triad column still says "M": those three columns describe the
// plainer and richer forms, whatever the played quality is.
constexpr ProgressionStep k51[] {
    { 0, "9", 4, "M", "7", "9", 0x495, 0x200, 0x020, -1 },
};
// Over i, 9 is a free note, and IV7 then uses it as its third. The third mask of i is 0, where
// natural minor would put 8.
constexpr ProgressionStep k52[] {
    { 0, "m7", 4, "m", "m7", "m9", 0x489, 0x224, 0x000, -1 },
    { 5, "7", 4, "M", "7", "9", 0x229, 0x084, 0x400, -1 },
};
// The ii meets two notes just above its chord tones, 3 over 2 and 10 over 9, so 0x408 is its third
// mask. The ninth column stays at "m7" as 4 is not in the scale.
constexpr ProgressionStep k53[] {
    { 0, "m7", 4, "m", "m7", "m9", 0x489, 0x224, 0x000, -1 },
    { 2, "m7", 4, "m", "m7", "m7", 0x225, 0x080, 0x408, -1 },
};
// The same ii as in k53, but in the major scale: 4 and 11 replace 3 and 10, so the third mask is 0
// and the ninth column becomes "m9".
constexpr ProgressionStep k54[] {
    { 2, "m7", 4, "m", "m7", "m9", 0x225, 0x890, 0x000, -1 },
    { 7, "7", 4, "M", "7", "9", 0x8a4, 0x210, 0x001, -1 },
};
constexpr ProgressionStep k55[] {
    { 0, "M7", 4, "M", "M7", "M9", 0x891, 0x204, 0x020, -1 },
    { 5, "M7", 4, "M", "M7", "M9", 0x231, 0x884, 0x000, -1 },
};
// The played "add9" is none of the three columns after it. Its mask 0x095 adds 2 to the triad and
// leaves out the seventh, 11, which stays in the second mask.
constexpr ProgressionStep k56[] {
    { 0, "add9", 4, "M", "M7", "M9", 0x095, 0xa00, 0x020, -1 },
    { 7, "add9", 4, "M", "7", "9", 0xa84, 0x030, 0x001, -1 },
};
// IV first, so the pair ends on the tonic chord.
constexpr ProgressionStep k57[] {
    { 5, "M", 4, "M", "M7", "M9", 0x221, 0x894, 0x000, -1 },
    { 0, "M", 4, "M", "M7", "M9", 0x091, 0xa04, 0x020, -1 },
};
// The third of I7, 4, gives way to 3 in IV7; with 4 gone from the scale, that step's masks must
// not list it.
constexpr ProgressionStep k58[] {
    { 0, "7", 4, "M", "7", "9", 0x491, 0x204, 0x020, -1 },
    { 5, "7", 4, "M", "7", "9", 0x229, 0x084, 0x400, -1 },
};
constexpr ProgressionStep k59[] {
    { 0, "M", 4, "M", "7", "9", 0x091, 0x604, 0x020, -1 },
    { 10, "M", 4, "M", "M7", "M9", 0x424, 0x291, 0x000, -1 },
};
// Roots go down 0, 10, 8, 7. The final V is major, so 11 replaces 10 for that step alone.
constexpr ProgressionStep k60[] {
    { 0, "m", 4, "m", "m7", "m9", 0x089, 0x424, 0x100, -1 },
    { 10, "M", 4, "M", "7", "9", 0x424, 0x181, 0x008, -1 },
    { 8, "M", 4, "M", "M7", "M9", 0x109, 0x4a4, 0x000, -1 },
    { 7, "M", 4, "M", "7", "7", 0x884, 0x020, 0x109, -1 },
};
// The scale has 1 in place of 2, so the i has no ninth and repeats "m7". Both 1 and 8 lie just
// above chord tones of i; over the second chord they are themselves chord tones, and its third
// mask is 0.
constexpr ProgressionStep k61[] {
    { 0, "m", 4, "m", "m7", "m7", 0x089, 0x420, 0x102, -1 },
    { 1, "M", 4, "M", "M7", "M9", 0x122, 0x489, 0x000, -1 },
};
// The chord on 3 is marked "7" since its seventh, 3 + 10 = 13, wraps to 1, which this scale
// contains.
constexpr ProgressionStep k62[] {
    { 0, "m", 4, "m", "m7", "m7", 0x089, 0x420, 0x102, -1 },
    { 1, "M", 4, "M", "M7", "M9", 0x122, 0x489, 0x000, -1 },
    { 3, "M", 4, "M", "7", "9", 0x488, 0x023, 0x100, -1 },
    { 1, "M", 4, "M", "M7", "M9", 0x122, 0x489, 0x000, -1 },
};
constexpr ProgressionStep k63[] {
    { 0, "M", 4, "M", "7", "7", 0x091, 0x400, 0x122, -1 },
    { 1, "M", 4, "M", "M7", "M9", 0x122, 0x489, 0x000, -1 },
};
// The major V takes the last 8 beats, with 11 in its chord mask.
constexpr ProgressionStep k64[] {
    { 0, "m", 4, "m", "m7", "m9", 0x089, 0x424, 0x100, -1 },
    { 8, "M", 4, "M", "M7", "M9", 0x109, 0x4a4, 0x000, -1 },
    { 7, "M", 8, "M", "7", "7", 0x884, 0x020, 0x109, -1 },
};
// The V is the one step played as a seventh chord. That moves 5 out of the second mask of the
// plain V, 0x020, and leaves it 0.
constexpr ProgressionStep k65[] {
    { 0, "m", 4, "m", "m7", "m9", 0x089, 0x424, 0x100, -1 },
    { 5, "m", 4, "m", "m7", "m9", 0x121, 0x48c, 0x000, -1 },
    { 0, "m", 4, "m", "m7", "m9", 0x089, 0x424, 0x100, -1 },
    { 7, "7", 4, "M", "7", "7", 0x8a4, 0x000, 0x109, -1 },
};
constexpr ProgressionStep k66[] {
    { 0, "M", 4, "M", "M7", "M9", 0x091, 0xa04, 0x020, -1 },
    { 4, "m", 4, "m", "m7", "m7", 0x890, 0x204, 0x021, -1 },
    { 9, "m", 4, "m", "m7", "m9", 0x211, 0x884, 0x020, -1 },
    { 5, "M", 4, "M", "M7", "M9", 0x221, 0x894, 0x000, -1 },
};
// Ends on V, so the tonic chord does not appear in these 8 beats at all.
constexpr ProgressionStep k67[] {
    { 5, "M", 4, "M", "M7", "M9", 0x221, 0x894, 0x000, -1 },
    { 7, "M", 4, "M", "7", "9", 0x884, 0x230, 0x001, -1 },
};
// VI7 adds 1 to the major scale without removing 0: 0 is a free note in 0x801, while 2 and 5 are
// in the third mask, above 1 and 4. This step's masks cover eight notes in all.
constexpr ProgressionStep k68[] {
    { 4, "m7", 4, "m", "m7", "m7", 0x894, 0x200, 0x021, -1 },
    { 9, "7", 4, "M", "7", "9", 0x292, 0x801, 0x024, -1 },
    { 2, "m7", 4, "m", "m7", "m9", 0x225, 0x890, 0x000, -1 },
    { 7, "7", 4, "M", "7", "9", 0x8a4, 0x210, 0x001, -1 },
};
// The chord on 1 shares 5 and 11 with V7, and the roots step down 2, 1, 0. Its masks cover nine
// notes: chord tones 1, 5, 8 and 11, free 4 and 7, and 0, 2 and 9 as the notes above chord tones.
constexpr ProgressionStep k69[] {
    { 2, "m7", 4, "m", "m7", "m9", 0x225, 0x890, 0x000, -1 },
    { 1, "7", 4, "M", "7", "7", 0x922, 0x090, 0x205, -1 },
    { 0, "M7", 8, "M", "M7", "M9", 0x891, 0x204, 0x020, -1 },
};
// On IV the added note is 7, so 0x2a1 holds 0, 5, 7 and 9, and the seventh, 4, stays a free note.
constexpr ProgressionStep k70[] {
    { 0, "add9", 4, "M", "M7", "M9", 0x095, 0xa00, 0x020, -1 },
    { 5, "add9", 4, "M", "M7", "M9", 0x2a1, 0x814, 0x000, -1 },
};
// The roots of k40 with triads in place of sevenths, so each step's seventh is a free note in its
// second mask.
constexpr ProgressionStep k71[] {
    { 0, "m", 4, "m", "m7", "m9", 0x089, 0x424, 0x100, -1 },
    { 5, "m", 4, "m", "m7", "m9", 0x121, 0x48c, 0x000, -1 },
    { 10, "M", 4, "M", "7", "9", 0x424, 0x181, 0x008, -1 },
    { 3, "M", 4, "M", "M7", "M9", 0x488, 0x025, 0x100, -1 },
};
// A "1" step has the root as its sole chord tone, and its richer qualities are "1" as well. The
// second mask is a short choice of 3, 7 and 10, so here the masks do not add up to a full scale.
constexpr ProgressionStep k72[] {
    { 0, "1", 4, "1", "1", "1", 0x001, 0x488, 0x000, -1 },
};
// The free notes are 4, 7 and 9, which set this apart from k72: both have the same root and chord
// mask.
constexpr ProgressionStep k73[] {
    { 0, "1", 4, "1", "1", "1", 0x001, 0x290, 0x000, -1 },
};
// When the root moves to 10, that note passes from the second mask to the first, leaving 3 and 7
// free. Two steps of 8 beats make 16.
constexpr ProgressionStep k74[] {
    { 0, "1", 8, "1", "1", "1", 0x001, 0x488, 0x000, -1 },
    { 10, "1", 8, "1", "1", "1", 0x400, 0x088, 0x000, -1 },
};
// Both steps offer the same free notes, 3, 7 and 10, since the second root, 8, is not among them.
constexpr ProgressionStep k75[] {
    { 0, "1", 8, "1", "1", "1", 0x001, 0x488, 0x000, -1 },
    { 8, "1", 8, "1", "1", "1", 0x100, 0x488, 0x000, -1 },
};
// Over the tonic, 1 is a free note although it is a semitone above the root, so the third mask
// stays 0 here. The second step then takes 1 as its root.
constexpr ProgressionStep k76[] {
    { 0, "1", 8, "1", "1", "1", 0x001, 0x08a, 0x000, -1 },
    { 1, "1", 8, "1", "1", "1", 0x002, 0x088, 0x000, -1 },
};
// The 7 is free over the tonic and becomes the root of the second step, which leaves 3 and 10.
constexpr ProgressionStep k77[] {
    { 0, "1", 8, "1", "1", "1", 0x001, 0x488, 0x000, -1 },
    { 7, "1", 8, "1", "1", "1", 0x080, 0x408, 0x000, -1 },
};
// clang-format on
} // namespace

// Row n uses array kn. The step count beside each array name and the tag count after the braces
// are written by hand, so adding a step to k6 means raising its 3 as well. More than 78 rows would
// not compile. The number after the numerals has its own order: 2 marks I-bVII rows and 3 the
// dorian ones, while modeIndex puts dorian at 2, so the two must not be mixed. The table is one
// static object, and the returned reference stays valid.
const std::array<ProgressionDef, 78>& progressionTable()
{
    // clang-format off
    static constexpr std::array<ProgressionDef, 78> table { {
        { "pop-axis", "the pop axis", "I-V-vi-IV", 0, k0, 4, 3, { "uplifting", "anthemic", "bittersweet" }, 3, 0x44997 },
        { "axis-from-v", "the axis, from the five", "V-vi-IV-I", 0, k1, 4, 1, { "restless", "hopeful" }, 2, 0x40197 },
        { "sad-axis", "the sad pop axis", "vi-IV-I-V", 0, k2, 4, 3, { "melancholy", "yearning", "anthemic" }, 3, 0x45997 },
        { "axis-from-iv", "the axis, from the four", "IV-I-V-vi", 0, k3, 4, 2, { "hopeful", "open", "unresolved" }, 3, 0x40197 },
        { "vi-v-iv-v", "vi-V-IV-V", "vi-V-IV-V", 0, k4, 4, 2, { "wistful", "driving" }, 2, 0x40197 },
        { "hopscotch", "hopscotch", "IV-V-vi-I", 0, k5, 4, 2, { "lifting", "euphoric" }, 2, 0x40097 },
        { "iv-v-vi", "IV-V-vi", "IV-V-vi", 0, k6, 3, 2, { "rising", "emotional", "tense" }, 3, 0x40197 },
        { "i-iv-vi-v", "I-IV-vi-V", "I-IV-vi-V", 0, k7, 4, 2, { "warm", "hopeful" }, 2, 0x42197 },
        { "i-v-iv-v", "I-V-IV-V", "I-V-IV-V", 0, k8, 4, 2, { "bright", "driving" }, 2, 0x04980 },
        { "la-bamba", "the rock 'n' roll three", "I-IV-V-IV", 0, k9, 4, 3, { "party", "driving", "bright" }, 3, 0x14980 },
        { "doo-wop", "doo-wop (the 50s progression)", "I-vi-IV-V", 0, k10, 4, 3, { "sweet", "nostalgic", "romantic" }, 3, 0x20180 },
        { "i-v-vi-iii-iv-i-iv-v", "I-V-vi-iii-IV-I-IV-V", "I-V-vi-iii-IV-I-IV-V", 0, k11, 8, 2, { "stately", "nostalgic", "warm" }, 3, 0x40197 },
        { "puff", "the puff", "I-iii-IV", 0, k12, 3, 2, { "gentle", "folky", "hopeful" }, 3, 0x001c0 },
        { "rhythm-changes", "the turnaround (rhythm changes)", "Imaj7-vi7-ii7-V7", 0, k13, 4, 3, { "smooth", "jazzy", "cyclic" }, 3, 0x38040 },
        { "royal-road", "the royal road (odo shinko)", "IVmaj7-V7-iii7-vi", 0, k14, 4, 2, { "emotional", "cinematic", "yearning" }, 3, 0x400df },
        { "two-of-us", "Just the Two of Us (marusa)", "IVmaj7-III7-vi7-v7-I7", 0, k15, 5, 2, { "smooth", "sensual", "nocturnal" }, 3, 0x300e0 },
        { "soul-walkdown", "IVmaj7-iii7-ii7-Imaj7", "IVmaj7-iii7-ii7-Imaj7", 0, k16, 4, 2, { "smooth", "warm", "descending" }, 3, 0x38041 },
        { "iv-iii-vi", "IVmaj7-iii7-vi7", "IVmaj7-iii7-vi7", 0, k17, 3, 2, { "dreamy", "intimate", "unresolved" }, 3, 0x22060 },
        { "two-five-one", "the two-five-one", "ii7-V7-Imaj7", 0, k18, 3, 3, { "resolved", "jazzy", "sophisticated" }, 3, 0x34860 },
        { "circle-of-fifths", "the circle of fifths", "iii7-vi7-ii7-V7-Imaj7", 0, k19, 5, 2, { "sophisticated", "flowing", "homecoming" }, 3, 0x38040 },
        { "minor-plagal", "the minor plagal (the sad four)", "IV-iv-I", 0, k20, 3, 2, { "tender", "wistful", "resolved" }, 3, 0x201c0 },
        { "cliche", "I-I7-IV-iv", "I-I7-IV-iv", 0, k21, 4, 2, { "soulful", "nostalgic", "tender" }, 3, 0x201c0 },
        { "creep", "the Creep progression", "I-III-IV-iv", 0, k22, 4, 2, { "haunted", "bittersweet", "dramatic" }, 3, 0x00180 },
        { "mario", "the Mario cadence", "bVI-bVII-I", 0, k23, 3, 2, { "triumphant", "heroic", "victorious" }, 3, 0x40197 },
        { "backdoor", "the backdoor", "iv7-bVII7-Imaj7", 0, k24, 3, 2, { "warm", "bittersweet", "homecoming" }, 3, 0x200e0 },
        { "mixo-cadence", "the mixolydian rock cadence", "I-bVII-IV-I", 2, k25, 4, 3, { "swaggering", "anthemic", "open" }, 3, 0x00184 },
        { "mixo-power", "I5-bVII5-IV5-bVII5", "I5-bVII5-IV5-bVII5", 2, k26, 4, 2, { "driving", "gritty", "anthemic" }, 3, 0x01120 },
        { "double-plagal", "the double plagal", "bVII-IV-I", 2, k27, 3, 2, { "anthemic", "rootsy", "open" }, 3, 0x40197 },
        { "blues-12", "the 12-bar blues", "I7-IV7-I7-V7-IV7-I7-V7", 2, k28, 7, 3, { "gritty", "swinging", "earthy" }, 3, 0x30100 },
        { "blues-8", "the 8-bar blues", "I7-V7-IV7-I7-V7-I7-V7", 2, k29, 7, 2, { "earthy", "swinging", "soulful" }, 3, 0x30120 },
        { "power-riff", "the power-chord blues riff", "I5-bIII5-IV5-I5", 1, k30, 4, 2, { "heavy", "gritty", "riffy" }, 3, 0x01120 },
        { "dorian-axis", "i-III-VII-IV", "i-III-VII-IV", 3, k31, 4, 2, { "anthemic", "wistful", "open" }, 3, 0x40197 },
        { "rising-sun", "the Rising Sun", "i-III-IV-VI-i-III-V-V", 1, k32, 8, 2, { "haunting", "folky", "dramatic" }, 3, 0x04904 },
        { "minor-axis", "the epic minor (minor axis)", "i-VI-III-VII", 1, k33, 4, 3, { "epic", "dark", "driving" }, 3, 0x4599f },
        { "i-vi-vii", "i-VI-VII", "i-VI-VII", 1, k34, 3, 3, { "dramatic", "rising", "dark" }, 3, 0x411b7 },
        { "epic-lift", "the aeolian cadence (epic lift)", "VI-VII-i", 1, k35, 3, 2, { "epic", "heroic", "cinematic" }, 3, 0x41197 },
        { "aeolian-shuttle", "the aeolian shuttle", "i-VII-VI-VII", 1, k36, 4, 2, { "brooding", "rolling", "anthemic" }, 3, 0x41117 },
        { "minor-rock", "i-iv-v-iv", "i-iv-v-iv", 1, k37, 4, 2, { "brooding", "steady", "dark" }, 3, 0x05920 },
        { "dark-cadence", "i-VI-iv-V", "i-VI-iv-V", 1, k38, 4, 2, { "dark", "cinematic", "tense" }, 3, 0x410b7 },
        { "trap-i-vi-v", "i-VI-v", "i-VI-v", 1, k39, 3, 2, { "dark", "cold", "menacing" }, 3, 0x01020 },
        { "minor-circle", "the minor circle (Autumn Leaves turn)", "i7-iv7-VII7-IIImaj7", 1, k40, 4, 3, { "sophisticated", "nocturnal", "flowing" }, 3, 0x28061 },
        { "lofi-minor-cycle", "i7-VImaj7-VII7-IIImaj7", "i7-VImaj7-VII7-IIImaj7", 1, k41, 4, 2, { "nostalgic", "hazy", "warm" }, 3, 0x20060 },
        { "liquid", "i9-VImaj7-iv7-VII7", "i9-VImaj7-iv7-VII7", 1, k42, 4, 2, { "lush", "emotional", "flowing" }, 3, 0x20049 },
        { "neo-soul-minor", "i9-IIImaj7-VImaj7-v7", "i9-IIImaj7-VImaj7-v7", 1, k43, 4, 2, { "soulful", "moody", "smooth" }, 3, 0x20060 },
        { "minor-two-five-one", "the minor two-five-one", "iim7b5-V7-im7", 1, k44, 3, 2, { "noir", "jazzy", "tense" }, 3, 0x24860 },
        { "minor-two-step", "the minor two-step", "i9-iv9", 1, k45, 2, 3, { "deep", "moody", "hypnotic" }, 3, 0x0206b },
        { "minor-i-vi", "i-VI", "i-VI", 1, k46, 2, 3, { "dark", "sad", "hypnotic" }, 3, 0x4103f },
        { "minor-i-vii", "i-VII", "i-VII", 1, k47, 2, 2, { "driving", "defiant", "moody" }, 3, 0x41117 },
        { "minor-i-v", "i7-v7", "i7-v7", 1, k48, 2, 1, { "hypnotic", "cool", "dark" }, 3, 0x0000b },
        { "drone", "the drone", "i", 1, k49, 1, 3, { "hypnotic", "dark", "relentless" }, 3, 0x0100e },
        { "minor-stab", "the Detroit / dub stab", "i7", 1, k50, 1, 3, { "deep", "hypnotic", "cool" }, 3, 0x0800b },
        { "funk-one", "the one-chord funk vamp (on the one)", "I9", 2, k51, 1, 3, { "funky", "tight", "hypnotic" }, 3, 0x1a001 },
        { "dorian-vamp", "the dorian vamp", "i7-IV7", 3, k52, 2, 3, { "funky", "cool", "soulful" }, 3, 0x3c801 },
        { "dorian-sway", "the dorian sway", "i7-ii7", 3, k53, 2, 2, { "laid-back", "jazzy", "swaying" }, 3, 0x30041 },
        { "two-five-vamp", "the two-five vamp", "ii7-V7", 0, k54, 2, 3, { "funky", "suspended", "groovy" }, 3, 0x3a001 },
        { "maj7-two-step", "Imaj7-IVmaj7", "Imaj7-IVmaj7", 0, k55, 2, 3, { "warm", "floating", "sunny" }, 3, 0x2a041 },
        { "add9-two-step", "Iadd9-Vadd9", "Iadd9-Vadd9", 0, k56, 2, 2, { "bright", "sugary", "bouncy" }, 3, 0x40097 },
        { "amen", "the amen (plagal)", "IV-I", 0, k57, 2, 2, { "warm", "gospel", "resolved" }, 3, 0x20181 },
        { "blues-two-step", "I7-IV7", "I7-IV7", 2, k58, 2, 2, { "funky", "greasy", "loose" }, 3, 0x18120 },
        { "mixo-shuttle", "the mixolydian shuttle", "I-bVII", 2, k59, 2, 2, { "hypnotic", "bluesy", "rolling" }, 3, 0x10105 },
        { "andalusian", "the Andalusian cadence", "i-VII-VI-V", 1, k60, 4, 3, { "dramatic", "passionate", "fateful" }, 3, 0x05984 },
        { "phrygian-half-step", "the phrygian half-step", "i-bII", 4, k61, 2, 3, { "menacing", "dark", "exotic" }, 3, 0x0100e },
        { "phrygian-climb", "i-bII-bIII-bII", "i-bII-bIII-bII", 4, k62, 4, 1, { "ominous", "epic", "exotic" }, 3, 0x01106 },
        { "hijaz", "the Hijaz vamp (phrygian dominant)", "I-bII", 4, k63, 2, 2, { "exotic", "fiery", "hypnotic" }, 3, 0x05804 },
        { "harmonic-turn", "i-bVI-V", "i-bVI-V", 1, k64, 3, 2, { "dark", "dramatic", "tense" }, 3, 0x45817 },
        { "minor-cadence", "the minor cadence", "i-iv-i-V7", 1, k65, 4, 2, { "dramatic", "classical", "tense" }, 3, 0x05884 },
        { "pop-ballad", "the pop ballad", "I-iii-vi-IV", 0, k66, 4, 2, { "tender", "emotional", "hopeful" }, 3, 0x00080 },
        { "pre-chorus-lift", "the pre-chorus lift", "IV-V", 0, k67, 2, 3, { "rising", "hopeful", "anthemic" }, 3, 0x00080 },
        { "secondary-turnaround", "the secondary turnaround", "iii7-VI7-ii7-V7", 0, k68, 4, 2, { "smooth", "jazzy", "sophisticated" }, 3, 0x20000 },
        { "tritone-sub", "the tritone substitute", "ii7-bII7-Imaj7", 0, k69, 3, 2, { "smooth", "jazzy", "sophisticated" }, 3, 0x20000 },
        { "afro-two-chord", "the afro two-chord", "Iadd9-IVadd9", 0, k70, 2, 2, { "warm", "sunny", "swaying" }, 3, 0x02000 },
        { "perreo-loop", "the perreo loop", "i-iv-VII-III", 1, k71, 4, 2, { "dark", "party", "driving" }, 3, 0x04800 },
        { "one-note", "the one note", "1", 1, k72, 1, 3, { "hypnotic", "dark", "relentless" }, 3, 0x0100b },
        { "one-note-major", "the one note, major", "1", 0, k73, 1, 2, { "hypnotic", "driving", "bright" }, 3, 0x40017 },
        { "root-fall", "root falls a step", "1-b7", 1, k74, 2, 2, { "dark", "driving", "hypnotic" }, 3, 0x01003 },
        { "root-drop", "root drops to the sixth", "1-b6", 1, k75, 2, 2, { "dark", "menacing", "heavy" }, 3, 0x41037 },
        { "root-half-step", "root, half step up", "1-b2", 4, k76, 2, 2, { "dark", "tense", "menacing" }, 3, 0x0100a },
        { "root-fifth", "root and its fifth", "1-5", 1, k77, 2, 2, { "driving", "relentless", "hypnotic" }, 3, 0x0000b },
    } };
    // clang-format on
    return table;
}
} // namespace kobu::harmony
