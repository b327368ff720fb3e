#pragma once

// What one build keeps while the producer's results land on the strips, and
// the texts the build writes about itself. The main component owns one
// BuildState; the texts are pure, so any caller can make them.

#include "producer/AiProducer.h"
#include "producer/CreateSettings.h"

#include "kobu/Note.h"
#include "kobu/analysis/FxSeams.h"
#include "kobu/harmony/ChordTrack.h"
#include "kobu/harmony/Hearing.h"
#include "kobu/harmony/Key.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kobu::ui
{
/** The number of the build the project is in: each build takes the next,
    and whatever a producer call of an older build still sends is dropped.
    Never reset. */
class BuildGate
{
public:
    uint64_t current() const noexcept { return number; }
    /** A new build starts; its number. */
    uint64_t next() noexcept { return ++number; }
    /** Starts a new build generation, so that results of an older build are
        dropped; why is a short upper-case word. */
    void replace (const juce::String& why);
    /** True when the build is the current one; otherwise logs the late step
        ("plan", "writer", "song", "fills row", "transitions row", "done",
        "fallback", "build by name", …) and returns false. */
    bool isCurrent (uint64_t build, const char* step) const;

private:
    uint64_t number = 0;
};

/** The build state a landed plan starts and the writers' results count. */
struct BuildState
{
    static constexpr int kWriters = 5;

    /** The brief of the build handed to the producer last. */
    juce::String brief;
    /** The plan's swing, for the band swing when the groove strip walks. */
    int32_t storedSwing = 50;
    /** The seed crates are ranked with. */
    int32_t seed = 0;
    int32_t loaded = 0;    ///< strips that took a sample, a preset or a kit
    int32_t sequenced = 0; ///< parts written on 1-SHOT, SYNTH or KIT strips
    int32_t parked = 0;    ///< parts written on LOOP or SLICE strips
    int32_t groove = 0;    ///< written slots that came without notes
    /** The writers and arrangers that failed, by name. */
    juce::String failedWriters;
    /** Bit w set once writer w's section came back failed, and the first
        such failure's text. */
    uint8_t writersFailed = 0;
    juce::String writerError;
    /** Bit w set while writer w (drums, bass, chords, melody, other) writes. */
    uint8_t writersPending = 0;
    /** Bit w set once writer w's call is out: the first wave's from the plan,
        the second wave's once the first has answered. A writer with nothing
        to write is never called. */
    uint8_t writersOut = 0;
    uint8_t writersSecondWave = 0;
    /** Bit w set while writer w still has to arrange the song. */
    uint8_t writersToArrange = 0;
    /** The text the build's "build: done — " line last wrote; empty until
        the last writer has landed. */
    juce::String doneLine;
    /** The running build's plan has landed; a run that failed before its
        plan leaves the last build's status and options alone. */
    bool planLanded = false;
    /** The main melody's notes, for the ARP strips that follow it. */
    std::vector<Note> mainMelody;
    /** Per slot: an ARP strip that waits for the main melody. */
    std::array<bool, AiProducer::kStrips> arpWaiting {};

    /** The song laid on the scene rows; the fills and transitions rows
        outlive a new plan. */
    struct Song
    {
        int32_t row = -1;                 ///< the song's scene row, -1 none
        bool rowAdded = false;            ///< the grid grew by that row
        std::vector<int32_t> columns;     ///< each section's column in that row
        bool captured = false;            ///< the row holds the song's cells
        int32_t arranged = 0;             ///< sections the arrangers filled
        int32_t fillsRow = -1, transitionsRow = -1;
        int32_t selectedFill = -1;       ///< the FILLS row's column on the strips, -1 none
        int32_t preparedTransition = -1; ///< the TRANSITIONS column last loaded, -1 none
        /** A transition's cell on the TRANSITIONS row and the section it leads out of. */
        struct TransitionCell
        {
            int32_t row = -1, col = -1, section = -1;
        };
        std::vector<TransitionCell> transitionCells;
    };
    Song song;

    /** What a new or opened project reads or resets of the building. */
    static constexpr int kPlayers = 24;
    int buildingOption = -1; ///< the option slot being built, -1 none
    int requestedOption = -1; ///< the option slot requested and waiting, -1 none
    int waitingMcpOption = -1; ///< the progression option waiting for its loops, -1 none
    /** The master's sample path, "|" and its index, when an option's loop
        was put on the master; empty otherwise. */
    std::string masterPickKey;
    /** The launch bar an applied option takes over on, while the band
        follows it. */
    struct FollowBar
    {
        int64_t bar = 0;
        bool set = false;
    };
    FollowBar followBar;
    /** The strips the chosen progression option re-picked, and the launch
        bar of their swap. */
    std::vector<int> repickedStrips;
    int64_t repickBar = 0;
    /** The KOBU_MASTER hook's third field, read by the chord screen's tick. */
    juce::String masterHookText;
    /** The master keep-key state: each player's pitch as the last key
        move recorded it, whether it holds, and whether the move took
        the master off the turntable. */
    std::array<float, kPlayers> keyPitches {};
    bool keyPitchesSet = false;
    bool turntableToStretch = false;
    /** The bar the last key move lands on, and the master's pitch after it
        until it has landed. */
    int64_t pendingRetuneBar = -1;
    std::optional<float> masterPitchOverride;
    /** The master as the master tick last saw it: a change under the tick
        is heard again, or only re-judged. */
    struct MasterSignature
    {
        int player = -1;
        int mode = 0;
        const void* sample = nullptr; ///< identity of the shared sample, never read through
        std::vector<Note> notes;
        float markerS = 0.0f, markerE = 1.0f, sampleBpm = 0.0f, pitchSemitones = 0.0f;
        int loopLengthBarsX100 = 0;
        int keyOffset = 0;
        bool turntable = false;

    };
    MasterSignature masterSeen;
    int lastTickScreen = -1; ///< the screen shown at the last master tick
    /** A strip's part waiting to be shown on its strip until its bar comes. */
    struct ParkedPart
    {
        std::vector<Note> notes;
        double length = 0.0; ///< beats
        int64_t bar = -1;
        bool set = false;
    };
    std::array<ParkedPart, kPlayers> parkedParts {};
    /** What is known of the master's sound: its hearing (none while
        nothing is known), where it came from (a file key, "notes:" and the
        player index, "fake", or empty) and whether the listener is asked. */
    std::optional<harmony::Hearing> masterHearing;
    std::string hearingKey;
    bool listening = false;
    /** The chord tracks and the voicing the start-up hooks fake the
        master's hearing with; empty normally. */
    std::vector<harmony::ChordTrack> fakeHearings;
    std::optional<int> fakeVoicing;
    /** The anchor CREATE hands to the next choice of master. */
    struct PlanAnchor
    {
        int anchor = 0;
        bool set = false;
    };
    PlanAnchor planAnchor;
    /** The chords heard in a chord-loop master and the master's key. */
    harmony::ChordTrack masterChords;
    harmony::Key masterKey;
    int64_t lastRetuneBar = -1; ///< the bar the master's last retune landed on, -1 none
    /** Scene cells are rendered over the track again when this differs
        from the generation they were last rendered for. */
    int progressionGeneration = 0;
    /** What a strip was last rendered from while following the MCP: a
        change of any field renders it again. */
    struct FollowSignature
    {
        bool following = false, ownChords = false;
        int rolesStamp = 0, mcpVersion = 0, master = -1, shelf = -1;

        bool operator== (const FollowSignature& o) const noexcept
        {
            return following == o.following && ownChords == o.ownChords && rolesStamp == o.rolesStamp
                && mcpVersion == o.mcpVersion && master == o.master && shelf == o.shelf;
        }
        bool operator!= (const FollowSignature& o) const noexcept { return ! (*this == o); }
    };
    std::array<FollowSignature, kPlayers> followSeen {};
    /** The strip's next followed part lands now rather than at the next bar. */
    std::array<bool, kPlayers> landAtOnce {};
    /** The bar the followers last landed on, -1 when they landed at once. */
    int64_t lastFollowBar = -1;
    /** The progression generation the stored scene cells were last rendered for. */
    int cellsStamp = 0;
    /** A key move the engine's schedule rings refused: the pitches and the
        pitch-mode switch wait here and are scheduled again from the master
        tick for the next bar. */
    struct RefusedKeyMove
    {
        bool transpose = false;
        std::array<float, kPlayers> pitches {};
        int pitchModeStrip = -1; ///< the master leaving the turntable, -1 none
    };
    RefusedKeyMove refusedMove;
    int bandSwing = 50; ///< 50..66, 50 straight
    /** Raised by every change of master and every request to the listener:
        a hearing of another generation is ignored when it lands. */
    int masterHearingGeneration = 0;

    /** An FX strip placed on the song's seams: the shape measured from its
        sample, the playback rate the placements assumed (2^(semitones/12),
        1 for a sample that is not tonal), where it fires, and whether the
        key leaves it (not tonal: key changes do not retune it). */
    struct FxStrip
    {
        std::optional<fx::FxShape> shape;
        double rate = 1.0;
        std::vector<fx::SeamPlacement> placements;
        bool keepsPitch = false;
    };
    std::array<FxStrip, kPlayers> fx {};
    /** The tempo the FX strips were last placed at; 0 before any was. */
    double fxTempo = 0.0;
};

namespace building
{
/** The note of an RND-only press: "nothing to randomize — …" without a
    success, else "N strip(s) randomized", with ", F with nothing indexed"
    when some attempts failed. */
juce::String randomizedText (int attempts, int successes);

/** "build: settings —" and one word per CREATE row with the keep flags;
    empty for settings that are the defaults. */
juce::String settingsLine (const CreateSettings& settings);

/** The log line of a landed plan, "build: plan landed · …". */
juce::String planLine (const AiProducer::Sheet& plan);

/** The mask of the writers the plan's slots name. */
uint8_t writersOf (const AiProducer::Sheet& plan) noexcept;

/** The masks of the writers the producer calls in its first and in its
    second wave, as it plans them; a writer with no strip but ARP or FX
    strips is in neither, as it is never called. */
std::pair<uint8_t, uint8_t> calledWaves (const AiProducer::Sheet& plan, const CreateSettings& settings);

/** The mask of the writers the producer asks to arrange the plan's song:
    with a song of an anchor and at least two sections, every writer that
    holds a strip whose role is neither ARP nor FX; 0 otherwise. */
uint8_t arrangersOf (const AiProducer::Sheet& plan);

/** Whether the status text goes to the log as the "build: done — " line:
    once no writer is pending, the first time, and at the end of the run
    once more when the text says something the last line did not. */
bool doneLineDue (const BuildState& state, const juce::String& text, bool runEnded);

/** A strip has a sound: a SYNTH, a KIT with a pad sample, or a loaded sample. */
bool stripHasSound (int mode, bool kitHasPad, bool sampleLoaded) noexcept;

/** True when a strip holds work a build would replace: a sound (a SYNTH, a
    KIT with a pad sample, a loaded sample), a part, or a track on its deck. */
bool stripHoldsWork (int mode, bool kitHasPad, bool sampleLoaded, bool hasPart, bool trackLoaded) noexcept;

/** The status text of a build: strips loaded, counts, tempo, then what is
    still writing or arranging, or the song's row; then the extra text, or
    the failed writers. */
juce::String statusText (const BuildState& state, std::optional<int32_t> tempo, const juce::String& extra);

/** What a change of the master under the master tick asks for. */
enum class MasterChange
{
    None,   ///< nothing changed
    Hear,   ///< another player, mode, sample or part: hear the master again
    Judge,  ///< only its markers, tempo, pitch, length, key offset or turntable: choose the progression again
};
MasterChange masterChange (const BuildState::MasterSignature& before, const BuildState::MasterSignature& now);
} // namespace building
} // namespace kobu::ui
