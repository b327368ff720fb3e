#pragma once

// The zoomable waveform on top of every track face: ½ to 32 bars of the track
// scroll under a playhead that stands at a third of the width. It draws the
// beat grid, the eight cue marks, the loop band, the deck's cue point, a bar
// ruler and the stems (the muted ones as a grey ghost), and it is the grid
// editor's surface. It keeps no engine state: the track face sets what it
// shows and turns the six callbacks into deck commands. Message thread only.
//
//     view.setTrack (sample, deck::peaksFor (sample));
//     view.setGrid (124.0, 0.512, true);
//     view.setPlayhead (frame, playing ? sampleRate : 0.0);   // repaints every vertical blank while it moves
//     view.onBar = [this] (int bar) { face.jumpToBar (bar); };

#include "deck/DeckPeaks.h"
#include "look/ViewChip.h"

#include "kobu/SampleData.h"
#include "kobu/ui/DeckCue.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace kobu::ui
{
namespace deck
{
/** The ruler band's height when shown: its bar numbers at the type floor. */
constexpr int kRulerHeight = 16;
/** The bar-number ruler's height: kRulerHeight from a 40-pixel view, else none. */
int rulerHeight (int height) noexcept;
/** A cue's numbered tag on the ruler band. */
constexpr int kTagWidth = 14;
/** The ruler's numbers, the zoom and the loop labels: the type floor's. */
const juce::Font& labelFont (bool bold = false);
int labelWidth (const juce::String& text);

/** The playhead's column in a view this wide: a third of it, inside the view. */
int playheadColumn (int width) noexcept;

/** How a deck view maps time to x: the playhead time T stands at a third of
    the width, and each pixel is secondsPerPixel long. */
struct DeckSpan
{
    int width = 0;
    double playhead = 0.0;
    double secondsPerPixel = 0.0;

    /** Seconds per pixel for a bar of barSpanSeconds shown `bars` times. */
    static double secondsPerPixelOf (double barSpanSeconds, double bars, int width) noexcept;

    double timeToX (double t) const noexcept;
    double xToTime (double x) const noexcept;
};

/** The loop band's label: "ON" while armed, "1 BAR", "4 BARS", "1/2 BAR". */
juce::String loopLabelText (double loopBars, bool armed);

/** The band width the label needs (the triangle after "ON" included). */
int loopLabelNeed (const juce::String& text, bool armed);
} // namespace deck

class DeckView : public juce::Component
{
public:
    static constexpr std::array<double, 7> kZoomBars { 0.5, 1.0, 2.0, 4.0, 8.0, 16.0, 32.0 };
    /** "½ BAR", "1 BAR", "2 BARS" … "32 BARS"; the index is clamped. */
    static juce::String zoomLabel (int index);
    /** Where the zoom label is drawn: left of the zoom chips. */
    juce::Rectangle<int> zoomLabelBox () const;

    std::function<void (int bar)> onBar; ///< a click chose this bar (grid known)
    std::function<void (int cue, int bar)> onCueMoved; ///< a cue tag was dragged to this bar
    std::function<void (int frame)> onSetOne; ///< grid edit click: the first downbeat goes here
    std::function<void (double seconds)> onNudgeGrid; ///< grid edit drag: move the grid by this much
    std::function<void (double seconds)> onSeek; ///< a click chose this time (no grid)
    std::function<void (double seconds)> onScrub; ///< the stopped deck was dragged or wheeled here

    /** The millisecond counter the playhead and the wheel run on; empty: the
        high-resolution one. Tests hand in their own. */
    std::function<double ()> clock;

    explicit DeckView (juce::Colour colour);
    ~DeckView () override;

    /** The setters store their values; those marked "on change" repaint only
        when something changed, the others always. */
    void setTrack (std::shared_ptr<const SampleData> sample, std::shared_ptr<deck::Peaks> peaks);
    void setGrid (double bpm, double firstDownbeatSec, bool known);
    void setCues (const deck::Cues& cues);
    /** On change; while reading no grid, cue, loop or ruler marks are drawn
        and the wheel and the buttons are ignored (a pinch still zooms). */
    void setReading (bool isReading);
    void setCompact (bool isCompact); ///< on change; lays the chips out again
    void setCanScrub (bool can); ///< on change; the cursor follows
    void setLoop (double startBar, double bars); ///< on change
    void setLoopArmed (bool armed); ///< on change
    void setCuePoint (double seconds); ///< on change; negative: none
    void setCueHeld (bool held); ///< on change
    /** The playhead frame (-1: none) and how fast it moves (0: it stands).
        While it moves the view repaints on every vertical blank. */
    void setPlayhead (int frame, double framesPerSecond);
    void setGridEdit (bool on); ///< on change
    /** Clamped to 0..6; the current index changes nothing. */
    void setZoom (int index);
    /** The audible stems' source and key, and the muted ones' (kept only
        while there is an audible source). */
    void setStemPeaks (deck::PeakSource audible, uint64_t key, deck::PeakSource ghost);

    int zoomIndex () const noexcept { return zoom; }
    /** The time at x, and the x of a time, for the current playhead. */
    double xToTime (double x) const noexcept;
    double timeToX (double t) const noexcept;
    /** The playhead time, moved on since the last setPlayhead while it plays. */
    double playheadSeconds () const noexcept;
    bool hasVBlank () const noexcept { return vblank != nullptr; }
    bool gridEditOn () const noexcept { return gridEdit; }
    const deck::Cues& shownCues () const noexcept { return cues; }
    /** Repaints asked for by the setters and gestures (an unchanged value asks none). */
    int repaintsAsked () const noexcept { return repaints; }
    ViewChip& zoomInChip () noexcept { return zoomIn; }
    ViewChip& zoomOutChip () noexcept { return zoomOut; }

    void paint (juce::Graphics& g) override;
    void resized () override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void mouseMagnify (const juce::MouseEvent& e, float scaleFactor) override;

private:
    void changed ();
    double now () const;
    double length () const noexcept;
    double rate () const noexcept;
    double barSeconds () const noexcept { return bpm > 0.0 ? 60.0 / bpm * 4.0 : 0.0; }
    double barAt (double t) const noexcept;
    bool gridOn () const noexcept { return gridKnown && bpm > 0.0 && !reading; }
    double cueTime (const deck::Cue& c) const noexcept;
    deck::DeckSpan span () const noexcept;
    void updateCursor ();
    void seekAt (double x);

    void paintWave (juce::Graphics& g, juce::Colour c, int ruler, int playhead);
    void paintGrid (juce::Graphics& g, const deck::DeckSpan& sp, int ruler);
    void paintOne (juce::Graphics& g, const deck::DeckSpan& sp, int ruler);
    void paintLoopBand (juce::Graphics& g, const deck::DeckSpan& sp, int ruler);
    void paintRuler (juce::Graphics& g, const deck::DeckSpan& sp, int ruler);
    void paintLoopLabel (juce::Graphics& g, const deck::DeckSpan& sp, int ruler);
    void paintCuePoint (juce::Graphics& g, const deck::DeckSpan& sp, int ruler, int playhead);

    juce::Colour colour;
    std::shared_ptr<const SampleData> sample;
    std::shared_ptr<deck::Peaks> peaks;
    deck::ColumnPeaks stemPeaks, ghostPeaks;
    double bpm = 0.0;
    double firstDownbeatSec = 0.0;
    bool gridKnown = false;
    deck::Cues cues {};
    int32_t playheadFrame = -1;
    double playheadStamp = 0.0;
    double framesPerSecond = 0.0;
    double loopStartBar = 0.0;
    double loopBars = 0.0;
    int32_t zoom = 4;
    bool gridEdit = false;
    bool reading = false;
    bool compact = false;
    float downX = 0.0f, lastX = 0.0f;
    int32_t dragCue = -1;
    bool gridDragged = false;
    bool canScrub = false;
    bool scrubbed = false;
    bool cueHeld = false;
    bool loopArmed = false;
    double cueSec = -1.0;
    double downSec = 0.0;
    double wheelStamp = 0.0;
    float wheelSum = 0.0f;
    float pinchSum = 0.0f;
    ViewChip zoomIn, zoomOut;
    std::unique_ptr<juce::VBlankAttachment> vblank;
    // The waveform's six bar lists, kept so a frame reuses their storage.
    std::array<juce::RectangleList<float>, 6> bars;
    // The grid's four line lists, likewise.
    std::array<juce::RectangleList<int>, 4> lines;
    int repaints = 0;
};
} // namespace kobu::ui
