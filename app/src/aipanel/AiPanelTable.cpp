// The samples page's tag table: the panel is its model. It shows the rows of
// the selected folder that pass the filter, sorts them by any column, and
// edits a cell in place; every edit goes to the library as the user's own tag
// and is written at once, then comes back through reloadRows.

#include "AiPanel.h"
#include "common/AiJson.h"

#include "kobu/library/PathTags.h"
#include "kobu/library/SampleFilter.h"
#include "kobu/library/TagLibrary.h"

namespace kobu::ui
{
namespace
{
using kobu::library::SampleTags;
using kobu::library::TagSource;

// The table shows rows read from tags.csv and the folders: a byte that is
// not UTF-8 shows as a replacement mark.
juce::String text (const std::string& s) { return ai::utf8FromBytes (s.data(), s.size()); }

// The last folder name, "/" and the file name.
juce::String fileText (const std::string& path)
{
    const auto last = path.rfind ('/');
    if (last == std::string::npos)
        return text (path);
    const auto before = last == 0 ? std::string::npos : path.rfind ('/', last - 1);
    return text (path.substr (before == std::string::npos ? last + 1 : before + 1));
}

int columnOfName (const juce::String& name)
{
    const auto n = name.trim().toLowerCase();
    static const std::pair<const char*, int> names[] = {
        { "file", AiPanel::fileColumn },   { "name", AiPanel::fileColumn }, { "instrument", AiPanel::instrumentColumn },
        { "kind", AiPanel::kindColumn },   { "bpm", AiPanel::bpmColumn },   { "key", AiPanel::keyColumn },
        { "genre", AiPanel::genreColumn }, { "style", AiPanel::styleColumn }, { "voicing", AiPanel::voicingColumn },
    };
    for (const auto& [word, id] : names)
        if (n == word)
            return id;
    return 0;
}

const juce::String& heardTip()
{
    static const juce::String tip ("Heard from the audio, so it is a guess.");
    return tip;
}
} // namespace

AiPanel::CellLook AiPanel::cellLook (const SampleTags& row, int column)
{
    CellLook look { {}, theme::textBright };
    bool user = false;
    switch (column)
    {
        case fileColumn:
            look = { fileText (row.path), theme::text };
            break;
        case instrumentColumn:
        {
            const int i = row.instrument.value.value_or (-1);
            const auto word = kobu::library::instrumentWord (i);
            look.text = word.empty() ? juce::String ("unknown") : text (std::string (word));
            user = row.instrument.isUser();
            break;
        }
        case kindColumn:
            if (row.kind.value)
                look.text = juce::String (kobu::library::kindWord (*row.kind.value)).toUpperCase();
            user = row.kind.isUser();
            break;
        case voicingColumn:
            if (row.voicing.is (0) || row.voicing.is (1))
                look.text = *row.voicing.value == 0 ? "MONO" : "POLY";
            user = row.voicing.isUser();
            break;
        case bpmColumn:
            if (row.bpm.value)
                look.text = juce::String (*row.bpm.value);
            user = row.bpm.isUser();
            break;
        case keyColumn:
            if (row.root.value && ! row.root.value->empty())
            {
                look.text = text (*row.root.value);
                if (row.scale.value)
                    look.text << (*row.scale.value == "minor" ? "m" : " maj");
                if (row.root.source == TagSource::audio)
                    look = { look.text + "?", theme::text };
            }
            user = row.root.isUser() || row.scale.isUser();
            break;
        case genreColumn:
            if (row.genre.value && ! row.genre.value->empty())
            {
                look.text = text (*row.genre.value);
                if (row.genre2.value && ! row.genre2.value->empty())
                    look.text << "+" << text (*row.genre2.value);
            }
            user = row.genre.isUser() || row.genre2.isUser();
            break;
        case styleColumn:
            if (row.style.value)
                look.text = text (*row.style.value);
            user = row.style.isUser();
            break;
        default:
            break;
    }
    if (look.text.isEmpty())
        look = { juce::String::fromUTF8 ("\xe2\x80\x94"), theme::textDim };
    if (user)
        look.colour = theme::amber;
    return look;
}

// ---- rows and order ----------------------------------------------------------------------

void AiPanel::reloadRows()
{
    library.filter.folder = selectedFolder.isEmpty() ? std::string() : folderPrefix (selectedFolder);
    shownRows.clear();
    for (const auto& row : library.filter.rowsPassing (library.rows()))
        shownRows.push_back (row.get());
    applySort();
    // Every filter change brings new counts to the bands; this lays the page out.
    rebuildBands();
    table.updateContent();
    table.repaint();
}

void AiPanel::applySort()
{
    if (sortByVoicing)
        kobu::library::sortRows (shownRows, kobu::library::SortColumn::voicing, sortForwards);
    else if (sortKey >= fileColumn && sortKey <= styleColumn)
        kobu::library::sortRows (shownRows, (kobu::library::SortColumn) sortKey, sortForwards);
}

void AiPanel::sortOrderChanged (int column, bool forwards)
{
    sortKey = column >= fileColumn && column <= styleColumn ? column : 0;
    sortForwards = forwards;
    sortByVoicing = column == voicingColumn;
    applySort();
    table.updateContent();
    table.repaint();
}

void AiPanel::sortByName (const juce::String& columnName, bool forwards)
{
    const int id = columnOfName (columnName);
    if (id == 0)
        return;
    // The header reports its new order later, through the message loop; the
    // rows are sorted now, and sorting them again the same way keeps them.
    table.getHeader().setSortColumnId (id, forwards);
    sortOrderChanged (id, forwards);
}

// ---- the model ---------------------------------------------------------------------------

int AiPanel::getNumRows() { return (int) shownRows.size(); }

void AiPanel::paintRowBackground (juce::Graphics& g, int row, int, int, bool selected)
{
    if (selected)
        g.fillAll (theme::accent.withAlpha ((juce::uint8) 0x40));
    else if (row % 2 == 1)
        g.fillAll (theme::surface.withAlpha ((juce::uint8) 0x80));
}

void AiPanel::paintCell (juce::Graphics& g, int row, int column, int width, int height, bool)
{
    if (row < 0 || row >= (int) shownRows.size() || (column == bpmColumn && row == bpmEditRow))
        return;
    const auto look = cellLook (shownRows[(size_t) row], column);
    g.setColour (look.colour);
    g.setFont (theme::mono (kTextHeight));
    g.drawText (look.text, 6, 0, width - 10, height, juce::Justification::centredLeft, true);
}

void AiPanel::cellClicked (int row, int column, const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;
    openCellEditor (row, column);
}

juce::String AiPanel::getCellTooltip (int row, int column)
{
    if (column != keyColumn || row < 0 || row >= (int) shownRows.size())
        return {};
    const auto& root = shownRows[(size_t) row].root;
    return root.value && root.source == TagSource::audio ? heardTip() : juce::String();
}

// ---- editing -----------------------------------------------------------------------------

void AiPanel::openCellEditor (int row, int column)
{
    if (row < 0 || row >= (int) shownRows.size())
        return;
    // Closing the tempo field may store a row and re-sort the table: the
    // clicked row is found again by its path.
    const auto path = shownRows[(size_t) row].path;
    if (bpmEditRow >= 0 && (column != bpmColumn || row != bpmEditRow))
    {
        setRowBpm (true);
        const auto it = std::find_if (shownRows.begin(), shownRows.end(), [&] (const SampleTags& r) { return r.path == path; });
        if (it == shownRows.end())
            return;
        row = (int) (it - shownRows.begin());
    }
    const auto copy = shownRows[(size_t) row];
    const auto cell = table.getCellPosition (column, row, true) + table.getScreenPosition();
    switch (column)
    {
        case fileColumn: editRow (row); break;
        case instrumentColumn: pickInstrument (copy, cell); break;
        case kindColumn: pickKind (copy, cell); break;
        case keyColumn: pickKey (copy, cell); break;
        case genreColumn: pickGenre (copy, cell); break;
        case styleColumn: pickStyle (copy, cell); break;
        case bpmColumn: openBpmEditor (row); break;
        default: break; // voicing has no editor
    }
}

void AiPanel::openBpmEditor (int row)
{
    if (row < 0 || row >= (int) shownRows.size())
        return;
    const auto& r = shownRows[(size_t) row];
    bpmEditRow = row;
    bpmEditPath = r.path;
    bpmEditor.setText (r.bpm.value ? juce::String (*r.bpm.value) : juce::String(), juce::dontSendNotification);
    placeBpmEditor();
    bpmEditor.setVisible (true);
    bpmEditor.grabKeyboardFocus();
    bpmEditor.selectAll();
    table.repaint();
}

void AiPanel::placeBpmEditor()
{
    if (bpmEditRow < 0)
        return;
    const auto cell = table.getCellPosition (bpmColumn, bpmEditRow, true) + table.getPosition();
    bpmEditor.setBounds (cell.getX() + 1, cell.getY() + 1, std::max (0, cell.getWidth() - 2),
                         std::max (0, cell.getHeight() - 2));
}

void AiPanel::setRowBpm (bool commit)
{
    if (bpmEditRow < 0 || bpmClosing)
        return;
    bpmClosing = true;
    const auto typed = bpmEditor.getText().trim();
    const auto path = bpmEditPath;
    bpmEditRow = -1;
    bpmEditPath.clear();
    bpmEditor.setVisible (false);
    const auto it = std::find_if (shownRows.begin(), shownRows.end(), [&] (const SampleTags& r) { return r.path == path; });
    if (commit && it != shownRows.end())
    {
        // Only up to three digits make a tempo; anything else is out of range.
        const bool digits = typed.length() <= 3 && typed.containsOnly ("0123456789");
        const int bpm = digits ? typed.getIntValue() : -1;
        if (typed.isNotEmpty() && (bpm < 40 || bpm > 300))
            setStatus ("BPM is 40 to 300", theme::amber, false);
        else if (typed.isEmpty() ? it->bpm.value.has_value() : ! it->bpm.is (bpm))
        {
            auto edited = *it;
            if (typed.isEmpty())
                edited.bpm = { std::nullopt, 0.0f, TagSource::user };
            else
                edited.bpm = { bpm, 1.0f, TagSource::user };
            saveRow (edited, typed.isEmpty() ? juce::String ("BPM cleared") : juce::String (bpm) + " BPM");
        }
    }
    bpmClosing = false;
    table.repaint();
}

void AiPanel::saveRow (const SampleTags& row, const juce::String& message)
{
    library.put (std::vector<SampleTags> { row });
    const bool written = library.saveTags();
    reloadRows();
    reportSaved (message, written);
}

void AiPanel::reportSaved (const juce::String& message, bool tagsWritten)
{
    if (! tagsWritten)
        setStatus (TagLibrary::kTagsNotWritten, theme::red, false);
    else
        setStatus ((message.isEmpty() ? juce::String() : message + juce::String::fromUTF8 (" \xe2\x80\x94 "))
                       + "saved to tags.csv",
                   theme::mint, false);
}

void AiPanel::openCellByName (int row, const juce::String& columnName, const juce::String& typed)
{
    const int column = columnOfName (columnName);
    if (column == 0 || column == voicingColumn)
        return;
    openCellEditor (row, column);
    if (column == bpmColumn && typed.trim().isNotEmpty() && bpmEditRow >= 0 && bpmEditRow == row)
    {
        bpmEditor.setText (typed.trim(), juce::dontSendNotification);
        setRowBpm (true);
    }
}

bool AiPanel::scrollTable (const juce::KeyPress& key)
{
    auto& bar = table.getVerticalScrollBar();
    if (key == juce::KeyPress::pageDownKey)
        bar.moveScrollbarInPages (1);
    else if (key == juce::KeyPress::pageUpKey)
        bar.moveScrollbarInPages (-1);
    else if (key == juce::KeyPress::homeKey)
        bar.scrollToTop();
    else if (key == juce::KeyPress::endKey)
        bar.scrollToBottom();
    else
        return false;
    return true;
}

void AiPanel::SamplesPage::visibilityChanged()
{
    if (isShowing())
        panel.reloadRowsIfStale();
    if (isShowing() && ! hasKeyboardFocus (true))
        grabKeyboardFocus();
}

void AiPanel::scrollBarMoved (juce::ScrollBar*, double)
{
    if (bpmEditRow >= 0)
        setRowBpm (true);
}
} // namespace kobu::ui
