#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <string>

namespace kobu::ui
{
/** True only when the window system names an active window and that window
    belongs to another program. Without a window manager (or any window
    system) nothing is known to be in front, and the answer is false, so a
    bare display never makes the program let go of its keys. Message thread. */
bool anotherProgramInFront();

/** Asks the window manager to keep a top-level window above the other
    programs' windows, or to stop. The framework can only do this by making a
    new native window, which loses the window's place in the manager, its
    focus and any close request on its way. A shown window is asked for
    through the manager; a hidden one carries the wish on itself, where the
    manager reads it when the window is shown (a manager forgets the state of
    a window it lets go of). True when asked; false without a window system
    or a native window, where the framework's own call must do it. Message
    thread. */
bool askToKeepAbove (juce::Component& window, bool above);

/** Whether the window carries the wish to stay above others: 1 yes, 0 no,
    -1 unknown (no window system or no native window). Message thread. */
int keptAbove (juce::Component& window);

/** True while a modal top-level window of the program other than this one
    shows (a file chooser, an alert) and does not float itself: a window kept
    above the others would cover it. Menus and other passing windows float
    on their own and do not count. Message thread. */
bool modalWindowBesides (const juce::Component& window);

/** Brings to the front each window modalWindowBesides counts that the window
    manager stacks below this window. A window that stops floating while such
    a window opens can land on top of its new layer, over the very chooser it
    stopped floating for (the manager keeps whichever had the focus on top).
    Nothing without a window manager. Message thread. */
void raiseModalWindowsAbove (juce::Component& window);

/** Without a window manager, raises a shown top-level window over the
    other windows of the program that the server stacks above it (passing
    ones, such as menus and tooltips, aside): with no manager a window the
    program keeps in front is only where the server stacks it, by when each
    window was made or last raised, and the framework's own toFront asks a
    manager alone. True when it raised. Nothing under a manager or without a
    window system. Message thread. */
bool raiseOverOwnWindows (juce::Component& window);

/** True when a window manager runs on the display. Message thread. */
bool windowManagerRuns();

/** What the window system holds of the desktop's settings: the block of the
    default screen's XSETTINGS manager (the _XSETTINGS_SETTINGS property of
    the owner of the _XSETTINGS_S<screen> selection) and the X resources text
    (RESOURCE_MANAGER), each as raw bytes, at most 1 MiB, empty when missing
    or without a window system; and the default screen's width in pixels
    and in millimetres as the server gives them (0 without). Message thread. */
struct DesktopSettingsText
{
    std::string xsettings;
    std::string resources;
    int screenWidth = 0, screenWidthMm = 0;
};
DesktopSettingsText desktopSettingsText();

/** Asks that a hidden top-level window, when next shown, has its content at
    these screen bounds and its frame around it where the frame last was. A
    window manager places a window it is given again as it places a new one
    unless the window names its own place. False without a window system or
    a native window. Message thread. */
bool askToPlace (juce::Component& window, juce::Rectangle<int> content);

/** Keeps a top-level window where it was placed each time it is shown: asks
    the window manager for that place (askToPlace) and, until the window is
    seen there, puts it back when the window system reports it elsewhere.
    Right after a window is mapped the framework can read a passing place
    (the screen's corner) back from the window system and write it out as
    the window's own, which the manager obeys. A resize about the same
    centre and a drag by the musician move the kept place with the window.
    Every alert of the program is kept so. Message thread. */
void keepWhereShown (juce::Component& window);

/** Makes a top-level window (an alert, a question, a chooser) the window
    system's own child of the window that holds `owner` (WM_TRANSIENT_FOR):
    a window manager keeps it above that window and treats the two as one.
    Without a manager, where the server stacks a window by when it was made,
    it is raised above that window as it shows and whenever that window
    lies over it while it shows. Nothing when owner is null. Message
    thread. */
void ownWindow (juce::Component& window, juce::Component* owner);

/** The frame the window manager drew around the window when last known, in
    the window's own units (rounded up); none without a native window or a
    manager. */
juce::BorderSize<int> frameOf (juce::Component& window);

/** The style flags of a top-level window with the system's title bar, with
    the flag that lets the window manager resize it when the window is
    resizable. The framework's window asks its own flags for the manager's
    resizing on Linux under JUCE 8 only where the window is borderless, so a
    titled one came up without it: no resize action, no resize handle in the
    manager's frame, and its size limits never handed to the manager. Give it
    from the window's getDesktopWindowStyleFlags. */
int resizableByManager (int styleFlags, bool resizable);

/** A top-level window's size limits, kept by the window and by the window
    manager at the desktop's scale. The framework hands a manager a window's
    limits scaled by the screen's own scale only, without the global one: at
    2x a window could be made half its smallest size, and at 3x a window
    could not reach sizes inside its largest. These limits check the window's
    own bounds in its units and show the manager the limits scaled by the
    global scale in force when they are set (set once the scale is). Give
    them to the window with setConstrainer. Message thread. */
class SizeLimitsAtScale : public juce::ComponentBoundsConstrainer
{
public:
    /** The limits in the window's own units. */
    void setLimits (int minWidth, int minHeight, int maxWidth, int maxHeight);

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                      const juce::Rectangle<int>& limits, bool stretchingTop, bool stretchingLeft,
                      bool stretchingBottom, bool stretchingRight) override;

private:
    juce::ComponentBoundsConstrainer own;
};

/** The content bounds moved (and cut, when they cannot fit) so that the
    content with its frame around it lies inside the area. */
juce::Rectangle<int> fitInside (juce::Rectangle<int> content, juce::BorderSize<int> frame,
                                juce::Rectangle<int> area);
/** Gives a top-level window its title as UTF-8 text where window managers
    read it (_NET_WM_NAME, and WM_NAME typed as UTF-8): the framework's own
    title loses every character outside Latin-1 in a plain C locale. False
    without a window system or a native window. Message thread. */
bool nameForWindowManager (juce::Component& window, const juce::String& title);

/** Keeps every titled window of the program named for the window manager:
    checks the program's windows five times a second and names each one
    that is new or whose title changed. Message thread. */
class WindowNames : private juce::Timer
{
public:
    WindowNames();
    ~WindowNames() override;
    /** Names what needs naming now; the timer calls it. */
    void check();

private:
    void timerCallback() override { check(); }
    std::map<juce::pointer_sized_uint, juce::String> named;
};
/** Keeps the paint buffer of every titled window of the program alive. The
    framework lets go of a window's buffer after three seconds without a
    paint, and the next paint, making a new one, sets the window's place
    again; the window manager answers with a move of the window, and the
    framework closes an open pop-up menu when its window moves. A menu opened
    by the click that painted first after a pause so vanished at once. A
    one-pixel paint of each window every two seconds keeps the buffers.
    Message thread. */
class PaintBuffersKept : private juce::Timer
{
public:
    PaintBuffersKept();
    ~PaintBuffersKept() override;
    /** Paints one pixel of every shown titled window; the timer calls it. */
    void keep();

private:
    void timerCallback() override { keep(); }
};
/** Gives the keys to a text field clicked in a window that was not active.
    The window manager hands the window the keys as it passes the press on,
    and the framework, hearing of that only after the press, gives them back
    to whatever held them when the window lost them: a brief typed right
    after a click from the settings window would play notes and arm a take
    instead. When the keys leave the clicked field for another part of its
    window within a second of the press, the field takes them back, once.
    Watches every press and focus change of the program. Message thread. */
class ClickedFieldKeys : private juce::MouseListener, private juce::FocusChangeListener
{
public:
    ClickedFieldKeys();
    ~ClickedFieldKeys() override;
    /** A press on the component: remembers the text field it lies in when
        the keys were last heard of in another window (or nowhere); forgets
        any earlier one. A press in the window that holds the keys is left to
        the field and the program. */
    void pressed (juce::Component* target, bool windowHadKeys);
    /** The keys went to the component: a remembered field takes them back
        when they moved elsewhere in its window. */
    void focusMoved (juce::Component* focused);

private:
    void mouseDown (const juce::MouseEvent& e) override;
    void globalFocusChanged (juce::Component* focused) override;
    juce::Component::SafePointer<juce::TextEditor> field;
    juce::uint32 pressedAt = 0;
    /** The window the keys were last heard of in. */
    juce::Component::SafePointer<juce::Component> keysWindow;
};
} // namespace kobu::ui
