// The input routing's links: followers and own sources resolved against the
// device, EXTRA channels reading only while in use, and "inputs.json" written
// and read back, with damaged files leaving the defaults.

#include "kobu/InputRouting.h"
#include "kobu/library/Json.h"
#include "kobu/library/TextFiles.h"

#include "FuzzText.h"
#include "SettingsFileTest.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using kobu::InputRouting;
using kobu::InputSource;

int32_t word (int first, bool stereo) { return InputSource { first, stereo }.word(); }

TEST (InputRoutingLinks, FollowersTakeTheDefaultAndSourcesTheDeviceCannotGiveResolveToNone)
{
    auto r = std::make_unique<InputRouting>();
    int told = 0;
    r->onChange = [&told] { ++told; };
    r->setInputCount (4);
    EXPECT_EQ (told, 1) << "a new input count rebuilds";
    EXPECT_EQ (r->defaultSource.first, 0) << "never loaded: the first device gives the default";
    EXPECT_TRUE (r->defaultSource.stereo);
    EXPECT_EQ (r->channels[0].source.load(), word (0, true));
    EXPECT_EQ (r->channels[23].source.load(), word (0, true));
    EXPECT_EQ (r->channels[24].source.load(), -1) << "an EXTRA channel not in use reads nothing";

    struct Case
    {
        InputSource own;
        int32_t resolved;
    };
    const Case cases[] = {
        { { 3, false }, word (3, false) }, // the last input
        { { 2, true }, word (2, true) },   // the last pair
        { { 3, true }, -1 },               // a pair beyond the device
        { { 4, false }, -1 },              // an input beyond the device
        { { 70, false }, -1 },             // beyond any device
        { { -1, false }, -1 },             // none
        { { -5, true }, -1 },              // none, however written
    };
    for (const auto& c : cases)
    {
        r->setSource (5, c.own);
        EXPECT_EQ (r->channels[5].source.load(), c.resolved) << c.own.first << " " << c.own.stereo;
        EXPECT_FALSE (r->links[5].follows);
    }
    EXPECT_EQ (r->links[5].own.first, -1) << "a negative first is kept as none";
    EXPECT_FALSE (r->links[5].own.stereo);

    told = 0;
    r->setSource (5, { -1, false });
    EXPECT_EQ (told, 0) << "the same link again does not rebuild";
    r->setFollows (5);
    EXPECT_EQ (r->channels[5].source.load(), word (0, true));
    r->setFollows (5);
    EXPECT_EQ (told, 1);

    r->setSource (30, { 1, false });
    EXPECT_EQ (r->channels[30].source.load(), -1);
    r->channels[30].inUse = true;
    r->rebuild();
    EXPECT_EQ (r->channels[30].source.load(), word (1, false)) << "in use: it reads its input";

    r->setInputCount (1);
    EXPECT_EQ (r->channels[0].source.load(), -1) << "the default pair no longer fits";
    EXPECT_EQ (r->channels[30].source.load(), -1);
    r->setInputCount (2);
    EXPECT_EQ (r->channels[0].source.load(), word (0, true)) << "and routes again on a device that has it";
    EXPECT_EQ (r->channels[30].source.load(), word (1, false));

    r->setSource (-1, { 0, false });
    r->setSource (56, { 0, false }); // outside: ignored
    r->setFollows (56);
}

TEST (InputRoutingLinks, OneInputGivesAMonoDefaultAndALoadedRoutingKeepsItsOwn)
{
    InputRouting mono;
    mono.setInputCount (1);
    EXPECT_EQ (mono.defaultSource.first, 0);
    EXPECT_FALSE (mono.defaultSource.stereo);

    InputRouting loaded;
    loaded.loaded = true;
    loaded.setInputCount (2);
    EXPECT_EQ (loaded.defaultSource.first, -1) << "a routing read from its file keeps its default";
    EXPECT_EQ (loaded.channels[0].source.load(), -1);
}

class InputRoutingFile : public kobu::test::SettingsFileTest
{
protected:
    InputRoutingFile() : SettingsFileTest ("inputs.json") {}
};

TEST_F (InputRoutingFile, EveryChannelIsWrittenInKeyOrderAndReadsBack)
{
    auto r = std::make_unique<InputRouting>();
    EXPECT_EQ (r->settingsFile(), file().getFullPathName().toStdString());
    r->setInputCount (4);
    r->deviceName = "Desk \"2\"";
    r->setSource (2, { 1, true });
    r->setSource (3, {});
    r->setGainDb (2, -7.5f);
    r->setLive (2, true);
    r->channels[26].inUse = true;
    r->setSource (26, { 3, false });
    ASSERT_TRUE (r->save());

    const auto t = text();
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i] == '\n')
        {
            EXPECT_TRUE (i > 0 && t[i - 1] == '\r') << "CR LF line ends";
        }
    const char* order[] = { "\"defaultFirst\"", "\"defaultStereo\"", "\"links\"", "\"player\"", "\"follows\"",
                            "\"first\"",        "\"stereo\"",        "\"gainDb\"", "\"live\"",   "\"channel\"",
                            "\"deviceName\"",   "\"deviceInputs\"" };
    size_t at = 0;
    for (const char* key : order)
    {
        const auto next = t.find (key, at);
        ASSERT_NE (next, std::string::npos) << key;
        at = next;
    }
    const auto root = kobu::json::parse (t);
    ASSERT_TRUE (root);
    ASSERT_EQ (root->member ("links").size(), 56u) << "every channel";
    EXPECT_EQ (root->member ("links").item (26).member ("player").intOr (-1), 26);
    EXPECT_EQ (root->member ("deviceInputs").intOr (-1), 4);

    auto back = std::make_unique<InputRouting>();
    back->load();
    EXPECT_TRUE (back->loaded);
    EXPECT_EQ (back->defaultSource.word(), word (0, true));
    for (int i = 0; i < InputRouting::kChannels; ++i)
    {
        EXPECT_EQ (back->links[(size_t) i].follows, r->links[(size_t) i].follows) << i;
        EXPECT_EQ (back->links[(size_t) i].own.word(), r->links[(size_t) i].own.word()) << i;
        EXPECT_EQ (back->channels[(size_t) i].gainDb.load(), r->channels[(size_t) i].gainDb.load()) << i;
        EXPECT_EQ (back->channels[(size_t) i].inUse.load(), r->channels[(size_t) i].inUse.load()) << i;
        EXPECT_EQ (back->channels[(size_t) i].live.load(), r->channels[(size_t) i].live.load()) << i;
    }
    EXPECT_EQ (back->savedDeviceName, "Desk \"2\"");
    EXPECT_EQ (back->savedInputCount, 4);

    // Sources resolve once the device reports its inputs; the live switch
    // stays for the device it was saved for.
    EXPECT_EQ (back->channels[2].source.load(), -1);
    back->setInputCount (4);
    EXPECT_EQ (back->channels[2].source.load(), word (1, true));
    EXPECT_EQ (back->channels[26].source.load(), word (3, false));
    back->deviceName = "Desk \"2\"";
    back->syncDevice();
    EXPECT_TRUE (back->channels[2].live.load());
}

TEST_F (InputRoutingFile, LoadingSkipsBadChannelsAndClampsWhatItReads)
{
    write ("{\"defaultFirst\": 99, \"defaultStereo\": 1, \"links\": ["
           "{\"player\": 56, \"follows\": false, \"first\": 1}, {\"player\": -1, \"follows\": false},"
           "{\"follows\": false}, {\"player\": 1e12, \"follows\": false},"
           "{\"player\": 7, \"follows\": false, \"first\": -9, \"stereo\": true, \"gainDb\": 80},"
           "{\"player\": 8, \"follows\": \"no\", \"first\": 2, \"gainDb\": \"loud\", \"channel\": true}, 5, null]}");
    InputRouting r;
    r.load();
    EXPECT_TRUE (r.loaded);
    EXPECT_EQ (r.defaultSource.first, 63) << "clamped to the inputs there can be";
    EXPECT_FALSE (r.defaultSource.stereo) << "only a true boolean counts";
    int own = 0;
    for (const auto& link : r.links)
        own += link.follows ? 0 : 1;
    EXPECT_EQ (own, 1) << "only channel 7 has a source of its own";
    EXPECT_FALSE (r.links[7].follows);
    EXPECT_EQ (r.links[7].own.first, -1);
    EXPECT_FALSE (r.links[7].own.stereo) << "none is never a pair";
    EXPECT_FLOAT_EQ (r.channels[7].gainDb.load(), 24.0f);
    EXPECT_TRUE (r.links[8].follows);
    EXPECT_FLOAT_EQ (r.channels[8].gainDb.load(), 0.0f);
    EXPECT_TRUE (r.channels[8].inUse.load());
}

TEST_F (InputRoutingFile, AMissingOrUnreadableFileLeavesTheDefaultsAndAFailedWriteTouchesNothing)
{
    InputRouting r;
    r.load();
    EXPECT_FALSE (r.loaded);

    const std::string bytes = "{\"links\": [{\"player\": 1},";
    write (bytes);
    r.load();
    EXPECT_FALSE (r.loaded);
    EXPECT_FALSE (file().exists());
    EXPECT_EQ (kobu::library::readWholeFile (kept().getFullPathName().toStdString(), 1 << 20), bytes);

    ASSERT_TRUE (r.save());
    const auto saved = text();
    ASSERT_TRUE (folder.getChildFile ("inputs.json.tmp").createDirectory());
    r.setGainDb (1, 3.0f);
    EXPECT_FALSE (r.save());
    EXPECT_EQ (text(), saved);
}

TEST_F (InputRoutingFile, AnyTextReadsIntoARoutingInRange)
{
    InputRouting sample;
    sample.setInputCount (8);
    for (int i = 0; i < InputRouting::kChannels; i += 3)
    {
        sample.setSource (i, { i % 8, i % 2 == 1 });
        sample.setGainDb (i, (float) (i % 48) - 24.0f);
        sample.channels[(size_t) i].inUse = i % 4 == 0;
    }
    ASSERT_TRUE (sample.save());
    const auto valid = text();

    const std::string alphabet = "{}[]\":,0123456789.-e playerfollowsfirststereogainDbchannellinks\\truefalse\r\n";
    auto check = [&] (const std::string& bytes) {
        write (bytes);
        auto r = std::make_unique<InputRouting>();
        r->load();
        r->setInputCount (8);
        ASSERT_TRUE (r->defaultSource.first >= -1 && r->defaultSource.first < 64);
        for (int i = 0; i < InputRouting::kChannels; ++i)
        {
            const auto& link = r->links[(size_t) i];
            ASSERT_TRUE (link.own.first >= -1 && link.own.first < 64);
            const float db = r->channels[(size_t) i].gainDb.load();
            ASSERT_TRUE (db >= -24.0f && db <= 24.0f);
            const int32_t w = r->channels[(size_t) i].source.load();
            ASSERT_TRUE (w == -1 || r->fits (InputSource::fromWord (w)));
        }
        kept().deleteFile();
    };
    kobu::test::forEachFuzzedText (valid, alphabet, 7717, check, 200, 97);
    check (std::string (50000, '[') + std::string (50000, ']'));
    check ("{\"links\": [" + std::string (300, '{') + "]}");
}
} // namespace
