// The mixer's channels and the routing's upkeep without a window: a rig
// that renders nothing (or one whose host keeps the inputs), the players' and
// their sounds' records on the shared ground with the sounds' controller
// over it, and a mixer panel built alone that the port passes on to.

#include "mixer/MixerController.h"

#include "common/UiTestKit.h"
#include "mixer/MixerPanel.h"
#include "project/SoundsTesting.h"

#include "kobu/AudioHost.h"
#include "kobu/Diagnostics.h"
#include "kobu/synth/Params.h"

#include <gtest/gtest.h>

using kobu::test::LogMark;

namespace
{
/** A host that may keep the audio inputs to itself. */
class InputsHost : public kobu::AudioHost
{
public:
    bool hostOwnsInputs() const override { return owned; }
    bool owned = false;
};

std::shared_ptr<const kobu::SampleData> silence (const std::string& path)
{
    std::vector<float> frames (800, 0.0f);
    return std::make_shared<const kobu::SampleData> ("s", path, frames, frames, 8000.0f);
}

class MixerControllerTest : public kobu::test::UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        soundsControl = soundsGround.controller (asks, soundsPort());
        panel = std::make_unique<kobu::ui::MixerPanel> (host.engine);
        panel->setBounds (0, 0, 1400, 700);
        kobu::ui::MixerController::Port port;
        port.panelShowing = [this] { return panel->isVisible(); };
        port.shownChannels = [this] { return panel->shownChannels(); };
        port.showAddReason = [this] (const juce::String& reason) { panel->setAddAvailable (reason.isEmpty(), reason); };
        port.showNotice = [this] (const juce::String& warning) { panel->setNotice (warning); };
        port.channelsChanged = [this] { panel->refreshChannels(); };
        control = std::make_unique<kobu::ui::MixerController> (host, players, sounds, *soundsControl, std::move (port));
        panel->channelAt = [this] (int c) { return control->mixerChannel (c); };
        panel->setInputRouting (&host.inputRouting);
    }

    kobu::ui::SoundsController::Port soundsPort()
    {
        kobu::ui::SoundsController::Port port;
        port.refreshRow = [] (int) {};
        return port;
    }

    void TearDown() override
    {
        control.reset();
        panel.reset();
        soundsControl.reset();
        UiTest::TearDown();
    }

    kobu::InputRouting& routing() { return host.inputRouting; }
    kobu::PlayerState& strip (int player) { return host.engine.strip (player); }
    juce::File savedRouting() const
    {
        return juce::File (juce::String::fromUTF8 (kobu::InputRouting::settingsFile().c_str()));
    }

    InputsHost host;
    kobu::ui::Players players;
    kobu::ui::SoundRecords sounds;
    kobu::test::PlayersGround ground { host, players, folder };
    kobu::test::SoundsGround soundsGround { host, players, sounds, ground, [] { return 0; } };
    kobu::ui::Asks asks;
    std::unique_ptr<kobu::ui::SoundsController> soundsControl;
    std::unique_ptr<kobu::ui::MixerPanel> panel;
    std::unique_ptr<kobu::ui::MixerController> control;
};

TEST_F (MixerControllerTest, AChannelShowsItsPlayersSoundOrTheInputRoutedToAnEmptyOne)
{
    // Sample players: the instrument's word (the keys read MONO and the chords
    // POLY), else the shelf's name, and the file without its folders.
    struct Case
    {
        int instrument;
        int family;
        int mode;
        const char* name;
        const char* subtitle;
    };
    const Case cases[] = {
        { 12, 5, kobu::ModeLoop, "KEYS/PIANO \xe2\x80\x93 MONO", "KEYS/PIANO" },
        { 13, 5, kobu::ModeLoop, "CHORDS \xe2\x80\x93 POLY", "CHORDS" },
        { 11, 4, kobu::ModeOneShot, "BASS", "BASS" },
        { -1, 2, kobu::ModeLoop, "DRUMS-HIGH", "DRUMS-HIGH" },
        { -1, 99, kobu::ModeLoop, "OTHERS", "OTHERS" }, // a shelf out of range reads as the last
    };
    for (const auto& c : cases)
    {
        players[0].stripSamples = silence ("s");
        players[0].path = folder.getChildFile ("loops").getChildFile ("pad.wav").getFullPathName();
        players[0].instrument = c.instrument;
        players[0].stripFamily = c.family;
        strip (0).mode = c.mode;
        const auto channel = control->mixerChannel (0);
        EXPECT_TRUE (channel.hasContent) << c.name;
        EXPECT_EQ (channel.kind, c.mode) << c.name;
        EXPECT_EQ (channel.name, juce::String::fromUTF8 (c.name));
        EXPECT_EQ (channel.subtitle, channel.name) << "no shorter name in its place, " << c.name;
        EXPECT_EQ (channel.sample, players[0].stripSamples) << c.name;
        EXPECT_EQ (channel.file, "pad.wav") << c.name;
        EXPECT_TRUE (channel.slices.empty()) << "slices only in SLICE mode, " << c.name;
    }
    players[0].shownSlices = { 0.0f, 0.25f, 0.5f };
    strip (0).mode = kobu::ModeSlice;
    EXPECT_EQ (control->mixerChannel (0).slices, players[0].shownSlices);

    // A KIT has content once a pad has a sample; a SYNTH on a stored preset
    // is modified once a sound moves off it.
    strip (1).mode = kobu::ModeKit;
    EXPECT_FALSE (control->stripHasContent (1)) << "a kit without pads";
    sounds[1].kit.paths[3] = "snare.wav";
    const auto kit = control->mixerChannel (1);
    EXPECT_TRUE (kit.hasContent);
    EXPECT_EQ (kit.name, "NEW KIT");
    EXPECT_TRUE (kit.named);
    EXPECT_FALSE (kit.modified) << "no stored kit of that name";
    ASSERT_TRUE (soundsControl->loadSynthPreset (2, "PAD"));
    EXPECT_EQ (control->mixerChannel (2).name, "PAD");
    EXPECT_FALSE (control->mixerChannel (2).modified);
    kobu::synth::setParamFromUi (strip (2).synth, 31, kobu::synth::paramFromNorm (31, 0.1f));
    EXPECT_TRUE (control->mixerChannel (2).modified);

    // An empty player shows while an input is routed to it, unless the host keeps the inputs.
    EXPECT_FALSE (control->mixerChannel (3).live);
    routing().channels[3].inUse = true;
    routing().channels[3].source = kobu::InputSource { 2, true }.word();
    EXPECT_TRUE (control->mixerChannel (3).live);
    EXPECT_FALSE (control->mixerChannel (3).hasContent);
    EXPECT_EQ (control->mixerChannel (3).name, "IN 3+4");
    host.owned = true;
    EXPECT_FALSE (control->mixerChannel (3).live);
    host.owned = false;

    EXPECT_EQ (control->mixerChannel (40).name, "EXTRA 17");
    EXPECT_FALSE (control->mixerChannel (40).live);
    for (const int outside : { -1, 56 })
        EXPECT_FALSE (control->mixerChannel (outside).hasContent) << outside;
}

TEST_F (MixerControllerTest, OnlyAPlayerThatHadContentLeavesTheMixerWhenItIsEmptied)
{
    // A live input routed to an empty player stays: it never had content.
    routing().channels[4].inUse = true;
    control->pollMixer();
    control->pollMixer();
    EXPECT_TRUE (routing().channels[4].inUse.load());
    EXPECT_FALSE (savedRouting().exists());

    LogMark mark;
    strip (4).mode = kobu::ModeSynth;
    control->pollMixer();
    EXPECT_TRUE (routing().channels[4].inUse.load()) << "content keeps it";
    strip (4).mode = kobu::ModeLoop;
    control->pollMixer();
    EXPECT_FALSE (routing().channels[4].inUse.load());
    EXPECT_TRUE (mark.has ("mixer: player 5 emptied, no longer a channel"));
    EXPECT_TRUE (savedRouting().existsAsFile());

    // While the host keeps the inputs the mixer's upkeep leaves the routing alone.
    host.owned = true;
    strip (6).mode = kobu::ModeSynth;
    routing().channels[6].inUse = true;
    control->pollMixer();
    strip (6).mode = kobu::ModeLoop;
    control->pollMixer();
    EXPECT_TRUE (routing().channels[6].inUse.load());
}

TEST_F (MixerControllerTest, TheShownMixerSaysWhyNothingCanBeAddedAndWarnsOfTheFirstClippingInput)
{
    panel->setVisible (true);
    control->pollMixer();
    EXPECT_EQ (panel->addColumnView().getTooltip(),
               juce::String::fromUTF8 ("no audio inputs \xe2\x80\x94 Settings \xe2\x80\xba AUDIO"));
    EXPECT_FALSE (panel->addColumnView().available);

    routing().setInputCount (2);
    for (int c = 24; c < 56; ++c)
        ASSERT_EQ (control->addExtraChannel(), c);
    EXPECT_EQ (control->addExtraChannel(), -1) << "the 33rd";
    panel->refreshChannels();
    control->pollMixer();
    EXPECT_EQ (panel->addColumnView().getTooltip(), "32 extra channels is the most");

    // Clipping at the interface comes before too hot, whatever the order shown.
    routing().setSource (30, { 1, false });
    routing().channels[30].clipIn = true;
    routing().channels[26].clipOut = true;
    control->pollMixer();
    EXPECT_EQ (panel->noticeText(),
               juce::String::fromUTF8 ("IN 2 is clipping at the interface \xe2\x80\x94 turn its gain down, or press PAD"));
    routing().channels[30].clipIn = false;
    control->pollMixer();
    EXPECT_EQ (panel->noticeText(), juce::String::fromUTF8 ("IN 1 is too hot \xe2\x80\x94 turn GAIN down"));

    // Hidden, the mixer's header is left as it was.
    panel->setVisible (false);
    routing().channels[26].clipOut = false;
    control->pollMixer();
    EXPECT_EQ (panel->noticeText(), juce::String::fromUTF8 ("IN 1 is too hot \xe2\x80\x94 turn GAIN down"));
}

TEST_F (MixerControllerTest, ExtraChannelsNeedInputsAndRemovingNeverTakesAPlayerWithContent)
{
    EXPECT_EQ (control->addExtraChannel(), -1) << "no inputs";
    routing().setInputCount (2);
    host.owned = true;
    EXPECT_EQ (control->addExtraChannel(), -1) << "the host keeps the inputs";
    EXPECT_FALSE (routing().channels[24].inUse.load());
    host.owned = false;

    LogMark mark;
    ASSERT_EQ (control->addExtraChannel(), 24);
    EXPECT_TRUE (routing().channels[24].inUse.load());
    EXPECT_TRUE (mark.has ("mixer: + added EXTRA 1 on IN 1"));
    EXPECT_TRUE (savedRouting().existsAsFile());
    const auto& shown = panel->shownChannels();
    EXPECT_NE (std::find (shown.begin(), shown.end(), 24), shown.end()) << "the panel lists it";

    strip (2).mode = kobu::ModeSynth;
    routing().channels[2].inUse = true;
    control->removeExtraChannel (2);
    EXPECT_TRUE (routing().channels[2].inUse.load()) << "its player has content";
    strip (2).mode = kobu::ModeLoop;
    control->removeExtraChannel (2);
    EXPECT_FALSE (routing().channels[2].inUse.load());
    EXPECT_TRUE (routing().links[2].follows) << "a player's channel follows the default again";
    control->removeExtraChannel (24);
    EXPECT_FALSE (routing().channels[24].inUse.load());
    EXPECT_TRUE (mark.has ("mixer: removed EXTRA 1"));

    // A LIVE edit saves at once; a gain edit is due 400 ms after the last one.
    // (The clock read on both sides of the edit: a busy machine may keep this
    // thread off the processor for a while in between.)
    const auto before = juce::Time::getMillisecondCounter();
    control->inputEdited (false);
    const auto after = juce::Time::getMillisecondCounter();
    const auto due = control->routingSaveDue();
    EXPECT_GE (due - before, 400u);
    EXPECT_LE (due - after, 400u);
    savedRouting().deleteFile();
    control->inputEdited (true);
    EXPECT_EQ (control->routingSaveDue(), 0u);
    EXPECT_TRUE (savedRouting().existsAsFile());
}
} // namespace
