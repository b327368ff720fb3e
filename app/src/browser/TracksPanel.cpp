/*
 * Holds folders and songs and shows them as a folder tree beside a sortable track table. Content
 * enters through setContent, keepFolders and updateSong; rebuildFolderTree makes nodes from it,
 * flattenFolders picks the nodes on show, and rebuildRows filters and sorts the songs into row
 * indices. The two list boxes read those results through their models. Track rows keep raw
 * pointers into the songs vector, so a change to that vector must be followed by rebuildRows
 * before the rows paint again. Choosing a folder or a sort column runs rebuildRows as well.
 */
#include "TracksPanel.h"

#include "browser/FolderRow.h"
#include "browser/SampleMatch.h"
#include "browser/SamplesPanel.h"
#include "common/OpenExternally.h"
#include "common/TrackFunctions.h"
#include "look/Glyphs.h"
#include "look/Icons.h"
#include "look/Theme.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace kobu::ui
{
namespace
{
/** The path up to its last separator; a path without one is its own parent,
    one whose only separator leads keeps that separator. */
juce::String parentOf (const juce::String& path)
{
    // The later separator of either kind wins, so a mixed path such as "C:\songs/a" is cut to
    // "C:\songs".
    const int cut = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    if (cut < 0)
        return path;
    // Callers climb until the result equals its input, so the top has to be its own parent:
    // "/music" gives "/", and "/" gives "/" again.
    if (cut == 0)
        return path.substring (0, 1);
    return path.substring (0, cut);
}

/** The part after the last separator; the whole path when it has none. */
juce::String lastPart (const juce::String& path)
{
    const int cut = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    // "/music/house" gives "house"; a path that ends in a separator gives an empty string.
    return cut < 0 ? path : path.substring (cut + 1);
}

/** The folder, or a folder inside it. */
bool inside (const juce::String& folder, const juce::File& root)
{
    // isAChildOf is false for the folder itself, so equality is asked first. Without it, songs
    // lying directly in a root would be left out.
    return sameFolder (folder, root.getFullPathName()) || juce::File (folder).isAChildOf (root);
}

// Tells whether a song has something to sort on in this column. rebuildRows puts songs without a
// value last, so a tempo of 0 does not rank as the slowest.
bool hasValue (const TracksPanel::SortKey& k, int column)
{
    switch (column)
    {
        case 0: return ! k.title.empty();
        case 1: return ! k.artist.empty();
        case 2: return k.bpm > 0.0;
        case 3: return k.pitchClass >= 0 && k.pitchClass <= 11;
        default: return k.seconds > 0.0;
    }
}

// The number to sort on for columns 2 to 4; title and artist are compared as text instead.
// Rounding lets near-equal values tie so that the title decides: 124.46 and 124.54 BPM both become
// 1245, and 199.6 and 200.4 seconds both become 200.
long long columnValue (const TracksPanel::SortKey& k, int column)
{
    switch (column)
    {
        case 2: return std::llround (k.bpm * 10.0);
        case 3: return camelotIndex (k.pitchClass, k.minor);
        default: return std::llround (k.seconds);
    }
}

// Every word of the panel reads at the type floor; the header, lines and
// rows are as high as that type needs.
constexpr float kTextFont = theme::kFloorFontHeight;
constexpr int kHeaderHeight = 28, kCaptionHeight = 18, kSummaryHeight = 20, kColumnHeaderHeight = 20;
constexpr int kRowHeight = 24;
// The value columns: a heading with its sort chevron, or a value ("124.5",
// "F#m", "12:34"), at the floor.
constexpr int kTimeWidth = 52, kKeyWidth = 48, kBpmWidth = 54;

/** A header pill as wide as its word at the floor and its margins. */
int headerPillWidth (const juce::String& text)
{
    // Rounded up so that the word still fits: 52.3 pixels of text give 53 + 14 = 67.
    return (int) std::ceil (theme::textWidth (theme::mono (kTextFont, juce::Font::bold), text)) + 14;
}
} // namespace

// ---- rows ------------------------------------------------------------------------

TracksPanel::Row::Row() { setRepaintsOnMouseActivity (true); }

// The press itself selects, so the song is already the selected one when a drag begins. Clearing
// the flag here allows one new drag per press.
void TracksPanel::Row::mouseDown (const juce::MouseEvent&)
{
    dragStarted = false;
    if (onClick)
        onClick();
}

void TracksPanel::Row::mouseDrag (const juce::MouseEvent& e)
{
    if (dragStarted)
        return;
    // Movement under five pixels still counts as a click, so a slightly unsteady hand does not
    // start a drag.
    if (juce::roundToInt (e.getDistanceFromDragStart()) < 5)
        return;
    dragStarted = true;
    if (onDrag)
        onDrag();
}

void TracksPanel::Row::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    // A selected row gets no hover tint, so its translucent blue lies over the same base colour
    // with or without the mouse.
    g.fillAll (isMouseOver (true) && ! selected ? theme::panel : theme::surface);
    if (selected)
        g.fillAll (theme::blue.withAlpha ((juce::uint8) 0x4c));
    g.setColour (theme::lineStrong);
    g.fillRect (0, h - 1, w, 1);
    // A row past the end of the list has no song and stays blank apart from its rule.
    if (song == nullptr)
        return;
    // Uses the same split as the column header, less the bottom pixel that belongs to the rule.
    auto columns = columnAreas ({ 0, 0, w, juce::jmax (0, h - 1) });
    const bool timeShown = columns[4].getWidth() > 0;
    // paint trims the headings by the same six pixels, which keeps right-aligned values in line
    // with them.
    for (auto& c : columns)
        c.setWidth (juce::jmax (0, c.getWidth() - 6));

    g.setFont (theme::font (kTextFont));
    g.setColour (theme::textBright);
    g.drawText (song->title, columns[0], juce::Justification::centredLeft, true);
    g.setColour (theme::text);
    g.drawText (song->artist, columns[1], juce::Justification::centredLeft, true);

    g.setFont (theme::mono (kTextFont));
    const auto right = juce::Justification::centredRight;
    const auto drawValue = [&] (const juce::String& text, juce::Rectangle<int> area, bool dim) {
        g.setColour (dim ? theme::textDim : theme::text);
        g.drawText (text, area, right, false);
    };
    // A dim ellipsis means not read yet, while a dash means the read is over and there is no
    // value. A failed song without tempo or key therefore shows dashes.
    if (song->state == 0)
    {
        drawValue (ellipsisMark(), columns[2], true);
        drawValue (ellipsisMark(), columns[3], true);
    }
    else
    {
        drawValue (song->bpm > 0.0 ? bpmText (song->bpm) : dashMark(), columns[2], false);
        drawValue (song->pitchClass >= 0 ? harmony::keyLabel (song->pitchClass, song->minor) : dashMark(), columns[3],
            false);
    }
    if (timeShown)
    {
        // The length does not follow the state: an empty text from durationText shows the ellipsis
        // even for a song that has been read.
        const auto length = durationText (song->seconds);
        if (length.empty())
            drawValue (ellipsisMark(), columns[4], true);
        else
            drawValue (juce::String (length), columns[4], false);
    }
}

// ---- folder list --------------------------------------------------------------------

int TracksPanel::FolderModel::getNumRows() { return (int) panel->folderRows.size(); }

// The list box passes in an old component for reuse and takes over the one returned. A component
// of another type is not handed back, so it must be deleted here.
juce::Component* TracksPanel::FolderModel::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    auto* folderRow = dynamic_cast<FolderRow*> (existing);
    if (folderRow == nullptr)
    {
        delete existing;
        folderRow = new FolderRow();
        // Brings presses on the row component to this model's mouseDown, which opens the menu.
        // Reused rows keep the listener, so it is added only on creation.
        folderRow->addMouseListener (this, false);
    }
    // For a row past the end the callbacks are cleared too, or a reused component would still act
    // on the folder it showed before.
    if (row < 0 || row >= (int) panel->folderRows.size())
    {
        folderRow->setRow ({}, 0, 0, false, false);
        folderRow->onToggle = nullptr;
        folderRow->onClick = nullptr;
        return folderRow;
    }
    const auto& n = panel->nodes[(size_t) panel->folderRows[(size_t) row]];
    folderRow->setRow (n.label, n.count, n.depth, n.hasChildren, panel->expanded.count (n.path) > 0);
    const bool chosen = sameFolder (n.path, panel->chosenFolder.getFullPathName());
    if (folderRow->selected != chosen)
    {
        folderRow->selected = chosen;
        folderRow->repaint();
    }
    auto* owner = panel;
    // The callbacks keep a copy of the path, because the node reference does not outlive a rebuild
    // of the tree.
    const auto path = n.path;
    folderRow->onToggle = [owner, path] {
        // erase returns 0 when the folder was closed, so one call both tests for an open folder
        // and closes it.
        if (owner->expanded.erase (path) == 0)
            owner->expanded.insert (path);
        owner->flattenFolders();
    };
    folderRow->onClick = [owner, path] {
        // A click on the folder already chosen passes an empty path, which clears the filter.
        owner->chooseFolder (sameFolder (path, owner->chosenFolder.getFullPathName()) ? juce::String()
                                                                                            : path);
    };
    return folderRow;
}

// Builds the labels that listBoxItemClicked turns into actions by comparing their text. Change a
// label in both places: one that matches neither of the first two falls through to the forget
// action.
juce::StringArray TracksPanel::FolderModel::menuEntries (int row) const
{
    juce::StringArray entries;
    if (row < 0 || row >= (int) panel->folderRows.size())
        return entries;
    // The desktop's file manager shows the folder; there is no Finder here.
    entries.add ("Show in file manager");
    if (panel->onRescan)
        entries.add ("Rescan this folder");
    // Only nodes at depth 0 stand for entries of the folders list. Deeper ones exist because songs
    // lie in them, so they cannot be forgotten on their own.
    if (panel->nodes[(size_t) panel->folderRows[(size_t) row]].depth == 0 && panel->onForgetFolder)
        entries.add ("Forget this folder");
    return entries;
}

void TracksPanel::FolderModel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown() || row < 0 || row >= (int) panel->folderRows.size())
        return;
    // The menu is shown asynchronously, so the tree may be rebuilt or the panel deleted before an
    // entry is picked. The path is therefore copied and the panel is held through a SafePointer.
    const auto path = panel->nodes[(size_t) panel->folderRows[(size_t) row]].path;
    juce::Component::SafePointer<TracksPanel> owner (panel);
    juce::PopupMenu menu;
    for (const auto& entry : menuEntries (row))
    {
        if (entry == "Show in file manager")
            menu.addItem (entry, [path] { openExternally (path); });
        else if (entry == "Rescan this folder")
            menu.addItem (entry, [owner, path] {
                if (owner != nullptr && owner->onRescan)
                    owner->onRescan (juce::File (path));
            });
        else
            menu.addItem (entry, [owner, path] {
                if (owner != nullptr && owner->onForgetFolder)
                    owner->onForgetFolder (juce::File (path));
            });
    }
    menu.showMenuAsync (juce::PopupMenu::Options().withMousePosition());
}

void TracksPanel::FolderModel::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown())
        return;
    // The event comes from a row component, so the list box is asked which row it belongs to; the
    // answer is negative when it belongs to none.
    const int row = panel->folderList.getRowNumberOfComponent (e.eventComponent);
    if (row >= 0)
        listBoxItemClicked (row, e);
}

// ---- the panel ------------------------------------------------------------------------

TracksPanel::TracksPanel()
{
    for (auto* pill : { &addPill, &rescan })
    {
        pill->setTint (theme::blue);
        pill->setFontSize (kTextFont);
        pill->setStyle (Pill::styleTileText);
    }
    addPill.onClick = [this] {
        if (onAddFolder)
            onAddFolder();
    };
    rescan.onClick = [this] {
        // With no folder chosen this passes an empty File, so the handler must tell that apart
        // from a single folder.
        if (onRescan)
            onRescan (chosenFolder);
    };
    folderModel = std::make_unique<FolderModel> (this);
    folderList.setModel (folderModel.get());
    folderList.setRowHeight (FolderRow::kRowHeight);
    trackList.setModel (this);
    trackList.setRowHeight (kRowHeight);
    for (auto* list : { &folderList, &trackList })
    {
        list->setColour (juce::ListBox::backgroundColourId, theme::surface);
        // The lists decline the keyboard focus so that the arrow keys reach the panel's own
        // keyPressed.
        list->setWantsKeyboardFocus (false);
        list->getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, theme::textDim);
        if (auto* viewport = list->getViewport())
            viewport->setScrollBarThickness (6);
    }
    setOpaque (true);
    setWantsKeyboardFocus (true);
    addAndMakeVisible (addPill);
    addAndMakeVisible (rescan);
    addAndMakeVisible (folderList);
    addAndMakeVisible (trackList);
}

TracksPanel::~TracksPanel()
{
    // The list boxes hold plain pointers to this panel and to folderModel, so they let go before
    // either is destroyed.
    trackList.setModel (nullptr);
    folderList.setModel (nullptr);
}

// Replaces folders and songs together. The chosen folder stays if it still lies in one of the new
// folders; otherwise the filter is cleared, as it would hide every song within the new folders.
void TracksPanel::setContent (std::vector<juce::File> newFolders, std::vector<TrackSong> newSongs)
{
    folders = std::move (newFolders);
    songs = std::move (newSongs);
    if (chosenFolder != juce::File())
    {
        const auto chosen = chosenFolder.getFullPathName();
        const bool kept = std::any_of (folders.begin(), folders.end(),
            [&] (const juce::File& f) { return inside (chosen, f); });
        if (! kept)
            chosenFolder = juce::File();
    }
    rebuildFolderTree();
    rebuildRows();
    // The size has not changed, but resized also shows or hides the lists and enables the rescan
    // pill by whether there are folders.
    resized();
    repaint();
}

// Narrows the content without a new scan, so tempo, key and length already read are kept. The
// songs are moved out of the old vector, which must not be used again until setContent has
// replaced it.
void TracksPanel::keepFolders (std::vector<juce::File> keptFolders)
{
    std::vector<TrackSong> kept;
    for (auto& song : songs)
        if (std::any_of (keptFolders.begin(), keptFolders.end(),
                [&] (const juce::File& f) { return inside (song.folder, f); }))
            kept.push_back (std::move (song));
    setContent (std::move (keptFolders), std::move (kept));
}

// Writes one reading result into the song whose slashPath matches exactly; a result for a name not
// in the list is ignored.
void TracksPanel::updateSong (const std::string& slashPath, bool isSong, double seconds, bool hasBpm, double bpm,
    int pitchClass, bool minor, bool failed)
{
    auto it = std::find_if (songs.begin(), songs.end(), [&] (const TrackSong& s) { return s.slashPath == slashPath; });
    if (it == songs.end())
        return;
    // A file that turns out not to be a song leaves the list, and the tree is rebuilt because the
    // counts of its folders change.
    if (! isSong)
    {
        songs.erase (it);
        rebuildFolderTree();
    }
    else
    {
        // A result without a length keeps the one already known, whereas tempo and key are
        // overwritten each time.
        if (seconds > 0.0)
            it->seconds = seconds;
        it->pitchClass = pitchClass;
        it->minor = minor;
        it->bpm = hasBpm ? bpm : 0.0;
        // Failure outranks tempo: a failed result with a tempo still gets state 3.
        it->state = failed ? 3 : (hasBpm ? 1 : 2);
    }
    rebuildRows();
    // rebuildRows has already repainted the track list; the summary needs its own repaint because
    // its track and reading counts may have changed.
    repaint (summaryLine);
}

void TracksPanel::setStatus (const juce::String& text)
{
    // The strip takes space only while there is text, so the layout runs only when it appears or
    // goes. Swapping one text for another needs just a repaint.
    const bool wasShown = status.isNotEmpty();
    status = text;
    if (wasShown != status.isNotEmpty())
        resized();
    repaint();
}

// Filters the tracks to one folder and what lies below it; an empty path removes the filter.
void TracksPanel::chooseFolder (const juce::String& path)
{
    chosenFolder = path.isEmpty() ? juce::File() : juce::File (path);
    if (path.isNotEmpty())
    {
        // Opens the folders above so that the chosen one can be seen: "/music/a/b" opens
        // "/music/a", "/music" and "/". The chosen folder itself is not opened, and a path without
        // a node changes nothing on show.
        auto at = path;
        for (;;)
        {
            const auto parent = parentOf (at);
            if (parent == at)
                break;
            expanded.insert (parent);
            at = parent;
        }
    }
    // Has to come before the scroll, which takes its row number from the new folderRows.
    flattenFolders();
    for (int r = 0; r < (int) folderRows.size(); ++r)
        if (path.isNotEmpty() && sameFolder (nodes[(size_t) folderRows[(size_t) r]].path, path))
            folderList.scrollToEnsureRowIsOnscreen (r);
    rebuildRows();
    repaint();
}

void TracksPanel::sortBy (int column)
{
    // A second click on the same heading turns the direction round; another heading starts
    // ascending.
    if (column == sortColumn)
        sortAscending = ! sortAscending;
    else
    {
        sortColumn = column;
        sortAscending = true;
    }
    rebuildRows();
    repaint();
}

// Fills rows with indices into songs, filtered by the chosen folder and sorted. The songs
// themselves stay in place.
void TracksPanel::rebuildRows()
{
    std::vector<int> candidates;
    // One key per song, at the song's own index, so the text is converted once and not at each
    // comparison. Keys of filtered songs stay blank and are not read.
    std::vector<SortKey> keys (songs.size());
    for (int i = 0; i < (int) songs.size(); ++i)
    {
        const auto& s = songs[(size_t) i];
        if (chosenFolder != juce::File() && ! inside (s.folder, chosenFolder))
            continue;
        auto& k = keys[(size_t) i];
        k.title = s.title.toStdString();
        k.artist = s.artist.toStdString();
        k.slashPath = s.slashPath;
        k.bpm = s.bpm;
        k.pitchClass = s.pitchClass;
        k.minor = s.minor;
        k.seconds = s.seconds;
        candidates.push_back (i);
    }
    const int column = sortColumn;
    const bool ascending = sortAscending;
    std::sort (candidates.begin(), candidates.end(), [&] (int ia, int ib) {
        const auto& a = keys[(size_t) ia];
        const auto& b = keys[(size_t) ib];
        const bool va = hasValue (a, column), vb = hasValue (b, column);
        // Decided before the direction is looked at, so songs without a value stay at the end in
        // descending order too.
        if (va != vb)
            return va;
        if (va)
        {
            int order = 0;
            if (column == 0)
                order = naturalCompare (a.title, b.title);
            else if (column == 1)
                order = naturalCompare (a.artist, b.artist);
            else
            {
                const auto x = columnValue (a, column), y = columnValue (b, column);
                order = x < y ? -1 : (x > y ? 1 : 0);
            }
            if (order != 0)
                return ascending ? order < 0 : order > 0;
        }
        // Ties fall back to title and then path, ascending in both directions. std::sort does not
        // keep the order of equal items, so without this tied songs could change places between
        // rebuilds.
        if (const int titles = naturalCompare (a.title, b.title); titles != 0)
            return titles < 0;
        return a.slashPath < b.slashPath;
    });
    rows = std::move (candidates);
    refreshRows();
}

// Points the row components at their songs again after rows or songs changed, and updates the
// selection mark. Rows out of view may have no component; refreshComponentForRow fills those in
// when they are needed.
void TracksPanel::refreshRows()
{
    trackList.updateContent();
    for (int r = 0; r < (int) rows.size(); ++r)
        if (auto* row = dynamic_cast<Row*> (trackList.getComponentForRowNumber (r)))
        {
            row->song = &songs[(size_t) rows[(size_t) r]];
            row->selected = row->song->path == selectedPath;
            row->repaint();
        }
    trackList.repaint();
}

void TracksPanel::rebuildFolderTree()
{
    nodes.clear();
    roots.clear();
    std::map<juce::String, int> byPath;
    // Finds or adds the node of a path and returns its index. Indices are used throughout because
    // push_back may move the nodes in memory.
    const auto nodeOf = [&] (const juce::String& path, int depth) {
        if (auto it = byPath.find (path); it != byPath.end())
            return it->second;
        FolderNode n;
        n.path = path;
        n.label = lastPart (path);
        n.depth = depth;
        nodes.push_back (std::move (n));
        byPath.emplace (path, (int) nodes.size() - 1);
        return (int) nodes.size() - 1;
    };
    // Folders go in first, which gives them depth 0 and a row even when they hold no songs.
    for (const auto& f : folders)
        roots.push_back (nodeOf (f.getFullPathName(), 0));

    for (const auto& song : songs)
    {
        int root = -1;
        // The first listed folder that holds the song takes it; a song outside all of them gets no
        // place in the tree.
        for (size_t r = 0; r < roots.size() && root < 0; ++r)
            if (inside (song.folder, folders[r]))
                root = roots[r];
        if (root < 0)
            continue;
        const juce::File rootFile (nodes[(size_t) root].path);
        std::vector<juce::String> chain;
        // Collects the folders from the song's own up to just below the root. For root "/music"
        // and folder "/music/a/b" the chain is "/music/a/b", "/music/a". Walking it backwards
        // makes "a" at depth 1 and then "b" at depth 2, and adds one to each as well as to the
        // root, so a count includes subfolders.
        for (auto at = song.folder; ! sameFolder (at, rootFile.getFullPathName()) && juce::File (at).isAChildOf (rootFile);)
        {
            chain.push_back (at);
            const auto parent = parentOf (at);
            if (parent == at)
                break;
            at = parent;
        }
        nodes[(size_t) root].count += 1;
        int parent = root;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        {
            const int node = nodeOf (*it, nodes[(size_t) parent].depth + 1);
            // Taken only after nodeOf has run, since that call may grow nodes and invalidate an
            // earlier reference.
            auto& children = nodes[(size_t) parent].children;
            if (std::find (children.begin(), children.end(), node) == children.end())
                children.push_back (node);
            nodes[(size_t) parent].hasChildren = true;
            nodes[(size_t) node].count += 1;
            parent = node;
        }
    }
    // With no folder marked as open, the roots are opened so that their first level shows.
    if (expanded.empty())
        for (int r : roots)
            expanded.insert (nodes[(size_t) r].path);
    // Only the child lists are sorted. The nodes must keep their places because roots and children
    // refer to them by index.
    for (auto& n : nodes)
        std::sort (n.children.begin(), n.children.end(), [this] (int a, int b) {
            return nodes[(size_t) a].label.compareNatural (nodes[(size_t) b].label) < 0;
        });
    flattenFolders();
}

// Lists the visible nodes depth first, each parent directly above its children. A closed folder
// adds its own row but nothing below it, even if a subfolder is still marked as open.
void TracksPanel::flattenFolders()
{
    folderRows.clear();
    std::function<void (int)> add = [&] (int node) {
        folderRows.push_back (node);
        if (expanded.count (nodes[(size_t) node].path) > 0)
            for (int child : nodes[(size_t) node].children)
                add (child);
    };
    for (int r : roots)
        add (r);
    folderList.updateContent();
    folderList.repaint();
}

void TracksPanel::dragRow (int row)
{
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    if (container == nullptr || row < 0 || row >= (int) rows.size())
        return;
    const auto& song = songs[(size_t) rows[(size_t) row]];
    auto* rowComponent = trackList.getComponentForRowNumber (row);
    juce::ScaledImage image;
    if (rowComponent != nullptr)
    {
        const auto scale = theme::pictureScale (*rowComponent);
        // The row's picture is taken at the display's scale and framed. The inner block ends the
        // Graphics before the alpha of the finished image is changed.
        auto snapshot = rowComponent->createComponentSnapshot (rowComponent->getLocalBounds(), true, scale);
        {
            juce::Graphics g (snapshot);
            g.setColour (theme::blue);
            g.drawRect (snapshot.getBounds(), 1);
        }
        snapshot.multiplyAllAlphas (0.9f);
        image = juce::ScaledImage (snapshot, scale);
    }
    // The text comes from SamplesPanel, so a track is dragged in the same form as samples are.
    // Without a row component the panel itself is the source.
    container->startDragging (SamplesPanel::samplesDragText (juce::StringArray (song.path)),
        rowComponent != nullptr ? rowComponent : this, image, false);
}

// Splits a width into title, artist, tempo, key and time, taking the value columns from the right
// first. At 400 pixels, 392 remain after the margin; time 52, key 48 and tempo 54 leave 238, of
// which the title gets 138 and the artist 100. Below 300 the time column has no width and the
// other two value columns shrink.
std::array<juce::Rectangle<int>, 5> TracksPanel::columnAreas (juce::Rectangle<int> area)
{
    const bool wide = area.getWidth() >= 300;
    auto rest = area.withTrimmedLeft (juce::jmin (8, area.getWidth()));
    std::array<juce::Rectangle<int>, 5> c;
    // Each value column holds its heading with the sort chevron and its
    // value ("124.5", "F#m", "12:34") at the type floor.
    c[4] = wide ? rest.removeFromRight (juce::jmin (kTimeWidth, rest.getWidth())) : rest.withWidth (0).withX (rest.getRight());
    c[3] = rest.removeFromRight (juce::jmin (wide ? kKeyWidth : kKeyWidth - 4, rest.getWidth()));
    c[2] = rest.removeFromRight (juce::jmin (wide ? kBpmWidth : kBpmWidth - 6, rest.getWidth()));
    c[0] = rest.removeFromLeft ((int) std::lround (0.58 * rest.getWidth()));
    c[1] = rest;
    return c;
}

// The right 24 pixels of the header, shared by the drawing of the cross and the click test so that
// they agree.
juce::Rectangle<int> TracksPanel::closeBoxArea() const
{
    return header.withTrimmedLeft (juce::jmax (0, header.getWidth() - 24));
}

juce::String TracksPanel::summaryText() const
{
    juce::String text;
    if (chosenFolder != juce::File())
        text = lastPart (chosenFolder.getFullPathName()).toUpperCase();
    else
        text = "ALL FOLDERS";
    text << dotSeparator() << (int) rows.size() << (rows.size() == 1 ? " TRACK" : " TRACKS");
    // Counts only the rows on show, so a chosen folder reports its own unread songs. With none
    // left the part is dropped.
    const auto reading = std::count_if (rows.begin(), rows.end(),
        [this] (int i) { return songs[(size_t) i].state == 0; });
    if (reading > 0)
        text << dotSeparator() << (int) reading << " READING";
    return text;
}

int TracksPanel::getNumRows() { return (int) rows.size(); }

// Ownership is as for the folder rows: a component that cannot be reused is deleted, and the list
// box takes the returned one.
juce::Component* TracksPanel::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    auto* r = dynamic_cast<Row*> (existing);
    if (r == nullptr)
    {
        delete existing;
        r = new Row();
    }
    if (row >= 0 && row < (int) rows.size())
    {
        r->song = &songs[(size_t) rows[(size_t) row]];
        r->selected = r->song->path == selectedPath;
        // The path is kept rather than the row number, because a sort or filter may move the song.
        // onDrag looks up its current row when the drag starts.
        const auto path = r->song->path;
        r->onClick = [this, path] { select (path); };
        r->onDrag = [this, path] {
            for (int i = 0; i < (int) rows.size(); ++i)
                if (songs[(size_t) rows[(size_t) i]].path == path)
                    dragRow (i);
        };
    }
    else
    {
        r->song = nullptr;
        r->selected = false;
        r->onClick = nullptr;
        r->onDrag = nullptr;
    }
    r->repaint();
    return r;
}

void TracksPanel::select (const juce::String& path)
{
    selectedPath = path;
    // JUCE expects a component to be showing when it asks for focus. Having it lets the arrow keys
    // carry on from the clicked row.
    if (isShowing())
        grabKeyboardFocus();
    refreshRows();
}

void TracksPanel::mouseDown (const juce::MouseEvent& e)
{
    if (closeBoxArea().contains (e.getPosition()))
    {
        if (onClose)
            onClose();
        return;
    }
    // Without folders there is nothing to sort, so the headings ignore clicks.
    if (folders.empty() || ! columnHeader.contains (e.getPosition()))
        return;
    const auto columns = columnAreas (columnHeader);
    for (int c = 0; c < 5; ++c)
        if (columns[(size_t) c].contains (e.getPosition()))
        {
            sortBy (c);
            return;
        }
}

bool TracksPanel::keyPressed (const juce::KeyPress& key)
{
    const bool up = key.isKeyCode (juce::KeyPress::upKey);
    if (! up && ! key.isKeyCode (juce::KeyPress::downKey))
        return false;
    // The arrow key counts as handled even with no rows, so it is not passed on to a parent.
    if (rows.empty())
        return true;
    int at = -1;
    for (int r = 0; r < (int) rows.size(); ++r)
        if (songs[(size_t) rows[(size_t) r]].path == selectedPath)
            at = r;
    // With nothing selected, or the selection filtered out, either arrow goes to the first row.
    // Otherwise the step stops at the ends: in ten rows, down from row 9 stays on 9.
    const int next = juce::jlimit (0, (int) rows.size() - 1, at < 0 ? 0 : at + (up ? -1 : 1));
    selectedPath = songs[(size_t) rows[(size_t) next]].path;
    trackList.scrollToEnsureRowIsOnscreen (next);
    refreshRows();
    return true;
}

// Cuts the areas off one after another, so the order of the steps is the layout. Each cut is
// limited to what is left, so a very small panel gives empty areas and not negative ones. The last
// column of pixels is kept for the rule drawn in paintOverChildren.
void TracksPanel::resized()
{
    const int w = juce::jmax (0, getWidth() - 1);
    auto area = juce::Rectangle<int> (0, 0, w, getHeight());
    header = area.removeFromTop (juce::jmin (kHeaderHeight, area.getHeight()));
    {
        auto strip = header;
        // Leaves room for the 24-pixel close box and a gap of 4.
        strip.removeFromRight (juce::jmin (28, strip.getWidth()));
        const auto pillBox = [&] (int width) {
            auto r = strip.removeFromRight (juce::jmin (width, strip.getWidth()));
            return r.withTrimmedTop (juce::jmin (3, r.getHeight())).withHeight (juce::jmax (0, header.getHeight() - 6));
        };
        addPill.setBounds (pillBox (headerPillWidth (addPill.getText())));
        strip.removeFromRight (juce::jmin (4, strip.getWidth()));
        rescan.setBounds (pillBox (headerPillWidth (rescan.getText())));
    }
    area.removeFromTop (juce::jmin (1, area.getHeight()));
    // An empty strip has no height, which paint takes as the sign to draw no status.
    statusStrip = status.isNotEmpty() ? area.removeFromBottom (juce::jmin (30, area.getHeight()))
                                      : juce::Rectangle<int> (area.getX(), area.getBottom(), w, 0);
    // Three tenths of the width within limits: 500 gives 150, 300 gives 110 and 800 gives 190. A
    // panel narrower than that gives the folders its whole width.
    folderWidth = juce::jmin (w, juce::jlimit (110, 190, w * 3 / 10));
    folderColumn = area.removeFromLeft (folderWidth);
    {
        auto column = folderColumn;
        foldersCaption = column.removeFromTop (juce::jmin (kCaptionHeight, column.getHeight()));
        folderList.setBounds (column);
    }
    area.removeFromLeft (juce::jmin (1, area.getWidth()));
    summaryLine = area.removeFromTop (juce::jmin (kSummaryHeight, area.getHeight()));
    columnHeader = area.removeFromTop (juce::jmin (kColumnHeaderHeight, area.getHeight()));
    area.removeFromTop (juce::jmin (1, area.getHeight()));
    trackList.setBounds (area);

    const bool any = ! folders.empty();
    folderList.setVisible (any);
    trackList.setVisible (any);
    rescan.setEnabled (any);
    rescan.setAlpha (any ? 1.0f : 0.38f);
    // paint shows the hint for an empty panel only while this area is not empty.
    emptyArea = any ? juce::Rectangle<int>() : area;
}

void TracksPanel::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    g.fillAll (theme::surface);
    g.setColour (theme::text);
    g.setFont (theme::mono (kTextFont, juce::Font::bold));
    g.drawText ("TRACKS", juce::Rectangle<int> (header.getX() + 8, header.getY(), 70, header.getHeight()),
        juce::Justification::centredLeft, false);
    g.setColour (theme::lineStrong);
    g.fillRect (0, header.getBottom(), W, 1);
    // The upright rule between folders and tracks stops at the status strip when there is one.
    const int ruleBottom = statusStrip.isEmpty() ? H : statusStrip.getY();
    g.fillRect (folderWidth, header.getBottom(), 1, juce::jmax (0, ruleBottom - header.getBottom()));

    theme::caption (g, "FOLDERS",
        { foldersCaption.getX() + 8, foldersCaption.getY(), juce::jmax (0, foldersCaption.getWidth() - 8),
            foldersCaption.getHeight() },
        theme::textDim, juce::Justification::centredLeft, kTextFont);

    g.setColour (theme::text);
    g.setFont (theme::mono (kTextFont, juce::Font::bold));
    g.drawText (summaryText(),
        juce::Rectangle<int> (summaryLine.getX() + 8, summaryLine.getY(), juce::jmax (0, summaryLine.getWidth() - 14),
            summaryLine.getHeight()),
        juce::Justification::centredLeft, true);

    g.setColour (theme::panel);
    g.fillRect (columnHeader);
    static const char* const names[] = { "TITLE", "ARTIST", "BPM", "KEY", "TIME" };
    const auto columns = columnAreas (columnHeader);
    const auto& font = theme::mono (kTextFont, juce::Font::bold);
    for (int c = 0; c < 5; ++c)
    {
        const auto r = columns[(size_t) c];
        // Passes over the time heading in a narrow panel, where its column has no width.
        if (r.getWidth() <= 0)
            continue;
        const bool sorted = c == sortColumn;
        const bool leftAligned = c < 2;
        g.setColour (sorted ? theme::blue : theme::textDim);
        g.setFont (font);
        g.drawText (names[c], r.withWidth (juce::jmax (0, r.getWidth() - 6)),
            leftAligned ? juce::Justification::centredLeft : juce::Justification::centredRight, true);
        if (! sorted)
            continue;
        const int textWidth = (int) std::ceil (theme::textWidth (font, names[c]));
        // The chevron is 6 wide and stands 3 pixels from the word, after it on the left-aligned
        // headings and before it on the others. In a 54-pixel column with a 24-pixel word, the
        // word starts at 24 and the chevron at 15.
        const int x = leftAligned ? r.getX() + textWidth + 3 : r.getX() + (r.getWidth() - 6 - textWidth) - 9;
        theme::chevron (g, { x, r.getY() + r.getHeight() / 2 - 2, 6, 4 }, theme::blue, ! sortAscending);
    }
    g.setColour (theme::lineStrong);
    g.fillRect (columnHeader.getX(), columnHeader.getBottom(), columnHeader.getWidth(), 1);

    if (! emptyArea.isEmpty())
    {
        // Centres the two lines below the header: with a height of 300 and the header ending at
        // 28, the first starts at 28 + (272 - 40) / 2 = 144.
        const int top = header.getBottom() + (juce::jmax (0, H - header.getBottom()) - 40) / 2;
        g.setColour (theme::text);
        g.setFont (theme::font (17.0f));
        g.drawText ("No song folders yet.", juce::Rectangle<int> (12, top, W - 24, 22), juce::Justification::centred,
            true);
        g.setColour (theme::textDim);
        g.setFont (theme::font (kTextFont));
        g.drawText ("+ ADD FOLDER, or drop a folder of songs here.", juce::Rectangle<int> (12, top + 22, W - 24, 20),
            juce::Justification::centred, true);
    }

    if (! statusStrip.isEmpty())
    {
        g.setColour (theme::panel);
        g.fillRect (statusStrip);
        g.setColour (theme::lineStrong);
        g.fillRect (statusStrip.getX(), statusStrip.getY(), statusStrip.getWidth(), 1);
        g.setColour (theme::textBright);
        g.setFont (theme::mono (kTextFont));
        g.drawText (status, statusStrip.withTrimmedLeft (8).withTrimmedRight (8), juce::Justification::centredLeft, true);
    }
}

// Draws the right edge and the close box after the child components, so that none of them can
// cover these.
void TracksPanel::paintOverChildren (juce::Graphics& g)
{
    const int W = getWidth();
    g.setColour (theme::lineStrong);
    g.fillRect (W - 1, 0, 1, getHeight());
    const auto box = closeBoxArea();
    g.fillRect (box.getX(), box.getY(), 1, box.getHeight());
    // The 9-pixel cross sits 7.5 pixels in, which centres it in the 24-pixel box.
    drawCross (g, juce::Rectangle<float> (9.0f, 9.0f).withPosition ((float) box.getX() + 7.5f,
                      (float) box.getY() + ((float) box.getHeight() - 9.0f) / 2.0f),
        theme::text);
}

// One folder among the dragged items is enough to accept the drag; filesDropped then passes over
// the plain files.
bool TracksPanel::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& f : files)
        if (juce::File (f).isDirectory())
            return true;
    return false;
}

void TracksPanel::filesDropped (const juce::StringArray& files, int, int)
{
    if (! onFolderDropped)
        return;
    // Each dropped folder is reported by its own call, in the order of the list.
    for (const auto& f : files)
        if (juce::File (f).isDirectory())
            onFolderDropped (juce::File (f));
}

} // namespace kobu::ui
