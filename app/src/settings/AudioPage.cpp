#include "AudioPage.h"

#include "mixer/InputChoices.h"
#include "shell/Theme.h"

#include <cmath>

namespace kobu::ui
{
namespace
{
constexpr int kTimerMs = 41;
constexpr int kMarginX = 16, kMarginY = 12;
constexpr int kHeadingHeight = 10;
constexpr int kCountWidth = 260;
constexpr int kFieldHeight = 26, kDefaultFieldWidth = 300, kHelpGap = 12, kHelpHeight = 14;
constexpr int kGlueWidth = 60, kMuteRoom = 96, kMuteWidth = 88, kPillHeight = 18;
constexpr int kColumnGap = 16, kRowGap = 4;
constexpr int kBadgeWidth = 22, kFieldLeft = 28, kFieldRoom = 124;
constexpr int kMeterWidth = 40, kMeterHeight = 8, kMeterFromRight = 90, kHearWidth = 44;

const juce::String& noneItem ()
{
    static const auto text = juce::String::fromUTF8 ("\xe2\x80\x94 none \xe2\x80\x94");
    return text;
}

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
    addAndMakeVisible (defaultInput);
    addAndMakeVisible (muteAll);
    for (int i = 0; i < kPlayers; ++i)
    {
        auto& row = rows[(size_t)i];
        row.source = std::make_unique<SelectField> (theme::blue);
        row.hear = std::make_unique<Pill> ("HEAR", theme::mint);
        row.source->onChange = [this, i] (int index) { chooseSource (i, index); };
        row.hear->onClick = [this, i] { flipHear (i); };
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
    list.add (noneItem ());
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

bool AudioPage::anyMonitored (const InputRouting& inputRouting)
{
    for (const auto& channel : inputRouting.channels)
        if (channel.hear.load () && channel.source.load () >= 0)
            return true;
    return false;
}

juce::String AudioPage::inputCountText () const
{
    if (inputCount <= 0)
        return juce::String::fromUTF8 ("NO INPUTS \xe2\x80\x94 CHECK THE AUDIO DEVICE TAB");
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
    monitoringOn = anyMonitored (routing);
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
    if (const bool now = anyMonitored (routing); now != monitoringOn)
    {
        monitoringOn = now;
        muteAll.setActive (now);
    }
    repaint ();
}

void AudioPage::resized ()
{
    auto area = getLocalBounds ().reduced (kMarginX, kMarginY);
    const int w = area.getWidth ();
    const auto take = [&area] (int h)
    { return area.removeFromTop (juce::jlimit (0, juce::jmax (0, area.getHeight ()), h)); };

    auto row = take (kHeadingHeight);
    countArea = row.removeFromRight (juce::jmin (w, kCountWidth));
    defaultHeading = row;
    take (4);

    row = take (kFieldHeight);
    defaultInput.setBounds (row.removeFromLeft (juce::jmin (w / 2, kDefaultFieldWidth)));
    row.removeFromLeft (juce::jmin (row.getWidth (), kHelpGap));
    helpArea = row.withSizeKeepingCentre (row.getWidth (), juce::jmin (row.getHeight (), kHelpHeight));
    take (14);

    row = take (kHeadingHeight);
    glueHeading = row.removeFromLeft (juce::jmin (w, kGlueWidth));
    row.removeFromLeft (juce::jmin (row.getWidth (), 10));
    auto muteRoom = row.removeFromRight (juce::jmin (row.getWidth (), kMuteRoom));
    monitorNote = row;
    muteAll.setBounds (
        muteRoom.withSizeKeepingCentre (juce::jmin (muteRoom.getWidth (), kMuteWidth), kPillHeight));
    take (6);

    divider = take (1);
    take (10);

    const int columnWidth = juce::jmax (0, (w - 2 * kColumnGap) / 3);
    for (int bank = 0; bank < 3; ++bank)
    {
        auto column = area.withX (area.getX () + bank * (columnWidth + kColumnGap)).withWidth (columnWidth);
        bankLabels[(size_t)bank] = column.removeFromTop (kHeadingHeight);
        column.removeFromTop (6);
        for (int k = 0; k < 8; ++k)
        {
            if (k > 0)
                column.removeFromTop (kRowGap);
            auto line = column.removeFromTop (kFieldHeight);
            auto& r = rows[(size_t)(bank * 8 + k)];
            r.badge = line.withWidth (kBadgeWidth).withSizeKeepingCentre (kBadgeWidth, kPillHeight);
            r.source->setBounds (
                line.withTrimmedLeft (kFieldLeft).withWidth (juce::jmax (0, columnWidth - kFieldRoom)));
            r.meter = juce::Rectangle<int> (line.getRight () - kMeterFromRight,
                line.getCentreY () - kMeterHeight / 2, kMeterWidth, kMeterHeight);
            r.hear->setBounds (
                line.removeFromRight (kHearWidth).withSizeKeepingCentre (kHearWidth, kPillHeight));
        }
    }
}

void AudioPage::paint (juce::Graphics& g)
{
    g.fillAll (theme::window);
    const auto& heading = theme::mono (8.0f, juce::Font::bold);
    g.setFont (heading);
    g.setColour (theme::textDim);
    g.drawText ("DEFAULT INPUT", defaultHeading, juce::Justification::centredLeft, true);
    g.drawText ("GLUE", glueHeading, juce::Justification::centredLeft, true);

    g.setColour (theme::text);
    g.setFont (theme::font (11.0f));
    g.drawText ("Every player uses this unless you glue it to something else.", helpArea,
        juce::Justification::centredLeft, true);

    g.setFont (theme::mono (10.0f, juce::Font::bold));
    g.setColour (inputCount > 0 ? theme::textDim : theme::amber);
    g.drawText (inputCountText (), countArea, juce::Justification::centredRight, false);

    g.setColour (theme::backdrop);
    g.fillRect (divider);

    if (monitoringOn)
    {
        g.setColour (theme::mint);
        g.drawText (juce::String::fromUTF8 ("MONITORING \xe2\x80\x94 MUTES WHEN THIS WINDOW CLOSES"),
            monitorNote, juce::Justification::centredLeft, false);
    }

    g.setFont (heading);
    g.setColour (theme::textDim);
    static const char* const banks[]
        = { "BANK A \xc2\xb7 1-8", "BANK B \xc2\xb7 9-16", "BANK C \xc2\xb7 17-24" };
    for (size_t b = 0; b < bankLabels.size (); ++b)
        g.drawText (juce::String::fromUTF8 (banks[b]), bankLabels[b], juce::Justification::centredLeft, true);

    g.setFont (theme::mono (10.0f, juce::Font::bold));
    for (int i = 0; i < kPlayers; ++i)
    {
        const auto& row = rows[(size_t)i];
        const bool resolved = resolvedFirst (i) >= 0;
        const auto hue = theme::stripHues[(size_t)(i % 8)];
        g.setColour (resolved ? hue : hue.withAlpha ((juce::uint8)0x4c));
        g.fillRect (row.badge);
        g.setColour (resolved ? theme::onAccent : theme::textDim);
        g.drawText (juce::String (i + 1), row.badge, juce::Justification::centred, false);

        g.setColour (theme::well);
        g.fillRect (row.meter);
        // The audio thread writes the level; a value read mid-update only
        // affects this frame.
        const float level = juce::jmin (1.0f, routing.channels[(size_t)i].meter.load ());
        if (resolved && level > 0.0005f)
        {
            const float width = std::sqrt (level) * (float)juce::jmax (row.meter.getWidth () - 2, 0);
            g.setColour (meterColour (level));
            g.fillRect (juce::Rectangle<float> ((float)row.meter.getX () + 1.0f,
                (float)row.meter.getY () + 1.0f, width, (float)row.meter.getHeight () - 2.0f));
        }
    }
}
} // namespace kobu::ui
