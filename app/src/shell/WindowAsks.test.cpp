#include "WindowAsks.h"
#include "common/UiTestKit.h"
#include "look/Foreground.h"
#include "look/TextInkTesting.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <dlfcn.h>

// The system's boxes built over a plain component, without the main window:
// what each pressed button answers, and the late answer of a box whose owner
// has gone.
namespace
{
using namespace kobu::ui;

class WindowAsksTest : public kobu::test::UiTest
{
protected:
    ~WindowAsksTest() override
    {
        // No box of a failed case is left for the next one.
        auto& modal = *juce::ModalComponentManager::getInstance();
        for (int i = modal.getNumModalComponents(); --i >= 0;)
            modal.getModalComponent (i)->exitModalState (0);
        noneOpen();
    }

    static juce::AlertWindow* openBox()
    {
        kobu::test::dispatchUntil (
            [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; });
        return dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
    }
    /** No box is up, nor left on the desktop. */
    static bool noneOpen()
    {
        return kobu::test::dispatchUntil ([] {
            auto& desktop = juce::Desktop::getInstance();
            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)) != nullptr)
                    return false;
            return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0;
        });
    }
    static juce::StringArray buttonsOf (juce::AlertWindow& box)
    {
        juce::StringArray buttons;
        for (auto* child : box.getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (child))
                buttons.add (b->getButtonText());
        return buttons;
    }

    juce::Component parent;
    theme::Look look;
};

// The caller gets the pressed button counted from 0; Escape and the
// window's close press none and answer -1, which must never be taken for
// either button.
TEST_F (WindowAsksTest, TheTwoButtonBoxAnswersThePressedButtonAndClosingItPressesNone)
{
    struct Case
    {
        const char* what;
        std::function<void (juce::AlertWindow&)> close;
        int answer;
    };
    const auto press = [] (const char* name) {
        return [name] (juce::AlertWindow& box) { box.triggerButtonClick (name); };
    };
    const Case cases[] = {
        { "first button", press ("Open AI settings"), 0 },
        { "second button", press ("Build by name"), 1 },
        { "Escape",
          [] (juce::AlertWindow& box) {
              static_cast<juce::Component&> (box).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
          },
          -1 },
        // What the window system's close reaches the box through.
        { "the window's close",
          [] (juce::AlertWindow& box) {
              ASSERT_NE (box.getPeer(), nullptr);
              box.getPeer()->handleUserClosingWindow();
          },
          -1 },
    };
    for (const auto& c : cases)
    {
        WindowAsks asks (parent, look, nullptr);
        std::vector<int> answers;
        asks.askUser (juce::MessageBoxIconType::InfoIcon, "Build by name?", "No key is set.",
                      { "Open AI settings", "Build by name" }, [&] (int a) { answers.push_back (a); });
        auto* box = openBox();
        ASSERT_NE (box, nullptr) << c.what;
        EXPECT_EQ (box->getName(), "Build by name?");
        EXPECT_EQ (buttonsOf (*box), juce::StringArray ({ "Open AI settings", "Build by name" }));
        c.close (*box);
        ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return ! answers.empty(); })) << c.what;
        EXPECT_EQ (answers, std::vector<int> ({ c.answer })) << c.what;
        EXPECT_TRUE (noneOpen()) << c.what;
    }
}

// A test's asks answer what they script; an entry a test leaves empty is
// still asked, in the system's box.
TEST_F (WindowAsksTest, ATestsEntriesAnswerAndAnEmptyOneIsTheSystemsBox)
{
    Asks test;
    std::vector<juce::String> told;
    test.alert = [&] (const juce::String& title, const juce::String& text) { told.push_back (title + ": " + text); };
    WindowAsks asks (parent, look, &test);
    EXPECT_EQ (&asks.bound(), &test);

    asks.tellUser ("Could not save", "The disk is full.");
    EXPECT_EQ (told, std::vector<juce::String> ({ "Could not save: The disk is full." }));
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0) << "no box besides the test's";

    int answer = -1;
    asks.askUser (juce::MessageBoxIconType::WarningIcon, "Replace the track?", "The build replaces it.",
                  { "Replace", "Keep" }, [&] (int a) { answer = a; });
    auto* box = openBox();
    ASSERT_NE (box, nullptr) << "no choice scripted: the system's box";
    box->triggerButtonClick ("Replace");
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return answer >= 0; }));
    EXPECT_EQ (answer, 0);

    test.alert = nullptr;
    ASSERT_TRUE (kobu::test::returnsWithoutWaiting ([&] { asks.tellUser ("Could not save", "The disk is full."); },
                                                    "tellUser"));
    box = openBox();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Could not save");
    EXPECT_EQ (buttonsOf (*box), juce::StringArray ({ "OK" }));
}

// The system's box reads at the floor: its title, its sentence and its
// buttons, a long sentence wrapped rather than shrunk.
TEST_F (WindowAsksTest, TheSystemsBoxReadsAtTheTypeFloor)
{
    juce::LookAndFeel::setDefaultLookAndFeel (&look); // as the main window does
    struct Case
    {
        const char* text;
        std::vector<const char*> words; // blanks left out, as the glyphs are read
    };
    const Case cases[] = {
        { "The disk is full.", { "Couldnotopen", "Thediskisfull.", "OK", "Showlogfile" } },
        { "The project could not be opened: its file is cut short. Nothing was changed, and the project open "
          "before stays open.",
          { "Couldnotopen", "Nothing", "staysopen.", "OK", "Showlogfile" } },
    };
    for (const auto& c : cases)
    {
        WindowAsks asks (parent, look, nullptr);
        asks.askUser (juce::MessageBoxIconType::WarningIcon, "Could not open", c.text, { "OK", "Show log file" },
                      [] (int) {});
        auto* box = openBox();
        ASSERT_NE (box, nullptr);
        juce::StringArray seen;
        for (const auto& t : kobu::test::drawnTexts (*box))
        {
            EXPECT_GE (t.ink, theme::kCapitalsFloor) << t.component << ": \"" << t.text << "\" at height " << t.height;
            seen.add (t.text);
        }
        const auto read = seen.joinIntoString ("|");
        for (const char* word : c.words)
            EXPECT_TRUE (read.contains (word)) << "\"" << word << "\" is read in " << read;
        box->exitModalState (0);
        EXPECT_TRUE (noneOpen());
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

// Save, Don't save, Cancel in this order, in the window's look; Escape and
// closing the box are Cancel, which must never save or discard.
TEST_F (WindowAsksTest, TheUnsavedWorkQuestionAnswersItsButtonsAndEscapeOrClosingCancels)
{
    using namespace kobu::ui::work;
    struct Case
    {
        int press; ///< the box's result; -1 presses Escape
        Answer answer;
    };
    for (const auto& c : { Case { 1, answerSaveFirst }, Case { 2, answerDiscard }, Case { 0, answerCancel },
                           Case { -1, answerCancel } })
    {
        WindowAsks asks (parent, look, nullptr);
        std::vector<Answer> answers;
        asks.question ({ "Save the current project first?", "Anything you haven't saved will be lost." },
                       [&] (Answer a) { answers.push_back (a); });
        auto* box = openBox();
        ASSERT_NE (box, nullptr) << c.press;
        EXPECT_EQ (box->getName(), "Save the current project first?");
        EXPECT_EQ (buttonsOf (*box), juce::StringArray ({ "Save", "Don't save", "Cancel" }));
        EXPECT_EQ (&box->getLookAndFeel(), &look);
        if (c.press < 0)
            static_cast<juce::Component&> (*box).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        else
            box->exitModalState (c.press);
        const juce::Component::SafePointer<juce::Component> shown (box);
        ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return ! answers.empty(); })) << c.press;
        EXPECT_EQ (answers, std::vector<Answer> ({ c.answer })) << c.press;
        EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return shown == nullptr; })) << "closed after its answer";
    }
}

// The owner going with the question up, or between the answer and the box's
// closing that the answer posted: one answer, Cancel when nobody pressed
// anything, and nothing reaches the owner that went.
TEST_F (WindowAsksTest, AQuestionWhoseOwnerWentAnswersOnceAndReachesNothing)
{
    using namespace kobu::ui::work;
    for (const bool pressed : { false, true })
    {
        auto asks = std::make_unique<WindowAsks> (parent, look, nullptr);
        std::vector<Answer> answers;
        asks->question ({ "Save the current project first?", "" }, [&] (Answer a) {
            answers.push_back (a);
            // Posted before the box's own closing, so it runs first.
            juce::MessageManager::callAsync ([&] { asks.reset(); });
        });
        auto* box = openBox();
        ASSERT_NE (box, nullptr);
        if (pressed)
            box->exitModalState (2);
        else
            asks.reset();
        ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return asks == nullptr && ! answers.empty(); })) << pressed;
        ASSERT_TRUE (noneOpen());
        kobu::test::dispatchUntil ([] { return false; }, 0.2); // what the answer posted has run
        EXPECT_EQ (answers, std::vector<Answer> ({ pressed ? answerDiscard : answerCancel })) << pressed;
    }
}
} // namespace

namespace
{
/** What the X server holds of the windows, read on a connection of the
    test's own through the few Xlib calls it needs. */
struct ServerView
{
    using Window = unsigned long;
    ServerView()
    {
        library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        auto open = reinterpret_cast<void* (*) (const char*)> (dlsym (library, "XOpenDisplay"));
        close = reinterpret_cast<int (*) (void*)> (dlsym (library, "XCloseDisplay"));
        transientFor = reinterpret_cast<int (*) (void*, Window, Window*)> (dlsym (library, "XGetTransientForHint"));
        tree = reinterpret_cast<int (*) (void*, Window, Window*, Window*, Window**, unsigned int*)> (
            dlsym (library, "XQueryTree"));
        release = reinterpret_cast<int (*) (void*)> (dlsym (library, "XFree"));
        rootOf = reinterpret_cast<Window (*) (void*)> (dlsym (library, "XDefaultRootWindow"));
        if (open != nullptr && close != nullptr && transientFor != nullptr && tree != nullptr && release != nullptr
            && rootOf != nullptr)
            display = open (nullptr);
    }
    ~ServerView()
    {
        if (display != nullptr)
            close (display);
        if (library != nullptr)
            dlclose (library);
    }
    static Window idOf (juce::Component& c)
    {
        auto* peer = c.getPeer();
        return peer != nullptr ? (Window) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
    }
    Window ownerOf (juce::Component& c) const
    {
        Window owner = 0;
        const auto id = idOf (c);
        return id != 0 && transientFor (display, id, &owner) != 0 ? owner : 0;
    }
    /** Whether a is stacked over b among the root's children (bottom to top). */
    bool stackedAbove (juce::Component& a, juce::Component& b) const
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (tree (display, rootOf (display), &root, &parent, &children, &count) == 0 || children == nullptr)
            return false;
        int at = -1, below = -1;
        for (unsigned int i = 0; i < count; ++i)
        {
            at = children[i] == idOf (a) ? (int) i : at;
            below = children[i] == idOf (b) ? (int) i : below;
        }
        release (children);
        return at > below && below >= 0;
    }

    void* library = nullptr;
    void* display = nullptr;
    int (*close) (void*) = nullptr;
    int (*transientFor) (void*, Window, Window*) = nullptr;
    int (*tree) (void*, Window, Window*, Window*, Window**, unsigned int*) = nullptr;
    int (*release) (void*) = nullptr;
    Window (*rootOf) (void*) = nullptr;
};
} // namespace

// Every box the window opens is the window system's child of the window it
// speaks for (what a manager keeps above that window) and, with no manager,
// is stacked above it: also when that window's native window is made after
// the box, as the no-key question opened at start-up found it, where the
// server stacks the later window on top.
TEST_F (WindowAsksTest, EveryBoxIsOwnedByTheWindowItSpeaksForAndShowsAboveIt)
{
    const ServerView server;
    ASSERT_NE (server.display, nullptr) << "an X display";
    juce::LookAndFeel::setDefaultLookAndFeel (&look); // as the main window does
    struct Case
    {
        const char* what;
        std::function<void (WindowAsks&)> open;
    };
    const Case cases[] = {
        { "message", [] (WindowAsks& a) { a.tellUser ("Could not save", "The disk is full."); } },
        { "two buttons",
          [] (WindowAsks& a) {
              a.askUser (juce::MessageBoxIconType::InfoIcon, "The producer needs an AI key", "No key is set.",
                         { "Open AI settings", "Build by name" }, [] (int) {});
          } },
        { "unsaved work", [] (WindowAsks& a) { a.question ({ "Save the current project first?", "" }, [] (auto) {}); } },
        { "discard take", [] (WindowAsks& a) { a.bound().takes.askDiscard ([] (int) {}); } },
        { "take warning", [] (WindowAsks& a) { a.bound().takes.warn ("Could not save the take", "No room.", {}); } },
        { "name", [] (WindowAsks& a) { a.bound().dialogs.askName ({ "Save preset", "", "PAD" }, [] (int, auto) {}); } },
        { "replace",
          [] (WindowAsks& a) { a.bound().dialogs.askReplace ({ "PAD already exists", "Replace it?" }, [] (int) {}); } },
    };
    for (const auto& c : cases)
    {
        juce::Component window;
        window.setBounds (200, 150, 900, 600);
        WindowAsks asks (window, look, nullptr);
        c.open (asks);
        auto* box = openBox();
        ASSERT_NE (box, nullptr) << c.what;
        // The window's native window comes after the box's.
        window.addToDesktop (0);
        window.setVisible (true);
        const auto owned = [&] {
            return server.ownerOf (*box) == ServerView::idOf (window)
                   && (kobu::ui::windowManagerRuns() || server.stackedAbove (*box, window));
        };
        EXPECT_TRUE (kobu::test::dispatchUntil (owned)) << c.what << ": owner " << server.ownerOf (*box) << ", window "
                                                       << ServerView::idOf (window) << ", above "
                                                       << server.stackedAbove (*box, window);
        box->exitModalState (0);
        EXPECT_TRUE (noneOpen()) << c.what;
        window.removeFromDesktop();
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
