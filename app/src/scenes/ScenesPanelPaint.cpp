/*
 * Draws the whole panel from its current state, back to front, so the order of the calls decides
 * what covers what. Within a clip that keeps the grid off the hint line come headers, cells,
 * player squares, flashes, the keyboard cursor, drop feedback, the add boxes and the pad outline;
 * HOLD, FILL, the hint and the footer follow outside it. One pointer position is read at the start
 * and handed down, so a single repaint judges hover consistently. The paint helpers use the grid
 * without a null check of their own and rely on paint having returned early when there is none.
 */
#include "ScenesPanel.h"
#include "ScenesPanelParts.h"

#include "look/Glyphs.h"
#include "look/Icons.h"
#include "look/Theme.h"

#include <algorithm>

namespace kobu::ui
{
using namespace scenespanel;

// ---- painting -------------------------------------------------------------------------------

void ScenesPanel::paint (juce::Graphics& g)
{
    // The fill below is inset by one pixel, so the backdrop stays visible as a thin border around
    // the panel.
    g.fillAll (theme::backdrop);
    g.setColour (theme::surface);
    g.fillRect (getLocalBounds ().reduced (1));
    if (! hasGrid ())
        return;
    const auto mouse = mouseInPanel ();
    const int rows = (int)grid->rows.size (), cols = (int)grid->cols.size ();
    const auto area = gridArea ();
    {
        juce::Graphics::ScopedSaveState state (g);
        // The hint line takes the bottom 18 pixels of this area, so trimming 19 leaves one pixel
        // between it and the grid. The saved state lifts the clip again at the closing brace.
        g.reduceClipRegion (area.withTrimmedBottom (19));
        g.setColour (theme::backdrop);
        // Laid under the headers and cells so that the gaps between them show the backdrop. The
        // size follows the row and column counts, with extra room for the headers and add boxes.
        g.fillRect (kLeft, kTop, cols * kColPitch + 107, rows * kRowPitch + 41);
        paintHeaders (g, mouse);
        paintCells (g, mouse);
        paintSquares (g, mouse);

        // The cells that just took a drop.
        for (const auto& [r, c] : flashCells)
            if (grid->cell (r, c) != nullptr)
            {
                // Drawn after the cells and squares, because paintCells fills its rectangles
                // solidly and would cover the tint.
                g.setColour (flashColour.withAlpha (0.35f));
                g.fillRect (mainPart (cellRect (r, c)));
            }

        // The cursor is hidden during both kinds of drag, where outlines mark the target instead,
        // and while the drag picture is being taken.
        if (hasKeyboardFocus (true) && ! externalDrag && draggingScene.row < 0 && ! takingDragImage)
        {
            const auto at = clampedCursor ();
            // Four L-shaped corner marks, each made of a 5 by 2 and a 2 by 5 strip. Growing the
            // rectangle by one pixel puts them just around the cell's edge.
            const auto r = cellRect (at.row, at.col).expanded (1);
            g.setColour (theme::textBright);
            g.fillRect (r.getX (), r.getY (), 5, 2);
            g.fillRect (r.getX (), r.getY (), 2, 5);
            g.fillRect (r.getRight () - 5, r.getY (), 5, 2);
            g.fillRect (r.getRight () - 2, r.getY (), 2, 5);
            g.fillRect (r.getX (), r.getBottom () - 2, 5, 2);
            g.fillRect (r.getX (), r.getBottom () - 5, 2, 5);
            g.fillRect (r.getRight () - 5, r.getBottom () - 2, 5, 2);
            g.fillRect (r.getRight () - 2, r.getBottom () - 5, 2, 5);
        }

        paintDropFeedback (g);

        // The "+" boxes.
        const auto plus = [&] (juce::Rectangle<int> r)
        {
            const bool over = r.contains (mouse);
            g.setColour (over ? theme::panel : theme::surface);
            g.fillRect (r);
            g.setColour (over ? theme::textBright : theme::textDim);
            g.setFont (theme::font (theme::kFloorFontHeight));
            g.drawText ("+", r, juce::Justification::centred, false);
        };
        // The boxes sit where the next column header and the next row header would begin: with
        // three columns the first starts at kCellsX + 3 * kColPitch.
        plus ({ kCellsX + kColPitch * cols, kTop, 20, 20 });
        plus ({ kLeft, kCellsY + kRowPitch * rows, 86, 20 });

        // Frames the block of cells covered by the pads. Both ends are clamped to the grid: eight
        // pad rows at offset 4 over a six-row grid run from row 4 to min (12, 6) - 1 = 5.
        if (pads.rows > 0 && pads.cols > 0)
        {
            const auto first = cellRect (std::clamp (pads.rowOffset, 0, rows - 1), std::clamp (pads.colOffset, 0, cols - 1));
            const auto last = cellRect (std::clamp (std::min (pads.rowOffset + pads.rows, rows) - 1, 0, rows - 1),
                                        std::clamp (std::min (pads.colOffset + pads.cols, cols) - 1, 0, cols - 1));
            outline (g, first.getUnion (last).expanded (2), theme::blue.withAlpha (0.85f), 1);
        }
    }

    // HOLD and FILL.
    {
        const auto hold = holdBox ();
        const bool over = hold.contains (mouse);
        g.setColour (holdLit ? at30 (theme::amber) : (over ? theme::surfaceRaised : theme::panel));
        g.fillRect (hold);
        g.setColour (holdLit ? theme::amber : (over ? theme::textBright : theme::text));
        // This font also serves the FILL label below, which sets a colour but no font.
        g.setFont (theme::mono (theme::kFloorFontHeight, juce::Font::bold));
        g.drawText ("HOLD", hold, juce::Justification::centred, true);

        const auto fill = fillBox ();
        // With fills off the box neither reacts to the pointer nor turns amber, which matches
        // mouseDown ignoring the press.
        if (! fillsOn)
        {
            g.setColour (theme::well);
            g.fillRect (fill);
            g.setColour (at38 (theme::text));
        }
        else
        {
            const bool overFill = fill.contains (mouse);
            g.setColour (fillHoldLit ? at30 (theme::amber) : (overFill ? theme::surfaceRaised : theme::panel));
            g.fillRect (fill);
            g.setColour (fillHoldLit ? theme::amber : (overFill ? theme::textBright : theme::text));
        }
        g.drawText ("FILL", fill, juce::Justification::centred, true);
    }

    // The hint line.
    {
        // Characters beyond ASCII are spelled as UTF-8 bytes and go through fromUTF8, since a
        // juce::String built from a plain literal expects ASCII.
        const auto dot = juce::String::fromUTF8 (" \xc2\xb7 ");
        juce::String hint;
        // A snapshot dragged from this panel is tested first, then a drag from elsewhere; the long
        // list of gestures is for when nothing is being dragged.
        if (draggingScene.row >= 0)
            hint = "empty = copy" + dot + "saved = REPLACE" + dot + "fills stay in FILLS";
        else if (externalDrag)
            hint = "drop on a cell" + dot + "a row or column name" + dot + "ALL = every snapshot";
        else
            hint = "empty saves" + dot + "SNAP whole" + dot + "MIDI parts" + dot + "squares: who plays" + dot
                   + juce::String::fromUTF8 ("\xe2\x96\xb6 plays row") + dot
                   + juce::String::fromUTF8 (onShare ? "2\xc3\x97 rename, share" : "2\xc3\x97 rename") + dot
                   + juce::String::fromUTF8 ("\xe2\x8c\xab delete") + dot
                   + juce::String::fromUTF8 ("\xe2\x86\xb5 fires");
        g.setColour (theme::textDim);
        g.setFont (theme::mono (theme::kFloorFontHeight));
        g.drawText (hint,
                    juce::Rectangle<int> (kLeft, area.getBottom () - 18, area.getWidth () - 104, 18),
                    juce::Justification::centredLeft, true);
    }

    paintFooter (g, mouse);
}

void ScenesPanel::paintHeaders (juce::Graphics& g, juce::Point<int> mouse)
{
    const int rows = (int)grid->rows.size (), cols = (int)grid->cols.size ();
    // Shared frame for row and column headers. The caller's text is drawn between the begin and
    // end of the transparency layer, so a dragged header fades as one piece, background and label
    // together.
    const auto header = [&] (juce::Rectangle<int> r, bool lit, bool dragged, const std::function<void()>& text)
    {
        if (dragged)
            g.beginTransparencyLayer (0.38f);
        g.setColour (lit ? at30 (theme::blue) : theme::panel);
        g.fillRect (r);
        text ();
        // Must pair with the begin above, or whatever is painted next would land in the same faded
        // layer.
        if (dragged)
            g.endTransparencyLayer ();
    };
    for (int c = 0; c < cols; ++c)
    {
        // A column lights up when it is selected, when a dragged column would land on it, or when
        // it is the one being shared.
        const bool lit = c == selectedCol || c == colDrag.to || (shareWhat == share::Column && shareIndex == c);
        const auto r = columnHeaderRect (c);
        const auto& name = grid->cols[(size_t)c];
        header (r, lit, c == colDrag.from,
                [&]
                {
                    g.setColour (lit ? theme::blue : (name.empty () ? theme::textDim : theme::text));
                    g.setFont (theme::mono (theme::kFloorFontHeight));
                    g.drawText (name.empty () ? "PART " + juce::String (c + 1) : utf8 (name).toUpperCase (),
                                r.reduced (4, 0), juce::Justification::centred, true);
                });
    }
    for (int r = 0; r < rows; ++r)
    {
        // Row and Song shares both carry a row index, hence the test for anything but Column. An
        // index of -1, as used when the footer shares a song, matches no row.
        const bool lit = r == selectedRow || r == rowDrag.to || (shareWhat != share::Column && shareIndex == r);
        const auto rect = rowHeaderRect (r);
        const auto& name = grid->rows[(size_t)r];
        const bool fills = grid->isFillRow (r);
        header (rect, lit, r == rowDrag.from,
                [&]
                {
                    const juce::Rectangle<int> text { 29, kCellsY + kRowPitch * r, 64, kStrip };
                    g.setColour (lit ? theme::blue : ((fills || name.empty ()) ? theme::textDim : theme::text));
                    if (fills)
                    {
                        g.setFont (theme::mono (theme::kFloorFontHeight));
                        g.drawText (utf8 (name).toUpperCase (), text, juce::Justification::centredLeft, true);
                    }
                    else
                    {
                        g.setFont (theme::font (theme::kFloorFontHeight));
                        g.drawText (name.empty () ? "SONG " + juce::String (r + 1) : utf8 (name), text,
                                    juce::Justification::centredLeft, true);
                    }
                    // Fill rows and rows without cells get no play button. This return leaves just
                    // the text lambda, so the header still closes its transparency layer.
                    if (fills || ! grid->rowHasCells (r))
                        return;
                    const auto centre = playButtonRect (r).toFloat ().getCentre ();
                    // The row whose song is on show gets a mint square in place of the triangle,
                    // and the early return keeps the two from being drawn over each other.
                    if (r == songRowShown)
                    {
                        g.setColour (theme::mint);
                        g.fillRect (juce::Rectangle<float> (9.0f, 9.0f).withCentre (centre));
                        return;
                    }
                    juce::Path play;
                    // Nine pixels wide and eleven high. It reaches one pixel further right than
                    // left of the centre, which offsets the visual weight of its flat left edge.
                    play.addTriangle (centre.x - 4.0f, centre.y - 5.5f, centre.x - 4.0f, centre.y + 5.5f,
                                      centre.x + 5.0f, centre.y);
                    g.setColour (playButtonRect (r).contains (mouse) ? theme::textBright : theme::text);
                    g.fillPath (play);
                });
    }
}

// Paints cell by cell in three looks: unused, ordinary snapshot and fill. The player squares are
// added later by paintSquares, so nothing here needs to leave them room except the name strip.
void ScenesPanel::paintCells (juce::Graphics& g, juce::Point<int> mouse)
{
    const int rows = (int)grid->rows.size (), cols = (int)grid->cols.size ();
    const auto inFlash = [&] (int r, int c)
    { return std::find (flashCells.begin (), flashCells.end (), std::make_pair (r, c)) != flashCells.end (); };
    // The strip comes in by reference and the number is cut from its right end, so the name drawn
    // afterwards gets what is left. From an 80 pixel strip, a number 12 pixels wide takes 14 and a
    // gap of 4, leaving 62. The std::min calls stop a narrow strip from being cut by more than it
    // has.
    const auto badge = [&] (const SceneCell& cell, juce::Rectangle<int>& strip, bool lit)
    {
        if (cell.number <= 0)
            return;
        const auto text = juce::String (cell.number);
        const auto& font = theme::mono (theme::kFloorFontHeight);
        const int w = std::min (pixelWidth (font, text) + 2, strip.getWidth ());
        g.setColour (lit ? theme::textBright : theme::text);
        g.setFont (font);
        g.drawText (text, strip.removeFromRight (w), juce::Justification::centredRight, true);
        strip.removeFromRight (std::min (4, strip.getWidth ()));
    };
    // Labels the two click zones. A hovered value of 0 brightens SNAP, 1 brightens MIDI and -1
    // neither; lit brightens both. The halves are the ones mouseDown tells apart when it picks the
    // scope.
    const auto halves = [&] (juce::Rectangle<int> rect, int hovered, bool lit, juce::Colour line)
    {
        g.setColour (line);
        g.fillRect (rect.getX () + kHalf - 1, rect.getY () + kStrip, 1, 33);
        g.setFont (theme::mono (theme::kFloorFontHeight));
        const juce::Rectangle<int> snap { rect.getX (), rect.getY () + kStrip, kHalf, kCellH - kStrip };
        g.setColour (hovered == 0 || lit ? theme::textBright : theme::text);
        g.drawText ("SNAP", snap, juce::Justification::centred, true);
        g.setColour (hovered == 1 || lit ? theme::textBright : theme::text);
        g.drawText ("MIDI", snap.translated (kHalf, 0), juce::Justification::centred, true);
    };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
        {
            const auto* cell = grid->cell (r, c);
            if (cell == nullptr)
                continue;
            const auto rect = cellRect (r, c);
            const bool over = rect.contains (mouse);
            if (! cell->used)
            {
                g.setColour (over ? theme::panel : theme::well);
                g.fillRect (rect);
                g.setColour (theme::textDim);
                // An unused cell can already carry a name; it is shown with an ellipsis until the
                // cell is filled. Without a name the cell stays blank apart from a plus under the
                // pointer.
                if (! cell->name.empty ())
                {
                    g.setFont (theme::font (theme::kFloorFontHeight));
                    g.drawText (utf8 (cell->name) + " " + ellipsisMark (), rect.withHeight (kStrip).reduced (8, 0),
                                juce::Justification::centredLeft, true);
                }
                else if (over)
                {
                    g.setFont (theme::font (theme::kFloorFontHeight));
                    g.drawText ("+", rect, juce::Justification::centred, false);
                }
                continue;
            }
            bool overSquare = false;
            // A square takes the click before the half beneath it, so the half must not light up
            // while the pointer is on a square. The test on over skips the search for cells the
            // pointer is not in.
            for (int i = 0; i < 8 && over; ++i)
                overSquare = overSquare || squareHitArea (rect, i).contains (mouse);
            // Worked out for all used cells but meaningful just when over is true, which both uses
            // below check first.
            const int mouseHalf = mouse.x < rect.getX () + kHalf ? 0 : 1;
            const auto strip0 = nameStrip (rect);
            if (! cell->fill)
            {
                const bool armedHere = armed == Cell { r, c };
                const bool blinking = armedHere && blinkOn;
                // A snapshot that is not ready gets an ellipsis after its name, a plainer text
                // colour and no hover highlight on its halves.
                const bool isReady = ready (*cell);
                const bool lit = blinking || inFlash (r, c);
                const int hovered = isReady && over && ! overSquare ? mouseHalf : -1;
                // The layers go base, blink tint, hover, then the playing mark, so hovering covers
                // half of an amber blink while the mint bar on the left edge stays visible.
                g.setColour (theme::track);
                g.fillRect (rect);
                if (blinking)
                {
                    g.setColour (at30 (theme::amber));
                    g.fillRect (mainPart (rect));
                }
                if (hovered >= 0)
                {
                    g.setColour (theme::surfaceRaised);
                    g.fillRect (juce::Rectangle<int> (rect.getX () + kHalf * hovered, rect.getY (), kHalf, kCellH));
                }
                if (playing == Cell { r, c })
                {
                    g.setColour (theme::mint);
                    g.fillRect (rect.withWidth (3));
                }
                auto strip = strip0;
                // On the cell the song has reached, the bar count takes the place of the number
                // badge, for example 3/8 for the third of eight bars, with FILL or TRANS added by
                // kind. It is cut from the strip in the same way, so the name gives way to it.
                if (song.row == r && song.col == c && song.bar > 0)
                {
                    auto text = juce::String::fromUTF8 ("\xc2\xb7 ") + juce::String (song.bar) + "/"
                                + juce::String (song.bars);
                    if (song.kind == 1)
                        text << " FILL";
                    else if (song.kind == 2)
                        text << " TRANS";
                    const auto& font = theme::mono (theme::kFloorFontHeight);
                    g.setColour (theme::mint);
                    g.setFont (font);
                    g.drawText (text, strip.removeFromRight (std::min (pixelWidth (font, text) + 2, strip.getWidth ())),
                                juce::Justification::centredRight, true);
                }
                else
                    badge (*cell, strip, lit);
                auto name = cell->name.empty () ? juce::String ("SNAP") : utf8 (cell->name);
                if (! isReady)
                    name << " " << ellipsisMark ();
                // The first match wins: a blink beats armed, armed beats playing, and playing
                // beats ready. An armed cell therefore alternates between bright and amber even if
                // it is also the one playing.
                g.setColour (blinking ? theme::textBright
                                      : armedHere ? theme::amber
                                      : playing == Cell { r, c } ? theme::mint
                                      : isReady ? theme::textBright
                                                : theme::text);
                g.setFont (theme::font (theme::kFloorFontHeight));
                g.drawText (name, strip, juce::Justification::centredLeft, true);
                halves (rect, hovered, lit, theme::backdrop);
            }
            else
            {
                // For fills the marked cell is fillCell rather than armed. It blinks just while
                // FILL is held; otherwise it keeps a steady blue edge and a blue name.
                const bool armedHere = fillCell == Cell { r, c };
                const bool blinking = armedHere && fillHoldLit && blinkOn;
                const bool lit = blinking || inFlash (r, c);
                const int hovered = over && ! overSquare ? mouseHalf : -1;
                g.setColour (theme::surface);
                g.fillRect (rect);
                if (blinking)
                {
                    g.setColour (at30 (theme::amber));
                    g.fillRect (mainPart (rect));
                }
                if (hovered >= 0)
                {
                    g.setColour (theme::panel);
                    g.fillRect (juce::Rectangle<int> (rect.getX () + kHalf * hovered, rect.getY (), kHalf, kCellH));
                }
                if (armedHere)
                {
                    g.setColour (fillHoldLit ? theme::amber : theme::blue);
                    g.fillRect (rect.withWidth (3));
                }
                auto strip = strip0;
                // Must come before the name is drawn, because it shortens the strip the name is
                // centred in.
                badge (*cell, strip, lit);
                g.setColour (armedHere && ! fillHoldLit ? theme::blue : theme::textBright);
                g.setFont (theme::font (theme::kFloorFontHeight));
                g.drawText (cell->name.empty () ? juce::String ("SNAP") : utf8 (cell->name), strip,
                            juce::Justification::centred, true);
                halves (rect, hovered, lit, theme::lineStrong);
            }
        }
}

// Draws the player squares over the cells in a second pass. Colours follow the square's place in
// the bank, while the label and the state follow the player, so the same colours come back in each
// bank with other numbers.
void ScenesPanel::paintSquares (juce::Graphics& g, juce::Point<int> mouse)
{
    const int rows = (int)grid->rows.size (), cols = (int)grid->cols.size ();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
        {
            const auto* cell = grid->cell (r, c);
            if (cell == nullptr || ! cell->used)
                continue;
            const auto rect = cellRect (r, c);
            for (int i = 0; i < 8; ++i)
            {
                // In bank 1 the square at i = 2 stands for player index 10 and is labelled 11.
                const int p = bank * 8 + i;
                // A bank may reach past the last strip, and this check keeps the index into
                // running within bounds.
                if (p >= SceneCell::kStrips)
                    continue;
                const bool running = cell->running[(size_t)p];
                // A player that is neither running nor has a sound in this cell gets no square at
                // all.
                if (! running && ! cellHasSound (*cell, p))
                    continue;
                const auto sq = squareRect (rect, i);
                const auto colour = squareColour (i);
                const bool plays = cell->partPlays (p);
                // Three looks: solid when the part plays, dimmed with a coloured outline when it
                // is running but does not play, and a grey outline alone when it merely has a
                // sound.
                if (plays)
                {
                    g.setColour (colour);
                    g.fillRect (sq);
                }
                else if (running)
                {
                    g.setColour (at38 (colour));
                    g.fillRect (sq);
                    outline (g, sq, colour, 1);
                }
                else
                    outline (g, sq, theme::textDim, 1);
                // No hover ring during a drag, when the pointer is aiming at cells and headers
                // rather than squares.
                const bool over = squareHitArea (rect, i).contains (mouse) && draggingScene.row < 0 && ! externalDrag;
                if (over)
                    outline (g, sq.expanded (1), theme::textBright, 1);
                g.setColour (plays ? theme::onAccent : (running || over ? theme::textBright : theme::text));
                g.setFont (theme::mono (theme::kFloorFontHeight, juce::Font::bold));
                g.drawText (juce::String (p + 1), sq, juce::Justification::centred, false);
            }
        }
}

void ScenesPanel::paintDropFeedback (juce::Graphics& g)
{
    // The snapshot being dragged and where it would go.
    if (draggingScene.row >= 0 && grid->cell (draggingScene.row, draggingScene.col) != nullptr)
        outline (g, cellRect (draggingScene.row, draggingScene.col), theme::text, 1);
    // Mode 0 means no target and 2 means the drop would replace a saved snapshot; other values are
    // shown as a copy.
    if (sceneTarget.mode != 0 && grid->cell (sceneTarget.row, sceneTarget.col) != nullptr)
    {
        const auto rect = cellRect (sceneTarget.row, sceneTarget.col);
        const bool replace = sceneTarget.mode == 2;
        juce::Rectangle<int> word = rect;
        if (replace)
        {
            // The word goes on a solid patch over the name strip, so the old name does not show
            // through it. The red tint is laid on afterwards and covers patch and cell alike.
            word = mainPart (rect).withHeight (kStrip);
            g.setColour (theme::track);
            g.fillRect (word.reduced (2));
            g.setColour (theme::red.withAlpha (0.2f));
            g.fillRect (rect);
        }
        outline (g, rect, replace ? theme::red : theme::textBright, 2);
        g.setColour (theme::textBright);
        g.setFont (theme::mono (theme::kFloorFontHeight, juce::Font::bold));
        g.drawText (replace ? "REPLACE" : "COPY", word.reduced (6, 0), juce::Justification::centred, false);
    }

    // A player or tempo over a cell.
    if (preview.shown () && preview.on == OneCell && grid->cell (preview.row, preview.col) != nullptr)
    {
        const auto rect = cellRect (preview.row, preview.col);
        // The target is either the whole cell or one half: half 1 starts kHalf pixels in from the
        // left edge.
        const auto areaRect = preview.wholeCell
                                  ? rect
                                  : juce::Rectangle<int> (rect.getX () + kHalf * preview.half, rect.getY (), kHalf, kCellH);
        auto labelArea = areaRect;
        // The name runs across both halves, so its strip is blanked over the full main part even
        // when one half is the target. The label then moves up into that strip; on an unused cell
        // it stays centred in the target area.
        if (grid->cell (preview.row, preview.col)->used)
        {
            g.setColour (theme::track);
            g.fillRect (mainPart (rect).withHeight (kStrip).reduced (2));
            labelArea = (preview.wholeCell ? mainPart (rect) : areaRect).withHeight (kStrip);
        }
        outline (g, areaRect, preview.colour, 2);
        g.setColour (theme::textBright);
        g.setFont (theme::mono (theme::kFloorFontHeight, juce::Font::bold));
        g.drawText (preview.label, labelArea.reduced (preview.wholeCell ? 6 : 2, 0), juce::Justification::centred,
                    false);
    }

    // The ALL corner appears just for drags from elsewhere. When the preview is already on
    // AllCells the block below paints that header, with its own label and colour.
    if (externalDrag && ! (preview.shown () && preview.on == AllCells))
    {
        g.setColour (theme::panel);
        g.fillRect (cornerRect ());
        g.setColour (theme::text);
        g.setFont (theme::mono (theme::kFloorFontHeight));
        g.drawText ("ALL", cornerRect (), juce::Justification::centred, false);
    }

    // A player or tempo over a header or ALL.
    if (preview.shown () && preview.on != OneCell)
    {
        const int index = preview.on == OnColumn ? preview.col : preview.row;
        // Outlines all the cells the drop would reach, so the effect of aiming at a header can be
        // seen before letting go.
        for (const auto& [r, c] : affectedCells (preview.on, index, preview.player))
            outline (g, cellRect (r, c), preview.colour, 1);
        const auto header = headerRect (preview.on, index);
        // The solid fill hides the header's usual text, which paintHeaders has already drawn, so
        // the preview label stands alone.
        g.setColour (theme::track);
        g.fillRect (header);
        outline (g, header, preview.colour, 2);
        g.setColour (theme::textBright);
        g.setFont (theme::mono (theme::kFloorFontHeight, juce::Font::bold));
        g.drawText (preview.label, header.reduced (4, 0), juce::Justification::centred, false);
    }
}

// Draws the strip of page buttons. The font is set once for all of them, and the colours show the
// pointer and a share in progress; the press itself is tracked in mouseDown and mouseUp and has no
// look of its own here.
void ScenesPanel::paintFooter (juce::Graphics& g, juce::Point<int> mouse)
{
    const auto footer = footerArea ();
    g.setColour (theme::surface);
    g.fillRect (footer);
    g.setColour (theme::lineStrong);
    g.fillRect (footer.withHeight (1));
    g.setFont (theme::mono (theme::kFloorFontHeight, juce::Font::bold));
    for (auto which : { HitShare, HitCommunity, HitManual })
    {
        const auto r = footerButton (which);
        // An empty rectangle means the button has no place in the footer at present, so neither
        // box nor text is drawn.
        if (r.isEmpty ())
            continue;
        // Of the three, Share alone can stay lit, and it does so while sharing is set; the lit
        // colours win over hover.
        const bool lit = which == HitShare && sharing;
        const bool over = r.contains (mouse);
        g.setColour (lit ? at30 (theme::blue) : (over ? theme::surfaceRaised : theme::panel));
        g.fillRect (r);
        g.setColour (lit ? theme::blue : (over ? theme::textBright : theme::text));
        g.drawText (footerText (which), r, juce::Justification::centred, false);
    }
}
} // namespace kobu::ui
