// The samples panel's folder tree: the library's folders with the count of
// their files, opened and chosen, and the folder list's rows and menu.

#include "SamplesPanelParts.h"

#include "browser/FolderRow.h"
#include "common/OpenExternally.h"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace kobu::ui
{
using namespace samplespanel;

// ---- folder tree ----------------------------------------------------------------------------

void SamplesPanel::buildFolderTree ()
{
    // Nodes refer to each other by index into folderNodes, so a rebuild makes earlier indices
    // stale, and flattenFolders at the end renews folderRows.
    folderNodes.clear ();
    folderRoots.clear ();
    std::map<juce::String, int> byPath;
    // Finds the node for a path or makes it. The depth counts only when the node is made.
    const auto nodeFor = [&] (const juce::String& path, int depth)
    {
        if (const auto it = byPath.find (path); it != byPath.end ())
            return it->second;
        folderNodes.push_back ({ path, fileNameOf (path), 0, depth, false, {} });
        return byPath[path] = (int)folderNodes.size () - 1;
    };
    for (const auto& f : library.folders)
        folderRoots.push_back (nodeFor (utf8 (f), 0));
    // A big library keeps thousands of files in a few hundred folders: each
    // folder is placed once, with the count of its files, in the order the
    // files first name it (so the nodes come out as file by file).
    std::vector<std::pair<juce::String, int>> filesIn;
    {
        std::unordered_map<juce::String, size_t> seen;
        for (const auto& e : entries)
        {
            // Neighbouring files in one folder skip the lookup. Folders a, a, b, a give a with 3
            // and b with 1: the last a finds its old place through seen.
            if (filesIn.empty () || filesIn.back ().first != e.folder)
            {
                const auto [it, added] = seen.try_emplace (e.folder, filesIn.size ());
                if (added)
                    filesIn.push_back ({ e.folder, 0 });
                ++filesIn[it->second].second;
            }
            else
                ++filesIn.back ().second;
        }
    }
    for (const auto& [F, files] : filesIn)
    {
        for (int root : folderRoots)
        {
            // P has to be a copy: nodeFor below may grow folderNodes, and a reference into it
            // would dangle.
            const auto P = folderNodes[(size_t)root].path;
            if (F != P && !isUnder (F, P))
                continue;
            juce::StringArray chain;
            // Climbs from the file's folder to the root, inserting at the front so the chain reads
            // downwards. From /lib/drums/kicks under /lib it is /lib/drums, then /lib/drums/kicks;
            // files directly in the root give an empty chain.
            for (auto C = F; C != P && C.isNotEmpty () && isUnder (C, P); C = parentOf (C))
                chain.insert (0, C);
            // Counts add up along the chain, so a folder's number includes the files in its
            // subfolders.
            folderNodes[(size_t)root].count += files;
            int parent = root;
            for (const auto& c : chain)
            {
                const int node = nodeFor (c, folderNodes[(size_t)parent].depth + 1);
                // Taken after nodeFor, which can move the nodes in memory.
                auto& kids = folderNodes[(size_t)parent].children;
                if (std::find (kids.begin (), kids.end (), node) == kids.end ())
                    kids.push_back (node);
                folderNodes[(size_t)parent].hasChildren = true;
                folderNodes[(size_t)node].count += files;
                parent = node;
            }
            // The first matching root takes the files, so nested library folders do not count them
            // twice.
            break;
        }
    }
    // Open folders are kept by path, so they survive a rebuild. The roots are opened only when
    // nothing is open.
    if (openFolders.empty ())
        for (int root : folderRoots)
            openFolders.insert (folderNodes[(size_t)root].path);
    // Natural order puts "Kick 2" before "Kick 10". The roots keep the library's order.
    for (auto& n : folderNodes)
        std::sort (n.children.begin (), n.children.end (),
            [this] (int a, int b)
            { return folderNodes[(size_t)a].name.compareNatural (folderNodes[(size_t)b].name) < 0; });
    flattenFolders ();
}

// Lists the visible nodes depth first. A closed folder hides its children, but those that were
// open stay in openFolders and show open again later.
void SamplesPanel::flattenFolders ()
{
    folderRows.clear ();
    std::function<void (int)> visit = [&] (int node)
    {
        folderRows.push_back (node);
        if (openFolders.count (folderNodes[(size_t)node].path) != 0)
            for (int child : folderNodes[(size_t)node].children)
                visit (child);
    };
    for (int root : folderRoots)
        visit (root);
    folderList.updateContent ();
    folderList.repaint ();
    repaint ();
}

// Chooses a folder, or none for an empty path, and opens its ancestors so that it has a row. The
// folder itself is not opened.
void SamplesPanel::showFolder (const juce::String& path)
{
    folder = path;
    for (auto C = path; C.isNotEmpty ();)
    {
        const auto parent = parentOf (C);
        // A path that is its own parent ends the climb, which would otherwise never stop.
        if (parent == C)
            break;
        if (C != path)
            openFolders.insert (C);
        C = parent;
    }
    // Must come before the row search, since opening the ancestors may have added the row.
    flattenFolders ();
    if (path.isNotEmpty ())
        for (size_t i = 0; i < folderRows.size (); ++i)
            if (folderNodes[(size_t)folderRows[i]].path == path)
                folderList.selectRow ((int)i);
    rebuildChips ();
    refilter ();
    syncPills ();
    resized ();
    repaint ();
}

// ---- the folder list ------------------------------------------------------------------------

int SamplesPanel::FolderModel::getNumRows () { return (int)panel.folderRows.size (); }

juce::Component* SamplesPanel::FolderModel::refreshComponentForRow (int n, bool, juce::Component* existing)
{
    auto* row = dynamic_cast<FolderRow*> (existing);
    if (row == nullptr)
    {
        // JUCE leaves a component that is not reused for this method to delete, and takes
        // ownership of the one returned.
        delete existing;
        row = new FolderRow ();
        // Added once, when the row is made. It brings clicks on the row to mouseDown below.
        row->addMouseListener (this, false);
    }
    if (n < 0 || n >= (int)panel.folderRows.size ())
    {
        // A reused row may still carry an earlier folder's callbacks, so they are cleared along
        // with its content.
        row->setRow ({}, 0, 0, false, false);
        row->onToggle = row->onClick = nullptr;
        return row;
    }
    const auto& node = panel.folderNodes[(size_t)panel.folderRows[(size_t)n]];
    row->setRow (
        node.name, node.count, node.depth, node.hasChildren, panel.openFolders.count (node.path) != 0);
    const bool chosen = panel.folder.isNotEmpty () && sameFolder (node.path, panel.folder);
    if (row->selected != chosen)
    {
        row->selected = chosen;
        row->repaint ();
    }
    auto* owner = &panel;
    // The callbacks hold a copy of the path, since the node itself goes away when the tree is
    // rebuilt.
    const auto path = node.path;
    row->onToggle = [owner, path]
    {
        if (owner->openFolders.erase (path) == 0)
            owner->openFolders.insert (path);
        owner->flattenFolders ();
    };
    // Clicking the chosen folder again clears the choice.
    row->onClick = [owner, path]
    { owner->showFolder (sameFolder (path, owner->folder) ? juce::String () : path); };
    return row;
}

juce::StringArray SamplesPanel::FolderModel::menuEntries (int row) const
{
    juce::StringArray entries;
    if (row < 0 || row >= (int)panel.folderRows.size ())
        return entries;
    // The desktop's file manager shows the folder; there is no Finder here.
    entries.add ("Show in file manager");
    if (panel.onForgetFolder)
        entries.add ("Forget this folder");
    return entries;
}

void SamplesPanel::FolderModel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (!e.mods.isRightButtonDown () || row < 0 || row >= (int)panel.folderRows.size ())
        return;
    const auto path = panel.folderNodes[(size_t)panel.folderRows[(size_t)row]].path;
    // The menu is asynchronous, so the panel may be gone when an item is picked; the safe pointer
    // then reads as null.
    juce::Component::SafePointer<SamplesPanel> owner (&panel);
    juce::PopupMenu menu;
    for (const auto& entry : menuEntries (row))
    {
        // Compares the text from menuEntries, so both wordings must stay the same; any other entry
        // gets the forget action.
        if (entry == "Show in file manager")
            menu.addItem (entry, [path] { openExternally (path); });
        else
            menu.addItem (entry,
                [owner, path]
                {
                    if (owner != nullptr && owner->onForgetFolder)
                        owner->onForgetFolder (juce::File (path));
                });
    }
    menu.showMenuAsync (juce::PopupMenu::Options ().withMousePosition ());
}

void SamplesPanel::FolderModel::mouseDown (const juce::MouseEvent& e)
{
    if (!e.mods.isRightButtonDown ())
        return;
    // The event component is the row that was listened to, and a component that is not a row gives
    // -1.
    const int row = panel.folderList.getRowNumberOfComponent (e.eventComponent);
    if (row >= 0)
        listBoxItemClicked (row, e);
}
} // namespace kobu::ui
