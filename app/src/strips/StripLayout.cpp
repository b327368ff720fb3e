// How a strip row lays out its rail of faders and its roll row, and the
// side-by-side view flag.

#include "StripComponent.h"

#include "mixer/ColourFrame.h"
#include "strips/StripGlyphs.h"

#include <cmath>

namespace kobu::ui
{
namespace
{
constexpr int kHeaderRowHeight = 37;
// The edit row: tall enough for its knobs with their names at the type floor.
constexpr int kRollRowHeight = 40;
// The view chips and the grid select, their names at the floor; the chips'
// column from the area's top to the select's bottom; the roll keeps the
// select's width and 12 free at its right.
constexpr int kChipWidth = 22, kChipHeight = 18, kGridWidth = 36;
constexpr int kChipStack = 4 + 4 * kChipHeight + 3 * 2;
} // namespace

void StripComponent::setRollBeside (bool beside)
{
    if (rollBeside == beside)
        return;
    rollBeside = beside;
    if (onViewChanged)
        onViewChanged (rowIndex);
    resized();
    syncRollFaders();
    repaint();
}

void StripComponent::layoutRollRow (juce::Rectangle<int> area, bool show)
{
    juce::Component* const parts[] = { quantFader.get(), doubleButton.get(), halveButton.get(), viewFader.get(),
        rowsFader.get() };
    for (auto* c : parts)
        c->setVisible (show);
    if (!show)
        return;
    const int w = area.getWidth();
    auto rest = area;
    // Each fader wide enough for its name and value at the type floor.
    auto place = [&area] (juce::Component& c, int x, int width)
    { c.setBounds (x, area.getCentreY() - 12, width, 24); };
    viewFader->setVisible (w > 330);
    if (w > 330)
    {
        place (*viewFader, rest.getRight() - 100, 100);
        rest.removeFromRight (juce::jmin (rest.getWidth(), 104));
    }
    const bool kitPlayer = state != nullptr && state->mode.load() == ModeKit;
    const bool rows = w >= 240 && !kitPlayer;
    rowsFader->setVisible (rows);
    if (rows)
    {
        place (*rowsFader, rest.getRight() - 76, 76);
        rest.removeFromRight (juce::jmin (rest.getWidth(), 80));
    }
    const bool lengths = w > 143;
    doubleButton->setVisible (lengths);
    halveButton->setVisible (lengths);
    if (lengths)
        for (auto* pill : { doubleButton.get(), halveButton.get() })
        {
            place (*pill, rest.getX(), 32);
            rest.removeFromLeft (juce::jmin (rest.getWidth(), 36));
        }
    quantFader->setVisible (rest.getWidth() > 33);
    if (rest.getWidth() > 33)
        place (*quantFader, rest.getX(), rest.getWidth());
}

namespace
{
// One column's rows: as many as stay more than least pixels high (at most
// most, each at most 17), the play button taking what is left; the count
// and the height, or 0 rows.
std::pair<int, int> railRowsFor (int h, int least, int most = 9)
{
    int n = most, budget = h - 11 + 9 - most, r = 0;
    for (; n >= 1; --n, ++budget)
    {
        r = juce::jmin ((budget - 20) / n, 17);
        if (r > least)
            return { n, r };
    }
    return { 0, 0 };
}
} // namespace

int StripComponent::railColumns (int height, int width) noexcept
{
    // Two columns while their five rows stay more than 9 pixels high.
    const auto [n, r] = railRowsFor (height, kRailLeastRow - 1);
    return n == 9 || width < kTwoColumnRow || (height - 1) / 5 - 1 <= 9 ? 1 : 2;
}

int StripComponent::railWidth (int height, int width) noexcept
{
    return railColumns (height, width) == 1 ? kRailColumnWidth : kRailColumnWidth + kRailSendsWidth - 1;
}

int StripComponent::railSpan (int height, int width) noexcept { return railWidth (height, width) + kVolumeWidth - 1; }

void StripComponent::layoutRail (juce::Rectangle<int> area)
{
    const int h = area.getHeight();
    HFader* const faders[] = { highFader.get(), midFader.get(), lowFader.get(), filterFader.get(), delayFader.get(),
        reverbFader.get(), driveFader.get(), sidechainFader.get() };
    auto& pitch = *controls->pitchField;
    // The tempo field the header handed over reads as a row under the pitch.
    auto& bpm = *controls->bpmField;
    bpm.setCaption (tempoInRail ? 2 : 1, "BPM");
    for (auto* layout : { &railLayout, &railSecond })
    {
        layout->vertical = 1;
        layout->items.clear();
        layout->cells.clear();
    }
    if (area.getWidth() < kRailColumnWidth + kRailSendsWidth - 1)
    {
        // One column: the EQ and the filter, the sends, the pitch and the
        // play button; a row too low for all keeps the first faders, in rows
        // at the type floor where two columns have no room beside it.
        const int fields = tempoInRail ? 2 : 1;
        auto [n, r] = railRowsFor (h, railColumns (h, kTwoColumnRow) == 2 ? kRailLeastRow - 1 : 9, 8 + fields);
        railRows = n;
        railRowHeight = r;
        const int budget = h - 11 + (9 - n);
        for (int i = 0; i < 8; ++i)
        {
            const bool shown = i < n - fields;
            faders[i]->setVisible (shown);
            if (!shown)
                continue;
            if (i == 4)
                railLayout.nextRule = true;
            railLayout.add (faders[i], r);
        }
        pitch.setVisible (n > 0);
        if (n > 0)
        {
            if (n > 1)
                railLayout.nextRule = true;
            railLayout.add (&pitch, r);
            if (tempoInRail && n > 1)
                railLayout.add (&bpm, r);
            railLayout.nextRule = true;
        }
        if (tempoInRail)
            bpm.setVisible (n > 1);
        railLayout.add (playButton.get(), n > 0 ? juce::jmax (0, budget - n * r) : juce::jmax (h - 2, 0));
        railLayout.layout (area);
    }
    else
    {
        // Two columns of five rows: the EQ, the filter and the pitch; the
        // sends and the play button. The last row of each takes the rest. A
        // tempo handed over by the header takes a sixth row under the pitch.
        const int rowsEach = tempoInRail ? 6 : 5;
        const int r = juce::jmax (0, (h - 1) / rowsEach - 1);
        railRows = rowsEach;
        railRowHeight = r;
        auto fill = [r] (RowLayout& layout, HFader* const* four, std::initializer_list<juce::Component*> last)
        {
            for (int i = 0; i < 4; ++i)
            {
                four[i]->setVisible (true);
                layout.add (four[i], r);
            }
            layout.nextRule = true;
            int left = (int) last.size();
            for (auto* c : last)
                layout.add (c, r, --left == 0);
        };
        pitch.setVisible (true);
        if (tempoInRail)
        {
            bpm.setVisible (true);
            fill (railLayout, faders, { &pitch, &bpm });
        }
        else
            fill (railLayout, faders, { &pitch });
        fill (railSecond, faders + 4, { playButton.get() });
        railLayout.layout (area.withWidth (kRailColumnWidth));
        railSecond.layout (area.withTrimmedLeft (kRailColumnWidth - 1));
    }
    placeBesidePlay();
    volumeFader->setCaption ("VOL", juce::jmin (railRowHeight, 17));
    volumeFader->setBounds (area.getRight() - 1, area.getY(), kVolumeWidth, h);
    refreshSidechainLight();
}

void StripComponent::placeBesidePlay()
{
    if (!viewInRail)
        return;
    // The view switch the header handed over shares the play button's row,
    // at the row's right end.
    constexpr int kSwitchWidth = 53, kSwitchHeight = 20;
    const auto cell = playButton->getBounds();
    const int h = juce::jmin (kSwitchHeight, cell.getHeight());
    viewSwitch->setBounds (cell.getRight() - kSwitchWidth, cell.getCentreY() - h / 2, kSwitchWidth, h);
    viewSwitch->setVisible (true);
    playButton->setBounds (cell.withTrimmedRight (kSwitchWidth + 2));
}

void StripComponent::resized()
{
    if (controls == nullptr)
        return; // still being built
    const int W = getWidth(), H = getHeight();
    if (W < 214 || H < 45)
        return;

    // The rail at the outer side, the line between it and the content.
    const int span = railSpan (H, W);
    railLine = { mirrored ? span - 1 : W - span, 0, 1, H };

    const int m = state != nullptr ? (int) state->mode.load() : (int) ModeLoop;
    const bool isKit = m == ModeKit, isSynth = m == ModeSynth, isLoop = m == ModeLoop;
    engineKind = isSynth ? 1 : isKit ? 2 : 0;
    const auto room = splitRoom();
    const int least = room.least;
    const int C = room.width;

    // Engine view and roll side by side when there is room for both.
    const bool rowOpen = editRowOpen && H - kHeaderRowHeight >= kRollRowHeight + 28;
    const int rollNeed = (engineKind == 0 ? 160 : 194) + RollGeometry::keyColumnFor (isKit);
    engineWidth = juce::jmax ((C - 1) / 2, least);
    rollWidth = C - engineWidth - 1;
    const bool highEnough = H - (rowOpen ? kHeaderRowHeight + kRollRowHeight + 5 : kHeaderRowHeight) >= 64;
    const bool wideEnough = rollWidth >= rollNeed;
    if (!rollBeside)
        besideState = 1;
    else if (isLoop)
        besideState = 2;
    else if (!highEnough)
        besideState = 3;
    else if (!wideEnough)
        besideState = 4;
    else
    {
        besideState = 0;
        if (splitRatio >= 0.0)
        {
            const int wanted = (int) std::lround ((C - 1) * splitRatio);
            const int largest = room.largest;
            engineWidth = largest >= least && wanted >= least ? juce::jmin (wanted, largest) : least;
            rollWidth = C - engineWidth - 1;
        }
    }
    rollFits = besideState == 0;
    viewSwitch->bothAllowed = !isLoop && highEnough && wideEnough;
    if (rollFits)
        viewSwitch->setLabels ("ENGINE CONTROLS", "PIANO ROLL CONTROLS");
    else
        viewSwitch->setLabels ("ENGINE VIEW", "PIANO ROLL");

    // The header first: what it cannot hold moves into the rail.
    layoutHeader ({ mirrored ? span - 1 : 0, 0, W - span + 1, kHeaderRowHeight });
    layoutRail ({ mirrored ? 0 : W - span, 0, railWidth (H, W), H });

    // The content under the header, beside the rail; the roll row at its
    // bottom while the edit row is open.
    contentArea = { mirrored ? span : 0, kHeaderRowHeight, C, H - kHeaderRowHeight };
    int h = contentArea.getHeight();
    const bool rollRowShown = editRowOpen && h >= kRollRowHeight + 28 && !controls->trackMode;
    juce::Rectangle<int> rollRowArea;
    if (rollRowShown)
    {
        // Clear of the row's last pixel, which the next row's frame covers.
        const int rowH = juce::jmin (kRollRowHeight, h);
        rollRowArea = { contentArea.getX() + 6, contentArea.getY() + h - rowH - 2, juce::jmax (0, C - 12), rowH };
        h -= rowH + 2;
        h -= juce::jmin (3, h);
    }
    const bool rollAllowed = h >= 64 && !isLoop && state != nullptr;
    // The roll chosen: in place of the engine view, or beside it with the
    // edit row holding the roll's controls instead of the engine's.
    const bool rollChosen = rollShown && rollAllowed;
    const bool rollAlone = rollChosen && !rollFits;
    const bool rollVisible = rollFits || rollChosen;
    auto rest = controls->layoutRow (rollRowArea, rollRowShown, rollChosen);
    layoutRollRow (rest, rollRowShown && rollChosen && !rest.isEmpty());

    if (rollFits)
    {
        engineArea = { contentArea.getX(), kHeaderRowHeight, engineWidth, h };
        splitLine = { contentArea.getX() + engineWidth, kHeaderRowHeight, 1, h };
        rollArea = { splitLine.getX() + 1, kHeaderRowHeight, rollWidth, h };
    }
    else
    {
        engineArea = rollArea = contentArea.withHeight (h);
        splitLine = {};
    }
    const bool folded = topRowClosed && !rollVisible && !isSynth && !isKit && !controls->trackMode;
    const bool free = rollFits || !rollAlone;

    if (roll != nullptr)
    {
        auto area = rollArea;
        if (h >= kChipStack + 4 && !(rollFits && engineKind == 0))
            area.removeFromRight (kGridWidth + 12);
        roll->setBounds (area);
        roll->setVisible (rollVisible);
    }
    // The engine faces; the grip on the split line while side by side.
    const bool samplePlayer = !isSynth && !isKit;
    if (waveform != nullptr)
    {
        const auto area = folded ? contentArea.withHeight (h).withTop (0) : engineArea;
        if (!rollFits)
            waveform->setBounds (area.withWidth (area.getWidth() + 1).translated (mirrored ? -1 : 0, 0));
        else
            waveform->setBounds (area.withWidth (area.getWidth() + (mirrored ? 2 : 1)));
        waveform->setBorderEdges (rollFits ? (mirrored ? 3 : 2) : (mirrored ? 1 : 2));
        waveform->setVisible (samplePlayer && free && !controls->trackMode);
    }
    // Without room for the stem strip in the header the face's deck controls show the stems.
    if (auto* deck = trackFace->deckControls(); deck != nullptr && deck->showStems != stemsInDeck)
    {
        deck->showStems = stemsInDeck;
        deck->resized();
    }
    trackFace->setBounds (engineArea);
    trackFace->setVisible (samplePlayer && controls->trackMode && free);
    synthFace->setBounds (engineArea);
    synthFace->setVisible (isSynth && free);
    kit.setBounds (engineArea);
    kit.setVisible (isKit && free);
    splitGrip.setVisible (rollFits);
    if (rollFits)
    {
        splitGrip.anchorX = splitLine.getX();
        splitGrip.setBounds (splitLine.getX() - 6, kHeaderRowHeight, 13, h);
        splitGrip.toFront (false);
    }

    // The header's pieces for the folded look; a press on the badge drags the player.
    dragHandle = RowLayout::inner (badgeArea);
    headerShade->setBounds (shadeArea);
    headerShade->setVisible (topRowClosed && !controls->trackMode && !folded);
    badgeCell->setBounds (badgeArea);
    badgeCell->setVisible (folded);
    headerTab->setBounds (tabArea);
    headerTab->setVisible (topRowClosed && !controls->trackMode);
    if (folded)
    {
        const auto span = shadeArea.getUnion (tabArea);
        for (auto* child : getChildren())
            if (child->isVisible() && child->getBottom() <= kHeaderRowHeight && child->getY() >= 0
                && child->getBounds().intersects (span) && child != headerTab.get() && child != badgeCell.get())
                child->toBack();
    }
    if (headerTab->isVisible())
        for (auto* c : { headerShade.get(), badgeCell.get(), headerTab.get(), (juce::Component*) instrumentButton.get(),
                 (juce::Component*) viewSwitch.get(), (juce::Component*) controls->crateStepper.get(),
                 (juce::Component*) gearButton.get() })
            c->toFront (false);

    // The view switch: lit halves and whether the roll can be chosen.
    const bool engineLit = rollFits || !(rollShown && rollAllowed);
    const bool rollLit = rollFits || (rollShown && rollAllowed);
    viewSwitch->enabled = rollAllowed;
    if (engineLit != viewSwitch->engineLit || rollLit != viewSwitch->rollLit)
    {
        viewSwitch->engineLit = engineLit;
        viewSwitch->rollLit = rollLit;
        viewSwitch->repaint();
    }
    chipsOnRoll = rollFits ? engineKind != 0 : rollAlone;

    // The view chips down the right of the shown view.
    const auto chipArea = rollFits ? (engineKind == 0 ? engineArea : rollArea) : contentArea.withHeight (h);
    const int chipW = juce::jmin (kChipWidth, chipArea.getWidth() - 6);
    const int chipX = chipArea.getRight() - 6 - chipW;
    int y = chipArea.getY() + 4;
    const int bottom = chipArea.getBottom();
    for (juce::Component* chip : { (juce::Component*) zoomInChip.get(), (juce::Component*) zoomOutChip.get(),
             (juce::Component*) snapChip.get(), (juce::Component*) gridSelect.get() })
    {
        const int ch = juce::jmax (0, juce::jmin (kChipHeight, bottom - y));
        const int cw = chip == gridSelect.get() ? juce::jmin (kGridWidth, chipArea.getWidth() - 6) : chipW;
        chip->setBounds (chipArea.getRight() - 6 - cw, y, juce::jmax (0, cw), ch);
        y += ch + 2;
    }
    const bool showsDeck = engineKind == 0 && controls->trackMode && !rollAlone;
    const bool chips = h >= kChipStack + 4 && (rollFits || rollAlone || (!isSynth && !isKit)) && !showsDeck;
    zoomInChip->setVisible (chips);
    zoomOutChip->setVisible (chips);
    snapChip->setVisible (chips);
    gridSelect->setVisible (chips && !(m == ModeSlice && !rollVisible));
    // Chips over the sample's right edge: the sample is drawn left of them.
    if (waveform != nullptr)
    {
        const auto w = waveform->getBounds();
        const int left = gridSelect->isVisible() ? gridSelect->getX() : chipX;
        const bool under = chips && waveform->isVisible() && w.getX() < left && w.getRight() > left
                           && w.getY() <= chipArea.getY() + 4 && w.getBottom() > chipArea.getY() + 4;
        waveform->setCoveredRight (under ? w.getRight() - (left - 4) : 0);
    }

    // The name label under the header.
    nameBox = { contentArea.getX() + 4, 52, juce::jmax (engineArea.getWidth() - 40, 0), 18 };
    const bool named = sample != nullptr || name.isNotEmpty();
    nameLabel->setVisible (free && !isSynth && !isKit && named && !controls->trackMode
                           && engineArea.getWidth() - 40 >= 30 && h >= 45);
    placeNameLabel();

    // The stem picker at the engine view's bottom left.
    const bool stemsShown = stems.available && free && engineKind == 0 && sample != nullptr && !controls->trackMode
                            && h >= 40;
    stemPicker->setVisible (stemsShown);
    if (stemsShown)
    {
        const int pw = juce::jmin (stemPicker->headerWidth() + 24, engineArea.getWidth() - 48);
        stemPicker->setBounds (engineArea.getX() + 4, engineArea.getBottom() - 18, juce::jmax (0, pw), 14);
        stemPicker->toFront (false);
    }
}

void StripComponent::placeNameLabel()
{
    const int column = numberColumnWidth();
    int w = juce::jmax (column, nameFlashWidth) + 2 * ((column - 8) / 11);
    w = nameBox.getWidth() > 0 ? juce::jmin (w, nameBox.getWidth()) : 0;
    nameLabel->setBounds (nameBox.withWidth (w));
}

void StripComponent::paint (juce::Graphics& g)
{
    g.fillAll (theme::surface);
    headerRow.paintRules (g);
    railLayout.paintRules (g);
    railSecond.paintRules (g);
    for (const auto& line : { railLine, splitLine })
        if (!line.isEmpty())
        {
            g.setColour (theme::backdrop);
            g.fillRect (line);
            g.setColour (theme::lineStrong);
            g.fillRect (line);
        }
    controls->paintCaptions (g);
    paintBadge (g);
}

void StripComponent::paintOverChildren (juce::Graphics& g)
{
    drawColourFrame (g, getLocalBounds(), stripColour(), mirrored);
    if (!dropHover)
        return;
    const auto hue = stripColour ();
    g.setColour (theme::surface.withAlpha (0.85f));
    g.fillRect (getLocalBounds ());
    g.setColour (hue);
    g.drawRect (getLocalBounds (), 2);
    auto r = getLocalBounds ().withSizeKeepingCentre (getWidth (), 40);
    g.setFont (theme::font (13.0f, juce::Font::bold));
    g.drawText (dropTitle, r.removeFromTop (20), juce::Justification::centred, true);
    g.setColour (theme::textDim);
    g.setFont (theme::font (11.0f));
    g.drawText (dropDetail, r, juce::Justification::centred, true);
}

juce::Rectangle<int> StripComponent::sideColumn() const
{
    const int span = railSpan (getHeight(), getWidth());
    return { mirrored ? 0 : getWidth() - span, 0, span, getHeight() };
}

void StripComponent::setSplitShare (double share)
{
    splitRatio = share < 0.0 ? -1.0 : share;
    resized();
    repaint();
}

HFader& StripComponent::railFader (int index) noexcept
{
    HFader* const faders[] = { highFader.get(), midFader.get(), lowFader.get(), filterFader.get(), delayFader.get(),
        reverbFader.get(), driveFader.get(), sidechainFader.get() };
    return *faders[juce::jlimit (0, 7, index)];
}

juce::Component& StripComponent::rollRowControl (int index) noexcept
{
    juce::Component* const parts[] = { quantFader.get(), doubleButton.get(), halveButton.get(), viewFader.get(),
        rowsFader.get() };
    return *parts[juce::jlimit (0, 4, index)];
}

juce::Component& StripComponent::viewChip (int index) noexcept
{
    juce::Component* const chips[] = { zoomInChip.get(), zoomOutChip.get(), snapChip.get(), gridSelect.get() };
    return *chips[juce::jlimit (0, 3, index)];
}
} // namespace kobu::ui
