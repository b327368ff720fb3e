#include "SamplesPanel.h"

#include "shell/Theme.h"

namespace kobu::ui
{
namespace
{
constexpr int kRowHeight = 30;
constexpr int kPad = 6;
const juce::String kSamplesPrefix ("kobu-samples\n");
const juce::String kFavoritePrefix ("kobu-favorite\n");
} // namespace

juce::String SamplesPanel::samplesDragText (const juce::StringArray& paths)
{
    return kSamplesPrefix + paths.joinIntoString ("\n");
}

juce::String SamplesPanel::favoriteDragText (const juce::String& name) { return kFavoritePrefix + name; }

juce::StringArray SamplesPanel::draggedSamples (const juce::DragAndDropTarget::SourceDetails& details)
{
    const auto text = details.description.toString ();
    juce::StringArray paths;
    if (!text.startsWith (kSamplesPrefix))
        return paths;
    // Lines end at LF, CR LF or CR; blank ones carry no path.
    paths.addTokens (
        text.substring (kSamplesPrefix.length ()).replace ("\r\n", "\n").replace ("\r", "\n"), "\n", {});
    for (int i = paths.size (); --i >= 0;)
        if (paths[i].trim ().isEmpty ())
            paths.remove (i);
    return paths;
}

juce::String SamplesPanel::draggedFavorite (const juce::DragAndDropTarget::SourceDetails& details)
{
    const auto text = details.description.toString ();
    return text.startsWith (kFavoritePrefix) ? text.substring (kFavoritePrefix.length ()).trim ()
                                             : juce::String ();
}

void SamplesPanel::setFavorites (std::vector<Favorite> favorites)
{
    rows = std::move (favorites);
    repaint();
}

void SamplesPanel::paint (juce::Graphics& g)
{
    g.fillAll (theme::surface);
    auto r = getLocalBounds().reduced (kPad);
    for (const auto& row : rows)
    {
        if (r.getHeight() < kRowHeight)
            break;
        auto line = r.removeFromTop (kRowHeight);
        g.setColour (theme::text);
        g.setFont (theme::mono (11.0f, juce::Font::bold));
        g.drawText (row.name, line.removeFromTop (kRowHeight / 2), juce::Justification::centredLeft, true);
        g.setColour (theme::textDim);
        g.setFont (theme::mono (9.0f));
        g.drawText (row.summary, line, juce::Justification::centredLeft, true);
    }
}
} // namespace kobu::ui
