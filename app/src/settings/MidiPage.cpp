#include "MidiPage.h"

#include "PlayerTable.h"
#include "look/Glyphs.h"
#include "look/Theme.h"

#include "kobu/InputRouting.h"

namespace kobu::ui
{
namespace
{
constexpr int kTimerMs = 41;
constexpr int kClearWidth = 110;
constexpr int kLampSize = 10;
// The field ends 2 short of the lamp.
constexpr int kFieldRoom = playerTable::kFieldLeft + kLampSize + 2;
/** A lamp brighter than this shows, never fainter than kLampFloor. */
constexpr float kLampVisible = 0.01f, kLampFloor = 0.15f;

juce::String dotted (const juce::String& a, const juce::String& b)
{
    return a + dotSeparator() + b;
}
} // namespace

juce::String channelLabel (int channel) { return channel <= 0 ? juce::String ("OMNI") : "CH " + juce::String (channel); }

MidiPage::MidiPage (MidiRouting& midiRouting)
    : routing (midiRouting),
      defaultInput (theme::blue),
      clearAll ("CLEAR ALL", theme::red)
{
    defaultInput.onChange = [this] (int index) { chooseDefault (index); };
    clearAll.onClick = [this] {
        routing.resetLinks();
        save();
        refresh();
    };
    defaultInput.setFontHeight (playerTable::kTextHeight);
    clearAll.setFontHeight (playerTable::kTextHeight);
    addAndMakeVisible (defaultInput);
    addAndMakeVisible (clearAll);
    for (int i = 0; i < kPlayers; ++i)
    {
        auto& row = rows[(size_t) i];
        row.route = std::make_unique<SelectField> (theme::blue);
        row.route->onChange = [this, i] (int index) { chooseRoute (i, index); };
        row.route->setFontHeight (playerTable::kTextHeight);
        addAndMakeVisible (*row.route);
    }
    refresh();
}

MidiPage::~MidiPage() { stopTimer(); }

juce::StringArray MidiPage::openDevices() const
{
    juce::StringArray names;
    for (const auto& name : routing.openDevices)
        names.add (juce::String::fromUTF8 (name.c_str()));
    return names;
}

juce::StringArray MidiPage::otherDevices() const
{
    auto names = openDevices();
    names.removeString (juce::String::fromUTF8 (routing.defaultDevice.c_str()));
    return names;
}

juce::StringArray MidiPage::routeChoices() const
{
    juce::StringArray list { playerTable::noneItem() };
    for (int c = 0; c < kChannels; ++c)
        list.add (channelLabel (c));
    for (const auto& device : otherDevices())
        for (int c = 0; c < kChannels; ++c)
            list.add (dotted (device, channelLabel (c)));
    return list;
}

int MidiPage::routeIndex (int player) const
{
    if (! routing.isLinked (player))
        return 0;
    const int channel = routing.channel (player);
    const auto device = routing.device (player);
    if (device.empty())
        return 1 + channel;
    const int p = otherDevices().indexOf (juce::String::fromUTF8 (device.c_str()));
    return p < 0 ? 0 : 1 + kChannels + kChannels * p + channel;
}

bool MidiPage::decodeRoute (int index, std::string& device, int& channel) const
{
    if (index < 1)
        return false;
    if (index <= kChannels)
    {
        device.clear();
        channel = index - 1;
        return true;
    }
    const int p = (index - 1 - kChannels) / kChannels;
    const auto others = otherDevices();
    if (p >= others.size())
        return false;
    device = others[p].toStdString();
    channel = (index - 1 - kChannels) % kChannels;
    return true;
}

juce::String MidiPage::controllerCountText() const
{
    if (openCount <= 0)
        return juce::String::fromUTF8 ("NO CONTROLLER ON \xe2\x80\x94 PLUG ONE IN, SWITCH IT ON IN I/O");
    return juce::String (openCount) + " CONTROLLER" + (openCount == 1 ? "" : "S") + " OPEN";
}

bool MidiPage::notConnected (int player) const
{
    return player >= 0 && player < kPlayers && rows[(size_t) player].notConnected;
}

void MidiPage::refresh()
{
    const auto open = openDevices();
    openCount = open.size();

    juce::StringArray defaults { playerTable::noneItem() };
    defaults.addArray (open);
    defaultInput.setItems (defaults);
    const auto defaultName = juce::String::fromUTF8 (routing.defaultDevice.c_str());
    defaultInput.setSelectedIndex (defaultName.isEmpty() ? 0 : open.indexOf (defaultName) + 1);

    const auto choices = routeChoices();
    for (int i = 0; i < kPlayers; ++i)
    {
        auto& row = rows[(size_t) i];
        row.notConnected = routing.isUnresolved (i);
        auto items = choices;
        if (row.notConnected)
        {
            const auto device = routing.device (i);
            const auto name = device.empty() ? juce::String ("DEFAULT") : juce::String::fromUTF8 (device.c_str());
            items.add (dotted (dotted (name, channelLabel (routing.channel (i))), "NOT CONNECTED"));
        }
        if (items != row.route->items)
            row.route->setItems (items);
        row.route->setSelectedIndex (row.notConnected ? items.size() - 1 : routeIndex (i));
    }
    repaint();
}

void MidiPage::chooseDefault (int index)
{
    const auto open = openDevices();
    const int k = index - 1;
    routing.setDefaultDevice (k >= 0 && k < open.size() ? open[k].toStdString() : std::string());
    save();
    refresh();
}

void MidiPage::chooseRoute (int player, int index)
{
    std::string device;
    int channel = 0;
    // The appended NOT CONNECTED item decodes to nothing: picking it unroutes.
    if (decodeRoute (index, device, channel))
        routing.setLink (player, device, channel);
    else
        routing.clearLink (player);
    save();
    refresh();
}

void MidiPage::save()
{
    routing.save();
    ++saveCount;
}

void MidiPage::tick()
{
    routing.decayLamps();
    if ((int) routing.openDevices.size() != openCount)
        refresh();
    // Only lamps that would look different are redrawn.
    for (int i = 0; i < kPlayers; ++i)
        if (const float alpha = lampAlpha (i); alpha != rows[(size_t) i].lampShown)
        {
            rows[(size_t) i].lampShown = alpha;
            repaint (rows[(size_t) i].lamp);
        }
}

float MidiPage::lampAlpha (int player) const
{
    // The MIDI thread lights the lamp; a value read mid-update only changes
    // one frame.
    const float level = routing.lamp (player);
    return level > kLampVisible ? juce::jlimit (kLampFloor, 1.0f, level) : 0.0f;
}

void MidiPage::visibilityChanged()
{
    if (isVisible())
    {
        refresh();
        startTimer (kTimerMs);
    }
    else
    {
        stopTimer();
    }
}

void MidiPage::resized()
{
    top = playerTable::layoutTop (getLocalBounds(), playerTable::kFieldHeight);
    defaultInput.setBounds (top.field);
    auto rest = top.secondRest;
    clearAll.setBounds (rest.removeFromRight (juce::jmin (rest.getWidth(), kClearWidth))
                            .withSizeKeepingCentre (juce::jmin (rest.getWidth(), kClearWidth), playerTable::kPillHeight));

    bankLabels = playerTable::layoutBanks (top.banks, [this] (int player, juce::Rectangle<int> line) {
        auto& r = rows[(size_t) player];
        r.badge = playerTable::badgeIn (line);
        r.route->setBounds (line.withTrimmedLeft (playerTable::kFieldLeft).withWidth (juce::jmax (0, line.getWidth() - kFieldRoom)));
        r.lamp = line.removeFromRight (kLampSize).withSizeKeepingCentre (kLampSize, kLampSize);
    });
}

void MidiPage::paint (juce::Graphics& g)
{
    g.fillAll (theme::window);
    playerTable::paintHeading (g, "DEFAULT MIDI IN", top.heading);
    playerTable::paintHeading (g, "ROUTE", top.secondHeading);
    playerTable::paintHelp (g,
                            juce::String::fromUTF8 ("Plays the selected strip, as the computer keys do \xe2\x80\x94 click a strip to "
                                                    "play it. Route a player below to give it its own channel."),
                            top.help);
    playerTable::paintCount (g, controllerCountText(), top.count, openCount <= 0);

    g.setColour (theme::backdrop);
    g.fillRect (top.divider);

    playerTable::paintBankLabels (g, bankLabels);
    for (int i = 0; i < kPlayers; ++i)
    {
        const auto& row = rows[(size_t) i];
        playerTable::paintBadge (g, row.badge, i, routing.linkOf (i).first >= 0);

        g.setColour (theme::well);
        g.fillRect (row.lamp);
        if (const float alpha = lampAlpha (i); alpha > 0.0f)
        {
            g.setColour (theme::mint.withAlpha (alpha));
            g.fillRect (row.lamp.reduced (1));
        }
    }
}
} // namespace kobu::ui
