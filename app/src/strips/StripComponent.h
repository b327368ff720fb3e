#pragma once

#include "scenes/KitFace.h"
#include "shell/Pill.h"
#include "strips/RecordButton.h"
#include "shell/Theme.h"

#include "kobu/PlayerState.h"
#include "kobu/SampleData.h"
#include "kobu/Note.h"
#include "kobu/SessionData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kobu::ui
{
/** One strip row of the window: shows the player the main component puts on
    it. So far its frame: the player's number and mode, its take button, and
    the side column, which a mirrored row has at the left. Message thread. */
class StripComponent : public juce::Component
{
public:
    // What the row asks of the main component. Each is called only when set,
    // always with the row's slot 0..7 first; the main component adds the
    // screen times 8 to reach the player.
    std::function<void (int, const juce::String& name)> onSynthPresetPick;
    std::function<void (int, bool saveAs)> onSynthPresetSave;
    std::function<void (int)> onSynthEdited;
    std::function<void (int)> onBeforeSynth;
    std::function<void (int, int pad)> onKitPadHit;
    std::function<void (int, int pitch, float velocity)> onNoteOn;
    std::function<void (int)> onNoteOff;
    std::function<void (int, int pad, int step)> onKitPadStep;
    std::function<void (int, int pad, const juce::File&)> onKitPadDrop;
    std::function<void (int, const juce::String& name)> onKitPick;
    std::function<void (int, bool saveAs)> onKitSave;
    std::function<void (int)> onBeforeKit;
    std::function<void (int)> onKitEdited;
    std::function<void (int, int mask)> onStemsChanged;
    std::function<void (int)> onEditGrid;
    std::function<void (int, const juce::File&)> onFileDropped;
    std::function<void (int, const juce::StringArray& paths)> onFilesDropped;
    std::function<void (int, const juce::StringArray& paths)> onFilesHover;
    std::function<void (int)> onRecord;
    std::function<void (int)> onControlsChanged;
    std::function<void (int, bool countIn, bool loop, bool overdub)> onTakeSettings;
    std::function<void (int)> onLoopChanged;
    std::function<void (int, int direction)> onCrateStep;
    std::function<void (int, int family, int instrument, const std::string& userInstrument)> onInstrumentPicked;
    std::function<bool (int)> hasSampleTags;
    std::function<bool (int, int bpm)> onSaveSampleMeta;
    std::function<void (int)> onEditSampleMeta;
    std::function<int (int)> queryPlayAsTrack;
    std::function<void (int)> onTrackLoop;
    std::function<void (int, bool asTrack)> onPlayAsTrack;
    std::function<void (int)> onSlicesChanged;
    std::function<void (int)> onSidechainSource;
    std::function<void (int, PlayMode from, PlayMode to)> onModeChanged;
    std::function<void (int)> onKeysToggled;
    std::function<void (juce::Component&, const juce::String&)> onShowTip;
    std::function<void (int, float position, int)> onSliceToggle;
    std::function<void (int, int index, float position)> onSliceMove;
    std::function<void (int, const std::vector<Note>&)> onNotesChanged;
    std::function<void (int)> onRefreshRequest;
    std::function<void (int)> onViewChanged;
    std::function<void (int, int)> onCopyPlayer;
    std::function<void (int, const juce::String&)> onApplyFavorite;
    std::function<void (int)> onAddFavorite;

    /** A row for slot rowIndex 0..7: the slot's strip colour, its shelf and
        that shelf's representative instrument, and the view flags the saved
        interface state gives every new row. */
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

    /** The row's colour, the strip colour of its slot in the active theme. */
    juce::Colour stripColour() const noexcept { return theme::adapt (colour); }
    /** The header's instrument: its shelf 0..7 and instrument (-1 none). */
    int familyIndex() const noexcept { return family; }
    int instrumentIndex() const noexcept { return instrument; }

    /** The view flags: the edit row open, the header folded, the roll beside
        the engine view; the share of the engine view beside the roll
        (negative: automatic). */
    bool isEditRowOpen() const noexcept { return editRowOpen; }
    bool isTopRowClosed() const noexcept { return topRowClosed; }
    /** Opens or shuts the edit row, or folds the top row, and lays the row out again. */
    void setEditRowOpen (bool open);
    void setTopRowClosed (bool closed);
    /** The note grid the row shows: a division 0..5 (1/4, 1/8, 1/16, 1/3, 1/6, 1 bar). */
    void showGrid (int division);
    int gridDivision() const noexcept { return grid; }
    bool isRollBeside() const noexcept { return rollBeside; }
    double splitShare() const noexcept { return splitRatio; }

    /** The row of the selected screen position: its number badge is filled. */
    void setSelected (bool shouldBeSelected);
    bool isSelected() const noexcept { return selected; }

    /** The transport tempo the row plays against. */
    void setMasterBpm (double bpm) noexcept { masterBpm = bpm; }
    double masterTempo() const noexcept { return masterBpm; }

    /** The display-frame update: shows what changed in the player since. */
    void tick();

    /** The row's map targets, ids prefix + suffix under the group: for now
        those of its kit face; the row's faders, controls, synth face and
        track face join them as they are built. */
    void registerMapTargets (MapRegistry& registry, const std::string& prefix, const std::string& group);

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
    double masterBpm = 124.0;
    juce::Colour colour;
    int family = 0;
    int instrument = -1;
    bool editRowOpen = false;
    bool topRowClosed = false;
    bool rollBeside = false;
    int grid = 2;
    double splitRatio = -1.0;
    bool selected = false;
    int shownMode = -1;
    KitFace kit { theme::stripHues[0] };
    SessionData::Player::Kit shownKit;
    juce::String header;
    juce::String flashed;
};
} // namespace kobu::ui
