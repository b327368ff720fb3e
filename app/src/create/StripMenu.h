#pragma once

#include "create/InstrumentMenu.h"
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
/** The list that fills a strip's list menu; the other two follow as
    sub-menus. */
enum class StripList : int32_t
{
    Instruments = 0,
    SynthPresets = 1,
    Kits = 2
};

/** What the strip says about itself when it opens its list. */
struct StripMenuState
{
    int32_t shelf = -1;
    int32_t instrument = -1;
    std::string word;
    const library::UserVocab* vocabulary = nullptr;
    juce::StringArray userPresets;
    juce::StringArray factoryPresets;
    juce::String currentPreset; ///< the preset's name while the strip is a SYNTH
    bool isSynth = false;
    juce::StringArray userKits;
    juce::StringArray producerKits;
    juce::String currentKit; ///< the kit's name while the strip is a KIT
    bool isKit = false;
};

/** The answer of a strip's list menu. A dismissed menu answers None with
    shelf 0, instrument -1 and an empty word and name. */
struct StripPick
{
    enum Type : int32_t
    {
        None = 0,
        Instrument = 1, ///< shelf, instrument (-1 the whole shelf) and own word
        Preset = 2, ///< a synth preset by name
        SavePreset = 3, ///< SAVE the strip's synth preset
        SavePresetAs = 4, ///< SAVE AS… a name the musician gives
        Kit = 5, ///< a kit by name
        SaveKit = 6,
        SaveKitAs = 7
    };

    int32_t type = None;
    int32_t shelf = 0;
    int32_t instrument = -1;
    std::string word;
    juce::String name;
};

/** A built strip menu and its picks: item id k answers picks[k - 1]; any
    other id answers None. The look lives as long as the menu. */
struct StripMenu
{
    juce::SharedResourcePointer<theme::Look> look;
    juce::PopupMenu menu;
    std::vector<StripPick> picks;

    StripPick pickFor (int result) const;
};

/** Builds the menu: the asked list first, then the other two as sub-menus.
    The preset and kit lists start with SAVE and SAVE AS…, enabled only
    while the strip is of that kind; an empty list shows a "none yet" line
    that cannot be chosen. Message thread. */
StripMenu buildStripMenu (StripList list, const StripMenuState& state);

/** Builds the menu and opens it at the owner; returns at once. Inside the
    window it opens within the owner's top-level component, else as its own
    window. The answer runs once when the menu closes, with None when
    nothing was chosen. Message thread. */
void showStripMenu (juce::Component& owner, StripList list, const StripMenuState& state, bool insideWindow,
    std::function<void (StripPick)> onPick);
} // namespace kobu::ui
