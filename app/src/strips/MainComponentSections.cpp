// The producer's results after the plan: each writer's section, the
// arrangers' song, the fills and the transitions. What each lays on the
// strips and the scene rows comes with its own change; here every result
// counts down what the status line waits for and refreshes the line.

#include "shell/MainComponent.h"

void MainComponent::applySection (const kobu::ui::AiProducer::SectionResult& result)
{
    if (result.writer >= 0 && result.writer < kobu::ui::BuildState::kWriters)
        build.writersPending = (uint8_t) (build.writersPending & ~(1u << result.writer));
    buildStatus ({});
}

void MainComponent::applySong (const kobu::ui::AiProducer::SongResult& result)
{
    juce::ignoreUnused (result);
    buildStatus ({});
}

void MainComponent::applyFills (const kobu::ui::AiProducer::FillsResult& result)
{
    juce::ignoreUnused (result);
    buildStatus ({});
}

void MainComponent::applyTransitions (const kobu::ui::AiProducer::TransResult& result)
{
    juce::ignoreUnused (result);
    buildStatus ({});
}

void MainComponent::buildSongRows()
{
    // The song's scene rows are laid by the arranger's own change.
}

void MainComponent::writePendingArps (bool force)
{
    // Nothing writes an ARP part yet; a forced call stops every wait.
    if (force)
        build.arpWaiting = {};
}
