/*
 * Draws the CREATE drawer and turns clicks on it into edits of one borrowed CreateSettings value.
 * Pill clicks and bar presses that edit it run through change(), which applies the edit, drops any
 * rendered files, calls refresh() to copy the settings back into the controls, and then reports
 * onChange. The controls hold no truth of their own, so code that alters the settings from outside
 * must call refresh() itself. Rendering is a separate round trip: startRender() hands the lit
 * slots to onRender, and the answer brings files that swap the RENDER pill for the grab button.
 * Layout and painting both take their rows from bandsFor().
 */
#include "CreatePanel.h"

#include "common/KeyPresses.h"
#include "kobu/harmony/SongForm.h"
#include "kobu/library/SampleTags.h"
#include "look/Glyphs.h"
#include "look/GrabCursor.h"
#include "look/Icons.h"
#include "look/Theme.h"

#include <algorithm>

namespace kobu::ui
{
namespace
{
// Every word of the drawer is at the type floor, and every pill as wide as
// its word (or its widest word) at least.
constexpr float kText = theme::kFloorFontHeight;
// Band heights from the top; every band but a section header has a 1-pixel
// rule below it. A player has a line of its own, so that its instrument pill
// has the room of the whole line.
constexpr int kTitle = 34, kHeader = 20, kLine = 30, kPill = 22, kPlayerLines = CreateSettings::kRows;
// Nine fixed bands plus one per player: with eight rows that makes 17, indexed 0 to 16. Players
// start at band 8 and the drag-out line is the last one; resized() and paint() use these indices
// as plain numbers, so a new band means renumbering both.
constexpr int kBands = 9 + kPlayerLines;
constexpr int kDragOutBand = kBands - 1;
constexpr int kMargin = 10, kAfterColumn = 12, kGap = 4, kPillPadding = 14;
// The bars' width follows from EnergyBars: five pitches of 13 plus a last column of 10 give 75. It
// has to change along with kPitch, kColumnWidth or the number of section types.
constexpr int kKeepGap = 6, kFillW = 26, kBarsW = 75, kWayW = 44;
constexpr int kInstrumentGap = 12, kBeforeWays = 8;
constexpr int kClose = 22;
// The drag-out line, from the right: RENDER or GRAB, then the kind pills.
constexpr int kRenderW = 160, kBeforeRender = 8, kBeforeKinds = 10;
constexpr int kDragThreshold = 6;

// These marks are spelled as UTF-8 bytes, so they must pass through utf8() or fromUTF8; a
// juce::String built straight from a char pointer expects plain ASCII.
const char* const kDot = "  \xc2\xb7  ";
const char* const kMenuMark = " \xe2\x96\xbe";

// The three way colours in one place. The AI one also tints the song controls and energy bars, the
// MIDI one the render and grab buttons, and the RND one marks a pinned instrument and a refused
// render.
juce::Colour aiColour() { return theme::blue; }
juce::Colour midiColour() { return theme::mint; }
juce::Colour rndColour() { return theme::amber; }

// The kind pills, left to right, and what each asks for.
const char* const kKindNames[3] = { "SAMPLES", "KOBU", "MIDI" };
// Runs parallel to kKindNames: index i of both arrays belongs to kind pill i, so they have to be
// reordered together.
constexpr RenderKind kKindOf[3] = { RenderKind::Copy, RenderKind::Bounce, RenderKind::Midi };

// Bounce leaves the switch and takes the last return, which also gives the function a result for a
// value outside the enum. With no default label, a compiler can warn when a new kind is added.
juce::String kindStatus (RenderKind kind)
{
    switch (kind)
    {
        case RenderKind::Copy: return juce::String::fromUTF8 ("copying\xe2\x80\xa6");
        case RenderKind::Midi: return juce::String::fromUTF8 ("writing the parts\xe2\x80\xa6");
        case RenderKind::Bounce: break;
    }
    return juce::String::fromUTF8 ("rendering at the project tempo\xe2\x80\xa6");
}

// Upper-cases the library's name for a section type and shortens POST-CHORUS to POST, which keeps
// that pill narrow on a line it shares with the other sections and the energy bars.
juce::String sectionWord (int i)
{
    auto word = juce::String (std::string (library::sectionTypeName (i)).c_str()).toUpperCase();
    return word == "POST-CHORUS" ? juce::String ("POST") : word;
}

// Gives an empty string for a shelf outside the library's table, so the -1 that stands for no
// shelf can be passed without a check.
juce::String shelfWord (int shelf)
{
    if (shelf < 0 || shelf >= library::kShelfCount)
        return {};
    return juce::String (std::string (library::kShelves[(size_t) shelf].name).c_str()).toUpperCase();
}

const juce::Font& boldFont() { return theme::mono (kText, juce::Font::bold); }

int textWidth (const juce::String& text) { return pixelWidth (boldFont(), text); }

/** A pill as wide as the widest of its words, and never under the least. */
int pillWidth (std::initializer_list<juce::String> words, int least = 0)
{
    int width = least;
    for (const auto& word : words)
        width = std::max (width, textWidth (word) + kPillPadding);
    return width;
}

// The tops of the bands: title, header 1, track 1, track 2, header 2, fills,
// header 3, every player, a line per player, drag-out.
struct Bands
{
    std::array<int, kBands> top {};
    std::array<int, kBands> height {};
};

bool isHeader (int band) noexcept { return band == 1 || band == 4 || band == 6; }

// Stacks the bands from the top and gives the drag-out line whatever height is left. With eight
// players the tops run 0, 35, 55, 86, 117, 137, 168, 188, then 219 for the first player and 467
// for the drag-out line; a height of 501 leaves it 34. Below 467 it gets height 0 rather than a
// negative one.
Bands bandsFor (int h)
{
    Bands b;
    int y = 0;
    for (int i = 0; i < kDragOutBand; ++i)
    {
        const int height = i == 0 ? kTitle : isHeader (i) ? kHeader : kLine;
        b.top[(size_t) i] = y;
        b.height[(size_t) i] = height;
        // The extra pixel belongs to no band. Since paint() fills the backdrop first and then only
        // the bands, that pixel stays visible as the rule.
        y += height + (isHeader (i) ? 0 : 1);
    }
    b.top[kDragOutBand] = y;
    b.height[kDragOutBand] = std::max (0, h - y);
    return b;
}

// The drag-out line's button holds the grab label of a bank's worth of files.
int renderWidth() { return std::max (kRenderW, textWidth (juce::String::fromUTF8 ("GRAB 88 FILES  \xe2\x86\x92  DAW")) + 30); }

// Centres only vertically; x is taken as given. A 22-pixel pill in a 30-pixel band starts 4 pixels
// below the band's top.
juce::Rectangle<int> centredIn (juce::Rectangle<int> band, int x, int w, int h)
{
    return { x, band.getY() + (band.getHeight() - h) / 2, w, h };
}
} // namespace

// ---- energy bars ---------------------------------------------------------------------

CreatePanel::EnergyBars::~EnergyBars() = default;

// Turns a point into a column and a level, and runs for drags as well as presses. Points outside
// the component are clamped, so a drag that leaves it still sets the nearest column.
void CreatePanel::EnergyBars::mouseDown (const juce::MouseEvent& e)
{
    if (! enabled || ! onPick)
        return;
    const int h = getHeight();
    const int x = e.getPosition().x, y = e.getPosition().y;
    // The pixels between two columns count for the column on their left: x = 30 gives 30 / 13 = 2,
    // the third column, and so does x = 37.
    const int column = std::clamp (x < 0 ? 0 : x / kPitch, 0, CreateSettings::kSectionTypes - 1);
    const int fromBottom = h - y;
    // The lowest two pixels, and anything below them, mean 0. Above that the height splits into
    // five levels: with h = 22, 5 pixels from the bottom give 20 / 22 + 1 = 1, 6 give 25 / 22 + 1
    // = 2, and 22 give 105 / 22 + 1 = 5. The clamp holds a drag above the top at 5.
    const int energy = fromBottom <= 2 ? 0 : std::clamp ((5 * fromBottom - 5) / std::max (h, 1) + 1, 0, 5);
    // A drag sends many events within one level. Stopping here keeps each of them from becoming a
    // settings change, which would clear the rendered files and call onChange.
    if (energies[(size_t) column] == energy)
        return;
    energies[(size_t) column] = energy;
    onPick (column, energy);
    repaint();
}

// Fills each column from the bottom by fifths of the height, in whole pixels: at h = 22, level 3
// fills 3 * 22 / 5 = 13 pixels, starting at y = 9. When disabled, the levels stay visible but
// faded.
void CreatePanel::EnergyBars::paint (juce::Graphics& g)
{
    const int h = getHeight();
    for (int c = 0; c < CreateSettings::kSectionTypes; ++c)
    {
        const int x = c * kPitch;
        g.setColour (theme::well);
        g.fillRect (x, 0, kColumnWidth, h);
        const int e = energies[(size_t) c];
        if (e > 0)
        {
            g.setColour (enabled ? aiColour() : aiColour().withAlpha ((juce::uint8) 140));
            const int top = h - e * h / 5;
            g.fillRect (x, top, kColumnWidth, h - top);
        }
        // The four divider lines go on last so that they cut through the fill. They use the same
        // rounding as the fill, so the edge of a level always meets a divider.
        g.setColour (theme::backdrop);
        for (int k = 1; k <= 4; ++k)
            g.fillRect (x, h - k * h / 5, kColumnWidth, 1);
    }
}

// ---- grab button ---------------------------------------------------------------------

CreatePanel::GrabButton::GrabButton()
{
    setMouseCursor (grabCursor());
    setRepaintsOnMouseActivity (true);
    // The drag goes through a replaceable function so that a test can record the call without
    // starting a real system drag.
    startExternalDrag = [] (const juce::StringArray& f, bool canMove)
    { juce::DragAndDropContainer::performExternalDragDropOfFiles (f, canMove); };
}

CreatePanel::GrabButton::~GrabButton() = default;

juce::String CreatePanel::GrabButton::label() const
{
    return "GRAB " + juce::String (files.size()) + (files.size() == 1 ? " FILE" : " FILES")
           + juce::String::fromUTF8 ("  \xe2\x86\x92  DAW");
}

// Also called by mouseUp, so the flag is cleared at both ends of a press and a drag is possible
// again even if one of the two events never arrives.
void CreatePanel::GrabButton::mouseDown (const juce::MouseEvent&) { dragging = false; }

void CreatePanel::GrabButton::mouseDrag (const juce::MouseEvent& e)
{
    if (dragging || files.isEmpty() || juce::roundToInt (e.getDistanceFromDragStart()) < kDragThreshold)
        return;
    // Set before the drag starts, because more drag events can arrive during or after the call and
    // would otherwise start a second drag.
    dragging = true;
    // The panel is itself a DragAndDropContainer, so the grab button finds one among its parents;
    // outside such a container the press does nothing. The false tells the receiver that the files
    // may only be copied.
    if (juce::DragAndDropContainer::findParentDragContainerFor (this) != nullptr && startExternalDrag)
        startExternalDrag (files, false);
}

void CreatePanel::GrabButton::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (isMouseOver() ? theme::lift (midiColour(), 0.15f) : midiColour());
    g.setColour (theme::onAccent);
    // Six small squares in two columns serve as a grip. The label's area starts at x = 22 to stay
    // clear of them.
    for (int x : { 9, 13 })
        for (int y : { h / 2 - 5, h / 2 - 1, h / 2 + 3 })
            g.fillRect (x, y, 2, 2);
    g.setFont (boldFont());
    g.drawText (label(), juce::Rectangle<int> (22, 0, std::max (0, w - 22), h), juce::Justification::centred, true);
}

// ---- the panel ---------------------------------------------------------------------------

CreatePanel::CreatePanel() : close (utf8 ("\xe2\x9c\x95"), kText, theme::text)
{
    // Creates a pill at the floor font height and makes it a visible child. The caller keeps the
    // returned pointer, so the panel's members own the pills while the component tree only refers
    // to them.
    auto make = [this] (const juce::String& text, juce::Colour tint)
    {
        auto p = std::make_unique<Pill> (text, tint);
        p->setFontHeight (kText);
        addAndMakeVisible (*p);
        return p;
    };
    allOn = make ("ALL ON", theme::textBright);
    allOff = make ("ALL OFF", theme::textBright);
    ways[0] = make ("AI", aiColour());
    ways[1] = make ("MIDI", midiColour());
    ways[2] = make ("RND", rndColour());
    keepBpm = make ("KEEP BPM", aiColour());
    keepKey = make ("KEEP KEY", aiColour());
    loop = make ("LOOP", aiColour());
    song = make ("SONG", aiColour());
    for (int i = 0; i < CreateSettings::kSectionTypes; ++i)
        sections[(size_t) i] = make (sectionWord (i), aiColour());
    for (int n = 1; n <= 6; ++n)
        fills[(size_t) n - 1] = make (juce::String (n), aiColour());
    for (int s = 0; s < CreateSettings::kRows; ++s)
    {
        auto& r = rows[(size_t) s];
        r.name = make (juce::String (s + 1) + utf8 (kDot) + "ON ", theme::stripHues[(size_t) s]);
        r.instrument = make ("AUTO", theme::text);
        r.instrument->setFilled (true);
        r.ai = make ("AI", aiColour());
        r.midi = make ("MIDI", midiColour());
        r.rnd = make ("RND", rndColour());
    }
    for (int i = 0; i < 3; ++i)
        kinds[(size_t) i] = make (kKindNames[i], theme::textBright);
    render = make ("RENDER", midiColour());
    // Added hidden, since there are no files yet; refreshDragOut() shows it once there are some.
    addChildComponent (grab);
    addAndMakeVisible (bars);
    close.setTooltip ("Close (Esc)");
    addAndMakeVisible (close);
    setWantsKeyboardFocus (true);
    // The default binds the panel as the menu's owner and passes -1 for the shelf to open, the two
    // arguments that openMenu leaves out.
    openMenu = [this] (juce::Rectangle<int> area, int shelf, int instrument, const std::string& word, MenuTop top,
                       const library::UserVocab* v, InstrumentAnswer answer)
    {
        showInstrumentMenu (*this, area, shelf, instrument, word, top, v, std::move (answer), -1);
    };
    // wire() dereferences the pills, so it has to come after all of them are made. The refresh()
    // that follows replaces the placeholder texts given above.
    wire();
    refresh();
}

CreatePanel::~CreatePanel() = default;

// Only swaps the pointer and redraws; onChange is not called, since no setting was edited. The
// panel does not own the value, so it must outlive its use here or be replaced with null first.
void CreatePanel::setSettings (CreateSettings* newSettings)
{
    settings = newSettings;
    refresh();
}

// Without settings the edit is not run and onChange stays silent, so the click handlers need no
// null check unless they read the settings themselves.
void CreatePanel::change (const std::function<void (CreateSettings&)>& edit)
{
    if (settings == nullptr)
        return;
    edit (*settings);
    settingsChanged();
}

// The files go before refresh(), so that the same refresh brings RENDER back in place of GRAB.
// onChange comes last and finds the controls already up to date. All of this happens even when the
// edit set a value that was already there.
void CreatePanel::settingsChanged()
{
    // Files of a render made under other settings are no longer offered.
    files.clear();
    refresh();
    if (onChange)
        onChange();
}

// Connects each control to its edit. The handlers capture this, which is sound because the panel
// owns every control; indices are captured by value, since the loop variables are gone by the time
// of a click.
void CreatePanel::wire()
{
    allOn->onClick = [this] { change ([] (CreateSettings& s) { for (auto& r : s.rows) r.on = true; }); };
    allOff->onClick = [this] { change ([] (CreateSettings& s) { for (auto& r : s.rows) r.on = false; }); };
    for (int w = 0; w < 3; ++w)
        ways[(size_t) w]->onClick = [this, w] { change ([w] (CreateSettings& s) { for (auto& r : s.rows) r.mode = w; }); };
    keepBpm->onClick = [this] { change ([] (CreateSettings& s) { s.keepBpm = ! s.keepBpm; }); };
    keepKey->onClick = [this] { change ([] (CreateSettings& s) { s.keepKey = ! s.keepKey; }); };
    loop->onClick = [this] { change ([] (CreateSettings& s) { s.song = false; }); };
    song->onClick = [this] { change ([] (CreateSettings& s) { s.song = true; }); };
    for (int i = 0; i < CreateSettings::kSectionTypes; ++i)
        sections[(size_t) i]->onClick = [this, i]
        {
            // With LOOP chosen the section and fill pills are shown unlit, and a click must not
            // alter the song choices, which are kept for when SONG is chosen again.
            if (settings != nullptr && settings->song)
                change ([i] (CreateSettings& s) { s.songLit[(size_t) i] = ! s.songLit[(size_t) i]; });
        };
    for (int n = 1; n <= 6; ++n)
        fills[(size_t) n - 1]->onClick = [this, n]
        {
            if (settings != nullptr && settings->song)
                change ([n] (CreateSettings& s) { s.fillCount = n; });
        };
    // Needs no check for SONG, because refresh() disables the bars in loop mode and a disabled bar
    // never calls onPick.
    bars.onPick = [this] (int section, int energy)
    {
        change ([section, energy] (CreateSettings& s) { s.songEnergy[(size_t) section] = energy; });
    };
    for (int slot = 0; slot < CreateSettings::kRows; ++slot)
    {
        auto& r = rows[(size_t) slot];
        r.name->onClick = [this, slot] { change ([slot] (CreateSettings& s) { s.rows[(size_t) slot].on = ! s.rows[(size_t) slot].on; }); };
        r.instrument->onClick = [this, slot] { pickInstrument (slot); };
        Pill* wayPills[3] = { r.ai.get(), r.midi.get(), r.rnd.get() };
        for (int w = 0; w < 3; ++w)
            wayPills[w]->onClick = [this, slot, w] { change ([slot, w] (CreateSettings& s) { s.rows[(size_t) slot].mode = w; }); };
    }
    close.onClick = [this] { if (onClose) onClose(); };
    for (int i = 0; i < 3; ++i)
        kinds[(size_t) i]->onClick = [this, i]
        {
            // The kind is state of the panel and not part of the settings, so this refreshes the
            // view without going through change() and without onChange.
            dragKind = kKindOf[i];
            refresh();
        };
    render->onClick = [this] { startRender(); };
}

// Collects the lit slots in ascending order and sends one request at a time. A refusal for want of
// players leaves the panel idle, so the next try works as soon as one is on.
void CreatePanel::startRender()
{
    if (settings == nullptr || busy || ! onRender)
        return;
    std::vector<int> slots;
    for (int slot = 0; slot < CreateSettings::kRows; ++slot)
        if (settings->rows[(size_t) slot].on)
            slots.push_back (slot);
    if (slots.empty())
    {
        // paint() recognises this message by its first six letters and colours it as a refusal;
        // rewording its start means changing the test there too.
        status = "switch a player on first";
        repaint();
        return;
    }
    // All state is set before onRender is called, so an answer that comes back during the call is
    // not overwritten afterwards. busy stays true until the answer arrives, so a request that is
    // never answered blocks further ones.
    busy = true;
    files.clear();
    status = kindStatus (dragKind);
    refresh();
    // The answer may come after the panel is gone; the safe pointer then reads null and the result
    // is dropped.
    juce::Component::SafePointer<CreatePanel> self (this);
    onRender (std::move (slots), dragKind,
              [self] (juce::StringArray paths, juce::String text)
              {
                  if (self == nullptr)
                      return;
                  self->busy = false;
                  self->files = std::move (paths);
                  self->status = std::move (text);
                  self->refresh();
              });
}

void CreatePanel::refreshDragOut()
{
    for (int i = 0; i < 3; ++i)
        kinds[(size_t) i]->setActive (dragKind == kKindOf[i]);
    // The number of lit players goes into the label, for instance RENDER 3. Without settings the
    // count is 0 and the pill cannot be clicked.
    int on = 0;
    if (settings != nullptr)
        for (const auto& r : settings->rows)
            on += r.on ? 1 : 0;
    render->setText (on == 0 ? juce::String ("RENDER") : "RENDER " + juce::String (on));
    render->setClickable (on >= 1 && ! busy);
    // Exactly one of the two buttons is visible, chosen by whether there are files, since both lie
    // on the same rectangle.
    render->setVisible (files.isEmpty());
    grab.setVisible (! files.isEmpty());
    grab.files = files;
    grab.repaint();
}

// Names what the strip now holds, the most exact answer first: its instrument, else its shelf,
// else a dash. A callback that is not set counts as -1, so the panel also works before the strips
// are connected.
juce::String CreatePanel::stripLabel (int slot) const
{
    const int instrument = stripInstrument ? stripInstrument (slot) : -1;
    if (instrument >= 0)
        return instrumentLabel (instrument, stripWord ? stripWord (slot) : std::string()).toUpperCase();
    const int shelf = stripShelf ? stripShelf (slot) : -1;
    if (shelf >= 0)
        return shelfWord (shelf);
    return "-";
}

void CreatePanel::refreshRow (int slot)
{
    // A default row stands in when there are no settings, so the controls still show a sensible
    // state.
    const CreateSettings::Row fresh;
    const auto& row = settings != nullptr ? settings->rows[(size_t) slot] : fresh;
    auto& r = rows[(size_t) slot];
    // ON carries a trailing space to match the three letters of OFF, so that in the monospaced
    // font the text keeps its width when the player is switched.
    r.name->setText (juce::String (slot + 1) + utf8 (kDot) + (row.on ? "ON " : "OFF"));
    r.name->setActive (row.on);
    r.ai->setActive (row.mode == 0);
    r.midi->setActive (row.mode == 1);
    r.rnd->setActive (row.mode == 2);

    const bool pinned = row.shelf >= 0 || row.instrument >= 0 || row.kit || ! row.preset.empty();
    juce::String text;
    bool lit = false, clickable = true;
    // A MIDI row shows the strip's current instrument, never lit, and offers no menu;
    // pickInstrument() turns such a row away as well.
    if (row.mode == 1)
    {
        text = stripLabel (slot);
        clickable = false;
    }
    else if (row.mode == 2)
    {
        lit = row.anyInstrument || pinned;
        if (row.anyInstrument)
            text = "RANDOM" + utf8 (kMenuMark);
        else if (row.instrument >= 0)
            text = instrumentLabel (row.instrument, row.ownInstrument).toUpperCase();
        else if (row.shelf >= 0)
            text = "ALL " + shelfWord (row.shelf);
        else
            text = stripLabel (slot) + utf8 (kMenuMark);
    }
    else
    {
        // In an AI row the first choice that is set decides the text: kit, then preset, then
        // instrument, then whole shelf. A row with both an instrument and a shelf therefore shows
        // the instrument, and only one with none of the four reads AUTO.
        lit = pinned;
        if (row.kit)
            text = "DRUM KIT";
        else if (! row.preset.empty())
            text = "SYNTH " + juce::String::fromUTF8 (row.preset.c_str());
        else if (row.instrument >= 0)
            text = instrumentLabel (row.instrument, row.ownInstrument).toUpperCase();
        else if (row.shelf >= 0)
            text = "ALL " + shelfWord (row.shelf);
        else
            text = "AUTO" + utf8 (kMenuMark);
    }
    r.instrument->setText (text);
    // Kept beside the pill so that geometryReport() can measure exactly the text shown.
    r.label = text;
    r.instrument->setTint (lit ? rndColour() : theme::text);
    r.instrument->setActive (lit);
    r.instrument->setFilled (! lit);
    r.instrument->setClickable (clickable);
}

// Copies everything from the settings into the controls and never writes back, so it can be called
// at any time without causing a change. It does not move anything; layout belongs to resized().
void CreatePanel::refresh()
{
    for (int slot = 0; slot < CreateSettings::kRows; ++slot)
        refreshRow (slot);
    // Without settings the panel shows both KEEP pills lit, SONG chosen, all sections on and 3
    // fills.
    const bool bpmKept = settings == nullptr || settings->keepBpm;
    const bool keyKept = settings == nullptr || settings->keepKey;
    keepBpm->setText (bpmKept ? "KEEP BPM" : "AI PICKS BPM");
    keepBpm->setActive (bpmKept);
    keepKey->setText (keyKept ? "KEEP KEY" : "AI PICKS KEY");
    keepKey->setActive (keyKept);
    const bool isSong = settings == nullptr || settings->song;
    loop->setActive (! isSong);
    song->setActive (isSong);
    for (int i = 0; i < CreateSettings::kSectionTypes; ++i)
    {
        auto& p = *sections[(size_t) i];
        // In loop mode every section is shown unlit whatever songLit holds; the stored choice is
        // only hidden, not cleared.
        p.setActive (isSong && (settings == nullptr || settings->songLit[(size_t) i]));
        p.setClickable (isSong);
        bars.energies[(size_t) i] = settings != nullptr ? settings->songEnergy[(size_t) i] : 0;
    }
    for (int n = 1; n <= 6; ++n)
    {
        auto& p = *fills[(size_t) n - 1];
        p.setActive (isSong && (settings != nullptr ? settings->fillCount : 3) == n);
        p.setClickable (isSong);
    }
    bars.enabled = isSong;
    bars.setMouseCursor (isSong ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    bars.repaint();
    refreshDragOut();
    repaint();
}

void CreatePanel::pickInstrument (int slot)
{
    if (settings == nullptr || slot < 0 || slot >= CreateSettings::kRows || ! openMenu)
        return;
    const auto& row = settings->rows[(size_t) slot];
    if (row.mode == 1)
        return;
    // Translates the row into the menu's arguments. Choices that have no instrument index get
    // negative codes: -2 for shelf and instrument when any instrument may be rolled, -3 for the
    // kit, and -4 for a preset, whose name then travels in word.
    MenuTop top = MenuTop::Producer;
    int shelf = row.shelf, instrument = row.instrument;
    std::string word = row.ownInstrument;
    if (row.mode == 2)
    {
        top = MenuTop::Roll;
        if (row.anyInstrument)
            shelf = instrument = -2;
    }
    else if (row.kit)
        shelf = -1, instrument = -3;
    else if (! row.preset.empty())
        shelf = -1, instrument = -4, word = row.preset;

    juce::Component::SafePointer<CreatePanel> self (this);
    // The answer can arrive long after this call, so it captures the slot number rather than the
    // row and looks the settings up again; by then the panel may be gone or the settings replaced
    // or null.
    openMenu (rows[(size_t) slot].instrument->getScreenBounds(), shelf, instrument, word, top, vocabulary,
              [self, slot] (int f, int i, const std::string& w)
              {
                  if (self == nullptr || self->settings == nullptr)
                      return;
                  self->settings->rows[(size_t) slot].applyMenuAnswer (f, i, w);
                  self->settingsChanged();
              });
}

// Measures each label in the font its pill would use at its present height, so it only makes sense
// after layout. A label of 60.4 px in a pill of 60 is reported as CUT.
juce::String CreatePanel::geometryReport() const
{
    juce::String report;
    for (int slot = 0; slot < CreateSettings::kRows; ++slot)
    {
        const auto& r = rows[(size_t) slot];
        const auto& font = theme::mono (r.instrument->boxFontHeight (r.instrument->getHeight()), juce::Font::bold);
        const float width = theme::textWidth (font, r.label);
        report << "cell " << (slot + 1) << " '" << r.label << "' " << juce::String (width, 1) << " px in "
               << r.instrument->getWidth() << (width <= (float) r.instrument->getWidth() ? " fits" : " CUT") << "\n";
    }
    return report;
}

bool CreatePanel::keyPressed (const juce::KeyPress& key)
{
    // Only a bare Esc is taken, and it counts as handled even when onClose is not set. Other keys
    // return false and travel on to the parent components.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && withoutModifiers (key))
    {
        if (onClose)
            onClose();
        return true;
    }
    return false;
}

// Computed afresh from the current height on each call, so painting and layout cannot drift apart.
// The index must lie between 0 and kBands - 1.
juce::Rectangle<int> CreatePanel::band (int index) const
{
    const auto b = bandsFor (getHeight());
    return { 0, b.top[(size_t) index], getWidth(), b.height[(size_t) index] };
}

// Places everything from the bands and the measured words. Parts anchored to the right edge are
// set first where others line up against them, and widths that could turn negative in a narrow
// drawer are held at 0.
void CreatePanel::resized()
{
    const int w = getWidth();
    const auto title = band (0);
    close.setBounds (w - kMargin - kClose, title.getY() + (title.getHeight() - kClose) / 2, kClose, kClose);
    const int titleW = textWidth ("CREATE SETTINGS");
    summaryBox = { kMargin + titleW + 8, title.getY(), std::max (0, close.getX() - 14 - (kMargin + titleW + 8)),
                   title.getHeight() };

    // The left column holds LOOP and SONG, and ALL ON and ALL OFF; what
    // follows them on their lines starts after its widest pair.
    const int loopW = pillWidth ({ "LOOP", "SONG" }, 38);
    const int allW[2] = { pillWidth ({ "ALL ON" }, 38), pillWidth ({ "ALL OFF" }, 38) };
    // If every pill here has its least width of 38, the pair takes 76 and this comes to 10 + 76 +
    // 4 + 12 = 102. The sections, the fills and the EVERY PLAYER text all start from it.
    const int afterLeft = kMargin + std::max (2 * loopW, allW[0] + allW[1]) + kGap + kAfterColumn;

    const auto track1 = band (2);
    // A margin from the drawer's left edge, as on its right: a pill at x 0
    // loses its outline to the edge and reads cut.
    loop->setBounds (centredIn (track1, kMargin, loopW, kPill));
    song->setBounds (centredIn (track1, kMargin + loopW + kGap, loopW, kPill));
    // Both pills get the width of the longest of the four texts, since refresh() swaps the wording
    // without a new layout.
    const int keepW = pillWidth ({ "KEEP BPM", "AI PICKS BPM", "KEEP KEY", "AI PICKS KEY" }, 96);
    keepKey->setBounds (centredIn (track1, w - kMargin - keepW, keepW, kPill));
    keepBpm->setBounds (centredIn (track1, keepKey->getX() - kKeepGap - keepW, keepW, kPill));

    const auto track2 = band (3);
    int x = afterLeft;
    for (auto& section : sections)
    {
        const int width = pillWidth ({ section->getText() }, 46);
        section->setBounds (centredIn (track2, x, width, kPill));
        x += width + kGap;
    }
    bars.setBounds (centredIn (track2, w - kMargin - kBarsW, kBarsW, kPill));
    const int energyW = textWidth ("ENERGY");
    energyText = { bars.getX() - 6 - energyW, track2.getY(), energyW, track2.getHeight() };

    const auto fillsLine = band (5);
    for (int n = 0; n < 6; ++n)
        fills[(size_t) n]->setBounds (centredIn (fillsLine, afterLeft + n * (kFillW + kGap), kFillW, kPill));
    const int seamW = textWidth ("A ONE-BAR IDEA AT EACH SEAM");
    seamText = { w - kMargin - seamW, fillsLine.getY(), seamW, fillsLine.getHeight() };

    // The way pills end each line 10 pixels in from the right, in one column.
    const int wayW[3] = { pillWidth ({ "AI" }, kWayW), pillWidth ({ "MIDI" }, kWayW), pillWidth ({ "RND" }, kWayW) };
    // The distance from the right edge to the start of the way pills. At their least width of 44
    // it is 3 * 44 + 2 * 4 + 10 = 150.
    const int wayLead = wayW[0] + wayW[1] + wayW[2] + 2 * kGap + kMargin;
    // Returns the x where the pills begin, so that the caller can end its own part of the line
    // before them.
    auto placeWays = [&wayW, wayLead] (juce::Rectangle<int> line, int right, Pill* pills[3])
    {
        int wx = right - wayLead;
        for (int i = 0; i < 3; ++i)
        {
            pills[i]->setBounds (centredIn (line, wx, wayW[i], kPill));
            wx += wayW[i] + kGap;
        }
        return right - wayLead;
    };
    const auto every = band (7);
    allOn->setBounds (centredIn (every, kMargin, allW[0], kPill));
    allOff->setBounds (centredIn (every, kMargin + allW[0] + kGap, allW[1], kPill));
    Pill* top[3] = { ways[0].get(), ways[1].get(), ways[2].get() };
    const int waysX = placeWays (every, w, top);
    everyPlayerText = { afterLeft, every.getY(), std::max (0, waysX - 8 - afterLeft), every.getHeight() };

    // Measured with OFF as well as the current text, and used for all rows, so the instrument
    // pills start in one column.
    const int nameW = pillWidth ({ rows[0].name->getText(), juce::String ("8") + utf8 (kDot) + "OFF" }, 80);
    for (int slot = 0; slot < CreateSettings::kRows; ++slot)
    {
        const auto line = band (8 + slot);
        auto& r = rows[(size_t) slot];
        // When the drawer is too narrow the name gives way first, so it does not run under the way
        // pills.
        const int name = std::max (0, std::min (nameW, w - wayLead));
        r.name->setBounds (0, line.getY(), name, line.getHeight());
        Pill* pills[3] = { r.ai.get(), r.midi.get(), r.rnd.get() };
        const int cellWays = placeWays (line, w, pills);
        const int ix = name + kInstrumentGap;
        // The instrument takes all the room between name and ways. With w = 600, a name of 80 and
        // a way lead of 150 it starts at 92 and is 450 - 8 - 92 = 350 wide.
        r.instrument->setBounds (centredIn (line, ix, std::max (0, cellWays - kBeforeWays - ix), kPill));
    }

    const auto dragOut = band (kDragOutBand);
    const int renderW = renderWidth();
    const auto button = centredIn (dragOut, w - kMargin - renderW, renderW, kPill);
    render->setBounds (button);
    grab.setBounds (button);
    int kx = button.getX() - kBeforeRender;
    const int kindLeast[3] = { 64, 48, 44 };
    // Laid from right to left, because the button's left edge is the fixed point. With the button
    // at 400 and least widths, MIDI starts at 348, KOBU at 296 and SAMPLES at 228, so the status
    // text ends at 218.
    for (int i = 2; i >= 0; --i)
    {
        const int width = pillWidth ({ kKindNames[i] }, kindLeast[i]);
        kx -= width;
        kinds[(size_t) i]->setBounds (centredIn (dragOut, kx, width, kPill));
        kx -= kGap;
    }
    const int statusRight = kinds[0]->getX() - kBeforeKinds;
    statusBox = { kMargin, dragOut.getY(), std::max (0, statusRight - kMargin), dragOut.getHeight() };
}

// Paints the backdrop, then the bands, then the fixed words and the two changing lines. The child
// pills are drawn by themselves on top, so their places here only need a background.
void CreatePanel::paint (juce::Graphics& g)
{
    g.fillAll (theme::backdrop);
    const auto fill = [&g] (juce::Rectangle<int> r, juce::Colour c)
    {
        g.setColour (c);
        g.fillRect (r);
    };
    fill (band (0), theme::surfaceRaised);
    fill (band (kDragOutBand), theme::surfaceRaised);
    for (int h : { 1, 4, 6 })
        fill (band (h), theme::window);
    for (int l : { 2, 3, 5, 7 })
        fill (band (l), theme::panel);
    for (int slot = 0; slot < CreateSettings::kRows; ++slot)
    {
        const bool on = settings == nullptr || settings->rows[(size_t) slot].on;
        fill (band (8 + slot), on ? theme::surface : theme::well);
    }

    g.setFont (boldFont());
    // The last argument of drawText shortens a text that does not fit with an ellipsis, which
    // matters for the summary and the status, whose length is not known in advance.
    auto text = [&g] (const juce::String& t, juce::Rectangle<int> r, juce::Colour c, juce::Justification j)
    {
        g.setColour (c);
        g.drawText (t, r, j, true);
    };
    text ("CREATE SETTINGS", band (0).withX (kMargin).withWidth (textWidth ("CREATE SETTINGS")), theme::text,
          juce::Justification::centredLeft);
    const char* headers[3] = { "1  \xc2\xb7  THE TRACK", "2  \xc2\xb7  THE FILLS", "3  \xc2\xb7  THE PLAYERS" };
    const int headerBands[3] = { 1, 4, 6 };
    for (int i = 0; i < 3; ++i)
        text (utf8 (headers[i]), band (headerBands[i]).withTrimmedLeft (kMargin), theme::text, juce::Justification::centredLeft);
    const bool isSong = settings == nullptr || settings->song;
    text (utf8 ("EVERY PLAYER \xe2\x86\x92"), everyPlayerText, theme::textDim, juce::Justification::centredRight);
    text ("ENERGY", energyText, isSong ? theme::text : theme::textDim, juce::Justification::centredRight);
    text ("A ONE-BAR IDEA AT EACH SEAM", seamText, isSong ? theme::textDim : theme::textDim.withAlpha ((juce::uint8) 140),
          juce::Justification::centredRight);
    // The summary comes ready-made from the settings and is drawn in the regular weight, unlike
    // the bold words above; without settings its box stays empty.
    if (settings != nullptr)
    {
        g.setFont (theme::mono (kText));
        text (juce::String::fromUTF8 (settings->headerText().c_str()), summaryBox, theme::text,
              juce::Justification::centredRight);
    }
    // The drag-out's status: a refusal to start stands out in the RND colour.
    g.setFont (theme::mono (kText));
    text (status, statusBox, status.substring (0, 6) == "switch" ? rndColour() : theme::textDim,
          juce::Justification::centredRight);
}
} // namespace kobu::ui
