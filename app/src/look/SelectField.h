#pragma once

#include "look/DelayedCalls.h"
#include "look/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kobu::ui
{
/** The drop-down choice of keys, scales, modes, inputs and effect types. A
    click opens the items as an asynchronous pop-up list with the current
    item ticked; a scrubbable field also steps by vertical drags (9 px per
    item, up to later items) and the wheel; a double-click can jump to a
    fixed item. Looks: a plain box, a captioned box (caption above the value)
    and a filled chip with a menu chevron (a caption set but empty). Message
    thread only.

        SelectField scale (theme::blue);
        scale.setItems ({ "MAJOR", "MINOR" });
        scale.onChange = [this] (int i) { project.setScale (i); };
*/
class SelectField : public juce::Component, public juce::SettableTooltipClient
{
public:
    static constexpr float kCaptionFontHeight = 8.0f;

    explicit SelectField (juce::Colour colour);
    ~SelectField() override;

    std::function<void (int)> onChange;
    /** Value text size in the plain look; 0 = 10, or 9 in the overlay look. */
    float fontSize = 0.0f;
    /** The chip look's bold UI font height, which fitWidth measures in. */
    float chipFontHeight = 12.0f;
    /** The caption look's caption height; above 8 the caption and the value
        (at fontSize, else this height) share the field's height in halves.
        Fields read at the type floor set theme::kFloorFontHeight. */
    float captionFontHeight = kCaptionFontHeight;
    bool hasCaption = false;
    juce::String caption;
    juce::StringArray items;
    /** When not empty, shown instead of the selected item. */
    juce::String shownText;
    juce::Colour colour;
    /** The pop-up list's look, recoloured with the palette. */
    theme::Look look;
    /** May lie outside the list (−1: nothing chosen). */
    int selectedIndex = 0;
    bool listOpen = false;
    /** Translucent look for fields drawn over other content. */
    bool overlay = false;
    bool scrubbable = false;
    /** Lowest index drag and wheel reach; negative = 0. */
    int minIndex = 0;
    /** Highest index drag and wheel reach; negative = the last item. */
    int maxIndex = -1;
    int dragStartIndex = 0;
    float wheelRemainder = 0.0f;
    /** Item a double-click chooses; negative = none. */
    int doubleClickIndex = -1;
    int clickToken = 0;
    bool armed = false;
    bool openAtPress = false;

    void setItems (const juce::StringArray& newItems);
    /** Mirrors a selection: no notification. */
    void setSelectedIndex (int index);
    /** Selects and notifies when the index differs from the selection. */
    void choose (int index);
    void setShownText (const juce::String& text);
    void setFontHeight (float height);
    /** An empty caption selects the chip look. */
    void setCaption (const juce::String& text);
    void openList();
    /** shownText, else the selected item, else "—". */
    juce::String currentText() const;
    /** The highest index drag and wheel reach. */
    int upperIndex() const;
    /** The width the field needs for its widest item: the item in the bold
        UI font of chipFontHeight, rounded up, plus 28 (28 without items). */
    int fitWidth() const;
    /** The lowest index drag and wheel reach. */
    int lowerIndex() const;

    /** The list as it opens: every item, the selected one ticked; result
        ids are the indices + 1. */
    juce::PopupMenu buildList();
    /** The list closed with a result id (0: dismissed). A chosen item is
        notified even when it was already selected. */
    void listClosed (int result);

    /** Draws the field as it looks with the pointer over it or not. */
    void paintField (juce::Graphics& g, bool hovering);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;

private:
    int clampToReach (int index) const;

    /** The click's wait for a second click; cancelled with the field. */
    DelayedCalls delays;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SelectField)
    JUCE_DECLARE_NON_COPYABLE (SelectField)
};
} // namespace kobu::ui
