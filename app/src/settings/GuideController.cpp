// The first-run guide's seven steps and its start.

#include "settings/GuideController.h"

#include "common/KeyPresses.h"
#include "common/UiState.h"
#include "look/Glyphs.h"

#include "kobu/Diagnostics.h"

namespace
{
/** The smaller rectangle holding both; an empty one gives the other. */
juce::Rectangle<int> unionOf (juce::Rectangle<int> a, juce::Rectangle<int> b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return a.getUnion (b);
}
} // namespace

namespace kobu::ui
{
GuideController::GuideController (Port port_) : port (std::move (port_)) {}

// Only describes the steps. Their hooks run later, as the overlay enters, leaves or polls a step,
// and most capture this, so the controller has to live as long as the overlay holds them.
void GuideController::buildGuide()
{
    const auto barCell = [this] (const char* name) { return port.barCell (name); };
    std::vector<GuideStep> steps (7);

    steps[0].title = "WELCOME TO KOBU STUDIO";
    steps[0].body = "Seven short steps: your key and folders, the MASTER row, the producer, SNAPSHOTS and the players. "
                    "Settings live in the Settings menu at the top of the window, or press "
                    + juce::String (modifierName (Modifier::command)) + "+, ("
                    + modifierName (Modifier::command)
                    + " comma). The arrow keys walk this; Esc leaves it; Settings > GENERAL plays it again.";
    steps[0].placement = GuideStep::Centre;

    steps[1].title = "YOUR KEY AND YOUR FOLDERS";
    // This build opens the AI page without asking to unlock it, so the card
    // names what the page shows from the start.
    steps[1].body = "In the window that opened: AI SETUP > API KEY (GET A KEY fetches one). "
                    "Then CHOOSE FOLDER, point it at your samples, press ANALYZE. Close the window to carry on.";
    steps[1].placement = GuideStep::BottomLeft;
    // Opening on entry matters for carryOnWhen below: the overlay moves on only after it has seen
    // that condition false, that is, the window showing.
    steps[1].onEnter = [this] { port.openAiPage(); };
    // Runs however the step is left, by NEXT, BACK or closing the guide, so the window does not
    // stay open behind.
    steps[1].onLeave = [this] { port.hideSettings(); };
    steps[1].carryOnWhen = [this] { return ! port.settingsShowing(); };

    steps[2].title = "THE MASTER ROW";
    steps[2].body = "The band's clock. Play and stop, the MASTER BPM every loop follows, the KEY and SCALE every "
                    "pitched player is tuned to, and a CLICK with its own level. Move these and all eight players "
                    "follow.";
    // Covers everything from the play cell to the SCALE cell. It is a function, not a rectangle,
    // so the overlay can ask again and follow the bar when it moves.
    steps[2].target = [barCell] { return unionOf (barCell ("play"), barCell ("SCALE")); };

    steps[3].title = "THE PRODUCER";
    steps[3].body = "Describe the track you want and press CREATE: the producer picks samples from your folders and "
                    "writes the parts. The mark beside CREATE opens CREATE SETTINGS - a whole song, 3 fills, its own "
                    "BPM and key by default.";
    steps[3].target = [barCell] { return unionOf (barCell ("prompt"), barCell ("CREATE")); };
    steps[3].onEnter = [this] {
        // Asked once on entry and kept, so the pill's label and what pressing it does agree even
        // if the library changes while the card is up.
        guideCanCreate = port.libraryHasSamples();
        port.nameNext (guideCanCreate ? "CREATE" : "NEXT");
    };
    // Runs for a press of the NEXT pill only. The overlay's keys walk on without calling onNext,
    // so stepping through with the arrows creates nothing.
    steps[3].onNext = [this] {
        if (! guideCanCreate)
            return;
        // As if typed and CREATE pressed.
        const juce::String brief = "warm lo-fi hip-hop with dusty drums and soft keys";
        port.create (brief);
    };
    // Without a key the build first asks whether to build by name: the next
    // card waits until that question is answered.
    steps[3].holdAfterNext = [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; };

    steps[4].title = "SNAPSHOTS";
    steps[4].body = "Every part the producer writes lands here as a row: the song's sections, one cell each, then "
                    "FILLS and TRANSITIONS. Press a cell to jump to that moment; the row's play runs it as a song.";
    steps[4].placement = GuideStep::LeftOfTarget;
    // The overlay asks for this after onEnter has shown the panel; before that there would be no
    // area to point at.
    steps[4].target = [this] { return port.scenesArea(); };
    steps[4].onEnter = [this] {
        port.showScenes (true);
        // Showing the panel gave it the keys; the guide keeps them.
        port.keepKeys();
    };
    steps[4].onLeave = [this] { port.showScenes (false); };

    steps[5].title = "THE PLAYERS";
    steps[5].body = "Eight players, and this is one's top row: its number, the sample's name, "
                    + utf8 ("\xe2\x80\xb9 \xe2\x80\xba")
                    + " to walk the crate of picks the producer left, then its engine: LOOP, 1-SHOT, SLICE, SYNTH or "
                      "KIT. BPM and STRETCH follow the master.";
    steps[5].target = [this] { return port.firstPlayerArea(); };

    steps[6].title = "THAT IS THE WHOLE INSTRUMENT";
    steps[6].body = "Type, press CREATE, play. Everything else on screen shapes what that gave you. To walk this again: "
                    "Settings > GENERAL > WATCH IT AGAIN. Now go make something.";
    steps[6].placement = GuideStep::Centre;
    steps[6].nextLabel = "DONE";

    // The steps are moved into the overlay, so the local list must not be used after this.
    port.showSteps (std::move (steps));
}

void GuideController::maybeStartGuide (bool suppressed)
{
    if (suppressed || uiState().guideSeen)
        return;
    // Records that a start was posted, not that the guide appeared: the posted call can still
    // decide not to show it.
    guidePosted = true;
    // The start waits for the message loop, so it runs after the current call has returned. By
    // then the controller may be gone, which the weak reference catches. If the window is not
    // showing, nothing starts and guideSeen stays unset, so a later call can try again.
    juce::MessageManager::callAsync ([safe = juce::WeakReference<GuideController> (this)] {
        if (safe != nullptr && safe->port.windowShowing())
            safe->startGuide();
    });
}

// Also serves a replay, as it does not ask whether the guide was seen. buildGuide() has to have
// handed over the steps before.
void GuideController::startGuide()
{
    auto& state = uiState();
    if (! state.guideSeen)
    {
        // Saved before the first card, so a guide abandoned halfway does not start by itself
        // again.
        state.guideSeen = true;
        state.save();
    }
    kobu::diagLog ("guide: start at step 1");
    port.startSteps();
}
} // namespace kobu::ui
