// The MIDI, input routing and mapping hooks: a list of MIDI input names for
// the routing, strips linked to MIDI channels, audio inputs routed to strips,
// MIDI-map bindings added and MIDI-map events played into the main component.

#include "hooks/StartupHooks.h"

#include "shell/MainComponent.h"

using namespace kobu::hooks;

namespace
{
/** "note60", "cc7", "bend" or a bare controller number, after "@" a channel. */
struct Message
{
    // Control change is the default, so a bare "7" and "cc7" read alike.
    kobu::ui::MidiMap::Type type = kobu::ui::MidiMap::Type::cc;
    int number = 0;
    int channel = 0;
    // Tells a missing "@" from "@0", since both leave the channel at 0. Played events need the
    // difference, bindings don't.
    bool channelGiven = false;
};

// Splits off the channel first, then reads the type from the prefix. "note60@2" gives a note,
// number 60, channel 2, while "bend" keeps number 0.
Message readMessage (const juce::String& text)
{
    Message m;
    auto body = text;
    if (text.containsChar ('@'))
    {
        m.channel = leadingInt (afterFirst (text, '@'));
        m.channelGiven = true;
        body = beforeFirst (text, '@');
    }
    if (body.startsWith ("note"))
    {
        m.type = kobu::ui::MidiMap::Type::note;
        m.number = leadingInt (body.substring (4));
    }
    else if (body.startsWith ("bend"))
        m.type = kobu::ui::MidiMap::Type::bend;
    else
        m.number = leadingInt (body.startsWith ("cc") ? body.substring (2) : body);
    return m;
}
} // namespace

void StartupHooks::midiAndInputs (MainComponent& m, const Environment& env)
{
    // Replaces the routing's list of open devices with these names, before the links below are
    // made.
    if (const auto fake = env.raw ("KOBU_MIDI_FAKE"); fake.has_value () && fake->isNotEmpty ())
    {
        std::vector<std::string> names;
        for (const auto& item : splitItems (*fake, ','))
            names.push_back (item.trim ().toStdString ());
        m.getRig ().midiRouting.setOpenDevices (names);
    }

    const auto glue = splitItems (env.text ("KOBU_MIDI_GLUE"), ',');
    for (const auto& item : glue)
    {
        // Strips are written from 1: "3:5" links strip index 2 to channel 5. Text without a number
        // becomes -1 and is skipped.
        const int strip = leadingInt (beforeFirst (item, ':')) - 1;
        const auto text = afterFirst (item, ':').trim ();
        // "*" is passed as channel 0. Numbers are held to 0 to 16 below, so "1:20" links channel
        // 16.
        const int channel = text == "*" ? 0 : leadingInt (text);
        if (strip >= 0 && strip < MainComponent::kPlayers)
            m.getRig ().midiRouting.setLink (strip, {}, juce::jlimit (0, 16, channel));
    }
    // One refresh after the whole list instead of one per link.
    if (!glue.isEmpty ())
        m.refreshInputBadges ();

    const auto inputs = splitItems (env.text ("KOBU_GLUE"), ',');
    for (const auto& item : inputs)
    {
        const int input = leadingInt (beforeFirst (item, ':')) - 1;
        const auto source = afterFirst (item, ':');
        if (input < 0 || input >= kobu::InputRouting::kChannels)
            continue;
        // Sources are written from 1 as well, and a "+" anywhere after the colon sets the flag:
        // "1:3+" gives input 0 the source { 2, true }.
        m.getRig ().inputRouting.setSource (input, { leadingInt (source) - 1, source.containsChar ('+') });
        // Made live after its source is set, so the input doesn't go live on an earlier source.
        m.getRig ().inputRouting.setLive (input, true);
    }
    if (!inputs.isEmpty ())
        m.refreshInputBadges ();
}

void StartupHooks::mapping (MainComponent& m, const Environment& env)
{
    const auto binds = splitItems (env.text ("KOBU_MAP"), ',');
    for (const auto& item : binds)
    {
        // The target comes first, then the message, as in "target:cc7@2". An item lacking either
        // is skipped.
        const auto target = beforeFirst (item, ':').trim ();
        const auto text = afterFirst (item, ':').trim ();
        if (target.isEmpty () || text.isEmpty ())
            continue;
        const auto message = readMessage (text);
        kobu::ui::MidiMap::Binding from;
        // Without "@" this stays 0, whereas a played event falls back to channel 1.
        from.channel = message.channel;
        from.type = message.type;
        from.number = message.number;
        m.getRig ().midiMap.bind (from, target.toStdString ());
    }
    if (!binds.isEmpty ())
        m.midi ().clampPadWindow ();

    for (const auto& item : splitItems (env.text ("KOBU_MAP_MIDI"), ','))
    {
        // "note60@2=100" plays note 60 on channel 2 with value 100.
        const auto message = readMessage (beforeFirst (item, '=').trim ());
        kobu::ui::MidiMap::Event event;
        event.channel = message.channelGiven ? message.channel : 1;
        event.type = message.type;
        event.number = message.number;
        event.value = leadingInt (afterFirst (item, '='));
        // As in MIDI, a note with value 0 counts as its release. "cc7=0" is an ordinary value.
        event.release = message.type == kobu::ui::MidiMap::Type::note && event.value == 0;
        // Applied at once and after the bindings above, so an event can use a binding from the
        // same start.
        m.midi ().applyMapEvent (event);
    }
}
