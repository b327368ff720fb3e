#pragma once

#include "RenderKind.h"

#include "look/IconButton.h"
#include "look/Pill.h"

#include "kobu/KitSet.h"
#include "kobu/OfflineRender.h"
#include "kobu/SampleData.h"
#include "kobu/SessionData.h"
#include "kobu/StemSet.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kobu
{
class Engine;
class Transport;
struct DeckStatus;
} // namespace kobu

namespace kobu::ui
{
/** The RENDER tab: one row per player to choose RENDER or COPY, the
    destination folder, the main button and the batch's status line. It plans
    a batch of renders, one job per player, and runs it on its worker thread,
    polling it every 83 ms and answering the one who asked once the batch is
    over. It knows the players only through the lookups its owner sets (each
    may be empty: it then gives nothing). Message thread only. */
class RenderPage : public juce::Component, private juce::Timer
{
public:
    static constexpr int kPlayers = 24;
    /** A row's choice. */
    static constexpr int kNone = 0, kRender = 1, kCopy = 2;

    /** One player's row: its number, name and length label, and the RENDER
        and COPY pills, shown only while something is loaded. The page sets
        its fields and the pills' clicks. */
    class Row : public juce::Component
    {
    public:
        explicit Row (int player);

        const int player; ///< 0..23
        bool loaded = false;
        bool hasFile = false; ///< the loaded file exists, so COPY can work
        juce::String name, label;
        Pill renderPill, copyPill;

        /** Where the name and the label go. */
        juce::Rectangle<int> textArea () const;

        void paint (juce::Graphics& g) override;
        void resized () override;
    };

    /** One planned job, filled by the page and moved into the worker. */
    struct Job
    {
        int player = 0; ///< 0..23
        int kind = (int)RenderKind::Bounce; ///< a RenderKind
        std::shared_ptr<const SampleData> sample; ///< may be null
        std::shared_ptr<const KitSet> kit; ///< null unless the player is a KIT
        juce::File source; ///< the file loaded on the player; may be empty
        juce::String name; ///< the player's name as the page shows it
        /** Set only for a bounce of a player with a stem selection. */
        std::shared_ptr<const stems::StemSet> stems;

        // A TRACK player with a span.
        bool useSpan = false;
        double bpm = 0.0; ///< the track's own tempo
        double offsetSeconds = 0.0; ///< where bar 0 lies in the file
        int startBar = 0;
        double startSeconds = 0.0; ///< the start without a tempo
        double seconds = 0.0; ///< seconds of the song to render; 0: to its end
    };

    /** What the owner reports of a TRACK player. */
    struct TrackSpan
    {
        double bpm = 0.0; ///< the track's own tempo; 0 or less when unknown
        double offsetSeconds = 0.0; ///< where bar 0 lies in the file
        int startBar = 0; ///< where playing starts
        double startSeconds = 0.0; ///< the start used without a tempo
        bool loop = false; ///< a LOOP range is set
        double loopStartBar = 0.0, loopEndBar = 0.0;
    };

    class Worker;

    /** How a bounce is rendered: kobu::renderPlayerOffline, or a stand-in in
        tests. Called on the worker's thread. */
    using OfflineRenderer = std::function<OfflineRender (const SessionData&, int,
        std::shared_ptr<const SampleData>, const OfflineRenderOptions&, std::shared_ptr<const KitSet>)>;

    /** The answer to a request: the full paths written and the closing
        status line (or the refusal with no paths). */
    using Done = std::function<void (juce::StringArray, juce::String)>;

    RenderPage (Engine& engine, Transport& transport);
    /** Deletes the worker first, which waits for its thread. */
    ~RenderPage () override;

    std::function<SessionData ()> captureSession;
    std::function<std::shared_ptr<const SampleData> (int player)> sampleOf;
    std::function<std::shared_ptr<const KitSet> (int player)> kitOf;
    std::function<juce::String (int player)> nameOf;
    std::function<juce::String (int player)> sourcePathOf;
    /** 4 bits: 1 DRUMS, 2 BASS, 4 VOCALS, 8 MUSIC; 0 none. */
    std::function<int (int player)> stemMaskOf;
    std::function<bool (int player)> stemsWaiting;
    std::function<std::shared_ptr<const stems::StemSet> (int player)> stemsOf;
    std::function<bool ()> stemsPreparing;
    std::function<std::optional<TrackSpan> (int player)> trackSpanOf;
    /** The answer of the batch in progress; called once. */
    Done onFinished;
    /** How a folder that cannot be made is reported: a warning box titled
        "Could not render" unless a test puts its own in. */
    std::function<void (const juce::String& error)> warn;

    /** Where the files go: "render-folder.txt" when it holds a path, else
        the music folder's "Kobu Studio/Renders". Made by planRender. */
    juce::File folder;

    /** Renders the players (indices 0..23) as one kind. While a batch runs,
        answers at once with no files and "a render is already going" and
        gives false; otherwise plans and starts the batch. */
    bool start (const std::vector<int>& players, RenderKind kind, Done done);
    /** Plans one job per player in order with the kind at the same place
        (Bounce past the end of kinds), starts the worker and gives true;
        answers with the reason and gives false when nothing is to do or the
        folder cannot be made. */
    bool planRender (const std::vector<int>& players, const std::vector<int>& kinds, Done done);
    /** The jobs planRender keeps for these players and kinds, from the
        project; midiRequest tells whether any player in 0..23 asked for MIDI. */
    std::vector<Job> planJobs (const SessionData& project, const std::vector<int>& players,
        const std::vector<int>& kinds, bool& midiRequest) const;
    /** A worker exists and has not finished. */
    bool isRunning () const;
    /** The rate every bounce is rendered at: the transport's, 48 kHz when it
        reports none. */
    double renderRate () const;

    /** The folder from "render-folder.txt", else the default. */
    static juce::File savedFolder ();

    /** The player of the project plays the synth with at least one note
        written: it renders though nothing is loaded, and has no file. */
    static bool playsSynthPart (const SessionData& project, int player);

    /** Refreshes, sets every row that can to RENDER (copy: COPY, rows whose
        file exists) and renders the chosen rows. */
    void renderAllLoaded (bool copy);
    /** With at least one row chosen, renders the chosen rows in player
        order, COPY rows as copies and RENDER rows as bounces, answering no
        one. */
    void renderChosen ();
    /** Reads every row again from the lookups, clears choices that no
        longer apply and lays the page out. Also run when the page shows. */
    void refresh ();
    /** Stores a row's choice and lights its pill; nothing for a row that is
        not loaded, nor COPY on a row without a file. */
    void setChoice (int player, int choice);
    /** setChoice for every row. */
    void setAll (int choice);
    int chosenCount () const;
    /** "STOP", lit, while a batch runs; else "RENDER" and the count chosen. */
    void refreshButton ();
    /** Asks for a folder (askForFolder) and keeps the one chosen. */
    void chooseFolder ();
    /** Makes the folder the destination and writes it to
        "render-folder.txt"; an empty File changes nothing. */
    void saveFolder (const juce::File& chosen);
    /** Opens the destination in the file manager. */
    void showFolder ();
    /** The worker's status text; empty without one. */
    juce::String statusText () const;
    /** The help under the main button. */
    static juce::String helpText ();

    /** How chooseFolder asks: a folder chooser unless a test puts its own
        in. It calls its argument once with the folder, or an empty File when
        the user cancelled. */
    std::function<void (std::function<void (const juce::File&)> chosen)> askForFolder;

    std::array<int, kPlayers> choices {};
    std::vector<std::unique_ptr<Row>> rows;
    juce::Viewport viewport;
    juce::Component holder; ///< the rows, inside the viewport
    IconButton folderButton, showFolderButton, allRenderButton, allCopyButton, noneButton, mainButton;
    std::unique_ptr<juce::FileChooser> chooser;
    /** Set by resized. */
    juce::Rectangle<int> destinationHeading, playersHeading, statusArea, helpArea;

    void paint (juce::Graphics& g) override;
    void resized () override;
    void visibilityChanged () override;

    Engine& engine;
    Transport& transport;
    /** The worker of the last batch, kept after it finished. */
    std::unique_ptr<Worker> worker;
    /** Handed to each new worker when set (tests); else the real render. */
    OfflineRenderer renderOffline;

private:
    void timerCallback () override;
    /** The folder button names the folder in force, however it was set. */
    void showFolderPath ();

    JUCE_DECLARE_NON_COPYABLE (RenderPage)
};

/** What a TRACK player renders, from the grid its deck plays on (bpm 0 or
    less: none) and what the deck reports: the tempo, where bar 0 lies, the
    start point and the LOOP range while one is set. */
RenderPage::TrackSpan trackSpanOfDeck (double bpm, double firstDownbeatSec, const DeckStatus& deck);
} // namespace kobu::ui
