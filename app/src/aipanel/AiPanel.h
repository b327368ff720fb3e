#pragma once

#include "ai/AiSettings.h"
#include "ai/AiTagger.h"
#include "ai/ModelsCheck.h"
#include "aipanel/VocabEditor.h"
#include "look/Pill.h"
#include "look/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "kobu/library/SampleTags.h"

#include <array>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace kobu::ui
{
class TagLibrary;

/** A folder as the library's row paths begin with it: '/' separators and one
    trailing '/'. */
std::string folderPrefix (const juce::String& folder);

/** Asking the system to confirm the user before the AI settings open. This
    platform has no such check: the answer is yes, on the next turn of the
    message loop. */
namespace localauth
{
    /** Posts the answer to the message thread and returns at once; the
        reason is not shown. */
    void authenticate (const juce::String& reason, std::function<void (bool)> answer);

    /** Tests: answers with this function instead; an empty one restores the
        platform's answer. */
    void setForTests (std::function<void (const juce::String&, std::function<void (bool)>)> fake);
} // namespace localauth

/** Which model a PICK menu fills; the same numbers are the roles of the AI settings. */
enum class Job : int
{
    Tagging = 0,
    Producing = 1
};

/** The panel behind the settings window's AI and SAMPLES tabs: the lock, AI
    SETUP with the provider pills, GET A KEY, TAG MODEL and AI MODEL with
    their PICK menus and the masked API KEY field, the folder, status and
    action rows; and the samples page with AVOID REPEATING SAMPLES, the folder
    chips and the tag table (the panel is the table's model). The key is
    stored only through the AI settings, which keep it in the key vault; the
    panel never logs or shows it. Message thread only. */
class AiPanel : public juce::Component, public juce::TableListBoxModel, private juce::ScrollBar::Listener
{
public:
    /** A pill with a tooltip and an optional right-click handler: the folder
        chips of the samples page. */
    /** Every text of the two pages: the type floor. */
    static constexpr float kTextHeight = theme::kFloorFontHeight;

    class Chip : public Pill, public juce::SettableTooltipClient
    {
    public:
        Chip (const juce::String& text, juce::Colour tint) : Pill (text, tint) { setFontHeight (kTextHeight); }
        /** Run by a right-button release inside the chip; while set, the
            right button never presses the chip. */
        std::function<void()> onRightClick;
        void mouseUp (const juce::MouseEvent& e) override;
    };

    /** The second page, shown by the SAMPLES tab; owned by the panel and never its child. */
    class SamplesPage : public juce::Component
    {
    public:
        explicit SamplesPage (AiPanel& owner) : panel (owner) { setWantsKeyboardFocus (true); }
        void paint (juce::Graphics& g) override;
        void resized() override { panel.layoutSamplesPage(); }
        /** Page Up, Page Down, Home and End scroll the tag table. */
        bool keyPressed (const juce::KeyPress& key) override { return panel.scrollTable (key); }
        /** Shown, the page takes the keys, so the table scrolls by them at once. */
        void visibilityChanged() override;

    private:
        AiPanel& panel;
    };

    explicit AiPanel (TagLibrary& library);
    ~AiPanel() override;

    /** Samples heard and samples to hear by the library's hearing pass. */
    std::function<std::pair<int, int>()> hearingProgress;
    /** An ANALYZE run ended (done, cancelled or failed) and its rows are in
        the library: the background passes measure them. */
    std::function<void()> onRunFinished;
    /** The provider, model and key rows are shown. */
    bool aiSetupOpen = true;

    /** The AI tab came into view: asks to unlock, or shows the key once. A
        key not read yet is read off the message thread (the keyring may take
        its whole bound to answer, or never answer): meanwhile the status says
        kReadingKeyring and the key field waits, empty and shut. */
    void onShown();
    static constexpr const char* kReadingKeyring = "reading the keyring\xe2\x80\xa6";
    /** A key is being read off the message thread. */
    bool readingKey() const noexcept { return keyReading; }
    void requestUnlock();
    void setAiSetupOpen (bool open);
    void refreshAiSection();
    void selectProvider (int provider);
    /** Brings the key field into the settings; the provider it was stored for. */
    int saveKey();
    void setStatus (const juce::String& text, juce::Colour colour, bool aiTabOnly);
    /** The run-dependent buttons and the idle status text. */
    void showRunState();
    /** Asks the current provider once, for the key it holds, which models it
        serves; the model fields follow a default that moved. */
    void askServedModels();
    void repaintPages();
    void layoutSamplesPage();

    // Reading the panel, for tests and the settings window.
    SamplesPage& samplesPage() noexcept { return *page; }
    kobu::ai::AiSettings& aiSettings() noexcept { return settings; }
    bool isUnlocked() const noexcept { return unlocked; }
    const juce::String& statusText() const noexcept { return status; }
    juce::Colour statusColourNow() const noexcept { return statusColour; }
    bool statusOnAiTabOnly() const noexcept { return statusAiTabOnly; }
    Pill& unlockPill() noexcept { return *unlockButton; }
    Pill& setupPill() noexcept { return *aiSetupButton; }
    Pill& providerPill (int p) noexcept { return *providerPills[(size_t) p]; }
    Pill& getKeyPill() noexcept { return *getKeyButton; }
    Pill& pickPill (Job j) noexcept { return j == Job::Tagging ? *pickTagModelButton : *pickAiModelButton; }
    Pill& avoidRepeatsPill() noexcept { return *avoidRepeatsButton; }
    Pill& chooseFolderPill() noexcept { return *chooseFolderButton; }
    Pill& clearLibraryPill() noexcept { return *clearLibraryButton; }
    Pill& forgetFolderPill() noexcept { return *forgetFolderButton; }
    juce::TextEditor& modelField (Job j) noexcept { return j == Job::Tagging ? tagModelField : aiModelField; }
    juce::TextEditor& apiKeyField() noexcept { return keyField; }
    /** Where the shown key is kept, as the key hint says it after the key's
        start: empty until the key was shown, and while it is blank. */
    juce::String keyPlaceText() const;
    /** The rectangle of the status row. */
    juce::Rectangle<int> statusRow() const noexcept { return statusArea; }
    /** Where the FOLDER row's text is drawn. */
    juce::Rectangle<int> folderTextArea() const noexcept { return folderArea; }

    /** The PICK menu of a job: item id i + 1 is model entry i. */
    juce::PopupMenu buildModelMenu (Job job) const;
    /** What a PICK result does: fills the field and stores the model. */
    void pickedModel (Job job, int result);

    // ---- sample folders (AiPanelFolders.cpp) ----------------------------------------
    /** CHOOSE FOLDER: asks for the folder the next tagging run reads. */
    void chooseFolder();
    /** FORGET FOLDER (all false) and CLEAR LIBRARY (all true) of the AI tab or
        the samples page: asks, then forgetRows. */
    void forget (bool all, bool fromSamplesPage);
    /** Removes the library's rows under the folder (every row for an empty
        one), saves "tags.csv" and the folder list; the rows removed. */
    int forgetRows (const juce::String& folder);
    /** IMPORT tags.csv: asks for the file, then importTagsCsv. */
    void importTags();
    /** Merges another tag table into the library and says how it went. */
    void importTagsCsv (const juce::File& file);
    /** The folder CHOOSE FOLDER picked; empty at start. */
    const juce::String& chosenFolder() const noexcept { return folder; }
    /** What the FOLDER row reads: the chosen folder, else the folders the
        library holds ("in the library: DRUMS, LOOPS"), else "no folder chosen". */
    juce::String folderAreaText() const;
    void setChosenFolder (const juce::String& f);

    /** Tests: answers the file and folder dialogs (title, start, folders
        wanted, the answer: a file, or none when cancelled) and the
        OK/Cancel question. */
    using ChooseFn = std::function<void (const juce::String&, const juce::File&, bool, std::function<void (juce::File)>)>;
    using ConfirmFn = std::function<void (const juce::String&, const juce::String&, std::function<void (bool)>)>;
    void setDialogsForTests (ChooseFn choose, ConfirmFn confirm)
    {
        chooseForTests = std::move (choose);
        confirmForTests = std::move (confirm);
    }

    // ---- folder chips (AiPanelFolders.cpp) ---------------------------------------------
    /** Makes the ALL chip and one chip per library folder again. */
    void rebuildChips();
    /** Selects a folder (empty: every folder) and shows its rows. */
    void selectFolder (const juce::String& folder);
    /** Selects the n-th listed folder (1 the first); any other n every folder. */
    void selectFolderNumber (int n);
    const juce::String& selectedFolderNow() const noexcept { return selectedFolder; }
    Chip& allChipNow() noexcept { return *allChip; }
    const std::vector<std::unique_ptr<Chip>>& folderChipsNow() const noexcept { return folderChips; }
    Pill& pageForgetPill() noexcept { return *pageForgetButton; }
    Pill& pageClearPill() noexcept { return *pageClearButton; }
    Pill& importPill() noexcept { return *importButton; }
    /** The width of a chip showing the text. */
    static int chipWidth (const juce::String& text);

    // ---- tag table (AiPanelTable.cpp) ----------------------------------------------------
    /** Column ids of the tag table. */
    enum Column : int
    {
        fileColumn = 1,
        instrumentColumn = 2,
        kindColumn = 3,
        bpmColumn = 4,
        keyColumn = 5,
        genreColumn = 6,
        styleColumn = 7,
        voicingColumn = 8
    };

    /** What one cell shows: its text and its colour. */
    struct CellLook
    {
        juce::String text;
        juce::Colour colour;
    };
    static CellLook cellLook (const kobu::library::SampleTags& row, int column);

    /** The shown rows again from the library: the selected folder's rows
        through the filter, in the current order. */
    void reloadRows();
    /** The library's rows changed: reloadRows while the page shows, else
        once it shows again (a hidden table of a large library is not
        rebuilt for every batch of a pass). */
    void libraryRowsChanged();
    /** reloadRows when the library changed while neither page showed. */
    void reloadRowsIfStale();
    /** Edits a cell in place: the tempo field, or the cell's picker. */
    void openCellEditor (int row, int column);
    void openBpmEditor (int row);
    /** Closes the tempo field; with commit stores what it holds. */
    void setRowBpm (bool commit);
    /** Puts the tempo field over its cell. */
    void placeBpmEditor();
    /** Stores one edited row and tells how it went. */
    void saveRow (const kobu::library::SampleTags& row, const juce::String& message);
    /** A column by name ("file", "bpm", ...) for the cell editor; for "bpm"
        with a text, the text is committed as the tempo. */
    void openCellByName (int row, const juce::String& columnName, const juce::String& text);
    /** Sorts by a column named as the header names it, lower-case. */
    void sortByName (const juce::String& columnName, bool forwards);

    const std::vector<kobu::library::SampleTags>& shownRowsNow() const noexcept { return shownRows; }
    juce::TableListBox& tableNow() noexcept { return table; }
    juce::TextEditor& bpmField() noexcept { return bpmEditor; }
    int bpmEditRowNow() const noexcept { return bpmEditRow; }

    // TableListBoxModel
    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics& g, int row, int column, int width, int height, bool selected) override;
    void cellClicked (int row, int column, const juce::MouseEvent& e) override;
    void cellDoubleClicked (int, int, const juce::MouseEvent&) override {}
    void sortOrderChanged (int column, bool forwards) override;
    juce::String getCellTooltip (int row, int column) override;

    // ---- cell pickers (AiPanelPickers.cpp) ----------------------------------------------
    /** The pop-up pickers of the KIND, KEY, GENRE, STYLE and INSTRUMENT cells,
        for a copy of the row, at the cell's rectangle on the screen. */
    void pickKind (const kobu::library::SampleTags& row, juce::Rectangle<int> cell);
    void pickKey (const kobu::library::SampleTags& row, juce::Rectangle<int> cell);
    void pickGenre (const kobu::library::SampleTags& row, juce::Rectangle<int> cell);
    void pickStyle (const kobu::library::SampleTags& row, juce::Rectangle<int> cell);
    void pickInstrument (const kobu::library::SampleTags& row, juce::Rectangle<int> cell);
    /** The menus, with the row's choice ticked. */
    static juce::PopupMenu kindMenu (const kobu::library::SampleTags& row);
    static juce::PopupMenu keyMenu (const kobu::library::SampleTags& row);
    static juce::PopupMenu genreMenu (const kobu::library::SampleTags& row);
    static juce::PopupMenu styleMenu (const kobu::library::SampleTags& row);
    /** What a chosen item id does to the row as it was when the menu opened. */
    void kindPicked (kobu::library::SampleTags row, int id);
    void keyPicked (kobu::library::SampleTags row, int id);
    void genrePicked (kobu::library::SampleTags row, int id);
    void stylePicked (kobu::library::SampleTags row, int id);
    void instrumentPicked (kobu::library::SampleTags row, int instrument, const std::string& word);
    /** The sample metadata editor for a shown row; with a tempo text it is
        typed into BPM and OK pressed at once. */
    void editRow (int row);
    void editRowAt (int row, const juce::String& bpmText);

    /** Tests: answer the cell menus (the menu, the cell, the answer by item
        id) and the instrument menu (the row, the answer) instead of showing them. */
    using MenuFn = std::function<void (juce::PopupMenu, juce::Rectangle<int>, std::function<void (int)>)>;
    using InstrumentMenuFn
        = std::function<void (const kobu::library::SampleTags&, std::function<void (int, int, const std::string&)>)>;
    void setMenusForTests (MenuFn menus, InstrumentMenuFn instruments)
    {
        menuForTests = std::move (menus);
        instrumentMenuForTests = std::move (instruments);
    }

    // ---- vocabulary bands (AiPanelBands.cpp) -------------------------------------------
    /** A row of the bands; the same numbers are the vocabulary editor's kinds. */
    enum Band : int
    {
        instrumentBand = 0,
        genreBand = 1,
        styleBand = 2
    };
    /** One chip of a band: a word and the rows that carry it under the filter. */
    struct BandEntry
    {
        std::string word; ///< the library word, or an own word in key form
        int count = 0;
        bool on = false; ///< chosen in the filter
        bool mine = false; ///< an own word of the user
        std::unique_ptr<Chip> chip;
    };
    struct BandRow
    {
        std::vector<BandEntry> entries; ///< in display order
        std::unique_ptr<Chip> overflow, add;
        int hidden = 0; ///< entries that did not fit at the last layout
        juce::Rectangle<int> labelArea;
    };
    /** The row's entries from the counts under the filter: chosen first, then
        own words, then larger counts, ties in table order; a chip for each. */
    void rebuildBand (Band band, BandRow& row);
    /** All three rows again, then the layout. */
    void rebuildBands();
    /** A chip's press: the word in or out of the table's filter. */
    void toggleBandWord (Band band, const std::string& word);
    /** The menu of the chips that did not fit. */
    void showOverflow (Band band);
    /** An own word's right-click: the menu that removes it. */
    void askRemoveVocab (const std::string& word, Chip& chip);
    /** Removes an own word, saves and re-tags the rows; the rows changed, or
        -1 when the word was not in the vocabulary. */
    int removeVocab (const std::string& key);
    /** removeVocab of the word's key form. */
    int removeVocabWord (const juce::String& word);
    /** Opens the vocabulary editor for the band, filled from the prefill
        ("name=…;bpm=120-128"), and with pressOk confirmed at once. Returns the
        editor, which closes (and goes) on the next turns of the loop when OK
        succeeded. */
    VocabEditor* addVocab (Band band, const juce::String& prefill, bool pressOk);
    /** The editor's answer: adds the word, saves and re-tags the rows. */
    void storeVocab (const VocabEditor::Entry& entry);
    /** addVocab with the band named: "instrument", "style", anything else the genre band. */
    VocabEditor* addVocabByName (const juce::String& band, const juce::String& prefill, bool pressOk);
    /** toggleBandWord with the band named exactly "instrument", "genre" or
        "style" (any other text does nothing) and the word trimmed and lowered. */
    void toggleBandWordByName (const juce::String& band, const juce::String& word);
    const BandRow& bandRow (Band band) const noexcept { return bands[(size_t) band]; }

    /** Tests: the progress of a tagging run as the run would set it. */
    void setRunProgressForTests (bool running, int done, int total);

    // ---- tagging runs (AiPanelRuns.cpp) --------------------------------------------------
    /** Chooses the folder and starts a tagging run over it (resend: every
        file again); "not a folder: " and the path when it is none. */
    void analyzeFolder (const juce::String& path, bool resend);
    /** The progress line of a run: the model's count, the batches in flight
        and the time left or "first batch out". */
    static juce::String runProgressText (const AiTagger::Progress& progress);
    /** A text the panel shows and its colour. */
    struct StatusLine
    {
        juce::String text;
        juce::Colour colour;
    };
    /** The report a finished run leaves on the status line. */
    static StatusLine runReport (const AiTagger::Result& result);
    /** The samples page's REPEATS text for the switch and the paths remembered. */
    static juce::String repeatsLine (bool avoidRepeats, int remembered);
    /** Page Down and Page Up move the tag table by a page, Home and End to its
        first and last rows; the selection stays. False for any other key. */
    bool scrollTable (const juce::KeyPress& key);
    /** The samples page's count of the library's rows. */
    static StatusLine indexedLine (std::size_t rows);
    bool runGoingNow() const noexcept { return runGoing; }
    Pill& analyzePill() noexcept { return *analyzeButton; }
    Pill& cancelPill() noexcept { return *cancelButton; }
    /** Sets the avoid-repeats switch as a click would, when it shows the other state. */
    void setAvoidRepeats (bool on);

    /** Tests: starts runs and cancels them instead of the panel's tagger. */
    using StartRunFn = std::function<bool (const juce::File& folder, bool resend, AiTagger::RowsFn names,
                                           AiTagger::RowsFn batch, AiTagger::ProgressFn progress,
                                           AiTagger::DoneFn done, AiTagger::RowsFn read)>;
    void setTaggerForTests (StartRunFn start, std::function<void()> cancel)
    {
        startRunForTests = std::move (start);
        cancelRunForTests = std::move (cancel);
    }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

private:
    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;
    void makeBandChips();
    /** Saves the vocabulary, applies it to every row again and reloads; the
        status says what could not be written, else done (rows changed).
        Returns the rows changed. */
    int settleVocab (const std::function<juce::String (int)>& done);
    /** Places one band's chips in its 24 px line and hides what does not fit. */
    void layoutBand (BandRow& row, juce::Rectangle<int> line);
    std::unique_ptr<Chip> makeFolderChip (const juce::String& text, const juce::String& tooltip, const juce::String& folder);
    void applySort();
    void showCellMenu (juce::PopupMenu menu, juce::Rectangle<int> cell, std::function<void (int)> result);
    MenuFn menuForTests;
    InstrumentMenuFn instrumentMenuForTests;
    /** An absolute path naming a folder of this computer. */
    static bool isFolderHere (const juce::String& path);
    /** Says how a save went: the message, or what could not be written. */
    void reportSaved (const juce::String& message, bool tagsWritten);
    void unlockAnswered (bool ok);
    void applyLock();
    void toggleAiSetup();
    void switchProvider();
    void commitModel (Job job);
    void pickModel (Job job);
    void openKeyPage();
    void toggleAvoidRepeats();
    void startRun (bool resend);
    void cancelRun();
    /** Rows read while the names are read: in the library and the table at
        once, the count on the status line; tags.csv waits for all of them. */
    void runRead (std::vector<kobu::library::SampleTags> rows, const AiTagger::Progress& progress,
                  const juce::String& runFolder);
    void runNames (std::vector<kobu::library::SampleTags> rows, const AiTagger::Progress& progress,
                   const juce::String& runFolder);
    void runBatch (std::vector<kobu::library::SampleTags> rows, const AiTagger::Progress& progress);
    void runProgress (const AiTagger::Progress& progress);
    void runFinished (AiTagger::Result result);
    /** Writes tags.csv, remembering a failure for the run's report. */
    void saveRunTags();
    /** "HEARING heard / total" while the hear pass has samples left and no run reports; else empty. */
    juce::String hearingText() const;
    void paintSamplesPage (juce::Graphics& g);
    void styleField (juce::TextEditor& field, bool masked);
    /** The status row less the progress bar's end while a bar is drawn. */
    bool barShown() const noexcept { return runGoing && progressTotal > 0; }

    TagLibrary& library;
    kobu::ai::AiSettings settings;
    theme::Look look;
    std::array<std::unique_ptr<Pill>, 3> providerPills;
    std::unique_ptr<Pill> aiSetupButton, chooseFolderButton, analyzeButton, cancelButton, getKeyButton,
        avoidRepeatsButton, pickTagModelButton, pickAiModelButton, forgetFolderButton, clearLibraryButton,
        pageForgetButton, pageClearButton, importButton, unlockButton;
    juce::TextEditor tagModelField, aiModelField, keyField;
    juce::String folder;
    /** The folder of the lit chip on the samples page; empty: every folder. */
    juce::String selectedFolder;
    std::unique_ptr<Chip> allChip;
    std::vector<std::unique_ptr<Chip>> folderChips;
    juce::TableListBox table;
    juce::TextEditor bpmEditor;
    int bpmEditRow = -1;
    /** The sample under tempo edit: the shown rows may be reloaded meanwhile. */
    std::string bpmEditPath;
    bool bpmClosing = false;
    std::vector<kobu::library::SampleTags> shownRows;
    /** 0 unsorted, else the column whose text orders the rows. */
    int sortKey = 0;
    bool sortForwards = true;
    bool sortByVoicing = false;
    std::unique_ptr<juce::FileChooser> chooser;
    ChooseFn chooseForTests;
    ConfirmFn confirmForTests;
    /** A chooser opened in the last folder (chooserStart of it). */
    void ask (const juce::String& title, const juce::File& last, bool folders, const juce::String& filter,
              std::function<void (juce::File)> answer);
    juce::String status;
    juce::Colour statusColour;
    bool statusAiTabOnly = false;
    juce::String runMessage;
    juce::Colour runColour;
    bool runGoing = false;
    int progressDone = 0, progressTotal = 0;
    int batchCount = 0;
    bool runTagsFailed = false;
    bool runRowsShown = false; ///< the run's first rows brought its folder chip
    /** The key the run went out with: it is taken out of every text the run brings back. */
    juce::String runKey;
    AiTagger tagger;
    /** After the tagger, so that it goes first: its answers reach the panel. */
    kobu::ai::ModelsCheck modelsCheck;
    StartRunFn startRunForTests;
    std::function<void()> cancelRunForTests;
    bool keyShown = false;
    bool keyReading = false;
    int keyReads = 0;        ///< reads asked for; an answer to an older one is dropped
    std::thread keyReader;   ///< the read under way, joined before the next and at the end
    /** Shows the provider's key, reading it off the message thread first
        when it was not read yet. */
    void showKeyOf (int provider);
    void keyRead (int provider, int read, const juce::String& key);
    bool rowsStale = false; ///< the library changed while the page was hidden
    int shownProvider = 0;
    bool unlocked = false, unlockPending = false;
    juce::Rectangle<int> folderArea, statusArea, privacyArea, summaryArea, keyHintArea, tagHintArea, aiHintArea;
    juce::Rectangle<int> providerLabel, tagLabel, aiLabel, keyLabel, folderLabel, repeatsLabel, libraryLabel, pageLine;
    juce::Rectangle<int> repeatsArea;
    std::unique_ptr<SamplesPage> page;
    std::array<BandRow, 3> bands;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AiPanel)
};
} // namespace kobu::ui
