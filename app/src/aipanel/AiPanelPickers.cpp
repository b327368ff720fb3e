// The tag table's cell pickers: pop-up menus for the KIND, KEY, GENRE, STYLE
// and INSTRUMENT cells, and the sample metadata editor for the FILE cell.
// Each works on the row as it was when it opened and stores one change as
// the user's own through saveRow.

#include "AiPanel.h"
#include "SampleMetaEditor.h"
#include "StylePicker.h"

#include "create/InstrumentMenu.h"

#include "kobu/library/GenreStyleWords.h"
#include "kobu/library/TagLibrary.h"

#include <algorithm>

namespace kobu::ui
{
namespace
{
using kobu::library::SampleTags;
using kobu::library::TagSource;
using kobu::library::TagValue;

// Menu ids of the KEY cell. Notes take their index + 1, so these have to stay above
// kNoteNames.size(). No entry may use 0, which JUCE reports for a dismissed menu.
constexpr int kKeyMinor = 101, kKeyMajor = 102, kKeyNone = 200;
// First genres take 1 up to the size of the genre list, second genres the same numbers added to
// kSecondBase, and kSecondBase itself clears the second genre. The genre list must stay shorter
// than 100 and the style word list shorter than 1000, or a word would share its id with a clearing
// entry.
constexpr int kGenreNone = 100, kSecondBase = 200, kStyleNone = 1000;

juce::String text (const std::string& s) { return juce::String::fromUTF8 (s.c_str()); }
// The clearing entry of the menus, ticked while the field has no value.
juce::String unknownItem() { return juce::String::fromUTF8 ("\xe2\x80\x94  (unknown)"); }

// T is deduced from both arguments and has to match exactly, so callers pass a std::string and not
// a char pointer for text fields.
template <typename T> void setUser (TagValue<T>& field, const T& value) { field = { value, 1.0f, TagSource::user }; }
// The value goes but the source is set to user, so the row records that the user emptied the
// field.
template <typename T> void clearUser (TagValue<T>& field) { field = { std::nullopt, 0.0f, TagSource::user }; }
} // namespace

// ---- menus -------------------------------------------------------------------------------

juce::PopupMenu AiPanel::kindMenu (const SampleTags& row)
{
    // The ids are one above the stored kinds: 1 is kind 0 (LOOP) and 2 is kind 1 (ONE-SHOT).
    // kindPicked turns them back.
    juce::PopupMenu m;
    m.addItem (1, "LOOP", true, row.kind.is (0));
    m.addItem (2, "ONE-SHOT", true, row.kind.is (1));
    m.addSeparator();
    m.addItem (3, unknownItem(), true, ! row.kind.value.has_value());
    return m;
}

juce::PopupMenu AiPanel::keyMenu (const SampleTags& row)
{
    // Roots may be stored as flats while the menu lists kNoteNames, so the root is converted
    // first: Db ticks C#. Without a root the text is empty and no note is ticked.
    const auto sharp = row.root.value ? sharpRoot (*row.root.value) : std::string();
    juce::PopupMenu m;
    for (size_t i = 0; i < kNoteNames.size(); ++i)
        m.addItem ((int) i + 1, kNoteNames[i], true, sharp == kNoteNames[i]);
    m.addSeparator();
    // Root and scale are separate fields, so a note and a scale word can be ticked at once. The
    // clearing entry is ticked only when both are missing.
    m.addItem (kKeyMinor, "MINOR", true, row.scale.is ("minor"));
    m.addItem (kKeyMajor, "MAJOR", true, row.scale.is ("major"));
    m.addSeparator();
    m.addItem (kKeyNone, unknownItem(), true, ! row.root.value && ! row.scale.value);
    return m;
}

juce::PopupMenu AiPanel::genreMenu (const SampleTags& row)
{
    // The list is walked once for two menus: genre number i gets i + 1 in the main menu and 201 +
    // i in the submenu, so a single id tells genrePicked both the field and the word.
    const auto& genres = kobu::library::genreList();
    juce::PopupMenu m, second;
    for (size_t i = 0; i < genres.size(); ++i)
    {
        m.addItem ((int) i + 1, text (genres[i]), true, row.genre.is (genres[i]));
        second.addItem (kSecondBase + 1 + (int) i, text (genres[i]), true, row.genre2.is (genres[i]));
    }
    m.addSeparator();
    m.addItem (kGenreNone, unknownItem(), true, ! row.genre.value.has_value());
    m.addSeparator();
    second.addSeparator();
    second.addItem (kSecondBase, unknownItem(), true, ! row.genre2.value.has_value());
    m.addSubMenu ("SECOND GENRE", second);
    return m;
}

juce::PopupMenu AiPanel::styleMenu (const SampleTags& row)
{
    const auto words = row.styleWords();
    juce::PopupMenu m;
    for (int g = 0; g < StylePicker::kGroups; ++g)
    {
        juce::PopupMenu sub;
        // first is the group's offset into the full style word list. With first = 10 the group's
        // third word gets id 13, and stylePicked reads entry 12 of that list. The groups must
        // therefore follow the list's order without gaps.
        const int first = StylePicker::groups()[(size_t) g].first;
        const auto list = StylePicker::wordsOf (g);
        for (size_t i = 0; i < list.size(); ++i)
            sub.addItem (first + (int) i + 1, text (list[i]), true,
                         std::find (words.begin(), words.end(), list[i]) != words.end());
        m.addSubMenu (StylePicker::groups()[(size_t) g].name, sub);
    }
    m.addSeparator();
    m.addItem (kStyleNone, unknownItem(), true, words.empty());
    return m;
}

void AiPanel::showCellMenu (juce::PopupMenu menu, juce::Rectangle<int> cell, std::function<void (int)> result)
{
    // The answer comes later: nothing happens when the panel is gone by then
    // or the menu was dismissed.
    auto guarded = [self = juce::Component::SafePointer<AiPanel> (this), result = std::move (result)] (int r) {
        if (self != nullptr && r != 0)
            result (r);
    };
    // The test hook gets the guarded callback and not the bare one, so the checks for a dismissed
    // menu and a gone panel run in tests as well.
    if (menuForTests)
    {
        menuForTests (std::move (menu), cell, std::move (guarded));
        return;
    }
    // cell is in screen coordinates, as withTargetScreenArea expects.
    menu.setLookAndFeel (&look);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (cell), std::move (guarded));
}

void AiPanel::pickKind (const SampleTags& row, juce::Rectangle<int> cell)
{
    // The lambda holds a bare this. That is allowed only because showCellMenu looks at its
    // SafePointer before it calls the lambda; the same goes for the three pickers below.
    showCellMenu (kindMenu (row), cell, [this, row] (int id) { kindPicked (row, id); });
}

void AiPanel::pickKey (const SampleTags& row, juce::Rectangle<int> cell)
{
    showCellMenu (keyMenu (row), cell, [this, row] (int id) { keyPicked (row, id); });
}

void AiPanel::pickGenre (const SampleTags& row, juce::Rectangle<int> cell)
{
    showCellMenu (genreMenu (row), cell, [this, row] (int id) { genrePicked (row, id); });
}

void AiPanel::pickStyle (const SampleTags& row, juce::Rectangle<int> cell)
{
    showCellMenu (styleMenu (row), cell, [this, row] (int id) { stylePicked (row, id); });
}

void AiPanel::pickInstrument (const SampleTags& row, juce::Rectangle<int> cell)
{
    // This menu does not go through showCellMenu, so the answer carries its own SafePointer. The
    // first number of the answer is not used.
    auto answer = [self = juce::Component::SafePointer<AiPanel> (this), row] (int, int instrument, const std::string& word) {
        if (self != nullptr)
            self->instrumentPicked (row, instrument, word);
    };
    if (instrumentMenuForTests)
    {
        instrumentMenuForTests (row, std::move (answer));
        return;
    }
    // -1 stands for a row without an instrument.
    const int current = row.instrument.value.value_or (-1);
    showInstrumentMenu (*page, cell, kobu::library::shelfOfInstrument (current), current,
                        row.userInstrument.value.value_or (std::string()), MenuTop::Plain, &library.vocabulary,
                        std::move (answer), -1);
}

// ---- results -----------------------------------------------------------------------------

void AiPanel::kindPicked (SampleTags row, int id)
{
    if (id < 1 || id > 3)
        return;
    // A row that has no kind is left alone, so picking the clearing entry doesn't turn its source
    // into user.
    if (id == 3)
    {
        if (! row.kind.value)
            return;
        clearUser (row.kind);
        saveRow (row, "KIND cleared");
        return;
    }
    const int k = id == 1 ? 0 : 1;
    // Picking the ticked entry is no change: a kind read from the file name keeps its source and
    // confidence and does not become the user's own.
    if (row.kind.is (k))
        return;
    setUser (row.kind, k);
    saveRow (row, k == 0 ? "LOOP" : "ONE-SHOT");
}

void AiPanel::keyPicked (SampleTags row, int id)
{
    if (id >= 1 && id <= (int) kNoteNames.size())
    {
        const std::string name = kNoteNames[(size_t) id - 1];
        // The comparison uses the sharp spelling, so picking C# on a row with Db leaves Db as it
        // is. A real change is stored as a sharp, for example id 7 as F#.
        if (row.root.value && sharpRoot (*row.root.value) == name)
            return;
        setUser (row.root, name);
        saveRow (row, text (name));
        return;
    }
    // Only the scale is written. A row with root Db that gets MINOR keeps its root and its source,
    // and reads Dbm.
    if (id == kKeyMinor || id == kKeyMajor)
    {
        const std::string word = id == kKeyMinor ? "minor" : "major";
        if (row.scale.is (word))
            return;
        setUser (row.scale, word);
        saveRow (row, id == kKeyMinor ? "MINOR" : "MAJOR");
        return;
    }
    // Ids that are neither a note nor a scale word end up here and clear the key. keyMenu hands
    // out just one such id; a new entry there needs its own branch above.
    if (! row.root.value && ! row.scale.value)
        return;
    clearUser (row.root);
    clearUser (row.scale);
    saveRow (row, "KEY cleared");
}

void AiPanel::genrePicked (SampleTags row, int id)
{
    const auto& genres = kobu::library::genreList();
    // The range starts at kSecondBase itself, the entry that clears the second genre.
    const bool second = id >= kSecondBase && id <= kSecondBase + (int) genres.size();
    const bool first = (id >= 1 && id <= (int) genres.size()) || id == kGenreNone;
    if (! first && ! second)
        return;
    auto& field = second ? row.genre2 : row.genre;
    // Brings both ranges to a position counted from 1: 202 becomes 2, the second genre of the
    // list. The clearing ids give 0 or 100, which lie outside the list, so chosen stays empty.
    const int index = second ? id - kSecondBase : id;
    std::optional<std::string> chosen;
    if (index >= 1 && index <= (int) genres.size())
        chosen = genres[(size_t) index - 1];
    // Two optionals are compared, so this covers the same word picked again as well as clearing a
    // field that is already empty.
    if (field.value == chosen)
        return;
    // A second genre that is the first one adds nothing: it is cleared.
    if (second && chosen && row.genre.is (*chosen))
        chosen.reset();
    // From here an empty chosen means clear, whether it came from the clearing entry or from the
    // reset above.
    if (chosen)
        setUser (field, *chosen);
    else
        clearUser (field);
    saveRow (row, chosen ? text (*chosen).toUpperCase() : juce::String (second ? "SECOND GENRE cleared" : "GENRE cleared"));
}

void AiPanel::stylePicked (SampleTags row, int id)
{
    auto words = row.styleWords();
    juce::String message;
    if (id == kStyleNone)
    {
        if (words.empty())
            return;
        words.clear();
        message = "STYLE cleared";
    }
    else
    {
        // The ids of styleMenu are positions in this list plus one; anything outside it is
        // ignored.
        const auto& all = kobu::library::styleWordList();
        if (id < 1 || id > (int) all.size())
            return;
        const auto& word = all[(size_t) id - 1];
        // Removal is tried before the limit is checked, so a row that already has the full number
        // of words can still lose one.
        if (const auto it = std::find (words.begin(), words.end(), word); it != words.end())
        {
            words.erase (it);
            message = text (word).toUpperCase() + " off";
        }
        else if (words.size() >= kobu::library::kMaxStyleWords)
        {
            // Nothing is saved on this path; the amber status is its only effect.
            setStatus ("up to " + juce::String ((int) kobu::library::kMaxStyleWords) + " style words on one sample",
                       theme::amber, false);
            return;
        }
        else
        {
            words.push_back (word);
            message = text (word).toUpperCase() + " on";
        }
    }
    // Switching off the last word leaves an empty text, which is stored as a cleared field and not
    // as a user value without words.
    const auto style = kobu::library::styleText (words);
    if (style.empty())
        clearUser (row.style);
    else
        setUser (row.style, style);
    saveRow (row, message);
}

void AiPanel::instrumentPicked (SampleTags row, int instrument, const std::string& word)
{
    // Also turns away -1, the number for no instrument.
    if (instrument < 0 || instrument >= kobu::library::kInstrumentCount)
        return;
    // A missing own word counts as an empty one, so the same instrument without a word is no
    // change.
    if (row.instrument.is (instrument) && row.userInstrument.value.value_or (std::string()) == word)
        return;
    setUser (row.instrument, instrument);
    // The own word always follows the pick: without a new one the old word is cleared, so it can't
    // stay behind on a different instrument.
    if (word.empty())
        clearUser (row.userInstrument);
    else
        setUser (row.userInstrument, word);
    saveRow (row, instrumentLabel (instrument, word).toUpperCase());
}

// ---- the metadata editor -----------------------------------------------------------------

void AiPanel::editRow (int row) { editRowAt (row, {}); }

void AiPanel::editRowAt (int row, const juce::String& bpmText)
{
    // Rows are numbered as the table shows them, after filtering, and a number outside that range
    // opens nothing.
    if (row < 0 || row >= (int) shownRows.size())
        return;
    auto stored = [self = juce::Component::SafePointer<AiPanel> (this)] (const SampleTags& edited) {
        if (self == nullptr)
            return;
        // The library is updated before the rows are reloaded, so the table shows the edit. That
        // happens even when the file could not be written; reportSaved is then told so.
        self->library.put (std::vector<SampleTags> { edited });
        const bool written = self->library.saveTags();
        self->reloadRows();
        self->reportSaved ({}, written);
    };
    // The table lives on the samples page: the dialog is centred there.
    auto* editor = SampleMetaEditor::open (shownRows[(size_t) row], std::move (stored), page.get(), &library.vocabulary);
    // A given tempo text is saved without waiting for the user: save() runs the stored callback
    // above and closes the dialog, so editor is not used after it.
    if (bpmText.isNotEmpty())
    {
        editor->setBpmText (bpmText);
        editor->save();
    }
}
} // namespace kobu::ui
