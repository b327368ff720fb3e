#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kobu::ui
{
/** Two folder paths name one folder as this platform's files compare them
    (here "/m/House" and "/m/house" are two folders). */
bool sameFolder (const juce::String& a, const juce::String& b);

/** One folder of a browser's folder tree: indented by its depth, an open or
    closed chevron when it has sub-folders, its name and the number of items
    under it. A click on the chevron's part toggles, anywhere else chooses;
    a press that moved is neither. The owner sets `selected`. Message
    thread only. */
class FolderRow : public juce::Component
{
public:
    /** The height of a row in either panel's folder list: its name and
        count at the type floor. */
    static constexpr int kRowHeight = 22;

    FolderRow();

    juce::String name;
    int count = 0;
    int depth = 0;
    bool hasChildren = false;
    bool expanded = false;
    bool selected = false;
    std::function<void()> onToggle;
    std::function<void()> onClick;

    /** Stores what the row shows and repaints it. */
    void setRow (const juce::String& newName, int newCount, int newDepth, bool newHasChildren, bool newExpanded);

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& e) override;
};
} // namespace kobu::ui
