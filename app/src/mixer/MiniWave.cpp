/*
 * Draws a small waveform view in one of three modes and keeps its repaints small. The setters
 * store their value and go through repaintArea, which also counts the request; paint later reads
 * the stored fields and hands the bars to drawBars or the meters to drawPadMeters. peaksOf turns
 * raw audio into the bins that setPeaks takes. Public fields without a setter, such as marks, tone
 * and the region, request no repaint when written directly.
 */
#include "MiniWave.h"

#include "look/Icons.h"
#include "look/Theme.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
namespace
{
constexpr int kBins = 256;
constexpr float kSamePlayhead = 0.0005f;
// The label box: as high as its type-floor font.
constexpr int kLabelHeight = 16;
} // namespace

MiniWave::MiniWave (juce::Colour c) : colour (c)
{
    setOpaque (true);
    setInterceptsMouseClicks (false, false);
}

MiniWave::~MiniWave() = default;

// The setters' repaints must all go through here, or repaintCount and lastRepaintArea miss them.
void MiniWave::repaintArea (juce::Rectangle<int> area)
{
    ++repaints;
    lastRepaint = area;
    repaint (area);
}

void MiniWave::setLabel (const juce::String& text)
{
    if (text == label)
        return;
    label = text;
    repaintArea (getLocalBounds());
}

void MiniWave::setPeaks (const std::vector<float>& values)
{
    if (values == peaks)
        return;
    peaks = values;
    repaintArea (getLocalBounds());
}

int MiniWave::playheadColumn (float position) const
{
    if (mode != Peaks || position < 0.0f || tone == 1)
        return -1;
    // Scaling by width − 1 puts position 1 on the last column: at width 101, 0.5 gives column 50
    // and 1 gives 100. paint uses the same formula; if the two differed, a moved playhead would
    // leave its old line behind.
    return juce::roundToInt ((float) (getWidth() - 1) * position);
}

void MiniWave::setPlayhead (float position)
{
    // A skipped step does not update playhead, so slow movement adds up against the last stored
    // position until it passes the threshold.
    if (std::abs (position - playhead) <= kSamePlayhead)
        return;
    const int before = playheadColumn (playhead), after = playheadColumn (position);
    playhead = position;
    if (before == after)
        return;
    // A column of −1 means the line was or becomes hidden, so only the other column needs
    // painting.
    for (const int column : { before, after })
        if (column >= 0)
            repaintArea ({ column, 0, 1, getHeight() });
}

void MiniWave::pushLevel (float level)
{
    // The rotation brings the oldest level to the back, where the new one overwrites it, so the
    // rest stay in order, oldest first.
    std::rotate (history.begin(), history.begin() + 1, history.end());
    history.back() = juce::jlimit (0.0f, 1.0f, level);
    repaintArea (getLocalBounds());
}

void MiniWave::setPadLevels (const std::array<float, 8>& levels)
{
    if (levels == padLevels)
        return;
    padLevels = levels;
    repaintArea (getLocalBounds());
}

std::vector<float> MiniWave::peaksOf (const float* const* channels, int channelCount, int frames)
{
    if (channels == nullptr || channelCount < 1 || frames < 1)
        return {};
    const int count = std::min (channelCount, 2);
    std::vector<float> bins ((size_t) kBins, 0.0f);
    for (int i = 0; i < kBins; ++i)
    {
        // The product needs 64 bits, as 255 times some 8.5 million frames already overflows an
        // int. With 1000 frames, bin 1 covers frames 3 to 6.
        const int start = (int) ((int64_t) i * frames / kBins);
        // At least one frame per bin: with 100 frames, bins 0, 1 and 2 all read frame 0 instead of
        // staying empty.
        const int end = std::min (frames, std::max (start + 1, (int) ((int64_t) (i + 1) * frames / kBins)));
        float peak = 0.0f;
        for (int ch = 0; ch < count; ++ch)
            if (const float* data = channels[ch])
                for (int f = start; f < end; ++f)
                    peak = std::max (peak, std::abs (data[f]));
        bins[(size_t) i] = std::min (peak, 1.0f);
    }
    return bins;
}

void MiniWave::drawBars (juce::Graphics& g, const float* values, int count, juce::Rectangle<int> area, bool mirrored,
    juce::Colour k) const
{
    const int w = area.getWidth(), h = area.getHeight();
    if (count < 1 || w < 1)
        return;
    g.setColour (k);
    for (int i = 0; i < w; ++i)
    {
        // Several values share a column by their maximum, so no peak is lost; when the area is
        // wider than the data, neighbouring columns repeat a value.
        const int start = (int) ((int64_t) i * count / w);
        const int end = std::min (count, std::max (start + 1, (int) ((int64_t) (i + 1) * count / w)));
        float v = 0.0f;
        for (int j = start; j < end; ++j)
            v = std::max (v, values[j]);
        if (v <= 0.002f)
            continue;
        const float x = (float) (area.getX() + i);
        if (mirrored)
        {
            // Two pixels stay free above and below. At h = 40 and v = 0.5, half is 9, a bar of 18
            // pixels around the middle; the minimum keeps quiet parts as a 1-pixel line.
            const float half = std::max (0.5f, (float) (h - 4) * v / 2.0f);
            const float middle = (float) (area.getY() + h / 2);
            g.fillRect (juce::Rectangle<float> (x, middle - half, 1.0f, 2.0f * half));
        }
        else
        {
            const float height = std::max (1.0f, (float) (h - 4) * v);
            g.fillRect (juce::Rectangle<float> (x, (float) (area.getY() + h - 2) - height, 1.0f, height));
        }
    }
}

void MiniWave::drawPadMeters (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour k) const
{
    const int w = area.getWidth(), x = area.getX(), y = area.getY();
    // Four cells, three 1-pixel gaps and two 2-pixel margins: a width of 47 gives cells of 10.
    const int cw = w < 5 ? 0 : (w - 7) / 4;
    const int top = y + (label.isNotEmpty() ? kLabelHeight + 3 : 2);
    const int space = y + area.getHeight() - 2 - top;
    const int ch = (space - 1) / 2;
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 4; ++col)
        {
            const juce::Rectangle<int> cell (x + 2 + col * (cw + 1), top + row * (ch + 1), cw, ch);
            g.setColour (theme::panel);
            g.fillRect (cell);
            // Pads 4 to 7 fill the upper row and pads 0 to 3 the lower one.
            const float level = padLevels[(size_t) ((row == 0 ? 4 : 0) + col)];
            if (level > 0.01f)
            {
                const int bar = std::max (1, juce::roundToInt ((float) ch * std::min (level, 1.0f)));
                g.setColour (k);
                g.fillRect (cell.withTop (cell.getBottom() - bar));
            }
        }
}

void MiniWave::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (theme::well);
    auto k = theme::adapt (colour);
    if (tone == 1)
        k = k.withAlpha ((juce::uint8) 0x8C);
    else if (tone == 2)
        k = theme::textDim.withAlpha ((juce::uint8) 0xB2);

    if (mode == Pads)
        drawPadMeters (g, getLocalBounds(), k);
    else
    {
        // The region is drawn before the bars so that it lies behind them; marks and playhead
        // follow, on top.
        if (mode == Peaks && regionStart >= 0.0f && regionStart < regionEnd)
        {
            g.setColour (theme::adapt (colour).withAlpha ((juce::uint8) (tone == 0 ? 0x3E : 0x1F)));
            g.fillRect (juce::Rectangle<float> (regionStart * (float) w, 0.0f, (regionEnd - regionStart) * (float) w,
                (float) h));
        }
        if (mode == Peaks)
            drawBars (g, peaks.data(), (int) peaks.size(), getLocalBounds(), true, k);
        else
            drawBars (g, history.data(), historyLength, getLocalBounds(), false, k);
        if (mode == Peaks)
        {
            g.setColour (theme::lineStrong);
            for (const float p : marks)
                g.fillRect (juce::roundToInt ((float) (w - 1) * p), 0, 1, h);
            if (playhead >= 0.0f && tone != 1)
            {
                g.setColour (theme::textBright);
                g.fillRect (juce::roundToInt ((float) (w - 1) * playhead), 0, 1, h);
            }
        }
    }

    if (label.isNotEmpty())
    {
        const auto& font = theme::mono (theme::kFloorFontHeight);
        // The 6 pixels are 3 of padding on each side. A label too long for the width has its box
        // cut to w − 2 and its text shortened with an ellipsis.
        const int box = std::min (pixelWidth (font, label) + 6, w - 2);
        g.setColour (theme::well.withAlpha ((juce::uint8) 0xD9));
        g.fillRect (1, 1, box, kLabelHeight);
        g.setColour (theme::text);
        g.setFont (font);
        g.drawText (label, juce::Rectangle<int> (4, 1, std::max (0, box - 6), kLabelHeight),
            juce::Justification::centredLeft, true);
    }
}
} // namespace kobu::ui
