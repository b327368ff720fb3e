/*
 * Drives a guide overlay through its public calls and checks the step it is on, its geometry, its
 * pixels and the order in which the step actions run. A fixture holds one overlay and a text
 * trace, and the steps it builds append to that trace, so a whole walk can be compared as one
 * string. Tests that need a target, a hold or a condition to carry on build their own steps
 * instead. The usual order is size, steps, start, then moves, since the card is placed against the
 * overlay's size. Anything that depends on the overlay's timer either calls the tick directly or
 * runs the message loop for a while.
 */
#include "settings/GuideOverlay.h"
#include "common/UiTestKit.h"
#include "look/TextInkTesting.h"

#include <gtest/gtest.h>

namespace
{
using kobu::ui::GuideOverlay;
using kobu::ui::GuideStep;

// True when both the overlay and its child pills accept clicks. A mix of the two counts as false,
// so the checks for a hidden guide rule out full interception, not each flag by itself.
bool takesClicks (const juce::Component& c)
{
    bool self = false, children = false;
    c.getInterceptsMouseClicks (self, children);
    return self && children;
}

/** An overlay of n steps whose actions write into a trace. */
class GuideOverlayTest : public kobu::test::UiTest
{
protected:
    // Gives each step actions that log its zero-based index, while the title counts from one:
    // index 0 is "STEP 1". No target or placement is set, so these cards fall back to the centre.
    // The index is captured by value because the actions run long after the loop has ended.
    void makeSteps (int n)
    {
        std::vector<GuideStep> steps ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            auto& s = steps[(size_t) i];
            s.title = "STEP " + juce::String (i + 1);
            s.body = "Some words for this step.";
            s.onEnter = [this, i] { trace.add ("enter " + juce::String (i)); };
            s.onLeave = [this, i] { trace.add ("leave " + juce::String (i)); };
            s.onNext = [this, i] { trace.add ("next " + juce::String (i)); };
        }
        overlay.setSteps (std::move (steps));
        overlay.onClose = [this] { trace.add ("closed"); };
    }

    GuideOverlay overlay;
    juce::StringArray trace;
};

// Walks three steps with the calls behind the pills. The trace pins the order inside a move: the
// NEXT action first, then leaving the old step, then entering the new one, with the close callback
// after the last leave.
TEST_F (GuideOverlayTest, StepsWalkForwardAndBackAndCloseOnTheLast)
{
    overlay.setSize (1420, 900);
    makeSteps (3);
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_FALSE (takesClicks (overlay));
    overlay.start();
    EXPECT_TRUE (overlay.isActive());
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_TRUE (takesClicks (overlay));
    EXPECT_EQ (overlay.currentStep(), 0);
    EXPECT_EQ (overlay.counterText(), "1 / 3");
    EXPECT_FALSE (overlay.backButton().isVisible());
    EXPECT_TRUE (overlay.skipButton().isVisible());
    EXPECT_EQ (overlay.nextButton().getText(), "NEXT");

    overlay.back(); // nothing before the first
    EXPECT_EQ (overlay.currentStep(), 0);
    overlay.next();
    EXPECT_EQ (overlay.currentStep(), 1);
    EXPECT_TRUE (overlay.backButton().isVisible());
    // Going back from step 1 logs "leave 1,enter 0" and no "next 1": the NEXT action belongs to
    // forward moves made with next().
    overlay.back();
    overlay.next();
    overlay.next();
    EXPECT_EQ (overlay.currentStep(), 2);
    EXPECT_FALSE (overlay.skipButton().isVisible());
    EXPECT_EQ (overlay.nextButton().getText(), "DONE");
    overlay.next();
    EXPECT_FALSE (overlay.isActive());
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_FALSE (takesClicks (overlay));
    EXPECT_EQ (overlay.currentStep(), -1);
    EXPECT_EQ (trace.joinIntoString (","), "enter 0,next 0,leave 0,enter 1,leave 1,enter 0,next 0,leave 0,enter 1,"
                                           "next 1,leave 1,enter 2,next 2,leave 2,closed");
}

// A middle step's card over the window at its default size, a card at the
// bottom left with its counter among the buttons: the title, the body, the
// counter and BACK, NEXT and SKIP each read at the floor, none cut.
TEST_F (GuideOverlayTest, EveryTextOfTheCardReadsAtTheTypeFloor)
{
    overlay.setSize (1420, 900);
    for (const int placement : { (int) GuideStep::Centre, (int) GuideStep::BottomLeft })
    {
        SCOPED_TRACE (placement);
        std::vector<GuideStep> steps (3);
        for (int i = 0; i < 3; ++i)
        {
            steps[(size_t) i].title = "STEP " + juce::String (i + 1);
            steps[(size_t) i].body = "Some words for this step.";
            steps[(size_t) i].placement = placement;
        }
        overlay.setSteps (std::move (steps));
        overlay.start();
        // The middle of three steps is the one that shows all three pills: the first step hides
        // BACK and the last hides SKIP.
        overlay.next();
        juce::StringArray seen;
        for (const auto& t : kobu::test::drawnTexts (overlay))
        {
            EXPECT_GE (t.ink, theme::kCapitalsFloor) << t.component << ": \"" << t.text << "\" at height " << t.height;
            seen.add (t.text);
        }
        // The expected texts carry no spaces, so "STEP 2" is compared as "STEP2" and "2 / 3" as
        // "2/3". The order counts too: title, counter, body, then the pills.
        EXPECT_EQ (seen.joinIntoString ("|"), "STEP2|2/3|Somewordsforthisstep.|BACK|NEXT|SKIP");
        overlay.close();
    }
}

// Covers three kinds of key: those that walk the guide, those it swallows without effect, and the
// settings shortcut it lets through. Before the start and after the close it reports every key
// tried here as unused, so the window can have it.
TEST_F (GuideOverlayTest, KeysAreAllTakenWhileItRunsAndNoneOtherwise)
{
    overlay.setSize (800, 600);
    makeSteps (3);
    EXPECT_FALSE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    overlay.start();
    EXPECT_TRUE (overlay.keyPressed (juce::KeyPress (' ')));
    EXPECT_TRUE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::leftKey))); // on the first: nothing
    EXPECT_EQ (overlay.currentStep(), 0);
    trace.clear();
    EXPECT_TRUE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_TRUE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (overlay.currentStep(), 2);
    // The keys walk: no step's NEXT action (a CREATE) ran.
    EXPECT_EQ (trace.joinIntoString (","), "leave 0,enter 1,leave 1,enter 2");
    EXPECT_TRUE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_EQ (overlay.currentStep(), 1);
    // The settings shortcut the first card names goes on to the window.
    EXPECT_FALSE (overlay.keyPressed (juce::KeyPress (',', juce::ModifierKeys::commandModifier, 0)));
    // Here walkKey differs from keyPressed: it returns false for a key that has no meaning to the
    // guide, while keyPressed still takes such a key, as the space above shows.
    EXPECT_FALSE (overlay.walkKey (juce::KeyPress ('a')));
    EXPECT_EQ (overlay.currentStep(), 1);
    trace.clear();
    EXPECT_TRUE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (overlay.isActive());
    EXPECT_EQ (trace.joinIntoString (","), "leave 1,closed");
    EXPECT_FALSE (overlay.keyPressed (juce::KeyPress (' ')));
}

// Starting with no steps leaves the overlay hidden and inactive. Starting while on step 1 is an
// ordinary move to step 0, so the old step's leave action still runs.
TEST_F (GuideOverlayTest, StartingAgainGoesBackToTheFirstStepAndNoStepsShowNothing)
{
    overlay.setSize (800, 600);
    overlay.start();
    EXPECT_FALSE (overlay.isActive());
    EXPECT_FALSE (overlay.isVisible());
    makeSteps (3);
    overlay.start();
    overlay.next();
    trace.clear();
    overlay.start();
    EXPECT_EQ (overlay.currentStep(), 0);
    EXPECT_EQ (trace.joinIntoString (","), "leave 1,enter 0");
    trace.clear();
    overlay.start(); // already on the first step: nothing leaves or enters
    EXPECT_TRUE (trace.isEmpty());
}

// Checks the card's rectangle for each placement. Centring subtracts half the height, rounded
// down, from the middle: 400 - 58 = 342 in an 800 px window, and 50 - 58 = -8 in a 100 px one,
// where the card may stick out. The width shrinks to keep 12 px on each side, so 400 px gives 376.
// Bottom left gives 800 - 117 - 12 = 671, but its top never goes above 12.
TEST_F (GuideOverlayTest, TheCardGoesWhereItsPlacementAndTheTargetLeaveRoom)
{
    // Body of one line: card height 19 + 98 = 117, 440 wide.
    struct Case
    {
        const char* name;
        int width, height;
        int placement;
        juce::Rectangle<int> target;
        juce::Rectangle<int> card;
    };
    // Auto tries below the target, above it, to its right, then the bottom edge. Below: 50 + 40 +
    // 12 = 102. Above: 700 - 12 - 117 = 571, as 752 + 117 passes 800. Right: 300 + 12 = 312. In a
    // 600 px window 412 + 440 does not fit either, so the card sits at 200 - 117 - 12 = 71. Its x
    // follows the target's left edge up to 1000 - 440 - 12 = 548. Left of the target gives 600 -
    // 12 - 440 = 148, with x and y held at 12 or more.
    const Case cases[] = {
        { "centre", 1000, 800, GuideStep::Centre, {}, { 280, 342, 440, 117 } },
        { "narrow window", 400, 800, GuideStep::Centre, {}, { 12, 342, 376, 117 } },
        { "centre, too low a window", 1000, 100, GuideStep::Centre, {}, { 280, -8, 440, 117 } },
        { "bottom left", 1000, 800, GuideStep::BottomLeft, {}, { 12, 671, 440, 117 } },
        { "bottom left, too low a window", 1000, 100, GuideStep::BottomLeft, {}, { 12, 12, 440, 117 } },
        { "auto without target", 1000, 800, GuideStep::Auto, {}, { 280, 342, 440, 117 } },
        { "auto below", 1000, 800, GuideStep::Auto, { 100, 50, 200, 40 }, { 100, 102, 440, 117 } },
        { "auto above", 1000, 800, GuideStep::Auto, { 100, 700, 200, 40 }, { 100, 571, 440, 117 } },
        { "auto right", 1000, 200, GuideStep::Auto, { 100, 40, 200, 100 }, { 312, 40, 440, 117 } },
        { "auto bottom edge", 600, 200, GuideStep::Auto, { 100, 40, 300, 100 }, { 100, 71, 440, 117 } },
        { "auto, x kept inside", 1000, 800, GuideStep::Auto, { 900, 50, 50, 40 }, { 548, 102, 440, 117 } },
        { "left of target", 1000, 800, GuideStep::LeftOfTarget, { 600, 100, 300, 300 }, { 148, 100, 440, 117 } },
        { "left of target, at the edge", 1000, 800, GuideStep::LeftOfTarget, { 100, 5, 300, 300 },
          { 12, 12, 440, 117 } },
        { "left without target", 1000, 800, GuideStep::LeftOfTarget, {}, { 280, 342, 440, 117 } },
    };
    for (const auto& c : cases)
    {
        std::vector<GuideStep> steps (1);
        steps[0].title = "T";
        steps[0].body = "short";
        steps[0].placement = c.placement;
        const auto target = c.target;
        steps[0].target = [target] { return target; };
        overlay.setSteps (std::move (steps));
        overlay.setSize (c.width, c.height);
        overlay.start();
        EXPECT_EQ (overlay.cardBounds(), c.card) << c.name;
        // Each target lies wholly inside its window, so the spotlight must come back uncut.
        EXPECT_EQ (overlay.spotlight(), c.target) << c.name;
        overlay.close();
    }
}

TEST_F (GuideOverlayTest, ALongerBodyGrowsTheCardAndTheTargetIsCutToTheOverlay)
{
    overlay.setSize (1000, 800);
    std::vector<GuideStep> steps (1);
    // Sixty short words are far wider than one line of the card, which forces wrapping.
    steps[0].body = juce::String::repeatedString ("word ", 60);
    steps[0].target = [] { return juce::Rectangle<int> (900, 700, 300, 300); };
    overlay.setSteps (std::move (steps));
    overlay.start();
    // The body is laid out 32 px narrower than the 440 px card, so the same width has to be used
    // here to get the same line count.
    const int lines = overlay.bodyLayout (440 - 32).getNumLines();
    EXPECT_GT (lines, 2);
    // Each line adds 19 px to a fixed 98: three lines would give 57 + 98 = 155.
    EXPECT_EQ (overlay.cardBounds().getHeight(), 19 * lines + 98);
    // The target reaches to 1200 by 1000, so 200 px are cut from both its width and its height.
    EXPECT_EQ (overlay.spotlight(), juce::Rectangle<int> (900, 700, 100, 100));
    EXPECT_EQ (overlay.bodyLayout (0).getNumLines(), 0);
}

TEST_F (GuideOverlayTest, TheTimerFollowsATargetThatMoves)
{
    overlay.setSize (1000, 800);
    juce::Rectangle<int> where;
    std::vector<GuideStep> steps (1);
    // Captured by reference, so that changing the variable later moves the target under the
    // running guide.
    steps[0].target = [&where] { return where; };
    overlay.setSteps (std::move (steps));
    overlay.start();
    EXPECT_TRUE (overlay.spotlight().isEmpty());
    where = { 100, 50, 200, 40 };
    // Stands in for other code hiding the overlay while the guide runs; the next tick has to show
    // it again.
    overlay.setVisible (false);
    // Called directly, so the result does not depend on the message loop or on real time.
    overlay.timerCallback();
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.spotlight(), where);
    // The target's bottom at 90 plus the 12 px gap: the card moved along with the spotlight.
    EXPECT_EQ (overlay.cardBounds().getY(), 102);
}

TEST_F (GuideOverlayTest, EverythingButTheSpotlightIsShaded)
{
    juce::Component back;
    back.setSize (600, 400);
    back.addAndMakeVisible (overlay);
    overlay.setBounds (back.getLocalBounds());
    std::vector<GuideStep> steps (1);
    steps[0].title = "LOOK HERE";
    steps[0].body = "The spot.";
    steps[0].target = [] { return juce::Rectangle<int> (20, 20, 100, 60); };
    overlay.setSteps (std::move (steps));
    overlay.start();
    juce::Image image (juce::Image::ARGB, 600, 400, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        // Paints the child pills as well as the overlay's own drawing, onto white so that shading
        // shows up as lost brightness.
        overlay.paintEntireComponent (g, false);
    }
    EXPECT_EQ (image.getPixelAt (60, 50), juce::Colours::white); // inside the spotlight
    // This point is clear of both the spotlight and the card, which starts at x 20 below the
    // target and ends at 460. The two bounds ask for a shade that dims the window yet lets it show
    // through.
    const auto shaded = image.getPixelAt (560, 30);
    EXPECT_LT (shaded.getBrightness(), 0.7f);
    EXPECT_GT (shaded.getBrightness(), 0.4f);
    // The card's fill inside it.
    const auto card = overlay.cardBounds();
    EXPECT_TRUE (kobu::test::nearColour (image.getPixelAt (card.getRight() - 3, card.getBottom() - 3), theme::well));
}
} // namespace

namespace
{
TEST_F (GuideOverlayTest, AStepHeldByItsQuestionMovesOnOnlyOnceTheQuestionCloses)
{
    overlay.setSize (800, 600);
    makeSteps (3);
    bool questionUp = false;
    std::vector<GuideStep> steps ((size_t) 3);
    steps[0].onNext = [&] { questionUp = true; }; // as CREATE asking about the missing key
    steps[0].holdAfterNext = [&] { return questionUp; };
    overlay.setSteps (std::move (steps));
    overlay.start();

    overlay.next();
    EXPECT_EQ (overlay.currentStep(), 0);
    EXPECT_TRUE (overlay.isHolding());
    overlay.next(); // no second press while held
    EXPECT_EQ (overlay.currentStep(), 0);
    // Long enough for the 100 ms timer to tick while the question is still up, which shows that a
    // tick alone does not release the step.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (250);
    EXPECT_EQ (overlay.currentStep(), 0);

    questionUp = false;
    EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return overlay.currentStep() == 1; }));
    EXPECT_FALSE (overlay.isHolding());

    // A step whose hold says no at once moves on at once.
    overlay.next();
    // Step 1 has no hold function at all, which counts as not holding.
    EXPECT_EQ (overlay.currentStep(), 2);
    overlay.close();
}

// The card that opened a window says "close the window to carry on": it
// does, once the window was seen and then closed.
TEST_F (GuideOverlayTest, AStepMovesOnByItselfOnceTheWindowItOpenedCloses)
{
    overlay.setSize (1420, 900);
    makeSteps (3);
    bool windowShown = false;
    std::vector<GuideStep> steps ((size_t) 3);
    steps[0].placement = GuideStep::BottomLeft;
    // True from the very start, as no window is open yet. The guide must therefore see it say
    // false once before a true may move it on.
    steps[0].carryOnWhen = [&] { return ! windowShown; };
    overlay.setSteps (std::move (steps));
    overlay.start();

    // Not yet seen open: the step stays.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (250);
    EXPECT_EQ (overlay.currentStep(), 0);
    windowShown = true;
    // Gives the timer time to see the condition say false, which arms the step for the close that
    // follows.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (250);
    EXPECT_EQ (overlay.currentStep(), 0);
    windowShown = false;
    EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return overlay.currentStep() == 1; }));
    overlay.close();
}

// A window the step opened as it was entered and closed before the guide's
// timer looked still carries the guide on (a quick close on a busy machine).
TEST_F (GuideOverlayTest, AWindowOpenedOnEnteringAndClosedAtOnceStillCarriesOn)
{
    overlay.setSize (1420, 900);
    bool windowShown = false;
    std::vector<GuideStep> steps ((size_t) 3);
    // The window is up as soon as the step is entered, so the condition already says false by the
    // time next() returns.
    steps[1].onEnter = [&] { windowShown = true; };
    steps[1].carryOnWhen = [&] { return ! windowShown; };
    overlay.setSteps (std::move (steps));
    overlay.start();
    overlay.next();
    ASSERT_EQ (overlay.currentStep(), 1);
    // No messages were dispatched since next(), so no timer tick saw the window open. The step can
    // carry on because the overlay asks the condition while entering the step, after its enter
    // action.
    windowShown = false;
    EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return overlay.currentStep() == 2; }));
    overlay.close();
}

// A bottom-left card lies under the window its step opened in the middle:
// its counter sits in the button row, beside NEXT, not at the card's top.
TEST_F (GuideOverlayTest, ABottomLeftCardShowsItsCounterInTheButtonRow)
{
    overlay.setSize (1420, 900);
    std::vector<GuideStep> steps ((size_t) 2);
    steps[0].placement = GuideStep::BottomLeft;
    steps[0].body = "Some words.";
    steps[1].placement = GuideStep::Centre;
    steps[1].body = "Some words.";
    overlay.setSteps (std::move (steps));
    overlay.start();
    const auto card = overlay.cardBounds();
    const auto counter = overlay.counterBounds();
    EXPECT_EQ (counter.getCentreY(), overlay.nextButton().getBounds().getCentreY());
    // Together with the next check this puts the counter in the gap between NEXT and SKIP, which
    // is visible because this is the first of two steps.
    EXPECT_GT (counter.getX(), overlay.nextButton().getRight());
    EXPECT_LT (counter.getRight(), overlay.skipButton().getX());
    EXPECT_TRUE (card.contains (counter));
    overlay.next();
    EXPECT_LT (overlay.counterBounds().getBottom(), overlay.nextButton().getY()) << "a centred card keeps it at the top";
    overlay.close();
}

TEST_F (GuideOverlayTest, TheGuideTakesTheKeysWithoutAClickWhenItStarts)
{
    makeSteps (3);
    juce::Component window;
    window.setBounds (100, 100, 800, 600);
    // Added without being made visible: showing the overlay is the job of start().
    window.addChildComponent (overlay);
    overlay.setBounds (window.getLocalBounds());
    window.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    window.setVisible (true);
    // Another window of ours holds the focus, as a window opened just before
    // the main one does at start-up.
    juce::Component other;
    other.setWantsKeyboardFocus (true);
    other.setBounds (200, 200, 300, 200);
    other.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    other.setVisible (true);
    // Without the focus really being elsewhere first, the checks below could pass without the
    // guide having taken anything.
    ASSERT_TRUE (kobu::test::takeFocus (other));

    overlay.start();
    // Focus between windows changes through the system's messages, so the loop has to run before
    // the peer reports it.
    EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return window.getPeer()->isFocused(); }));
    // Passing false leaves children out: the overlay itself must hold the focus, not one of its
    // pills.
    EXPECT_TRUE (overlay.hasKeyboardFocus (false));
    // An arrow key sent to the window's peer reaches the guide.
    window.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::rightKey));
    EXPECT_EQ (overlay.currentStep(), 1);
    overlay.close();
    // The window is local to this test while the overlay belongs to the fixture and outlives it,
    // so the two are parted here.
    window.removeChildComponent (&overlay);
}
} // namespace
