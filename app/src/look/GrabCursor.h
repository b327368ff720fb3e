#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kobu::ui
{
/** The closed-hand cursor shown over everything that can be dragged. It is
    drawn from an image of ours: the framework's own dragging-hand cursor is
    decoded from embedded GIF data by a decoder that reads past its input.
    One cursor is shared until the framework shuts down. Message thread. */
juce::MouseCursor grabCursor();
} // namespace kobu::ui
