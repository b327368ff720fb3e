#include "ProjectsPage.h"

#include "look/Theme.h"
#include "project/RecentProjects.h"

namespace kobu::ui
{
namespace
{
constexpr float kText = theme::kFloorFontHeight;
constexpr int kHeading = 18, kButtonRow = 32, kButtonW = 150, kRecentRow = 28;
} // namespace

ProjectsPage::ProjectsPage()
    : newButton ("NEW PROJECT", kText, theme::blue),
      saveButton ("SAVE PROJECT", kText, theme::blue),
      openButton ("OPEN PROJECT", kText, theme::blue)
{
    newButton.setTooltip (juce::String::fromUTF8 ("Clear every strip and start again \xe2\x80\x94 Ctrl+N"));
    saveButton.setTooltip ("Ctrl+S");
    const auto run = [] (std::function<void()>& callback) {
        return [&callback] {
            if (callback)
                callback();
        };
    };
    newButton.onClick = run (onNewProject);
    saveButton.onClick = run (onSaveProject);
    openButton.onClick = run (onOpenProject);
    for (auto* b : { &newButton, &saveButton, &openButton })
        addAndMakeVisible (*b);
    refresh();
}

ProjectsPage::~ProjectsPage() = default;

void ProjectsPage::refresh()
{
    recentButtons.clear();
    recentLines = readRecentProjects();
    for (const auto& line : recentLines)
    {
        const juce::File file (juce::File::isAbsolutePath (line) ? juce::File (line) : juce::File());
        const bool exists = file != juce::File() && file.existsAsFile();
        auto button = std::make_unique<IconButton> (recentProjectName (line), kText,
                                                    exists ? theme::green : theme::textDim);
        button->setTooltip (line);
        if (exists)
            button->onClick = [this, line] {
                if (onOpenRecent)
                    onOpenRecent (line);
            };
        addAndMakeVisible (*button);
        recentButtons.push_back (std::move (button));
    }
    resized();
    repaint();
}

void ProjectsPage::resized()
{
    auto area = getLocalBounds().reduced (16, 12);
    const int w = area.getWidth();
    const auto take = [&area] (int h) { return area.removeFromTop (juce::jlimit (0, juce::jmax (0, area.getHeight()), h)); };
    projectHeading = take (kHeading);
    take (6);
    auto row = take (kButtonRow);
    for (auto* b : { &newButton, &saveButton, &openButton })
    {
        b->setBounds (row.removeFromLeft (juce::jmin (row.getWidth(), kButtonW)));
        row.removeFromLeft (8);
    }
    take (18);
    recentHeading = take (kHeading);
    take (6);
    for (size_t i = 0; i < recentButtons.size(); ++i)
    {
        if (i > 0)
            take (4);
        recentButtons[i]->setBounds (take (kRecentRow).withWidth (w > 0 ? juce::jmin (w, 420) : 0));
    }
}

void ProjectsPage::paint (juce::Graphics& g)
{
    g.fillAll (theme::window);
    g.setColour (theme::textDim);
    g.setFont (theme::mono (kText, juce::Font::bold));
    g.drawText ("PROJECT", projectHeading, juce::Justification::centredLeft, true);
    g.drawText (recentLines.isEmpty() ? "NO RECENT PROJECTS" : "RECENT", recentHeading,
                juce::Justification::centredLeft, true);
}
} // namespace kobu::ui
