// The samples page's vocabulary bands: INSTRUMENT, GENRE and STYLE chips with
// the rows that carry each word under the table's filter, the press that
// toggles a word in that filter, the overflow menu, and the own words added
// through the vocabulary editor or removed from a chip's menu.

#include "AiPanel.h"

#include "look/Glyphs.h"

#include "kobu/Diagnostics.h"
#include "kobu/library/GenreStyleWords.h"
#include "kobu/library/SampleFilter.h"
#include "kobu/library/TagLibrary.h"

#include <algorithm>

namespace kobu::ui
{
namespace
{
using kobu::library::UserVocab;

// The overflow room is the overflow chip's width plus one gap, 76 + 6 = 82; change them together.
constexpr int kChipH = 30, kGap = 6, kLabelColumn = 110, kAddW = 34, kOverflowW = 76, kOverflowRoom = 82;
const char* const kAddTip = "add a word of your own to this row";
const char* const kVocabNotWritten = "could not write vocabulary.txt";

// The length is passed along because a string_view need not end in a null.
juce::String text (std::string_view s) { return juce::String::fromUTF8 (s.data(), (int) s.size()); }

juce::String upper (const std::string& s) { return text (s).toUpperCase(); }

juce::String removeHint() { return juce::String::fromUTF8 ("  \xc2\xb7  right-click to remove"); }
} // namespace

// Makes the chips that last as long as the page. The word chips are replaced by rebuildBand, which
// also shows the add chip, while layoutBand decides whether the overflow chip is seen; both
// therefore start hidden.
void AiPanel::makeBandChips()
{
    for (int b = 0; b < 3; ++b)
    {
        auto& row = bands[(size_t) b];
        row.overflow = std::make_unique<Chip> (juce::String(), theme::blue);
        row.overflow->onClick = [this, b] { showOverflow ((Band) b); };
        page->addChildComponent (*row.overflow);
        row.add = std::make_unique<Chip> ("+", theme::amber);
        row.add->setName ("+");
        row.add->setFilled (true); // the own-word tint shows on the unlit chip
        row.add->setTooltip (kAddTip);
        row.add->onClick = [this, b] { addVocab ((Band) b, {}, false); };
        page->addChildComponent (*row.add);
    }
}

// Builds one band anew from the library: gather the entries, sort them, then make a chip for each.
// Positions come later from layoutBand, so a caller has to lay the page out afterwards.
void AiPanel::rebuildBand (Band band, BandRow& row)
{
    const auto& vocab = library.vocabulary;
    const auto& filter = library.filter;
    const auto counts = kobu::library::countChips (library.rows(), filter, vocab);
    const auto countOf = [] (const std::map<std::string, int>& m, const std::string& w)
    {
        const auto it = m.find (w);
        return it == m.end() ? 0 : it->second;
    };

    // The entries own their chips, so clearing them also takes the old chips off the page.
    row.entries.clear();
    const auto add = [&row] (std::string word, int count, bool on, bool mine)
    {
        // A built-in word without rows is left out, unless it is on: a chosen word at 0 must stay
        // so that it can be switched off. Own words stay at 0 too, as their chip is the way to
        // remove them.
        if (count > 0 || on || mine)
            row.entries.push_back ({ std::move (word), count, on, mine, nullptr });
    };
    if (band == instrumentBand)
    {
        for (int i = 0; i < kobu::library::kInstrumentCount; ++i)
            add (std::string (kobu::library::instrumentWord (i)), counts.instruments[(size_t) i],
                 filter.hasInstrument (i), false);
        for (const auto& own : vocab.instruments)
            add (own.name, countOf (counts.ownInstruments, own.name), filter.hasOwnInstrument (own.name), true);
    }
    else
    {
        const bool genres = band == genreBand;
        for (const auto& w : genres ? kobu::library::genreList() : kobu::library::styleWordList())
            add (w, countOf (genres ? counts.genres : counts.styles, w), genres ? filter.hasGenre (w) : filter.hasStyle (w),
                 false);
        const auto wanted = genres ? UserVocab::ConceptBand::genre : UserVocab::ConceptBand::style;
        // Own genres and styles share one list, so each is matched to its band here.
        for (const auto& c : vocab.concepts)
            if (c.band == wanted)
                add (c.name, countOf (counts.concepts, c.name), filter.hasConcept (c.name), true);
    }
    // Chosen words come first, then own words, then higher counts: a chosen word with 2 rows
    // stands before an own word with 0, and that before a built-in one with 40. The stable sort
    // keeps list order among equals, so chips do not swap places between rebuilds.
    std::stable_sort (row.entries.begin(), row.entries.end(), [] (const BandEntry& a, const BandEntry& b) {
        if (a.on != b.on)
            return a.on;
        if (a.mine != b.mine)
            return a.mine;
        return a.count > b.count;
    });

    for (auto& e : row.entries)
    {
        const auto label = upper (e.word) + " " + juce::String (e.count);
        e.chip = std::make_unique<Chip> (label, e.mine ? theme::amber : theme::blue);
        // The name matters beyond display: layoutBand measures the chip's width from it.
        e.chip->setName (label);
        e.chip->setActive (e.on);
        e.chip->setFilled (e.mine);
        // The word is copied into the callback because the entry it comes from is replaced at the
        // next rebuild.
        e.chip->onClick = [this, band, word = e.word] { toggleBandWord (band, word); };
        if (e.mine)
        {
            if (const auto* c = vocab.conceptNamed (e.word))
                e.chip->setTooltip (text (e.word) + " = " + text (c->describe()) + removeHint());
            else if (const auto* i = vocab.instrumentNamed (e.word))
                e.chip->setTooltip (text (e.word) + ", a kind of " + text (kobu::library::instrumentWord (i->parent))
                                    + removeHint());
            // The raw pointer is held by the chip's own callback, so it lives no longer than the
            // chip it points to.
            e.chip->onRightClick = [this, word = e.word, chip = e.chip.get()] { askRemoveVocab (word, *chip); };
        }
        page->addAndMakeVisible (*e.chip);
    }
    row.add->setVisible (true);
}

void AiPanel::rebuildBands()
{
    for (int b = 0; b < 3; ++b)
        rebuildBand ((Band) b, bands[(size_t) b]);
    layoutSamplesPage();
    page->repaint();
}

void AiPanel::layoutBand (BandRow& row, juce::Rectangle<int> line)
{
    row.labelArea = { line.getX(), line.getY(), kLabelColumn, kChipH };
    if (row.add != nullptr)
        row.add->setBounds (line.getRight() - kAddW, line.getY(), kAddW, kChipH);
    const int left = line.getX() + kLabelColumn;
    const int room = std::max (0, line.getWidth() - kLabelColumn - kAddW - kGap);
    int used = 0, x = left;
    row.hidden = 0;
    for (size_t i = 0; i < row.entries.size(); ++i)
    {
        auto& chip = *row.entries[i].chip;
        const int w = chipWidth (chip.getName());
        // A row that goes on keeps room for its overflow chip; the last entry needs none.
        const bool last = i + 1 == row.entries.size();
        // Once one chip is hidden, the later ones are too, even if a narrow one would fit, so what
        // is shown is the start of the sorted order.
        if (row.hidden > 0 || used + w + (last ? 0 : kOverflowRoom) > room)
        {
            chip.setVisible (false);
            ++row.hidden;
            continue;
        }
        chip.setBounds (x, line.getY(), w, kChipH);
        chip.setVisible (true);
        used += w + kGap;
        x += w + kGap;
    }
    if (row.overflow == nullptr)
        return;
    const auto more = "+" + juce::String (row.hidden) + juce::String::fromUTF8 (" \xe2\x96\xbe");
    // Text is set and repainted only when the number changed, since layout can run often.
    if (row.overflow->getText() != more)
    {
        row.overflow->setText (more);
        row.overflow->repaint();
    }
    row.overflow->setBounds (x, line.getY(), kOverflowW, kChipH);
    row.overflow->setVisible (row.hidden > 0);
}

// Own words are looked up before built-in ones, and concepts by name alone, whichever band the
// press came from. Built-in instruments are held in the filter by index, so the word is first
// turned back into its number.
void AiPanel::toggleBandWord (Band band, const std::string& word)
{
    auto& filter = library.filter;
    const auto& vocab = library.vocabulary;
    if (band == instrumentBand)
    {
        if (vocab.instrumentNamed (word) != nullptr)
            filter.toggleOwnInstrument (word);
        else
            for (int i = 0; i < kobu::library::kInstrumentCount; ++i)
                if (kobu::library::instrumentWord (i) == word)
                    kobu::library::toggleValue (filter.instruments, i);
    }
    else if (const auto* c = vocab.conceptNamed (word))
        filter.toggleConcept (*c);
    else if (band == genreBand)
        filter.toggleGenre (word);
    else
        filter.toggleStyle (word);
    reloadRows();
}

// Takes names in place of enum values. An unknown band is ignored, and the word is trimmed and
// lowercased to match the stored spelling.
void AiPanel::toggleBandWordByName (const juce::String& band, const juce::String& word)
{
    const int b = band == "instrument" ? 0 : band == "genre" ? 1 : band == "style" ? 2 : -1;
    if (b >= 0)
        toggleBandWord ((Band) b, word.trim().toLowerCase().toStdString());
}

// Lists the words whose chips layoutBand hid, so it relies on the latest layout. Ids start at 1,
// leaving 0 for a dismissed menu.
void AiPanel::showOverflow (Band band)
{
    auto& row = bands[(size_t) band];
    std::vector<std::string> words;
    juce::PopupMenu menu;
    for (const auto& e : row.entries)
        if (e.chip == nullptr || ! e.chip->isVisible())
        {
            words.push_back (e.word);
            menu.addItem ((int) words.size(), upper (e.word) + " " + juce::String (e.count), true, e.on);
        }
    if (words.empty())
        return;
    // The words are copied, so number n still means the same word if the band is rebuilt while the
    // menu is open.
    showCellMenu (std::move (menu), row.overflow->getScreenBounds(), [this, band, words] (int n) {
        if (n >= 1 && n <= (int) words.size())
            toggleBandWord (band, words[(size_t) n - 1]);
    });
}

void AiPanel::askRemoveVocab (const std::string& word, Chip& chip)
{
    juce::PopupMenu menu;
    menu.addItem (1, "Remove " + upper (word));
    showCellMenu (std::move (menu), chip.getScreenBounds(), [this, word] (int n) {
        if (n == 1)
            removeVocab (word);
    });
}

// Returns -1 when there is no such own word, otherwise the number of rows that changed, which may
// be 0.
int AiPanel::removeVocab (const std::string& key)
{
    if (! library.vocabulary.remove (key))
        return -1;
    // A removed word can no longer be chosen: out of the filter before the rows reload.
    auto& filter = library.filter;
    // Toggling a word that is not chosen would add it, hence the test first.
    if (filter.hasOwnInstrument (key))
        filter.toggleOwnInstrument (key);
    filter.concepts.erase (std::remove_if (filter.concepts.begin(), filter.concepts.end(),
                                           [&key] (const UserVocab::Concept& c) { return c.name == key; }),
                           filter.concepts.end());
    // Unsaved, the word would come back at the next start: said, as when adding.
    const int n = settleVocab ([&key] (int changed) {
        return upper (key) + " removed" + (changed > 0 ? dashSeparator() + juce::String (changed) + " rows are a plain parent again" : "");
    });
    kobu::diagLog ("vocab: removed " + text (key) + ", " + juce::String (n) + " rows moved");
    return n;
}

// Shared end of adding and removing: save, read the rows again under the new vocabulary, reload,
// then report. A failed save outranks a problem from reapplying, and both outrank the success
// text. The change stays in memory and the row count is returned in each case.
int AiPanel::settleVocab (const std::function<juce::String (int)>& done)
{
    const bool saved = library.saveVocabulary();
    std::string problem;
    const int n = (int) library.reapplyVocabulary (&problem);
    reloadRows();
    if (! saved)
        setStatus (kVocabNotWritten, theme::red, false);
    else if (! problem.empty())
        setStatus (text (problem), theme::red, false);
    else
        setStatus (done (n), theme::mint, false);
    return n;
}

int AiPanel::removeVocabWord (const juce::String& word) { return removeVocab (kobu::library::vocabKey (word.toStdString())); }

// The band is cast straight to the editor's kind, so both enums must keep the same order. The
// editor may outlive the panel, so its callback holds a SafePointer and does nothing once the
// panel is gone.
VocabEditor* AiPanel::addVocab (Band band, const juce::String& prefill, bool pressOk)
{
    auto* editor = VocabEditor::open (
        (VocabEditor::Kind) band, library.vocabulary,
        [self = juce::Component::SafePointer<AiPanel> (this)] (const VocabEditor::Entry& entry) {
            if (self != nullptr)
                self->storeVocab (entry);
        },
        page.get());
    if (prefill.isNotEmpty())
        editor->prefill (prefill);
    if (pressOk)
        editor->save();
    return editor;
}

// Any name other than instrument or style opens the genre editor, unlike toggleBandWordByName,
// which ignores names it does not know.
VocabEditor* AiPanel::addVocabByName (const juce::String& band, const juce::String& prefill, bool pressOk)
{
    const auto b = band.trim().toLowerCase();
    return addVocab (b == "instrument" ? instrumentBand : b == "style" ? styleBand : genreBand, prefill, pressOk);
}

// An entry carries an instrument or a bundle; with neither, nothing happens. An empty refusal
// means the word was accepted.
void AiPanel::storeVocab (const VocabEditor::Entry& entry)
{
    std::string name, refusal;
    if (entry.instrument)
    {
        name = entry.instrument->name;
        refusal = library.vocabulary.addInstrument (*entry.instrument);
    }
    else if (entry.bundle)
    {
        name = entry.bundle->name;
        refusal = library.vocabulary.addConcept (*entry.bundle);
    }
    else
        return;
    // A refused word stops here, before anything is saved or any row is read again.
    if (! refusal.empty())
    {
        setStatus (text (refusal), theme::amber, false);
        return;
    }
    const int n = settleVocab ([&name] (int changed) {
        return upper (name) + " is yours" + (changed > 0 ? dashSeparator() + juce::String (changed) + " rows read it" : "");
    });
    kobu::diagLog ("vocab: added " + text (name) + ", " + juce::String (n) + " rows moved");
}
} // namespace kobu::ui
