#include "kobu/library/ServedMemory.h"

#include <gtest/gtest.h>

using namespace kobu::library;

namespace
{
std::vector<std::string> held (const ServedMemory& m) { return { m.paths().begin(), m.paths().end() }; }

TEST (ServedMemory, RememberMovesRepeatsAndDropsTheOldest)
{
    ServedMemory m;
    m.remember ("/a.wav");
    m.remember ("/b.wav");
    m.remember ("");
    m.remember ("/a.wav");
    EXPECT_EQ (held (m), (std::vector<std::string> { "/b.wav", "/a.wav" }));

    ServedMemory full;
    for (int i = 0; i < 240; ++i)
        full.remember ("/p" + std::to_string (i));
    EXPECT_EQ (full.size(), 240u);
    EXPECT_TRUE (full.contains ("/p0"));
    full.remember ("/p0");
    EXPECT_EQ (full.size(), 240u) << "a repeat keeps the count";
    full.remember ("/new");
    EXPECT_EQ (full.size(), 240u);
    EXPECT_FALSE (full.contains ("/p1")) << "the 241st distinct path drops the oldest";
    EXPECT_TRUE (full.contains ("/p0"));
    EXPECT_EQ (full.paths().back(), "/new");
}

TEST (ServedMemory, ContainsComparesBytes)
{
    ServedMemory m;
    m.remember ("C:/Samples/Kick.wav");
    EXPECT_TRUE (m.contains ("C:/Samples/Kick.wav"));
    EXPECT_FALSE (m.contains ("C:\\Samples\\Kick.wav"));
    EXPECT_FALSE (m.contains ("c:/samples/kick.wav"));

    SampleTags row;
    row.path = "C:/Samples/Kick.wav";
    EXPECT_EQ (servedPenalty (row, &m), 1.0);
    EXPECT_EQ (servedPenalty (row, nullptr), 0.0);
    row.path = "C:/Samples/Snare.wav";
    EXPECT_EQ (servedPenalty (row, &m), 0.0);
}

TEST (ServedMemory, TextFormRoundTripsAndReadsCrLfLikeLf)
{
    const ServedMemory lf ("/a\n/b\n\n/a\n/c");
    const ServedMemory crlf ("/a\r\n/b\r\n\r\n/a\r\n/c\r\n");
    EXPECT_EQ (held (lf), (std::vector<std::string> { "/b", "/a", "/c" }));
    EXPECT_EQ (held (crlf), held (lf));
    EXPECT_EQ (lf.text(), "/b\n/a\n/c\n");
    EXPECT_EQ (held (ServedMemory (lf.text())), held (lf));
    EXPECT_EQ (ServedMemory().text(), "");

    std::string many;
    for (int i = 0; i < 300; ++i)
        many += "/p" + std::to_string (i) + "\n";
    const ServedMemory newest (many);
    EXPECT_EQ (newest.size(), 240u);
    EXPECT_EQ (newest.paths().front(), "/p60");
}
} // namespace
