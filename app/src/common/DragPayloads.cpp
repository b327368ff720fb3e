#include "common/DragPayloads.h"

namespace kobu::ui
{
juce::var DragPayloads::makePlayerPayload (int player, juce::Colour colour)
{
    auto* o = new juce::DynamicObject ();
    o->setProperty ("kind", "kobu.player");
    o->setProperty ("player", player);
    o->setProperty ("colour", (juce::int64)colour.getARGB ());
    return juce::var (o);
}

int DragPayloads::draggedPlayer (const juce::var& description)
{
    const auto* o = description.getDynamicObject ();
    if (o == nullptr || o->getProperty ("kind").toString () != "kobu.player")
        return -1;
    return (int)o->getProperty ("player");
}

juce::Colour DragPayloads::draggedColour (const juce::var& description)
{
    const auto* o = description.getDynamicObject ();
    if (o == nullptr)
        return {};
    return juce::Colour ((juce::uint32)((juce::int64)o->getProperty ("colour") & 0xFFFFFFFF));
}

juce::var DragPayloads::makeScenePayload (int row, int col)
{
    auto* o = new juce::DynamicObject ();
    o->setProperty ("kind", "kobu.scene");
    o->setProperty ("row", row);
    o->setProperty ("col", col);
    return juce::var (o);
}

bool DragPayloads::isScenePayload (const juce::var& description, int& row, int& col)
{
    const auto* o = description.getDynamicObject ();
    if (o == nullptr || o->getProperty ("kind").toString () != "kobu.scene")
        return false;
    row = (int)o->getProperty ("row");
    col = (int)o->getProperty ("col");
    return true;
}

juce::var DragPayloads::makeBpmPayload (double bpm)
{
    auto* o = new juce::DynamicObject ();
    o->setProperty ("kind", "kobu.bpm");
    o->setProperty ("bpm", bpm);
    return juce::var (o);
}

double DragPayloads::draggedBpm (const juce::var& description)
{
    const auto* o = description.getDynamicObject ();
    if (o == nullptr || o->getProperty ("kind").toString () != "kobu.bpm")
        return 0.0;
    return (double)o->getProperty ("bpm");
}
} // namespace kobu::ui
