#pragma once

#include "master/SelectField.h"
#include "shell/Pill.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kobu::ui
{
/** The GENERAL tab: the update check, the first-run guide again, the light
    or dark theme, how a new strip starts (its top row, edit row and grid)
    and whether placed notes sound. It keeps nothing of its own: the theme
    stores its mode, the strip and roll choices go into the process's
    interface state (saved at once), and what acts on the strips, the guide
    and the update check goes out through the callbacks the main component
    sets. Message thread only. */
class GeneralPage : public juce::Component
{
public:
    GeneralPage();
    ~GeneralPage() override;

    /** APPLY TO ALL 8 NOW: the stored edit row and grid onto the strips on screen. */
    std::function<void()> onApplyToAll;
    /** TOP ROW OPEN (false) and SHUT (true), after the choice was stored. */
    std::function<void (bool closed)> onTopRowChanged;
    /** WATCH IT AGAIN. */
    std::function<void()> onWatchGuideAgain;

    /** The update check, which gets a function to call when it has finished;
        the UPDATES section shows exactly while one is set. */
    void setCheckForUpdates (std::function<void (std::function<void()> done)> check);
    bool hasUpdateSection() const noexcept { return static_cast<bool> (onCheckForUpdates); }
    /** A check started here has not reported back. */
    bool isChecking() const noexcept { return checking; }

    /** The lit pills and the GRID choice from the interface state. */
    void refresh();

    Pill checkButton { "CHECK FOR UPDATES", {} }, watchButton { "WATCH IT AGAIN", {} }, darkButton { "DARK", {} },
        lightButton { "LIGHT", {} }, topOpen { "OPEN", {} }, topShut { "SHUT", {} }, editOpen { "OPEN", {} },
        editShut { "SHUT", {} }, applyButton { "APPLY TO ALL 8 NOW", {} }, hearOn { "ON", {} },
        hearOff { "OFF", {} };
    SelectField grid;

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    void startCheck();

    std::function<void (std::function<void()>)> onCheckForUpdates;
    bool checking = false;
    juce::Rectangle<int> updatesHeading, versionArea, guideHeading, guideText, lookHeading, lookText, startHeading,
        startText, topLabel, editLabel, gridLabel, rollHeading, rollText, hearLabel;
};
} // namespace kobu::ui
