#pragma once

// The developer start-up hooks: environment variables, each read once while
// the main component is built, that drive the real interface and engine as a
// user would, so a developer can bring the program into a known state without
// the mouse. A hook whose variable is unset (or empty) does nothing; bad items
// do nothing and the rest of a list still runs; nothing is told to the user.
//
//   hooks/StartupHooks.cpp        the order, the scheduling, the project and strip-content hooks
//   hooks/StartupHooksStrips.cpp  the strip control hooks
//   hooks/StartupHooksScenes.cpp  the scene, song and fill hooks
//   hooks/StartupHooksCreate.cpp  the CREATE, build and render hooks
//   hooks/StartupHooksEdit.cpp    the edit window and note hooks
//   hooks/StartupHooksSettings.cpp the settings, AI panel and prompt hooks, the AI services' address
//   hooks/StartupHooksMidi.cpp    the MIDI, input routing and mapping hooks
//   hooks/StartupHooksMaster.cpp  the MASTER strip's hooks
//   hooks/StartupHooksSounds.cpp  the synth preset and kit hooks

#include "common/HookValues.h"
#include "shell/StartupSteps.h"

#include "kobu/Rig.h"

#include <functional>

class MainComponent;

class StartupHooks
{
public:
    using Environment = kobu::hooks::Environment;

    /** The first block, in the constructor after every bar and panel is
        built and wired, before the recovery offer. The strip rows are
        refreshed from their players in its middle whether or not a hook ran. */
    static void runFirstBlock (MainComponent& main, const Environment& env);
    /** After the recovery offer: KOBU_SAVE_TO. */
    static void runAfterRecovery (MainComponent& main, const Environment& env);
    /** After the first-run guide and the MIDI pad window. */
    static void runLateBlock (MainComponent& main, const Environment& env);
    /** A finished master take while KOBU_BOUNCE named a file: written there
        (replacing it) with no chooser; false when no file was named. */
    static bool saveBounce (MainComponent& main, const kobu::Rig::MasterTake& take);
    /** The steps above on the environment, as the window runs them. */
    static kobu::ui::StartupSteps steps (Environment env);

private:
    using Action = std::function<void (MainComponent&)>;
    /** Runs after construction, in the order posted; nothing once the main component is gone. */
    static void post (MainComponent& main, Action action);
    /** Posts itself once more before acting, to run after what earlier hooks posted. */
    static void postTwice (MainComponent& main, Action action);
    /** Runs after the delay through the main component's delayed call. */
    static void after (MainComponent& main, int ms, Action action);

    /** The player holds a loaded sample, is SYNTH, or is a KIT with a pad sample. */
    static bool hasSomethingToPlay (MainComponent&, int player);

    // Project, strip content and recording.
    static void openAndLoad (MainComponent&, const Environment&);
    static void autoplay (MainComponent&, const Environment&);
    static void bounce (MainComponent&, const Environment&);
    /** KOBU_STATUS_DUMP=/abs/file: every note of the status line and every
        change of the device line, appended a line each ("note: ...",
        "device: ..."), looked at ten times a second. */
    static void statusDump (MainComponent&, const Environment&);
    static void newProject (MainComponent&, const Environment&);
    static void saveTo (MainComponent&, const Environment&);
    /** Writes the project as it stands to the file; false with the error set. */
    static bool saveProjectTo (MainComponent&, const juce::File& file, juce::String& error);

    // Strip controls.
    static void modesPitchesStretch (MainComponent&, const Environment&);
    static void menusBarsRail (MainComponent&, const Environment&);
    static void railTaps (MainComponent&, const Environment&);
    static void rowViewsAndSlices (MainComponent&, const Environment&);
    static void cardViews (MainComponent&, const Environment&);
    static void cardGestures (MainComponent&, const Environment&);
    static void namePop (MainComponent&, const Environment&);
    static void clickPlayer (MainComponent&, const Environment&);

    // The edit window and notes.
    /** Opens it on the row in view 1 unless it shows that row already. */
    static void showEditWindowOn (MainComponent&, int row);
    static void pressModes (MainComponent&, const Environment&);
    static void editWindowAndNotes (MainComponent&, const Environment&);
    static void fillsAndRollLoop (MainComponent&, const Environment&);
    static void editTabs (MainComponent&, const Environment&);

    // Scenes, songs and fills.
    static void scenesAndSongs (MainComponent&, const Environment&);
    static void dragsAndCellMenu (MainComponent&, const Environment&);

    // CREATE, builds and renders.
    static void createSettings (MainComponent&, const Environment&);
    static void createPanel (MainComponent&, const Environment&);
    static void buildFromBrief (MainComponent&, const Environment&);
    static void renderPlayers (MainComponent&, const Environment&);

    // Settings, the AI panel and prompts.
    /** KOBU_AI_SERVICE=http://127.0.0.1:PORT: every AI service's calls go to
        that server on this computer (a stand-in service to try a build
        against); the keys are still read from where they live. Only plain
        http to 127.0.0.1, [::1] or localhost with no path is taken; any other
        address is refused and the log says so. Runs before every other hook. */
    static void aiService (const Environment&);
    static void settingsAndAiPage (MainComponent&, const Environment&);
    static void settingsHooks (MainComponent&, const Environment&);
    /** KOBU_ANALYZE: the folder analyzed by the AI panel, made when missing,
        once its settings are unlocked (asked once, looked at again every
        100 ms, at most 50 times). */
    static void analyzeWhenUnlocked (MainComponent&, const juce::String& folder, bool all, int tries);
    /** The prompts and digests the AI features would send, as one text. */
    static juce::String promptDumpText (MainComponent&, const juce::String& words);
    static void writePromptDump (MainComponent&, const juce::File& file, const juce::String& words);

    // The MASTER strip.
    /** KOBU_MASTER_HEARING fakes the master's hearing; KOBU_MASTER
        ("player[:mono|poly[:label]]") chooses the master after construction. */
    static void runMasterHooks (MainComponent&, const Environment&);

    // Synth presets and pages; kits and pads.
    static void synthHooks (MainComponent&, const Environment&);
    static void kitHooks (MainComponent&, const Environment&);

    // MIDI, input routing and mapping.
    static void midiAndInputs (MainComponent&, const Environment&);
    static void mapping (MainComponent&, const Environment&);
};
