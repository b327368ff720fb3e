#include "EditWindow.h"

#include "kobu/PlayerState.h"
#include "shell/Theme.h"

namespace kobu::ui
{
EditWindow::EditWindow ()
    : colour (theme::accent)
    , synthPages (std::make_unique<SynthPages> (SynthPages::Look::Full))
{
    setWantsKeyboardFocus (true);
    addChildComponent (*synthPages);
}

EditWindow::~EditWindow () = default;

bool EditWindow::showsSynth () const noexcept { return player != nullptr && player->mode == ModeSynth; }

void EditWindow::bind (PlayerState* newPlayer, int newStripIndex, juce::Colour newColour)
{
    player = newPlayer;
    stripIndex = newStripIndex;
    colour = newColour;
    synthPages->bind (player, theme::adapt (colour));
    resized ();
    repaint ();
}

void EditWindow::tick ()
{
    if (showsSynth () != synthShown)
        resized ();
    if (synthShown)
        synthPages->syncFromPatch ();
}

void EditWindow::paint (juce::Graphics& g) { g.fillAll (theme::window); }

void EditWindow::setView (int v)
{
    if (v == shownView)
        return;
    shownView = v;
    if (onModeChanged)
        onModeChanged (v == Roll ? Roll : Sample);
}

bool EditWindow::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey && onClose)
    {
        onClose ();
        return true;
    }
    return false;
}

void EditWindow::resized ()
{
    synthShown = showsSynth ();
    synthPages->setBounds (getLocalBounds ());
    synthPages->setVisible (synthShown);
}
} // namespace kobu::ui
