/*
 * Draws the about page and runs its three buttons. The buttons call private methods through their
 * onClick; those methods put their result into statusText or a button's label and repaint. resized
 * stores the header and diagnostics areas that paint later draws into, so text and buttons share
 * one layout. The update check and the file opener report back through callbacks that may outlive
 * the page, so both hold a SafePointer and do nothing once it is gone.
 */
#include "AboutPage.h"

#include "Notices.h"
#include "common/OpenExternally.h"
#include "look/Theme.h"
#include "project/UpdateCheck.h"

#include "kobu/AppData.h"
#include "kobu/Diagnostics.h"

namespace kobu::ui
{
PanelButton::PanelButton (juce::String text) : label (std::move (text))
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void PanelButton::setText (juce::String text)
{
    // An unchanged label costs no repaint.
    if (text == label)
        return;
    label = std::move (text);
    repaint();
}

void PanelButton::paint (juce::Graphics& g)
{
    // The hover colour is read at paint time, which is why entering and leaving with the mouse
    // both trigger a repaint.
    g.fillAll (isMouseOver() ? theme::panelHover : theme::panel);
    g.setColour (theme::text);
    g.setFont (theme::mono (theme::kFloorFontHeight, juce::Font::bold));
    g.drawText (label, getLocalBounds(), juce::Justification::centred, true);
}

void PanelButton::mouseUp (const juce::MouseEvent& e)
{
    // JUCE sends the release to the component that was pressed, even when the pointer has left it,
    // so dragging off the button before letting go cancels the click. An empty onClick is skipped.
    if (getLocalBounds().contains (e.getPosition()) && onClick)
        onClick();
}

namespace
{
constexpr float kText = theme::kFloorFontHeight;
constexpr int kMarginX = 16, kMarginY = 14;
// kCheckFromRight runs from the header's right edge to the button's left edge, so with a width of
// 190 the button ends 198 pixels short of that edge.
constexpr int kHeaderHeight = 70, kCheckFromRight = 388, kCheckWidth = 190, kCheckHeight = 30, kCheckTop = 8;
// The hint takes three lines at the floor beside the buttons, the note a
// button gives a fourth.
constexpr int kDiagnosticsHeight = 84, kDiagnosticsButtonWidth = 190, kDiagnosticsButtonHeight = 30;
// kButtonsRoom is both buttons, the gap between them and 16 pixels towards the hint: 190 + 8 + 190
// + 16 = 404. It must grow with the button width. The hint's 60 of the row's 84 pixels leave 24
// for the status line.
constexpr int kButtonGap = 8, kButtonsRoom = 404, kHintHeight = 60;
} // namespace

AboutPage::AboutPage()
{
    // Added without being shown; setCheckForUpdates makes it visible once there is a check to run.
    addChildComponent (checkButton);
    checkButton.onClick = [this] { startCheck(); };

    notices.setMultiLine (true, false);
    notices.setReadOnly (true);
    notices.setScrollbarsShown (true);
    notices.setCaretVisible (false);
    notices.setFont (theme::mono (kText));
    notices.setColour (juce::TextEditor::backgroundColourId, theme::well);
    notices.setColour (juce::TextEditor::textColourId, theme::text);
    notices.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    notices.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    notices.setText (noticesText(), false);
    addAndMakeVisible (notices);

    copyButton.onClick = [this] { copyDiagnostics(); };
    logButton.onClick = [this] { showLogFile(); };
    addAndMakeVisible (copyButton);
    addAndMakeVisible (logButton);
}

AboutPage::~AboutPage() = default;

void AboutPage::setCheckForUpdates (std::function<void (std::function<void()>)> check)
{
    onCheckForUpdates = std::move (check);
    checkButton.setVisible (static_cast<bool> (onCheckForUpdates));
}

void AboutPage::startCheck()
{
    // A second press while checking is ignored; the button stays clickable.
    if (checking || ! onCheckForUpdates)
        return;
    // Set before the call, because the check may finish at once: its callback then clears the flag
    // and restores the label, and nothing after the call undoes that. Until the callback runs,
    // further presses are ignored.
    checking = true;
    checkButton.setText ("CHECKING...");
    onCheckForUpdates ([safe = juce::Component::SafePointer<AboutPage> (this)] {
        if (safe == nullptr)
            return;
        safe->checking = false;
        safe->checkButton.setText ("CHECK FOR UPDATES");
    });
}

juce::String AboutPage::supportAddress() { return "support@" + UpdateCheck::siteHost(); }

void AboutPage::copyDiagnostics()
{
    // The whole current log, read under the log's own lock; an empty one
    // empties the clipboard too, so nothing stale is pasted.
    const auto text = kobu::readDiagnostics();
    juce::SystemClipboard::copyTextToClipboard (text);
    statusText = text.isEmpty() ? juce::String ("nothing logged yet")
                                : "copied - paste it into an email to " + supportAddress();
    repaint();
}

void AboutPage::showLogFile()
{
    const auto folder = kobu::appDataFolder();
    const auto log = folder.getChildFile ("diagnostics.log");
    // Before anything is logged there is no file, so the folder is shown instead.
    const auto path = (log.existsAsFile() ? log : folder).getFullPathName();
    // Without a file manager the page says where the file is; its path is on
    // the clipboard to paste into a terminal or an email.
    openOrCopy (path, [safe = juce::Component::SafePointer<AboutPage> (this)] (const juce::String& where) {
        if (safe == nullptr)
            return;
        safe->statusText = "nothing here can show it - its path is on the clipboard: " + where;
        safe->repaint();
    });
}

void AboutPage::resized()
{
    auto area = getLocalBounds();
    area = area.withSizeKeepingCentre (juce::jmax (0, area.getWidth() - 2 * kMarginX),
                                       juce::jmax (0, area.getHeight() - 2 * kMarginY));
    // Cuts a strip off the top of what is left, no taller than the space there is, so a low window
    // gives later strips a height of 0. The calls must stay in top to bottom order.
    const auto take = [&area] (int h) { return area.removeFromTop (juce::jmin (h, area.getHeight())); };
    headerArea = take (kHeaderHeight);
    checkButton.setBounds (headerArea.getRight() - kCheckFromRight, headerArea.getY() + kCheckTop, kCheckWidth,
                           kCheckHeight);
    take (6);
    diagnosticsArea = take (kDiagnosticsHeight);
    auto row = diagnosticsArea;
    // The buttons are cut from the right, so in a narrow page SHOW LOG FILE keeps its width
    // longest and COPY DIAGNOSTICS shrinks first. At a page width of 900 they start at x 694 and
    // 496.
    logButton.setBounds (row.removeFromRight (juce::jmin (kDiagnosticsButtonWidth, row.getWidth()))
                             .withHeight (juce::jmin (kDiagnosticsButtonHeight, row.getHeight())));
    row.removeFromRight (juce::jmin (kButtonGap, row.getWidth()));
    copyButton.setBounds (row.removeFromRight (juce::jmin (kDiagnosticsButtonWidth, row.getWidth()))
                              .withHeight (juce::jmin (kDiagnosticsButtonHeight, row.getHeight())));
    take (8);
    notices.setBounds (area);
}

void AboutPage::paint (juce::Graphics& g)
{
    g.fillAll (theme::window);
    // At a page width of 900 the row is 868 wide and the hint 464, ending at x 480, 16 pixels
    // before COPY DIAGNOSTICS.
    const auto hint = diagnosticsArea.withWidth (juce::jmax (0, diagnosticsArea.getWidth()
                                                                    - juce::jmin (diagnosticsArea.getWidth(), kButtonsRoom)))
                          .withHeight (juce::jmin (kHintHeight, diagnosticsArea.getHeight()));
    g.setColour (theme::text);
    g.setFont (theme::mono (kText));
    g.drawFittedText ("Something not working? COPY DIAGNOSTICS puts a short log of what the app did on the "
                      "clipboard - paste it into an email. Your key is never in it.",
                      hint, juce::Justification::topLeft, 3, 1.0f);
    if (statusText.isNotEmpty())
    {
        g.setColour (theme::mint);
        g.setFont (theme::mono (kText, juce::Font::bold));
        // The status takes the band from the hint's bottom to the row's bottom, as wide as the
        // hint; a longer text ends in an ellipsis.
        g.drawText (statusText, hint.withY (hint.getBottom()).withBottom (diagnosticsArea.getBottom()),
                    juce::Justification::topLeft, true);
    }
    g.setColour (theme::textBright);
    g.setFont (theme::mono (15.0f, juce::Font::bold));
    g.drawText (juce::String ("KOBU STUDIO ") + kobu::kProductVersion,
                headerArea.withWidth (juce::jmax (0, headerArea.getWidth() - 202))
                    .withHeight (juce::jmin (20, headerArea.getHeight())),
                juce::Justification::centredLeft, true);
}
} // namespace kobu::ui
