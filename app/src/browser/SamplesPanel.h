#pragma once

#include "browser/SampleMap.h"
#include "browser/SampleMatch.h"
#include "project/Favorite.h"

#include "kobu/library/KeyRelations.h"
#include "kobu/library/TagLibrary.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace kobu::ui
{
class SampleRow;
class MatchCard;
class FavoriteRow;
class TwoWaySwitch;

/** The samples browser of the main window's side panel: every library row
    as an entry scored against NOW, six suggestion cards (one per role) while
    no filter is on, else the filtered and sorted list; the hearted samples
    and the saved players in the hearted view. It reads the library and its
    shared chip filter directly and reports outward through its callbacks.
    Message thread only. */
class SamplesPanel : public juce::Component,
                     public juce::TooltipClient,
                     public juce::FileDragAndDropTarget,
                     public juce::DragAndDropTarget,
                     public juce::ListBoxModel
{
public:
    /** One library row as the panel lists it. */
    struct Entry
    {
        juce::String path; ///< as stored in the library
        juce::String name; ///< the file name without its extension
        juce::String folder; ///< the path before its last separator
        juce::String bpmText; ///< the tempo in decimal, or empty
        juce::String keyText; ///< root, "m" for minor, or empty
        juce::String genre;
        juce::String instrumentWord; ///< or empty
        int shelf = -1; ///< 0..7, -1 none
        int instrument = -1; ///< 0..17, -1 none
        int kind = -1; ///< -1 not decided, 0 loop, 1 one-shot
        float mapX = 0.5f, mapY = 0.5f;
        bool placed = false;
        MatchFacts facts;
        std::optional<harmony::SampleKey> scale;
    };

    /** The pill filters. */
    struct QuickFilter
    {
        int kind = 0; ///< 0 both, 1 loops, 2 one-shots, 3 hearted
        int mode = 0; ///< 0 any, 1 minor, 2 major
        int bpmTolerance = 0; ///< 0 any, 2, 5 or 10 BPM
        std::array<bool, 6> roles {};
        bool inKey = false;
    };

    /** One suggestion card's state. */
    struct CardSlot
    {
        std::vector<int> candidates; ///< entry numbers, best first
        int shown = 0;
        bool locked = false;
        juce::String lockedPath;
    };

    /** What the list sorts one entry by. */
    struct SortKey
    {
        std::string name, path;
        int index = 0;
    };

    /** One folder of the folder tree. */
    struct FolderNode
    {
        juce::String path, name;
        int count = 0, depth = 0;
        bool hasChildren = false;
        std::vector<int> children;
    };

    /** The folder list's model: the panel's visible folder rows. */
    class FolderModel : public juce::ListBoxModel, public juce::MouseListener
    {
    public:
        explicit FolderModel (SamplesPanel& p)
            : panel (p)
        {
        }
        int getNumRows () override;
        void paintListBoxItem (int, juce::Graphics&, int, int, bool) override { }
        juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;
        /** A right click: "Show in file manager" and, when the panel can, "Forget this folder". */
        void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
        void mouseDown (const juce::MouseEvent& e) override;
        /** The menu's entries for a row; empty past the end. */
        juce::StringArray menuEntries (int row) const;

    private:
        SamplesPanel& panel;
    };

    /** Made with no entries: reloadEntries reads the library's rows, as the
        window does when it opens the panel. */
    explicit SamplesPanel (TagLibrary& library);
    ~SamplesPanel () override;

    // ---- callbacks (each called only when set) ----------------------------------
    std::function<void (const Entry&, bool alt)> onAudition;
    std::function<void (const Entry&, int semitones)> onAuditionInKey;
    std::function<void (const juce::String& path)> onHeart;
    std::function<void ()> onStopAudition;
    std::function<void ()> onAddPack;
    std::function<void ()> onClose;
    std::function<void (const juce::File&)> onForgetFolder;
    std::function<void (const juce::File&)> onAddFolder;
    std::function<void ()> onFilterChanged;
    std::function<void (const juce::String& name)> onRemoveFavorite;
    std::function<void (int player)> onSavePlayer;

    /** Paths of the hearted samples. */
    std::set<juce::String> hearted;

    // ---- drag texts ----------------------------------------------------------------
    /** The drag descriptions of samples ("kobu-samples", then one path a
        line) and of a favourite ("kobu-favorite", then its name). */
    static juce::String samplesDragText (const juce::StringArray& paths);
    static juce::String favoriteDragText (const juce::String& name);
    /** The paths a samples description carries (blank lines dropped), else none. */
    static juce::StringArray draggedSamples (const juce::DragAndDropTarget::SourceDetails& details);
    /** The favourite's name a favourite description carries (trimmed), else empty. */
    static juce::String draggedFavorite (const juce::DragAndDropTarget::SourceDetails& details);

    // ---- entries, ranking and filters ----------------------------------------------
    /** Rebuilds the entries and all that follows from the library. */
    void reloadEntries ();
    /** A new NOW with the label and tooltip of the NOW row; re-ranks only when NOW changed. */
    void setNow (const SamplesNow& now, const juce::String& label, const juce::String& tooltip);
    void rescore ();
    void refilter ();
    void syncPills ();
    void toggleChip (int family, const juce::String& word);
    void clearFilters ();
    /** Any filter, sort or BROWSE ALL is on: the list shows instead of the cards. */
    bool listMode () const;
    void browseAll ();
    void setSort (int mode, bool natural);
    /** A sort tab: the current one flips, another starts in its first order. */
    void pickSort (int mode);
    void setQuickFilter (const QuickFilter& filter);
    void showFolder (const juce::String& path);

    /** The list order of the rows (entry numbers): MATCH, BPM, KEY, A–Z, NEW. */
    static std::vector<int> sortRows (std::vector<int> rows, const std::vector<SortKey>& keys,
        const std::vector<MatchFacts>& facts, const std::vector<SampleMatch>& matches, int mode,
        bool natural);

    // ---- cards ------------------------------------------------------------------------
    void refreshCards ();
    void stepCard (int role, int delta);
    void playCard (int role);
    void heartCard (int role);
    void lockCard (int role);
    void selectCard (int role);
    void shuffleCards ();
    /** The entry the card shows; -1 none. */
    int currentSuggestion (int role) const;

    // ---- hearts, favourites, playing ---------------------------------------------------
    void toggleHeart (const juce::String& path);
    void setHearts (std::set<juce::String> paths);
    /** Replaces the PLAYERS list. */
    void setFavorites (std::vector<Favorite> favorites);
    const std::vector<Favorite>& favorites () const noexcept { return savedPlayers; }
    void setPlayingPath (const juce::String& path);
    /** Opens (kind filter 3) or leaves the hearted view. */
    void showHearted (bool on);
    void toggleChips ();

    // ---- list rows -------------------------------------------------------------------------
    void clickRow (int row, juce::ModifierKeys mods);
    void selectRow (int row);
    void auditionRow (int row, bool alt);

    // ---- the map --------------------------------------------------------------------------
    /** LIST | MAP: the map replaces the body's list or cards. */
    void setMapView (bool on);
    /** BY FAMILY | BY GENRE: the map's sectors and legend. */
    void setMapGrouping (bool byGenre);
    /** CIRCLE | PLANE: 0 or 1. */
    void setMapShape (int mode);
    /** The map's legend and points from the entries, then the lit dots. */
    void rebuildMapPoints ();

    // ---- status and log texts ---------------------------------------------------------------
    void setStatus (const juce::String& text, float progress, bool warning);
    juce::String stateSummary () const;
    juce::String cardsSummary () const;

    // ---- read by the main component and tests -------------------------------------------------
    const std::vector<Entry>& getEntries () const noexcept { return entries; }
    const std::vector<int>& shownRows () const noexcept { return rows; }
    const std::vector<SampleMatch>& getMatches () const noexcept { return matches; }
    const std::vector<MatchFacts>& getFacts () const noexcept { return facts; }
    const SamplesNow& getNow () const noexcept { return now; }
    const QuickFilter& quickFilter () const noexcept { return quick; }
    const CardSlot& card (int role) const { return cards[(size_t)role]; }
    const std::set<int>& selection () const noexcept { return selectedRows; }
    int anchor () const noexcept { return anchorRow; }
    int sort () const noexcept { return sortMode; }
    bool sortIsNatural () const noexcept { return sortNatural; }
    const juce::String& chosenFolder () const noexcept { return folder; }
    const juce::String& playing () const noexcept { return playingPath; }
    const juce::String& statusText () const noexcept { return status; }
    int measured () const noexcept { return measuredPercent; }
    double lastRankMillis () const noexcept { return rankMillis; }
    bool isMapView () const noexcept { return mapView; }
    bool isMapByGenre () const noexcept { return byGenre; }
    const std::vector<FolderNode>& folderTree () const noexcept { return folderNodes; }
    const std::vector<int>& folderListRows () const noexcept { return folderRows; }
    /** The chip pills of a family (0 instrument, 1 genre, 2 style), in their order. */
    const std::vector<std::unique_ptr<class Pill>>& chips (int family) const
    {
        return chipPills[(size_t)family];
    }

    // ---- components ----------------------------------------------------------------------------
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized () override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    juce::String getTooltip () override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    int getNumRows () override;
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override { }
    juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;

    /** Tests: the children by what they are. */
    juce::ListBox& folderListBox () noexcept { return folderList; }
    FolderModel& folderListModel () noexcept { return *folderModel; }
    class Stepper& tolerance () noexcept { return *toleranceStepper; }
    juce::ListBox& sampleListBox () noexcept { return sampleList; }
    MatchCard& matchCard (int role) { return *matchCards[(size_t)role]; }
    class Pill& filterPill (const juce::String& text);
    class Pill& addPackButton () noexcept { return *addPackPill; }
    int draggedPlayer () const noexcept { return dragOverPlayer; }
    SampleMap& sampleMap () noexcept { return map; }
    const std::array<juce::Rectangle<int>, 5>& sortTabAreas () const noexcept { return sortTabs; }
    TwoWaySwitch& listMapSwitch () noexcept { return *listSwitch; }
    TwoWaySwitch& mapShapeSwitch () noexcept { return *mapModeSwitch; }
    TwoWaySwitch& mapGroupSwitch () noexcept { return *groupSwitch; }

private:
    bool passesQuickFilters (int entry) const;
    bool passesChips (const Entry& entry) const;
    bool chipFilterOn () const;
    void rebuildChips ();
    void buildFolderTree ();
    void flattenFolders ();
    void refresh ();
    void layoutCards (juce::Rectangle<int> area);
    void layoutChips (juce::Rectangle<int> area);
    void layoutPlayers ();
    void startSamplesDrag (int row);
    void startFavoriteDrag (int index);
    void dragCard (int role);
    void startMapDrag (int entry);
    /** The last entry of the path; -1 for none or an empty path. */
    int lastEntryOf (const juce::String& path) const;
    void paintEmpty (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title,
        const juce::String& hint) const;
    bool otherFilterThanKind () const;
    void setMarkDropLit (bool lit);

    TagLibrary& library;
    library::SampleFilter& filter;
    std::vector<Entry> entries;
    std::vector<int> rows;
    juce::String folder;
    bool mapView = false;
    bool byGenre = false;
    int anchorRow = -1;
    std::set<int> selectedRows;
    juce::String playingPath;
    juce::String status;
    float progress = -1.0f;
    bool warning = false;
    std::vector<FolderNode> folderNodes;
    std::vector<int> folderRoots;
    std::set<juce::String> openFolders;
    std::vector<int> folderRows;

    std::vector<Favorite> savedPlayers;
    int dragOverPlayer = -1;

    SamplesNow now;
    juce::String nowLabel, nowTooltip;
    QuickFilter quick;
    int sortMode = 0;
    bool sortNatural = true;
    bool browseAllOn = false;
    bool chipsShown = false;
    std::vector<SortKey> sortKeys;
    std::vector<SampleMatch> matches;
    std::vector<MatchFacts> facts;
    double rankMillis = 0.0;
    int shuffleCount = 1;
    int measuredPercent = 0;
    int shownCount = 0;
    std::array<CardSlot, 6> cards;
    int selectedCard = -1;

    // Children, in the order they are added (later ones lie in front).
    std::unique_ptr<TwoWaySwitch> listSwitch;
    std::unique_ptr<class Pill> addPackPill;
    std::unique_ptr<class Stepper> toleranceStepper;
    std::vector<std::unique_ptr<class Pill>>
        filterPills; ///< LOOPS 1-SHOT HEART MINOR MAJOR ANY, roles, IN KEY, CLEAR, SHUFFLE
    std::array<std::vector<std::unique_ptr<class Pill>>, 3> chipPills;
    std::array<std::unique_ptr<class Pill>, 3> overflowPills;
    std::array<std::unique_ptr<MatchCard>, 6> matchCards;
    juce::Viewport playersView;
    juce::Component playersContent;
    std::vector<std::unique_ptr<FavoriteRow>> favoriteRows;
    std::unique_ptr<FolderModel> folderModel;
    juce::ListBox folderList;
    juce::ListBox sampleList;
    std::unique_ptr<TwoWaySwitch> mapModeSwitch, groupSwitch;
    SampleMap map;

    // Regions of the last layout.
    juce::Rectangle<int> headerArea, nowArea, filterArea, bpmLabelArea, sortArea, bodyArea, statusArea,
        browseArea, chipsLine, chipArea, mapRow, foldersLine, listHeader, emptyArea, playersHeading, playersArea;
    std::array<juce::Rectangle<int>, 5> sortTabs;
    std::vector<juce::Rectangle<int>> dividers;
    std::array<std::vector<int>, 3> hiddenChips;
};

/** "A minor", "Eb major": the pitch class mod 12 and the mode ("minor" when empty). */
juce::String nowKeyName (int pitchClass, const std::string& mode);
/** A pill's width for its text: the text's width at the type floor in the
    bold a pill draws when on, rounded up, plus 14. */
int pillWidth (const juce::String& text);
} // namespace kobu::ui
