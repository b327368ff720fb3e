#pragma once

#include "browser/TrackSong.h"
#include "look/Pill.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kobu::ui
{
/** The browser of the musician's song folders, shown in the side area in
    place of the samples panel: a header (TRACKS, RESCAN, + ADD FOLDER, a
    close box), the FOLDERS tree on the left, and on the right a summary
    line, the sorting column header and the song list. A song is selected by
    a click or the arrow keys and dragged out onto a strip as a samples drag
    text. The panel keeps no files and starts no threads: the owner feeds it
    folders and songs and reacts through the five callbacks. Message thread
    only. */
class TracksPanel : public juce::Component, public juce::FileDragAndDropTarget, public juce::ListBoxModel
{
public:
    /** One node of the folder tree. */
    struct FolderNode
    {
        juce::String path;
        juce::String label;
        int count = 0; ///< songs in this folder and below
        int depth = 0; ///< 0 for a song folder
        bool hasChildren = false;
        std::vector<int> children; ///< indices into nodes, sorted by label
    };

    /** What a candidate song is sorted by. */
    struct SortKey
    {
        std::string title, artist, slashPath;
        double bpm = 0.0;
        int pitchClass = -1;
        bool minor = false;
        double seconds = 0.0;
    };

    /** One song row of the list. */
    class Row : public juce::Component
    {
    public:
        Row();
        std::function<void()> onClick;
        std::function<void()> onDrag;
        const TrackSong* song = nullptr;
        bool selected = false;
        bool dragStarted = false;

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;
    };

    /** The FOLDERS list's model. It also listens to its rows, since a row
        takes its own presses and the list would never see a right click. */
    struct FolderModel : public juce::ListBoxModel, public juce::MouseListener
    {
        explicit FolderModel (TracksPanel* owner) : panel (owner) {}
        TracksPanel* panel;

        int getNumRows() override;
        void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
        juce::Component* refreshComponentForRow (int row, bool isRowSelected, juce::Component* existing) override;
        void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
        void mouseDown (const juce::MouseEvent& e) override;
        /** The entries of the folder menu of row, in order; empty outside the list. */
        juce::StringArray menuEntries (int row) const;
    };

    TracksPanel();
    ~TracksPanel() override;

    std::function<void()> onClose;
    std::function<void()> onAddFolder;
    std::function<void (const juce::File&)> onFolderDropped;
    std::function<void (const juce::File&)> onRescan;
    std::function<void (const juce::File&)> onForgetFolder;

    std::vector<juce::File> folders;
    std::vector<TrackSong> songs;
    std::vector<int> rows;
    juce::File chosenFolder;
    int sortColumn = 0;
    bool sortAscending = true;
    juce::String selectedPath;
    juce::String status;
    std::vector<FolderNode> nodes;
    std::vector<int> roots;
    std::set<juce::String> expanded;
    std::vector<int> folderRows;

    /** Replaces the folders and songs; a chosen folder that no longer
        belongs to any of them is dropped. */
    void setContent (std::vector<juce::File> newFolders, std::vector<TrackSong> newSongs);
    /** Keeps only the songs inside the given folders, and the folders. */
    void keepFolders (std::vector<juce::File> keptFolders);
    /** Takes one result of the track pass for the song of that name; a
        result that says it is no song takes it off. */
    void updateSong (const std::string& slashPath, bool isSong, double seconds, bool hasBpm, double bpm,
        int pitchClass, bool minor, bool failed);
    /** The status line at the bottom; empty hides the strip. */
    void setStatus (const juce::String& text);
    /** Limits the list to the folder (empty: all), opening every folder above it. */
    void chooseFolder (const juce::String& path);
    /** Sorts by column 0..4; the same column again flips the direction. */
    void sortBy (int column);

    void rebuildRows();
    void rebuildFolderTree();
    void flattenFolders();
    void refreshRows();
    void dragRow (int row);

    /** TITLE, ARTIST, BPM, KEY and TIME of a row or of the column header. */
    static std::array<juce::Rectangle<int>, 5> columnAreas (juce::Rectangle<int> area);
    juce::Rectangle<int> closeBoxArea() const;

    /** The summary line: "ALL FOLDERS · 3 TRACKS · 1 READING". */
    juce::String summaryText() const;

    int getNumRows() override;
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow (int row, bool isRowSelected, juce::Component* existing) override;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    Pill& addFolderPill() noexcept { return addPill; }
    Pill& rescanPill() noexcept { return rescan; }
    juce::ListBox& folderListBox() noexcept { return folderList; }
    FolderModel& folderListModel() noexcept { return *folderModel; }
    juce::ListBox& trackListBox() noexcept { return trackList; }
    juce::Rectangle<int> columnHeaderArea() const noexcept { return columnHeader; }
    juce::Rectangle<int> statusArea() const noexcept { return statusStrip; }
    juce::Rectangle<int> emptyStateArea() const noexcept { return emptyArea; }
    int folderColumnWidth() const noexcept { return folderWidth; }

private:
    Pill addPill { "+ ADD FOLDER", juce::Colour() };
    Pill rescan { "RESCAN", juce::Colour() };
    std::unique_ptr<FolderModel> folderModel;
    juce::ListBox folderList;
    juce::ListBox trackList;
    juce::Rectangle<int> header, folderColumn, foldersCaption, summaryLine, columnHeader, statusStrip, emptyArea;
    int folderWidth = 0;

    void select (const juce::String& path);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TracksPanel)
};

} // namespace kobu::ui
