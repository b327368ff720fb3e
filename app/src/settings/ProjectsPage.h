#pragma once

#include "look/IconButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace kobu::ui
{
/** The PROJECTS tab: NEW PROJECT, SAVE PROJECT and OPEN PROJECT, and one
    button per line of "recent-projects.txt". It does no project work: each
    action goes out through a callback the main component sets. The list is
    read when the page is made and at every refresh (each time the settings
    window opens). Message thread only. */
class ProjectsPage : public juce::Component
{
public:
    ProjectsPage();
    ~ProjectsPage() override;

    std::function<void()> onNewProject;
    std::function<void()> onSaveProject;
    std::function<void()> onOpenProject;
    std::function<void (const juce::String& path)> onOpenRecent;

    /** Reads the recent list again and rebuilds its buttons. */
    void refresh();

    IconButton newButton, saveButton, openButton;
    /** One per recent line, in file order; a missing file's is dim and does nothing. */
    std::vector<std::unique_ptr<IconButton>> recentButtons;
    juce::StringArray recentLines;

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    juce::Rectangle<int> projectHeading, recentHeading;
};
} // namespace kobu::ui
