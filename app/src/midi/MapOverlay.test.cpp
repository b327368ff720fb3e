/*
 * Checks the overlay from outside, by calling its handlers and timer directly and by reading its
 * state, rendered pixels and drawn texts. The fixture builds a small window with controls at known
 * places, and the callbacks just record what they receive, so a test has to carry out a learn
 * itself. Most expected numbers follow from that layout: the panel sits at (20, 20), so a widget's
 * place in the window is its own place plus 20 each way. The overlay fills the window from its
 * origin, which lets overlay and window coordinates be used alike.
 */
#include "MapOverlay.h"

#include "common/UiTestKit.h"
#include "look/Fader.h"
#include "look/Knob.h"
#include "look/TextInkTesting.h"
#include "look/Theme.h"

#include <gtest/gtest.h>

#include <set>

#include <cmath>

namespace
{
using kobu::ui::MapOverlay;
using kobu::ui::MapRegistry;
using kobu::ui::MidiMap;

// Makes one component both the event's target and its origin, with press and event at the same
// point and time, so it reads as a single click without a drag. The move and exit tests use it
// too, with no buttons held.
juce::MouseEvent click (juce::Component& c, juce::Point<int> p, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), mods, 1.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &c, &c, now, p.toFloat(), now, 1, false);
}

/** A 400 x 300 window with a panel of plain widgets, a knob, a vertical
    fader and the overlay over everything. */
class MapOverlayTest : public kobu::test::UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        root.setBounds (0, 0, 400, 300);
        root.addAndMakeVisible (panel);
        panel.setBounds (20, 20, 300, 200);
        for (auto* w : { &big, &small, &twinA, &twinB, &tiny, &labelled })
            panel.addAndMakeVisible (w);
        // In window coordinates big covers 20 to 120 and small 30 to 70 both ways, so small lies
        // wholly inside big.
        big.setBounds (0, 0, 100, 100);
        small.setBounds (10, 10, 40, 40);
        // The twins share one rectangle, which tests both the tie between equal areas and labels
        // that collide.
        twinA.setBounds (120, 0, 50, 50);
        twinB.setBounds (120, 0, 50, 50);
        // These two lie on either side of the least width for a label, 34 px, with the height at
        // its limit of 13 px.
        labelled.setBounds (0, 120, 34, 13);
        tiny.setBounds (0, 150, 33, 13);
        root.addAndMakeVisible (knob);
        knob.setBounds (330, 20, 48, 60);
        root.addAndMakeVisible (fader);
        fader.setBounds (340, 100, 20, 120);
        // Registration order matters to the tests: it settles ties between equal widgets and sets
        // the order of ghosts and labels.
        registry.add ("big", "BIG", "G", MapRegistry::Kind::Continuous, {}, {}, &big);
        registry.add ("small", "SMALL", "G", MapRegistry::Kind::Continuous, {}, {}, &small);
        registry.add ("twinA", "TWIN A", "G", MapRegistry::Kind::Continuous, {}, {}, &twinA);
        registry.add ("twinB", "TWIN B", "G", MapRegistry::Kind::Continuous, {}, {}, &twinB);
        registry.add ("labelled", "LABELLED", "G", MapRegistry::Kind::Continuous, {}, {}, &labelled);
        registry.add ("tiny", "TINY", "G", MapRegistry::Kind::Continuous, {}, {}, &tiny);
        registry.addKnob ("knob", "KNOB", "G", knob);
        registry.addFader ("fader", "FADER", "G", fader);
        registry.addAction ("action", "ACTION", "G", [] {});
        // Added last so that it lies in front of the panel, the knob and the fader.
        root.addAndMakeVisible (overlay);
        overlay.setBounds (root.getLocalBounds());
        // A top-level component counts as showing just when it has a native window, so without
        // this no target would be hit, framed or ghosted.
        root.addToDesktop (0);
        root.setVisible (true);
        overlay.onPick = [this] (const std::string& id) { picks.push_back (id); };
        overlay.onUnmap = [this] (const std::string& id) { unmaps.push_back (id); };
        overlay.onExit = [this] { ++exits; };
    }
    void TearDown() override
    {
        root.removeFromDesktop();
        UiTest::TearDown();
    }

    std::string hit (juce::Point<int> p)
    {
        const auto* t = overlay.targetAt (root, p);
        return t != nullptr ? t->id : std::string ("none");
    }
    /** A binding of the target that waits for pickup at controller position p. */
    MidiMap::Binding& waiting (const std::string& id, float p, int number)
    {
        // The new binding is taken from the back of the list and then put into the waiting state:
        // not caught, with a last position known. Use the returned reference before adding more
        // bindings, since that may move them.
        MidiMap::Binding b;
        b.number = number;
        map.bind (b, id);
        auto& bound = map.bindings.back();
        bound.caught = false;
        bound.hasLast = true;
        bound.lastValue = p;
        return bound;
    }
    static int alphaAt (const juce::Image& image, float x, float y)
    {
        // Flooring picks the pixel that holds the point: y = 99.5 reads row 99, which covers 99 to
        // 100.
        return image.getPixelAt ((int) std::floor (x), (int) std::floor (y)).getAlpha();
    }

    // Members are destroyed in reverse order, so the overlay goes before the registry and the map
    // it refers to, and the root component after its children.
    MapRegistry registry;
    MidiMap map;
    juce::Component root, panel, big, small, twinA, twinB, tiny, labelled;
    kobu::ui::Knob knob { "CUT", 0.0f, 1.0f, 0.5f, theme::blue };
    kobu::ui::Fader fader { theme::blue };
    MapOverlay overlay { registry, map };
    std::vector<std::string> picks, unmaps;
    int exits = 0;
};

TEST_F (MapOverlayTest, TheSmallestShowingWidgetUnderThePointWins)
{
    // The point is inside big, but 5 px short of small, which begins at 30.
    EXPECT_EQ (hit ({ 25, 25 }), "big");
    EXPECT_EQ (hit ({ 35, 35 }), "small") << "the smaller of two overlapping";
    // Small covers 30 up to but not including 70, so 69 is its last pixel and 70 already belongs
    // to big.
    EXPECT_EQ (hit ({ 69, 69 }), "small") << "left and top edges count";
    EXPECT_EQ (hit ({ 70, 70 }), "big") << "right and bottom edges do not";
    EXPECT_EQ (hit ({ 150, 30 }), "twinA") << "of equal areas the first registered";
    EXPECT_EQ (hit ({ 5, 5 }), "none");

    small.setVisible (false);
    EXPECT_EQ (hit ({ 35, 35 }), "big") << "a hidden widget is never hit";
    small.setVisible (true);
    // Small itself stays visible here, so this passes just because the parents are walked too.
    panel.setVisible (false);
    EXPECT_EQ (hit ({ 35, 35 }), "none") << "nor one whose parent is hidden";
    EXPECT_FALSE (overlay.widgetBounds (*registry.find ("small")));
    panel.setVisible (true);

    // The shift adds to the layout: small moves from (30, 30) to (230, 80), so (235, 85) is 5 px
    // inside it.
    panel.setTransform (juce::AffineTransform::translation (200.0f, 50.0f));
    EXPECT_EQ (hit ({ 235, 85 }), "small") << "a parent's transform is honoured";
    EXPECT_EQ (overlay.widgetBounds (*registry.find ("small")), juce::Rectangle<int> (230, 80, 40, 40));
    EXPECT_FALSE (overlay.widgetBounds (*registry.find ("action"))) << "no widget, no rectangle";
}

TEST_F (MapOverlayTest, KeysAndClicksInMidiMapMode)
{
    EXPECT_FALSE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))) << "inactive: no key consumed";
    // Both start as true so that the false read back must come from the overlay.
    bool self = true, children = true;
    overlay.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    // Calling the handler directly goes around the click-through setting, so this tests the
    // handler's own check of the state.
    overlay.mouseDown (click (overlay, { 35, 35 }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (picks.empty());

    overlay.setActive (true);
    overlay.getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self);
    EXPECT_FALSE (children);

    overlay.mouseDown (click (overlay, { 35, 35 }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (picks, (std::vector<std::string> { "small" }));
    // Stands in for the owner's part after a pick: the map starts the learn, and the overlay is
    // told separately what to show.
    map.startLearn ("small");
    overlay.setLearnTarget ("small");
    EXPECT_EQ (overlay.bannerText(), juce::String::fromUTF8 ("MOVE A KNOB OR PRESS A PAD  \xe2\x86\x92  SMALL"));

    // The recording callback unmaps nothing and the overlay leaves the learn alone, so the second
    // key finds the same target and reports it again.
    EXPECT_TRUE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)));
    EXPECT_TRUE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_EQ (unmaps, (std::vector<std::string> { "small", "small" }));
    EXPECT_EQ (overlay.learnTarget(), "small") << "the learn goes on";

    EXPECT_TRUE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (overlay.learnTarget(), "");
    EXPECT_FALSE (map.learning);
    EXPECT_EQ (exits, 0) << "the first Escape only cancels the learn";
    // The exit callback just counts, so the overlay stays active and the keys below are still
    // tested in that mode.
    EXPECT_TRUE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (exits, 1);
    EXPECT_FALSE (overlay.keyPressed (juce::KeyPress ('a')));
    EXPECT_FALSE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey))) << "nothing learnt: not consumed";

    unmaps.clear();
    picks.clear();
    overlay.mouseDown (click (overlay, { 25, 25 }, juce::ModifierKeys::rightButtonModifier));
    overlay.mouseDown (click (overlay, { 35, 35 },
                              juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier
                                                  | juce::ModifierKeys::altModifier)));
    EXPECT_EQ (unmaps, (std::vector<std::string> { "big", "small" }));
    EXPECT_TRUE (picks.empty()) << "a right or Alt click never starts a learn";

    map.startLearn ("big");
    overlay.setLearnTarget ("big");
    // The point lies outside the panel and every other control. The overlay must clear its own
    // target and the map's learn together.
    overlay.mouseDown (click (overlay, { 5, 5 }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (overlay.learnTarget(), "") << "a click on empty space cancels the learn";
    EXPECT_FALSE (map.learning);
    EXPECT_EQ (exits, 1);

    // Big is under this point as well, so hovering follows the same smallest-widget rule as
    // clicking.
    overlay.mouseMove (click (overlay, { 35, 35 }, {}));
    EXPECT_EQ (overlay.hoveredTarget(), "small");
    overlay.mouseExit (click (overlay, { 35, 35 }, {}));
    EXPECT_EQ (overlay.hoveredTarget(), "");
}

TEST_F (MapOverlayTest, ActiveModeDimsFramesLabelsAndShowsTheBanner)
{
    overlay.setActive (true);
    map.bind (MidiMap::Binding {}, "labelled");
    map.bind (MidiMap::Binding {}, "tiny");
    const auto image = kobu::test::snapshot (overlay);
    // No control or banner reaches (5, 5), so this pixel holds the dimming alone. The snapshot is
    // of the overlay by itself, which is why its alpha can be compared exactly.
    const auto empty = image.getPixelAt (5, 5);
    EXPECT_EQ (empty.getAlpha(), 0x6b);
    EXPECT_EQ (empty.getRed(), 0);
    // Both rectangles are in window coordinates. Within them the surface colour can come from a
    // label alone, since the frames are blue and the banner starts at y = 266.
    EXPECT_EQ (kobu::test::countColour (image, { 20, 140, 34, 13 }, theme::surface) > 0, true)
        << "a bound 34 x 13 control gets its label";
    EXPECT_EQ (kobu::test::countColour (image, { 20, 170, 33, 13 }, theme::surface), 0)
        << "a 33 x 13 one does not";

    const auto text = juce::String::fromUTF8 ("MIDI MAP  \xc2\xb7  CLICK A CONTROL, THEN MOVE IT ON YOUR CONTROLLER  "
                                              "\xc2\xb7  RIGHT-CLICK TO UNMAP  \xc2\xb7  ESC TO EXIT");
    EXPECT_EQ (overlay.bannerText(), text);
    const auto box = overlay.bannerBox();
    EXPECT_EQ (box.getY(), 300 - 34);
    EXPECT_EQ (box.getBottom(), 300 - 8);
    const int expected
        = std::min (juce::roundToInt (theme::textWidth (theme::mono (theme::kFloorFontHeight), text)) + 32, 400 - 24);
    EXPECT_EQ (box.getWidth(), expected);
    EXPECT_EQ (box.getX(), (400 - expected) / 2);
    EXPECT_GT (kobu::test::countColour (image, box.reduced (2), theme::surface), 0);

    overlay.setLearnTarget ("not.registered");
    EXPECT_TRUE (overlay.bannerText().endsWith ("not.registered")) << "an unknown target shows its id";
    // Here the text needs more than the space there is, so the limit of the width less 24 decides:
    // 176 px.
    overlay.setSize (200, 20);
    EXPECT_EQ (overlay.bannerBox().getWidth(), 200 - 24);
}

// A bound control's label reads its message at the floor, whole, over a
// control narrower than it too; where two labels would meet the first in
// the registry's order is drawn and the other left out, so that no label
// and no frame is drawn over another's text.
TEST_F (MapOverlayTest, TheLabelsOfBoundControlsReadAtTheTypeFloorAndNeverCoverOneAnother)
{
    overlay.setActive (true);
    // Each its own controller number: "CC 70" on labelled … "CC 74" on small.
    const char* ids[] = { "labelled", "twinA", "twinB", "big", "small" };
    for (int i = 0; i < 5; ++i)
    {
        MidiMap::Binding b;
        b.number = 70 + i;
        map.bind (b, ids[i]);
    }
    std::vector<kobu::test::DrawnText> labels;
    // The banner is among the drawn texts too, so the labels are picked out by their beginning.
    // Texts come back without spaces, hence CC70 for CC 70.
    for (const auto& t : kobu::test::drawnTexts (overlay))
        if (t.text.startsWith ("CC"))
            labels.push_back (t);
    // labelled, the first twin, big and small, whose labels lie apart.
    std::set<juce::String> read;
    for (const auto& t : labels)
        read.insert (t.text);
    // The closest pair is big and small: big's label is centred on y = 70 and small's on 50, so at
    // 18 px high they leave 2 px between them.
    EXPECT_EQ (read, (std::set<juce::String> { "CC70", "CC71", "CC73", "CC74" }));
    EXPECT_EQ (labels.size(), 4u);
    ASSERT_FALSE (labels.empty());
    for (size_t i = 0; i < labels.size(); ++i)
    {
        EXPECT_GE (labels[i].ink, theme::kCapitalsFloor) << labels[i].text;
        // Starting at i + 1 compares each pair once and no label with itself: 6 pairs for 4
        // labels.
        for (size_t k = i + 1; k < labels.size(); ++k)
            EXPECT_FALSE (labels[i].inkArea.intersects (labels[k].inkArea))
                << labels[i].inkArea.toString() << " over " << labels[k].inkArea.toString();
    }
    // The label over the 34 px control is wider than it, and whole.
    EXPECT_GT (theme::textWidth (theme::mono (theme::kFloorFontHeight, juce::Font::bold), "CC 70"), 34.0f);
}

// Over a window of the default size the banner, as it tells how the mode
// works and as it names the control being learnt, reads at the type floor
// and is whole in its box: the box takes the text's width, and nothing else
// the overlay draws lies over it.
TEST_F (MapOverlayTest, TheBannerReadsAtTheTypeFloorAndWholeInAWindowOfTheDefaultSize)
{
    root.setBounds (0, 0, 1420, 900);
    // Nothing lays the overlay out when the root is resized, so it has to be given the new size by
    // hand.
    overlay.setBounds (root.getLocalBounds());
    overlay.setActive (true);
    const struct
    {
        const char* learn;
        const char* text;
    } cases[] = {
        { "", "MIDIMAP?CLICKACONTROL,THENMOVEITONYOURCONTROLLER?RIGHT-CLICKTOUNMAP?ESCTOEXIT" },
        { "small", "MOVEAKNOBORPRESSAPAD?SMALL" },
    };
    for (const auto& c : cases)
    {
        overlay.setLearnTarget (c.learn);
        const auto texts = kobu::test::drawnTexts (overlay);
        // Nothing is bound in this test, so no labels are drawn and the banner is the one text
        // expected.
        ASSERT_EQ (texts.size(), 1u) << c.learn;
        EXPECT_EQ (texts[0].text, c.text) << "whole, with no ellipsis";
        EXPECT_GE (texts[0].ink, theme::kCapitalsFloor) << c.text;
        const auto box = overlay.bannerBox();
        EXPECT_LE (theme::textWidth (theme::mono (texts[0].height), overlay.bannerText()), box.getWidth() - 2.0f);
        EXPECT_LE ((float) theme::mono (texts[0].height).getHeight(), (float) box.getHeight() - 2.0f);
        // Follows from the width limit: a box at least 24 px narrower than the window and centred
        // in it leaves 12 px or more on the left.
        EXPECT_GE (box.getX(), 12);
    }
}

TEST_F (MapOverlayTest, GhostsStandWhereTheControllerIs)
{
    map.takeover = MidiMap::Takeover::pickup;
    // Bound in a different order from the registry's, knob first and big third, so the order
    // checked below has to come from sorting.
    waiting ("knob", 0.0f, 1);
    waiting ("fader", 1.0f, 2);
    waiting ("big", 0.5f, 3);
    auto& hidden = waiting ("twinB", 0.5f, 4);
    twinB.setVisible (false);
    hidden.lastValue = 0.5f;
    overlay.timerCallback();
    ASSERT_EQ (overlay.ghostList().size(), 3u) << "a hidden widget gets no ghost";
    // 0.5 of 200 steps is 100. The hidden twin would have come second, so knob moves up to that
    // place.
    EXPECT_EQ (overlay.ghostList()[0], std::make_pair (std::string ("big"), 100)) << "in registry order";
    EXPECT_EQ (overlay.ghostList()[1], std::make_pair (std::string ("knob"), 0));

    auto image = kobu::test::snapshot (overlay);
    // Repeats the overlay's own placing of the dot, so the pixel read is the one at the dot's
    // centre.
    const auto dial = overlay.getLocalArea (&knob, knob.dialArea().dial);
    const float radius = 0.46f * dial.getWidth();
    auto at = [&] (double theta) {
        return juce::Point<float> ((float) (dial.getCentreX() + radius * std::cos (theta)),
                                   (float) (dial.getCentreY() + radius * std::sin (theta)));
    };
    const double pi = juce::MathConstants<double>::pi;
    EXPECT_GT (alphaAt (image, at (1.25 * pi).x, at (1.25 * pi).y), 100) << "v = 0 at 1.25 pi";
    EXPECT_EQ (alphaAt (image, at (2.75 * pi).x, at (2.75 * pi).y), 0);
    EXPECT_GT (alphaAt (image, 350.0f, 99.5f), 100) << "a fader ghost at 1 lies 1 px above its top";
    // The line covers rows 99 and 100, so rows 101 and 98, read here and next, must be clear.
    EXPECT_EQ (alphaAt (image, 350.0f, 101.5f), 0);
    EXPECT_EQ (alphaAt (image, 350.0f, 98.5f), 0);
    // Big starts at x = 20 and is 100 wide, so 0.5 puts the bar over columns 69 and 70.
    EXPECT_GT (alphaAt (image, 69.5f, 60.0f), 100) << "a bar with its left edge at x + w v - 1";
    EXPECT_GT (alphaAt (image, 70.5f, 60.0f), 100);
    EXPECT_EQ (alphaAt (image, 72.5f, 60.0f), 0);

    // Index 0 is the knob, bound first. The snapshot is taken without a timer call in between,
    // which shows that painting reads the bindings and not the stored list.
    map.bindings[0].lastValue = 1.0f;
    image = kobu::test::snapshot (overlay);
    EXPECT_GT (alphaAt (image, at (2.75 * pi).x, at (2.75 * pi).y), 100) << "v = 1 at 2.75 pi";

    // A target with several bindings is ghosted from its first.
    MidiMap::Binding second;
    // Added straight to the list, with its target and pickup state set by hand, so that big has
    // two bindings.
    second.number = 9;
    map.bindings.push_back (second);
    map.bindings.back().target = "big";
    map.bindings.back().caught = false;
    map.bindings.back().hasLast = true;
    map.bindings.back().lastValue = 0.9f;
    // Index 2 is big's first binding. Once it is caught the target has no ghost, although the
    // second still waits at 0.9.
    map.bindings[2].caught = true;
    overlay.timerCallback();
    for (const auto& g : overlay.ghostList())
        EXPECT_NE (g.first, "big");
}

TEST_F (MapOverlayTest, TheTimerRepaintsOnlyWhenAGhostMoves)
{
    waiting ("big", 0.5f, 3);
    overlay.timerCallback();
    const int afterFirst = overlay.repaintCount();
    // 0.501 times 200 is 100.2, which rounds to the same 100 as before.
    map.bindings[0].lastValue = 0.5f + 1.0f / 1000.0f;
    overlay.timerCallback();
    EXPECT_EQ (overlay.repaintCount(), afterFirst) << "jitter below 1/200 repaints nothing";
    // 0.52 gives step 104, so the list differs and one repaint follows.
    map.bindings[0].lastValue = 0.52f;
    overlay.timerCallback();
    EXPECT_EQ (overlay.repaintCount(), afterFirst + 1);

    map.takeover = MidiMap::Takeover::jump;
    map.applyTakeover();
    overlay.timerCallback();
    // Read after a first call, because the ghost's disappearance is itself a change that repaints
    // once.
    const int caught = overlay.repaintCount();
    EXPECT_TRUE (overlay.ghostList().empty());
    for (int i = 0; i < 5; ++i)
        overlay.timerCallback();
    EXPECT_EQ (overlay.repaintCount(), caught) << "every binding caught: no repaint";

    overlay.setActive (true);
    waiting ("small", 0.3f, 5);
    // Read after setActive, which repaints on its own. The binding just added would give a new
    // ghost if the timer still looked for one.
    const int active = overlay.repaintCount();
    overlay.timerCallback();
    EXPECT_EQ (overlay.repaintCount(), active) << "in MIDI MAP mode the timer does nothing";
}
} // namespace
