/*
 * Draws and runs a horizontal control bar: transport, tempo, key, click, prompt, create and
 * snapshot controls, and screen tabs. User input goes from a control's handler to the transport or
 * to one of the bar's optional on... callbacks, while state from outside comes in through setters
 * that mostly compare first and repaint only on a change. layoutRow fills the row and the matching
 * list of cell names; resized derives the caption areas from them, and paint, the drag targets and
 * the cell queries read the result. The tempo caption doubles as a drag grip, and a payload held
 * over SAMPLES starts a delayed callback.
 */
#include "MasterBar.h"

#include "common/DragPayloads.h"
#include "look/Glyphs.h"
#include "look/GrabCursor.h"
#include "look/Icons.h"
#include "midi/MapRegistry.h"

#include "kobu/Diagnostics.h"
#include "kobu/NearlyEqual.h"
#include "kobu/Transport.h"
#include "kobu/harmony/Key.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kobu::ui
{
namespace
{
constexpr int kScales = kScaleCount;
// Indexed by scale number, so the order matters: refreshKeyNames treats index 1 (maj) and 4 (mix)
// as major and the other indices as minor.
const std::array<const char*, kScales> kScaleShort { "min", "maj", "dor", "phr", "mix" };

constexpr float kDimmedAlpha = 0.38f;
// The bar's captions ("MASTER BPM", "CLICK", "KEY", "OCT") at the type floor:
// their capitals fill the caption band.
constexpr float kCaptionFont = theme::kFloorFontHeight;
constexpr int kCaptionHeight = 10;
/** Inner areas lower than this are "short": captions sit 1 px from the top, not 3. */
constexpr int kTallInner = 30;
constexpr int kGripWidth = 5;

// Keeps a scale index usable for kScaleShort: -1 becomes 0, and anything past the end becomes the
// last scale.
int clampScale (int i) { return juce::jlimit (0, kScales - 1, i); }

void barCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> r, juce::Colour c,
    juce::Justification justification)
{
    g.setColour (c);
    g.setFont (theme::mono (kCaptionFont, juce::Font::bold));
    g.drawText (text, r, justification, true);
}

} // namespace

// ---- KeyAuto ---------------------------------------------------------------------

KeyAuto::KeyAuto() { updateTooltip(); }

KeyAuto::~KeyAuto() = default;

// The text depends on both on and track, so this has to run after either one changes. A track of 0
// or below means that no track is MASTER.
void KeyAuto::updateTooltip()
{
    if (! on)
        setTooltip ("AUTO: let the MASTER track set the key");
    else if (track <= 0)
        setTooltip ("AUTO: no track is MASTER yet - the key stays where it is");
    else
        setTooltip ("AUTO: the key follows track " + juce::String (track) + " - touch NOTE or SCALE to take it back");
}

bool KeyAuto::hitTest (int x, int y) { return insideFrame (x, y, getWidth(), getHeight()); }

void KeyAuto::mouseDown (const juce::MouseEvent&) { pressed = true; }

void KeyAuto::mouseUp (const juce::MouseEvent& e)
{
    // A release counts only after a press on this component, and only when it ends inside the
    // bounds, so sliding off before letting go cancels the click.
    if (! pressed)
        return;
    // Cleared before onClick runs, so the press is already finished whatever the handler does.
    pressed = false;
    const auto p = e.getPosition();
    if (p.x >= 0 && p.x < getWidth() && p.y >= 0 && p.y < getHeight() && onClick)
        onClick();
}

void KeyAuto::paint (juce::Graphics& g) { paintLamp (g, isMouseOver()); }

void KeyAuto::paintLamp (juce::Graphics& g, bool hovering)
{
    const int w = getWidth(), h = getHeight();
    const int iw = std::max (0, w - 2), ih = std::max (0, h - 2);
    const int top = ih >= kTallInner ? 3 : 1;
    const int band = top + kCaptionHeight;
    // The height left under the caption band. In a 48 px high component ih is 46, top 3 and band
    // 13, which leaves 46 - 13 - 3 - 1 = 29. The max keeps a very low component from giving a
    // negative room.
    const int room = std::max (0, ih - band - top - 1);
    const auto c = theme::adapt (theme::blue);

    if (on)
    {
        // Switched on without a MASTER track, the frame is only dimmed: an opaque alpha of 255
        // becomes 97. It tells "on but waiting" apart from "on and following".
        auto frame = c;
        if (track <= 0)
            frame = c.withAlpha ((juce::uint8) std::min (255, juce::roundToInt (c.getAlpha() * kDimmedAlpha)));
        theme::strokeRect (g, getLocalBounds(), frame);
    }
    else if (hovering)
        theme::strokeRect (g, getLocalBounds(), c);

    // The height of the block to centre: 12 for the word alone, or 27 with the badge, which starts
    // 15 below the word and is 12 high. With a room of 29 and a band of 13 the word starts at y 15
    // when on and at y 22 when off.
    const int k = on ? 27 : 12;
    const int y = band + 1 + (room - k) / 2;
    g.setColour (on ? c : (hovering ? theme::textBright : theme::textDim));
    g.setFont (theme::mono (theme::kFloorFontHeight, on ? juce::Font::bold : juce::Font::plain));
    g.drawText ("AUTO", juce::Rectangle<int> (1, y, iw, 12), juce::Justification::centred, false);

    if (! on)
        return;
    // Centred under the word: in a 30 px wide component iw is 28, so the badge runs from x 7 to
    // 23, around the middle at 15.
    const juce::Rectangle<int> badge (iw / 2 - 7, y + 15, 16, 12);
    if (track > 0)
    {
        g.setColour (theme::adapt (trackColour));
        g.fillRect (badge);
        g.setColour (theme::onAccent);
        g.setFont (theme::mono (8.0f, juce::Font::bold));
        g.drawText (juce::String (track), badge, juce::Justification::centred, false);
    }
    else
    {
        // No track to name, so a dash takes the place of the number and the word above keeps its
        // position.
        g.setColour (theme::text);
        g.setFont (theme::mono (9.0f, juce::Font::plain));
        g.drawText (utf8 ("\xe2\x80\x94"), badge, juce::Justification::centred, false);
    }
}

// ---- MasterBar ---------------------------------------------------------------------

MasterBar::TipPill::TipPill (const juce::String& text, const juce::String& tip) : Pill (text, theme::blue)
{
    setTooltip (tip);
}

MasterBar::MasterBar (Transport& t)
    : mixTab ("MIX", utf8 ("Mixer \xe2\x80\x94 \xe2\x8c\x83M")),
      samplesTab ("SAMPLES", utf8 ("Samples \xe2\x80\x94 \xe2\x8c\x83L")),
      tracksTab ("TRACKS", utf8 ("Tracks \xe2\x80\x94 \xe2\x8c\x83T")),
      snapshotButton (utf8 ("\xe2\x96\xa3"), 15.0f, theme::accent),
      settingsButton (utf8 ("\xe2\x9a\x99"), 15.0f, theme::blue),
      bpmField (40.0f, 300.0f, 0.3f, theme::amber),
      transport (t),
      noteColour (theme::mint)
{
    // Children in z-order: later ones lie on top.
    for (int i = 0; i < 3; ++i)
    {
        auto& tab = screenTab (i);
        tab.onClick = [this, i] { pressScreenTab (i); };
        addAndMakeVisible (tab);
    }
    screenTabA.setActive (true);
    samplesTab.onClick = [this] { if (onSamples) onSamples(); };
    addAndMakeVisible (samplesTab);
    tracksTab.onClick = [this] { if (onTracks) onTracks(); };
    addAndMakeVisible (tracksTab);
    mixTab.onClick = [this] { if (onMixer) onMixer(); };
    addAndMakeVisible (mixTab);

    playButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    playButton.setRepaintsOnMouseActivity (true);
    // A beat of -1 means that no beat is lit; refreshTransport uses the same value while stopped
    // and during the count-in.
    playButton.beat = -1;
    playButton.beatCount = 4;
    playButton.onClick = [this] { togglePlay(); };
    addAndMakeVisible (playButton);

    bpmField.fontSize = 22.0f;
    bpmField.textColour = theme::amber;
    bpmField.textFromValue = [] (float v) { return juce::String (v, 1); };
    // The field writes to the transport, and refreshTransport brings the transport's tempo back
    // into the field, so the transport holds the tempo that counts.
    bpmField.onChange = [this] (float v) { transport.setTempo (v); };
    bpmField.setValue ((float) transport.tempo(), false);
    // The field's default is the tempo the transport has at construction, not a fixed number.
    bpmField.defaultValue = (float) transport.tempo();
    bpmField.hasDefault = true;
    addAndMakeVisible (bpmField);

    keyField.scrubbable = true;
    keyField.minIndex = 0;
    keyField.maxIndex = -1;
    keyField.doubleClickIndex = 0;
    {
        // Sharp spellings are only the starting list. refreshKeyNames, called further down,
        // replaces them with the spelling that fits the current key and scale.
        juce::StringArray sharps;
        for (int pc = 0; pc < 12; ++pc)
            sharps.add (juce::String (std::string (kobu::harmony::spellPitchClass (pc, false))));
        keyField.setItems (sharps);
    }
    keyField.onChange = [this] (int i) { chooseKey (i); };
    addAndMakeVisible (keyField);
    {
        juce::StringArray names;
        for (int i = 0; i < kScales; ++i)
            names.add (scaleNameOf (i));
        scaleField.setItems (names);
    }
    scaleField.onChange = [this] (int i) { chooseScale (i); };
    addAndMakeVisible (scaleField);

    keyAuto.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // The lamp flips itself before reporting, so onKeyAuto receives the new state. setKeyAuto is
    // the silent counterpart for changes that come from outside.
    keyAuto.onClick = [this]
    {
        keyAuto.on = ! keyAuto.on;
        keyAuto.updateTooltip();
        keyAuto.repaint();
        if (onKeyAuto)
            onKeyAuto (keyAuto.on);
    };
    addAndMakeVisible (keyAuto);
    refreshKeyNames();

    // The pill keeps its own state: it flips, relabels itself and then reports the new value.
    // setClick makes the same two changes without the report.
    clickPill.onClick = [this]
    {
        const bool on = ! clickPill.isActive();
        clickPill.setActive (on);
        clickPill.setText (on ? "ON" : "OFF");
        if (onClickToggle)
            onClickToggle (on);
    };
    addAndMakeVisible (clickPill);

    clickLevel.setShowValueOnHover (false);
    // The percentage is cut, not rounded: 0.559 shows as 55%.
    clickLevel.textFromValue = [] (float v) { return juce::String ((int) (v * 100.0f)) + "%"; };
    clickLevel.onChange = [this] (float v) { if (onClickLevel) onClickLevel (v); };
    addAndMakeVisible (clickLevel);

    // Submitting the prompt and pressing the create button both end in onBuild with the prompt's
    // text, so its owner needs one handler for the two.
    promptBar.onSubmit = [this] (const juce::String& text)
    {
        if (onBuild)
            onBuild (text);
    };
    addAndMakeVisible (promptBar);

    addAndMakeVisible (chords);

    buildButton.busyText = utf8 ("\xe2\x80\xa6");
    buildButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    buildButton.setRepaintsOnMouseActivity (true);
    buildButton.onClick = [this]
    {
        if (onBuild)
            onBuild (promptBar.text());
    };
    buildButton.onSettings = [this] { if (onCreateSettings) onCreateSettings(); };
    buildButton.drawIcon = drawNoteIcon;
    buildButton.iconInset = 5.0f;
    buildButton.settingsTooltip = "Create settings: what the next CREATE may touch";
    addAndMakeVisible (buildButton);

    snapshotButton.setIconPainter (fillCentredSquare, 8.0f);
    snapshotButton.filled = true;
    snapshotButton.captionLayout = true;
    snapshotButton.setTooltip ("Snapshots: save this moment, jump back to it on the bar");
    snapshotButton.onClick = [this] { if (onSnapshot) onSnapshot(); };
    addAndMakeVisible (snapshotButton);

    settingsButton.setIconPainter (drawGear, 9.0f);
    settingsButton.tinted = true;
    settingsButton.captionLayout = true;
    settingsButton.caption = "SETUP";
    settingsButton.setTooltip ("Settings: audio, MIDI, AI, time-stretch, projects");
    settingsButton.onClick = [this] { if (onSettings) onSettings(); };
    addAndMakeVisible (settingsButton);

    // The casts give every pointer in the braced list the same type, which the loop needs to
    // deduce its element type.
    for (auto* tab : { &screenTabA, &screenTabB, &screenTabC, static_cast<Pill*> (&mixTab), static_cast<Pill*> (&samplesTab),
                       static_cast<Pill*> (&tracksTab) })
    {
        tab->setStyle (Pill::styleTile);
        tab->setFontSize (theme::kFloorFontHeight);
    }
    playButton.compact = true;
    playButton.showBeats = true;
    bpmField.setCaption (1, {});
    bpmField.captionValueSize = 22.0f;
    keyField.setCaption (" ");
    scaleField.setCaption (" ");
    clickPill.setStyle (Pill::styleTileText);
    clickPill.setFontSize (theme::kFloorFontHeight);
    keyField.setFontHeight (theme::kFloorFontHeight);
    scaleField.setFontHeight (theme::kFloorFontHeight);
    clickPill.setCaption (" ");
    promptBar.setCompact (true);

    // Last, so it lies over the tempo field's caption row.
    gripCover.setInterceptsMouseClicks (true, false);
    addAndMakeVisible (gripCover);
}

MasterBar::~MasterBar() = default;

// Indices 0 and 1 name the first two tabs; every other value gives the third, so callers must keep
// to 0 to 2.
Pill& MasterBar::screenTab (int i) { return i == 0 ? screenTabA : (i == 1 ? screenTabB : screenTabC); }

// ---- actions ------------------------------------------------------------------------

void MasterBar::togglePlay()
{
    if (transport.isPlaying())
    {
        kobu::diagLog ("transport: stopped by the bar's play button");
        transport.setPlaying (false);
    }
    else
        transport.setPlaying (true);
}

void MasterBar::pressScreenTab (int i)
{
    // Runs on each press, even on the tab of the current screen, and before the screen changes.
    // onScreen, called from setScreen, reports real changes only.
    if (onScreenTab)
        onScreenTab (i);
    setScreen (i);
}

// An open mixer takes the light from all three tabs, but screen keeps its value, so closing the
// mixer lights the right tab again.
void MasterBar::lightScreenTabs()
{
    for (int i = 0; i < 3; ++i)
        screenTab (i).setActive (! mixerOpen && i == screen);
}

// ---- setters --------------------------------------------------------------------------

void MasterBar::setScreen (int s)
{
    // Values outside 0 to 2 are ignored, and so is the current screen. An onScreen handler that
    // calls setScreen with the value it was given therefore ends here instead of looping.
    if (s < 0 || s > 2 || s == screen)
        return;
    screen = s;
    lightScreenTabs();
    if (onScreen)
        onScreen (s);
}

// mixerOpen has to be stored before lightScreenTabs runs, since that decides from it whether a
// screen tab may be lit.
void MasterBar::setMixerOpen (bool open)
{
    mixerOpen = open;
    mixTab.setActive (open);
    lightScreenTabs();
}

void MasterBar::setSamplesLit (bool lit) { samplesTab.setActive (lit); }

void MasterBar::setTracksLit (bool lit) { tracksTab.setActive (lit); }

void MasterBar::setClick (bool on)
{
    clickPill.setActive (on);
    clickPill.setText (on ? "ON" : "OFF");
}

void MasterBar::setScenesOpen (bool open)
{
    scenesOpen = open;
    if (snapshotButton.lit != open)
    {
        snapshotButton.lit = open;
        snapshotButton.repaint();
    }
    // The grip can be off after this change. mouseMove does nothing while it is off, so the hover
    // colour and the grab cursor are taken back here.
    if (! gripOn())
        setGripHover (false);
    repaint (gripArea());
}

void MasterBar::setCreateSettingsOpen (bool open)
{
    createSettingsOpen = open;
    if (buildButton.settingsOpen != open)
    {
        buildButton.settingsOpen = open;
        buildButton.repaint();
    }
}

// Compares first, so badgeRepaints counts real changes of the mark and not calls.
void MasterBar::setCreateSettingsBadge (bool on)
{
    if (buildButton.settingsMarked == on)
        return;
    buildButton.settingsMarked = on;
    buildButton.repaint();
    ++badgeRepaints;
}

void MasterBar::setSettingsVisible (bool visible)
{
    settingsButton.setVisible (visible);
    // The visibility of the settings button decides whether the row holds SETUP or SAMPLES and
    // TRACKS, so the row must be laid out again and not merely repainted.
    resized();
    repaint();
}

// While sync is on, the play button and the tempo field are disabled and drawn subdued. The full
// repaint is needed because the caption painted by the bar can change as well.
void MasterBar::setSync (bool on)
{
    if (on == sync)
        return;
    sync = on;
    playButton.setEnabled (! on);
    bpmField.setEnabled (! on);
    playButton.dimmed = on;
    bpmField.muted = on;
    if (! gripOn())
        setGripHover (false);
    repaint();
}

void MasterBar::setOctave (int o)
{
    if (o == octave)
        return;
    octave = o;
    // The octave is painted by the bar itself, not by a child. On a narrow bar the area is empty
    // and only the stored value changes.
    repaint (octaveArea);
}

void MasterBar::setPromptText (const juce::String& text) { promptBar.setText (text); }

// Removing first moves a listener that was added earlier to the end of the list, where a plain
// second add would leave it in its old place.
void MasterBar::addPromptKeyListener (juce::KeyListener* listener)
{
    // The framework's list keeps one entry per listener.
    promptBar.removeKeyListener (listener);
    promptBar.addKeyListener (listener);
}

void MasterBar::setNote (const juce::String& text, juce::Colour colour)
{
    // Compares with the stored note and not with the visible one, since a dropped-block count may
    // be covering it.
    if (text == note && colour == noteColour)
        return;
    note = text;
    noteColour = colour;
    ++noteChangeCount;
    refreshNote();
}

void MasterBar::setBuildBusy (bool busy)
{
    if (buildButton.busy == busy)
        return;
    buildButton.busy = busy;
    buildButton.repaint();
}

void MasterBar::setAudioState (int64_t droppedBlocks, const juce::String& text)
{
    const bool countChanged = droppedBlocks != dropped;
    const bool textChanged = text != deviceText;
    dropped = droppedBlocks;
    deviceText = text;
    // Every change of the count rewrites the note line (refreshNote compares
    // first), so the count shown is always the engine's.
    if (countChanged)
        refreshNote();
    if (countChanged || textChanged)
        repaint();
}

// Decides what the prompt's note line shows. A non-zero dropped count wins over the note, so a
// count of 3 gives "DROPPED 3" in red; the stored note comes back once the count is 0 again.
void MasterBar::refreshNote()
{
    const auto text = dropped != 0 ? "DROPPED " + juce::String (dropped) : note;
    const auto colour = dropped != 0 ? theme::red : noteColour;
    // Compares with what the prompt bar holds now, so a call that would change nothing costs
    // neither a layout nor a repaint.
    if (text == promptBar.note && colour == promptBar.noteColour && promptBar.noteDot == text.isNotEmpty())
        return;
    promptBar.noteColour = colour;
    promptBar.setNote (text, {});
    promptBar.noteDot = promptBar.note.isNotEmpty();
    promptBar.resized();
    promptBar.repaint();
}

// Pulls the transport's state into the controls. It compares with what they already hold, so it
// can be called often and repaints only on a visible change; transportRepaintCount counts those
// updates.
void MasterBar::refreshTransport()
{
    const bool playing = transport.isPlaying();
    int beat = -1;
    if (playing)
    {
        // The whole count-in shows no beat: a remainder of a negative beat
        // can be 0 (beat -4), so the sign is judged on the beat itself.
        const double at = transport.beatAt (transport.getPosition());
        // Position within a group of four: beat 5.7 floors to 5 and gives 1, while -0.3 counts as
        // still before the start and gives -1.
        beat = at < 0.0 ? -1 : (int) ((int64_t) std::floor (at) % 4);
    }
    const float bpm = (float) transport.tempo();
    // The tempo is narrowed to float before the comparison, and a tolerance is used, so rounding
    // alone does not rewrite the field.
    if (! kobu::nearlyEqual (bpm, bpmField.value))
    {
        bpmField.setValue (bpm, false);
        ++transportRepaintCount;
    }
    // Both comparisons must be made before the new values are written to the button below;
    // afterwards they would never differ.
    const bool lookChanged = playing != playButton.playing;
    const bool beatChanged = beat != playButton.beat;
    playButton.playing = playing;
    playButton.beat = beat;
    playButton.beatCount = 4;
    if (lookChanged || (beatChanged && playButton.showBeats))
    {
        playButton.repaint();
        ++transportRepaintCount;
    }
}

// ---- key -------------------------------------------------------------------------------

void MasterBar::chooseKey (int index)
{
    // A key chosen by hand ends AUTO first, so onKeyAuto (false) arrives before onKeyChange.
    dropKeyAuto();
    const int old = currentKey;
    // Wraps in both directions: 13 becomes 1, and -1 becomes 11, because the added 12 makes up for
    // the negative remainder.
    currentKey = ((index % 12) + 12) % 12;
    refreshKeyNames();
    if (onKeyChange)
        onKeyChange (old, currentKey);
}

void MasterBar::chooseScale (int index)
{
    dropKeyAuto();
    // A scale index is clamped where a key index wraps, as scales do not form a circle.
    currentScale = clampScale (index);
    refreshKeyNames();
}

// Switches AUTO off and reports it, but only if it was on, so repeated choices by hand give a
// single report.
void MasterBar::dropKeyAuto()
{
    if (! keyAuto.on)
        return;
    keyAuto.on = false;
    keyAuto.updateTooltip();
    keyAuto.repaint();
    if (onKeyAuto)
        onKeyAuto (false);
}

// The setter for outside changes: it updates the lamp but does not call onKeyAuto, so the owner
// does not hear its own change back.
void MasterBar::setKeyAuto (bool on)
{
    if (on == keyAuto.on)
        return;
    keyAuto.on = on;
    keyAuto.updateTooltip();
    keyAuto.repaint();
}

void MasterBar::setKeyAutoTrack (int track, juce::Colour colour)
{
    if (track == keyAuto.track && colour == keyAuto.trackColour)
        return;
    keyAuto.track = track;
    keyAuto.trackColour = colour;
    keyAuto.updateTooltip();
    keyAuto.repaint();
}

// Shows a key that was decided elsewhere. Unlike chooseKey it neither drops AUTO nor calls
// onKeyChange itself, so a key that follows a track can be shown while AUTO stays on.
void MasterBar::showKey (int pitchClass, const juce::String& scaleText)
{
    currentKey = ((pitchClass % 12) + 12) % 12;
    keyField.setSelectedIndex (currentKey);
    // A scale text without a matching index leaves the current scale as it is; the pitch class is
    // still taken over.
    if (const int i = scaleIndexOf (scaleText); i >= 0)
    {
        currentScale = i;
        scaleField.setSelectedIndex (i);
    }
    refreshKeyNames();
}

juce::String MasterBar::scaleName() const { return scaleNameOf (currentScale); }

void MasterBar::refreshKeyNames()
{
    // Only major and minor matter for the spelling. Indices 1 (maj) and 4 (mix) count as major;
    // min, dor and phr count as minor.
    const bool minor = currentScale != 1 && currentScale != 4;
    const bool flats = kobu::harmony::keyUsesFlats ({ currentKey, minor ? 1 : 0 });
    // One choice of sharps or flats holds for all twelve names, so the whole list is built anew
    // whenever the key or scale changes, and the selection is set again after it.
    juce::StringArray names;
    for (int pc = 0; pc < 12; ++pc)
        names.add (juce::String (std::string (kobu::harmony::spellPitchClass (pc, flats))));
    keyField.setItems (names);
    keyField.setSelectedIndex (currentKey);
    refreshScaleText();
}

// The narrow cell shows the three-letter form, and the tooltip carries the full name. The shown
// text is set after the index so that the short form is what remains.
void MasterBar::refreshScaleText()
{
    const auto i = (size_t) clampScale (currentScale);
    scaleField.setSelectedIndex ((int) i);
    scaleField.setShownText (kScaleShort[i]);
    scaleField.setTooltip ("SCALE: " + scaleNameOf ((int) i));
}

// ---- queries ----------------------------------------------------------------------------

bool MasterBar::promptHasKeyboard() const { return promptBar.hasTypingFocus(); }

bool MasterBar::isInPrompt (const juce::Component* c) const
{
    // isParentOf finds children at any depth but not the component itself, hence the separate test
    // for the prompt bar.
    return c != nullptr && (c == &promptBar || promptBar.isParentOf (c));
}

namespace
{
// A toggle that clicks its control only when the wanted state differs from the
// one the bar shows, so a controller and the hand never fight over it.
void addStateToggle (MapRegistry& registry, const std::string& id, const std::string& label,
                     const std::string& group, std::function<bool()> isOn, const std::function<void()>& click,
                     juce::Component* widget)
{
    // The click handler is held by reference, so one assigned later is used too. The function
    // object passed in must therefore outlive the registry's entry; the callers here pass members
    // of the bar's own controls.
    registry.add (
        id, label, group, MapRegistry::Kind::Toggle,
        [isOn, &click] (float v)
        {
            // 0.5 and above asks for on. A value of 1 while the state is already on does nothing,
            // whereas a plain click would switch it off.
            if ((v >= 0.5f) != isOn() && click)
                click();
        },
        [isOn] { return isOn() ? 1.0f : 0.0f; }, widget);
}
} // namespace

// The entries hold this and pointers to the bar's controls, so they must not be used after the bar
// is gone.
void MasterBar::registerMapTargets (MapRegistry& registry)
{
    // The order here is the order of the TRANSPORT group on the mapping page.
    const std::string group = "TRANSPORT";
    addStateToggle (registry, "t.play", "PLAY / STOP", group, [this] { return transport.isPlaying(); },
                    playButton.onClick, &playButton);
    registry.addNum ("t.bpm", "MASTER BPM", group, bpmField);
    registry.addChoice ("t.key", "KEY", group, keyField);
    registry.addChoice ("t.scale", "SCALE", group, scaleField);
    addStateToggle (registry, "t.keyauto", "KEY AUTO", group, [this] { return keyAuto.on; }, keyAuto.onClick,
                    &keyAuto);
    registry.addToggle ("t.click", "CLICK", group, clickPill);
    registry.addKnob ("t.clicklevel", "CLICK LEVEL", group, clickLevel);
    registry.addPress ("t.screena", "SCREEN A (1-8)", group, screenTabA);
    registry.addPress ("t.screenb", "SCREEN B (9-16)", group, screenTabB);
    registry.addPress ("t.screenc", "SCREEN C (17-24)", group, screenTabC);
    registry.addToggle ("t.scenes", "SNAPSHOT", group, snapshotButton);
    registry.addToggle ("t.mixer", "MIXER", group, mixTab);
    registry.addToggle ("t.samples", "SAMPLES", group, samplesTab);
    registry.addToggle ("t.tracks", "TRACKS", group, tracksTab);
    // The state is read from createSettingsOpen, which only setCreateSettingsOpen changes. The
    // press merely asks through onSettings, and the owner has to report the result back.
    addStateToggle (registry, "t.createsettings", "CREATE SETTINGS", group, [this] { return createSettingsOpen; },
                    buildButton.onSettings, nullptr);
    registry.addPress ("t.settings", "SETTINGS", group, settingsButton);
    // The registry hands a press target only values of 0.5 and above.
    registry.add (
        "t.create", "CREATE", group, MapRegistry::Kind::Press,
        [this] (float)
        {
            if (buildButton.onClick)
                buildButton.onClick();
        },
        nullptr, &buildButton);
}

bool MasterBar::isBuildOrSnapshot (const juce::Component* c) const
{
    return c != nullptr && (c == &buildButton || c == &snapshotButton);
}

// Finds a cell by the name layoutRow gave it, in the bar's coordinates. A name missing from the
// current layout, such as OCT on a narrow bar, gives an empty rectangle. For "level" the dial's
// own bounds are returned, since the dial is smaller than its cell.
juce::Rectangle<int> MasterBar::cellArea (const juce::String& name) const
{
    const int i = cellNames.indexOf (name);
    if (i < 0)
        return {};
    if (name == "level")
        return clickLevel.getBounds();
    return row.cell (i);
}

juce::Rectangle<int> MasterBar::cellInner (const juce::String& name) const
{
    const int i = cellNames.indexOf (name);
    if (i < 0)
        return {};
    return RowLayout::inner (row.cell (i));
}

// ---- drag and drop ------------------------------------------------------------------------

MasterBar::GripCover::GripCover (MasterBar* owner) : bar (owner) {}

// The cover lies over the caption and would otherwise swallow these events. They are converted to
// the bar's coordinates because gripArea is measured there.
void MasterBar::GripCover::mouseMove (const juce::MouseEvent& e) { bar->mouseMove (e.getEventRelativeTo (bar)); }
void MasterBar::GripCover::mouseExit (const juce::MouseEvent& e) { bar->mouseExit (e.getEventRelativeTo (bar)); }
void MasterBar::GripCover::mouseDown (const juce::MouseEvent& e) { bar->mouseDown (e.getEventRelativeTo (bar)); }
void MasterBar::GripCover::mouseDrag (const juce::MouseEvent& e) { bar->mouseDrag (e.getEventRelativeTo (bar)); }

// One pixel taller than the caption band: 10 + 1 = 11, the height resized gives the cover. The two
// must stay equal, or parts of the cover would not react.
juce::Rectangle<int> MasterBar::gripArea() const { return bpmCaptionArea.withHeight (bpmCaptionArea.getHeight() + 1); }

void MasterBar::setGripHover (bool on)
{
    if (on == gripHover)
        return;
    gripHover = on;
    const auto cursor = on ? grabCursor() : juce::MouseCursor (juce::MouseCursor::NormalCursor);
    setMouseCursor (cursor);
    // The cover is the component under the mouse, so the cursor has to be set on it as well as on
    // the bar.
    gripCover.setMouseCursor (cursor);
    repaint (gripArea());
}

void MasterBar::mouseMove (const juce::MouseEvent& e)
{
    if (gripOn())
        setGripHover (gripArea().contains (e.getPosition()));
}

void MasterBar::mouseExit (const juce::MouseEvent&) { setGripHover (false); }

void MasterBar::mouseDown (const juce::MouseEvent& e)
{
    // A drag can start only from a press that began on the grip; moving onto it with the button
    // already down does not arm it.
    gripArmed = gripOn() && gripArea().contains (e.getPosition());
    dragStarted = false;
}

void MasterBar::mouseDrag (const juce::MouseEvent& e)
{
    if (! gripArmed || dragStarted || ! gripOn())
        return;
    // Movement below 6 px is still taken as a click, so a shaky press does not start a drag.
    if (juce::roundToInt (e.getDistanceFromDragStart()) < 6)
        return;
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    if (container == nullptr)
        return;
    // Set before the drag starts, so further movement during the same press does not start a
    // second one. It stays false when there is no container.
    dragStarted = true;
    // Half of the 40 by 18 picture, which puts its centre under the mouse.
    const juce::Point<int> offset (-20, -9);
    const auto scale = theme::pictureScale (*this);
    container->startDragging (tempoDragDescription(), this,
                              juce::ScaledImage (tempoDragImage (transport.tempo(), scale), scale), false, &offset);
}

juce::var MasterBar::tempoDragDescription() const { return DragPayloads::makeBpmPayload (transport.tempo()); }

// Paints the tempo tag at the display's density: with a scale of 2 the image is 80 by 36 pixels,
// and the transform lets the drawing below keep using 40 by 18 units.
juce::Image MasterBar::tempoDragImage (double bpm, float scale)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt (40.0f * scale), juce::roundToInt (18.0f * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.setColour (theme::amber);
    g.fillRect (0, 0, 40, 18);
    g.setColour (theme::onAccent);
    g.setFont (theme::mono (11.0f, juce::Font::bold));
    g.drawText (juce::String (bpm, 1), juce::Rectangle<int> (0, 0, 40, 18), juce::Justification::centred, false);
    return image;
}

bool MasterBar::isInterestedInDragSource (const SourceDetails& details)
{
    // The SAMPLES tab is hidden while the settings button is shown, and then there is nothing to
    // hover over, so the drag is refused.
    return samplesTab.isVisible() && DragPayloads::draggedPlayer (details.description) >= 0;
}

void MasterBar::itemDragMove (const SourceDetails& details)
{
    setSamplesHover (cellArea ("SAMPLES").contains (details.localPosition));
}

void MasterBar::itemDragExit (const SourceDetails&) { setSamplesHover (false); }

// A drop only ends the hover. The tab reacts to being hovered over, not to the payload released on
// it.
void MasterBar::itemDropped (const SourceDetails&) { setSamplesHover (false); }

void MasterBar::setSamplesHover (bool on)
{
    // Drag moves arrive again and again, so only a change of state gets past here; otherwise each
    // move would restart the wait.
    if (on == (hoverSince != 0))
        return;
    // 0 means no hover, so a counter that reads 0 is taken as 1.
    hoverSince = on ? std::max<juce::uint32> (1, juce::Time::getMillisecondCounter()) : 0;
    samplesTab.setHighlighted (on);
    if (! on)
        return;
    // Each hover gets its own number. Leaving and returning within 500 ms starts wait 5 while wait
    // 4 is still pending; wait 4 then finds a different token and does nothing.
    const int token = ++hoverToken;
    delays.after (500, [this, token] { samplesHoverElapsed (token); });
}

void MasterBar::samplesHoverElapsed (int token)
{
    // A hover that ended, or a newer one, makes this wait stale.
    if (token != hoverToken || hoverSince == 0)
        return;
    // Ends the hover before the callback. A further drag move over the tab then counts as a new
    // hover and starts another wait.
    hoverSince = 0;
    samplesTab.setHighlighted (false);
    if (onSamplesHover)
        onSamplesHover();
}

juce::String MasterBar::bpmCaption() const { return sync ? "SYNC" : "MASTER BPM"; }

// ---- layout and painting ------------------------------------------------------------------

int MasterBar::layoutRow()
{
    const int w = getWidth();
    const bool wide = w >= kWideFrom;
    row.items.clear();
    row.nextRule = false;
    row.nextGap = 0;
    row.nextNoRule = false;
    cellNames.clear();

    // The left end of the row holds either SETUP or SAMPLES and TRACKS, never both, and the
    // settings button's visibility decides which.
    samplesTab.setVisible (! settingsButton.isVisible());
    tracksTab.setVisible (samplesTab.isVisible());
    // Adds the cell and its name together, so that the index of a name in cellNames is also the
    // index of its cell. Adding to the row directly would shift each later lookup.
    auto add = [this] (const char* name, juce::Component* c, int size, bool grow = false)
    {
        row.add (c, size, grow);
        cellNames.add (name);
    };
    if (samplesTab.isVisible())
    {
        // As wide as their words at the floor, with a little air.
        const auto& tabFont = theme::mono (theme::kFloorFontHeight, juce::Font::bold);
        add ("SAMPLES", &samplesTab, (int) std::ceil (theme::textWidth (tabFont, "SAMPLES")) + 8);
        add ("TRACKS", &tracksTab, (int) std::ceil (theme::textWidth (tabFont, "TRACKS")) + 8);
    }
    else
        add ("SETUP", &settingsButton, 38);
    row.nextRule = true;
    add ("play", &playButton, 48);
    add ("CLICK", &clickPill, 46);
    row.nextNoRule = true;
    // The cell has no component of its own: it only reserves the space, and the dial is placed by
    // hand once the row is laid out.
    add ("level", nullptr, 40);
    row.nextRule = true;
    add ("BPM", &bpmField, 86);
    add ("KEY", &keyField, 28);
    row.nextNoRule = true;
    add ("SCALE", &scaleField, 30);
    row.nextNoRule = true;
    add ("AUTO", &keyAuto, 30);
    row.nextRule = true;
    // Below kWideFrom this cell gives up 100 px and the octave cell is left out, which leaves more
    // room for the prompt.
    add ("MCP", &chords, wide ? 306 : 206);
    if (wide)
        add ("OCT", nullptr, 36);
    row.nextRule = true;
    // The only cell that grows: it starts at 0 and takes the width the fixed cells leave.
    add ("prompt", &promptBar, 0, true);
    row.nextRule = true;
    add ("CREATE", &buildButton, 113);
    row.nextGap = 4;
    add ("SNAPSHOT", &snapshotButton, 34);
    row.nextRule = true;
    add ("A", &screenTabA, 35);
    add ("B", &screenTabB, 35);
    add ("C", &screenTabC, 35);
    add ("MIX", &mixTab, 35);
    row.layout ({ 0, 0, w, kRowHeight });

    const auto cell = row.cell (cellNames.indexOf ("level"));
    const int iw = std::max (0, cell.getWidth() - 2), ih = std::max (0, cell.getHeight() - 2);
    const int top = ih >= kTallInner ? 3 : 1;
    const int band = top + kCaptionHeight;
    const int room = std::max (0, ih - band - top - 1);
    // The dial is square, at most 34 px, and sits below the caption band. In a 40 by 48 cell iw is
    // 38 and room is 29, so the side is 29 and the dial lies 5 px from the left and 14 px from the
    // top.
    const int side = std::min ({ iw, room, 34 });
    clickLevel.setBounds (cell.getX() + 1 + (iw - side) / 2, cell.getY() + 1 + band + (room - side) / 2, side, side);
    return row.sizes[(size_t) cellNames.indexOf ("prompt")];
}

void MasterBar::resized()
{
    // Must come first, as the areas below are read from the cells it lays out.
    layoutRow();
    octaveArea = cellInner ("OCT");
    const auto i = cellInner ("BPM");
    bpmCaptionArea = { i.getX(), i.getY() + (i.getHeight() < kTallInner ? 1 : 3), i.getWidth(), kCaptionHeight };
    gripCover.setBounds (bpmCaptionArea.withHeight (11));
    promptBar.hint = getWidth() >= kWideFrom ? utf8 ("describe the track you want\xe2\x80\xa6")
                                              : utf8 ("describe the track\xe2\x80\xa6");
    promptBar.applyHint();
}

void MasterBar::paint (juce::Graphics& g)
{
    g.fillAll (theme::surfaceRaised);
    row.paintRules (g);

    // The tempo caption; with the grip on, its dots follow the text.
    const auto& captionFont = theme::mono (kCaptionFont, juce::Font::bold);
    if (gripOn())
    {
        const auto colour = gripHover ? theme::textBright : theme::textDim;
        const juce::String text ("MASTER BPM");
        // The text gives way to the dots, which stay inside the cell.
        const auto textArea = bpmCaptionArea.withTrimmedRight (kGripWidth + 4);
        barCaption (g, text, textArea, colour, juce::Justification::centred);
        const int textWidth = (int) theme::textWidth (captionFont, text);
        // The dots start 4 px after the centred text. With a caption area 84 px wide the text gets
        // 75; a 55 px text ends at 65, and the dots take 69 to 74. Even a text filling all 75
        // leaves them at 79 to 84, still inside.
        const int x = textArea.getX() + (textArea.getWidth() + textWidth) / 2 + 4;
        drawGripDots (g,
            juce::Rectangle<int> (x, bpmCaptionArea.getY(), kGripWidth, bpmCaptionArea.getHeight()).toFloat(),
            colour);
    }
    else
        barCaption (g, bpmCaption(), bpmCaptionArea, theme::textDim, juce::Justification::centred);

    // The group captions over their cells.
    auto group = [&] (const char* caption, const char* first, const char* last)
    {
        // One caption spans a run of neighbouring cells, from the left edge of the first to the
        // right edge of the last. If either is not in the layout, nothing is drawn.
        const auto a = cellInner (first), b = cellInner (last);
        if (a.isEmpty() || b.isEmpty())
            return;
        const auto u = a.getUnion (b);
        const juce::Rectangle<int> r (u.getX(), u.getY() + (u.getHeight() >= kTallInner ? 3 : 1), u.getWidth(),
            kCaptionHeight);
        barCaption (g, caption, r, theme::textDim, juce::Justification::centred);
    };
    group ("CLICK", "CLICK", "level");
    group ("KEY", "KEY", "AUTO");

    if (! octaveArea.isEmpty())
        drawCaptioned (g, octaveArea, "OCT", octaveText (octave),
            theme::mono (theme::kFloorFontHeight, octave != 0 ? juce::Font::bold : juce::Font::plain),
            octave != 0 ? theme::blue : theme::text, theme::textDim);
}

// Draws a value centred under its caption, or in the whole area when the caption is empty. In an
// area 46 px high the caption starts at 3 and the value runs from 13 to 42; a short area moves
// both up by 2 px.
void MasterBar::drawCaptioned (juce::Graphics& g, juce::Rectangle<int> r, const juce::String& caption,
    const juce::String& value, const juce::Font& valueFont, juce::Colour valueColour, juce::Colour captionColour)
{
    auto valueArea = r;
    if (caption.isNotEmpty())
    {
        const bool isShort = r.getHeight() < kTallInner;
        const int captionTop = isShort ? 1 : 3;
        const int valueTop = isShort ? 11 : 13;
        const int valueHeight = isShort ? std::max (0, r.getHeight() - 13) : std::max (0, r.getHeight() - 17);
        barCaption (g, caption, { r.getX(), r.getY() + captionTop, r.getWidth(), kCaptionHeight }, captionColour,
            juce::Justification::centred);
        valueArea = { r.getX(), r.getY() + valueTop, r.getWidth(), valueHeight };
    }
    g.setColour (valueColour);
    g.setFont (valueFont);
    g.drawText (value, valueArea, juce::Justification::centred, false);
}

// The functions refer to the owning pointer and not to the bar, so they follow it if the bar is
// replaced. The pointer object must outlive the returned key and must hold a bar whenever one of
// them is called.
BarKey barKeyOf (const std::unique_ptr<MasterBar>& bar)
{
    BarKey key;
    key.key = [&bar] { return bar->key(); };
    key.scale = [&bar] { return bar->scale(); };
    key.autoOn = [&bar] { return bar->keyAutoOn(); };
    key.show = [&bar] (int pitchClass, const juce::String& scale) { bar->showKey (pitchClass, scale); };
    key.setAuto = [&bar] (bool on) { bar->setKeyAuto (on); };
    key.setAutoTrack = [&bar] (int track, juce::Colour colour) { bar->setKeyAutoTrack (track, colour); };
    return key;
}
} // namespace kobu::ui
