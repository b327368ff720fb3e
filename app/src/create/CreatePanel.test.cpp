#include "CreatePanel.h"
#include "look/GrabCursor.h"

#include "common/UiTestKit.h"
#include "kobu/library/UserVocab.h"

#include <gtest/gtest.h>

#include <tuple>

using kobu::ui::CreatePanel;
using kobu::ui::CreateSettings;
using kobu::ui::MenuTop;

namespace
{
juce::String utf8 (const char* t) { return juce::String::fromUTF8 (t); }

// What the panel asked the instrument menu for.
struct MenuAsk
{
    int shelf = 99, instrument = 99;
    std::string word;
    MenuTop top = MenuTop::Plain;
    kobu::ui::InstrumentAnswer answer;
    int count = 0;
};

class CreatePanelTest : public kobu::test::UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        panel = std::make_unique<CreatePanel>();
        panel->setSize (721, CreatePanel::preferredHeight());
        panel->stripInstrument = [this] (int slot) { return strips[(size_t) slot].instrument; };
        panel->stripShelf = [this] (int slot) { return strips[(size_t) slot].shelf; };
        panel->stripWord = [this] (int slot) { return strips[(size_t) slot].word; };
        panel->onChange = [this] { ++changes; };
        panel->openMenu = [this] (juce::Rectangle<int>, int shelf, int instrument, const std::string& word, MenuTop top,
                                  const kobu::library::UserVocab*, kobu::ui::InstrumentAnswer answer)
        {
            ask = { shelf, instrument, word, top, std::move (answer), ask.count + 1 };
        };
        panel->setSettings (&settings);
    }

    void TearDown() override
    {
        panel.reset();
        UiTest::TearDown();
    }

    juce::String instrumentText (int slot) const { return panel->row (slot).instrument->getText(); }

    struct Strip
    {
        int instrument = -1, shelf = -1;
        std::string word;
    };
    std::array<Strip, 8> strips {};
    CreateSettings settings;
    std::unique_ptr<CreatePanel> panel;
    int changes = 0;
    MenuAsk ask;
};
} // namespace

TEST_F (CreatePanelTest, KeepBpmTwiceIsDefaultAgain)
{
    EXPECT_TRUE (settings.isDefault());
    EXPECT_EQ (panel->keepBpmPill().getText(), "AI PICKS BPM");
    panel->keepBpmPill().onClick();
    EXPECT_FALSE (settings.isDefault());
    EXPECT_EQ (panel->keepBpmPill().getText(), "KEEP BPM");
    EXPECT_TRUE (panel->keepBpmPill().isActive());
    panel->keepBpmPill().onClick();
    EXPECT_TRUE (settings.isDefault());
    EXPECT_EQ (changes, 2);
    panel->keepKeyPill().onClick();
    EXPECT_EQ (panel->keepKeyPill().getText(), "KEEP KEY");
    EXPECT_TRUE (settings.keepKey);
}

TEST_F (CreatePanelTest, AllOffAndTheWaysOfEveryPlayer)
{
    panel->allOffPill().onClick();
    for (int s = 0; s < 8; ++s)
    {
        EXPECT_EQ (panel->row (s).name->getText(), juce::String (s + 1) + utf8 ("  \xc2\xb7  OFF"));
        EXPECT_FALSE (panel->row (s).name->isActive());
    }
    EXPECT_EQ (settings.headerText(), "0 on");
    panel->allOnPill().onClick();
    EXPECT_EQ (panel->row (0).name->getText(), utf8 ("1  \xc2\xb7  ON "));
    panel->row (2).name->onClick();
    EXPECT_FALSE (settings.rows[2].on);
    panel->wayPill (1).onClick();
    for (const auto& r : settings.rows)
        EXPECT_EQ (r.mode, 1);
    panel->row (5).rnd->onClick();
    EXPECT_EQ (settings.rows[5].mode, 2);
    EXPECT_TRUE (panel->row (5).rnd->isActive());
    EXPECT_FALSE (panel->row (5).midi->isActive());
    EXPECT_EQ (changes, 5);
}

TEST_F (CreatePanelTest, WithoutSettingsEveryPressIsIgnored)
{
    panel->setSettings (nullptr);
    std::vector<kobu::ui::Pill*> pills = { &panel->allOnPill(), &panel->allOffPill(), &panel->keepBpmPill(),
                                           &panel->keepKeyPill(), &panel->loopPill(), &panel->songPill(),
                                           &panel->wayPill (0), &panel->wayPill (2), &panel->sectionPill (0),
                                           &panel->fillsPill (5) };
    for (int s = 0; s < 8; ++s)
        for (auto* p : { panel->row (s).name.get(), panel->row (s).instrument.get(), panel->row (s).midi.get() })
            pills.push_back (p);
    for (auto* p : pills)
        if (p->onClick)
            p->onClick();
    auto& bars = panel->energyBars();
    bars.mouseDown (kobu::test::mouseAt (bars, { 3, 1 }));
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (ask.count, 0);
    EXPECT_TRUE (settings.isDefault());
    EXPECT_EQ (panel->row (0).name->getText(), utf8 ("1  \xc2\xb7  ON ")) << "default rows are shown";
    EXPECT_EQ (panel->keepBpmPill().getText(), "KEEP BPM") << "no settings counts as kept";
}

TEST_F (CreatePanelTest, LoopModeFreezesTheSongControlsAndKeepsTheirValues)
{
    panel->sectionPill (1).onClick();
    panel->fillsPill (5).onClick();
    auto& bars = panel->energyBars();
    bars.mouseDown (kobu::test::mouseAt (bars, { 3 * 13 + 2, 0 })); // chorus at the top: 5
    EXPECT_EQ (settings.songEnergy[3], 5);
    ASSERT_FALSE (settings.songLit[1]);
    ASSERT_EQ (settings.fillCount, 5);

    panel->loopPill().onClick();
    EXPECT_TRUE (panel->loopPill().isActive());
    EXPECT_FALSE (panel->songPill().isActive());
    const int before = changes;
    panel->sectionPill (0).onClick();
    panel->fillsPill (2).onClick();
    bars.mouseDown (kobu::test::mouseAt (bars, { 2, 0 }));
    EXPECT_EQ (changes, before) << "nothing reacts in LOOP mode";
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE (panel->sectionPill (i).isActive());
    for (int n = 1; n <= 6; ++n)
        EXPECT_FALSE (panel->fillsPill (n).isActive());
    EXPECT_FALSE (panel->sectionPill (0).isClickable());
    EXPECT_FALSE (bars.enabled);
    EXPECT_EQ (settings.songEnergy[0], 0);
    EXPECT_TRUE (settings.songLit[0]);
    EXPECT_EQ (settings.fillCount, 5);

    // The disabled bars paint their energy at alpha 140.
    const auto picture = kobu::test::snapshot (bars);
    const auto p = picture.getPixelAt (3 * 13 + 4, bars.getHeight() - 3);
    const auto expected = theme::well.overlaidWith (theme::blue.withAlpha ((juce::uint8) 140));
    EXPECT_NEAR (p.getRed(), expected.getRed(), 3);
    EXPECT_NEAR (p.getGreen(), expected.getGreen(), 3);
    EXPECT_NEAR (p.getBlue(), expected.getBlue(), 3);

    panel->songPill().onClick();
    EXPECT_TRUE (panel->sectionPill (0).isActive());
    EXPECT_FALSE (panel->sectionPill (1).isActive());
    EXPECT_TRUE (panel->fillsPill (5).isActive());
    EXPECT_TRUE (bars.enabled);
    EXPECT_EQ (bars.energies[3], 5);
    const auto lit = kobu::test::snapshot (bars).getPixelAt (3 * 13 + 4, bars.getHeight() - 3);
    EXPECT_EQ (lit.getARGB(), theme::blue.getARGB());
}

TEST_F (CreatePanelTest, EnergyBarsPickByHeight)
{
    auto& bars = panel->energyBars();
    const int h = bars.getHeight();
    ASSERT_EQ (h, 22);
    struct Case
    {
        int x, y, section, energy;
    };
    const Case cases[] = {
        { -5, 0, 0, 5 },              // left of the first column, at the top
        { 13 * 5 + 9, h - 1, 5, 0 },   // the very bottom unpins
        { 13 * 2 + 1, h - 3, 2, 1 },   // just above the bottom band
        { 13 * 4, h / 2, 4, 3 },       // the middle
        { 200, 0, 5, 5 },              // past the last column
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.x * 100 + c.y);
        settings.songEnergy = { 9, 9, 9, 9, 9, 9 }; // differs from any pick
        panel->refresh();
        bars.mouseDown (kobu::test::mouseAt (bars, { c.x, c.y }));
        EXPECT_EQ (settings.songEnergy[(size_t) c.section], c.energy);
    }
    const int before = changes;
    bars.mouseDown (kobu::test::mouseAt (bars, { 200, 0 }));
    EXPECT_EQ (changes, before) << "the same energy again changes nothing";
}

TEST_F (CreatePanelTest, PinsShowOnTheInstrumentPill)
{
    const auto mark = utf8 (" \xe2\x96\xbe");
    EXPECT_EQ (instrumentText (0), "AUTO" + mark);
    EXPECT_FALSE (panel->row (0).instrument->isActive());

    panel->row (0).instrument->onClick();
    ASSERT_EQ (ask.count, 1);
    EXPECT_EQ (ask.top, MenuTop::Producer);
    EXPECT_EQ (std::tie (ask.shelf, ask.instrument), std::make_tuple (-1, -1));
    ask.answer (4, -1, {}); // "All Bass"
    EXPECT_EQ (instrumentText (0), "ALL BASS");
    EXPECT_TRUE (panel->row (0).instrument->isActive());
    EXPECT_EQ (panel->row (0).instrument->getTint().getARGB(), theme::amber.getARGB());
    EXPECT_EQ (panel->row (0).label, "ALL BASS");

    panel->row (0).instrument->onClick();
    EXPECT_EQ (std::tie (ask.shelf, ask.instrument), std::make_tuple (4, -1));
    ask.answer (-1, -1, {}); // AUTO
    EXPECT_EQ (instrumentText (0), "AUTO" + mark);
    EXPECT_FALSE (panel->row (0).instrument->isActive());
    EXPECT_EQ (std::tie (settings.rows[0].shelf, settings.rows[0].instrument), std::make_tuple (-1, -1));

    panel->row (0).instrument->onClick();
    ask.answer (-1, -3, {});
    EXPECT_EQ (instrumentText (0), "DRUM KIT");
    settings.rows[0].ownInstrument = "boom";
    panel->row (0).instrument->onClick();
    EXPECT_EQ (std::tie (ask.shelf, ask.instrument, ask.word), std::make_tuple (-1, -3, std::string ("boom")))
        << "a kit row opens the menu on the kit";
    ask.answer (-1, -4, "Acid Bass");
    EXPECT_EQ (instrumentText (0), "SYNTH Acid Bass");
    EXPECT_EQ (settings.rows[0].preset, "Acid Bass");
    panel->row (0).instrument->onClick();
    EXPECT_EQ (std::tie (ask.shelf, ask.instrument, ask.word), std::make_tuple (-1, -4, std::string ("Acid Bass")));
    ask.answer (4, 10, "rumbler");
    EXPECT_EQ (instrumentText (0), "RUMBLER");
    EXPECT_EQ (settings.rows[0].ownInstrument, "rumbler");
}

TEST_F (CreatePanelTest, RndAndMidiRowsShowTheStrip)
{
    const auto mark = utf8 (" \xe2\x96\xbe");
    strips[1].instrument = 12;
    strips[1].shelf = 5;
    settings.rows[1].mode = 2;
    settings.rows[2].mode = 1; // its strip is empty
    strips[3] = { -1, 6, {} };
    settings.rows[3].mode = 1;
    strips[4] = { 13, 5, "organo" };
    settings.rows[4].mode = 1;
    panel->refresh();
    EXPECT_EQ (instrumentText (1), utf8 ("KEYS/PIANO \xe2\x80\x93 MONO") + mark);
    EXPECT_FALSE (panel->row (1).instrument->isActive());
    EXPECT_EQ (instrumentText (2), "-");
    EXPECT_FALSE (panel->row (2).instrument->isClickable());
    EXPECT_EQ (instrumentText (3), "MELODIES");
    EXPECT_EQ (instrumentText (4), utf8 ("ORGANO \xe2\x80\x93 POLY"));
    panel->pickInstrument (2);
    EXPECT_EQ (ask.count, 0) << "a MIDI row opens nothing";

    panel->row (1).instrument->onClick();
    EXPECT_EQ (ask.top, MenuTop::Roll);
    ask.answer (-2, -2, {});
    EXPECT_EQ (instrumentText (1), "RANDOM" + mark);
    EXPECT_TRUE (panel->row (1).instrument->isActive());
    panel->row (1).instrument->onClick();
    EXPECT_EQ (std::tie (ask.shelf, ask.instrument), std::make_tuple (-2, -2));
    ask.answer (2, 5, {});
    EXPECT_EQ (instrumentText (1), "HIHAT");
}

TEST_F (CreatePanelTest, AnAnswerAfterThePanelWentDoesNothing)
{
    panel->row (3).instrument->onClick();
    auto answer = ask.answer;
    panel.reset();
    answer (4, 11, {});
    EXPECT_TRUE (settings.isDefault());
    EXPECT_EQ (changes, 0);
}

TEST_F (CreatePanelTest, EscClosesButCtrlEscDoesNot)
{
    int closes = 0;
    panel->onClose = [&closes] { ++closes; };
    EXPECT_TRUE (panel->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress ('a')));
    EXPECT_EQ (closes, 1);
    panel->closeButton().onClick();
    EXPECT_EQ (closes, 2);
}

TEST_F (CreatePanelTest, LayoutAtFullSize)
{
    using R = juce::Rectangle<int>;
    const int w = 721;
    EXPECT_EQ (panel->closeButton().getBounds(), R (w - 10 - 22, 6, 22, 22));
    // A margin of 10 from the left edge, as from the right: no pill is cut by the edge.
    const auto loop = panel->loopPill().getBounds();
    EXPECT_EQ (loop.getX(), 10);
    EXPECT_EQ (panel->songPill().getBounds(), loop.withX (loop.getRight() + 4));
    const auto keepKey = panel->keepKeyPill().getBounds();
    EXPECT_EQ (keepKey.getRight(), w - 10);
    EXPECT_EQ (panel->keepBpmPill().getBounds(), keepKey.withX (keepKey.getX() - 6 - keepKey.getWidth()));
    // The sections, the fills and EVERY PLAYER start in one column after
    // the left one; the sections end short of ENERGY and its bars.
    const int column = panel->sectionPill (0).getX();
    EXPECT_EQ (panel->fillsPill (1).getX(), column);
    EXPECT_GT (column, panel->allOffPill().getRight());
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ (panel->sectionPill (i).getX(), panel->sectionPill (i - 1).getRight() + 4) << i;
    const auto bars = panel->energyBars().getBounds();
    EXPECT_EQ (bars, R (w - 10 - 75, bars.getY(), 75, 22));
    EXPECT_LE (panel->sectionPill (5).getRight() + 6
                   + (int) std::ceil (theme::textWidth (theme::mono (theme::kFloorFontHeight, juce::Font::bold), "ENERGY")) + 6,
               bars.getX());
    EXPECT_EQ (panel->fillsPill (6).getX(), column + 5 * 30);
    EXPECT_EQ (panel->allOnPill().getX(), 10);
    EXPECT_EQ (panel->allOffPill().getX(), panel->allOnPill().getRight() + 4);
    EXPECT_EQ (panel->wayPill (2).getRight(), w - 10);
    // A line of its own for each player, 31 px apart, its way pills in the
    // column of the ones above, its instrument pill between its name and them.
    for (int s = 0; s < 8; ++s)
    {
        SCOPED_TRACE (s);
        const auto& r = panel->row (s);
        EXPECT_EQ (r.name->getBounds(), R (0, panel->row (0).name->getY() + 31 * s, r.name->getWidth(), 30));
        EXPECT_EQ (r.ai->getX(), panel->wayPill (0).getX());
        EXPECT_EQ (r.midi->getX(), panel->wayPill (1).getX());
        EXPECT_EQ (r.rnd->getBounds().withY (0), panel->wayPill (2).getBounds().withY (0)) << "the columns line up";
        EXPECT_EQ (r.instrument->getBounds(), R (r.name->getRight() + 12, r.name->getY() + 4,
                                                 r.ai->getX() - 8 - r.name->getRight() - 12, 22));
    }
    EXPECT_EQ (panel->row (0).name->getY(), panel->allOnPill().getY() - 4 + 31);
    EXPECT_EQ (panel->row (7).name->getBottom() + 1 + 34, CreatePanel::preferredHeight()) << "the drag-out line under them";
}

TEST_F (CreatePanelTest, GeometryReportMeasuresEachLabelWithTheLabelFont)
{
    strips[1].instrument = 12;
    settings.rows[1].mode = 1;
    settings.rows[2].preset = "A very long preset name that cannot fit at all, not even on a line of its own";
    panel->refresh();
    const auto lines = juce::StringArray::fromLines (panel->geometryReport().trimEnd());
    ASSERT_EQ (lines.size(), 8);
    for (int s = 0; s < 8; ++s)
    {
        const auto& pill = *panel->row (s).instrument;
        const auto& font = theme::mono (pill.boxFontHeight (pill.getHeight()), juce::Font::bold);
        const float w = theme::textWidth (font, pill.getText());
        EXPECT_EQ (lines[s], "cell " + juce::String (s + 1) + " '" + pill.getText() + "' " + juce::String (w, 1)
                                 + " px in " + juce::String (pill.getWidth()) + (w <= (float) pill.getWidth() ? " fits" : " CUT"));
    }
    EXPECT_TRUE (lines[2].endsWith (" CUT"));
    EXPECT_TRUE (lines[0].endsWith (" fits"));
}

TEST_F (CreatePanelTest, TheDrawerMatchesItsPicturesInSongAndLoop)
{
    strips[1] = { 12, 5, {} };
    strips[3] = { 11, 4, {} };
    settings.rows[1].mode = 2;
    settings.rows[3].mode = 1;
    settings.rows[2].on = false;
    settings.rows[4].shelf = 4;
    settings.rows[5].kit = true;
    settings.songEnergy = { 0, 2, 4, 5, 0, 1 };
    settings.keepKey = true;
    panel->refresh();
    const auto folder = kobu::test::goldenFolder ("app/src/create/golden");
    auto song = kobu::test::snapshot (*panel);
    // What the picture shows: the title bar, an on cell, the off cell of slot 3.
    EXPECT_EQ (kobu::test::mostCommonColour (song, { 200, 2, 100, 10 }).getARGB(), theme::surfaceRaised.getARGB());
    const auto gap = [this] (int slot) { return panel->row (slot).name->getBounds().translated (panel->row (slot).name->getWidth() + 3, 0).withWidth (6); };
    EXPECT_EQ (kobu::test::mostCommonColour (song, gap (2)).getARGB(), theme::well.getARGB());
    EXPECT_EQ (kobu::test::mostCommonColour (song, gap (0)).getARGB(), theme::surface.getARGB());
    EXPECT_TRUE (kobu::test::matchesGolden (song, folder.getChildFile ("create-panel-song.png")));
    panel->loopPill().onClick();
    auto loop = kobu::test::snapshot (*panel);
    EXPECT_TRUE (kobu::test::matchesGolden (loop, folder.getChildFile ("create-panel-loop.png")));
}

// ---- drag-out line ----------------------------------------------------------------------

namespace
{
using kobu::ui::RenderKind;

// The render requests the panel made, with their answers.
struct RenderAsk
{
    std::vector<int> slots;
    RenderKind kind = RenderKind::Bounce;
    CreatePanel::RenderDone done;
};

class DragOutTest : public CreatePanelTest
{
protected:
    void SetUp() override
    {
        CreatePanelTest::SetUp();
        panel->onRender = [this] (std::vector<int> slots, RenderKind kind, CreatePanel::RenderDone done)
        { asks.push_back ({ std::move (slots), kind, std::move (done) }); };
        panel->grabButton().startExternalDrag = [this] (const juce::StringArray& files, bool canMove)
        {
            drags.push_back (files);
            movesAllowed += canMove ? 1 : 0;
        };
    }

    void onlyRowsOn (std::initializer_list<int> slots)
    {
        for (auto& r : settings.rows)
            r.on = false;
        for (int s : slots)
            settings.rows[(size_t) s].on = true;
        panel->refresh();
    }

    std::vector<RenderAsk> asks;
    std::vector<juce::StringArray> drags;
    int movesAllowed = 0;
};
} // namespace

TEST_F (DragOutTest, RenderCountsTheRowsOnAndRefusesWithNone)
{
    EXPECT_EQ (panel->renderPill().getText(), "RENDER 8");
    onlyRowsOn ({ 1, 4, 6 });
    EXPECT_EQ (panel->renderPill().getText(), "RENDER 3");
    EXPECT_TRUE (panel->renderPill().isClickable());

    onlyRowsOn ({});
    EXPECT_EQ (panel->renderPill().getText(), "RENDER");
    EXPECT_FALSE (panel->renderPill().isClickable());
    panel->startRender();
    EXPECT_TRUE (asks.empty());
    EXPECT_FALSE (panel->isRendering());
    EXPECT_EQ (panel->getStatus(), "switch a player on first");
    // The refusal stands out in the RND colour; other texts are captions.
    const auto shot = kobu::test::snapshot (*panel);
    EXPECT_GT (kobu::test::countInk (shot, panel->statusArea(), theme::amber), 10);

    CreatePanel bare; // without settings nothing starts, whatever is set
    bare.onRender = panel->onRender;
    bare.startRender();
    EXPECT_TRUE (asks.empty());
    EXPECT_EQ (bare.renderPill().getText(), "RENDER");
}

TEST_F (DragOutTest, RenderAsksForTheRowsInOrderWithTheChosenKindOnce)
{
    const struct
    {
        int pill;
        RenderKind kind;
        int value;
        const char* status;
    } cases[] = {
        { 1, RenderKind::Bounce, 0, "rendering at the project tempo\xe2\x80\xa6" },
        { 0, RenderKind::Copy, 1, "copying\xe2\x80\xa6" },
        { 2, RenderKind::Midi, 2, "writing the parts\xe2\x80\xa6" },
    };
    EXPECT_EQ (panel->getDragKind(), RenderKind::Bounce) << "KOBU at start";
    EXPECT_TRUE (panel->kindPill (1).isActive());
    onlyRowsOn ({ 6, 0, 3 });
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        asks.clear();
        panel->kindPill (c.pill).onClick();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (panel->kindPill (i).isActive(), i == c.pill);
        panel->renderPill().onClick();
        ASSERT_EQ (asks.size(), 1u);
        EXPECT_EQ (asks[0].slots, (std::vector<int> { 0, 3, 6 }));
        EXPECT_EQ ((int) asks[0].kind, c.value);
        EXPECT_EQ (panel->getStatus(), utf8 (c.status));
        EXPECT_TRUE (panel->isRendering());
        EXPECT_FALSE (panel->renderPill().isClickable());

        panel->renderPill().onClick();
        panel->startRender();
        EXPECT_EQ (asks.size(), 1u) << "a second press while a request is out does nothing";
        asks[0].done ({}, "done");
        EXPECT_FALSE (panel->isRendering());
        EXPECT_TRUE (panel->renderPill().isClickable());
    }
}

TEST_F (DragOutTest, AnswersOfferTheFilesOrBringRenderBack)
{
    panel->startRender();
    ASSERT_EQ (asks.size(), 1u);
    asks[0].done ({ "/tmp/a.wav" }, "1 written");
    EXPECT_FALSE (panel->isRendering());
    EXPECT_EQ (panel->getStatus(), "1 written");
    EXPECT_TRUE (panel->grabButton().isVisible());
    EXPECT_FALSE (panel->renderPill().isVisible());
    EXPECT_EQ (panel->grabButton().label(), utf8 ("GRAB 1 FILE  \xe2\x86\x92  DAW"));
    EXPECT_EQ (panel->grabButton().getMouseCursor(), kobu::ui::grabCursor())
        << "our own hand, never the framework's GIF-decoded one";
    EXPECT_NE (kobu::ui::grabCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    panel->startRender(); // RENDER is hidden, but a hook may still start one
    ASSERT_EQ (asks.size(), 2u);
    EXPECT_FALSE (panel->grabButton().isVisible()) << "a new request drops the old files";
    asks[1].done ({ "/tmp/a.wav", "/tmp/b.mid" }, "2 written");
    EXPECT_EQ (panel->grabButton().files, juce::StringArray ({ "/tmp/a.wav", "/tmp/b.mid" }));
    EXPECT_EQ (panel->grabButton().label(), utf8 ("GRAB 2 FILES  \xe2\x86\x92  DAW"));

    // A change of kind keeps the files; any settings change drops them.
    panel->kindPill (2).onClick();
    EXPECT_TRUE (panel->grabButton().isVisible());
    EXPECT_EQ (panel->getFiles().size(), 2);
    panel->keepKeyPill().onClick();
    EXPECT_TRUE (panel->getFiles().isEmpty());
    EXPECT_FALSE (panel->grabButton().isVisible());
    EXPECT_TRUE (panel->renderPill().isVisible());

    // A refusal brings RENDER back with its reason.
    panel->startRender();
    ASSERT_EQ (asks.size(), 3u);
    asks[2].done ({}, "a render is already going");
    EXPECT_EQ (panel->getStatus(), "a render is already going");
    EXPECT_TRUE (panel->renderPill().isVisible());
    EXPECT_TRUE (panel->renderPill().isClickable());
    EXPECT_FALSE (panel->grabButton().isVisible());
}

TEST_F (DragOutTest, AnAnswerAfterThePanelWentIsDropped)
{
    panel->startRender();
    ASSERT_EQ (asks.size(), 1u);
    panel.reset();
    asks[0].done ({ "/tmp/a.wav" }, "1 written");
    SUCCEED();
}

TEST_F (DragOutTest, OnePressStartsAtMostOneCopyingDragAfterSixPixels)
{
    auto& grab = panel->grabButton();
    const juce::Point<int> press (40, 10);
    grab.mouseDown (kobu::test::mouseAt (grab, press, press));
    grab.mouseDrag (kobu::test::mouseAt (grab, press.translated (10, 0), press));
    EXPECT_TRUE (drags.empty()) << "nothing to drag before a render";
    grab.mouseUp (kobu::test::mouseAt (grab, press.translated (10, 0), press));

    panel->startRender();
    asks[0].done ({ "/tmp/a.wav", "/tmp/b.wav" }, "2 written");
    grab.mouseDown (kobu::test::mouseAt (grab, press, press));
    grab.mouseDrag (kobu::test::mouseAt (grab, press.translated (5, 0), press));
    grab.mouseDrag (kobu::test::mouseAt (grab, press.translated (3, 4), press)); // 5 px
    EXPECT_TRUE (drags.empty()) << "under 6 pixels";
    grab.mouseDrag (kobu::test::mouseAt (grab, press.translated (4, 4), press)); // 5.66 rounds to 6
    ASSERT_EQ (drags.size(), 1u);
    EXPECT_EQ (drags[0], juce::StringArray ({ "/tmp/a.wav", "/tmp/b.wav" }));
    EXPECT_EQ (movesAllowed, 0);
    grab.mouseDrag (kobu::test::mouseAt (grab, press.translated (40, 0), press));
    EXPECT_EQ (drags.size(), 1u) << "one drag per press";
    grab.mouseUp (kobu::test::mouseAt (grab, press.translated (40, 0), press));

    grab.mouseDown (kobu::test::mouseAt (grab, press, press));
    grab.mouseDrag (kobu::test::mouseAt (grab, press.translated (0, 8), press));
    EXPECT_EQ (drags.size(), 2u) << "the next press may drag again";

    // Outside a drag-and-drop container nothing leaves the program.
    CreatePanel::GrabButton loose;
    int looseDrags = 0;
    loose.startExternalDrag = [&looseDrags] (const juce::StringArray&, bool) { ++looseDrags; };
    loose.files = { "/tmp/a.wav" };
    loose.setSize (160, 22);
    loose.mouseDown (kobu::test::mouseAt (loose, press, press));
    loose.mouseDrag (kobu::test::mouseAt (loose, press.translated (20, 0), press));
    EXPECT_EQ (looseDrags, 0);
}

TEST_F (DragOutTest, TheDragOutLineMatchesItsPictures)
{
    const auto folder = kobu::test::goldenFolder ("app/src/create/golden");
    const juce::Rectangle<int> line (0, CreatePanel::preferredHeight() - 34, 721, 34);
    onlyRowsOn ({ 0, 2, 5 });
    const auto idle = kobu::test::snapshot (*panel).getClippedImage (line);
    EXPECT_TRUE (kobu::test::matchesGolden (idle, folder.getChildFile ("create-dragout-idle.png")));

    panel->startRender();
    const auto rendering = kobu::test::snapshot (*panel).getClippedImage (line);
    EXPECT_TRUE (kobu::test::matchesGolden (rendering, folder.getChildFile ("create-dragout-rendering.png")));

    asks[0].done ({ "/tmp/a.wav", "/tmp/b.wav", "/tmp/c.wav" }, "3 written");
    const auto ready = kobu::test::snapshot (*panel);
    const auto grab = panel->grabButton().getBounds();
    EXPECT_EQ (grab.getRight(), 721 - 10);
    EXPECT_EQ (grab.getY(), line.getY() + 6);
    EXPECT_LE (theme::textWidth (theme::mono (theme::kFloorFontHeight, juce::Font::bold), panel->grabButton().label()),
               (float) grab.getWidth() - 22.0f)
        << "the grip and the label side by side";
    // The six-square grip in the text-on-fill colour over the MIDI colour.
    for (int x : { 9, 13 })
        for (int y : { 11 - 5, 11 - 1, 11 + 3 })
            EXPECT_EQ (kobu::test::countColour (ready, { grab.getX() + x, grab.getY() + y, 2, 2 }, theme::onAccent), 4)
                << x << "," << y;
    EXPECT_EQ (kobu::test::mostCommonColour (ready, grab.withWidth (8)).getARGB(), theme::mint.getARGB());
    EXPECT_TRUE (kobu::test::matchesGolden (ready.getClippedImage (line), folder.getChildFile ("create-dragout-ready.png")));
}
