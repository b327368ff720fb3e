/*
 * Builds the mixer's picture of each channel and carries out changes to the input routing.
 * mixerChannel assembles a fresh snapshot from the engine, the records and the routing on each
 * call. Edits change inputRouting first, then save it, and adding or removing a channel finally
 * tells the panel through the port. pollMixer is to be called regularly: it performs the delayed
 * save, notices emptied players and refreshes the panel's messages. While the host owns the
 * inputs, polling, adding a channel and capturing or applying extras do nothing.
 */
#include "mixer/MixerController.h"

#include "common/InstrumentNames.h"
#include "mixer/InputChoices.h"
#include "project/KitSounds.h"

#include "kobu/Diagnostics.h"
#include "kobu/fx/Rack.h"
#include "kobu/harmony/KitPads.h"
#include "kobu/library/SampleTags.h"
#include "kobu/synth/PlayerPreset.h"

#include <algorithm>
#include <utility>

namespace
{
constexpr int kExtraBase = kobu::ui::Players::kPlayers;
constexpr int kChannels = kobu::InputRouting::kChannels;

const juce::String kNoInputs = juce::String::fromUTF8 ("no audio inputs \xe2\x80\x94 Settings \xe2\x80\xba AUDIO");
const juce::String kHostOwnsInputs = "the host owns the inputs";
const juce::String kNoRoom = "32 extra channels is the most";
} // namespace

namespace kobu::ui
{
// Only the port is taken over; the rig, records and sounds controller are held by reference and
// must outlive this object.
MixerController::MixerController (Rig& r, const Players& players, const SoundRecords& sounds,
                                  SoundsController& soundsController, Port p)
    : rig (r),
      engine (r.engine),
      inputRouting (r.inputRouting),
      records (players),
      soundRecords (sounds),
      soundsControl (soundsController),
      port (std::move (p))
{
}

// ---- what each channel shows --------------------------------------------------------------

bool MixerController::stripHasContent (int player) const
{
    if (player < 0 || player >= kPlayers)
        return false;
    const int mode = engine.strip (player).mode.load();
    // A sample counts in any mode, so a player in kit mode without filled pads still has content
    // while stripSamples is set.
    return records[(size_t) player].stripSamples != nullptr || mode == kobu::ModeSynth
           || (mode == kobu::ModeKit && soundRecords[(size_t) player].kit.hasAnyPad());
}

MixerChannel MixerController::mixerChannel (int c)
{
    kobu::ui::MixerChannel channel;
    if (c < 0 || c >= kChannels)
        return channel;
    // EXTRA channels must return here, because the records and strips below are indexed by player
    // only.
    if (c >= kExtraBase)
    {
        channel.live = inputRouting.channels[(size_t) c].inUse.load();
        // Numbering for display starts at 1: channel 24 reads "EXTRA 1". The 23 is kPlayers − 1
        // and must follow any change to the player count.
        channel.name = channel.subtitle = "EXTRA " + juce::String (c - 23);
        return channel;
    }
    const auto p = (size_t) c;
    auto& ps = engine.strip (c);
    const int mode = ps.mode.load();
    const bool hasSample = records[p].stripSamples != nullptr;
    channel.hasContent = stripHasContent (c);
    if (! channel.hasContent)
    {
        // A player with nothing to mix shows while a live input is routed to it.
        const auto& in = inputRouting.channels[p];
        if (! rig.hostOwnsInputs() && (in.live.load() || in.inUse.load()))
        {
            channel.live = true;
            channel.kind = mode;
            const auto label = kobu::ui::inputLabel (kobu::InputSource::fromWord (in.source.load()));
            channel.name = channel.subtitle = label.isEmpty() ? juce::String ("INPUT") : label;
        }
        return channel;
    }
    channel.kind = mode;
    if (mode == kobu::ModeSynth)
    {
        const auto patch = ps.synth.nameText();
        channel.name = juce::String::fromUTF8 (patch.c_str()).toUpperCase();
        channel.file = channel.name;
        channel.named = true;
        // The store is searched by the upper-case name shown. A patch the store does not know by
        // that name is never marked modified, as there is nothing to compare it with.
        const auto* stored = soundsControl.getPresetStore().find (channel.name.toStdString());
        channel.modified = stored != nullptr && ! kobu::synth::samePreset (kobu::synth::presetFromPlayer (ps), *stored);
        return channel;
    }
    if (mode == kobu::ModeKit)
    {
        const auto& kit = soundRecords[p].kit;
        channel.name = kit.name.empty() ? juce::String ("NEW KIT")
                                        : juce::String::fromUTF8 (kit.name.c_str()).toUpperCase();
        channel.file = channel.name;
        channel.named = true;
        // Unlike the patch above, a kit is looked up by its name as written, not by the upper-case
        // one shown. An unnamed or unstored kit stays unmodified.
        if (! kit.name.empty())
            if (const auto* stored = soundsControl.getKitStore().find (kit.name))
                channel.modified = ! kobu::ui::kitsMatch (soundsControl.currentKit (c), *stored);
        return channel;
    }
    // The strip's own name, as its row shows it.
    channel.name = kobu::ui::stripLabel (records[p].stripFamily, records[p].instrument, records[p].userInstrument);
    channel.subtitle = channel.name;
    if (hasSample)
    {
        // The snapshot shares ownership, so the sample stays alive for as long as the panel keeps
        // the channel, even if the player loads another.
        channel.sample = records[p].stripSamples;
        // The mini waveform's label: the file's name, not its folders.
        const auto path = records[p].path.toStdString();
        channel.file = juce::String::fromUTF8 (std::string (kobu::library::fileNamePart (path)).c_str());
        if (mode == kobu::ModeSlice)
            channel.slices = records[p].shownSlices;
    }
    return channel;
}

// ---- upkeep ------------------------------------------------------------------------------------

void MixerController::pollMixer()
{
    if (rig.hostOwnsInputs())
        return;
    // The counter wraps after ~49 days: "due" is a signed difference.
    if (routingSaveAt != 0 && (juce::int32) (juce::Time::getMillisecondCounter() - routingSaveAt) >= 0)
    {
        // For example, with a due time of 10 just after the wrap and a counter of 4294967290, the
        // difference is −16, so the save still waits; at 10 it becomes 0 and the save runs.
        routingSaveAt = 0;
        inputRouting.save();
    }
    for (int p = 0; p < kPlayers; ++p)
    {
        const bool has = stripHasContent (p);
        auto& in = inputRouting.channels[(size_t) p];
        // Only the change from content to none takes a player out. A player that was already empty
        // at the last poll may be in use for its live input and must stay. mixerContent starts all
        // false, so the first poll removes nobody.
        if (mixerContent[(size_t) p] && ! has && in.inUse.load())
        {
            // live is left alone: a player whose input is live still shows through mixerChannel.
            in.inUse = false;
            if (inputRouting.onChange)
                inputRouting.onChange();
            inputRouting.save();
            kobu::diagLog ("mixer: player " + juce::String (p + 1) + " emptied, no longer a channel");
        }
        mixerContent[(size_t) p] = has;
    }
    // The save and the clean-up above must run even with the panel hidden; only the messages below
    // depend on it.
    if (! port.panelShowing())
        return;

    // Missing inputs take precedence over missing room, and a reason left empty offers the add
    // column.
    juce::String reason;
    if (inputRouting.inputCount() <= 0)
        reason = kNoInputs;
    else if (kobu::ui::firstFreeExtra (inputRouting) < 0)
        reason = kNoRoom;
    port.showAddReason (reason);

    // The first clipping input, else the first too hot one, in the order shown.
    juce::String warning;
    for (const bool clipping : { true, false })
    {
        // One full pass per severity: if channel 3 is too hot and channel 7 is clipping, channel 7
        // gives the warning. The numbers index the routing directly, so the port must return only
        // values from 0 to kChannels − 1.
        for (const int c : port.shownChannels())
        {
            const auto& in = inputRouting.channels[(size_t) c];
            if (clipping ? in.clipIn.load() : in.clipOut.load())
            {
                const auto label = kobu::ui::inputLabel (kobu::InputSource::fromWord (in.source.load()));
                warning = label
                          + juce::String::fromUTF8 (clipping
                                                        ? " is clipping at the interface \xe2\x80\x94 turn its gain down, or press PAD"
                                                        : " is too hot \xe2\x80\x94 turn GAIN down");
                break;
            }
        }
        if (warning.isNotEmpty())
            break;
    }
    // Sent on each poll, also when empty, so that an old warning goes away once its cause is
    // cleared.
    port.showNotice (warning);
}

// ---- live-input channels -------------------------------------------------------------------------

int MixerController::addExtraChannel()
{
    const int count = inputRouting.inputCount();
    const int i = kobu::ui::firstFreeExtra (inputRouting);
    if (rig.hostOwnsInputs() || count <= 0 || i < 0)
        return -1;
    // The slot may have been used before, so its mixer settings are reset before the new input is
    // routed to it.
    engine.resetExtraChannel (i);

    // The first device input no channel listens to with a source of its own;
    // input 0 when all are taken.
    int input = 0;
    for (int j = 0; j < count; ++j)
    {
        bool used = false;
        for (int c = 0; c < kChannels && ! used; ++c)
        {
            const auto& link = inputRouting.links[(size_t) c];
            const auto& in = inputRouting.channels[(size_t) c];
            // A stereo source takes two inputs. With input 0 taken in mono and a stereo source
            // starting at 2, inputs 0, 2 and 3 are used and the search picks 1. Channels that
            // follow the default do not claim an input.
            used = ! link.follows && (in.live.load() || in.inUse.load()) && link.own.first >= 0
                   && (j == link.own.first || (link.own.stereo && j == link.own.first + 1));
        }
        if (! used)
        {
            input = j;
            break;
        }
    }

    const int d = kExtraBase + i;
    auto& in = inputRouting.channels[(size_t) d];
    inputRouting.setSource (d, { input, false });
    inputRouting.setGainDb (d, 0.0f);
    inputRouting.setLive (d, false);
    inputRouting.clearClip (d);
    if (! in.inUse.load())
    {
        // inUse is set before the rebuild, since an EXTRA channel out of use reads nothing.
        in.inUse = true;
        inputRouting.rebuild();
    }
    inputRouting.save();
    port.channelsChanged();
    kobu::diagLog ("mixer: + added EXTRA " + juce::String (i + 1) + " on "
                   + kobu::ui::inputLabel ({ input, false }));
    return d;
}

void MixerController::removeExtraChannel (int c)
{
    if (c < 0 || c >= kChannels || ! inputRouting.channels[(size_t) c].inUse.load())
        return;
    // A player with a sound of its own belongs in the mixer whatever its input does.
    if (c < kPlayers && stripHasContent (c))
        return;
    // Otherwise the solo would stay set on a channel the mixer no longer shows.
    engine.channel (c).solo = false;
    auto& in = inputRouting.channels[(size_t) c];
    inputRouting.setLive (c, false);
    inputRouting.clearClip (c);
    // An emptied player goes back to the default input at 0 dB. An EXTRA channel keeps its source
    // and gain here, because addExtraChannel sets both anew when the slot is used again.
    if (c < kPlayers)
    {
        inputRouting.setFollows (c);
        inputRouting.setGainDb (c, 0.0f);
    }
    in.inUse = false;
    if (c >= kPlayers)
        inputRouting.rebuild(); // an EXTRA channel out of use reads nothing
    else if (inputRouting.onChange)
        inputRouting.onChange();
    inputRouting.save();
    port.channelsChanged();
    kobu::diagLog ("mixer: removed " + (c < kPlayers ? "player " + juce::String (c + 1) : "EXTRA " + juce::String (c - 23)));
}

// ---- input choices -------------------------------------------------------------------------------

juce::StringArray MixerController::inputMenuItems (int c, int& selected)
{
    const int count = inputRouting.inputCount();
    juce::StringArray names;
    if (auto* devices = rig.deviceManager())
        if (auto* device = devices->getCurrentAudioDevice())
            names = device->getInputChannelNames();

    juce::StringArray items { juce::String::fromUTF8 ("\xe2\x80\x94 default \xe2\x80\x94"),
                              juce::String::fromUTF8 ("\xe2\x80\x94 none \xe2\x80\x94") };
    // Item order is a contract with setInputChoice: 0 default, 1 none, then the mono inputs, then
    // the pairs by their first input. With 4 inputs, mono items are 2 to 5 and pairs 6 to 8, so a
    // stereo source starting at input 1 is item 4 + 1 + 2 = 7.
    items.addArray (kobu::ui::inputChoiceList (count, names));
    selected = 0;
    if (c < 0 || c >= kChannels || inputRouting.links[(size_t) c].follows)
        return items;
    const auto own = inputRouting.links[(size_t) c].own;
    if (own.first < 0)
        selected = 1;
    else if (! own.stereo && own.first < count)
        selected = own.first + 2;
    else if (own.stereo && own.first + 1 < count)
        selected = count + own.first + 2;
    else
    {
        // Kept routed for the device that has it; shown as it is.
        items.add (kobu::ui::notConnected (own));
        selected = items.size() - 1;
    }
    return items;
}

void MixerController::setInputChoice (int c, int choice)
{
    if (c < 0 || c >= kChannels)
    {
        inputRouting.save();
        return;
    }
    const int count = inputRouting.inputCount();
    if (choice == 0)
        inputRouting.setFollows (c);
    else if (choice == 1)
        inputRouting.setSource (c, {});
    else
    {
        // The reverse of inputMenuItems. With 4 inputs, choice 7 gives k = 5, the pair starting at
        // input 1. The item for a source that is not connected would be 9: k = 7 passes neither
        // test, so picking it leaves the saved source as it is.
        const int k = choice - 2;
        if (k >= 0 && k < count)
            inputRouting.setSource (c, { k, false });
        else if (k >= count && k - count + 1 < count)
            inputRouting.setSource (c, { k - count, true });
        else
            return;
    }
    // Clip marks belong to the former input and must not raise a warning for the new one.
    inputRouting.clearClip (c);
    inputRouting.save();
}

void MixerController::inputEdited (bool now)
{
    if (now)
    {
        // Saving now covers any gain change still waiting, so the delayed save is cancelled.
        routingSaveAt = 0;
        inputRouting.save();
        return;
    }
    // Each further change moves the due time on, so a drag is saved once, after it rests.
    routingSaveAt = juce::Time::getMillisecondCounter() + 400;
    // Zero means that no save is due. A counter of 4294966896 plus 400 wraps to exactly 0, and the
    // save would be lost without this step to 1.
    if (routingSaveAt <= 1)
        routingSaveAt = 1;
}

void MixerController::captureExtras (std::vector<kobu::ExtraChannel>& extras) const
{
    if (rig.hostOwnsInputs())
        return;
    for (int k = 0; k < kobu::Engine::kExtraChannels; ++k)
    {
        if (! inputRouting.channels[(size_t) (kPlayers + k)].inUse.load())
            continue;
        kobu::SessionData::Player p;
        engine.extra (k).captureMixer (p);
        // Entries are appended with their slot number, since unused slots leave gaps; the caller's
        // list is not emptied first.
        extras.push_back ({ k, std::move (p) });
    }
}

void MixerController::applyExtras (const std::vector<kobu::ExtraChannel>& extras)
{
    // The extra live-input channels: the project's settings at once, and a
    // channel in use that the project does not hold back to its defaults.
    if (! rig.hostOwnsInputs())
        for (int k = 0; k < kobu::Engine::kExtraChannels; ++k)
        {
            // Matching goes by slot, not by place in the list; if a slot occurs twice, the first
            // entry counts.
            const auto entry = std::find_if (
                extras.begin (), extras.end (), [k] (const kobu::ExtraChannel& e) { return e.slot == k; });
            if (entry == extras.end ())
            {
                // A slot out of use can keep old settings, as addExtraChannel resets it before
                // use.
                if (inputRouting.channels[(size_t)(kPlayers + k)].inUse.load ())
                    engine.resetExtraChannel (k);
                continue;
            }
            // Only the mixer settings come from the project: neither inUse nor the input source
            // changes here. An entry for a slot out of use is still loaded into the engine.
            auto& channel = engine.extra (k);
            channel.applyMixAndPan (entry->p, true);
            channel.mute = entry->p.mute;
            channel.solo = entry->p.solo;
            channel.fx.loadSlots (entry->p.fx);
        }
}
} // namespace kobu::ui
