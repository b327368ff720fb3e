// The main component's share sheet: opened on the song, a row or a column
// of the scene grid, pointed elsewhere, counted again and closed.

#include "shell/MainComponent.h"

#include "kobu/Diagnostics.h"

void MainComponent::openShare (kobu::share::What what, int index)
{
    if (index < 0 && sharePanel->isVisible())
    {
        closeShare();
        return;
    }
    // A negative index picks the default target: the first column.
    int column = 0, row = 0;
    if (what == kobu::share::Row)
        row = std::max (0, index);
    else
    {
        column = std::max (0, index);
        const auto rows = kobu::share::rowsToShare (sceneGrid, column);
        row = rows.empty() ? 0 : rows.front();
    }
    sharePanel->pointAt (what, column, row);
    sharePanel->setVisible (true);
    if (scenesPanel != nullptr)
    {
        // The panel lights SHARE and marks the header being shared.
        scenesPanel->setSharing (true);
        scenesPanel->setShareTarget (what, what == kobu::share::Column ? column : row);
    }
    resized();
    recountShare();
    kobu::diagLog ("share: sheet open on " + juce::String (column + 1) + " @" + juce::String (row + 1));
}

void MainComponent::closeShare()
{
    sharePanel->setVisible (false);
    if (scenesPanel != nullptr)
    {
        scenesPanel->setSharing (false);
        scenesPanel->setShareTarget (kobu::share::Song, -1);
    }
    kobu::diagLog ("share: sheet closed");
}

void MainComponent::moveShareTo (int column, int row)
{
    sharePanel->pointAt (sharePanel->shared(), column, row);
}

void MainComponent::recountShare()
{
    sharePanel->recount();
}
