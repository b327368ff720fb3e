#pragma once

// The texts a component tree draws, each with the ink of its font's
// capitals, read off the glyphs its paint routines hand the graphics context
// rather than guessed from pixels. Tests only.

#include "look/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <vector>

namespace kobu::test
{
/** One run of glyphs a component drew in one font. */
struct DrawnText
{
    juce::String component; ///< the class of the component that drew it, and its name
    juce::Rectangle<int> area; ///< the component's bounds in the top component
    juce::String text; ///< the characters drawn, blanks left out (a glyph the ASCII range lacks shows as '?')
    float height = 0.0f; ///< the font's height
    int ink = 0; ///< theme::capitalsInk of the font
};

namespace detail
{
/** The characters behind a font's glyph numbers, for the printable ASCII. */
inline const std::map<int, juce::juce_wchar>& glyphCharacters (const juce::Font& f)
{
    static std::map<juce::String, std::map<int, juce::juce_wchar>> known;
    auto& chars = known[f.getTypefaceName() + "/" + f.getTypefaceStyle()];
    if (chars.empty())
        for (juce::juce_wchar c = 32; c < 127; ++c)
        {
#if JUCE_MAJOR_VERSION >= 8
            if (const auto glyph = f.getTypefacePtr()->getNominalGlyphForCodepoint (c))
                chars.emplace ((int) *glyph, c);
#else
            juce::Array<int> glyphs;
            juce::Array<float> offsets;
            f.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
            if (glyphs.size() == 1)
                chars.emplace (glyphs[0], c);
#endif
        }
    return chars;
}

/** A software renderer that notes the font and characters of every glyph. */
class RecordingContext : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    RecordingContext (const juce::Image& image, std::vector<DrawnText>& into, const DrawnText& owner)
        : juce::LowLevelGraphicsSoftwareRenderer (image), texts (into), base (owner)
    {
    }

#if JUCE_MAJOR_VERSION >= 8
    void drawGlyphs (juce::Span<const uint16_t> glyphs, juce::Span<const juce::Point<float>> positions,
        const juce::AffineTransform& t) override
    {
        for (auto glyph : glyphs)
            note (glyph);
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyphs (glyphs, positions, t);
    }
#else
    void drawGlyph (int glyph, const juce::AffineTransform& t) override
    {
        note (glyph);
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyph, t);
    }
#endif
    void setFont (const juce::Font& f) override
    {
        juce::LowLevelGraphicsSoftwareRenderer::setFont (f);
        fresh = true;
    }

private:
    void note (int glyph)
    {
        // JUCE 8 draws a blank as a glyph, JUCE 7 draws none: blanks are
        // left out either way, and a run of them alone is no text.
        const auto& f = getFont();
        const auto& chars = glyphCharacters (f);
        const auto found = chars.find (glyph);
        if (found != chars.end() && found->second == ' ')
            return;
        if (fresh || texts.empty())
        {
            texts.push_back (base);
            texts.back().height = f.getHeight();
            texts.back().ink = theme::capitalsInk (f);
            fresh = false;
        }
        texts.back().text << juce::String::charToString (found != chars.end() ? found->second : '?');
    }

    std::vector<DrawnText>& texts;
    DrawnText base;
    bool fresh = true;
};

inline bool shownIn (const juce::Component& c, const juce::Component& top)
{
    for (auto* p = &c; p != &top; p = p->getParentComponent())
        if (p == nullptr || ! p->isVisible())
            return false;
    // Clipped by every parent up to the top.
    auto area = c.getLocalBounds();
    for (auto* p = &c; p != &top; p = p->getParentComponent())
    {
        area = p->getParentComponent()->getLocalArea (p, area).getIntersection (
            p->getParentComponent()->getLocalBounds());
        if (area.isEmpty())
            return false;
    }
    return true;
}

inline void collect (juce::Component& c, juce::Component& top, std::vector<DrawnText>& texts)
{
    if (! shownIn (c, top))
        return;
    if (c.getWidth() > 0 && c.getHeight() > 0)
    {
        DrawnText owner;
        owner.component = juce::String (typeid (c).name()) + (c.getName().isEmpty() ? "" : " \"" + c.getName() + "\"");
        owner.area = top.getLocalArea (&c, c.getLocalBounds());
        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        RecordingContext context (image, texts, owner);
        juce::Graphics g (context);
        c.paint (g);
        c.paintOverChildren (g);
    }
    for (auto* child : c.getChildren())
        collect (*child, top, texts);
}
} // namespace detail

/** Every text the component and its shown descendants paint, in tree order:
    each component's paint and paintOverChildren are run on a recording
    context of its own size (a component hidden or clipped away by its
    parents is left out). */
inline std::vector<DrawnText> drawnTexts (juce::Component& top)
{
    std::vector<DrawnText> texts;
    detail::collect (top, top, texts);
    return texts;
}
} // namespace kobu::test
