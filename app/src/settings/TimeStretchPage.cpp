/*
 * Puts one set of stretch settings on all the strip players and shows the latency that set costs.
 * The constructor fills the controls from strip 0. After that each control's callback stores its
 * value into every strip through toEveryPlayer. The engine pill, WINDOW and HOP then go on to
 * refreshPipeline, which builds a stretcher from what strip 0 now holds, so the stores have to
 * come before the measuring. Layout and drawing are split the same way: resized cuts the
 * rectangles and paint only reads them, together with the kept pipeline text.
 */
#include "settings/TimeStretchPage.h"

#include "look/Theme.h"

#include "kobu/Engine.h"
#include "kobu/IStretcher.h"
#include "kobu/PlayerState.h"

#include <cmath>

namespace kobu::ui
{
namespace
{
constexpr int kPlayers = Engine::kStrips;
constexpr int kMarginX = 16, kMarginY = 12;
constexpr float kText = theme::kFloorFontHeight;
constexpr int kHeading = 18, kPillRow = 30, kPillGap = 8, kPillMaxWidth = 150;
constexpr int kPipelineLine = 20, kLabel = 18, kField = 30, kColumnGap = 10, kCompensateWidth = 140;
// The grid of WINDOW and HOP. The smallest HOP the field takes is one whole step, so rounding a
// typed value never yields 0.
constexpr int kBlockStep = 128;

/** The engines this build offers, in display order. */
struct Offered
{
    int engine;
    const char* label;
};
// One row makes one pill, and servedBy looks here too. The heading above the fields does not
// follow this table: paint names the spectral engine itself.
constexpr Offered kOffered[] = { { EngineSpectral, "SPECTRAL" } };

/** The offered engine that plays a stored engine value: the spectral one
    serves every value but the resampler's (and unknown ones); -1 for the
    resampler, which no pill offers. */
int servedBy (int engine)
{
    // An engine with a pill of its own serves itself. This is asked before the fallback, so a
    // resampler row in the table would light its own pill instead of giving -1.
    for (const auto& o : kOffered)
        if (o.engine == engine)
            return engine;
    return engine == EnginePitch ? -1 : EngineSpectral;
}

// Calls write once per strip, in ascending order. The strips change one after another, so for a
// moment some hold the new value and others the old.
template <typename Write>
void toEveryPlayer (Engine& engine, Write write)
{
    for (int p = 0; p < kPlayers; ++p)
        write (engine.strip (p));
}

// Cuts a band off the top of the caller's rectangle and shrinks that rectangle. When less height
// is left than asked for, the band gets what remains, down to nothing.
juce::Rectangle<int> take (juce::Rectangle<int>& area, int height) { return area.removeFromTop (height); }
} // namespace

// The callbacks are attached only after the start values are in, so filling the fields cannot
// write to a player.
TimeStretchPage::TimeStretchPage (Engine& e)
    : windowField (512.0f, 16384.0f, 24.0f, theme::accent),
      hopField (128.0f, 4096.0f, 8.0f, theme::accent),
      tonalityField (0.0f, 1.0f, 0.004f, theme::accent),
      formantField (-12.0f, 12.0f, 0.06f, theme::accent),
      baseField (0.0f, 800.0f, 2.0f, theme::accent),
      compensatePill ("COMPENSATE", theme::accent),
      engine (e)
{
    auto& first = engine.strip (0);
    // A project that names an engine this build lacks plays through the one
    // that serves it: that pill is lit. The players keep what they store, so
    // building the page leaves the project as it was; a click writes.
    const int current = servedBy (first.engine.load());
    for (const auto& o : kOffered)
    {
        auto pill = std::make_unique<Pill> (o.label, theme::accent);
        pill->setFontHeight (kText);
        pill->setActive (o.engine == current);
        // The engine number is copied because the loop variable ends with the loop. Capturing this
        // is sound because the page owns the pill and so outlives its callback.
        pill->onClick = [this, value = o.engine] { choose (value); };
        addAndMakeVisible (*pill);
        // The pill itself stays where it is on the heap when the vector grows, so the child
        // pointer the component holds remains valid.
        enginePills.emplace_back (o.engine, std::move (pill));
    }

    const auto setUp = [this] (NumField& field, float defaultValue, float initial,
                               std::function<juce::String (float)> text) {
        field.hasDefault = true;
        field.defaultValue = defaultValue;
        field.textFromValue = std::move (text);
        field.fontSize = kText;
        field.setValue (initial, false);
        addAndMakeVisible (field);
    };
    setUp (windowField, 4096.0f, (float) first.sigBlock.load(), &TimeStretchPage::blockText);
    setUp (hopField, 1024.0f, (float) first.sigInterval.load(), &TimeStretchPage::blockText);
    setUp (tonalityField, 0.0f, first.sigTonality.load(), &TimeStretchPage::tonalityText);
    setUp (formantField, 0.0f, first.sigFormant.load(), &TimeStretchPage::formantText);
    setUp (baseField, 0.0f, first.sigFormantBase.load(), &TimeStretchPage::baseText);
    // Both fields share one writer because the hop's limit depends on the window: with HOP at
    // 1024, typing a WINDOW of 512 must also bring the players' hop down to 256.
    windowField.onChange = [this] (float) { writeWindowAndHop(); };
    hopField.onChange = [this] (float) { writeWindowAndHop(); };
    // This value and the next two go out unrounded and leave the PIPELINE text as it is.
    tonalityField.onChange = [this] (float v) {
        toEveryPlayer (engine, [v] (PlayerState& p) { p.sigTonality.store (v); });
    };
    formantField.onChange = [this] (float v) {
        toEveryPlayer (engine, [v] (PlayerState& p) { p.sigFormant.store (v); });
    };
    baseField.onChange = [this] (float v) {
        toEveryPlayer (engine, [v] (PlayerState& p) { p.sigFormantBase.store (v); });
    };

    compensatePill.setFontHeight (kText);
    compensatePill.setActive (first.sigFormantComp.load());
    compensatePill.onClick = [this] {
        // One new state is worked out from the pill and stored everywhere. A strip that differed
        // from strip 0 is thus brought into line, not flipped on its own.
        const bool on = ! compensatePill.isActive();
        compensatePill.setActive (on);
        toEveryPlayer (engine, [on] (PlayerState& p) { p.sigFormantComp.store (on); });
    };
    addAndMakeVisible (compensatePill);

    // Without this first measurement the PIPELINE line would stay blank until an engine click or a
    // change of WINDOW or HOP.
    refreshPipeline();
}

TimeStretchPage::~TimeStretchPage() = default;

// Cuts the fraction and does not round to the block step: 4150.9 reads 4150 while toBlock makes it
// 4096.
juce::String TimeStretchPage::blockText (float v) { return juce::String ((int) v); }

juce::String TimeStretchPage::tonalityText (float v) { return v <= 0.0f ? juce::String ("OFF") : juce::String (v, 2); }

juce::String TimeStretchPage::formantText (float v) { return juce::String (v, 1) + " st"; }

juce::String TimeStretchPage::baseText (float v)
{
    // Below 1 the whole-number cut would read "0 Hz", so that range gets the word instead. The
    // players still receive the value itself, such as 0.5.
    return v < 1.0f ? juce::String ("AUTO") : juce::String ((int) v) + " Hz";
}

int TimeStretchPage::toBlock (float v) noexcept
{
    // The cast applies to the rounded number of steps, and the multiplication is then done in int:
    // 4150 / 128 = 32.4 gives 32 steps, or 4096, and 4160 / 128 = 32.5 gives 33 steps, or 4224.
    return (int) std::round ((double) v / kBlockStep) * kBlockStep;
}

juce::String TimeStretchPage::pipelineTextFor (int frames)
{
    return juce::String (frames) + juce::String::fromUTF8 (" frames  \xc2\xb7  ")
           + juce::String (frames * 1000.0 / 48000.0, 1) + " ms";
}

juce::String TimeStretchPage::helpText()
{
    // A test looks for the PIPELINE, WINDOW and HOP paragraphs word for word in the README, so
    // edit both together and keep each of them on a line of its own that starts with that word. In
    // the escapes, the space after the last byte ends it; a hex digit there would be read as part
    // of the escape.
    return juce::String::fromUTF8 (
        "The project default for how every player follows the MASTER BPM: a loop keeps its pitch while its "
        "length follows the tempo. A strip's PITCH pill overrides it for that player and puts it on the "
        "turntable \xe2\x80\x94 faster is higher, slower is lower, and nothing to wait for.\n\n"
        "PIPELINE is how far ahead of your ears the stretching works. You never hear it late: a launch starts "
        "that much early, so the loop lands on the bar whatever you set here; WINDOW and HOP make it longer "
        "or shorter.\n\n"
        "WINDOW is how much sound each step listens to. Bigger (8192, 16384) keeps pads, chords and vocals "
        "smooth and in tune but softens the attack of drums; smaller (1024, 2048) keeps drums and plucks "
        "tight and punchy but makes held notes warble. 4096 suits most loops.\n"
        "HOP is how far each step moves on. Smaller sounds smoother, above all on a loop stretched far from its "
        "own tempo, and works the computer harder; bigger saves the computer and can sound grainy or echoey. A "
        "quarter of the WINDOW is a good start. A change to either takes a moment to reach every player.\n\n"
        "TONALITY keeps everything above it un-transposed, which is what stops a shifted vocal sounding like a "
        "chipmunk. FORMANT and BASE do nothing until something is transposed.\n\n"
        "SPECTRAL runs on Rubber Band in this build; a project that names another engine plays through it.");
}

// Stores even when the pill is already lit, which is how strips holding other engines are brought
// to this one.
void TimeStretchPage::choose (int engineValue)
{
    toEveryPlayer (engine, [engineValue] (PlayerState& p) { p.engine.store (engineValue); });
    for (auto& [value, pill] : enginePills)
        pill->setActive (value == engineValue);
    refreshPipeline();
}

void TimeStretchPage::writeWindowAndHop()
{
    // Both numbers are worked out afresh from the fields, not from the players. A capped hop
    // therefore comes back when the window grows: HOP 4096 gives 1024 at WINDOW 2048 and 4096
    // again at 8192.
    const int window = toBlock (windowField.value);
    // A hop longer than half the window asks the stretcher for gaps between
    // its windows: the players get at most half, the field keeps what was typed.
    const int hop = std::min (toBlock (hopField.value), window / 2);
    toEveryPlayer (engine, [window, hop] (PlayerState& p) {
        // In the order that keeps the hop at most half the window at every
        // moment, so a stretcher built between the two writes is sound.
        if (window < p.sigBlock.load())
        {
            // Going from 8192/4096 to 2048/1024, the state in between is 8192/1024. The other
            // order would pass through a window of 2048 with a hop of 4096.
            p.sigInterval.store (hop);
            p.sigBlock.store (window);
        }
        else
        {
            // Going from 2048/1024 to 8192/4096, the state in between is 8192/1024. An unchanged
            // window also comes this way, where the order makes no difference.
            p.sigBlock.store (window);
            p.sigInterval.store (hop);
        }
    });
    refreshPipeline();
}

void TimeStretchPage::refreshPipeline()
{
    const auto& first = engine.strip (0);
    auto request = first.stretchRequest (120.0, 48000.0, 48000.0, 0.0f);
    request.engine = first.engine.load(); // the page's engine, not a PITCH override
    const auto stretcher = makeStretcher (48000, request);
    // With no stretcher the text reads 0 frames.
    pipeline = pipelineTextFor (stretcher != nullptr ? (int) stretcher->latency() : 0);
    ++measures;
    repaint();
}

void TimeStretchPage::resized()
{
    auto area = getLocalBounds().reduced (kMarginX, kMarginY);
    const auto gap = [&area] (int h) { area.removeFromTop (h); };

    availableHeading = take (area, kHeading);
    gap (8);
    auto pills = take (area, kPillRow);
    const int n = (int) enginePills.size();
    // The pills share the row less the gaps between them, up to the maximum width. The test of n
    // also keeps the division from dividing by zero.
    const int pillWidth = n > 0 ? std::min (kPillMaxWidth, (pills.getWidth() - kPillGap * (n - 1)) / n) : 0;
    for (auto& entry : enginePills)
    {
        entry.second->setBounds (pills.removeFromLeft (std::max (0, pillWidth)));
        pills.removeFromLeft (kPillGap);
    }
    gap (16);
    pipelineHeading = take (area, kHeading);
    gap (2);
    pipelineLine = take (area, kPipelineLine);
    gap (14);
    engineHeading = take (area, kHeading);
    gap (6);

    auto columns = take (area, kLabel + 2 + kField);
    // Five columns and four gaps. A page 300 wide leaves 268, so the share of 45 is raised to 60;
    // the fourth column then gets the 58 that remain and the fifth gets none.
    const int columnWidth = juce::jlimit (60, 92, (columns.getWidth() - 4 * kColumnGap) / 5);
    // The same order as the labels in paint, since both go by the index into labelAreas.
    NumField* const fields[] = { &windowField, &hopField, &tonalityField, &formantField, &baseField };
    for (size_t i = 0; i < 5; ++i)
    {
        auto column = columns.removeFromLeft (std::min (columnWidth, columns.getWidth()));
        columns.removeFromLeft (kColumnGap);
        labelAreas[i] = column.removeFromTop (kLabel);
        column.removeFromTop (2);
        fields[i]->setBounds (column.removeFromTop (kField));
    }
    gap (8);
    compensatePill.setBounds (take (area, kField).withWidth (std::min (area.getWidth(), kCompensateWidth)));
    gap (16);
    // The help gets whatever height is left, which may be none; paint then skips it.
    helpArea = area;
}

void TimeStretchPage::paint (juce::Graphics& g)
{
    g.fillAll (theme::window);
    const auto heading = [&g] (const juce::String& text, juce::Rectangle<int> r) {
        g.setColour (theme::textDim);
        g.setFont (theme::mono (kText, juce::Font::bold));
        g.drawText (text, r, juce::Justification::centredLeft, true);
    };
    heading ("AVAILABLE IN THIS BUILD", availableHeading);
    heading ("PIPELINE", pipelineHeading);
    heading (juce::String (stretchEngineName (EngineSpectral)).toUpperCase(), engineHeading);
    const char* const labels[] = { "WINDOW", "HOP", "TONALITY", "FORMANT", "BASE" };
    for (size_t i = 0; i < 5; ++i)
        heading (labels[i], labelAreas[i]);

    g.setColour (theme::accent);
    g.setFont (theme::mono (kText + 1.5f, juce::Font::bold));
    g.drawText (pipeline, pipelineLine, juce::Justification::centredLeft, false);

    if (helpArea.getHeight() > 0)
    {
        g.setColour (theme::text);
        g.setFont (theme::mono (kText));
        // At most 20 lines. The 0.0f leaves the limit for squeezing the text sideways to JUCE's
        // default.
        g.drawFittedText (helpText(), helpArea, juce::Justification::topLeft, 20, 0.0f);
    }
}
} // namespace kobu::ui
