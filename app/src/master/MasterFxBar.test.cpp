#include "MasterFxBar.h"

#include "common/UiTestKit.h"
#include "look/DrawerTab.h"
#include "look/Theme.h"
#include "master/MasterValues.h"
#include "midi/MapRegistry.h"

#include "kobu/MasterPresets.h"
#include "kobu/MasterState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using kobu::ui::MasterFxBar;
namespace m = kobu::master;

enum DeviceIndex
{
    Sidechain = 0,
    Filter,
    Delay,
    Reverb,
    Clipper,
    Compressor,
    Limiter
};

class MasterFxBarTest : public kobu::test::UiTest
{
protected:
    kobu::MasterState state;
    std::unique_ptr<MasterFxBar> bar;
    double clock = 1000.0;

    void SetUp () override { make (); }

    void make ()
    {
        bar = std::make_unique<MasterFxBar> (state);
        bar->clockMs = [this] { return clock; };
        bar->setSize (1420, 81);
    }

    MasterFxBar::Device& dev (int i) { return bar->device (i); }
    kobu::ui::Knob& knob (int device, const std::string& id)
    {
        for (auto& c : dev (device).controls)
            if (c.mapId == dev (device).idPrefix + id)
                return *c.widget;
        ADD_FAILURE () << "no knob " << id;
        return *dev (device).controls.front ().widget;
    }
    kobu::ui::Pill& pill (int device, int i) { return *dev (device).pills[(size_t)i].pill; }
    juce::String text (kobu::ui::Knob& k) { return k.textFromValue (k.value); }
};

TEST_F (MasterFxBarTest, TheSevenDevicesWithTheirControls)
{
    struct Expected
    {
        const char* title;
        const char* prefix;
        const char* knobs; ///< row knobs, then "|" and the MORE knobs
        bool on;
        int meters;
    };
    const Expected expected[] = {
        { "SIDECHAIN", "m.sc.", "THR REL|RATIO ATK", true, 2 },
        { "FILTER", "m.filter.", "CUTOFF RES|", false, 0 },
        { "DELAY", "m.delay.", "TIME FDBK DRIVE WOW RTN|", false, 0 },
        { "REVERB", "m.reverb.", "PRE SIZE DECAY DAMP WIDTH MIX|", false, 0 },
        { "CLIPPER", "m.clip.", "CLIP|DRIVE CEIL SOFT", true, 1 },
        { "COMPRESSOR", "m.comp.", "THR MIX|RATIO ATK REL MAKEUP", true, 1 },
        { "LIMITER", "m.limit.", "GAIN RELEASE|CEIL", true, 1 },
    };
    ASSERT_EQ (bar->deviceCount (), 7);
    for (int i = 0; i < 7; ++i)
    {
        auto& d = dev (i);
        const auto& e = expected[i];
        EXPECT_EQ (d.title, e.title);
        EXPECT_EQ (d.idPrefix, e.prefix);
        juce::String row, more;
        for (auto& c : d.controls)
        {
            auto& list = c.more ? more : row;
            if (list.isNotEmpty ())
                list << " ";
            list << c.label;
        }
        EXPECT_EQ (row + "|" + more, e.knobs) << e.title;
        EXPECT_EQ (d.onPill != nullptr, e.on) << e.title;
        EXPECT_EQ ((int)d.meters.size (), e.meters) << e.title;
        EXPECT_EQ (bar->morePanel (i) != nullptr, more.isNotEmpty ()) << e.title;
        EXPECT_EQ (d.morePill != nullptr, more.isNotEmpty ()) << e.title;
        if (auto* panel = bar->morePanel (i))
        {
            for (auto& c : d.controls)
                EXPECT_EQ (c.widget->getParentComponent (), c.more ? (juce::Component*)panel : bar.get ());
        }
    }
    EXPECT_EQ (dev (Delay).presets.size (), 3u);
    EXPECT_EQ (dev (Reverb).presets[2].pill->getText (), "HUGE");
    EXPECT_EQ (pill (Delay, 1).getText (), "STRAIGHT");
    EXPECT_EQ (bar->morePanel (-1), nullptr);
    EXPECT_EQ (bar->morePanel (7), nullptr);
}

TEST_F (MasterFxBarTest, KnobsWriteTheMasterState)
{
    knob (Filter, "cutoff").setValue (0.35f, true);
    EXPECT_FLOAT_EQ (state.filterPos.value.load (), 0.35f);
    EXPECT_EQ (text (knob (Filter, "cutoff")), "HP0.35");
    knob (Filter, "cutoff").setValue (-0.5f, true);
    EXPECT_EQ (text (knob (Filter, "cutoff")), "LP0.50");
    knob (Filter, "cutoff").setValue (0.01f, true);
    EXPECT_EQ (text (knob (Filter, "cutoff")), "off");

    // CLIP drives the clipper and switches it; DRIVE and CEIL follow at once.
    auto& clip = knob (Clipper, "clip");
    clip.setValue (1.0f, true);
    EXPECT_TRUE (state.clipOn.load ());
    EXPECT_FLOAT_EQ (state.clipDriveDb.value.load (), 6.0f);
    EXPECT_FLOAT_EQ (state.clipCeilingDb.value.load (), -6.0f);
    EXPECT_NEAR (knob (Clipper, "drive").value, m::knobSpec (m::Knob::ClipDrive).toNormalised (6.0f), 1e-5f);
    EXPECT_NEAR (knob (Clipper, "ceil").value, 0.5f, 1e-5f);
    clip.setValue (0.0f, true);
    EXPECT_FALSE (state.clipOn.load ());
    EXPECT_FLOAT_EQ (state.clipDriveDb.value.load (), 0.0f);
    EXPECT_FLOAT_EQ (state.clipCeilingDb.value.load (), 0.0f);

    // The compressor's threshold switches it.
    auto& thr = knob (Compressor, "thresh");
    thr.setValue (0.5f, true);
    EXPECT_TRUE (state.compOn.load ());
    EXPECT_FLOAT_EQ (state.compThresholdDb.value.load (), -15.0f);
    thr.setValue (1.0f, true);
    EXPECT_FALSE (state.compOn.load ());

    // The limiter's GAIN shows decibels and stores the factor.
    auto& gain = knob (Limiter, "gain");
    gain.setValue (0.5f, true);
    EXPECT_NEAR (state.limitGain.value.load (), 1.995f, 0.001f);
    EXPECT_EQ (text (gain), "6.0dB");
    state.limitGain.value.store (0.0f);
    bar->refresh ();
    EXPECT_EQ (gain.value, 0.0f) << "-120 dB, clamped to the knob's 0";

    // A linear knob and the master fader.
    knob (Delay, "fdbk").setValue (0.5f, true);
    EXPECT_FLOAT_EQ (state.delayFeedback.value.load (), 0.5f);
    bar->volumeFader ().setValue (1.0f, true);
    EXPECT_FLOAT_EQ (state.masterVolume.value.load (), 1.5f);
    state.masterVolume.value.store (2.0f);
    bar->refresh ();
    EXPECT_FLOAT_EQ (bar->volumeFader ().value, 1.0f);
}

TEST_F (MasterFxBarTest, OnPillsFlipTheirSwitches)
{
    auto& on = *dev (Sidechain).onPill;
    EXPECT_TRUE (on.isActive ());
    EXPECT_EQ (on.getText (), "ON");
    on.onClick ();
    EXPECT_FALSE (state.sidechainOn.load ());
    EXPECT_EQ (on.getText (), "OFF");
    // A switch moved elsewhere shows at the next refresh.
    state.limitOn.store (false);
    bar->refresh ();
    EXPECT_EQ (dev (Limiter).onPill->getText (), "OFF");
}

TEST_F (MasterFxBarTest, AKnobThatSwitchesItsDeviceLightsTheOnPillAtOnce)
{
    // No refresh or tick in between: the pill must follow the knob's write,
    // or a click on a pill still reading OFF switches the running device off.
    struct Case
    {
        int device;
        const char* knob;
        m::Knob spec;
        float on, off; ///< values in the knob's own units
        kobu::Relaxed<bool>& flag;
    };
    const Case cases[] = {
        { Clipper, "clip", m::Knob::Clip, 1.0f, 0.0f, state.clipOn },
        { Compressor, "thresh", m::Knob::CompThreshold, -1.0f, 0.0f, state.compOn },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.knob);
        auto& k = knob (c.device, c.knob);
        auto& on = *dev (c.device).onPill;
        const auto& spec = m::knobSpec (c.spec);
        k.setValue (spec.toNormalised (c.off), true);
        ASSERT_EQ (on.getText (), "OFF");

        k.setValue (spec.toNormalised (c.on), true);
        EXPECT_TRUE (c.flag.load ());
        EXPECT_EQ (on.getText (), "ON");
        EXPECT_TRUE (on.isActive ());

        on.onClick ();
        EXPECT_FALSE (c.flag.load ());
        EXPECT_EQ (on.getText (), "OFF");

        // Back to the knob's resting value, up again and back: the pill
        // follows each switch.
        k.setValue (spec.toNormalised (c.off), true);
        k.setValue (spec.toNormalised (c.on), true);
        ASSERT_EQ (on.getText (), "ON");
        k.setValue (spec.toNormalised (c.off), true);
        EXPECT_FALSE (c.flag.load ());
        EXPECT_EQ (on.getText (), "OFF");
        EXPECT_FALSE (on.isActive ());
    }
}

TEST_F (MasterFxBarTest, AKnobThatSwitchesNothingLeavesTheOnPillAlone)
{
    for (const auto& [device, id] : { std::pair { Clipper, "drive" }, std::pair { Compressor, "ratio" } })
    {
        SCOPED_TRACE (id);
        auto& on = *dev (device).onPill;
        const int before = on.repaintCount ();
        knob (device, id).setValue (0.8f, true);
        knob (device, id).setValue (0.2f, true);
        EXPECT_EQ (on.repaintCount (), before);
    }
}

TEST_F (MasterFxBarTest, TheDelayPillsAndTheTimeText)
{
    auto& time = knob (Delay, "time");
    state.delaySync.store (true);
    state.delayFeel.store (0);
    bar->refresh ();
    time.setValue (0.5f, false);
    EXPECT_EQ (text (time), "1/4");
    time.setValue (0.0f, false);
    EXPECT_EQ (text (time), "1/32");
    time.setValue (1.0f, false);
    EXPECT_EQ (text (time), "2bar");
    time.setValue (0.5f, false);

    auto& sync = pill (Delay, 0);
    auto& feel = pill (Delay, 1);
    EXPECT_TRUE (sync.isActive ());
    const char* cycle[] = { "TRIPLET", "DOTTED", "STRAIGHT" };
    const char* times[] = { "1/4T", "1/4.", "1/4" };
    for (int i = 0; i < 3; ++i)
    {
        feel.onClick ();
        EXPECT_EQ (feel.getText (), cycle[i]);
        EXPECT_EQ (feel.isActive (), i < 2);
        EXPECT_EQ (text (time), times[i]);
    }

    sync.onClick ();
    EXPECT_FALSE (state.delaySync.load ());
    EXPECT_FALSE (sync.isActive ());
    EXPECT_FALSE (feel.isClickable ());
    EXPECT_EQ (text (time), "63ms");
    feel.onClick ();
    EXPECT_EQ (state.delayFeel.load (), 0) << "no feel while free";
    time.setValue (0.0f, false);
    EXPECT_EQ (text (time), "1ms");
    time.setValue (1.0f, false);
    EXPECT_EQ (text (time), "4000ms");

    pill (Delay, 2).onClick ();
    EXPECT_TRUE (state.delayPingPong.load ());
    EXPECT_TRUE (pill (Delay, 2).isActive ());
}

TEST_F (MasterFxBarTest, ReverbTexts)
{
    auto& damp = knob (Reverb, "damp");
    struct Case
    {
        float x;
        const char* want;
    };
    for (const auto& c : { Case { 0.3f, "9.2kHz" }, Case { 0.0729f, "OFF" }, Case { 0.01f, "OFF" },
             Case { 0.877f, "1.0kHz" } })
        EXPECT_EQ (damp.textFromValue (c.x), c.want) << c.x;
    EXPECT_EQ (knob (Reverb, "decay").textFromValue (0.4f), "0.87s");
    EXPECT_EQ (knob (Reverb, "mix").textFromValue (1.0f), "1.00");
    EXPECT_EQ (knob (Delay, "drive").textFromValue (0.5f), "12dB");
}

TEST_F (MasterFxBarTest, APresetGlidesOnScreenAndAHandEditSnapsIt)
{
    bar->applyDefaultPresets ();
    EXPECT_EQ (bar->presetLit (0), 1) << "ECHO";
    EXPECT_EQ (bar->presetLit (1), 1) << "MEDIUM";
    EXPECT_TRUE (dev (Delay).presets[1].pill->isActive ());
    EXPECT_FALSE (bar->isGliding (0));

    auto& fdbk = knob (Delay, "fdbk");
    const float before = fdbk.value;
    bar->applyPreset (0, 2); // DUB
    const float target = state.delayFeedback.value.load ();
    ASSERT_NE (target, before);
    EXPECT_TRUE (bar->isGliding (0));
    EXPECT_EQ (fdbk.value, before) << "the state at once, the knob on the next ticks";
    EXPECT_TRUE (dev (Delay).presets[2].pill->isActive ());
    EXPECT_FALSE (dev (Delay).presets[1].pill->isActive ());

    clock += 175.0; // half way: 1 - 0.5^3 of the way
    bar->tick ();
    EXPECT_NEAR (fdbk.value, before + (target - before) * 0.875f, 1e-4f);
    clock += 175.0;
    bar->tick ();
    EXPECT_FLOAT_EQ (fdbk.value, target);
    EXPECT_FALSE (bar->isGliding (0));
    EXPECT_EQ (bar->presetLit (0), 2);

    // Again while it shows: nothing to glide.
    bar->applyPreset (0, 2);
    EXPECT_FALSE (bar->isGliding (0));

    // A hand edit during a glide snaps the rest and unlights the preset.
    bar->applyPreset (0, 0); // SLAP
    clock += 50.0;
    bar->tick ();
    knob (Delay, "wow").setValue (0.9f, true);
    EXPECT_FALSE (bar->isGliding (0));
    EXPECT_EQ (bar->presetLit (0), -1);
    EXPECT_FALSE (dev (Delay).presets[0].pill->isActive ());
    EXPECT_FLOAT_EQ (fdbk.value, state.delayFeedback.value.load ());

    // Out of range changes nothing.
    const float fb = state.delayFeedback.value.load ();
    bar->applyPreset (0, 3);
    bar->applyPreset (0, -1);
    bar->applyPreset (4, 0);
    EXPECT_EQ (state.delayFeedback.value.load (), fb);
    EXPECT_EQ (bar->presetLit (0), -1);
}

TEST_F (MasterFxBarTest, EqBandsGlideGeometricallyAndFlatResetsThem)
{
    auto& eq = bar->eqPanel (1).editor ();
    state.reverbColour.hpHz.value.store (20.0f);
    bar->refresh ();
    EXPECT_FALSE (dev (Reverb).eqPill->isActive ());
    // A stored EQ away from flat marks the pill.
    state.reverbColour.hpHz.value.store (320.0f);
    bar->refresh ();
    bar->resetEq (1);
    EXPECT_FLOAT_EQ (state.reverbColour.hpHz.value.load (), 20.0f);
    EXPECT_TRUE (bar->isGliding (1));
    clock += 175.0;
    bar->tick ();
    // Geometric: 320 * (20 / 320)^0.875.
    EXPECT_NEAR (eq.values[kobu::ui::ColourEq::Hp], 320.0f * std::pow (20.0f / 320.0f, 0.875f), 0.01f);
    clock += 400.0;
    bar->tick ();
    EXPECT_FLOAT_EQ (eq.values[kobu::ui::ColourEq::Hp], 20.0f);

    // An edit in the panel writes the state and ends that bus's glide.
    state.reverbColour.bell1Db.value.store (4.0f);
    bar->refresh ();
    bar->resetEq (1);
    EXPECT_TRUE (bar->isGliding (1));
    eq.field (kobu::ui::ColourEq::Hi).setValue (5000.0f, true);
    EXPECT_FALSE (bar->isGliding (1));
    EXPECT_FLOAT_EQ (state.reverbColour.bell2Hz.value.load (), 5000.0f);
    EXPECT_EQ (eq.values[kobu::ui::ColourEq::LoGain], 0.0f) << "snapped to the stored flat";
}

TEST_F (MasterFxBarTest, OnlyOnePanelIsOpenAtATime)
{
    int layouts = 0;
    bar->onLayoutChange = [&] { ++layouts; };
    bar->openMore (Compressor);
    EXPECT_EQ (bar->openMoreDevice (), Compressor);
    EXPECT_TRUE (dev (Compressor).morePill->isActive ());
    EXPECT_EQ (layouts, 1);
    bar->openMore (Compressor);
    EXPECT_EQ (layouts, 1) << "no change, no call";

    dev (Delay).eqPill->onClick (); // the DELAY EQ closes the MORE panel
    EXPECT_EQ (bar->openEqPanel (), 0);
    EXPECT_EQ (bar->openMoreDevice (), -1);
    EXPECT_FALSE (dev (Compressor).morePill->isActive ());
    EXPECT_TRUE (dev (Delay).eqPill->isActive ());
    dev (Delay).eqPill->onClick (); // again: closes
    EXPECT_EQ (bar->openEqPanel (), -1);

    bar->openEq (1);
    dev (Sidechain).morePill->onClick ();
    EXPECT_EQ (bar->openEqPanel (), -1);
    EXPECT_EQ (bar->openMoreDevice (), Sidechain);
    bar->morePanel (Sidechain)->close ().onClick ();
    EXPECT_EQ (bar->openMoreDevice (), -1);

    for (const int none : { (int)Filter, (int)Delay, (int)Reverb, 7, -3 })
    {
        bar->openMore (Limiter);
        bar->openMore (none);
        EXPECT_EQ (bar->openMoreDevice (), -1) << none;
    }
    for (const int none : { 5, -7 })
    {
        bar->openEq (0);
        bar->openEq (none);
        EXPECT_EQ (bar->openEqPanel (), -1) << none;
    }
    bar->openEq (1);
    bar->eqPanel (1).close ().onClick ();
    EXPECT_EQ (bar->openEqPanel (), -1);
}

TEST_F (MasterFxBarTest, AWideRowSqueezesNothing)
{
    bar->setSize (2400, 81);
    const float k = bar->knobWidth ();
    ASSERT_GT (k, 40.0f);
    for (int i = 0; i < 7; ++i)
    {
        auto& d = dev (i);
        EXPECT_FALSE (d.squeezed) << d.title;
        for (auto& c : d.controls)
        {
            if (c.more)
                continue;
            EXPECT_NEAR (c.widget->getWidth (), k - 2.0f, 1.01f) << d.title << " " << c.label;
        }
    }
    EXPECT_EQ (dev (Limiter).bounds.getRight (), bar->masterSection ().getX () - 1);
    // MASTER at the type floor, with its margins and rule.
    EXPECT_EQ (bar->masterSection ().getWidth (), kobu::master::textWidth ("MASTER") + 9);
    bar->enableTakes ();
    EXPECT_EQ (bar->masterSection ().getWidth (), 86);
    EXPECT_TRUE (bar->recordButton ().isVisible ());
    EXPECT_EQ (bar->recordButton ().getBounds ().getWidth (), 28);
    EXPECT_EQ (bar->volumeFader ().getWidth (), 21);
}

TEST_F (MasterFxBarTest, TheDelayShowsItsPillColumnAfterTime)
{
    auto& d = dev (Delay);
    ASSERT_FALSE (d.squeezed);
    auto& time = *d.controls[0].widget;
    auto& fdbk = *d.controls[1].widget;
    EXPECT_LT (time.getRight (), pill (Delay, 0).getX ());
    EXPECT_LE (pill (Delay, 0).getRight (), fdbk.getX ());
    EXPECT_LT (pill (Delay, 0).getY (), pill (Delay, 1).getY ());
    EXPECT_LT (pill (Delay, 1).getY (), pill (Delay, 2).getY ());
    EXPECT_EQ (d.controls.back ().widget->getRight (), d.bounds.getRight () - 1) << "RTN reaches the edge";
}

TEST_F (MasterFxBarTest, ANarrowRowSqueezesDevicesToTheirHeaders)
{
    // The narrowest window's bar: its words at the type floor squeeze some
    // devices to their headers, not all.
    bar->setSize (1100 - kobu::ui::DrawerTab::preferredWidth (), 81);
    int squeezed = 0;
    for (int i = 0; i < 7; ++i)
    {
        auto& d = dev (i);
        if (!d.squeezed)
            continue;
        ++squeezed;
        // The last device ends at the MASTER section whatever it is.
        if (i < 6)
        {
            EXPECT_NEAR (d.bounds.getWidth (), bar->headerWidth (d), 1) << d.title;
        }
    }
    EXPECT_GT (squeezed, 0);
    EXPECT_LT (squeezed, 7);
    // MORE panels never get knobs narrower than 40.
    bar->morePanel (Compressor)->setSize (200, 81);
    EXPECT_GE (bar->morePanel (Compressor)->knobWidth, 40.0f);
    // Narrower than the MASTER section: it takes it all.
    bar->setSize (40, 81);
    EXPECT_EQ (bar->masterSection (), juce::Rectangle<int> (0, 0, 40, 81));
}

TEST_F (MasterFxBarTest, MapTargets)
{
    kobu::ui::MapRegistry before;
    bar->registerMapTargets (before);
    EXPECT_EQ (before.find ("m.record"), nullptr);
    EXPECT_EQ (before.find ("m.format"), nullptr);
    EXPECT_EQ (before.find ("m.filter.on"), nullptr);
    EXPECT_EQ (before.find ("m.delay.on"), nullptr);

    struct Case
    {
        const char* id;
        const char* label;
        const char* group;
    };
    const Case cases[] = {
        { "m.sc.on", "ON", "MASTER \xc2\xb7 SIDECHAIN" },
        { "m.sc.atk", "ATK", "MASTER \xc2\xb7 SIDECHAIN" },
        { "m.filter.res", "RES", "MASTER \xc2\xb7 FILTER" },
        { "m.delay.echo", "ECHO", "MASTER \xc2\xb7 DELAY" },
        { "m.delay.feel", "FEEL", "MASTER \xc2\xb7 DELAY" },
        { "m.delay.b1g", "EQ LO GAIN", "MASTER \xc2\xb7 DELAY" },
        { "m.reverb.lp", "EQ LP", "MASTER \xc2\xb7 REVERB" },
        { "m.comp.thresh", "THRESH", "MASTER \xc2\xb7 COMPRESSOR" },
        { "m.comp.makeup", "MAKEUP", "MASTER \xc2\xb7 COMPRESSOR" },
        { "m.limit.rel", "REL", "MASTER \xc2\xb7 LIMITER" },
        { "m.volume", "MASTER VOLUME", "MASTER" },
    };
    for (const auto& c : cases)
    {
        const auto* t = before.find (c.id);
        ASSERT_NE (t, nullptr) << c.id;
        EXPECT_EQ (t->label, c.label) << c.id;
        EXPECT_EQ (t->group, c.group) << c.id;
    }
    using Kind = kobu::ui::MapRegistry::Kind;
    EXPECT_EQ (before.find ("m.delay.sync")->kind, Kind::Toggle);
    EXPECT_EQ (before.find ("m.delay.feel")->kind, Kind::Press);
    EXPECT_EQ (before.find ("m.reverb.huge")->kind, Kind::Press);

    // A mapped MORE knob acts while its panel is closed.
    before.set ("m.comp.makeup", 0.5f);
    EXPECT_FLOAT_EQ (state.compMakeupDb.value.load (), 12.0f);
    // Gain bands snap to 0 dB near the middle; number bands do not.
    before.set ("m.delay.b1g", 0.502f);
    EXPECT_EQ (state.delayColour.bell1Db.value.load (), 0.0f);
    before.set ("m.delay.b1g", 0.75f);
    EXPECT_FLOAT_EQ (state.delayColour.bell1Db.value.load (), 6.0f);
    EXPECT_NEAR (before.find ("m.delay.b1g")->getter (), 0.75f, 1e-5f);

    bar->enableTakes ();
    kobu::ui::MapRegistry after;
    bar->registerMapTargets (after);
    ASSERT_NE (after.find ("m.record"), nullptr);
    EXPECT_EQ (after.find ("m.record")->kind, Kind::Press);
    EXPECT_EQ (after.find ("m.format")->label, "WAV / MP3");
}

TEST_F (MasterFxBarTest, TheTickRepaintsOnlyWhatMoved)
{
    bar->tick (); // the duck meter's first reading
    const int base = bar->repaintCount ();
    for (int i = 0; i < 50; ++i)
        bar->tick ();
    EXPECT_EQ (bar->repaintCount (), base);

    state.compReduction.store (-0.01f);
    bar->tick ();
    EXPECT_EQ (bar->repaintCount (), base) << "within 0.02";
    state.compReduction.store (-6.0f);
    bar->tick ();
    EXPECT_EQ (bar->repaintCount (), base + 1);
    bar->tick ();
    EXPECT_EQ (bar->repaintCount (), base + 1);

    // The take time: only when its whole seconds change.
    bar->enableTakes ();
    double seconds = 0.2;
    bar->takeSeconds = [&] { return seconds; };
    EXPECT_EQ (bar->takeTimeText (), "REC");
    bar->setRecording (true);
    const int recording = bar->repaintCount ();
    bar->tick ();
    EXPECT_EQ (bar->takeTimeText (), "0:00");
    seconds = 0.9;
    bar->tick ();
    EXPECT_EQ (bar->repaintCount (), recording + 1);
    seconds = 7.0;
    bar->tick ();
    EXPECT_EQ (bar->takeTimeText (), "0:07");
    seconds = 750.5;
    bar->tick ();
    EXPECT_EQ (bar->takeTimeText (), "12:30");
    seconds = 3600.0;
    bar->tick ();
    EXPECT_EQ (bar->takeTimeText (), "1:00:00");
    seconds = 3725.0;
    bar->tick ();
    EXPECT_EQ (bar->takeTimeText (), "1:02:05");
    bar->setRecording (false);
    EXPECT_EQ (bar->takeTimeText (), "REC");
}

TEST_F (MasterFxBarTest, WithoutMp3ThePillStaysWav)
{
    auto& format = bar->formatPill ();
    bar->setMp3Offered (true);
    format.onClick ();
    EXPECT_EQ (format.getText (), "MP3");
    bar->setMp3Offered (false);
    EXPECT_EQ (format.getText (), "WAV");
    EXPECT_FALSE (format.isClickable ());
    bar->setFormatMp3 (true);
    EXPECT_EQ (format.getText (), "WAV");
    EXPECT_FALSE (bar->formatIsMp3 ());
}

// ---- the picture -----------------------------------------------------------------------

juce::File goldenFolder () { return kobu::test::goldenFolder ("app/src/master/golden"); }

TEST_F (MasterFxBarTest, DrawsItsDevicesMetersAndMasterSection)
{
    for (const int mode : { 0, 1 })
    {
        useMode (mode);
        make ();
        bar->enableTakes ();
        bar->applyDefaultPresets ();
        state.compReduction.store (-6.0f);
        state.limitReduction.store (-24.0f);
        bar->tick ();
        const auto image = kobu::test::snapshot (*bar);
        EXPECT_TRUE (kobu::test::matchesGolden (
            image, goldenFolder ().getChildFile (mode == 0 ? "fxbar-dark.png" : "fxbar-light.png")));

        // Each title in its device's colour, left in its header.
        for (int i = 0; i < 7; ++i)
        {
            auto& d = dev (i);
            const auto tint = theme::adapt (d.colour);
            const auto title = d.header.cell (0).reduced (1).withTrimmedLeft (4);
            EXPECT_GT (kobu::test::countPixels (image, title,
                           [&] (juce::Colour p) { return kobu::test::nearColour (p, tint, 60); }),
                8)
                << d.title;
        }
        // Gain reduction: -6 dB fills half the bar, -24 dB all of it, 0 none
        // (under the bar, 16 rows hold the meter's word at the type floor).
        const int wordRows = 16;
        const auto filled = [&] (const MasterFxBar::Meter& meter)
        {
            const auto a = meter.area;
            const int bh = a.getHeight () - std::min (a.getHeight (), wordRows);
            const int bx = a.getX () + (a.getWidth () - 6) / 2;
            return kobu::test::countColour (
                       image, { bx + 1, a.getY () + 1, 4, bh - 2 }, theme::adapt (theme::fxCompressor))
                + kobu::test::countColour (
                    image, { bx + 1, a.getY () + 1, 4, bh - 2 }, theme::adapt (theme::fxLimiter))
                + kobu::test::countColour (
                    image, { bx + 1, a.getY () + 1, 4, bh - 2 }, theme::adapt (theme::fxClipper));
        };
        const auto& comp = dev (Compressor).meters[0];
        const int inner = 4 * (comp.area.getHeight () - wordRows - 2);
        EXPECT_NEAR (filled (comp), inner / 2, 8);
        EXPECT_EQ (filled (dev (Limiter).meters[0]), inner);
        EXPECT_EQ (filled (dev (Clipper).meters[0]), 0);
        // The separating line between the devices and the MASTER section.
        EXPECT_EQ (image.getPixelAt (bar->masterSection ().getX () - 1, 40),
            theme::surface.overlaidWith (theme::line));
        // REC, dim while idle, in the take time's place.
        const auto rec = bar->takeTimeBounds ();
        EXPECT_GT (kobu::test::countPixels (image, rec,
                       [] (juce::Colour p) { return kobu::test::nearColour (p, theme::textDim, 50); }),
            4);
    }
}
} // namespace

namespace
{
/** The DELAY colour-EQ panel and the COMPRESSOR's MORE panel side by side,
    as the window shows them over the row. */
class PanelSheet : public juce::Component
{
public:
    explicit PanelSheet (MasterFxBar& bar)
        : eq (bar.eqPanel (0))
        , more (*bar.morePanel (Compressor))
    {
        addAndMakeVisible (eq);
        addAndMakeVisible (more);
        const auto size = kobu::ui::MasterEqPanel::preferredSize ();
        eq.setBounds (0, 0, size.x, size.y);
        more.setBounds (size.x + 10, size.y - 81, juce::roundToInt (4 * more.knobWidth) + 2, 81);
        setSize (more.getRight () + 10, size.y);
    }
    ~PanelSheet () override
    {
        removeChildComponent (&eq);
        removeChildComponent (&more);
    }
    void paint (juce::Graphics& g) override { g.fillAll (theme::window); }

    kobu::ui::MasterEqPanel& eq;
    kobu::ui::FxMorePanel& more;
};
} // namespace

TEST_F (MasterFxBarTest, DrawsTheColourEqAndMorePanels)
{
    for (const int mode : { 0, 1 })
    {
        useMode (mode);
        make ();
        bar->applyDefaultPresets (); // ECHO: the delay's EQ is not flat
        bar->openEq (0);
        PanelSheet sheet (*bar);
        const auto image = kobu::test::snapshot (sheet);
        EXPECT_TRUE (kobu::test::matchesGolden (
            image, goldenFolder ().getChildFile (mode == 0 ? "fxpanels-dark.png" : "fxpanels-light.png")));

        const auto delay = theme::adapt (theme::fxDelay);
        const auto near = [&] (juce::Rectangle<int> r, juce::Colour c)
        {
            return kobu::test::countPixels (
                image, r, [&] (juce::Colour p) { return kobu::test::nearColour (p, c, 50); });
        };
        EXPECT_GT (near ({ 5, 2, 60, 15 }, delay), 8) << "DELAY EQ";
        auto& eq = sheet.eq.editor ();
        const auto curveArea = juce::Rectangle<int> (0, 19, eq.getWidth (), juce::roundToInt (eq.yOf (-15.0f)) + 19);
        EXPECT_GT (near (curveArea, delay), 300) << "curve, fill and handles";
        // The ECHO preset cuts the lows: the HP handle is on, a filled box.
        ASSERT_TRUE (eq.isHandleOn (1));
        const auto hp = eq.handlePos (1).roundToInt () + eq.getPosition ();
        EXPECT_EQ (image.getPixelAt (hp.x - 10, hp.y - 8), delay) << "a corner clear of its letters";
        // Four knobs under the MORE title; RATIO, ATK and REL above their
        // minimum show a value arc (MAKEUP at 0 dB has none).
        const auto comp = theme::adapt (theme::fxCompressor);
        EXPECT_GT (near (sheet.more.getBounds ().withHeight (19).reduced (4, 2), comp), 8)
            << "COMPRESSOR MORE";
        const auto& knobs = sheet.more.getControls ();
        ASSERT_EQ (knobs.size (), 4u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_GT (near (knobs[i]->getBounds () + sheet.more.getPosition (), comp), 14) << i;
    }
}
