// The samples panel's list rows (made, clicked, selected, auditioned and
// dragged out), its status line and the summaries its log lines carry.

#include "SamplesPanelParts.h"

#include "browser/SampleRows.h"
#include "look/Glyphs.h"
#include "look/Theme.h"

#include <algorithm>

namespace kobu::ui
{
using namespace samplespanel;

// ---- list rows -----------------------------------------------------------------------------------

int SamplesPanel::getNumRows () { return (int)rows.size (); }

// Fills the component for one visible row. The list box recycles components, so everything a row
// shows or does is set anew on each call. The row number leads through rows to an entry index, and
// entries, matches and facts all share that index.
juce::Component* SamplesPanel::refreshComponentForRow (int n, bool, juce::Component* existing)
{
    auto* row = dynamic_cast<SampleRow*> (existing);
    if (row == nullptr)
    {
        // The list box hands over its old component, so one of another type must be deleted here.
        // Deleting null does nothing.
        delete existing;
        row = new SampleRow ();
    }
    if (n >= 0 && n < (int)rows.size ())
    {
        const int e = rows[(size_t)n];
        const auto& E = entries[(size_t)e];
        const auto& M = matches[(size_t)e];
        SampleRow::Data d;
        d.name = E.name;
        d.bpmText = E.bpmText;
        d.keyText = E.keyText;
        d.shelf = E.shelf;
        d.showScore = true;
        d.score = M.score;
        d.showHeart = true;
        d.hearted = hearted.count (E.path) != 0;
        d.tooltip = utf8 (M.text);
        if (const auto move = camelotMove (facts[(size_t)e], now); !move.empty ())
            d.tooltip << dotSeparator () << utf8 (move);
        row->setData (d);
        row->setSelected (selectedRows.count (n) != 0);
        row->setPlaying (E.path == playingPath);
        // The callbacks hold the row number and look the entry up when they run, and the modifier
        // keys are read at that moment too, not when the row was filled.
        row->onPlay
            = [this, n] { auditionRow (n, juce::ModifierKeys::getCurrentModifiersRealtime ().isAltDown ()); };
        row->onClick = [this, n] { clickRow (n, juce::ModifierKeys::getCurrentModifiersRealtime ()); };
        row->onDrag = [this, n] (const juce::MouseEvent&) { startSamplesDrag (n); };
        // The heart holds a copy of the path instead of the row number, so it stays with its
        // sample if the rows are reordered.
        row->onHeart = [this, path = E.path] { toggleHeart (path); };
    }
    else
    {
        // The list may ask for rows past the end. A recycled component is blanked and loses its
        // callbacks, or it would still act for the row it showed before.
        row->setData ({});
        row->setSelected (false);
        row->setPlaying (false);
        row->onPlay = row->onClick = row->onHeart = nullptr;
        row->onDrag = nullptr;
    }
    return row;
}

// Ctrl is tested before Shift, so with both held the click toggles a single row. A Shift click
// with no anchor yet counts as a plain click.
void SamplesPanel::clickRow (int row, juce::ModifierKeys mods)
{
    if (row < 0 || row >= (int)rows.size ())
        return;
    if (mods.isCtrlDown ())
    {
        // erase() reports how many rows it removed, so 0 means the row was not selected and must
        // be added. The anchor moves here even when the row was deselected.
        if (selectedRows.erase (row) == 0)
            selectedRows.insert (row);
        anchorRow = row;
    }
    else if (mods.isShiftDown () && anchorRow >= 0)
    {
        // The range is added to the selection and the anchor stays. After a click on row 2, a
        // Shift click on 5 selects 2 to 5, and another on 3 still leaves 2 to 5.
        for (int r = std::min (anchorRow, row); r <= std::max (anchorRow, row); ++r)
            selectedRows.insert (r);
    }
    else
    {
        selectedRows = { row };
        anchorRow = row;
    }
    // JUCE asserts when a component that is not showing asks for the keyboard focus.
    if (isShowing ())
        grabKeyboardFocus ();
    repaint ();
    // Only rows on screen have a component; the others give null here and read selectedRows when
    // refreshComponentForRow() fills them.
    for (int i = 0; i < (int)rows.size (); ++i)
        if (auto* r = dynamic_cast<SampleRow*> (sampleList.getComponentForRowNumber (i)))
            r->setSelected (selectedRows.count (i) != 0);
}

// Selects one row from code: unlike clickRow(), it scrolls the row into view and leaves the
// keyboard focus alone.
void SamplesPanel::selectRow (int row)
{
    if (row < 0 || row >= (int)rows.size ())
        return;
    selectedRows = { row };
    anchorRow = row;
    sampleList.scrollToEnsureRowIsOnscreen (row);
    for (int i = 0; i < (int)rows.size (); ++i)
        if (auto* r = dynamic_cast<SampleRow*> (sampleList.getComponentForRowNumber (i)))
            r->setSelected (i == row);
}

// Playing the row that already sounds stops it, so one button serves for both; alt matters only
// when a sample starts.
void SamplesPanel::auditionRow (int row, bool alt)
{
    if (row < 0 || row >= (int)rows.size ())
        return;
    const auto& e = entries[(size_t)rows[(size_t)row]];
    if (e.path == playingPath)
    {
        if (onStopAudition)
            onStopAudition ();
    }
    else if (onAudition)
        onAudition (e, alt);
}

void SamplesPanel::startSamplesDrag (int row)
{
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    if (container == nullptr || row < 0 || row >= (int)rows.size ())
        return;
    juce::StringArray paths;
    // Dragging a row outside the selection takes that row alone and leaves the selection as it is.
    // With rows 1 and 3 selected, dragging 3 takes both, dragging 2 only itself.
    if (selectedRows.count (row) == 0 || selectedRows.size () < 2)
        paths.add (entries[(size_t)rows[(size_t)row]].path);
    else
        for (int r : selectedRows)
            paths.add (entries[(size_t)rows[(size_t)r]].path);
    // A row scrolled out of view has no component, so the panel then serves as drag source and
    // picture.
    juce::Component* source = sampleList.getComponentForRowNumber (row);
    if (source == nullptr)
        source = this;
    const auto scale = theme::pictureScale (*source);
    // The snapshot is taken in scaled pixels and the same scale goes into the ScaledImage below.
    // At scale 2, a 400 x 24 row becomes an 800 x 48 picture that is still shown at 400 x 24.
    auto image = source->createComponentSnapshot (source->getLocalBounds (), true, scale);
    {
        juce::Graphics g (image);
        g.setColour (theme::blue);
        g.drawRect (image.getBounds (), 1);
    }
    image.multiplyAllAlphas (0.9f);
    container->startDragging (samplesDragText (paths), source, juce::ScaledImage (image, scale), false);
}

// ---- status and summaries ----------------------------------------------------------------------

void SamplesPanel::setStatus (const juce::String& text, float p, bool warn)
{
    // Compared before the old text is overwritten. The layout is redone only when the status line
    // appears or goes away, so progress updates cost just a repaint.
    const bool relayout = status.isEmpty () != text.isEmpty ();
    status = text;
    progress = p;
    warning = warn;
    if (relayout)
        resized ();
    repaint ();
}

// Builds one line such as "samples 420x760 | LIST | cards | NOW ...". The map tests search for
// parts of it, so its wording and order matter.
juce::String SamplesPanel::stateSummary () const
{
    juce::String s;
    s << "samples " << getWidth () << "x" << getHeight () << " | " << (mapView ? "MAP" : "LIST") << " | "
      << (listMode () ? "list" : "cards") << " | NOW " << juce::String (now.bpm, 1) << " "
      << nowKeyName (now.rootPc, now.mode);
    if (now.keyFromTrack || now.trackStrip >= 0)
        s << " from TRACK " << (now.trackStrip + 1);
    else
        s << " from the bar";
    if (now.keyPending)
        s << " (key being read)";
    // The clamps keep a value outside the range from reading past the word tables; the stored
    // filter is not changed.
    s << " | " << kKindWords[std::clamp (quick.kind, 0, 3)] << " "
      << kModeWords[std::clamp (quick.mode, 0, 2)] << " bpm+-" << quick.bpmTolerance;
    if (quick.inKey)
        s << " in-key";
    juce::StringArray roles;
    for (int r = 0; r < 6; ++r)
        if (quick.roles[(size_t)r])
            roles.add (kRoleNames[r]);
    if (!roles.isEmpty ())
        s << " " << roles.joinIntoString ("+");
    // The name of the A to Z sort holds a dash in UTF-8 bytes, so it has to be decoded.
    s << " | sort " << juce::String::fromUTF8 (kSortNames[std::clamp (sortMode, 0, 4)]);
    if (!sortNatural)
        s << " flipped";
    s << " | folder " << (folder.isEmpty () ? juce::String ("(all)") : fileNameOf (folder));
    s << " | " << shownCount << " of " << (int)entries.size () << " rows | " << (int)hearted.size ()
      << " hearted | ranked in " << juce::String (rankMillis, 2) << " ms";
    return s;
}

// Each role's line begins with a line break, so the whole text can follow another log line.
juce::String SamplesPanel::cardsSummary () const
{
    juce::String s;
    for (int r = 0; r < 6; ++r)
    {
        s << "\n  " << kRoleNames[r] << " ";
        // A negative index means the role has no suggestion; it must be caught before it is used
        // on entries and matches.
        const int e = currentSuggestion (r);
        if (e < 0)
        {
            s << "(none)";
            continue;
        }
        const auto& E = entries[(size_t)e];
        const auto& M = matches[(size_t)e];
        // shown counts from 0, so the first of three candidates reads 1/3. A negative score is
        // written as a dash.
        s << (cards[(size_t)r].shown + 1) << "/" << (int)cards[(size_t)r].candidates.size () << " " << E.name
          << " | " << E.bpmText << " " << E.keyText << " | "
          << (M.score < 0 ? juce::String ("-") : juce::String (M.score)) << " move " << facts[(size_t)e].move
          << " | " << utf8 (M.text);
        if (cards[(size_t)r].locked)
            s << " | LOCKED";
        if (hearted.count (E.path) != 0)
            s << " | hearted";
    }
    return s;
}
} // namespace kobu::ui
