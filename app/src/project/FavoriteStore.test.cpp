#include "FavoriteStore.h"

#include "ProjectTesting.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
using kobu::FavoriteStore;
using kobu::projectfile::test::keysOf;
using kobu::projectfile::test::parsed;
using kobu::ui::wholeplayer::Preset;

class FavoriteFolder : public ::testing::Test
{
protected:
    const juce::File root = juce::File::createTempFile ("kobu-favorites");
    const juce::File folder = root.getChildFile ("favorites");

    void TearDown () override { root.deleteRecursively (); }

    static Preset favourite (const char* name)
    {
        Preset p;
        p.name = name;
        p.player.samplePath = "/loops/lead.wav";
        p.player.volume = 0.5f;
        p.player.mute = p.player.solo = true;
        p.player.notes = { { 0, 1, 7, 0.75f } };
        p.card.name = "crate";
        p.card.crate = { { "/a.wav", 0, false }, { "/b.wav", -3, true } };
        p.card.pick = 1;
        p.card.padCrates[7] = { { "/hat.wav", 2, false } };
        p.card.padPick[7] = 4;
        p.card.modeBeforeKit = 2;
        return p;
    }

    static bool readsAs (const std::string& text, Preset& into, juce::String& error)
    {
        return FavoriteStore::readPreset (
            juce::String::fromUTF8 (text.data (), (int)text.size ()), into, error);
    }
};

TEST_F (FavoriteFolder, SavedUnderTheCleanNameAndReadBackWhole)
{
    FavoriteStore store (folder);
    EXPECT_TRUE (store.names.isEmpty ()) << "no folder yet";
    juce::String error;
    EXPECT_FALSE (store.save (favourite ("???"), error));
    EXPECT_EQ (error, "a favourite needs a name");
    EXPECT_FALSE (folder.exists ());

    ASSERT_TRUE (store.save (favourite ("Lead / Pad 1"), error));
    const auto file = folder.getChildFile ("LEAD PAD 1.kobuplayer");
    ASSERT_TRUE (file.existsAsFile ());
    EXPECT_EQ (store.names, juce::StringArray ("LEAD PAD 1"));
    const auto text = file.loadFileAsString ();
    EXPECT_FALSE (text.containsChar ('\r'));
    const auto json = parsed (text.toStdString ());
    EXPECT_EQ (keysOf (json), (std::vector<std::string> { "kind", "version", "name", "player", "card" }));
    EXPECT_EQ (json["name"].toString (), "LEAD PAD 1");
    EXPECT_FALSE (json["player"].getDynamicObject ()->hasProperty ("mute"));
    EXPECT_FALSE (json["player"].getDynamicObject ()->hasProperty ("solo"));
    EXPECT_EQ (keysOf (json["card"]["crate"][0]), (std::vector<std::string> { "path" }));
    EXPECT_EQ (keysOf (json["card"]["crate"][1]), (std::vector<std::string> { "path", "transpose", "wild" }));
    EXPECT_EQ (json["card"]["padCrates"].size (), 8);
    EXPECT_FALSE (json["card"].getDynamicObject ()->hasProperty ("child"));

    const auto back = store.load ("lead pad 1", &error);
    ASSERT_TRUE (back.has_value ());
    EXPECT_EQ (back->name, "LEAD PAD 1");
    EXPECT_EQ (back->player.samplePath, "/loops/lead.wav");
    EXPECT_EQ (back->player.volume, 0.5f);
    EXPECT_FALSE (back->player.mute || back->player.solo);
    EXPECT_EQ (back->player.notes.size (), 1u);
    EXPECT_EQ (back->card.crate.size (), 2u);
    EXPECT_EQ (back->card.crate[1].transpose, -3);
    EXPECT_TRUE (back->card.crate[1].wild);
    EXPECT_EQ (back->card.pick, 1);
    EXPECT_EQ (back->card.padCrates[7][0].path, "/hat.wav");
    EXPECT_EQ (back->card.padPick[7], 4);
    EXPECT_EQ (back->card.modeBeforeKit, 2);

    EXPECT_TRUE (store.remove ("Lead / Pad 1"));
    EXPECT_TRUE (store.names.isEmpty ());
    EXPECT_FALSE (store.load ("LEAD PAD 1", &error));
    EXPECT_EQ (error, "no favourite called LEAD PAD 1");
}

TEST_F (FavoriteFolder, AFileRenamedByHandLoadsUnderItsNewName)
{
    FavoriteStore store (folder);
    juce::String error;
    ASSERT_TRUE (store.save (favourite ("LEAD"), error));
    ASSERT_TRUE (
        folder.getChildFile ("LEAD.kobuplayer").moveFileTo (folder.getChildFile ("BASS.kobuplayer")));
    store.list ();
    EXPECT_EQ (store.names, juce::StringArray ("BASS"));
    const auto bass = store.load ("BASS", nullptr);
    ASSERT_TRUE (bass.has_value ());
    EXPECT_EQ (bass->name, "BASS");

    FavoriteStore none (root.getChildFile ("missing"));
    EXPECT_FALSE (none.load ("Anything", &error));
    EXPECT_EQ (error, "no favourite called ANYTHING");
    ASSERT_TRUE (folder.getChildFile ("JUNK.kobuplayer").replaceWithText ("{"));
    EXPECT_FALSE (store.load ("junk", &error));
    EXPECT_EQ (error, "not an Kobu Studio favourite");
}

TEST_F (FavoriteFolder, ReaderRules)
{
    const auto player = std::string (R"("player": {"volume": 0.25, "mute": true, "solo": true})");
    const struct
    {
        std::string text;
        const char* error;
    } refused[] {
        { R"({"kind": "KOBU-PLAYER", )" + player + "}", "not an Kobu Studio favourite" },
        { "kobu-player", "not an Kobu Studio favourite" },
        { "[]", "not an Kobu Studio favourite" },
        { R"({"kind": "kobu-player", "version": 2, )" + player + "}",
            "this favourite was saved by a newer Kobu Studio" },
        { R"({"kind": "kobu-player", "player": []})", "the favourite holds no player" },
    };
    for (const auto& c : refused)
    {
        Preset p = favourite ("KEPT");
        juce::String error;
        EXPECT_FALSE (readsAs (c.text, p, error)) << c.text;
        EXPECT_EQ (error, c.error) << c.text;
        EXPECT_EQ (p.name, "KEPT");
    }

    Preset p;
    juce::String error;
    ASSERT_TRUE (readsAs (R"({"kind": "kobu-player", "version": 1, "name": "X", )" + player + "}", p, error));
    EXPECT_EQ (p.player.volume, 0.25f);
    EXPECT_FALSE (p.player.mute || p.player.solo);
    EXPECT_TRUE (p.card.crate.empty ()) << "no card: the default card";
    EXPECT_EQ (p.card.modeBeforeSynth, 0);

    std::string pads;
    for (int i = 0; i < 10; ++i)
        pads += (i ? "," : "") + std::string (R"([{"path": "p)") + std::to_string (i) + R"("}])";
    ASSERT_TRUE (
        readsAs (R"({"kind": "kobu-player", )" + player + R"(, "card": {"pick": -3, "modeBeforeKit": 7,
        "modeBeforeSynth": 4, "padCrates": [)"
                + pads + R"(], "padPick": [-1, 2], "crate": [5, {"path": "c", "wild": true}]}})",
            p, error));
    EXPECT_EQ (p.card.pick, 0);
    EXPECT_EQ (p.card.modeBeforeKit, 0);
    EXPECT_EQ (p.card.modeBeforeSynth, 4);
    EXPECT_EQ (p.card.padCrates[0][0].path, "p0");
    EXPECT_EQ (p.card.padCrates[7][0].path, "p7");
    EXPECT_EQ (p.card.padPick[0], 0);
    EXPECT_EQ (p.card.padPick[1], 2);
    ASSERT_EQ (p.card.crate.size (), 2u) << "an entry that is not an object is a default entry";
    EXPECT_TRUE (p.card.crate[0].path.empty ());
    EXPECT_TRUE (p.card.crate[1].wild);
}

TEST_F (FavoriteFolder, ChangedKeysNameWhatDiffersBesideMuteAndSolo)
{
    kobu::SessionData::Player a, b;
    EXPECT_TRUE (FavoriteStore::changedKeys (a, b).isEmpty ());
    b.mute = b.solo = true;
    EXPECT_TRUE (FavoriteStore::changedKeys (a, b).isEmpty ());
    b.fill = { { 0, 0.5, 3, 1.0f } };
    EXPECT_EQ (FavoriteStore::changedKeys (a, b), juce::StringArray ("fill"));
    b.volume = 0.1f;
    EXPECT_EQ (FavoriteStore::changedKeys (a, b), juce::StringArray ("volume", "fill"));
}

TEST_F (FavoriteFolder, RandomAndTruncatedFilesNeverBreakTheReader)
{
    std::mt19937 rng (3940);
    const auto good = FavoriteStore::writePreset (favourite ("GOOD")).toStdString ();
    for (int round = 0; round < 400; ++round)
    {
        std::string text;
        if (round % 4 == 0)
            for (int k = (int)(rng () % 2000); k > 0; --k)
                text += (char)(rng () % 256);
        else if (round % 4 == 3)
        {
            const auto depth = (size_t)(rng () % 100);
            text = R"({"kind": "kobu-player", "player": {}, "card": {"crate": )" + std::string (depth, '[')
                + std::string (depth, ']') + "}}";
        }
        else
        {
            text = good.substr (0, (size_t)rng () % (good.size () + 1));
            if (round % 4 == 2 && !text.empty ())
                for (int k = 0; k < 8; ++k)
                    text[(size_t)rng () % text.size ()] = "[]{}\",:-019eE"[rng () % 13];
        }
        Preset p;
        juce::String error;
        if (FavoriteStore::readPreset (juce::String::fromUTF8 (text.data (), (int)text.size ()), p, error))
        {
            ASSERT_TRUE (p.card.pick >= 0 && p.card.modeBeforeKit >= 0 && p.card.modeBeforeKit <= 4);
            ASSERT_FALSE (p.player.mute || p.player.solo);
        }
        else
            ASSERT_FALSE (error.isEmpty ());
    }
}
} // namespace
