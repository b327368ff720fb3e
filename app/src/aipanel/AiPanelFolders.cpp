// The AI panel's side of the sample folders: the folder the next tagging run
// reads, the samples page's folder chips and the folder the table shows,
// forgetting what the library knows of one folder or of all, and importing
// another installation's tag table.

#include "AiPanel.h"

#include "common/ChooserStart.h"

#include "kobu/library/TagLibrary.h"

namespace kobu::ui
{
// Turns a folder into the form row paths are compared with: "C:\Kits" becomes "C:/Kits/". The
// closing slash keeps "/lib/kick" from also matching rows in "/lib/kick2". An empty folder would
// become "/", so callers handle that case before they come here.
std::string folderPrefix (const juce::String& folder)
{
    auto prefix = folder.replaceCharacter ('\\', '/');
    if (! prefix.endsWithChar ('/'))
        prefix << "/";
    return prefix.toStdString();
}

namespace
{

juce::String lastPart (const juce::String& path)
{
    // Without a separator both searches give -1, so the cut is at 0 and the whole text comes back.
    // A path that ends in a separator gives an empty name.
    const int cut = juce::jmax (path.lastIndexOfChar ('\\'), path.lastIndexOfChar ('/'));
    return path.substring (cut + 1);
}

// Rows whose path begins with the prefix, byte for byte.
std::size_t rowsUnder (const kobu::ui::TagLibrary& library, const std::string& prefix)
{
    std::size_t n = 0;
    // A path shorter than the prefix compares unequal, so it needs no length check. Each call
    // walks the whole library.
    for (const auto& row : library.rows())
        if (row.path.compare (0, prefix.size(), prefix) == 0)
            ++n;
    return n;
}

// Ignores case but not the kind of slash. An empty folder equals only another empty one, which is
// how the ALL chip is marked when nothing is selected.
bool sameFolder (const juce::String& a, const juce::String& b) { return a == b || a.toUpperCase() == b.toUpperCase(); }
} // namespace

// ---- chips -------------------------------------------------------------------------------

void AiPanel::Chip::mouseUp (const juce::MouseEvent& e)
{
    // Without a handler, a right release goes on to Pill like a left one.
    if (e.mods.isRightButtonDown() && onRightClick)
    {
        // Pill::mouseUp is skipped on this path, so the pressed state has to be reset here.
        // Releasing outside the chip then cancels without calling the handler.
        pressed = false;
        if (getLocalBounds().contains (e.getPosition()))
            onRightClick();
        return;
    }
    Pill::mouseUp (e);
}

int AiPanel::chipWidth (const juce::String& text)
{
    // The text width is rounded up before 20 px are added: 70.3 px gives 71 + 20 = 91. A 30 px
    // text would give 50 and is raised to 64.
    const int w = juce::roundToInt (std::ceil (theme::textWidth (theme::mono (kTextHeight, juce::Font::bold), text))) + 20;
    return juce::jlimit (64, 300, w);
}

// An empty f makes the ALL chip. The click handler keeps its own copy of f, and the caller owns
// the chip, since the page holds it as a child without owning it.
std::unique_ptr<AiPanel::Chip> AiPanel::makeFolderChip (const juce::String& text, const juce::String& tooltip, const juce::String& f)
{
    auto chip = std::make_unique<Chip> (text, theme::blue);
    chip->setName (text);
    chip->setTooltip (tooltip);
    chip->onClick = [this, f] { selectFolder (f); };
    chip->setActive (sameFolder (f, selectedFolder));
    page->addAndMakeVisible (*chip);
    return chip;
}

juce::String AiPanel::folderAreaText() const
{
    if (folder.isNotEmpty())
        return folder;
    if (library.folders.empty())
        return "no folder chosen";
    // After a restart nothing is chosen yet, but the library still knows
    // where its samples came from: say so rather than "no folder chosen".
    juce::StringArray names;
    // With "C:/Kits/Drums" and "D:/Loops" listed, the text reads "in the library: DRUMS, LOOPS".
    for (const auto& listed : library.folders)
        names.add (lastPart (juce::String::fromUTF8 (listed.c_str())).toUpperCase());
    return "in the library: " + names.joinIntoString (", ");
}

// Must run after library.folders changes: folderChips[i] stands for library.folders[i], and
// selectFolder relies on that pairing. The active chip is taken from selectedFolder, so a caller
// that changes the selection does so first.
void AiPanel::rebuildChips()
{
    folderChips.clear();
    allChip = makeFolderChip ("ALL " + juce::String ((juce::int64) library.size()), "every folder", {});
    for (const auto& listed : library.folders)
    {
        const auto f = juce::String::fromUTF8 (listed.c_str());
        // A folder that cannot be found now keeps its chip and its count, because its rows are
        // still in the library; it is just outlined and marked.
        const bool present = isFolderHere (f);
        auto text = lastPart (f).toUpperCase() + " " + juce::String ((juce::int64) rowsUnder (library, folderPrefix (f)));
        auto tooltip = f;
        if (! present)
        {
            text << juce::String::fromUTF8 (" \xc2\xb7 AWAY");
            tooltip << "  (not on this PC right now)";
        }
        auto chip = makeFolderChip (text, tooltip, f);
        chip->setOutlined (! present);
        folderChips.push_back (std::move (chip));
    }
    layoutSamplesPage();
    page->repaint();
}

// An empty f means every folder. The selection is set before reloadRows runs, so the table is
// loaded for the new folder.
void AiPanel::selectFolder (const juce::String& f)
{
    selectedFolder = f;
    if (allChip != nullptr)
        allChip->setActive (f.isEmpty());
    // The index check covers a folder list that has become shorter than the row of chips.
    for (size_t i = 0; i < folderChips.size(); ++i)
        folderChips[i]->setActive (i < library.folders.size()
                                   && sameFolder (juce::String::fromUTF8 (library.folders[i].c_str()), f));
    // Clickable under the same condition by which forget() finds a target from the samples page: a
    // selected chip, else the chosen folder.
    pageForgetButton->setClickable (selectedFolder.isNotEmpty() || folder.isNotEmpty());
    reloadRows();
}

void AiPanel::selectFolderNumber (int n)
{
    // Numbers count from 1. With two folders, 2 selects folders[1], while 0 or 3 falls back to
    // every folder.
    if (n >= 1 && n <= (int) library.folders.size())
        selectFolder (juce::String::fromUTF8 (library.folders[(size_t) n - 1].c_str()));
    else
        selectFolder ({});
}

// Returns before the user has answered. The answer arrives later, with an empty File on cancel, so
// each callback has to check for that.
void AiPanel::ask (const juce::String& title, const juce::File& last, bool folders, const juce::String& filter,
                   std::function<void (juce::File)> answer)
{
    const auto start = chooserStart (last.getFullPathName());
    if (chooseForTests)
    {
        chooseForTests (title, start, folders, std::move (answer));
        return;
    }
    // A new dialog replaces any open one.
    chooser = std::make_unique<juce::FileChooser> (title, start, filter);
    const int flags = juce::FileBrowserComponent::openMode
                      | (folders ? juce::FileBrowserComponent::canSelectDirectories
                                 : juce::FileBrowserComponent::canSelectFiles);
    // The callers' answers capture the panel's this, so they may run only while the panel still
    // exists; the SafePointer turns null once it is gone. The chooser is a member because it has
    // to outlive this call.
    launchChooser (*chooser, flags, [self = juce::Component::SafePointer<AiPanel> (this), answer] (const juce::FileChooser& c) {
        if (self != nullptr)
            answer (c.getResult());
    });
}

void AiPanel::chooseFolder()
{
    // The folder chosen last, else the last one the library reads.
    const auto last = folder.isNotEmpty() || library.folders.empty()
                          ? folder
                          : juce::String::fromUTF8 (library.folders.back().c_str());
    // juce::File expects an absolute path, so an empty or relative one is replaced by an empty
    // File.
    ask ("A folder of samples", juce::File::isAbsolutePath (last) ? juce::File (last) : juce::File(), true, {},
         [this] (juce::File chosen) {
             if (chosen != juce::File() && chosen.isDirectory())
                 setChosenFolder (chosen.getFullPathName());
         });
}

// Changes the folder for the next run but not selectedFolder, so the table goes on showing what it
// showed.
void AiPanel::setChosenFolder (const juce::String& f)
{
    folder = f;
    showRunState();
    repaint();
}

void AiPanel::forget (bool all, bool fromSamplesPage)
{
    // On the samples page a selected chip goes before the chosen folder. Elsewhere the selection
    // is ignored, so a chip picked on that page cannot change what is forgotten.
    const auto target = fromSamplesPage && selectedFolder.isNotEmpty() ? selectedFolder : folder;
    if (! all && target.isEmpty())
    {
        setStatus (fromSamplesPage ? "pick a folder chip, or choose a folder, to forget it"
                                   : "choose a folder first, then forget it",
                   theme::amber, false);
        return;
    }
    const size_t n = all ? library.size() : rowsUnder (library, folderPrefix (target));
    if (n == 0)
    {
        setStatus ("nothing indexed there", theme::amber, false);
        return;
    }
    const auto what = all ? "every one of the " + juce::String ((juce::int64) n) + " rows in the library"
                          : juce::String ((juce::int64) n) + " rows under " + lastPart (target);
    const auto text = "This deletes " + what
                      + juce::String::fromUTF8 (".\n\nThe samples themselves are untouched \xe2\x80\x94 only what this "
                                                "app worked out about them. Re-analysing costs another run.");
    // The target is copied now, so a later change of selection cannot make OK delete something
    // other than what the question named. An empty string tells forgetRows to take the whole
    // library, which is why an empty target was turned away above.
    auto answer = [self = juce::Component::SafePointer<AiPanel> (this), all, target] (bool ok) {
        if (self != nullptr && ok)
            self->forgetRows (all ? juce::String() : target);
    };
    if (confirmForTests)
    {
        confirmForTests ("Forget these tags?", text, std::move (answer));
        return;
    }
    // The two pointers differ in type, so one is cast to give the conditional a common type.
    juce::Component* over = fromSamplesPage ? static_cast<juce::Component*> (page.get()) : this;
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::NoIcon, "Forget these tags?", text, {}, {}, over,
                                        juce::ModalCallbackFunction::create ([answer] (int r) { answer (r != 0); }));
}

int AiPanel::forgetRows (const juce::String& target)
{
    size_t n = 0;
    if (target.isNotEmpty())
        n = library.removeUnder (folderPrefix (target));
    else
    {
        // Counted before clear(), since the number is needed for the status and the return value.
        n = library.size();
        library.clear();
    }
    const bool tagsWritten = library.saveTags();
    bool foldersWritten = true;
    if (target.isNotEmpty())
        foldersWritten = library.removeFolder (target.toStdString());
    else
    {
        library.folders.clear();
        foldersWritten = library.saveFolders();
    }
    // Cleared before the chips are rebuilt, so none is marked for a folder that has just gone.
    // selectFolder follows because it needs the new chips, and it reloads the table.
    selectedFolder.clear();
    rebuildChips();
    selectFolder ({});
    // The rows are gone from memory either way; a file left unwritten would
    // bring them back at the next start, so that is what the user reads.
    if (! tagsWritten)
        setStatus (TagLibrary::kTagsNotWritten, theme::red, false);
    else if (! foldersWritten)
        setStatus (TagLibrary::kFoldersNotWritten, theme::red, false);
    else
        setStatus (juce::String ((juce::int64) n) + " forgotten, " + juce::String ((juce::int64) library.size())
                       + " left",
                   theme::mint, false);
    repaintPages();
    return (int) n;
}

void AiPanel::importTags()
{
    ask ("A tags.csv from another build", {}, false, "*.csv", [this] (juce::File chosen) { importTagsCsv (chosen); });
}

// An empty File, as after a cancelled dialog, or a file that is not there leaves everything as it
// was, without a message.
void AiPanel::importTagsCsv (const juce::File& file)
{
    if (file == juce::File() || ! file.existsAsFile())
        return;
    std::string problem;
    // A negative result means the file could not be read, and selection and chips then stay as
    // they are. Otherwise it is the number of new rows, and problem may still be set, in which
    // case its text is shown instead of the counts.
    const int n = library.importCsv (file.getFullPathName().toStdString(), &problem);
    if (n < 0)
    {
        setStatus ("could not read " + file.getFileName(), theme::red, false);
        return;
    }
    selectedFolder.clear();
    rebuildChips();
    selectFolder ({});
    if (! problem.empty())
        setStatus (juce::String::fromUTF8 (problem.c_str()), theme::red, false);
    else
        setStatus (juce::String (n) + " new, " + juce::String ((juce::int64) library.size()) + " in total", theme::mint,
                   false);
    repaintPages();
}
} // namespace kobu::ui
