#pragma once

// For the main component's tests only: a rig with
// no audio thread (the test pops the rings itself), a main component on it,
// small sound files and answers for the save dialogs.

#include "common/UiTestKit.h"
#include "edit/EditWindow.h"
#include "master/MasterBar.h"
#include "master/MasterFxBar.h"
#include "midi/MapOverlay.h"
#include "mixer/MixerPanel.h"
#include "scenes/ScenesPanel.h"
#include "settings/GuideOverlay.h"
#include "shell/MainComponent.h"
#include "strips/StripComponent.h"

#include "kobu/Diagnostics.h"
#include "kobu/library/PathTags.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <deque>
#include <memory>

namespace kobu::test
{
/** A rig nothing renders: its rings fill until a test empties them. */
class QuietRig : public Rig
{
public:
    juce::String statusText() const override { return "no audio device"; }
    juce::AudioDeviceManager* deviceManager() override { return devices; }

    /** A test's device manager (never opened); none by default. */
    juce::AudioDeviceManager* devices = nullptr;
};

/** What a test answers to the save dialogs, and what they asked. */
struct DialogScript
{
    std::deque<std::pair<int, juce::String>> names; ///< result and typed text, in turn
    std::deque<int> replaces;                       ///< button pressed, in turn
    std::vector<ui::dialogs::NameRequest> askedNames;
    std::vector<ui::dialogs::ReplaceRequest> askedReplaces;

    ui::dialogs::Port port()
    {
        ui::dialogs::Port p;
        p.askName = [this] (const ui::dialogs::NameRequest& r, ui::dialogs::NameAnswer answer) {
            askedNames.push_back (r);
            if (names.empty())
                return; // left open
            const auto a = names.front();
            names.pop_front();
            answer (a.first, a.second);
        };
        p.askReplace = [this] (const ui::dialogs::ReplaceRequest& r, ui::dialogs::ReplaceAnswer answer) {
            askedReplaces.push_back (r);
            if (replaces.empty())
                return;
            const int a = replaces.front();
            replaces.pop_front();
            answer (a);
        };
        return p;
    }
};

/** A clock for the main component's delayed calls: they run when the test
    moves the time past them, in the order they are due. */
struct SimulatedClock
{
    struct Pending
    {
        int64_t due;
        int order;
        std::function<void()> call;
    };

    kobu::ui::Host::After seam()
    {
        return [this] (int ms, std::function<void()> call) {
            pending.push_back ({ now + ms, next++, std::move (call) });
        };
    }

    void advanceTo (int64_t t)
    {
        for (;;)
        {
            auto due = pending.end();
            for (auto it = pending.begin(); it != pending.end(); ++it)
                if (it->due <= t && (due == pending.end() || it->due < due->due
                                     || (it->due == due->due && it->order < due->order)))
                    due = it;
            if (due == pending.end())
                break;
            now = due->due;
            auto call = std::move (due->call);
            pending.erase (due);
            call();
        }
        now = t;
    }

    int64_t now = 0;
    int next = 0;
    std::vector<Pending> pending;
};

class MainComponentFixture : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        folder.createDirectory();
        asks.dialogs = dialogs.port(); // no take's save dialog opens: its seams stay empty
        main = std::make_unique<MainComponent> (rig, seams());
        sounds = folder.getChildFile ("sounds");
        sounds.createDirectory();
    }

    void TearDown() override
    {
        if (main != nullptr && main->isOnDesktop())
            main->removeFromDesktop();
        // Loads still running post to a component that is gone: harmless.
        main.reset();
        UiTest::TearDown();
    }

    /** The main component in a window of its own, so the keyboard focus moves. */
    void showOnDesktop()
    {
        main->addToDesktop (0);
        main->setVisible (true);
        settle (30);
    }

    /** A short mono WAV at 48 kHz: a tone, and from a second on a tone of a
        fifth of a second on every beat of 120 BPM, so a long one loads as a
        loop. Its header carries its name: what is heard is shared by files
        of the same bytes, and two files of a test are two sounds. */
    juce::File wav (const juce::String& name, int frames = 480)
    {
        auto file = sounds.getChildFile (name);
        file.deleteFile();
        juce::WavAudioFormat format;
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        juce::StringPairArray header;
        header.set (juce::WavAudioFormat::bwavDescription, name);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), 48000.0, 1, 16, header, 0));
        EXPECT_NE (writer, nullptr);
        if (writer == nullptr)
            return file;
        stream.release();
        juce::AudioBuffer<float> buffer (1, frames);
        for (int i = 0; i < frames; ++i)
            buffer.setSample (0, i, frames >= 48000 && i % 24000 >= 9600 ? 0.0f : 0.5f * (float) std::sin (0.05 * i));
        writer->writeFromAudioSampleBuffer (buffer, 0, frames);
        return file;
    }

    /** A one-shot library row for the path, its instrument read from the name. */
    static library::SampleTags oneShot (const std::string& path)
    {
        auto row = library::tagsFromPath (path);
        row.kind.value = 1;
        row.kind.confidence = 1.0f;
        return row;
    }

    /** Runs the message loop until the player's newest kit load has landed. */
    bool waitForKit (int player, const std::function<bool (const KitSet&)>& done = {})
    {
        return dispatchUntil ([&] {
            const auto& set = main->sounds().kitSetOf (player);
            return set != nullptr && (! done || done (*set));
        });
    }

    /** Lets queued callbacks run for a short while. */
    static void settle (int ms = 100) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    static bool logHas (const juce::String& line) { return readDiagnostics().contains (line); }

    /** The window's seams, this fixture's. */
    MainComponent::Seams seams() { return { &asks, &uiHost, listenModel }; }

    QuietRig rig;
    DialogScript dialogs;
    /** What the window asks through and what the system answers it: a test
        sets an entry at any time (an empty host entry is the system's). */
    ui::Asks asks;
    ui::Host uiHost;
    /** The note model the master listener makes (empty: the real one); read
        by the window at its construction. */
    ui::MasterListen::ModelMaker listenModel;
    std::unique_ptr<MainComponent> main;
    juce::File sounds;
};
} // namespace kobu::test
