#include "AiPanelTesting.h"

#include "kobu/library/TagLibrary.h"

#include <gtest/gtest.h>

#include <tuple>

using kobu::library::SampleTags;
using kobu::library::TagSource;
using kobu::test::AiPanelTest;

namespace
{
juce::String utf8 (const char* t) { return juce::String::fromUTF8 (t); }
const juce::String kDash = juce::String::fromUTF8 ("\xe2\x80\x94");

SampleTags row (const std::string& path)
{
    SampleTags r;
    r.path = path;
    return r;
}

template <typename T> kobu::library::TagValue<T> tag (T v, TagSource s = TagSource::filename)
{
    return { v, 0.8f, s };
}

class TagTableTest : public AiPanelTest
{
protected:
    std::vector<std::string> shownPaths()
    {
        std::vector<std::string> out;
        for (const auto& r : panel->shownRowsNow())
            out.push_back (r.path);
        return out;
    }

    // Opens the tempo field on the shown row that holds the path.
    void openTempo (const std::string& path)
    {
        const auto& rows = panel->shownRowsNow();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].path == path)
                panel->openCellEditor ((int) i, AiPanel::bpmColumn);
        ASSERT_GE (panel->bpmEditRowNow(), 0);
    }

    const SampleTags& stored (const std::string& path) { return *library.find (path); }

    /** n rows named by the numbers from `first` on, in the library, and the panel made over them. */
    AiPanel& makeOverNumberedRows (int n, int first)
    {
        std::vector<SampleTags> rows;
        for (int i = 0; i < n; ++i)
            rows.push_back (row ("/s/" + std::to_string (first + i) + ".wav"));
        library.put (rows);
        return make();
    }
};
} // namespace

TEST_F (TagTableTest, CellsShowTheirTagsInTheRightColours)
{
    struct Case
    {
        const char* what;
        SampleTags row;
        int column;
        juce::String text;
        juce::Colour colour;
    };
    auto minorA = row ("/s/a.wav");
    minorA.root = tag<std::string> ("A");
    minorA.scale = tag<std::string> ("minor");
    auto majorC = row ("/s/c.wav");
    majorC.root = tag<std::string> ("C");
    majorC.scale = tag<std::string> ("major");
    auto heard = minorA;
    heard.path = "/s/heard.wav";
    heard.root.source = TagSource::audio;
    auto userKind = row ("/s/u.wav");
    userKind.kind = tag (1, TagSource::user);
    auto cleared = row ("/s/x.wav");
    cleared.genre = { std::nullopt, 0.0f, TagSource::user };
    auto genres = row ("/s/g.wav");
    genres.genre = tag<std::string> ("house");
    genres.genre2 = tag<std::string> ("disco");
    auto tempo = row ("/s/t.wav");
    tempo.bpm = tag (128);
    tempo.voicing = tag (1);
    tempo.instrument = tag (11);
    const Case cases[] = {
        { "file", row ("C:/Samples/Drums/kick 01.wav"), AiPanel::fileColumn, "Drums/kick 01.wav", theme::text },
        { "bare file", row ("kick.wav"), AiPanel::fileColumn, "kick.wav", theme::text },
        { "one folder", row ("Drums/kick.wav"), AiPanel::fileColumn, "kick.wav", theme::text },
        { "minor", minorA, AiPanel::keyColumn, "Am", theme::textBright },
        { "major", majorC, AiPanel::keyColumn, "C maj", theme::textBright },
        { "heard", heard, AiPanel::keyColumn, "Am?", theme::text },
        { "no instrument", row ("/s/n.wav"), AiPanel::instrumentColumn, "unknown", theme::textBright },
        { "instrument", tempo, AiPanel::instrumentColumn, "bass", theme::textBright },
        { "no key", row ("/s/n.wav"), AiPanel::keyColumn, kDash, theme::textDim },
        { "user kind", userKind, AiPanel::kindColumn, "ONE-SHOT", theme::amber },
        { "cleared genre", cleared, AiPanel::genreColumn, kDash, theme::amber },
        { "two genres", genres, AiPanel::genreColumn, "house+disco", theme::textBright },
        { "tempo", tempo, AiPanel::bpmColumn, "128", theme::textBright },
        { "voicing", tempo, AiPanel::voicingColumn, "POLY", theme::textBright },
    };
    for (const auto& c : cases)
    {
        const auto look = AiPanel::cellLook (c.row, c.column);
        EXPECT_EQ (look.text, c.text) << c.what;
        EXPECT_EQ (look.colour, c.colour) << c.what;
    }

    library.put ({ heard, minorA });
    auto& p = make();
    EXPECT_EQ (p.getCellTooltip (0, AiPanel::keyColumn), juce::String ("Heard from the audio, so it is a guess."));
    EXPECT_EQ (p.getCellTooltip (1, AiPanel::keyColumn), juce::String());
    EXPECT_EQ (p.getCellTooltip (0, AiPanel::fileColumn), juce::String());
    EXPECT_EQ (p.getCellTooltip (7, AiPanel::keyColumn), juce::String());
}

TEST_F (TagTableTest, SortsByAnyColumnKeepEmptyCellsLastAndSurviveReloads)
{
    std::vector<SampleTags> rows;
    for (auto [p, bpm, genre] : { std::tuple { "/s/a.wav", 90, "" }, { "/s/b.wav", 0, "techno" }, { "/s/c.wav", 174, "house" },
                                  { "/s/d.wav", 128, "" }, { "/s/e.wav", 0, "ambient" } })
    {
        auto r = row (p);
        if (bpm > 0)
            r.bpm = tag (bpm);
        if (*genre)
            r.genre = tag<std::string> (genre);
        rows.push_back (r);
    }
    library.put (rows);
    auto& p = make();
    using Paths = std::vector<std::string>;
    EXPECT_EQ (shownPaths(), (Paths { "/s/a.wav", "/s/b.wav", "/s/c.wav", "/s/d.wav", "/s/e.wav" })) << "unsorted";

    p.sortByName (" BPM ", false);
    EXPECT_EQ (shownPaths(), (Paths { "/s/c.wav", "/s/d.wav", "/s/a.wav", "/s/b.wav", "/s/e.wav" }));
    p.sortOrderChanged (AiPanel::genreColumn, true);
    EXPECT_EQ (shownPaths(), (Paths { "/s/e.wav", "/s/c.wav", "/s/b.wav", "/s/d.wav", "/s/a.wav" }))
        << "rows without a genre last, in their earlier order";
    p.sortOrderChanged (AiPanel::genreColumn, false);
    EXPECT_EQ (shownPaths(), (Paths { "/s/b.wav", "/s/c.wav", "/s/e.wav", "/s/d.wav", "/s/a.wav" }))
        << "rows without a genre last backwards too";

    library.put ({ row ("/s/f.wav") });
    p.reloadRows();
    EXPECT_EQ (shownPaths(), (Paths { "/s/b.wav", "/s/c.wav", "/s/e.wav", "/s/a.wav", "/s/d.wav", "/s/f.wav" }))
        << "the order is applied again on a reload";
    p.sortByName ("nothing", true);
    EXPECT_EQ (shownPaths().front(), "/s/b.wav");

    p.sortByName ("voicing", true);
    EXPECT_EQ (shownPaths().front(), "/s/a.wav") << "no voicing anywhere: file-name order";

    const auto before = shownPaths();
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent rightClick (juce::Desktop::getInstance().getMainMouseSource(), { 10.0f, 30.0f },
                                       juce::ModifierKeys::rightButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                       &p.tableNow(), &p.tableNow(), now, { 10.0f, 30.0f }, now, 1, false);
    p.cellClicked (0, AiPanel::bpmColumn, rightClick);
    EXPECT_EQ (p.bpmEditRowNow(), -1) << "right clicks do nothing";
    EXPECT_EQ (shownPaths(), before);
}

TEST_F (TagTableTest, TheTempoFieldStoresUserTempiAndRefusesWhatIsOutOfRange)
{
    auto a = row ("/s/a.wav");
    a.bpm = tag (120);
    library.put ({ a, row ("/s/b.wav") });
    auto& p = make();
    auto& field = p.bpmField();

    openTempo ("/s/a.wav");
    EXPECT_TRUE (field.isVisible());
    EXPECT_EQ (field.getText(), "120");
    field.setText ({}, juce::dontSendNotification);
    field.insertTextAtCaret ("12345x");
    EXPECT_EQ (field.getText(), "123") << "three digits at most";

    field.setText ("35", juce::dontSendNotification);
    field.onReturnKey();
    EXPECT_EQ (p.statusText(), "BPM is 40 to 300");
    EXPECT_EQ (p.statusColourNow(), theme::amber);
    EXPECT_EQ (stored ("/s/a.wav").bpm, a.bpm);
    EXPECT_FALSE (field.isVisible());

    openTempo ("/s/a.wav");
    field.setText ("90", juce::dontSendNotification);
    field.onEscapeKey();
    EXPECT_EQ (stored ("/s/a.wav").bpm, a.bpm) << "Escape stores nothing";
    EXPECT_EQ (p.bpmEditRowNow(), -1);

    openTempo ("/s/a.wav");
    field.setText ("300", juce::dontSendNotification);
    field.onReturnKey();
    EXPECT_EQ (p.statusText(), utf8 ("300 BPM \xe2\x80\x94 saved to tags.csv"));
    EXPECT_EQ (p.statusColourNow(), theme::mint);
    EXPECT_EQ (stored ("/s/a.wav").bpm, (kobu::library::TagValue<int> { 300, 1.0f, TagSource::user }));
    EXPECT_TRUE (folder.getChildFile ("tags.csv").loadFileAsString().contains ("300"));
    p.setStatus ("after", theme::textDim, false);
    field.onFocusLost();
    EXPECT_EQ (p.statusText(), "after") << "a second close does nothing";

    openTempo ("/s/a.wav");
    field.setText ({}, juce::dontSendNotification);
    field.onFocusLost();
    EXPECT_EQ (p.statusText(), utf8 ("BPM cleared \xe2\x80\x94 saved to tags.csv"));
    EXPECT_EQ (stored ("/s/a.wav").bpm, (kobu::library::TagValue<int> { std::nullopt, 0.0f, TagSource::user }));
    const auto look = AiPanel::cellLook (stored ("/s/a.wav"), AiPanel::bpmColumn);
    EXPECT_EQ (look.text, kDash);
    EXPECT_EQ (look.colour, theme::amber);

    p.setStatus ("same", theme::textDim, false);
    openTempo ("/s/b.wav");
    field.onReturnKey();
    EXPECT_EQ (p.statusText(), "same") << "an empty field on a row without tempo stores nothing";
}

TEST_F (TagTableTest, OpeningAnotherCellOrScrollingCommitsTheTempo)
{
    auto& p = makeOverNumberedRows (60, 100);
    p.sortByName ("bpm", true);

    openTempo ("/s/105.wav");
    p.bpmField().setText ("140", juce::dontSendNotification);
    p.openCellEditor (0, AiPanel::bpmColumn);
    EXPECT_EQ (stored ("/s/105.wav").bpm.value, 140);
    EXPECT_EQ (p.shownRowsNow()[(size_t) p.bpmEditRowNow()].path, "/s/100.wav")
        << "the clicked row is found again after the tempo sorted it away";

    p.bpmField().setText ("141", juce::dontSendNotification);
    p.tableNow().getVerticalScrollBar().setCurrentRangeStart (200.0);
    EXPECT_TRUE (kobu::test::dispatchUntil ([&p] { return p.bpmEditRowNow() == -1; })) << "the bar reports later";
    EXPECT_EQ (stored ("/s/100.wav").bpm.value, 141);

    openTempo ("/s/101.wav");
    p.bpmField().setText ("142", juce::dontSendNotification);
    p.openCellByName (0, "KEY", {});
    EXPECT_EQ (p.bpmEditRowNow(), -1) << "another column commits too";
    EXPECT_EQ (stored ("/s/101.wav").bpm.value, 142);

    const auto first = p.shownRowsNow()[0].path;
    p.openCellByName (0, " Bpm ", " 99 ");
    EXPECT_EQ (p.bpmEditRowNow(), -1);
    EXPECT_EQ (stored (first).bpm.value, 99);
    p.openCellByName (0, "pitch", "99");
    EXPECT_EQ (p.bpmEditRowNow(), -1) << "an unknown column opens nothing";
}

TEST_F (TagTableTest, PageDownPageUpHomeAndEndScrollTheTableAndKeepTheSelection)
{
    auto& p = makeOverNumberedRows (500, 1000);
    auto& page = p.samplesPage();
    EXPECT_TRUE (page.getWantsKeyboardFocus());
    auto& bar = p.tableNow().getVerticalScrollBar();
    ASSERT_GT (bar.getMaximumRangeLimit(), bar.getCurrentRangeSize()) << "more rows than the table shows";
    p.tableNow().selectRow (3);
    const auto press = [&page] (int code) { return page.keyPressed (juce::KeyPress (code)); };

    EXPECT_EQ (bar.getCurrentRangeStart(), 0.0);
    ASSERT_TRUE (press (juce::KeyPress::pageDownKey));
    const double onePage = bar.getCurrentRangeStart();
    EXPECT_GT (onePage, 0.0);
    EXPECT_NEAR (onePage, bar.getCurrentRangeSize(), 1.0) << "a page is what the table shows";
    ASSERT_TRUE (press (juce::KeyPress::pageDownKey));
    EXPECT_NEAR (bar.getCurrentRangeStart(), 2 * onePage, 1.0);
    ASSERT_TRUE (press (juce::KeyPress::pageUpKey));
    EXPECT_NEAR (bar.getCurrentRangeStart(), onePage, 1.0);
    ASSERT_TRUE (press (juce::KeyPress::endKey));
    EXPECT_EQ (bar.getCurrentRangeStart() + bar.getCurrentRangeSize(), bar.getMaximumRangeLimit());
    EXPECT_TRUE (press (juce::KeyPress::pageDownKey)) << "at the end it stays there";
    EXPECT_EQ (bar.getCurrentRangeStart() + bar.getCurrentRangeSize(), bar.getMaximumRangeLimit());
    ASSERT_TRUE (press (juce::KeyPress::homeKey));
    EXPECT_EQ (bar.getCurrentRangeStart(), 0.0);
    EXPECT_EQ (p.tableNow().getSelectedRow(), 3) << "scrolling keeps the selection";
    EXPECT_FALSE (press ('x'));
}

TEST_F (TagTableTest, AFailedWriteOfTheTableSaysSo)
{
    library.put ({ row ("/s/a.wav") });
    auto& p = make();
    ASSERT_TRUE (folder.getChildFile ("tags.csv").createDirectory());
    openTempo ("/s/a.wav");
    p.bpmField().setText ("128", juce::dontSendNotification);
    p.bpmField().onReturnKey();
    EXPECT_EQ (p.statusText(), "could not write tags.csv");
    EXPECT_EQ (p.statusColourNow(), theme::red);
    EXPECT_EQ (stored ("/s/a.wav").bpm.value, 128) << "kept in memory for the next save";
}

TEST_F (TagTableTest, TheTempoFieldLiesOnePixelInsideItsCell)
{
    library.put ({ row ("/s/a.wav"), row ("/s/b.wav") });
    auto& p = make();
    openTempo ("/s/b.wav");
    const auto cell = p.tableNow().getCellPosition (AiPanel::bpmColumn, 1, true) + p.tableNow().getPosition();
    EXPECT_EQ (p.bpmField().getBounds(), cell.reduced (1));
    EXPECT_EQ (p.bpmField().getParentComponent(), &p.samplesPage());
    p.samplesPage().setSize (900, 640);
    const auto moved = p.tableNow().getCellPosition (AiPanel::bpmColumn, 1, true) + p.tableNow().getPosition();
    EXPECT_EQ (p.bpmField().getBounds(), moved.reduced (1)) << "the field follows its cell";
}
