#pragma once

// The texts a component tree draws, each with the ink of its font's
// capitals, read off the glyphs its paint routines hand the graphics context
// rather than guessed from pixels. Tests only.

#include "look/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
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
    /** Where its capitals lie in the top component: from its first glyph's
        anchor to its last glyph's advance, and the capitals' ink above each
        baseline. */
    juce::Rectangle<float> inkArea;
    /** The baseline of its first glyph, in the top component. */
    float baseline = 0.0f;
};

namespace detail
{
#if JUCE_MAJOR_VERSION >= 8
/** The glyph numbers a text is drawn with. */
struct GlyphCatcher : juce::LowLevelGraphicsSoftwareRenderer
{
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;
    void drawGlyphs (juce::Span<const uint16_t> drawn, juce::Span<const juce::Point<float>>,
        const juce::AffineTransform&) override
    {
        glyphs.insert (glyphs.end(), drawn.begin(), drawn.end());
    }
    std::vector<int> glyphs;
};
#endif

/** The characters behind a font's glyph numbers, for the printable ASCII
    and the ligatures a shaping framework draws for some pairs of them
    (JUCE 8 draws "fi" in "file" as one glyph). */
inline const std::map<int, juce::String>& glyphCharacters (const juce::Font& f)
{
    static std::map<juce::String, std::map<int, juce::String>> known;
    auto& chars = known[f.getTypefaceName() + "/" + f.getTypefaceStyle()];
    if (chars.empty())
    {
        for (juce::juce_wchar c = 32; c < 127; ++c)
        {
#if JUCE_MAJOR_VERSION >= 8
            if (const auto glyph = f.getTypefacePtr()->getNominalGlyphForCodepoint (c))
                chars.emplace ((int) *glyph, juce::String::charToString (c));
#else
            juce::Array<int> glyphs;
            juce::Array<float> offsets;
            f.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
            if (glyphs.size() == 1)
                chars.emplace (glyphs[0], juce::String::charToString (c));
#endif
        }
#if JUCE_MAJOR_VERSION >= 8
        for (const char* ligature : { "ffi", "ffl", "ff", "fi", "fl" })
        {
            juce::Image image (juce::Image::ARGB, 64, 64, true);
            GlyphCatcher catcher (image);
            juce::Graphics g (catcher);
            g.setFont (f);
            g.drawSingleLineText (ligature, 0, 32);
            if (catcher.glyphs.size() == 1)
                chars.emplace (catcher.glyphs[0], ligature);
        }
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
        const auto toImage = stack->transform.getTransformWith (t);
        for (size_t i = 0; i < glyphs.size(); ++i)
            note (glyphs[i], positions[i].transformedBy (toImage));
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyphs (glyphs, positions, t);
    }
#else
    void drawGlyph (int glyph, const juce::AffineTransform& t) override
    {
        note (glyph, juce::Point<float>().transformedBy (stack->transform.getTransformWith (t)));
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyph, t);
    }
#endif
    void setFont (const juce::Font& f) override
    {
        juce::LowLevelGraphicsSoftwareRenderer::setFont (f);
        fresh = true;
    }

private:
    void note (int glyph, juce::Point<float> anchor)
    {
        // JUCE 8 draws a blank as a glyph, JUCE 7 draws none: blanks are
        // left out either way, and a run of them alone is no text.
        const auto& f = getFont();
        const auto& chars = glyphCharacters (f);
        const auto found = chars.find (glyph);
        if (found != chars.end() && found->second == " ")
            return;
        if (fresh || texts.empty())
        {
            texts.push_back (base);
            texts.back().height = f.getHeight();
            texts.back().ink = theme::capitalsInk (f);
            texts.back().baseline = anchor.y + (float) base.area.getY();
            fresh = false;
        }
        auto& run = texts.back();
        const auto c = found != chars.end() ? found->second : juce::String ("?");
        const bool first = run.text.isEmpty();
        run.text << c;
        const auto at = anchor + base.area.getPosition().toFloat();
        const juce::Rectangle<float> capitals (at.x, at.y - (float) run.ink, theme::textWidth (f, c), (float) run.ink);
        run.inkArea = first ? capitals : run.inkArea.getUnion (capitals);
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

/** The runs as a reader sees them: a run of a component that goes on along
    the baseline of the one before it, to its right, joins it, so a line
    reads the same however the framework splits it into runs (JUCE 8 draws
    each drawText call as a run of its own, JUCE 7 goes on in one run while
    the font stays). A joined line keeps the least ink of its runs. */
inline std::vector<DrawnText> linesOf (const std::vector<DrawnText>& runs)
{
    std::vector<DrawnText> lines;
    for (const auto& run : runs)
    {
        if (! lines.empty())
        {
            auto& last = lines.back();
            const bool goesOn = last.component == run.component && last.area == run.area
                                && std::abs (last.baseline - run.baseline) < 0.5f
                                && run.inkArea.getX() >= last.inkArea.getRight() - 0.5f;
            if (goesOn)
            {
                last.text << run.text;
                last.ink = std::min (last.ink, run.ink);
                last.height = std::min (last.height, run.height);
                last.inkArea = last.inkArea.getUnion (run.inkArea);
                continue;
            }
        }
        lines.push_back (run);
    }
    return lines;
}
} // namespace kobu::test
