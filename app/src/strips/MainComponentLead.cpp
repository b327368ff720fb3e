// The MASTER strip the band follows, and retuning the strips to a new key.

#include "shell/MainComponent.h"

void MainComponent::setMaster (int player)
{
    if (player < 0 || player >= kPlayers)
        return;
    // Choosing a master is the MASTER's own change; releasing one resets
    // the record and keeps the MCP.
    if (blocks.master.slot == player)
        blocks.master = {};
    else
        blocks.master.slot = player;
    for (int i = 0; i < kRows; ++i)
        strips[(size_t) i]->setMaster (blocks.master.slot == playerOfColumn (i));
}

void MainComponent::retuneToKey (int oldTonic, int newTonic)
{
    // The strips keep their pitch until retuning comes with its own change;
    // the move asked for is kept.
    retuned = { oldTonic, newTonic };
}
