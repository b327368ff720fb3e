#include "StripComponent.h"

#include "browser/TrackFunctions.h"
#include "master/Icons.h"
#include "midi/GridChoices.h"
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
constexpr int kHeaderRowHeight = 37;
constexpr int kRollRowHeight = 28;

// The header's background pieces; what they draw comes with the header's
// folded look.
struct HeaderShade : public juce::Component
{
    HeaderShade() { setOpaque (true); }
    void paint (juce::Graphics& g) override
    {
        g.fillAll (theme::surface);
        theme::strokeRect (g, getLocalBounds(), theme::lineStrong);
    }
};

struct PaintCell : public juce::Component
{
    std::function<void (juce::Graphics&)> draw;
    void paint (juce::Graphics& g) override
    {
        if (draw == nullptr)
            return;
        g.setOrigin (-getPosition());
        draw (g);
    }
};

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
    buildHeader();
    buildViewChips();
    buildRollRow();
    buildRail();
    addChildComponent (kit);
    kit.toBack();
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
    // A press on the engine view while the roll stands beside it brings the
    // engine view back; one on the roll shows the roll.
    enginePress.onPress = [this]
    {
        if (rollFits && rollShown)
            showRoll (false);
    };
    rollPress.onPress = [this]
    {
        if (rollFits && !rollShown)
            showRoll (true);
    };
    kit.addMouseListener (&enginePress, true);
    controls = std::make_unique<PlayerControls> (*this, rowIndex, colour);
    controls->instrument = instrument;
    controls->setNeon();
    wireControls();
}

StripComponent::~StripComponent ()
{
    kit.removeMouseListener (&enginePress);
}

void StripComponent::buildHeader()
{
    gearButton = std::make_unique<IconButton> (juce::String::fromUTF8 ("â"), 13.0f, colour);
    gearButton->setIconPainter (drawGear, 5.0f);
    editButton = std::make_unique<Pill> ("EDIT", theme::blue);
    editButton->setStyle (Pill::styleTileText);
    editButton->setActive (editRowOpen);
    editButton->onClick = [this] { setEditRowOpen (!editRowOpen); };
    headerShade = std::make_unique<HeaderShade>();
    badgeCell = std::make_unique<PaintCell>();
    badgeCell->setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    headerTab = std::make_unique<PaintCell>();
    headerTab->setOpaque (true);
    addAndMakeVisible (*gearButton);
    addAndMakeVisible (*editButton);
    addChildComponent (*headerShade);
    addChildComponent (*badgeCell);
    addChildComponent (*headerTab);
}

void StripComponent::buildViewChips()
{
    zoomInChip = std::make_unique<ViewChip> ("+", theme::blue);
    zoomOutChip = std::make_unique<ViewChip> (juce::String::fromUTF8 ("â"), theme::blue);
    snapChip = std::make_unique<ViewChip> ("G", theme::blue);
    snapChip->setOn (true);
    gridSelect = std::make_unique<SelectField> (colour);
    gridSelect->setItems (gridChoiceNames());
    gridSelect->setSelectedIndex (grid);
    instrumentButton = std::make_unique<InstrumentButton> (colour);
    for (juce::Component* c : { (juce::Component*) zoomInChip.get(), (juce::Component*) zoomOutChip.get(),
             (juce::Component*) snapChip.get(), (juce::Component*) gridSelect.get(),
             (juce::Component*) instrumentButton.get() })
        addAndMakeVisible (*c);
}

void StripComponent::buildRollRow()
{
    auto fader = [] (const char* label)
    {
        auto f = std::make_unique<HFader> (label, theme::blue);
        f->setFontHeight (8.0f);
        return f;
    };
    quantFader = fader ("QUANT");
    viewFader = fader ("VIEW");
    rowsFader = fader ("ROWS");
    doubleButton = std::make_unique<Pill> (juce::String::fromUTF8 ("Ã" "2"), theme::blue);
    halveButton = std::make_unique<Pill> (juce::String::fromUTF8 ("ÃÂ½"), theme::blue);
    for (juce::Component* c : { (juce::Component*) quantFader.get(), (juce::Component*) doubleButton.get(),
             (juce::Component*) halveButton.get(), (juce::Component*) viewFader.get(),
             (juce::Component*) rowsFader.get() })
        addChildComponent (*c);
}

void StripComponent::buildRail()
{
    auto fader = [this] (const char* label, juce::Colour c, bool centred, float value)
    {
        auto f = std::make_unique<HFader> (label, c);
        f->setCentred (centred ? 1 : 0);
        f->setValue (value, false);
        addAndMakeVisible (*f);
        return f;
    };
    delayFader = fader ("DLY", theme::fxDelay, false, 0.0f);
    reverbFader = fader ("REV", theme::fxReverb, false, 0.0f);
    driveFader = fader ("DRV", theme::fxClipper, false, 0.0f);
    sidechainFader = fader ("SC", theme::fxSidechain, false, 0.0f);
    highFader = fader ("HIGH", colour, true, 0.5f);
    midFader = fader ("MID", colour, true, 0.5f);
    lowFader = fader ("LOW", colour, true, 0.5f);
    filterFader = fader ("FILTER", colour, true, 0.5f);
    playButton = std::make_unique<Pill> (juce::String::fromUTF8 ("â¶"), colour);
    playButton->setGlyph (Pill::glyphPlay);
    playButton->setStyle (Pill::styleTile);
    playButton->setSolidWhenActive (true);
    addAndMakeVisible (*playButton);
    volumeFader = std::make_unique<Fader> (colour);
    addAndMakeVisible (*volumeFader);
}

// The control row's own callbacks reach the row's, each with its arguments
// unchanged (the control row passes the slot already).
void StripComponent::wireControls()
{
    auto& c = *controls;
    c.onRelayout = [this] { resized(); };
    c.onRepaint = [this] { repaint(); };
    c.onShowTip = [this] (juce::Component& at, const juce::String& tip)
    {
        if (onShowTip)
            onShowTip (at, tip);
    };
    c.onChanged = [this] (int slot)
    {
        if (onControlsChanged)
            onControlsChanged (slot);
    };
    c.onRecord = [this] (int slot)
    {
        if (onRecord)
            onRecord (slot);
    };
    c.onSlicesChanged = [this] (int slot)
    {
        if (onSlicesChanged)
            onSlicesChanged (slot);
    };
    c.onModeChanged = [this] (int slot, PlayMode from, PlayMode to)
    {
        if (onModeChanged)
            onModeChanged (slot, from, to);
    };
    c.onKeysToggled = [this] (int slot)
    {
        if (onKeysToggled)
            onKeysToggled (slot);
    };
    c.onBeforeSynth = [this] (int slot)
    {
        if (onBeforeSynth)
            onBeforeSynth (slot);
    };
    c.onBeforeKit = [this] (int slot)
    {
        if (onBeforeKit)
            onBeforeKit (slot);
    };
    c.onCrateStep = [this] (int slot, int direction)
    {
        if (onCrateStep)
            onCrateStep (slot, direction);
    };
    c.onTrackLoop = [this] (int slot)
    {
        if (onTrackLoop)
            onTrackLoop (slot);
    };
    c.onTakeSettings = [this] (int slot, bool countIn, bool loop, bool overdub)
    {
        if (onTakeSettings)
            onTakeSettings (slot, countIn, loop, overdub);
    };
}

std::vector<juce::Component*> StripComponent::ownedChildren()
{
    return { gearButton.get(), editButton.get(), headerShade.get(), badgeCell.get(), headerTab.get(),
        zoomInChip.get(), zoomOutChip.get(), snapChip.get(), gridSelect.get(), instrumentButton.get(),
        quantFader.get(), viewFader.get(), rowsFader.get(), doubleButton.get(), halveButton.get(),
        delayFader.get(), reverbFader.get(), driveFader.get(), sidechainFader.get(), highFader.get(),
        midFader.get(), lowFader.get(), filterFader.get(), playButton.get(), volumeFader.get(), &kit,
        controls->crateStepper.get(), controls->recordButton.get() };
}

void StripComponent::setStores (const library::UserVocab* vocab, SynthPresetStore* presets, KitStore* kits)
{
    vocabulary = vocab;
    presetStore = presets;
    kitStore = kits;
}

void StripComponent::setMasterBpm (double bpm)
{
    masterBpm = bpm;
    controls->setMasterBpm (bpm);
}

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
    // A new roll for every binding; none while unbound.
    roll.reset();
    if (state != nullptr)
    {
        roll = std::make_unique<StripRoll> (state, colour);
        roll->onNotesChanged = [this] (const std::vector<Note>& notes)
        {
            if (onNotesChanged)
                onNotesChanged (rowIndex, notes);
        };
        roll->onNoteOn = [this] (int pitch, float velocity)
        {
            if (onNoteOn)
                onNoteOn (rowIndex, pitch, velocity);
        };
        roll->onNoteOff = [this]
        {
            if (onNoteOff)
                onNoteOff (rowIndex);
        };
        roll->addMouseListener (&rollPress, true);
        addChildComponent (*roll);
    }
    controls->player = state;
    controls->stripIndex = rowIndex;
    controls->setMasterBpm (masterBpm);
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

void StripComponent::setEditWindowClosed (bool closed)
{
    if (editWindowClosed == closed)
        return;
    editWindowClosed = closed;
    resized();
    repaint();
}

void StripComponent::setInputBadges (const juce::String& audio, const juce::String& midi)
{
    if (audioBadgeText == audio && midiBadgeText == midi)
        return;
    audioBadgeText = audio;
    midiBadgeText = midi;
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
    controls->setTakeSettings (shouldCountIn, shouldLoop, shouldOverdub);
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
    if (state != nullptr)
        controls->refresh(); // lays the row out again
    else
        resized();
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

juce::Rectangle<int> StripComponent::nameArea() const
{
    auto body = getLocalBounds().reduced (kPad);
    body.removeFromTop (kHeaderRowHeight);
    if (mirrored)
        body.removeFromLeft (kSideColumnWidth);
    else
        body.removeFromRight (kSideColumnWidth);
    return body.removeFromTop (kPillHeight);
}

juce::Rectangle<int> StripComponent::sideColumn() const
{
    auto r = getLocalBounds();
    return mirrored ? r.removeFromLeft (kSideColumnWidth) : r.removeFromRight (kSideColumnWidth);
}

void StripComponent::resized()
{
    if (controls == nullptr)
        return; // still being built
    auto side = sideColumn().reduced (kPad);
    number.setBounds (side.removeFromTop (kPillHeight));
    side.removeFromTop (kPad);
    mode.setBounds (side.removeFromTop (kPillHeight));
    auto content = getLocalBounds().withTrimmedLeft (mirrored ? kSideColumnWidth : 0)
                       .withTrimmedRight (mirrored ? 0 : kSideColumnWidth);

    // The header row: the control row's items at the roomiest level that
    // fits, then EDIT and the gear.
    const auto headerArea = content.removeFromTop (juce::jmin (kHeaderRowHeight, content.getHeight()));
    for (headerLevel = 0; headerLevel < 4; ++headerLevel)
    {
        headerRow.items.clear();
        controls->placeSteppers (headerRow, headerLevel);
        controls->placeInRow (headerRow, headerLevel);
        headerRow.add (nullptr, 0, true);
        headerRow.nextRule = true;
        headerRow.add (editButton.get(), 40);
        headerRow.add (gearButton.get(), 28);
        if (headerRow.layout (headerArea.reduced (0, kPad)) >= 0 || headerLevel == 3)
            break;
    }

    // The control line under the content while the edit row is open and
    // there is room for it; the content keeps the rest.
    const bool rollRowShown = editRowOpen && content.getHeight() >= 56 && !controls->trackMode;
    juce::Rectangle<int> line;
    if (rollRowShown)
    {
        line = content.removeFromBottom (juce::jmin (kRollRowHeight, content.getHeight())).reduced (kPad, 0);
        content.removeFromBottom (juce::jmin (3, content.getHeight()));
    }
    controls->layoutRow (line, rollRowShown, false);

    const int m = state != nullptr ? (int) state->mode.load() : (int) ModeLoop;
    const bool rollAlone = roll != nullptr && rollShown && content.getHeight() >= 64 && m != ModeLoop;
    auto body = content.reduced (kPad, 0);
    body.removeFromTop (juce::jmin (kHeaderHeight, body.getHeight()));
    kit.setBounds (body);
    kit.setVisible (m == ModeKit && !rollAlone);
    if (roll != nullptr)
    {
        roll->setBounds (content);
        roll->setVisible (rollAlone);
    }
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
        g.setColour (failed ? theme::red : theme::text);
        g.setFont (theme::font (12.0f, juce::Font::bold));
        g.drawText (name, nameArea(), juce::Justification::centredLeft, true);
    }
    g.setColour (theme::line);
    g.fillRect (0, getHeight() - 1, getWidth(), 1);
    headerRow.paintRules (g);
    controls->paintCaptions (g);
    if (header.isNotEmpty())
    {
        g.setColour (theme::text);
        g.setFont (theme::mono (11.0f, juce::Font::bold));
        g.drawText (header, kit.getX(), kit.getY() - kHeaderHeight, kit.getWidth(), kHeaderHeight,
                    juce::Justification::centredLeft, true);
    }
}
} // namespace kobu::ui
