#pragma once

#include <array>
#include <atomic>

namespace kobu
{
struct PlayerState;

/** Builds stretchers off the audio thread for the strips' players. Today it
    only keeps its registered players and its rate; stretchers arrive with
    the stretch engines. */
class StretchWorker
{
public:
    static constexpr int kMaxPlayers = 24;

    explicit StretchWorker (int sampleRate) noexcept : rate (sampleRate) {}
    ~StretchWorker() { stop(); }

    /** Message thread, before start. */
    void registerPlayer (PlayerState* ps) noexcept
    {
        if (count < kMaxPlayers && ps != nullptr)
            players[(size_t) count++] = ps;
    }

    /** Device thread at device start. */
    void start (int sampleRate) noexcept { rate.store (sampleRate); running.store (true); }
    void stop() noexcept { running.store (false); }

    int registeredPlayers() const noexcept { return count; }
    int sampleRate() const noexcept { return rate.load(); }
    bool isRunning() const noexcept { return running.load(); }

private:
    std::array<PlayerState*, kMaxPlayers> players {};
    int count = 0;
    std::atomic<int> rate;
    std::atomic<bool> running { false };
};
} // namespace kobu
