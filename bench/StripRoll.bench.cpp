// What a note drag costs the message thread on the longest part a strip roll
// edits (128 beats, 512 notes): each mouse-drag step moves the selection and
// commits a new pattern through the part ring, which the audio thread empties
// meanwhile. A drag delivers about 120 steps a second, so one step (with its
// repaint) has 8.3 ms. Reported: time and allocations per step, each step
// one commit; and the paint of the whole part.

#include "strips/StripRoll.h"

#include "AllocationCounter.h"

#include <benchmark/benchmark.h>

namespace
{
void guiServices () { [[maybe_unused]] static auto* services = new juce::ScopedJuceInitialiser_GUI (); }

constexpr int kWidth = 34 + 1280, kHeight = 204;

/** A roll on a 32-bar part of 512 notes. */
struct LongPart
{
    kobu::PlayerState player;
    kobu::ui::StripRoll roll { &player, juce::Colour (0xff8b7cff) };

    LongPart ()
    {
        guiServices ();
        player.seqLengthBarsX100 = 3200;
        roll.setBounds (0, 0, kWidth, kHeight);
        std::vector<kobu::Note> notes;
        for (int i = 0; i < 512; ++i)
            notes.push_back ({ i * 0.25, 0.25, (i * 7) % 25 - 12, 0.5f + (float)(i % 5) * 0.1f });
        roll.setNotes (std::move (notes));
    }
};

juce::MouseEvent dragEvent (juce::Component& c, juce::Point<int> p, juce::Point<int> from)
{
    const auto now = juce::Time::getCurrentTime ();
    return juce::MouseEvent (juce::Desktop::getInstance ().getMainMouseSource (), p.toFloat (),
        juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, from.toFloat (),
        now, 1, p != from);
}

void DragStepOnALongPart (benchmark::State& state)
{
    LongPart part;
    auto& roll = part.roll;
    auto& player = part.player;
    roll.selectRow (0, false);
    const auto& first = roll.noteList ()[(size_t)roll.anchorNote ()];
    const int rowY = [&]
    {
        const int i = roll.lowestShownRow () + roll.shownRows () - 1 - first.pitch;
        return roll.rowTop (i) + roll.rowHeight (i) / 2;
    }();
    const juce::Point<int> from { roll.beatToX (first.start) + 1, rowY };
    roll.mouseDown (dragEvent (roll, from, from));

    size_t allocations = 0;
    int step = 0;
    for (auto _ : state)
    {
        // Back and forth over 64 grid steps, each one cell from the last.
        const int cell = step % 128 < 64 ? step % 64 : 64 - step % 64;
        ++step;
        const juce::Point<int> to { from.x + cell * 2 + 2, rowY };
        {
            kobu::test::ScopedAllocationCounter counter;
            roll.mouseDrag (dragEvent (roll, to, from));
            allocations += counter.count ();
        }
        state.PauseTiming ();
        for (kobu::PatternPtr p; player.partRing.pop (p);) // the audio thread takes it
            p.reset ();
        state.ResumeTiming ();
    }
    roll.mouseUp (dragEvent (roll, from, from));
    state.counters["allocations/commit"]
        = benchmark::Counter ((double)allocations, benchmark::Counter::kAvgIterations);
    state.counters["selected"] = (double)roll.selectedNotes ().size ();
}
BENCHMARK (DragStepOnALongPart)->Unit (benchmark::kMicrosecond);

void PaintALongPart (benchmark::State& state)
{
    LongPart part;
    auto& roll = part.roll;
    roll.selectAll ();
    roll.setPlayheadBeat (37.5);
    juce::Image image (juce::Image::ARGB, kWidth, kHeight, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        roll.paintEntireComponent (g, true);
    }
}
BENCHMARK (PaintALongPart)->Unit (benchmark::kMicrosecond);
} // namespace
