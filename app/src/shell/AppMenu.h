#pragma once

#include "look/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class MainComponent;

namespace kobu
{
class Rig;
}

namespace kobu::ui
{
/** The main window's menu bar and the target of its keyboard commands: File
    (New Project, Open..., Open Recent, Save, Save As..., Export..., Exit) and
    Settings (Settings..., one command per settings page, the audio status as
    its last line). The main component carries the commands out. The
    shortcuts listen on the window's content, so they work wherever the focus
    is inside it, and on a focused text field of the window before the field
    reads the key, so that Ctrl+, opens the settings from the brief too (a
    field keeps its plain keys and its own editing keys). Message thread
    only. */
class AppMenu : public juce::MenuBarModel, public juce::ApplicationCommandTarget, private juce::FocusChangeListener
{
public:
    enum Command : int
    {
        newProject = 0x2000,
        openProject = 0x2001,
        save = 0x2002,
        saveAs = 0x2003,
        exportFiles = 0x2004,
        exitApp = 0x2005,
        settings = 0x2006,
        pageIo = 0x2007,
        pageAudio = 0x2008,
        pageMidi = 0x2009,
        pageMapping = 0x200A,
        pageAi = 0x200B,
        pageTimeStretch = 0x200C,
        pageGeneral = 0x200D,
        pageProjects = 0x200E,
        pageRender = 0x200F,
        pageAbout = 0x2010,
        pageSamples = 0x2011,
    };
    /** Menu item ids of the recent list: kFirstRecent + its index. */
    static constexpr int kFirstRecent = 0x3000;

    /** Registers the commands and their keys, listens for the keys on the
        window's content and becomes the window's menu bar. */
    AppMenu (MainComponent& main, Rig& rig, juce::DocumentWindow& window);
    ~AppMenu() override;

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int index, const juce::String& name) override;
    void menuItemSelected (int itemId, int topLevelMenuIndex) override;

    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& ids) override;
    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override;
    bool perform (const InvocationInfo& info) override;

    juce::ApplicationCommandManager& commandManager() noexcept { return commands; }
    /** The recent paths as the File menu last listed them. */
    const juce::StringArray& recentList() const noexcept { return recent; }

    /** What Exit does: the application's quit request (tests replace it). */
    std::function<void()> requestQuit;

private:
    /** The shortcuts as a focused text field hears them: only keys held
        with Ctrl or Alt, never while a dialog is up. */
    struct FieldKeys : juce::KeyListener
    {
        explicit FieldKeys (juce::KeyPressMappingSet& m) : mappings (m) {}
        bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
        juce::KeyPressMappingSet& mappings;
    };

    void globalFocusChanged (juce::Component* focused) override;

    /** The shared look, with an item's shortcut ("ctrl + ,") in the item's
        own font: the framework draws it at three quarters of that, under a
        desktop's small text. */
    struct MenuLook : theme::Look
    {
        void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                const juce::String& text, const juce::String& shortcutKeyText,
                                const juce::Drawable* icon, const juce::Colour* textColour) override;
    };

    MainComponent& main;
    Rig& rig;
    juce::DocumentWindow& window;
    juce::ApplicationCommandManager commands;
    juce::StringArray recent;
    MenuLook look; ///< the bar and its menus in the shared look
    std::unique_ptr<FieldKeys> fieldKeys;
    juce::Component::SafePointer<juce::Component> field; ///< the text field that hears the shortcuts

    JUCE_DECLARE_NON_COPYABLE (AppMenu)
};
} // namespace kobu::ui
