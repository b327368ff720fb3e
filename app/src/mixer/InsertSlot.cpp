#include "InsertSlot.h"

#include "look/Icons.h"
#include "look/Theme.h"

#include "kobu/fx/Rack.h"

#include <cmath>

namespace kobu::ui
{
namespace
{
constexpr int kLamp = 6;
constexpr int kPlus = 7;
constexpr int kNameX = 16;
constexpr int kGrip = 10;
constexpr juce::uint8 kVeilAlpha = 0x9E;
} // namespace

InsertSlot::InsertSlot() { setRepaintsOnMouseActivity (true); }

InsertSlot::~InsertSlot() = default;

void InsertSlot::setEffect (int newState, const juce::String& name)
{
    if (newState == state && name == effectName)
        return;
    state = newState;
    effectName = name;
    repaint();
}

void InsertSlot::setAddable (bool shouldBeAddable)
{
    if (std::exchange (addable, shouldBeAddable) != shouldBeAddable)
        repaint();
}

void InsertSlot::setEditing (bool isEditing)
{
    if (std::exchange (editing, isEditing) != isEditing)
        repaint();
}

void InsertSlot::setDragging (bool isDragging)
{
    if (std::exchange (dragging, isDragging) != isDragging)
        repaint();
}

void InsertSlot::setDropMark (int mark)
{
    if (std::exchange (dropMark, mark) != mark)
        repaint();
}

void InsertSlot::mouseDown (const juce::MouseEvent&)
{
    dragStarted = false;
    pressed = true;
}

void InsertSlot::mouseDrag (const juce::MouseEvent& e)
{
    if (dragStarted || state == 0)
        return;
    if (juce::roundToInt (e.getPosition().getDistanceFrom (e.getMouseDownPosition())) > kDragDistance)
    {
        dragStarted = true;
        if (onDragStart)
            onDragStart (e);
    }
}

void InsertSlot::mouseUp (const juce::MouseEvent& e)
{
    const bool wasPressed = std::exchange (pressed, false);
    if (! wasPressed || dragStarted)
        return;
    const auto p = e.getPosition();
    if (p.x < 0 || p.x >= getWidth() || p.y < 0 || p.y >= getHeight())
        return;
    if (state == 0)
    {
        if (onEmptyClick)
            onEmptyClick();
    }
    else if (p.x < kLampWidth)
    {
        if (onToggle)
            onToggle();
    }
    else if (onOpen)
        onOpen();
}

bool InsertSlot::hitTest (int x, int y) { return x > 0 && x < getWidth() - 1 && y > 0 && y < getHeight() - 1; }

void InsertSlot::paint (juce::Graphics& g) { paintSlot (g, isMouseOver (true)); }

void InsertSlot::paintSlot (juce::Graphics& g, bool hovering)
{
    const bool hover = hovering && ! dragging;
    const int w = getWidth(), h = getHeight();
    const int iw = std::max (w - 2, 0), ih = std::max (h - 2, 0);
    g.setColour (state == 1 ? theme::panel : theme::well);
    g.fillRect (1, 1, iw, ih);
    g.setFont (theme::mono (theme::kFloorFontHeight, state == 1 ? juce::Font::bold : juce::Font::plain));

    if (state == 0)
    {
        if (hover || addable)
        {
            const auto colour = hover ? theme::textBright : theme::textDim;
            const int a = std::max (iw - 8, 0), c = std::min (a, 9);
            const int x = 5 + (c - kPlus) / 2, y = 1 + (ih - kPlus) / 2;
            g.setColour (colour);
            g.fillRect (x, y + kPlus / 2, kPlus, 1);
            g.fillRect (x + kPlus / 2, y, 1, kPlus);
            if (hover)
                g.drawText ("ADD FX", juce::Rectangle<int> (c + 9, 1, std::max (a - c - 4, 0), ih),
                    juce::Justification::centredLeft, true);
        }
    }
    else
    {
        const juce::Rectangle<int> lamp (4, 1 + (ih - kLamp) / 2, kLamp, kLamp);
        if (state == 1)
        {
            g.setColour (theme::mint);
            g.fillRect (lamp);
        }
        else
            theme::strokeRect (g, lamp, theme::textDim);
        int r = std::max (iw - 15, 0);
        if (hover)
        {
            const int grip = std::min (r, kGrip);
            drawGripDots (g, juce::Rectangle<int> (kNameX + r - grip, 1, grip, ih).toFloat(), theme::textDim);
            r -= grip;
        }
        g.setColour (state == 1 ? theme::textBright : theme::text);
        g.drawText (effectName, juce::Rectangle<int> (kNameX, 1, std::max (r - 2, 0), ih),
            juce::Justification::centredLeft, true);
    }

    if (editing)
        theme::strokeRect (g, getLocalBounds(), theme::blue);
    else if (hover)
        theme::strokeRect (g, getLocalBounds(), theme::text);

    if (dropMark >= 0)
    {
        g.setColour (theme::blue);
        g.fillRect (0, dropMark == 0 ? 0 : h - 2, w, 2);
    }
}

void InsertSlot::paintOverChildren (juce::Graphics& g)
{
    if (! dragging)
        return;
    g.setColour (theme::well.withAlpha (kVeilAlpha));
    g.fillRect (getLocalBounds());
}

namespace fxui
{
    juce::PopupMenu buildMenu (kobu::fx::Rack& rack, int slot, std::function<void()> done)
    {
        const bool inChain = slot >= 0 && slot < kobu::fx::Rack::kSlots;
        auto* unit = inChain ? &rack.slots[rack.unitAt (slot)] : nullptr;
        const int current = unit != nullptr ? unit->kind.load() : kobu::FxNone;
        auto finish = [done]
        {
            if (done)
                done();
        };

        juce::PopupMenu effects;
        for (int kind = kobu::FxComp; kind <= kobu::FxTune; ++kind)
            effects.addItem (kobu::fxKindName (kind), true, kind == current, [&rack, slot, kind, finish]
            {
                rack.setKind (slot, kind);
                finish();
            });
        if (current == kobu::FxNone)
            return effects;

        juce::PopupMenu menu;
        menu.addItem (unit->bypass.load() ? "TURN ON" : "BYPASS", [unit, finish]
        {
            unit->bypass = ! unit->bypass.load();
            finish();
        });
        menu.addSubMenu ("REPLACE WITH", effects, true);
        menu.addSeparator();
        menu.addItem ("REMOVE", [&rack, slot, finish]
        {
            rack.setKind (slot, kobu::FxNone);
            finish();
        });
        return menu;
    }

    void showMenu (kobu::fx::Rack& rack, int slot, juce::Component& target, std::function<void()> done)
    {
        buildMenu (rack, slot, std::move (done))
            .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target));
    }
} // namespace fxui
} // namespace kobu::ui
