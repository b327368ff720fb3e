/*
 * Works out how large the windows are drawn from what the environment, the window system and the
 * framework report. readDesktopSignals gathers the raw values, turning the window system's texts
 * into numbers with readXSettings, xftDpiResource and screenDpiOf. desktopScale picks one source
 * from those signals, and decideScale weighs its result against the framework's own scale and the
 * screen size. The steps pass plain values and share no state, so the choosing can be run on
 * made-up signals. One link is textual: decideScale recognises KOBU_SCALE by the start of the
 * source text that desktopScale writes.
 */
#include "shell/DesktopScale.h"

#include "look/Foreground.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace kobu::ui
{
namespace
{
/** Reads the block front to back; every read says whether the bytes were there. */
class BlockReader
{
public:
    explicit BlockReader (std::string_view b) : bytes (b) {}

    // Has to succeed before the first card16 or card32, whose result depends on it; byte and skip
    // do not.
    bool setOrder (std::uint8_t order)
    {
        // X's own values: 0 least significant byte first, 1 most.
        if (order > 1)
            return false;
        mostFirst = order == 1;
        return true;
    }
    bool skip (std::size_t n)
    {
        // Compared with what is left, because at + n could wrap round for a huge n.
        if (n > bytes.size() - at)
            return false;
        at += n;
        return true;
    }
    bool byte (std::uint8_t& out)
    {
        if (at >= bytes.size())
            return false;
        out = (std::uint8_t) bytes[at++];
        return true;
    }
    bool card16 (std::uint32_t& out) { return number (2, out); }
    bool card32 (std::uint32_t& out) { return number (4, out); }
    bool text (std::size_t n, std::string_view& out)
    {
        if (n > bytes.size() - at)
            return false;
        // The view points into the block, nothing is copied. A text of 5 bytes is followed by 3 of
        // padding, one of 8 by none: the outer % 4 turns 4 into 0.
        out = bytes.substr (at, n);
        at += n;
        // Texts are padded to a multiple of four bytes; a block may end in the padding.
        skip (std::min ((4 - n % 4) % 4, bytes.size() - at));
        return true;
    }

private:
    bool number (std::size_t n, std::uint32_t& out)
    {
        if (n > bytes.size() - at)
            return false;
        out = 0;
        for (std::size_t i = 0; i < n; ++i)
        {
            // Takes the most significant byte first in either order: 60 00 (hex), least first,
            // reads index 1 then index 0 and gives 0x0060, 96. The cast through uint8_t keeps a
            // byte above 127 from being sign-extended over the bits already gathered.
            const auto b = (std::uint32_t) (std::uint8_t) bytes[at + (mostFirst ? i : n - 1 - i)];
            out = (out << 8) | b;
        }
        at += n;
        return true;
    }

    std::string_view bytes;
    // Never passes bytes.size(), so the subtractions in the length checks cannot wrap.
    std::size_t at = 0;
    bool mostFirst = false;
};

/** The text as a finite number, the whole text (blanks around it aside). */
std::optional<double> numberOf (std::string_view text)
{
    while (! text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix (1);
    while (! text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix (1);
    // from_chars takes a minus sign but refuses a plus.
    if (! text.empty() && text.front() == '+')
        text.remove_prefix (1);
    double value = 0.0;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars (text.data(), end, value);
    // stop != end refuses "2x", and the isfinite test is needed because from_chars accepts "inf"
    // and "nan".
    if (text.empty() || error != std::errc() || stop != end || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

double toQuarter (double value) { return std::round (value * 4.0) / 4.0; }

constexpr double kLeast = 1.0, kMost = 4.0;

bool inRange (double value) { return value >= kLeast && value <= kMost; }

void setAside (DesktopScale& scale, std::string line) { scale.asides.push_back (std::move (line)); }
} // namespace

XSettingsScale readXSettings (std::string_view bytes)
{
    XSettingsScale found;
    BlockReader in (bytes);
    std::uint8_t order = 0;
    std::uint32_t serial = 0, count = 0;
    // The byte order comes first since the two numbers need it. The serial is read just to step
    // past it.
    if (! in.byte (order) || ! in.setOrder (order) || ! in.skip (3) || ! in.card32 (serial) || ! in.card32 (count))
        return found;
    // The count is only believed as far as the block holds settings.
    for (std::uint32_t i = 0; i < count; ++i)
    {
        std::uint8_t type = 0;
        std::uint32_t nameLength = 0, changed = 0;
        std::string_view name;
        if (! in.byte (type) || ! in.skip (1) || ! in.card16 (nameLength) || ! in.text (nameLength, name)
            || ! in.card32 (changed))
            return found;
        if (type == 0) // a whole number
        {
            std::uint32_t value = 0;
            if (! in.card32 (value))
                return found;
            // Through 32 signed bits first, so that 0xFFFFFFFF becomes -1 even where long has 64
            // bits, and desktopScale then turns it down.
            const auto number = (long) (std::int32_t) value;
            if (name == "Gdk/WindowScalingFactor")
                found.windowScalingFactor = number;
            else if (name == "Xft/DPI")
                found.xftDpi1024 = number;
        }
        else if (type == 1) // a text
        {
            // The value is not used, but its length has to be read to find where the next setting
            // starts.
            std::uint32_t length = 0;
            std::string_view value;
            if (! in.card32 (length) || ! in.text (length, value))
                return found;
        }
        else if (type == 2) // a colour: four 16-bit channels
        {
            if (! in.skip (8))
                return found;
        }
        else
        {
            // The size of an unknown type's value is unknown, so the next setting cannot be found.
            return found;
        }
    }
    return found;
}

std::optional<double> xftDpiResource (std::string_view resources)
{
    // Each Xft.dpi line overwrites this, also with nothing: a good value followed by an unreadable
    // one ends as none.
    std::optional<double> found;
    while (! resources.empty())
    {
        const auto end = resources.find ('\n');
        auto line = resources.substr (0, end);
        // The last line may lack its newline. Then end is npos and end + 1 would be 0, removing
        // nothing and looping for ever.
        resources.remove_prefix (end == std::string_view::npos ? resources.size() : end + 1);
        const auto colon = line.find (':');
        if (colon == std::string_view::npos)
            continue;
        auto name = line.substr (0, colon);
        while (! name.empty() && (name.back() == ' ' || name.back() == '\t'))
            name.remove_suffix (1);
        while (! name.empty() && (name.front() == ' ' || name.front() == '\t'))
            name.remove_prefix (1);
        if (name != "Xft.dpi")
            continue;
        // The resource database keeps the last value given for a name.
        found = numberOf (line.substr (colon + 1));
    }
    return found;
}

std::string scaleText (double value)
{
    char text[48];
    // A huge value is cut to fit the buffer and may lose its point; the test below then leaves its
    // zeros alone.
    std::snprintf (text, sizeof (text), "%.2f", value);
    std::string s (text);
    if (s.find ('.') != std::string::npos)
    {
        // Stops at the point, so "100.00" becomes "100." and then "100", not "1".
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.')
            s.pop_back();
    }
    return s;
}

DesktopScale desktopScale (const DesktopSignals& signals)
{
    DesktopScale result;
    const auto take = [&result] (double scale, std::string source) {
        result.scale = scale;
        result.source = std::move (source);
        result.said = true;
    };

    if (! signals.kobuScale.empty())
    {
        if (const auto v = numberOf (signals.kobuScale); v && inRange (*v))
        {
            take (*v, "KOBU_SCALE " + scaleText (*v));
            return result;
        }
        // Falls through to the next source after noting the value, of which at most 40 characters
        // are quoted.
        setAside (result, "display: KOBU_SCALE \"" + signals.kobuScale.substr (0, 40)
                              + "\" is not a scale from 1 to 4, passed over");
    }
    if (! signals.gdkScale.empty())
    {
        // The floor comparison turns down 1.5, which KOBU_SCALE would accept.
        if (const auto v = numberOf (signals.gdkScale); v && inRange (*v) && *v == std::floor (*v))
        {
            take (*v, "GDK_SCALE " + scaleText (*v));
            return result;
        }
        setAside (result, "display: GDK_SCALE \"" + signals.gdkScale.substr (0, 40)
                              + "\" is not a whole scale from 1 to 4, passed over");
    }
    if (const auto factor = signals.xsettings.windowScalingFactor)
    {
        if (inRange ((double) *factor))
        {
            take ((double) *factor, "Gdk/WindowScalingFactor " + std::to_string (*factor));
            return result;
        }
        setAside (result, "display: Gdk/WindowScalingFactor " + std::to_string (*factor)
                              + " is not a scale from 1 to 4, passed over");
    }
    const auto fromDpi = [&take] (double dpi, const char* name) {
        // 110 dpi is 1.146 times 96 and becomes 1.25; 72 dpi gives 0.75 and is raised to 1.
        take (std::clamp (toQuarter (dpi / 96.0), kLeast, kMost), std::string (name) + " " + scaleText (dpi));
    };
    // 196608 is 192 dpi, scale 2. Zero or less is skipped without an aside, unlike the sources
    // above.
    if (const auto dpi = signals.xsettings.xftDpi1024; dpi && *dpi > 0)
    {
        fromDpi ((double) *dpi / 1024.0, "Xft/DPI");
        return result;
    }
    if (const auto dpi = signals.xftDpi; dpi && *dpi > 0.0)
    {
        fromDpi (*dpi, "Xft.dpi");
        return result;
    }
    if (const auto dpi = signals.screenDpi; dpi && *dpi > 0.0)
        fromDpi (*dpi, "the screen's dpi");
    return result;
}

// For example, 2560 pixels over 677 mm is 96.05, rounded to 96.
std::optional<double> screenDpiOf (int widthPixels, int widthMm)
{
    if (widthPixels <= 0 || widthMm <= 0)
        return std::nullopt;
    // The server keeps whole millimetres: the nearest whole dpi is what it was given.
    return std::round (widthPixels * 25.4 / widthMm);
}

ScaleDecision decideScale (double framework, const DesktopScale& desktop, int screenWidth, int screenHeight,
                           int minWidth, int minHeight)
{
    ScaleDecision decision;
    // The tolerance lets a framework scale such as 1.0005 count as 1, meaning none found.
    const bool frameworkFound = std::isfinite (framework) && std::abs (framework - 1.0) > 1.0e-3;
    const bool asked = desktop.said && desktop.source.rfind ("KOBU_SCALE", 0) == 0;
    if (! std::isfinite (framework) || framework <= 0.0)
        framework = 1.0;

    double wanted = 1.0;
    std::string from;
    // KOBU_SCALE wins even when it asks for less: with 1 against a framework's 2, the scale is 1
    // and globalScale 0.5.
    if (asked || (! frameworkFound && desktop.said && desktop.scale > 1.0))
    {
        wanted = desktop.scale;
        from = "from " + desktop.source;
    }
    else if (frameworkFound)
    {
        wanted = framework;
        from = "as the framework found it";
        if (desktop.said)
            from += " (the desktop says " + scaleText (desktop.scale) + " from " + desktop.source + ")";
    }
    else if (desktop.said)
    {
        from = "from " + desktop.source;
    }
    else
    {
        from = "(the desktop names none)";
    }

    // The smallest window must fit the screen: a quarter at a time down to 1.
    double scale = wanted;
    std::string lowered;
    if (screenWidth > 0 && screenHeight > 0 && minWidth > 0 && minHeight > 0)
    {
        // A 1920x1080 screen and a 1000x600 smallest window give ratios 1.92 and 1.8; the smaller,
        // floored to a quarter, allows 1.75.
        const double most = std::floor (std::min ((double) screenWidth / minWidth, (double) screenHeight / minHeight)
                                        * 4.0)
                            / 4.0;
        // A scale already at 1 or below is left alone, even on a screen too small for it.
        if (scale > most && scale > 1.0)
        {
            scale = std::max (1.0, most);
            lowered = ", lowered from " + scaleText (wanted) + " so that the smallest window fits the "
                      + std::to_string (screenWidth) + "x" + std::to_string (screenHeight) + " screen";
        }
    }
    decision.scale = scale;
    // globalScale is a factor on top of the framework's scale: 2 lowered to 1.75 gives 0.875. When
    // both agree it stays empty.
    if (std::abs (scale - framework) > 1.0e-3)
        decision.globalScale = scale / framework;
    decision.line = "display: scale " + scaleText (scale) + " " + from + lowered;
    return decision;
}

DesktopSignals readDesktopSignals()
{
    DesktopSignals signals;
    // getenv returns null for an unset variable, which must not be assigned to a string.
    if (const char* v = std::getenv ("KOBU_SCALE"))
        signals.kobuScale = v;
    if (const char* v = std::getenv ("GDK_SCALE"))
        signals.gdkScale = v;
    // Kept in a local so the texts outlive the views the two readers take of them; what they
    // return is numbers.
    const auto held = desktopSettingsText();
    signals.xsettings = readXSettings (held.xsettings);
    signals.xftDpi = xftDpiResource (held.resources);
    signals.screenDpi = screenDpiOf (held.screenWidth, held.screenWidthMm);
    return signals;
}
} // namespace kobu::ui
