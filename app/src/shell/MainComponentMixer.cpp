// The mixer panel in the window: built and wired to the mixer controller,
// opened and closed in place of the strip rows, and the effect editor that
// opens beside an insert slot.

#include "master/MasterBar.h"
#include "midi/MapOverlay.h"
#include "mixer/FxEditor.h"
#include "mixer/MixerPanel.h"
#include "shell/MainComponent.h"
#include "strips/StripComponent.h"

#include "kobu/Diagnostics.h"
#include "kobu/fx/Rack.h"

namespace
{
constexpr int kChannels = kobu::ui::MixerPanel::kChannels;
} // namespace

// This is false before buildMixer has run as well as while the panel is hidden, so callers need no
// null check of their own.
bool MainComponent::mixerOpen() const { return mixerPanel != nullptr && mixerPanel->isVisible(); }

// Needs masterBar to exist, as its callbacks are set at the end. The panel starts hidden, because
// addChildComponent does not make it visible; openMixer does that.
void MainComponent::buildMixer()
{
    mixerPanel = std::make_unique<kobu::ui::MixerPanel> (rig.engine);
    auto& m = *mixerPanel;
    m.channelAt = [this] (int c) { return mixer().mixerChannel (c); };
    m.selectedChannel = [this] { return focus.playerOfColumn (focus.screenPosition); };
    m.onClose = [this] { closeMixer(); };
    m.onSelectChannel = [this] (int c)
    {
        // A channel number splits into a screen and a row. If kRows were 8, channel 10 would be
        // screen 1, row 2.
        if (c / kRows != focus.screen)
            masterBar->setScreen (c / kRows);
        setScreenPosition (c % kRows);
        // The strip that loses the selection has to be redrawn as well as the one that gains it,
        // so all the shown strips are refreshed.
        for (const int shown : mixerPanel->shownChannels())
            mixerPanel->refreshStrip (shown);
    };
    m.onShowChannel = [this] (int c)
    {
        closeMixer();
        masterBar->setScreen (c / kRows);
        setScreenPosition (c % kRows);
    };
    // The title's list button and arrows act through the strip row of the
    // channel, its bank shown first.
    m.onInstrumentMenu = [this] (int c, kobu::ui::InstrumentButton& button)
    {
        // The strips array holds just one screen of rows, so the index c % kRows means this
        // channel only once showStrip has confirmed its screen.
        if (showStrip (c))
            strips[(size_t)(c % kRows)]->openStripListUnder (button);
    };
    m.onStep = [this] (int c, int step)
    {
        if (showStrip (c))
            sounds().cycleSample (c % kRows, step);
    };
    m.onOpenFx = [this] (int c, int position, juce::Rectangle<int> bounds) { openFxEditor (c, position, bounds); };
    // The pair -1, -1 stands for no open editor, as no real slot has those numbers.
    m.openFx = [this]
    {
        return fxEditor != nullptr ? std::pair<int, int> (fxEditor->channel(), fxEditor->position())
                                   : std::pair<int, int> (-1, -1);
    };
    // When the host owns the inputs, the add, remove and input callbacks stay unset.
    if (! rig.hostOwnsInputs())
    {
        m.onAddChannel = [this]
        {
            const int c = mixer().addExtraChannel();
            // A negative result means no channel was added, so there is nothing to scroll to.
            if (c >= 0)
                mixerPanel->scrollToShow (c);
        };
        m.onRemoveChannel = [this] (int c) { mixer().removeExtraChannel (c); };
        m.inputChoices = [this] (int c, int& selected) { return mixer().inputMenuItems (c, selected); };
        m.onInputChosen = [this] (int c, int choice) { mixer().setInputChoice (c, choice); };
        m.onInputEdited = [this] (int, bool now) { mixer().inputEdited (now); };
        m.setInputRouting (&rig.inputRouting);
    }
    addChildComponent (m);

    masterBar->onMixer = [this] { toggleMixer(); };
    masterBar->onScreenTab = [this] (int) { closeMixer(); };
}

// Returns true only if the channel belongs to a player and its screen is really the one showing
// afterwards. The screen is read back from focus instead of assuming that setScreen took effect.
bool MainComponent::showStrip (int c)
{
    if (c < 0 || c >= kPlayers)
        return false;
    if (c / kRows != focus.screen)
        masterBar->setScreen (c / kRows);
    setScreenPosition (c % kRows);
    return c / kRows == focus.screen;
}

// Does nothing if the panel is not built or is already open. The channels are refreshed before the
// panel appears, so it does not open on old ones.
void MainComponent::openMixer()
{
    if (mixerPanel == nullptr || mixerPanel->isVisible())
        return;
    mixerPanel->refreshChannels();
    mixerPanel->setVisible (true);
    mixer().pollMixer();
    masterBar->setMixerOpen (true);
    // Layout runs after the panel is made visible, so that code asking mixerOpen() gets true;
    // hideCoveredStrips, for one, returns early otherwise.
    resized();
    mixerPanel->toFront (false);
    // What floats over the window stays above the mixer.
    placeStripPopups();
    // The last component brought to the front ends on top, so the overlay comes after the panel
    // and the popups. Passing false leaves keyboard focus where it is.
    if (mapOverlay != nullptr)
        mapOverlay->toFront (false);
    // The literal holds bytes outside ASCII, which a plain juce::String constructor does not
    // accept, hence fromUTF8.
    kobu::diagLog (juce::String::fromUTF8 ("mixer: open \xc2\xb7 ") + mixerPanel->describeLayout());
}

void MainComponent::closeMixer()
{
    if (mixerPanel == nullptr || ! mixerPanel->isVisible())
        return;
    for (auto& row : strips)
        row->setVisible (true);
    mixerPanel->setVisible (false);
    masterBar->setMixerOpen (false);
    for (auto& row : strips)
        row->refresh();
    // Focus may have been inside the panel just hidden, so the window takes it back to keep
    // receiving keys.
    grabKeyboardFocus();
    kobu::diagLog ("mixer: shut");
}

void MainComponent::toggleMixer()
{
    if (mixerOpen())
        closeMixer();
    else
        openMixer();
}

void MainComponent::hideCoveredStrips()
{
    // A closed mixer leaves the rows alone: closing it showed them all.
    if (! mixerOpen())
        return;
    // Only a row lying wholly inside the panel is hidden. With a panel from y 100 to 500, a row
    // from 480 to 560 stays visible.
    for (auto& row : strips)
        row->setVisible (! mixerPanel->getBounds().contains (row->getBounds()));
}

// The slot bounds arrive in screen coordinates. One editor exists at a time, so asking for another
// slot replaces the open one, and a channel or position out of range is ignored.
void MainComponent::openFxEditor (int c, int position, juce::Rectangle<int> slotBounds)
{
    if (c < 0 || c >= kChannels || position < 0 || position >= kobu::fx::Rack::kSlots)
        return;
    if (fxEditor != nullptr && fxEditor->channel() == c && fxEditor->position() == position)
    {
        closeFxEditor(); // a second click on the slot closes it
        return;
    }
    closeFxEditor();
    fxEditor = std::make_unique<kobu::ui::FxEditor> (rig.engine, c, position, kobu::ui::MixerPanel::channelColour (c),
                                                     mixer().mixerChannel (c).name);
    // The safe pointer turns null if the window is deleted before the queued call runs, so the
    // late close then does nothing.
    fxEditor->onClose = [safe = juce::Component::SafePointer<MainComponent> (this)]
    {
        // The editor asks from inside its own handlers: it goes later.
        juce::MessageManager::callAsync ([safe]
        {
            if (safe != nullptr)
                safe->closeFxEditor();
        });
    };
    addAndMakeVisible (*fxEditor);

    // A null source component tells JUCE that the rectangle is in screen coordinates.
    const auto slot = getLocalArea (nullptr, slotBounds);
    const int w = getWidth();
    const int h = getHeight();
    const int ew = fxEditor->getWidth();
    const int eh = fxEditor->getHeight();
    // The editor goes right of the slot if it fits, otherwise left. In a window 1000 wide, a slot
    // from 800 to 850 and an editor 300 wide would reach 1150, so left becomes 500.
    int left = slot.getRight() + ew <= w ? slot.getRight() : slot.getX() - ew;
    // The inner jmax keeps the upper limit from going below 0 when the editor is wider than the
    // window; it then starts at 0.
    left = juce::jlimit (0, juce::jmax (w - ew, 0), left);
    // The top never goes above 52. With a height of 700, an editor 400 high and a slot at 500, it
    // moves up to 300. If the window is too short for both, 52 wins and the editor runs past the
    // bottom.
    const int top = slot.getY() < 52 ? 52 : juce::jmin (slot.getY(), juce::jmax (h - eh, 52));
    fxEditor->setTopLeftPosition (left, top);
    fxEditor->toFront (true);
    if (mapOverlay != nullptr)
        mapOverlay->toFront (false);

    const auto label = c < kPlayers ? juce::String (c + 1) : "E" + juce::String (c - 23);
    kobu::diagLog ("fx: editor " + label + "." + juce::String (position + 1) + " "
                   + kobu::fxKindName (fxEditor->shownKind()));
}

// Returns early when no editor is open, so openFxEditor and the queued close can call it without
// checking.
void MainComponent::closeFxEditor()
{
    if (fxEditor == nullptr)
        return;
    // The editor leaves the window before it is destroyed, and the window then takes the keyboard
    // focus it may have held.
    removeChildComponent (fxEditor.get());
    fxEditor.reset();
    grabKeyboardFocus();
}
