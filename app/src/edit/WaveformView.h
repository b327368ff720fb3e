#pragma once

// One player's sample as a peak waveform, with the region the player plays
// (start and end), the sustain loop inside it, the slice markers of a SLICE
// player, the beat grid at the player's tempo, the fades and the playhead.
// Region edges are written straight into the player's state; slice and loop
// edge moves leave through callbacks for the owner to turn into updates.
// CutGrip is the small divider handle owners place on a boundary.
//
//     auto view = kobu::ui::makeWaveformView (&player, stripColour);
//     view->setSample (sample);
//     view->onRegionChanged = [this] { refreshSlices (strip); };
//
// Message thread only.

#include "deck/DeckPeaks.h"

#include "kobu/PlayerState.h"
#include "kobu/SampleData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kobu::ui
{
class WaveformView : public juce::Component
{
public:
    enum LoopEdge : int
    {
        LoopStart = 0,
        LoopEnd = 1
    };

    std::function<void ()> onRegionChanged;
    std::function<void (float position, int slice)> onSliceDoubleClick;
    std::function<void (int slice, float position)> onSliceMoved;
    std::function<void (LoopEdge edge, float position)> onLoopEdge;
    /** Where every repaint the view asks for goes; empty: the component's own. */
    std::function<void (juce::Rectangle<int>)> repaintHook;

    WaveformView (PlayerState* player, juce::Colour colour);

    void setSample (std::shared_ptr<const SampleData> s);
    void setSlices (std::vector<float> positions, bool editable);
    void setPeakSource (deck::PeakSource source, uint64_t key);
    /** Zoom 1..512 and the offset within 0..1 - 1/zoom. */
    void setView (float zoom, float offset);
    /** Zooms in by 1.6 around the start marker. */
    void zoomInAtStart ();
    /** Zooms out by 1.6 around the centre. */
    void zoomOutAtCentre ();
    /** A step of 0 or less is 0.25 bar. */
    void setGrid (bool on, float bars);
    void setMasterBpm (double bpm);
    void setPlayhead (int frame);
    void setBorderEdges (int edges);
    /** Pixels at the right edge that a column of controls covers: the sample
        is fitted and drawn left of them, the background and border stay
        whole. 0 (the default) covers nothing. */
    void setCoveredRight (int pixels);
    int coveredRightPixels () const noexcept { return coveredRight; }

    /** Region edits of the player's markers; see the class comment. */
    void setStart (float fraction);
    void setEnd (float fraction);
    void moveRegion (float start);
    void fixRegionEnd ();
    bool canMoveRegion () const;

    // What the view computes, for its owner and tests.
    float getZoom () const noexcept { return zoom; }
    float getOffset () const noexcept { return offset; }
    bool isGridOn () const noexcept { return gridOn; }
    /** The grid step in bars as set (0 or less was taken as 0.25). */
    float gridStepBars () const noexcept { return gridBars; }
    int xOfFrame (double frame) const noexcept;
    float fractionAt (float x) const noexcept;
    /** 0 left, 1 middle, 2 right part of the region at pixel x. */
    int zoneAt (int x) const;
    /** The fraction on the grid, or unchanged without one. */
    float snap (float p) const;
    /** The grid step in frames (0 without a sample). */
    double gridStepFrames () const;
    /** The peak layers, rebuilt now when they are stale. */
    const std::vector<juce::Rectangle<float>>& mainLayer ();
    const std::vector<juce::Rectangle<float>>& pendingLayer ();
    int peakBuilds () const noexcept { return builds; }
    void rebuildPeaks ();

    void paint (juce::Graphics& g) override;
    void resized () override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

private:
    int frameCount () const noexcept;
    /** The width the sample is drawn across: the view's less the covered part. */
    int drawWidth () const noexcept { return std::max (1, getWidth () - coveredRight); }
    PlayRegion region () const;
    float startFraction () const;
    float regionLength () const;
    bool endFollowsLength () const;
    void writeStart (float s);
    int sliceAt (float x, float y) const;
    int loopEdgeAt (float x) const;
    void dragRegion (float pointer);
    void hover (const juce::MouseEvent& e);
    void ask (juce::Rectangle<int> area);
    void askAll () { ask (getLocalBounds ()); }
    void drawGrid (juce::Graphics& g, juce::Rectangle<int> clip);
    void drawSliceMarkers (juce::Graphics& g, juce::Colour c);

public:
    /** Which of the slice number tabs (x ranges, in slice order) are drawn:
        the lit one first (when lit is one of them), then from the left each
        that keeps a pixel clear of every tab drawn already. */
    static std::vector<bool> numbersShown (const std::vector<juce::Range<int>>& tabs, int lit);

private:
    void drawFades (juce::Graphics& g, juce::Colour c);
    void drawFadeCurve (juce::Graphics& g, juce::Colour c, double a, double b);
    void drawLoopMarkers (juce::Graphics& g, juce::Colour c, const PlayRegion& r);

    PlayerState* player = nullptr;
    juce::Colour colour;
    std::shared_ptr<const SampleData> sample;
    std::vector<juce::Rectangle<float>> peakRects;
    bool peaksDirty = true;
    deck::PeakSource peakSource;
    uint64_t peakSourceKey = 0;
    std::vector<juce::Rectangle<float>> pendingRects;
    int playheadFrame = 0;
    bool wasPlaying = false;
    int pressedZone = 0, hoveredZone = 0;
    bool hovering = false;
    float startAtPress = 0.0f, lengthAtPress = 0.0f, pointerAtPress = 0.0f;
    bool regionDragEnabled = true;
    std::vector<float> slices;
    bool slicesEditable = false;
    int draggedSlice = -1, hoveredSlice = -1, draggedLoopEdge = -1, hoveredLoopEdge = -1;
    float zoom = 1.0f;
    int coveredRight = 0;
    float offset = 0.0f;
    bool gridOn = true;
    float gridBars = 0.25f;
    double masterBpm = 124.0;
    int borderEdges = 0;
    bool buttonDown = false;
    int builds = 0;
};

/** A view for the player, opaque. */
std::unique_ptr<WaveformView> makeWaveformView (PlayerState* player, juce::Colour colour);

/** A draggable vertical handle: a rounded tab with two grip lines on a thin
    line. The owner sets anchorX (the boundary's x in the parent) and moves
    the boundary from onDrag. */
class CutGrip : public juce::Component
{
public:
    std::function<void (int x)> onDrag;
    std::function<void ()> onDoubleClick;
    /** A point in the parent's coordinates; true lets a press fall through. */
    std::function<bool (juce::Point<int>)> passThrough;
    int anchorX = 0;
    bool active = false;

    CutGrip ();

    /** The tab's rectangle. */
    juce::Rectangle<int> tab () const { return { 2, (getHeight () - 28) / 2, 9, 28 }; }
    bool isHovered () const noexcept { return hovered; }
    bool isPressed () const noexcept { return pressed; }

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

private:
    int parentX (const juce::MouseEvent& e) const;

    int grabDelta = 0;
    bool hovered = false, pressed = false;
};
} // namespace kobu::ui
