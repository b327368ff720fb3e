/*
 * Maps players to MIDI input devices and channels. The link table holds device names, and
 * rebuild() resolves them against the open devices into one packed word per player, which routes()
 * and linkOf() read without touching the names. A change to the links, the default device or the
 * open devices has to end in rebuild(), or those words go stale. save() and load() carry the table
 * through a JSON settings file.
 */
#include "kobu/InputRouting.h"
#include "kobu/NumberConversion.h"
#include "kobu/SettingsFile.h"

#include <algorithm>

namespace kobu
{
namespace
{
bool isPlayer (int player) { return player >= 0 && player < MidiRouting::kPlayers; }
} // namespace

void MidiRouting::resetLinks()
{
    for (auto& l : links)
        l = Link {};
    rebuild();
}

// An empty name is stored as it is and follows the default device, so a later change of default
// moves the link too. Channel 0 takes any channel, and 17 is stored as 16.
void MidiRouting::setLink (int player, const std::string& name, int ch)
{
    if (! isPlayer (player))
        return;
    auto& l = links[(size_t) player];
    l.linked = true;
    l.device = name;
    l.channel = std::clamp (ch, 0, 16);
    rebuild();
}

void MidiRouting::clearLink (int player)
{
    if (! isPlayer (player))
        return;
    links[(size_t) player] = Link {};
    rebuild();
}

void MidiRouting::setDefaultDevice (const std::string& name)
{
    if (name == defaultDevice)
        return;
    defaultDevice = name;
    rebuild();
}

// Only remembers the names for save(). Links resolve against openDevices, so no rebuild is needed.
void MidiRouting::setDevices (const std::vector<std::string>& names)
{
    devices.assign (names.begin(), names.begin() + (std::ptrdiff_t) std::min (names.size(), (size_t) kMaxDevices));
}

void MidiRouting::setOpenDevices (const std::vector<std::string>& names)
{
    // Cut to the limit before the comparison, so a difference beyond the last addressable device
    // does not count as a change.
    const std::vector<std::string> kept (names.begin(),
                                         names.begin() + (std::ptrdiff_t) std::min (names.size(), (size_t) kMaxDevices));
    if (kept == openDevices)
        return;
    openDevices = kept;
    // A default that came from a loaded file is kept even when it is empty. This has to precede
    // rebuild(), which resolves the followers with it.
    if (! loaded && defaultDevice.empty() && ! openDevices.empty())
        defaultDevice = openDevices.front();
    rebuild();
}

bool MidiRouting::isLinked (int player) const { return isPlayer (player) && links[(size_t) player].linked; }

std::string MidiRouting::device (int player) const
{
    return isPlayer (player) ? links[(size_t) player].device : std::string();
}

int MidiRouting::channel (int player) const { return isPlayer (player) ? links[(size_t) player].channel : 0; }

bool MidiRouting::isUnresolved (int player) const
{
    return isLinked (player) && packed[(size_t) player].load() < 0;
}

std::pair<int, int> MidiRouting::linkOf (int player) const
{
    return isPlayer (player) ? unpack (packed[(size_t) player].load()) : std::pair<int, int> { -1, 0 };
}

bool MidiRouting::routes (int player, int deviceIdx, int ch) const noexcept
{
    if (! isPlayer (player) || deviceIdx < 0)
        return false;
    // One load gives device and channel from the same rebuild. The channel sits in the low five
    // bits: 48 is device 1, channel 16, since 48 >> 5 is 1 and 48 & 31 is 16.
    const int32_t word = packed[(size_t) player].load();
    if (word < 0 || (word >> 5) != deviceIdx)
        return false;
    const int linkChannel = word & 31;
    return linkChannel == 0 || linkChannel == ch;
}

int MidiRouting::deviceIndex (const std::string& name) const
{
    if (name.empty())
        return -1;
    const size_t n = std::min (openDevices.size(), (size_t) kMaxDevices);
    // With duplicate names the first open device wins.
    for (size_t i = 0; i < n; ++i)
        if (openDevices[i] == name)
            return (int) i;
    return -1;
}

void MidiRouting::flashLamp (int player) noexcept
{
    if (isPlayer (player))
        lamps[(size_t) player] = 1.0f;
}

float MidiRouting::lamp (int player) const noexcept { return isPlayer (player) ? lamps[(size_t) player].load() : 0.0f; }

// Takes a tenth off per call, so a full lamp needs 66 calls to get to 0.001 or below, where it is
// left alone.
void MidiRouting::decayLamps() noexcept
{
    // A blink the MIDI thread lights between the read and the write stays lit.
    for (auto& l : lamps)
        if (float v = l.load(); v > 0.001f)
            l.compareExchange (v, v * 0.9f);
}

void MidiRouting::rebuild()
{
    for (int p = 0; p < kPlayers; ++p)
    {
        const auto& l = links[(size_t) p];
        int32_t word = -1;
        if (l.linked)
        {
            const int index = deviceIndex (l.device.empty() ? defaultDevice : l.device);
            if (index >= 0)
                word = pack (index, l.channel);
        }
        packed[(size_t) p] = word;
    }
    // An empty default gives index 0, while a default that is named but not open gives -1.
    keyboardDevice = defaultDevice.empty() ? 0 : deviceIndex (defaultDevice);
    // Called last, so a listener already reads the new words.
    if (onChange)
        onChange();
}

// -----------------------------------------------------------------------------

std::string MidiRouting::settingsFile() { return settingsPath ("midi-routing.json"); }

bool MidiRouting::save() const
{
    SettingsJson out;
    out.beginObject();
    out.key ("defaultDevice");
    out.string (defaultDevice);
    out.key ("links");
    out.beginArray();
    for (int p = 0; p < kPlayers; ++p)
    {
        const auto& l = links[(size_t) p];
        if (! l.linked)
            continue;
        out.beginObject();
        out.key ("player");
        out.integer (p);
        out.key ("device");
        out.string (l.device);
        out.key ("channel");
        out.integer (l.channel);
        out.endObject();
    }
    out.endArray();
    out.key ("devices");
    out.beginArray();
    for (const auto& d : devices)
        out.string (d);
    out.endArray();
    out.endObject();
    return writeSettingsText (settingsFile(), out.text());
}

void MidiRouting::load()
{
    const auto root = readSettingsObject (settingsFile(), "midi in");
    // Without a readable file nothing changes and loaded stays as it was, so setOpenDevices() may
    // still choose a default.
    if (! root)
        return;

    loaded = true;
    defaultDevice = root->member ("defaultDevice").stringOr();
    if (const auto& list = root->member ("devices"); list.type == json::Value::Type::Array)
    {
        devices.clear();
        for (const auto& item : list.items())
            if (item.type == json::Value::Type::String && ! item.stringOr().empty())
                devices.push_back (item.stringOr());
    }
    if (const auto& list = root->member ("links"); list.type == json::Value::Type::Array)
    {
        for (const auto& item : list.items())
        {
            // A missing player becomes -1 and is skipped like one out of range.
            const auto player = toInt32 (item.member ("player").numberOr (-1.0));
            if (! player || ! isPlayer (*player))
                continue;
            auto& l = links[(size_t) *player];
            l.linked = true;
            l.device = item.member ("device").stringOr();
            l.channel = settingsInt (item.member ("channel"), 0, 0, 16);
        }
    }
    rebuild();
}
} // namespace kobu
