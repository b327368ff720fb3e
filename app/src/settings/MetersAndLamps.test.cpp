// The AUDIO and MIDI pages read meters, clip lamps and activity lamps that
// the audio and MIDI threads write. These tests run the pages' timers and
// painting on the message thread while writer threads do exactly what those
// threads do, then check that the pages still show the right values. Under
// ThreadSanitizer (KOBU_SANITIZE=thread) they are the race check of that
// sharing.

#include "AudioPage.h"
#include "MidiPage.h"

#include "FakeMidiDevices.h"
#include "TestAudioDevice.h"
#include "common/UiTestKit.h"
#include "look/Theme.h"

#include "kobu/Engine.h"
#include "kobu/InputRouting.h"
#include "kobu/Recorders.h"
#include "kobu/Transport.h"
#include "kobu/ui/MidiRouter.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace
{
using kobu::InputRouting;
using kobu::InputSource;
using kobu::ui::AudioPage;
using kobu::ui::MidiPage;

/** Runs a writer's rounds on a thread of its own, the way the audio or MIDI
    thread would, until stopped. */
class WriterThread
{
public:
    explicit WriterThread (std::function<void (int64_t)> round)
        : thread ([this, r = std::move (round)] {
              for (int64_t i = 0; running.load(); ++i)
              {
                  r (i);
                  rounds.store (i + 1);
                  std::this_thread::yield();
              }
          })
    {
    }
    ~WriterThread() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }
    int64_t done() const noexcept { return rounds.load(); }

private:
    std::atomic<bool> running { true };
    std::atomic<int64_t> rounds { 0 };
    std::thread thread; // last: it starts once the flags above exist
};

/** Runs the message loop (the pages' timers) in slices of 10 ms beside a
    writer's thread, calling step between slices: at least `steps` times and
    until the writer has run `rounds` rounds, so the two meet often however
    slow the machine (a minute ends the wait for a writer that never runs).
    Returns the steps run. */
int runBeside (const WriterThread& writer, int steps, int64_t rounds, const std::function<void (int)>& step)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + 60000.0;
    int done = 0;
    while ((done < steps || writer.done() < rounds) && juce::Time::getMillisecondCounterHiRes() < end)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        step (done++);
    }
    return done;
}

/** The pixels of the middle line of a meter that show its bar colour. */
int litPixels (const juce::Image& shot, juce::Rectangle<int> meter, juce::Colour colour)
{
    const auto line = meter.withTrimmedTop (meter.getHeight() / 2).withHeight (1);
    return kobu::test::countPixels (shot, line, [&] (juce::Colour px) { return kobu::test::nearColour (px, colour, 3); });
}

class MetersAndLampsTest : public kobu::test::UiTest
{
};

// -----------------------------------------------------------------------------
// AUDIO: meters and clip lamps against the audio thread

/** The audio thread's part: one block of the device's inputs through the
    routing, every input at its own peak. */
struct AudioBlock
{
    static constexpr int kInputs = 8, kFrames = 256;

    std::vector<std::vector<float>> buffers = std::vector<std::vector<float>> (kInputs, std::vector<float> (kFrames, 0.0f));
    std::vector<const float*> pointers;
    kobu::InputFeed stripFeeds[kobu::Engine::kStrips];
    kobu::InputFeed extraFeeds[kobu::Engine::kExtraChannels];

    AudioBlock()
    {
        for (auto& b : buffers)
            pointers.push_back (b.data());
    }

    /** Input c peaks at peaks[c] in the block's middle frame. */
    void run (InputRouting& routing, const float (&peaks)[kInputs])
    {
        for (int c = 0; c < kInputs; ++c)
        {
            auto& b = buffers[(size_t) c];
            std::fill (b.begin(), b.end(), peaks[c] * 0.25f);
            b[kFrames / 2] = (c % 2 == 0 ? 1.0f : -1.0f) * peaks[c];
        }
        routing.meterBlock (pointers.data(), kInputs, kFrames, stripFeeds, extraFeeds);
    }
    /** A block without buffers: the device stopped. */
    void runSilent (InputRouting& routing) { routing.meterBlock (nullptr, 0, kFrames, stripFeeds, extraFeeds); }
};

TEST_F (MetersAndLampsTest, TheAudioPageShowsTheMetersRightAfterTheAudioThreadWroteThemForAWhile)
{
    juce::AudioDeviceManager devices;
    kobu::test::TestAudioDevice::Setup setup;
    setup.numInputs = AudioBlock::kInputs;
    ASSERT_EQ (kobu::test::openTestDevice (devices, setup), "");
    InputRouting routing;
    AudioPage page (devices, routing);
    page.setSize (1100, 460);
    ASSERT_EQ (page.inputs(), AudioBlock::kInputs);

    // Players 1..8 on IN 1..8; player 4 at +12 dB, so its signal clips only
    // after the gain; players 9..24 follow the default IN 1+2.
    for (int i = 0; i < AudioBlock::kInputs; ++i)
        routing.setSource (i, { i, false });
    routing.setGainDb (3, 12.0f);
    page.refresh();
    page.setVisible (true);
    ASSERT_TRUE (page.timerRunning());

    // Green, yellow, full scale, hot after the gain, then inputs that come
    // and go; every 16th block the device gives no buffers.
    const float loud[AudioBlock::kInputs] = { 0.5f, 0.8f, 1.0f, 0.3f, 0.9f, 0.6f, 0.2f, 0.95f };
    const float quiet[AudioBlock::kInputs] = { 0.5f, 0.8f, 1.0f, 0.3f, 0.0f, 0.0f, 0.1f, 0.0f };
    AudioBlock audio;
    WriterThread audioThread ([&] (int64_t round) {
        if (round % 16 == 15)
            audio.runSilent (routing);
        else
            audio.run (routing, round % 3 == 0 ? quiet : loud);
    });

    const int pair34 = AudioPage::choiceIndex ({ 2, true }, false, true, AudioBlock::kInputs);
    int clipsSeen = 0;
    const int steps = runBeside (audioThread, 120, 200, [&] (int step) {
        // What the message thread does meanwhile: HEAR and MUTE ALL, the
        // mixer reading and clearing the clip lamps, a player's glue
        // changing, and the page painted.
        page.hearPill (step % AudioPage::kPlayers).onClick();
        if (step % 5 == 4)
            page.muteAllPill().onClick();
        if (routing.channels[2].clipIn.load())
            ++clipsSeen;
        routing.clearClip (2);
        if (step % 7 == 6)
            page.sourceField (12).choose (step % 2 == 0 ? pair34 : 1); // IN 3+4, or none

        for (const auto& ch : routing.channels)
            ASSERT_TRUE (ch.meter.load() >= 0.0f && ch.meter.load() <= 1.0f) << ch.meter.load();
        if (step % 4 == 0)
        {
            const auto shot = kobu::test::snapshot (page);
            const auto meter = page.meterArea (1);
            const int lit = litPixels (shot, meter, theme::mint) + litPixels (shot, meter, theme::yellow)
                            + litPixels (shot, meter, theme::red);
            ASSERT_LE (lit, meter.getWidth() - 2) << "a bar stays inside its meter";
        }
    });
    audioThread.stop();
    ASSERT_GE (audioThread.done(), 200) << "the audio thread ran along";
    ASSERT_GE (steps, 120);
    EXPECT_GT (clipsSeen, 0) << "a cleared clip lamp lights again at the next full-scale block";

    // Now the only writer: the meters decay to nothing, then one block sets
    // each to its input's peak, and the page shows exactly that.
    for (int i = 0; i < 300; ++i)
        audio.runSilent (routing);
    const float last[AudioBlock::kInputs] = { 0.5f, 0.8f, 1.0f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f };
    routing.clearClip (2);
    routing.clearClip (3);
    audio.run (routing, last);
    EXPECT_TRUE (routing.channels[2].clipIn.load());
    EXPECT_FALSE (routing.channels[3].clipIn.load());
    EXPECT_TRUE (routing.channels[3].clipOut.load()) << "0.3 at +12 dB is over full scale";
    EXPECT_FALSE (routing.channels[0].clipIn.load() || routing.channels[0].clipOut.load());

    struct Case
    {
        int player;
        float level;
        juce::Colour colour;
    };
    const Case cases[] = { { 0, 0.5f, theme::mint }, { 1, 0.8f, theme::yellow }, { 2, 1.0f, theme::red } };
    const auto shows = [&] (const Case& c) {
        const auto meter = page.meterArea (c.player);
        const float expected = std::sqrt (c.level) * (float) (meter.getWidth() - 2);
        return std::abs ((float) litPixels (kobu::test::snapshot (page), meter, c.colour) - expected) <= 1.0f;
    };
    EXPECT_TRUE (kobu::test::dispatchUntil ([&] {
        for (const auto& c : cases)
            if (! shows (c))
                return false;
        return true;
    })) << "each meter is painted at its input's level";
    const auto shot = kobu::test::snapshot (page);
    const auto dark = page.meterArea (5);
    EXPECT_EQ (kobu::test::countColour (shot, dark, theme::well), dark.getWidth() * dark.getHeight());

    page.muteAllPill().onClick();
    EXPECT_FALSE (page.monitoring());
    EXPECT_FALSE (routing.anyMonitored());
}

// -----------------------------------------------------------------------------
// MIDI: activity lamps against the MIDI thread

TEST_F (MetersAndLampsTest, TheMidiPageFadesAndShowsTheLampsTheMidiThreadLightsOnlyForRoutedPlayers)
{
    kobu::Transport transport;
    kobu::Engine engine;
    kobu::NoteRecorder recorder;
    kobu::MidiRouting routing;
    kobu::ui::MidiRouter router { transport, engine, recorder };
    auto fakes = std::make_unique<kobu::test::FakeDevices>();
    fakes->inputs = { "Keys", "Pads" };
    router.useDevices (std::move (fakes));
    router.setMatrix (&routing);
    router.openInputs ({ "Keys", "Pads" }); // a first run: Keys becomes the default
    ASSERT_EQ (routing.defaultDevice, "Keys");

    // Players 1..6 on the default device, 7..10 on Pads channel 2, 11..14
    // routed and unrouted by the page meanwhile, 15..24 never routed.
    const auto routeFixed = [&] {
        for (int i = 0; i < 6; ++i)
            routing.setLink (i, "", 0);
        for (int i = 6; i < 10; ++i)
            routing.setLink (i, "Pads", 2);
    };
    routeFixed();
    MidiPage page (routing);
    page.setSize (900, 460);
    page.setVisible (true);
    ASSERT_TRUE (page.timerRunning());
    const int padsChannel2 = 1 + MidiPage::kChannels + 2; // "Pads · CH 2"
    ASSERT_EQ (page.routeField (10).items[padsChannel2], juce::String::fromUTF8 ("Pads \xc2\xb7 CH 2"));

    // The MIDI thread's part: notes from both inputs, on and off.
    const auto playNotes = [&] (int64_t round) {
        const int key = 48 + (int) (round % 24);
        router.handleFromDevice (0, juce::MidiMessage::noteOn (1, key, (juce::uint8) 100));
        router.handleFromDevice (1, juce::MidiMessage::noteOn (2, key, (juce::uint8) 90));
        router.handleFromDevice (0, juce::MidiMessage::noteOff (1, key));
        router.handleFromDevice (1, juce::MidiMessage::noteOff (2, key));
    };
    WriterThread midiThread (playNotes);

    const int steps = runBeside (midiThread, 120, 200, [&] (int step) {
        // Meanwhile routes change on the page, CLEAR ALL runs now and then
        // and the page is painted.
        page.routeField (10 + step % 4).choose (step % 8 < 4 ? padsChannel2 : 0);
        if (step % 9 == 8)
        {
            page.clearAllPill().onClick();
            routeFixed();
            page.refresh();
        }
        for (int i = 0; i < MidiPage::kPlayers; ++i)
            ASSERT_TRUE (routing.lamp (i) >= 0.0f && routing.lamp (i) <= 1.0f) << i;
        for (int i = 14; i < MidiPage::kPlayers; ++i)
            ASSERT_EQ (routing.lamp (i), 0.0f) << "player " << i + 1 << " takes no MIDI";
        if (step % 4 == 0)
        {
            const auto lamp = page.lampArea (20);
            ASSERT_TRUE (kobu::test::nearColour (
                kobu::test::snapshot (page).getPixelAt (lamp.getCentreX(), lamp.getCentreY()), theme::well, 1));
        }
    });
    midiThread.stop();
    ASSERT_GE (midiThread.done(), 200) << "the MIDI thread ran along";
    ASSERT_GE (steps, 120);

    // One last note with no other thread about: every routed player's lamp
    // is fully lit, one tick fades it by a tenth, and the page shows that.
    playNotes (0);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (routing.lamp (i), 1.0f) << "player " << i + 1;
    page.tick();
    EXPECT_FLOAT_EQ (routing.lamp (0), 0.9f);
    EXPECT_FLOAT_EQ (routing.lamp (9), 0.9f);
    const auto shot = kobu::test::snapshot (page);
    const auto pixel = [&] (int player) {
        const auto lamp = page.lampArea (player);
        return shot.getPixelAt (lamp.getCentreX(), lamp.getCentreY());
    };
    const auto lit = theme::well.overlaidWith (theme::mint.withAlpha (0.9f));
    EXPECT_TRUE (kobu::test::nearColour (pixel (0), lit, 3));
    EXPECT_TRUE (kobu::test::nearColour (pixel (9), lit, 3));
    EXPECT_TRUE (kobu::test::nearColour (pixel (20), theme::well, 1));
}
} // namespace
