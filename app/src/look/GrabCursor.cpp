#include "look/GrabCursor.h"

namespace kobu::ui
{
namespace
{
constexpr int kSize = 16;

/** A closed hand: four knuckles over a palm, dark outline on a light fill. */
juce::Image drawHand()
{
    juce::Image image (juce::Image::ARGB, kSize, kSize, true);
    juce::Graphics g (image);
    juce::Path hand;
    for (int k = 0; k < 4; ++k)
        hand.addRoundedRectangle (3.5f + 2.5f * (float) k, 3.5f, 2.5f, 5.0f, 1.2f);
    hand.addRoundedRectangle (3.5f, 6.0f, 10.0f, 7.0f, 2.5f);
    hand.addRoundedRectangle (1.5f, 7.0f, 3.0f, 4.0f, 1.2f); // the thumb
    g.setColour (juce::Colours::white);
    g.fillPath (hand);
    g.setColour (juce::Colours::black);
    g.strokePath (hand, juce::PathStrokeType (1.0f));
    return image;
}

/** Holds the cursor while the framework lives; the framework deletes it at
    shut-down, before the window system goes, and a later start makes it anew. */
struct Holder : private juce::DeletedAtShutdown
{
    juce::MouseCursor cursor { drawHand(), kSize / 2, kSize / 2 };

    ~Holder() override { current() = nullptr; }

    static Holder*& current()
    {
        static Holder* instance = nullptr;
        return instance;
    }
};
} // namespace

juce::MouseCursor grabCursor()
{
    auto& holder = Holder::current();
    if (holder == nullptr)
        holder = new Holder();
    return holder->cursor;
}
} // namespace kobu::ui
