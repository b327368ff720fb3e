#pragma once

#include "look/Pill.h"
#include "look/SelectField.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace kobu::ui
{
/** The GENERAL tab: the update check, the first-run guide again, the light
    or dark theme, how a new strip starts (its top row, edit row and grid)
    and whether placed notes sound, with a legend of the theme's text
    colours and its two identity ramps. It keeps nothing of its own: the theme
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

    /** The swatch box and the two ramps as last laid out: each min(W, 460)
        wide, so a narrow page shrinks them. */
    juce::Rectangle<int> swatchArea() const noexcept { return swatchBox; }
    juce::Rectangle<int> identityRampArea() const noexcept { return identityRamp; }
    juce::Rectangle<int> fxRampArea() const noexcept { return fxRamp; }
    /** The n cells of a ramp drawn in the area: (width / n) - 1 wide, as high
        as the area and width / n apart; none when the width or n is 0 or
        less. */
    static std::vector<juce::Rectangle<int>> rampCells (juce::Rectangle<int> area, int n);

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    void startCheck();

    std::function<void (std::function<void()>)> onCheckForUpdates;
    bool checking = false;
    juce::Rectangle<int> updatesHeading, versionArea, guideHeading, guideText, lookHeading, lookText, startHeading,
        startText, topLabel, editLabel, gridLabel, rollHeading, rollText, hearLabel, swatchHeading, swatchBox,
        rampsHeading, identityRamp, fxRamp;
};
} // namespace kobu::ui
