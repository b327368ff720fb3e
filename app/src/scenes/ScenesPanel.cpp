#include "ScenesPanel.h"

#include "midi/MapRegistry.h"
#include "shell/Theme.h"

namespace kobu::ui
{
ScenesPanel::ScenesPanel () = default;
ScenesPanel::~ScenesPanel () = default;

void ScenesPanel::changed ()
{
    ++repaints;
    repaint ();
}

void ScenesPanel::setPadWindow (PadWindow window)
{
    if (window == pads)
        return;
    pads = window;
    changed ();
}

void ScenesPanel::registerMapTargets (MapRegistry& registry)
{
    registry.add (
        "t.hold", "HOLD SECTION", "SCENES GRID", MapRegistry::Kind::Toggle,
        [this] (float v)
        {
            const bool on = v >= 0.5f;
            if (on == holdLit)
                return;
            holdLit = on;
            if (onHoldSection)
                onHoldSection (on);
            changed ();
        },
        [this] { return holdLit ? 1.0f : 0.0f; }, nullptr);
    registry.add (
        "t.fill", "FILL (HOLD)", "SCENES GRID", MapRegistry::Kind::Toggle,
        [this] (float v)
        {
            const bool on = v >= 0.5f;
            if (on == fillHoldLit)
                return;
            fillHoldLit = on;
            fillHoldMomentary = false;
            if (onFillHold)
                onFillHold (on);
            changed ();
        },
        [this] { return fillHoldLit ? 1.0f : 0.0f; }, nullptr);
}

void ScenesPanel::paint (juce::Graphics& g) { g.fillAll (theme::window); }
} // namespace kobu::ui
