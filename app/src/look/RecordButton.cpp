#include "RecordButton.h"

#include "look/Theme.h"

namespace kobu::ui
{
RecordButton::RecordButton() { setMouseCursor (juce::MouseCursor::PointingHandCursor); }

void RecordButton::setTakeState (bool isWaitingNow, bool isRecordingNow, int count)
{
    if (isWaitingNow == waiting && isRecordingNow == recording && count == countIn)
        return;
    waiting = isWaitingNow;
    recording = isRecordingNow;
    countIn = count;
    ++repaints;
    repaint();
}

void RecordButton::paint (juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat();
    const float d = std::min (r.getWidth(), r.getHeight()) - 2.0f;
    const auto dot = juce::Rectangle<float> (d, d).withCentre (r.getCentre());
    g.setColour (recording ? theme::red : waiting ? theme::amber : theme::line);
    g.fillEllipse (dot);
    if (waiting && countIn > 0)
    {
        g.setColour (theme::backdrop);
        theme::layoutText (theme::mono (d * 0.7f), juce::String (countIn), dot.toNearestInt(),
                           juce::Justification::centred)
            .draw (g);
    }
}

void RecordButton::mouseUp (const juce::MouseEvent& e)
{
    if (onClick && getLocalBounds().contains (e.getPosition()))
        onClick();
}
} // namespace kobu::ui
