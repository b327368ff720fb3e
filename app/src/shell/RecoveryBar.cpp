/*
 * Shows a one-line message with two buttons at its right and reports the pressed one through
 * onAnswer, true for restore and false for fresh. The Offer fixed at construction picks the
 * message and both captions; resized() leaves in text the area that paint() draws into.
 */
#include "RecoveryBar.h"

#include "look/Theme.h"

namespace kobu::ui
{
namespace
{
constexpr int kInset = 12;
constexpr int kFreshWidth = 96;
constexpr int kRestoreWidth = 84;
constexpr int kButtonHeight = 22;
constexpr int kButtonGap = 6;
constexpr float kTextHeight = 11.0f;
} // namespace

RecoveryBar::RecoveryBar (bool endedBySystem) : RecoveryBar (endedBySystem ? Offer::ended : Offer::crashed) {}

RecoveryBar::RecoveryBar (Offer o)
    : offer (o)
    , restore (o == Offer::keptTakes ? "OPEN FOLDER" : "RESTORE", theme::mint)
    , fresh (o == Offer::keptTakes ? "DISMISS" : "START FRESH", theme::text)
{
    restore.setActive (true);
    fresh.setFilled (true);
    // onAnswer is read at the click, so it can be set after construction; while empty, a click
    // does nothing.
    restore.onClick = [this] {
        if (onAnswer)
            onAnswer (true);
    };
    fresh.onClick = [this] {
        if (onAnswer)
            onAnswer (false);
    };
    addAndMakeVisible (restore);
    addAndMakeVisible (fresh);
}

RecoveryBar::~RecoveryBar() = default;

const char* RecoveryBar::message() const noexcept
{
    switch (offer)
    {
        case Offer::ended: return kEndedMessage;
        case Offer::keptTakes: return kKeptTakesMessage;
        case Offer::crashed: break;
    }
    return kMessage;
}

void RecoveryBar::resized()
{
    auto r = getLocalBounds().withTrimmedLeft (kInset).withTrimmedRight (kInset);
    const auto place = [] (juce::Rectangle<int> slot, int width) {
        return slot.withSizeKeepingCentre (std::min (width, slot.getWidth()), std::min (kButtonHeight, slot.getHeight()));
    };
    // Slots are cut from the right, so a narrow bar squeezes the text first and fresh last. At
    // width 400, fresh spans 292 to 388, restore 202 to 286 and text 12 to 190.
    fresh.setBounds (place (r.removeFromRight (std::min (kFreshWidth, r.getWidth())), kFreshWidth));
    r.removeFromRight (std::min (kButtonGap, r.getWidth()));
    restore.setBounds (place (r.removeFromRight (std::min (kRestoreWidth, r.getWidth())), kRestoreWidth));
    r.removeFromRight (std::min (kInset, r.getWidth()));
    text = r;
}

void RecoveryBar::paint (juce::Graphics& g)
{
    g.fillAll (theme::panel);
    g.setColour (theme::amber);
    g.setFont (theme::mono (kTextHeight, juce::Font::bold));
    // Decoded as UTF-8 because a plain char pointer would be taken as ASCII; text too long ends in
    // an ellipsis.
    g.drawText (juce::String::fromUTF8 (message()), text, juce::Justification::centredLeft, true);
}
} // namespace kobu::ui
