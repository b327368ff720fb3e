// The main component's mixer side: what each channel shows, opening and
// closing the mixer in place of the strip rows, and the live-input channels
// it adds and removes.

#include "shell/MainComponent.h"

#include "mixer/InputChoices.h"

#include "kobu/Diagnostics.h"
#include "kobu/fx/Rack.h"
#include "kobu/library/KitPads.h"
#include "kobu/library/SampleTags.h"
#include "kobu/synth/PlayerPreset.h"

namespace
{
constexpr int kExtraBase = MainComponent::kPlayers;
constexpr int kChannels = kobu::ui::MixerPanel::kChannels;

const juce::String kNoInputs = juce::String::fromUTF8 ("no audio inputs \xe2\x80\x94 Settings \xe2\x80\xba AUDIO");
const juce::String kHostOwnsInputs = "the host owns the inputs";
const juce::String kNoRoom = "32 extra channels is the most";
} // namespace

// ---- what each channel shows --------------------------------------------------------------

bool MainComponent::stripHasContent (int player) const
{
    if (player < 0 || player >= kPlayers)
        return false;
    const int mode = engine.strip (player).mode.load();
    return records[(size_t) player].sample != nullptr || mode == kobu::ModeSynth
           || (mode == kobu::ModeKit && soundRecords[(size_t) player].kit.hasAnyPad());
}

kobu::ui::MixerPanel::Channel MainComponent::mixerChannel (int c)
{
    kobu::ui::MixerPanel::Channel channel;
    if (c < 0 || c >= kChannels)
        return channel;
    if (c >= kExtraBase)
    {
        channel.live = inputRouting.channels[(size_t) c].inUse.load();
        channel.name = channel.subtitle = "EXTRA " + juce::String (c - 23);
        return channel;
    }
    const auto p = (size_t) c;
    auto& ps = engine.strip (c);
    const int mode = ps.mode.load();
    const bool hasSample = records[p].sample != nullptr;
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
        if (! kit.name.empty())
            if (const auto* stored = soundsControl.getKitStore().find (kit.name))
                channel.modified = ! kobu::ui::kitsMatch (soundsControl.currentKit (c), *stored);
        return channel;
    }
    const int instrument = records[p].instrument;
    const auto text = instrument < 0
                          ? juce::String (std::string (
                              kobu::library::kShelves[(size_t) juce::jlimit (0, 7, records[p].family)].name))
                          : juce::String (std::string (kobu::library::instrumentWord (instrument)));
    channel.name = text.toUpperCase();
    channel.subtitle = channel.name;
    if (instrument == 12 || instrument == 13)
        channel.name = (channel.name + juce::String::fromUTF8 (" \xe2\x80\x93 ") + (instrument == 12 ? "mono" : "poly"))
                           .toUpperCase();
    if (hasSample)
    {
        channel.sample = records[p].sample;
        // The mini waveform's label: the file's name, not its folders.
        const auto path = records[p].path.toStdString();
        channel.file = juce::String::fromUTF8 (std::string (kobu::library::fileNamePart (path)).c_str());
        if (mode == kobu::ModeSlice)
            channel.slices = records[p].shownSlices;
    }
    return channel;
}

// ---- building, opening and closing ----------------------------------------------------------

void MainComponent::buildMixer()
{
    mixer = std::make_unique<kobu::ui::MixerPanel> (engine);
    auto& m = *mixer;
    m.channelAt = [this] (int c) { return mixerChannel (c); };
    m.selectedChannel = [this] { return focus.screen * kRows + focus.row; };
    m.onClose = [this] { closeMixer(); };
    m.onSelectChannel = [this] (int c)
    {
        if (c / kRows != focus.screen)
            masterBar->setScreen (c / kRows);
        setScreenPosition (c % kRows);
        for (const int shown : mixer->shownChannels())
            mixer->refreshStrip (shown);
    };
    m.onShowChannel = [this] (int c)
    {
        closeMixer();
        masterBar->setScreen (c / kRows);
        setScreenPosition (c % kRows);
    };
    // The title's list button and arrows act through the strip row of the
    // channel, its bank shown first.
    m.onInstrumentMenu = [this] (int c, kobu::ui::InstrumentButton& button)
    {
        if (showStrip (c))
            strips[(size_t)(c % kRows)]->openStripListUnder (button);
    };
    m.onStep = [this] (int c, int step)
    {
        if (showStrip (c))
            soundsControl.cycleSample (c % kRows, step);
    };
    m.onOpenFx = [this] (int c, int position, juce::Rectangle<int> bounds) { openFxEditor (c, position, bounds); };
    m.openFx = [this]
    {
        return fxEditor != nullptr ? std::pair<int, int> (fxEditor->channel(), fxEditor->position())
                                   : std::pair<int, int> (-1, -1);
    };
    if (! rig.hostOwnsInputs())
    {
        m.onAddChannel = [this]
        {
            const int c = addExtraChannel();
            if (c >= 0)
                mixer->scrollToShow (c);
        };
        m.onRemoveChannel = [this] (int c) { removeExtraChannel (c); };
        m.inputChoices = [this] (int c, int& selected) { return inputMenuItems (c, selected); };
        m.onInputChosen = [this] (int c, int choice) { setInputChoice (c, choice); };
        m.onInputEdited = [this] (int, bool now) { inputEdited (now); };
        m.setInputRouting (&inputRouting);
    }
    addChildComponent (m);

    masterBar->onMixer = [this] { toggleMixer(); };
    masterBar->onScreenTab = [this] (int) { closeMixer(); };
}

bool MainComponent::showStrip (int c)
{
    if (c < 0 || c >= kPlayers)
        return false;
    if (c / kRows != focus.screen)
        masterBar->setScreen (c / kRows);
    setScreenPosition (c % kRows);
    return c / kRows == focus.screen;
}

void MainComponent::openMixer()
{
    if (mixer == nullptr || mixer->isVisible())
        return;
    mixer->refreshChannels();
    mixer->setVisible (true);
    pollMixer();
    masterBar->setMixerOpen (true);
    resized();
    mixer->toFront (false);
    // What floats over the window stays above the mixer.
    placeStripPopups();
    if (mapOverlay != nullptr)
        mapOverlay->toFront (false);
    kobu::diagLog (juce::String::fromUTF8 ("mixer: open \xc2\xb7 ") + mixer->describeLayout());
}

void MainComponent::closeMixer()
{
    if (mixer == nullptr || ! mixer->isVisible())
        return;
    for (auto& row : strips)
        row->setVisible (true);
    mixer->setVisible (false);
    masterBar->setMixerOpen (false);
    for (auto& row : strips)
        row->refresh();
    grabKeyboardFocus();
    kobu::diagLog ("mixer: shut");
}

void MainComponent::toggleMixer()
{
    if (mixerOpen())
        closeMixer();
    else
        openMixer();
}

void MainComponent::hideCoveredStrips()
{
    // A closed mixer leaves the rows alone: closing it showed them all.
    if (! mixerOpen())
        return;
    for (auto& row : strips)
        row->setVisible (! mixer->getBounds().contains (row->getBounds()));
}

// ---- effect editor -------------------------------------------------------------------------------

void MainComponent::openFxEditor (int c, int position, juce::Rectangle<int> slotBounds)
{
    if (c < 0 || c >= kChannels || position < 0 || position >= kobu::fx::Rack::kSlots)
        return;
    if (fxEditor != nullptr && fxEditor->channel() == c && fxEditor->position() == position)
    {
        closeFxEditor(); // a second click on the slot closes it
        return;
    }
    closeFxEditor();
    fxEditor = std::make_unique<kobu::ui::FxEditor> (engine, c, position, kobu::ui::MixerPanel::channelColour (c),
                                                     mixerChannel (c).name);
    fxEditor->onClose = [safe = juce::Component::SafePointer<MainComponent> (this)]
    {
        // The editor asks from inside its own handlers: it goes later.
        juce::MessageManager::callAsync ([safe]
        {
            if (safe != nullptr)
                safe->closeFxEditor();
        });
    };
    addAndMakeVisible (*fxEditor);

    const auto slot = getLocalArea (nullptr, slotBounds);
    const int w = getWidth();
    const int h = getHeight();
    const int ew = fxEditor->getWidth();
    const int eh = fxEditor->getHeight();
    int left = slot.getRight() + ew <= w ? slot.getRight() : slot.getX() - ew;
    left = juce::jlimit (0, juce::jmax (w - ew, 0), left);
    const int top = slot.getY() < 52 ? 52 : juce::jmin (slot.getY(), juce::jmax (h - eh, 52));
    fxEditor->setTopLeftPosition (left, top);
    fxEditor->toFront (true);
    if (mapOverlay != nullptr)
        mapOverlay->toFront (false);

    const auto label = c < kPlayers ? juce::String (c + 1) : "E" + juce::String (c - 23);
    kobu::diagLog ("fx: editor " + label + "." + juce::String (position + 1) + " "
                   + kobu::fxKindName (fxEditor->shownKind()));
}

void MainComponent::closeFxEditor()
{
    if (fxEditor == nullptr)
        return;
    removeChildComponent (fxEditor.get());
    fxEditor.reset();
    grabKeyboardFocus();
}

// ---- upkeep ------------------------------------------------------------------------------------

void MainComponent::pollMixer()
{
    if (mixer == nullptr || rig.hostOwnsInputs())
        return;
    // The counter wraps after ~49 days: "due" is a signed difference.
    if (routingSaveAt != 0 && (juce::int32) (juce::Time::getMillisecondCounter() - routingSaveAt) >= 0)
    {
        routingSaveAt = 0;
        inputRouting.save();
    }
    for (int p = 0; p < kPlayers; ++p)
    {
        const bool has = stripHasContent (p);
        auto& in = inputRouting.channels[(size_t) p];
        if (mixerContent[(size_t) p] && ! has && in.inUse.load())
        {
            in.inUse = false;
            if (inputRouting.onChange)
                inputRouting.onChange();
            inputRouting.save();
            kobu::diagLog ("mixer: player " + juce::String (p + 1) + " emptied, no longer a channel");
        }
        mixerContent[(size_t) p] = has;
    }
    if (! mixer->isVisible())
        return;

    juce::String reason;
    if (inputRouting.inputCount() <= 0)
        reason = kNoInputs;
    else if (kobu::ui::firstFreeExtra (inputRouting) < 0)
        reason = kNoRoom;
    mixer->setAddAvailable (reason.isEmpty(), reason);

    // The first clipping input, else the first too hot one, in the order shown.
    juce::String warning;
    for (const bool clipping : { true, false })
    {
        for (const int c : mixer->shownChannels())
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
    mixer->setNotice (warning);
}

// ---- live-input channels -------------------------------------------------------------------------

int MainComponent::addExtraChannel()
{
    const int count = inputRouting.inputCount();
    const int i = kobu::ui::firstFreeExtra (inputRouting);
    if (rig.hostOwnsInputs() || count <= 0 || i < 0)
        return -1;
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
        in.inUse = true;
        inputRouting.rebuild();
    }
    inputRouting.save();
    mixer->refreshChannels();
    kobu::diagLog ("mixer: + added EXTRA " + juce::String (i + 1) + " on "
                   + kobu::ui::inputLabel ({ input, false }));
    return d;
}

void MainComponent::removeExtraChannel (int c)
{
    if (c < 0 || c >= kChannels || ! inputRouting.channels[(size_t) c].inUse.load())
        return;
    if (c < kPlayers && stripHasContent (c))
        return;
    engine.channel (c).solo = false;
    auto& in = inputRouting.channels[(size_t) c];
    inputRouting.setLive (c, false);
    inputRouting.clearClip (c);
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
    mixer->refreshChannels();
    kobu::diagLog ("mixer: removed " + (c < kPlayers ? "player " + juce::String (c + 1) : "EXTRA " + juce::String (c - 23)));
}

// ---- input choices -------------------------------------------------------------------------------

juce::StringArray MainComponent::inputMenuItems (int c, int& selected)
{
    const int count = inputRouting.inputCount();
    juce::StringArray names;
    if (auto* devices = rig.deviceManager())
        if (auto* device = devices->getCurrentAudioDevice())
            names = device->getInputChannelNames();

    juce::StringArray items { juce::String::fromUTF8 ("\xe2\x80\x94 default \xe2\x80\x94"),
                              juce::String::fromUTF8 ("\xe2\x80\x94 none \xe2\x80\x94") };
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

void MainComponent::setInputChoice (int c, int choice)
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
        const int k = choice - 2;
        if (k >= 0 && k < count)
            inputRouting.setSource (c, { k, false });
        else if (k >= count && k - count + 1 < count)
            inputRouting.setSource (c, { k - count, true });
        else
            return;
    }
    inputRouting.clearClip (c);
    inputRouting.save();
}

void MainComponent::inputEdited (bool now)
{
    if (now)
    {
        routingSaveAt = 0;
        inputRouting.save();
        return;
    }
    routingSaveAt = juce::Time::getMillisecondCounter() + 400;
    if (routingSaveAt <= 1)
        routingSaveAt = 1;
}

void MainComponent::registerMixerTargets()
{
    // They act on the players themselves, so they work with the mixer closed;
    // the mixer shows the values at its next refresh.
    for (int n = 1; n <= kPlayers; ++n)
    {
        auto& ps = engine.strip (n - 1);
        const auto id = "p" + std::to_string (n) + ".";
        const auto label = "PLAYER " + std::to_string (n) + " ";
        registry.add (
            id + "pan", label + "PAN", "MIXER", kobu::ui::MapRegistry::Kind::Continuous,
            [&ps] (float v) { ps.pan.value = 2.0f * v - 1.0f; }, [&ps] { return ps.pan.value.load() * 0.5f + 0.5f; },
            nullptr);
        registry.add (
            id + "mute", label + "MUTE", "MIXER", kobu::ui::MapRegistry::Kind::Toggle,
            [&ps] (float v) { ps.mute = v >= 0.5f; }, [&ps] { return ps.mute ? 1.0f : 0.0f; }, nullptr);
        registry.add (
            id + "solo", label + "SOLO", "MIXER", kobu::ui::MapRegistry::Kind::Toggle,
            [&ps] (float v) { ps.solo = v >= 0.5f; }, [&ps] { return ps.solo ? 1.0f : 0.0f; }, nullptr);
    }
}
