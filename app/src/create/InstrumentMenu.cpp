#include "InstrumentMenu.h"

#include "look/Glyphs.h"

#include "kobu/library/SampleTags.h"
#include "kobu/library/UserVocab.h"
#include "kobu/synth/PresetText.h"

#include <memory>

namespace kobu::ui
{
namespace
{
const char* const kAuto = "AUTO \xe2\x80\x94 the producer decides";
const char* const kDrumKit = "DRUM KIT \xe2\x80\x94 eight pads from the library";
const char* const kSynthPreset = "SYNTH PRESET";
const char* const kKeep = "KEEP \xe2\x80\x94 roll inside this strip's instrument";
const char* const kRandom = "RANDOM \xe2\x80\x94 any instrument in the library";
const char* const kOwnWordLead = "  \xe2\x86\xb3 ";

// Adds one selectable item and its entry; ids follow the entries.
struct Builder
{
    std::vector<InstrumentChoice>& entries;

    void add (juce::PopupMenu& menu, const juce::String& text, bool ticked, InstrumentChoice choice)
    {
        entries.push_back (std::move (choice));
        menu.addItem ((int) entries.size(), text, true, ticked);
    }
};
} // namespace

juce::PopupMenu shelfMenu (int f, int shelf, int instrument, const std::string& word,
                           const library::UserVocab* vocabulary, theme::Look& look, const ShelfItemAdder& add)
{
    const auto& s = library::kShelves[(size_t) f];
    juce::PopupMenu sub;
    sub.setLookAndFeel (&look);
    add (sub, "All " + shelfName (f), shelf == f && instrument < 0, { f, -1, {} });
    sub.addSeparator();
    for (int i = s.first; i <= s.last; ++i)
    {
        add (sub, instrumentLabel (i, {}), shelf == f && instrument == i && word.empty(), { f, i, {} });
        if (vocabulary == nullptr)
            continue;
        for (const auto& own : vocabulary->instrumentsUnder (i))
        {
            const auto& ownName = own.get().name;
            add (sub, utf8 (kOwnWordLead) + instrumentLabel (i, ownName),
                 shelf == f && instrument == i && word == ownName, { f, i, ownName });
        }
    }
    return sub;
}

void InstrumentMenu::answer (int result, const InstrumentAnswer& onChoice) const
{
    if (result < 1 || result > (int) entries.size() || ! onChoice)
        return;
    const auto& e = entries[(size_t) result - 1];
    onChoice (e.shelf, e.instrument, e.word);
}

InstrumentMenu buildInstrumentMenu (int shelf, int instrument, const std::string& word, MenuTop top,
                                    const library::UserVocab* vocabulary, int openShelf)
{
    InstrumentMenu built;
    Builder add { built.entries };
    auto& menu = built.menu;
    menu.setLookAndFeel (&built.look.get());

    if (top == MenuTop::Producer)
    {
        add.add (menu, utf8 (kAuto), shelf < 0 && instrument == -1, { -1, -1, {} });
        add.add (menu, utf8 (kDrumKit), instrument == -3, { -1, -3, {} });
        juce::PopupMenu presets;
        presets.setLookAndFeel (&built.look.get());
        for (const auto& p : synth::factoryPresets())
            if (p.category != nullptr && *p.category != 0)
                add.add (presets, utf8 (p.name), instrument == -4 && word == p.name, { -1, -4, p.name });
        menu.addSubMenu (kSynthPreset, presets, true, nullptr, instrument == -4);
        menu.addSeparator();
    }
    else if (top == MenuTop::Roll)
    {
        add.add (menu, utf8 (kKeep), shelf == -1 && instrument == -1, { -1, -1, {} });
        add.add (menu, utf8 (kRandom), instrument == -2, { -2, -2, {} });
        menu.addSeparator();
    }

    std::unique_ptr<juce::PopupMenu> opened;
    for (int f = 0; f < library::kShelfCount; ++f)
    {
        auto sub = shelfMenu (f, shelf, instrument, word, vocabulary, built.look.get(),
                              [&add] (juce::PopupMenu& m, const juce::String& text, bool ticked, InstrumentChoice c)
                              { add.add (m, text, ticked, std::move (c)); });
        if (f == openShelf)
            opened = std::make_unique<juce::PopupMenu> (sub);
        menu.addSubMenu (shelfName (f), std::move (sub), true, nullptr, shelf == f);
    }
    if (opened != nullptr)
        menu = std::move (*opened);
    return built;
}

void showInstrumentMenu (juce::Component& owner, juce::Rectangle<int> screenArea, int shelf, int instrument,
                         const std::string& word, MenuTop top, const library::UserVocab* vocabulary,
                         InstrumentAnswer onChoice, int openShelf)
{
    auto built = std::make_shared<InstrumentMenu> (
        buildInstrumentMenu (shelf, instrument, word, top, vocabulary, openShelf));
    auto options = juce::PopupMenu::Options().withTargetComponent (&owner).withTargetScreenArea (screenArea);
    if (openShelf >= 0 && openShelf < library::kShelfCount)
        options = options.withParentComponent (owner.getTopLevelComponent());
    // The entries and the look stay with the callback until the menu closes.
    built->menu.showMenuAsync (options, [built, onChoice = std::move (onChoice)] (int result)
    {
        built->answer (result, onChoice);
    });
}
} // namespace kobu::ui
