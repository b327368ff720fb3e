// The deck player's block time with real spectral stretchers: while a
// hand-over runs (two voices sounding) and while one voice plays a 1-bar loop.
// Spares are made ahead and handed back round, as the stretcher worker does.
#include "kobu/DeckPlayer.h"
#include "kobu/SampleData.h"
#include "kobu/SampleLoader.h"
#include "kobu/Transport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int kRate = 48000;
constexpr int kBlock = 256;

// Everything runs on the calling thread: the constructor builds the track and the spares, then
// renders until the deck is Synced, so a benchmark starts from a playing deck.
struct Deck
{
    Deck()
    {
        const size_t frames = (size_t) kRate * 120;
        std::vector<float> l (frames), r (frames);
        for (size_t i = 0; i < frames; ++i)
        {
            // The integer division gates the tone: frames 0 to 5999 are multiplied by 0, 6000 to
            // 11999 by 1, and so on, giving bursts on the left against a steady tone on the right.
            l[i] = 0.3f * (float) std::sin (0.031 * (double) i) * (float) ((i / 6000) % 2);
            r[i] = 0.2f * (float) std::sin (0.05 * (double) i);
        }
        auto sample = std::make_shared<const kobu::SampleData> ("t", "/t.wav", std::move (l), std::move (r), 44100.0f);
        transport.prepare (kRate);
        transport.setTempo (124.0);
        transport.takePendingTempo();
        deck.prepare (kRate, kBlock);
        // Set by hand, since no worker thread runs here; block() does the recycling instead.
        ps.stretcherReady = true;
        const auto request = kobu::DeckPlayer::voiceRequest (ps, kRate, kRate, 1.0);
        for (int i = 0; i < 4; ++i)
        {
            auto s = kobu::makeStretcher (kRate, request);
            kobu::primeStretcher (*s, scratchL.data(), scratchR.data(), 4096);
            ps.stretcherRing.push (std::move (s));
        }
        kobu::pushTrackLoad (ps.deck.trackRing, sample, 120.0, 0.0, 0, 0.0);
        block();
        transport.setPlaying (true);
        transport.takePendingTempo();
        kobu::StripCommand c;
        c.kind = kobu::StripCommand::Start;
        c.anchorBeat = 4.0;
        ps.commands.tryPush (c);
        // Four beats at 124 BPM last about 1.94 s, or 363 blocks; the cap of 2000 blocks (about
        // 10.7 s) keeps the constructor from looping forever.
        for (int i = 0; i < 2000 && deck.state != kobu::DeckPlayer::Synced; ++i)
            block();
    }

    void block()
    {
        // Retired stretchers are reset, primed and pushed back before the render, so that work is
        // part of a timed block whenever one has come back.
        for (std::unique_ptr<kobu::IStretcher> back; ps.retiredStretchers.pop (back);)
        {
            back->reset();
            kobu::primeStretcher (*back, scratchL.data(), scratchR.data(), 4096);
            ps.stretcherRing.push (std::move (back));
        }
        deck.render (ps, transport, L.data(), R.data(), kBlock, true);
        transport.advance (kBlock);
    }

    bool handing() const { return deck.voices[0].active && deck.voices[1].active; }

    kobu::PlayerState ps;
    kobu::Transport transport;
    kobu::DeckPlayer deck;
    // The sizes must match the counts passed along: kBlock frames to render, 4096 to
    // primeStretcher.
    std::vector<float> L = std::vector<float> (kBlock), R = std::vector<float> (kBlock);
    std::vector<float> scratchL = std::vector<float> (4096), scratchR = std::vector<float> (4096);
};

// Only the blocks of a running hand-over are timed; a bar jump is asked for
// whenever none runs.
void deckHandOver (benchmark::State& state)
{
    Deck d;
    // The first jump goes to bar 6, the next to bar 2, so consecutive jumps differ in target.
    int bar = 2;
    for (auto _ : state)
    {
        if (! d.handing())
        {
            state.PauseTiming();
            for (int i = 0; i < 4000 && ! d.handing(); ++i)
            {
                // Posts no second jump while one is pending; the blocks rendered meanwhile are
                // untimed.
                if (! d.deck.jump.pending)
                    d.ps.postDeckJumpToBar (bar = bar == 2 ? 6 : 2);
                d.block();
            }
            state.ResumeTiming();
        }
        d.block();
    }
    // Counts from the deck's creation, so setup and untimed blocks are included.
    state.counters["underruns"] = d.deck.underruns;
}

void deckLooping (benchmark::State& state)
{
    Deck d;
    d.ps.postDeckLoop (1.0);
    // About 1.07 s of audio rendered untimed after the loop request.
    for (int i = 0; i < 200; ++i)
        d.block();
    for (auto _ : state)
        d.block();
    state.counters["underruns"] = d.deck.underruns;
}
} // namespace

BENCHMARK (deckHandOver)->Unit (benchmark::kMicrosecond);
BENCHMARK (deckLooping)->Unit (benchmark::kMicrosecond);
