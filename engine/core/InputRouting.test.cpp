// The input routing's links: followers and own sources resolved against the
// device, EXTRA channels reading only while in use, and "inputs.json" written
// and read back, with damaged files leaving the defaults. Then the audio
// side, in 128-frame device blocks: monitoring that switches at gain 0, the
// clip lamps, the device reports, and the audio thread's rules.

#include "kobu/InputRouting.h"
#include "kobu/library/Json.h"
#include "kobu/library/TextFiles.h"

#include "AllocationCounter.h"
#include "FuzzText.h"
#include "SettingsFileTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using kobu::InputRouting;
using kobu::InputSource;

// The packing meterBlock() undoes with / 2 and & 1: first 3 gives 6 as mono and 7 as a pair.
int32_t word (int first, bool stereo) { return InputSource { first, stereo }.word(); }

// One routing is taken through a growing list of edits, so each step relies on the links and input
// count left by the steps before it.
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
    // 23 is the last strip and 24 the first EXTRA channel, the two sides of the inUse rule in
    // rebuild().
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
        // The first call ends channel 5's following, the later ones replace its own source. The
        // last case is turned into none before it is compared, finds the same link already there
        // and returns without a rebuild.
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
    // Already a follower, so this call returns early; the count of 1 below comes from the first
    // setFollows() alone.
    r->setFollows (5);
    EXPECT_EQ (told, 1);

    // The link is stored although nothing is read yet, which is why turning inUse on later needs
    // no second setSource().
    r->setSource (30, { 1, false });
    EXPECT_EQ (r->channels[30].source.load(), -1);
    r->channels[30].inUse = true;
    r->rebuild();
    EXPECT_EQ (r->channels[30].source.load(), word (1, false)) << "in use: it reads its input";

    // The default pair needs inputs 0 and 1, and channel 30 needs input 1, so a device with a
    // single input serves neither. The links themselves are kept for the larger device that
    // follows.
    r->setInputCount (1);
    EXPECT_EQ (r->channels[0].source.load(), -1) << "the default pair no longer fits";
    EXPECT_EQ (r->channels[30].source.load(), -1);
    r->setInputCount (2);
    EXPECT_EQ (r->channels[0].source.load(), word (0, true)) << "and routes again on a device that has it";
    EXPECT_EQ (r->channels[30].source.load(), word (1, false));

    // Valid channels run from 0 to 55, so -1 and 56 sit just outside on either side.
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
    // Setting the flag directly gives the state after a load whose file named no default, without
    // needing a file.
    loaded.loaded = true;
    loaded.setInputCount (2);
    EXPECT_EQ (loaded.defaultSource.first, -1) << "a routing read from its file keeps its default";
    EXPECT_EQ (loaded.channels[0].source.load(), -1);
}

TEST (InputRoutingLinks, MonitoringMeansAHeardInputWithASourceAndMuteAllEndsIt)
{
    struct Case
    {
        int channel;
        bool hear;
        int32_t source;
        bool monitored;
    };
    const Case cases[] = {
        { 3, true, word (0, false), true },   { 3, true, -1, false },  // heard, but nothing to hear
        { 3, false, word (0, false), false }, { 40, true, word (1, true), true }, // an extra channel counts
        { 55, true, word (6, false), true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.channel);
        InputRouting routing;
        routing.channels[(size_t) c.channel].hear = c.hear;
        routing.channels[(size_t) c.channel].source = c.source;
        // live is on in every case, including the one that expects false: anyMonitored() has to go
        // by hear alone, and clearHear() has to leave live as it was.
        routing.channels[(size_t) c.channel].live = true;
        EXPECT_EQ (routing.anyMonitored(), c.monitored);
        routing.clearHear();
        EXPECT_FALSE (routing.anyMonitored());
        EXPECT_TRUE (routing.channels[(size_t) c.channel].live.load()) << "the mixer's switch stays";
    }
}

class InputRoutingFile : public kobu::test::SettingsFileTest
{
protected:
    // The name has to be the one InputRouting asks settingsPath() for, otherwise the fixture and
    // the routing would look at different files.
    InputRoutingFile() : SettingsFileTest ("inputs.json") {}
};

TEST_F (InputRoutingFile, EveryChannelIsWrittenInKeyOrderAndReadsBack)
{
    auto r = std::make_unique<InputRouting>();
    EXPECT_EQ (r->settingsFile(), file().getFullPathName().toStdString());
    r->setInputCount (4);
    // The quotes in the name make the write and the read both handle escaping.
    r->deviceName = "Desk \"2\"";
    r->setSource (2, { 1, true });
    // An own source of none is not the same as following: it reads nothing even when there is a
    // default, and the file has to keep the two apart.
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
            // Testing i first keeps the look at the previous character inside the text when a line
            // feed comes first.
            EXPECT_TRUE (i > 0 && t[i - 1] == '\r') << "CR LF line ends";
        }
    const char* order[] = { "\"defaultFirst\"", "\"defaultStereo\"", "\"links\"", "\"player\"", "\"follows\"",
                            "\"first\"",        "\"stereo\"",        "\"gainDb\"", "\"live\"",   "\"channel\"",
                            "\"deviceName\"",   "\"deviceInputs\"" };
    size_t at = 0;
    for (const char* key : order)
    {
        // Each search starts where the last key was found, so a key out of order is missed. The
        // quotes belong to the pattern, which keeps "first" from matching inside "defaultFirst".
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
    // No input count has been set on this routing, so load() can resolve no source. The loop below
    // therefore compares links, gains and use, not sources.
    back->load();
    EXPECT_TRUE (back->loaded);
    EXPECT_EQ (back->defaultSource.word(), word (0, true));
    for (int i = 0; i < InputRouting::kChannels; ++i)
    {
        EXPECT_EQ (back->links[(size_t) i].follows, r->links[(size_t) i].follows) << i;
        EXPECT_EQ (back->links[(size_t) i].own.word(), r->links[(size_t) i].own.word()) << i;
        EXPECT_EQ (back->channels[(size_t) i].gainDb.load(), r->channels[(size_t) i].gainDb.load()) << i;
        EXPECT_EQ (back->channels[(size_t) i].inUse.load(), r->channels[(size_t) i].inUse.load()) << i;
        EXPECT_FALSE (back->channels[(size_t) i].live.load()) << i << ": live waits for its device";
    }
    EXPECT_EQ (back->savedDeviceName, "Desk \"2\"");
    EXPECT_EQ (back->savedInputCount, 4);

    // Sources resolve once the device reports its inputs; the live switch
    // stays for the device it was saved for.
    EXPECT_EQ (back->channels[2].source.load(), -1);
    // Resolves the sources but leaves the live switches waiting, since syncDevice() returns while
    // the device name is empty.
    back->setInputCount (4);
    EXPECT_EQ (back->channels[2].source.load(), word (1, true));
    EXPECT_EQ (back->channels[26].source.load(), word (3, false));
    // Now name and count both match what was saved. Channel 2 reads a pair, word 3, so its switch
    // may come back on.
    back->deviceName = "Desk \"2\"";
    back->syncDevice();
    for (int i = 0; i < InputRouting::kChannels; ++i)
        EXPECT_EQ (back->channels[(size_t) i].live.load(), r->channels[(size_t) i].live.load()) << i;
}

// First a file is saved with two switches on, then three routings read it and meet the same
// device, the same name with fewer inputs, and another name.
TEST_F (InputRoutingFile, LiveSwitchesComeBackOnlyOnTheirOwnDeviceAndASaveMeanwhileKeepsThem)
{
    {
        auto r = std::make_unique<InputRouting>();
        r->setInputCount (4);
        r->deviceName = "Desk";
        // Records Desk with 4 inputs as the device in force, so the switches set next belong to
        // it.
        r->syncDevice();
        r->setLive (1, true);
        r->setLive (30, true); // an EXTRA channel not in use: no source, stays off
        ASSERT_TRUE (r->save());
    }
    struct Case
    {
        const char* name;
        int inputs;
        bool live;
    };
    // The second case still has room for the default pair, so only the differing input count keeps
    // its switch off.
    for (const auto& c : { Case { "Desk", 4, true }, Case { "Desk", 2, false }, Case { "Laptop", 4, false } })
    {
        auto r = std::make_unique<InputRouting>();
        int told = 0;
        r->onChange = [&told] { ++told; };
        r->load();
        r->setInputCount (c.inputs);
        EXPECT_FALSE (r->channels[1].live.load()) << c.name << ": no device name yet";
        // Each pass overwrites the file while its switches wait. It has to hold the saved name and
        // count, not the empty name and current count, or the next pass would find no match.
        ASSERT_TRUE (r->save()) << "a save while the switches wait";
        r->deviceName = c.name;
        // Loading and the new input count have already called onChange through rebuild(); from
        // here only syncDevice() is counted.
        told = 0;
        r->syncDevice();
        EXPECT_EQ (r->channels[1].live.load(), c.live) << c.name << " " << c.inputs;
        EXPECT_FALSE (r->channels[30].live.load());
        EXPECT_EQ (told, c.live ? 1 : 0) << c.name;
    }
    // Reads the file after three saves made by waiting routings, two of them with switches that
    // never came back in their own routing.
    auto back = std::make_unique<InputRouting>();
    back->load();
    back->setInputCount (4);
    back->deviceName = "Desk";
    back->syncDevice();
    EXPECT_TRUE (back->channels[1].live.load()) << "saves made while waiting kept the switch";
}

// Channel 1 follows the default pair and 6 has a pair of its own, while 5 and 30 read single
// inputs. All four are saved as live, since setLive() does not ask about the source.
TEST_F (InputRoutingFile, ASavedLiveSwitchComesBackOnlyWhereTheSourceInForceIsAPair)
{
    {
        auto r = std::make_unique<InputRouting>();
        r->setInputCount (4);
        r->deviceName = "Desk";
        r->syncDevice();
        r->setSource (5, { 2, false });
        r->setSource (6, { 2, true });
        r->channels[30].inUse = true;
        r->setSource (30, { 1, false });
        for (int c : { 1, 5, 6, 30 })
            r->setLive (c, true);
        ASSERT_TRUE (r->save());
    }
    auto r = std::make_unique<InputRouting>();
    r->load();
    r->setInputCount (4);
    r->deviceName = "Desk";
    r->syncDevice();
    struct Case
    {
        int channel;
        bool live;
    };
    for (const auto& c : { Case { 1, true }, Case { 6, true }, Case { 5, false }, Case { 30, false } })
        EXPECT_EQ (r->channels[(size_t) c.channel].live.load(), c.live) << c.channel;
}

TEST_F (InputRoutingFile, LoadingSkipsBadChannelsAndClampsWhatItReads)
{
    // Four entries name no usable channel: 56, -1, a missing number and one too large for an int.
    // The trailing 5 and null are not objects and so name none either. Only players 7 and 8 are
    // taken, each with some values of the wrong type or out of range.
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
    // Channel 8 has a source in its entry, but "no" is not a boolean, so follows falls back to
    // true and does not count here.
    EXPECT_EQ (own, 1) << "only channel 7 has a source of its own";
    EXPECT_FALSE (r.links[7].follows);
    // -9 is clamped to -1, which means none, and the stereo flag beside it is dropped.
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

    // Cut off in the middle of the list, so it cannot be parsed. The load below moves it aside
    // with its bytes unchanged and leaves no inputs.json behind.
    const std::string bytes = "{\"links\": [{\"player\": 1},";
    write (bytes);
    r.load();
    EXPECT_FALSE (r.loaded);
    EXPECT_FALSE (file().exists());
    EXPECT_EQ (kobu::library::readWholeFile (kept().getFullPathName().toStdString(), 1 << 20), bytes);

    ASSERT_TRUE (r.save());
    const auto saved = text();
    // A directory in the place of the temporary file makes the next save fail before it can
    // replace the good file.
    ASSERT_TRUE (folder.getChildFile (".inputs.json.tmp").createDirectory());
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
        // Some of these do not fit 8 inputs: channel 15 gets first 7 as a pair. Such links are
        // saved all the same, so the sample text holds them too.
        sample.setSource (i, { i % 8, i % 2 == 1 });
        sample.setGainDb (i, (float) (i % 48) - 24.0f);
        sample.channels[(size_t) i].inUse = i % 4 == 0;
    }
    ASSERT_TRUE (sample.save());
    const auto valid = text();

    const std::string alphabet = "{}[]\":,0123456789.-e playerfollowsfirststereogainDbchannellinks\\truefalse\r\n";
    // The assertions return from the lambda when they fail, which is why it yields no value.
    // Whatever the text, the routing must end up with sources and gains in range, be it from
    // values read or from defaults.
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
            // A source is either none or one that fits the 8 inputs set above, whatever the link
            // behind it says.
            ASSERT_TRUE (w == -1 || r->fits (InputSource::fromWord (w)));
        }
        // A rejected text leaves a kept copy; removing it lets every text start from the same
        // folder.
        kept().deleteFile();
    };
    kobu::test::forEachFuzzedText (valid, alphabet, 7717, check, 200, 97);
    // Nesting this deep could exhaust the stack of a reader that recurses without a limit.
    check (std::string (50000, '[') + std::string (50000, ']'));
    check ("{\"links\": [" + std::string (300, '{') + "]}");
}

// Four device inputs of constant level, 0.1 to 0.4, so each input can be told by its peak. With
// four inputs the untouched strips follow the default pair, inputs 0 and 1.
class InputRoutingBlocks : public ::testing::Test
{
protected:
    static constexpr int kFrames = 128;

    InputRoutingBlocks()
    {
        for (int c = 0; c < 4; ++c)
            buffers.emplace_back ((size_t) kFrames, 0.1f * (float) (c + 1));
        for (auto& b : buffers)
            pointers.push_back (b.data());
        r->setInputCount (4);
    }
    bool block() { return r->meterBlock (pointers.data(), (int) pointers.size(), kFrames, strips, extras); }
    // Fills in place, so the pointers taken in the constructor stay valid.
    void level (int input, float value) { std::fill (buffers[(size_t) input].begin(), buffers[(size_t) input].end(), value); }

    std::unique_ptr<InputRouting> r = std::make_unique<InputRouting>();
    std::vector<std::vector<float>> buffers;
    std::vector<const float*> pointers;
    // 24 strips and 32 extras together cover the 56 channels, as meterBlock() indexes them.
    kobu::InputFeed strips[24] {};
    kobu::InputFeed extras[32] {};
};

TEST_F (InputRoutingBlocks, MonitoringStartsStopsAndChangesSourceAtGainZero)
{
    r->setSource (3, { 2, false });
    r->setGainDb (3, 6.0f);
    const float gain = r->channels[3].gain.load();
    EXPECT_FALSE (block()) << "nothing monitored: no feed";

    r->channels[3].hear = true;
    ASSERT_TRUE (block());
    EXPECT_EQ (strips[3].left, pointers[2]);
    EXPECT_EQ (strips[3].gain, 0.0f) << "the first block of a new feed is silent";
    block();
    EXPECT_EQ (strips[3].gain, gain);

    r->channels[3].hear = false;
    // Two blocks of 128 make up the full silent run. The feed is still handed out during it, at
    // gain 0, and is gone in the block after.
    for (int b = 0; b < 2; ++b) // 256 frames
    {
        block();
        EXPECT_EQ (strips[3].left, pointers[2]) << b;
        EXPECT_EQ (strips[3].gain, 0.0f) << b;
    }
    EXPECT_FALSE (block());
    EXPECT_EQ (strips[3].left, nullptr) << "stopped after 256 silent frames";

    r->setLive (3, true);
    // The first block starts the new feed silently and the second brings it to its gain.
    block();
    block();
    ASSERT_EQ (strips[3].gain, gain);
    r->setSource (3, { 1, false }); // glued to another input while heard
    for (int b = 0; b < 2; ++b)
    {
        block();
        EXPECT_EQ (strips[3].left, pointers[2]) << b << ": the old input, silent";
        EXPECT_EQ (strips[3].gain, 0.0f) << b;
    }
    // The third block after the change plays the new input at full gain straight away; the two
    // silent blocks on the old input have done the fading.
    block();
    EXPECT_EQ (strips[3].left, pointers[1]);
    EXPECT_EQ (strips[3].gain, gain);

    const float meter = r->channels[3].meter.load();
    // No buffers at all: the meter goes on fading and the feeds are emptied, but the routing
    // itself is untouched.
    EXPECT_FALSE (r->meterBlock (nullptr, 0, kFrames, strips, extras));
    EXPECT_FLOAT_EQ (r->channels[3].meter.load(), meter * 0.92f);
    EXPECT_EQ (strips[3].left, nullptr);
    block();
    EXPECT_EQ (strips[3].left, pointers[1]);
    EXPECT_EQ (strips[3].gain, 0.0f) << "a block without buffers reset the monitor: it starts again";
}

// Neither hear nor live is on here: the lamps follow the routed input whether or not it is
// monitored.
TEST_F (InputRoutingBlocks, ClipLampsLatchUntilCleared)
{
    r->setSource (5, { 0, false });
    struct Case
    {
        float level, gainDb;
        bool clipIn, clipOut;
    };
    // The first two rows close in on the clip level from both sides. The last one is over before
    // gain and under after it, about 0.98855 x 0.501 = 0.495.
    const Case cases[] = {
        { 0.98855f, 0.0f, true, true },
        { 0.988f, 0.0f, false, false },
        { 0.5f, 6.0f, false, true },   // 0.5 x 1.995 is over
        { 0.5f, 5.0f, false, false },  // 0.5 x 1.778 is not
        { 0.98855f, -6.0f, true, false },
    };
    for (const auto& c : cases)
    {
        r->clearClip (5);
        r->setGainDb (5, c.gainDb);
        level (0, c.level);
        block();
        level (0, 0.01f);
        block(); // a quiet block after: the lamps stay
        EXPECT_EQ (r->channels[5].clipIn.load(), c.clipIn) << c.level << " " << c.gainDb;
        EXPECT_EQ (r->channels[5].clipOut.load(), c.clipOut) << c.level << " " << c.gainDb;
    }
    r->clearClip (5);
    EXPECT_FALSE (r->channels[5].clipIn.load() || r->channels[5].clipOut.load());
    r->clearClip (-1);
    r->clearClip (56); // outside: ignored

    // 30 dB is held at 24, and 10^(24 / 20) is about 15.8489.
    r->setGainDb (5, 30.0f);
    EXPECT_FLOAT_EQ (r->channels[5].gainDb.load(), 24.0f);
    EXPECT_NEAR (r->channels[5].gain.load(), 15.8489f, 0.001f);
}

TEST_F (InputRoutingBlocks, EachDeviceChannelIsReadOnceAndOnlyWhenRouted)
{
    // Every strip follows the default pair 1+2: two reads a block, whatever
    // the number of inputs that use them; inputs 3 and 4 are not read.
    uint32_t before = r->channelReads.load();
    block();
    EXPECT_EQ (r->channelReads.load() - before, 2u);

    pointers[1] = pointers[0]; // a pair whose two channels share one buffer
    before = r->channelReads.load();
    // Input 1 now takes the peak of input 0, so only one buffer is read. The meter went to 0.2 in
    // the first block and fades to 0.184, still above the new peak of 0.1.
    block();
    EXPECT_EQ (r->channelReads.load() - before, 1u);
    EXPECT_FLOAT_EQ (r->channels[0].meter.load(), 0.2f * 0.92f) << "the pair reads as its one buffer, below the decaying meter";

    r->setSource (7, { 3, false });
    before = r->channelReads.load();
    // Input 3 adds a read to the one shared by inputs 0 and 1, while input 2 stays unread because
    // nothing is routed to it.
    block();
    EXPECT_EQ (r->channelReads.load() - before, 2u);
    EXPECT_FLOAT_EQ (r->channels[7].meter.load(), 0.4f);
}

TEST_F (InputRoutingBlocks, AChangedInputCountClearsHearAndChecksLiveAChangedNameOnlyChecks)
{
    r->deviceName = "Desk";
    // Without this call no device has been recorded, and the changes below would have nothing to
    // differ from.
    r->syncDevice();
    r->setLive (2, true);
    r->channels[4].hear = true;

    r->deviceName = "Desk";
    r->syncDevice(); // the same device again
    EXPECT_TRUE (r->channels[2].live.load());

    // setInputCount() calls syncDevice() itself: the name is the same but 4 has become 2, so the
    // live switches go off.
    r->setInputCount (2);
    EXPECT_FALSE (r->channels[4].hear.load()) << "a new input count stops monitoring";
    EXPECT_FALSE (r->channels[2].live.load()) << "and drops the live switches of the old device";

    r->setLive (2, true);
    r->channels[4].hear = true;
    r->deviceName = "Other";
    r->syncDevice();
    EXPECT_TRUE (r->channels[4].hear.load()) << "a new name alone keeps monitoring";
    EXPECT_FALSE (r->channels[2].live.load());

    // syncDevice() returns early at 0 inputs and does not record them. The second call below
    // changes nothing, as the count is already 0.
    r->setInputCount (0);
    r->setLive (2, true);
    r->setInputCount (0);
    EXPECT_TRUE (r->channels[2].live.load()) << "no inputs: nothing to compare with";
}

TEST_F (InputRoutingBlocks, TheFirstDeviceSeenClearsNoLiveSwitchOnlyTheNextOneDoes)
{
    // With no last device recorded, the first sync only notes Desk and 4 inputs. The switch is
    // judged against them from then on.
    r->setLive (2, true); // before any device has a name
    r->deviceName = "Desk";
    r->syncDevice();
    EXPECT_TRUE (r->channels[2].live.load()) << "no device was seen before this one";
    r->deviceName = "Other";
    r->syncDevice();
    EXPECT_FALSE (r->channels[2].live.load());
}

// The audio thread fades a meter by reading and writing it; a reset the
// message thread stores in between is overwritten with the old level. The
// next block carries out the reset itself.
TEST_F (InputRoutingBlocks, AMeterResetOverwrittenByTheAudioThreadIsDoneAtItsNextBlock)
{
    r->channels[2].hear = true;
    level (0, 0.4f);
    block();
    ASSERT_FLOAT_EQ (r->channels[2].meter.load(), 0.4f);
    // Stores 0 in every meter and raises the reset count, which no block has seen yet.
    r->setInputCount (2);
    EXPECT_EQ (r->channels[2].meter.load(), 0.0f);
    r->channels[2].meter = 0.4f; // the audio thread's write of what it read before the reset
    // Both inputs of the pair are silent, so a reading above 0 could only be the old level, faded
    // to 0.368.
    level (0, 0.0f);
    level (1, 0.0f);
    block();
    EXPECT_EQ (r->channels[2].meter.load(), 0.0f);
    level (0, 0.3f);
    // The count has been seen by now, so this block clears nothing and the meter takes the new
    // level.
    block();
    EXPECT_FLOAT_EQ (r->channels[2].meter.load(), 0.3f) << "one reset, done once";
}

TEST_F (InputRoutingBlocks, TheAudioThreadAllocatesNothingAndSurvivesEditsWhileItRuns)
{
    for (int c = 0; c < InputRouting::kChannels; ++c)
    {
        r->channels[(size_t) c].inUse = true;
        // The mix takes in mono inputs, pairs, and pairs beyond the device such as channel 3 with
        // first 3, which resolve to none.
        r->setSource (c, { c % 4, c % 3 == 0 });
        r->channels[(size_t) c].hear = true;
    }
    {
        // Counting starts after the setup, so only the blocks are measured: silent starts,
        // sounding feeds, and then the path without buffers.
        kobu::test::ScopedAllocationCounter allocations;
        for (int b = 0; b < 8; ++b)
            block();
        r->meterBlock (nullptr, 0, kFrames, strips, extras);
        EXPECT_EQ (allocations.count(), 0u);
    }

    std::atomic<bool> done { false };
    std::atomic<int> bad { 0 };
    std::thread audio ([&] {
        // The thread fills feeds of its own, so the arrays of the fixture are not shared between
        // threads.
        kobu::InputFeed s[24] {}, e[32] {};
        while (! done.load())
        {
            r->meterBlock (pointers.data(), (int) pointers.size(), kFrames, s, e);
            for (const auto* f : { s + 0, s + 23, e + 0, e + 31 })
            {
                // A feed is either empty or points at one of the four buffers. pointers is not
                // changed while the thread runs, so searching it here is no race.
                const bool known = f->left == nullptr
                                   || std::find (pointers.begin(), pointers.end(), f->left) != pointers.end();
                // 24 dB is a factor of about 15.85, so a gain above 16 cannot come from
                // setGainDb(). Failures are counted and checked once the thread has ended.
                if (! known || ! std::isfinite (f->gain) || f->gain > 16.0f)
                    bad.fetch_add (1);
            }
        }
    });
    for (int i = 0; i < 2000; ++i)
    {
        const int c = i % InputRouting::kChannels;
        // First runs up to 4, one past the last input, so sources also vanish and return while
        // blocks are being played.
        r->setSource (c, { i % 5, i % 2 == 0 });
        r->setGainDb (c, (float) (i % 49) - 24.0f);
        r->setLive (c, i % 3 == 0);
        r->channels[(size_t) c].hear = i % 4 == 0;
        r->clearClip (c);
        // The count changes at 0, 500, 1000 and 1500, going 2, 4, 2, 4. Each real change resets
        // the meters and rebuilds all sources under the running thread, which goes on passing four
        // buffers.
        if (i % 500 == 0)
            r->setInputCount (i % 1000 == 0 ? 2 : 4);
    }
    done = true;
    audio.join();
    EXPECT_EQ (bad.load(), 0);
}
} // namespace
