// The AI panel's side of the sample folders: the folder the next tagging run
// reads, forgetting what the library knows of one folder or of all, and
// importing another installation's tag table. The folder chips of the
// samples page come with the tag table.

#include "AiPanel.h"

#include "kobu/library/TagLibrary.h"

namespace kobu::ui
{
namespace
{
// Rows hold paths with '/': a folder is compared as its prefix with a trailing '/'.
std::string prefixOf (const juce::String& folder)
{
    auto prefix = folder.replaceCharacter ('\\', '/');
    if (! prefix.endsWithChar ('/'))
        prefix << "/";
    return prefix.toStdString();
}

juce::String lastPart (const juce::String& path)
{
    const int cut = juce::jmax (path.lastIndexOfChar ('\\'), path.lastIndexOfChar ('/'));
    return path.substring (cut + 1);
}
} // namespace

void AiPanel::ask (const juce::String& title, const juce::File& start, bool folders, const juce::String& filter,
                   std::function<void (juce::File)> answer)
{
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
    chooser->launchAsync (flags, [self = juce::Component::SafePointer<AiPanel> (this), answer] (const juce::FileChooser& c) {
        if (self != nullptr)
            answer (c.getResult());
    });
}

void AiPanel::chooseFolder()
{
    ask ("A folder of samples", juce::File::isAbsolutePath (folder) ? juce::File (folder) : juce::File(), true, {},
         [this] (juce::File chosen) {
             if (chosen != juce::File() && chosen.isDirectory())
                 setChosenFolder (chosen.getFullPathName());
         });
}

void AiPanel::setChosenFolder (const juce::String& f)
{
    folder = f;
    showRunState();
    repaint();
}

void AiPanel::forget (bool all, bool fromSamplesPage)
{
    const auto target = fromSamplesPage && selectedFolder.isNotEmpty() ? selectedFolder : folder;
    if (! all && target.isEmpty())
    {
        setStatus (fromSamplesPage ? "pick a folder chip, or choose a folder, to forget it"
                                   : "choose a folder first, then forget it",
                   theme::amber, false);
        return;
    }
    size_t n = 0;
    if (all)
        n = library.size();
    else
    {
        const auto prefix = prefixOf (target);
        for (const auto& row : library.rows())
            if (row.path.compare (0, prefix.size(), prefix) == 0)
                ++n;
    }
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
    auto answer = [self = juce::Component::SafePointer<AiPanel> (this), all, target] (bool ok) {
        if (self != nullptr && ok)
            self->forgetRows (all ? juce::String() : target);
    };
    if (confirmForTests)
    {
        confirmForTests ("Forget these tags?", text, std::move (answer));
        return;
    }
    juce::Component* over = fromSamplesPage ? static_cast<juce::Component*> (page.get()) : this;
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::NoIcon, "Forget these tags?", text, {}, {}, over,
                                        juce::ModalCallbackFunction::create ([answer] (int r) { answer (r != 0); }));
}

int AiPanel::forgetRows (const juce::String& target)
{
    size_t n = 0;
    if (target.isNotEmpty())
        n = library.removeUnder (prefixOf (target));
    else
    {
        n = library.size();
        library.clear();
    }
    library.saveTags();
    if (target.isNotEmpty())
        library.removeFolder (target.toStdString());
    else
    {
        library.folders.clear();
        library.saveFolders();
    }
    selectedFolder.clear();
    setStatus (juce::String ((juce::int64) n) + " forgotten, " + juce::String ((juce::int64) library.size()) + " left",
               theme::mint, false);
    repaintPages();
    return (int) n;
}

void AiPanel::importTags()
{
    ask ("A tags.csv from another build", {}, false, "*.csv", [this] (juce::File chosen) { importTagsCsv (chosen); });
}

void AiPanel::importTagsCsv (const juce::File& file)
{
    if (file == juce::File() || ! file.existsAsFile())
        return;
    const int n = library.importCsv (file.getFullPathName().toStdString());
    if (n < 0)
    {
        setStatus ("could not read " + file.getFileName(), theme::red, false);
        return;
    }
    selectedFolder.clear();
    setStatus (juce::String (n) + " new, " + juce::String ((juce::int64) library.size()) + " in total", theme::green,
               false);
    repaintPages();
}
} // namespace kobu::ui
