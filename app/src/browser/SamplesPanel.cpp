#include "SamplesPanel.h"

#include "browser/FolderRow.h"
#include "browser/SampleRows.h"
#include "common/AiJson.h"
#include "common/DragPayloads.h"
#include "common/OpenExternally.h"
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
#include <unordered_map>
#include <utility>

namespace kobu::ui
{
namespace
{
const juce::String kSamplesPrefix ("kobu-samples\n");
const juce::String kFavoritePrefix ("kobu-favorite\n");

const char* const kRoleNames[] = { "DRUMS", "BASS", "CHORDS", "MELODY", "VOCALS", "FX" };
const char* const kSortNames[] = { "MATCH", "BPM", "KEY", "A\xe2\x80\x93Z", "NEW" };
const char* const kKindWords[] = { "both", "loops", "1-shots", "hearts" };
const char* const kModeWords[] = { "any", "minor", "major" };
constexpr int kTolerances[] = { 0, 2, 5, 10 };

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

/** A library row's text: its path and words are bytes from files, shown
    with a replacement mark wherever they are not UTF-8. */
juce::String utf8 (const std::string& s) { return ai::utf8FromBytes (s.data (), s.size ()); }

int lastSeparator (const juce::String& path)
{
    return std::max (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
}

using loading::fileNameOf;

/** The folder of a path: before its last separator; the separator itself
    when it is the first character; the whole text without one. */
juce::String parentOf (const juce::String& path)
{
    const int s = lastSeparator (path);
    if (s < 0)
        return path;
    if (s == 0)
        return path.substring (0, 1);
    return path.substring (0, s);
}

/** The path lies inside the folder: the folder and a separator start it. */
bool isUnder (const juce::String& path, const juce::String& folder)
{
    if (folder.isEmpty () || path.length () <= folder.length () || !path.startsWith (folder))
        return false;
    const auto c = path[folder.length ()];
    return c == '/' || c == '\\' || folder.endsWithChar ('/') || folder.endsWithChar ('\\');
}

int rootPitchClass (const std::string& root)
{
    if (root.empty () || root[0] < 'A' || root[0] > 'G')
        return -1;
    return keyPitchClass (root);
}

SamplesPanel::Entry entryOf (const library::SampleTags& row)
{
    SamplesPanel::Entry e;
    e.path = utf8 (row.path);
    const auto file = fileNameOf (e.path);
    const int dot = file.lastIndexOfChar ('.');
    e.name = dot > 0 ? file.substring (0, dot) : file;
    e.folder = parentOf (e.path);
    if (row.bpm.value)
        e.bpmText = juce::String (*row.bpm.value);
    if (row.root.value)
        e.keyText = utf8 (*row.root.value) + (row.scale.is ("minor") ? "m" : "");
    if (row.genre.value)
        e.genre = utf8 (*row.genre.value);
    const int instrument = row.instrument.value ? *row.instrument.value : -1;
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
    f.hasKey = row.root.value.has_value () && row.root.source != library::TagSource::audio && pc >= 0;
    // The row shows a heard key: the match says it is not tuned to, rather than unread.
    f.heardKey = row.root.value.has_value () && !f.hasKey;
    f.rootPc = f.hasKey ? pc : -1;
    f.minor = !row.scale.is ("major");
    f.kind = e.kind;
    f.notOneShot = e.kind != 1;
    f.bpm = row.bpm.value ? (double)*row.bpm.value : 0.0;
    const int I = row.instrument.value ? *row.instrument.value : -1;
    if (I < 0 || I >= 18)
    {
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
        f.tonal = I <= 15 || f.hasKey;
        f.role = I <= 11 ? 1 : I <= 13 ? 2 : I == 14 ? 3 : I == 15 ? 4 : I == 16 ? (f.hasKey ? 2 : 5) : 5;
    }
    e.scale = library::rowScale (row, nullptr);
    return e;
}

std::unique_ptr<Pill> makePill (const juce::String& text, int style)
{
    auto p = std::make_unique<Pill> (text, theme::blue);
    p->setStyle (style);
    p->setFontSize (9.0f);
    p->setName (text);
    return p;
}

template <typename T> void setIfChanged (T& field, T value, juce::Component& c)
{
    if (field != value)
    {
        field = value;
        c.repaint ();
    }
}
} // namespace

juce::String nowKeyName (int pitchClass, const std::string& mode)
{
    static const char* const names[] = { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };
    return juce::String (names[((pitchClass % 12) + 12) % 12]) + " "
        + (mode.empty () ? juce::String ("minor") : utf8 (mode));
}

int pillWidth (const juce::String& text)
{
    return (int)std::ceil (theme::textWidth (theme::mono (9.0f), text)) + 14;
}

// ---- drag texts ---------------------------------------------------------------------

juce::String SamplesPanel::samplesDragText (const juce::StringArray& paths)
{
    return kSamplesPrefix + paths.joinIntoString ("\n");
}

juce::String SamplesPanel::favoriteDragText (const juce::String& name) { return kFavoritePrefix + name; }

juce::StringArray SamplesPanel::draggedSamples (const juce::DragAndDropTarget::SourceDetails& details)
{
    const auto text = details.description.toString ();
    juce::StringArray paths;
    if (!text.startsWith (kSamplesPrefix))
        return paths;
    // Lines end at LF, CR LF or CR; blank ones carry no path.
    paths.addTokens (
        text.substring (kSamplesPrefix.length ()).replace ("\r\n", "\n").replace ("\r", "\n"), "\n", {});
    for (int i = paths.size (); --i >= 0;)
        if (paths[i].trim ().isEmpty ())
            paths.remove (i);
    return paths;
}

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
    listSwitch->onChange = [this] (int side)
    {
        // Dimmed in the hearted view with nothing hearted: the map would be empty.
        if (listSwitch->isEnabled ())
            setMapView (side == 1);
    };
    addAndMakeVisible (*listSwitch);

    addPackPill = makePill ("+ ADD PACK", Pill::styleTileText);
    addPackPill->setFontSize (8.0f);
    addPackPill->onClick = [this]
    {
        if (onAddPack)
            onAddPack ();
    };
    addAndMakeVisible (*addPackPill);

    const auto addFilter = [this] (std::unique_ptr<Pill> p, std::function<void ()> action)
    {
        p->onClick = std::move (action);
        addAndMakeVisible (*p);
        filterPills.push_back (std::move (p));
    };
    const auto quickChange = [this] (std::function<void (QuickFilter&)> change)
    {
        return [this, change]
        {
            change (quick);
            refresh ();
        };
    };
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
    addFilter (makePill ("MINOR", Pill::styleTile), quickChange ([] (QuickFilter& q) { q.mode = 1; }));
    addFilter (makePill ("MAJOR", Pill::styleTile), quickChange ([] (QuickFilter& q) { q.mode = 2; }));
    addFilter (makePill ("ANY", Pill::styleTile), quickChange ([] (QuickFilter& q) { q.mode = 0; }));
    // The tolerance steps through 0, 2, 5 and 10 and stops at the ends.
    toleranceStepper = std::make_unique<Stepper> (theme::blue, 1);
    toleranceStepper->onStep = [this] (int delta)
    {
        int at = 4;
        for (int i = 0; i < 4; ++i)
            if (kTolerances[i] == quick.bpmTolerance)
                at = i;
        quick.bpmTolerance = kTolerances[std::clamp (at + (delta > 0 ? 1 : -1), 0, 3)];
        refresh ();
    };
    addAndMakeVisible (*toleranceStepper);
    for (int r = 0; r < 6; ++r)
        addFilter (makePill (kRoleNames[r], Pill::styleTile),
            quickChange ([r] (QuickFilter& q) { q.roles[(size_t)r] = !q.roles[(size_t)r]; }));
    {
        auto inKey = std::make_unique<MasterBar::TipPill> (
            "IN KEY", "only samples that need 2 notes of tuning or less");
        inKey->setTint (theme::blue);
        inKey->setStyle (Pill::styleTile);
        inKey->setFontSize (9.0f);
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

    playersView.setViewedComponent (&playersContent, false);
    playersView.setScrollBarsShown (true, false, false, false);
    playersView.setScrollBarThickness (6);
    addChildComponent (playersView);

    folderModel = std::make_unique<FolderModel> (*this);
    folderList.setModel (folderModel.get ());
    folderList.setRowHeight (18);
    folderList.setColour (juce::ListBox::backgroundColourId, theme::surface);
    folderList.setWantsKeyboardFocus (false);
    folderList.getVerticalScrollBar ().setColour (juce::ScrollBar::thumbColourId, theme::textDim);
    folderList.getViewport ()->setScrollBarThickness (6);
    addChildComponent (folderList);

    sampleList.setModel (this);
    sampleList.setRowHeight (21);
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
    addChildComponent (*groupSwitch);

    map.onClick = [this] (int e)
    {
        if (e >= 0 && e < (int)entries.size () && onAudition)
            onAudition (entries[(size_t)e], juce::ModifierKeys::getCurrentModifiersRealtime ().isAltDown ());
    };
    map.onDrag = [this] (int e, const juce::MouseEvent&) { startMapDrag (e); };
    addChildComponent (map);

    syncPills ();
    reloadEntries ();
}

SamplesPanel::~SamplesPanel ()
{
    // No row component may call back into a panel that is going.
    folderList.setModel (nullptr);
    folderList.updateContent ();
    sampleList.setModel (nullptr);
    sampleList.updateContent ();
}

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
        if (row.bright.value && row.distorted.value)
            traits.push_back ({ *row.bright.value, *row.distorted.value, row.bright.confidence });
        else
            traits.push_back ({});
    }
    measuredPercent = entries.empty () ? 0 : measuredRows * 100 / (int)entries.size ();
    const auto positions = library::mapPositions (traits);
    for (size_t i = 0; i < entries.size (); ++i)
        if (positions[i].x >= 0.0f && positions[i].y >= 0.0f)
        {
            entries[i].placed = true;
            entries[i].mapX = positions[i].x;
            entries[i].mapY = positions[i].y;
        }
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
    listSwitch->setState (on ? 1 : 0);
    resized ();
    repaint ();
}

void SamplesPanel::setMapGrouping (bool genre)
{
    groupSwitch->setState (genre ? 1 : 0);
    if (genre != byGenre)
    {
        byGenre = genre;
        rebuildMapPoints ();
    }
    repaint ();
}

void SamplesPanel::setMapShape (int mode)
{
    mapModeSwitch->setState (mode == 1 ? 1 : 0);
    map.mode = mode == 1 ? 1 : 0;
    map.repaint ();
    repaint ();
}

void SamplesPanel::startMapDrag (int entry)
{
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    if (container == nullptr || entry < 0 || entry >= (int)entries.size ())
        return;
    const auto scale = theme::pictureScale (map);
    juce::Image image (juce::Image::ARGB, juce::roundToInt (180.0f * scale), juce::roundToInt (22.0f * scale), true);
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.fillAll (theme::surfaceRaised.withAlpha ((juce::uint8)230));
        g.setColour (theme::blue);
        g.drawRect (0, 0, 180, 22, 1);
        g.setColour (theme::textBright);
        g.setFont (theme::font (11.0f));
        g.drawText (entries[(size_t)entry].name, 6, 0, 168, 22, juce::Justification::centredLeft, true);
    }
    container->startDragging (
        samplesDragText ({ entries[(size_t)entry].path }), &map, juce::ScaledImage (image, scale), false);
}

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
        auto f = e.facts;
        if (!e.scale)
            f.hasKey = false;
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
        c.candidates = sortRows (std::move (c.candidates), sortKeys, facts, matches, 0, true);
        c.shown = 0;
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
    rankMillis
        = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now () - started).count ();
    refreshCards ();
    refilter ();
}

void SamplesPanel::setNow (const SamplesNow& n, const juce::String& label, const juce::String& tooltip)
{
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

std::vector<int> SamplesPanel::sortRows (std::vector<int> rowsToSort, const std::vector<SortKey>& keys,
    const std::vector<MatchFacts>& fs, const std::vector<SampleMatch>& ms, int mode, bool natural)
{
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
            const int ca = camelotIndex (fs[(size_t)a].rootPc, fs[(size_t)a].minor);
            const int cb = camelotIndex (fs[(size_t)b].rootPc, fs[(size_t)b].minor);
            return ca < cb ? -1 : ca > cb ? 1 : 0;
        }
        case 3:
            return naturalCompare (keys[(size_t)a].name, keys[(size_t)b].name);
        default:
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
    return !filter.instruments.empty () || !filter.genres.empty () || !filter.styles.empty ()
        || !filter.ownInstruments.empty () || !filter.concepts.empty ();
}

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
    if (quick.mode != 0 && f.tonal && (!f.hasKey || f.minor != (quick.mode == 1)))
        return false;
    if (quick.bpmTolerance > 0 && f.notOneShot)
    {
        if (f.bpm <= 0.0)
            return false;
        if (std::abs (now.bpm - nearestTempo (f.bpm, now.bpm).tempo) > quick.bpmTolerance + 1e-9)
            return false;
    }
    if (std::any_of (quick.roles.begin (), quick.roles.end (), [] (bool on) { return on; }))
        if (f.role < 0 || f.role > 5 || !quick.roles[(size_t)f.role])
            return false;
    if (quick.inKey && f.tonal && m.keyScore < 75)
        return false;
    return true;
}

bool SamplesPanel::passesChips (const Entry& e) const
{
    if (!chipFilterOn ())
        return true;
    const auto* row = library.find (e.path.toStdString ());
    if (row == nullptr)
        return false;
    auto chips = filter;
    chips.folder.clear ();
    return chips.passes (*row);
}

void SamplesPanel::refilter ()
{
    rows.clear ();
    // Without a filter every dot is lit; with one, the dots of the rows that pass.
    const bool on = listMode ();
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
        chips.erase (std::remove_if (
                         chips.begin (), chips.end (), [] (const Chip& c) { return c.count < 1 && !c.on; }),
            chips.end ());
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
    rebuildChips ();
    refresh ();
    if (onFilterChanged)
        onFilterChanged ();
}

void SamplesPanel::clearFilters ()
{
    sortNatural = true;
    browseAllOn = false;
    sortMode = 0;
    quick = {};
    folder.clear ();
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

bool SamplesPanel::listMode () const
{
    return quick.kind != 0 || quick.mode != 0 || quick.bpmTolerance != 0
        || std::any_of (quick.roles.begin (), quick.roles.end (), [] (bool on) { return on; }) || quick.inKey
        || sortMode != 0 || !sortNatural || folder.isNotEmpty () || chipFilterOn () || browseAllOn;
}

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
    const bool heartOn = any || !savedPlayers.empty ();
    setPill ("HEART", quick.kind == 3, heartOn);
    static_cast<MarkPill&> (filterPill ("HEART")).enabled = heartOn;
    toleranceStepper->dimmed = !any;
    toleranceStepper->setEnabled (any);
    toleranceStepper->repaint ();
    setPill ("CLEAR", false, any && listMode ());
    const bool shuffleOn = any && !listMode ();
    setPill ("SHUFFLE", false, shuffleOn);
    static_cast<MarkPill&> (filterPill ("SHUFFLE")).enabled = shuffleOn;
    addPackPill->setActive (!any);
    repaint ();
}

// ---- folder tree ----------------------------------------------------------------------------

void SamplesPanel::buildFolderTree ()
{
    folderNodes.clear ();
    folderRoots.clear ();
    std::map<juce::String, int> byPath;
    const auto nodeFor = [&] (const juce::String& path, int depth)
    {
        if (const auto it = byPath.find (path); it != byPath.end ())
            return it->second;
        folderNodes.push_back ({ path, fileNameOf (path), 0, depth, false, {} });
        return byPath[path] = (int)folderNodes.size () - 1;
    };
    for (const auto& f : library.folders)
        folderRoots.push_back (nodeFor (utf8 (f), 0));
    // A big library keeps thousands of files in a few hundred folders: each
    // folder is placed once, with the count of its files, in the order the
    // files first name it (so the nodes come out as file by file).
    std::vector<std::pair<juce::String, int>> filesIn;
    {
        std::unordered_map<juce::String, size_t> seen;
        for (const auto& e : entries)
        {
            if (filesIn.empty () || filesIn.back ().first != e.folder)
            {
                const auto [it, added] = seen.try_emplace (e.folder, filesIn.size ());
                if (added)
                    filesIn.push_back ({ e.folder, 0 });
                ++filesIn[it->second].second;
            }
            else
                ++filesIn.back ().second;
        }
    }
    for (const auto& [F, files] : filesIn)
    {
        for (int root : folderRoots)
        {
            const auto P = folderNodes[(size_t)root].path;
            if (F != P && !isUnder (F, P))
                continue;
            juce::StringArray chain;
            for (auto C = F; C != P && C.isNotEmpty () && isUnder (C, P); C = parentOf (C))
                chain.insert (0, C);
            folderNodes[(size_t)root].count += files;
            int parent = root;
            for (const auto& c : chain)
            {
                const int node = nodeFor (c, folderNodes[(size_t)parent].depth + 1);
                auto& kids = folderNodes[(size_t)parent].children;
                if (std::find (kids.begin (), kids.end (), node) == kids.end ())
                    kids.push_back (node);
                folderNodes[(size_t)parent].hasChildren = true;
                folderNodes[(size_t)node].count += files;
                parent = node;
            }
            break;
        }
    }
    if (openFolders.empty ())
        for (int root : folderRoots)
            openFolders.insert (folderNodes[(size_t)root].path);
    for (auto& n : folderNodes)
        std::sort (n.children.begin (), n.children.end (),
            [this] (int a, int b)
            { return folderNodes[(size_t)a].name.compareNatural (folderNodes[(size_t)b].name) < 0; });
    flattenFolders ();
}

void SamplesPanel::flattenFolders ()
{
    folderRows.clear ();
    std::function<void (int)> visit = [&] (int node)
    {
        folderRows.push_back (node);
        if (openFolders.count (folderNodes[(size_t)node].path) != 0)
            for (int child : folderNodes[(size_t)node].children)
                visit (child);
    };
    for (int root : folderRoots)
        visit (root);
    folderList.updateContent ();
    folderList.repaint ();
    repaint ();
}

void SamplesPanel::showFolder (const juce::String& path)
{
    folder = path;
    for (auto C = path; C.isNotEmpty ();)
    {
        const auto parent = parentOf (C);
        if (parent == C)
            break;
        if (C != path)
            openFolders.insert (C);
        C = parent;
    }
    flattenFolders ();
    if (path.isNotEmpty ())
        for (size_t i = 0; i < folderRows.size (); ++i)
            if (folderNodes[(size_t)folderRows[i]].path == path)
                folderList.selectRow ((int)i);
    rebuildChips ();
    refilter ();
    syncPills ();
    resized ();
    repaint ();
}

// ---- cards ------------------------------------------------------------------------------------

int SamplesPanel::currentSuggestion (int role) const
{
    if (role < 0 || role > 5)
        return -1;
    const auto& c = cards[(size_t)role];
    return c.shown >= 0 && c.shown < (int)c.candidates.size () ? c.candidates[(size_t)c.shown] : -1;
}

void SamplesPanel::refreshCards ()
{
    for (int r = 0; r < 6; ++r)
    {
        auto& c = *matchCards[(size_t)r];
        c.texts[0] = kRoleNames[r];
        const int e = currentSuggestion (r);
        if (e < 0 || e >= (int)entries.size ())
        {
            for (int t = 1; t < 6; ++t)
                c.texts[(size_t)t].clear ();
            c.score = c.shelf = -1;
            c.position = c.count = 0;
            c.setTooltip ({});
            c.repaint ();
            setIfChanged (c.locked, false, c);
            setIfChanged (c.hearted, false, c);
            setIfChanged (c.playing, false, c);
        }
        else
        {
            const auto& E = entries[(size_t)e];
            const auto& M = matches[(size_t)e];
            c.texts[1] = E.name;
            c.texts[2] = E.bpmText;
            c.texts[3] = E.keyText;
            juce::StringArray tk;
            for (const auto* t : { &E.bpmText, &E.keyText })
                if (t->isNotEmpty ())
                    tk.add (*t);
            const auto tempoKey = tk.joinIntoString (dotSeparator ());
            const int W = tempoKey.isEmpty ()
                ? 0
                : (int)std::ceil (theme::textWidth (theme::mono (9.0f), tempoKey)) + 6;
            const int available = c.textAreaWidth () - W;
            const auto longText = utf8 (M.text);
            c.texts[4] = (int)std::ceil (theme::textWidth (theme::font (10.0f), longText)) <= available
                ? longText
                : utf8 (M.shortText);
            auto tip = longText;
            if (const auto move = camelotMove (facts[(size_t)e], now); !move.empty ())
                tip << dotSeparator () << utf8 (move);
            tip << "\nmatched to " << nowKeyName (now.rootPc, now.mode) << dotSeparator ()
                << juce::String ((int)std::nearbyint (now.bpm)) << " BPM";
            if (nowLabel.isNotEmpty ())
                tip << dotSeparator () << nowLabel;
            c.texts[5] = tip;
            c.score = M.score;
            c.shelf = E.shelf;
            c.position = cards[(size_t)r].shown + 1;
            c.count = (int)cards[(size_t)r].candidates.size ();
            c.setTooltip (tip);
            c.repaint ();
            setIfChanged (c.locked, cards[(size_t)r].locked, c);
            setIfChanged (c.hearted, hearted.count (E.path) != 0, c);
            setIfChanged (c.playing, playingPath.isNotEmpty () && playingPath == E.path, c);
        }
        setIfChanged (c.selected, r == selectedCard, c);
    }
}

void SamplesPanel::stepCard (int role, int delta)
{
    if (role < 0 || role > 5)
        return;
    auto& c = cards[(size_t)role];
    const int to = delta < 0 ? c.shown - 1 : c.shown + 1;
    if (to < 0 || to >= (int)c.candidates.size ())
        return;
    c.shown = to;
    if (c.locked)
        c.lockedPath = entries[(size_t)c.candidates[(size_t)to]].path;
    refreshCards ();
}

void SamplesPanel::playCard (int role)
{
    const int e = currentSuggestion (role);
    if (e < 0)
        return;
    if (playingPath.isEmpty () || playingPath != entries[(size_t)e].path)
    {
        if (onAuditionInKey)
            onAuditionInKey (entries[(size_t)e], facts[(size_t)e].move);
    }
    else if (onStopAudition)
        onStopAudition ();
}

void SamplesPanel::heartCard (int role)
{
    if (const int e = currentSuggestion (role); e >= 0)
        toggleHeart (entries[(size_t)e].path);
}

void SamplesPanel::lockCard (int role)
{
    const int e = currentSuggestion (role);
    if (e < 0)
        return;
    auto& c = cards[(size_t)role];
    c.locked = !c.locked;
    c.lockedPath = c.locked ? entries[(size_t)e].path : juce::String ();
    refreshCards ();
}

void SamplesPanel::selectCard (int role)
{
    selectedCard = role >= 0 && role <= 5 ? role : -1;
    refreshCards ();
}

void SamplesPanel::shuffleCards ()
{
    static constexpr int32_t C[] = { 1013904223, -287316438, -1588537099 };
    for (int k = 0; k < 6; ++k)
    {
        auto& c = cards[(size_t)k];
        const int n = (int)c.candidates.size ();
        if (c.locked || n == 0)
            continue;
        int run = 0;
        while (run < n && matches[(size_t)c.candidates[(size_t)run]].score >= 80)
            ++run;
        const int P = run >= 3 ? run : std::min (n, 10);
        if (P <= 1)
            continue;
        const uint32_t seed
            = (uint32_t)shuffleCount * 93762557u + (uint32_t)C[k % 3] + (uint32_t)(k / 3) * 391305313u;
        const uint32_t v = seed >> 8;
        if (c.shown >= 0 && c.shown < P)
        {
            int j = (int)(v % (uint32_t)(P - 1));
            if (j >= c.shown)
                ++j;
            c.shown = j;
        }
        else
            c.shown = (int)(v % (uint32_t)P);
    }
    ++shuffleCount;
    refreshCards ();
}

void SamplesPanel::dragCard (int role)
{
    const int e = currentSuggestion (role);
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    if (container == nullptr || e < 0)
        return;
    auto& card = *matchCards[(size_t)role];
    const auto scale = theme::pictureScale (card);
    auto image = card.createComponentSnapshot (card.getLocalBounds (), true, scale);
    {
        juce::Graphics g (image);
        g.setColour (theme::blue);
        g.drawRect (image.getBounds (), 1);
    }
    image.multiplyAllAlphas (0.9f);
    container->startDragging (
        samplesDragText ({ entries[(size_t)e].path }), &card, juce::ScaledImage (image, scale), false);
}

// ---- hearts, favourites, playing --------------------------------------------------------------

void SamplesPanel::toggleHeart (const juce::String& path)
{
    if (hearted.erase (path) == 0)
        hearted.insert (path);
    if (onHeart)
        onHeart (path);
    refreshCards ();
    if (quick.kind == 3)
        refilter ();
    else
        sampleList.updateContent ();
    syncPills ();
    resized ();
    repaint ();
}

void SamplesPanel::setHearts (std::set<juce::String> paths)
{
    hearted = std::move (paths);
    refreshCards ();
    if (quick.kind == 3)
        refilter ();
    else
        sampleList.updateContent ();
}

void SamplesPanel::setFavorites (std::vector<Favorite> list)
{
    savedPlayers = std::move (list);
    favoriteRows.clear ();
    playersContent.removeAllChildren ();
    for (size_t i = 0; i < savedPlayers.size (); ++i)
    {
        auto row = std::make_unique<FavoriteRow> ();
        row->name = savedPlayers[i].name;
        row->detail = savedPlayers[i].detail;
        row->kind = savedPlayers[i].kind;
        row->onRemove = [this, name = savedPlayers[i].name]
        {
            if (onRemoveFavorite)
                onRemoveFavorite (name);
        };
        row->onDrag = [this, i] (const juce::MouseEvent&) { startFavoriteDrag ((int)i); };
        playersContent.addAndMakeVisible (*row);
        favoriteRows.push_back (std::move (row));
    }
    syncPills ();
    resized ();
    repaint ();
}

void SamplesPanel::startFavoriteDrag (int index)
{
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    if (index < 0 || index >= (int)favoriteRows.size () || container == nullptr)
        return;
    auto& row = *favoriteRows[(size_t)index];
    const auto scale = theme::pictureScale (row);
    container->startDragging (favoriteDragText (savedPlayers[(size_t)index].name), &row,
        juce::ScaledImage (row.createComponentSnapshot (row.getLocalBounds (), true, scale), scale), false);
}

void SamplesPanel::setPlayingPath (const juce::String& path)
{
    if (path == playingPath)
        return;
    playingPath = path;
    if (const int dot = lastEntryOf (path); dot != map.playingDot)
    {
        map.playingDot = dot;
        map.repaint ();
    }
    for (int i = 0; i < getNumRows (); ++i)
        if (auto* row = dynamic_cast<SampleRow*> (sampleList.getComponentForRowNumber (i)))
            row->setPlaying (
                path.isNotEmpty () && i < (int)rows.size () && entries[(size_t)rows[(size_t)i]].path == path);
    refreshCards ();
}

void SamplesPanel::showHearted (bool on)
{
    if ((quick.kind == 3) == on)
        return;
    quick.kind = on ? 3 : 0;
    refresh ();
}

void SamplesPanel::setMarkDropLit (bool lit)
{
    auto& heart = static_cast<MarkPill&> (filterPill ("HEART"));
    if (heart.dropLit != lit)
    {
        heart.dropLit = lit;
        heart.repaint ();
    }
}

void SamplesPanel::toggleChips ()
{
    chipsShown = !chipsShown;
    resized ();
    repaint ();
}

// ---- list rows -----------------------------------------------------------------------------------

int SamplesPanel::getNumRows () { return (int)rows.size (); }

juce::Component* SamplesPanel::refreshComponentForRow (int n, bool, juce::Component* existing)
{
    auto* row = dynamic_cast<SampleRow*> (existing);
    if (row == nullptr)
    {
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
        row->onPlay
            = [this, n] { auditionRow (n, juce::ModifierKeys::getCurrentModifiersRealtime ().isAltDown ()); };
        row->onClick = [this, n] { clickRow (n, juce::ModifierKeys::getCurrentModifiersRealtime ()); };
        row->onDrag = [this, n] (const juce::MouseEvent&) { startSamplesDrag (n); };
        row->onHeart = [this, path = E.path] { toggleHeart (path); };
    }
    else
    {
        row->setData ({});
        row->setSelected (false);
        row->setPlaying (false);
        row->onPlay = row->onClick = row->onHeart = nullptr;
        row->onDrag = nullptr;
    }
    return row;
}

void SamplesPanel::clickRow (int row, juce::ModifierKeys mods)
{
    if (row < 0 || row >= (int)rows.size ())
        return;
    if (mods.isCtrlDown ())
    {
        if (selectedRows.erase (row) == 0)
            selectedRows.insert (row);
        anchorRow = row;
    }
    else if (mods.isShiftDown () && anchorRow >= 0)
    {
        for (int r = std::min (anchorRow, row); r <= std::max (anchorRow, row); ++r)
            selectedRows.insert (r);
    }
    else
    {
        selectedRows = { row };
        anchorRow = row;
    }
    if (isShowing ())
        grabKeyboardFocus ();
    repaint ();
    for (int i = 0; i < (int)rows.size (); ++i)
        if (auto* r = dynamic_cast<SampleRow*> (sampleList.getComponentForRowNumber (i)))
            r->setSelected (selectedRows.count (i) != 0);
}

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
    if (selectedRows.count (row) == 0 || selectedRows.size () < 2)
        paths.add (entries[(size_t)rows[(size_t)row]].path);
    else
        for (int r : selectedRows)
            paths.add (entries[(size_t)rows[(size_t)r]].path);
    juce::Component* source = sampleList.getComponentForRowNumber (row);
    if (source == nullptr)
        source = this;
    const auto scale = theme::pictureScale (*source);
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
    const bool relayout = status.isEmpty () != text.isEmpty ();
    status = text;
    progress = p;
    warning = warn;
    if (relayout)
        resized ();
    repaint ();
}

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
    s << " | sort " << juce::String::fromUTF8 (kSortNames[std::clamp (sortMode, 0, 4)]);
    if (!sortNatural)
        s << " flipped";
    s << " | folder " << (folder.isEmpty () ? juce::String ("(all)") : fileNameOf (folder));
    s << " | " << shownCount << " of " << (int)entries.size () << " rows | " << (int)hearted.size ()
      << " hearted | ranked in " << juce::String (rankMillis, 2) << " ms";
    return s;
}

juce::String SamplesPanel::cardsSummary () const
{
    juce::String s;
    for (int r = 0; r < 6; ++r)
    {
        s << "\n  " << kRoleNames[r] << " ";
        const int e = currentSuggestion (r);
        if (e < 0)
        {
            s << "(none)";
            continue;
        }
        const auto& E = entries[(size_t)e];
        const auto& M = matches[(size_t)e];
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

// ---- the folder list ------------------------------------------------------------------------

int SamplesPanel::FolderModel::getNumRows () { return (int)panel.folderRows.size (); }

juce::Component* SamplesPanel::FolderModel::refreshComponentForRow (int n, bool, juce::Component* existing)
{
    auto* row = dynamic_cast<FolderRow*> (existing);
    if (row == nullptr)
    {
        delete existing;
        row = new FolderRow ();
        row->addMouseListener (this, false);
    }
    if (n < 0 || n >= (int)panel.folderRows.size ())
    {
        row->setRow ({}, 0, 0, false, false);
        row->onToggle = row->onClick = nullptr;
        return row;
    }
    const auto& node = panel.folderNodes[(size_t)panel.folderRows[(size_t)n]];
    row->setRow (
        node.name, node.count, node.depth, node.hasChildren, panel.openFolders.count (node.path) != 0);
    const bool chosen = panel.folder.isNotEmpty () && sameFolder (node.path, panel.folder);
    if (row->selected != chosen)
    {
        row->selected = chosen;
        row->repaint ();
    }
    auto* owner = &panel;
    const auto path = node.path;
    row->onToggle = [owner, path]
    {
        if (owner->openFolders.erase (path) == 0)
            owner->openFolders.insert (path);
        owner->flattenFolders ();
    };
    row->onClick = [owner, path]
    { owner->showFolder (sameFolder (path, owner->folder) ? juce::String () : path); };
    return row;
}

juce::StringArray SamplesPanel::FolderModel::menuEntries (int row) const
{
    juce::StringArray entries;
    if (row < 0 || row >= (int)panel.folderRows.size ())
        return entries;
    // The desktop's file manager shows the folder; there is no Finder here.
    entries.add ("Show in file manager");
    if (panel.onForgetFolder)
        entries.add ("Forget this folder");
    return entries;
}

void SamplesPanel::FolderModel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (!e.mods.isRightButtonDown () || row < 0 || row >= (int)panel.folderRows.size ())
        return;
    const auto path = panel.folderNodes[(size_t)panel.folderRows[(size_t)row]].path;
    juce::Component::SafePointer<SamplesPanel> owner (&panel);
    juce::PopupMenu menu;
    for (const auto& entry : menuEntries (row))
    {
        if (entry == "Show in file manager")
            menu.addItem (entry, [path] { openExternally (path); });
        else
            menu.addItem (entry,
                [owner, path]
                {
                    if (owner != nullptr && owner->onForgetFolder)
                        owner->onForgetFolder (juce::File (path));
                });
    }
    menu.showMenuAsync (juce::PopupMenu::Options ().withMousePosition ());
}

void SamplesPanel::FolderModel::mouseDown (const juce::MouseEvent& e)
{
    if (!e.mods.isRightButtonDown ())
        return;
    const int row = panel.folderList.getRowNumberOfComponent (e.eventComponent);
    if (row >= 0)
        listBoxItemClicked (row, e);
}
} // namespace kobu::ui
