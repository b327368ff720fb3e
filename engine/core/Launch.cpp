/*
 * Brings queued session snapshots into the running engine on a bar line, and starts and stops the
 * strips along with the transport. A snapshot goes from pushOption through a ring to
 * adoptQueuedOption, which hands its lanes over, some of them ahead of the bar; landOption applies
 * the rest on the line, and popRetiredOption gives the used object back. Both adoption and
 * followTransport work through clipState (0 stopped, 1 armed, 2 running) and pendingStart (-1 no
 * start set, -2 the next bar line, otherwise a sample position). Adoption only arms a strip;
 * followTransport turns that into a start.
 */
#include "kobu/Engine.h"
#include "kobu/LaunchOption.h"
#include "kobu/Transport.h"

#include <algorithm>

namespace kobu
{
OptionPtr makeOption() { return std::make_unique<SessionData::Option>(); }

// Takes ownership even when it returns false, so the caller's pointer is empty afterwards and a
// retry needs a new snapshot.
bool Engine::pushOption (OptionPtr&& option) noexcept
{
    OptionPtr o = std::move (option);
    if (o == nullptr)
        return false;
    if (! optionRing.push (std::move (o)))
        return false; // o is destroyed here, on the caller's thread
    optionQueued = true;
    return true;
}

// The caller becomes the owner, so a used snapshot is destroyed where this is called and not
// inside adoptQueuedOption.
OptionPtr Engine::popRetiredOption() noexcept
{
    OptionPtr o;
    retiredOptions.pop (o);
    return o;
}

// How many samples before its audible start a strip must be told to begin. Synth and kit strips
// need none.
int Engine::startLatency (int i) const noexcept
{
    if (i < 0 || i >= kStrips)
        return 0;
    const auto& ps = *strips[(size_t) i];
    if (ps.mode == ModeSynth || ps.mode == ModeKit)
        return 0;
    const auto& sa = *stripAudio[(size_t) i];
    if (sa.deck.isDeckStrip (ps))
        return sa.deck.lead; // a deck plans its launches that far ahead
    return std::max (0, sa.sampler.latency());
}

// The offset counts samples from the start of the current block; callers keep it within 0 to n -
// 1.
void Engine::postCommand (PlayerState& ps, uint8_t kind, int offset, double anchorBeat) noexcept
{
    StripCommand c;
    c.kind = kind;
    c.offset = offset;
    c.velocity = 1.0f;
    c.anchorBeat = anchorBeat;
    ps.commands.tryPush (c);
}

void Engine::stopStrip (int i, int offset) noexcept
{
    auto& ps = *strips[(size_t) i];
    ps.clipState = 0;
    // Without this, followTransport would still carry out a start that was waiting.
    pendingStart[i] = -1;
    stripAudio[(size_t) i]->scheduler.reset();
    postCommand (ps, StripCommand::Release, offset, 0.0);
}

void Engine::resumeAfterRestart (bool transportPlaying, bool rateChanged) noexcept
{
    if (! transportPlaying)
        return; // the strips armed for the play button wait for it as before
    for (int i = 0; i < kStrips; ++i)
    {
        auto& ps = *strips[(size_t) i];
        auto& sa = *stripAudio[(size_t) i];
        const uint8_t state = ps.clipState.load();
        if (state == 1)
        {
            // Its start is forgotten: shown stopped, one press starts it.
            ps.clipState = 0;
            ps.launchAt.store (-1);
            pendingFromTop[i] = false;
            sa.scheduler.reset();
            continue;
        }
        if (state != 2 || ps.mode != ModeLoop || ps.loopFollowsRoll.load())
            continue; // parts (a loop following its roll too) go on with their next notes
        if (sa.deck.isDeckStrip (ps))
        {
            // A deck runs on through a restart, but not through a change of rate: then it is
            // stopped and shown as stopped.
            if (rateChanged)
            {
                sa.deck.stopForModeChange();
                ps.clipState = 0;
            }
            continue;
        }
        // The prepared voice is silent: it starts again where the loop is now.
        postCommand (ps, StripCommand::Start, 0, ps.clipStartBeat.load());
    }
}

void Engine::adoptQueuedOption (Transport& transport, int64_t blockStart, int n) noexcept
{
    if (currentOption != nullptr && currentOption->done)
    {
        // With no room to retire the finished snapshot, nothing new is adopted until
        // popRetiredOption has made some.
        if (retiredOptions.full())
            return;
        retiredOptions.push (std::move (currentOption));
    }

    // Of several queued snapshots only the newest lands; one whose lanes
    // have begun is never displaced before it is done.
    while (! optionRing.empty() && (currentOption == nullptr || retiredOptions.size() < 3)
           && (currentOption == nullptr || ! currentOption->begun || currentOption->done))
    {
        OptionPtr taken;
        optionRing.pop (taken);
        if (currentOption != nullptr)
            retiredOptions.push (std::move (currentOption));
        currentOption = std::move (taken);
    }
    if (currentOption == nullptr)
        return;

    auto& o = *currentOption;
    const bool playing = transport.isPlaying();
    int64_t g = blockStart;
    // A negative launchBar means the next bar line, worked out afresh in each block. A bar already
    // past is brought up to blockStart, so the snapshot lands now.
    if (playing)
        g = o.launchBar < 0 ? nextBarStart (transport, blockStart)
                            : std::max (blockStart, transport.sampleAtBar (o.launchBar));

    constexpr int kLookAhead = 1536;
    if (playing && ! o.barChecked)
    {
        // Checked once per snapshot, otherwise it could be put off again and again.
        o.barChecked = true;
        for (int i = 0; i < kStrips; ++i)
        {
            const auto& lane = o.lanes[(size_t) i];
            // With blockStart 10000, a latency of 1000 and g at 12000, preparation should have
            // begun at 9464, which is gone, so the launch moves on one bar.
            if (lane.used && ! lane.started && lane.restart && lane.play
                && g - startLatency (i) - kLookAhead < blockStart)
            {
                // Too late for this bar line: land on the next one, once.
                o.launchBar = transport.barAt (g) + 1;
                g = transport.sampleAtBar (o.launchBar);
                break;
            }
        }
    }

    for (int i = 0; i < kStrips; ++i)
    {
        auto& lane = o.lanes[(size_t) i];
        if (lane.started)
            continue;
        if (! lane.used)
        {
            lane.started = true;
            continue;
        }
        auto& ps = *strips[(size_t) i];
        auto& sa = *stripAudio[(size_t) i];
        if (playing)
        {
            // Lanes that will start, or that bring a part, are handed over ahead of the bar line;
            // others wait for the block that contains it.
            const bool leads = lane.play && (lane.restart || lane.hasPart || ps.clipState == 0);
            const int64_t lead = leads ? kLookAhead + startLatency (i) : 0;
            // With g at 10000, no latency and blocks of 512, the lane is due at 8464: the block at
            // 7680 ends too early, and the one at 8192 takes it.
            if (blockStart + n <= g - lead)
                continue;
        }
        lane.started = true;
        // From here on a newer snapshot can't displace this one, since some of its lanes have
        // already taken effect.
        o.begun = true;
        // Read before clipState changes below, so it tells whether there is an old sound to
        // release.
        const bool wasActive = ps.clipState != 0;

        auto handOver = [&] {
            if (lane.hasPart)
                sa.scheduler.takePart (ps, lane.part);
            if (lane.hasFollowPart)
                sa.scheduler.queueFollow (ps, lane.followPart, lane.followId, transport.barAt (g));
            if (lane.hasFill)
                sa.scheduler.setFill (ps, lane.fill);
        };

        // A lane without restart keeps running and only takes its new parts; if its strip was
        // stopped and should play, it is armed here. Its settings follow in landOption.
        if (! lane.restart)
        {
            handOver();
            if (lane.play && ps.clipState == 0)
            {
                ps.clipState = 1;
                pendingStart[i] = playing ? -2 : -1;
            }
            continue;
        }

        if (wasActive)
        {
            // A lane that only stops is released on the bar line: with g at 1000 and a block
            // starting at 768 the offset is 232. One that plays again is released at once, to
            // leave time for preparing its new start.
            const int offset = (! lane.play && playing) ? (int) std::clamp<int64_t> (g - blockStart, 0, n - 1) : 0;
            postCommand (ps, StripCommand::Release, offset, 0.0);
            sa.scheduler.reset();
        }
        if (lane.sample != nullptr)
            sa.sampler.queueSample (ps, lane.sample);
        if (lane.kit != nullptr)
            sa.kit.queueKit (ps, lane.kit);
        handOver();
        if ((size_t) i < o.session.players.size())
        {
            const auto& player = o.session.players[(size_t) i];
            // Mix and pan aren't touched here; they wait for landOption on the bar line.
            ps.applyPlayer (player, false, false);
            if (lane.applySettings)
                ps.fx.loadSlots (player.fx);
        }
        if (! lane.play)
        {
            ps.clipState = 0;
            pendingStart[i] = -1;
            pendingFromTop[i] = false;
        }
        else
        {
            ps.clipState = 1;
            // While the transport stands still the strip is just armed, and followTransport sets
            // -2 when playback begins.
            pendingStart[i] = playing ? -2 : -1;
            pendingFromTop[i] = lane.fromStart;
        }
    }

    // The line isn't in this block yet. Lanes handed over early keep their started mark, so the
    // next call doesn't repeat them.
    if (playing && blockStart + n <= g)
        return;
    const int offset = playing ? (int) std::clamp<int64_t> (g - blockStart, 0, n - 1) : 0;
    landOption (o, transport, offset, playing);
    // If there is no room, the snapshot stays current with done set, and the next call retires it
    // at its top.
    if (! retiredOptions.full())
        retiredOptions.push (std::move (currentOption));
}

void Engine::landOption (SessionData::Option& o, Transport&, int offset, bool playing) noexcept
{
    if (o.keepSettings == 0)
        applyMasterSettings (o.session, master, false);

    for (int i = 0; i < kStrips; ++i)
    {
        const auto& lane = o.lanes[(size_t) i];
        auto& ps = *strips[(size_t) i];
        if (lane.used && (size_t) i < o.session.players.size())
        {
            const auto& player = o.session.players[(size_t) i];
            // These lanes sounded on up to the line, so their settings change only now.
            if (! lane.restart)
            {
                ps.applyPlayer (player, false, o.keepSettings == 0 || lane.applySettings);
                if (lane.applySettings)
                {
                    ps.applyMixAndPan (player, false);
                    ps.fx.loadSlots (player.fx);
                }
            }
            else if (lane.applySettings || o.keepSettings == 0)
            {
                const bool snap = playing && lane.play;
                if (lane.applySettings)
                    ps.applyMixAndPan (player, snap);
                else
                    ps.applyMix (player, snap);
            }
        }
        // This stands outside the lane.used check, so a strip with an unused lane stops too unless
        // play is set. A restarted lane that doesn't play already has state 0 and gets no second
        // release.
        if (! lane.play && ps.clipState != 0)
            stopStrip (i, offset);
    }

    // A tempo of 0 or less leaves the current one in place.
    if (o.tempo > 0.0)
        optionTempo.store (o.tempo);
    o.done = true;
    optionQueued = false;
    adoptedTicket = o.ticket;
    optionsAdopted.fetch_add (1);
}

void Engine::followTransport (Transport& transport, int64_t blockStart, int n) noexcept
{
    const bool playing = transport.isPlaying();
    if (playing != wasPlaying)
    {
        for (int i = 0; i < kStrips; ++i)
        {
            auto& ps = *strips[(size_t) i];
            if (! playing)
            {
                // Stopping the transport puts running strips back to armed, so the next play
                // starts them again.
                if (ps.clipState == 1 || ps.clipState == 2)
                {
                    ps.clipState = 1;
                    postCommand (ps, StripCommand::Release, 0, 0.0);
                }
                stripAudio[(size_t) i]->scheduler.reset();
                pendingStart[i] = -1;
                ps.launchAt.store (-1);
            }
            else if (ps.clipState == 1)
            {
                pendingStart[i] = -2;
            }
        }
        wasPlaying = playing;
    }

    for (int i = 0; i < kStrips; ++i)
    {
        auto& ps = *strips[(size_t) i];
        // The exchange takes a request exactly once, even if another thread stores a new one
        // meanwhile.
        const int64_t at = ps.launchAt.exchange (-1);
        if (at != -1)
        {
            ps.clipState = 1;
            if (! playing)
            {
                pendingStart[i] = -1;
                pendingStartBeat[i] = 0.0;
            }
            else
            {
                // The strip starts in this block, while its position counts from the beat at the
                // requested sample. The floor of 0 keeps the value apart from the markers -1 and
                // -2.
                pendingStart[i] = std::max<int64_t> (blockStart, 0);
                pendingStartBeat[i] = transport.beatAt (at);
            }
        }

        // Handled after launchAt, so when both arrive in one block this request wins.
        const uint8_t request = ps.launchRequest.exchange (0);
        if (request == 1)
        {
            pendingFromTop[i] = false;
            ps.clipState = 1;
            pendingStart[i] = playing ? -2 : -1;
        }
        else if (request == 2)
        {
            pendingFromTop[i] = false;
            stopStrip (i, 0);
        }

        int64_t s;
        double b;
        // The marker stays until the strip starts, so the bar line is looked up again in each
        // block and follows the transport.
        if (pendingStart[i] == -2)
        {
            s = nextBarStart (transport, blockStart);
            b = pendingFromTop[i] ? 0.0 : transport.beatAt (s);
        }
        else
        {
            s = pendingStart[i];
            b = pendingStartBeat[i];
        }
        if (s == -1 || ! playing)
            continue;
        auto& sa = *stripAudio[(size_t) i];
        if (ps.mode != ModeSynth && ps.mode != ModeKit && ! sa.deck.isDeckStrip (ps))
            sa.sampler.updateStretcher (ps, transport); // the latency read next is the one the start uses
        // With s at 48000, a latency of 2000 and blocks of 512, early is 46000: the block at 45056
        // waits, and the one at 45568 posts the start at offset 432. If early has already passed,
        // the clamp gives offset 0.
        const int64_t early = s - startLatency (i);
        if (early >= blockStart + n)
            continue;
        // Only loops get a Start command; in the other modes the state and start beat set below
        // are all that changes.
        if (ps.mode == ModeLoop)
            postCommand (ps, StripCommand::Start, (int) std::clamp<int64_t> (early - blockStart, 0, n - 1),
                         b + std::max (0.0, ps.launchLeadBeats.load()));
        // resumeAfterRestart uses this beat to put a running loop back in its place.
        ps.clipStartBeat = b;
        ps.clipState = 2;
        pendingStart[i] = -1;
        pendingFromTop[i] = false;
    }
}
} // namespace kobu
