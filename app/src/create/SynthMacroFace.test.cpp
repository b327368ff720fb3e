// The synth macro face off-screen: the layout table, which macros show and
// in which colour, the edits and map targets, the tabs, and its pictures.

#include "SynthMacroFace.h"

#include "common/UiTestKit.h"
#include "look/TextInkTesting.h"
#include "kobu/PlayerState.h"
#include "kobu/synth/Patch.h"
#include "look/Theme.h"
#include "midi/MapRegistry.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

namespace
{
namespace p = kobu::synth::param;
using kobu::ui::SynthMacroFace;
using Rect = juce::Rectangle<int>;

constexpr int kOsc = 0, kFilter = 1;

class SynthMacroFaceTest : public kobu::test::UiTest
{
protected:
    void SetUp () override
    {
        UiTest::SetUp ();
        player = std::make_unique<kobu::PlayerState> ();
        player->mode = kobu::ModeSynth;
    }

    kobu::synth::Patch& patch () { return player->synth; }

    /** A face of the size bound to the player; every macro is bare until
        the test labels or routes one. */
    std::unique_ptr<SynthMacroFace> face (int w, int h)
    {
        auto f = std::make_unique<SynthMacroFace> (theme::stripHues[2]);
        f->setSize (w, h);
        f->onChange = [this] { ++changes; };
        f->bind (player.get ());
        return f;
    }

    void route (int macro, int slot, int id)
    {
        const auto& s = kobu::synth::kParams[id];
        patch ().routes[macro][slot].store ({ (int16_t)id, s.min, s.max, false });
    }

    std::unique_ptr<kobu::PlayerState> player;
    int changes = 0;
};

const std::array<bool, 8> kAll { true, true, true, true, true, true, true, true };
} // namespace

TEST_F (SynthMacroFaceTest, TheSizeDecidesBetweenPageBlockAndRow)
{
    struct Case
    {
        int w, h;
        bool pageWanted;
        bool page, block;
    };
    // Page mode where each of its words reads whole at the type floor
    // (7.5 px a letter): macro knobs 50 wide with rings of 40 over their
    // words, tabs as wide as FILTER, the page's choices as wide as DIGITAL
    // and its knobs as VELOCITY.
    const Case cases[] = {
        { 737, 126, true, true, true }, // the smallest face with the page
        { 737, 125, true, false, false }, // a pixel too low: one row has larger rings
        { 736, 200, true, false, true }, // a pixel too narrow: the block's rings are as large
        { 737, 126, false, false, false }, // the page not wanted
        { 2000, 73, true, false, false }, // below 74 never the block
        { 300, 73, false, false, false },
        { 100, 74, false, false, true }, // narrow: the row's rings would be smaller
        { 100, 73, false, false, false },
        { 300, 200, false, false, true },
        { 400, 80, false, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        const auto g = SynthMacroFace::layoutFor (c.w, c.h, c.pageWanted, kAll);
        EXPECT_EQ (g.pageShown, c.page);
        EXPECT_EQ (g.block, c.block);
    }

    // Page mode at 737 x 126: rows 56 high, centred.
    const auto g = SynthMacroFace::layoutFor (737, 126, true, kAll);
    EXPECT_EQ (g.knobs[0], Rect (4, 4, 50, 56));
    EXPECT_EQ (g.knobs[7], Rect (166, 66, 50, 56));
    EXPECT_EQ (g.macroArea, Rect (4, 4, 212, 118));
    EXPECT_EQ (g.divider, Rect (224, 4, 1, 118));
    EXPECT_EQ (g.tabs[0], Rect (233, 4, 53, 20));
    EXPECT_EQ (g.tabs[3], Rect (233, 76, 53, 20));
    EXPECT_EQ (g.page, Rect (294, 4, 439, 118));
    EXPECT_EQ (g.rows[1], Rect (4, 66, 212, 56));

    // Words of eight letters widen the macro knobs, and the page needs as
    // much more room.
    EXPECT_FALSE (SynthMacroFace::layoutFor (776, 126, true, kAll, 60).pageShown);
    const auto wide = SynthMacroFace::layoutFor (777, 126, true, kAll, 60);
    ASSERT_TRUE (wide.pageShown);
    EXPECT_EQ (wide.knobs[3], Rect (196, 4, 60, 56));
    EXPECT_EQ (wide.page, Rect (334, 4, 439, 118));

    // The block at 300 x 200: columns centred on the eighths, rows centred.
    const auto b = SynthMacroFace::layoutFor (300, 200, false, kAll);
    EXPECT_EQ (b.knobs[0], Rect (2, 25, 71, 72));
    EXPECT_EQ (b.knobs[5], Rect (77, 103, 71, 72));

    // One row at 400 x 80: eight slots 45 wide with gaps of 4, centred.
    const auto r = SynthMacroFace::layoutFor (400, 80, false, kAll);
    EXPECT_EQ (r.knobs[0], Rect (6, 4, 45, 72));
    EXPECT_EQ (r.knobs[7], Rect (349, 4, 45, 72));

    // No larger than its inset: nothing anywhere.
    for (const auto& [w, h] : { std::pair { 8, 200 }, std::pair { 300, 4 }, std::pair { 4, 40 } })
    {
        const auto e = SynthMacroFace::layoutFor (w, h, false, kAll);
        for (const auto& r : e.knobs)
            EXPECT_TRUE (r.isEmpty ()) << w << "x" << h;
        EXPECT_TRUE (e.page.isEmpty ());
    }
}

TEST_F (SynthMacroFaceTest, TheReportTellsWhyThereIsNoPage)
{
    patch ().setLabelText (0, "BITE");
    auto f = face (736, 200);
    EXPECT_TRUE (f->describeLayout ().endsWith (" | no page: the face is too small for both"))
        << f->describeLayout ();
    f->setPageAllowed (false);
    f->setSize (737, 126);
    EXPECT_TRUE (f->describeLayout ().endsWith (" | no page: EDIT open"));
    f->setPageAllowed (true);
    const auto line = f->describeLayout ();
    EXPECT_TRUE (line.startsWith ("block 2x4 face 737x126 pad 4 words ")) << line;
    EXPECT_TRUE (line.contains (
        " | block 4,4 212x118 | cut 224,4 1x118 | tabs 233,4 53x20 x4 on OSC | page 294,4 439x118 || card "))
        << line;
    EXPECT_TRUE (f->getPages ().isVisible ());
    f->setSize (737, 125);
    EXPECT_FALSE (f->getPages ().isVisible ());
}

TEST_F (SynthMacroFaceTest, OnlyMacrosInUseShowAndALoneOneStandsInTheMiddle)
{
    auto f = face (400, 80);
    for (int i = 0; i < 8; ++i)
        EXPECT_FALSE (f->knob (i).isVisible ()) << i;
    EXPECT_TRUE (f->describeLayout ().contains (" words - rings"));
    const auto shot = kobu::test::snapshot (*f);
    EXPECT_GT (kobu::test::countColour (shot, f->getLocalBounds (), theme::text), 0)
        << "the no-macros message";

    patch ().setLabelText (2, "GRIT");
    f->refresh ();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (f->knob (i).isVisible (), i == 2) << i;
    const auto r = f->knob (2).getBounds ();
    EXPECT_EQ (r.getCentreX (), 200);
    EXPECT_EQ (r.getWidth (), 56);
    EXPECT_FALSE (f->geometry ().block);
    EXPECT_EQ (f->knob (2).word, "GRIT");
    EXPECT_EQ (f->knob (2).label, "GRIT");

    // A route alone also puts a macro in use; its word is its number.
    route (5, 3, p::ampRel);
    f->refresh ();
    EXPECT_TRUE (f->knob (5).isVisible ());
    EXPECT_EQ (f->knob (5).word, "MACRO 6");
}

TEST_F (SynthMacroFaceTest, AMacroTakesItsPagesAccentOnlyWhenAllItsTargetsShareOnePage)
{
    route (0, 0, p::o1Pos);
    route (0, 1, p::fltCutoff);
    route (1, 0, p::o1Shape);
    route (1, 1, p::o1Bank);
    route (2, 2, p::fltReso);
    auto f = face (633, 120);
    EXPECT_EQ (f->pageOfMacro (0), -1);
    EXPECT_EQ (f->knob (0).colour, theme::stripHues[2]);
    EXPECT_EQ (f->pageOfMacro (1), kOsc);
    EXPECT_EQ (f->knob (1).colour, theme::cyan);
    EXPECT_EQ (f->pageOfMacro (2), kFilter);
    const auto line = f->describeLayout ();
    EXPECT_TRUE (line.contains (":player 2:")) << line;
    EXPECT_TRUE (line.contains (":OSC 3:")) << line;
    EXPECT_TRUE (line.contains (":FILTER 4:")) << line;
}

TEST_F (SynthMacroFaceTest, KnobsMoveOnlyTheirMacroAndTargetsExistForEveryMacro)
{
    auto f = face (400, 80);
    kobu::ui::MapRegistry registry;
    f->registerMapTargets (registry, "s3.", "SCREEN POSITION 4");
    ASSERT_EQ (registry.targets ().size (), 8u);
    for (int n = 1; n <= 8; ++n)
    {
        const auto* t = registry.find ("s3.macro" + std::to_string (n));
        ASSERT_NE (t, nullptr) << n;
        EXPECT_EQ (t->label, "MACRO " + std::to_string (n));
        EXPECT_EQ (t->group, "SCREEN POSITION 4");
        EXPECT_EQ (t->widget, &f->knob (n - 1));
    }

    // Macro 5 is not in use; its target still moves it.
    route (4, 0, p::fltCutoff);
    const float cutoff = patch ().values[p::fltCutoff].value.load ();
    patch ().setLabelText (4, "");
    registry.set ("s3.macro5", 0.75f);
    EXPECT_FLOAT_EQ (patch ().values[p::macro5].value.load (), 0.75f);
    EXPECT_FLOAT_EQ (patch ().values[p::fltCutoff].value.load (), cutoff) << "the engine moves the routes";
    EXPECT_EQ (changes, 1);

    // The label stays "MACRO n" whatever the patch calls it.
    patch ().setLabelText (4, "WOBBLE");
    f->refresh ();
    EXPECT_EQ (registry.find ("s3.macro5")->label, "MACRO 5");
    EXPECT_EQ (f->knob (4).word, "WOBBLE");

    // A position written elsewhere comes back at the refresh; the text is a percentage.
    kobu::synth::setParamTarget (patch (), p::macro5, 0.3f);
    f->refresh ();
    EXPECT_FLOAT_EQ (f->knob (4).value, 0.3f);
    EXPECT_EQ (f->knob (4).textFromValue (0.304f), "30%");

    // Unbound: the knob writes nothing.
    SynthMacroFace loose (theme::stripHues[0]);
    loose.knob (0).setValue (0.9f, true);
    loose.refresh ();
}

TEST_F (SynthMacroFaceTest, PagesAreSelectedByTabClickAndByName)
{
    auto f = face (823, 200);
    ASSERT_TRUE (f->geometry ().pageShown);
    const auto tab2 = f->geometry ().tabs[2];

    // A press on a tab dragged off it changes nothing.
    f->mouseUp (kobu::test::mouseAt (*f, { 400, 140 }, tab2.getCentre ()));
    EXPECT_EQ (f->getSelectedPage (), 0);
    f->mouseUp (kobu::test::mouseAt (*f, tab2.getCentre (), tab2.getCentre ().translated (30, 0)));
    EXPECT_EQ (f->getSelectedPage (), 0) << "dragged back onto the tab";
    f->mouseUp (kobu::test::mouseAt (*f, tab2.getCentre (), tab2.getCentre ()));
    EXPECT_EQ (f->getSelectedPage (), 2);
    EXPECT_EQ (f->getPages ().getCurrentPage (), 2);

    f->mouseMove (kobu::test::mouseAt (*f, f->geometry ().tabs[1].getCentre ()));
    EXPECT_EQ (f->getHoveredTab (), 1);
    f->mouseExit (kobu::test::mouseAt (*f, { 1, 1 }));
    EXPECT_EQ (f->getHoveredTab (), -1);

    EXPECT_TRUE (f->selectPageByName ("filter"));
    EXPECT_EQ (f->getSelectedPage (), 1);
    EXPECT_FALSE (f->selectPageByName ("lfo"));
    EXPECT_EQ (f->getSelectedPage (), 1);
    f->selectPage (9);
    EXPECT_EQ (f->getSelectedPage (), 3);
}

TEST_F (SynthMacroFaceTest, TheFaceMatchesItsPicturesAndItsReportMatchesTheRectangles)
{
    // Five macros: two on OSC, one on FILTER, one on two pages, one labelled only.
    patch ().setLabelText (0, "SHAPE");
    route (0, 0, p::o1Pos);
    patch ().setLabelText (1, "DETUNE");
    route (1, 0, p::o1Detune);
    patch ().setLabelText (2, "CUT");
    route (2, 0, p::fltCutoff);
    route (3, 0, p::ampRel);
    route (3, 1, p::fltReso);
    patch ().setLabelText (6, "SPACE");
    kobu::synth::setParamTarget (patch (), p::macro1, 0.25f);
    kobu::synth::setParamTarget (patch (), p::macro3, 0.8f);

    const juce::File folder = kobu::test::goldenFolder ("app/src/create/golden");
    for (const auto& [w, h, name] :
        { std::tuple { 823, 200, "synth-macro-face-page" }, std::tuple { 400, 80, "synth-macro-face-row" } })
    {
        SCOPED_TRACE (name);
        auto f = face (w, h);
        const auto g = f->geometry ();
        const auto line = f->describeLayout ();
        // Every shown knob sits in its rectangle of the layout, and the
        // report gives its ring where the knob draws it.
        for (int i = 0; i < 8; ++i)
        {
            EXPECT_EQ (f->knob (i).getBounds (), g.knobs[(size_t)i]) << i;
            EXPECT_EQ (f->knob (i).isVisible (), f->isInUse (i)) << i;
            const auto dial = f->knob (i).dialArea ().dial;
            const auto ring = " " + juce::String (i + 1) + ":" + juce::String ((int)dial.getWidth ()) + "@"
                + juce::String (g.knobs[(size_t)i].getX () + (int)dial.getX ()) + ","
                + juce::String (g.knobs[(size_t)i].getY () + (int)dial.getY ());
            EXPECT_TRUE (line.contains (ring)) << ring << " in " << line;
        }
        EXPECT_EQ (f->getPages ().isVisible (), g.pageShown);
        EXPECT_EQ (f->getPages ().getBounds (), g.page);
        if (g.pageShown)
            EXPECT_TRUE (line.startsWith ("block 2x4 face 823x200 pad 4 words 10pt rings 1:53@4,26:OSC "
                                          "2:53@61,26:OSC 3:53@118,26:FILTER 4:53@175,26:player"))
                << line;
        else
            EXPECT_TRUE (line.startsWith ("row face 400x80 pad 4 words 10pt rings")) << line;
        EXPECT_TRUE (kobu::test::matchesGolden (
            kobu::test::snapshot (*f), folder.getChildFile (juce::String (name) + ".png")));
    }
}

// The face in every size the strip rows give it at the window's default size
// (full width, beside the samples or tracks panel, under the edit window,
// with the row's EDIT row open), eight macros in use with words up to the
// eight letters a label holds: every word reads at the floor and whole under
// its ring, and no knob lies over another or leaves the face. Under the
// edit window with the EDIT row open, and in a face too narrow for the
// block, eight words do not stand side by side: the row shows the first
// knobs, as many as hold the widest word, and no word is cut.
TEST_F (SynthMacroFaceTest, InEverySizeOfTheRowsEachWordReachesTheFloorWholeUnderItsRing)
{
    const char* words[] = { "CUTOFF", "MORPH", "ATTACK", "RELEASE", "FEEDBACK", "WIDTH", "CHORUS", "DETUNE" };
    for (int i = 0; i < 8; ++i)
        patch ().setLabelText (i, words[i]);
    struct Case
    {
        int w, h;
        int shown;
    } cases[] = { { 573, 155, 8 }, { 363, 155, 8 }, { 273, 155, 8 }, { 573, 110, 8 }, { 363, 110, 8 },
        { 273, 110, 8 }, { 494, 91, 8 }, { 363, 91, 8 }, { 273, 91, 8 }, { 494, 46, 7 }, { 363, 46, 5 },
        { 273, 46, 4 }, { 150, 120, 2 } };
    const auto& font = theme::mono (theme::kFloorFontHeight, juce::Font::bold);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        auto f = face (c.w, c.h);
        f->setPageAllowed (false);
        for (const auto& t : kobu::test::drawnTexts (*f))
            EXPECT_GE (t.ink, theme::kCapitalsFloor) << "\"" << t.text << "\" at height " << t.height;
        for (int i = 0; i < 8; ++i)
        {
            const auto& k = f->knob (i);
            ASSERT_EQ (k.isVisible (), i < c.shown) << words[i];
            if (i >= c.shown)
                continue;
            EXPECT_TRUE (f->getLocalBounds ().contains (k.getBounds ())) << words[i];
            EXPECT_LE (theme::textWidth (font, words[i]), (float)k.getWidth ()) << words[i] << " is cut";
            EXPECT_GE (k.dialArea ().dial.getWidth (), 20.0f) << words[i];
            for (int j = i + 1; j < c.shown; ++j)
                EXPECT_FALSE (k.getBounds ().intersects (f->knob (j).getBounds ())) << words[i] << " and " << words[j];
        }
    }
    // Seven letters at most hold under the edit window in one row.
    patch ().setLabelText (4, "SPREAD");
    auto f = face (494, 91);
    EXPECT_FALSE (f->geometry ().block);
    for (int i = 0; i < 8; ++i)
        EXPECT_LE (theme::textWidth (font, f->knob (i).word), (float)f->knob (i).getWidth ()) << f->knob (i).word;
}
// Page mode in each size the strip rows give the face where it shows (a
// 1920 x 1080 window full width and with an EDIT row open, 1920 x 1200 under
// the edit window, 2560 x 1440 beside the tracks and the samples view, 3840
// x 2160, and the least face with words of eight letters), on each page,
// with macros badging knobs and locking three choices of a polyphonic patch:
// every text reads at the floor, whole (nothing ends in an ellipsis or
// leaves the component that draws it), and no text lies over another; the
// tabs, the macro block and the page lie apart in the face, the page's
// controls apart in it and clear of the captions.
TEST_F (SynthMacroFaceTest, InEverySizeWhereThePageShowsEachTextReachesTheFloorWholeAndApart)
{
    const char* words[] = { "CUTOFF", "MORPH", "ATTACK", "RELEASE", "FEEDBACK", "WIDTH", "CHORUS", "DETUNE" };
    for (int i = 0; i < 8; ++i)
        patch ().setLabelText (i, words[i]);
    route (0, 0, p::o1Pos);
    route (1, 0, p::o1Bank);
    route (2, 0, p::o1Unison);
    route (3, 0, p::o1Oct);
    route (4, 0, p::fltCutoff);
    route (5, 0, p::ampRel);
    route (6, 0, p::l2Sync);
    route (7, 0, p::l1Rate);
    player->poly = true;
    const auto& font = theme::mono (theme::kFloorFontHeight, juce::Font::bold);
    for (const auto& [w, h] : { std::pair { 777, 126 }, { 822, 200 }, { 823, 185 }, { 822, 141 }, { 842, 290 },
             { 932, 290 }, { 1782, 470 } })
    {
        auto f = face (w, h);
        const auto g = f->geometry ();
        for (int page = 0; page < 4; ++page)
        {
            const juce::String where = juce::String (w) + "x" + juce::String (h) + " page " + juce::String (page);
            SCOPED_TRACE (where);
            f->selectPage (page);
            ASSERT_TRUE (g.pageShown);

            const auto lines = kobu::test::linesOf (kobu::test::drawnTexts (*f));
            for (size_t i = 0; i < lines.size (); ++i)
            {
                const auto& t = lines[i];
                const auto text = "\"" + t.text + "\" of " + t.component;
                EXPECT_GE (t.ink, theme::kCapitalsFloor) << text << " at height " << t.height;
                EXPECT_FALSE (t.text.contains ("...") || t.text.contains ("?")) << text << " is cut";
                EXPECT_TRUE (t.area.toFloat ().contains (t.inkArea)) << text << " leaves " << t.area.toString ();
            }
            juce::StringArray read;
            for (const auto& t : lines)
                read.add (t.text);
            const auto all = read.joinIntoString ("|");
            juce::StringArray expected { "OSC", "FILTER", "AMP", "MOD", "FEEDBACK" };
            if (page == 0)
                expected.addArray ({ "POLY:max4", "M1", "M2", "M3", "M4" });
            for (const auto& text : expected)
                EXPECT_TRUE (all.contains (text)) << "\"" << text << "\" is read in " << all;

            std::vector<Rect> taken { g.macroArea, g.divider, g.page };
            for (const auto& tab : g.tabs)
                taken.push_back (tab);
            for (size_t i = 0; i < taken.size (); ++i)
            {
                EXPECT_TRUE (f->getLocalBounds ().contains (taken[i])) << taken[i].toString () << " is cut";
                for (size_t j = 0; j < i; ++j)
                    EXPECT_FALSE (taken[j].intersects (taken[i])) << taken[i].toString () << " lies over " << taken[j].toString ();
            }
            for (int k = 0; k < 4; ++k)
                EXPECT_LE (theme::textWidth (font, kobu::ui::kSynthPages[(size_t)k].title), (float)g.tabs[(size_t)k].getWidth () - 2.0f);
            for (int i = 0; i < 8; ++i)
            {
                EXPECT_TRUE (g.macroArea.contains (f->knob (i).getBounds ())) << words[i];
                EXPECT_GE (f->knob (i).dialArea ().dial.getWidth (), 40.0f) << words[i];
            }

            auto& pages = f->getPages ();
            std::vector<Rect> controls;
            for (auto* child : pages.getChildren ())
                if (child->isVisible ())
                {
                    const auto b = child->getBounds ();
                    EXPECT_TRUE (pages.getLocalBounds ().contains (b)) << b.toString () << " is cut";
                    for (const auto& other : controls)
                        EXPECT_FALSE (other.intersects (b)) << b.toString () << " lies over " << other.toString ();
                    controls.push_back (b);
                }
            for (const auto& k : pages.getKnobs ())
            {
                if (k.page == page)
                {
                    EXPECT_TRUE (k.knob->isVisible ()) << k.knob->word << " is left out";
                }
            }
            // The captions, badges and POLY notes: inside the page, clear of
            // one another and of every control; a knob's badge lies over
            // the top of its ring, clear of its word.
            std::vector<std::pair<juce::String, Rect>> notes;
            for (const auto& c : pages.getChoices ())
            {
                if (c.page != page)
                    continue;
                EXPECT_TRUE (c.widget ()->isVisible ()) << c.control->label << " is left out";
                if (!c.caption.isEmpty ())
                    notes.push_back ({ juce::String (c.control->label) + "'s caption", c.caption });
                if (pages.isBadged (c))
                    notes.push_back ({ juce::String (c.control->label) + "'s badge", pages.choiceBadgeArea (c) });
                if (juce::String (c.control->label) == "UNISON" && !pages.polyNoteArea (c).isEmpty ())
                    notes.push_back ({ "the POLY note", pages.polyNoteArea (c) });
            }
            for (size_t i = 0; i < notes.size (); ++i)
            {
                const auto& [what, area] = notes[i];
                EXPECT_TRUE (pages.getLocalBounds ().contains (area)) << what << " is cut";
                for (const auto& b : controls)
                    EXPECT_FALSE (b.intersects (area)) << what << " lies under " << b.toString ();
                for (size_t j = 0; j < i; ++j)
                    EXPECT_FALSE (notes[j].second.intersects (area)) << what << " lies over " << notes[j].first;
            }
            for (const auto& k : pages.getKnobs ())
            {
                if (k.page != page || k.macro < 0)
                    continue;
                const auto word = k.knob->dialArea ().labelArea.translated (k.knob->getX (), k.knob->getY ());
                EXPECT_TRUE (k.knob->getBounds ().contains (pages.knobBadgeArea (k))) << k.knob->word << "'s badge";
                EXPECT_FALSE (word.intersects (pages.knobBadgeArea (k))) << k.knob->word << "'s badge lies over it";
            }
        }
    }
}
