#pragma once

#include "create/WordKnob.h"
#include "kobu/synth/Preset.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kobu
{
struct PlayerState;
}

namespace kobu::ui
{
class MapRegistry;
class Pill;
class SelectField;

/** The parameter id of a hole in the page table: no control there. */
constexpr int16_t kNoSynthParam = 78;

/** One control of the synth pages. Controls 1–3 of a section are choices
    (`style` 0 a drop-down of the parameter's words, 1 a toggle, 2 the ten
    combined oscillator words); controls 4–7 are knobs, which may switch to
    an alternative parameter by the value of a switch parameter (`kind` 1 the
    oscillator MORPH, 2 the LFO 2 RATE, 3 the LFO MORPH, 0 plain). */
struct SynthControl
{
    const char* label = "";
    int16_t param = kNoSynthParam;
    uint8_t style = 0;
    int16_t alt = kNoSynthParam;
    int16_t switchParam = kNoSynthParam;
    uint8_t kind = 0;

    bool isHole () const noexcept { return param == kNoSynthParam; }
};

struct SynthSection
{
    const char* title;
    SynthControl controls[7];
};

struct SynthPage
{
    const char* title;
    SynthSection sections[2];
};

/** OSC, FILTER, AMP and MOD: two sections each, every parameter a sound
    has one home here or none. */
extern const std::array<SynthPage, 4> kSynthPages;

/** The accent of page 0..3 (OSC, FILTER, AMP, MOD) in the active theme; the
    secondary text colour for any other index. */
juce::Colour accentColour (int page);

/** The first page (in page order) with a control for the parameter: a
    choice for its own parameter (the oscillator SHAPE also for its bank), a
    knob for its main or alternative parameter; -1 when no page has one. */
int synthPageOf (int param);

/** For each macro, the page holding every one of its targets, -1 when it has
    none, a target no page holds, or targets on two pages. */
std::array<int, synth::kMacros> macroPages (const synth::MacroSlots& macros);

/** The least width of the pages in the face look, where every word reads
    whole at the type floor: three choice columns as wide as the widest
    word a choice shows or is captioned with, and four knob columns as wide
    as the widest knob word. */
int facePageWidth ();

/** The fifteen slot rectangles of the pages in the face look: the page
    rectangle, six choice slots and eight knob slots (section-major), from
    the page rectangle, the face's two macro rows and the width of its macro
    knobs, whose rings the page's rings end level with. Narrower than
    facePageWidth only the page rectangle is set. */
std::array<juce::Rectangle<int>, 15> facePageSlots (
    juce::Rectangle<int> page, juce::Rectangle<int> topRow, juce::Rectangle<int> bottomRow, int macroWidth);

/** The hand-made editor of a SYNTH player's sound: the four pages of
    kSynthPages, each control bound to one parameter of the player's patch.
    The `Full` look is the edit window's, with its own tabs and section
    titles; the `Face` look is the compact copy inside a strip's macro face,
    which hands it its slot rectangles. Controls a macro drives carry an "M"
    badge in the macro's colour (driven choices are dimmed and locked); the
    MORPH and LFO 2 RATE knobs switch between two parameters. Message thread
    only; the patch it writes is atomics the audio thread reads.

        SynthPages pages (SynthPages::Look::Full);
        pages.bind (&player, stripColour);
        pages.onChange = [this] { stripChanged(); };
*/
class SynthPages : public juce::Component
{
public:
    enum class Look
    {
        Full = 0,
        Face = 1
    };

    struct KnobSlot
    {
        int page = 0, section = 0, index = 0;
        const SynthControl* control = nullptr;
        std::unique_ptr<WordKnob> knob;
        int16_t param = kNoSynthParam; ///< the parameter the knob edits now
        bool active = true;
        int macro = -1; ///< the macro driving `param`, -1 none
    };

    struct ChoiceSlot
    {
        int page = 0, section = 0, index = 0;
        const SynthControl* control = nullptr;
        std::unique_ptr<SelectField> select; ///< styles 0 and 2
        std::unique_ptr<Pill> toggle; ///< style 1
        juce::Rectangle<int> caption; ///< empty for toggles
        bool locked = false;
        int macro = -1;

        juce::Component* widget () const noexcept;
    };

    struct SectionRow
    {
        juce::Rectangle<int> title;
        int ringBottom = 0;
        bool bigLabel = false;
    };

    explicit SynthPages (Look look);
    ~SynthPages () override;

    /** Called after the pages changed the patch. */
    std::function<void ()> onChange;

    /** Binds a player (may be null) and the colour of macros without a page,
        then reads the patch. */
    void bind (PlayerState* player, juce::Colour colour);
    /** Shows page 0..3: lights its tab, lays out, reads the patch, repaints. */
    void showPage (int page);
    /** The page whose title is the text, ignoring case. */
    static bool pageIndexOf (const juce::String& title, int& index);
    /** Reads the patch into every control of the current page. Nothing
        without a player. */
    void syncFromPatch ();
    /** Face look: the slots of facePageSlots, in the face's coordinates. */
    void setFaceSlots (const std::array<juce::Rectangle<int>, 15>& slots);
    /** One line: the current page, then per section row its ring line, its
        knobs and its choices as laid out. */
    juce::String describeLayout () const;

    /** The 72 "sel.syn." targets of the selected strip: one per sound
        parameter, with the label and widget of its control here (group and
        word when it has none), and the two combined oscillator words. The
        function gives the selected strip's player, or null. */
    void registerMapTargets (MapRegistry& registry, std::function<PlayerState*()> selectedPlayer);

    Look getLook () const noexcept { return look; }
    int getCurrentPage () const noexcept { return currentPage; }
    PlayerState* getPlayer () const noexcept { return player; }
    juce::Colour getColour () const noexcept { return colour; }
    const std::vector<KnobSlot>& getKnobs () const noexcept { return knobs; }
    const std::vector<ChoiceSlot>& getChoices () const noexcept { return choices; }
    const std::array<SectionRow, 2>& getSections () const noexcept { return sections; }
    const std::array<int, synth::kMacros>& getMacroPages () const noexcept { return macroPage; }
    /** Full look: the tab of page 0..3; null in the face look. */
    Pill* tab (int page) const noexcept;
    /** The knob or choice slot at a control of the page table, or null. */
    const KnobSlot* knobAt (int page, int section, int index) const noexcept;
    const ChoiceSlot* choiceAt (int page, int section, int index) const noexcept;
    /** Whether a macro's badge marks the choice: on the current page,
        shown, and locked by that macro. */
    bool isBadged (const ChoiceSlot& c) const;
    /** Where the badge of the macro driving a knob or locking a choice
        stands, whether or not one does. */
    juce::Rectangle<int> knobBadgeArea (const KnobSlot& k) const;
    juce::Rectangle<int> choiceBadgeArea (const ChoiceSlot& c) const;
    /** Where "POLY: max 4" stands over a UNISON choice; empty where the row
        has no room for it. */
    juce::Rectangle<int> polyNoteArea (const ChoiceSlot& unison) const;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized () override;

private:
    void build ();
    void layoutFull ();
    void layoutFace ();
    void placeChoices (int section, int ringLine, int height,
        const juce::Rectangle<int>* slots, juce::Point<int> origin);
    int ringLineOf (int section, int fallback) const;
    void syncKnob (KnobSlot& slot, const synth::MacroSlots& macros);
    void syncChoice (ChoiceSlot& slot, const synth::MacroSlots& macros);
    void editChoice (ChoiceSlot& slot, int index);
    void toggleChoice (ChoiceSlot& slot);
    void editKnob (KnobSlot& slot, float position);
    juce::Colour macroColour (int macro) const;
    juce::String captionOf (const ChoiceSlot& slot) const;
    bool isShown (const juce::Component& c) const;


    const Look look;
    std::array<juce::Rectangle<int>, 15> faceSlots {};
    std::array<int, synth::kMacros> macroPage;
    PlayerState* player = nullptr;
    juce::Colour colour;
    int currentPage = 0;
    std::array<std::unique_ptr<Pill>, 4> tabs;
    std::vector<KnobSlot> knobs;
    std::vector<ChoiceSlot> choices;
    std::array<SectionRow, 2> sections {};
    bool polyShown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SynthPages)
};
} // namespace kobu::ui
