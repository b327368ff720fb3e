// Track building's side of a scene launch, in its least form until its fill
// rows and follow re-voicing arrive: a FILLS cell is counted as fired, no
// part or strip fill is re-voiced and a launch carries no fill entries.

#include "shell/MainComponent.h"

void MainComponent::fireFill (int row, int col, kobu::SceneScope scope)
{
    juce::ignoreUnused (row, col, scope);
    ++fillsFired;
}

bool MainComponent::followRevoice (
    const kobu::SceneCell& cell, int64_t bar, kobu::SceneCell& copy, std::array<bool, kPlayers>& flags)
{
    juce::ignoreUnused (cell, bar, copy);
    flags.fill (false);
    return false;
}

kobu::PatternPtr MainComponent::stripFillPattern (int strip, int64_t bar)
{
    juce::ignoreUnused (strip, bar);
    return nullptr;
}

std::array<kobu::FollowPart, MainComponent::kPlayers> MainComponent::fillEntries (int64_t bar)
{
    juce::ignoreUnused (bar);
    return {};
}
