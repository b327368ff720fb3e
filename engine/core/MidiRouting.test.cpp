/*
 * Checks the routing table in memory, its lamps under two threads, and its settings file. The
 * in-memory tests change links, default and open devices and read the packed words back, so they
 * pin both the names kept and the routes resolved from them. The file tests run on a fixture that
 * supplies the file's text, its path and the place an unreadable file is kept, and they compare
 * what a table loads with what was saved or written by hand.
 */
#include "kobu/Diagnostics.h"
#include "kobu/InputRouting.h"
#include "kobu/library/Json.h"
#include "kobu/library/TextFiles.h"

#include "FuzzText.h"
#include "SettingsFileTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>


namespace
{
using kobu::MidiRouting;

TEST (MidiRouting, LinksFollowTheDefaultDeviceAndResolveOnceTheirDeviceIsOpen)
{
    MidiRouting r;
    int changes = 0;
    // Runs once per rebuild, so the count also shows which calls returned early.
    r.onChange = [&] { ++changes; };
    r.setOpenDevices ({ "Keys", "Pads" });
    EXPECT_EQ (r.defaultDevice, "Keys") << "no file was loaded: the first open device is the default";
    EXPECT_EQ (changes, 1);

    r.setLink (3, "", 0);
    r.setLink (9, "", 10);
    r.setLink (5, "Pads", 17);
    r.setLink (7, "Drums", 2);
    // Players 24 and -1 are outside the table and return before the rebuild: one change from
    // opening the devices plus four accepted links makes 5.
    r.setLink (24, "Keys", 1);
    r.setLink (-1, "Keys", 1);
    EXPECT_EQ (changes, 5);
    EXPECT_EQ (r.linkOf (3), std::make_pair (0, 0));
    EXPECT_EQ (r.packed[9].load(), MidiRouting::pack (0, 10));
    EXPECT_EQ (r.channel (5), 16) << "channels are clamped to 0..16";
    EXPECT_EQ (r.linkOf (5), std::make_pair (1, 16));
    EXPECT_TRUE (r.isUnresolved (7)) << "Drums is not open";
    EXPECT_EQ (r.packed[7].load(), -1);
    EXPECT_FALSE (r.isUnresolved (0)) << "an unlinked player is not unresolved";
    EXPECT_FALSE (r.isLinked (24));
    EXPECT_EQ (r.device (24), "");
    EXPECT_EQ (r.linkOf (24), std::make_pair (-1, 0));

    EXPECT_TRUE (r.routes (3, 0, 5)) << "omni takes every channel";
    EXPECT_TRUE (r.routes (9, 0, 10));
    EXPECT_FALSE (r.routes (9, 0, 11));
    EXPECT_FALSE (r.routes (9, 1, 10));
    EXPECT_FALSE (r.routes (9, -1, 10));
    // An unresolved link has the word -1, so even the index Drums gets later does not match yet.
    EXPECT_FALSE (r.routes (7, 2, 2));

    r.setDefaultDevice ("Pads");
    EXPECT_EQ (r.linkOf (3), std::make_pair (1, 0)) << "a changed default re-routes every follower";
    EXPECT_EQ (r.linkOf (9), std::make_pair (1, 10));
    EXPECT_EQ (r.keyboardDevice.load(), 1);
    const int before = changes;
    r.setDefaultDevice ("Pads");
    EXPECT_EQ (changes, before) << "the same default changes nothing";

    r.setOpenDevices ({ "Keys", "Pads", "Drums" });
    EXPECT_FALSE (r.isUnresolved (7));
    EXPECT_TRUE (r.routes (7, 2, 2)) << "the link routes again once its device is open";
    // Drums moves from index 2 to 0 and its link follows by name. Pads, the default, is gone, so
    // its followers and the keyboard index resolve to -1.
    r.setOpenDevices ({ "Drums" });
    EXPECT_TRUE (r.isUnresolved (3)) << "the default is gone";
    EXPECT_EQ (r.keyboardDevice.load(), -1);
    EXPECT_EQ (r.linkOf (7), std::make_pair (0, 2));

    r.clearLink (7);
    EXPECT_FALSE (r.isLinked (7));
    EXPECT_EQ (r.packed[7].load(), -1);
    r.resetLinks();
    for (int p = 0; p < MidiRouting::kPlayers; ++p)
        EXPECT_EQ (r.packed[(size_t) p].load(), -1);
}

// Ten names go in and d0 to d7 stay. A link to d9 is still stored, but has no index to resolve to.
TEST (MidiRouting, AtMostEightDevicesAreAddressed)
{
    MidiRouting r;
    std::vector<std::string> names;
    for (int i = 0; i < 10; ++i)
        names.push_back ("d" + std::to_string (i));
    r.setDevices (names);
    EXPECT_EQ (r.devices.size(), 8u);
    r.setOpenDevices (names);
    EXPECT_EQ (r.openDevices.size(), 8u);
    EXPECT_EQ (r.deviceIndex ("d7"), 7);
    EXPECT_EQ (r.deviceIndex ("d8"), -1);
    EXPECT_EQ (r.deviceIndex (""), -1);
    r.setLink (0, "d9", 0);
    EXPECT_TRUE (r.isUnresolved (0));
}

TEST (MidiRouting, LampsFlashAndDecay)
{
    MidiRouting r;
    r.flashLamp (4);
    r.flashLamp (30);
    EXPECT_EQ (r.lamp (4), 1.0f);
    EXPECT_EQ (r.lamp (30), 0.0f);
    r.decayLamps();
    EXPECT_FLOAT_EQ (r.lamp (4), 0.9f);
    r.lamps[5] = 0.0005f;
    r.decayLamps();
    EXPECT_EQ (r.lamp (5), 0.0005f) << "lamps at 0.001 or below stay as they are";
}

// The MIDI thread lights lamps while the message thread fades them: a blink
// lit between the fade's read and its write is never faded from the old
// level. Each blink waits for the lamp to fade below half first, so a lost
// one reads below half right after it was lit. A blink is checked only where
// at most one fade ended between the two readings of the count: the fades
// that touched it are those, and one still running as the count is read
// again, so at most two, which take it to 0.81.
TEST (MidiRouting, ABlinkLitWhileTheLampsFadeIsNeverLost)
{
    MidiRouting r;
    std::atomic<bool> done { false };
    std::atomic<int64_t> fades { 0 };
    // Plays the message thread; the flashes come from the test's own thread.
    std::thread message ([&] {
        while (! done.load())
        {
            r.decayLamps();
            fades.fetch_add (1);
        }
    });
    int lost = 0, checked = 0;
    for (int i = 0; i < 50000; ++i)
    {
        while (r.lamp (4) >= 0.5f)
            std::this_thread::yield();
        // Read before the flash, so that a fade ending between the two readings is counted.
        const auto before = fades.load();
        r.flashLamp (4);
        const float seen = r.lamp (4);
        if (fades.load() - before <= 1)
        {
            ++checked;
            // A lost blink would read below 0.5, the level waited for above, and two fades leave
            // 0.81, so 0.8 tells them apart.
            lost += seen < 0.8f ? 1 : 0;
        }
    }
    // The thread loops until this is set, so join() would not return without it.
    done = true;
    message.join();
    // With no blink checked, the zero below would prove nothing.
    EXPECT_GT (checked, 0);
    EXPECT_EQ (lost, 0);
}

// Fixture for the tests that use a real settings file. The name given to the base has to be the
// one settingsFile() uses.
class MidiRoutingFile : public kobu::test::SettingsFileTest
{
protected:
    MidiRoutingFile() : SettingsFileTest ("midi-routing.json") {}
};

TEST_F (MidiRoutingFile, OnlyLinkedPlayersAreWrittenInKeyOrderWithCrLf)
{
    MidiRouting r;
    EXPECT_EQ (r.settingsFile(), file().getFullPathName().toStdString());
    // The quotes in the name have to be escaped on writing and come back unchanged.
    r.setDefaultDevice ("Keys \"A\"");
    r.setLink (0, "", 0);
    r.setLink (9, "", 10);
    r.setLink (23, "Pads", 16);
    r.setDevices ({ "Keys \"A\"", "Pads" });
    ASSERT_TRUE (r.save());

    const auto t = text();
    ASSERT_NE (t.find ('\n'), std::string::npos) << "multi-line";
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i] == '\n')
        {
            EXPECT_TRUE (i > 0 && t[i - 1] == '\r') << "CR LF line ends";
        }
    EXPECT_LT (t.find ("\"defaultDevice\""), t.find ("\"links\""));
    EXPECT_LT (t.find ("\"links\""), t.find ("\"devices\""));
    const auto root = kobu::json::parse (t);
    ASSERT_TRUE (root);
    const auto& links = root->member ("links");
    // Only players 0, 9 and 23 are linked, so item 1 is player 9.
    ASSERT_EQ (links.size(), 3u);
    EXPECT_EQ (links.item (1).member ("player").intOr (-1), 9);
    EXPECT_EQ (links.item (1).member ("device").stringOr(), "");
    EXPECT_EQ (links.item (1).member ("channel").intOr (-1), 10);
    EXPECT_EQ (links.item (2).size(), 3u) << "player, device and channel only";
    EXPECT_LT (t.find ("\"player\""), t.find ("\"device\""));
    EXPECT_LT (t.find ("\"device\""), t.find ("\"channel\""));
    EXPECT_EQ (root->member ("devices").item (0).stringOr(), "Keys \"A\"");

    // A second table, so what it holds can only come from the file.
    MidiRouting back;
    back.load();
    EXPECT_TRUE (back.loaded);
    EXPECT_EQ (back.defaultDevice, "Keys \"A\"");
    EXPECT_EQ (back.devices, r.devices);
    for (int p = 0; p < MidiRouting::kPlayers; ++p)
    {
        EXPECT_EQ (back.isLinked (p), r.isLinked (p)) << p;
        EXPECT_EQ (back.device (p), r.device (p)) << p;
        EXPECT_EQ (back.channel (p), r.channel (p)) << p;
    }
}

TEST_F (MidiRoutingFile, LoadingSkipsBadPlayersAndClampsChannels)
{
    // Players 24, -1, a missing one and 1e12 are skipped. Players 2 and 4 have their channels
    // pulled to 16 and 0, and 23.4 becomes 23, which makes three links. From the devices the
    // number and the empty name are dropped.
    write ("{\"defaultDevice\": \"\", \"devices\": [\"A\", 5, \"\", \"B\"], \"links\": ["
           "{\"player\": 24, \"channel\": 1}, {\"player\": -1}, {\"channel\": 3}, {\"player\": 1e12},"
           "{\"player\": 2, \"channel\": 17}, {\"player\": 4, \"channel\": -3, \"device\": \"B\"},"
           "{\"player\": 23.4}]}");
    MidiRouting r;
    r.load();
    int linked = 0;
    for (int p = 0; p < MidiRouting::kPlayers; ++p)
        linked += r.isLinked (p) ? 1 : 0;
    EXPECT_EQ (linked, 3);
    EXPECT_EQ (r.channel (2), 16);
    EXPECT_EQ (r.channel (4), 0);
    EXPECT_EQ (r.device (4), "B");
    EXPECT_TRUE (r.isLinked (23));
    EXPECT_EQ (r.devices, (std::vector<std::string> { "A", "B" }));

    r.setOpenDevices ({ "A", "B" });
    EXPECT_EQ (r.defaultDevice, "") << "after a loaded file an empty default stays empty";
    EXPECT_TRUE (r.isUnresolved (2)) << "no default: a follower routes nowhere";
    EXPECT_EQ (r.linkOf (4), std::make_pair (1, 0));

    // A file without links is valid and leaves a new table unlinked.
    write ("{\"defaultDevice\": \"A\"}");
    MidiRouting none;
    none.load();
    for (int p = 0; p < MidiRouting::kPlayers; ++p)
        EXPECT_FALSE (none.isLinked (p));
}

TEST_F (MidiRoutingFile, AMissingFileOrFolderLeavesTheEmptyTable)
{
    MidiRouting r;
    r.load();
    EXPECT_FALSE (r.loaded);
    // A folder under the file's name is treated like a missing file and is not moved aside.
    ASSERT_TRUE (file().createDirectory());
    r.load();
    EXPECT_FALSE (r.loaded);
    EXPECT_FALSE (kept().exists());
}

TEST_F (MidiRoutingFile, AnUnreadableFileIsKeptAsideAndAFailedWriteTouchesNothing)
{
    const std::string bytes = "{\"links\": [{\"player\": 1},";
    write (bytes);
    MidiRouting r;
    r.load();
    EXPECT_FALSE (r.loaded);
    EXPECT_FALSE (file().exists());
    EXPECT_EQ (kobu::library::readWholeFile (kept().getFullPathName().toStdString(), 1 << 20), bytes);
    EXPECT_TRUE (kobu::readDiagnostics().contains (
        "  midi in: midi-routing.json could not be read, kept as midi-routing.json.unreadable\n"));

    r.setLink (1, "", 0);
    ASSERT_TRUE (r.save());
    const auto saved = text();
    // A folder in the place of the temporary file makes the write fail; the earlier settings file
    // has to stay as it was.
    ASSERT_TRUE (folder.getChildFile (".midi-routing.json.tmp").createDirectory());
    r.setLink (2, "", 0);
    EXPECT_FALSE (r.save());
    EXPECT_EQ (text(), saved);
    EXPECT_TRUE (kept().existsAsFile());
}

TEST_F (MidiRoutingFile, AnyTextReadsIntoLinksInRange)
{
    MidiRouting sample;
    sample.setDefaultDevice ("Keys");
    // Links players 0, 5, 10, 15 and 20, the odd ones to Pads, with channels 0, 5, 10, 15 and 3,
    // to get a valid text to mutate.
    for (int p = 0; p < 24; p += 5)
        sample.setLink (p, p % 2 ? "Pads" : "", p % 17);
    sample.setDevices ({ "Keys", "Pads" });
    ASSERT_TRUE (sample.save());
    const auto valid = text();

    const std::string alphabet = "{}[]\":,0123456789.-e playerdevicechannellinks\\\r\n";
    auto check = [&] (const std::string& bytes) {
        write (bytes);
        MidiRouting r;
        r.load();
        // Two open devices, so a resolved index can only be 0 or 1.
        r.setOpenDevices ({ "Keys", "Pads" });
        for (int p = 0; p < MidiRouting::kPlayers; ++p)
        {
            // A failed ASSERT returns from this lambda only, not from the test.
            ASSERT_TRUE (r.channel (p) >= 0 && r.channel (p) <= 16);
            const auto [device, channel] = r.linkOf (p);
            ASSERT_TRUE (device >= -1 && device < 2);
            ASSERT_TRUE (channel >= 0 && channel <= 16);
        }
        // Removed so that the next text does not meet the copy kept from this one.
        kept().deleteFile();
    };
    kobu::test::forEachFuzzedText (valid, alphabet, 5501, check, 300, 2);
    // Deep nesting, here balanced and below unclosed, which random edits of a valid file are
    // unlikely to produce.
    check (std::string (50000, '[') + std::string (50000, ']'));
    check ("{\"links\": [" + std::string (300, '{') + "]}");
}
} // namespace
