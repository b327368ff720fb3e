// The strip row's header: the number badge, the instrument button, the
// player control row's items, the view switch, EDIT and the gear, fitted
// into the row's width at the roomiest compact level that fits; the name
// label and the stem pickers under it; the header's background pieces for
// the folded look.

#include "StripComponent.h"

#include "common/AiJson.h"
#include "common/InstrumentNames.h"
#include "look/Icons.h"
#include "look/Theme.h"
#include "mixer/InputChoices.h"
#include "project/KitSounds.h"
#include "project/SoundStores.h"
#include "strips/StripGlyphs.h"

#include "kobu/library/SampleTags.h"
#include "kobu/synth/PlayerPreset.h"
#include "look/GrabCursor.h"

#include <cmath>

namespace kobu::ui
{
namespace
{
constexpr int kHeaderRowHeight = 37;

// The header's compact levels: 0 roomiest; from 4 the control row has no
// tempo field; at the last, EDIT and the gear narrow once more.
constexpr int kNoTempoLevel = 4, kTightestLevel = 5;

// EDIT and the gear narrow level by level as the row does, keeping the word
// and the gear whole.
int editWidth (int level) { return level == 0 ? 42 : level < kTightestLevel ? 36 : 34; }
int gearWidth (int level) { return level == 0 ? 32 : level < kTightestLevel ? 28 : 24; }

// Names read from preset and kit files: a byte that is not UTF-8 shows as a mark.
juce::String fromStd (const std::string& s) { return ai::utf8FromBytes (s.data(), s.size()); }

/** A row laid out wider than its area (no compact level fits) keeps its
    last endCount items whole at the area's right end and cuts what stands
    before them at their edge, so those controls stay on screen however
    narrow the row gets. */
void keepEndInside (RowLayout& row, juce::Rectangle<int> area, size_t endCount)
{
    const auto n = row.items.size();
    if (endCount > n || row.cells.size() != n || row.sizes.size() != n)
        return;
    // Neighbours share their one rule pixel, as the layout butts them.
    int x = area.getRight();
    for (size_t i = n; i-- > n - endCount;)
    {
        const int w = row.sizes[i] + 2;
        row.cells[i] = { x - w, area.getY(), w, area.getHeight() };
        x -= w - 1;
    }
    for (size_t i = 0; i < n - endCount; ++i)
    {
        auto& c = row.cells[i];
        c = c.withLeft (std::min (c.getX(), x - 1)).withRight (std::min (c.getRight(), x));
        row.sizes[i] = std::max (0, c.getWidth() - 2);
    }
    for (size_t i = 0; i < n; ++i)
        if (auto* component = row.items[i].component)
            component->setBounds (row.sizes[i] > 0 ? row.cells[i] : juce::Rectangle<int>());
}

// The header's background under the folded look: the row background in a
// 1-pixel line frame.
struct HeaderShade : public juce::Component
{
    HeaderShade() { setOpaque (true); }
    void paint (juce::Graphics& g) override
    {
        g.fillAll (theme::surface);
        theme::strokeRect (g, getLocalBounds(), theme::lineStrong);
    }
};

// A piece that draws with a function in the row's coordinates; filled
// first with the row background when opaque.
struct PaintCell : public juce::Component
{
    std::function<void (juce::Graphics&)> draw;
    void paint (juce::Graphics& g) override
    {
        if (isOpaque())
            g.fillAll (theme::surface);
        if (draw == nullptr)
            return;
        g.setOrigin (-getPosition());
        draw (g);
    }
};

// The badge cell hands its mouse to the row, so a drag that starts on the
// badge drags the player.
struct BadgeCell : public PaintCell
{
    void forward (const juce::MouseEvent& e, void (juce::Component::*handler) (const juce::MouseEvent&))
    {
        if (auto* row = getParentComponent())
            (row->*handler) (e.getEventRelativeTo (row));
    }
    void mouseMove (const juce::MouseEvent& e) override { forward (e, &juce::Component::mouseMove); }
    void mouseExit (const juce::MouseEvent& e) override { forward (e, &juce::Component::mouseExit); }
    void mouseDown (const juce::MouseEvent& e) override { forward (e, &juce::Component::mouseDown); }
    void mouseDrag (const juce::MouseEvent& e) override { forward (e, &juce::Component::mouseDrag); }
    void mouseUp (const juce::MouseEvent& e) override { forward (e, &juce::Component::mouseUp); }
    void mouseDoubleClick (const juce::MouseEvent& e) override { forward (e, &juce::Component::mouseDoubleClick); }
};
} // namespace

void StripComponent::buildHeader()
{
    gearButton = std::make_unique<IconButton> (juce::String::fromUTF8 ("\xe2\x9a\x99"), 13.0f, colour);
    gearButton->setIconPainter (drawGear, 5.0f);
    gearButton->onClick = [this] { gearPressed(); };
    editButton = std::make_unique<Pill> ("EDIT", theme::blue);
    editButton->setStyle (Pill::styleTileText);
    editButton->setFontSize (theme::kFloorFontHeight);
    editButton->setActive (editRowOpen);
    editButton->onClick = [this] { editPressed(); };
    headerShade = std::make_unique<HeaderShade>();
    auto badge = std::make_unique<BadgeCell>();
    badge->draw = [this] (juce::Graphics& g) { paintBadge (g); };
    badge->setMouseCursor (grabCursor());
    badgeCell = std::move (badge);
    auto tab = std::make_unique<PaintCell>();
    tab->setOpaque (true);
    tab->draw = [this] (juce::Graphics& g) { paintTab (g); };
    headerTab = std::move (tab);
    viewSwitch = std::make_unique<ViewSwitch>();
    viewSwitch->colour = theme::blue;
    viewSwitch->glyphLook = viewSwitch->bothMode = true;
    viewSwitch->setLabels ("ENGINE VIEW", "PIANO ROLL");
    viewSwitch->setSize (53, 20);
    viewSwitch->onChooseBoth = [this] (bool engineLit, bool rollLit)
    {
        if (engineLit && rollLit)
        {
            setRollBeside (true);
            return;
        }
        setRollBeside (false);
        showRoll (rollLit);
    };
    nameLabel = std::make_unique<CopyableName>();
    nameLabel->colour = colour;
    nameLabel->pillLook = true;
    stemPicker = std::make_unique<StemPicker> (colour, StemPicker::headerButton);
    stemStrip = std::make_unique<StemPicker> (colour, StemPicker::row);
    for (auto* picker : { stemPicker.get(), stemStrip.get() })
        picker->onChange = [this] (int mask)
        {
            if (onStemsChanged)
                onStemsChanged (rowIndex, mask);
        };
    gearButton->setComponentID ("gearButton");
    editButton->setComponentID ("editButton");
    headerShade->setComponentID ("headerShade");
    badgeCell->setComponentID ("badgeCell");
    headerTab->setComponentID ("headerTab");
    viewSwitch->setComponentID ("viewSwitch");
    nameLabel->setComponentID ("nameLabel");
    stemPicker->setComponentID ("stemPicker");
    stemStrip->setComponentID ("stemStrip");
    addAndMakeVisible (*gearButton);
    addAndMakeVisible (*editButton);
    addAndMakeVisible (*viewSwitch);
    for (auto* c : { headerShade.get(), badgeCell.get(), headerTab.get(), (juce::Component*) nameLabel.get(),
             (juce::Component*) stemPicker.get(), (juce::Component*) stemStrip.get() })
        addChildComponent (*c);
}

void StripComponent::gearPressed()
{
    // Folded, the gear only opens the header again; a track's header never folds.
    if (topRowClosed && !controls->trackMode)
        setTopRowClosed (false);
    else
        showGearMenu();
}

void StripComponent::editPressed()
{
    if (controls->trackMode)
    {
        if (onEditGrid)
            onEditGrid (rowIndex);
        return;
    }
    setEditRowOpen (!editRowOpen);
}

void StripComponent::refreshGridButton()
{
    // A grid being edited shows as a filled tile; the pill repaints only on a change.
    const bool track = controls->trackMode;
    const bool gridEdit = track && trackFace->isGridEditOn();
    editButton->setText (track ? "GRID" : "EDIT");
    editButton->setStyle (gridEdit ? Pill::styleTile : Pill::styleTileText);
    editButton->setActive (track ? gridEdit : editRowOpen);
}

void StripComponent::setTrackTexts (const juce::String& title, const juce::String& subtitle)
{
    if (title == trackTitle && subtitle == trackSubtitle)
        return;
    trackTitle = title;
    trackSubtitle = subtitle;
    refreshHeader();
}

void StripComponent::setStemState (const StemState& s)
{
    const bool availabilityChanged = s.available != stems.available;
    stems = s;
    stemPicker->setState (s);
    stemStrip->setState (s);
    if (availabilityChanged)
        resized();
}

void StripComponent::refreshHeader()
{
    if (state == nullptr)
        return;
    const int m = (int) state->mode.load();
    const bool isSynth = m == ModeSynth, isKit = m == ModeKit;
    const bool showsTitle = controls->trackMode && trackTitle.isNotEmpty() && !isSynth && !isKit;
    const auto label = instrumentLabel();
    juce::String first, second;
    if (showsTitle)
        first = trackTitle, second = trackSubtitle;
    else if (isSynth)
        first = fromStd (state->synth.nameText());
    else if (isKit)
        first = shownKit.name.empty() ? juce::String ("NEW KIT") : fromStd (shownKit.name);
    else
        first = label; // one name, never the shelf's in its place
    const auto text = second.isEmpty() ? first : first + "\n" + second;
    if (isSynth != headerWasSynth || isKit != headerWasKit || text != header)
    {
        headerWasSynth = isSynth;
        headerWasKit = isKit;
        header = text;
        instrumentButton->dotRoom = isSynth || isKit;
        instrumentButton->setNames (first, second);
        instrumentButton->setTooltip (
            showsTitle ? "This player is " + label + " - press to pick its instrument" : juce::String());
        resized();
    }

    bool changed = false;
    if (isKit && kitStore != nullptr && !shownKit.name.empty())
    {
        if (shownKit.name != kitName || kitStore->revision != kitRevision)
        {
            kitName = shownKit.name;
            kitRevision = kitStore->revision;
            kitFound = kitStore->find (kitName);
        }
        changed = kitFound != nullptr && !kitsMatch (withLiveSounds (shownKit, *state), *kitFound);
    }
    else if (isSynth && presetStore != nullptr)
    {
        const auto sound = state->synth.nameText();
        if (sound != presetName || presetStore->revision != presetRevision)
        {
            presetName = sound;
            presetRevision = presetStore->revision;
            presetFound = presetStore->find (sound);
        }
        changed = presetFound != nullptr && !synth::samePreset (synth::presetFromPlayer (*state), *presetFound);
    }
    if (changed != instrumentButton->dotOn)
    {
        instrumentButton->dotOn = changed;
        instrumentButton->repaint();
    }
}

int StripComponent::badgeTextWidth() const
{
    const auto text = badgeLine();
    if (text.isEmpty())
        return 0;
    return (int) std::ceil (theme::textWidth (theme::mono (theme::kFloorFontHeight, juce::Font::bold), text)) + 7;
}

juce::String StripComponent::badgeLine() const
{
    if (audioBadgeText.isEmpty() || midiBadgeText.isEmpty())
        return audioBadgeText + midiBadgeText;
    return audioBadgeText + " " + midiBadgeText;
}

int StripComponent::instrumentTextWidth (bool secondLine) const
{
    const auto& text = secondLine && instrumentButton->shortName.isNotEmpty() ? instrumentButton->shortName
                                                                               : instrumentButton->name;
    return instrumentButton->preferredWidth (text);
}

void StripComponent::layoutHeader (juce::Rectangle<int> area)
{
    ++headerLayouts;
    headerArea = area;
    headerRow.items.clear();
    headerNames.clear();
    viewInRail = tempoInRail = false;
    const int badgeW = 35 + badgeTextWidth();
    const bool track = controls->trackMode;
    viewSwitch->setVisible (!track);
    const int m = state != nullptr ? (int) state->mode.load() : (int) ModeLoop;
    const bool engine = m == ModeSynth || m == ModeKit;
    const int W = area.getWidth();

    // The widths of the control row's items at a level, without its stepper.
    // The control row's own levels end at the one without the tempo field.
    auto controlWidths = [this] (int level, bool withStepper)
    {
        auto widths = controls->rowSlotWidths (juce::jmin (level, kNoTempoLevel));
        if (!withStepper && !widths.empty())
            widths.erase (widths.begin());
        return widths;
    };
    auto need = [] (std::initializer_list<int> fixed, const std::vector<int>& more)
    {
        int n = 1;
        for (int w : fixed)
            n += w + 1;
        for (int w : more)
            n += w + 1;
        return n;
    };
    auto addControls = [this] (int level, bool withStepper)
    {
        level = juce::jmin (level, kNoTempoLevel);
        const auto names = controls->rowSlotNames (level);
        if (withStepper)
            controls->placeSteppers (headerRow, level);
        controls->placeInRow (headerRow, level);
        for (int i = withStepper ? 0 : 1; i < names.size(); ++i)
            headerNames.add (names[i]);
    };

    int level = 3;
    if (!track)
    {
        stemStrip->setVisible (false);
        controls->trackExtra = nullptr;
        controls->trackExtraWidth = 0;
        // The name is the strip's one name in every view: a level is taken
        // that leaves it whole (up to 160 pixels).
        instrumentButton->compact = false;
        const int nameText = instrumentTextWidth (false);
        const int b = engine ? juce::jmin (nameText, 160) : juce::jlimit (110, 160, nameText);
        for (int v = 0; v < 3; ++v)
            if (need ({ badgeW, b - 25 - (v == 0 ? 4 : 0), v == 0 ? 57 : 49, editWidth (v), gearWidth (v) },
                    controlWidths (v, true))
                <= W)
            {
                level = v;
                break;
            }
        // What the row needs beside the name: at level 3 a narrow row gives
        // up, in turn, the crate's arrows (the edit window keeps them), the
        // view switch and the tempo field (both move into the rail), and
        // narrows EDIT and the gear, before it cuts the name or a kind. The
        // name keeps the type floor: what still does not fit ends in "..."
        // and shows whole under the pointer.
        bool withStepper = true, withView = true;
        const auto others = [&]
        {
            auto widths = controlWidths (level, withStepper);
            if (withView)
                widths.push_back (level == 0 ? 57 : 49);
            return need ({ badgeW, editWidth (level), gearWidth (level) }, widths) - 1;
        };
        // What is left for the name; below 56 the row overflows.
        auto room = [&] { return W - others() - 1; };
        auto leftover = [&] { return juce::jmax (room(), 56); };
        // The budget above leaves the name 25 pixels short: a roomier level
        // whose room still cuts the name gives way to the next.
        while (level < 3 && room() < nameText)
            ++level;
        if (level == 3 && room() < nameText)
            withStepper = false;
        if (level == 3 && room() < nameText)
            withView = false;
        if (level == 3 && room() < nameText && !engine)
            level = kNoTempoLevel; // the kind stays whole
        if (level >= 3 && room() < nameText)
            level = kTightestLevel;
        const int nameW = juce::jmin (leftover(), nameText);
        controls->crateStepper->setVisible (withStepper);
        viewSwitch->setVisible (withView || topRowClosed);
        viewInRail = !withView && !topRowClosed;
        tempoInRail = level >= kNoTempoLevel && !engine;
        headerRow.add (nullptr, badgeW);
        headerNames.add ("number");
        headerRow.add (instrumentButton.get(), nameW);
        headerNames.add ("name");
        addControls (level, withStepper);
        if (engine)
            headerRow.nextRule = true;
        if (withView)
        {
            headerRow.add (viewSwitch.get(), level == 0 ? 57 : 49, true);
            headerNames.add ("view");
        }
        headerRow.add (editButton.get(), editWidth (level), true);
        headerRow.add (gearButton.get(), gearWidth (level), true);
        headerNames.addArray ({ "EDIT", "gear" });
        const bool overflows = headerRow.layout (area) < 0;
        if (topRowClosed)
        {
            gearButton->setBounds (area.getRight() - 34, area.getY(), 34, area.getHeight());
            viewSwitch->setBounds (gearButton->getX() - 58, area.getY(), 59, area.getHeight());
        }
        else if (overflows)
            keepEndInside (headerRow, area, withView ? 3 : 2);
    }
    else
    {
        instrumentButton->compact = false;
        controls->crateStepper->setVisible (false);
        controls->showTrackBpm = true;
        stemsInDeck = false;
        // The whole row's need with the instrument button at 56 pixels, at a
        // compact level c and a control-row level r (which is also the pitch
        // block's type); what the button gets of the header's width.
        auto nameRoom = [&] (int c, int r)
        {
            controls->pitchBlockType = r;
            return W - need ({ badgeW, 56, editWidth (c), gearWidth (c) }, controlWidths (r, false)) + 56;
        };
        bool withStrip = stems.available;
        controls->trackExtra = nullptr;
        controls->trackExtraWidth = 0;
        if (withStrip)
            stripWide = juce::jmax (nameRoom (0, 0), 56) - 217 >= 110;
        const std::pair<int, int> pairs[] = { { 0, 0 }, { 0, 1 }, { 1, 0 }, { 1, 1 }, { 1, 2 } };
        int found = -1;
        for (;;)
        {
            controls->trackExtra = withStrip ? stemStrip.get() : nullptr;
            controls->trackExtraWidth = withStrip ? (stripWide ? 216 : 50) : 0;
            for (int i = 0; i < 5 && found < 0; ++i)
                if (nameRoom (pairs[i].first, pairs[i].second) >= 110)
                    found = i;
            if (found >= 0 || !withStrip)
                break;
            // No pair fits with the stem strip: the deck controls show the stems.
            withStrip = false;
            stemsInDeck = true;
        }
        int rowLevel = 2;
        if (found >= 0)
        {
            level = pairs[found].first;
            rowLevel = pairs[found].second;
        }
        else
        {
            level = nameRoom (0, rowLevel) >= 110 ? 0 : 1;
            const int textW = instrumentTextWidth (true);
            if (nameRoom (level, rowLevel) < textW)
            {
                controls->showTrackBpm = false;
                if (nameRoom (level, rowLevel) < textW)
                    level = 1;
            }
        }
        controls->pitchBlockType = rowLevel;
        stemStrip->setVisible (withStrip);
        stemStrip->setLayout (stripWide ? StemPicker::row : StemPicker::menuButton);
        headerRow.add (nullptr, badgeW);
        headerNames.add ("number");
        headerRow.add (instrumentButton.get(), juce::jmax (nameRoom (level, rowLevel), 56), true);
        headerNames.add ("name");
        addControls (rowLevel, false);
        headerRow.add (editButton.get(), editWidth (level));
        headerRow.add (gearButton.get(), gearWidth (level));
        headerNames.addArray ({ "EDIT", "gear" });
        if (headerRow.layout (area) < 0)
            keepEndInside (headerRow, area, 2);
    }
    headerLevel = level;

    // The areas of the folded look.
    badgeArea = headerRow.cell (0);
    const auto right = topRowClosed && !track ? viewSwitch->getX() : gearButton->getX();
    const int firstControl = headerRow.cell (2).getX();
    shadeArea = { firstControl, area.getY(), juce::jmax (0, right + 1 - firstControl), kHeaderRowHeight };
    tabArea = { right, area.getY(), juce::jmax (0, area.getRight() - right - (mirrored ? 0 : 1)), kHeaderRowHeight };
}

void StripComponent::paintTab (juce::Graphics& g) const
{
    g.setColour (theme::lineStrong);
    g.fillRect (tabArea.getX(), tabArea.getY(), 1, kHeaderRowHeight);
    g.fillRect (tabArea.getX(), tabArea.getY() + kHeaderRowHeight - 1, tabArea.getWidth(), 1);
}

void StripComponent::paintBadge (juce::Graphics& g) const
{
    const auto cell = RowLayout::inner (badgeArea);
    if (cell.isEmpty())
        return;
    const int side = juce::jmin (cell.getWidth(), cell.getHeight());
    const auto hue = stripColour();
    const int shown = player >= 0 ? player + 1 : rowIndex + 1;
    drawNumberBadge (g, cell.withWidth (side), hue, shown, selected, 18.0f, {});
    const auto text = badgeLine();
    if (text.isEmpty())
        return;
    g.setColour (hue);
    g.setFont (theme::mono (theme::kFloorFontHeight, juce::Font::bold));
    g.drawText (text, cell.withTrimmedLeft (side + 4), juce::Justification::centredLeft, true);
}
} // namespace kobu::ui
