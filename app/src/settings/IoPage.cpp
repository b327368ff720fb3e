#include "IoPage.h"

#include "look/Theme.h"

#include "kobu/InputRouting.h"
#include "kobu/ui/MidiRouter.h"

namespace kobu::ui
{
namespace
{
constexpr int kTimerMs = 250;
constexpr int kMarginX = 16, kMarginY = 12;
constexpr float kText = theme::kFloorFontHeight;
constexpr int kLabelHeight = 18;
constexpr int kSelectorMin = 200, kSelectorMax = 300, kSelectorRoomBelow = 150, kRoomPerControllerRow = 32;
constexpr int kPillsPerRow = 3, kPillHeight = 30, kPillRowGap = 2, kPillMaxWidth = 190, kPillGap = 8;
constexpr int kInLabelWidth = 26;
constexpr int kTroubleIndent = 124; ///< the device's trouble starts after "AUDIO DEVICE"
constexpr int kOutRowHeight = 30, kOutLabelWidth = 40, kOutFieldWidth = 260;
constexpr int kSendClockWidth = 130, kFollowClockWidth = 150, kEchoNotesWidth = 130, kSwitchGap = 8;
/** The selector's channel lists write a row's name at 0.6 of its height:
    25 px rows write it at 15 px, over the floor on either framework. */
constexpr int kChannelRowHeight = 25;

int controllerRowsFor (int pills) { return juce::jmax (1, (pills + kPillsPerRow - 1) / kPillsPerRow); }
} // namespace

IoPage::IoPage (juce::AudioDeviceManager& deviceManager, MidiRouter& midiRouter, MidiRouting& midiRouting)
    : devices (deviceManager),
      router (midiRouter),
      routing (midiRouting),
      // Inputs 0..64, exactly two outputs, no MIDI lists (this page has its
      // own), channels one by one, the advanced settings in view.
      selector (deviceManager, 0, 64, 2, 2, false, false, false, false),
      output (theme::blue),
      sendClock ("SEND CLOCK", theme::blue),
      followClock ("FOLLOW CLOCK", theme::blue),
      echoNotes ("ECHO NOTES", theme::blue)
{
    output.onChange = [this] (int index) { chooseOutput (index); };
    sendClock.onClick = [this] {
        router.setClockOut (! router.isSendingClock());
        sendClock.setActive (router.isSendingClock());
    };
    followClock.onClick = [this] {
        router.setFollowClock (! router.isFollowingClock());
        followClock.setActive (router.isFollowingClock());
    };
    echoNotes.onClick = [this] {
        router.setEchoNotes (! router.isEchoingNotes());
        echoNotes.setActive (router.isEchoingNotes());
    };
    for (juce::Component* c : std::initializer_list<juce::Component*> { &selector, &output, &sendClock, &followClock,
                                                                         &echoNotes })
        addAndMakeVisible (c);
    devices.addChangeListener (this);
    output.setFontHeight (kText);
    for (auto* p : { &sendClock, &followClock, &echoNotes })
        p->setFontHeight (kText);
    refresh();
}

IoPage::~IoPage()
{
    stopTimer();
    devices.removeChangeListener (this);
}

void IoPage::fitChannelRows()
{
    // The selector lays its channel lists' rows out at 22 px, 13.2 px type,
    // each time the device or its settings change: the lists keep the
    // height it gave them and scroll.
    std::function<void (juce::Component&)> walk = [&walk] (juce::Component& c) {
        for (auto* child : c.getChildren())
        {
            if (auto* list = dynamic_cast<juce::ListBox*> (child))
            {
                if (list->getRowHeight() != kChannelRowHeight)
                    list->setRowHeight (kChannelRowHeight);
                continue;
            }
            walk (*child);
        }
    };
    walk (selector);
}

void IoPage::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // After the selector has laid itself out for the change.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<IoPage> (this)] {
        if (safe != nullptr)
            safe->fitChannelRows();
    });
}

void IoPage::refresh()
{
    const auto names = router.inputNames();
    if (names != rowNames)
    {
        rowNames = names;
        rows.clear();
        for (const auto& name : names)
        {
            ControllerRow row { name, std::make_unique<Pill> (name.toUpperCase(), theme::blue) };
            auto* pill = row.pill.get();
            pill->setFontHeight (kText);
            pill->setActive (router.openInputNames().contains (name));
            pill->onClick = [this, pill] { flipController (*pill); };
            addAndMakeVisible (*pill);
            rows.push_back (std::move (row));
        }
        resized();
        repaint();
    }
    fitChannelRows();
    syncControls();
}

void IoPage::syncControls()
{
    const auto said = deviceTrouble ? deviceTrouble() : juce::String();
    const auto runs = said.isEmpty() && threadScheduling ? threadScheduling() : juce::String();
    if (said != trouble || runs != scheduling)
    {
        trouble = said;
        scheduling = runs;
        repaint (audioLabel.withRight (getWidth()));
    }

    juce::StringArray items { "None" };
    const auto outputs = router.outputNames();
    items.addArray (outputs);
    output.setItems (items);
    const auto& open = router.openOutputName();
    // A removed output shows "None" while the router still holds its name.
    output.setSelectedIndex (open.isEmpty() ? 0 : outputs.indexOf (open) + 1);

    // Names compare exactly as the system gives them: case matters.
    for (auto& row : rows)
        row.pill->setActive (router.openInputNames().contains (row.name));

    sendClock.setActive (router.isSendingClock());
    followClock.setActive (router.isFollowingClock());
    echoNotes.setActive (router.isEchoingNotes());
    // The widgets redraw themselves on a change; the page's own drawing
    // changes only with the rows, so a tick at rest draws nothing.
}

void IoPage::applyControllers()
{
    juce::StringArray lit;
    for (const auto& row : rows)
        if (row.pill->isActive())
            lit.add (row.name);

    std::vector<std::string> kept;
    for (const auto& name : lit)
        if (kept.size() < (size_t) MidiRouting::kMaxDevices)
            kept.push_back (name.toStdString());
    routing.setDevices (kept);
    routing.save();
    // The router opens at most eight and tells the routing which it opened;
    // its status text belongs to the main window, not here.
    router.openInputs (lit);
}

void IoPage::flipController (Pill& pill)
{
    pill.setActive (! pill.isActive());
    applyControllers();
    // A device that would not open goes dark again here.
    syncControls();
}

void IoPage::chooseOutput (int index)
{
    const auto outputs = router.outputNames();
    const int k = index - 1;
    router.openOutput (k >= 0 && k < outputs.size() ? outputs[k] : juce::String());
    syncControls();
}

void IoPage::visibilityChanged()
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

void IoPage::timerCallback() { refresh(); }

void IoPage::childBoundsChanged (juce::Component* child)
{
    if (child == &selector && ! laying && selector.getHeight() != selectorShown)
        resized();
}

void IoPage::resized()
{
    auto area = getLocalBounds().reduced (kMarginX, kMarginY);
    const int w = area.getWidth();
    const auto take = [&area] (int h) { return area.removeFromTop (juce::jlimit (0, juce::jmax (0, area.getHeight()), h)); };

    audioLabel = take (kLabelHeight);
    take (4);

    const int pillRows = controllerRowsFor ((int) rows.size());
    const int wanted = juce::jlimit (kSelectorMin, kSelectorMax,
                                     area.getHeight() - kRoomPerControllerRow * pillRows - kSelectorRoomBelow);
    const juce::ScopedValueSetter<bool> busy (laying, true);
    const auto room = take (wanted);
    selector.setBounds (room);
    // The selector sets its own height to what it shows, shorter or taller
    // than the room it was given (a card with many channels lists them
    // all): the MIDI side follows right under it, never over it.
    selectorShown = selector.getHeight();
    fitChannelRows();
    area.setTop (room.getY() + selectorShown);
    take (10);

    divider = take (1);
    take (12);

    midiLabel = take (kLabelHeight);
    take (6);

    auto inRow = take (kLabelHeight);
    inLabel = inRow.removeFromLeft (juce::jmin (inRow.getWidth(), kInLabelWidth));
    emptyArea = inRow;
    take (4);

    for (size_t first = 0; first < rows.size(); first += kPillsPerRow)
    {
        if (first > 0)
            take (kPillRowGap);
        auto line = take (kPillHeight);
        const int pillWidth = juce::jmin (kPillMaxWidth, line.getWidth() / kPillsPerRow);
        for (size_t k = first; k < rows.size() && k < first + kPillsPerRow; ++k)
        {
            rows[k].pill->setBounds (line.removeFromLeft (juce::jmin (line.getWidth(), pillWidth)));
            line.removeFromLeft (juce::jmin (line.getWidth(), kPillGap));
        }
    }

    take (10);
    auto outRow = take (kOutRowHeight);
    outLabel = outRow.withWidth (juce::jmin (w, kOutLabelWidth)).withSizeKeepingCentre (juce::jmin (w, kOutLabelWidth),
                                                                                      juce::jmin (outRow.getHeight(), kLabelHeight));
    output.setBounds (outRow.withTrimmedLeft (juce::jmin (w, kOutLabelWidth)).withWidth (juce::jmax (0, juce::jmin (w - kOutLabelWidth, kOutFieldWidth))));

    take (12);
    auto switches = take (kPillHeight);
    sendClock.setBounds (switches.removeFromLeft (juce::jmin (switches.getWidth(), kSendClockWidth)));
    switches.removeFromLeft (juce::jmin (switches.getWidth(), kSwitchGap));
    followClock.setBounds (switches.removeFromLeft (juce::jmin (switches.getWidth(), kFollowClockWidth)));
    switches.removeFromLeft (juce::jmin (switches.getWidth(), kSwitchGap));
    echoNotes.setBounds (switches.removeFromLeft (juce::jmin (switches.getWidth(), kEchoNotesWidth)));
}

juce::String IoPage::emptyText()
{
    return juce::String::fromUTF8 ("NO MIDI CONTROLLERS FOUND \xe2\x80\x94 PLUG ONE IN AND IT SHOWS HERE");
}

void IoPage::paint (juce::Graphics& g)
{
    g.fillAll (theme::window);
    // Every text of the page in one font, at the type floor.
    g.setFont (theme::mono (kText, juce::Font::bold));
    g.setColour (theme::textDim);
    g.drawText ("AUDIO DEVICE", audioLabel, juce::Justification::centredLeft, true);
    if (trouble.isNotEmpty())
    {
        // Beside the label, where the device's own settings start.
        g.setColour (theme::red);
        g.drawText (trouble, audioLabel.withTrimmedLeft (kTroubleIndent), juce::Justification::centredLeft, true);
        g.setColour (theme::textDim);
    }
    if (scheduling.isNotEmpty())
        g.drawText (scheduling.toUpperCase(), audioLabel.withTrimmedLeft (kTroubleIndent),
                    juce::Justification::centredRight, true);
    g.drawText ("MIDI", midiLabel, juce::Justification::centredLeft, true);
    g.drawText ("IN", inLabel, juce::Justification::centredLeft, true);
    g.drawText ("OUT", outLabel, juce::Justification::centredLeft, true);

    g.setColour (theme::backdrop);
    g.fillRect (divider);

    if (rows.empty())
    {
        g.setColour (theme::textDim);
        g.drawText (emptyText(), emptyArea, juce::Justification::centredLeft, false);
    }
}
} // namespace kobu::ui
