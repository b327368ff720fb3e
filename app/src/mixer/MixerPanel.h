#pragma once

#include "mixer/MixerChannel.h"
#include "mixer/MixerStrip.h"

#include "kobu/SmoothedValue.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kobu
{
class Engine;
class InputRouting;
struct PlayerState;
struct SampleData;
} // namespace kobu

namespace kobu::ui
{
/** The "+" column right of the mixer's strips that asks for a new
    live-input channel. Greyed with its reason while none can be added.
    Message thread only. */
class MixerAddColumn : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** The clickable top of the column. */
    static constexpr int kHeaderHeight = 37;

    MixerAddColumn();
    ~MixerAddColumn() override;

    std::function<void()> onAdd;
    bool available = true;
    /** Why no channel can be added; empty while one can. The owner calls
        updateTooltip after setting it. */
    juce::String reason;

    /** Stores the flag, with the pointing hand only while adding is
        possible, and repaints. */
    void setAvailable (bool isAvailable);
    void updateTooltip();
    /** The header is hovered: adding is possible and the pointer is on it. */
    bool headerHovered() const;
    static bool inHeader (juce::Point<int> p, int width) noexcept;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE (MixerAddColumn)
};

/** The mixer: one strip per channel with content or a live input (the 24
    players, then the EXTRA live-input channels in use), side by side in one
    scrolling row under an 18-px header with the bank labels, a notice and
    the close box, an 8-px scroll bar when the strips do not fit, and the
    add column. Edits go straight into the channels' player states; the rest
    goes out through the callbacks. Message thread only. */
class MixerPanel : public juce::Component, public juce::DragAndDropTarget
{
public:
    static constexpr int kChannels = 56;
    static constexpr int kPlayers = 24;
    static constexpr int kHeader = 18;
    static constexpr int kScrollBar = 8;
    static constexpr int kAddRoom = 40;
    /** Wide enough for every word of a strip at the type floor beside its
        neighbours' ("1-SHOT" beside the stepper, "PITCH +12.00st"). */
    static constexpr int kMinStrip = 128;
    static constexpr int kMaxStrip = 176;
    static constexpr int kWheelStep = 240;

    explicit MixerPanel (Engine& engine);
    ~MixerPanel() override;

    std::function<MixerChannel (int)> channelAt;
    std::function<int()> selectedChannel;
    std::function<void()> onClose;
    std::function<void (int)> onSelectChannel;
    std::function<void (int)> onShowChannel;
    std::function<void (int)> onChannelEdited;
    std::function<void (int, InstrumentButton&)> onInstrumentMenu;
    std::function<void (int, int)> onStep;
    std::function<void (int, int, juce::Rectangle<int>)> onOpenFx;
    std::function<std::pair<int, int>()> openFx;
    std::function<juce::StringArray (int, int&)> inputChoices;
    std::function<void (int, int)> onInputChosen;
    /** Channel, and true for a LIVE change, false for a gain change. */
    std::function<void (int, bool)> onInputEdited;
    std::function<void()> onAddChannel;
    std::function<void (int)> onRemoveChannel;

    void refreshChannels();
    /** One poll while shown (24 a second): every sixth one, or while no
        channel shows, the channel list; then every shown strip and its
        input rows. */
    void tick();
    /** The strip of a channel from its player state. */
    void refreshStrip (int channel);
    /** The input rows of a channel from the routing. */
    void refreshInput (int channel);
    /** Every shown strip's input list, from inputChoices. */
    void refreshInputNames();
    /** Sets a row fader without notifying, unless a mouse button is held
        on it: the engine's value never fights the user's drag. */
    static void syncFader (HFader& fader, float value);

    /** Reduces the sample to the channel's mini waveform on a worker
        thread; the result is dropped when the panel is gone or the channel
        has another sample by then. */
    void startPeaks (int channel, std::shared_ptr<const SampleData> sample);
    /** The peaks of a mini waveform: peaksOf over the sample's one or two
        channels, scaled so the loudest bin reaches 1 unless the sample is
        silent. */
    static std::vector<float> samplePeaks (const SampleData& sample);

    // ---- effect reordering ----------------------------------------------------
    /** Where a dragged effect would land; every field -1 when nowhere. */
    struct DropTarget
    {
        int channel = -1;
        int from = -1;
        int to = -1;
        int markSlot = -1;
        /** 0: the line at the top of markSlot; 1: at its bottom (the end). */
        int markBelow = -1;
    };
    /** The description of an effect drag: "kobu-fx", channel and chain
        position, one per line. */
    static juce::var fxDragText (int channel, int position);
    /** Starts dragging the effect at that chain position of the channel. */
    void startFxDrag (int channel, int position);
    DropTarget dropTarget (const SourceDetails& details);
    void clearDropMarks();
    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;
    void setInputRouting (InputRouting* routing);
    void setNotice (const juce::String& text);
    void setAddAvailable (bool available, const juce::String& reason);
    void scrollToShow (int channel);
    void setScroll (int offset);
    int maxScroll() const;
    MixerStrip* stripAt (int channel) const;
    bool anySolo();
    juce::String describeLayout() const;

    /** The volume fader's scale ticks: +3, 0, −6, −12 and −24 dB. */
    static std::vector<MixerStrip::Tick> volumeTicks();
    /** A channel's colour: its column's hue for a player, steel for EXTRA. */
    static juce::Colour channelColour (int channel);
    /** The player state of a channel: player c, or EXTRA channel c − 24. */
    PlayerState& stateOf (int channel);

    const std::vector<int>& shownChannels() const noexcept { return shown; }
    int stripWidthNow() const noexcept { return stripWidth; }
    int contentWidthNow() const noexcept { return contentWidth; }
    bool scrollsNow() const noexcept { return scrolls; }
    int scrollOffset() const noexcept { return scrollX; }
    const juce::String& noticeText() const noexcept { return notice; }
    MixerAddColumn& addColumnView() noexcept { return *addColumn; }
    /** The scroll bar's thumb; empty while the row fits. */
    juce::Rectangle<int> thumbArea() const;
    /** The thumb of a panel w × h over that content scrolled by x: at
        least 24 px wide, 3 px high, 5 px above the bottom. */
    static juce::Rectangle<int> thumbFor (int w, int h, int contentWidth, int x);
    juce::Rectangle<int> closeBox() const { return { getWidth() - kHeader, 0, kHeader, kHeader }; }
    /** Group labels as the last paint drew them, in order. */
    const juce::StringArray& groupLabels() const noexcept { return labels; }
    /** Where the last paint wrote the notice (empty without one), and where
        its group labels' words ended. */
    juce::Rectangle<int> noticeArea() const noexcept { return noticeBox; }
    int groupLabelsRight() const noexcept { return labelsRight; }

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

private:
    void ensureStrip (int channel);
    void applyChannel (int channel, const MixerChannel& record);
    void layoutStrips();
    void wire (int channel);
    void wireSend (int channel, MixerStrip::Row row, SmoothedValue& target);
    int rowHeight() const;
    juce::Rectangle<int> gripZone() const;
    void scrollTo (int offset) { setScroll (offset); }
    juce::DragAndDropContainer* dragContainer() const;
    static std::array<int, kChannels> filledWith (int v)
    {
        std::array<int, kChannels> a;
        a.fill (v);
        return a;
    }

    Engine& engine;
    std::array<std::unique_ptr<MixerStrip>, kChannels> strips;
    std::array<juce::uint32, kChannels> stripColours {};
    std::array<const SampleData*, kChannels> peakSample {};
    std::array<juce::String, kChannels> shownNames;
    std::array<juce::String, kChannels> shownSubtitles;
    std::array<int, kChannels> shownKinds {};
    std::array<int, kChannels> playBlink {};
    /** -1 not yet set, 0 "FILTER", 1 "CUTOFF". */
    std::array<int, kChannels> filterMode { filledWith (-1) };
    InputRouting* routing = nullptr;
    std::unique_ptr<MixerAddColumn> addColumn;
    juce::String notice;
    std::array<juce::String, kChannels> inputKeys;
    std::array<bool, kChannels> liveRows {};
    juce::Component viewport;
    juce::Component content;
    std::vector<int> shown;
    int stripWidth = kMinStrip;
    int visibleCount = 0;
    int contentWidth = 0;
    bool scrolls = false;
    int scrollX = 0;
    int tickCount = 0;
    bool closeHover = false;
    bool thumbHover = false;
    int dragStartX = 0;
    int dragStartScroll = 0;
    bool draggingThumb = false;
    juce::StringArray labels;
    juce::Rectangle<int> noticeBox;
    int labelsRight = 0;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_WEAK_REFERENCEABLE (MixerPanel)
    JUCE_DECLARE_NON_COPYABLE (MixerPanel)
};
} // namespace kobu::ui
