#pragma once

#include "kobu/Engine.h"
#include "kobu/Relaxed.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kobu
{
/** The device input(s) of one routed channel: the first device channel
    (-1 none) and whether the next one joins it as a stereo pair. */
struct InputSource
{
    int32_t first = -1;
    bool stereo = false;

    /** The packed source word: -1, or first x 2 + 1 for a pair. */
    static InputSource fromWord (int32_t word) noexcept
    {
        return word < 0 ? InputSource {} : InputSource { word / 2, (word & 1) != 0 };
    }
    int32_t word() const noexcept { return first < 0 ? -1 : first * 2 + (stereo ? 1 : 0); }
};

/** Which device inputs feed each of the 56 channels (the 24 strips, then the
    32 extra channels), with gains and meters. The message thread writes
    sources, gains and live flags; the audio thread meters and builds feeds. */
class InputRouting
{
public:
    static constexpr int kChannels = Engine::kStrips + Engine::kExtraChannels;
    static constexpr int kMaxDeviceInputs = 64;
    static constexpr int kSwitchFrames = 256;
    static constexpr float kClipLevel = 0.98855f;

    struct Channel
    {
        Relaxed<int32_t> source { -1 }; ///< -1 none; else first input x 2, + 1 for a stereo pair
        Relaxed<float> gain { 1.0f };   ///< the linear factor of gainDb
        Relaxed<float> gainDb { 0.0f }; ///< -24..+24
        /** The input is a mixer channel: an EXTRA channel that exists, or a
            player with a routed input. */
        Relaxed<bool> inUse { false };
        /** The mixer's live switch, saved with the inputs. */
        Relaxed<bool> live { false };
        /** Monitoring from the settings page, never saved. */
        Relaxed<bool> hear { false };
        Relaxed<float> meter { 0.0f };
        /** The interface signal reached full scale; lit until clearClip. */
        Relaxed<bool> clipIn { false };
        /** The signal after gain reached full scale; lit until clearClip. */
        Relaxed<bool> clipOut { false };
    };

    /** Where a channel takes its input from: the routing's default source,
        or a source of its own. */
    struct Link
    {
        bool follows = true;
        InputSource own;
    };

    InputRouting() noexcept = default;

    /** Message thread: every channel's resolved source from its link (a
        follower takes the default source; a source the device cannot give,
        first + 1 or 2 beyond the input count or first above 63, resolves to
        none; EXTRA channels not in use read nothing), then onChange. */
    void rebuild();
    /** The source exists on the device as it is now. */
    bool fits (InputSource source) const noexcept;

    /** Message thread: the channel's link (0..55, others ignored) given its
        own source, or following the default again; rebuilds when the link
        changed. */
    void setSource (int input, InputSource source);
    void setFollows (int input);

    /** Message thread: the gain of input 0..55 (others ignored) in dB,
        clamped to -24..+24, with its linear factor. */
    void setGainDb (int input, float db) noexcept;

    /** Message thread: the mixer's live switch of input 0..55 (others
        ignored); a change is stored and onChange runs, so the audio side
        and the strip rows learn of it. */
    void setLive (int input, bool on);

    /** Message thread: every input's hear switch off (MUTE ALL, closing the
        settings); the live switches stay. */
    void clearHear() noexcept;
    /** Some of the 56 inputs is monitored (its hear switch on) and has a
        resolved source. */
    bool anyMonitored() const noexcept;

    /** Message thread: both clip lamps of input 0..55 off (others ignored). */
    void clearClip (int input) noexcept;

    /** Audio thread, once per block before the engine renders: meters every
        routed input (each device channel read once, and a pair whose two
        channels share one buffer read once), latches the clip lamps, and
        fills the feeds of the monitored inputs; a meter reset asked since
        the last block is done first. A feed that starts plays its
        first block at gain 0; one that stops or changes source plays at
        gain 0 for kSwitchFrames first. A block with no buffers decays the
        meters and resets every monitor. Returns true when any feed was
        filled. */
    bool meterBlock (const float* const* inputs, int numInputs, int frames, InputFeed* stripFeeds,
                     InputFeed* extraFeeds) noexcept;

    /** Device channels read by meterBlock so far (audio thread writes); lets
        tests and benchmarks see what a block costs. */
    Relaxed<uint32_t> channelReads { 0 };

    std::array<Channel, kChannels> channels;

    /** Message thread: the open device's active input channel count, clamped
        to 0..64. A change clears every input meter and every hear switch,
        rebuilds, then checks the live switches (syncDevice); the first
        device with inputs gives a routing that was never loaded its default
        source (input 1, or the pair 1+2 when there are two or more). */
    void setInputCount (int count);
    int inputCount() const noexcept { return activeInputs; }

    /** The input device the routing was last synced to (UTF-8). */
    std::string deviceName;

    /** Message thread, after the device's name or input count changed:
        nothing until a device with a name and inputs is known. The first
        such device after a load gives back the live switches read from the
        file only when it is the one they were saved for, and only on inputs
        whose source in force is a stereo pair; after that, a device whose
        name or input count differs from the last one synced clears every
        live switch (the first device seen clears none). onChange runs when
        a switch was given back or cleared. */
    void syncDevice();

    /** The device and input count the monitor flags belong to. */
    std::string savedDeviceName;
    int savedInputCount = 0;

    /** Called after the routing changed. Message thread. */
    std::function<void()> onChange;

    std::array<Link, kChannels> links {};
    InputSource defaultSource;
    /** "inputs.json" was read at start. */
    bool loaded = false;

    /** "inputs.json" in the application-data folder. */
    static std::string settingsFile();
    /** Writes the file whole: the default source, per channel its link,
        gain, live switch and in-use flag, and the device the live switches
        belong to (through ".tmp" and one rename); false, the old file
        untouched, when the write failed. */
    bool save() const;
    /** Reads the file once at start and rebuilds. A missing file leaves the
        defaults; one that does not read is kept aside as
        "inputs.json.unreadable" and leaves them too. The live switches read
        stay only while the device seen next is the one they were saved
        for (syncDevice). */
    void load();

private:
    int activeInputs = 0;
    /** The live switches read from the file wait for the first device. */
    bool syncPending = false;
    std::array<bool, kChannels> savedLive {};
    std::string lastDeviceName;
    int lastInputCount = -1;

    /** Meter resets asked by the message thread (setInputCount) and the
        last one the audio thread carried out. */
    Relaxed<uint32_t> meterResets { 0 };
    uint32_t meterResetsSeen = 0;

    /** Audio thread only: what one input's feed plays now. */
    struct Monitor
    {
        int32_t source = -1;  ///< the packed source fed
        bool active = false;
        int32_t silentFrames = 0; ///< frames fed at gain 0 in a row
        bool fresh = false;   ///< the first block after it started
    };
    std::array<Monitor, kChannels> monitors {};
};

/** Which MIDI input plays which strip: one link per player (a device name,
    empty to follow the default device, and a channel, 0 for omni), the
    default device and the devices the user wants opened. Stored in
    "midi-routing.json".

    From the names of the inputs the router really has open it derives, per
    player, a packed link (-1, or device index << 5 | channel) that the MIDI
    thread reads for every note, and it keeps one activity lamp per player
    that the MIDI thread lights:

        // message thread                      // MIDI thread
        routing.setLink (3, "", 0);            if (routing.routes (3, device, channel))
        routing.setOpenDevices (names);            play (3), routing.flashLamp (3);

    Everything else runs on the message thread. */
struct MidiRouting
{
    static constexpr int kPlayers = Engine::kStrips;
    static constexpr int kMaxDevices = 8;

    struct Link
    {
        bool linked = false; ///< the player takes MIDI input
        std::string device;  ///< empty: follow the default device
        int32_t channel = 0; ///< 0 = omni, else 1..16
    };

    /** Called after every rebuild of the packed links; may be empty. */
    std::function<void()> onChange;
    std::array<Link, kPlayers> links;
    std::string defaultDevice;
    /** The inputs the router has open, in its order (at most 8). */
    std::vector<std::string> openDevices;
    /** The devices the user chose to open (the file's "devices"). */
    std::vector<std::string> devices;
    /** Per player: -1 (not routed) or pack (device index, channel). MIDI thread reads. */
    std::array<Relaxed<int32_t>, kPlayers> packed { filledPacked() };
    /** Per player: 1.0 right after a routed note, decaying. MIDI thread writes. */
    std::array<Relaxed<float>, kPlayers> lamps {};
    /** Index in openDevices of the device that plays the keyboard player: the
        default device, or input 0 while no default is chosen; -1 when the
        default is not open. Kept by every rebuild; the MIDI thread reads it. */
    Relaxed<int32_t> keyboardDevice { 0 };
    /** A routing file was read at start. */
    bool loaded = false;

    /** Every link emptied; rebuilds. */
    void resetLinks();
    /** Links the player (0..23, others ignored) to the device (empty: the
        default) on the channel, clamped to 0..16; rebuilds. */
    void setLink (int player, const std::string& device, int channel);
    void clearLink (int player);
    /** Stores a changed default and rebuilds; the same name changes nothing. */
    void setDefaultDevice (const std::string& name);
    /** Keeps the first 8 names as the devices to open; no rebuild, no callback. */
    void setDevices (const std::vector<std::string>& names);
    /** The router's open inputs after it (re)opened them (the first 8 count).
        On a first run (no file loaded, no default) the first one becomes the
        default. Rebuilds when the list changed. */
    void setOpenDevices (const std::vector<std::string>& names);

    bool isLinked (int player) const;
    std::string device (int player) const;
    int channel (int player) const;
    /** Linked, but its device is not open. */
    bool isUnresolved (int player) const;
    /** The unpacked (device index, channel) of the player, or (-1, 0). */
    std::pair<int, int> linkOf (int player) const;
    /** MIDI thread: the player takes notes from this device index and channel. */
    bool routes (int player, int deviceIndex, int channel) const noexcept;
    /** Position of the name among the first 8 open devices; -1 for none or empty. */
    int deviceIndex (const std::string& name) const;

    static int32_t pack (int deviceIndex, int channel) noexcept { return (deviceIndex << 5) | (channel & 31); }
    static std::pair<int, int> unpack (int32_t word) noexcept
    {
        return word < 0 ? std::pair<int, int> { -1, 0 } : std::pair<int, int> { word >> 5, word & 31 };
    }

    /** MIDI thread: lights the player's lamp. */
    void flashLamp (int player) noexcept;
    float lamp (int player) const noexcept;
    /** Lamps above 0.001 fade by 0.9. */
    void decayLamps() noexcept;

    /** "midi-routing.json" in the application-data folder. */
    static std::string settingsFile();
    /** Writes the file whole (through ".tmp" and one rename); false, the old
        file untouched, when the write failed. */
    bool save() const;
    /** Reads the file once at start. A missing file or a folder in its place
        leaves the empty table; one that does not read is kept aside as
        "midi-routing.json.unreadable" and leaves it too. */
    void load();

private:
    void rebuild();
    static std::array<Relaxed<int32_t>, kPlayers> filledPacked() noexcept
    {
        std::array<Relaxed<int32_t>, kPlayers> a;
        for (auto& p : a)
            p = -1;
        return a;
    }
};
} // namespace kobu
