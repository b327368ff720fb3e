#include "SharePanel.h"

#include "look/Icons.h"
#include "look/Theme.h"
#include "project/UpdateCheck.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
namespace
{
// The bands from the top and whether a 1-pixel gap follows each.
constexpr int kBandHeights[9] = { 34, 30, 30, 30, 20, 88, 30, 48, 34 };
constexpr bool kGapAfter[9] = { true, true, true, true, false, true, true, true, false };
enum Band
{
    bandHeader = 0,
    bandSend,
    bandTitle,
    bandArtist,
    bandCaption,
    bandSummary,
    bandConsent,
    bandMessage,
    bandButtons
};

// Every word is at the type floor: the labels' column holds ARTIST, the
// summary gives the sections two lines, and the pills are as wide as their
// words.
constexpr float kText = theme::kFloorFontHeight;
constexpr int kLabelLeft = 8, kLabelWidth = 66, kFieldLeft = 80, kFieldHeight = 22;
constexpr int kControlHeight = 22, kCloseSize = 22, kCloseRight = 8;
constexpr int kPillGap = 4, kPillPadding = 14, kArrowGap = 12;
constexpr int kSummaryLine = 20, kSummaryTops[3] = { 4, 24, 64 }, kSummaryLines[3] = { 1, 2, 1 };
constexpr int kTickSize = 11, kTickLeft = 8, kConsentTextLeft = 31;
constexpr int kButtonGap = 8, kButtonPadding = 28, kButtonMinWidth = 64;
constexpr int kCopiedMs = 1500;
constexpr juce::uint8 kHighlightAlpha = 76;

const char* const kHeaderText = "SHARE TO KOBU COMMUNITY";
const char* const kDryText = "Dry: no effects, no fills. Nothing is sent until you press SHARE.";
const char* const kConsentText = "I have the rights to every sample here, and it will be public.";
const char* const kDoneText = "Shared. Anyone with this link can play it:";

juce::String megabytesOf (double bytes) { return juce::String (bytes / 1048576.0, 1); }

juce::String counted (int n, const char* word, bool plural)
{
    return juce::String (n) + " " + word + (plural && n != 1 ? "s" : "");
}

juce::Rectangle<int> centredRow (juce::Rectangle<int> band, int left, int width, int height)
{
    return { band.getX() + left, band.getY() + (band.getHeight() - height) / 2, width, height };
}

const juce::Font& headingFont() { return theme::mono (kText, juce::Font::bold); }
} // namespace

SharePanel::SharePanel()
    : close ("", 12.0f, theme::textDim),
      previous ("", 12.0f, theme::text),
      next ("", 12.0f, theme::text),
      song ("SONG", theme::accent),
      rowPill ("ROW", theme::accent),
      columnPill ("COLUMN", theme::accent),
      cancel ("CANCEL", theme::accent),
      main ("SHARE", theme::accent),
      openLink ("OPEN", theme::accent),
      done ("DONE", theme::accent)
{
    siteHost = UpdateCheck::siteHost();
    setOpaque (true);
    setWantsKeyboardFocus (true);

    for (auto* field : { &title, &artist })
    {
        field->setMultiLine (false);
        field->setFont (theme::font (kText));
        field->setJustification (juce::Justification::centredLeft);
        field->setIndents (6, 0);
        field->addKeyListener (this);
        addAndMakeVisible (*field);
    }
    title.onTextChange = [this] { textEdited (true); };
    artist.onTextChange = [this] { textEdited (false); };

    close.setIconPainter (drawCross, 6.0f);
    close.setTooltip ("Close (Esc)");
    close.onClick = [this] { closeOrCancel(); };
    previous.setIconPainter ([] (juce::Graphics& g, juce::Rectangle<float> a, juce::Colour c)
        { drawChevron (g, a, c, false); }, 3.0f);
    next.setIconPainter ([] (juce::Graphics& g, juce::Rectangle<float> a, juce::Colour c)
        { drawChevron (g, a, c, true); }, 3.0f);
    previous.onClick = [this] { if (! isLocked() && onStep) onStep (-1); };
    next.onClick = [this] { if (! isLocked() && onStep) onStep (1); };

    const std::pair<Pill*, share::What> whats[] = { { &song, share::Song }, { &rowPill, share::Row },
        { &columnPill, share::Column } };
    for (const auto& [pill, what] : whats)
        pill->onClick = [this, w = what] { if (! isLocked() && onWhat) onWhat (w); };

    for (auto* pill : { &song, &rowPill, &columnPill, &cancel, &openLink, &done })
        pill->setFontHeight (kText);
    main.setStyle (Pill::styleTile);
    main.setFontSize (kText);
    main.setSolidWhenActive (true);
    main.setActive (true);
    main.onClick = [this] { pressMain(); };
    cancel.onClick = [this] { closeOrCancel(); };
    openLink.onClick = [this] { if (onOpenLink) onOpenLink (link); };
    done.onClick = [this] { if (onClose) onClose(); };

    for (juce::Component* c : std::initializer_list<juce::Component*> { &close, &song, &rowPill, &columnPill,
             &previous, &next, &cancel, &main, &openLink, &done })
        addAndMakeVisible (*c);
    openLink.setVisible (false);
    done.setVisible (false);

    setSize (kWidth, kHeight);
    refreshState();
}

SharePanel::~SharePanel()
{
    stopTimer();
    title.removeKeyListener (this);
    artist.removeKeyListener (this);
}

// ---- setters ----------------------------------------------------------------------

void SharePanel::open (const ShareTarget& newTarget, const juce::String& newArtist)
{
    target = newTarget;
    settingText = true;
    title.setText (target.title, false);
    artist.setText (newArtist, false);
    settingText = false;
    titleEdited = false;
    state = ShareState::idle;
    ticked = false;
    message.clear();
    link.clear();
    copied = false;
    stopTimer();
    refreshState();
}

void SharePanel::setTarget (const ShareTarget& newTarget, bool first, bool last)
{
    target = newTarget;
    atFirst = first;
    atLast = last;
    if (! titleEdited)
    {
        settingText = true;
        title.setText (target.title, false);
        settingText = false;
    }
    refreshState();
}

void SharePanel::setCounts (int newSections, int newPlayers, int newLoops, int newMidis, double newMegabytes,
    const juce::String& newSectionsLine, const juce::String& newProblem, bool newReading)
{
    sections = newSections;
    players = newPlayers;
    loops = newLoops;
    midis = newMidis;
    megabytes = newMegabytes;
    sectionsLine = newSectionsLine;
    problem = newProblem;
    reading = newReading;
    ++recounts;
    refreshState();
}

void SharePanel::showRendering (int doneLoops, int total)
{
    state = ShareState::rendering;
    renderDone = doneLoops;
    renderTotal = total;
    refreshState();
}

void SharePanel::showSending (double sent, double total)
{
    state = ShareState::sending;
    sentBytes = sent;
    totalBytes = total;
    refreshState();
}

void SharePanel::showPublishing()
{
    state = ShareState::publishing;
    refreshState();
}

void SharePanel::showDone (const juce::String& newLink)
{
    state = ShareState::done;
    link = newLink;
    message.clear();
    refreshState();
}

void SharePanel::showFailure (ShareState failure, const juce::String& newMessage)
{
    state = failure;
    message = newMessage;
    refreshState();
}

void SharePanel::showMessage (const juce::String& newMessage)
{
    state = ShareState::idle;
    message = newMessage;
    refreshState();
}

void SharePanel::setSiteHost (const juce::String& host)
{
    siteHost = host;
    refreshState();
}

void SharePanel::pointAt (share::What what, int column, int row)
{
    target.what = what;
    target.index = what == share::Column ? column : row;
    shownColumn = column;
    shownRow = row;
    refreshState();
}

ShareDialog SharePanel::commands()
{
    ShareDialog d;
    d.shown = [this] { return isVisible(); };
    d.show = [this] (bool on) { setVisible (on); };
    d.target = [this] { return target; };
    d.busy = [this] { return isBusy(); };
    d.title = [this] { return title.getText(); };
    d.artist = [this] { return artist.getText(); };
    d.open = [this] (const ShareTarget& t, const juce::String& a) { open (t, a); };
    d.point = [this] (const ShareTarget& t, bool first, bool last) { setTarget (t, first, last); };
    d.counts = [this] (int s, int p, int l, int m, double mb, const juce::String& line, const juce::String& why,
                       bool loading) { setCounts (s, p, l, m, mb, line, why, loading); };
    d.rendering = [this] (int done_, int total) { showRendering (done_, total); };
    d.sending = [this] (double sent, double total) { showSending (sent, total); };
    d.publishing = [this] { showPublishing(); };
    d.done = [this] (const juce::String& newLink) { showDone (newLink); };
    d.failure = [this] (ShareState failure, const juce::String& text) { showFailure (failure, text); };
    d.message = [this] (const juce::String& text) { showMessage (text); };
    return d;
}

// ---- queries ------------------------------------------------------------------------

bool SharePanel::isBusy() const noexcept
{
    return state == ShareState::rendering || state == ShareState::sending || state == ShareState::publishing;
}

bool SharePanel::isLocked() const noexcept { return isBusy() || state == ShareState::done; }

juce::String SharePanel::validate() const
{
    if (problem.isNotEmpty())
        return problem;
    if (title.getText().trim().isEmpty())
        return "Add a title.";
    if (artist.getText().trim().isEmpty())
        return "Add your artist name.";
    if (! ticked)
        return "Tick the box to share.";
    if (reading)
        return juce::String::fromUTF8 ("Reading the samples\xe2\x80\xa6");
    if (loops == 0)
        return "Nothing plays here yet.";
    return {};
}

juce::String SharePanel::showProgress() const
{
    switch (state)
    {
    case ShareState::rendering:
        return "RENDERING  " + juce::String (std::min (renderDone + 1, renderTotal)) + " of "
               + juce::String (renderTotal) + " loops";
    case ShareState::sending:
        return "SENDING  " + megabytesOf (sentBytes) + " of " + megabytesOf (totalBytes) + " MB";
    case ShareState::publishing:
        return "PUBLISHING";
    case ShareState::done:
        return juce::String (kDoneText) + " " + link;
    case ShareState::unreachable:
    case ShareState::refused:
    case ShareState::failed:
        return message;
    case ShareState::idle:
        break;
    }
    if (auto why = validate(); why.isNotEmpty())
        return why;
    if (message.isNotEmpty())
        return message;
    return "Ready. Anyone with the link will be able to play it on " + siteHost + "/play.";
}

juce::String SharePanel::countsLine() const
{
    const juce::String dot = juce::String::fromUTF8 (" \xc2\xb7 ");
    return counted (sections, "section", true) + dot + counted (players, "player", true) + dot
           + counted (loops, "loop", true) + dot + counted (midis, "MIDI", false) + dot
           + juce::String::fromUTF8 ("\xe2\x89\x88 ") + juce::String (megabytes, 1) + " MB";
}

float SharePanel::progressFraction() const noexcept
{
    double f = 0.0;
    if (state == ShareState::rendering)
        f = renderTotal >= 1 ? (double) renderDone / renderTotal : 0.0;
    else if (state == ShareState::sending)
        f = totalBytes > 0.0 ? sentBytes / totalBytes : 0.0;
    else if (state == ShareState::publishing)
        f = 1.0;
    return (float) std::clamp (std::isfinite (f) ? f : 0.0, 0.0, 1.0);
}

Pill& SharePanel::whatPill (share::What what) noexcept
{
    return what == share::Column ? columnPill : what == share::Row ? rowPill : song;
}

juce::Rectangle<int> SharePanel::targetTitleArea() const noexcept
{
    // Between the two arrows.
    const int left = previous.getRight() - band[bandSend].getX();
    return centredRow (band[bandSend], left, std::max (0, next.getX() - previous.getRight()), kControlHeight);
}

juce::Rectangle<int> SharePanel::tickBox() const noexcept
{
    const auto b = band[bandConsent];
    return { b.getX() + kTickLeft, b.getCentreY() - 5, kTickSize, kTickSize };
}

// ---- actions --------------------------------------------------------------------------

void SharePanel::toggleTick()
{
    if (isLocked())
        return;
    ticked = ! ticked;
    if (state != ShareState::idle)
    {
        state = ShareState::idle;
        message.clear();
    }
    refreshState();
}

void SharePanel::pressMain()
{
    if (state == ShareState::done)
    {
        juce::SystemClipboard::copyTextToClipboard (link);
        copied = true;
        copiedAtMs = juce::Time::getMillisecondCounter();
        startTimer (kCopiedMs);
        refreshState();
        return;
    }
    if (isBusy() || validate().isNotEmpty())
        return;
    if (onShare)
        onShare();
}

void SharePanel::closeOrCancel()
{
    if (state == ShareState::publishing)
        return;
    if (state == ShareState::rendering || state == ShareState::sending)
    {
        if (onCancel)
            onCancel();
        return;
    }
    if (onClose)
        onClose();
}

void SharePanel::textEdited (bool inTitle)
{
    if (settingText)
        return;
    if (state == ShareState::unreachable || state == ShareState::refused || state == ShareState::failed)
    {
        state = ShareState::idle;
        message.clear();
    }
    if (inTitle)
        titleEdited = true;
    else if (onArtistChanged)
        onArtistChanged (artist.getText().trim());
    refreshState();
}

void SharePanel::timerCallback()
{
    // The framework's timers can come early by as long as their thread last
    // slept, so COPIED stays until its own time has passed.
    const auto shown = juce::Time::getMillisecondCounter() - copiedAtMs;
    if (shown < (uint32_t) kCopiedMs)
    {
        startTimer (kCopiedMs - (int) shown);
        return;
    }
    stopTimer();
    copied = false;
    refreshState();
}

// ---- keys and mouse -------------------------------------------------------------------

bool SharePanel::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown()
        && ! mods.isAltDown())
    {
        closeOrCancel();
        return true;
    }
    return false;
}

bool SharePanel::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    // The fields hear the keys first: Esc acts at once, Return moves on.
    if (key.getKeyCode() == juce::KeyPress::returnKey && key.getModifiers().isAnyModifierKeyDown() == false)
    {
        if (origin == &title)
            artist.grabKeyboardFocus();
        else if (origin == &artist)
            grabKeyboardFocus();
        else
            return false;
        return true;
    }
    return keyPressed (key);
}

void SharePanel::mouseMove (const juce::MouseEvent&) { repaint (band[bandConsent]); }

void SharePanel::mouseExit (const juce::MouseEvent&) { repaint (band[bandConsent]); }

void SharePanel::mouseUp (const juce::MouseEvent& e)
{
    if (band[bandConsent].contains (e.getPosition()) && ! e.mouseWasDraggedSinceMouseDown())
        toggleTick();
}

// ---- state and layout -------------------------------------------------------------------

void SharePanel::refreshState()
{
    const bool locked = isLocked();
    for (auto* field : { &title, &artist })
    {
        field->setReadOnly (locked);
        field->setMouseCursor (locked ? juce::MouseCursor::NormalCursor : juce::MouseCursor::IBeamCursor);
        field->setCaretVisible (! locked);
    }
    applyFieldColours();

    cancel.setVisible (state != ShareState::done && state != ShareState::publishing);
    openLink.setVisible (state == ShareState::done);
    done.setVisible (state == ShareState::done);

    if (state == ShareState::done)
    {
        main.setText (copied ? "COPIED" : "COPY");
        main.setClickable (true);
    }
    else if (isBusy())
    {
        main.setText ("SHARING");
        main.setClickable (false);
    }
    else
    {
        main.setText ("SHARE");
        main.setClickable (validate().isEmpty());
    }

    const bool publishing = state == ShareState::publishing;
    close.setEnabled (! publishing);
    close.dimmed = publishing;
    close.repaint();

    for (auto what : { share::Song, share::Row, share::Column })
    {
        auto& pill = whatPill (what);
        const bool lit = target.what == what;
        pill.setActive (lit);
        pill.setEnabled (! locked || lit);
        pill.setClickable (! locked || lit);
    }
    previous.setEnabled (! locked && ! atFirst);
    next.setEnabled (! locked && ! atLast);
    previous.dimmed = ! previous.isEnabled();
    next.dimmed = ! next.isEnabled();
    previous.repaint();
    next.repaint();

    layoutButtons();
    repaint();
}

void SharePanel::resized() { layoutRows(); }

void SharePanel::layoutRows()
{
    auto r = getLocalBounds().withTrimmedLeft (1);
    for (size_t i = 0; i < band.size(); ++i)
    {
        band[i] = r.removeFromTop (std::min (kBandHeights[i], r.getHeight()));
        if (kGapAfter[i])
            r.removeFromTop (std::min (1, r.getHeight()));
    }

    const auto header = band[bandHeader];
    close.setBounds (header.getRight() - kCloseRight - kCloseSize, header.getY() + (header.getHeight() - kCloseSize) / 2,
        kCloseSize, kCloseSize);
    title.setBounds (centredRow (band[bandTitle], kFieldLeft, band[bandTitle].getWidth() - kFieldLeft - 8, kFieldHeight));
    artist.setBounds (centredRow (band[bandArtist], kFieldLeft, band[bandArtist].getWidth() - kFieldLeft - 8, kFieldHeight));

    const auto send = band[bandSend];
    int left = kFieldLeft;
    for (auto* pill : { &song, &rowPill, &columnPill })
    {
        const int width = pixelWidth (headingFont(), pill->getText()) + kPillPadding;
        pill->setBounds (centredRow (send, left, width, kControlHeight));
        left += width + kPillGap;
    }
    previous.setBounds (centredRow (send, left - kPillGap + kArrowGap, kControlHeight, kControlHeight));
    next.setBounds (centredRow (send, send.getWidth() - kCloseRight - kControlHeight, kControlHeight, kControlHeight));
    layoutButtons();
}

void SharePanel::layoutButtons()
{
    const auto b = band[bandButtons];
    const int y = b.getY() + (b.getHeight() - kControlHeight) / 2;
    int right = b.getRight() - kButtonGap;
    const auto place = [&] (Pill& p, int width)
    {
        p.setBounds (right - width, y, width, kControlHeight);
        right -= width + kButtonGap;
    };
    // Every button's word in the same font.
    const auto widthOf = [] (const juce::String& text)
    { return std::max (kButtonMinWidth, pixelWidth (headingFont(), text) + kButtonPadding); };
    const bool isDone = state == ShareState::done;
    const int mainWidth = std::max (widthOf (main.getText()), widthOf (isDone ? "COPIED" : "SHARING"));
    if (isDone)
    {
        place (done, widthOf (done.getText()));
        place (openLink, widthOf (openLink.getText()));
        place (main, mainWidth);
    }
    else
    {
        place (main, mainWidth);
        place (cancel, widthOf (cancel.getText()));
    }
}

void SharePanel::applyFieldColours()
{
    const bool locked = isLocked();
    const auto text = locked ? theme::textDim : theme::textBright;
    for (auto* field : { &title, &artist })
    {
        field->setColour (juce::TextEditor::backgroundColourId, locked ? theme::surface : theme::well);
        field->setColour (juce::TextEditor::textColourId, text);
        field->setColour (juce::TextEditor::highlightColourId, theme::accent.withAlpha (kHighlightAlpha));
        field->setColour (juce::TextEditor::outlineColourId, theme::line);
        field->setColour (juce::TextEditor::focusedOutlineColourId, locked ? theme::line : theme::accent);
        field->setColour (juce::CaretComponent::caretColourId, theme::textBright);
        field->applyColourToAllText (text);
    }
    artist.setTextToShowWhenEmpty ("your artist name", theme::textDim);
    colouredFor = theme::window;
    coloured = true;
}

// ---- painting ---------------------------------------------------------------------------

void SharePanel::paint (juce::Graphics& g)
{
    if (! coloured || colouredFor != theme::window)
        applyFieldColours();

    const bool locked = isLocked();
    g.fillAll (theme::window);
    for (auto i : { bandHeader, bandMessage, bandButtons })
        fillBox (g, band[(size_t) i], theme::surface, 0.0f);
    for (auto i : { bandSend, bandTitle, bandArtist, bandConsent })
        fillBox (g, band[(size_t) i], theme::surfaceRaised, 0.0f);
    fillBox (g, band[bandCaption], theme::well, 0.0f);
    fillBox (g, band[bandSummary], theme::panel, 0.0f);

    const auto& heading = headingFont();
    const auto left = [] (juce::Rectangle<int> b, int from, int rightMargin)
    { return b.withTrimmedLeft (from).withTrimmedRight (rightMargin); };
    g.setFont (heading);
    g.setColour (theme::textDim);
    g.drawText (kHeaderText, left (band[bandHeader], kLabelLeft, kCloseRight + kCloseSize),
        juce::Justification::centredLeft, true);
    g.setColour (theme::text);
    const std::pair<Band, const char*> labels[] = { { bandSend, "SEND" }, { bandTitle, "TITLE" },
        { bandArtist, "ARTIST" } };
    for (const auto& [b, word] : labels)
        g.drawText (word, band[b].withX (band[b].getX() + kLabelLeft).withWidth (kLabelWidth),
            juce::Justification::centredLeft, true);
    g.setColour (theme::textDim);
    g.drawText ("WHAT GOES UP", left (band[bandCaption], kLabelLeft, 0), juce::Justification::centredLeft, true);

    g.setFont (theme::font (kText));
    g.setColour (locked ? theme::textDim : theme::textBright);
    g.drawText (target.title, targetTitleArea(), juce::Justification::centred, true);

    const auto summary = band[bandSummary];
    const auto line = [&] (int i)
    {
        return juce::Rectangle<int> (summary.getX() + 8, summary.getY() + kSummaryTops[i], summary.getWidth() - 16,
            kSummaryLine * kSummaryLines[i]);
    };
    g.setFont (theme::mono (kText));
    g.setColour (problem.isNotEmpty() ? theme::amber : theme::textBright);
    g.drawText (countsLine(), line (0), juce::Justification::centredLeft, true);
    g.setColour (theme::textDim);
    // A song of many sections runs on to a second line rather than shrink.
    g.drawFittedText (sectionsLine, line (1), juce::Justification::topLeft, kSummaryLines[1], 1.0f);
    g.setFont (theme::font (kText));
    g.drawText (kDryText, line (2), juce::Justification::centredLeft, true);

    const auto consent = band[bandConsent];
    if (! locked && isMouseOver() && consent.contains (getMouseXYRelative()))
        fillBox (g, consent, theme::panelHover, 0.0f);
    const auto box = tickBox();
    if (ticked)
        fillBox (g, box, theme::accent, 0.0f);
    else
        theme::strokeRect (g, box, locked ? theme::text : theme::textDim);
    g.setFont (theme::font (kText));
    g.setColour (locked ? theme::textDim : theme::textBright);
    g.drawText (kConsentText, consent.withTrimmedLeft (kConsentTextLeft).withTrimmedRight (8),
        juce::Justification::centredLeft, true);

    paintMessage (g, band[bandMessage].reduced (8, 4));
}

void SharePanel::paintMessage (juce::Graphics& g, juce::Rectangle<int> r)
{
    auto upper = r.withHeight (r.getHeight() / 2);
    auto lower = r.withTrimmedTop (r.getHeight() / 2);
    if (isBusy())
    {
        g.setFont (theme::mono (kText));
        g.setColour (theme::textBright);
        g.drawText (showProgress(), upper, juce::Justification::centredLeft, true);
        const auto bar = juce::Rectangle<int> (lower.getX(), lower.getCentreY() - 2, lower.getWidth(), 4);
        fillBox (g, bar, theme::track, 0.0f);
        const int filled = (int) std::lround (bar.getWidth() * progressFraction());
        if (filled > 0)
            fillBox (g, bar.withWidth (filled), theme::accent, 0.0f);
        return;
    }
    if (state == ShareState::done)
    {
        g.setFont (theme::font (kText));
        g.setColour (theme::accent);
        g.drawText (kDoneText, upper, juce::Justification::centredLeft, true);
        g.setFont (theme::mono (kText));
        g.setColour (theme::cyan);
        g.drawText (link, lower, juce::Justification::centredLeft, true);
        return;
    }
    g.setFont (theme::font (kText));
    g.setColour (state != ShareState::idle || problem.isNotEmpty() ? theme::amber : theme::textDim);
    g.drawFittedText (showProgress(), r, juce::Justification::centredLeft, 2, 1.0f);
}
} // namespace kobu::ui
