// A strip row's lists under its instrument button: instruments, synth
// presets and kits, the one that fits the player first, the next one on a
// press while a list is showing or that has just closed it; and the answers
// handed to the row's callbacks.

#include "StripComponent.h"

#include "create/StripMenu.h"
#include "project/SoundStores.h"

#include "kobu/synth/PresetText.h"

namespace kobu::ui
{
namespace
{
/** A press within this long after a list closed was the press that closed it. */
constexpr juce::int64 kClosedByThisPress = 40;
} // namespace

void StripComponent::cycleStripList (bool insideWindow)
{
    const int m = state != nullptr ? (int)state->mode.load () : (int)ModeLoop;
    int list = m == ModeKit ? 2 : m == ModeSynth ? 1 : 0;
    // The last press on the row's clock: the system's press time moved onto it.
    const auto lastPress = lastPressClock ? lastPressClock ()
                                          : nowMs ()
                                                - (juce::Time::currentTimeMillis ()
                                                   - juce::Desktop::getInstance ()
                                                         .getMainMouseSource ()
                                                         .getLastMouseDownTime ()
                                                         .toMilliseconds ());
    const bool justClosed
        = lastPress > stripListOpenedMs && stripListClosedMs >= lastPress - kClosedByThisPress;
    if (stripListOpen || justClosed)
        list = (stripList + 1) % 3;
    if (stripListOpen)
        juce::PopupMenu::dismissAllActiveMenus ();
    openStripList (list, insideWindow);
}

void StripComponent::openStripListUnder (juce::Component& anchor)
{
    stripListAnchor = &anchor;
    cycleStripList (false);
}

void StripComponent::openStripList (int list, bool insideWindow)
{
    if (state == nullptr)
        return;
    const int m = (int)state->mode.load ();
    StripMenuState s;
    s.shelf = family;
    s.instrument = instrument;
    s.word = ownWord;
    s.vocabulary = vocabulary;
    if (presetStore != nullptr)
    {
        presetStore->rescan ();
        s.userPresets = presetStore->names;
    }
    for (const auto& p : synth::factoryPresets ())
        s.factoryPresets.add (juce::String::fromUTF8 (p.name));
    s.isSynth = m == ModeSynth;
    if (s.isSynth)
        s.currentPreset = juce::String::fromUTF8 (state->synth.nameText ().c_str ());
    if (kitStore != nullptr)
    {
        kitStore->rescan ();
        s.userKits = kitStore->userNames;
        s.producerKits = kitStore->producerNames;
    }
    s.isKit = m == ModeKit;
    s.currentKit = juce::String::fromUTF8 (shownKit.name.c_str ());

    stripListOpen = true;
    stripList = juce::jlimit (0, 2, list);
    stripListOpenedMs = nowMs ();
    const int generation = ++stripListGeneration;

    juce::Component* anchor
        = stripListAnchor != nullptr ? stripListAnchor.getComponent () : instrumentButton.get ();
    stripListAnchor = nullptr;
    if (auto* button = dynamic_cast<InstrumentButton*> (anchor))
    {
        button->lit = true;
        button->repaint ();
    }
    juce::Component::SafePointer<StripComponent> row (this);
    juce::Component::SafePointer<juce::Component> shownUnder (anchor);
    std::function<void (StripPick)> answer = [row, shownUnder, generation] (StripPick pick)
        {
            if (row == nullptr)
                return;
            if (row->stripListGeneration == generation)
            {
                row->stripListOpen = false;
                row->stripListClosedMs = row->nowMs ();
                if (auto* button = dynamic_cast<InstrumentButton*> (shownUnder.getComponent ()))
                {
                    button->lit = false;
                    button->repaint ();
                }
            }
            row->takeStripPick (pick);
        };
    if (showList)
        showList (*anchor, stripList, s, insideWindow, std::move (answer));
    else
        showStripMenu (*anchor, (StripList)stripList, s, insideWindow, std::move (answer));
}

void StripComponent::takeStripPick (const StripPick& pick)
{
    switch (pick.type)
    {
    case StripPick::Instrument:
        setInstrument (pick.shelf, pick.instrument, pick.word);
        if (onInstrumentPicked)
            onInstrumentPicked (rowIndex, pick.shelf, pick.instrument, pick.word);
        break;
    case StripPick::Preset:
        if (onSynthPresetPick)
            onSynthPresetPick (rowIndex, pick.name);
        break;
    case StripPick::SavePreset:
    case StripPick::SavePresetAs:
        if (onSynthPresetSave)
            onSynthPresetSave (rowIndex, pick.type == StripPick::SavePresetAs);
        break;
    case StripPick::Kit:
        if (onKitPick)
            onKitPick (rowIndex, pick.name);
        break;
    case StripPick::SaveKit:
    case StripPick::SaveKitAs:
        if (onKitSave)
            onKitSave (rowIndex, pick.type == StripPick::SaveKitAs);
        break;
    default:
        break;
    }
}
} // namespace kobu::ui
