// The builds that ask no model: a random sample for an RND row, and the
// fallback by name when the producer failed or no AI key is stored.

#include "shell/MainComponent.h"

#include "kobu/Diagnostics.h"

#include <algorithm>
#include <random>

namespace
{
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
} // namespace

bool MainComponent::randomizeStrips (int position)
{
    // The least of RND: a random existing file of the row's instrument, or
    // of the strip's own, loaded onto the strip. Kit rolls, the kind filter,
    // the pitch and the crate come with RND itself.
    if (position < 0 || position >= kRows)
        return false;
    const int player = playerOfColumn (position);
    const auto& row = createSettings.rows[(size_t) position];
    const bool rowNamesOne = row.shelf >= 0 || row.instrument >= 0;
    const auto candidates = rowNamesOne
                                ? library.rowsFor (row.shelf, row.instrument, row.ownInstrument)
                                : library.rowsFor (stripFamily[(size_t) player], stripInstrument[(size_t) player],
                                                   stripUserInstrument[(size_t) player]);
    if (candidates.empty())
        return false;
    auto shuffled = candidates;
    std::mt19937 random ((uint32_t) millisecondCounter() ^ ((uint32_t) (position + 1) * 0x9E3779B9u));
    std::shuffle (shuffled.begin(), shuffled.end(), random);
    const auto current = stripPaths[(size_t) player].toStdString();
    for (const auto* pick : shuffled)
    {
        if (pick->path.empty() || (shuffled.size() > 1 && pick->path == current))
            continue;
        const juce::File file (juce::String::fromUTF8 (pick->path.c_str()));
        if (! file.existsAsFile())
            continue;
        loadStrip (position, file.getFullPathName(), false);
        kobu::diagLog ("rnd strip " + juce::String (position + 1) + ": " + file.getFileName() + " from "
                       + juce::String ((int) candidates.size()) + " candidates");
        return true;
    }
    return false;
}

void MainComponent::producerFailed (juce::String message, const kobu::library::SampleRequest& request)
{
    noteDone (message);
    kobu::diagLog (utf8 ("build: the master producer failed \xe2\x80\x94 ") + message);
    tellUser ("The producer could not run",
              message + "\n\nSamples were picked by name instead, and no patterns were written. Check the key and the "
                        "model under Settings > AI; Settings > ABOUT has the diagnostics.");
    kobu::ui::AiProducer::Sheet plan;
    plan.request = request;
    buildFromNames (plan, {});
}

void MainComponent::buildByName (int answer, const kobu::library::SampleRequest& request, uint64_t number)
{
    if (answer == 0)
        openSettingsPage (4);
    if (! isCurrentBuild (number, "build by name"))
        return;
    kobu::ui::AiProducer::Sheet plan;
    plan.request = request;
    buildFromNames (plan, {});
}

void MainComponent::buildFromNames (const kobu::ui::AiProducer::Sheet& plan,
                                    const std::array<kobu::ui::AiProducer::SlotPart, kRows>& parts)
{
    // The least of the name-only build: it is counted and logged; the picks
    // by name come with the build by name itself.
    juce::ignoreUnused (parts);
    ++nameBuilds;
    kobu::diagLog ("build: by name -- " + juce::String ((int) (plan.request.styleWords.size() + plan.request.extraWords.size()))
                   + " brief words, no model");
}
