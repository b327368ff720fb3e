#include "StripMenu.h"

#include "look/Glyphs.h"

#include "kobu/library/SampleTags.h"

#include <memory>

namespace kobu::ui
{
namespace
{
const char* const kSaveAs = "SAVE AS\xe2\x80\xa6";
const char* const kNoneSaved = "none yet \xe2\x80\x94 SAVE AS\xe2\x80\xa6 keeps one";
const char* const kNoneBuilt = "none yet \xe2\x80\x94 CREATE builds them";

// Every item, chosen or disabled, takes the next id and a pick in the same order.
struct Builder
{
    StripMenu& built;
    const StripMenuState& state;

    void add (juce::PopupMenu& menu, const juce::String& text, bool enabled, bool ticked, StripPick pick)
    {
        built.picks.push_back (std::move (pick));
        menu.addItem ((int)built.picks.size (), text, enabled, ticked);
    }

    juce::PopupMenu sub ()
    {
        juce::PopupMenu m;
        m.setLookAndFeel (&built.look.get ());
        return m;
    }

    static StripPick named (int32_t type, const juce::String& name)
    {
        StripPick p;
        p.type = type;
        p.name = name;
        return p;
    }

    void names (juce::PopupMenu& menu, const juce::StringArray& list, int32_t type, bool kindShown,
        const juce::String& current, const char* noneLine)
    {
        if (list.isEmpty ())
            add (menu, utf8 (noneLine), false, false, {});
        for (const auto& name : list)
            add (menu, name, true, kindShown && name == current, named (type, name));
    }

    void instruments (juce::PopupMenu& menu)
    {
        // A SYNTH or KIT strip plays no instrument of the library: nothing ticked.
        const bool plain = !state.isSynth && !state.isKit;
        const int shelf = plain ? state.shelf : -1;
        const int instrument = plain ? state.instrument : -1;
        for (int f = 0; f < library::kShelfCount; ++f)
        {
            auto shelfItems
                = shelfMenu (f, shelf, instrument, state.word, state.vocabulary, built.look.get (),
                    [this] (juce::PopupMenu& m, const juce::String& text, bool ticked, InstrumentChoice c)
                    {
                        StripPick p;
                        p.type = StripPick::Instrument;
                        p.shelf = c.shelf;
                        p.instrument = c.instrument;
                        p.word = std::move (c.word);
                        add (m, text, true, ticked, std::move (p));
                    });
            menu.addSubMenu (shelfName (f), std::move (shelfItems));
        }
    }

    void presets (juce::PopupMenu& menu)
    {
        menu.addSectionHeader ("YOUR PRESETS");
        names (menu, state.userPresets, StripPick::Preset, state.isSynth, state.currentPreset, kNoneSaved);
        menu.addSectionHeader ("FACTORY");
        for (const auto& name : state.factoryPresets)
            add (menu, name, true, state.isSynth && name == state.currentPreset,
                named (StripPick::Preset, name));
    }

    void kits (juce::PopupMenu& menu)
    {
        menu.addSectionHeader ("YOUR KITS");
        names (menu, state.userKits, StripPick::Kit, state.isKit, state.currentKit, kNoneSaved);
        menu.addSectionHeader ("PRODUCER KITS");
        names (menu, state.producerKits, StripPick::Kit, state.isKit, state.currentKit, kNoneBuilt);
    }

    void saves (juce::PopupMenu& menu, int32_t save, bool enabled)
    {
        add (menu, "SAVE", enabled, false, named (save, {}));
        add (menu, utf8 (kSaveAs), enabled, false, named (save + 1, {}));
    }

    // The sub-menus are filled in place so the ids run on through them in order.
    void subMenu (juce::PopupMenu& menu, const char* title, void (Builder::*fill) (juce::PopupMenu&))
    {
        auto m = sub ();
        (this->*fill) (m);
        menu.addSubMenu (title, std::move (m));
    }
};
} // namespace

StripPick StripMenu::pickFor (int result) const
{
    if (result < 1 || result > (int)picks.size ())
        return {};
    return picks[(size_t)result - 1];
}

StripMenu buildStripMenu (StripList list, const StripMenuState& state)
{
    StripMenu built;
    Builder b { built, state };
    auto& menu = built.menu;
    menu.setLookAndFeel (&built.look.get ());
    switch (list)
    {
    case StripList::Instruments:
        b.instruments (menu);
        menu.addSeparator ();
        b.subMenu (menu, "SYNTH PRESETS", &Builder::presets);
        b.subMenu (menu, "KITS", &Builder::kits);
        break;
    case StripList::SynthPresets:
        b.saves (menu, StripPick::SavePreset, state.isSynth);
        b.presets (menu);
        menu.addSeparator ();
        b.subMenu (menu, "INSTRUMENTS", &Builder::instruments);
        b.subMenu (menu, "KITS", &Builder::kits);
        break;
    case StripList::Kits:
        b.saves (menu, StripPick::SaveKit, state.isKit);
        b.kits (menu);
        menu.addSeparator ();
        b.subMenu (menu, "INSTRUMENTS", &Builder::instruments);
        b.subMenu (menu, "SYNTH PRESETS", &Builder::presets);
        break;
    }
    return built;
}

void showStripMenu (juce::Component& owner, StripList list, const StripMenuState& state, bool insideWindow,
    std::function<void (StripPick)> onPick)
{
    auto built = std::make_shared<StripMenu> (buildStripMenu (list, state));
    auto options = juce::PopupMenu::Options ().withTargetComponent (&owner);
    if (insideWindow)
        options = options.withParentComponent (owner.getTopLevelComponent ());
    // The picks and the look stay with the callback until the menu closes.
    built->menu.showMenuAsync (options,
        [built, onPick = std::move (onPick)] (int result)
        {
            if (onPick)
                onPick (built->pickFor (result));
        });
}
} // namespace kobu::ui
