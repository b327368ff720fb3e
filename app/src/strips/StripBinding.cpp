// What the main component feeds a bound strip row besides its player: the
// part for the roll, track mode and the EDIT button's look, the MASTER flag,
// the take lamp and source, where the row's named elements lie for the
// first-run guide, and the mouse gestures the developer hooks replay on it.

#include "StripComponent.h"

#include "common/SyntheticMouse.h"

namespace kobu::ui
{
juce::int64 StripComponent::nowMs () const
{
    return clock ? clock () : (juce::int64)juce::Time::getMillisecondCounter ();
}

void StripComponent::setNotes (std::vector<Note> notes)
{
    if (roll == nullptr)
        return;
    roll->setNotes (std::move (notes));
    syncRollFaders ();
}

void StripComponent::setTrackMode (bool on, double bpm)
{
    const bool was = controls->trackMode;
    controls->setTrackMode (on, on ? bpm : 0.0);
    if (on == was)
        return;
    if (!on)
        trackFace->setGridEdit (false);
    refreshHeader ();
    refreshGridButton ();
    resized ();
    repaint ();
}

void StripComponent::setMaster (bool isMaster) { controls->setMaster (isMaster); }

void StripComponent::setTakeSource (bool midi) { controls->setTakeSource (midi); }

void StripComponent::setRecordLamp (bool armed, bool recording, int countIn)
{
    takeState = recording ? 2 : armed ? 1 : 0;
    controls->recordButton->setTakeState (armed, recording, countIn);
}

juce::Rectangle<int> StripComponent::playButtonScreenArea () const
{
    if (!playButton->isShowing ())
        return {};
    return playButton->getScreenBounds ();
}

juce::Rectangle<int> StripComponent::locate (const juce::String& what) const
{
    // A child's area in the row's coordinates, empty while it is hidden.
    auto shown = [this] (const juce::Component* c) -> juce::Rectangle<int>
    {
        if (c == nullptr || !c->isVisible ())
            return {};
        return getLocalArea (c->getParentComponent (), c->getBounds ());
    };
    if (what == "PITCH")
        return shown (controls->pitchField.get ());
    if (what == "play")
        return shown (playButton.get ());
    if (what == "view")
        return shown (viewSwitch.get ());
    if (what == "gear")
        return shown (gearButton.get ());
    if (what == "wave" || what == "roll")
    {
        auto area = shown (viewSwitch.get ());
        if (area.isEmpty () || viewSwitch->singleButton)
            return area;
        const int split = (viewSwitch->getWidth () - 1) / 2; // where the switch parts its halves
        return what == "wave" ? area.withWidth (split) : area.withTrimmedLeft (split);
    }
    if (what == "body.left" || what == "body.roll")
    {
        if (!rollFits)
            return {};
        const auto centre = (what == "body.left" ? engineArea : rollArea).getCentre ();
        return { centre.x, centre.y, 1, 1 };
    }
    if (what.startsWith ("S") || what.startsWith ("E"))
    {
        const auto rest = what.substring (1);
        const bool plain = rest.isEmpty ();
        const bool shifted = (rest.startsWith ("+") || rest.startsWith ("-")) && rest.length () > 1
            && rest.substring (1).containsOnly ("0123456789");
        if (plain || shifted)
        {
            if (waveform == nullptr || !waveform->isVisible () || state == nullptr || sample == nullptr)
                return {};
            const bool end = what.startsWith ("E");
            const auto r
                = state->playRegion (sample->frames, sample->sampleRate, state->loopLengthBarsX100.load ());
            const bool loop = r.loopStart >= 0 && r.loopStart < r.loopEnd;
            const double frame = end ? (loop ? r.loopEnd : r.end) : (loop ? r.loopStart : r.start);
            const int shift
                = plain ? 0 : rest.substring (1).getIntValue () * (rest.startsWith ("-") ? -1 : 1);
            const auto box = waveform->getBounds ();
            const int x = juce::jlimit (
                box.getX (), box.getRight () - 1, box.getX () + waveform->xOfFrame (frame) + shift);
            return { x, box.getY () + box.getHeight () / 2, 1, 1 };
        }
    }
    if (what.startsWith ("pad"))
    {
        const auto rest = what.substring (3);
        const auto number = rest.upToFirstOccurrenceOf (".", false, false);
        const int pad
            = number.containsOnly ("0123456789") && number.isNotEmpty () ? number.getIntValue () : 0;
        if (pad < 1 || pad > 8 || !kit.isVisible ())
            return {};
        const auto& tile = kit.tile (pad - 1);
        if (!rest.containsChar ('.'))
            return shown (&tile);
        const auto part = rest.fromFirstOccurrenceOf (".", false, false);
        const juce::Component* parts[]
            = { &tile.muteButton, &tile.playButton, &tile.driveKnob, &tile.sourceButton, &tile.duckButton };
        const char* names[] = { "M", "PLAY", "DRV", "SC", "DUCK" };
        for (int i = 0; i < 5; ++i)
            if (part == names[i])
                return tile.isVisible () ? shown (parts[i]) : juce::Rectangle<int> ();
        return {};
    }
    // Any other item of the header row: its cell.
    const int item = headerNames.indexOf (what);
    if (item >= 0)
    {
        const auto cell = headerRow.cell (item);
        return cell;
    }
    return {};
}
} // namespace kobu::ui

// ---- replayed gestures ------------------------------------------------------------

namespace kobu::ui
{
namespace
{
bool canTake (const juce::Component* c, bool needsHeight)
{
    return c != nullptr && c->isVisible () && c->getWidth () > 0 && (!needsHeight || c->getHeight () > 0);
}

juce::Point<float> at (const juce::Component& c, float fx, float fy)
{
    return { (float)c.getWidth () * fx, (float)c.getHeight () * fy };
}
} // namespace

bool StripComponent::replayClick (Gesturing piece, float fx, float fy, int clicks)
{
    juce::Component* target = piece == Gesturing::waveform ? (juce::Component*)waveform.get () : roll.get ();
    if (!canTake (target, piece == Gesturing::roll))
        return false;
    hooks::clickAt (*target, at (*target, fx, fy), std::max (1, clicks));
    return true;
}

bool StripComponent::replayDrag (Gesturing piece, juce::Point<float> from, juce::Point<float> to, int firstClicks)
{
    juce::Component* target = piece == Gesturing::waveform ? (juce::Component*)waveform.get () : roll.get ();
    if (!canTake (target, piece == Gesturing::roll))
        return false;
    hooks::dragBetween (*target, at (*target, from.x, from.y), at (*target, to.x, to.y), firstClicks);
    return true;
}

bool StripComponent::pressRailFader (int index, float fraction)
{
    if (index < 0 || index > 7)
        return false;
    auto& fader = railFader (index);
    if (!canTake (&fader, false))
        return false;
    hooks::tapAt (fader, at (fader, fraction, 0.5f));
    return true;
}

bool StripComponent::replayPitchDrag (float pixels)
{
    auto* field = controls->pitchField.get ();
    if (!canTake (field, false))
        return false;
    const float y = (float)field->getHeight () * 0.5f;
    hooks::dragBetween (*field, { 2.0f, y }, { 2.0f + pixels, y }, 0);
    return true;
}
} // namespace kobu::ui
