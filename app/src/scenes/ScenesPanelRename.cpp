/*
 * Edits the name of a scene cell, a row or a column in place, in a text editor laid over the grid.
 * beginRename opens the editor and remembers its target, commitRename writes the text to the grid,
 * and cancelRename drops it. Nothing is being renamed while renameEditor is null. Return, Escape
 * and lost focus come back through the message queue, so the editor is never destroyed inside its
 * own callback.
 */
#include "ScenesPanel.h"
#include "ScenesPanelParts.h"

#include "look/Glyphs.h"
#include "look/Theme.h"

namespace kobu::ui
{
using namespace scenespanel;

// ---- renaming -------------------------------------------------------------------------------

void ScenesPanel::beginRename (Hit kind, int row, int col)
{
    if (grid == nullptr)
        return;
    juce::Rectangle<int> area;
    juce::String text;
    if (kind == HitCell)
    {
        const auto* cell = grid->cell (row, col);
        if (cell == nullptr)
            return;
        // For row 2, column 1 this starts at x 96 + 117 = 213 and y 30 + 110 = 140.
        area = { kCellsX + kColPitch * col, kCellsY + kRowPitch * row, kMain, kStrip };
        text = utf8 (cell->name);
    }
    else if (kind == HitRowHeader)
    {
        if (row < 0 || row >= (int)grid->rows.size () || grid->isFillRow (row))
            return;
        // Starts where the play button ends (9 + 18 = 27) and stops at 95, one pixel before the
        // first cell.
        area = { 27, kCellsY + kRowPitch * row, 68, kStrip };
        text = utf8 (grid->rows[(size_t)row]);
    }
    else if (kind == HitColumnHeader)
    {
        if (col < 0 || col >= (int)grid->cols.size ())
            return;
        area = columnHeaderRect (col);
        text = utf8 (grid->cols[(size_t)col]);
    }
    else
        return;
    // Comes after the checks, so a target that cannot be renamed leaves an open editor alone, and
    // before the fields change, since they still name the earlier target.
    commitRename ();
    renameKind = kind;
    renameRow = row;
    renameCol = col;
    renameEditor = std::make_unique<juce::TextEditor> ();
    auto& editor = *renameEditor;
    editor.setColour (juce::TextEditor::backgroundColourId, theme::panel);
    editor.setColour (juce::TextEditor::textColourId, theme::textBright);
    editor.setColour (juce::TextEditor::outlineColourId, theme::blue);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, theme::blue);
    editor.setColour (juce::TextEditor::highlightColourId, at30 (theme::blue));
    editor.setFont (theme::font (theme::kFloorFontHeight));
    editor.setJustification (juce::Justification::centredLeft);
    editor.setText (text, false);
    editor.setBounds (area);
    // The editor's own callbacks must not delete it under its feet: the
    // commit and the cancel come back once its call has returned.
    juce::Component::SafePointer<ScenesPanel> safe (this);
    auto* self = &editor;
    const auto later = [safe, self] (bool commit)
    {
        juce::MessageManager::callAsync (
            [safe, self, commit]
            {
                // Return closes the editor, and the focus lost with it may post a second commit;
                // the address, compared but never followed, tells such a late call from one for
                // the current editor.
                if (safe == nullptr || safe->renameEditor.get () != self)
                    return;
                if (commit)
                    safe->commitRename ();
                else
                    safe->cancelRename ();
            });
    };
    editor.onReturnKey = [later] { later (true); };
    editor.onFocusLost = [later] { later (true); };
    editor.onEscapeKey = [later] { later (false); };
    addAndMakeVisible (editor);
    editor.grabKeyboardFocus ();
    editor.selectAll ();
}

void ScenesPanel::commitRename ()
{
    if (renameEditor == nullptr)
        return;
    if (renameKind == HitNone)
    {
        renameEditor.reset ();
        return;
    }
    const auto text = renameEditor->getText ().trim ().toStdString ();
    const auto kind = renameKind;
    // The text and kind are copied out first, as the editor holding the text goes here.
    renameKind = HitNone;
    renameEditor.reset ();
    if (grid != nullptr)
    {
        // The grid may have shrunk while the editor was open, so the indices are checked again; a
        // lost target takes no text, but the callbacks below still run.
        if (kind == HitRowHeader && renameRow >= 0 && renameRow < (int)grid->rows.size ())
            grid->rows[(size_t)renameRow] = text;
        else if (kind == HitColumnHeader && renameCol >= 0 && renameCol < (int)grid->cols.size ())
            grid->cols[(size_t)renameCol] = text;
        else if (auto* cell = grid->cell (renameRow, renameCol); kind == HitCell && cell != nullptr)
            cell->name = text;
    }
    if (onGridChanged)
        onGridChanged ();
    changed ();
}

void ScenesPanel::cancelRename ()
{
    renameKind = HitNone;
    renameEditor.reset ();
}
} // namespace kobu::ui
