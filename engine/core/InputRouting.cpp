/*
 * Decides which device inputs each channel reads, meters them on the audio thread and hands out
 * the buffers and gains for monitoring. Edits change the links; rebuild() resolves links, default
 * source and device size into one source word per channel, and meterBlock() works from those words
 * and the other atomics in channels. syncDevice() judges live switches by the resolved sources, so
 * it has to run after rebuild(). load() and save() carry the state through a settings file, with
 * the saved live switches held back until the device has both a name and inputs.
 */
#include "kobu/InputRouting.h"
#include "kobu/NumberConversion.h"
#include "kobu/SettingsFile.h"

#include <algorithm>
#include <cmath>

namespace kobu
{
// NaN is refused because std::clamp would let it through, while infinities end at the limits.
// save() writes gainDb and meterBlock() multiplies by gain, so both are set together: 6 dB gives
// 10^0.3, about 1.995.
void InputRouting::setGainDb (int input, float db) noexcept
{
    if (input < 0 || input >= kChannels || std::isnan (db))
        return;
    const float clamped = std::clamp (db, -24.0f, 24.0f);
    channels[(size_t) input].gainDb = clamped;
    channels[(size_t) input].gain = std::pow (10.0f, clamped / 20.0f);
}

// Calls onChange only when the switch really moves. The source is not looked at, so an input that
// reads nothing can be switched live too.
void InputRouting::setLive (int input, bool on)
{
    if (input < 0 || input >= kChannels || channels[(size_t) input].live.load() == on)
        return;
    channels[(size_t) input].live = on;
    if (onChange)
        onChange();
}

void InputRouting::clearHear() noexcept
{
    for (auto& ch : channels)
        ch.hear = false;
}

bool InputRouting::anyMonitored() const noexcept
{
    for (const auto& ch : channels)
        if (ch.hear.load() && ch.source.load() >= 0)
            return true;
    return false;
}

void InputRouting::clearClip (int input) noexcept
{
    if (input < 0 || input >= kChannels)
        return;
    channels[(size_t) input].clipIn = false;
    channels[(size_t) input].clipOut = false;
}

// Clears the feeds, takes one peak for each device channel in use, then meters every input and
// steps its monitor. Returns true when at least one feed was filled. Either feed array may be
// null: its inputs are still metered, but not monitored.
bool InputRouting::meterBlock (const float* const* inputs, int numInputs, int frames, InputFeed* stripFeeds,
                               InputFeed* extraFeeds) noexcept
{
    auto feedOf = [&] (int c) -> InputFeed* {
        if (c < Engine::kStrips)
            return stripFeeds != nullptr ? stripFeeds + c : nullptr;
        return extraFeeds != nullptr ? extraFeeds + (c - Engine::kStrips) : nullptr;
    };
    // Done before any return, so no feed keeps a buffer pointer from an earlier block.
    for (int c = 0; c < kChannels; ++c)
        if (auto* f = feedOf (c))
            *f = InputFeed {};
    // A reset the message thread asked for is done here too: its own store
    // can land between this thread's read of a meter and its write.
    if (const uint32_t asked = meterResets.load(); asked != meterResetsSeen)
    {
        // Several requests between two blocks end in one reset, as only the latest count is
        // remembered.
        meterResetsSeen = asked;
        for (auto& ch : channels)
            ch.meter = 0.0f;
    }

    if (inputs == nullptr || numInputs <= 0 || frames <= 0)
    {
        for (auto& ch : channels)
            ch.meter = ch.meter.load() * 0.92f;
        // With the monitors forgotten, each starts again with a silent block once buffers return.
        monitors.fill (Monitor {});
        return false;
    }

    const int count = std::min (numInputs, kMaxDeviceInputs);
    // One copy of the sources serves the whole block. An edit landing meanwhile cannot point an
    // input at a channel whose peak was not taken.
    int32_t sources[kChannels];
    uint64_t used = 0;
    for (int c = 0; c < kChannels; ++c)
    {
        sources[c] = channels[(size_t) c].source.load();
        if (sources[c] >= 0)
        {
            const int first = sources[c] / 2;
            // Bit d stands for device channel d. Shifting by 64 or more is undefined, hence the
            // bounds. Source word 5 means first 2 as a pair and sets bits 2 and 3.
            used |= first < 64 ? uint64_t { 1 } << first : 0;
            if ((sources[c] & 1) != 0 && first + 1 < 64)
                used |= uint64_t { 1 } << (first + 1);
        }
    }

    // Each device channel a routed input uses is read once; a channel that
    // shares the previous one's buffer takes its peak.
    float peaks[kMaxDeviceInputs] {};
    for (int d = 0; d < count; ++d)
    {
        if ((used & (uint64_t { 1 } << d)) == 0 || inputs[d] == nullptr)
            continue;
        if (d > 0 && inputs[d] == inputs[d - 1])
        {
            peaks[d] = peaks[d - 1];
            continue;
        }
        float p = 0.0f;
        for (int i = 0; i < frames; ++i)
            p = std::max (p, std::abs (inputs[d][i]));
        peaks[d] = p;
        channelReads = channelReads.load() + 1;
    }

    // Checks the first channel of a source only; a pair's second channel is checked where it is
    // read.
    auto within = [&] (int32_t word) { return word >= 0 && word / 2 < count; };

    bool any = false;
    for (int c = 0; c < kChannels; ++c)
    {
        auto& ch = channels[(size_t) c];
        const int32_t word = sources[c];

        float level = 0.0f;
        if (within (word))
        {
            const int first = word / 2;
            level = peaks[first];
            if ((word & 1) != 0 && first + 1 < count && inputs[first + 1] != inputs[first])
                level = std::max (level, peaks[first + 1]);
        }
        const float gain = ch.gain.load();
        // Lamps are only lit here and stay lit until clearClip(). clipIn judges the level before
        // gain and clipOut after it, so 0.5 at 6 dB lights clipOut alone.
        if (level >= kClipLevel)
            ch.clipIn = true;
        if (level * gain >= kClipLevel)
            ch.clipOut = true;
        // A louder block shows at once, a quieter one fades by 8% a block: 0.4 followed by silence
        // reads 0.368.
        ch.meter = std::max (ch.meter.load() * 0.92f, level);

        // Heard while either the mixer's live switch or the settings page's
        // monitoring is on.
        const bool monitored = within (word) && (ch.live.load() || ch.hear.load());
        auto& m = monitors[(size_t) c];
        auto* feed = feedOf (c);
        if (feed == nullptr)
        {
            m = {};
            continue;
        }
        if (! m.active)
        {
            if (! monitored)
                continue;
            m = { word, true, 0, true };
        }
        // The input being played is gone from this block, so there is no buffer left to fade out
        // with and the monitor ends at once.
        if (! within (m.source) || inputs[m.source / 2] == nullptr)
        {
            m = {};
            continue;
        }

        // A feed that starts plays one block at gain 0, and one that stops or
        // changes source plays kSwitchFrames at gain 0 first, so the engine's
        // gain smoothing makes every switch click-free.
        const bool silent = ! monitored || word != m.source || m.fresh;
        m.fresh = false;
        const int first = m.source / 2;
        // Taken from m.source rather than word: after a source change the old input goes on until
        // its silent run is over. A mono source, or a pair without its second buffer, plays the
        // first on both sides.
        const float* left = inputs[first];
        const float* right = (m.source & 1) != 0 && first + 1 < count && inputs[first + 1] != nullptr
                                 ? inputs[first + 1]
                                 : left;
        *feed = { left, right, silent ? 0.0f : gain };
        any = true;

        if (silent)
        {
            m.silentFrames += frames;
            if (m.silentFrames >= kSwitchFrames)
            {
                // With 256 switch frames and 128-frame blocks, the second silent block gets here.
                // A changed source starts with fresh off, because the gain has already been at 0,
                // and sounds in the next block.
                if (! monitored)
                    m = {};
                else if (word != m.source)
                    m = { word, true, 0, false };
            }
        }
        else
        {
            // Monitoring that resumes before the silent run is complete simply sounds again, and a
            // later run counts from zero.
            m.silentFrames = 0;
        }
    }
    return any;
}
} // namespace kobu

namespace kobu
{
// An unchanged count does nothing, not even a rebuild. Otherwise the order matters: activeInputs
// is set before rebuild() because fits() reads it, and syncDevice() comes last because it reads
// the sources rebuild() stores.
void InputRouting::setInputCount (int count)
{
    const int n = std::clamp (count, 0, kMaxDeviceInputs);
    if (n == activeInputs)
        return;
    activeInputs = n;
    for (auto& c : channels)
    {
        c.meter.store (0.0f);
        c.hear.store (false);
    }
    meterResets.store (meterResets.load() + 1);
    if (! loaded && defaultSource.first < 0 && n > 0)
        defaultSource = { 0, n > 1 };
    rebuild();
    syncDevice();
}

// A pair needs both channels: on 4 inputs first 2 fits as a pair (2 + 2), first 3 only as mono.
// The upper bound on first comes before the sum, which therefore cannot overflow.
bool InputRouting::fits (InputSource source) const noexcept
{
    return source.first >= 0 && source.first < kMaxDeviceInputs
           && source.first + (source.stereo ? 2 : 1) <= activeInputs;
}

// Links are left alone when their source does not fit, so the same routing returns with a larger
// device. Whoever changes inUse has to call this for the change to reach the source.
void InputRouting::rebuild()
{
    for (int i = 0; i < kChannels; ++i)
    {
        auto& ch = channels[(size_t) i];
        const auto& link = links[(size_t) i];
        const auto source = link.follows ? defaultSource : link.own;
        const bool reads = i < Engine::kStrips || ch.inUse.load();
        ch.source = reads && fits (source) ? source.word() : -1;
    }
    if (onChange)
        onChange();
}

void InputRouting::setSource (int input, InputSource source)
{
    if (input < 0 || input >= kChannels)
        return;
    auto& link = links[(size_t) input];
    if (source.first < 0)
        source = {};
    // A follower goes on even when its kept own source equals the new one, because setting a
    // source also ends the following.
    if (! link.follows && link.own.first == source.first && link.own.stereo == source.stereo)
        return;
    link = { false, source };
    rebuild();
}

void InputRouting::setFollows (int input)
{
    if (input < 0 || input >= kChannels || links[(size_t) input].follows)
        return;
    // The own source stays in the link and is saved with it, though it has no effect while the
    // input follows.
    links[(size_t) input].follows = true;
    rebuild();
}

std::string InputRouting::settingsFile() { return settingsPath ("inputs.json"); }

bool InputRouting::save() const
{
    SettingsJson out;
    out.beginObject();
    out.key ("defaultFirst");
    out.integer (defaultSource.first);
    out.key ("defaultStereo");
    out.boolean (defaultSource.stereo);
    out.key ("links");
    out.beginArray();
    for (int i = 0; i < kChannels; ++i)
    {
        const auto& link = links[(size_t) i];
        const auto& ch = channels[(size_t) i];
        out.beginObject();
        out.key ("player");
        out.integer (i);
        out.key ("follows");
        out.boolean (link.follows);
        out.key ("first");
        out.integer (link.own.first);
        out.key ("stereo");
        out.boolean (link.own.stereo);
        out.key ("gainDb");
        out.number (ch.gainDb.load());
        out.key ("live");
        // Switches still waiting for their device are written as they were read.
        out.boolean (syncPending ? savedLive[(size_t) i] : ch.live.load());
        out.key ("channel");
        out.boolean (ch.inUse.load());
        out.endObject();
    }
    out.endArray();
    // The live switches belong to the device named beside them.
    out.key ("deviceName");
    out.string (syncPending ? savedDeviceName : deviceName);
    out.key ("deviceInputs");
    out.integer (syncPending ? savedInputCount : activeInputs);
    out.endObject();
    return writeSettingsText (settingsFile(), out.text());
}

// An unreadable file changes nothing and leaves loaded false, so the first device may still supply
// the default. A channel listed twice takes its last entry.
void InputRouting::load()
{
    const auto root = readSettingsObject (settingsFile(), "inputs");
    if (! root)
        return;
    auto flag = [] (const json::Value& v, bool fallback) { return v.boolOr (fallback); };
    auto sourceOf = [&] (const json::Value& first, const json::Value& stereo) {
        // Numbers are held between -1 and the last possible input. Any none is stored without the
        // stereo flag, so it equals InputSource {}.
        const int f = settingsInt (first, -1, -1, kMaxDeviceInputs - 1);
        return f < 0 ? InputSource {} : InputSource { f, flag (stereo, false) };
    };

    loaded = true;
    defaultSource = sourceOf (root->member ("defaultFirst"), root->member ("defaultStereo"));
    if (const auto& list = root->member ("links"); list.type == json::Value::Type::Array)
    {
        for (const auto& item : list.items())
        {
            const auto player = toInt32 (item.member ("player").numberOr (-1.0));
            if (! player || *player < 0 || *player >= kChannels)
                continue;
            const auto i = (size_t) *player;
            links[i] = { flag (item.member ("follows"), true), sourceOf (item.member ("first"), item.member ("stereo")) };
            setGainDb ((int) i, settingsFloat (item.member ("gainDb"), 0.0f, -24.0f, 24.0f));
            savedLive[i] = flag (item.member ("live"), false);
            channels[i].inUse = flag (item.member ("channel"), false);
        }
    }
    // The live switches wait, off, for the device they were saved for.
    for (auto& c : channels)
        c.live.store (false);
    savedDeviceName = root->member ("deviceName").stringOr();
    // A missing count becomes -1, which no device with inputs can match, so the switches then stay
    // off.
    savedInputCount = settingsInt (root->member ("deviceInputs"), -1, -1, kMaxDeviceInputs);
    syncPending = true;
    rebuild();
    syncDevice();
}

// Returns early until name and inputs are both known, leaving the waiting switches and the last
// device untouched. A device that drops to 0 inputs and comes back the same therefore keeps its
// live switches.
void InputRouting::syncDevice()
{
    if (deviceName.empty() || activeInputs < 1)
        return;
    bool changed = false;
    if (syncPending)
    {
        // The saved switches get one chance: a first device that does not match uses it up, and
        // later saves write the current switches.
        syncPending = false;
        const bool same = deviceName == savedDeviceName && activeInputs == savedInputCount;
        // A live switch comes back only on an input that still takes a stereo
        // pair: one routed mono since would play a single side.
        for (size_t i = 0; i < channels.size(); ++i)
            if (const auto source = channels[i].source.load(); same && savedLive[i] && source >= 0 && (source & 1) != 0)
            {
                channels[i].live.store (true);
                changed = true;
            }
    }
    else if (! lastDeviceName.empty() && (deviceName != lastDeviceName || activeInputs != lastInputCount))
    {
        // The switches were set for the device before this one.
        for (auto& c : channels)
        {
            // Read before the store below, which would hide whether anything was on.
            changed = changed || c.live.load();
            c.live.store (false);
        }
    }
    lastDeviceName = deviceName;
    lastInputCount = activeInputs;
    if (changed && onChange)
        onChange();
}
} // namespace kobu
