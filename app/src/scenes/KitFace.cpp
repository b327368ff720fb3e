/*
 * Shows a player's eight kit pads as tiles and edits the player's kit through them. KitFace picks
 * one of three views from its size, gives each tile its rectangle, and the tile then places its
 * own controls. Clicks travel from a control through the tile's callbacks to the lambdas set in
 * wire(), which write to the player. In the other direction refresh() polls the player and updates
 * the tiles without firing those callbacks, so values are not written back. setPads() brings in
 * the sample names and states, which also decide whether a tile can be hit or flash.
 */
#include "KitFace.h"

#include "kobu/PlayerState.h"
#include "kobu/harmony/KitPads.h"
#include "look/Icons.h"
#include "look/Theme.h"
#include "midi/MapRegistry.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
namespace
{
// Tied to kGainRange: 2/3 * 1.5 = 1.0. Changing one without the other moves the default level and
// the double-click away from unity gain.
constexpr float kUnity = 2.0f / 3.0f; // the fader position of gain 1.0
constexpr float kGainRange = 1.5f;
// A flash fades from 1 in steps of a ninth, one per 16 ms timer tick, so it is gone after roughly
// 150 ms.
constexpr float kFlashStep = 1.0f / 9.0f;
constexpr int kFlashMs = 16;

juce::String upperName (int pad)
{
    return juce::String (kobu::library::kKitPads[(size_t)pad].name).toUpperCase ();
}
juce::String lowerName (int pad) { return juce::String (kobu::library::kKitPads[(size_t)pad].name); }

juce::Colour withAlphaOf (juce::Colour c, float alpha)
{
    // The clamp comes before the cast, since a value outside 0 to 1 would wrap in eight bits. 0.75
    // becomes 191.
    return c.withAlpha ((juce::uint8)juce::roundToInt (std::clamp (alpha, 0.0f, 1.0f) * 255.0f));
}

/** A pad as large as the edit window gives it: its name, buttons and fader
    on 20-px rows, SC KICK and DUCK as wide as their words. */
constexpr int kRoomyHeight = 80, kRoomyWidth = 220;
/** A row of a tile: the floor's type in a box (a pill keeps it from 20 px). */
constexpr int kRow = 20;
/** M and the play switch in the rows' smaller tiles, sharing a pixel. */
constexpr int kButtonWidth = 16, kButtons = 2 * kButtonWidth - 1;
constexpr int kStepperWidth = 33;
/** A compact fader writes its words 4 px in from each end. */
constexpr int kFaderMargin = 8;
constexpr int kNumberSquare = 14;
/** The DRV knob beside a tile's two lower rows: its word over nothing
    narrower. */
constexpr int kDriveWidth = 32;
/** The LINE and LEVELS grids' margin and gap. */
constexpr int kGridGap = 2;

/** Every text of a pad reads at the type floor. */
const juce::Font& labelFont () { return theme::mono (theme::kFloorFontHeight, juce::Font::bold); }

int wordWidth (const juce::String& text) { return pixelWidth (labelFont (), text); }

int measuredWidestName (bool numbered)
{
    // Measures the texts as they are drawn, so with numbers the digit and the space after it count
    // too.
    int widest = 0;
    for (int pad = 0; pad < 8; ++pad)
        widest = std::max (widest, wordWidth ((numbered ? juce::String (pad + 1) + " " : juce::String ()) + upperName (pad)));
    return widest;
}

/** The widest pad name ("CLOSED HAT"), with its number or without. The
    names and their type stay as they are while the program runs, and every
    layout and every paint of a tile asks: measured once. */
int widestName (bool numbered)
{
    static const int widths[] = { measuredWidestName (false), measuredWidestName (true) };
    return widths[numbered ? 1 : 0];
}

/** A LINE tile's least width with M and play beside a fader that holds the
    widest name; the stepper needs its own width more. */
int lineLeast () { return kNumberSquare + 2 + widestName (false) + kFaderMargin + 2 + kButtons; }
// A LEVELS tile has no number square, stepper or buttons, so the name and the fader's own margins
// are all it must hold.
int levelsLeast () { return widestName (false) + kFaderMargin; }

/** A PAD tile of the rows holds its name on a row of its own, M, play and
    the stepper on a second row or beside the name, the fader under them: three
    rows from 70 px high; with two rows its name, the stepper and a fader that
    holds "empty" side by side. */
bool padHolds (int w, int h)
{
    const int inset = 4, iw = w - 2 * inset, ih = h - 2 * inset;
    // The extra pixel matches layoutPad(), which starts the name one pixel inside the inset.
    if (iw < widestName (false) + 1)
        return false;
    if (ih >= 3 * kRow + 2)
        return true;
    // Two rows need 2 * 20 + 1 = 41 px inside the insets, so a tile at least 49 px high. The width
    // is what the bottom row takes: stepper, gap and a fader wide enough for "empty".
    return ih >= 2 * kRow + 1 && iw >= kStepperWidth + 3 + wordWidth ("empty") + kFaderMargin;
}

juce::String rectText (juce::Rectangle<int> r)
{
    return juce::String (r.getX ()) + "," + juce::String (r.getY ()) + " " + juce::String (r.getWidth ())
        + "x" + juce::String (r.getHeight ());
}

// The bounds are emptied along with the visibility, so a layout starts without a rectangle left
// over from the view before.
void hide (juce::Component& c)
{
    c.setVisible (false);
    c.setBounds ({});
}
} // namespace

// ---- PadTile ---------------------------------------------------------------------

PadTile::PadTile (int n, juce::String padName, juce::Colour c)
    : number (n)
    , name (std::move (padName))
    , colour (c)
    , stepper (c, 1)
    , fader (name, c)
    , muteButton ("M", theme::amber)
    , playButton ("", c)
    , sourceButton ("SC KICK", theme::fxSidechain)
    , duckButton ("DUCK", theme::fxSidechain)
    , driveKnob ("DRV", 0.0f, 1.0f, 0.0f, theme::fxClipper)
{
    // The stepper and fader are visible from the start. The other controls are added hidden, and a
    // layout shows those it finds room for.
    addAndMakeVisible (stepper);
    addAndMakeVisible (fader);
    fader.setCentred (0);
    fader.setStyle (1);
    fader.setMarksClearOfWords (true);
    for (auto* p :
        { &muteButton, &playButton, static_cast<Pill*> (&sourceButton), static_cast<Pill*> (&duckButton) })
    {
        p->setStyle (Pill::styleBox);
        addChildComponent (*p);
    }
    addChildComponent (driveKnob);
    playButton.setGlyph (Pill::glyphPlay);
    // Every text of a tile, in every view, reads at the type floor.
    fader.setFontHeight (theme::kFloorFontHeight);
    for (auto* p : { &muteButton, static_cast<Pill*> (&sourceButton), static_cast<Pill*> (&duckButton) })
        p->setFontHeight (theme::kFloorFontHeight);
    driveKnob.captionHeight = theme::kFloorFontHeight;
    sourceButton.setTooltip ("What pumps the kit: the KICK, the whole KIT, or OFF.");
    duckButton.setTooltip (juce::String ("Duck this ") + (number == 3 ? "clap" : "snare")
        + " under the sidechain, with the hats, perc, tom and cymbal. Off keeps it solid, "
          "like the kick.");
    driveKnob.textFromValue = [] (float v) { return KitFace::driveText (v); };
    driveKnob.onChange = [this] (float v)
    {
        if (onDrive)
            onDrive (v);
    };
    // The tile changes its own state first and then reports the new value, so the button answers
    // at once instead of at the next refresh.
    muteButton.onClick = [this]
    {
        setMuted (!muted);
        if (onMute)
            onMute (muted);
    };
    playButton.onClick = [this]
    {
        if (onPlay)
            onPlay ();
    };
    sourceButton.onClick = [this]
    {
        // Cycles 0, 1, 2 and back to 0, which the button shows as SC KICK, SC KIT and SC OFF.
        source = (source + 1) % 3;
        updateSourceButton ();
        if (onSource)
            onSource (source);
    };
    duckButton.onClick = [this]
    {
        // Passes the current sourceOff through, so toggling the duck does not alter whether the
        // button is dimmed.
        setDuck (!duck, sourceOff);
        if (onDuck)
            onDuck (duck);
    };
    setRepaintsOnMouseActivity (true);
    updateTexts ();
    updatePlayButton ();
    updateSourceButton ();
}

// A flash may still be running when the tile goes, so its timer stops before the members the
// callback uses are destroyed.
PadTile::~PadTile () { stopTimer (); }

// The counter goes up per request, not per actual paint; JUCE may merge several requests into one.
void PadTile::changed ()
{
    ++repaints;
    repaint ();
}

void PadTile::setLayout (int newView, bool withName)
{
    // Both fields are set before the calls below, which read them. resized() is called by hand
    // because a view can change while the tile keeps its size, and JUCE would not call it then.
    view = newView;
    named = withName;
    updateTexts ();
    resized ();
    changed ();
}

void PadTile::setMuted (bool shouldBeMuted)
{
    // refresh() calls this for each pad on each pass, so an unchanged state must cost no repaint.
    // onMute is left to the click handler; firing it here would write the player's own value back
    // to it.
    if (muted == shouldBeMuted)
        return;
    muted = shouldBeMuted;
    muteButton.setActive (muted);
    if (muted)
    {
        // A muted pad shows no flash, so one that is under way is cut short.
        flash = 0.0f;
        stopTimer ();
    }
    updateTexts ();
    changed ();
}

void PadTile::setDuck (bool shouldDuck, bool isSourceOff)
{
    if (duck == shouldDuck && sourceOff == isSourceOff)
        return;
    duck = shouldDuck;
    sourceOff = isSourceOff;
    duckButton.setActive (duck);
    // With the source off the button is dimmed but keeps its setting and stays clickable.
    duckButton.setAlpha (sourceOff ? 0.38f : 1.0f);
}

void PadTile::flashNow ()
{
    // An empty, missing or muted pad does not light up, even if its hit counter moves.
    if (sampleState != PadInfo::loaded || muted)
        return;
    // A new hit during a fade starts again from full brightness.
    flash = 1.0f;
    startTimer (kFlashMs);
    changed ();
}

void PadTile::timerCallback ()
{
    flash -= kFlashStep;
    if (flash <= 0.0f)
    {
        // Set to exactly 0 so paint() sees the flash as over. The repaint below has to follow this
        // last step too, or the final faint tint would stay on screen.
        flash = 0.0f;
        stopTimer ();
    }
    changed ();
}

void PadTile::updateTexts ()
{
    juce::String text;
    // The fader carries whatever the view does not write elsewhere. PAD paints the pad's name
    // above, so its fader shows the sample. LINE paints just the number, so its fader shows the
    // name. LEVELS has the fader alone, with the name or, where names don't fit, the number.
    if (view == viewPad)
        text = sampleState == PadInfo::empty ? juce::String ("empty") : label;
    else if (view == viewLine)
        text = sampleState == PadInfo::missing ? juce::String ("missing") : name;
    else
        text = named ? name : juce::String (number);
    fader.setText (text);
    // A missing sample is soft in PAD view, where paint() writes a red "missing" beside the name.
    // In LINE view the fader itself says "missing" and stays bright.
    const bool soft = sampleState == PadInfo::empty || (sampleState == PadInfo::missing && view == viewPad);
    fader.setTextColour (soft ? theme::text : theme::textBright);
    // The fill stands for a level that can be heard, so a muted, empty or missing pad shows none.
    fader.setShowFill (sampleState == PadInfo::loaded && !muted);

    const juce::String missingPrefix = sampleState == PadInfo::missing ? "missing: " : "";
    // In PAD view the label is already on the fader, so the tile itself gets no tooltip.
    setTooltip (view == viewPad ? juce::String () : missingPrefix + label);
    const auto file = fileName.isNotEmpty () ? fileName : label;
    auto tip = sampleState == PadInfo::empty || file.isEmpty () ? juce::String () : missingPrefix + file;
    // A LEVELS tile that shows its number puts the name in the tooltip: "CLOSED HAT: hat.wav",
    // "CLOSED HAT: missing: hat.wav", or "CLOSED HAT" alone for an empty pad.
    if (view == viewLevels && !named)
        tip = name + (tip.isEmpty () ? juce::String () : ": " + tip);
    fader.setTooltip (tip);
}

void PadTile::updatePlayButton ()
{
    // The glyph tells which way a waiting pad is going: filled while playing or about to stop,
    // outlined while stopped or about to start.
    const bool filledGlyph = playState == playing || playState == stopping;
    playButton.setGlyph (filledGlyph ? Pill::glyphPlay : Pill::glyphPlayOutline);
    bool lit = false;
    if (playState == playing)
        lit = running;
    else if (playState == stopping)
        lit = running && !blink;
    // While the clip runs, a stopping pad swaps between lit and filled as blink flips. A starting
    // pad is never lit and blinks through the fill alone.
    playButton.setActive (lit);
    playButton.setFilled ((playState == starting || playState == stopping) && blink);
}

void PadTile::updateSourceButton ()
{
    static const char* const texts[] = { "SC KICK", "SC KIT", "SC OFF" };
    // The clamp guards the index into three texts.
    sourceButton.setText (texts[std::clamp (source, 0, 2)]);
    sourceButton.setActive (source != 2);
}

bool PadTile::onPad (juce::Point<int> p) const
{
    // The hit area is empty in LEVELS view, so a pad there cannot be played by clicking.
    if (!hitArea.contains (p))
        return false;
    for (const juce::Component* c : { static_cast<const juce::Component*> (&muteButton),
             (const juce::Component*)&playButton, (const juce::Component*)&sourceButton,
             (const juce::Component*)&duckButton, (const juce::Component*)&driveKnob })
        if (c->isVisible () && c->getBounds ().contains (p))
            return false;
    return true;
}

bool PadTile::roomy () const noexcept
{
    return view == viewPad && getHeight () >= kRoomyHeight && getWidth () >= kRoomyWidth;
}

bool PadTile::numbered () const
{
    // A missing pad gives up its number to make room for the word "missing".
    return sampleState != PadInfo::missing && labelArea.getWidth () >= widestName (true);
}

void PadTile::resized ()
{
    const int W = getWidth (), H = getHeight ();
    stepper.setVisible (view != viewLevels);
    // These five start out hidden on each pass, so a layout has to show just the ones it places,
    // and a control from the former view cannot linger.
    for (juce::Component* c : { static_cast<juce::Component*> (&muteButton), (juce::Component*)&playButton,
             (juce::Component*)&sourceButton, (juce::Component*)&duckButton, (juce::Component*)&driveKnob })
        hide (*c);
    labelArea = {};

    if (view == viewLevels)
    {
        hitArea = {};
        const int h = std::min (H, kRow);
        fader.setBounds (0, (H - h) / 2, W, h);
        return;
    }
    if (view == viewLine)
        layoutLine ();
    else if (roomy ())
        layoutRoomyPad ();
    else
        layoutPad ();
}

PadTile::TipPill* PadTile::sidechainPill () noexcept
{
    // Pad 1 picks the sidechain source, pads 2 and 3 choose whether they duck, and the rest have
    // no such button. refresh() and registerMapTargets() use the same pads.
    return number == 1 ? &sourceButton : (number == 2 || number == 3) ? &duckButton : nullptr;
}

void PadTile::layoutLine ()
{
    // The number square plays the pad; M and play keep their place before
    // the stepper does, and the fader holds the pad's name whole.
    const int W = getWidth (), H = getHeight ();
    const int h = std::min (H, kRow), y = (H - h) / 2;
    hitArea = { 0, y, std::min (W, kNumberSquare), h };
    int x = hitArea.getRight ();
    x += std::min (2, std::max (W - x, 0));
    const bool buttons = W >= lineLeast ();
    // Wide enough for everything. If the widest name measures 70 px, M and play need 14 + 2 + 70 +
    // 8 + 2 + 31 = 127 px and the stepper needs 162. At 200 px the stepper then starts at 16 and
    // the fader runs from 51 to 167.
    if (W >= lineLeast () + kStepperWidth + 2)
    {
        stepper.setBounds (x, y, kStepperWidth, h);
        x += kStepperWidth + 2;
    }
    else
        hide (stepper);
    int faderRight = W;
    if (buttons)
    {
        muteButton.setBounds (W - kButtons, y, kButtonWidth, h);
        // One pixel to the left of M's right edge, so the two boxes share a border. The pair is
        // therefore 31 px wide, not 32, and ends exactly at the tile's edge.
        playButton.setBounds (muteButton.getRight () - 1, y, kButtonWidth, h);
        muteButton.setVisible (true);
        playButton.setVisible (true);
        faderRight = muteButton.getX () - 2;
    }
    fader.setBounds (x, y, std::max (faderRight - x, 0), h);
}

void PadTile::layoutPad ()
{
    // Rows of the floor's type: the name on top, with M and play beside it
    // where the widest name still fits; else M and play go down a row with
    // the stepper, and the fader takes the bottom row whole. Three rows and
    // room beside the name also hold SC KICK or DUCK and the DRV knob.
    const int W = getWidth (), H = getHeight ();
    const int inset = H > 47 ? 4 : 3;
    const int iw = std::max (W - 2 * inset, 0), ih = std::max (H - 2 * inset, 0);
    const int right = inset + iw;
    const int fh = std::min (ih, kRow), fy = inset + ih - fh;
    const bool threeRows = ih >= 3 * kRow + 2;
    // Spare height is split around the middle row. A 70 px tile has inset 4 and 62 px inside, so
    // the rows start at 4, 25 and 46.
    const int middle = inset + kRow + (ih - 3 * kRow) / 2;
    const bool besideName = iw - kButtons - 4 - 1 >= widestName (false);
    const bool buttonsDown = !besideName && threeRows;
    // All above the bottom row plays the pad; onPad() then takes out the controls that lie on it.
    hitArea = { 0, 0, W, fy };

    int labelRight = right;
    // If the name leaves no room beside it and there is no third row, M and play stay hidden.
    if (besideName || buttonsDown)
    {
        const int by = besideName ? inset : middle;
        const int bh = std::max (std::min (kRow, (besideName ? fy : fy - 1) - by), 0);
        playButton.setBounds (right - kButtonWidth, by, kButtonWidth, bh);
        muteButton.setBounds (playButton.getX () + 1 - kButtonWidth, by, kButtonWidth, bh);
        muteButton.setVisible (true);
        playButton.setVisible (true);
        if (besideName)
            labelRight = muteButton.getX () - 3;
    }
    labelArea = { inset + 1, inset, std::max (labelRight - inset - 1, 0), kRow };

    int fx = inset, faderRight = right;
    // With the stepper in the middle row, the fader gets the whole bottom row. Otherwise the
    // stepper sits at the left of the bottom row and the fader starts after it.
    if (buttonsDown)
        stepper.setBounds (inset, middle, kStepperWidth, kRow);
    else
    {
        stepper.setBounds (inset, fy, std::min (kStepperWidth, iw), fh);
        fx = stepper.getRight () + std::min (3, std::max (right - stepper.getRight (), 0));
    }

    // The knob takes 32 px and a gap from the fader, so it appears only if the fader can still
    // hold "empty" beside it. It also needs M and play up beside the name, which leaves the middle
    // row free.
    const bool knob = threeRows && besideName
                   && iw >= kStepperWidth + 3 + wordWidth ("empty") + kFaderMargin + 3 + kDriveWidth;
    if (knob)
    {
        TipPill* extra = sidechainPill ();
        if (extra != nullptr)
        {
            extra->setBounds (inset, middle, wordWidth ("SC KICK") + 6, kRow);
            extra->setVisible (true);
        }
        // Spans the middle and bottom rows: in a 70 px tile it runs from 25 to 66, 41 px high.
        driveKnob.setBounds (right - kDriveWidth, middle, kDriveWidth, fy + fh - middle);
        driveKnob.setVisible (true);
        faderRight -= kDriveWidth + 3;
    }
    fader.setBounds (fx, fy, std::max (faderRight - fx, 0), fh);
}

void PadTile::layoutRoomyPad ()
{
    const int W = getWidth (), H = getHeight ();
    const int inset = 4;
    const int iw = std::max (W - 2 * inset, 0), ih = std::max (H - 2 * inset, 0);
    const int right = inset + iw;
    const int fh = std::min (ih, kRow), fy = inset + ih - fh;
    const int sw = std::min (kStepperWidth, iw);
    stepper.setBounds (inset, fy, sw, fh);
    int fx = inset + sw;
    fx += std::min (3, std::max (right - fx, 0));
    int faderRight = right;
    hitArea = { 0, 0, W, fy };

    const int bh = std::max (std::min (kRow, fy - inset), 0);
    const int pw = std::min (kRow, iw);
    playButton.setBounds (right - pw, inset, pw, bh);
    // Each button to the left overlaps its neighbour by one pixel, so borders are shared. The
    // std::max calls keep widths from going negative.
    const int mw = std::min (kRow, std::max (playButton.getX () + 1 - inset, 0));
    muteButton.setBounds (playButton.getX () + 1 - mw, inset, mw, bh);
    int leftmost = muteButton.getX ();
    TipPill* extra = sidechainPill ();
    if (extra != nullptr)
    {
        // As wide as its longest word ("SC KICK") in its type.
        const int ew = std::min (wordWidth ("SC KICK") + 8, std::max (leftmost + 1 - inset, 0));
        extra->setBounds (leftmost + 1 - ew, inset, ew, std::min (kRow, bh));
        extra->setVisible (true);
        leftmost = extra->getX ();
    }
    const int b = fy + fh - inset;
    // b is the height inside the insets. An 80 px tile gives b = 72, a knob 72 - 31 = 41 px wide
    // and min (51, 51) = 51 px high.
    const int kw = std::clamp (b - 31, 30, 48);
    // The b - 21 limit keeps the knob's top at least 21 px below the inset, clear of the 20 px
    // button row that reaches across above it.
    const int kh = std::min (b - 21, kw + 10);
    const int give = std::min (kw + 3, std::max (faderRight - fx, 0));
    driveKnob.setBounds (faderRight - kw, fy + fh - kh, kw, std::max (kh, 0));
    driveKnob.setVisible (true);
    faderRight -= give;
    // Starts one pixel inside the inset and ends 3 px before the leftmost button.
    labelArea = { inset + 1, inset, std::max (leftmost - inset - 4, 0), kRow };
    muteButton.setVisible (true);
    playButton.setVisible (true);
    fader.setBounds (fx, fy, std::max (faderRight - fx, 0), fh);
}

void PadTile::paint (juce::Graphics& g)
{
    if (view == viewLevels)
        return;
    const auto tint = theme::adapt (colour);
    const bool isLoaded = sampleState == PadInfo::loaded;
    const bool lit = isLoaded && (pressed || flash > 0.0f);
    // In LINE view just the number square acts as the pad, so the hover, flash and missing marks
    // are confined to it.
    const auto body = view == viewPad ? getLocalBounds () : hitArea;

    // A pressed pad is solid colour, and hover and flash are skipped because they would not show
    // on it.
    if (isLoaded && pressed)
        theme::box (g, body, tint, 0.0f);
    else
    {
        theme::panelBox (g, body, 0.0f);
        if (isLoaded && hover)
        {
            g.setColour (theme::panelHover);
            g.fillRect (body);
            theme::strokeRect (g, body, theme::lineStrong);
        }
        // Drawn after the hover so a hit stays visible under the mouse. Both alphas follow the
        // flash down: 0.3 and 0.75 at full strength, 0.15 and 0.375 halfway.
        if (isLoaded && flash > 0.0f)
        {
            g.setColour (withAlphaOf (tint, flash * 0.3f));
            g.fillRect (body);
            theme::strokeRect (g, body, withAlphaOf (tint, flash * 0.75f));
        }
    }
    if (sampleState == PadInfo::missing)
        theme::strokeRect (g, body, theme::red);

    for (const juce::Component* c :
        { static_cast<const juce::Component*> (&muteButton), (const juce::Component*)&playButton,
            (const juce::Component*)&sourceButton, (const juce::Component*)&duckButton })
        if (c->isVisible ())
            theme::strokeRect (g, c->getBounds (), theme::lineStrong);

    const auto nameColour = isLoaded && (lit || hover) ? theme::textBright : theme::text;
    const auto second = sampleState == PadInfo::empty ? theme::text : theme::textBright;

    if (view == viewLine)
    {
        g.setColour (nameColour);
        g.setFont (labelFont ());
        g.drawText (juce::String (number), hitArea, juce::Justification::centred, false);
        return;
    }

    const auto& f = labelFont ();
    g.setFont (f);
    auto area = labelArea;
    if (sampleState == PadInfo::missing)
    {
        // The word is taken off the right end before the name is drawn, so in a narrow tile the
        // name is shortened and the warning stays whole.
        const int mw
            = std::min (juce::roundToInt (std::ceil (theme::textWidth (f, "missing"))), area.getWidth ());
        g.setColour (theme::red);
        g.drawText ("missing", area.removeFromRight (mw), juce::Justification::centredRight, false);
        area.removeFromRight (
            std::min (juce::roundToInt (std::ceil (theme::textWidth (f, " "))), area.getWidth ()));
    }
    // A tile too narrow for "8 CLOSED HAT", or saying "missing", writes its name alone.
    if (numbered ())
    {
        const juce::String numberText = juce::String (number) + " ";
        const int nw = std::min (wordWidth (numberText), area.getWidth ());
        g.setColour (nameColour);
        g.drawText (numberText, area.removeFromLeft (nw), juce::Justification::centredLeft, false);
    }
    g.setColour (lit ? theme::textBright : second);
    g.drawText (name, area, juce::Justification::centredLeft, true);
}

void PadTile::paintOverChildren (juce::Graphics& g)
{
    const auto tint = theme::adapt (colour);
    // Drawn here because the fader child fills the tile and would cover an outline made in
    // paint(). Missing takes precedence over muted.
    if (view == viewLevels && (sampleState == PadInfo::missing || muted))
        theme::strokeRect (g, fader.getBounds (), sampleState == PadInfo::missing ? theme::red : theme::amber);
    if (!dropTarget)
        return;
    const int W = getWidth (), H = getHeight ();
    g.setColour (tint.withAlpha ((juce::uint8)0x33));
    g.fillRect (getLocalBounds ());
    g.setColour (tint);
    g.drawRect (getLocalBounds (), 2);
    if (dropHint.isNotEmpty () && H > 39)
    {
        // The hint box is a third of the height, held between 20 and 22 px: a 40 px tile gets 20
        // and a 90 px tile gets 22.
        const int bw = std::max (W - 12, 40), bh = std::clamp (H / 3, kRow, 22);
        const juce::Rectangle<int> hint ((W - bw) / 2, (H - bh) / 2, bw, bh);
        g.setColour (tint);
        g.fillRect (hint);
        g.setColour (theme::onAccent);
        g.setFont (theme::font (theme::kFloorFontHeight, juce::Font::bold));
        g.drawText (dropHint, hint.reduced (4, 0), juce::Justification::centred, true);
    }
}

void PadTile::setHover (bool shouldHover)
{
    if (hover == shouldHover)
        return;
    hover = shouldHover;
    changed ();
    // getMouseCursor() depends on hover, so JUCE has to be told to ask again although the mouse
    // has not left the tile.
    updateMouseCursor ();
}

void PadTile::mouseMove (const juce::MouseEvent& e)
{
    setHover (sampleState == PadInfo::loaded && onPad (e.getPosition ()));
}
void PadTile::mouseEnter (const juce::MouseEvent& e) { mouseMove (e); }
void PadTile::mouseExit (const juce::MouseEvent&) { setHover (false); }

void PadTile::mouseDown (const juce::MouseEvent& e)
{
    if (sampleState != PadInfo::loaded || !onPad (e.getPosition ()))
        return;
    pressed = true;
    changed ();
    if (onHit)
        onHit ();
}

void PadTile::mouseUp (const juce::MouseEvent&)
{
    // onRelease follows only a press that was accepted. The position is not checked, so letting go
    // outside the pad still releases it.
    if (!pressed)
        return;
    pressed = false;
    changed ();
    if (onRelease)
        onRelease ();
}

juce::MouseCursor PadTile::getMouseCursor ()
{
    return hover ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor;
}

// ---- KitFace ---------------------------------------------------------------------

KitFace::KitFace (juce::Colour c)
    : colour (c)
{
    for (int j = 0; j < 8; ++j)
    {
        pads[(size_t)j] = std::make_unique<PadTile> (j + 1, upperName (j), c);
        wire (j);
        auto& t = *pads[(size_t)j];
        t.fader.valueText = [] (float v) { return levelText (v); };
        // The value is set directly, without the change callback, since nobody has moved the
        // fader.
        if (t.fader.value != kUnity)
        {
            t.fader.value = kUnity;
            t.fader.repaint ();
        }
        t.stepper.left.setTooltip ("Previous " + lowerName (j));
        t.stepper.right.setTooltip ("Next " + lowerName (j));
        addAndMakeVisible (t);
    }
}

KitFace::~KitFace () = default;

void KitFace::wire (int j)
{
    auto& t = *pads[(size_t)j];
    // Pad j's place in the play masks: index 2 is 0b100.
    const auto bit = (uint16_t)(1u << j);
    t.onHit = [this, j]
    {
        // Without a player the face stays visible, but its pads and controls change nothing.
        if (player != nullptr && onPadHit)
            onPadHit (j);
    };
    t.stepper.onStep = [this, j] (int direction)
    {
        if (player != nullptr && onPadStep)
            onPadStep (j, direction);
    };
    t.fader.onChange = [this, j] (float v)
    {
        if (player == nullptr)
            return;
        // The fader's 0 to 1 covers gains 0 to 1.5, so 2/3 is unity. refresh() does the reverse
        // division, and the two must stay in step.
        player->kit.padVolume[j].value = std::clamp (v, 0.0f, 1.0f) * kGainRange;
        if (onPadEdited)
            onPadEdited (j);
    };
    t.fader.onDoubleClick = [this, j]
    {
        if (player == nullptr)
            return;
        auto& f = pads[(size_t)j]->fader;
        if (f.value == kUnity)
            f.onChange (kUnity); // already there: written as a change all the same
        else
            f.setValue (kUnity, true);
    };
    t.onMute = [this, j] (bool m)
    {
        if (player != nullptr)
            player->kit.padMuted[j] = m;
    };
    t.onPlay = [this, j, bit]
    {
        if (player == nullptr)
            return;
        // The old mask comes back from the atomic flip, and flipping the bit once more gives the
        // new one: 0b101 with bit 0b100 yields 0b001. Loading the mask again could pick up a
        // change made in between.
        const auto wanted = (uint16_t)(player->kit.padPlaying.fetchXor (bit) ^ bit);
        auto& tile = *pads[(size_t)j];
        // The tile shows the waiting state at once. For a pad that is switched off but still in
        // effect, that is stopping.
        tile.playState = playStateOf (wanted, player->kit.padsInEffect.load (), j);
        tile.updatePlayButton ();
    };
    t.onDrive = [this, j] (float v)
    {
        if (player == nullptr)
            return;
        player->kit.padDrive[j].value = std::clamp (v, 0.0f, 1.0f);
        if (onPadEdited)
            onPadEdited (j);
    };
    t.onSource = [this, j] (int s)
    {
        if (player == nullptr)
            return;
        const int source = std::clamp (s, 0, 2);
        player->kit.keySource = (uint8_t)source;
        // Pads 2 and 3 own the DUCK buttons, so they are dimmed or restored right away when the
        // source changes.
        for (int k : { 1, 2 })
            pads[(size_t)k]->setDuck (player->kit.padDuck[k].load (), source == 2);
        if (onPadEdited)
            onPadEdited (j);
    };
    t.onDuck = [this, j] (bool d)
    {
        if (player == nullptr)
            return;
        player->kit.padDuck[j] = d;
        if (onPadEdited)
            onPadEdited (j);
    };
}

bool KitFace::setPlayer (PlayerState* newPlayer)
{
    player = newPlayer;
    if (player != nullptr)
        for (size_t j = 0; j < 8; ++j)
            lastHits[j] = player->kit.padHits[j].load (std::memory_order_relaxed);
    // A negative tick makes refresh() use its own blink counter. With no player it returns false
    // and the tiles keep what they last showed.
    return refresh (-1);
}

int KitFace::playStateOf (uint32_t wanted, uint32_t sounding, int pad) noexcept
{
    // Compares what was asked for with what is in effect. With wanted 0b0011 and sounding 0b0110,
    // pad 0 is starting, pad 1 playing, pad 2 stopping and pad 3 stopped.
    const bool w = ((wanted >> pad) & 1u) != 0, s = ((sounding >> pad) & 1u) != 0;
    if (w && s)
        return PadTile::playing;
    if (!w && !s)
        return PadTile::stopped;
    return w ? PadTile::starting : PadTile::stopping;
}

// Copies the player's state into the tiles and returns true while a pad is waiting to start or
// stop. Callers may pass a tick to drive the blink, or a negative one to use the face's own
// counter.
bool KitFace::refresh (int tick)
{
    if (player == nullptr)
        return false;
    auto& kit = player->kit;
    const uint32_t wanted = kit.padPlaying.load (), sounding = kit.padsInEffect.load ();
    bool any = false;
    for (int j = 0; j < 8; ++j)
    {
        const int s = playStateOf (wanted, sounding, j);
        any = any || s == PadTile::starting || s == PadTile::stopping;
    }
    if (tick < 0)
    {
        // Starts from 0 again once nothing waits, so the next wait begins with the same phase.
        blinkCount = any ? blinkCount + 1 : 0;
        tick = blinkCount;
    }
    // Flips every four ticks: off for 0 to 3, on for 4 to 7, off again from 8.
    const bool blink = ((tick / 4) % 2) != 0;
    const bool running = player->clipState.load () == 2;
    const int source = std::clamp ((int)kit.keySource.load (), 0, 2);
    const bool showing = isShowing ();

    for (int j = 0; j < 8; ++j)
    {
        auto& t = *pads[(size_t)j];
        const auto hits = kit.padHits[j].load (std::memory_order_relaxed);
        if (hits != lastHits[(size_t)j])
        {
            // Stored even while the face is hidden, so hits made in the meantime don't all flash
            // when it comes back.
            lastHits[(size_t)j] = hits;
            if (showing)
                t.flashNow ();
        }
        // A fader being dragged keeps its own value; otherwise the poll could pull it from under
        // the mouse.
        if (!t.fader.isMouseButtonDown ())
        {
            const float level = std::clamp (kit.padVolume[j].value.load () / kGainRange, 0.0f, 1.0f);
            if (!juce::approximatelyEqual (level, t.fader.value))
            {
                // Assigned without onChange, which would send the value back to the player as an
                // edit. The comparison before it saves a repaint on each pass.
                t.fader.value = level;
                t.fader.repaint ();
            }
        }
        t.setMuted (kit.padMuted[j].load ());
        const int state = playStateOf (wanted, sounding, j);
        // The three inputs of updatePlayButton() are compared together, so the button is touched
        // when one of them moved.
        if (t.running != running || t.blink != blink || t.playState != state)
        {
            t.running = running;
            t.blink = blink;
            t.playState = state;
            t.updatePlayButton ();
        }
        if (!t.driveKnob.isMouseButtonDown ())
            t.driveKnob.setValue (kit.padDrive[j].value.load (), false);
        if (t.source != source)
        {
            t.source = source;
            t.updateSourceButton ();
        }
        if (j == 1 || j == 2)
            t.setDuck (kit.padDuck[j].load (), source == 2);
    }
    return any;
}

void KitFace::setPads (const PadInfo newPads[8])
{
    for (int j = 0; j < 8; ++j)
    {
        auto& t = *pads[(size_t)j];
        const auto& p = newPads[j];
        bool texts = false;
        if (t.sampleState != p.sampleState)
        {
            t.sampleState = p.sampleState;
            if (t.sampleState != PadInfo::loaded)
            {
                // A pad that lost its sample can't stay pressed, hovered or lit. With pressed
                // cleared, the coming mouse-up does nothing either.
                t.pressed = t.hover = false;
                t.flash = 0.0f;
                t.stopTimer ();
            }
            texts = true;
            t.changed ();
        }
        if (t.label != p.label || t.fileName != p.fileName)
        {
            t.label = p.label;
            t.fileName = p.fileName;
            texts = true;
        }
        // Text and tooltips depend on both the state and the names, so they are rebuilt once after
        // both are stored.
        if (texts)
            t.updateTexts ();
        t.stepper.right.setTooltip ("Next " + lowerName (j));
        t.stepper.left.setTooltip ("Previous " + lowerName (j)
            + (p.fileName.isNotEmpty () ? juce::String (" \xe2\x80\x94 now ") + p.fileName
                                        : juce::String ()));
    }
}

void KitFace::setColour (juce::Colour newColour)
{
    colour = newColour;
    for (auto& t : pads)
    {
        if (t->colour == newColour)
            continue;
        t->colour = newColour;
        // The stepper, the fader and the play button hold their own copy of the colour. M, the
        // sidechain buttons and the knob keep their theme colours.
        t->stepper.colour = newColour;
        t->stepper.repaint ();
        t->fader.colour = newColour;
        t->fader.repaint ();
        t->playButton.setTint (newColour);
        t->changed ();
    }
}

void KitFace::setAlwaysPads ()
{
    if (alwaysPads)
        return;
    alwaysPads = true;
    // The face's size has not changed, so the layout is run by hand.
    resized ();
}

KitFace::Layout KitFace::layoutFor (int W, int H, bool alwaysPads)
{
    Layout l;
    // Four columns have five 4 px gaps and two rows have three. A 400 by 180 face gives pads of 95
    // by 84.
    l.padWidth = (W - 20) / 4;
    l.padHeight = (H - 12) / 2;
    if (W <= 0 || H <= 0)
    {
        // Without a size there are no rectangles to compute, but a view is still picked, from the
        // height alone. The pads stay empty, and nearestPad() passes over them.
        l.view = alwaysPads || H >= 82 ? PadTile::viewPad : H >= 48 ? PadTile::viewLine : PadTile::viewLevels;
        return l;
    }
    if (alwaysPads || padHolds (l.padWidth, l.padHeight))
    {
        l.view = PadTile::viewPad;
        for (int i = 0; i < 8; ++i)
        {
            const int column = i % 4;
            // Pads 1 to 4 form the lower row and 5 to 8 the upper one.
            const int y = i < 4 ? l.padHeight + 8 : 4;
            l.pads[(size_t)i] = { 4 + column * (l.padWidth + 4), y, l.padWidth, l.padHeight };
        }
        return l;
    }

    // Pads too small for their words at the floor: lines of a number, the
    // name on the fader, M and play, in as many columns as hold the widest
    // name; else faders alone, each column as wide as the names it holds
    // where equal columns cannot hold CLOSED HAT. Pad 1 at the bottom left,
    // rows upwards.
    const auto grid = [&] (int view, int columns, bool fitted)
    {
        // Tries one arrangement and writes it into l even when it fails; the next attempt
        // overwrites it. The result covers the row height and, for fitted columns, the total
        // width. With equal columns the caller checks the width itself.
        const int rows = 8 / columns;
        const int room = W - 2 * kGridGap - (columns - 1) * kGridGap;
        l.view = view;
        l.padWidth = room / columns;
        l.padHeight = (H - 2 * kGridGap - (rows - 1) * kGridGap) / rows;
        std::array<int, 8> widths {};
        widths.fill (l.padWidth);
        if (fitted)
        {
            int need = 0;
            for (int column = 0; column < columns; ++column)
            {
                // A fitted column is as wide as the longest name stacked in it; with four columns,
                // the first holds pads 1 and 5.
                widths[(size_t)column] = 0;
                for (int i = column; i < 8; i += columns)
                    widths[(size_t)column] = std::max (widths[(size_t)column], wordWidth (upperName (i)) + kFaderMargin);
                need += widths[(size_t)column];
            }
            if (need > room)
                return false;
            // Hands out the spare width evenly, and the first columns get the remainder: 37 px
            // over four columns is 9 each and one more for the first.
            for (int column = 0; column < columns; ++column)
                widths[(size_t)column] += (room - need) / columns + (column < (room - need) % columns ? 1 : 0);
            // Columns differ in width here, so the narrowest is the one reported.
            l.padWidth = *std::min_element (widths.begin (), widths.begin () + columns);
        }
        for (int i = 0; i < 8; ++i)
        {
            const int column = i % columns, row = rows - 1 - i / columns;
            int x = kGridGap;
            for (int before = 0; before < column; ++before)
                x += widths[(size_t)before] + kGridGap;
            l.pads[(size_t)i] = { x, kGridGap + row * (l.padHeight + kGridGap), widths[(size_t)column], l.padHeight };
        }
        return l.padHeight >= kRow;
    };
    // The widest arrangement comes first. Rows of 20 px need a face 46 px high for four columns,
    // 90 for two and 178 for one.
    for (const int columns : { 4, 2, 1 })
        if (grid (PadTile::viewLine, columns, false) && l.padWidth >= lineLeast ())
            return l;
    // All equal-width arrangements are tried before fitted ones, so columns become uneven only
    // when no even grid holds the names.
    for (const bool fitted : { false, true })
        for (const int columns : { 8, 4, 2 })
            if (grid (PadTile::viewLevels, columns, fitted) && (fitted || l.padWidth >= levelsLeast ()))
                return l;
    // Nothing holds every name: the faders in two rows where they fit, each
    // with its number; its name leaves to the tooltip and the edit window.
    grid (PadTile::viewLevels, H >= 2 * kRow + 3 * kGridGap ? 4 : 8, false);
    // The grid's result is ignored above because this is the last resort. The flag makes
    // updateTexts() write numbers on the faders.
    l.named = false;
    return l;
}

void KitFace::resized ()
{
    layout = layoutFor (getWidth (), getHeight (), alwaysPads);
    for (auto& t : pads)
        if (t->view != layout.view || t->named != layout.named)
            t->setLayout (layout.view, layout.named);
    for (int i = 0; i < 8; ++i)
        pads[(size_t)i]->setBounds (layout.pads[(size_t)i]);
}

int KitFace::nearestPad (const std::array<juce::Rectangle<int>, 8>& rects, int px, int py)
{
    int best = -1;
    long long bestDistance = 0;
    // Distance along one axis, 0 inside. For start 10 and size 5, 7 gives 3, 14 gives 0 and 15
    // gives 1, so the end itself lies outside.
    const auto axis = [] (int p, int start, int size) -> long long
    {
        if (p < start)
            return start - p;
        if (p < start + size)
            return 0;
        return (long long)p - start - size + 1;
    };
    for (int i = 0; i < 8; ++i)
    {
        const auto& r = rects[(size_t)i];
        if (r.getWidth () <= 0 || r.getHeight () <= 0)
            continue;
        const auto dx = axis (px, r.getX (), r.getWidth ()), dy = axis (py, r.getY (), r.getHeight ());
        // Squared distances are enough for comparing, and long long keeps the squares from
        // overflowing.
        const auto d = dx * dx + dy * dy;
        // The strict comparison gives a tie to the lower pad. If all rectangles are empty, best
        // stays -1.
        if (best < 0 || d < bestDistance)
        {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

int KitFace::padAt (int x, int y) const { return nearestPad (layout.pads, x, y); }

void KitFace::setDropTarget (int pad, const juce::String& hint)
{
    // Skips repeated calls with no target. A valid pad goes on even when it is the same one,
    // because its hint may have changed.
    if (pad < 0 && dropPad == pad)
        return;
    for (int i = 0; i < 8; ++i)
    {
        auto& t = *pads[(size_t)i];
        const bool target = i == pad;
        const auto text = target ? hint : juce::String ();
        // Just the tiles whose mark or hint differs are repainted, usually the one left and the
        // one entered.
        if (t.dropTarget == target && t.dropHint == text)
            continue;
        t.dropTarget = target;
        t.dropHint = text;
        t.changed ();
    }
    dropPad = pad;
}

void KitFace::flashPad (int pad)
{
    if (pad >= 0 && pad < 8)
        pads[(size_t)pad]->flashNow ();
}

void KitFace::registerMapTargets (
    MapRegistry& registry, const std::string& idPrefix, const std::string& group)
{
    for (int j = 0; j < 8; ++j)
    {
        auto& t = *pads[(size_t)j];
        // Ids count pads from 1: with prefix "a-", the first pad's fader is "a-pad1level". The
        // callbacks below capture this, so they must not run after the face is destroyed.
        const std::string id = idPrefix + "pad" + std::to_string (j + 1);
        const std::string label = upperName (j).toStdString ();
        const auto step = [this, j] (int direction)
        {
            return [this, j, direction] (float)
            {
                // onStep is looked up when the control fires, so a mapped press takes the same
                // path as a click on the arrow.
                if (pads[(size_t)j]->stepper.onStep)
                    pads[(size_t)j]->stepper.onStep (direction);
            };
        };
        registry.add (
            id + "prev", label + " PREV", group, MapRegistry::Kind::Press, step (-1), {}, &t.stepper.left);
        registry.add (
            id + "next", label + " NEXT", group, MapRegistry::Kind::Press, step (1), {}, &t.stepper.right);
        registry.addFader (id + "level", label + " LEVEL", group, t.fader);
        registry.addToggle (id + "mute", label + " MUTE", group, t.muteButton);
        const auto bit = (uint16_t)(1u << j);
        registry.add (
            id + "play", label + " PLAY", group, MapRegistry::Kind::Toggle,
            [this, bit] (float v)
            {
                if (player == nullptr)
                    return;
                // Sets or clears the bit instead of flipping it, so receiving the same value twice
                // changes nothing. The tile itself catches up at the next refresh().
                if (v >= 0.5f)
                    player->kit.padPlaying.fetchOr (bit);
                else
                    player->kit.padPlaying.fetchAnd ((uint16_t)~bit);
            },
            [this, bit]
            { return player != nullptr && (player->kit.padPlaying.load () & bit) != 0 ? 1.0f : 0.0f; },
            &t.playButton);
        registry.addKnob (id + "drive", label + " DRIVE", group, t.driveKnob);
        // Only the tiles that can show these buttons register them, matching sidechainPill().
        if (j == 0)
            registry.addPress (id + "src", label + " SC SOURCE", group, t.sourceButton);
        if (j == 1 || j == 2)
            registry.addPress (id + "duck", label + " DUCK", group, t.duckButton);
    }
}

const char* KitFace::viewName (int view) noexcept
{
    return view == PadTile::viewLine ? "LINE" : view == PadTile::viewLevels ? "LEVELS" : "PAD";
}

juce::String KitFace::geometryText () const
{
    juce::String s;
    // A 400 by 180 face in PAD view begins "face 400x180 PAD pad 95x84 | 1:4,92 95x84". Tile
    // rectangles are relative to the face, and those of the controls to their tile.
    s << "face " << getWidth () << "x" << getHeight () << " " << viewName (layout.view) << " pad "
      << layout.padWidth << "x" << layout.padHeight;
    for (int i = 0; i < 8; ++i)
    {
        const auto& t = *pads[(size_t)i];
        s << " | " << (i + 1) << ":" << rectText (t.getBounds ());
        if (t.sampleState == PadInfo::missing)
            s << " missing";
        else if (t.sampleState == PadInfo::empty)
            s << " empty";
        const std::pair<const char*, const juce::Component*> controls[]
            = { { "M", &t.muteButton }, { "PLAY", &t.playButton }, { "DRV", &t.driveKnob },
                  { "SC", &t.sourceButton }, { "DUCK", &t.duckButton } };
        for (const auto& [word, c] : controls)
            if (c->isVisible ())
                s << " " << word << " " << rectText (c->getBounds ());
    }
    return s;
}

juce::String KitFace::levelText (float value)
{
    const float gain = value * kGainRange;
    // Catches 0 before the logarithm, which would give minus infinity.
    if (gain <= 0.0001f)
        return "-inf";
    // Rounded to a tenth before the sign is chosen, so a gain just off unity reads "0.0dB" without
    // a plus. A value of 0.5 is gain 0.75 and reads "-2.5dB"; 1.0 is gain 1.5 and reads "+3.5dB".
    double db = std::round (20.0 * std::log10 ((double)gain) * 10.0) / 10.0;
    if (db == 0.0)
        db = 0.0; // no "-0.0"
    return (db > 0.05 ? "+" : "") + juce::String (db, 1) + "dB";
}

juce::String KitFace::driveText (float value)
{
    // Rounds to whole percent: 0.256 reads "26%".
    return juce::String (juce::roundToInt (value * 100.0f)) + "%";
}

void KitFace::paint (juce::Graphics& g) { g.fillAll (theme::surface); }
} // namespace kobu::ui
