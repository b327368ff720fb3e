// The strip row as a drop target and a drag source: samples, favourites and
// another strip's player card dropped onto it, the hint it shows meanwhile,
// and its own player card dragged off by the number badge.

#include "StripComponent.h"

#include "browser/SamplesPanel.h"
#include "common/DragPayloads.h"
#include "common/TrackFunctions.h"
#include "look/GrabCursor.h"

namespace kobu::ui
{
namespace
{
// The audio files among dragged paths: names any readable format takes.
juce::StringArray audioFilesAmong (const juce::StringArray& paths)
{
    juce::StringArray audio;
    for (const auto& path : paths)
        if (path.isNotEmpty () && juce::File::isAbsolutePath (path))
        {
            // File expects an absolute path, so empty and relative strings are filtered out before
            // one is built.
            const juce::File file (path);
            // hasFileExtension accepts a semicolon-separated list, so removing the stars is
            // enough: a wildcard such as "*.wav;*.aif" becomes ".wav;.aif". A folder whose name
            // ends in such an extension is still refused.
            if (!file.isDirectory () && file.hasFileExtension (audioFileWildcard ().replace ("*", "")))
                audio.add (path);
        }
    return audio;
}
} // namespace

// itemDragMove calls this for every pointer move, so an unchanged hint returns before it costs a
// repaint.
void StripComponent::setDropHint (bool on, const juce::String& title, const juce::String& detail)
{
    if (on == dropHover && title == dropTitle && detail == dropDetail)
        return;
    dropHover = on;
    dropTitle = title;
    dropDetail = detail;
    repaint ();
}

juce::String StripComponent::dropDetailText () const
{
    const juce::String what = juce::String::fromUTF8 ("sound, knobs, FX, notes");
    const int m = state != nullptr ? (int)state->mode.load () : ModeLoop;
    // Without a sample, and outside synth and kit mode, there is no sound to name as replaced. A
    // row with no state counts as ModeLoop here.
    if (sample == nullptr && m != ModeSynth && m != ModeKit)
        return what;
    // The header may hold a title and a subtitle split by a newline; only the title is named, so
    // "Bass\nTake 2" reads "replaces Bass".
    return "replaces " + header.upToFirstOccurrenceOf ("\n", false, false) + juce::String::fromUTF8 (" \xc2\xb7 ") + what;
}

// Takes row coordinates and returns the index of the pad under them, or -1 when the kit is hidden
// or the point is on no pad.
int StripComponent::kitPadAt (int x, int y) const
{
    if (!kit.isVisible () || !kit.getBounds ().contains (x, y))
        return -1;
    const juce::Point<int> at (x - kit.getX (), y - kit.getY ());
    const int pad = kit.padAt (at.x, at.y);
    // The pad index from padAt counts only if that pad's own rectangle contains the point, so a
    // drop between pads goes to the row instead.
    return pad >= 0 && kit.currentLayout ().pads[(size_t)pad].contains (at) ? pad : -1;
}

void StripComponent::clearPadHighlights ()
{
    if (kit.droppingOn () >= 0)
        kit.setDropTarget (-1, {});
}

bool StripComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    return !audioFilesAmong (files).isEmpty ();
}

void StripComponent::fileDragEnter (const juce::StringArray& files, int x, int y)
{
    fileDragMove (files, x, y);
}

// Marks either a pad or the row, not both: over a pad the hover callback gets an empty list,
// elsewhere it gets the audio files. Samples dragged from the panel come through here too.
void StripComponent::fileDragMove (const juce::StringArray& files, int x, int y)
{
    const auto audio = audioFilesAmong (files);
    const int pad = audio.isEmpty () ? -1 : kitPadAt (x, y);
    if (pad >= 0)
        kit.setDropTarget (pad, juce::File (audio[0]).getFileNameWithoutExtension ());
    else
        clearPadHighlights ();
    if (onFilesHover)
        onFilesHover (rowIndex, pad >= 0 ? juce::StringArray () : audio);
}

void StripComponent::fileDragExit (const juce::StringArray&)
{
    clearPadHighlights ();
    if (onFilesHover)
        onFilesHover (rowIndex, {});
}

// Clears the highlight and the hover before anything can return, so a drop with no audio leaves no
// mark behind. A pad takes just the first file, and a drop on a pad does not fall through to the
// row's callbacks. The single-file callback is used only when onFilesDropped is not set.
void StripComponent::filesDropped (const juce::StringArray& files, int x, int y)
{
    const int pad = kitPadAt (x, y);
    clearPadHighlights ();
    if (onFilesHover)
        onFilesHover (rowIndex, {});
    const auto audio = audioFilesAmong (files);
    if (audio.isEmpty ())
        return;
    if (pad >= 0)
    {
        if (onKitPadDrop)
            onKitPadDrop (rowIndex, pad, juce::File (audio[0]));
    }
    else if (onFilesDropped)
        onFilesDropped (rowIndex, audio);
    else if (onFileDropped)
        onFileDropped (rowIndex, juce::File (audio[0]));
}

// Drags from inside the program: another strip's player card, a saved
// favourite or samples from the samples panel.
bool StripComponent::isInterestedInDragSource (const SourceDetails& details)
{
    // A negative number means the payload is not a player card. A card is refused by a row without
    // state and by the row of the same player, which would copy onto itself.
    const int dragged = DragPayloads::draggedPlayer (details.description);
    if (dragged >= 0)
        return state != nullptr && dragged != player;
    return SamplesPanel::draggedFavorite (details).isNotEmpty ()
        || !SamplesPanel::draggedSamples (details).isEmpty ();
}

void StripComponent::itemDragEnter (const SourceDetails& details) { itemDragMove (details); }

// Tests the payload in the order player, favourite, samples; itemDragExit and itemDropped use the
// same order, so each clears the kind of mark set here. Player numbers count from 0, so player 2
// shows as "COPY PLAYER 3 HERE".
void StripComponent::itemDragMove (const SourceDetails& details)
{
    const int dragged = DragPayloads::draggedPlayer (details.description);
    if (dragged >= 0)
        setDropHint (true, "COPY PLAYER " + juce::String (dragged + 1) + " HERE", dropDetailText ());
    else if (SamplesPanel::draggedFavorite (details).isNotEmpty ())
        setDropHint (true, "LOAD FAVORITE HERE", dropDetailText ());
    else
        fileDragMove (
            SamplesPanel::draggedSamples (details), details.localPosition.x, details.localPosition.y);
}

void StripComponent::itemDragExit (const SourceDetails& details)
{
    if (DragPayloads::draggedPlayer (details.description) >= 0
        || SamplesPanel::draggedFavorite (details).isNotEmpty ())
        setDropHint (false, {}, {});
    else
        fileDragExit (SamplesPanel::draggedSamples (details));
}

void StripComponent::itemDropped (const SourceDetails& details)
{
    // JUCE may not call itemDragExit after a drop, so each branch removes its own mark;
    // filesDropped does so for samples.
    const int dragged = DragPayloads::draggedPlayer (details.description);
    const auto favorite = SamplesPanel::draggedFavorite (details);
    if (dragged >= 0)
    {
        setDropHint (false, {}, {});
        if (onCopyPlayer)
            onCopyPlayer (rowIndex, dragged);
    }
    else if (favorite.isNotEmpty ())
    {
        setDropHint (false, {}, {});
        if (onApplyFavorite)
            onApplyFavorite (rowIndex, favorite);
    }
    else
        filesDropped (
            SamplesPanel::draggedSamples (details), details.localPosition.x, details.localPosition.y);
}

// A press on the number badge of a bound row arms a drag of its player's
// card, which starts once the pointer has moved more than 5 pixels.
void StripComponent::mouseDown (const juce::MouseEvent& e)
{
    // The position is in the row's coordinates; the badge cell converts its events before it
    // forwards them.
    dragArmed = state != nullptr && dragHandle.contains (e.getMouseDownPosition ());
    dragStarted = false;
}

void StripComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (!dragArmed || dragStarted || juce::roundToInt (e.getDistanceFromDragStart ()) <= 5)
        return;
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    // dragStarted is still false here, so a later move of the same press tries again.
    if (container == nullptr)
        return;
    // Stays set until the next press, so one press starts at most one drag.
    dragStarted = true;
    const auto hue = stripColour ();
    const auto scale = theme::pictureScale (*this);
    // The card is 74 logical pixels square but is drawn at the display's scale to stay sharp: at
    // scale 2 the image is 148 by 148, and ScaledImage shows it at 74 again.
    juce::Image card (juce::Image::ARGB, juce::roundToInt (74.0f * scale), juce::roundToInt (74.0f * scale), true);
    {
        // The block ends the Graphics object before the image is handed to the drag.
        juce::Graphics g (card);
        g.addTransform (juce::AffineTransform::scale (scale));
        const auto tile = juce::Rectangle<float> (0.0f, 0.0f, 74.0f, 74.0f).reduced (1.0f);
        g.setColour (hue);
        g.fillRoundedRectangle (tile, 6.0f);
        g.setColour (theme::surface);
        g.setFont (theme::font (18.0f, juce::Font::bold));
        g.drawText (juce::String (player + 1), tile, juce::Justification::centred, false);
    }
    // Puts the card's top left corner 18 pixels up and left of the pointer, which therefore holds
    // the card near that corner.
    const juce::Point<int> offset (-18, -18);
    container->startDragging (DragPayloads::makePlayerPayload (player, hue), this, juce::ScaledImage (card, scale),
        false, &offset, &e.source);
}

void StripComponent::mouseMove (const juce::MouseEvent& e)
{
    // The handle is only a part of the row, so the cursor is chosen again on each move.
    setMouseCursor (dragHandle.contains (e.getPosition ()) ? grabCursor()
                                                           : juce::MouseCursor::NormalCursor);
}

void StripComponent::mouseExit (const juce::MouseEvent&) { setMouseCursor (juce::MouseCursor::NormalCursor); }
} // namespace kobu::ui
