/*
 * Checks the texts, bars and warning flags of the status builders, then the log line, each through
 * a table of cases compared in a loop. The expected strings are written out here rather than taken
 * from the code under test, so a changed word or separator fails a case. Nothing here calls show
 * or sets a watcher.
 */
#include "browser/PackSteps.h"

#include <gtest/gtest.h>

namespace
{
namespace packs = kobu::ui::packs;

// The separator is spelled as UTF-8 bytes and decoded explicitly, because a juce::String made from
// a plain char literal expects ASCII.
const juce::String dot = juce::String::fromUTF8 (" \xc2\xb7 ");

TEST (PackStepsTest, EachStepHasItsTextBarAndColour)
{
    struct Case
    {
        packs::Status status;
        juce::String text;
        float progress;
        bool warning;
    };
    const Case cases[] = {
        { packs::reading ("Deep"), "ADDING  Deep" + dot + "reading the folder", 0.0f, false },
        { packs::namesParsed ("Deep", true, 90), "ADDING  Deep" + dot + "tagging 0 / 90", 0.0f, false },
        { packs::namesParsed ("Deep", false, 0),
            "ADDING  Deep" + dot + "names only - add a key in Settings > AI", 0.5f, true },
        { packs::batchAnswered ("Deep", 50, 90), "ADDING  Deep" + dot + "tagging 50 / 90", 50.0f / 90.0f,
            false },
        { packs::batchAnswered ("Deep", 90, 90), "ADDING  Deep" + dot + "tagging 90 / 90", 1.0f, false },
        // Nothing to send: the bar stays empty rather than dividing by zero.
        { packs::batchAnswered ("Deep", 0, 0), "ADDING  Deep" + dot + "tagging 0 / 0", 0.0f, false },
        { packs::listening ("Deep"), "ADDING  Deep" + dot + "listening for loops and one-shots", 0.75f,
            false },
        { packs::done ("Deep"), "ADDING  Deep" + dot + "done", 1.0f, false },
        // The refusal names the pack that is running, from its full path.
        { packs::refused ("/music/packs/Deep"), "ADDING  Deep" + dot + "one pack at a time", -1.0f, true },
        { packs::refused ("C:\\packs\\Deep"), "ADDING  Deep" + dot + "one pack at a time", -1.0f, true },
    };
    for (const auto& c : cases)
    {
        // Names the failing case by its expected text, since the checks below share their lines
        // between all cases.
        SCOPED_TRACE (c.text);
        EXPECT_EQ (c.status.text, c.text);
        // Compares with a small tolerance for rounding, which suits a computed fraction such as 50
        // / 90.
        EXPECT_FLOAT_EQ (c.status.progress, c.progress);
        EXPECT_EQ (c.status.warning, c.warning);
    }
}

TEST (PackStepsTest, TheTaggedLineCarriesTheMessageWithTheKeyHidden)
{
    const juce::String key = "sk-proj-Canary0123456789";
    // The line ends after the counts when there is no message, so the first case expects exactly
    // this head, with no separator left at its end.
    const auto head = "samples: pack tagged Deep" + dot + "12 rows" + dot + "7 by a model";
    // A hidden key shows as its first four characters and an ellipsis. The expected lines hold
    // this form in place of the whole key, while the text around it, such as the closing full
    // stop, must survive.
    const auto hidden = juce::String::fromUTF8 ("sk-p\xe2\x80\xa6");
    struct Case
    {
        juce::String message, key, line;
    };
    const Case cases[] = {
        { {}, key, head },
        { "OpenAI: HTTP 500", key, head + dot + "OpenAI: HTTP 500" },
        { "Incorrect API key provided: " + key + ".", key,
            head + dot + "Incorrect API key provided: " + hidden + "." },
        // The key as the settings hold it may carry the blanks of a paste; the
        // service saw it without them.
        { "bad key " + key, "  " + key + "\n", head + dot + "bad key " + hidden },
        { "no key set", {}, head + dot + "no key set" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        EXPECT_EQ (packs::taggedLine ("Deep", 12, 7, c.message, c.key), c.line);
    }
}
} // namespace
