/*
 * Builds and runs the row of master effects: seven device sections, from sidechain to limiter, and
 * the MASTER section with the fader and the take controls. The MasterState holds the values;
 * widgets write to it in their callbacks, and refresh, showStored and the syncers copy it back
 * into the widgets silently. A preset writes its values to the state at once and only the shown
 * knobs and EQ bands glide there, moved by tick, until a manual edit stops the glide. At most one
 * MORE or EQ panel is open at a time, and the owner places it when onLayoutChange is called. The
 * state is held by reference and must outlive the bar.
 */
#include "MasterFxBar.h"

#include "look/Theme.h"
#include "master/ColourEq.h"
#include "master/MasterValues.h"
#include "midi/MapRegistry.h"

#include "kobu/MasterPresets.h"
#include "kobu/MasterState.h"
#include "kobu/NearlyEqual.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
namespace
{
constexpr int kHeaderHeight = 19;
// The least width of a meter's column; a longer word widens it.
constexpr int kMeterWidth = 22;
/** Every word of the bar, at the floor a musician reads from a distance. */
constexpr float kLabelFont = theme::kFloorFontHeight;
/** The rows under a meter or the take's time that hold its word. */
constexpr int kWordRows = 16;

int tw (const juce::String& s) { return master::textWidth (s); }

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int roundEven (double x) { return (int)std::nearbyint (x); }

/** A meter's column: its bar, as wide as its word needs. */
int meterWidth (const juce::String& label) { return std::max (kMeterWidth, tw (label) + 8); }

juce::String twoDecimals (float v) { return juce::String (v, 2); }

/** A stored value in a knob's range, for showing it. */
float clampedTo (const Knob& k, float v)
{
    // An infinite or NaN value cannot be placed by clamping, so the knob shows its default
    // instead.
    if (!std::isfinite (v))
        return k.defaultValue;
    // The limits are sorted first because a knob may run from high to low, while jlimit needs its
    // lower limit first.
    return juce::jlimit (std::min (k.minValue, k.maxValue), std::max (k.minValue, k.maxValue), v);
}

/** Sets a knob to a stored value without telling anyone; true when it moved. */
bool showStored (MasterFxBar::Control& c)
{
    auto& k = *c.widget;
    // Compares the clamped value, so a stored value beyond the knob's range does not move the knob
    // again on each call.
    const float v = clampedTo (k, c.get ());
    if (juce::approximatelyEqual (v, k.value))
        return false;
    k.setValue (v, false);
    return true;
}

// Maps a dynamics knob to the field it edits. CLIP and its DRIVE share clipDriveDb, so a change to
// either shows on both; CLIP and LimitGain store in another unit than their knob's and are
// converted by their callers.
SmoothedValue& dynamicsField (MasterState& m, master::Knob k)
{
    using K = master::Knob;
    switch (k)
    {
    case K::ScThreshold:
        return m.scThresholdDb;
    case K::ScRelease:
        return m.scReleaseMs;
    case K::ScRatio:
        return m.scRatio;
    case K::ScAttack:
        return m.scAttackMs;
    case K::Clip:
        return m.clipDriveDb;
    case K::ClipDrive:
        return m.clipDriveDb;
    case K::ClipCeiling:
        return m.clipCeilingDb;
    case K::ClipSoft:
        return m.clipSoft;
    case K::CompThreshold:
        return m.compThresholdDb;
    case K::CompMix:
        return m.compMix;
    case K::CompRatio:
        return m.compRatio;
    case K::CompAttack:
        return m.compAttackMs;
    case K::CompRelease:
        return m.compReleaseMs;
    case K::CompMakeup:
        return m.compMakeupDb;
    case K::LimitGain:
        return m.limitGain;
    case K::LimitRelease:
        return m.limitReleaseMs;
    case K::LimitCeiling:
        return m.limitCeilingDb;
    }
    return m.limitCeilingDb;
}

/** The stored value of a dynamics knob as a knob position. */
float dynamicsPosition (MasterState& state, master::Knob k)
{
    // The inverse of the store in addSpecKnob, and the two must change together. CLIP keeps 0..6
    // dB of drive for a value of 0..1, so a stored 3 dB becomes 0.5 before it is normalised.
    const auto& row = master::knobSpec (k);
    if (k == master::Knob::Clip)
        return row.toNormalised (juce::jlimit (0.0f, 1.0f, state.clipDriveDb.value.load () / 6.0f));
    // The limiter's gain is stored as a linear factor and shown in dB: 2.0 becomes about 6 dB. The
    // floor of 1e-6, or −120 dB, avoids the logarithm of 0.
    if (k == master::Knob::LimitGain)
        return row.toNormalised (20.0f * std::log10 (std::max (1.0e-6f, state.limitGain.value.load ())));
    return row.toNormalised (dynamicsField (state, k).value.load ());
}

dsp::ColourEqControls& colourOf (MasterState& m, int bus)
{
    return bus == 1 ? m.reverbColour : m.delayColour;
}

bool isFlat (const dsp::ColourEqControls& c)
{
    // The bell frequencies are left out, since a bell at 0 dB changes nothing wherever it sits.
    // The gains must be exactly 0, which is why resetEq stores exact values.
    return !(c.hpHz.value.load () > 20.0f || c.lpHz.value.load () < 20000.0f
        || c.bell1Db.value.load () != 0.0f || c.bell2Db.value.load () != 0.0f);
}

void setLit (Pill& p, bool lit) { p.setActive (lit); }
} // namespace

// Counts just the knobs that sit in the row. Those behind the MORE pill take no room there, so the
// layout must not give them a share of the width.
int MasterFxBar::Device::knobCount () const noexcept
{
    return (int)std::count_if (controls.begin (), controls.end (), [] (const Control& c) { return !c.more; });
}

MasterFxBar::MasterFxBar (MasterState& m)
    : state (m)
{
    // Measured once from STRAIGHT, so the delay's pill column keeps its width when the feel
    // changes its name.
    feelWidth
        = (int)std::nearbyint (theme::textWidth (theme::mono (kLabelFont, juce::Font::bold), "STRAIGHT") + 3.0f);

    // SIDECHAIN
    {
        auto& d = addDevice ("SIDECHAIN", "m.sc.", theme::fxSidechain, NoBus);
        addOn (d, state.sidechainOn);
        addGroupKnobs (d, 0);
        addMeter (d, "KEY", &state.keyLevel, 0);
        addMeter (d, "DUCK", &state.duckGain, 1);
    }
    // FILTER
    {
        auto& d = addDevice ("FILTER", "m.filter.", theme::fxFilter, NoBus);
        addKnob (d, "cutoff", "CUTOFF", -1.0f, 1.0f, 0.0f, state.filterPos).textFromValue = [] (float x)
        {
            // A dead zone around the centre reads as off; outside it the sign picks the word, so
            // −0.5 reads LP0.50 and 0.5 reads HP0.50.
            if (std::abs (x) < 0.02f)
                return juce::String ("off");
            return juce::String (x < 0.0f ? "LP" : "HP") + twoDecimals (std::abs (x));
        };
        addKnob (d, "res", "RES", 0.0f, 1.0f, 0.5f, state.filterRes).textFromValue = master::pctText;
    }
    // DELAY
    {
        auto& d = addDevice ("DELAY", "m.delay.", theme::fxDelay, DelayBus);
        addPresets (d, DelayBus);
        addPill (d, "sync", "SYNC", false).onClick = [this]
        {
            // The state is written first, because updateDelayPills shows what it finds there. The
            // stopGlide at the end also takes the mark off the preset, whose values no longer
            // hold.
            state.delaySync.store (!state.delaySync.load ());
            updateDelayPills ();
            stopGlide (DelayBus);
        };
        addPill (d, "feel", master::feelName (state.delayFeel.load ()), true).onClick = [this]
        {
            // The feel matters only to synced times, so the click does nothing in free time;
            // updateDelayPills makes the pill unclickable then as well.
            if (!state.delaySync.load ())
                return;
            // Steps 0, 1, 2 and back to 0. The stored value is clamped first, so one outside 0..2
            // still leads to a valid feel.
            state.delayFeel.store ((juce::jlimit (0, 2, (int)state.delayFeel.load ()) + 1) % 3);
            updateDelayPills ();
            stopGlide (DelayBus);
        };
        addPill (d, "ping", "PING", false).onClick = [this]
        {
            state.delayPingPong.store (!state.delayPingPong.load ());
            updateDelayPills ();
            stopGlide (DelayBus);
        };
        // Lets refresh bring these pills into line after the state was changed from elsewhere.
        syncers.push_back ([this] { updateDelayPills (); });
        // Places the pill column right after knob 0, TIME, whose reading the SYNC and feel pills
        // change.
        d.pillAfter = 0;
        addKnob (d, "time", "TIME", 0.0f, 1.0f, 0.5f, state.delayTimeNorm).textFromValue = [this] (float x)
        {
            if (state.delaySync.load ())
                return master::divisionText (x, state.delayFeel.load ());
            // Free time is exponential, so the short times get most of the travel: 0 gives 1 ms,
            // 0.5 about 63 ms and 1 gives 4000 ms.
            return master::msText (std::pow (4000.0f, juce::jlimit (0.0f, 1.0f, x)));
        };
        addKnob (d, "fdbk", "FDBK", 0.0f, 0.95f, 0.35f, state.delayFeedback).textFromValue = master::pctText;
        addKnob (d, "drive", "DRIVE", 0.0f, 1.0f, 0.0f, state.delayDrive).textFromValue
            = [] (float x) { return master::dbText (24.0f * x); };
        addKnob (d, "wow", "WOW", 0.0f, 1.0f, 0.0f, state.delayWow).textFromValue = master::pctText;
        addKnob (d, "rtn", "RTN", 0.0f, 1.5f, 1.0f, state.delayReturn).textFromValue = twoDecimals;
    }
    // REVERB
    {
        auto& d = addDevice ("REVERB", "m.reverb.", theme::fxReverb, ReverbBus);
        addPresets (d, ReverbBus);
        addKnob (d, "pre", "PRE", 0.0f, 250.0f, 0.0f, state.reverbPreDelayMs).textFromValue = master::msText;
        addKnob (d, "size", "SIZE", 0.0f, 1.0f, 0.5f, state.reverbSize).textFromValue = master::pctText;
        addKnob (d, "decay", "DECAY", 0.0f, 1.0f, 0.4f, state.reverbDecay).textFromValue = [] (float x)
        { return juce::String (0.2f * std::pow (40.0f, juce::jlimit (0.0f, 1.0f, x)), 2) + "s"; };
        addKnob (d, "damp", "DAMP", 0.0f, 0.877f, 0.3f, state.reverbDamp).textFromValue = [] (float x)
        {
            // Turns the stored damping coefficient back into a cutoff frequency, so a larger value
            // reads as a lower frequency. The floor of 1e-6 keeps the logarithm finite at 0, and
            // the result is held to 1000..20000 Hz.
            const double f = juce::jlimit (1000.0, 20000.0,
                -std::log ((double)juce::jlimit (1.0e-6f, 1.0f, x)) * MasterFx::kDampScaleHz);
            // The upper limit reads as OFF; the half hertz of slack absorbs rounding in the
            // conversion.
            return f >= 19999.5 ? juce::String ("OFF") : freqText ((float)f);
        };
        addKnob (d, "width", "WIDTH", 0.0f, 1.0f, 1.0f, state.reverbWidth).textFromValue = master::pctText;
        addKnob (d, "mix", "MIX", 0.0f, 1.5f, 1.0f, state.reverbReturn).textFromValue = twoDecimals;
    }
    // CLIPPER, COMPRESSOR, LIMITER: a switch, the group's dynamics knobs
    // and a gain-reduction meter each.
    struct Dynamics
    {
        const char* title;
        const char* prefix;
        juce::Colour colour;
        Relaxed<bool>& on;
        int group;
        const Relaxed<float>* reduction;
    };
    for (const auto& x :
        { Dynamics { "CLIPPER", "m.clip.", theme::fxClipper, state.clipOn, 1, &state.clipReduction },
            Dynamics { "COMPRESSOR", "m.comp.", theme::fxCompressor, state.compOn, 2, &state.compReduction },
            Dynamics { "LIMITER", "m.limit.", theme::fxLimiter, state.limitOn, 3, &state.limitReduction } })
    {
        auto& d = addDevice (x.title, x.prefix, x.colour, NoBus);
        addOn (d, x.on);
        addGroupKnobs (d, x.group);
        addMeter (d, "GR", x.reduction, 2);
    }
    // Runs after the devices have their knobs, because it collects those marked as MORE. The index
    // passed on is what openMore and moreOpen use, so the order of devices must not change later.
    for (size_t i = 0; i < devices.size (); ++i)
        makeExtras (*devices[i], (int)i);

    eqPanels[0] = std::make_unique<MasterEqPanel> ("DELAY", theme::fxDelay, state.delayColour);
    eqPanels[1] = std::make_unique<MasterEqPanel> ("REVERB", theme::fxReverb, state.reverbColour);
    for (int b = 0; b < 2; ++b)
    {
        auto& panel = *eqPanels[(size_t)b];
        panel.onChange = [this, b]
        {
            // The panel has already stored the edit, so the refresh inside stopGlide shows the new
            // value and not the old one.
            stopGlide (b);
            updateEqPill (b);
        };
        panel.onFlat = [this, b] { resetEq (b); };
        panel.onClose = [this] { openEq (-1); };
    }

    // The fader's 0..1 covers a gain of 0..1.5, so unity gain sits at two thirds of its travel.
    volume.setValue (juce::jlimit (0.0f, 1.0f, state.masterVolume.value.load () / 1.5f), false);
    volume.onChange = [this] (float v) { state.masterVolume.value.store (1.5f * v); };
    addAndMakeVisible (volume);

    record.onClick = [this]
    {
        if (onRecord)
            onRecord ();
    };
    // Added but not made visible: the record button and the format pill appear with enableTakes.
    addChildComponent (record);

    format.setStyle (Pill::styleTileText);
    format.setFontSize (kLabelFont);
    format.onClick = [this]
    {
        if (!offerMp3)
            return;
        // The format is switched before the callback, which is given the new value of mp3.
        setFormatMp3 (!mp3);
        if (onFormatChanged)
            onFormatChanged (mp3);
    };
    addChildComponent (format);
    refresh ();
}

MasterFxBar::~MasterFxBar ()
{
    // The MORE knobs live in their panels; take them back before either
    // goes, so no panel is left pointing at a destroyed knob.
    for (auto& d : devices)
        if (d->morePanel != nullptr)
            d->morePanel->setControls ({});
}

MasterFxBar::Device& MasterFxBar::addDevice (
    const juce::String& title, const std::string& prefix, juce::Colour colour, int bus)
{
    // Each device is allocated on its own, so references to it stay valid while the vector grows;
    // the spec knobs' callbacks keep such a reference.
    auto d = std::make_unique<Device> ();
    d->title = title;
    d->idPrefix = prefix;
    d->colour = colour;
    d->bus = bus;
    d->pillColumn.vertical = 1;
    devices.push_back (std::move (d));
    return *devices.back ();
}

Pill& MasterFxBar::addOn (Device& d, Relaxed<bool>& flag)
{
    // One lambda reads the flag into the pill and serves three callers: refresh through the
    // syncers, the CLIP and threshold knobs through showOn, and the pill's own click. It holds
    // references, so the flag and the pill must live as long as those callbacks.
    d.onPill = std::make_unique<Pill> ("OFF", d.colour);
    auto& pill = *d.onPill;
    pill.setStyle (Pill::styleTile);
    pill.setFontSize (kLabelFont);
    d.onId = d.idPrefix + "on";
    auto show = [&pill, &flag]
    {
        const bool on = flag.load ();
        pill.setActive (on);
        pill.setText (on ? "ON" : "OFF");
    };
    show ();
    syncers.push_back (show);
    d.showOn = show;
    pill.onClick = [&flag, show]
    {
        flag.store (!flag.load ());
        show ();
    };
    addAndMakeVisible (pill);
    return pill;
}

// Makes a knob that stores its own value unchanged in one state field. The caller gets the knob
// back to set how its value is written out.
Knob& MasterFxBar::addKnob (Device& d, const std::string& id, const juce::String& label, float min, float max,
    float def, SmoothedValue& param)
{
    Control c;
    c.widget = std::make_unique<Knob> (label, min, max, def, d.colour);
    c.widget->labelBelow = true;
    c.widget->fastDrag = true;
    c.widget->captionHeight = kLabelFont;
    c.mapId = d.idPrefix + id;
    c.label = label;
    c.get = [&param] { return param.value.load (); };
    const int bus = d.bus;
    c.widget->onChange = [this, &param, bus] (float v)
    {
        // Must come before stopGlide, which sets the device's knobs to their stored values: in the
        // other order an edit during a glide would be thrown back. For a device without a bus
        // stopGlide does nothing.
        param.value.store (v);
        stopGlide (bus);
    };
    // Taken before the Control is moved into the vector; the knob itself is on the heap and does
    // not move.
    auto& knob = *c.widget;
    addAndMakeVisible (knob);
    d.controls.push_back (std::move (c));
    return knob;
}

// Makes a dynamics knob that runs over 0..1 and gets its range, curve, text and id from its row in
// the spec table. Storing may switch the device on or off or change other fields, so the callback
// ends by showing the spec knobs again.
Knob& MasterFxBar::addSpecKnob (Device& d, int which)
{
    const auto k = (master::Knob)which;
    const auto& row = master::knobSpec (k);
    Control c;
    c.widget = std::make_unique<Knob> (row.label, 0.0f, 1.0f, row.toNormalised (row.def), d.colour);
    c.widget->labelBelow = true;
    c.widget->fastDrag = true;
    c.widget->captionHeight = kLabelFont;
    c.mapId = d.idPrefix + row.id;
    c.label = row.label;
    c.get = [this, k] { return dynamicsPosition (state, k); };
    c.more = row.more == 1;
    c.spec = true;
    c.widget->textFromValue = [k] (float x) { return master::specText (k, x); };
    c.widget->onChange = [this, k, &d] (float x)
    {
        const auto& r = master::knobSpec (k);
        // From the position to the knob's own unit, held within the row's limits, which may be
        // given in falling order.
        const float v = juce::jlimit (std::min (r.min, r.max), std::max (r.min, r.max), r.fromNormalised (x));
        switch (k)
        {
        case master::Knob::Clip:
        {
            // One turn sets three fields: 0.5 stores +3 dB of drive, a ceiling of −3 dB and the
            // clipper on. Only 0 switches it off.
            const float drive = juce::jlimit (0.0f, 1.0f, v);
            state.clipDriveDb.value.store (6.0f * drive);
            state.clipCeilingDb.value.store (-6.0f * drive);
            state.clipOn.store (v > 0.0f);
            // The knob switched the device: its pill must say so now, or a
            // click on a pill still reading OFF would switch the clipper off.
            if (d.showOn)
                d.showOn ();
            break;
        }
        case master::Knob::CompThreshold:
            state.compThresholdDb.value.store (v);
            // The threshold is also the switch: below 0 dB the compressor runs, and at 0 dB it is
            // off.
            state.compOn.store (v < 0.0f);
            if (d.showOn)
                d.showOn ();
            break;
        case master::Knob::LimitGain:
            // From dB to the linear factor that is stored: 6 dB gives about 2.0, and 0 dB gives 1.
            state.limitGain.value.store (std::pow (10.0f, v / 20.0f));
            break;
        default:
            dynamicsField (state, k).value.store (v);
            break;
        }
        followSpecKnobs ();
    };
    auto& knob = *c.widget;
    addAndMakeVisible (knob);
    d.controls.push_back (std::move (c));
    return knob;
}

void MasterFxBar::addGroupKnobs (Device& d, int group)
{
    // The table's order is the order of the knobs on screen.
    for (const auto& row : master::knobSpecs)
        if (row.group == group)
            addSpecKnob (d, (int)row.knob);
}

void MasterFxBar::followSpecKnobs ()
{
    // One knob can move others (CLIP drives DRIVE and CEIL): show them all.
    for (auto& d : devices)
        for (auto& c : d->controls)
            if (c.spec)
                showStored (c);
}

void MasterFxBar::addPresets (Device& d, int bus)
{
    for (int i = 0; i < master::presetCount (); ++i)
    {
        const juce::String name = master::presetName (bus, i);
        PillSlot slot;
        slot.pill = std::make_unique<Pill> (name, d.colour);
        slot.pill->setStyle (Pill::styleTile);
        slot.pill->setFontSize (kLabelFont);
        // The id is the device's prefix and the preset's name in lower case, so ECHO becomes
        // m.delay.echo; renaming a preset changes its map id.
        slot.mapId = d.idPrefix + name.toLowerCase ().toStdString ();
        slot.press = true;
        slot.pill->onClick = [this, bus, i] { applyPreset (bus, i); };
        addAndMakeVisible (*slot.pill);
        d.presets.push_back (std::move (slot));
    }
    d.eqPill = std::make_unique<Pill> ("EQ", d.colour);
    d.eqPill->setStyle (Pill::styleTile);
    d.eqPill->setFontSize (kLabelFont);
    // A second click on the pill of the open EQ closes it.
    d.eqPill->onClick = [this, bus] { openEq (eqOpen == bus ? -1 : bus); };
    addAndMakeVisible (*d.eqPill);
}

Pill& MasterFxBar::addPill (Device& d, const std::string& id, const juce::String& label, bool press)
{
    PillSlot slot;
    slot.pill = std::make_unique<Pill> (label, d.colour);
    slot.pill->setStyle (Pill::styleTileText);
    slot.pill->setFontSize (kLabelFont);
    slot.mapId = d.idPrefix + id;
    slot.press = press;
    auto& pill = *slot.pill;
    addAndMakeVisible (pill);
    d.pills.push_back (std::move (slot));
    return pill;
}

// The kind tells paint how to read the source: 0 is a level, 1 a gain that is drawn as its
// distance below 1, and 2 a reduction in dB. The source is read again at each tick and paint, so
// it must stay alive.
void MasterFxBar::addMeter (Device& d, const juce::String& label, const Relaxed<float>* source, int kind)
{
    Meter meter;
    meter.label = label;
    meter.source = source;
    meter.kind = kind;
    d.meters.push_back (meter);
}

void MasterFxBar::makeExtras (Device& d, int index)
{
    std::vector<juce::Component*> extras;
    for (auto& c : d.controls)
        if (c.more)
            extras.push_back (c.widget.get ());
    // Without MORE knobs there is neither a pill nor a panel, so both stay null and their users
    // test for that.
    if (extras.empty ())
        return;
    d.morePill = std::make_unique<Pill> ("", d.colour);
    d.morePill->setStyle (Pill::styleTile);
    d.morePill->setGlyph (Pill::glyphChevron);
    d.morePill->onClick = [this, index] { openMore (moreOpen == index ? -1 : index); };
    addAndMakeVisible (*d.morePill);
    d.morePanel = std::make_unique<FxMorePanel> (d.title, d.colour);
    // The panel gets plain pointers; the device's controls go on owning the knobs.
    d.morePanel->setControls (std::move (extras));
    d.morePanel->onClose = [this] { openMore (-1); };
}

// ---- presets, glides and panels ------------------------------------------------------

MasterFxBar::Device* MasterFxBar::deviceForBus (int bus) const noexcept
{
    // A bus that no device has gives the first device, not null, so a caller that needs the right
    // one must compare its bus, as updateDelayPills does.
    for (const auto& d : devices)
        if (d->bus == bus)
            return d.get ();
    return devices.empty () ? nullptr : devices.front ().get ();
}

// Shows the two presets at once through refresh, without a glide.
void MasterFxBar::applyDefaultPresets ()
{
    applyDelayPreset (state, master::presetIndex (DelayBus, "ECHO"));
    applyReverbPreset (state, master::presetIndex (ReverbBus, "MEDIUM"));
    refresh ();
}

void MasterFxBar::openMore (int i)
{
    // An index out of range, or a device without a panel, means close.
    if (i < 0 || i >= deviceCount () || devices[(size_t)i]->morePanel == nullptr)
        i = -1;
    if (i == moreOpen)
        return;
    if (i >= 0 && eqOpen >= 0)
    {
        // Cleared before the two pills are updated, since updateEqPill reads eqOpen to decide
        // which is lit.
        eqOpen = -1;
        updateEqPill (0);
        updateEqPill (1);
    }
    moreOpen = i;
    for (size_t j = 0; j < devices.size (); ++j)
        if (devices[j]->morePill != nullptr)
            setLit (*devices[j]->morePill, (int)j == moreOpen);
    // Called last, when both moreOpen and eqOpen are settled, so the owner never sees two panels
    // open.
    if (onLayoutChange)
        onLayoutChange ();
}

void MasterFxBar::openEq (int b)
{
    if (b != 0 && b != 1)
        b = -1;
    if (b == eqOpen)
        return;
    eqOpen = b;
    if (b >= 0 && moreOpen >= 0)
    {
        moreOpen = -1;
        for (auto& d : devices)
            if (d->morePill != nullptr)
                setLit (*d->morePill, false);
    }
    // The state may have changed while the panel was closed, so its values are read again before
    // it is shown.
    if (b >= 0)
        eqPanels[(size_t)b]->refresh ();
    updateEqPill (0);
    updateEqPill (1);
    if (onLayoutChange)
        onLayoutChange ();
}

void MasterFxBar::updateEqPill (int bus)
{
    auto* d = deviceForBus (bus);
    if (d == nullptr || d->eqPill == nullptr)
        return;
    // The dot says that the EQ is doing something, the lit pill that its panel is open; the two
    // are independent.
    d->eqPill->setDot (!isFlat (colourOf (state, bus)));
    setLit (*d->eqPill, eqOpen == bus);
}

void MasterFxBar::updatePresetPills (int bus)
{
    auto* d = deviceForBus (bus);
    if (d == nullptr)
        return;
    // A mark of −1 equals no index, so it puts out the whole set. The bus is used as an index here
    // and must be 0 or 1.
    for (size_t i = 0; i < d->presets.size (); ++i)
        setLit (*d->presets[i].pill, (int)i == presetMark[(size_t)bus]);
}

void MasterFxBar::updateDelayPills ()
{
    auto* d = deviceForBus (DelayBus);
    // The pills are found by position: 0 is SYNC, 1 the feel and 2 PING, the order in which the
    // constructor adds them.
    if (d == nullptr || d->bus != DelayBus || d->pills.size () < 3)
        return;
    const bool sync = state.delaySync.load ();
    const int feel = state.delayFeel.load ();
    setLit (*d->pills[0].pill, sync);
    d->pills[1].pill->setText (master::feelName (feel));
    setLit (*d->pills[1].pill, feel != 0);
    d->pills[1].pill->setClickable (sync);
    setLit (*d->pills[2].pill, state.delayPingPong.load ());
    // TIME's text depends on sync and feel, so it is redrawn although its value stays the same.
    if (!d->controls.empty ())
        d->controls.front ().widget->repaint ();
}

// Writes the preset to the state while the knobs still show the old values, which gives startGlide
// both ends of the movement. It does not go through stopGlide, which would put the knobs straight
// on their new values and clear the mark. Unknown buses and indices outside 0..2 are ignored.
void MasterFxBar::applyPreset (int bus, int i)
{
    if (i < 0 || i > 2 || (bus != 0 && bus != 1))
        return;
    if (bus == ReverbBus)
        applyReverbPreset (state, i);
    else
    {
        applyDelayPreset (state, i);
        updateDelayPills ();
    }
    presetMark[(size_t)bus] = i;
    startGlide (bus);
    updatePresetPills (bus);
    updateEqPill (bus);
}

void MasterFxBar::resetEq (int bus)
{
    if (bus != 0 && bus != 1)
        return;
    auto& c = colourOf (state, bus);
    // The bell frequencies keep their place, as they have no effect at 0 dB and isFlat does not
    // look at them.
    c.hpHz.value.store (20.0f);
    c.lpHz.value.store (20000.0f);
    c.bell1Db.value.store (0.0f);
    c.bell2Db.value.store (0.0f);
    // Takes the mark off the preset. With no glide running it leaves the editor on its old values,
    // which are the ones startGlide then starts from.
    stopGlide (bus);
    startGlide (bus);
    updateEqPill (bus);
}

bool MasterFxBar::isGliding (int bus) const noexcept
{
    return (bus == 0 || bus == 1) && glides[(size_t)bus].active;
}

// Called after each manual edit of a bus. A running glide ends with the knobs and the EQ on their
// stored values, and the preset mark goes whether or not anything was gliding. Other bus numbers
// are ignored, so devices without a bus can call it freely.
void MasterFxBar::stopGlide (int bus)
{
    if (bus != 0 && bus != 1)
        return;
    auto& glide = glides[(size_t)bus];
    if (glide.active)
    {
        // The tracks go first, so a later tick has nothing left that could move the knobs away
        // from the stored values.
        glide.active = false;
        glide.tracks.clear ();
        if (auto* d = deviceForBus (bus))
            for (auto& c : d->controls)
                showStored (c);
        eqPanels[(size_t)bus]->refresh ();
    }
    if (presetMark[(size_t)bus] >= 0)
    {
        presetMark[(size_t)bus] = -1;
        updatePresetPills (bus);
    }
}

// Collects a track for each knob and EQ band whose shown value differs from the stored one, from
// the former to the latter. A glide started during another simply continues from where the widgets
// stand.
void MasterFxBar::startGlide (int bus)
{
    auto& glide = glides[(size_t)bus];
    glide.tracks.clear ();
    if (auto* d = deviceForBus (bus))
        for (auto& c : d->controls)
        {
            auto* knob = c.widget.get ();
            const float target = clampedTo (*knob, c.get ());
            // The track moves the knob with notification off. With it on, each step would store a
            // halfway value and stop the glide through onChange.
            if (!juce::approximatelyEqual (knob->value, target))
                glide.tracks.push_back (
                    { [knob] (float v) { knob->setValue (v, false); }, knob->value, target, false });
        }
    auto& panel = *eqPanels[(size_t)bus];
    auto& eq = panel.editor ();
    for (int band = 0; band < 6; ++band)
    {
        const auto v = (ColourEq::Value)band;
        const float from = eq.values[(size_t)band], to = panel.controlValue (v);
        if (from != to)
            glide.tracks.push_back (
                { [&eq, v] (float x) { eq.setValue (v, x, false); }, from, to, !master::isGainBand (band) });
    }
    // With nothing to move there is no glide, and isGliding stays false.
    glide.active = !glide.tracks.empty ();
    glide.startMs = now ();
}

void MasterFxBar::advanceGlides ()
{
    for (auto& glide : glides)
    {
        if (!glide.active)
            continue;
        const double e = juce::jlimit (0.0, 1.0, (now () - glide.startMs) / kGlideMs);
        // A cubic ease-out that starts fast and settles slowly: at half time g is 0.875, so a gain
        // going from 0 to 8 dB already stands at 7.
        const double g = 1.0 - std::pow (1.0 - e, 3.0);
        for (auto& t : glide.tracks)
        {
            // Starting from the target makes the last step land on it exactly, whatever the
            // interpolation would round to.
            float v = t.to;
            if (e < 1.0)
            {
                // Frequencies move by ratio, so each octave takes an equal share: halfway in g
                // from 100 to 400 Hz is 200, not 250. Both ends must be above 0 for that.
                if (t.log && t.from > 0.0f && t.to > 0.0f)
                    v = (float)(t.from * std::pow ((double)t.to / t.from, g));
                else
                    v = (float)(t.from + (t.to - t.from) * g);
            }
            t.set (v);
        }
        if (e >= 1.0)
        {
            glide.active = false;
            glide.tracks.clear ();
        }
    }
}

// A clock that was set takes the place of the system's timer, so the glides can be run at chosen
// times.
double MasterFxBar::now () const { return clockMs ? clockMs () : juce::Time::getMillisecondCounterHiRes (); }

// ---- state, takes and the tick ----------------------------------------------------------

void MasterFxBar::refresh ()
{
    // Brings the whole bar into line with the state, silently and without gliding. It is needed
    // after a change to the state that did not come through a widget.
    for (auto& s : syncers)
        s ();
    for (auto& d : devices)
        for (auto& c : d->controls)
            showStored (c);
    for (int b = 0; b < 2; ++b)
    {
        // Dropped here directly, since the knobs already show their stored values and the marks
        // are set anew below.
        glides[(size_t)b].active = false;
        glides[(size_t)b].tracks.clear ();
        eqPanels[(size_t)b]->refresh ();
    }
    // The marks are worked out from the stored values, not remembered, and must be set before the
    // preset pills are lit from them.
    presetMark = { delayPresetIndex (state), reverbPresetIndex (state) };
    for (int b = 0; b < 2; ++b)
    {
        updatePresetPills (b);
        updateEqPill (b);
    }
    volume.setValue (juce::jlimit (0.0f, 1.0f, state.masterVolume.value.load () / 1.5f), false);
    changed (getLocalBounds ());
}

void MasterFxBar::enableTakes ()
{
    // Set before resized, which makes room for the take controls only when this is true.
    // registerMapTargets reads it too, so the record and format targets exist only if this ran
    // first.
    takeControlsShown = true;
    record.setVisible (true);
    format.setVisible (true);
    resized ();
    changed (getLocalBounds ());
}

void MasterFxBar::setMp3Offered (bool offered)
{
    offerMp3 = offered;
    format.setClickable (offered);
    // Withdrawing MP3 falls back to WAV without calling onFormatChanged; the owner that made the
    // call already knows.
    if (!offered)
        setFormatMp3 (false);
}

void MasterFxBar::setFormatMp3 (bool wantMp3)
{
    // MP3 holds only while it is offered, so offerMp3 must be up to date before this is called.
    mp3 = wantMp3 && offerMp3;
    format.setText (mp3 ? "MP3" : "WAV");
}

void MasterFxBar::setRecording (bool on)
{
    if (on == recording)
        return;
    recording = on;
    // −1 differs from any real count, so the first tick of a take repaints the time even at 0
    // seconds.
    shownSeconds = -1;
    record.setTakeState (false, on, 0);
    changed (takeTimeArea);
}

// Minutes and seconds below an hour, with hours in front from then on: 75 seconds gives 1:15 and
// 3725 gives 1:02:05. Before the first tick the count is −1 and reads as 0:00.
juce::String MasterFxBar::takeTimeText () const
{
    if (!recording)
        return "REC";
    const int s = std::max (shownSeconds, 0);
    const auto two = [] (int v) { return juce::String (v).paddedLeft ('0', 2); };
    if (s < 3600)
        return juce::String (s / 60) + ":" + two (s % 60);
    return juce::String (s / 3600) + ":" + two ((s / 60) % 60) + ":" + two (s % 60);
}

// Must be called regularly while the bar is shown: it advances the glides and looks for changed
// levels, since the state sends no word of its own.
void MasterFxBar::tick ()
{
    volume.setMeter (state.outPeak.load ());
    advanceGlides ();
    if (recording && takeSeconds)
    {
        const int s = (int)takeSeconds ();
        // Repaints once a second at most, however often the tick runs.
        if (s != shownSeconds)
        {
            shownSeconds = s;
            changed (takeTimeArea);
        }
    }
    for (auto& d : devices)
        for (auto& m : d->meters)
        {
            if (m.source == nullptr)
                continue;
            const float v = m.source->load ();
            // Compared with the value at the last repaint, not at the last tick, so a slow drift
            // adds up and is drawn in the end.
            if (std::abs (v - m.last) > 0.02f)
            {
                m.last = v;
                changed (m.area.getIntersection (getLocalBounds ()));
            }
        }
}

void MasterFxBar::setTempo (double bpm)
{
    if (kobu::nearlyEqual (bpm, storedTempo))
        return;
    storedTempo = bpm;
    // The delay's TIME is the row's tempo-synced control.
    if (auto* d = deviceForBus (DelayBus); d != nullptr && !d->controls.empty ())
        changed (d->controls.front ().widget->getBounds ());
}

void MasterFxBar::setInputLevel (float peak)
{
    for (int i = 0; i < 2; ++i)
        if (peak > 0.0f && !kobu::nearlyEqual (peak, inputMeters[(size_t)i]))
        {
            inputMeters[(size_t)i] = peak;
            changed (inputMeterArea (i));
        }
}

// Counts the repaint requests made through here, besides passing the area on.
void MasterFxBar::changed (juce::Rectangle<int> area)
{
    ++repaints;
    repaint (area);
}

// ---- map targets -------------------------------------------------------------------------

void MasterFxBar::registerMapTargets (MapRegistry& registry)
{
    // Both tables follow the editor's band order, in which LP comes last; the index also picks the
    // field below, so they must not be reordered alone.
    static constexpr const char* kBandSuffix[6] = { "hp", "b1f", "b1g", "b2f", "b2g", "lp" };
    static constexpr const char* kBandLabel[6]
        = { "EQ HP", "EQ LO", "EQ LO GAIN", "EQ HI", "EQ HI GAIN", "EQ LP" };
    const auto label = [] (const std::string& id) { return master::idLabel (id).toStdString (); };
    for (auto& d : devices)
    {
        const std::string group = "MASTER \xc2\xb7 " + d->title.toStdString ();
        if (d->onPill != nullptr)
            registry.addToggle (d->onId, "ON", group, *d->onPill);
        for (auto& p : d->presets)
            registry.addPress (p.mapId, label (p.mapId), group, *p.pill);
        for (auto& p : d->pills)
        {
            if (p.press)
                registry.addPress (p.mapId, label (p.mapId), group, *p.pill);
            else
                registry.addToggle (p.mapId, label (p.mapId), group, *p.pill);
        }
        for (auto& c : d->controls)
            registry.addKnob (c.mapId, label (c.mapId), group, *c.widget);
        // Devices without a bus have no EQ panel, and their bus would be no valid index into
        // eqPanels.
        if (d->bus < 0)
            continue;
        auto& eq = eqPanels[(size_t)d->bus]->editor ();
        for (int band = 0; band < 6; ++band)
        {
            const auto id = d->idPrefix + kBandSuffix[band];
            auto& field = eq.field (band);
            if (!master::isGainBand (band))
            {
                registry.addNum (id, kBandLabel[band], group, field);
                continue;
            }
            // The callbacks copy this pointer, so the field must live as long as the registry can
            // call them.
            auto* f = &field;
            registry.add (
                id, kBandLabel[band], group, MapRegistry::Kind::Continuous,
                [f] (float v)
                {
                    // Spreads 0..1 over the field's range: with −12..12, 0.75 gives 6 dB.
                    const float x = f->minValue + (f->maxValue - f->minValue) * v;
                    // A controller in coarse steps may never hit 0 dB exactly: 64/127 gives about
                    // 0.09, which snaps to 0 here so that the EQ can be flat again. Passing true
                    // sends the change through the panel into the state.
                    f->setValue (std::abs (x) < 0.1f ? 0.0f : x, true);
                },
                [f] { return (f->value - f->minValue) / std::max (1.0e-6f, f->maxValue - f->minValue); }, f);
        }
    }
    registry.addFader ("m.volume", "MASTER VOLUME", "MASTER", volume);
    if (!takeControlsShown)
        return;
    registry.add (
        "m.record", "MASTER RECORD", "MASTER", MapRegistry::Kind::Press,
        [this] (float)
        {
            // Runs the button's own click handler, so a mapped press and a mouse click take the
            // same path.
            if (record.onClick)
                record.onClick ();
        },
        {}, &record);
    registry.addPress ("m.format", "WAV / MP3", "MASTER", format);
}

// ---- accessors -------------------------------------------------------------------------

FxMorePanel* MasterFxBar::morePanel (int i) const noexcept
{
    // Null for an index out of range, and also for a device without MORE knobs.
    if (i < 0 || i >= (int)devices.size ())
        return nullptr;
    return devices[(size_t)i]->morePanel.get ();
}

juce::Rectangle<int> MasterFxBar::deviceBounds (int bus) const noexcept
{
    const auto* d = deviceForBus (bus);
    return d != nullptr ? d->bounds : juce::Rectangle<int> ();
}

juce::Rectangle<int> MasterFxBar::deviceBoundsAt (int i) const noexcept
{
    if (i < 0 || i >= (int)devices.size ())
        return {};
    return devices[(size_t)i]->bounds;
}

// ---- layout and drawing --------------------------------------------------------------

int MasterFxBar::fixedWidth (const Device& d) const noexcept
{
    // The part of a section that does not grow with the bar: the pill column and the meters.
    // layoutDevice advances by the same widths, so a change here needs one there.
    int meters = 0;
    for (const auto& m : d.meters)
        meters += meterWidth (m.label);
    return (d.pills.empty () ? 0 : feelWidth + 2) + meters;
}

int MasterFxBar::headerWidth (const Device& d) const
{
    std::vector<int> items { tw (d.title) + 8 };
    for (const auto& p : d.presets)
        items.push_back (tw (p.pill->getText ()) + 8);
    if (d.eqPill != nullptr)
        items.push_back (tw ("EQ") + 24);
    if (d.morePill != nullptr)
        items.push_back (17);
    // Measured with OFF whether the pill reads ON or OFF, so switching a device does not shift the
    // layout.
    if (d.onPill != nullptr)
        items.push_back (tw ("OFF") + 8);
    // Starts with one pixel for each rule between neighbours, one fewer than there are items.
    int sum = (int)items.size () - 1;
    for (const int w : items)
        sum += w;
    return sum;
}

juce::Rectangle<int> MasterFxBar::inputMeterArea (int which) const
{
    // Two thin bars at the left edge of the MASTER section.
    const int top = masterArea.getY () + 22;
    const int h = std::max (std::max (masterArea.getHeight () - 22, 0) - 2, 0);
    // The mask keeps the index at 0 or 1, and the second bar starts 3 px after the first, which
    // leaves a gap of 1 px.
    return { masterArea.getX () + 2 + 3 * (which & 1), top, 2, h };
}

// Places the MASTER section at the right first, then shares what is left among the devices. Widths
// are worked out in fractions and rounded only at the edges, so the sections fill the row without
// gaps.
void MasterFxBar::resized ()
{
    const int W = getWidth (), H = getHeight ();
    const int words = tw ("MASTER") + 8 + (takeControlsShown ? tw ("WAV") + 8 : 0) + 1;
    // Wide enough for its words and for the controls under them, but never wider than the bar.
    const int m = std::min (std::max (takeControlsShown ? 86 : 52, words), W);
    masterArea = { W - m, 0, m, H };
    int r = W - m;
    if (r >= 1)
        r -= 1;

    masterRow.items.clear ();
    masterRow.nextRule = false;
    masterRow.add (nullptr, tw ("MASTER") + 8, true);
    if (takeControlsShown)
        masterRow.add (&format, tw ("WAV") + 8, false);
    masterRow.edgeBottom = true;
    masterRow.layout ({ masterArea.getX () - 1, 0, masterArea.getWidth () + 1, kHeaderHeight });

    const int top = masterArea.getY () + 22;
    const int fh = std::max (std::max (masterArea.getHeight () - 22, 0) - 2, 0);
    if (takeControlsShown)
    {
        // With a section of 86 px, 70 remain inside its margins: the fader takes the right 21, and
        // the time and the button share the 49 to its left.
        int a = std::max (masterArea.getWidth () - 16, 0);
        const int fw = std::min (21, a);
        a -= fw;
        const int left = masterArea.getX () + 8;
        volume.setBounds (left + a, top, fw, fh);
        const int tw2 = std::min (32, a), th = std::min (kWordRows, fh);
        takeTimeArea = { left, top + fh - th, tw2, th };
        record.setBounds (left + (tw2 - 28) / 2, top + (fh - th - 28) / 2, 28, 28);
    }
    else
        volume.setBounds (masterArea.getX () + (masterArea.getWidth () - 21) / 2, top, 21, fh);

    const int D = (int)devices.size ();
    // The width left for the sections once the one-pixel rules between them are taken off: seven
    // devices have six rules.
    const double A = r - D + 1;
    for (auto& d : devices)
        d->squeezed = false;
    // Each pass shares the free width equally among the knobs. A device whose header needs more
    // than its knobs give it is squeezed: it gets its header's width, and the next pass shares out
    // the rest. With 300 px and two devices of two knobs, a slot is 75; if one header needs 180,
    // the other's knobs get 60 each.
    for (int pass = 0; pass < 2; ++pass)
    {
        double S = 0.0;
        int N = 0;
        for (auto& d : devices)
        {
            S += d->squeezed ? headerWidth (*d) : fixedWidth (*d);
            if (!d->squeezed)
                N += d->knobCount ();
        }
        slotWidth = (float)std::max (0.0, (A - S) / std::max (N, 1));
        bool more = false;
        for (auto& d : devices)
            if (!d->squeezed && headerWidth (*d) > fixedWidth (*d) + d->knobCount () * slotWidth)
                d->squeezed = more = true;
        if (!more)
            break;
    }

    double x = 0.0;
    for (int i = 0; i < D; ++i)
    {
        auto& d = *devices[(size_t)i];
        const int n = d.knobCount ();
        const double w = d.squeezed ? headerWidth (d) : fixedWidth (d) + n * (double)slotWidth;
        // The running position is rounded, not each width, so the rounding errors do not add up
        // along the row; the last section ends at r and takes what remains.
        const int left = roundEven (x);
        const int right = i == D - 1 ? r : roundEven (x + w);
        d.bounds = { left, 0, right - left, H };
        float k = slotWidth;
        // A squeezed section is as wide as its header, so its knobs divide its own width: 180 px
        // with a 22 px meter and two knobs gives 79 each.
        if (d.squeezed && n >= 1)
            k = (float)(right - left - fixedWidth (d)) / (float)n;
        layoutDevice (d, k);
        if (d.morePanel != nullptr)
        {
            d.morePanel->knobWidth = std::max (slotWidth, 40.0f);
            // Called directly because the knob width changed, which does not by itself make JUCE
            // lay the panel out again.
            d.morePanel->resized ();
        }
        x += w + 1.0;
    }
}

// Places a section's header, then runs a fractional position p from left to right over its knobs,
// its pill column and its meters. It needs d.bounds to be set; k is the width of one knob's slot.
void MasterFxBar::layoutDevice (Device& d, float k)
{
    const int x = d.bounds.getX (), w = d.bounds.getWidth (), H = getHeight ();
    auto& header = d.header;
    header.items.clear ();
    header.nextRule = false;
    header.add (nullptr, tw (d.title) + 8, d.presets.empty ());
    for (auto& p : d.presets)
        header.add (p.pill.get (), tw (p.pill->getText ()) + 8, true);
    if (d.eqPill != nullptr)
    {
        header.nextRule = true;
        header.add (d.eqPill.get (), tw ("EQ") + 24, false);
    }
    if (d.morePill != nullptr)
        header.add (d.morePill.get (), 17, false);
    if (d.onPill != nullptr)
        header.add (d.onPill.get (), tw ("OFF") + 8, false);
    header.edgeBottom = true;
    // One pixel wider on each side than the section, so the header's cells reach over the rules
    // that divide the sections.
    header.layout ({ x - 1, 0, w + 2, kHeaderHeight });

    double p = x;
    std::vector<Knob*> knobs;
    for (auto& c : d.controls)
        if (!c.more)
            knobs.push_back (c.widget.get ());
    for (size_t j = 0; j < knobs.size (); ++j)
    {
        const bool column = !d.pills.empty () && (int)j == d.pillAfter;
        int e = roundEven (p + k);
        // The last knob takes the pixels lost to rounding when nothing follows it, so that it
        // reaches the section's edge.
        if (j + 1 == knobs.size () && d.meters.empty () && !column)
            e = x + w;
        const int left = roundEven (p);
        // Leaves a pixel free on each side of the slot; the width and height stop at 0 when the
        // bar is very small.
        knobs[j]->setBounds (left + 1, 22, std::max (e - left - 2, 0), std::max (H - 24, 0));
        p += k;
        if (column)
        {
            auto& col = d.pillColumn;
            col.items.clear ();
            col.nextRule = false;
            for (size_t q = 0; q < d.pills.size (); ++q)
            {
                // Asks for a rule before the third pill, which parts PING from SYNC and the feel.
                if (q == 2)
                    col.nextRule = true;
                col.add (d.pills[q].pill.get (), 19, true);
            }
            col.edgeLeft = col.edgeRight = true;
            // Starts in row 18, the last row of the 19 px header, so the column and the header
            // share that line.
            col.layout ({ roundEven (p), 18, feelWidth + 2, H - 18 });
            p += feelWidth + 2;
        }
    }
    for (size_t j = 0; j < d.meters.size (); ++j)
    {
        const int left = roundEven (p);
        const int mw = meterWidth (d.meters[j].label);
        // The last meter stretches to the section's edge and takes up the rounding.
        const int e = j + 1 == d.meters.size () ? x + w : roundEven (p + mw);
        d.meters[j].area = { left, 22, e - left, H - 24 };
        p += mw;
    }
}

void MasterFxBar::paint (juce::Graphics& g)
{
    const int W = getWidth (), H = getHeight ();
    const auto& label = theme::mono (kLabelFont, juce::Font::bold);
    g.fillAll (theme::surface);
    g.setFont (label);
    for (auto& d : devices)
    {
        d->header.paintRules (g);
        if (!d->pills.empty ())
            d->pillColumn.paintRules (g);
        auto title = RowLayout::inner (d->header.cell (0));
        title.removeFromLeft (4);
        g.setColour (theme::adapt (d->colour));
        g.drawText (d->title, title, juce::Justification::centredLeft, true);
    }
    for (auto& d : devices)
        for (auto& m : d->meters)
        {
            const auto a = m.area;
            // The word gets its rows first and the bar what is left, which may be nothing in a low
            // bar.
            const int lh = std::min (a.getHeight (), kWordRows), bh = a.getHeight () - lh;
            g.setColour (theme::textDim);
            g.drawText (
                m.label, a.getX (), a.getY () + bh, a.getWidth (), lh, juce::Justification::centred, false);
            const int bx = a.getX () + (a.getWidth () - 6) / 2;
            const juce::Rectangle<int> bar (bx, a.getY (), 6, bh);
            g.setColour (theme::well);
            g.fillRect (bar);
            theme::strokeRect (g, bar, theme::line);
            const float v = m.source != nullptr ? m.source->load () : 0.0f;
            // Brings the three kinds to 0..1: a reduction of −6 dB gives 0.5, as 12 dB fills the
            // bar, and a ducking gain of 0.25 gives 0.75.
            float level = m.kind == 2 ? -v / 12.0f : m.kind == 1 ? 1.0f - v : v;
            // Written as a negation so that NaN, which fails every comparison, is skipped along
            // with negative levels.
            if (!(level >= 0.0f))
                continue;
            level = std::min (level, 1.0f);
            if (level <= 0.001f)
                continue;
            const int f = (int)((float)bh * level);
            g.setColour (theme::adapt (d->colour));
            // Filled upwards from the foot of the bar: a level of 0.5 in a bar of 60 px fills the
            // lower 30.
            g.fillRect (bx, a.getY () + bh - f, 6, f);
        }

    masterRow.paintRules (g);
    auto masterTitle = RowLayout::inner (masterRow.cell (0));
    masterTitle.removeFromLeft (4);
    g.setColour (theme::textBright);
    g.drawText ("MASTER", masterTitle, juce::Justification::centredLeft, true);
    for (int i = 0; i < 2; ++i)
    {
        const auto area = inputMeterArea (i);
        g.setColour (theme::line);
        g.fillRect (area);
        const float level = juce::jlimit (0.0f, 1.0f, inputMeters[(size_t)i]);
        g.setColour (level >= 0.98f ? theme::red : theme::mint);
        g.fillRect (area.withTop (area.getBottom () - juce::roundToInt ((float)area.getHeight () * level)));
    }

    g.setColour (theme::surface.overlaidWith (theme::line));
    g.fillRect (0, 0, W, 1);
    // Each rule falls in the one pixel that resized leaves between a section and the next.
    for (auto& d : devices)
        g.fillRect (d->bounds.getRight (), 0, 1, H);

    if (takeControlsShown)
    {
        g.setColour (recording ? theme::red : theme::textDim);
        // Uses the same area that setRecording and tick repaint, so the time must not be drawn
        // outside it.
        g.drawText (takeTimeText (), takeTimeArea, juce::Justification::centred, false);
    }
}
} // namespace kobu::ui
