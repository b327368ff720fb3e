#include "shell/ShareSampleLookup.h"

#include <gtest/gtest.h>

namespace
{
using kobu::SampleData;
using kobu::SessionData;

std::shared_ptr<const SampleData> sample (const std::string& path)
{
    return std::make_shared<const SampleData> ("s", path, std::vector<float> (4, 0.1f), std::vector<float> (4, 0.1f),
                                               48000.0f);
}

TEST (ShareSampleLookup, EmptyPathsLoadedSamplesAndTheStripsOwn)
{
    SessionData verse, chorus;
    verse.players.resize (3);
    chorus.players.resize (3);
    verse.players[0].samplePath = "/lib/kick.wav";
    verse.players[1].samplePath = "/lib/bass.wav";
    verse.players[2].samplePath = "";
    chorus.players[0].samplePath = "/lib/other.wav";
    chorus.players[1].samplePath = "/lib/bass.wav";
    chorus.players[2].samplePath = "/lib/pad.wav";

    const auto loadedKick = sample ("/lib/kick.wav");
    const auto stripBass = sample ("/lib/bass.wav");
    const auto stripPad = sample ("/lib/pad2.wav");
    kobu::ui::LoadedSamples loaded { { "/lib/kick.wav", loadedKick } };
    std::vector<std::shared_ptr<const SampleData>> strips { sample ("/lib/kick.wav"), stripBass, stripPad };

    const auto lookup = kobu::ui::makeShareSampleLookup ({ &verse, &chorus }, loaded, strips);
    loaded.clear();
    strips.clear(); // the lookup keeps what it needs

    struct Case
    {
        const char* what;
        int section, player;
        std::shared_ptr<const SampleData> expected;
    };
    const Case cases[] = {
        { "a loaded sample wins over the strip's own", 0, 0, loadedKick },
        { "the strip's own sample of the same path", 0, 1, stripBass },
        { "an empty path gives no sample", 0, 2, nullptr },
        { "neither loaded nor on the strip", 1, 0, nullptr },
        { "the same path in another section", 1, 1, stripBass },
        { "the strip holds a sample of another path", 1, 2, nullptr },
        { "no such section", 2, 0, nullptr },
        { "no such player", 0, 3, nullptr },
        { "negative indices", -1, -1, nullptr },
    };
    for (const auto& c : cases)
        EXPECT_EQ (lookup (c.section, c.player), c.expected) << c.what;
}

TEST (ShareSampleLookup, PathsMatchOnlyAsTheSameText)
{
    SessionData s;
    s.players.resize (1);
    s.players[0].samplePath = "/Lib/Bass.wav";
    const auto lookup = kobu::ui::makeShareSampleLookup ({ &s }, {}, { sample ("/lib/bass.wav") });
    EXPECT_EQ (lookup (0, 0), nullptr) << "paths differ in case on this system";
}
} // namespace
