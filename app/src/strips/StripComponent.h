#pragma once

#include "scenes/KitFace.h"
#include "shell/Pill.h"
#include "strips/RecordButton.h"
#include "shell/Theme.h"

#include "kobu/PlayerState.h"
#include "kobu/SampleData.h"
#include "kobu/SessionData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace kobu::ui
{
/** One strip row of the window: shows the player the main component puts on
    it. So far its frame: the player's number and mode, its take button, and
    the side column, which a mirrored row has at the left. Message thread. */
class StripComponent : public juce::Component
{
public:
    explicit StripComponent (int rowIndex);

    int row() const noexcept { return rowIndex; }

    /** Shows a player (0..23); the row reads it again on refresh(). */
    void setPlayer (PlayerState* state, int playerIndex);
    int playerIndex() const noexcept { return player; }

    void setMirrored (bool shouldMirror);
    bool isMirrored() const noexcept { return mirrored; }

    /** The row's take options: count in, loop the take, overdub. */
    void setTakeOptions (bool countIn, bool loop, bool overdub);
    bool takeCountIn() const noexcept { return countIn; }
    bool takeLoop() const noexcept { return loop; }
    bool takeOverdub() const noexcept { return overdub; }

    /** The sample the row's player holds, the name shown for it and whether
        the last load failed (the name then says why). */
    void setSample (std::shared_ptr<const SampleData> sample, const juce::String& name, bool failed);
    const std::shared_ptr<const SampleData>& shownSample() const noexcept { return sample; }
    const juce::String& sampleName() const noexcept { return name; }
    /** Shows a short text in place of the name for a while. */
    void flashName (const juce::String& text);
    /** The text last flashed, empty once the name is back. */
    const juce::String& flashedName() const noexcept { return flashed; }
    bool sampleFailed() const noexcept { return failed; }

    /** The slice positions in effect and whether they reached the audio thread. */
    void setSlices (std::vector<float> positions, bool live);
    const std::vector<float>& slicePositions() const noexcept { return slices; }
    bool slicesLive() const noexcept { return slicesPushed; }

    /** Reads what it shows from its player again. */
    void refresh();

    /** Where the side column lies. */
    juce::Rectangle<int> sideColumn() const;

    const Pill& modePill() const noexcept { return mode; }
    RecordButton& recordButton() noexcept { return record; }

    /** The transport tempo the row plays against. */
    void setMasterBpm (double bpm) noexcept { masterBpm = bpm; }
    double masterTempo() const noexcept { return masterBpm; }

    /** The display-frame update: shows what changed in the player since. */
    void tick();

    /** The kit face, shown while the player plays KIT. */
    KitFace& kitFace() noexcept { return kit; }
    /** Keeps a copy of the player's kit for what the row shows. */
    void setKit (const SessionData::Player::Kit& k) { shownKit = k; }
    const SessionData::Player::Kit& keptKit() const noexcept { return shownKit; }
    /** Rebuilds the header: a KIT player shows its kit's name, "NEW KIT" for
        a nameless one; other players show nothing there. */
    void refreshHeader();
    const juce::String& headerText() const noexcept { return header; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    const int rowIndex;
    PlayerState* state = nullptr;
    int player = -1;
    bool mirrored = false;
    bool countIn = true, loop = true, overdub = false;
    std::shared_ptr<const SampleData> sample;
    juce::String name;
    bool failed = false;
    std::vector<float> slices;
    bool slicesPushed = false;
    Pill number { "", theme::textDim };
    Pill mode { "", theme::text };
    RecordButton record;
    double masterBpm = 0.0;
    int shownMode = -1;
    KitFace kit;
    SessionData::Player::Kit shownKit;
    juce::String header;
    juce::String flashed;
};
} // namespace kobu::ui
