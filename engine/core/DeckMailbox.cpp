/*
 * Carries deck status one way and deck commands the other. publish and read form a sequence lock
 * on statusSeq: an odd count means a write is under way, and the same even count before and after
 * copying means the words belong to one record. Each posting function fills a fresh DeckCommand
 * and hands back the result of deck.post, so a caller must check for false to notice a refused
 * command.
 */
#include "kobu/DeckMailbox.h"

#include "kobu/PlayerState.h"

namespace kobu
{
void DeckMailbox::publish (const DeckStatus& s) noexcept
{
    // Zeroed so that words beyond the end of DeckStatus hold a set value. The memcpy needs
    // DeckStatus to stay trivially copyable and to fit in kWords words.
    uint64_t words[StatusCells::kWords] {};
    std::memcpy (words, &s, sizeof (DeckStatus));
    // There must be one writer at a time: two would load the same count and mix their records
    // under it.
    const int32_t seq = statusSeq.load (std::memory_order_relaxed);
    statusSeq.store (seq + 1, std::memory_order_relaxed);
    // Keeps the odd count ahead of the words, so a reader that picks up a new word sees a changed
    // count on its second look.
    std::atomic_thread_fence (std::memory_order_release);
    for (int i = 0; i < StatusCells::kWords; ++i)
        status.words[i].store (words[i], std::memory_order_relaxed);
    statusSeq.store (seq + 2, std::memory_order_release);
}

DeckStatus DeckMailbox::read() const noexcept
{
    // The tries are limited so that a stalled writer cannot hold the reader; when they run out, a
    // default record is returned.
    for (int attempt = 0; attempt < kReadTries; ++attempt)
    {
        const int32_t before = statusSeq.load (std::memory_order_acquire);
        if ((before & 1) != 0)
            continue;
        uint64_t words[StatusCells::kWords];
        for (int i = 0; i < StatusCells::kWords; ++i)
            words[i] = status.words[i].load (std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_acquire);
        if (statusSeq.load (std::memory_order_relaxed) != before)
            continue;
        if (before == 0)
            break; // nothing published yet: the cells hold no record
        DeckStatus s;
        std::memcpy (&s, words, sizeof (DeckStatus));
        // Each publish adds 2 to the count, so the first record is version 1 and 0 is left to mean
        // "no record".
        s.version = before / 2;
        return s;
    }
    return {};
}

// The posting functions of the strip's live state, one per deck command kind.
namespace
{
DeckCommand deckCommand (uint8_t kind) noexcept
{
    // Fields that a kind does not use keep their defaults.
    DeckCommand c;
    c.kind = kind;
    return c;
}
} // namespace

bool PlayerState::postDeckCommand (int32_t grid) noexcept
{
    auto c = deckCommand (DeckCommand::SetLaunch);
    c.grid = grid;
    return deck.post (c);
}

bool PlayerState::postDeckSetGrid (double bpm, double firstBeatSec) noexcept
{
    auto c = deckCommand (DeckCommand::SetGrid);
    c.bpm = bpm;
    c.firstBeatSec = firstBeatSec;
    return deck.post (c);
}

bool PlayerState::postDeckJumpToBar (int32_t bar) noexcept
{
    auto c = deckCommand (DeckCommand::JumpToBar);
    c.bar = bar;
    return deck.post (c);
}

bool PlayerState::postDeckSeek (double seconds) noexcept
{
    // The value field changes unit with the kind: seconds here, bars for LoopSet, a beat for
    // RestoreCue.
    auto c = deckCommand (DeckCommand::SetCueTime);
    c.value = seconds;
    return deck.post (c);
}

bool PlayerState::postDeckEject() noexcept { return deck.post (deckCommand (DeckCommand::Eject)); }

bool PlayerState::postDeckJumpBars (int32_t bars) noexcept
{
    auto c = deckCommand (DeckCommand::JumpBars);
    c.bar = bars;
    return deck.post (c);
}

bool PlayerState::postDeckLoop (double bars) noexcept
{
    auto c = deckCommand (DeckCommand::LoopSet);
    c.value = bars;
    return deck.post (c);
}

bool PlayerState::postDeckLoopHalve() noexcept { return deck.post (deckCommand (DeckCommand::LoopHalve)); }
bool PlayerState::postDeckLoopDouble() noexcept { return deck.post (deckCommand (DeckCommand::LoopDouble)); }
bool PlayerState::postDeckLoopExit() noexcept { return deck.post (deckCommand (DeckCommand::LoopExit)); }
bool PlayerState::postDeckCueDown() noexcept { return deck.post (deckCommand (DeckCommand::CueDown)); }
bool PlayerState::postDeckCueUp() noexcept { return deck.post (deckCommand (DeckCommand::CueUp)); }

bool PlayerState::postDeckRestoreCue (double beat, double loopBars) noexcept
{
    auto c = deckCommand (DeckCommand::RestoreCue);
    c.value = beat;
    c.loopBars = loopBars;
    return deck.post (c);
}

bool PlayerState::postDeckPadPress (int32_t bar) noexcept
{
    auto c = deckCommand (DeckCommand::LaunchBar);
    c.bar = bar;
    return deck.post (c);
}

DeckStatus PlayerState::readDeckStatus() const noexcept { return deck.read(); }
} // namespace kobu
