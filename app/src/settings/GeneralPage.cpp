/*
 * Builds, lays out and paints a settings page whose controls write straight into the theme or into
 * uiState(). Handlers for stored choices change the state, save it and call refresh(), which reads
 * the state back to light the pills, so the display follows the stored values and not the click.
 * resized() keeps a rectangle for each heading and text and paint() draws into them, so the two
 * must agree on sections and line counts. Actions that reach beyond the page leave through
 * callbacks, which may be unset.
 */
#include "GeneralPage.h"

#include "common/UiState.h"
#include "look/Theme.h"
#include "midi/GridChoices.h"

#include "kobu/Diagnostics.h"

namespace kobu::ui
{
namespace
{
constexpr float kText = theme::kFloorFontHeight; ///< every text of the page
// A full row needs 100 + 90 + 6 + 90 = 286 pixels: the label, a control, the gap and a second
// control.
constexpr int kRow = 28, kLabelW = 100, kControlW = 90, kGap = 6, kColumnGap = 24;
constexpr int kHeading = 18, kLine = 18, kCheckW = 180, kWatchW = 150;
constexpr int kLegendW = 460, kSwatchH = 72, kRampH = 28;

/** One identity ramp: each cell faint in its colour, outlined and numbered in it. */
void paintRamp (juce::Graphics& g, juce::Rectangle<int> area, const std::vector<juce::Colour>& colours)
{
    // The list is either empty or has one cell per colour, so looping over the cells keeps the
    // colour index in range even when the area has no width.
    const auto cells = GeneralPage::rampCells (area, (int) colours.size());
    g.setFont (theme::mono (kText, juce::Font::bold));
    for (size_t i = 0; i < cells.size(); ++i)
    {
        const auto c = colours[i];
        // 0x4c is 76 of 255, about 30 percent. The cast picks the 0 to 255 overload; the float one
        // takes 0 to 1.
        g.setColour (c.withAlpha ((juce::uint8) 0x4c));
        g.fillRect (cells[i]);
        g.setColour (c);
        g.drawRect (cells[i], 1);
        g.drawText (juce::String ((int) i + 1), cells[i], juce::Justification::centred, false);
    }
}
} // namespace

GeneralPage::GeneralPage() : grid (theme::blue)
{
    for (auto* p : { &checkButton, &watchButton, &darkButton, &lightButton, &topOpen, &topShut, &editOpen, &editShut,
                     &applyButton, &hearOn, &hearOff })
    {
        p->setTint (theme::blue);
        p->setFontHeight (kText);
        addAndMakeVisible (*p);
    }
    // The loop above made it visible. It stays hidden until setCheckForUpdates() receives a
    // function.
    checkButton.setVisible (false);

    // refresh() leaves these two pills alone, so their initial state is set here and each handler
    // below must switch both.
    darkButton.setActive (theme::mode == 0);
    lightButton.setActive (theme::mode == 1);
    darkButton.onClick = [this] {
        if (theme::mode == 0)
            return;
        theme::setMode (0);
        darkButton.setActive (true);
        lightButton.setActive (false);
    };
    lightButton.onClick = [this] {
        if (theme::mode == 1)
            return;
        theme::setMode (1);
        darkButton.setActive (false);
        lightButton.setActive (true);
    };

    // Makes a click handler from a change to the state. The change is captured by value, because
    // the handler outlives this constructor's locals. refresh() comes after the change, or the
    // pills would show the old choice.
    const auto store = [this] (auto change) {
        return [this, change] {
            change (uiState());
            uiState().save();
            refresh();
        };
    };
    editOpen.onClick = store ([] (UiState& s) { s.editRowOpen = true; });
    editShut.onClick = store ([] (UiState& s) { s.editRowOpen = false; });
    hearOn.onClick = store ([] (UiState& s) { s.hearNotesOnGrid = true; });
    hearOff.onClick = store ([] (UiState& s) { s.hearNotesOnGrid = false; });
    // The callback runs last, so a listener that reads uiState() finds the new value already
    // stored and the pills already switched.
    const auto topRow = [this] (bool closed) {
        uiState().topRowClosed = closed;
        uiState().save();
        refresh();
        if (onTopRowChanged)
            onTopRowChanged (closed);
    };
    topOpen.onClick = [topRow] { topRow (false); };
    topShut.onClick = [topRow] { topRow (true); };

    grid.setFontHeight (kText);
    grid.setItems (gridChoiceNames());
    grid.onChange = [this] (int i) {
        // Keeps the index within six choices, 0 to 5. refresh() uses the same range to index
        // grid.items, so the list must hold at least six names.
        uiState().gridIndex = juce::jlimit (0, 5, i);
        uiState().save();
        refresh();
    };
    addAndMakeVisible (grid);

    // The callback is looked up at the click, not here, so its owner can set it after
    // construction.
    applyButton.onClick = [this] {
        if (onApplyToAll)
            onApplyToAll();
    };
    checkButton.onClick = [this] { startCheck(); };
    watchButton.onClick = [this] {
        if (onWatchGuideAgain)
            onWatchGuideAgain();
    };
    // Must follow setItems(), because refresh() reads a name out of grid.items.
    refresh();
}

GeneralPage::~GeneralPage() = default;

// The division drops the remainder, which stays empty at the right. With a width of 460 and 7
// cells the step is 65, each cell is 64 wide, and the last ends at 6 * 65 + 64 = 454. When n
// exceeds the width the step is 0 and the cells get no width, not a negative one.
std::vector<juce::Rectangle<int>> GeneralPage::rampCells (juce::Rectangle<int> area, int n)
{
    std::vector<juce::Rectangle<int>> cells;
    if (area.getWidth() <= 0 || n <= 0)
        return cells;
    const int step = area.getWidth() / n;
    for (int i = 0; i < n; ++i)
        cells.push_back ({ area.getX() + i * step, area.getY(), juce::jmax (0, step - 1), area.getHeight() });
    return cells;
}

// An empty function removes the section again. The whole layout is redone because the section
// takes 18 + 6 + 28 + 14 = 66 pixels from the top of the left column and pushes everything below
// it down.
void GeneralPage::setCheckForUpdates (std::function<void (std::function<void()>)> check)
{
    onCheckForUpdates = std::move (check);
    // hasUpdateSection() looks at the stored function, so this has to come after the assignment.
    checkButton.setVisible (hasUpdateSection());
    resized();
    repaint();
}

void GeneralPage::startCheck()
{
    // One check at a time: further calls are ignored until the running one reports back.
    if (checking || ! onCheckForUpdates)
        return;
    // Set before the check is called, since the check may report back before it returns; setting
    // it afterwards would leave the page stuck in the checking state.
    checking = true;
    checkButton.setText ("CHECKING...");
    checkButton.setClickable (false);
    // The page may be deleted while the check runs. The safe pointer then reads null and the late
    // report does nothing.
    onCheckForUpdates ([safe = juce::Component::SafePointer<GeneralPage> (this)] {
        if (safe == nullptr)
            return;
        safe->checking = false;
        safe->checkButton.setText ("CHECK FOR UPDATES");
        safe->checkButton.setClickable (true);
    });
}

// Each pair of pills is lit from one flag and its opposite, so exactly one of the two is active.
void GeneralPage::refresh()
{
    const auto& s = uiState();
    hearOn.setActive (s.hearNotesOnGrid);
    hearOff.setActive (! s.hearNotesOnGrid);
    editOpen.setActive (s.editRowOpen);
    editShut.setActive (! s.editRowOpen);
    topOpen.setActive (! s.topRowClosed);
    topShut.setActive (s.topRowClosed);
    // The stored index is limited again before it is used on the list, so an out-of-range value in
    // the saved state cannot read past the six names.
    const int index = juce::jlimit (0, 5, s.gridIndex);
    grid.setSelectedIndex (index);
    grid.setShownText (grid.items[index]);
}

void GeneralPage::resized()
{
    // Two columns: the guide, the look and how a player starts on the left,
    // the piano roll and the legend on the right.
    auto left = getLocalBounds().reduced (16, 12);
    // Half of what remains after the column gap. A page 824 wide leaves 792 inside the margins:
    // 384 for the right column, 24 for the gap and 384 for the left. Below the gap's width the
    // right column gets 0.
    auto right = left.removeFromRight (juce::jmax (0, (left.getWidth() - kColumnGap) / 2));
    left.removeFromRight (juce::jmin (left.getWidth(), kColumnGap));
    const int w = left.getWidth();
    // take, gap and row all work through this pointer, so pointing it at the other rectangle later
    // moves them to the right column.
    auto* area = &left;
    // Takes at most the height that is left, so on a short page the lower sections shrink to
    // nothing instead of running past the bottom.
    const auto take = [&area] (int h) { return area->removeFromTop (juce::jmin (h, area->getHeight())); };
    const auto gap = [&take] (int h) { take (h); };
    // A row: its label, then one or two controls 90 x 28 with 6 between.
    const auto row = [&] (juce::Rectangle<int>& label, juce::Component& first, juce::Component* second) {
        auto r = take (kRow);
        // The label is 18 high in a 28 high row, so centring it leaves 5 pixels above and below.
        label = r.removeFromLeft (kLabelW).withSizeKeepingCentre (kLabelW, kHeading);
        first.setBounds (r.removeFromLeft (kControlW));
        r.removeFromLeft (kGap);
        if (second != nullptr)
            second->setBounds (r.removeFromLeft (kControlW));
    };

    // Cleared first, so no rectangles from an earlier layout remain when the section is gone.
    updatesHeading = versionArea = {};
    if (hasUpdateSection())
    {
        updatesHeading = take (kHeading);
        gap (6);
        auto r = take (kRow);
        checkButton.setBounds (r.removeFromLeft (juce::jmin (w, kCheckW)));
        r.removeFromLeft (12);
        // The version text gets whatever is right of the button: in a column 384 wide, 384 - 180 -
        // 12 = 192.
        versionArea = r;
        gap (14);
    }
    guideHeading = take (kHeading);
    gap (6);
    watchButton.setBounds (take (kRow).removeFromLeft (juce::jmin (w, kWatchW)));
    gap (10);
    // The number of lines here has to match the one paint() passes to body() for the same text;
    // the other text areas are paired in the same way.
    guideText = take (2 * kLine);

    gap (14);
    lookHeading = take (kHeading);
    gap (6);
    {
        auto r = take (kRow);
        darkButton.setBounds (r.removeFromLeft (juce::jmin (w, 110)));
        r.removeFromLeft (kGap);
        lightButton.setBounds (r.removeFromLeft (juce::jmin (r.getWidth(), 110)));
    }
    gap (10);
    lookText = take (2 * kLine);

    gap (14);
    startHeading = take (kHeading);
    gap (8);
    startText = take (3 * kLine);
    gap (4);
    row (topLabel, topOpen, &topShut);
    gap (14);
    row (editLabel, editOpen, &editShut);
    gap (6);
    row (gridLabel, grid, nullptr);
    gap (6);
    // Trimming the label's width lines the button up with the controls above, and 186 = 90 + 6 +
    // 90 makes it span both of them.
    applyButton.setBounds (take (kRow).withTrimmedLeft (kLabelW).withWidth (186));

    // From here on the helpers fill the right column from its own top.
    area = &right;
    rollHeading = take (kHeading);
    gap (8);
    rollText = take (3 * kLine);
    gap (4);
    row (hearLabel, hearOn, &hearOff);

    const int legendW = juce::jmin (right.getWidth(), kLegendW);
    gap (14);
    swatchHeading = take (kHeading);
    gap (6);
    swatchBox = take (kSwatchH).withWidth (legendW);
    gap (16);
    rampsHeading = take (kHeading);
    gap (6);
    identityRamp = take (kRampH).withWidth (legendW);
    gap (6);
    fxRamp = take (kRampH).withWidth (legendW);
}

void GeneralPage::paint (juce::Graphics& g)
{
    g.fillAll (theme::window);
    const auto heading = [&g] (const juce::String& text, juce::Rectangle<int> r) {
        g.setColour (theme::textDim);
        g.setFont (theme::mono (kText, juce::Font::bold));
        g.drawText (text, r, juce::Justification::centredLeft, true);
    };
    // One line is centred vertically and cut with an ellipsis. More lines wrap from the top, and
    // the scale of 1.0 keeps the text from being squeezed horizontally to fit.
    const auto body = [&g] (const juce::String& text, juce::Rectangle<int> r, int lines) {
        g.setColour (theme::text);
        g.setFont (theme::mono (kText));
        if (lines <= 1)
            g.drawText (text, r, juce::Justification::centredLeft, true);
        else
            g.drawFittedText (text, r, juce::Justification::topLeft, lines, 1.0f);
    };
    // The same test as in resized(), which leaves both rectangles empty when the section is not
    // shown.
    if (hasUpdateSection())
    {
        heading ("UPDATES", updatesHeading);
        body (juce::String ("You have ") + kobu::kProductVersion, versionArea, 1);
    }
    heading ("FIRST-RUN GUIDE", guideHeading);
    body ("Seven steps: your key and folders, the MASTER row, the producer, SNAPSHOTS, the players.", guideText, 2);
    heading ("APPEARANCE", lookHeading);
    body ("The room the app is lit in. The choice is remembered for the next start.", lookText, 2);
    heading ("HOW A PLAYER STARTS", startHeading);
    body ("TOP ROW changes all 8 at once. EDIT ROW and GRID decide what a NEW player looks like; the button "
          "under them puts them on the 8 on screen.",
          startText, 3);
    heading ("TOP ROW", topLabel);
    heading ("EDIT ROW", editLabel);
    heading ("GRID", gridLabel);
    heading ("PIANO ROLL", rollHeading);
    body ("HEAR NOTES: a note sounds as you write or grab it on the grid. The keys on the left always sound.",
          rollText, 3);
    heading ("HEAR NOTES", hearLabel);

    heading ("WHAT IT LOOKS LIKE", swatchHeading);
    g.setColour (theme::surface);
    g.fillRect (swatchBox);
    // The box is 72 high, so 56 remain after the inset, enough for the three lines of 18 (54).
    auto lines = swatchBox.reduced (10, 8);
    // The three colours of text, each at the floor.
    g.setFont (theme::mono (kText));
    g.setColour (theme::textBright);
    // fromUTF8 is needed because the literal holds bytes beyond ASCII, which the plain String
    // constructor does not take.
    g.drawText (juce::String::fromUTF8 ("TEXT \xe2\x80\x94 a sample name, a number you read"), lines.removeFromTop (kLine),
                juce::Justification::centredLeft, true);
    g.setColour (theme::text);
    g.drawText (juce::String::fromUTF8 ("DIM \xe2\x80\x94 a hint, a status line"), lines.removeFromTop (kLine),
                juce::Justification::centredLeft, true);
    g.setColour (theme::textDim);
    g.setFont (theme::mono (kText, juce::Font::bold));
    g.drawText (juce::String::fromUTF8 ("DIM2 \xe2\x80\x94 THE CAPTION UNDER EVERY KNOB"), lines.removeFromTop (kLine),
                juce::Justification::centredLeft, true);

    heading ("THE TWO IDENTITY RAMPS", rampsHeading);
    paintRamp (g, identityRamp, { theme::stripHues.begin(), theme::stripHues.end() });
    // Seven colours, so the cells are numbered 1 to 7 in the order given here.
    paintRamp (g, fxRamp, { theme::fxSidechain, theme::fxFilter, theme::fxDelay, theme::fxReverb, theme::fxClipper,
                            theme::fxCompressor, theme::fxLimiter });
}
} // namespace kobu::ui
