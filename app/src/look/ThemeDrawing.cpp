// Fonts, cached text measuring and layout, and the small drawing routines of
// the shared look.

#include "Theme.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>

namespace theme
{
const char* const sansFaceName = "DejaVu Sans";
const char* const monoFaceName = "DejaVu Sans Mono";

namespace
{
using FontKey = std::pair<int, juce::uint8>;
using FontCache = std::map<FontKey, juce::Font>;

// JUCE 8 describes a font by its options and deprecates the older
// constructor; JUCE 7 has only that one.
juce::Font makeFont (const char* face, float height, int styleFlags)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (face, height, styleFlags));
#else
    return juce::Font (face, height, styleFlags);
#endif
}

// Nothing erases from a FontCache and std::map nodes never move, so the returned reference holds
// until Caches itself is deleted.
const juce::Font& cachedFont (FontCache& cache, const char* face, float height, int styleFlags)
{
    // Heights are keyed in quarters, cut downwards: 11.25 and 11.3 both give 45 and share one
    // font, made at whichever height was asked for first, while 11.0 gives 44.
    const FontKey key { (int) (height * 4.0f), (juce::uint8) styleFlags };
    auto it = cache.find (key);
    if (it == cache.end())
        it = cache.emplace (key, makeFont (face, height, styleFlags)).first;
    return it->second;
}

constexpr size_t kWidthCacheLimit = 4095;
constexpr size_t kLayoutCacheLimit = 512;

// The font is not part of the key: layouts that differ only in font share one key and are told
// apart by comparing fonts in its entry list.
struct LayoutKey
{
    int flags, x, y, w, h;
    juce::String text;

    bool operator< (const LayoutKey& o) const
    {
        // Strings are compared only when all five integers are equal. A new field has to join
        // every tie here, or different layouts would count as one.
        return std::tie (flags, x, y, w, h) < std::tie (o.flags, o.x, o.y, o.w, o.h)
               || (std::tie (flags, x, y, w, h) == std::tie (o.flags, o.x, o.y, o.w, o.h) && text < o.text);
    }
};

struct LayoutEntry
{
    juce::Font font;
    juce::GlyphArrangement glyphs;
};

/** Every cache of this file. It lives while the framework does: the
    framework deletes it at shut-down, before its own typefaces go, and a
    later call (a new start in the same process) builds it afresh. */
struct Caches : private juce::DeletedAtShutdown
{
    FontCache sans, mono;
    std::map<juce::String, std::vector<std::pair<juce::Font, float>>> widths;
    std::vector<std::pair<juce::Font, int>> capitals;
    // Entries are held by pointer so that a returned reference survives
    // later insertions until the next clear.
    std::map<LayoutKey, std::vector<std::unique_ptr<LayoutEntry>>> layouts;

    // Without this reset the next get() would return a deleted object instead of building a new
    // one.
    ~Caches() override { current() = nullptr; }

    static Caches*& current()
    {
        static Caches* instance = nullptr;
        return instance;
    }

    static Caches& get()
    {
        // Has to be a reference: a copy would leave the static pointer null, and every call would
        // build another Caches.
        auto& instance = current();
        if (instance == nullptr)
            instance = new Caches();
        return *instance;
    }
};

auto& widthCache() { return Caches::get().widths; }
auto& layoutCache() { return Caches::get().layouts; }
} // namespace

const juce::Font& font (float height, int styleFlags)
{
    return cachedFont (Caches::get().sans, sansFaceName, height, styleFlags);
}

const juce::Font& mono (float height, int styleFlags)
{
    return cachedFont (Caches::get().mono, monoFaceName, height, styleFlags);
}

// Paints an H into a scratch image and counts the pixel rows that show ink, so the result is the
// height really covered, not the font's nominal one. Each font is painted once and then
// remembered.
int capitalsInk (const juce::Font& f)
{
    auto& known = Caches::get().capitals;
    for (const auto& [measured, rows] : known)
        if (measured == f)
            return rows;

    const int side = (int) std::ceil (f.getHeight()) * 2 + 4;
    juce::Image picture (juce::Image::ARGB, side, side, true);
    {
        juce::Graphics g (picture);
        g.setColour (juce::Colours::white);
        g.setFont (f);
        g.drawSingleLineText ("H", 2, side - 2 - (int) std::ceil (f.getDescent()));
    }
    int rows = 0;
    for (int y = 0; y < side; ++y)
    {
        bool ink = false;
        // One pixel of at least 30 percent alpha is enough for a row; rows with only fainter
        // antialiased edges are left out.
        for (int x = 0; x < side && ! ink; ++x)
            ink = picture.getPixelAt (x, y).getFloatAlpha() >= 0.3f;
        rows += ink ? 1 : 0;
    }
    known.emplace_back (f, rows);
    return rows;
}

float textWidth (const juce::Font& f, const juce::String& text)
{
    auto& cache = widthCache();
    // Emptied before the lookup, so the iterator taken below stays valid. The limit counts texts,
    // not the fonts measured under each.
    if (cache.size() > kWidthCacheLimit)
        cache.clear();
    auto it = cache.find (text);
    if (it == cache.end())
        it = cache.emplace (text, std::vector<std::pair<juce::Font, float>> {}).first;
    for (const auto& [cachedFont, width] : it->second)
        if (cachedFont == f)
            return width;

    juce::GlyphArrangement glyphs;
    glyphs.addJustifiedText (f, text, 0.0f, 0.0f, 1.0e10f, juce::Justification::left);
    // The -1 takes in all glyphs and the true counts whitespace, so trailing spaces add to the
    // width.
    const float width = glyphs.getBoundingBox (0, -1, true).getWidth();
    it->second.emplace_back (f, width);
    return width;
}

// Use the result before asking for another layout: any later call, even for a layout already held,
// may empty the cache first.
const juce::GlyphArrangement& layoutText (const juce::Font& f, const juce::String& text,
    juce::Rectangle<int> area, juce::Justification justification)
{
    auto& cache = layoutCache();
    if (cache.size() >= kLayoutCacheLimit)
        cache.clear();
    LayoutKey key { justification.getFlags(), area.getX(), area.getY(), area.getWidth(),
        area.getHeight(), text };
    auto it = cache.find (key);
    if (it == cache.end())
        it = cache.emplace (std::move (key), std::vector<std::unique_ptr<LayoutEntry>> {}).first;
    for (const auto& entry : it->second)
        if (entry->font == f)
            return entry->glyphs;

    auto entry = std::make_unique<LayoutEntry> (LayoutEntry { f, {} });
    // Wraps the text at the area's width from the origin; justifyGlyphs then moves the block into
    // the area with the real justification. Empty text has no glyphs and skips that step.
    entry->glyphs.addJustifiedText (f, text, 0.0f, 0.0f, (float) area.getWidth(), juce::Justification::left);
    const int count = entry->glyphs.getNumGlyphs();
    if (count > 0)
        entry->glyphs.justifyGlyphs (0, count, (float) area.getX(), (float) area.getY(),
            (float) area.getWidth(), (float) area.getHeight(), justification);
    it->second.push_back (std::move (entry));
    return it->second.back()->glyphs;
}

size_t widthCacheSize() noexcept { return widthCache().size(); }
size_t layoutCacheSize() noexcept { return layoutCache().size(); }

// Moves each channel towards black in mode 1 and towards white otherwise, keeping alpha. A
// negative amount counts as 0 and changes nothing.
juce::Colour lift (juce::Colour c, float amount) noexcept
{
    // An amount of 1 gives f = 0.5: a channel of 100 becomes 50 in mode 1, otherwise 255 - 155 *
    // 0.5 = 177.5, cut to 177.
    const float f = 1.0f / (1.0f + (amount > 0.0f ? amount : 0.0f));
    const bool light = mode == 1;
    const auto move = [&] (juce::uint8 v)
    { return (juce::uint8) (light ? (int) ((float) v * f) : (int) (255.0f - (float) (255 - v) * f)); };
    return juce::Colour (move (c.getRed()), move (c.getGreen()), move (c.getBlue()), c.getAlpha());
}

float pictureScale (const juce::Component& c)
{
    // The component's own transforms and its window's desktop scale (the
    // framework divides that by the global scale), then the screen's.
    float scale = juce::Component::getApproximateScaleFactorForComponent (&c)
                  * juce::Desktop::getInstance().getGlobalScaleFactor();
    if (const auto* peer = c.getPeer())
        scale *= (float) peer->getPlatformScaleFactor();
    // Anything lower is raised to 2, so a 1x screen gets the same scale as a 2x one.
    return std::max (2.0f, scale);
}

void outline (juce::Graphics& g, juce::Rectangle<float> r, float corner, float thickness)
{
    if (corner > 0.0f)
    {
        g.drawRoundedRectangle (r, corner, thickness);
        return;
    }
    // drawRoundedRectangle centres its stroke on the edge but drawRect paints inwards, so the
    // rectangle first grows by half the thickness. A left edge at 10 with thickness 2 then covers
    // 9 to 11.
    const float half = thickness * 0.5f;
    const juce::Rectangle<float> grown (r.getX() - half, r.getY() - half,
        std::max (r.getWidth() + thickness, 0.0f), std::max (r.getHeight() + thickness, 0.0f));
    g.drawRect (grown, thickness);
}

void strokeRect (juce::Graphics& g, juce::Rectangle<int> r, juce::Colour c)
{
    g.setColour (c);
    g.drawRect (r, 1);
}

namespace
{
void filledBox (juce::Graphics& g, juce::Rectangle<int> r, juce::Colour fill, juce::Colour edge, float corner)
{
    g.setColour (fill);
    if (corner > 0.0f)
        g.fillRoundedRectangle (r.toFloat(), corner);
    else
        g.fillRect (r);
    g.setColour (edge);
    // This stroke is centred on its path, so half a pixel inwards puts it on the box's outermost
    // pixels, where drawRect paints too. The max keeps an empty box from getting a negative size.
    if (corner > 0.0f)
        g.drawRoundedRectangle ((float) r.getX() + 0.5f, (float) r.getY() + 0.5f,
            (float) std::max (r.getWidth() - 1, 0), (float) std::max (r.getHeight() - 1, 0), corner, 1.0f);
    else
        g.drawRect (r, 1);
}
} // namespace

void box (juce::Graphics& g, juce::Rectangle<int> r, juce::Colour c, float corner)
{
    filledBox (g, r, c.withAlpha ((juce::uint8) 0x4C), c.withAlpha ((juce::uint8) 0xBF), corner);
}

void panelBox (juce::Graphics& g, juce::Rectangle<int> r, float corner)
{
    filledBox (g, r, panel, line, corner);
}

juce::String fitText (const juce::Font& f, const juce::String& text, float width)
{
    if (textWidth (f, text) <= width)
        return text;
    static const juce::String ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");
    // The longest start that fits with the ellipsis after it.
    int lo = 0, hi = text.length();
    // Binary search: a start of lo characters is known to fit, or lo is 0, and one longer than hi
    // is taken not to fit.
    while (lo < hi)
    {
        // Rounded up so that the range shrinks each time: with lo 3 and hi 4, rounding down could
        // test 3 again without end.
        const int mid = (lo + hi + 1) / 2;
        if (textWidth (f, text.substring (0, mid).trimEnd() + ellipsis) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    if (lo > 0)
        return text.substring (0, lo).trimEnd() + ellipsis;
    // Not even one character fits, so the ellipsis stands alone, or nothing if that is too wide as
    // well.
    return textWidth (f, ellipsis) <= width ? ellipsis : juce::String();
}

void caption (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> r, juce::Colour c,
    juce::Justification justification, float height)
{
    g.setColour (c);
    g.setFont (mono (height, juce::Font::bold));
    g.drawText (text, r, justification, true);
}

float chevronThickness (int height) noexcept
{
    // Steps of a half, at least 1: height 11 gives floor (6.6) / 2 = 3, and height 2 is raised
    // from 0.5 to 1.
    return std::max (std::floor (0.6f * (float) height) / 2.0f, 1.0f);
}

void chevron (juce::Graphics& g, juce::Rectangle<int> r, juce::Colour c, bool down)
{
    if (g.isClipEmpty())
        return;
    const float t = chevronThickness (r.getHeight());
    // A stroke spreads to both sides of its path, so the points are pulled in by half the
    // thickness.
    const float inset = t / 2.0f;
    const float left = (float) r.getX() + inset;
    const float right = (float) r.getRight() - inset;
    const float middle = std::floor ((left + right) / 2.0f);
    const float top = (float) r.getY() + inset;
    const float bottom = (float) r.getBottom() - inset;
    juce::Path p;
    p.startNewSubPath (left, down ? top : bottom);
    p.lineTo (middle, down ? bottom : top);
    p.lineTo (right, down ? top : bottom);
    g.setColour (c);
    g.strokePath (p, juce::PathStrokeType (t, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
}

void doubleChevron (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour c, bool right)
{
    const float a = std::floor (std::min (12.0f, r.getHeight()) * 0.5f - 1.0f);
    const float d = std::floor (0.8f * a);
    const float cx = std::floor (r.getX() + r.getWidth() * 0.5f);
    const float cy = std::floor (r.getY() + r.getHeight() * 0.5f);
    const float s = right ? 1.0f : -1.0f;
    juce::Path p;
    for (int i = 0; i < 2; ++i)
    {
        // From height 12 up, a is 5 and d is 4: the tips lie at -1 and +5 from cx and their arms
        // start at -5 and +1, so the pair is centred with a gap of 2. For left, s mirrors it.
        const float tip = cx + s * ((float) i * (d + 2.0f) - (d + 2.0f) * 0.5f + d * 0.5f);
        p.startNewSubPath (tip - s * d, cy - a);
        p.lineTo (tip, cy);
        p.lineTo (tip - s * d, cy + a);
    }
    g.setColour (c);
    g.strokePath (p, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
}

TriangleShape triangleShape (juce::Rectangle<float> r) noexcept
{
    TriangleShape t;
    // The side is the upright edge, limited by the height and by the width it needs. A 24 x 24 box
    // gives side 24, width 20, left floor (12 - 10 + 1.67) = 3 and top 0.
    t.side = std::floor (std::min (r.getWidth() / 0.866f, r.getHeight()));
    t.width = std::floor (t.side * 0.866f);
    // A twelfth of its width to the right, so that it looks centred.
    t.left = std::floor (r.getX() + r.getWidth() / 2.0f - t.width / 2.0f + t.width / 12.0f);
    t.top = std::floor (r.getY() + r.getHeight() / 2.0f - t.side / 2.0f);
    return t;
}

void triangle (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour c, bool outlineOnly)
{
    const auto t = triangleShape (r);
    juce::Path p;
    p.addTriangle (t.left, t.top, t.left, t.top + t.side, t.left + t.width, t.top + t.side / 2.0f);
    g.setColour (c);
    if (outlineOnly)
        g.strokePath (
            p, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    else
        g.fillPath (p);
}
} // namespace theme
