#include "StripComponent.h"

#include "browser/TrackFunctions.h"
#include "shell/LabelTables.h"
#include "shell/Theme.h"
#include "shell/UiState.h"

#include "kobu/library/SampleTags.h"

namespace kobu::ui
{
namespace
{
constexpr int kSideColumnWidth = 56;
constexpr int kPillHeight = 20;
constexpr int kPad = 6;
constexpr int kHeaderHeight = 16;

// The audio files among dragged paths: names any readable format takes.
juce::StringArray audioFilesAmong (const juce::StringArray& paths)
{
    juce::StringArray audio;
    for (const auto& path : paths)
        if (path.isNotEmpty () && juce::File::isAbsolutePath (path))
        {
            const juce::File file (path);
            if (!file.isDirectory () && file.hasFileExtension (audioFileWildcard ().replace ("*", "")))
                audio.add (path);
        }
    return audio;
}
} // namespace

StripComponent::StripComponent (int index) : rowIndex (index)
{
    const int slot = ((index % 8) + 8) % 8;
    colour = theme::darkPalette().stripHues[(size_t) slot];
    family = slot;
    instrument = library::kShelves[(size_t) slot].representative;
    const auto& saved = uiState();
    editRowOpen = saved.editRowOpen;
    topRowClosed = saved.topRowClosed;
    rollBeside = saved.rollBeside;
    grid = juce::jlimit (0, 5, saved.gridIndex);
    number.setClickable (false);
    number.setSolidWhenActive (true);
    mode.setStyle (Pill::styleTileText);
    mode.setOutlined (true);
    addAndMakeVisible (number);
    addAndMakeVisible (mode);
    addAndMakeVisible (record);
    addChildComponent (kit);
    kit.onPadHit = [this] (int pad)
    {
        if (onKitPadHit)
            onKitPadHit (rowIndex, pad);
    };
    kit.onPadStep = [this] (int pad, int step)
    {
        if (onKitPadStep)
            onKitPadStep (rowIndex, pad, step);
    };
    kit.onPadEdited = [this] (int)
    {
        refreshHeader ();
        if (onKitEdited)
            onKitEdited (rowIndex);
    };
}

StripComponent::~StripComponent () = default;

void StripComponent::showRoll (bool shouldShow)
{
    if (rollShown == shouldShow)
        return;
    rollShown = shouldShow;
    resized ();
    repaint ();
    if (onViewChanged)
        onViewChanged (rowIndex);
}

void StripComponent::setPeakSources (
    deck::PeakSource source, uint64_t key, const void* identity, deck::PeakSource source2)
{
    const bool kindChanged
        = (source == nullptr) != (peakSource == nullptr) || (source2 == nullptr) != (peakSource2 == nullptr);
    if (!peaksDirty && !kindChanged && key == peakKey && identity == peakIdentity)
        return;
    peakSource = std::move (source);
    peakSource2 = std::move (source2);
    peakKey = key;
    peakIdentity = identity;
    peaksDirty = false;
    overview.setStemPeaks (peakSource, key, peakSource2);
    repaint ();
}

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
    if (sample == nullptr && m != ModeSynth && m != ModeKit)
        return what;
    return "replaces " + header + juce::String::fromUTF8 (" \xc2\xb7 ") + what;
}

int StripComponent::kitPadAt (int x, int y) const
{
    if (!kit.isVisible () || !kit.getBounds ().contains (x, y))
        return -1;
    const juce::Point<int> at (x - kit.getX (), y - kit.getY ());
    const int pad = kit.padAt (at.x, at.y);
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

// Drags from inside the program (player cards, favourites, sample drags)
// are taken once their descriptions are readable here; until then the row
// refuses them.
bool StripComponent::isInterestedInDragSource (const SourceDetails&) { return false; }
void StripComponent::itemDragEnter (const SourceDetails&) { }
void StripComponent::itemDragMove (const SourceDetails&) { }
void StripComponent::itemDragExit (const SourceDetails&) { }
void StripComponent::itemDropped (const SourceDetails&) { }

juce::String StripComponent::getTooltip () { return {}; }

void StripComponent::setPlayer (PlayerState* newState, int playerIndex)
{
    state = newState;
    player = playerIndex;
    if (player >= 0)
        kit.setColour (theme::stripHues[(size_t) (player % 8)]);
    kit.setPlayer (state);
    refresh();
}

void StripComponent::registerMapTargets (MapRegistry& registry, const std::string& prefix, const std::string& group)
{
    kit.registerMapTargets (registry, prefix, group);
}

void StripComponent::setSelected (bool shouldBeSelected)
{
    if (selected == shouldBeSelected)
        return;
    selected = shouldBeSelected;
    number.setActive (selected);
    repaint();
}

void StripComponent::setEditRowOpen (bool open)
{
    if (editRowOpen == open)
        return;
    editRowOpen = open;
    resized();
    repaint();
}

void StripComponent::setTopRowClosed (bool closed)
{
    if (topRowClosed == closed)
        return;
    topRowClosed = closed;
    resized();
    repaint();
}

void StripComponent::showGrid (int division)
{
    grid = juce::jlimit (0, 5, division);
    repaint();
}

void StripComponent::setInstrument (int shelf, int instrumentShown, const std::string& word)
{
    if (family == shelf && instrument == instrumentShown && ownWord == word)
        return;
    family = shelf;
    instrument = instrumentShown;
    ownWord = word;
    repaint();
}

void StripComponent::setMirrored (bool shouldMirror)
{
    if (mirrored == shouldMirror)
        return;
    mirrored = shouldMirror;
    resized();
    repaint();
}

void StripComponent::setTakeOptions (bool shouldCountIn, bool shouldLoop, bool shouldOverdub)
{
    countIn = shouldCountIn;
    loop = shouldLoop;
    overdub = shouldOverdub;
}

void StripComponent::setSample (std::shared_ptr<const SampleData> newSample, const juce::String& newName,
                                bool hasFailed)
{
    sample = std::move (newSample);
    name = newName;
    failed = hasFailed;
    refresh(); // a load may have changed the player's mode
}

void StripComponent::setSlices (std::vector<float> positions, bool live)
{
    if (positions == slices && live == slicesPushed)
        return;
    slices = std::move (positions);
    slicesPushed = live;
    repaint();
}

void StripComponent::refresh()
{
    number.setText (player >= 0 ? juce::String (player + 1) : juce::String());
    const int m = state != nullptr ? juce::jlimit (0, (int) ModeKit, (int) state->mode.load()) : ModeLoop;
    mode.setText (modeLabel[m]);
    shownMode = m;
    kit.setVisible (m == ModeKit);
    refreshHeader();
    repaint();
}

void StripComponent::flashName (const juce::String& text)
{
    flashed = text;
    repaint();
    juce::Timer::callAfterDelay (1500, [safe = juce::Component::SafePointer<StripComponent> (this), text] {
        if (safe != nullptr && safe->flashed == text)
        {
            safe->flashed.clear();
            safe->repaint();
        }
    });
}

void StripComponent::refreshHeader()
{
    const bool isKit = state != nullptr && state->mode.load() == ModeKit;
    header = ! isKit ? juce::String() : shownKit.name.empty() ? juce::String ("NEW KIT")
                                                               : juce::String::fromUTF8 (shownKit.name.c_str());
    repaint();
}

void StripComponent::tick()
{
    const int m = state != nullptr ? juce::jlimit (0, (int) ModeKit, (int) state->mode.load()) : ModeLoop;
    if (m != shownMode)
        refresh();
}

juce::Rectangle<int> StripComponent::sideColumn() const
{
    auto r = getLocalBounds();
    return mirrored ? r.removeFromLeft (kSideColumnWidth) : r.removeFromRight (kSideColumnWidth);
}

void StripComponent::resized()
{
    auto side = sideColumn().reduced (kPad);
    number.setBounds (side.removeFromTop (kPillHeight));
    side.removeFromTop (kPad);
    mode.setBounds (side.removeFromTop (kPillHeight));
    side.removeFromTop (kPad);
    record.setBounds (side.removeFromTop (kPillHeight).withSizeKeepingCentre (kPillHeight, kPillHeight));
    auto body = getLocalBounds().withTrimmedLeft (mirrored ? kSideColumnWidth : 0)
                    .withTrimmedRight (mirrored ? 0 : kSideColumnWidth)
                    .reduced (kPad);
    body.removeFromTop (kHeaderHeight);
    kit.setBounds (body);
}

void StripComponent::paintOverChildren (juce::Graphics& g)
{
    if (!dropHover)
        return;
    const auto hue = stripColour ();
    g.setColour (theme::surface.withAlpha (0.85f));
    g.fillRect (getLocalBounds ());
    g.setColour (hue);
    g.drawRect (getLocalBounds (), 2);
    auto r = getLocalBounds ().withSizeKeepingCentre (getWidth (), 2 * kPillHeight);
    g.setFont (theme::font (13.0f, juce::Font::bold));
    g.drawText (dropTitle, r.removeFromTop (kPillHeight), juce::Justification::centred, true);
    g.setColour (theme::textDim);
    g.setFont (theme::font (11.0f));
    g.drawText (dropDetail, r, juce::Justification::centred, true);
}

void StripComponent::paint (juce::Graphics& g)
{
    g.setColour (theme::surface);
    g.fillRect (getLocalBounds());
    const auto hue = stripColour();
    g.setColour (theme::surfaceRaised);
    g.fillRect (sideColumn());
    g.setColour (hue);
    const auto side = sideColumn();
    g.fillRect (mirrored ? side.getRight() - 2 : side.getX(), side.getY(), 2, side.getHeight());
    if (name.isNotEmpty())
    {
        auto body = getLocalBounds().reduced (kPad);
        if (mirrored)
            body.removeFromLeft (kSideColumnWidth);
        else
            body.removeFromRight (kSideColumnWidth);
        g.setColour (failed ? theme::red : theme::text);
        g.setFont (theme::font (12.0f, juce::Font::bold));
        g.drawText (name, body.removeFromTop (kPillHeight), juce::Justification::centredLeft, true);
    }
    g.setColour (theme::line);
    g.fillRect (0, getHeight() - 1, getWidth(), 1);
    if (header.isNotEmpty())
    {
        g.setColour (theme::text);
        g.setFont (theme::mono (11.0f, juce::Font::bold));
        g.drawText (header, kit.getX(), kit.getY() - kHeaderHeight, kit.getWidth(), kHeaderHeight,
                    juce::Justification::centredLeft, true);
    }
}
} // namespace kobu::ui
