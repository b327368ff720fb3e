/*
 * Shows a MIDI map and edits it in place: chips that arm learning or drop a mapping, a list of
 * what is mapped, and editors for the selected entry. Edits go straight into the map and are
 * saved, and refresh() brings the controls back in line with it, going through rebuildRows(),
 * showSelected() and resized(). The layout works out the height it needs and reports changes
 * through onHeightChanged, by which MappingScroller sizes the page in its viewport. A timer
 * refreshes the page when the map changes elsewhere. The selection is an index into map.bindings,
 * so hasSelection() must be asked before it is used.
 */
#include "MappingPage.h"

#include "look/Glyphs.h"
#include "look/Theme.h"
#include "midi/MapRegistry.h"

#include "kobu/ui/MidiMap.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
namespace
{
// Limits rows and columns alike: the fields offer 1 to 8 and setPadGrid() clamps to the same
// range.
constexpr int kMaxPads = 8;
constexpr int kMargin = 16;
constexpr float kText = theme::kFloorFontHeight;
constexpr int kHeading = 18, kLine = 18;
constexpr int kChipHeight = 40;   // a chip's two lines at the floor
constexpr int kRowGap = 44;       // one row of chips and its gap
constexpr int kPadRowGap = 43;
// kSelectedSlot is kSelectedChip plus the 4 px gap after it. resized() divides the width by the
// slot but places the chip, so the two must change together.
constexpr int kChannelChip = 46, kSelectedChip = 150, kSelectedSlot = 154, kMoveChip = 130, kPadChip = 64;
constexpr int kCountWidth = 420;
constexpr int kButtonRow = 32, kPillHeight = 26, kFieldHeight = 32;
constexpr int kMidiMapWidth = 130, kClearWidth = 110, kPickupWidth = 90, kJumpWidth = 70;
constexpr int kGridLabelWidth = 110, kCountField = 60;
constexpr int kEditorHeight = 32;
// Alphas out of 255: 0x4c is 76, about 30 %, and 0x8c is 140, about 55 %.
constexpr juce::uint8 kSoftAlpha = 0x4c, kBoundOutlineAlpha = 0x8c;

// Item i reads i + 1, so callers add or take away 1 when they pass between a field's index and a
// count.
juce::StringArray padCounts ()
{
    juce::StringArray counts;
    for (int i = 1; i <= kMaxPads; ++i)
        counts.add (juce::String (i));
    return counts;
}

/** Cuts one row from the left: each piece takes what it asks for or what
    is left; a fixed-size piece in a narrower slot is centred on it. */
struct RowCut
{
    // What is still free of the row; take() and gap() shorten it from the left.
    juce::Rectangle<int> row;

    // With 50 px left, take (80) gives 50 and the next call an empty rectangle, so pieces shrink
    // at the right edge and do not run past it.
    juce::Rectangle<int> take (int width)
    {
        return row.removeFromLeft (std::min (width, row.getWidth ()));
    }
    void gap (int g) { row.removeFromLeft (std::min (g, row.getWidth ())); }
    // Only the slot's centre is used, and the piece keeps its full width: 110 px in a slot of 60
    // stick out 25 on either side. The y is that of the piece's top edge, not an offset into the
    // row.
    juce::Rectangle<int> fixed (int width, int height, int y)
    {
        const auto slot = take (width);
        return juce::Rectangle<int> (width, height).withCentre ({ slot.getCentreX (), 0 }).withY (y);
    }
};

void heading (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> r, juce::Colour c)
{
    g.setColour (c);
    g.setFont (theme::mono (kText, juce::Font::bold));
    // The last argument lets JUCE end a text that is too long for its rectangle with an ellipsis.
    g.drawText (text, r, juce::Justification::centredLeft, true);
}

void line (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> r, juce::Colour c)
{
    g.setColour (c);
    g.setFont (theme::mono (kText));
    g.drawText (text, r, juce::Justification::centredLeft, true);
}

juce::String rangeText (const MidiMap::Binding& b)
{
    // The full range, not inverted, is the ordinary case and gives an empty text. The small
    // tolerance absorbs float rounding. A range of 0.2 to 0.75 with invert reads "20-75% INV", and
    // a full range inverted still reads "0-100% INV".
    if (b.min <= 0.001f && b.max >= 0.999f && ! b.invert)
        return {};
    return juce::String (juce::roundToInt (b.min * 100.0f)) + "-" + juce::String (juce::roundToInt (b.max * 100.0f))
           + "%" + (b.invert ? " INV" : "");
}

// Searching backwards from position 0 can match only at the start, so the rest of the string is
// not scanned.
bool startsWith (const std::string& s, const char* prefix) { return s.rfind (prefix, 0) == 0; }
// fromUTF8 is needed because String's plain const char* constructor expects ASCII.
const juce::String kDot = juce::String::fromUTF8 ("\xc2\xb7");
} // namespace

// ---- MapChip -------------------------------------------------------------------------------------

MapChip::MapChip (std::string targetId, juce::String chipLabel, juce::Colour chipColour)
    : id (std::move (targetId))
    , label (std::move (chipLabel))
    , colour (chipColour)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

// A refresh calls this for all the chips, so unchanged ones return early and are not repainted. An
// empty text means that the target has no mapping.
void MapChip::setState (const juce::String& newText, bool isLearning)
{
    if (newText == text && isLearning == learning)
        return;
    text = newText;
    learning = isLearning;
    repaint ();
}

void MapChip::mouseUp (const juce::MouseEvent& e)
{
    // JUCE sends the release to the component that was pressed, wherever the pointer is by then.
    // Letting go outside the chip therefore cancels the click.
    if (e.x < 0 || e.y < 0 || e.x >= getWidth () || e.y >= getHeight ())
        return;
    // The menu click or Alt asks for unmapping. Without an onUnmap handler it does nothing; it
    // does not fall through to onClick and start a learn.
    if (e.mods.isPopupMenu () || e.mods.isAltDown ())
    {
        if (onUnmap)
            onUnmap (id);
    }
    else if (onClick)
        onClick (id);
}

void MapChip::paint (juce::Graphics& g)
{
    const int w = getWidth (), h = getHeight ();
    // Leaves 4 px of the height out of the text: a chip 40 high has 36, so 18 for each line. With
    // an odd number the second line gets the spare pixel.
    const int half = std::max (h - 4, 0);
    const bool bound = text.isNotEmpty ();
    // Learning wins over the chip's own colour and, in what follows, over the bound look, so a
    // mapped target that is being learned again shows as learning.
    const auto accent = learning ? theme::blue : theme::adapt (colour);

    if (learning || bound)
        g.fillAll (accent.withAlpha (kSoftAlpha));
    else
        g.fillAll (isMouseOver () ? theme::panelHover : theme::panel);

    const float t = learning ? 2.0f : 1.0f;
    g.setColour (learning ? accent : bound ? accent.withAlpha (kBoundOutlineAlpha) : theme::line);
    // Grows the rectangle by half the line's thickness around the centres of the edge pixels. At 1
    // px it is exactly the chip's bounds; at 2 px it reaches half a pixel outside, where it is
    // clipped.
    g.drawRect (juce::Rectangle<float> (0.5f - t / 2.0f, 0.5f - t / 2.0f, (float) std::max (w - 1, 0) + t,
                                        (float) std::max (h - 1, 0) + t),
                t);

    const int textWidth = std::max (w - 12, 0);
    g.setFont (theme::mono (kText, juce::Font::bold));
    g.setColour (bound || learning ? theme::textBright : theme::text);
    g.drawText (label, juce::Rectangle<int> (6, 2, textWidth, half / 2), juce::Justification::centredLeft, true);

    const juce::Rectangle<int> second (6, 2 + half / 2, textWidth, half - half / 2);
    g.setFont (theme::mono (kText));
    if (learning)
    {
        g.setColour (theme::blue);
        g.drawText ("MOVE IT" + ellipsisMark (), second, juce::Justification::centredLeft, true);
    }
    else if (bound)
    {
        g.setColour (theme::text);
        g.drawText (text, second, juce::Justification::centredLeft, true);
    }
    else
    {
        g.setColour (theme::textDim);
        g.drawText (juce::String::fromUTF8 ("\xe2\x80\x94"), second, juce::Justification::centredLeft, true);
    }
}

// ---- MappingPage ---------------------------------------------------------------------------------

MappingPage::MappingPage (MapRegistry& r, MidiMap& m)
    : registry (r)
    , map (m)
{
    midiMapButton.captionLayout = true; // the framed look
    for (auto* pill : { &clearAll, &pickup, &jump, &invert, &unmapButton })
        pill->setFontHeight (kText);
    for (auto* field : { &rows, &columns, &encoding, &press })
        field->setFontHeight (kText);
    minField.fontSize = maxField.fontSize = kText;
    midiMapButton.onClick = [this]
    {
        if (onMidiMap)
            onMidiMap ();
    };
    addAndMakeVisible (midiMapButton);

    clearAll.onClick = [this]
    {
        map.clear ();
        map.save ();
        // With the bindings gone the old selection is out of range, so this refresh also drops it
        // and hides the editors.
        refresh ();
    };
    addAndMakeVisible (clearAll);
    // Both pills copy this lambda into their handlers, so it may go out of scope with the
    // constructor. It captures nothing but the page.
    const auto takeover = [this] (MidiMap::Takeover t)
    {
        map.takeover = t;
        map.save ();
        refresh ();
    };
    pickup.onClick = [takeover] { takeover (MidiMap::Takeover::pickup); };
    jump.onClick = [takeover] { takeover (MidiMap::Takeover::jump); };
    addAndMakeVisible (pickup);
    addAndMakeVisible (jump);

    for (auto* field : { &rows, &columns })
    {
        field->setItems (padCounts ());
        addAndMakeVisible (*field);
    }
    // The other dimension is read from the map at the moment of the change, so setting one field
    // leaves the other's latest value alone.
    rows.onChange = [this] (int i) { setPadGrid (i + 1, map.padCols); };
    columns.onChange = [this] (int i) { setPadGrid (map.padRows, i + 1); };

    for (int n = 1; n <= 8; ++n)
        addChip ("focus." + std::to_string (n), juce::String (n), theme::stripHues[(size_t) (n - 1)]);
    // The registry is read once here for these chips, so its "sel." targets have to be in place
    // before the page is built.
    for (const auto& target : registry.targets ())
        if (startsWith (target.id, "sel."))
            addChip (target.id, juce::String (target.label), theme::accent);
    const char* arrows[] = { "\xe2\x86\x91 UP", "\xe2\x86\x93 DOWN", "\xe2\x86\x90 LEFT", "\xe2\x86\x92 RIGHT" };
    // Runs parallel to the arrows above: the same index gives a chip its label and its target, so
    // reorder both or neither.
    const char* moves[] = { "g.up", "g.down", "g.left", "g.right" };
    for (int i = 0; i < 4; ++i)
        addChip (moves[i], juce::String::fromUTF8 (arrows[i]), theme::blue);
    addChip ("mod.shift", "SHIFT (MIDI)", theme::amber);
    buildPads ();

    for (auto* field : { &minField, &maxField })
    {
        // The fields work in percent while the map holds fractions: 75 in the field is stored as
        // 0.75.
        field->textFromValue = [] (float v) { return juce::String (juce::roundToInt (v)) + "%"; };
        // Added without being made visible; showSelected() shows the editors once there is a
        // selection.
        addChildComponent (*field);
    }
    minField.onChange = [this] (float v)
    {
        if (! hasSelection ())
            return;
        map.bindings[(size_t) selected].min = v * 0.01f;
        // The range is part of the row's text, so the list has to be built again.
        editedSelected (true);
    };
    maxField.onChange = [this] (float v)
    {
        if (! hasSelection ())
            return;
        map.bindings[(size_t) selected].max = v * 0.01f;
        editedSelected (true);
    };
    invert.onClick = [this]
    {
        if (! hasSelection ())
            return;
        auto& b = map.bindings[(size_t) selected];
        b.invert = ! b.invert;
        // Under pickup the control must meet the target again.
        b.caught = map.takeover == MidiMap::Takeover::jump;
        editedSelected (true);
    };
    addChildComponent (invert);
    encoding.setItems ({ "ABSOLUTE", "REL: SIGNED BIT", "REL: BIN OFFSET", "REL: 2's COMP" });
    encoding.onChange = [this] (int i)
    {
        if (! hasSelection ())
            return;
        auto& b = map.bindings[(size_t) selected];
        // The index is cast straight to the enum, and showSelected() casts back, so the items'
        // order must match MidiMap::Encoding. The clamp keeps the cast within its four values.
        b.encoding = (MidiMap::Encoding) std::clamp (i, 0, 3);
        // As with invert, the same control now gives other values, so under pickup it has to be
        // caught again; under jump it counts as caught at once.
        b.caught = map.takeover == MidiMap::Takeover::jump;
        editedSelected (true);
    };
    addChildComponent (encoding);
    press.setItems ({ "TOGGLE", "MOMENTARY" });
    press.onChange = [this] (int i)
    {
        if (! hasSelection ())
            return;
        map.bindings[(size_t) selected].press = i == 1 ? MidiMap::Press::momentary : MidiMap::Press::toggle;
        editedSelected (false);
    };
    addChildComponent (press);
    unmapButton.onClick = [this]
    {
        if (hasSelection ())
            map.removeAt (selected);
        map.save ();
        // After a removal the old index may stand for a different binding, so the selection is
        // cleared before the refresh reads it.
        selected = -1;
        refresh ();
    };
    addChildComponent (unmapButton);

    // Also fills seenCount and seenLearn, so the timer started next compares against the map's
    // present state.
    refresh ();
    startTimer (125);
}

MappingPage::~MappingPage () { stopTimer (); }

std::unique_ptr<MapChip> MappingPage::makeChip (const std::string& id, const juce::String& label,
                                                juce::Colour colour)
{
    auto chip = std::make_unique<MapChip> (id, label, colour);
    // The handlers capture the page, which owns the chips through its groups, so a chip does not
    // outlive what it calls. addAndMakeVisible() takes no ownership; the caller must keep the
    // returned pointer.
    chip->onClick = [this] (const std::string& target) { chipClicked (target); };
    chip->onUnmap = [this] (const std::string& target) { chipUnmapped (target); };
    addAndMakeVisible (*chip);
    return chip;
}

// The id's prefix picks the group, and the group picks the row in resized(), where chips stand in
// the order they were added. The returned reference survives growth of the vector, since the chip
// itself lives on the heap.
MapChip& MappingPage::addChip (const std::string& id, const juce::String& label, juce::Colour colour)
{
    auto& group = startsWith (id, "focus.") ? channelChips : startsWith (id, "sel.") ? selectedChips : otherChips;
    group.push_back (makeChip (id, label, colour));
    return *group.back ();
}

// Builds the pads row by row, the order by which resized() finds pad (r, c) at r * padCols + c.
// Ids count from 0 and labels from 1, so row 0, column 2 is "g.pad.0.2" labelled "1-3". New chips
// have neither bounds nor state, so a layout and a refresh must follow.
void MappingPage::buildPads ()
{
    padChips.clear ();
    for (int r = 0; r < map.padRows; ++r)
        for (int c = 0; c < map.padCols; ++c)
            padChips.push_back (makeChip ("g.pad." + std::to_string (r) + "." + std::to_string (c),
                                          juce::String (r + 1) + "-" + juce::String (c + 1), theme::mint));
}

void MappingPage::chipClicked (const std::string& id)
{
    // Only arms the learning: there is no new binding yet, so nothing is saved.
    map.startLearn (id);
    refresh ();
}

void MappingPage::chipUnmapped (const std::string& id)
{
    map.unmap (id);
    map.save ();
    refresh ();
}

void MappingPage::setPadGrid (int padRows, int padCols)
{
    // Clamped before the comparison, so a request for 9 rows on a grid that already has 8 changes
    // nothing and notifies nobody.
    padRows = std::clamp (padRows, 1, kMaxPads);
    padCols = std::clamp (padCols, 1, kMaxPads);
    if (padRows == map.padRows && padCols == map.padCols)
        return;
    // The map comes first because buildPads() and resized() read the grid from it. The owner is
    // told last, when the map is saved and the page is in its new shape.
    map.setPadGrid (padRows, padCols);
    map.save ();
    buildPads ();
    resized ();
    refresh ();
    if (onPadGridChanged)
        onPadGridChanged ();
}

// The bindings can shrink outside this page, so the index is checked against the present size and
// not just against -1.
bool MappingPage::hasSelection () const { return selected >= 0 && selected < (int) map.bindings.size (); }

// Pass true when the edit changes a text in the list. The rebuild also ends in showSelected(), so
// the editors read the stored values back.
void MappingPage::editedSelected (bool rebuild)
{
    map.save ();
    if (rebuild)
        rebuildRows ();
}

// An empty string stands for no learning, so a target left over in learnTarget is ignored once
// learning is off.
std::string MappingPage::currentLearn () const { return map.learning ? map.learnTarget : std::string (); }

juce::String MappingPage::countText () const
{
    const auto n = map.bindings.size ();
    juce::String text = n == 0   ? juce::String ("NOTHING MAPPED YET")
                        : n == 1 ? juce::String ("1 MAPPING")
                                 : juce::String ((int) n) + " MAPPINGS";
    if (countWarns ())
        text += "  " + kDot + "  NO CONTROLLER OPEN";
    return text;
}

bool MappingPage::countWarns () const { return map.deviceNames.empty (); }

bool MappingPage::showsGroup (size_t i) const
{
    // Compares with the row just above only: groups A, A, B are named at rows 0 and 2, and a group
    // that came back after another would be named again.
    return i < mappingRows.size () && (i == 0 || mappingRows[i].group != mappingRows[i - 1].group);
}

void MappingPage::refresh ()
{
    // The field's index is one below the count. The clamp keeps it on an existing item even if the
    // map holds a count outside 1 to 8.
    rows.setSelectedIndex (std::clamp ((int) map.padRows, 1, kMaxPads) - 1);
    columns.setSelectedIndex (std::clamp ((int) map.padCols, 1, kMaxPads) - 1);
    pickup.setActive (map.takeover == MidiMap::Takeover::pickup);
    jump.setActive (map.takeover == MidiMap::Takeover::jump);
    const auto learn = currentLearn ();
    // The description goes to the chip as its second line; the learn test needs the empty check so
    // that no target counts as learning while learning is off.
    for (auto* group : { &channelChips, &selectedChips, &otherChips, &padChips })
        for (auto& chip : *group)
            chip->setState (juce::String (map.describeTarget (chip->targetId ())),
                            ! learn.empty () && chip->targetId () == learn);
    rebuildRows ();
    // Remembers what was just shown. Without these two the timer would see a difference on each
    // tick and refresh without end.
    seenCount = map.bindings.size ();
    seenLearn = learn;
    repaint ();
}

void MappingPage::rebuildRows ()
{
    mappingRows.clear ();
    // The list follows the registry's order, not the order in which mappings were made. Each row
    // therefore carries its binding's index, and a binding whose target the registry does not list
    // gets no row.
    for (const auto& target : registry.targets ())
    {
        const int i = map.indexOf (target.id);
        if (i < 0)
            continue;
        const auto& b = map.bindings[(size_t) i];
        Row row;
        row.binding = i;
        row.group = juce::String (target.group);
        row.label = juce::String (target.label);
        row.description = juce::String (MidiMap::describe (b));
        row.range = rangeText (b);
        // Hints only on clear evidence: eight or more encoder-like hits and not a single absolute
        // one.
        row.encoderHint = b.absoluteHits == 0 && b.encoderHits >= 8;
        mappingRows.push_back (std::move (row));
    }
    if (! hasSelection ())
        selected = -1;
    showSelected ();
    // The list's height depends on the number of rows, so everything below it moves and the page
    // may report a new height.
    resized ();
    repaint ();
}

void MappingPage::showSelected ()
{
    const bool shown = hasSelection ();
    // The casts give the editors one common type, which the braced list needs.
    for (juce::Component* editor : { (juce::Component*) &minField, (juce::Component*) &maxField,
                                     (juce::Component*) &invert, (juce::Component*) &encoding,
                                     (juce::Component*) &press, (juce::Component*) &unmapButton })
        editor->setVisible (shown);
    if (! shown)
        return;
    const auto& b = map.bindings[(size_t) selected];
    minField.setValue (b.min * 100.0f, false);
    maxField.setValue (b.max * 100.0f, false);
    invert.setActive (b.invert);
    encoding.setSelectedIndex ((int) b.encoding);
    press.setSelectedIndex (b.press == MidiMap::Press::momentary ? 1 : 0);
    const bool note = b.type == MidiMap::Type::note;
    // Exactly one of the two is enabled: the press mode applies to notes, the encoding to the
    // other types.
    press.setEnabled (note);
    encoding.setEnabled (! note);
}

void MappingPage::layoutEditors ()
{
    // Before the first layout the row is empty, and the editors are left where they are.
    if (editorRow.getWidth () <= 0 || editorRow.getHeight () <= 0)
        return;
    // The pieces and gaps take 682 px in all. In a narrower row the later fields shrink, while the
    // two pills keep their width.
    RowCut cut { editorRow };
    const int y = editorRow.getY (), h = editorRow.getHeight ();
    const auto centred = [&] (int w) { return cut.fixed (w, kPillHeight, y + (h - kPillHeight) / 2); };
    minField.setBounds (cut.take (80));
    cut.gap (6);
    maxField.setBounds (cut.take (80));
    cut.gap (10);
    invert.setBounds (centred (90));
    cut.gap (10);
    encoding.setBounds (cut.take (180));
    cut.gap (6);
    press.setBounds (cut.take (130));
    cut.gap (10);
    unmapButton.setBounds (centred (80));
}

void MappingPage::mouseDown (const juce::MouseEvent& e)
{
    if (! list.contains (e.getPosition ()))
        return;
    // The same row height as in paint(). The list area is at least two rows tall, so a click below
    // the last mapping gives a number past the end and is ignored.
    const int row = (e.y - list.getY ()) / kRowHeight;
    if (row < 0 || row >= (int) mappingRows.size ())
        return;
    // Holds the index of the binding, not of the row, since the list is in another order than the
    // bindings.
    selected = mappingRows[(size_t) row].binding;
    showSelected ();
    layoutEditors ();
    repaint ();
}

void MappingPage::visibilityChanged ()
{
    // The map may have changed in the main window since the page last showed.
    if (isVisible ())
        refresh ();
}

// A learn that replaces a mapping leaves the count as it was, so the learn target is compared as
// well.
void MappingPage::timerCallback ()
{
    // A learn completed (or cancelled) in the main window.
    if (map.bindings.size () != seenCount || currentLearn () != seenLearn)
        refresh ();
}

// Lays the page out and measures it in one pass: y runs down through the pieces, and where it ends
// is the height needed. Only the width is read, so being given another height by the scroller does
// not change the result.
void MappingPage::resized ()
{
    const int a = std::max (getWidth () - 2 * kMargin, 0);
    const auto full = [a] (int y, int h) { return juce::Rectangle<int> (kMargin, y, a, h); };
    const int countWidth = std::min (a, kCountWidth);
    // Top to bottom, each piece under the one before.
    int y = 12;
    const auto next = [&y, &full] (int h, int gapAfter) {
        const auto r = full (y, h);
        y += h + gapAfter;
        return r;
    };

    title = { kMargin, y, a - countWidth, kHeading };
    // The count has first claim on the width and the title gets the rest; on a page with 420 px or
    // less between its margins the title has none.
    count = { kMargin + a - countWidth, y, countWidth, kHeading };
    y += kHeading + 6;
    {
        RowCut cut { next (kButtonRow, 6) };
        const int top = cut.row.getY () + (kButtonRow - kPillHeight) / 2;
        midiMapButton.setBounds (cut.take (kMidiMapWidth));
        cut.gap (8);
        clearAll.setBounds (cut.fixed (kClearWidth, kPillHeight, top));
        cut.gap (20);
        pickup.setBounds (cut.fixed (kPickupWidth, kPillHeight, top));
        cut.gap (4);
        jump.setBounds (cut.fixed (kJumpWidth, kPillHeight, top));
    }
    instruction = next (kLine, 10);
    separators[0] = next (1, 10);
    channelHeading = next (kHeading, 2);
    channelHint = next (kLine, 6);
    selectHeading = next (kHeading, 4);
    {
        RowCut cut { next (kChipHeight, kRowGap - kChipHeight) };
        for (auto& chip : channelChips)
        {
            chip->setBounds (cut.take (kChannelChip));
            cut.gap (4);
        }
    }
    // With 868 px there is room for 5 slots, and 12 chips then need (12 + 4) / 5 = 3 rows. The
    // minimum of 1 keeps a very narrow page from dividing by zero.
    const int perRow = std::max (1, a / kSelectedSlot);
    const int n = ((int) selectedChips.size () + perRow - 1) / perRow;
    for (int k = 0; k < n; ++k)
    {
        RowCut cut { next (kChipHeight, kRowGap - kChipHeight) };
        for (int i = k * perRow; i < std::min ((k + 1) * perRow, (int) selectedChips.size ()); ++i)
        {
            selectedChips[(size_t) i]->setBounds (cut.take (kSelectedChip));
            cut.gap (4);
        }
    }
    y += 4;
    separators[1] = next (1, 10);
    gridHeading = next (kHeading, 2);
    gridHint = next (kLine, 6);
    {
        RowCut cut { next (kFieldHeight, 6) };
        gridLabel = cut.take (kGridLabelWidth).withSizeKeepingCentre (kGridLabelWidth, kHeading);
        rows.setBounds (cut.take (kCountField));
        cut.gap (6);
        columns.setBounds (cut.take (kCountField));
    }
    {
        RowCut cut { next (kChipHeight, 6) };
        moveLabel = cut.take (kGridLabelWidth).withSizeKeepingCentre (kGridLabelWidth, kHeading);
        for (auto& chip : otherChips)
        {
            chip->setBounds (cut.take (kMoveChip));
            cut.gap (4);
        }
    }
    // The grid is read from the map, while the chips are those of the last buildPads(). The size
    // check in the loop keeps the index valid should the map's grid be the larger.
    const int padRows = std::max ((int) map.padRows, 0), padCols = std::max ((int) map.padCols, 1);
    for (int k = 0; k < padRows; ++k)
    {
        RowCut cut { next (kChipHeight, kPadRowGap - kChipHeight) };
        for (int c = 0; c < padCols && k * padCols + c < (int) padChips.size (); ++c)
        {
            padChips[(size_t) (k * padCols + c)]->setBounds (cut.take (kPadChip));
            cut.gap (3);
        }
    }
    y += 8;
    separators[2] = next (1, 10);
    listHeading = next (kHeading, 4);
    // Keeps the height of two rows even with fewer mappings, which is where paint() puts the
    // message for an empty list.
    list = next (kRowHeight * std::max ((int) mappingRows.size (), 2), 10);
    selectedHeading = next (kHeading, 4);
    editorRow = next (kEditorHeight, 12);
    layoutEditors ();

    if (const int height = y; height != reportedHeight)
    {
        // Stored before the callback, because the callback may resize the page and come back in
        // here. The inner call then finds the height already reported and stops.
        reportedHeight = height;
        if (onHeightChanged)
            onHeightChanged (height);
    }
}

void MappingPage::paint (juce::Graphics& g)
{
    g.fillAll (theme::window);
    g.setColour (theme::backdrop);
    for (const auto& s : separators)
        g.fillRect (s);

    heading (g, "MIDI MAPPING", title, theme::text);
    heading (g, "SMART CHANNEL", channelHeading, theme::text);
    heading (g, "SCENES PAD GRID", gridHeading, theme::text);
    heading (g, "EVERY MAPPING", listHeading, theme::text);
    heading (g, "SELECT", selectHeading, theme::textDim);
    heading (g, "ROWS / COLS", gridLabel, theme::textDim);
    heading (g, "MOVE WINDOW", moveLabel, theme::textDim);
    heading (g, "SELECTED MAPPING", selectedHeading, theme::textDim);

    line (g, "PRESS MIDI MAP, THEN CLICK ANY CONTROL AND MOVE IT ON YOUR CONTROLLER", instruction, theme::text);
    line (g,
          juce::String::fromUTF8 (
              "ONE KNOB FOR EVERY CHANNEL \xe2\x80\x94 THESE FOLLOW WHICHEVER OF THE EIGHT IS SELECTED"),
          channelHint, theme::textDim);
    line (g,
          juce::String::fromUTF8 (
              "PADS TRIGGER SNAP \xe2\x80\x94 HOLD SHIFT FOR MIDI. THE ARROWS MOVE THE WINDOW OVER THE GRID."),
          gridHint, theme::textDim);

    g.setColour (countWarns () ? theme::amber : theme::text);
    g.setFont (theme::mono (kText));
    g.drawText (countText (), count, juce::Justification::centredRight, true);

    if (mappingRows.empty ())
    {
        g.setColour (theme::textDim);
        g.setFont (theme::mono (kText));
        g.drawText (juce::String::fromUTF8 ("NO MAPPINGS YET \xe2\x80\x94 PRESS MIDI MAP AND CLICK SOMETHING"),
                    list.withHeight (44), juce::Justification::centred, true);
        return;
    }
    for (size_t i = 0; i < mappingRows.size (); ++i)
    {
        const auto& row = mappingRows[i];
        const juce::Rectangle<int> area (list.getX (), list.getY () + kRowHeight * (int) i, list.getWidth (),
                                         kRowHeight);
        // Compared by binding, so the highlight stays with its mapping when rows above it come or
        // go.
        const bool isSelected = row.binding == selected;
        if (isSelected)
        {
            g.setColour (theme::blue.withAlpha (kSoftAlpha));
            g.fillRect (area);
        }
        // Leaves 4 px free at either side of the row, while the highlight above covers the full
        // width.
        RowCut cut { area.withTrimmedLeft (4).withWidth (std::max (area.getWidth () - 8, 0)) };
        const auto column = [&] (int width, const juce::String& text, float size, int style, juce::Colour c)
        {
            // A negative width stands for all that is left of the row, which the encoder hint uses
            // after the 530 px of the four columns.
            const auto r = width < 0 ? cut.row : cut.take (width);
            g.setColour (c);
            g.setFont (theme::mono (size, style));
            g.drawText (text, r, juce::Justification::centredLeft, true);
        };
        // A run of rows of one group names it once.
        column (150, showsGroup (i) ? row.group : juce::String (), kText, juce::Font::plain, theme::textDim);
        column (160, row.label, kText, juce::Font::plain, isSelected ? theme::textBright : theme::text);
        column (110, row.description, kText, juce::Font::bold, isSelected ? theme::blue : theme::textBright);
        column (110, row.range, kText, juce::Font::plain, theme::textDim);
        if (row.encoderHint)
            column (-1, juce::String::fromUTF8 ("LOOKS LIKE AN ENCODER \xe2\x80\x94 TRY A REL MODE"), kText,
                    juce::Font::bold, theme::amber);
    }
}

// ---- MappingScroller -----------------------------------------------------------------------------

MappingScroller::MappingScroller (std::unique_ptr<MappingPage> page)
    : mappingPage (page.get ())
{
    // The height is kept as well as used, since sizePage() needs it again whenever the view
    // changes size.
    mappingPage->onHeightChanged = [this] (int height)
    {
        contentHeight = height;
        sizePage ();
    };
    view.setScrollBarsShown (true, false);
    // Ownership passes to the viewport, which deletes the page with itself. mappingPage was set
    // from the pointer before this release and stays as a plain, non-owning one.
    view.setViewedComponent (page.release (), true);
    addAndMakeVisible (view);
}

void MappingScroller::resized ()
{
    // The view must have its new bounds first, because sizePage() takes the visible width and
    // height from it.
    view.setBounds (getLocalBounds ());
    sizePage ();
}

void MappingScroller::visibilityChanged ()
{
    // Showing the scroller does not change the page's own visible flag, so the page's
    // visibilityChanged() is not called and the refresh has to come from here.
    if (isVisible ())
        mappingPage->refresh ();
}

// The page is made at least as tall as the view, so its background fills it: content of 500 in a
// view of 700 gives 700. A new width can change the content's height, in which case the page calls
// back in here during setSize().
void MappingScroller::sizePage ()
{
    // Twice: the new height can show or hide the scroll bar, which changes
    // the visible width.
    for (int pass = 0; pass < 2; ++pass)
        mappingPage->setSize (view.getMaximumVisibleWidth (),
                              std::max (contentHeight, view.getMaximumVisibleHeight ()));
}
} // namespace kobu::ui
