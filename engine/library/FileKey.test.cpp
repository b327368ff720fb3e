/*
 * Pins the exact text of file keys and checks content keys against real files and a reader held in
 * memory. The first tests work on plain values. The fixture then writes a file of known size and
 * sets its time, so keys made from the disk can be compared with keys worked out from known parts.
 * The remaining tests cover what must and must not change a content key, which parts of a long
 * file are read, and the inputs that give no key.
 */
#include "kobu/library/FileKey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <utility>
#include <vector>

using kobu::fileKey;
using kobu::fileKeyFrom;

namespace
{
TEST (FileKeyFrom, HashesPathSizeAndTimeAsSixteenHexDigitsAndVersion)
{
    struct Case
    {
        std::string path;
        std::int64_t size;
        std::int64_t mtimeMs;
        const char* key;
    };
    // Fixed results, so a change to the hashed text or to the hash itself fails here. The third
    // case takes negative numbers, whose minus sign is hashed as well.
    const Case cases[] = {
        // The text hashed is C:\Samples\kick.wav|1000|1700000000000|v1.
        { "C:\\Samples\\kick.wav", 1000, 1700000000000, "446b28497e8e6025-v1" },
        // Bytes above 127 count as unsigned bytes of their UTF-8 form.
        { "/samples/caf\xC3\xA9 loop.wav", 48000, 1700000000123, "4bdafafe7ec420d3-v1" },
        { "/samples/kick.wav", -1, -1500, "1b16153089360a10-v1" },
        // Leading zero digits of the hash are kept.
        { "/s/10939.wav", 0, 0, "000643b4a04ce321-v1" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        EXPECT_EQ (fileKeyFrom (c.path, c.size, c.mtimeMs), c.key);
    }

    const auto base = fileKeyFrom ("/a/b.wav", 10, 20);
    EXPECT_NE (fileKeyFrom ("/a/b.wav", 11, 20), base);
    EXPECT_NE (fileKeyFrom ("/a/b.wav", 10, 21), base);
    EXPECT_NE (fileKeyFrom ("/a//b.wav", 10, 20), base);
    // The separators keep the parts apart: "1|02" is not "10|2".
    EXPECT_NE (fileKeyFrom ("/a/b.wav", 1, 2), fileKeyFrom ("/a/b.wav1", 0, 2));
    // Without separators both would end in the same digits, "12" and "120" aside; with them the
    // texts are /a/b.wav|1|2 and /a/b.wav|12|0.
    EXPECT_NE (fileKeyFrom ("/a/b.wav", 1, 2), fileKeyFrom ("/a/b.wav", 12, 0));
}

TEST (FileKeyFrom, AWordHashesAsItsEightBytesDo)
{
    // Zero runs at the start, in the middle and at the end, none at all, and
    // every byte zero: the folded multiplications must land on the same hash.
    const std::uint64_t words[] = { 0, 1, 0xFF, 0x100, 0x8000000000000000ull, 0x3FF0000000000000ull,
        0x00FF00FF00FF00FFull, 0x0102030405060708ull, 0xFFFFFFFFFFFFFFFFull, 0x3F4CCCCDull, 0xDEAD0000BEEF0000ull };
    // Three starts with eleven words each. Starting from zero is a case of its own: the hash stays
    // zero until the first byte that isn't.
    for (const auto start : { kobu::kFnv1aBasis, std::uint64_t { 0x14650fb0739d0383ull }, std::uint64_t { 0 } })
        for (const auto w : words)
        {
            char bytes[8];
            // Lays the bytes out lowest first by shifting, so the expected hash doesn't depend on
            // the machine's byte order.
            for (int i = 0; i < 8; ++i)
                bytes[i] = (char) (std::uint8_t) (w >> (8 * i));
            EXPECT_EQ (kobu::fnv1aWord (start, w), kobu::fnv1a (start, std::string_view (bytes, 8))) << std::hex << w;
        }
}

class FileKeyOnDisk : public ::testing::Test
{
protected:
    // Runs before each fixture test and writes the file anew with 1000 bytes, so an edit in one
    // test doesn't reach the next. KOBU_TEST_HOME must be set, because a path can't be built from
    // a null pointer.
    void SetUp() override
    {
        folder = std::filesystem::path (std::getenv ("KOBU_TEST_HOME")) / "filekey";
        std::filesystem::create_directories (folder);
        file = (folder / "loop \xC3\xA9.wav").string();
        write (1000);
    }

    void write (std::size_t bytes)
    {
        std::ofstream out (file, std::ios::binary | std::ios::trunc);
        out << std::string (bytes, 'x');
    }

    void setModified (std::int64_t seconds, long nanoseconds)
    {
        // utimensat takes the access time first and the modification time second; both get the
        // same value.
        const timespec times[2] = { { static_cast<time_t> (seconds), nanoseconds },
                                    { static_cast<time_t> (seconds), nanoseconds } };
        ASSERT_EQ (utimensat (AT_FDCWD, file.c_str(), times, 0), 0);
    }

    std::filesystem::path folder;
    std::string file;
};

TEST_F (FileKeyOnDisk, UsesTheFileSystemsSizeAndMillisecondTime)
{
    // The 123456789 nanoseconds must come out as 123 milliseconds, cut off and not rounded.
    setModified (1700000000, 123456789);
    EXPECT_EQ (fileKey (file), fileKeyFrom (file, 1000, 1700000000123));

    setModified (1700000000, 124000000); // touched
    EXPECT_EQ (fileKey (file), fileKeyFrom (file, 1000, 1700000000124));

    write (1001);
    // Writing moved the modification time, so it is set back to leave the size as the only
    // difference.
    setModified (1700000000, 124000000);
    EXPECT_EQ (fileKey (file), fileKeyFrom (file, 1001, 1700000000124));

    // The same file under another spelling of its path is another key.
    const auto spelled = (folder / "." / "loop \xC3\xA9.wav").string();
    EXPECT_EQ (fileKey (spelled), fileKeyFrom (spelled, 1001, 1700000000124));
    EXPECT_NE (fileKey (spelled), fileKey (file));
}

TEST_F (FileKeyOnDisk, TheHearingKeyIsSharedByCopiesLinksAndTouchesNotByAnEdit)
{
    const auto key = kobu::hearingKey (file);
    // The file is short enough to be hashed whole, so the key can be worked out from its thousand
    // bytes.
    EXPECT_EQ (key, kobu::contentKeyText (kobu::fnv1a (kobu::kFnv1aBasis, std::string (1000, 'x')), 1000));
    EXPECT_TRUE (kobu::isContentKey (key));

    // Another name, another pack, a link and a touch all hold the same sound.
    const auto copy = (folder / "pack_002" / "Bassloops" / "loop_002.wav").string();
    std::filesystem::create_directories (folder / "pack_002" / "Bassloops");
    std::filesystem::copy_file (file, copy, std::filesystem::copy_options::overwrite_existing);
    const auto link = (folder / "link.wav").string();
    // The folder may be left from an earlier run, and create_symlink fails when the name is taken.
    std::filesystem::remove (link);
    std::filesystem::create_symlink (file, link);
    EXPECT_EQ (kobu::hearingKey (copy), key);
    EXPECT_EQ (kobu::hearingKey (link), key);
    EXPECT_EQ (kobu::hearingKey ((folder / "." / "loop \xC3\xA9.wav").string()), key);
    // The new time gives the file a new identity, so the remembered key isn't found and the bytes
    // are read again, with the same result.
    setModified (1700000000, 124000000);
    EXPECT_EQ (kobu::hearingKey (file), key);
    EXPECT_NE (fileKey (copy), fileKey (file)) << "while each copy keeps a file key of its own";

    // Edited in place, same size, same time: the bytes decide.
    {
        // Opening for both reading and writing keeps the content, so exactly one byte changes, at
        // offset 500.
        std::fstream out (file, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp (500);
        out << 'y';
    }
    // Inode, size and modification time are now as they were when the key was remembered. Only the
    // change time, which utimensat can't set back, tells the edit from the earlier state.
    setModified (1700000000, 124000000);
    EXPECT_NE (kobu::hearingKey (file), key);
    write (1001);
    EXPECT_NE (kobu::hearingKey (file), key);
}

TEST (FileKeyContent, ALongFileIsKeyedByItsStartMiddleAndEnd)
{
    const std::int64_t size = 1 << 20;
    std::string bytes ((std::size_t) size, 'a');
    // Records each request, so the test can check where and how much was read as well as the
    // resulting key.
    std::vector<std::pair<std::int64_t, std::int64_t>> reads;
    const auto reader = [&] (std::int64_t start, char* into, std::int64_t count) {
        reads.emplace_back (start, count);
        std::copy_n (bytes.data() + start, count, into);
        return true;
    };
    const auto key = kobu::contentKeyOf (size, reader);
    const std::vector<std::pair<std::int64_t, std::int64_t>> windows = {
        { 0, kobu::kContentKeyWindow },
        { size / 2 - kobu::kContentKeyWindow / 2, kobu::kContentKeyWindow },
        { size - kobu::kContentKeyWindow, kobu::kContentKeyWindow } };
    // Order counts, because the windows go into one running hash. Each is read in a single call,
    // as the buffer is as long as a window.
    EXPECT_EQ (reads, windows);
    // A byte between the windows is not read; one inside them is.
    bytes[(std::size_t) kobu::kContentKeyWindow + 1000] = 'b';
    EXPECT_EQ (kobu::contentKeyOf (size, reader), key);
    // The last byte lies in the third window, so the key must change.
    bytes[(std::size_t) (size - 1)] = 'b';
    EXPECT_NE (kobu::contentKeyOf (size, reader), key);

    EXPECT_EQ (kobu::contentKeyOf (size, [] (std::int64_t, char*, std::int64_t) { return false; }), "");
    EXPECT_EQ (kobu::contentKeyOf (0, reader), kobu::contentKeyText (kobu::kFnv1aBasis, 0)) << "empty has a key";
    // Just above the whole-file size the three windows are read.
    reads.clear();
    // One byte over the limit is enough to switch to windows. The list was cleared first because
    // the calls above added to it.
    kobu::contentKeyOf (kobu::kContentKeyWhole + 1, reader);
    EXPECT_EQ (reads.size(), 3u);
    EXPECT_EQ (kobu::contentKeyOf (-1, reader), "");
}

TEST_F (FileKeyOnDisk, NoKeyForNothingToKey)
{
    EXPECT_EQ (fileKey (""), "");
    EXPECT_EQ (fileKey (folder.string()), "");
    EXPECT_EQ (fileKey ((folder / "missing.wav").string()), "");
    // A zero byte would let the system see a shorter path: the file here.
    EXPECT_EQ (fileKey (file + std::string (1, '\0') + ".bak"), "");
    // Shows that the file itself has a key, so the empty result just above comes from the zero
    // byte: 16 hex digits and "-v1" make 19.
    EXPECT_EQ (fileKey (file).size(), 19u);

    EXPECT_EQ (kobu::hearingKey (""), "");
    EXPECT_EQ (kobu::hearingKey (folder.string()), "");
    EXPECT_EQ (kobu::hearingKey ((folder / "missing.wav").string()), "");
    EXPECT_EQ (kobu::hearingKey (file + std::string (1, '\0') + ".bak"), "");
    // stat succeeds on this device, so it is the test for a regular file that turns it away before
    // it is opened.
    EXPECT_EQ (kobu::hearingKey ("/dev/null"), "") << "not a regular file";
    EXPECT_TRUE (kobu::isContentKey (kobu::hearingKey (file)));
}
} // namespace
