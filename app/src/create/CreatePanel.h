#pragma once

#include "create/InstrumentMenu.h"
#include "look/IconButton.h"
#include "look/Pill.h"
#include "producer/CreateSettings.h"
#include "render/RenderKind.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kobu::library
{
struct UserVocab;
}

namespace kobu::ui
{
/** The CREATE drawer: what the next BUILD may change and what it must keep.
    It edits one CreateSettings value the main component owns and builds
    nothing itself. Message thread only. */
class CreatePanel : public juce::Component, public juce::DragAndDropContainer
{
public:
    /** The six pinned energies as columns of five levels. A press or drag
        picks a column's level; the very bottom unpins it. */
    class EnergyBars : public juce::Component
    {
    public:
        ~EnergyBars() override;

        std::function<void (int section, int energy)> onPick;
        std::array<int, CreateSettings::kSectionTypes> energies {};
        bool enabled = true;

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override { mouseDown (e); }
        void paint (juce::Graphics& g) override;

        static constexpr int kPitch = 13;
        static constexpr int kColumnWidth = 10;
    };

    /** The drag-out's source once files are written: a press and a move of
        6 pixels or more start one operating-system drag of the files (never
        a move of them) per press. */
    class GrabButton : public juce::Component
    {
    public:
        GrabButton();
        ~GrabButton() override;

        /** A copy of the panel's files. */
        juce::StringArray files;
        bool dragging = false;
        /** How the drag leaves the program: the framework's external file
            drag unless a test puts its own in. */
        std::function<void (const juce::StringArray& files, bool canMoveFiles)> startExternalDrag;

        /** "GRAB 2 FILES  →  DAW". */
        juce::String label() const;

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override { mouseDown (e); }
        void paint (juce::Graphics& g) override;
    };

    /** What the drag-out's done answer takes: the written files' full paths
        and the closing status line. */
    using RenderDone = std::function<void (juce::StringArray, juce::String)>;

    CreatePanel();
    ~CreatePanel() override;

    /** The instrument (-1 none), shelf (-1 none) and own word of the strip now
        in a slot 0..7 of the visible bank. */
    std::function<int (int slot)> stripInstrument;
    std::function<int (int slot)> stripShelf;
    std::function<std::string (int slot)> stripWord;
    /** After every change of the settings. */
    std::function<void()> onChange;
    /** The close button and Esc. */
    std::function<void()> onClose;
    /** The drag-out's render request: the slots 0..7 whose rows are on, in
        order, the kind, and the answer to call on the message thread. */
    std::function<void (std::vector<int> slots, RenderKind kind, RenderDone done)> onRender;

    /** How the instrument menu is opened: showInstrumentMenu unless a test
        puts its own in. The arguments are those of showInstrumentMenu without
        the owner and the shelf to open. */
    std::function<void (juce::Rectangle<int> screenArea, int shelf, int instrument, const std::string& word,
                        MenuTop top, const library::UserVocab* vocabulary, InstrumentAnswer answer)>
        openMenu;

    /** The edited value (not owned; null allowed) and the words offered in
        the instrument menu (not owned; null allowed). */
    void setSettings (CreateSettings* newSettings);
    void setVocabulary (const library::UserVocab* v) noexcept { vocabulary = v; }
    CreateSettings* getSettings() const noexcept { return settings; }

    /** Brings every control in line with the settings and the strips. */
    void refresh();
    /** Opens the instrument menu of a slot 0..7 (nothing for a MIDI row). */
    void pickInstrument (int slot);
    /** Asks onRender for the rows that are on; "switch a player on first"
        when none is. Nothing while a request is out. */
    void startRender();
    /** One "cell n '<label>' <width> px in <pill width> fits|CUT" line per slot. */
    juce::String geometryReport() const;
    /** Its bands at their heights with a drag-out line of 34 px. */
    static int preferredHeight() noexcept { return 501; }

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    struct RowControls
    {
        std::unique_ptr<Pill> name, instrument, ai, midi, rnd;
        juce::String label;
    };

    // The controls, for tests and the main component's hooks.
    const RowControls& row (int slot) const { return rows[(size_t) slot]; }
    Pill& allOnPill() { return *allOn; }
    Pill& allOffPill() { return *allOff; }
    Pill& wayPill (int way) { return *ways[(size_t) way]; }
    Pill& keepBpmPill() { return *keepBpm; }
    Pill& keepKeyPill() { return *keepKey; }
    Pill& loopPill() { return *loop; }
    Pill& songPill() { return *song; }
    Pill& sectionPill (int i) { return *sections[(size_t) i]; }
    Pill& fillsPill (int n) { return *fills[(size_t) n - 1]; }
    EnergyBars& energyBars() { return bars; }
    IconButton& closeButton() { return close; }
    /** SAMPLES, KOBU and MIDI, left to right. */
    Pill& kindPill (int i) { return *kinds[(size_t) i]; }
    Pill& renderPill() { return *render; }
    GrabButton& grabButton() { return grab; }
    RenderKind getDragKind() const noexcept { return dragKind; }
    bool isRendering() const noexcept { return busy; }
    const juce::String& getStatus() const noexcept { return status; }
    const juce::StringArray& getFiles() const noexcept { return files; }
    juce::Rectangle<int> statusArea() const noexcept { return statusBox; }
    /** The rectangles the painted texts lie in. */
    juce::Rectangle<int> summaryArea() const noexcept { return summaryBox; }

private:
    void wire();
    void settingsChanged();
    /** Runs the change on the settings when there are any, then settingsChanged. */
    void change (const std::function<void (CreateSettings&)>& edit);
    void refreshRow (int slot);
    void refreshDragOut();
    juce::String stripLabel (int slot) const;
    juce::Rectangle<int> band (int index) const;

    CreateSettings* settings = nullptr;
    const library::UserVocab* vocabulary = nullptr;

    std::array<RowControls, CreateSettings::kRows> rows;
    std::unique_ptr<Pill> allOn, allOff, keepBpm, keepKey, loop, song;
    std::array<std::unique_ptr<Pill>, 3> ways;
    std::array<std::unique_ptr<Pill>, CreateSettings::kSectionTypes> sections;
    std::array<std::unique_ptr<Pill>, 6> fills;
    EnergyBars bars;
    IconButton close;
    juce::Rectangle<int> summaryBox, energyText, seamText, everyPlayerText;

    // The drag-out line.
    std::array<std::unique_ptr<Pill>, 3> kinds;
    std::unique_ptr<Pill> render;
    GrabButton grab;
    RenderKind dragKind = RenderKind::Bounce;
    bool busy = false;
    juce::String status;
    juce::StringArray files;
    juce::Rectangle<int> statusBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CreatePanel)
};
} // namespace kobu::ui
