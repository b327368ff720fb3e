#pragma once

// The overview strip under a track face's deck view: the whole track across
// the width, the played part bright, cue sections and marks, the loop, the
// window the deck view shows, the deck's cue point and how far the stem
// separation has come. A press picks a bar (on a grid), a time (without one)
// or scrubs a stopped deck. Message thread only.
//
//     view.setTrack (sample, deck::peaksFor (sample));
//     view.setGrid (124.0, 0.512, true);
//     view.onBar = [this] (int bar) { deckControl.deckJumpToBar (slot, bar); };

#include "deck/DeckPeaks.h"

#include "kobu/SampleData.h"
#include "kobu/ui/DeckCue.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kobu::ui
{
namespace deck
{
/** The playhead: a 2-pixel line with a small triangle on top. */
void paintPlayhead (juce::Graphics& g, int x, int height);
/** A numbered cue square with a dark outline. */
void paintCueTag (juce::Graphics& g, juce::Rectangle<int> box, juce::Colour colour, int number);
/** "READING THE TRACK", with a progress bar when progress is 0 or more. */
void paintReading (juce::Graphics& g, juce::Rectangle<int> box, float progress);
} // namespace deck

class TrackView : public juce::Component
{
public:
    std::function<void (int bar)> onBar;
    std::function<void (double seconds)> onSeek;
    std::function<void (double seconds)> onScrub;

    explicit TrackView (juce::Colour colour);

    /** The setters store their values; those marked "on change" repaint only
        when something changed, the others always. */
    void setTrack (std::shared_ptr<const SampleData> sample, std::shared_ptr<deck::Peaks> peaks);
    void setGrid (double bpm, double firstDownbeatSec, bool known);
    void setCues (const deck::Cues& cues);
    void setPlayheadFrame (int frame); ///< on change
    void setWindow (int startFrame, int endFrame); ///< on change
    void setLoop (double startBar, double bars); ///< on change
    void setReading (bool isReading); ///< on change
    void setCanScrub (bool can); ///< on change; the cursor follows
    void setCuePoint (double seconds); ///< on change; negative: none
    /** The audible and muted stems' sources; a new key clears the caches. */
    void setStemPeaks (deck::PeakSource audible, uint64_t key, deck::PeakSource ghost);
    /** One bit per stem block, set once separated, and the block length in
        frames; an unchanged list is kept without a repaint. */
    void setReadyBlocks (std::vector<bool>&& bits, int blockFrames);

    /** The time of an x position, within the track. */
    double xToTime (double x) const noexcept;
    /** Repaints asked for by the setters (an unchanged value asks for none). */
    int repaintsAsked () const noexcept { return repaints; }
    bool hasStemSource () const noexcept { return stemPeaks.hasSource (); }
    const std::vector<bool>& readyBlockBits () const noexcept { return readyBits; }
    double readyBlockLength () const noexcept { return readyBlockFrames; }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;

private:
    bool gridOn () const noexcept { return gridKnown && bpm > 0.0 && !reading; }
    double length () const noexcept;
    double barSeconds () const noexcept { return bpm > 0.0 ? 60.0 / bpm * 4.0 : 0.0; }
    double cueTime (const deck::Cue& c) const noexcept;
    double xOf (double t) const noexcept;
    /** The set cues (their index) by time, then by number. */
    std::vector<int> sortedCues () const;
    void changed ();
    void paintWaveform (juce::Graphics& g, juce::Colour c, int playheadColumn);
    void paintCueMarks (juce::Graphics& g, juce::Colour c, const std::vector<int>& order);
    void paintLoop (juce::Graphics& g);
    void paintStemBlocks (juce::Graphics& g, juce::Colour c);
    void paintCuePoint (juce::Graphics& g);

    juce::Colour colour;
    std::shared_ptr<const SampleData> sample;
    std::shared_ptr<deck::Peaks> peaks;
    double bpm = 0.0, firstDownbeatSec = 0.0;
    bool gridKnown = false;
    deck::Cues cues {};
    int32_t playheadFrame = -1;
    int32_t windowStart = 0, windowEnd = 0;
    double loopStartBar = 0.0, loopBars = 0.0;
    bool reading = false;
    bool canScrub = false;
    double cueSec = -1.0;
    deck::ColumnPeaks stemPeaks, ghostPeaks;
    std::vector<bool> readyBits;
    double readyBlockFrames = 0.0;
    int repaints = 0;
};
} // namespace kobu::ui
