#include "kobu/InputRouting.h"
#include "kobu/NumberConversion.h"
#include "kobu/SettingsFile.h"

#include <algorithm>
#include <cmath>

namespace kobu
{
void InputRouting::setGainDb (int input, float db) noexcept
{
    if (input < 0 || input >= kChannels || std::isnan (db))
        return;
    const float clamped = std::clamp (db, -24.0f, 24.0f);
    channels[(size_t) input].gainDb = clamped;
    channels[(size_t) input].gain = std::pow (10.0f, clamped / 20.0f);
}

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

bool InputRouting::meterBlock (const float* const* inputs, int numInputs, int frames, InputFeed* stripFeeds,
                               InputFeed* extraFeeds) noexcept
{
    auto feedOf = [&] (int c) -> InputFeed* {
        if (c < Engine::kStrips)
            return stripFeeds != nullptr ? stripFeeds + c : nullptr;
        return extraFeeds != nullptr ? extraFeeds + (c - Engine::kStrips) : nullptr;
    };
    for (int c = 0; c < kChannels; ++c)
        if (auto* f = feedOf (c))
            *f = InputFeed {};

    if (inputs == nullptr || numInputs <= 0 || frames <= 0)
    {
        for (auto& ch : channels)
            ch.meter = ch.meter.load() * 0.92f;
        return false;
    }

    const int count = std::min (numInputs, kMaxDeviceInputs);
    float peaks[kMaxDeviceInputs] {};
    bool measured[kMaxDeviceInputs] {};
    auto peakOf = [&] (int input) -> float {
        if (input < 0 || input >= count || inputs[input] == nullptr)
            return 0.0f;
        if (! measured[input])
        {
            float p = 0.0f;
            for (int i = 0; i < frames; ++i)
                p = std::max (p, std::abs (inputs[input][i]));
            peaks[input] = p;
            measured[input] = true;
        }
        return peaks[input];
    };

    bool any = false;
    for (int c = 0; c < kChannels; ++c)
    {
        auto& ch = channels[(size_t) c];
        // Heard while either the mixer's live switch or the settings page's
        // monitoring is on.
        const int32_t wanted = ch.live || ch.hear ? ch.source.load() : -1;
        const int32_t word = ch.source.load();

        float peak = 0.0f;
        if (word >= 0)
        {
            const int first = word / 2;
            peak = peakOf (first);
            if ((word & 1) != 0)
                peak = std::max (peak, peakOf (first + 1));
        }
        ch.meter = std::max (ch.meter.load() * 0.92f, peak);
        ch.clipIn = peak >= kClipLevel;
        ch.clipOut = peak * ch.gain.load() >= kClipLevel;

        // A changed or dropped source first plays on at gain 0 for a while,
        // so the switch never clicks.
        auto& active = activeSource[(size_t) c];
        auto& remaining = switchRemaining[(size_t) c];
        if (wanted != active && remaining <= 0 && active >= 0)
            remaining = kSwitchFrames;
        float gain = ch.gain;
        int32_t use = active;
        if (remaining > 0)
        {
            gain = 0.0f;
            remaining -= frames;
            if (remaining <= 0)
            {
                active = wanted; // heard from the next block on
                remaining = 0;
            }
        }
        else
        {
            active = use = wanted;
        }

        if (use < 0)
            continue;
        const int first = use / 2;
        if (first >= count || inputs[first] == nullptr)
            continue;
        const float* left = inputs[first];
        const float* right = ((use & 1) != 0 && first + 1 < count && inputs[first + 1] != nullptr)
                                 ? inputs[first + 1]
                                 : left;
        if (auto* f = feedOf (c))
        {
            *f = { left, right, gain };
            any = true;
        }
    }
    return any;
}
} // namespace kobu

namespace kobu
{
void InputRouting::setInputCount (int count)
{
    const int n = std::clamp (count, 0, kMaxDeviceInputs);
    if (n == activeInputs)
        return;
    activeInputs = n;
    for (auto& c : channels)
        c.meter.store (0.0f);
    if (! loaded && defaultSource.first < 0 && n > 0)
        defaultSource = { 0, n > 1 };
    rebuild();
}

bool InputRouting::fits (InputSource source) const noexcept
{
    return source.first >= 0 && source.first < kMaxDeviceInputs
           && source.first + (source.stereo ? 2 : 1) <= activeInputs;
}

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
    if (! link.follows && link.own.first == source.first && link.own.stereo == source.stereo)
        return;
    link = { false, source };
    rebuild();
}

void InputRouting::setFollows (int input)
{
    if (input < 0 || input >= kChannels || links[(size_t) input].follows)
        return;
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
        out.boolean (ch.live.load());
        out.key ("channel");
        out.boolean (ch.inUse.load());
        out.endObject();
    }
    out.endArray();
    out.key ("deviceName");
    out.string (deviceName);
    out.key ("deviceInputs");
    out.integer (activeInputs);
    out.endObject();
    return writeSettingsText (settingsFile(), out.text());
}

void InputRouting::load()
{
    const auto root = readSettingsObject (settingsFile(), "inputs");
    if (! root)
        return;
    auto flag = [] (const json::Value& v, bool fallback) { return v.boolOr (fallback); };
    auto sourceOf = [&] (const json::Value& first, const json::Value& stereo) {
        const int f = settingsInt (first, -1, -1, kMaxDeviceInputs - 1);
        return f < 0 ? InputSource {} : InputSource { f, flag (stereo, false) };
    };

    loaded = true;
    defaultSource = sourceOf (root->member ("defaultFirst"), root->member ("defaultStereo"));
    if (const auto& list = root->member ("links"); list.type == json::Value::Type::Array)
    {
        for (const auto& item : list.items)
        {
            const auto player = toInt32 (item.member ("player").numberOr (-1.0));
            if (! player || *player < 0 || *player >= kChannels)
                continue;
            const auto i = (size_t) *player;
            links[i] = { flag (item.member ("follows"), true), sourceOf (item.member ("first"), item.member ("stereo")) };
            setGainDb ((int) i, settingsFloat (item.member ("gainDb"), 0.0f, -24.0f, 24.0f));
            channels[i].live = flag (item.member ("live"), false);
            channels[i].inUse = flag (item.member ("channel"), false);
        }
    }
    savedDeviceName = root->member ("deviceName").stringOr();
    savedInputCount = settingsInt (root->member ("deviceInputs"), -1, -1, kMaxDeviceInputs);
    rebuild();
}

void InputRouting::syncDevice()
{
    if (deviceName != savedDeviceName || activeInputs != savedInputCount)
        for (auto& c : channels)
            c.live.store (false);
    if (onChange)
        onChange();
}
} // namespace kobu
