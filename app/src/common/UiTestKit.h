#pragma once

// Helpers for interface tests: a fixture with JUCE's GUI services and a
// private application-data folder that starts in the DARK theme, synthetic
// mouse events, and pixel probes on component snapshots. Tests only.

#include "SourceRoot.h"
#include "UiState.h"
#include "WindowAtoms.h"
#include "kobu/AppData.h"
#include "kobu/Diagnostics.h"
#include "look/Theme.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <functional>
#include <map>
#include <memory>
#include <thread>

namespace kobu::test
{
/** The window-manager atoms on the test display (the program's own
    WindowAtoms), with an X error handler that forgives as the program's
    framework does: that one is installed only inside a standalone
    application, which a test is not. Without it, Xlib's default handler ends
    the process on any error, and tests share one display: a window of
    another test process that closes while the framework walks the window
    tree gives BadWindow. */
class WindowAtoms
{
public:
    WindowAtoms()
    {
        if (void* library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL))
        {
            using ErrorHandler = int (*) (void*, void*);
            using SetErrorHandler = ErrorHandler (*) (ErrorHandler);
            if (auto setHandler = reinterpret_cast<SetErrorHandler> (dlsym (library, "XSetErrorHandler")))
                setHandler ([] (void*, void*) { return 0; });
            dlclose (library);
        }
    }

private:
    kobu::ui::WindowAtoms atoms;
};

/** GUI services, a fresh application-data folder and the DARK theme. */
class UiTest : public ::testing::Test
{
protected:
    // In the constructor, not SetUp: a test's own members are built after
    // it, and a window among them must read this test's interface state,
    // never what the test before left in the process.
    UiTest()
    {
        kobu::setAppDataFolderOverride (folder);
        useMode (0);
        reloadUiState();
    }

    // After the test's own members are gone, so what they write as they go
    // lands in this test's folder.
    ~UiTest() override
    {
        useMode (0);
        kobu::setAppDataFolderOverride ({});
        folder.deleteRecursively();
        reloadUiState();
    }

    /** The process's interface state read again from the test's folder (the
        program reads it once; a test that writes "general.json" asks again). */
    static void reloadUiState() { kobu::ui::uiState() = kobu::ui::UiState::read(); }

    /** Selects a theme without touching any file. */
    static void useMode (int m)
    {
        theme::mode = m;
        theme::applyPalette (m == 1 ? theme::lightPalette() : theme::darkPalette());
    }

    WindowAtoms atoms; // before the framework opens its own connection
    juce::ScopedJuceInitialiser_GUI juce;
    juce::File folder = juce::File::createTempFile ("kobu-ui");
};

/** A mouse event at a point of the component, as the framework would send
    it for a press at pressPoint. */
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> p, juce::Point<int> pressPoint = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(),
        juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
        pressPoint.toFloat(), now, 1, p != pressPoint);
}

/** Runs the message loop until done() holds or `seconds` passed; returns
    done(). Waiting on a condition, not a time, keeps tests steady on a loaded
    machine; the bound only ends the wait of a test that fails, so it is far
    past what a sanitized build on a busy machine takes. */
inline bool dispatchUntil (const std::function<bool()>& done, double seconds = 60.0)
{
    const auto until = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    while (! done() && juce::Time::getMillisecondCounterHiRes() < until)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return done();
}

/** Runs a call that only opens a box and must come back at once. Should it
    wait for the box's answer in a modal loop of its own instead (JUCE 8 runs
    an "async" alert given no callback so), every modal component is closed
    after `seconds`, which ends that loop, and the result names what waited. */
inline ::testing::AssertionResult returnsWithoutWaiting (const std::function<void()>& call, const juce::String& what,
                                                         int seconds = 20)
{
    // A timer of the call's own, stopped as it returns, so that none is
    // left waiting when the test ends.
    struct Bound : juce::Timer
    {
        bool ended = false;
        void timerCallback() override
        {
            stopTimer();
            ended = true;
            auto& modal = *juce::ModalComponentManager::getInstance();
            for (int i = modal.getNumModalComponents(); --i >= 0;)
                modal.getModalComponent (i)->exitModalState (0);
        }
    } bound;
    bound.startTimer (seconds * 1000);
    call();
    bound.stopTimer();
    if (bound.ended)
        return ::testing::AssertionFailure()
               << what << " waited " << seconds << " s for an answer to its box in a modal loop of its own, "
               << "where it should only have opened the box";
    return ::testing::AssertionSuccess();
}

/** The first component of type T in c's tree, c itself included, depth first. */
template <typename T>
T* firstOfType (juce::Component& c)
{
    if (auto* found = dynamic_cast<T*> (&c))
        return found;
    for (auto* child : c.getChildren())
        if (auto* found = firstOfType<T> (*child))
            return found;
    return nullptr;
}

/** The folder the file chooser the program has open shows (the framework's
    own dialog, as on a desktop without a chooser program), and that dialog
    dismissed as cancelled; an empty File when no chooser is open. */
inline juce::File openChooserFolder()
{
    dispatchUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; });
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)))
            if (auto* browser = firstOfType<juce::FileBrowserComponent> (*box))
            {
                const auto shown = browser->getRoot();
                box->exitModalState (0);
                dispatchUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; });
                return shown;
            }
    return {};
}

/** The clipboard as another program reads it: xclip -o with the extra
    arguments, while this process's message loop answers the selection
    request it makes. An xclip still without an answer after the waits (the
    clipboard was taken by a program that never answers) is stopped, so this
    never hangs; "" then. */
inline juce::String clipboardSeenByXclip (const juce::StringArray& extra = {})
{
    juce::StringArray args { "xclip", "-o", "-selection", "clipboard" };
    args.addArray (extra);
    juce::ChildProcess xclip;
    if (! xclip.start (args))
        return "(xclip did not start)";
    std::atomic<bool> done { false };
    juce::String out;
    // Read on a thread of its own: a long text fills the pipe before xclip ends.
    std::thread reader ([&] {
        out = xclip.readAllProcessOutput();
        done = true;
    });
    for (int i = 0; i < 6 && ! done.load(); ++i)
        dispatchUntil ([&] { return done.load(); });
    if (! done.load())
        xclip.kill();
    reader.join();
    return out;
}

/** Gives a component on the desktop the keyboard focus. The test display is
    shared by tests running at once, whose windows take the focus too, so
    this asks again until the focus is held (up to a second). */
inline bool takeFocus (juce::Component& c)
{
    for (int i = 0; i < 100 && ! c.hasKeyboardFocus (true); ++i)
    {
        c.grabKeyboardFocus();
        if (! c.hasKeyboardFocus (true))
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return c.hasKeyboardFocus (true);
}

/** What the desktop last told its focus listeners had the keys. The news is
    sent a moment after the focus moved, to every listener at once: once this
    one has heard it, so has the program. */
struct FocusNews final : juce::FocusChangeListener
{
    FocusNews() { juce::Desktop::getInstance().addFocusChangeListener (this); }
    ~FocusNews() override { juce::Desktop::getInstance().removeFocusChangeListener (this); }
    void globalFocusChanged (juce::Component* focused) override { last = focused; }
    /** Runs the message loop until the news that c has the keys came. */
    bool heard (const juce::Component& c) { return dispatchUntil ([&] { return last == &c; }); }
    juce::Component* last = nullptr;
};

/** The component painted into an ARGB image at scale 1. */
inline juce::Image snapshot (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

/** Pixels of the image that satisfy a test. */
inline int countPixels (
    const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& test)
{
    // Only what the image holds: a control reaching past a picture cut from
    // its window is read as far as the picture goes.
    area = area.getIntersection (image.getBounds());
    int n = 0;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (test (data.getPixelColour (x, y)))
                ++n;
    return n;
}

/** Pixels exactly of a colour. */
inline int countColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour c)
{
    return countPixels (image, area, [c] (juce::Colour p) { return p.getARGB() == c.getARGB(); });
}

/** Colours alike but for antialiasing: no channel differs by more than
    the tolerance. */
inline bool nearColour (juce::Colour p, juce::Colour q, int tolerance = 2)
{
    return std::abs ((int) p.getRed() - q.getRed()) <= tolerance
           && std::abs ((int) p.getGreen() - q.getGreen()) <= tolerance
           && std::abs ((int) p.getBlue() - q.getBlue()) <= tolerance
           && std::abs ((int) p.getAlpha() - q.getAlpha()) <= tolerance;
}

/** Whether this framework draws text hinted to the pixel grid, so that
    glyph stems are solid pixels of the text's colour (JUCE 7). JUCE 8 places
    glyphs unhinted: at small sizes hardly a pixel reaches the colour. */
inline constexpr bool kSolidGlyphs = JUCE_MAJOR_VERSION < 8;

/** Pixels whose channels differ by more than the tolerance. */
inline int differingPixels (const juce::Image& a, const juce::Image& b, int tolerance)
{
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (! nearColour (a.getPixelAt (x, y), b.getPixelAt (x, y), tolerance))
                ++n;
    return n;
}

/** The framework major version the golden pictures beside the tests were
    drawn with. Another major version draws text otherwise (JUCE 8 places
    unhinted, antialiased glyphs where JUCE 7 hints them to the pixel grid), so
    its pictures are kept apart, drawn under it, and compared as exactly. */
inline constexpr int kGoldenFrameworkMajor = 7;

/** The golden picture a build of a framework major version compares with:
    the file itself under the version the pictures beside the tests were
    drawn with, else its namesake in the folder "juce<major>" beside it. */
inline juce::File goldenFileFor (const juce::File& golden, int frameworkMajor = JUCE_MAJOR_VERSION)
{
    if (frameworkMajor == kGoldenFrameworkMajor)
        return golden;
    return golden.getParentDirectory()
        .getChildFile ("juce" + juce::String (frameworkMajor))
        .getChildFile (golden.getFileName());
}

/** The folder of golden pictures at a path of the checkout. */
inline juce::File goldenFolder (const char* pathInCheckout)
{
    return juce::File (sourceRoot()).getChildFile (pathInCheckout);
}

/** Compares a picture with a golden PNG (per-channel tolerance 6), the one
    drawn under this build's framework major version (goldenFileFor). With
    KOBU_UPDATE_GOLDEN set it rewrites that golden file instead; look at the
    new picture before committing it. On a mismatch the picture drawn is
    left beside the temporary folder's "kobu-" + the golden file's name. */
inline ::testing::AssertionResult matchesGolden (const juce::Image& image, const juce::File& goldenOfTheTest)
{
    const auto golden = goldenFileFor (goldenOfTheTest);
    juce::PNGImageFormat png;
    if (std::getenv ("KOBU_UPDATE_GOLDEN") != nullptr)
    {
        golden.getParentDirectory().createDirectory();
        golden.deleteFile();
        juce::FileOutputStream out (golden);
        if (! out.openedOk() || ! png.writeImageToStream (image, out))
            return ::testing::AssertionFailure() << "could not write " << golden.getFullPathName();
        return ::testing::AssertionSuccess();
    }
    const auto expected = juce::ImageFileFormat::loadFrom (golden);
    if (! expected.isValid())
        return ::testing::AssertionFailure() << "no picture at " << golden.getFullPathName()
                                             << " (JUCE " << JUCE_MAJOR_VERSION
                                             << "): draw it with KOBU_UPDATE_GOLDEN=1 and look at it";
    if (expected.getBounds() != image.getBounds())
        return ::testing::AssertionFailure() << golden.getFullPathName() << " is " << expected.getBounds().toString()
                                             << ", this run drew " << image.getBounds().toString();
    const int bad = differingPixels (image, expected, 6);
    if (bad == 0)
        return ::testing::AssertionSuccess();
    const auto actual =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kobu-" + golden.getFileName());
    actual.deleteFile();
    juce::FileOutputStream out (actual);
    png.writeImageToStream (image, out);
    return ::testing::AssertionFailure() << bad << " pixels differ from " << golden.getFullPathName()
                                         << "; this run drew " << actual.getFullPathName();
}

/** The colour most pixels of the area have. */
inline juce::Colour mostCommonColour (const juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds()); // as countPixels
    std::map<juce::uint32, int> counts;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ++counts[data.getPixelColour (x, y).getARGB()];
    juce::uint32 best = 0;
    int bestCount = -1;
    for (const auto& [argb, n] : counts)
        if (n > bestCount)
            best = argb, bestCount = n;
    return juce::Colour (best);
}

/** Pixels of the area where text or lines of the colour show over the
    area's background (its most common colour): pixels within the tolerance
    of the colour itself, and where glyphs are not solid, of its antialiased
    blends at least `share` of the way from the background to it (half by
    default; glyphs a few pixels tall cover no pixel that far). */
inline int countInk (const juce::Image& image, juce::Rectangle<int> area, juce::Colour ink, int tolerance = 0,
                     float share = 0.5f)
{
    const auto ground = mostCommonColour (image, area);
    const float dr = (float) ink.getRed() - ground.getRed(), dg = (float) ink.getGreen() - ground.getGreen(),
                db = (float) ink.getBlue() - ground.getBlue();
    const float length = dr * dr + dg * dg + db * db;
    return countPixels (image, area, [&] (juce::Colour p) {
        if (nearColour (p, ink, tolerance))
            return true;
        if (kSolidGlyphs || length < 1.0f)
            return false;
        // How far p lies from the background towards the ink, and how near
        // that blend it is.
        const float pr = (float) p.getRed() - ground.getRed(), pg = (float) p.getGreen() - ground.getGreen(),
                    pb = (float) p.getBlue() - ground.getBlue();
        const float t = std::clamp ((pr * dr + pg * dg + pb * db) / length, 0.0f, 1.0f);
        const auto blend = ground.interpolatedWith (ink, t);
        return t >= share && nearColour (p, blend, std::max (tolerance, 8));
    });
}

/** The lines written to the log since the mark was taken, without their time stamps. */
class LogMark
{
public:
    LogMark() : start (kobu::readDiagnostics().length()) {}
    juce::StringArray lines() const
    {
        juce::StringArray out;
        out.addLines (kobu::readDiagnostics().substring (start));
        out.removeEmptyStrings();
        for (auto& line : out)
            line = line.fromFirstOccurrenceOf ("  ", false, false);
        return out;
    }
    bool has (const juce::String& text) const { return lines().joinIntoString ("\n").contains (text); }

private:
    int start;
};
} // namespace kobu::test
