#pragma once

#include "create/SynthPages.h"
#include "create/WordKnob.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace kobu
{
struct PlayerState;
}

namespace kobu::ui
{
class MapRegistry;

/** What a SYNTH strip shows in place of its waveform: the macros of the
    player's patch in use as knobs (one row, or a block of two rows of four)
    and, when the face is large enough, a player is bound and the page is
    allowed, the synth pages in their compact look beside them with the four
    page tabs. A macro knob moves only the macro; the synth engine moves what
    it drives. Message thread only.

        SynthMacroFace face (stripColour);
        face.setPageAllowed (noEditWindow);
        face.onChange = [this] { stripChanged(); };
        face.bind (&player);
*/
class SynthMacroFace : public juce::Component
{
public:
    /** One layout pass at a size: everything in the face's coordinates;
        hidden knobs and absent parts are empty rectangles. */
    struct Geometry
    {
        int pad = 4;
        bool pageShown = false;
        bool block = false;
        std::array<juce::Rectangle<int>, synth::kMacros> knobs {};
        juce::Rectangle<int> macroArea, divider, page;
        std::array<juce::Rectangle<int>, 4> tabs {};
        std::array<juce::Rectangle<int>, 2> rows {};
    };

    explicit SynthMacroFace (juce::Colour colour);
    ~SynthMacroFace () override;

    /** Called after the face or its pages changed the patch. */
    std::function<void ()> onChange;

    /** Binds a player (may be null) and reads its patch. */
    void bind (PlayerState* player);
    /** Reads the macros from the patch: words, which are in use, their page
        colours and positions. Any rate; nothing without a player. */
    void refresh ();
    void setPageAllowed (bool allowed);
    /** Shows page 0..3 (clamped) in the embedded pages and lights its tab. */
    void selectPage (int page);
    /** Selects the page of that title, any case; false when there is none. */
    bool selectPageByName (const juce::String& title);
    /** "macro1" … "macro8" after the prefix, labelled "MACRO n" whatever
        the patch calls them, in use or not. */
    void registerMapTargets (MapRegistry& registry, const std::string& prefix, const std::string& group);
    /** One line: the layout chosen, the size, the knobs' rings and pages,
        and the page part or why there is none. */
    juce::String describeLayout () const;

    /** The layout at a size, for the macros in use, with the page wanted or
        not. The page shows only where every word of it reads whole at the
        type floor, the macro knobs as wide as the widest word (in pixels at
        the floor). Outside page mode each knob in use is at least as wide as
        the widest word where either layout allows it, the block or the row;
        else the row holds only the first knobs in use that are, the others'
        rectangles empty. */
    static Geometry layoutFor (int width, int height, bool pageWanted, const std::array<bool, synth::kMacros>& inUse,
        int widestWord = 0);
    Geometry geometry () const;

    PlayerState* getPlayer () const noexcept { return player; }
    WordKnob& knob (int macro) { return *knobs[(size_t)macro]; }
    bool isInUse (int macro) const noexcept { return inUse[(size_t)macro]; }
    int pageOfMacro (int macro) const noexcept { return macroPage[(size_t)macro]; }
    int getSelectedPage () const noexcept { return selectedPage; }
    bool isPageAllowed () const noexcept { return pageAllowed; }
    SynthPages& getPages () noexcept { return *pages; }
    int getHoveredTab () const noexcept { return hoveredTab; }

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized () override;

private:
    bool pageWanted () const noexcept { return pageAllowed && player != nullptr; }
    int tabAt (juce::Point<int> p) const;
    /** The widest word of the macros in use at the type floor, in pixels. */
    int widestWord () const;
    void editMacro (int macro, float position);

    PlayerState* player = nullptr;
    const juce::Colour colour;
    std::array<std::unique_ptr<WordKnob>, synth::kMacros> knobs;
    std::array<bool, synth::kMacros> inUse {};
    std::array<int, synth::kMacros> macroPage {};
    std::unique_ptr<SynthPages> pages;
    int selectedPage = 0;
    bool pageAllowed = true;
    int hoveredTab = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SynthMacroFace)
};
} // namespace kobu::ui
