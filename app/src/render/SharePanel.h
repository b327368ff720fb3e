#pragma once

#include "render/ShareDialog.h"

#include "look/IconButton.h"
#include "look/Pill.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>

namespace kobu::ui
{
/** The share dialog, 440 × 315 at the window's top right: TITLE and ARTIST,
    what goes up (SONG, ROW or COLUMN and which one), what the share holds,
    the consent tick, a message band with the upload's progress, and SHARE
    with CANCEL, which become COPY, OPEN and DONE once the song is public.

    It decides nothing about the grid or the upload: every choice leaves
    through its callbacks, and the share flow calls its setters back. Message
    thread only.

        panel.onShare = [this] { startShare(); };
        panel.open ({ share::Row, 2, "SONG 3" }, artist);
        panel.setCounts (3, 2, 5, 1, 12.3, "Verse 8 → PART 2 8 bars", {}, false);
*/
class SharePanel : public juce::Component, private juce::Timer, private juce::KeyListener
{
public:
    static constexpr int kWidth = 600;
    static constexpr int kHeight = 351;

    SharePanel();
    ~SharePanel() override;

    std::function<void (share::What)> onWhat;
    std::function<void (int direction)> onStep;
    std::function<void()> onShare;
    std::function<void()> onCancel;
    std::function<void()> onClose;
    std::function<void (const juce::String&)> onArtistChanged;
    std::function<void (const juce::String&)> onOpenLink;

    // ---- setters (each refreshes the dialog) ----------------------------------

    /** A fresh dialog on a target: idle, unticked, no message or link, the
        target's title and the artist in the fields. */
    void open (const ShareTarget& newTarget, const juce::String& artist);
    /** Points at another target; the title field follows only while the
        user has not typed in it. */
    void setTarget (const ShareTarget& newTarget, bool first, bool last);
    /** What the planned share holds, its size in MB, the sections line, the
        reason it cannot be sent (or empty) and whether samples still load. */
    void setCounts (int newSections, int newPlayers, int newLoops, int newMidis, double newMegabytes,
        const juce::String& newSectionsLine, const juce::String& newProblem, bool newReading);
    void showRendering (int done, int total);
    void showSending (double sent, double total);
    void showPublishing();
    void showDone (const juce::String& newLink);
    /** A failure state (unreachable, refused or failed) with its sentence. */
    void showFailure (ShareState failure, const juce::String& newMessage);
    /** Idle with a message. */
    void showMessage (const juce::String& newMessage);

    /** The share flow's commands and questions, bound to this dialog; it
        must outlive whoever holds them. */
    ShareDialog commands();

    // ---- queries ----------------------------------------------------------------

    /** The first thing that keeps SHARE from being pressed; empty when it may be. */
    juce::String validate() const;
    /** The message band's text. */
    juce::String showProgress() const;
    /** Summary line 1: "3 sections · 2 players · 5 loops · 1 MIDI · ≈ 12.3 MB". */
    juce::String countsLine() const;

    ShareState getState() const noexcept { return state; }
    bool isBusy() const noexcept;
    bool isLocked() const noexcept;
    const ShareTarget& getTarget() const noexcept { return target; }
    bool isTitleEdited() const noexcept { return titleEdited; }
    bool isTicked() const noexcept { return ticked; }
    bool atFirstTarget() const noexcept { return atFirst; }
    bool atLastTarget() const noexcept { return atLast; }
    const juce::String& getMessage() const noexcept { return message; }
    const juce::String& getLink() const noexcept { return link; }
    const juce::String& getProblem() const noexcept { return problem; }
    bool isReading() const noexcept { return reading; }
    int loopCount() const noexcept { return loops; }
    int playerCount() const noexcept { return players; }
    /** The bar's filled part, 0..1. */
    float progressFraction() const noexcept;

    /** The web site's host the idle text names (its player at host + "/play");
        the update check's site host unless set. */
    void setSiteHost (const juce::String& host);

    /** Toggles the tick as a click on the consent band does. */
    void toggleTick();
    /** SHARE, COPY: what the main button does. */
    void pressMain();
    /** Esc, the close icon and CANCEL: nothing while publishing, a cancel while
        rendering or sending, else a close. */
    void closeOrCancel();

    // ---- the place it had before it held the share (kept for its callers) ----

    /** Points the sheet at what it shares and where. */
    void pointAt (share::What what, int column, int row);
    share::What shared() const noexcept { return target.what; }
    int column() const noexcept { return shownColumn; }
    int row() const noexcept { return shownRow; }
    /** The plan counted again; how often so far (setCounts counts too). */
    void recount() noexcept { ++recounts; }
    int recountCount() const noexcept { return recounts; }

    // ---- children and layout, for the owner and tests -----------------------------

    juce::TextEditor& titleField() noexcept { return title; }
    juce::TextEditor& artistField() noexcept { return artist; }
    IconButton& closeButton() noexcept { return close; }
    Pill& whatPill (share::What what) noexcept;
    IconButton& previousArrow() noexcept { return previous; }
    IconButton& nextArrow() noexcept { return next; }
    Pill& mainButton() noexcept { return main; }
    Pill& cancelButton() noexcept { return cancel; }
    Pill& openButton() noexcept { return openLink; }
    Pill& doneButton() noexcept { return done; }

    /** The nine bands top to bottom: header, send, title, artist, caption,
        summary, consent, message, buttons. */
    const std::array<juce::Rectangle<int>, 9>& bands() const noexcept { return band; }
    juce::Rectangle<int> targetTitleArea() const noexcept;
    juce::Rectangle<int> tickBox() const noexcept;
    /** The palette base colour the fields were last coloured for. */
    juce::Colour fieldsColouredFor() const noexcept { return colouredFor; }

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

private:
    void timerCallback() override;
    /** The fields' keys, heard before the fields take them. */
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    void refreshState();
    void layoutRows();
    void layoutButtons();
    void applyFieldColours();
    void textEdited (bool inTitle);
    void paintMessage (juce::Graphics& g, juce::Rectangle<int> r);

    ShareTarget target;
    bool atFirst = true, atLast = true;
    bool titleEdited = false;
    ShareState state = ShareState::idle;
    int sections = 0, players = 0, loops = 0, midis = 0;
    double megabytes = 0.0;
    juce::String sectionsLine, problem;
    bool reading = false;
    bool ticked = false;
    juce::String message, link;
    int renderDone = 0, renderTotal = 0;
    double sentBytes = 0.0, totalBytes = 0.0;
    bool copied = false;
    uint32_t copiedAtMs = 0; ///< when COPIED came up, by the millisecond counter
    juce::String siteHost;
    juce::Colour colouredFor;
    bool coloured = false;
    bool settingText = false;

    int shownColumn = 0, shownRow = 0;
    int recounts = 0;

    juce::TextEditor title, artist;
    IconButton close, previous, next;
    Pill song, rowPill, columnPill;
    Pill cancel, main, openLink, done;
    std::array<juce::Rectangle<int>, 9> band {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharePanel)
};
} // namespace kobu::ui
