/*
 * Drives a SamplesPanel through its public methods, pill callbacks and row components, and checks
 * what it lists, ranks, filters and reports outward. Each test fills a TagLibrary with made-up
 * rows, builds the panel over it and then compares the panel's read accessors or the calls its
 * callbacks received. The panel keeps a reference to that library and to its chip filter, so the
 * library has to outlive the panel, and a change to its rows reaches the panel through
 * reloadEntries. The tests call handlers such as onClick and onStep directly, so they need no real
 * mouse events.
 */
#include "browser/SamplesPanel.h"
#include "common/DragPayloads.h"

#include "browser/FolderRow.h"
#include "browser/SampleRows.h"
#include "common/UiTestKit.h"
#include "look/Pill.h"
#include "look/Stepper.h"
#include "scenes/ScenesPanel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using kobu::library::SampleTags;
using kobu::library::TagSource;
using kobu::ui::Favorite;
using kobu::ui::SamplesPanel;

namespace
{
/** A library row: instrument -1 leaves it unset, kind -1 undecided, bpm 0 unread, empty root no key. */
SampleTags row (const std::string& path, int instrument, int kind, int bpm = 0, const std::string& root = {},
    const std::string& scale = {})
{
    // Confidence is 1 throughout, so only the source differs: the user for instrument, kind and
    // tempo, the file name for root and scale. A field that is skipped keeps the default of
    // SampleTags, which is how a test asks for an unread value.
    SampleTags t;
    t.path = path;
    if (instrument >= 0)
        t.instrument = { instrument, 1.0f, TagSource::user };
    if (kind >= 0)
        t.kind = { kind, 1.0f, TagSource::user };
    if (bpm > 0)
        t.bpm = { bpm, 1.0f, TagSource::user };
    if (!root.empty ())
        t.root = { root, 1.0f, TagSource::filename };
    if (!scale.empty ())
        t.scale = { scale, 1.0f, TagSource::filename };
    return t;
}

// Owns the library and the panel under test. Tests set library.folders before they call make,
// because the folder tree is built while the entries are reloaded.
class SamplesPanelTest : public kobu::test::UiTest
{
protected:
    // The order matters: the panel starts with no entries, so the rows go into the library first
    // and reloadEntries then reads them. The size comes last and gives the panel a layout, which
    // the list boxes need before they can hand out row components.
    void make (std::vector<SampleTags> rows)
    {
        library.put (rows);
        panel = std::make_unique<SamplesPanel> (library);
        panel->reloadEntries ();
        panel->setSize (420, 760);
    }

    /** The entry numbers the list shows, as names. */
    std::vector<std::string> shown () const
    {
        // Keeps the list's own order, so comparing with a vector checks the sorting as well as the
        // filtering.
        std::vector<std::string> names;
        for (int e : panel->shownRows ())
            names.push_back (panel->getEntries ()[(size_t)e].name.toStdString ());
        return names;
    }

    // Finds the pill by its text and runs its handler without a mouse event, so it does not test
    // whether the pill is clickable.
    void click (const juce::String& pill) { panel->filterPill (pill).onClick (); }

    // Declared before the panel on purpose: members are destroyed in reverse order, so the panel
    // goes while the library it refers to still exists.
    kobu::ui::TagLibrary library;
    std::unique_ptr<SamplesPanel> panel;
};
} // namespace

// Checks how name, folder, key text and match facts are derived from one row each. The pad and
// wash rows differ only in name and key: with A minor the row takes role 2 and is tonal, without a
// key it takes role 5 and is not.
TEST_F (SamplesPanelTest, EntriesTakeTheirFactsFromTheRow)
{
    auto heard = row ("/s/heard.wav", 11, 0, 120, "D", "minor");
    // A root heard in the audio is still shown as "Dm", but it does not count as a key for
    // matching: hasKey stays false and rootPc stays -1.
    heard.root.source = TagSource::audio;
    make ({ row ("/s/bass Eb.wav", 11, 0, 120, "Eb", "minor"), row ("/s/Eb plain.wav", 11, 0, 120, "Eb"),
        row ("/s/Eb Major.wav", 11, 0, 120, "Eb", "Major"), heard, row ("/s/pad.wav", 16, 0, 0, "A", "minor"),
        row ("/s/wash.wav", 16, 0), row ("/s/thing.wav", -1, -1), row ("C:\\Packs\\Loop.01.wav", 0, 0),
        row ("C:\\Packs\\kick", 0, 1), row ("C:\\Packs\\.hidden", 0, 1), row ("/s/kick.wav", 0, 1) });
    const auto& e = panel->getEntries ();
    ASSERT_EQ (e.size (), 11u);
    struct Case
    {
        // The index into the entries, which come in the order the rows were given. rootPc is a
        // pitch class, so Eb is 3 and A is 9, with -1 for no key. The facts are checked apart from
        // keyText because minor is true in all these cases, even where the text carries no "m".
        size_t at;
        const char *name, *keyText;
        bool hasKey;
        int rootPc;
        bool minor, tonal;
        int role;
    } cases[] = {
        { 0, "bass Eb", "Ebm", true, 3, true, true, 1 },
        { 1, "Eb plain", "Eb", true, 3, true, true, 1 },
        { 2, "Eb Major", "Eb", true, 3, true, true, 1 },
        { 3, "heard", "Dm", false, -1, true, true, 1 },
        { 4, "pad", "Am", true, 9, true, true, 2 },
        { 5, "wash", "", false, -1, true, false, 5 },
        { 6, "thing", "", false, -1, true, true, 6 },
        { 7, "Loop.01", "", false, -1, true, false, 0 },
        { 8, "kick", "", false, -1, true, false, 0 },
        { 9, ".hidden", "", false, -1, true, false, 0 },
    };
    // The names show the extension rule: only the last one is cut, so "Loop.01.wav" gives
    // "Loop.01", while a leading dot starts no extension and ".hidden" stays whole.
    for (const auto& c : cases)
    {
        const auto& x = e[c.at];
        EXPECT_EQ (x.name, c.name) << c.at;
        EXPECT_EQ (x.keyText, c.keyText) << c.at;
        EXPECT_EQ (x.facts.hasKey, c.hasKey) << c.at;
        EXPECT_EQ (x.facts.rootPc, c.rootPc) << c.at;
        EXPECT_EQ (x.facts.minor, c.minor) << c.at;
        EXPECT_EQ (x.facts.tonal, c.tonal) << c.at;
        EXPECT_EQ (x.facts.role, c.role) << c.at;
    }
    // A backslash separates folders just as a slash does, whatever system the test runs on.
    EXPECT_EQ (e[7].folder, "C:\\Packs");
    EXPECT_EQ (e[0].folder, "/s");
    EXPECT_EQ (e[0].shelf, 4);
    EXPECT_EQ (e[0].instrumentWord, "bass");
    // An undecided kind stays -1 in the entry, while the facts treat the row as not a one-shot.
    EXPECT_EQ (e[6].kind, -1);
    EXPECT_TRUE (e[6].facts.notOneShot);
    // A row with no instrument is on no card.
    for (int r = 0; r < 6; ++r)
        for (int c : panel->card (r).candidates)
            EXPECT_NE (c, 6);
}

// The two pill groups behave differently. A second click on LOOPS returns the kind to 0, but a
// second click on MINOR leaves the mode at 1, and ANY is the pill that sets the mode to 0.
TEST_F (SamplesPanelTest, PillsAndTheToleranceStepper)
{
    make ({ row ("/s/a.wav", 11, 0, 120, "C", "minor") });
    EXPECT_FALSE (panel->listMode ());
    click ("LOOPS");
    click ("LOOPS");
    EXPECT_EQ (panel->quickFilter ().kind, 0);
    // The kinds exclude each other: clicking 1-SHOT while LOOPS is on replaces 1 with 2.
    click ("LOOPS");
    click ("1-SHOT");
    EXPECT_EQ (panel->quickFilter ().kind, 2);
    click ("ANY");
    EXPECT_EQ (panel->quickFilter ().mode, 0);
    click ("MINOR");
    click ("MINOR");
    EXPECT_EQ (panel->quickFilter ().mode, 1);

    // The stepper walks through 0, 2, 5 and 10 and stops at the end, so the fourth step up stays
    // at 10. Further down, two steps down from 2 likewise stop at 0.
    const int up[] = { 2, 5, 10, 10 };
    for (int want : up)
    {
        panel->tolerance ().onStep (1);
        EXPECT_EQ (panel->quickFilter ().bpmTolerance, want);
    }
    panel->clearFilters ();
    panel->tolerance ().onStep (1);
    panel->tolerance ().onStep (-1);
    EXPECT_EQ (panel->quickFilter ().bpmTolerance, 0);
    panel->tolerance ().onStep (-1);
    EXPECT_EQ (panel->quickFilter ().bpmTolerance, 0);
}

// Each case turns on one filter and names rows that must stay and rows that must go. Rows in
// neither list are left unchecked, so a case claims nothing about them.
TEST_F (SamplesPanelTest, QuickFiltersKeepWhatFits)
{
    // Most names tell what sets the row apart: at62 and at113 are tempos, and d2 and eb3 lie 2 and
    // 3 semitones above C. Instrument 9 stands for rows that need no key, 11 for rows that do.
    make ({ row ("/s/loop.wav", 11, 0, 120, "C", "minor"), row ("/s/shot.wav", 11, 1, 0, "C", "minor"),
        row ("/s/undecided.wav", 11, -1, 120, "C", "minor"), row ("/s/drums.wav", 9, 0, 120),
        row ("/s/nokey.wav", 11, 0, 120), row ("/s/at62.wav", 9, 0, 62), row ("/s/at113.wav", 9, 0, 113),
        row ("/s/d2.wav", 11, 0, 120, "D", "minor"), row ("/s/eb3.wav", 11, 0, 120, "Eb", "minor"),
        row ("/s/major.wav", 11, 0, 120, "C", "major"), row ("/s/noinst.wav", -1, 0, 120) });
    struct Case
    {
        const char* what;
        SamplesPanel::QuickFilter q;
        std::vector<std::string> keep, drop;
    };
    SamplesPanel::QuickFilter loops, minor, tol5, inKey, bass;
    loops.kind = 1;
    minor.mode = 1;
    tol5.bpmTolerance = 5;
    inKey.inKey = true;
    bass.roles[1] = true;
    // LOOPS wants a decided kind, so "undecided" goes. MINOR and IN KEY keep "drums" without a key
    // but drop "nokey", a bass without one. Against 120, 62 passes a tolerance of 5 because its
    // double, 124, is 4 away, while 113 is 7 away; "shot" has no tempo and passes too.
    const Case cases[] = {
        { "LOOPS", loops, { "loop", "drums" }, { "shot", "undecided" } },
        { "MINOR", minor, { "drums", "loop", "d2" }, { "nokey", "major" } },
        { "tolerance 5", tol5, { "at62", "shot", "loop" }, { "at113" } },
        { "IN KEY", inKey, { "d2", "drums", "loop" }, { "eb3", "nokey" } },
        { "BASS", bass, { "loop" }, { "noinst", "drums" } },
    };
    for (const auto& c : cases)
    {
        // Replaces the whole filter, so nothing carries over: "shot", dropped under LOOPS, is back
        // under the tolerance case.
        panel->setQuickFilter (c.q);
        const auto names = shown ();
        for (const auto& k : c.keep)
            EXPECT_NE (std::find (names.begin (), names.end (), k), names.end ()) << c.what << " keeps " << k;
        for (const auto& d : c.drop)
            EXPECT_EQ (std::find (names.begin (), names.end (), d), names.end ()) << c.what << " drops " << d;
        EXPECT_TRUE (panel->listMode ()) << c.what;
    }
}

// Picking the current tab again flips its order, and picking another starts that one in its
// natural order. Choosing a sort is enough to show the list instead of the cards.
TEST_F (SamplesPanelTest, SortTabsAndClear)
{
    make ({ row ("/s/b.wav", 11, 0, 90), row ("/s/a.wav", 11, 0, 130), row ("/s/c.wav", 11, 0) });
    EXPECT_FALSE (panel->listMode ());
    panel->pickSort (1);
    EXPECT_TRUE (panel->listMode ());
    // Tempo rises in the natural order: 90, 130, then the row without a tempo.
    EXPECT_EQ (shown (), (std::vector<std::string> { "b", "a", "c" }));
    panel->pickSort (1);
    EXPECT_FALSE (panel->sortIsNatural ());
    EXPECT_TRUE (panel->stateSummary ().contains ("sort BPM flipped"));
    // Rows without the sort key stay last in both directions.
    EXPECT_EQ (shown (), (std::vector<std::string> { "a", "b", "c" }));
    panel->pickSort (3);
    EXPECT_EQ (shown (), (std::vector<std::string> { "a", "b", "c" }));
    // NEW puts the row added last first. The library got b, a, c, so the list reads c, a, b.
    panel->pickSort (4);
    EXPECT_EQ (shown (), (std::vector<std::string> { "c", "a", "b" }));
    panel->clearFilters ();
    EXPECT_EQ (panel->sort (), 0);
    EXPECT_TRUE (panel->sortIsNatural ());
    EXPECT_FALSE (panel->listMode ());
}

// Each chip row counts the samples that pass the other chip rows, and onFilterChanged fires when
// the chip filter really changes.
TEST_F (SamplesPanelTest, ChipsCountUnderTheOtherRowsAndTellTheAiPanel)
{
    auto a = row ("/s/a.wav", 0, 1);
    a.genre = { std::string ("house"), 1.0f, TagSource::user };
    auto b = row ("/s/b.wav", 0, 1);
    b.genre = { std::string ("techno"), 1.0f, TagSource::user };
    make ({ a, b, row ("/s/c.wav", 5, 1) });
    int told = 0;
    panel->onFilterChanged = [&told] { ++told; };
    const auto texts = [this] (int family)
    {
        std::vector<std::string> out;
        for (const auto& p : panel->chips (family))
            out.push_back (p->getText ().toStdString ());
        return out;
    };
    EXPECT_EQ (texts (0), (std::vector<std::string> { "KICK 2", "HIHAT 1" }));
    EXPECT_EQ (texts (1), (std::vector<std::string> { "HOUSE 1", "TECHNO 1" }));
    // Only c is a hihat and it has no genre, so HOUSE and TECHNO both fall to 0 and leave their
    // row. The instrument row does not count under its own choice, but the chosen chip moves ahead
    // of KICK.
    panel->toggleChip (0, "hihat");
    EXPECT_EQ (told, 1);
    // The genre row counts under the chosen instrument; a chosen chip whose count fell to 0 stays, first.
    EXPECT_TRUE (texts (1).empty ());
    EXPECT_EQ (texts (0).front (), "HIHAT 1");
    EXPECT_EQ (shown (), (std::vector<std::string> { "c" }));
    EXPECT_TRUE (panel->listMode ());
    panel->clearFilters ();
    EXPECT_EQ (told, 2);
    // The chips live in the library's shared filter, not in the panel, so clearing them here
    // clears them for whatever else reads that filter.
    EXPECT_TRUE (library.filter.instruments.empty ());
    panel->clearFilters ();
    EXPECT_EQ (told, 2) << "no chip was on";
}

// The folders of a big library are placed once each: every folder still
// counts each file at or below it, whatever the order the files come in.
TEST_F (SamplesPanelTest, FolderCountsHoldEveryFileBelowThem)
{
    library.folders = { "/F" };
    // Files of Drums and Bass alternate, so each folder comes up again after another one was
    // handled. A tree that only remembered the previous folder would make a second node here.
    make ({ row ("/F/Drums/a.wav", 0, 1), row ("/F/Bass/b.wav", 0, 1), row ("/F/Drums/c.wav", 0, 1),
        row ("/F/Drums/Kicks/k.wav", 0, 1), row ("/F/Bass/d.wav", 0, 1), row ("/F/Drums/e.wav", 0, 1),
        row ("/F/g.wav", 0, 1) });
    // Drums holds a, c and e directly and k through Kicks, which makes 4. The root adds the 2 in
    // Bass and its own g.wav, for 7.
    const std::map<std::string, int> expected { { "/F", 7 }, { "/F/Bass", 2 }, { "/F/Drums", 4 },
        { "/F/Drums/Kicks", 1 } };
    std::map<std::string, int> counts;
    for (const auto& n : panel->folderTree ())
    {
        // The second part of emplace's result is false when the path is already in the map, so a
        // repeated node fails here.
        EXPECT_TRUE (counts.emplace (n.path.toStdString (), n.count).second) << "one node per folder: " << n.path;
        auto kids = n.children;
        // Sorting a copy brings equal child numbers together, which is what adjacent_find needs to
        // spot a child listed twice.
        std::sort (kids.begin (), kids.end ());
        EXPECT_EQ (std::adjacent_find (kids.begin (), kids.end ()), kids.end ()) << n.path;
    }
    EXPECT_EQ (counts, expected);
}

// Covers the shape of the tree, the order of siblings and the effect of a chosen folder. The rows
// under /elsewhere and /Fx lie in no library folder, so /F counts 4 of the 6 files, and /G is
// still a node with a count of 0.
TEST_F (SamplesPanelTest, FoldersFormATreeAndLimitTheList)
{
    library.folders = { "/F", "/G" };
    make ({ row ("/F/a.wav", 0, 1), row ("/F/Drums/Kicks/k.wav", 0, 1), row ("/F/loop 10/x.wav", 0, 1),
        row ("/F/loop 9/y.wav", 0, 1), row ("/elsewhere/z.wav", 0, 1), row ("/Fx/no.wav", 0, 1) });
    const auto& nodes = panel->folderTree ();
    // Stops the test before the indexing below if the two roots are absent.
    ASSERT_GE (nodes.size (), 2u);
    EXPECT_EQ (nodes[0].path, "/F");
    EXPECT_EQ (nodes[0].count, 4);
    EXPECT_EQ (nodes[1].path, "/G");
    EXPECT_EQ (nodes[1].count, 0);
    std::vector<std::string> children;
    for (int c : nodes[0].children)
        children.push_back (nodes[(size_t)c].name.toStdString ());
    // Digits compare as numbers, so "loop 9" comes before "loop 10", where plain text order would
    // reverse them.
    EXPECT_EQ (children, (std::vector<std::string> { "Drums", "loop 9", "loop 10" }));
    for (const auto& n : nodes)
        if (n.path == "/F/Drums/Kicks")
        {
            // Depth starts at 0 for a root: /F is 0, Drums 1 and Kicks 2.
            EXPECT_EQ (n.depth, 2);
        }

    panel->showFolder ("/F/Drums/Kicks");
    EXPECT_EQ (shown (), (std::vector<std::string> { "k" }));
    panel->showFolder ("/F");
    EXPECT_EQ (shown ().size (), 4u) << "a sample straight in the folder counts; /Fx does not";
    EXPECT_TRUE (panel->stateSummary ().contains ("folder F"));
    panel->clearFilters ();
    EXPECT_TRUE (panel->chosenFolder ().isEmpty ());
}

// Follows the card of role 1, the bass, through its whole life. Both samples have the same key, so
// the tempo decides which comes first: b1 at 120 ahead of b2 at 110.
TEST_F (SamplesPanelTest, CardsStepLockShuffleAndPlay)
{
    make ({ row ("/s/b1.wav", 11, 0, 120, "C", "minor"), row ("/s/b2.wav", 11, 0, 110, "C", "minor") });
    EXPECT_EQ (panel->card (1).candidates.size (), 2u);
    EXPECT_EQ (panel->currentSuggestion (1), 0) << "the better match first";
    EXPECT_EQ (panel->currentSuggestion (0), -1);
    // Stepping does not wrap: a step back from the first candidate stays at 0, and a step past the
    // last stays at 1.
    panel->stepCard (1, -1);
    EXPECT_EQ (panel->card (1).shown, 0);
    panel->stepCard (1, 1);
    EXPECT_EQ (panel->card (1).shown, 1);
    panel->stepCard (1, 1);
    EXPECT_EQ (panel->card (1).shown, 1);

    // Two candidates below 80: SHUFFLE always flips to the other one.
    panel->stepCard (1, -1);
    panel->shuffleCards ();
    EXPECT_EQ (panel->card (1).shown, 1);
    panel->shuffleCards ();
    EXPECT_EQ (panel->card (1).shown, 0);

    panel->lockCard (1);
    EXPECT_TRUE (panel->card (1).locked);
    // Unlocked, this shuffle would have flipped the card to 1 as the one before last did.
    panel->shuffleCards ();
    EXPECT_EQ (panel->card (1).shown, 0) << "a locked card keeps its sample";
    EXPECT_TRUE (panel->cardsSummary ().contains ("BASS 1/2 b1 | 120 Cm | "));
    EXPECT_TRUE (panel->cardsSummary ().contains ("| LOCKED"));

    std::vector<std::pair<std::string, int>> played;
    int stops = 0;
    panel->onAuditionInKey = [&] (const SamplesPanel::Entry& e, int st) {
        played.push_back ({ e.name.toStdString (), st });
    };
    panel->onStopAudition = [&] { ++stops; };
    panel->playCard (1);
    ASSERT_EQ (played.size (), 1u);
    EXPECT_EQ (played[0].first, "b1");
    // setPlayingPath tells the panel which sample sounds. After that the same playCard call asks
    // to stop instead of playing again, so the number of plays stays at 1.
    panel->setPlayingPath ("/s/b1.wav");
    EXPECT_TRUE (panel->matchCard (1).playing);
    panel->playCard (1);
    EXPECT_EQ (stops, 1);
    // Roles run from 0 to 5, so 7 names no card and the call does nothing.
    panel->playCard (7);
    EXPECT_EQ (played.size (), 1u);

    // The locked sample leaves the library: the card lets go at the next ranking.
    library.removeUnder ("/s/b1.wav");
    panel->reloadEntries ();
    EXPECT_FALSE (panel->card (1).locked);
}

TEST_F (SamplesPanelTest, NowReRanksOnlyWhenItChanged)
{
    make ({ row ("/s/b1.wav", 11, 0, 120, "C", "minor") });
    // Takes a copy, because the matches are ranked anew further down.
    const auto before = panel->getMatches ()[0].score;
    kobu::ui::SamplesNow n;
    // Only 0.04 BPM from the row's tempo, a difference that must leave the score as it was.
    n.bpm = 120.04;
    panel->setNow (n, "from the bar", "tip");
    EXPECT_EQ (panel->getMatches ()[0].score, before);
    // Far from wherever another test left the screen's pointer.
    panel->setTopLeftPosition (-100000, -100000);
    EXPECT_EQ (panel->getTooltip (), "") << "the pointer is not over the NOW row";
    n.bpm = 100.0;
    // Pitch class 7 is G. From C that is 7 semitones up or 5 down, and the shorter way gives the
    // move of -5.
    n.rootPc = 7;
    panel->setNow (n, "from the bar", "tip");
    EXPECT_LT (panel->getMatches ()[0].score, before);
    EXPECT_EQ (panel->getFacts ()[0].move, -5) << "C minor moves down to G minor, the short way";
}

// Goes through hearts, the arrow keys, click selection and auditioning. Rows are positions in the
// shown list, not entry numbers, and the anchor is the row that keys and shift clicks start from.
TEST_F (SamplesPanelTest, HeartsRowsAndKeys)
{
    make ({ row ("/s/b1.wav", 11, 0, 120, "C", "minor"), row ("/s/b2.wav", 11, 0, 110, "C", "minor"),
        row ("/s/b3.wav", 11, 0, 100, "C", "minor") });
    std::vector<juce::String> told;
    panel->onHeart = [&told] (const juce::String& p) { told.push_back (p); };
    panel->toggleHeart ("/s/b2.wav");
    EXPECT_EQ (told.size (), 1u);
    EXPECT_EQ (panel->hearted.count ("/s/b2.wav"), 1u);
    panel->showHearted (true);
    EXPECT_EQ (shown (), (std::vector<std::string> { "b2" }));
    panel->toggleHeart ("/s/b2.wav");
    EXPECT_TRUE (shown ().empty ()) << "the hearted view follows the set";
    panel->showHearted (false);

    // Brings up the whole list with no filter on, so that the keys and clicks below have three
    // rows to work with.
    panel->browseAll ();
    ASSERT_EQ (panel->shownRows ().size (), 3u);
    const auto key = [this] (int code) { return panel->keyPressed (juce::KeyPress (code)); };
    EXPECT_TRUE (key (juce::KeyPress::downKey));
    EXPECT_EQ (panel->anchor (), 0) << "no anchor: row 0";
    EXPECT_TRUE (key (juce::KeyPress::upKey));
    EXPECT_EQ (panel->anchor (), 0);
    // From row 0 the three presses lead to 1, 2 and again 2, since the anchor stops at the last
    // row.
    key (juce::KeyPress::downKey);
    key (juce::KeyPress::downKey);
    key (juce::KeyPress::downKey);
    EXPECT_EQ (panel->anchor (), 2);
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress ('l', {}, 'l'))) << "L means nothing in the list";

    panel->clickRow (0, {});
    // Shift selects from the anchor to the clicked row and leaves the anchor where it is, so a
    // later shift click would extend from row 0 again.
    panel->clickRow (2, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (panel->selection (), (std::set<int> { 0, 1, 2 }));
    EXPECT_EQ (panel->anchor (), 0);
    // Ctrl flips one row and moves the anchor to it, even when the click has just deselected that
    // row.
    panel->clickRow (1, juce::ModifierKeys::ctrlModifier);
    EXPECT_EQ (panel->selection (), (std::set<int> { 0, 2 }));
    EXPECT_EQ (panel->anchor (), 1);

    int auditions = 0, stops = 0;
    panel->onAudition = [&] (const SamplesPanel::Entry&, bool) { ++auditions; };
    panel->onStopAudition = [&] { ++stops; };
    panel->auditionRow (0, false);
    // Goes from list position to entry number to path, the same way the panel finds the sample of
    // a row.
    panel->setPlayingPath (panel->getEntries ()[(size_t)panel->shownRows ()[0]].path);
    panel->auditionRow (0, false);
    // Row 9 lies past the three shown rows, so neither callback runs.
    panel->auditionRow (9, false);
    EXPECT_EQ (auditions, 1);
    EXPECT_EQ (stops, 1);
}

// Two kinds of drop reach the panel: a player dragged inside the app, which is saved, and folders
// dragged in from outside, which are added.
TEST_F (SamplesPanelTest, PlayerAndFolderDrops)
{
    make ({ row ("/s/b1.wav", 11, 0, 120, "C", "minor") });
    std::vector<int> saved;
    std::vector<juce::String> added;
    panel->onSavePlayer = [&saved] (int p) { saved.push_back (p); };
    panel->onAddFolder = [&added] (const juce::File& f) { added.push_back (f.getFileName ()); };
    const juce::DragAndDropTarget::SourceDetails player (
        kobu::ui::DragPayloads::makePlayerPayload (0, juce::Colours::red), nullptr, {});
    EXPECT_TRUE (panel->isInterestedInDragSource (player));
    EXPECT_FALSE (panel->isInterestedInDragSource ({ juce::var ("kobu-samples\n/a.wav"), nullptr, {} }));
    panel->itemDragEnter (player);
    // The player's number is held only while the drag is over the panel; the drop resets it to -1.
    EXPECT_EQ (panel->draggedPlayer (), 0);
    panel->itemDropped (player);
    EXPECT_EQ (panel->draggedPlayer (), -1);
    EXPECT_EQ (saved, (std::vector<int> { 0 }));
    EXPECT_EQ (panel->quickFilter ().kind, 3) << "the saved players show";

    // The directory and the file are really created, since the panel has to tell a folder from a
    // file by its path.
    auto dir = folder.getChildFile ("pack");
    dir.createDirectory ();
    auto file = folder.getChildFile ("loose.wav");
    file.replaceWithText ("x");
    // One folder among the dragged items is enough to accept them. The drop then passes on the
    // folders and skips loose files, so only "pack" arrives.
    EXPECT_TRUE (panel->isInterestedInFileDrag ({ file.getFullPathName (), dir.getFullPathName () }));
    EXPECT_FALSE (panel->isInterestedInFileDrag ({ file.getFullPathName () }));
    panel->filesDropped ({ file.getFullPathName (), dir.getFullPathName () }, 0, 0);
    EXPECT_EQ (added, (std::vector<juce::String> { "pack" }));
}

// With no entries the filter pills are off, but HEART also leads to the saved players, so it turns
// on as soon as there are some.
TEST_F (SamplesPanelTest, StatusAndFavouritesLayOutTheBody)
{
    make ({});
    EXPECT_EQ (panel->measured (), 0);
    EXPECT_FALSE (panel->filterPill ("LOOPS").isClickable ()) << "nothing to filter";
    std::vector<Favorite> three (3);
    for (size_t i = 0; i < three.size (); ++i)
        three[i].name = "p" + juce::String ((int)i);
    panel->setFavorites (three);
    EXPECT_TRUE (panel->filterPill ("HEART").isClickable ()) << "the saved players are there to see";
    juce::StringArray removed;
    panel->onRemoveFavorite = [&removed] (const juce::String& n) { removed.add (n); };
    panel->setStatus ("ADDING  pack", 0.5f, false);
    EXPECT_EQ (panel->statusText (), "ADDING  pack");
}

TEST_F (SamplesPanelTest, TheFolderListOpensChoosesAndOffersItsMenu)
{
    library.folders = { "/F", "/G" };
    make ({ row ("/F/a.wav", 0, 1), row ("/F/Drums/Kicks/k.wav", 0, 1), row ("/F/loop 9/y.wav", 0, 1) });
    panel->pickSort (1); // the list view, with its folder list
    auto& list = panel->folderListBox ();
    ASSERT_TRUE (list.isVisible ());
    // folderListRows holds node numbers for the rows that are visible, so a closed folder hides
    // what lies below it.
    const auto names = [this]
    {
        std::vector<std::string> out;
        for (int n : panel->folderListRows ())
            out.push_back (panel->folderTree ()[(size_t)n].name.toStdString ());
        return out;
    };
    EXPECT_EQ (names (), (std::vector<std::string> { "F", "Drums", "loop 9", "G" }))
        << "the roots start open";
    // Looks the row up afresh at each use, because the list box may reuse or replace its
    // components after a change. The result is null when the row has no component.
    auto rowAt
        = [&list] (int n) { return dynamic_cast<kobu::ui::FolderRow*> (list.getComponentForRowNumber (n)); };
    ASSERT_NE (rowAt (1), nullptr);
    rowAt (1)->onToggle ();
    EXPECT_EQ (names (), (std::vector<std::string> { "F", "Drums", "Kicks", "loop 9", "G" }));
    rowAt (0)->onClick ();
    EXPECT_EQ (panel->chosenFolder (), "/F");
    EXPECT_TRUE (rowAt (0)->selected);
    rowAt (0)->onClick ();
    EXPECT_TRUE (panel->chosenFolder ().isEmpty ()) << "a second click chooses all folders";

    auto& model = panel->folderListModel ();
    EXPECT_EQ (model.menuEntries (0), (juce::StringArray { "Show in file manager" }));
    // An empty handler is enough: the menu offers to forget a folder only when onForgetFolder is
    // set.
    panel->onForgetFolder = [] (const juce::File&) {};
    EXPECT_EQ (model.menuEntries (0), (juce::StringArray { "Show in file manager", "Forget this folder" }));
    EXPECT_TRUE (model.menuEntries (99).isEmpty ());
}

// A name that is not UTF-8 (a pack made on another system) is listed with a
// replacement mark where its byte stood, neither dropped nor garbled.
TEST_F (SamplesPanelTest, ANameThatIsNotUtf8ShowsAMarkWhereItsByteStood)
{
    // The byte e9 begins a longer UTF-8 sequence but a space follows, and ff and fe never occur in
    // UTF-8. Each such byte becomes one mark, so the second name is two marks long.
    make ({ row ("/F/Caf\xe9 Loop.wav", 0, 1), row ("/F/\xff\xfe.wav", 0, 1) });
    panel->browseAll ();
    std::vector<std::string> names;
    for (const auto& e : panel->getEntries ())
        names.push_back (e.name.toStdString ());
    std::sort (names.begin (), names.end ());
    EXPECT_EQ (names, (std::vector<std::string> { "Caf\xef\xbf\xbd Loop", "\xef\xbf\xbd\xef\xbf\xbd" }));
}

// Linux tells "/F" and "/f" apart: two folders, each chosen on its own.
TEST_F (SamplesPanelTest, FoldersInOtherLettersAreTwoFoldersInTheList)
{
    library.folders = { "/F", "/f" };
    make ({ row ("/F/a.wav", 0, 1), row ("/f/b.wav", 0, 1) });
    panel->pickSort (1);
    auto& list = panel->folderListBox ();
    auto rowAt
        = [&list] (int n) { return dynamic_cast<kobu::ui::FolderRow*> (list.getComponentForRowNumber (n)); };
    ASSERT_EQ (panel->folderListRows ().size (), 2u);
    int upper = -1, lower = -1;
    // The conditional picks the variable that takes n, so the test does not rely on which of the
    // two folders is listed first.
    for (int n = 0; n < 2; ++n)
        (panel->folderTree ()[(size_t)panel->folderListRows ()[(size_t)n]].path == "/F" ? upper : lower) = n;
    ASSERT_GE (upper, 0);
    ASSERT_GE (lower, 0);
    rowAt (upper)->onClick ();
    EXPECT_EQ (panel->chosenFolder (), "/F");
    // Makes the list refresh its row components, so that their selected flags reflect the choice
    // just made.
    list.updateContent ();
    EXPECT_TRUE (rowAt (upper)->selected);
    EXPECT_FALSE (rowAt (lower)->selected) << "the other folder is not the chosen one";
    // A click on the folder already chosen would clear the choice. Were the two paths compared
    // without regard to case, this click would do that and leave the folder empty.
    rowAt (lower)->onClick ();
    EXPECT_EQ (panel->chosenFolder (), "/f") << "choosing the other folder chooses it, not all folders";
}

// Destroys the panel while its list boxes still hold row components, once with an empty library
// and once with 1000 rows, far more than fit on screen.
TEST_F (SamplesPanelTest, ThePanelGoesWithTheRowsOfBothListsAlive)
{
    for (int size : { 0, 1000 })
    {
        std::vector<SampleTags> rows;
        // The remainders spread the rows over 7 folders, all 18 instruments, both kinds and tempos
        // from 90 to 149; every third row has the root A.
        for (int i = 0; i < size; ++i)
            rows.push_back (row ("/lib/pack " + std::to_string (i % 7) + "/s" + std::to_string (i) + ".wav",
                i % 18, i % 2, 90 + i % 60, i % 3 == 0 ? "A" : "", "minor"));
        // No panel exists at this point in either round, so nothing refers to the library while it
        // is replaced.
        library = {};
        make (rows);
        panel->browseAll ();
        panel->resized ();
        // A SafePointer turns null when its component is deleted, so it can be asked after the
        // panel has gone.
        std::vector<juce::Component::SafePointer<juce::Component>> alive;
        for (auto* list : { &panel->sampleListBox (), &panel->folderListBox () })
            for (int r = 0; r < 3; ++r)
                if (auto* c = list->getComponentForRowNumber (r))
                    alive.emplace_back (c);
        if (size > 0)
        {
            // At most three rows are taken from each list, so four or more means that both lists
            // contributed.
            ASSERT_GE (alive.size (), 4u) << "rows of both lists";
            // The row components call back into the panel until it goes.
            auto* first = dynamic_cast<kobu::ui::SampleRow*> (panel->sampleListBox ().getComponentForRowNumber (0));
            ASSERT_NE (first, nullptr);
            ASSERT_TRUE (first->onClick);
        }
        panel.reset ();
        for (const auto& c : alive)
            EXPECT_EQ (c.getComponent (), nullptr) << "no row outlives the panel (" << size << " rows)";
    }
}
