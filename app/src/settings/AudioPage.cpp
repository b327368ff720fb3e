#include "AudioPage.h"

#include "PlayerTable.h"

#include "look/Theme.h"
#include "mixer/InputChoices.h"

#include <cmath>

namespace kobu::ui
{
namespace
{
constexpr int kTimerMs = 41;
constexpr int kHelpHeight = 18;
constexpr int kNoteGap = 10, kMuteRoom = 120, kMuteWidth = 110;
constexpr int kMeterWidth = 40, kMeterHeight = 8, kMeterFromRight = 104, kHearWidth = 56;
// The field ends 6 short of the meter.
constexpr int kFieldRoom = playerTable::kFieldLeft + kMeterFromRight + 6;

const juce::String& defaultItem ()
{
    static const auto text = juce::String::fromUTF8 ("\xe2\x80\x94 default \xe2\x80\x94");
    return text;
}

// The meter's colour: red at clipping, yellow when hot, else green.
juce::Colour meterColour (float level)
{
    return level >= 0.99f ? theme::red : level > 0.7f ? theme::yellow : theme::mint;
}
} // namespace

AudioPage::AudioPage (juce::AudioDeviceManager& deviceManager, InputRouting& inputRouting)
    : devices (deviceManager)
    , routing (inputRouting)
    , defaultInput (theme::blue)
    , muteAll ("MUTE ALL", theme::red)
{
    defaultInput.onChange = [this] (int index) { chooseDefault (index); };
    muteAll.onClick = [this]
    {
        routing.clearHear ();
        refresh ();
    };
    defaultInput.setFontHeight (playerTable::kTextHeight);
    muteAll.setFontHeight (playerTable::kTextHeight);
    addAndMakeVisible (defaultInput);
    addAndMakeVisible (muteAll);
    for (int i = 0; i < kPlayers; ++i)
    {
        auto& row = rows[(size_t)i];
        row.source = std::make_unique<SelectField> (theme::blue);
        row.hear = std::make_unique<Pill> ("HEAR", theme::mint);
        row.source->onChange = [this, i] (int index) { chooseSource (i, index); };
        row.hear->onClick = [this, i] { flipHear (i); };
        row.source->setFontHeight (playerTable::kTextHeight);
        row.hear->setFontHeight (playerTable::kTextHeight);
        addAndMakeVisible (*row.source);
        addAndMakeVisible (*row.hear);
    }
    refresh ();
}

AudioPage::~AudioPage () { stopTimer (); }

juce::StringArray AudioPage::sourceChoices (int n, const juce::StringArray& names, bool withDefault)
{
    juce::StringArray list;
    if (withDefault)
        list.add (defaultItem ());
    list.add (playerTable::noneItem ());
    list.addArray (inputChoiceList (juce::jmax (0, n), names));
    return list;
}

int AudioPage::choiceIndex (InputSource source, bool followsDefault, bool withDefault, int n)
{
    if (withDefault && followsDefault)
        return 0;
    const int d = withDefault ? 1 : 0;
    if (source.first < 0)
        return d;
    return (source.stereo ? n : 0) + source.first + d + 1;
}

InputSource AudioPage::decodeChoice (int index, bool withDefault, int n)
{
    const int d = withDefault ? 1 : 0;
    const int k = index - d - 1;
    if (k < 0)
        return {};
    if (k < n)
        return { k, false };
    if (k - n < n - 1)
        return { k - n, true };
    return {};
}

juce::String AudioPage::inputCountText () const
{
    if (inputCount <= 0)
        return juce::String::fromUTF8 ("NO INPUTS \xe2\x80\x94 CHECK THE I/O TAB");
    return juce::String (inputCount) + " INPUT" + (inputCount == 1 ? "" : "S") + " AVAILABLE";
}

bool AudioPage::notConnected (int player) const
{
    return player >= 0 && player < kPlayers && rows[(size_t)player].notConnected;
}

int AudioPage::resolvedFirst (int input) const
{
    return InputSource::fromWord (routing.channels[(size_t)input].source.load ()).first;
}

void AudioPage::refresh ()
{
    auto* device = devices.getCurrentAudioDevice ();
    const int n = device != nullptr ? device->getActiveInputChannels ().countNumberOfSetBits () : 0;
    const auto names = device != nullptr ? device->getInputChannelNames () : juce::StringArray ();
    routing.setInputCount (n);
    inputCount = routing.inputCount ();

    defaultInput.setItems (sourceChoices (inputCount, names, false));
    defaultInput.setSelectedIndex (choiceIndex (routing.defaultSource, false, false, inputCount));

    const auto playerList = sourceChoices (inputCount, names, true);
    for (int i = 0; i < kPlayers; ++i)
    {
        auto& row = rows[(size_t)i];
        const auto& link = routing.links[(size_t)i];
        const bool resolved = resolvedFirst (i) >= 0;
        row.notConnected = !link.follows && link.own.first >= 0 && !resolved;
        auto items = playerList;
        if (row.notConnected)
            items.add (ui::notConnected (link.own));
        if (items != row.source->items)
            row.source->setItems (items);
        row.source->setSelectedIndex (
            row.notConnected ? items.size () - 1 : choiceIndex (link.own, link.follows, true, inputCount));
        row.hear->setClickable (resolved);
        row.hear->setActive (resolved && routing.channels[(size_t)i].hear.load ());
    }
    monitoringOn = routing.anyMonitored ();
    muteAll.setActive (monitoringOn);
    repaint ();
}

void AudioPage::chooseDefault (int index)
{
    const auto source = decodeChoice (index, false, inputCount);
    if (source.word () != routing.defaultSource.word ())
    {
        routing.defaultSource = source;
        routing.rebuild ();
    }
    routing.save ();
    refresh ();
}

void AudioPage::chooseSource (int player, int index)
{
    if (index == 0)
        routing.setFollows (player);
    else
        routing.setSource (player, decodeChoice (index, true, inputCount));
    routing.save ();
    refresh ();
}

void AudioPage::flipHear (int player)
{
    // A player without a source has nothing to hear.
    if (resolvedFirst (player) < 0)
        return;
    auto& hear = routing.channels[(size_t)player].hear;
    hear.store (!hear.load ());
    refresh ();
}

void AudioPage::visibilityChanged ()
{
    if (isVisible ())
    {
        refresh ();
        startTimer (kTimerMs);
    }
    else
    {
        stopTimer ();
    }
}

void AudioPage::timerCallback ()
{
    // HEAR can change from the mixer too.
    for (int i = 0; i < kPlayers; ++i)
        rows[(size_t)i].hear->setActive (resolvedFirst (i) >= 0 && routing.channels[(size_t)i].hear.load ());
    if (const bool now = routing.anyMonitored (); now != monitoringOn)
    {
        monitoringOn = now;
        muteAll.setActive (now);
        repaint (monitorNote);
    }
    // Only the meters that would look different are redrawn: a page at rest
    // costs nothing but this loop.
    for (int i = 0; i < kPlayers; ++i)
        if (const float shown = meterShown (i); shown != rows[(size_t)i].meterShown)
        {
            rows[(size_t)i].meterShown = shown;
            repaint (rows[(size_t)i].meter);
        }
}

float AudioPage::meterShown (int player) const
{
    // The audio thread writes the level; a value read mid-update only
    // affects one frame.
    const float level = juce::jmin (1.0f, routing.channels[(size_t)player].meter.load ());
    return resolvedFirst (player) >= 0 && level > 0.0005f ? level : 0.0f;
}

void AudioPage::resized ()
{
    top = playerTable::layoutTop (getLocalBounds (), kHelpHeight);
    defaultInput.setBounds (top.field);
    auto row = top.secondRest;
    row.removeFromLeft (juce::jmin (row.getWidth (), kNoteGap));
    auto muteRoom = row.removeFromRight (juce::jmin (row.getWidth (), kMuteRoom));
    monitorNote = row;
    muteAll.setBounds (
        muteRoom.withSizeKeepingCentre (juce::jmin (muteRoom.getWidth (), kMuteWidth), playerTable::kPillHeight));

    bankLabels = playerTable::layoutBanks (top.banks, [&] (int player, juce::Rectangle<int> line)
    {
        auto& r = rows[(size_t)player];
        r.badge = playerTable::badgeIn (line);
        r.source->setBounds (line.withTrimmedLeft (playerTable::kFieldLeft)
                                 .withWidth (juce::jmax (0, line.getWidth () - kFieldRoom)));
        r.meter = juce::Rectangle<int> (line.getRight () - kMeterFromRight,
            line.getCentreY () - kMeterHeight / 2, kMeterWidth, kMeterHeight);
        r.hear->setBounds (line.removeFromRight (kHearWidth).withSizeKeepingCentre (kHearWidth, playerTable::kPillHeight));
    });
}

void AudioPage::paint (juce::Graphics& g)
{
    g.fillAll (theme::window);
    playerTable::paintHeading (g, "DEFAULT INPUT", top.heading);
    playerTable::paintHeading (g, "GLUE", top.secondHeading);
    playerTable::paintHelp (g, "Every player uses this unless you glue it to something else.", top.help);
    playerTable::paintCount (g, inputCountText (), top.count, inputCount <= 0);

    g.setColour (theme::backdrop);
    g.fillRect (top.divider);

    if (monitoringOn)
    {
        g.setFont (theme::mono (playerTable::kTextHeight, juce::Font::bold));
        g.setColour (theme::mint);
        g.drawText (juce::String::fromUTF8 ("MONITORING \xe2\x80\x94 MUTES WHEN THIS WINDOW CLOSES"),
            monitorNote, juce::Justification::centredLeft, false);
    }

    playerTable::paintBankLabels (g, bankLabels);
    for (int i = 0; i < kPlayers; ++i)
    {
        const auto& row = rows[(size_t)i];
        const bool resolved = resolvedFirst (i) >= 0;
        playerTable::paintBadge (g, row.badge, i, resolved);

        g.setColour (theme::well);
        g.fillRect (row.meter);
        if (const float level = meterShown (i); level > 0.0f)
        {
            const float width = std::sqrt (level) * (float)juce::jmax (row.meter.getWidth () - 2, 0);
            g.setColour (meterColour (level));
            g.fillRect (juce::Rectangle<float> ((float)row.meter.getX () + 1.0f,
                (float)row.meter.getY () + 1.0f, width, (float)row.meter.getHeight () - 2.0f));
        }
    }
}
} // namespace kobu::ui
