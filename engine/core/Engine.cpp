#include "kobu/Engine.h"

#include "kobu/Transport.h"

#include <algorithm>
#include <cstring>

namespace kobu
{
Engine::Engine()
{
    for (int i = 0; i < kStrips; ++i)
    {
        strips[(size_t) i] = std::make_unique<PlayerState>();
        strips[(size_t) i]->id = i;
    }
    for (int k = 0; k < kExtraChannels; ++k)
    {
        extras[(size_t) k] = std::make_unique<PlayerState>();
        extras[(size_t) k]->id = kStrips + k;
    }
}

Engine::~Engine() = default;

void Engine::prepare (double sr, int b)
{
    sampleRate = sr;
    blockSize = std::clamp (b, 1, kMaxBlock);
    monitorL.assign ((size_t) blockSize, 0.0f);
    monitorR.assign ((size_t) blockSize, 0.0f);
    masterFx.prepare (sr, blockSize);
    master.masterVolume.snap();
}

void Engine::render (Transport& transport, float* outL, float* outR, int frames, const float* clickL,
                     const float* clickR, const InputFeed*, float* takeL, float* takeR,
                     const InputFeed*) noexcept
{
    const int n = std::min (frames, blockSize);
    if (n <= 0 || outL == nullptr || outR == nullptr)
        return;

    masterFx.follow (master, n, transport.tempo());

    if (clickL != nullptr && clickR != nullptr)
    {
        std::memcpy (monitorL.data(), clickL, sizeof (float) * (size_t) n);
        std::memcpy (monitorR.data(), clickR, sizeof (float) * (size_t) n);
    }
    else
    {
        std::fill_n (monitorL.data(), n, 0.0f);
        std::fill_n (monitorR.data(), n, 0.0f);
    }

    masterFx.outputStage (master, outL, outR, monitorL.data(), monitorR.data(), n, takeL, takeR);
}
} // namespace kobu
