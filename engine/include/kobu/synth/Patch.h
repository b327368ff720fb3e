#pragma once

#include "kobu/Relaxed.h"
#include "kobu/SmoothedValue.h"
#include "kobu/synth/Params.h"
#include "kobu/synth/Preset.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace kobu::synth
{
/** A strip's live synth sound, held inside its PlayerState.

    The message thread writes it (synth pages, macro knobs, MIDI-mapped
    controls, presets and projects landing on the strip); the audio thread
    reads it once per block and advances only the smoothing fields of
    `values`. Every field the message thread writes is an atomic written with
    one store: values and choices singly, route fields singly, names, labels
    and the category as whole 64-bit words (byte k of a text in bits 8k..8k+7,
    first byte lowest, zero-filled), so a reader never sees a torn word.

    A new patch is the bare default sound: every parameter at its default,
    routes empty, no labels or category, named "INIT". */
class Patch
{
public:
    /** A route as the patch keeps it: each field its own atomic. */
    struct LiveRoute
    {
        Relaxed<int16_t> target { -1 };
        Relaxed<float> lo { 0.0f };
        Relaxed<float> hi { 1.0f };
        Relaxed<bool> exp { false };

        MacroRoute load() const noexcept { return { target, lo, hi, exp }; }
        /** Message thread. The target must already be -1 or 0..69. */
        void store (const MacroRoute& r) noexcept
        {
            target = r.target;
            lo = r.lo;
            hi = r.hi;
            exp = r.exp;
        }
    };

    Patch() noexcept;
    Patch (const Patch&) = delete;
    Patch& operator= (const Patch&) = delete;

    /** Continuous parameters, by id: `value` is the target the message thread
        writes; the rest is the audio thread's smoothing. Entries of Integer
        parameters are not read. */
    SmoothedValue values[kParamCount];
    /** The current value of every Integer parameter, by id; the other entries
        are not read. */
    Relaxed<int32_t> choices[kParamCount];
    LiveRoute routes[kMacros][kRoutesPerMacro];

    /** Keeps the first 16 bytes of the name (never half a UTF-8 character):
        bytes 0..7 into the first word, 8..15 into the second. Message thread. */
    void setNameText (std::string_view name) noexcept;
    /** Any thread: the first word's bytes up to its first zero byte, then the
        second word's likewise. */
    std::string nameText() const;

    /** 8 bytes at most. Message thread. */
    void setCategoryText (std::string_view category) noexcept;
    std::string categoryText() const;

    /** Macro index 0..7; 8 bytes at most. Message thread. Other indices are
        ignored. */
    void setLabelText (int macro, std::string_view label) noexcept;
    std::string labelText (int macro) const;

    /** Message thread: asks the audio thread to jump every continuous value to
        its target at its next block instead of gliding there. */
    void requestSnap() noexcept { snapRequests.fetch_add (1, std::memory_order_release); }

    /** Audio thread, at the start of a block before the values are advanced:
        carries out a pending snap request. Returns true when it snapped.
        The message thread never touches the smoothing fields itself, so they
        have one writer. */
    bool adoptSnapOnAudioThread() noexcept;

private:
    std::atomic<uint64_t> nameWords[2] {};
    std::atomic<uint64_t> categoryWord { 0 };
    std::atomic<uint64_t> labelWords[kMacros] {};
    std::atomic<uint32_t> snapRequests { 0 };
    uint32_t snapsAdopted = 0; // audio thread only
};

/** Stores clampParam(id, v): Integer parameters into choices, the others into
    the value's target. Ids outside 0..77 are ignored. Message thread. */
void setParamTarget (Patch& patch, int id, float v) noexcept;

/** The patch's labels (8 bytes at most) and its 32 routes. */
MacroSlots macroSlots (const Patch& patch);

/** The value a parameter plays with, for display: its own stored value, or,
    while a route drives it, that route's mapping of the driving macro's
    target value. 0 for ids outside 0..77. */
float paramValue (const Patch& patch, int id);

/** Sets a parameter from a knob. When a macro route drives the parameter the
    macro is turned instead, to the position where the route gives the value
    (clamped into the route's span; nothing changes when the route's lo equals
    its hi), and its index 0..7 is returned; otherwise the parameter is set and
    the result is -1. Message thread. */
int setParamFromUi (Patch& patch, int id, float v);

/** Writes a preset into a live patch: the two wavetable bank choices first,
    then every parameter in id order (clamped, whole numbers rounded), macro
    labels and routes (targets outside 0..69 dropped, bounds clamped to the
    target's range), name and category. With snap the values jump rather than
    glide (see Patch::requestSnap). The poly flag is not part of the patch.
    Message thread. */
void applyPresetToPatch (Patch& patch, const Preset& preset, bool snap) noexcept;

/** The preset a live patch holds, with the given poly flag. Message thread. */
Preset presetFromPatch (const Patch& patch, bool poly);
} // namespace kobu::synth
