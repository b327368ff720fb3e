#pragma once

#include "common/InstrumentNames.h"
#include "look/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kobu::library
{
struct UserVocab;
}

namespace kobu::ui
{
/** Which entries come before the eight shelves of the instrument menu. */
enum class MenuTop : int32_t
{
    Plain = 0,    ///< none
    Producer = 1, ///< AUTO, DRUM KIT and the SYNTH PRESET sub-menu
    Roll = 2      ///< KEEP and RANDOM
};

/** One answer of the instrument menu. shelf 0..7, -1 none, -2 any;
    instrument 0..17, -1 none (a whole shelf or nothing pinned), -2 any
    instrument, -3 a drum kit, -4 a synth preset; word the musician's own word
    for the instrument, or the preset's name with -4. */
struct InstrumentChoice
{
    int shelf = -1;
    int instrument = -1;
    std::string word;
};

using InstrumentAnswer = std::function<void (int shelf, int instrument, const std::string& word)>;

/** Adds one item of a shelf sub-menu: the sub-menu, the text, ticked, and
    what choosing it answers. */
using ShelfItemAdder = std::function<void (juce::PopupMenu&, const juce::String&, bool, InstrumentChoice)>;

/** The sub-menu of shelf f (0..7): "All " and the shelf's name, a
    separator, then each instrument with the own words of the vocabulary
    (may be null) under it. Items are ticked where they match the current
    choice (shelf, instrument, word); every item goes through add, which
    gives it its id. Message thread. */
juce::PopupMenu shelfMenu (int f, int shelf, int instrument, const std::string& word,
                           const library::UserVocab* vocabulary, theme::Look& look, const ShelfItemAdder& add);

/** A built instrument menu: the menu to show (the whole menu, or only the
    sub-menu of a shelf opened directly) and one entry per selectable item;
    item id k answers entries[k - 1]. The look lives as long as the menu. */
struct InstrumentMenu
{
    juce::SharedResourcePointer<theme::Look> look;
    juce::PopupMenu menu;
    std::vector<InstrumentChoice> entries;

    /** Calls the answer with the entry of a menu result; a result outside
        1..entries (0 for a dismissal) calls nothing. */
    void answer (int result, const InstrumentAnswer& onChoice) const;
};

/** Builds the menu with the current choice (shelf, instrument, word) ticked.
    openShelf 0..7 shows only that shelf's sub-menu; any other value the
    whole menu. A null vocabulary lists no own words. Message thread. */
InstrumentMenu buildInstrumentMenu (int shelf, int instrument, const std::string& word, MenuTop top,
                                    const library::UserVocab* vocabulary, int openShelf);

/** Builds the menu and shows it at a screen rectangle with the owner as target;
    returns at once. The answer runs on the message thread only when an item
    was chosen. A shelf opened directly is placed inside the owner's
    top-level component. Message thread. */
void showInstrumentMenu (juce::Component& owner, juce::Rectangle<int> screenArea, int shelf, int instrument,
                         const std::string& word, MenuTop top, const library::UserVocab* vocabulary,
                         InstrumentAnswer onChoice, int openShelf);
} // namespace kobu::ui
