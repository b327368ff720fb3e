/*
 * Turns menu choices and keyboard shortcuts into calls on the main component, with one command
 * manager as the hub. A command id chosen from the menu bar or matched by the key mappings goes
 * through that manager and arrives at perform. Recent projects bypass it: their items carry an
 * index into the path list stored when the File menu was last built, and menuItemSelected resolves
 * it. A focus listener moves a second key listener onto whichever text field of the window has the
 * focus, since such a field would otherwise consume the keys first.
 */
#include "AppMenu.h"

#include "project/RecentProjects.h"
#include "settings/SettingsWindow.h"
#include "shell/MainComponent.h"

#include "kobu/Rig.h"

namespace kobu::ui
{
namespace
{
// One row feeds registration, the item's name, the Settings menu and the dispatch in perform, so a
// page id without a row here does nothing in any of them.
struct PageCommand
{
    int id;
    const char* name;
    int page;
};

// In menu order.
constexpr PageCommand kPageCommands[] = {
    { AppMenu::pageGeneral, "General", SettingsWindow::General },
    { AppMenu::pageAi, "AI", SettingsWindow::Ai },
    { AppMenu::pageSamples, "Samples", SettingsWindow::Samples },
    { AppMenu::pageIo, "I/O", SettingsWindow::IO },
    { AppMenu::pageAudio, "Audio", SettingsWindow::Audio },
    { AppMenu::pageMidi, "MIDI", SettingsWindow::Midi },
    { AppMenu::pageMapping, "Mapping", SettingsWindow::Mapping },
    { AppMenu::pageTimeStretch, "Time-Stretch", SettingsWindow::TimeStretch },
    { AppMenu::pageProjects, "Projects", SettingsWindow::Projects },
    { AppMenu::pageRender, "Render", SettingsWindow::Render },
    { AppMenu::pageAbout, "About", SettingsWindow::About },
};

// Returns a pointer into the static table, or nullptr for an id that is no page (0x2006, say),
// which callers use to tell the two kinds of command apart.
const PageCommand* pageCommand (int id)
{
    for (const auto& c : kPageCommands)
        if (c.id == id)
            return &c;
    return nullptr;
}
} // namespace

AppMenu::AppMenu (MainComponent& m, Rig& r, juce::DocumentWindow& w) : main (m), rig (r), window (w)
{
    // Without an application object, Exit does nothing.
    requestQuit = [] {
        if (auto* app = juce::JUCEApplication::getInstance())
            app->systemRequestedQuit();
    };
    // Registration calls back into getAllCommands and getCommandInfo, and fills the key mappings
    // with the default keys found there.
    commands.registerAllCommandsForTarget (this);
    // Commands come straight here instead of to a target searched for from the focused component.
    commands.setFirstCommandTarget (this);
    if (auto* content = window.getContentComponent())
        content->addKeyListener (commands.getKeyMappings());
    fieldKeys = std::make_unique<FieldKeys> (*commands.getKeyMappings());
    juce::Desktop::getInstance().addFocusChangeListener (this);
    setApplicationCommandManagerToWatch (&commands);
    // This creates the menu bar component, so the look can only be set on it afterwards.
    window.setMenuBar (this);
    if (auto* bar = window.getMenuBarComponent())
        bar->setLookAndFeel (&look);
}

AppMenu::~AppMenu()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    // The pointer reads null if the field has already been deleted, and then there is nothing to
    // detach.
    if (field != nullptr)
        field->removeKeyListener (fieldKeys.get());
    if (auto* content = window.getContentComponent())
        content->removeKeyListener (commands.getKeyMappings());
    // Must come before setMenuBar (nullptr), which deletes the bar; the look itself is a member
    // and goes only after this body.
    if (auto* bar = window.getMenuBarComponent())
        bar->setLookAndFeel (nullptr);
    window.setMenuBar (nullptr);
    setApplicationCommandManagerToWatch (nullptr);
}

bool AppMenu::FieldKeys::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    const auto held = key.getModifiers();
    if (! held.isCtrlDown() && ! held.isAltDown())
        return false; // typing
    // An open pop-up menu counts as modal too.
    if (juce::Component::getNumCurrentlyModalComponents() > 0)
        return false;
    // A combination with no command, such as Ctrl+A, returns false and goes on to the field;
    // Ctrl+, returns true, so no comma is typed.
    return mappings.keyPressed (key, origin);
}

// Keeps the listener on one field at most: it leaves the old one before joining the new, and just
// leaves when the focus goes to nothing, to another kind of component or to another window.
void AppMenu::globalFocusChanged (juce::Component* focused)
{
    // A text field reads every key it is given before its window does.
    auto* editor = dynamic_cast<juce::TextEditor*> (focused);
    if (editor != nullptr && ! window.isParentOf (editor))
        editor = nullptr;
    if (editor == field.getComponent())
        return;
    if (field != nullptr)
        field->removeKeyListener (fieldKeys.get());
    field = editor;
    if (editor != nullptr)
        editor->addKeyListener (fieldKeys.get());
}

void AppMenu::MenuLook::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                           const juce::String& text, const juce::String& shortcutKeyText,
                                           const juce::Drawable* icon, const juce::Colour* textColour)
{
    // The empty shortcut text makes the base draw everything but the shortcut, which would
    // otherwise appear twice.
    theme::Look::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text, {},
                                    icon, textColour);
    if (isSeparator || shortcutKeyText.isEmpty())
        return;
    // Where and in what the framework draws the item's text.
    auto r = area.reduced (1);
    // An item 200 px wide loses 5 px a side here, one 60 px wide only 3.
    r.reduce (juce::jmin (5, area.getWidth() / 20), 0);
    auto f = getPopupMenuFont();
    // A 24 px item leaves 22 px, which caps the font at 22 / 1.3, about 16.9 px.
    f.setHeight (juce::jmin (f.getHeight(), (float) r.getHeight() / 1.3f));
    const auto ink = textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId);
    g.setColour (isHighlighted && isActive ? findColour (juce::PopupMenu::highlightedTextColourId)
                                           : ink.withMultipliedAlpha (isActive ? 1.0f : 0.5f));
    g.setFont (f);
    g.drawText (shortcutKeyText, r.withTrimmedRight (3), juce::Justification::centredRight, true);
}

juce::StringArray AppMenu::getMenuBarNames() { return { "File", "Settings" }; }

// Builds the menu afresh on each call; the indexes follow the order of getMenuBarNames, and any
// other index gives an empty menu.
juce::PopupMenu AppMenu::getMenuForIndex (int index, const juce::String&)
{
    juce::PopupMenu menu;
    if (index == 0)
    {
        menu.addCommandItem (&commands, newProject);
        menu.addCommandItem (&commands, openProject);
        // Kept as a member because the item ids below are indexes into exactly this list.
        recent = readRecentProjects();
        juce::PopupMenu recentMenu;
        for (int i = 0; i < recent.size(); ++i)
        {
            // juce::File expects an absolute path, so any other text becomes an empty File and its
            // item is listed disabled.
            const juce::File file (juce::File::isAbsolutePath (recent[i]) ? juce::File (recent[i]) : juce::File());
            recentMenu.addItem (kFirstRecent + i, recentProjectName (recent[i]),
                                file != juce::File() && file.existsAsFile());
        }
        menu.addSubMenu ("Open Recent", recentMenu, ! recent.isEmpty());
        menu.addSeparator();
        menu.addCommandItem (&commands, save);
        menu.addCommandItem (&commands, saveAs);
        menu.addSeparator();
        menu.addCommandItem (&commands, exportFiles);
        menu.addSeparator();
        menu.addCommandItem (&commands, exitApp);
    }
    else if (index == 1)
    {
        menu.addCommandItem (&commands, settings);
        menu.addSeparator();
        for (const auto& c : kPageCommands)
            menu.addCommandItem (&commands, c.id);
        menu.addSeparator();
        menu.addSectionHeader (rig.statusText());
    }
    return menu;
}

void AppMenu::menuItemSelected (int itemId, int)
{
    // A command id gives a negative index and is ignored: 0x2002 - 0x3000 is below zero, while
    // 0x3001 is the second entry.
    const int i = itemId - kFirstRecent;
    if (i < 0 || i >= recent.size() || ! juce::File::isAbsolutePath (recent[i]))
        return;
    const juce::File file (recent[i]);
    // The file may have gone since the menu opened.
    if (file.existsAsFile())
        main.project().openProject (file, true);
}

void AppMenu::getAllCommands (juce::Array<juce::CommandID>& ids)
{
    // Relies on the ids from newProject to settings (0x2000 to 0x2006) being consecutive; the next
    // value already belongs to a page.
    for (int id = newProject; id <= settings; ++id)
        ids.add (id);
    for (const auto& c : kPageCommands)
        ids.add (c.id);
}

// An id that is neither in the switch nor in the page table leaves info as it came.
void AppMenu::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;
    const auto file = [&info] (const char* name, const char* description) {
        // The Export description holds a dash as UTF-8 bytes, which a juce::String built directly
        // from the char pointer would not decode.
        info.setInfo (name, juce::String::fromUTF8 (description), "File", 0);
    };
    switch (id)
    {
        case newProject:
            file ("New Project", "Clear every strip and start again");
            info.addDefaultKeypress ('n', ctrl);
            return;
        case openProject:
            file ("Open...", "Open a .kobu project");
            info.addDefaultKeypress ('o', ctrl);
            return;
        case save:
            file ("Save", "Save this project");
            info.addDefaultKeypress ('s', ctrl);
            return;
        case saveAs:
            file ("Save As...", "Save this project under a new name");
            info.addDefaultKeypress ('s', ctrl | shift);
            return;
        case exportFiles:
            file ("Export...", "Get the track out \xe2\x80\x94 a mix, the samples, or MIDI");
            info.addDefaultKeypress ('e', ctrl | shift);
            return;
        case exitApp: file ("Exit", "Close Kobu Studio"); return;
        case settings:
            info.setInfo ("Settings...", "Open the settings window", "Settings", 0);
            info.addDefaultKeypress (',', ctrl);
            return;
        default: break;
    }
    if (const auto* c = pageCommand (id))
        info.setInfo (c->name, "Open the settings window on this tab", "Settings", 0);
}

// Returns true once a command is handled and false for an unknown id, such as 0x3000 from the
// recent list.
bool AppMenu::perform (const InvocationInfo& info)
{
    if (const auto* c = pageCommand (info.commandID))
    {
        main.openSettingsPage (c->page);
        return true;
    }
    switch (info.commandID)
    {
        case newProject: main.project().newProject(); return true;
        case openProject: main.project().loadProject(); return true;
        case save: main.project().saveProject ({}); return true;
        case saveAs: main.project().saveProjectAs ({}); return true;
        // Export has no window of its own here: it shows the same page as the Render command.
        case exportFiles: main.openSettingsPage (SettingsWindow::Render); return true;
        case exitApp:
            if (requestQuit)
                requestQuit();
            return true;
        case settings: main.openSettings(); return true;
        default: return false;
    }
}
} // namespace kobu::ui
