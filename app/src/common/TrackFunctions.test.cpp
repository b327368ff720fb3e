#include "TrackFunctions.h"

#include "kobu/LaunchBuilders.h"
#include "kobu/library/SampleTags.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace
{
using kobu::library::TagSource;
using kobu::library::TagValue;

TEST (TrackFunctions, KeyLabels)
{
    const struct
    {
        int pitchClass;
        bool minor;
        const char* label;
    } cases[] = {
        { 11, false, "B" },
        { 6, false, "Gb" },
        { 6, true, "F#m" },
        { 3, true, "Ebm" },
        { 9, true, "Am" },
        { 1, true, "C#m" },
        { 3, false, "Eb" },
        { -1, false, "\xE2\x80\x94" },
        { -7, true, "\xE2\x80\x94" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (
            kobu::harmony::keyLabel (c.pitchClass, c.minor), juce::String (juce::CharPointer_UTF8 (c.label)))
            << c.pitchClass << (c.minor ? " minor" : " major");
}

TEST (TrackFunctions, DurationAndTempoTexts)
{
    const std::pair<double, const char*> durations[] = {
        { 0.0, "" },
        { -5.0, "" },
        { 59.0, "0:59" },
        { 59.5, "1:00" },
        { 187.0, "3:07" },
        { 3599.0, "59:59" },
        { 3599.6, "1:00:00" },
        { 3725.0, "1:02:05" },
        { std::nan (""), "" },
        { 0.4, "0:00" },
    };
    for (const auto& [seconds, text] : durations)
        EXPECT_EQ (kobu::ui::durationText (seconds), text) << seconds;
    EXPECT_FALSE (kobu::ui::durationText (1.0e300).empty ());

    const std::pair<double, const char*> tempos[] = {
        { 119.96, "120" },
        { 123.45, "123.5" },
        { 99.94, "99.9" },
        { 120.0, "120" },
        { 0.0, "0" },
    };
    for (const auto& [tempo, text] : tempos)
        EXPECT_EQ (kobu::ui::bpmText (tempo), juce::String (text)) << tempo;
    EXPECT_EQ (kobu::ui::bpmText (std::nan ("")), juce::String ());
}

TEST (TrackFunctions, TitlesAndArtistsFromFileNames)
{
    const struct
    {
        const char* file;
        const char* title;
        const char* artist;
    } cases[] = {
        { "02_Artist_Name_-_Song_Title.wav", "Song Title", "Artist Name" },
        { "A - B - C.mp3", "B - C", "A" },
        { "Title -.mp3", "Title -", "" },
        { ".hidden", ".hidden", "" },
        { "Song.remastered", "Song.remastered", "" },
        { "01 - Song.wav", "Song", "" },
        { "1. Intro.wav", "Intro", "" },
        { "123 Song.wav", "123 Song", "" },
        { "07.wav", "07", "" },
        { "Artist \xE2\x80\x93 Title.flac", "Title", "Artist" },
        { "AB - Title.wav", "Title", "AB" },
        { "  many    spaces  .wav", "many spaces", "" },
        { "___.wav", "___.wav", "" },
        { "", "", "" },
    };
    for (const auto& c : cases)
    {
        const auto [title, artist] = kobu::songTitleArtist (c.file, "", "");
        EXPECT_EQ (title, c.title) << c.file;
        EXPECT_EQ (artist, c.artist) << c.file;
    }
    EXPECT_EQ (kobu::titleArtistFromFileName ("Artist - Title.wav"),
        (std::pair<std::string, std::string> { "Artist - Title", "Title" }));

    const auto tagged = kobu::songTitleArtist ("Artist - Name Title.wav", "", "  Real Title ");
    EXPECT_EQ (tagged.first, "Real Title");
    EXPECT_EQ (tagged.second, "Artist") << "an empty artist tag keeps the name's artist";
    const auto byTag = kobu::songTitleArtist ("Artist - Title.wav", "\tThe Band ", " \t");
    EXPECT_EQ (byTag.first, "Title");
    EXPECT_EQ (byTag.second, "The Band");
}

TEST (TrackFunctions, RandomNamesAlwaysGiveATitle)
{
    std::mt19937 rng (115);
    const std::string alphabet = "._- 0123456789\xE2\x80\x93)aB";
    std::vector<std::string> names
        = { std::string (65536, '.'), std::string (65536, '1'), std::string (65536, '-'),
              std::string (65536, ' '), std::string (65536, 'x') + ".wav", "\xFF\xFE.\x80" };
    for (int i = 0; i < 3000; ++i)
    {
        std::string name;
        for (auto n = rng () % 40; n > 0; --n)
            name += rng () % 5 == 0 ? static_cast<char> (rng () % 256) : alphabet[rng () % alphabet.size ()];
        names.push_back (std::move (name));
    }
    for (const auto& name : names)
    {
        const auto [whole, after] = kobu::titleArtistFromFileName (name);
        ASSERT_LE (whole.size (), name.size ());
        ASSERT_LE (after.size (), whole.size ());
        const auto [title, artist] = kobu::songTitleArtist (name, "", "");
        ASSERT_EQ (title.empty (), name.empty ()) << name;
        ASSERT_LE (title.size () + artist.size (), name.size () + 1);
    }
}

TEST (TrackFunctions, LongFilesAreSongsUnlessSurelyLoops)
{
    const struct
    {
        double seconds;
        TagValue<int> kind;
        bool song;
    } cases[] = {
        { 60.0, { 1, 0.95f, TagSource::filename }, false },
        { 60.0, {}, false },
        { 61.0, {}, true },
        { 61.0, { 0, 0.95f, TagSource::filename }, false },
        { 61.0, { 0, 0.9f, TagSource::ai }, false },
        { 61.0, { 0, std::nextafter (0.9f, 0.0f), TagSource::ai }, true },
        { 61.0, { 0, 0.5f, TagSource::filename }, true },
        { 61.0, { 0, 0.1f, TagSource::user }, false },
        { 61.0, { 1, 1.0f, TagSource::user }, true },
        { 61.0, { std::nullopt, 1.0f, TagSource::user }, true },
        { std::nan (""), {}, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kobu::library::longAndNotSurelyLoop (c.seconds, c.kind), c.song) << c.seconds;

    const auto t = kobu::library::taggedNumber (0.25f, 0.7f, TagSource::audio);
    EXPECT_EQ (t.value, 0.25f);
    EXPECT_TRUE (t.value.has_value ());
    EXPECT_EQ (t.confidence, 0.7f);
    EXPECT_EQ (t.source, TagSource::audio);
}

TEST (TrackFunctions, WildcardIsBuiltOnceForEveryThread)
{
    std::vector<const juce::String*> seen (8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size (); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = &kobu::audioFileWildcard (); });
    for (auto& t : threads)
        t.join ();
    for (const auto* s : seen)
        EXPECT_EQ (s, seen[0]);
    EXPECT_EQ (kobu::audioFileWildcardBuilds (), 1);
    const auto& text = *seen[0];
    for (const char* pattern : { "*.wav", "*.aif", "*.aiff", "*.flac", "*.ogg" })
        EXPECT_TRUE (juce::StringArray::fromTokens (text, ";", "").contains (pattern))
            << pattern << " in " << text;
}

TEST (TrackFunctions, ClearMuteSoloTouchesNothingElse)
{
    kobu::SessionData::Player player;
    player.mute = true;
    player.solo = true;
    player.samplePath = "/lib/a.wav";
    player.mode = 2;
    player.volume = 0.25f;
    player.pan = -0.5f;
    player.delaySend = 0.3f;
    player.keyLink = true;
    player.fx[1].kind = 4;
    player.kit.muted[3] = true;
    const auto before = player;
    kobu::clearMuteSolo (player);
    EXPECT_FALSE (player.mute);
    EXPECT_FALSE (player.solo);
    EXPECT_TRUE (kobu::samePlayerSound (player, before));
    EXPECT_EQ (player.volume, before.volume);
    EXPECT_EQ (player.pan, before.pan);
    EXPECT_EQ (player.delaySend, before.delaySend);
    EXPECT_EQ (player.keyLink, before.keyLink);
    EXPECT_EQ (player.fx[1].kind, 4);
    EXPECT_TRUE (player.kit.muted[3]) << "a kit pad's mute is not the player's";
}
} // namespace
