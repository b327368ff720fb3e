#pragma once

#include "kobu/Relaxed.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kobu::ui
{
/** The MIDI controller bindings: which control message drives which map
    target, over which part of its range, how an endless encoder is read and
    whether a note toggles or acts while held. Also runs MIDI learn, soft
    takeover for absolute controllers and the per-device masks of the notes
    that bindings take away from the players. Saved as "midi-map.json".

    Everything runs on the message thread except isNoteMapped and reading
    learnPending, which the MIDI thread does for every note without a lock:

        // MIDI thread
        if (map.learnPending || map.isNoteMapped (device, note))
            toTheMapRing (event);
        // message thread, for every event taken from the ring
        map.process (event, valueOf, actions);
        for (const auto& a : actions)
            registry.set (a.target, a.value);

    Empty until a map is loaded or learned: no bindings, pickup, a 4 x 4 pad
    window, not learning, empty masks and device names. */
struct MidiMap
{
    enum class Type : std::uint8_t
    {
        cc = 0, ///< "cc": control change
        note = 1, ///< "note"
        bend = 2, ///< "bend": pitch bend
        pressure = 3 ///< "pressure": channel pressure
    };

    enum class Encoding : std::uint8_t
    {
        absolute = 0, ///< "absolute"
        signedBit = 1, ///< "signed-bit": bit 6 the sign, bits 0..5 the ticks
        binOffset = 2, ///< "bin-offset": 64 is no change
        twosComp = 3 ///< "twos-comp": above 63 counts down from 128
    };

    enum class Press : std::uint8_t
    {
        toggle = 0, ///< "toggle": a press flips the target between max and min
        momentary = 1 ///< "momentary": max while held, min on release
    };

    enum class Takeover : std::uint8_t
    {
        pickup = 0, ///< "pickup": an absolute control acts once it meets the target
        jump = 1 ///< "jump": an absolute control sets the target at once
    };

    static constexpr int kMaskDevices = 8;
    static constexpr int kMaxHits = 1000;
    static constexpr float kDefaultStep = 0.0078125f; ///< 1/128
    static constexpr float kPickupWindow = 0.011811024f; ///< 1.5 steps of 127

    /** One incoming control message, as the MIDI router builds it. */
    struct Event
    {
        std::int32_t device = -1; ///< index in deviceNames (the router's open inputs); -1 not found
        std::int32_t channel = 1; ///< 1..16
        Type type = Type::cc;
        std::int32_t number = 0; ///< controller or note; 0 for bend and pressure
        std::int32_t value = 0; ///< 0..127; bend 0..16383
        bool release = false; ///< notes: anything but a note-on above velocity 0
    };

    struct Binding
    {
        // Stored in the map file.
        std::string device; ///< MIDI input name; empty matches every input
        std::int32_t channel = 0; ///< 0 matches every channel, else 1..16
        Type type = Type::cc;
        std::int32_t number = 0; ///< 0..127; 0 for bend and pressure
        std::string target; ///< map target id
        float min = 0.0f; ///< start of the target range, 0..1 (may exceed max: a reversed range)
        float max = 1.0f; ///< end of the target range, 0..1
        bool invert = false;
        Encoding encoding = Encoding::absolute;
        Press press = Press::toggle;
        float step = kDefaultStep; ///< target change per encoder tick

        // Run-time state, never stored.
        bool caught = true; ///< soft takeover has met the target
        float lastValue = 0.0f; ///< controller position (absolute) or last result (relative), 0..1
        bool hasLast = false; ///< lastValue holds a received value
        std::int32_t encoderHits = 0; ///< absolute cc values that look like encoder ticks, at most kMaxHits
        std::int32_t absoluteHits = 0; ///< absolute cc values that do not, at most kMaxHits
        bool isSwitch = false; ///< the target is a toggle or press: never waits for takeover
    };

    /** One result of process: set this target to this value (0..1). */
    struct Action
    {
        std::string target;
        float value = 0.0f;
    };

    /** A target's present normalised value by id (0 when it has none). */
    using ValueOf = std::function<float (const std::string&)>;

    /** In creation order; the mapping page edits entries in place (and calls
        rebuildNoteMask after changing a note binding). */
    std::vector<Binding> bindings;
    /** Position i names the MIDI input whose events carry device i: the
        router's open inputs, in its order. Call rebuildNoteMask after a change. */
    std::vector<std::string> deviceNames;
    Takeover takeover = Takeover::pickup;
    std::int32_t padRows = 4; ///< MIDI pad window on the scenes grid, 1..8
    std::int32_t padCols = 4; ///< 1..8
    bool learning = false;
    std::string learnTarget;
    /** learning, for the MIDI thread. */
    Relaxed<bool> learnPending { false };
    /** True when the target id is a toggle or a press (the registry's isSwitch). */
    std::function<bool (const std::string&)> switchTest;
    /** Per device index 0..7, 128 bits: the notes that note bindings take. */
    std::array<Relaxed<std::uint64_t>, kMaskDevices * 2> noteMask {};

    /** The next message that is not a note release binds onto `target`;
        replaces a pending learn. */
    void startLearn (const std::string& target);
    /** Ends a pending learn without binding anything. */
    void cancelLearn();

    /** Learns from the event while a learn is pending (no actions), else turns
        it into one action per matching binding, in binding order. `actions`
        is emptied first; a null valueOf reads every target as 0. */
    void process (const Event& event, const ValueOf& valueOf, std::vector<Action>& actions);

    /** Unmaps the target, then appends a binding of the template's device,
        channel, type and number onto it with the defaults (caught, isSwitch
        from the switch test); rebuilds the note mask. */
    void bind (const Binding& from, const std::string& target);
    /** Removes every binding of the target, keeping the order of the rest. */
    void unmap (const std::string& target);
    /** Removes the binding at the position; an invalid position is ignored. */
    void removeAt (int position);
    void clear();
    /** Position of the first binding of the target, -1 when none. */
    int indexOf (const std::string& target) const;
    /** Position of the binding's device name in deviceNames, -1 when absent. */
    int deviceIndex (const Binding& b) const;

    /** Recomputes every mask word from the note bindings and deviceNames. */
    void rebuildNoteMask();
    /** MIDI thread: true when a binding takes this note from this device.
        Only reads the mask: no allocation, no lock. */
    bool isNoteMapped (int device, int note) const noexcept;

    /** Installs the switch test and recomputes isSwitch of every binding. */
    void setSwitchTest (std::function<bool (const std::string&)> test);
    /** Clamps each to 1..8. */
    void setPadGrid (int rows, int cols);
    /** Every binding caught under jump, waiting for pickup under pickup. */
    void applyTakeover();
    /** The controller's position in the target's terms while the target's
        first binding waits for pickup (absolute, not a switch, a value seen);
        false otherwise. */
    bool pickupValue (const std::string& target, float& value) const;
    /** pickupValue for one binding. */
    static bool pickupValue (const Binding& b, float& value);

    /** "CC 7", "D3", "BEND" or "PRESS", then " ch" and the channel unless 0. */
    static std::string describe (const Binding& b);
    /** describe of the target's first binding; empty when it has none. */
    std::string describeTarget (const std::string& target) const;

    static std::string typeName (Type t);
    static Type typeFromName (const std::string& name);
    static std::string encodingName (Encoding e);
    static Encoding encodingFromName (const std::string& name);

    /** Writes "midi-map.json" whole (through "midi-map.json.tmp" and one
        rename); false, with the old file untouched, when the write failed. */
    bool save() const;
    /** Reads "midi-map.json". A missing file or a folder in its place changes
        nothing; one that does not read changes nothing and is kept aside as
        "midi-map.json.unreadable". Call after the switch test is installed. */
    void load();
    /** "midi-map.json" in the application-data folder. */
    static std::string settingsFile();
};
} // namespace kobu::ui
