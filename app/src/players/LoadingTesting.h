#pragma once

// For tests only: a sine WAV written to disk, what the audio thread would
// take from a player's sample ring, a players' port that shows nothing, and
// the players' controller with the library and records beneath it, built
// without a window.

#include "common/StatusLineTesting.h"
#include "players/PlayersController.h"

#include "kobu/Engine.h"
#include "kobu/SampleData.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace kobu::test
{
/** A stereo sine WAV of this length at the file (its folder made). */
inline juce::String writeSineWav (const juce::File& file, double seconds, double rate = 48000.0)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    auto stream = file.createOutputStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 16, {}, 0));
    stream.release();
    const int frames = (int) std::lround (seconds * rate);
    juce::AudioBuffer<float> buffer (2, frames);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (c, i, 0.5f * std::sin ((float) i * 0.05f));
    writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    return file.getFullPathName();
}

/** A players' port that shows nothing, over a band in C major: a player's
    shelf is its family and its tags are noTags. A test sets the entries it
    records over it. */
inline ui::PlayersController::Port quietPlayersPort (const ui::Players& players, const library::SampleTags& noTags)
{
    ui::PlayersController::Port port;
    port.showSample = [] (int, std::shared_ptr<const SampleData>, const juce::String&, bool) {};
    port.showPart = [] (int) {};
    port.showSlices = [] (int, std::vector<float>, bool) {};
    port.refreshRow = [] (int) {};
    port.key = [] { return 0; };
    port.scaleName = [] { return std::string ("major"); };
    port.writtenRoot = [] { return 0; };
    port.shelfOf = [&players] (int player) { return players[(size_t) player].stripFamily; };
    port.tagsOf = [&noTags] (int) -> const library::SampleTags& { return noTags; };
    port.playsAsTrack = [] (int) { return false; };
    port.releaseKitDucker = [] (int) {};
    port.retryPendingKitSets = [] {};
    port.tagsChanged = [] {};
    port.openSampleMeta = [] (int, const library::SampleTags&, std::function<void (const library::SampleTags&)>,
                              const std::string&) {};
    port.bpmDefault = [] (int, float) {};
    port.clickOn = [] {};
    port.showTakeNotes = [] (int, const std::vector<Note>&) {};
    return port;
}

/** What a controller over the players stands on in a test: a tag library
    in the "data" folder of the test's folder, the band's records and caches,
    a status line that records, and the players' controller over the quiet
    port, to which `record` may first give the entries the test records. The
    test keeps the rig and the players' records; declared before what is
    built over it, it goes after it.

        kobu::AudioHost host;
        kobu::ui::Players players;
        kobu::test::PlayersGround ground { host, players, folder };
        ground.control.loadStrip (0, path, false); */
struct PlayersGround
{
    PlayersGround (Rig& rig, ui::Players& players, const juce::File& folder,
                   const std::function<void (ui::PlayersController::Port&)>& record = {})
        : library (dataFolderIn (folder), folder.getFullPathName().toStdString()),
          control (rig, players, library, focus, status, maps, ui::PlayersController::FxContext { build, sheet, grid, shapes },
                   portOver (players, record))
    {
    }

    library::SampleTags noTags;
    ui::TagLibrary library;
    ui::Focus focus;
    RecordedStatus status;
    SideFileCache<harmony::SampleMap> maps;
    SideFileCache<groove::Groove> grooves;
    SideFileCache<fx::FxShape> shapes;
    ui::BuildState build;
    ui::AiProducer::Sheet sheet;
    SceneGrid grid;
    ui::PlayersController control;

private:
    static std::string dataFolderIn (const juce::File& folder)
    {
        const auto data = folder.getChildFile ("data");
        data.createDirectory();
        return data.getFullPathName().toStdString();
    }

    ui::PlayersController::Port portOver (const ui::Players& players,
                                          const std::function<void (ui::PlayersController::Port&)>& record) const
    {
        auto port = quietPlayersPort (players, noTags);
        if (record)
            record (port);
        return port;
    }
};

/** What the audio thread would take from a player's sample ring. */
inline std::vector<std::shared_ptr<const SampleData>> drainSamples (Engine& engine, int player)
{
    std::vector<std::shared_ptr<const SampleData>> out;
    for (std::shared_ptr<const SampleData> s; engine.strip (player).sampleRing.pop (s);)
        out.push_back (std::move (s));
    return out;
}
} // namespace kobu::test
