/*
 * Pins down the kit text format from both sides: the exact output of the writer, the lines the
 * reader accepts or skips, and the ranges its values keep. Most reader checks run from a table of
 * short texts, and a seeded random test then feeds it cut and disturbed text. Store names and the
 * limit of thirty kits are checked on their own. Pad numbers in the texts count from 1, while the
 * arrays they are compared with count from 0.
 */
#include "kobu/KitText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
using Kit = kobu::SessionData::Player::Kit;

TEST (KitText, WriterOutputExactly)
{
    Kit kit;
    kit.name = "BOOM";
    kit.paths[0] = "C:\\Samples\\kick.wav";
    kit.volumes[0] = 0.8f;
    // Gains outside the range are clamped when written: 2.0 comes out as 1.500 and -1.0 as 0.000
    // in the text below.
    kit.volumes[1] = 2.0f;
    kit.volumes[2] = -1.0f;
    kit.paths[3] = "/home/u/My Samples/hat 01.wav";
    // One value on each side of the limit for a drive line: 0.0004 leaves no line for pad 1, and
    // 0.0005 gives "drive 5 0.001".
    kit.drives[0] = 0.0004f;
    kit.drives[4] = 0.0005f;
    kit.drives[7] = 0.25f;
    kit.keySource = 1;
    kit.ducks[1] = true;
    kit.ducks[2] = true;
    kit.ducks[5] = true; // not carried: perc always ducks
    const auto text = kobu::writeKitText (kit);
    ASSERT_TRUE (text.has_value());
    EXPECT_EQ (*text, "kobukit 1\n"
                      "name BOOM\n"
                      "pad 1 0.800 C:\\Samples\\kick.wav\n"
                      "pad 2 1.500\n"
                      "pad 3 0.000\n"
                      "pad 4 1.000 /home/u/My Samples/hat 01.wav\n"
                      "pad 5 1.000\n"
                      "pad 6 1.000\n"
                      "pad 7 1.000\n"
                      "pad 8 1.000\n"
                      "drive 5 0.001\n"
                      "drive 8 0.250\n"
                      "key KIT\n"
                      "duck snare clap\n");

    Kit back;
    ASSERT_TRUE (kobu::readKitText (*text, back));
    EXPECT_EQ (back.paths[3], kit.paths[3]) << "a path with spaces comes back whole";
    EXPECT_EQ (back.keySource, 1);
    EXPECT_TRUE (back.ducks[1] && back.ducks[2]);
    EXPECT_FALSE (back.ducks[5]);
}

TEST (KitText, PathsOrNamesWithLineBreaksAreRefused)
{
    // A carriage return alone is refused like a newline, because the reader strips one from the
    // end of a line and the text wouldn't come back whole.
    for (const char* bad : { "kick\n.wav", "kick\r.wav" })
    {
        Kit kit;
        kit.paths[2] = bad;
        EXPECT_FALSE (kobu::writeKitText (kit).has_value()) << "a line break would inject a pad line";
        Kit named;
        named.name = bad;
        EXPECT_FALSE (kobu::writeKitText (named).has_value());
    }
}

TEST (KitText, ReadingLines)
{
    struct Case { const char* text; bool ok; int pad; float gain; const char* path; int key; };
    // "pad 2 " passes with gain 0 because a space follows the number, while "pad 2" has none and
    // is skipped. "key kit" fails on its case and "key OFF " on its length, so both give 0; the
    // carriage return after "key OFF" is removed first, so that one gives 2.
    const Case cases[] = {
        { "pad 3 7 x.wav", true, 2, 1.5f, "x.wav", 0 },
        { "pad 2 0.5", true, 1, 0.5f, "", 0 },
        { "pad 2 ", true, 1, 0.0f, "", 0 },
        { "pad 2", false, 0, 0, "", 0 },
        { "pad 9 1.0 a.wav", false, 0, 0, "", 0 },
        { "pad 1 nan a.wav", true, 0, 1.0f, "a.wav", 0 },
        { "pad 1 inf a.wav", true, 0, 1.0f, "a.wav", 0 },
        { "pad 1 1e99 a.wav", true, 0, 1.0f, "a.wav", 0 },
        { "pad 1 0,75 a.wav", true, 0, 0.0f, "a.wav", 0 },
        { "key kit\npad 1 1 a", true, 0, 1.0f, "a", 0 },
        { "key OFF \npad 1 1 a", true, 0, 1.0f, "a", 0 },
        { "key OFF\r\npad 1 0.25 a.wav\r\n", true, 0, 0.25f, "a.wav", 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        Kit kit;
        // This name shows what happened to the kit: it must survive a failed read and be gone
        // after a good one.
        kit.name = "untouched";
        const bool ok = kobu::readKitText (c.text, kit);
        ASSERT_EQ (ok, c.ok);
        if (! ok)
        {
            EXPECT_EQ (kit.name, "untouched");
            continue;
        }
        // Exact comparison works because 0.25, 0.5, 1 and 1.5 have exact float values.
        EXPECT_EQ (kit.volumes[(size_t) c.pad], c.gain);
        EXPECT_EQ (kit.paths[(size_t) c.pad], c.path);
        EXPECT_EQ (kit.keySource, c.key);
        EXPECT_EQ (kit.name, "") << "a read kit is replaced whole";
    }

    Kit drives;
    // Pad 9 doesn't exist and is skipped, nan becomes 0 and 7 is cut to 1. The duck words may come
    // in either order, and "kick" is ignored.
    ASSERT_TRUE (kobu::readKitText ("pad 1 1\ndrive 2 0.5\ndrive 3 nan\ndrive 9 1\ndrive 4 7\nduck clap snare kick", drives));
    EXPECT_EQ (drives.drives[1], 0.5f);
    EXPECT_EQ (drives.drives[2], 0.0f);
    EXPECT_EQ (drives.drives[3], 1.0f);
    EXPECT_TRUE (drives.ducks[1] && drives.ducks[2]);
    EXPECT_FALSE (drives.ducks[0]);
}

TEST (KitText, StoreNames)
{
    EXPECT_TRUE (kobu::kitfile::isStoreName ("BOOM808"));
    // Apart from the empty name, each of these is one that cleanStoredName would change.
    for (const char* bad : { "", "../../etc", "a b", "THIRTEENCHARS", "kit\n", "boom808" })
        EXPECT_FALSE (kobu::kitfile::isStoreName (bad)) << bad;
}

TEST (KitText, RandomAndTruncatedTextNeverGivesBadValues)
{
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 random (11);
    const std::string good = *kobu::writeKitText (Kit {});
    for (int round = 0; round < 4000; ++round)
    {
        // The cut can fall anywhere from an empty text to the whole one.
        std::string text = good.substr (0, (size_t) random() % (good.size() + 1));
        const int noise = (int) (random() % 40);
        for (int k = 0; k < noise; ++k)
        {
            const char pieces[] = "pad drive key duck 0123456789 .-+e\nnaninf\r";
            // The - 1 leaves out the terminating zero of pieces. The letters of nan and inf are in
            // there to provoke values that aren't finite.
            text.insert (text.begin() + (long) (random() % (text.size() + 1)), pieces[random() % (sizeof (pieces) - 1)]);
        }
        Kit kit;
        if (kobu::readKitText (text, kit))
            for (size_t i = 0; i < 8; ++i)
            {
                ASSERT_TRUE (std::isfinite (kit.volumes[i]) && kit.volumes[i] >= 0.0f && kit.volumes[i] <= 1.5f) << text;
                ASSERT_TRUE (std::isfinite (kit.drives[i]) && kit.drives[i] >= 0.0f && kit.drives[i] <= 1.0f) << text;
            }
    }
}

TEST (KitText, OnlyTheThirtyNewestProducerKitsStay)
{
    EXPECT_TRUE (kobu::indicesPastNewest (std::vector<int64_t> (30, 5)).empty());
    std::vector<int64_t> times;
    // Entry 17 gets 500 while the others get 1000 to 1030, so it is the oldest of 31 and the only
    // one past the limit.
    for (int i = 0; i < 31; ++i)
        times.push_back (1000 + (i == 17 ? -500 : i));
    EXPECT_EQ (kobu::indicesPastNewest (times), (std::vector<int> { 17 }));
    std::vector<int64_t> ties (33, 7);
    EXPECT_EQ (kobu::indicesPastNewest (ties), (std::vector<int> { 30, 31, 32 })) << "equal times keep their order";
}
} // namespace
