#pragma once

#include "look/DelayedCalls.h"
#include "look/Pill.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kobu::ui
{
/** A player's name label: a short form of the name (a file name as a rule),
    messages flashed in its place for a while, and the whole name offered
    for copying in a small box that a click opens. A missing name is shown
    whole, in red, and cannot be copied. Message thread. */
class CopyableName : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** The copy box: the name in a read-only line, selected, and a COPY
        pill that puts it on the system clipboard. */
    class Popup : public juce::Component
    {
    public:
        Popup (const juce::String& text, juce::Colour colour);
        ~Popup() override;

        juce::TextEditor editor;
        Pill copyPill;

        void copy();
        void resized() override;
        void paint (juce::Graphics& g) override;
        void visibilityChanged() override;
        void parentHierarchyChanged() override;

    private:
        void takeInput();
    };

    CopyableName();
    ~CopyableName() override;

    juce::String name;
    juce::Colour colour;
    bool missing = false;
    bool pillLook = false;
    juce::Component::SafePointer<juce::CallOutBox> popupBox;
    bool pressed = false, popupWasOpen = false;
    juce::String flashText;
    int flashCount = 0;
    /** The flashes' ends still to come, cancelled with the name. */
    DelayedCalls flashEnds;

    using juce::Component::setName;
    /** A new name, or the same name after a flash: the flash ends, the
        tooltip and the cursor follow whether the name can be copied. */
    void setName (const juce::String& newName, bool isMissing);
    /** Shows the message in place of the name for 1800 ms, unless the name
        changes or another flash starts meanwhile. */
    void flash (const juce::String& message);
    /** What the flash started as number count does when its time is up:
        clears the flash only when no newer one started. */
    void flashEnded (int count);
    juce::String shownText() const;
    /** The name cut before its last dot, at most ten characters and "…";
        "—" for none; a missing name whole. */
    juce::String displayName() const;
    /** The shown text's width in the 9-pixel mono font plus 8, at most the
        label's width. */
    int textWidth() const;
    bool canCopy() const noexcept { return !missing && name.isNotEmpty(); }
    /** Opens the copy box pointing at the label (a copyable name only). */
    void openPopup();

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE (CopyableName)
};
} // namespace kobu::ui
