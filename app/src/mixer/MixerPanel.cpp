/*
 * Keeps a row of mixer strips in step with the engine: refreshChannels asks channelAt and the
 * routing which channels to show, and tick then copies levels, fader values and input state into
 * those strips. Edits go the other way, through callbacks set in wire that write straight into the
 * channel's state. Layout, header labels, scrolling and drop marks work from the `shown` list,
 * which runs in ascending channel order. Player strips are made up front; strips of extra channels
 * are made on first use and later hidden, not destroyed. Waveform peaks are worked out on another
 * thread and handed back on the message thread.
 */
#include "MixerPanel.h"

#include "common/SharedRoutines.h"
#include "look/Icons.h"
#include "look/Theme.h"
#include "mixer/ChannelTexts.h"

#include "kobu/Engine.h"
#include "kobu/InputRouting.h"
#include "kobu/PlayerState.h"
#include "kobu/SampleData.h"
#include "kobu/fx/Rack.h"
#include "kobu/synth/Params.h"

#include <cmath>
#include <limits>

namespace kobu::ui
{
namespace
{
constexpr int kAddColumnWidth = 41;
constexpr int kMinThumb = 24;
// Parameter index handed to paramToNorm when a double click resets a synth's cutoff.
constexpr int kSynthCutoff = 31;
const juce::String kEnDash = juce::String::fromUTF8 ("\xe2\x80\x93");

bool isExtraChannel (int c) { return c >= MixerPanel::kPlayers; }
} // namespace

// ---- the add column ------------------------------------------------------------------------

MixerAddColumn::MixerAddColumn()
{
    // Enter and exit repaint too, so the header never stays lit.
    setRepaintsOnMouseActivity (true);
    updateTooltip();
}

MixerAddColumn::~MixerAddColumn() = default;

void MixerAddColumn::setAvailable (bool isAvailable)
{
    available = isAvailable;
    setMouseCursor (available ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    updateTooltip();
    repaint();
}

// The stored reason wins while adding is unavailable; without one the tooltip falls back to the
// general text about missing inputs.
void MixerAddColumn::updateTooltip()
{
    if (available)
        setTooltip ("Add a live-input channel");
    else
        setTooltip (reason.isNotEmpty() ? reason : juce::String::fromUTF8 ("no audio inputs \xe2\x80\x94 Settings \xe2\x80\xba AUDIO"));
}

// The right and bottom limits are exclusive: in a column 41 wide, x 40 is inside and x 41 is not.
bool MixerAddColumn::inHeader (juce::Point<int> p, int width) noexcept
{
    return p.x >= 0 && p.x < width && p.y >= 0 && p.y < kHeaderHeight;
}

bool MixerAddColumn::headerHovered() const
{
    return available && isMouseOver() && inHeader (getMouseXYRelative(), getWidth());
}

// Hover is worked out from the mouse position when painting, not stored, so a move has to repaint
// the header to light or dim it.
void MixerAddColumn::mouseMove (const juce::MouseEvent&) { repaint (0, 0, getWidth(), kHeaderHeight); }

// Adds on release, and not if the mouse was dragged since the press or is let go below the header.
void MixerAddColumn::mouseUp (const juce::MouseEvent& e)
{
    if (available && ! e.mouseWasDraggedSinceMouseDown() && inHeader (e.getPosition(), getWidth()) && onAdd)
        onAdd();
}

void MixerAddColumn::paint (juce::Graphics& g)
{
    g.fillAll (theme::surface);
    const bool hover = headerHovered();
    theme::strokeRect (g, { 0, 0, getWidth(), kHeaderHeight }, hover ? theme::textBright : theme::line);
    const auto c = hover ? theme::textBright : (available ? theme::liveInput : theme::textDim);
    g.setColour (c);
    // With the 41 pixels that layoutStrips gives the column, e is 39 and cx is 19 + 1.5 = 20.5,
    // the exact middle; the plus then spans 15.5 to 25.5.
    const int e = std::max (getWidth() - 2, 0);
    const float cx = (float) (e / 2) + 1.5f, cy = 12.5f;
    g.fillRect (cx - 5.0f, cy - 0.75f, 10.0f, 1.5f);
    g.fillRect (cx - 0.75f, cy - 5.0f, 1.5f, 10.0f);
    g.setFont (theme::mono (theme::kFloorFontHeight, juce::Font::bold));
    g.drawText ("ADD", juce::Rectangle<int> (1, 19, e, 16), juce::Justification::centred, false);
}

// ---- the panel ---------------------------------------------------------------------------------

MixerPanel::MixerPanel (Engine& e) : engine (e)
{
    // Being opaque obliges paint to cover the whole panel, which its opening fillAll does.
    setOpaque (true);
    // Clicks on bare parts of the viewport and its content fall through to the panel, while the
    // strips inside still get theirs.
    viewport.setInterceptsMouseClicks (false, true);
    content.setInterceptsMouseClicks (false, true);
    addAndMakeVisible (viewport);
    viewport.addAndMakeVisible (content);
    // The player strips must exist before the first refresh, because applyChannel uses them
    // without a null check.
    for (int c = 0; c < kPlayers; ++c)
        ensureStrip (c);
    addColumn = std::make_unique<MixerAddColumn>();
    addColumn->setAvailable (true);
    addColumn->onAdd = [this]
    {
        if (onAddChannel)
            onAddChannel();
    };
    // Added hidden: the column appears once setInputRouting is given a routing.
    content.addChildComponent (*addColumn);
}

// Clears the shared flag before letting go of it, so that a peaks callback still waiting in the
// message queue finds the panel gone and does nothing.
MixerPanel::~MixerPanel()
{
    *alive = false;
    alive.reset();
}

PlayerState& MixerPanel::stateOf (int c) { return engine.channel (c); }

juce::Colour MixerPanel::channelColour (int c)
{
    // The double remainder keeps the index in 0 to 7 even for a negative channel: -1 gives (-1 +
    // 8) % 8 = 7.
    return isExtraChannel (c) ? theme::liveInput : theme::stripHues[(size_t) (((c % 8) + 8) % 8)];
}

// Places decibel marks on the volume fader, whose full travel is a gain of 1.5: 0 dB is gain 1 and
// sits at 0.667, +3 dB is about 1.413 and sits at 0.942.
std::vector<MixerStrip::Tick> MixerPanel::volumeTicks()
{
    std::vector<MixerStrip::Tick> ticks;
    for (const int db : { 3, 0, -6, -12, -24 })
        ticks.push_back ({ std::pow (10.0f, (float) db / 20.0f) / 1.5f, (db > 0 ? "+" : "") + juce::String (db) });
    return ticks;
}

// Makes the strip of a channel on first need and leaves an existing one alone. The channel must
// lie in 0 to kChannels - 1; it is not checked here.
void MixerPanel::ensureStrip (int c)
{
    if (strips[(size_t) c] != nullptr)
        return;
    const auto colour = channelColour (c);
    stripColours[(size_t) c] = colour.getARGB();
    auto strip = std::make_unique<MixerStrip> (colour);
    strip->setScaleTicks (volumeTicks());
    // Extra channels are numbered from 1 for the user: channel 24 is extra 1.
    if (isExtraChannel (c))
        strip->setExtra (c - 23);
    content.addAndMakeVisible (*strip);
    strip->showInputRows (routing != nullptr);
    // The strip has to be stored before wire runs, since wire looks it up in this array.
    strips[(size_t) c] = std::move (strip);
    wire (c);
}

// Null both for a channel out of range and for an extra channel whose strip has not been made yet,
// so callers have to test the result.
MixerStrip* MixerPanel::stripAt (int c) const
{
    return c >= 0 && c < kChannels ? strips[(size_t) c].get() : nullptr;
}

// Looks at the channels that are not shown as well, so a solo on a hidden channel still marks the
// visible ones as silenced.
bool MixerPanel::anySolo()
{
    for (int c = 0; c < kChannels; ++c)
        if (stateOf (c).solo.load())
            return true;
    return false;
}

// ---- channels ------------------------------------------------------------------------------------

void MixerPanel::refreshChannels()
{
    if (! channelAt)
        return;
    std::vector<int> next;
    for (int c = 0; c < kPlayers; ++c)
    {
        const auto record = channelAt (c);
        // Remembered for refreshInput, which offers the close control only on a row that is live
        // here.
        liveRows[(size_t) c] = record.live;
        if (record.hasContent || record.live)
        {
            next.push_back (c);
            applyChannel (c, record);
        }
    }
    // Without a routing there are no extra channels, and any that were shown drop out of the list
    // on this pass.
    if (routing != nullptr)
        for (int c = kPlayers; c < kChannels; ++c)
            if (routing->channels[(size_t) c].inUse.load())
            {
                liveRows[(size_t) c] = true;
                ensureStrip (c);
                next.push_back (c);
            }
    // Visibility and layout are touched only when the list itself changed, so the regular refresh
    // costs little while the same channels stay.
    if (next != shown)
    {
        // Strips that leave the list are hidden and kept, along with their wiring, for when the
        // channel comes back.
        for (int c = 0; c < kChannels; ++c)
            if (auto* s = strips[(size_t) c].get())
                s->setVisible (std::find (next.begin(), next.end(), c) != next.end());
        shown = std::move (next);
        layoutStrips();
        repaint();
    }
    // Runs after `shown` is up to date and even if it did not change, since the input names can
    // change on their own.
    refreshInputNames();
}

// Hands a player's record to its strip. Texts, dot, slice marks and peaks are compared with what
// was given last, so repeated calls with the same record do not restart or repaint them.
void MixerPanel::applyChannel (int c, const MixerChannel& record)
{
    auto& strip = *strips[(size_t) c];
    if (record.name != shownNames[(size_t) c] || record.kind != shownKinds[(size_t) c]
        || record.subtitle != shownSubtitles[(size_t) c])
    {
        shownNames[(size_t) c] = record.name;
        shownKinds[(size_t) c] = record.kind;
        shownSubtitles[(size_t) c] = record.subtitle;
        strip.setChannel (c + 1, record.name, record.kind, record.subtitle);
    }
    // A named sound reserves room for the dot, and the dot lights once the sound is modified.
    if (strip.instrument.dotRoom != record.named || strip.instrument.dotOn != record.modified)
    {
        strip.instrument.dotRoom = record.named;
        strip.instrument.dotOn = record.modified;
        strip.instrument.repaint();
    }
    strip.wave.setLabel (record.file);
    // Outside SLICE mode the marks are emptied, which also removes those left from an earlier
    // SLICE sound.
    const auto slices = record.kind == ModeSlice ? record.slices : std::vector<float>();
    if (slices != strip.wave.marks)
    {
        strip.wave.marks = slices;
        strip.wave.repaint();
    }
    // Synths and kits have no sample to draw; a null sample here clears the waveform when a player
    // changes to one of them.
    const bool sampled = record.kind == ModeLoop || record.kind == ModeOneShot || record.kind == ModeSlice;
    const auto* sample = sampled ? record.sample.get() : nullptr;
    if (sample != peakSample[(size_t) c])
    {
        peakSample[(size_t) c] = sample;
        // The old peaks go at once, so the strip does not show the previous sample's shape while
        // the new one is being worked out.
        strip.wave.setPeaks ({});
        if (sample != nullptr)
            startPeaks (c, record.sample);
    }
}

// ---- polling -----------------------------------------------------------------------------------

void MixerPanel::tick()
{
    if (! isVisible())
        return;
    // The channel list is renewed on every sixth tick, but on each one while the mixer is empty,
    // so that the first channel shows up without delay.
    if (++tickCount >= 6 || shown.empty())
    {
        tickCount = 0;
        refreshChannels();
    }
    for (const int c : shown)
    {
        refreshStrip (c);
        refreshInput (c);
    }
}

// Leaves a fader alone while the mouse button is held on it; otherwise a tick could pull the thumb
// from under the user's drag.
void MixerPanel::syncFader (HFader& fader, float value)
{
    if (! fader.isMouseButtonDown())
        fader.setValue (value, false);
}

// Brings one strip in line with the engine's state. Besides tick, the click handlers in wire call
// it so that a press shows at once rather than on the next tick.
void MixerPanel::refreshStrip (int c)
{
    auto* strip = stripAt (c);
    if (strip == nullptr)
        return;
    auto& s = *strip;
    auto& p = stateOf (c);
    const bool extra = isExtraChannel (c);

    // Compared as values: a switch of palette recolours every strip here.
    const auto colour = extra ? theme::liveInput : theme::stripHues[(size_t) (c % 8)];
    if (colour.getARGB() != stripColours[(size_t) c])
    {
        stripColours[(size_t) c] = colour.getARGB();
        s.setColour (colour);
    }
    // Extra channels have no player to select, so they are never marked as selected.
    const bool selected = ! extra && selectedChannel && selectedChannel() == c;
    if (selected != s.selected)
    {
        s.selected = selected;
        s.repaint();
    }

    syncFader (*s.rowFaders[MixerStrip::High], eqPosition (p, 0));
    syncFader (*s.rowFaders[MixerStrip::Mid], eqPosition (p, 1));
    syncFader (*s.rowFaders[MixerStrip::Low], eqPosition (p, 2));
    auto& filter = *s.rowFaders[MixerStrip::Filter];
    // The same row is a filter for sample players and kits and a cutoff for synths; its caption
    // and snapping are renewed only when that changes.
    const int caption = p.mode.load() == ModeSynth ? 1 : 0;
    if (caption != filterMode[(size_t) c])
    {
        filterMode[(size_t) c] = caption;
        filter.setText (caption == 1 ? "CUTOFF" : "FILTER");
        // A synth's cutoff has no middle to snap to.
        filter.setCentred (caption == 1 ? 0 : 1);
    }
    syncFader (filter, filterPosition (p));
    syncFader (*s.rowFaders[MixerStrip::Delay], p.delaySend.value.load());
    syncFader (*s.rowFaders[MixerStrip::Reverb], p.reverbSend.value.load());
    syncFader (*s.rowFaders[MixerStrip::Drive], p.drive.value.load());
    syncFader (*s.rowFaders[MixerStrip::Sidechain], p.sidechainAmount.value.load());
    // Pan runs from -1 to 1 and the fader from 0 to 1: -0.5 sits at 0.25 and the centre at 0.5.
    // The pan handler in wire does the reverse.
    syncFader (*s.rowFaders[MixerStrip::Pan], p.pan.value.load() * 0.5f + 0.5f);

    // A value being typed or dragged is the user's until they let go.
    if (! s.pitch.isMouseButtonDown() && ! s.pitch.hasKeyboardFocus (true) && ! s.pitch.editor.isVisible())
        s.pitch.setValue (p.pitchSemitones.value.load(), false);

    const float volume = p.volume.value.load();
    // The fader's full travel is a gain of 1.5, so gain 1 sits at 0.667. The label below follows
    // the stored volume even during a drag.
    if (! s.volume.isMouseButtonDown())
        s.volume.setValue (volume / 1.5f, false);
    s.setVolumeLabel (levelText (volume));

    // A drag dropped outside the panel brings no itemDropped here, so the slot's dragging look is
    // cleared as soon as no drag is running.
    auto* container = dragContainer();
    if (container == nullptr || ! container->isDragAndDropActive())
        for (auto& slot : s.inserts)
            slot->setDragging (false);
    // The pair is channel and slot position; -1, -1 stands for no open effect and matches no slot.
    const auto open = openFx ? openFx() : std::pair<int, int> (-1, -1);
    bool addableGiven = false;
    for (int i = 0; i < s.budget().slotsShown && i < MixerStrip::kSlots; ++i)
    {
        auto& slot = *s.inserts[(size_t) i];
        // The loop counts places in the chain, while unitAt gives the index at which the effect in
        // that place is stored.
        const auto& unit = p.fx.slots[(size_t) p.fx.unitAt (i)];
        const int kind = unit.kind.load();
        // State 0 is an empty slot, 1 an effect that is on and 2 a bypassed one.
        slot.setEffect (kind == FxNone ? 0 : (unit.bypass.load() ? 2 : 1),
            kind == FxNone ? juce::String() : juce::String (fxKindName (kind)));
        // Only the first empty slot offers to add an effect: with one effect followed by two empty
        // slots, that is the second slot. setEffect has to run before this, as slot.state is read
        // here.
        const bool first = ! addableGiven && slot.state == 0;
        addableGiven = addableGiven || first;
        slot.setAddable (first);
        slot.setEditing (open.first == c && open.second == i);
    }

    const bool muted = p.mute.load(), soloed = p.solo.load();
    s.mute.setActive (muted);
    s.solo.setActive (soloed);
    // Mute wins over solo on the same channel, and a solo anywhere silences the channels that are
    // not soloed themselves.
    const bool silenced = muted || (! soloed && anySolo());

    // Tone 0 is an active channel, 1 one at rest and 2 a silenced one; the waveform repaints only
    // when the tone changes.
    auto setTone = [&s] (int tone)
    {
        if (s.wave.tone != tone)
        {
            s.wave.tone = tone;
            s.wave.repaint();
        }
    };
    if (extra)
    {
        const bool monitored = routing != nullptr && routing->channels[(size_t) c].live.load();
        setTone (silenced ? 2 : (monitored ? 0 : 1));
        // The waveform follows the input's own meter even on a silenced channel, so an arriving
        // signal stays visible; the volume meter beside it drops to zero.
        s.wave.pushLevel (routing != nullptr ? std::min (routing->channels[(size_t) c].meter.load(), 1.0f) : 0.0f);
        s.volume.setMeter (silenced ? 0.0f : p.levelPost.load());
        // The rest is about clips, pads and playheads, which an extra channel does not have.
        return;
    }

    const int launch = p.clipState.load();
    if (launch == 1)
    {
        // Waiting for the bar: four refreshes on, four off.
        ++playBlink[(size_t) c];
        s.play.setActive (false);
        s.play.setFilled ((playBlink[(size_t) c] / 4) % 2 == 1);
    }
    else
    {
        playBlink[(size_t) c] = 0;
        s.play.setFilled (false);
        s.play.setActive (launch == 2);
    }
    // clipState 2 is a playing clip; a waiting one keeps the tone of a player at rest and shows
    // its state by the blinking button.
    setTone (silenced ? 2 : (launch == 2 ? 0 : 1));
    const float level = silenced ? 0.0f : p.levelPost.load();
    s.volume.setMeter (level);

    const int mode = p.mode.load();
    if (mode == ModeSynth)
        s.wave.pushLevel (level);
    else if (mode == ModeKit)
    {
        std::array<float, 8> pads {};
        for (size_t k = 0; k < pads.size(); ++k)
            pads[k] = silenced ? 0.0f : std::min (p.kit.padPeak[k].load(), 1.0f);
        s.wave.setPadLevels (pads);
    }
    else
    {
        // A playhead of -1 means none: it stays so unless a sample with frames is playing.
        float head = -1.0f;
        const auto* sample = peakSample[(size_t) c];
        if (sample != nullptr && sample->frames > 0 && launch == 2)
        {
            head = (float) ((double) p.playFrame.load() / (double) sample->frames);
            // Whole pixel columns: a slow playhead repaints only when it moves one.
            const int w = s.wave.getWidth();
            // At a width of 101 a head of 0.503 becomes 50 / 100 = 0.5. Widths under 2 are left
            // out because w - 1 would be zero.
            if (w >= 2)
                head = (float) std::nearbyint (head * (float) (w - 1)) / (float) (w - 1);
        }
        s.wave.setPlayhead (head);
    }
}

// Copies the routing's state of one channel into the strip's input rows; without a routing there
// is nothing to show.
void MixerPanel::refreshInput (int c)
{
    auto* strip = stripAt (c);
    if (strip == nullptr || routing == nullptr)
        return;
    auto& s = *strip;
    const auto& in = routing->channels[(size_t) c];
    // The knob covers -24 to +24 dB: 0 dB sits at 0.5 and +12 dB at 0.75, and gains beyond the
    // range stay at its ends.
    s.inputGain.setValue (juce::jlimit (0.0f, 1.0f, in.gainDb.load() / 48.0f + 0.5f), false);
    s.liveOn = in.live.load();
    s.liveButton.setActive (s.liveOn);
    const bool clip = in.clipIn.load(), hot = in.clipOut.load();
    s.lamp.setLevel (juce::jlimit (0.0f, 1.0f, in.meter.load()));
    s.lamp.setClip (clip, hot);
    // liveRows holds what the last refreshChannels saw: the record's live flag for a player, true
    // for an extra channel in use.
    const bool closable = in.inUse.load() && liveRows[(size_t) c];
    if (closable != s.closable)
    {
        s.closable = closable;
        // The strip is laid out anew only when the close control comes or goes, not on each tick.
        s.resized();
        s.repaint();
    }
}

// Fills the input menus of the shown strips. inputChoices returns the names and sets `current` to
// the chosen index, which stays -1 if it sets none.
void MixerPanel::refreshInputNames()
{
    if (routing == nullptr || ! inputChoices)
        return;
    for (const int c : shown)
    {
        auto& strip = *strips[(size_t) c];
        int current = -1;
        const auto names = inputChoices (c, current);
        // One key per channel: an unchanged list is never compared item by item.
        const auto key = names.joinIntoString ("\n") + "#" + juce::String (current);
        if (key == inputKeys[(size_t) c])
            continue;
        inputKeys[(size_t) c] = key;
        strip.inputNames = names;
        strip.inputChoice.setItems (names);
        if (current != strip.inputChoice.selectedIndex)
            strip.inputChoice.setSelectedIndex (current);
        strip.updateInputText();
    }
}

// ---- mini-waveform peaks -------------------------------------------------------------------------

std::vector<float> MixerPanel::samplePeaks (const SampleData& sample)
{
    // An empty right channel marks a mono sample; its pointer below is then not counted, as only
    // one channel is passed on.
    const bool stereo = ! sample.right.empty();
    // Only where both channels have samples, should their lengths differ.
    const size_t frames = stereo ? std::min (sample.left.size(), sample.right.size()) : sample.left.size();
    const float* channels[2] = { sample.left.data(), sample.right.data() };
    auto peaks = MiniWave::peaksOf (channels, stereo ? 2 : 1,
        (int) std::min (frames, (size_t) std::numeric_limits<int>::max()));
    // Scales the shape so that the sample's peak reaches full height: at a peak of 0.5 a value of
    // 0.25 becomes 0.5. Near silence stays unscaled, which avoids dividing by almost nothing.
    if (sample.peak > 0.0001f)
        for (auto& v : peaks)
            v = std::min (v / sample.peak, 1.0f);
    return peaks;
}

// Scans the sample off the message thread, so a long one does not hold up the interface. The task
// shares ownership of the sample, which therefore lasts until the peaks are delivered, and holds
// the panel only weakly.
void MixerPanel::startPeaks (int c, std::shared_ptr<const SampleData> sample)
{
    if (sample == nullptr || c < 0 || c >= kChannels)
        return;
    std::weak_ptr<bool> weakAlive = alive;
    juce::Component::SafePointer<MixerPanel> safe (this);
    juce::Thread::launch ([sample = std::move (sample), weakAlive, safe, c]
    {
        auto peaks = samplePeaks (*sample);
        juce::MessageManager::callAsync ([weakAlive, safe, c, sample, peaks = std::move (peaks)]
        {
            // Checked on the message thread rather than on the worker, because the panel may be
            // closed while the peaks are being worked out.
            const auto isAlive = weakAlive.lock();
            if (isAlive == nullptr || ! *isAlive || safe == nullptr)
                return;
            // Only the newest sample of the channel delivers.
            if (safe->peakSample[(size_t) c] != sample.get())
                return;
            if (auto* s = safe->stripAt (c))
                s->wave.setPeaks (peaks);
        });
    });
}

// Turns the input side of the mixer on, or off with null: the strips' input rows and the add
// column follow. Strips made later take the same setting in ensureStrip.
void MixerPanel::setInputRouting (InputRouting* r)
{
    routing = r;
    for (auto& s : strips)
        if (s != nullptr && s->inputRowsShown() != (routing != nullptr))
            s->showInputRows (routing != nullptr);
    addColumn->setVisible (routing != nullptr);
    // Keys built in refreshInputNames contain a #, so an empty one matches none of them and the
    // next call fills the menus again.
    for (auto& key : inputKeys)
        key = {};
    layoutStrips();
    repaint();
}

void MixerPanel::setNotice (const juce::String& text)
{
    if (text == notice)
        return;
    notice = text;
    // The notice lies within the header, so the strips below need no repaint.
    repaint (0, 0, getWidth(), std::min (getHeight(), kHeader));
}

void MixerPanel::setAddAvailable (bool available, const juce::String& reason)
{
    addColumn->setAvailable (available);
    addColumn->reason = available ? juce::String() : reason;
    // setAvailable above already built a tooltip, but with the previous reason; it has to be built
    // again now that the new one is stored.
    addColumn->updateTooltip();
}

// ---- layout and scrolling ---------------------------------------------------------------------------

void MixerPanel::resized() { layoutStrips(); }

// Depends on `scrolls`, so layoutStrips settles that flag before asking for the height.
int MixerPanel::rowHeight() const
{
    int h = std::max (0, getHeight() - kHeader);
    if (scrolls)
        h -= std::min (h, kScrollBar);
    return h;
}

// Fits the shown strips into the width, shrinking them as far as kMinStrip before the mixer starts
// to scroll. It must run whenever `shown`, the routing or the panel's size changes.
void MixerPanel::layoutStrips()
{
    const int w = getWidth();
    const int n = (int) shown.size();
    const int room = routing != nullptr ? kAddRoom : 0;
    stripWidth = kMinStrip;
    visibleCount = 0;
    contentWidth = 0;
    scrolls = false;
    if (n > 0 && w - room > 0)
    {
        // A strip takes its width plus one pixel of line, and one more line closes the row: 1000
        // free pixels and 10 strips give 999 / 10 - 1 = 98 before the limits, and a content of 10
        // * 99 + 1 = 991.
        stripWidth = juce::jlimit (kMinStrip, kMaxStrip, (w - room - 1) / n - 1);
        contentWidth = n * (stripWidth + 1) + 1;
        visibleCount = std::min ((w - room - 1) / (stripWidth + 1), n);
        scrolls = contentWidth > w - room;
    }
    if (routing != nullptr)
    {
        // The add column scrolls with the strips, so its room counts as content; an empty mixer
        // counts one pixel for the missing row.
        contentWidth = (n == 0 ? 1 : contentWidth) + kAddRoom;
        scrolls = contentWidth > w;
    }
    const int h = rowHeight();
    viewport.setBounds (0, kHeader, w, h);
    // Fewer strips or a wider panel can leave the old offset past the new end, so it is pulled
    // back into range.
    scrollX = juce::jlimit (0, std::max (0, contentWidth - w), scrollX);
    content.setBounds (-scrollX, 0, std::max (contentWidth, w), h);
    for (int i = 0; i < n; ++i)
    {
        auto& strip = *strips[(size_t) shown[(size_t) i]];
        // The bounds are two pixels wider than stripWidth but the step is one, so neighbours
        // overlap by a pixel and share their line; toFront below puts the later strip on top.
        strip.setBounds ((stripWidth + 1) * i, 0, stripWidth + 2, h);
        // The last strip draws its own right edge unless the add column follows it.
        const bool edge = i == n - 1 && routing == nullptr;
        if (strip.rightEdge != edge)
        {
            strip.rightEdge = edge;
            strip.repaint();
        }
        strip.toFront (false);
    }
    if (routing != nullptr)
    {
        addColumn->setBounds ((stripWidth + 1) * n, 0, kAddColumnWidth, h);
        addColumn->toFront (false);
    }
}

// Scrolls no further than needed to bring a strip into view, and does nothing for a channel that
// is not shown.
void MixerPanel::scrollToShow (int c)
{
    const auto it = std::find (shown.begin(), shown.end(), c);
    if (it == shown.end())
        return;
    const int left = (stripWidth + 1) * (int) (it - shown.begin());
    if (left < scrollX)
    {
        setScroll (left);
        return;
    }
    // With a routing, 42 pixels beyond the strip are brought into view as well. Without one,
    // strips 90 wide put the eleventh at 910 and its right at 1002, so a panel 800 wide scrolls to
    // 202.
    const int right = left + stripWidth + (routing != nullptr ? 42 : 2);
    if (scrollX + getWidth() < right)
        setScroll (right - getWidth());
}

int MixerPanel::maxScroll() const { return std::max (0, contentWidth - getWidth()); }

void MixerPanel::setScroll (int offset)
{
    const int next = offset < 0 ? 0 : std::min (offset, maxScroll());
    if (next == scrollX)
        return;
    scrollX = next;
    content.setTopLeftPosition (-scrollX, 0);
    // The group labels and the scroll thumb are painted by the panel from scrollX, so moving the
    // content alone would leave them behind.
    repaint();
}

// Works out the scroll thumb from the view width w, the content width and the offset x. For w
// 1000, content 2000 and x 500 the thumb is 500 wide and starts at 500 * 500 / 1000 = 250. Empty
// sizes give an empty rectangle, which also avoids dividing by zero.
juce::Rectangle<int> MixerPanel::thumbFor (int w, int h, int content, int x)
{
    if (w <= 0 || h <= 0 || content <= 0)
        return {};
    const int t = w * w / content;
    // Very wide content would shrink the thumb to almost nothing, so it is held at kMinThumb.
    const int tw = t < 25 ? kMinThumb : t;
    const int left = content > w ? (w - tw) * x / (content - w) : 0;
    const int m = std::min (h, kScrollBar);
    return { left, h + m / 2 - m - 1, tw, 3 };
}

juce::Rectangle<int> MixerPanel::thumbArea() const
{
    return scrolls ? thumbFor (getWidth(), getHeight(), contentWidth, scrollX) : juce::Rectangle<int>();
}

// Three pixels more above and below make the thin thumb easier to grab. When nothing scrolls the
// width stays 0, so no point lies inside.
juce::Rectangle<int> MixerPanel::gripZone() const { return thumbArea().expanded (0, 3); }

void MixerPanel::mouseMove (const juce::MouseEvent& e)
{
    const bool overClose = closeBox().contains (e.getPosition());
    const bool overThumb = gripZone().contains (e.getPosition());
    if (overClose != closeHover || overThumb != thumbHover)
    {
        closeHover = overClose;
        thumbHover = overThumb;
        repaint();
    }
    // A move arrives without a button held, so any drag is over by now.
    draggingThumb = false;
}

void MixerPanel::mouseExit (const juce::MouseEvent&)
{
    draggingThumb = false;
    if (closeHover || thumbHover)
    {
        closeHover = thumbHover = false;
        repaint();
    }
}

// The close box comes first, then the scrollbar. A press on the bar beside the thumb jumps there
// and goes straight on as a drag.
void MixerPanel::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    if (closeBox().contains (p))
    {
        if (onClose)
            onClose();
        return;
    }
    if (! scrolls)
        return;
    const int w = getWidth(), h = getHeight(), m = std::min (h, kScrollBar);
    if (! juce::Rectangle<int> (0, h - m, w, m).contains (p))
        return;
    if (! gripZone().contains (p))
    {
        const int tw = thumbArea().getWidth();
        // Centres the thumb on the pointer by reversing thumbFor: with w 1000, content 2000 and a
        // thumb of 500, a press at 600 scrolls to (600 - 250) * 1000 / 500 = 700.
        if (w - tw > 0)
            setScroll (contentWidth <= w ? 0 : (p.x - tw / 2) * (contentWidth - w) / (w - tw));
    }
    draggingThumb = true;
    // Taken after the jump above, so that the drag goes on from the new offset.
    dragStartX = p.x;
    dragStartScroll = scrollX;
}

void MixerPanel::mouseDrag (const juce::MouseEvent& e)
{
    const int w = getWidth(), tw = thumbArea().getWidth();
    if (! draggingThumb || w - tw <= 0)
        return;
    // Measured from where the drag began, so rounding does not add up from event to event. In the
    // example above, 50 pixels of pointer travel scroll by 100.
    const int moved = contentWidth <= w ? 0 : (e.getPosition().x - dragStartX) * (contentWidth - w) / (w - tw);
    setScroll (moved + dragStartScroll);
}

void MixerPanel::mouseUp (const juce::MouseEvent&)
{
    draggingThumb = false;
    repaint();
}

void MixerPanel::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // The axis that moved more decides, so a vertical wheel scrolls the strips sideways too; a
    // positive delta goes to the left.
    const float v = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? wheel.deltaX : wheel.deltaY;
    setScroll (scrollX - juce::roundToInt (kWheelStep * v));
}

// ---- painting -------------------------------------------------------------------------------------

void MixerPanel::paint (juce::Graphics& g)
{
    // Paints the background, the header and the scrollbar. It also records the labels, their right
    // end and the notice's box, which are therefore as fresh as the last paint.
    const int w = getWidth(), h = getHeight(), hh = std::min (h, kHeader);
    g.fillAll (theme::window);
    g.setColour (theme::surface);
    g.fillRect (0, 0, w, hh);
    g.setColour (theme::line);
    g.fillRect (0, 0, w, 1);

    labels.clear();
    // The notice starts right of the last group label the header shows, so
    // that a long warning is cut at its end rather than drawn over a label.
    int labelsEnd = 0;
    labelsRight = 0;
    // In an empty mixer the add column stands at the left edge, so the two lines of text are
    // centred in what remains to its right.
    const int room = routing != nullptr ? kAddRoom : 0;
    if (shown.empty())
    {
        const int f = std::max (0, h - kHeader);
        g.setColour (theme::text);
        g.setFont (theme::font (17.0f));
        g.drawText ("No channels yet.", juce::Rectangle<int> (room, (f - 22) / 2 + 6, std::max (0, w - room), 22),
            juce::Justification::centred, false);
        g.setColour (theme::textDim);
        g.setFont (theme::font (theme::kFloorFontHeight));
        g.drawText (routing != nullptr ? "Press CREATE, drop a sample on a card, or + for a live input."
                                       : "Press CREATE, or drop a sample on a card.",
            juce::Rectangle<int> (room, (f - 20) / 2 + 30, std::max (0, w - room), 20), juce::Justification::centred,
            false);
    }
    else
    {
        juce::Graphics::ScopedSaveState save (g);
        // Labels are cut off before the close box. The saved state ends with this block, so the
        // notice is drawn without that clip.
        g.reduceClipRegion (0, 0, std::max (0, w - kHeader), hh);
        int lowestExtra = 0, highestExtra = 0;
        for (const int c : shown)
            if (isExtraChannel (c))
            {
                // Zero means none found yet, which works because the numbers start at 1. As
                // `shown` is ascending, the last one met is the highest.
                lowestExtra = lowestExtra == 0 ? c - 23 : lowestExtra;
                highestExtra = c - 23;
            }
        int group = -1;
        for (size_t i = 0; i < shown.size(); ++i)
        {
            // Channels 0 to 23 fall into three banks of eight and the rest into group 3: channel 9
            // gives 1 and channel 40 gives 3. The ascending order keeps a group together, so it
            // gets a single label.
            const int gr = std::min (shown[i] / 8, 3);
            if (gr == group)
                continue;
            // The label stands over the first shown strip of its group and scrolls with it.
            const int x = (stripWidth + 1) * (int) i - scrollX;
            if (group >= 0)
            {
                g.setColour (theme::textDim);
                g.fillRect (x, 0, 1, hh);
            }
            group = gr;
            juce::String label;
            // A bank names its full range even if some of its channels are not shown: group 1
            // reads BANK B with 9 to 16. The extra group names just the lowest and highest number
            // shown.
            if (gr == 3)
                label = "EXTRA  " + juce::String (lowestExtra)
                        + (highestExtra != lowestExtra ? kEnDash + juce::String (highestExtra) : juce::String());
            else
                label = juce::String ("BANK ") + (char) ('A' + gr) + "  " + juce::String (gr * 8 + 1) + kEnDash
                        + juce::String (gr * 8 + 8);
            labels.add (label);
            theme::caption (g, label, { x + 6, 0, 140, hh }, gr == 3 ? theme::liveInput : theme::textDim,
                juce::Justification::centredLeft, theme::kFloorFontHeight);
            // A label that starts beyond the right edge takes no room from the notice; the others
            // count at their text width, up to the 140 pixels they are drawn in.
            if (x + 6 < w)
                labelsEnd = std::max (labelsEnd,
                    x + 6 + std::min (140, pixelWidth (theme::mono (theme::kFloorFontHeight, juce::Font::bold), label)));
            labelsRight = labelsEnd;
        }
    }

    if (notice.isNotEmpty())
    {
        // At a width of 1000 with labels ending at 300 the notice starts at 312 and ends at 974,
        // clear of the close box. If the labels leave no room its width is 0.
        const int left = std::max (160, labelsEnd + 12);
        noticeBox = { left, 0, std::max (0, std::max (0, w - 26) - left), hh };
        theme::caption (g, notice, noticeBox, theme::red, juce::Justification::centredRight, theme::kFloorFontHeight);
    }
    else
        noticeBox = {};

    if (scrolls)
    {
        const int m = std::min (h, kScrollBar);
        g.setColour (theme::well);
        g.fillRect (0, h - m, w, m);
        g.setColour (theme::line);
        g.fillRect (0, h - m, w, std::min (m, 1));
        g.setColour (thumbHover || draggingThumb ? theme::text : theme::textDim);
        g.fillRect (thumbArea());
    }
}

// The close box is drawn after paint and the children, so it lies on top of whatever reaches into
// its corner.
void MixerPanel::paintOverChildren (juce::Graphics& g)
{
    const int w = getWidth();
    g.setColour (theme::surface);
    g.fillRect (w - kHeader, 1, kHeader, 17);
    g.setColour (theme::line);
    g.fillRect (w - kHeader, 0, 1, kHeader);
    drawCross (g, juce::Rectangle<int> (w - 13, 5, 9, 9).toFloat(), closeHover ? theme::textBright : theme::text);
}

// Sums up the layout and the shown channels as one line of text, with extra channels written as
// E1, E2 and so on.
juce::String MixerPanel::describeLayout() const
{
    juce::String s;
    s << "mixer " << getWidth() << "x" << getHeight() << " | " << (int) shown.size() << " strips w " << stripWidth
      << " visible " << visibleCount;
    if (scrolls)
        s << " scrolls";
    const int h = rowHeight();
    s << " | strip h " << h;
    if (! shown.empty())
    {
        const auto b = MixerStrip::fitRows (h, 0, routing != nullptr);
        s << " wave " << b.waveHeight << " vol " << b.faderHeight;
    }
    if (routing != nullptr)
        s << " | + " << (addColumn->available ? "available" : "grey") << ": " << addColumn->getTooltip();
    s << " | players";
    for (const int c : shown)
    {
        s << (isExtraChannel (c) ? " E" + juce::String (c - 23) : " " + juce::String (c + 1));
        // stateOf is not const, hence the cast; the state is only read here.
        auto& p = const_cast<MixerPanel*> (this)->stateOf (c);
        const float pan = p.pan.value.load();
        // Channels that are centred, unmuted and not soloed are listed by number alone; a muted
        // one reads like "(pan 0.00 M)".
        if (std::abs (pan) > 0.001f || p.mute.load() || p.solo.load())
        {
            s << "(pan " << juce::String (pan, 2);
            if (p.mute.load())
                s << " M";
            if (p.solo.load())
                s << " S";
            s << ")";
        }
    }
    return s;
}

// ---- effect reordering by drag and drop ---------------------------------------------------------

namespace
{
// Ends with a line break, so the text splits into the prefix, the channel and the position. Slot 1
// of channel 3 travels as three lines: kobu-fx, 3 and 1.
const juce::String kFxDragPrefix = "kobu-fx\n";

juce::StringArray dragLines (const juce::var& description)
{
    juce::StringArray lines;
    lines.addTokens (description.toString(), "\n", "");
    return lines;
}
} // namespace

juce::var MixerPanel::fxDragText (int channel, int position)
{
    return kFxDragPrefix + juce::String (channel) + "\n" + juce::String (position);
}

juce::DragAndDropContainer* MixerPanel::dragContainer() const
{
    return juce::DragAndDropContainer::findParentDragContainerFor (const_cast<MixerPanel*> (this));
}

void MixerPanel::startFxDrag (int c, int i)
{
    auto* container = dragContainer();
    auto* strip = stripAt (c);
    if (container == nullptr || strip == nullptr || i < 0 || i >= MixerStrip::kSlots)
        return;
    auto& slot = *strip->inserts[(size_t) i];
    const auto scale = theme::pictureScale (slot);
    const auto image = slot.createComponentSnapshot (slot.getLocalBounds(), true, scale);
    // Set after the snapshot, so that the picture under the pointer shows the slot as it looked
    // before the drag.
    slot.setDragging (true);
    container->startDragging (fxDragText (c, i), &slot, juce::ScaledImage (image, scale), false, nullptr, nullptr);
}

// Works out where a dragged effect would land. An effect stays within its own channel: the strip
// comes from the drag's text, and a pointer outside that strip gives the default target, which
// callers take as no move by its negative channel.
MixerPanel::DropTarget MixerPanel::dropTarget (const SourceDetails& details)
{
    const auto lines = dragLines (details.description);
    if (lines.size() < 3)
        return {};
    const int ch = juce::jlimit (0, kChannels - 1, lines[1].getIntValue());
    const int from = lines[2].getIntValue();
    auto* strip = stripAt (ch);
    // A position outside the chain names no effect: nothing to move.
    if (strip == nullptr || ! strip->isVisible() || from < 0 || from >= MixerStrip::kSlots)
        return {};
    const auto at = strip->getLocalPoint (this, details.localPosition);
    const int n = strip->budget().slotsShown;
    if (! strip->getLocalBounds().contains (at) || n <= 0)
        return {};
    // e is the gap under the pointer, counted before the effect is taken out: the first slot whose
    // middle lies below the pointer, or n past the last one. With four slots and the effect from
    // slot 0, gap 3 ends up as position 2.
    int e = n;
    for (int i = 0; i < n; ++i)
    {
        const auto& slot = *strip->inserts[(size_t) i];
        if (slot.getY() + slot.getHeight() / 2 > at.y)
        {
            e = i;
            break;
        }
    }
    DropTarget t;
    t.channel = ch;
    t.from = from;
    // The dragged effect leaves its place first: below it everything moves up one.
    t.to = juce::jlimit (0, n - 1, from < e ? e - 1 : e);
    // The mark goes above the slot at the gap. Past the last slot there is none, so the last one
    // is marked on its lower side instead.
    t.markSlot = std::min (e, n - 1);
    t.markBelow = e == n ? 1 : 0;
    return t;
}

void MixerPanel::clearDropMarks()
{
    for (const int c : shown)
        for (auto& slot : strips[(size_t) c]->inserts)
            slot->setDropMark (-1);
}

bool MixerPanel::isInterestedInDragSource (const SourceDetails& details)
{
    return details.description.toString().startsWith (kFxDragPrefix);
}

void MixerPanel::itemDragMove (const SourceDetails& details)
{
    clearDropMarks();
    const auto t = dropTarget (details);
    // The gaps directly above and below the dragged effect both lead back to its own place, so
    // they get no mark.
    if (t.channel < 0 || t.to == t.from)
        return;
    strips[(size_t) t.channel]->inserts[(size_t) t.markSlot]->setDropMark (t.markBelow);
}

void MixerPanel::itemDragExit (const SourceDetails&) { clearDropMarks(); }

void MixerPanel::itemDropped (const SourceDetails& details)
{
    clearDropMarks();
    const auto t = dropTarget (details);
    const auto lines = dragLines (details.description);
    // The dragging look belongs to the slot the drag came from, so it is cleared from the text
    // alone, even if the drop itself is refused below.
    if (lines.size() >= 3)
    {
        const int ch = lines[1].getIntValue(), position = lines[2].getIntValue();
        if (auto* strip = stripAt (ch); strip != nullptr && position >= 0 && position < MixerStrip::kSlots)
            strip->inserts[(size_t) position]->setDragging (false);
    }
    if (t.channel < 0 || t.to == t.from)
        return;
    stateOf (t.channel).fx.moveSlot (t.from, t.to);
    // Shows the new order at once rather than on the next tick.
    refreshStrip (t.channel);
}

// ---- wiring ------------------------------------------------------------------------------------------

void MixerPanel::wireSend (int c, MixerStrip::Row row, SmoothedValue& target)
{
    const bool extra = isExtraChannel (c);
    auto& f = *strips[(size_t) c]->rowFaders[(size_t) row];
    f.valueText = percentText;
    // The target is held by reference, so the channel's state has to stay in place for as long as
    // its strip exists.
    f.onChange = [this, c, extra, &target] (float v)
    {
        target.value.store (v);
        if (! extra && onChannelEdited)
            onChannelEdited (c);
    };
    f.onDoubleClick = [&f] { f.setValue (0.0f, true); };
}

// Connects a strip's controls to its channel's state, once, right after ensureStrip has stored the
// strip. The handlers keep references to that state.
void MixerPanel::wire (int c)
{
    auto& strip = *strips[(size_t) c];
    auto& p = stateOf (c);
    const bool extra = isExtraChannel (c);
    // Extra channels have no player, so their edits are stored without being reported.
    auto edited = [this, c, extra]
    {
        if (! extra && onChannelEdited)
            onChannelEdited (c);
    };

    // The same index picks the band and the fader, so this order has to match the strip's first
    // three rows: high, mid, low.
    SmoothedValue* bands[] = { &p.eqHighGainDb, &p.eqMidGainDb, &p.eqLowGainDb };
    for (int band = 0; band < 3; ++band)
    {
        auto& f = *strip.rowFaders[(size_t) band];
        auto& gain = *bands[band];
        f.valueText = eqGainText;
        f.onChange = [&gain, edited] (float v)
        {
            gain.value.store (faderDb (v));
            edited();
        };
        f.onDoubleClick = [&f] { f.setValue (0.5f, true); };
    }

    auto& filter = *strip.rowFaders[MixerStrip::Filter];
    // The mode is read on each call, as a player can turn into a synth or back while its strip
    // stays.
    filter.valueText = [&p] (float v) { return filterText (v, p.mode.load() == ModeSynth); };
    filter.onChange = [&p, edited] (float v)
    {
        setFilterFromPosition (p, v);
        edited();
    };
    filter.onDoubleClick = [&filter, &p]
    {
        // A synth's cutoff resets to the position of 20000, any other filter to the middle of the
        // fader.
        filter.setValue (p.mode.load() == ModeSynth ? kobu::synth::paramToNorm (kSynthCutoff, 20000.0f) : 0.5f, true);
    };

    wireSend (c, MixerStrip::Delay, p.delaySend);
    wireSend (c, MixerStrip::Reverb, p.reverbSend);
    wireSend (c, MixerStrip::Drive, p.drive);
    wireSend (c, MixerStrip::Sidechain, p.sidechainAmount);

    auto& pan = *strip.rowFaders[MixerStrip::Pan];
    pan.onChange = [&p] (float v) { p.pan.value.store (2.0f * v - 1.0f); };
    pan.onDoubleClick = [&pan] { pan.setValue (0.5f, true); };

    strip.pitch.onChange = [&p, edited] (float v)
    {
        p.pitchSemitones.value.store (v);
        edited();
    };
    strip.volume.onChange = [&p, edited] (float v)
    {
        // The reverse of the division in refreshStrip: half the travel stores a gain of 0.75.
        p.volume.value.store (v * 1.5f);
        edited();
    };
    strip.mute.onClick = [this, c, &p]
    {
        p.mute = ! p.mute.load();
        refreshStrip (c);
    };
    strip.solo.onClick = [this, c, &p]
    {
        // With Alt held this channel becomes the sole solo, and stays soloed if it already was; a
        // plain click toggles it alone.
        if (juce::ModifierKeys::getCurrentModifiers().isAltDown())
            for (int other = 0; other < kChannels; ++other)
                stateOf (other).solo = other == c;
        else
            p.solo = ! p.solo.load();
        // A solo changes which of the other channels count as silenced, so the whole row is
        // refreshed.
        for (const int s : shown)
            refreshStrip (s);
    };
    // Requests 2 while the clip is waiting or playing and 1 when it is at rest. The button's look
    // is left to refreshStrip, which follows clipState.
    strip.play.onClick = [&p] { p.launchRequest.store (p.clipState.load() != 0 ? 2 : 1); };

    strip.slotRows = MixerStrip::kSlots;
    strip.resized();
    strip.repaint();

    for (int i = 0; i < MixerStrip::kSlots; ++i)
    {
        auto& slot = *strip.inserts[(size_t) i];
        slot.onEmptyClick = [this, c, i, &p, &slot]
        {
            // The menu's callback can come after the panel is gone, hence the weak reference.
            fxui::showMenu (p.fx, i, slot, [safe = juce::WeakReference<MixerPanel> (this), c]
            {
                if (safe != nullptr)
                    safe->refreshStrip (c);
            });
        };
        slot.onToggle = [this, c, i, &p]
        {
            // The unit is looked up at the moment of the click, so after a reorder the effect now
            // in this place is switched.
            auto& unit = p.fx.slots[p.fx.unitAt (i)];
            unit.bypass = ! unit.bypass.load();
            refreshStrip (c);
        };
        slot.onOpen = [this, c, i, &slot]
        {
            if (onOpenFx)
                onOpenFx (c, i, slot.getScreenBounds());
        };
        slot.onDragStart = [this, c, i] (const juce::MouseEvent&) { startFxDrag (c, i); };
    }

    strip.instrument.onClick = [this, c, &strip]
    {
        if (onInstrumentMenu)
            onInstrumentMenu (c, strip.instrument);
    };
    strip.stepper.onStep = [this, c] (int step)
    {
        if (onStep)
            onStep (c, step);
        // Shows the stepped sound right away instead of waiting for the sixth tick.
        refreshChannels();
    };
    strip.onInputChosen = [this, c] (int index)
    {
        if (onInputChosen)
            onInputChosen (c, index);
        refreshInputNames();
    };
    strip.onInputGain = [this, c] (float db)
    {
        if (routing == nullptr)
            return;
        routing->setGainDb (c, db);
        // The flag tells the two kinds of input edit apart: false for a gain change, true for the
        // LIVE switch below.
        if (onInputEdited)
            onInputEdited (c, false);
    };
    strip.onLive = [this, c] (bool on)
    {
        if (routing == nullptr)
            return;
        routing->setLive (c, on);
        refreshInput (c);
        if (onInputEdited)
            onInputEdited (c, true);
    };
    strip.onRemove = [this, c]
    {
        // Put off until the click has returned, since removing the channel can hide and lay out
        // the very strip whose control is still handling it.
        juce::MessageManager::callAsync ([safe = juce::WeakReference<MixerPanel> (this), c]
        {
            if (safe != nullptr && safe->onRemoveChannel)
                safe->onRemoveChannel (c);
        });
    };
    strip.onLampClick = [this, c]
    {
        if (routing == nullptr)
            return;
        routing->clearClip (c);
        refreshInput (c);
    };
    // An extra channel has no player to select or show, so clicks on its title do nothing.
    strip.onTitleClick = [this, c, extra]
    {
        if (! extra && onSelectChannel)
            onSelectChannel (c);
    };
    strip.onTitleDoubleClick = [this, c, extra]
    {
        if (! extra && onShowChannel)
            onShowChannel (c);
    };
}
} // namespace kobu::ui
