// The samples panel's life and what it lists: the drag texts, its children
// built, the entries read from the library and ranked against NOW, and the
// filters. The folder tree, the cards and hearts, and the list rows with the
// status line each have a file of their own beside it.

#include "SamplesPanelParts.h"

#include "browser/FolderRow.h"
#include "browser/SampleRows.h"
#include "kobu/harmony/GenreWords.h"
#include "kobu/harmony/KeyMove.h"
#include "kobu/library/MapPositions.h"
#include "look/Glyphs.h"
#include "look/Icons.h"
#include "look/Pill.h"
#include "look/Stepper.h"
#include "look/Theme.h"
#include "look/ViewChip.h"
#include "master/MasterBar.h"
#include "players/StripLoading.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <utility>

namespace kobu::ui
{
using namespace samplespanel;

namespace
{
// The prefix tells this panel's drags from others, and its line break lets the rest of the text be
// read as one path per line.
const juce::String kSamplesPrefix ("kobu-samples\n");
const juce::String kFavoritePrefix ("kobu-favorite\n");

// Largest allowed distance from the current tempo, in ascending order for the stepper. 0 turns the
// tempo filter off.
constexpr int kTolerances[] = { 0, 2, 5, 10 };

// The style chips on offer. Counts are looked up by exact spelling, so a stored style that is not
// in this list gets no chip, and chips with equal counts keep this order.
const char* const kStyleWords[] = {
    "dark",
    "bright",
    "warm",
    "cold",
    "hard",
    "soft",
    "deep",
    "acid",
    "dirty",
    "clean",
    "punchy",
    "dry",
    "wet",
    "wide",
    "lo-fi",
    "vintage",
    "modern",
    "aggressive",
    "dreamy",
    "minimal",
    "groovy",
    "rolling",
    "driving",
    "epic",
    "industrial",
    "melodic",
    "raw",
    "bouncy",
    "heavy",
    "mellow",
    "smooth",
    "gritty",
    "airy",
    "ethereal",
    "spacey",
    "hypnotic",
    "euphoric",
    "melancholic",
    "uplifting",
    "chill",
    "emotional",
    "crunchy",
    "fat",
    "thin",
    "boomy",
    "clicky",
    "metallic",
    "wooden",
    "glassy",
    "organic",
    "tight",
    "loose",
    "short",
    "long",
    "sustained",
    "layered",
    "noisy",
    "muted",
    "sharp",
    "distorted",
    "saturated",
    "filtered",
    "reversed",
    "glitch",
    "granular",
    "tape",
    "vinyl",
    "analog",
    "digital",
    "acoustic",
    "electric",
    "electronic",
    "live",
    "processed",
    "resampled",
    "pitched",
    "chopped",
    "sidechained",
    "gated",
    "reverb",
    "delay",
    "phaser",
    "flanger",
    "bitcrushed",
    "piano",
    "rhodes",
    "organ",
    "wurlitzer",
    "clav",
    "harpsichord",
    "guitar",
    "strings",
    "violin",
    "cello",
    "brass",
    "trumpet",
    "sax",
    "flute",
    "harp",
    "bells",
    "marimba",
    "vibraphone",
    "kalimba",
    "sitar",
    "choir",
    "vocoder",
    "whistle",
    "harmonica",
    "accordion",
    "ukulele",
    "banjo",
    "synth",
    "modular",
    "wavetable",
    "supersaw",
    "saw",
    "square",
    "sine",
    "reese",
    "wobble",
    "909",
    "brushed",
    "female",
    "male",
    "spoken",
    "rap",
    "swing",
    "shuffle",
    "halftime",
    "tribal",
    "ethnic",
    "latin",
    "jazzy",
    "funky",
    "bluesy",
    "fill",
    "roll",
    "ghost",
};

// Returns -1 unless the name starts with a capital A to G, so "c" or an empty root never reaches
// keyPitchClass.
int rootPitchClass (const std::string& root)
{
    if (root.empty () || root[0] < 'A' || root[0] > 'G')
        return -1;
    return keyPitchClass (root);
}

// Turns one library row into what the list shows and the facts the match needs. Whatever depends
// on the current key or tempo is left to rescore, so an entry stays valid when those change.
SamplesPanel::Entry entryOf (const library::SampleTags& row)
{
    SamplesPanel::Entry e;
    e.path = utf8 (row.path);
    const auto file = fileNameOf (e.path);
    const int dot = file.lastIndexOfChar ('.');
    // Cuts at the last dot only: "kick.01.wav" becomes "kick.01". A dot in first place is kept, or
    // ".wav" would be left with an empty name.
    e.name = dot > 0 ? file.substring (0, dot) : file;
    e.folder = parentOf (e.path);
    if (row.bpm.value)
        e.bpmText = juce::String (*row.bpm.value);
    if (row.root.value)
        e.keyText = utf8 (*row.root.value) + (row.scale.is ("minor") ? "m" : "");
    if (row.genre.value)
        e.genre = utf8 (*row.genre.value);
    const int instrument = row.instrument.value ? *row.instrument.value : -1;
    // A number outside 0 to 17 leaves the instrument, its word and its shelf at their defaults.
    if (instrument >= 0 && instrument < 18)
    {
        e.instrument = instrument;
        e.instrumentWord = utf8 (std::string (library::instrumentWord (instrument)));
        e.shelf = library::shelfOfInstrument (instrument);
    }
    if (row.kind.value)
        e.kind = *row.kind.value != 0 ? 1 : 0;

    auto& f = e.facts;
    const int pc = row.root.value ? rootPitchClass (*row.root.value) : -1;
    // A root that was heard from the audio, or one that cannot be read, does not count as a key to
    // match against, though the key text above still shows it.
    f.hasKey = row.root.value.has_value () && row.root.source != library::TagSource::audio && pc >= 0;
    // The row shows a heard key: the match says it is not tuned to, rather than unread.
    f.heardKey = row.root.value.has_value () && !f.hasKey;
    f.rootPc = f.hasKey ? pc : -1;
    // Anything but an explicit major counts as minor, a missing scale included, while the key text
    // adds its "m" just for an explicit minor.
    f.minor = !row.scale.is ("major");
    f.kind = e.kind;
    // An unknown kind counts as not a one-shot, so the tempo filter applies to it too.
    f.notOneShot = e.kind != 1;
    f.bpm = row.bpm.value ? (double)*row.bpm.value : 0.0;
    const int I = row.instrument.value ? *row.instrument.value : -1;
    if (I < 0 || I >= 18)
    {
        // Role 6 lies outside the six cards, so such a sample gets no card and fails any role
        // filter. It counts as tonal, which means the key filters demand a readable key from it.
        f.role = 6;
        f.tonal = true;
    }
    else if (I <= 9)
    {
        f.role = 0;
        f.tonal = false;
    }
    else
    {
        // Instruments 10 to 15 are tonal in any case, 16 and 17 when they have a key. Number 16
        // also changes role with it: 2 with a key, 5 without, while 17 stays in role 5.
        f.tonal = I <= 15 || f.hasKey;
        f.role = I <= 11 ? 1 : I <= 13 ? 2 : I == 14 ? 3 : I == 15 ? 4 : I == 16 ? (f.hasKey ? 2 : 5) : 5;
    }
    // May come back empty. rescore then treats the sample as having no key, whatever the facts
    // above say.
    e.scale = library::rowScale (row, nullptr);
    return e;
}

// The caption doubles as the component name, and filterPill finds filter pills by that name, so
// two of them must not share a caption.
std::unique_ptr<Pill> makePill (const juce::String& text, int style)
{
    auto p = std::make_unique<Pill> (text, theme::blue);
    p->setStyle (style);
    p->setFontSize (kTextFont);
    p->setName (text);
    return p;
}
} // namespace

juce::String nowKeyName (int pitchClass, const std::string& mode)
{
    static const char* const names[] = { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };
    // The remainder of a negative number is negative in C++, hence the added 12: -1 gives -1, then
    // 11, which is "B". An empty mode reads as minor.
    return juce::String (names[((pitchClass % 12) + 12) % 12]) + " "
        + (mode.empty () ? juce::String ("minor") : utf8 (mode));
}

int pillWidth (const juce::String& text)
{
    // Measured in the bold font, plus 14 pixels of room: a text 40 wide gives a pill of 54.
    return pixelWidth (theme::mono (samplespanel::kTextFont, juce::Font::bold), text) + 14;
}

// ---- drag texts ---------------------------------------------------------------------

juce::String SamplesPanel::samplesDragText (const juce::StringArray& paths)
{
    return kSamplesPrefix + paths.joinIntoString ("\n");
}

juce::String SamplesPanel::favoriteDragText (const juce::String& name) { return kFavoritePrefix + name; }

// Undoes samplesDragText. The result is empty for a drag that is not of samples, so a caller can
// use that as its test.
juce::StringArray SamplesPanel::draggedSamples (const juce::DragAndDropTarget::SourceDetails& details)
{
    const auto text = details.description.toString ();
    juce::StringArray paths;
    if (!text.startsWith (kSamplesPrefix))
        return paths;
    // Lines end at LF, CR LF or CR; blank ones carry no path.
    paths.addTokens (
        text.substring (kSamplesPrefix.length ()).replace ("\r\n", "\n").replace ("\r", "\n"), "\n", {});
    // Runs backwards because a removal shifts the later items down. The trim is for the test
    // alone; a kept path keeps its own spaces.
    for (int i = paths.size (); --i >= 0;)
        if (paths[i].trim ().isEmpty ())
            paths.remove (i);
    return paths;
}

// Empty both for other drags and for a favorite without a name; blanks around the name are
// dropped.
juce::String SamplesPanel::draggedFavorite (const juce::DragAndDropTarget::SourceDetails& details)
{
    const auto text = details.description.toString ();
    return text.startsWith (kFavoritePrefix) ? text.substring (kFavoritePrefix.length ()).trim ()
                                             : juce::String ();
}

// ---- construction ---------------------------------------------------------------------

SamplesPanel::SamplesPanel (TagLibrary& lib)
    : library (lib)
    , filter (lib.filter)
{
    setOpaque (true);
    setWantsKeyboardFocus (true);

    listSwitch = std::make_unique<TwoWaySwitch> ("LIST", "MAP", theme::blue);
    listSwitch->fontHeight = kTextFont;
    listSwitch->onChange = [this] (int side)
    {
        // Dimmed in the hearted view with nothing hearted: the map would be empty.
        if (listSwitch->isEnabled ())
            setMapView (side == 1);
    };
    addAndMakeVisible (*listSwitch);

    addPackPill = makePill ("+ ADD PACK", Pill::styleTileText);
    addPackPill->onClick = [this]
    {
        if (onAddPack)
            onAddPack ();
    };
    addAndMakeVisible (*addPackPill);

    // Gives the pill its action, shows it and hands it to filterPills, which owns it from then on.
    // The first one added is also what filterPill falls back to.
    const auto addFilter = [this] (std::unique_ptr<Pill> p, std::function<void ()> action)
    {
        p->onClick = std::move (action);
        addAndMakeVisible (*p);
        filterPills.push_back (std::move (p));
    };
    // Wraps a change to the quick filter so that a refresh always follows it. The change is copied
    // into the handler, which lives on after the constructor.
    const auto quickChange = [this] (std::function<void (QuickFilter&)> change)
    {
        return [this, change]
        {
            change (quick);
            refresh ();
        };
    };
    // Loops (1), one-shots (2) and hearted (3) share one field, so choosing one drops the other,
    // and a second click on the same pill returns to 0, no restriction.
    addFilter (makePill ("LOOPS", Pill::styleTile),
        quickChange ([] (QuickFilter& q) { q.kind = q.kind == 1 ? 0 : 1; }));
    addFilter (makePill ("1-SHOT", Pill::styleTile),
        quickChange ([] (QuickFilter& q) { q.kind = q.kind == 2 ? 0 : 2; }));
    {
        auto heart = std::make_unique<MarkPill> (0, juce::String (), theme::blue);
        heart->setName ("HEART");
        heart->setTooltip ("Your hearted samples and saved players");
        addFilter (std::move (heart), quickChange ([] (QuickFilter& q) { q.kind = q.kind == 3 ? 0 : 3; }));
    }
    // These three set a value instead of toggling it, so clicking MINOR twice leaves it on; ANY is
    // the way back.
    addFilter (makePill ("MINOR", Pill::styleTile), quickChange ([] (QuickFilter& q) { q.mode = 1; }));
    addFilter (makePill ("MAJOR", Pill::styleTile), quickChange ([] (QuickFilter& q) { q.mode = 2; }));
    addFilter (makePill ("ANY", Pill::styleTile), quickChange ([] (QuickFilter& q) { q.mode = 0; }));
    // The tolerance steps through 0, 2, 5 and 10 and stops at the ends.
    toleranceStepper = std::make_unique<Stepper> (theme::blue, 1);
    toleranceStepper->onStep = [this] (int delta)
    {
        // 4 stands for a tolerance that is not in the table, which setQuickFilter can bring in; a
        // step either way then lands on 10. From 2, at index 1, a step up gives index 2, which is
        // 5.
        int at = 4;
        for (int i = 0; i < 4; ++i)
            if (kTolerances[i] == quick.bpmTolerance)
                at = i;
        quick.bpmTolerance = kTolerances[std::clamp (at + (delta > 0 ? 1 : -1), 0, 3)];
        refresh ();
    };
    addAndMakeVisible (*toleranceStepper);
    // Roles switch on and off independently, so several can be active. The index is captured by
    // value because the loop variable is gone when a pill is clicked.
    for (int r = 0; r < 6; ++r)
        addFilter (makePill (kRoleNames[r], Pill::styleTile),
            quickChange ([r] (QuickFilter& q) { q.roles[(size_t)r] = !q.roles[(size_t)r]; }));
    {
        auto inKey = std::make_unique<MasterBar::TipPill> (
            "IN KEY", "only samples that need 2 notes of tuning or less");
        inKey->setTint (theme::blue);
        inKey->setStyle (Pill::styleTile);
        inKey->setFontSize (kTextFont);
        inKey->setName ("IN KEY");
        addFilter (std::move (inKey), quickChange ([] (QuickFilter& q) { q.inKey = !q.inKey; }));
    }
    addFilter (makePill ("CLEAR", Pill::styleTileText), [this] { clearFilters (); });
    {
        auto shuffle = std::make_unique<MarkPill> (1, "SHUFFLE", theme::blue);
        shuffle->setName ("SHUFFLE");
        shuffle->setTooltip ("New suggestions - nothing is loaded");
        addFilter (std::move (shuffle), [this] { shuffleCards (); });
    }

    // One card per role, at the index rescore uses when it fills the candidates. They start
    // hidden.
    for (int r = 0; r < 6; ++r)
    {
        auto c = std::make_unique<MatchCard> ();
        c->onStep = [this, r] (int d) { stepCard (r, d); };
        c->onPlay = [this, r] { playCard (r); };
        c->onHeart = [this, r] { heartCard (r); };
        c->onLock = [this, r] { lockCard (r); };
        c->onPick = [this, r]
        {
            selectCard (r);
            // JUCE expects a component to be on screen before it takes the keyboard focus, and a
            // pick can also arrive while the panel is not showing.
            if (isShowing ())
                grabKeyboardFocus ();
        };
        c->onDrag = [this, r] (const juce::MouseEvent&) { dragCard (r); };
        addChildComponent (*c);
        matchCards[(size_t)r] = std::move (c);
    }
    for (auto& p : overflowPills)
    {
        p = makePill ("+0", Pill::styleTileText);
        addChildComponent (*p);
    }

    // The false keeps the viewport from deleting the content, which is a member of the panel.
    playersView.setViewedComponent (&playersContent, false);
    playersView.setScrollBarsShown (true, false, false, false);
    playersView.setScrollBarThickness (6);
    addChildComponent (playersView);

    folderModel = std::make_unique<FolderModel> (*this);
    folderList.setModel (folderModel.get ());
    folderList.setRowHeight (FolderRow::kRowHeight);
    folderList.setColour (juce::ListBox::backgroundColourId, theme::surface);
    folderList.setWantsKeyboardFocus (false);
    folderList.getVerticalScrollBar ().setColour (juce::ScrollBar::thumbColourId, theme::textDim);
    folderList.getViewport ()->setScrollBarThickness (6);
    addChildComponent (folderList);

    // The panel itself is the model of this list, whereas the folder list has a model object of
    // its own. The destructor detaches both.
    sampleList.setModel (this);
    sampleList.setRowHeight (kRowHeight);
    sampleList.setColour (juce::ListBox::backgroundColourId, theme::surface);
    sampleList.setWantsKeyboardFocus (false);
    sampleList.getVerticalScrollBar ().setColour (juce::ScrollBar::thumbColourId, theme::textDim);
    sampleList.getViewport ()->setScrollBarThickness (6);
    addChildComponent (sampleList);

    mapModeSwitch = std::make_unique<TwoWaySwitch> ("CIRCLE", "PLANE", theme::blue);
    mapModeSwitch->onChange = [this] (int side) { setMapShape (side); };
    addChildComponent (*mapModeSwitch);
    groupSwitch = std::make_unique<TwoWaySwitch> ("BY FAMILY", "BY GENRE", theme::blue);
    groupSwitch->onChange = [this] (int side) { setMapGrouping (side == 1); };
    mapModeSwitch->fontHeight = groupSwitch->fontHeight = kTextFont;
    addChildComponent (*groupSwitch);

    map.onClick = [this] (int e)
    {
        // The map reports an entry index, or something out of range for no dot. The held Alt key
        // is passed on as the second argument.
        if (e >= 0 && e < (int)entries.size () && onAudition)
            onAudition (entries[(size_t)e], juce::ModifierKeys::getCurrentModifiersRealtime ().isAltDown ());
    };
    map.onDrag = [this] (int e, const juce::MouseEvent&) { startMapDrag (e); };
    addChildComponent (map);

    // The rows are read as the panel opens: a big library's entries, ranks and
    // sorts would otherwise hold up the window's first paint for a panel that
    // is shut.
    syncPills ();
}

SamplesPanel::~SamplesPanel ()
{
    // No row component may call back into a panel that is going.
    folderList.setModel (nullptr);
    folderList.updateContent ();
    sampleList.setModel (nullptr);
    sampleList.updateContent ();
}

// Looks a pill up by its name. An unknown name stops a debug build; otherwise the first pill is
// returned so that the reference is valid.
Pill& SamplesPanel::filterPill (const juce::String& text)
{
    for (auto& p : filterPills)
        if (p->getName () == text)
            return *p;
    jassertfalse;
    return *filterPills.front ();
}

// ---- entries and ranking ------------------------------------------------------------------

void SamplesPanel::reloadEntries ()
{
    // An entry's index is the common key of this class: sortKeys, facts, matches, the map's points
    // and lit flags and the cards' candidates all use it. Any change to the entries therefore has
    // to run through the whole sequence below.
    entries.clear ();
    entries.reserve (library.rows ().size ());
    int measuredRows = 0;
    std::vector<library::MapTraits> traits;
    traits.reserve (library.rows ().size ());
    for (const auto& row : library.rows ())
    {
        entries.push_back (entryOf (row));
        if (row.bpm.value || row.root.value)
            ++measuredRows;
        // Both values are needed for a place on the map. A row lacking either still adds an empty
        // item, or the positions that come back would belong to the wrong entries.
        if (row.bright.value && row.distorted.value)
            traits.push_back ({ *row.bright.value, *row.distorted.value, row.bright.confidence });
        else
            traits.push_back ({});
    }
    // Share of rows with a tempo or a root, rounded down: 2 of 3 gives 66. An empty library would
    // divide by zero.
    measuredPercent = entries.empty () ? 0 : measuredRows * 100 / (int)entries.size ();
    const auto positions = library::mapPositions (traits);
    // A negative coordinate means no place was found, and the entry then stays unplaced.
    for (size_t i = 0; i < entries.size (); ++i)
        if (positions[i].x >= 0.0f && positions[i].y >= 0.0f)
        {
            entries[i].placed = true;
            entries[i].mapX = positions[i].x;
            entries[i].mapY = positions[i].y;
        }
    // Must be filled before rescore, which sorts the cards with it. rescore in turn has to come
    // before rebuildMapPoints, since that ends in refilter, which reads facts and matches for
    // every entry.
    sortKeys.clear ();
    sortKeys.reserve (entries.size ());
    for (size_t i = 0; i < entries.size (); ++i)
        sortKeys.push_back ({ entries[i].name.toStdString (), entries[i].path.toStdString (), (int)i });
    buildFolderTree ();
    rebuildChips ();
    rescore ();
    rebuildMapPoints ();
    syncPills ();
    resized ();
}

void SamplesPanel::rebuildMapPoints ()
{
    // A point's group is an index into this legend, so legend and groups are built together. By
    // genre, the last item collects whatever has no line of its own.
    juce::StringArray legend;
    if (byGenre)
    {
        std::map<juce::String, int> counts;
        for (const auto& e : entries)
            if (e.genre.isNotEmpty ())
                ++counts[e.genre];
        std::vector<std::pair<juce::String, int>> byCount (counts.begin (), counts.end ());
        // Equal counts keep the genres' text order, so the legend does not jump between reloads.
        std::stable_sort (byCount.begin (), byCount.end (),
            [] (const auto& a, const auto& b) { return a.second > b.second; });
        // Eight genres at most. With nine, the legend has nine lines including OTHER, and samples
        // of the smallest genre join group 8.
        for (size_t i = 0; i < byCount.size () && i < 8; ++i)
            legend.add (byCount[i].first);
        legend.add ("OTHER");
    }
    else
        for (const auto& shelf : library::kShelves)
            legend.add (utf8 (std::string (shelf.name)));

    std::vector<MapPoint> points;
    points.reserve (entries.size ());
    for (const auto& e : entries)
    {
        MapPoint p;
        // An unplaced entry keeps the point's default position but is still added below, so that
        // point and entry indexes stay equal; clicks and drags on the map rely on this.
        if (e.placed)
        {
            p.x = e.mapX;
            p.y = e.mapY;
            p.shelf = e.shelf;
        }
        if (byGenre)
        {
            const int at = e.genre.isEmpty () ? -1 : legend.indexOf (e.genre);
            p.group = at >= 0 && at < legend.size () - 1 ? at : legend.size () - 1;
        }
        else
            p.group = e.shelf >= 0 ? e.shelf : 7;
        p.name = e.name;
        p.tooltip = e.instrumentWord.isEmpty () ? juce::String ("?") : e.instrumentWord;
        if (e.bpmText.isNotEmpty ())
            p.tooltip << dotSeparator () << e.bpmText;
        if (e.keyText.isNotEmpty ())
            p.tooltip << dotSeparator () << e.keyText;
        if (!e.placed)
            p.tooltip << dotSeparator () << "not measured yet";
        points.push_back (std::move (p));
    }
    if (legend != map.legend)
    {
        map.legend = legend;
        map.repaint ();
    }
    map.setPoints (std::move (points));
    // The entries may have moved under the sample that plays.
    map.playingDot = lastEntryOf (playingPath);
    refilter ();
}

// Returns the last match if a path occurs twice, and -1 for an empty or unknown path.
int SamplesPanel::lastEntryOf (const juce::String& path) const
{
    int last = -1;
    if (path.isNotEmpty ())
        for (size_t i = 0; i < entries.size (); ++i)
            if (entries[i].path == path)
                last = (int)i;
    return last;
}

void SamplesPanel::setMapView (bool on)
{
    mapView = on;
    // Set here too, because the view can change without a click on the switch.
    listSwitch->setState (on ? 1 : 0);
    resized ();
    repaint ();
}

void SamplesPanel::setMapGrouping (bool genre)
{
    groupSwitch->setState (genre ? 1 : 0);
    // Regrouping is skipped when nothing changes: it rebuilds all points and ends in refilter,
    // which clears the list's selection.
    if (genre != byGenre)
    {
        byGenre = genre;
        rebuildMapPoints ();
    }
    repaint ();
}

void SamplesPanel::setMapShape (int mode)
{
    // Any value other than 1 counts as 0, for the switch and the map alike.
    mapModeSwitch->setState (mode == 1 ? 1 : 0);
    map.mode = mode == 1 ? 1 : 0;
    map.repaint ();
    repaint ();
}

void SamplesPanel::startMapDrag (int entry)
{
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    // The index comes from the map and is checked again here, as it is used to read the entry
    // below.
    if (container == nullptr || entry < 0 || entry >= (int)entries.size ())
        return;
    const auto scale = theme::pictureScale (map);
    // Drawn at the display's scale to stay sharp. At a scale of 2 the image has 360 x 52 pixels,
    // the transform lets the drawing below keep to 180 x 26 units, and ScaledImage tells JUCE to
    // show it at that size.
    juce::Image image (juce::Image::ARGB, juce::roundToInt (180.0f * scale), juce::roundToInt (26.0f * scale), true);
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.fillAll (theme::surfaceRaised.withAlpha ((juce::uint8)230));
        g.setColour (theme::blue);
        g.drawRect (0, 0, 180, 26, 1);
        g.setColour (theme::textBright);
        g.setFont (theme::font (kTextFont));
        g.drawText (entries[(size_t)entry].name, 6, 0, 168, 26, juce::Justification::centredLeft, true);
    }
    // Carries the same text format as any sample drag, so draggedSamples can read it at the drop.
    container->startDragging (
        samplesDragText ({ entries[(size_t)entry].path }), &map, juce::ScaledImage (image, scale), false);
}

// Scores every entry against the current key and tempo, then deals the entries out to the role
// cards and ranks each card. It ends in refilter because the list's order and filters depend on
// the scores.
void SamplesPanel::rescore ()
{
    const auto started = std::chrono::steady_clock::now ();
    const auto nowScale = library::scaleOf (now.rootPc, now.mode);
    facts.resize (entries.size ());
    matches.resize (entries.size ());
    for (auto& c : cards)
        c.candidates.clear ();
    for (size_t i = 0; i < entries.size (); ++i)
    {
        const auto& e = entries[i];
        // Works on a copy, so the entry keeps the facts read from its tags and the next call
        // starts from those again.
        auto f = e.facts;
        if (!e.scale)
            f.hasKey = false;
        // Stays 0 when the sample's key or the current one is unknown.
        f.move = 0;
        if (f.hasKey && nowScale)
            f.move = harmony::moveToKey (
                harmony::KeyReading { e.scale->tonic, e.scale->mode, 0.0, {} }, *nowScale)
                         .semitones;
        facts[i] = f;
        matches[i] = matchSample (f, now);
        if (f.role >= 0 && f.role < 6)
            cards[(size_t)f.role].candidates.push_back ((int)i);
    }
    for (auto& c : cards)
    {
        // Best match first, so position 0 is the top suggestion that an unlocked card goes back
        // to.
        c.candidates = sortRows (std::move (c.candidates), sortKeys, facts, matches, 0, true);
        c.shown = 0;
        // A locked card follows its sample by path, since its rank and index may have changed: if
        // it now ranks fourth, shown becomes 3. If it is no longer a candidate for this role, the
        // lock is dropped.
        if (c.locked)
        {
            const auto at = std::find_if (c.candidates.begin (), c.candidates.end (),
                [&] (int e) { return entries[(size_t)e].path == c.lockedPath; });
            if (at == c.candidates.end ())
                c.locked = false;
            else
                c.shown = (int)(at - c.candidates.begin ());
        }
    }
    // Covers scoring and ranking the cards, not the list's own filtering that follows.
    rankMillis
        = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now () - started).count ();
    refreshCards ();
    refilter ();
}

void SamplesPanel::setNow (const SamplesNow& n, const juce::String& label, const juce::String& tooltip)
{
    // Compared before now is overwritten. Equal values skip the scoring, and with it the loss of
    // the list's selection; the label and tooltip are taken over either way.
    const bool changed = !sameNow (n, now);
    now = n;
    nowLabel = label;
    nowTooltip = tooltip;
    if (changed)
        rescore ();
    else
        refreshCards ();
    repaint (nowArea);
}

// Orders entry indexes by match (0), tempo (1), key (2), name (3) or, for other modes, by library
// position. The vectors are indexed by entry, not by place in rowsToSort. It touches no panel
// state, so cards and list share it.
std::vector<int> SamplesPanel::sortRows (std::vector<int> rowsToSort, const std::vector<SortKey>& keys,
    const std::vector<MatchFacts>& fs, const std::vector<SampleMatch>& ms, int mode, bool natural)
{
    // Tells whether a row has a value to sort by. Rows without one go last in both directions:
    // tempos 120, none, 90 sort as 90, 120, none, and reversed as 120, 90, none.
    const auto hasKey = [&] (int r)
    {
        switch (mode)
        {
        case 0:
            return ms[(size_t)r].score >= 0;
        case 1:
            return fs[(size_t)r].bpm > 0.0;
        case 2:
            return fs[(size_t)r].hasKey;
        case 3:
            return !keys[(size_t)r].name.empty ();
        default:
            return true;
        }
    };
    // Negative when a comes first in the natural direction. For a match that is the higher score,
    // and on equal scores the row with both set.
    const auto compare = [&] (int a, int b) -> int
    {
        switch (mode)
        {
        case 0:
        {
            const auto &ma = ms[(size_t)a], &mb = ms[(size_t)b];
            if (ma.score != mb.score)
                return ma.score > mb.score ? -1 : 1;
            if (ma.both != mb.both)
                return ma.both ? -1 : 1;
            return 0;
        }
        case 1:
            return fs[(size_t)a].bpm < fs[(size_t)b].bpm ? -1 : fs[(size_t)a].bpm > fs[(size_t)b].bpm ? 1 : 0;
        case 2:
        {
            // Reached just when both rows have a key, so neither root is the -1 that stands for
            // none.
            const int ca = camelotIndex (fs[(size_t)a].rootPc, fs[(size_t)a].minor);
            const int cb = camelotIndex (fs[(size_t)b].rootPc, fs[(size_t)b].minor);
            return ca < cb ? -1 : ca > cb ? 1 : 0;
        }
        case 3:
            return naturalCompare (keys[(size_t)a].name, keys[(size_t)b].name);
        default:
            // The natural direction here puts later library rows first.
            return keys[(size_t)a].index > keys[(size_t)b].index ? -1
                : keys[(size_t)a].index < keys[(size_t)b].index  ? 1
                                                                 : 0;
        }
    };
    std::stable_sort (rowsToSort.begin (), rowsToSort.end (),
        [&] (int a, int b)
        {
            const bool ka = hasKey (a), kb = hasKey (b);
            if (ka != kb)
                return ka;
            // natural flips this comparison alone. Ties fall through to name and then path, both
            // ascending in either direction, so equal rows do not change places when the sort is
            // reversed.
            if (ka)
                if (const int c = compare (a, b); c != 0)
                    return natural ? c < 0 : c > 0;
            if (const int c = naturalCompare (keys[(size_t)a].name, keys[(size_t)b].name); c != 0)
                return c < 0;
            return keys[(size_t)a].path < keys[(size_t)b].path;
        });
    return rowsToSort;
}

// ---- filters ------------------------------------------------------------------------------

bool SamplesPanel::chipFilterOn () const
{
    // The folder is left out on purpose of this test: listMode and refilter check the panel's own
    // folder separately.
    return !filter.instruments.empty () || !filter.genres.empty () || !filter.styles.empty ()
        || !filter.ownInstruments.empty () || !filter.concepts.empty ();
}

// The filters combine: a sample must pass each one that is switched on. Reads facts and matches,
// so rescore must have run for the current entries.
bool SamplesPanel::passesQuickFilters (int i) const
{
    const auto& f = facts[(size_t)i];
    const auto& m = matches[(size_t)i];
    if (quick.kind == 1 && f.kind != 0)
        return false;
    if (quick.kind == 2 && f.kind != 1)
        return false;
    if (quick.kind == 3 && hearted.count (entries[(size_t)i].path) == 0)
        return false;
    // Samples that are not tonal pass either mode. A tonal one needs a known key, so with MINOR
    // on, both a major sample and one without a key are left out.
    if (quick.mode != 0 && f.tonal && (!f.hasKey || f.minor != (quick.mode == 1)))
        return false;
    // One-shots pass whatever their tempo, while anything else without a tempo is left out.
    if (quick.bpmTolerance > 0 && f.notOneShot)
    {
        if (f.bpm <= 0.0)
            return false;
        // The small extra lets a tempo exactly on the limit through despite rounding: at 120 with
        // a tolerance of 2, a nearest tempo of 122 passes and 122.5 does not.
        if (std::abs (now.bpm - nearestTempo (f.bpm, now.bpm).tempo) > quick.bpmTolerance + 1e-9)
            return false;
    }
    // With no role chosen all pass. Otherwise one of the chosen roles must fit, and role 6 never
    // does.
    if (std::any_of (quick.roles.begin (), quick.roles.end (), [] (bool on) { return on; }))
        if (f.role < 0 || f.role > 5 || !quick.roles[(size_t)f.role])
            return false;
    if (quick.inKey && f.tonal && m.keyScore < 75)
        return false;
    return true;
}

bool SamplesPanel::passesChips (const Entry& e) const
{
    // Without chips there is no need to look up a library row for each entry.
    if (!chipFilterOn ())
        return true;
    const auto* row = library.find (e.path.toStdString ());
    if (row == nullptr)
        return false;
    // The folder is cleared on a copy, as refilter has already tested it with isUnder and the
    // shared filter must not change.
    auto chips = filter;
    chips.folder.clear ();
    return chips.passes (*row);
}

void SamplesPanel::refilter ()
{
    rows.clear ();
    // Without a filter every dot is lit; with one, the dots of the rows that pass.
    const bool on = listMode ();
    // Starts all lit or all dark, so the loop has to switch on just the dots that pass. The flags
    // follow the entries, while rows holds the passing indexes.
    std::vector<bool> lit (entries.size (), !on);
    for (size_t i = 0; i < entries.size (); ++i)
        if ((folder.isEmpty () || isUnder (entries[i].path, folder)) && passesChips (entries[i])
            && passesQuickFilters ((int)i))
        {
            rows.push_back ((int)i);
            lit[i] = true;
        }
    if (lit != map.lit)
    {
        map.lit = std::move (lit);
        map.repaint ();
    }
    rows = sortRows (std::move (rows), sortKeys, facts, matches, sortMode, sortNatural);
    shownCount = (int)rows.size ();
    // The selection refers to places in the list, which no longer mean the same samples after
    // filtering and sorting.
    selectedRows.clear ();
    anchorRow = -1;
    sampleList.updateContent ();
    sampleList.repaint ();
    repaint ();
}

void SamplesPanel::rebuildChips ()
{
    auto counting = filter;
    counting.folder = folder.isEmpty () ? std::string () : (folder + "/").toStdString ();
    // Rows stored with the other separator count under the folder as well.
    std::vector<library::SampleTags> under;
    // Points at the library's own rows, or at the copies in under when a folder is open, which
    // spares copying the whole library without one.
    const std::vector<library::SampleTags>* source = &library.rows ();
    if (folder.isNotEmpty ())
    {
        counting.folder.clear ();
        for (const auto& row : library.rows ())
            if (isUnder (utf8 (row.path), folder))
                under.push_back (row);
        source = &under;
    }
    const auto counts = library::countChips (*source, counting);

    struct Chip
    {
        juce::String word;
        int count;
        bool on;
    };
    // Instruments, genres and styles, in the order that chipPills and the family number of
    // toggleChip also use.
    std::array<std::vector<Chip>, 3> families;
    for (int i = 0; i < 18; ++i)
        families[0].push_back ({ utf8 (std::string (library::instrumentWord (i))),
            counts.instruments[(size_t)i], filter.hasInstrument (i) });
    const auto countOf = [] (const std::map<std::string, int>& m, const std::string& w)
    {
        const auto it = m.find (w);
        return it == m.end () ? 0 : it->second;
    };
    for (const auto word : library::kGenreWords)
    {
        const std::string w (word);
        families[1].push_back ({ utf8 (w), countOf (counts.genres, w), filter.hasGenre (w) });
    }
    for (const auto* word : kStyleWords)
        families[2].push_back ({ word, countOf (counts.styles, word), filter.hasStyle (word) });

    for (int family = 0; family < 3; ++family)
    {
        auto& chips = families[(size_t)family];
        // A chip without samples goes, unless it is switched on: it has to stay visible so that it
        // can be switched off.
        chips.erase (std::remove_if (
                         chips.begin (), chips.end (), [] (const Chip& c) { return c.count < 1 && !c.on; }),
            chips.end ());
        // Active chips first, then the larger counts. Equal ones keep the order in which they were
        // added above.
        std::stable_sort (chips.begin (), chips.end (),
            [] (const Chip& a, const Chip& b)
            {
                if (a.on != b.on)
                    return a.on;
                return a.count > b.count;
            });
        auto& pills = chipPills[(size_t)family];
        for (auto& p : pills)
            removeChildComponent (p.get ());
        pills.clear ();
        for (const auto& chip : chips)
        {
            auto p
                = makePill (chip.word.toUpperCase () + " " + juce::String (chip.count), Pill::styleTileText);
            // Keeps the plain word, because the caption is upper case and carries the count, as in
            // "DARK 12" for dark.
            p->setComponentID (chip.word);
            p->setActive (chip.on);
            p->onClick = [this, family, word = chip.word] { toggleChip (family, word); };
            addChildComponent (*p);
            pills.push_back (std::move (p));
        }
    }
}

void SamplesPanel::toggleChip (int family, const juce::String& word)
{
    // Copied before anything else: word belongs to the click handler of a pill that rebuildChips
    // below replaces, so code after that call must not use it.
    const auto w = word.toStdString ();
    if (family == 0)
    {
        for (int i = 0; i < 18; ++i)
            if (library::instrumentWord (i) == w)
                library::toggleValue (filter.instruments, i);
    }
    else if (family == 1)
        filter.toggleGenre (w);
    else
        filter.toggleStyle (w);
    // Comes before refresh, whose layout pass has to find the new pills.
    rebuildChips ();
    refresh ();
    if (onFilterChanged)
        onFilterChanged ();
}

void SamplesPanel::clearFilters ()
{
    // Resets everything that listMode tests, so the panel leaves the list and returns to its
    // cards.
    sortNatural = true;
    browseAllOn = false;
    sortMode = 0;
    quick = {};
    folder.clear ();
    // Read before the sets are emptied; afterwards it would be false in every case and the
    // callback would never run.
    const bool hadChips = chipFilterOn ();
    filter.instruments.clear ();
    filter.genres.clear ();
    filter.styles.clear ();
    filter.ownInstruments.clear ();
    filter.concepts.clear ();
    flattenFolders ();
    rebuildChips ();
    refresh ();
    if (hadChips && onFilterChanged)
        onFilterChanged ();
}

// True as soon as anything differs from the defaults, a changed sort order included. browseAllOn
// asks for the list with no filter set.
bool SamplesPanel::listMode () const
{
    return quick.kind != 0 || quick.mode != 0 || quick.bpmTolerance != 0
        || std::any_of (quick.roles.begin (), quick.roles.end (), [] (bool on) { return on; }) || quick.inKey
        || sortMode != 0 || !sortNatural || folder.isNotEmpty () || chipFilterOn () || browseAllOn;
}

// The common end of a filter or sort change. It does not score again, since matches depend on the
// current key and tempo and not on the filters.
void SamplesPanel::refresh ()
{
    syncPills ();
    refilter ();
    resized ();
    repaint ();
}

void SamplesPanel::browseAll ()
{
    browseAllOn = true;
    refresh ();
}

void SamplesPanel::setSort (int mode, bool natural)
{
    sortMode = mode;
    sortNatural = natural;
    refresh ();
}

// Choosing the active column again reverses it; another column starts in its natural direction.
// Picking tempo lists 90 before 120, and picking it once more puts 120 first.
void SamplesPanel::pickSort (int mode)
{
    if (mode == sortMode)
        sortNatural = !sortNatural;
    else
    {
        sortMode = mode;
        sortNatural = true;
    }
    refresh ();
}

void SamplesPanel::setQuickFilter (const QuickFilter& q)
{
    quick = q;
    refresh ();
}

// Brings the pills in line with the filter state. It looks them up by name, so a renamed pill has
// to be renamed here as well.
void SamplesPanel::syncPills ()
{
    const bool any = !entries.empty ();
    const auto setPill = [this] (const juce::String& name, bool active, bool clickable)
    {
        auto& p = filterPill (name);
        p.setActive (active);
        p.setClickable (clickable);
        p.setMouseCursor (
            clickable ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    };
    setPill ("LOOPS", quick.kind == 1, any);
    setPill ("1-SHOT", quick.kind == 2, any);
    setPill ("MINOR", quick.mode == 1, any);
    setPill ("MAJOR", quick.mode == 2, any);
    setPill ("ANY", quick.mode == 0, any);
    for (int r = 0; r < 6; ++r)
        setPill (kRoleNames[r], quick.roles[(size_t)r], any);
    setPill ("IN KEY", quick.inKey, any);
    // Saved players show in the hearted view too, so the pill stays usable when the library is
    // empty but a player is saved.
    const bool heartOn = any || !savedPlayers.empty ();
    setPill ("HEART", quick.kind == 3, heartOn);
    // The cast relies on HEART and SHUFFLE being created as MarkPill in the constructor. Their own
    // enabled flag is set along with the clickable state so the two agree.
    static_cast<MarkPill&> (filterPill ("HEART")).enabled = heartOn;
    toleranceStepper->dimmed = !any;
    toleranceStepper->setEnabled (any);
    toleranceStepper->repaint ();
    setPill ("CLEAR", false, any && listMode ());
    // SHUFFLE acts on the cards, so it is off in list mode, just where CLEAR becomes available.
    const bool shuffleOn = any && !listMode ();
    setPill ("SHUFFLE", false, shuffleOn);
    static_cast<MarkPill&> (filterPill ("SHUFFLE")).enabled = shuffleOn;
    // Highlighted while the library is empty, when the filters beside it cannot be clicked.
    addPackPill->setActive (!any);
    repaint ();
}
} // namespace kobu::ui
