#include "shell/DesktopScale.h"

#include "FuzzText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace
{
using kobu::ui::DesktopScale;
using kobu::ui::DesktopSignals;
using kobu::ui::XSettingsScale;

/** Writes an XSETTINGS block as a manager does, in either byte order. */
class Block
{
public:
    explicit Block (bool mostFirst = false) : mostFirst (mostFirst) {}

    Block& integer (const std::string& name, std::int32_t value)
    {
        head (0, name);
        card (4, (std::uint32_t) value);
        return *this;
    }
    Block& text (const std::string& name, const std::string& value)
    {
        head (1, name);
        card (4, (std::uint32_t) value.size());
        padded (value);
        return *this;
    }
    Block& colour (const std::string& name)
    {
        head (2, name);
        for (int channel = 0; channel < 4; ++channel)
            card (2, 0xffff);
        return *this;
    }
    /** The whole block, its count set to the settings written (or the count given). */
    std::string bytes (std::int64_t count = -1) const
    {
        std::string out;
        out += (char) (mostFirst ? 1 : 0);
        out += std::string (3, '\0');
        Block numbers (mostFirst);
        numbers.card (4, 7); // serial
        numbers.card (4, (std::uint32_t) (count < 0 ? settings : count));
        return out + numbers.body + body;
    }

private:
    void head (std::uint8_t type, const std::string& name)
    {
        body += (char) type;
        body += '\0';
        card (2, (std::uint32_t) name.size());
        padded (name);
        card (4, 3); // last change
        ++settings;
    }
    void card (int size, std::uint32_t v)
    {
        for (int i = 0; i < size; ++i)
        {
            const int shift = 8 * (mostFirst ? size - 1 - i : i);
            body += (char) ((v >> shift) & 0xff);
        }
    }
    void padded (const std::string& s)
    {
        body += s;
        body += std::string ((4 - s.size() % 4) % 4, '\0');
    }

    bool mostFirst;
    std::string body;
    std::int64_t settings = 0;
};

/** A manager's block of a desktop at 200 %, among the settings it also names. */
std::string desktopAt200 (bool mostFirst)
{
    return Block (mostFirst)
        .text ("Net/ThemeName", "Adwaita")
        .colour ("Gtk/Color")
        .integer ("Gdk/WindowScalingFactor", 2)
        .integer ("Xft/DPI", 192 * 1024)
        .integer ("Net/DoubleClickTime", 400)
        .bytes();
}

TEST (XSettingsBlock, ReadsBothSettingsInEitherByteOrderPastTextsAndColours)
{
    for (bool mostFirst : { false, true })
    {
        const auto read = kobu::ui::readXSettings (desktopAt200 (mostFirst));
        EXPECT_EQ (read.windowScalingFactor, 2) << mostFirst;
        EXPECT_EQ (read.xftDpi1024, 192 * 1024) << mostFirst;
    }
    // A setting of the same name as text is no scale; a negative resolution is read as it is.
    const auto read = kobu::ui::readXSettings (
        Block().text ("Gdk/WindowScalingFactor", "2").integer ("Xft/DPI", -1).bytes());
    EXPECT_FALSE (read.windowScalingFactor);
    EXPECT_EQ (read.xftDpi1024, -1);
}

TEST (XSettingsBlock, AFaultKeepsWhatCameBeforeIt)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        std::optional<long> factor, dpi;
    };
    const auto good = Block().integer ("Gdk/WindowScalingFactor", 2).integer ("Xft/DPI", 98304);
    auto unknownType = Block().integer ("Gdk/WindowScalingFactor", 3).bytes (2);
    unknownType += std::string ("\x07\0\x07\0Xft/DPI\0\0\0\0\0\0\x80\x01\0", 20);
    auto badOrder = good.bytes();
    badOrder[0] = 2;
    const Case cases[] = {
        { "empty", "", {}, {} },
        { "header only", good.bytes().substr (0, 12), {}, {} },
        { "cut in the second setting", good.bytes().substr (0, good.bytes().size() - 2), 2, {} },
        { "count above the settings held", good.bytes (1000000), 2, 98304 },
        { "count below them", good.bytes (1), 2, {} },
        { "an unknown type", unknownType, 3, {} },
        { "an unknown byte order", badOrder, {}, {} },
        { "a name longer than the block", Block().integer (std::string (300, 'n'), 2).bytes().substr (0, 100), {}, {} },
    };
    for (const auto& c : cases)
    {
        const auto read = kobu::ui::readXSettings (c.bytes);
        EXPECT_EQ (read.windowScalingFactor, c.factor) << c.what;
        EXPECT_EQ (read.xftDpi1024, c.dpi) << c.what;
    }
}

TEST (XSettingsBlock, DamagedAndRandomBlocksNeverReadOutside)
{
    const std::string valid = desktopAt200 (false);
    // Bytes that make lengths, counts and types of their own.
    static const char bytes[] = "\x00\x01\x02\x03\x7f\x80\xff GdkXft/DPI";
    const std::string alphabet (bytes, sizeof (bytes) - 1);
    kobu::test::forEachFuzzedText (
        valid, alphabet, 248,
        [] (const std::string& bytes) {
            // Read from a copy of exactly its size, so a read past the end is a sanitizer's fault.
            const auto exact = std::make_unique<char[]> (bytes.size());
            std::copy (bytes.begin(), bytes.end(), exact.get());
            const auto read = kobu::ui::readXSettings (std::string_view (exact.get(), bytes.size()));
            if (read.windowScalingFactor)
            {
                EXPECT_GE (bytes.size(), 32u);
            }
        },
        2000, 1);
}

TEST (XftDpiResource, TakesTheLastNumberNamedXftDpi)
{
    struct Case
    {
        const char* text;
        std::optional<double> dpi;
    };
    const Case cases[] = {
        { "Xft.dpi:\t192\n", 192.0 },
        { "Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 144.0 },
        { "Xft.dpi: 96\nXft.dpi: 120.5", 120.5 },
        { "  Xft.dpi  :  192  \r\n", 192.0 },
        { "Xft.dpi:\tlarge\n", {} },
        { "Xft.dpi:\t192\nXft.dpi:\t\n", {} }, // the last one given counts
        { "Xft.dpi:\tinf\n", {} },
        { "Xft.dpi:\t1e999\n", {} },
        { "Xft.dpix:\t192\nXterm.dpi:\t192\n*dpi: 192\n", {} },
        { "Xft.dpi 192\n", {} },
        { "", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kobu::ui::xftDpiResource (c.text), c.dpi) << c.text;
    kobu::test::forEachFuzzedText ("Xcursor.size:\t24\nXft.dpi:\t192\nXft.rgba:\trgb\n", "Xft.dpi:\t\n 0123456789.-e", 96,
                                   [] (const std::string& text) {
                                       if (const auto dpi = kobu::ui::xftDpiResource (text))
                                       {
                                           EXPECT_TRUE (std::isfinite (*dpi));
                                       }
                                   });
}

TEST (DesktopScaleSources, TheFirstUsableSourceInOrderGivesTheScale)
{
    XSettingsScale at200;
    at200.windowScalingFactor = 2;
    at200.xftDpi1024 = 192 * 1024;
    XSettingsScale dpiOnly;
    dpiOnly.xftDpi1024 = 144 * 1024;
    XSettingsScale unset;
    unset.xftDpi1024 = -1;
    XSettingsScale wild;
    wild.windowScalingFactor = 9;
    struct Case
    {
        DesktopSignals signals;
        double scale;
        std::string source;
        bool aside;
    };
    const Case cases[] = {
        { {}, 1.0, "", false },
        { { "1.5", "2", at200, 96.0 }, 1.5, "KOBU_SCALE 1.5", false },
        { { "", "2", at200, 96.0 }, 2.0, "GDK_SCALE 2", false },
        { { "", "", at200, 96.0 }, 2.0, "Gdk/WindowScalingFactor 2", false },
        { { "", "", dpiOnly, 192.0 }, 1.5, "Xft/DPI 144", false },
        { { "", "", unset, 192.0 }, 2.0, "Xft.dpi 192", false },
        { { "", "", {}, 192.0 }, 2.0, "Xft.dpi 192", false },
        { { "", "", {}, 120.0 }, 1.25, "Xft.dpi 120", false },
        { { "", "", {}, 110.0 }, 1.25, "Xft.dpi 110", false }, // 1.146 to the nearest quarter
        { { "", "", {}, 72.0 }, 1.0, "Xft.dpi 72", false },
        { { "", "", {}, 1000.0 }, 4.0, "Xft.dpi 1000", false },
        { { "", "", {}, 0.0 }, 1.0, "", false },
        { { "", "", {}, -192.0 }, 1.0, "", false },
        { { "7", "", {}, 192.0 }, 2.0, "Xft.dpi 192", true },
        { { "0.5", "3", {}, {} }, 3.0, "GDK_SCALE 3", true },
        { { "two", "", at200, {} }, 2.0, "Gdk/WindowScalingFactor 2", true },
        { { "nan", "", {}, {} }, 1.0, "", true },
        { { "", "1.5", {}, 192.0 }, 2.0, "Xft.dpi 192", true }, // GDK_SCALE is a whole number
        { { "", "", wild, 144.0 }, 1.5, "Xft.dpi 144", true },
        { { "4", "", {}, {} }, 4.0, "KOBU_SCALE 4", false },
        { { " 2 ", "", {}, {} }, 2.0, "KOBU_SCALE 2", false },
        // The X screen's own resolution comes last.
        { { "", "", {}, {}, 192.0 }, 2.0, "the screen's dpi 192", false },
        { { "", "", {}, 120.0, 192.0 }, 1.25, "Xft.dpi 120", false },
        { { "", "", dpiOnly, {}, 192.0 }, 1.5, "Xft/DPI 144", false },
        { { "", "2", {}, {}, 96.0 }, 2.0, "GDK_SCALE 2", false },
        { { "", "", {}, {}, 96.0 }, 1.0, "the screen's dpi 96", false },
        { { "", "", {}, 0.0, 0.0 }, 1.0, "", false },
    };
    for (const auto& c : cases)
    {
        const DesktopScale said = kobu::ui::desktopScale (c.signals);
        const auto what = c.signals.kobuScale + "|" + c.signals.gdkScale + "|" + c.source;
        EXPECT_DOUBLE_EQ (said.scale, c.scale) << what;
        EXPECT_EQ (said.source, c.source) << what;
        EXPECT_EQ (said.said, ! c.source.empty()) << what;
        EXPECT_EQ (! said.asides.empty(), c.aside) << what;
    }
    EXPECT_EQ (kobu::ui::desktopScale ({ "9", "x", {}, {} }).asides,
               (std::vector<std::string> { "display: KOBU_SCALE \"9\" is not a scale from 1 to 4, passed over",
                                           "display: GDK_SCALE \"x\" is not a whole scale from 1 to 4, passed over" }));
}

TEST (DesktopScaleSources, TheScreensDpiFromItsPixelsAndMillimetres)
{
    struct Case
    {
        int pixels, mm;
        std::optional<double> dpi;
    };
    const Case cases[] = {
        { 3840, 508, 192.0 }, // Xvfb -dpi 192
        { 3840, 1016, 96.0 },
        { 1920, 344, 142.0 }, // 141.77, to the nearest whole
        { 1920, 0, {} },      // a server that names no size
        { 0, 508, {} },
        { 1920, -1, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kobu::ui::screenDpiOf (c.pixels, c.mm), c.dpi) << c.pixels << " px in " << c.mm << " mm";
}

TEST (DesktopScaleDecision, TheDesktopsScaleWhereTheFrameworkFoundNoneAndTheFrameworksOtherwise)
{
    const auto said = [] (double scale, std::string source) {
        DesktopScale s;
        s.scale = scale;
        s.source = std::move (source);
        s.said = true;
        return s;
    };
    struct Case
    {
        double framework;
        DesktopScale desktop;
        int width, height;
        std::optional<double> global;
        double scale;
        std::string line;
    };
    const Case cases[] = {
        { 1.0, said (2.0, "Xft.dpi 192"), 3840, 2160, 2.0, 2.0, "display: scale 2 from Xft.dpi 192" },
        { 1.0, said (1.5, "KOBU_SCALE 1.5"), 3840, 2160, 1.5, 1.5, "display: scale 1.5 from KOBU_SCALE 1.5" },
        { 1.0, said (2.0, "GDK_SCALE 2"), 2560, 1600, 2.0, 2.0, "display: scale 2 from GDK_SCALE 2" },
        { 1.0, {}, 3840, 2160, {}, 1.0, "display: scale 1 (the desktop names none)" },
        { 1.0, said (1.0, "Xft.dpi 96"), 1920, 1080, {}, 1.0, "display: scale 1 from Xft.dpi 96" },
        // The framework found a scale of its own: it stays.
        { 2.0, said (2.0, "Gdk/WindowScalingFactor 2"), 3840, 2160, {}, 2.0,
          "display: scale 2 as the framework found it (the desktop says 2 from Gdk/WindowScalingFactor 2)" },
        { 2.0, {}, 3840, 2160, {}, 2.0, "display: scale 2 as the framework found it" },
        { 2.0, said (3.0, "Xft.dpi 288"), 3840, 2160, {}, 2.0,
          "display: scale 2 as the framework found it (the desktop says 3 from Xft.dpi 288)" },
        // ... unless KOBU_SCALE asks for another.
        { 2.0, said (1.5, "KOBU_SCALE 1.5"), 3840, 2160, 0.75, 1.5, "display: scale 1.5 from KOBU_SCALE 1.5" },
        // The smallest window (1100 x 640) must fit the screen.
        { 1.0, said (2.0, "GDK_SCALE 2"), 1920, 1080, 1.5, 1.5,
          "display: scale 1.5 from GDK_SCALE 2, lowered from 2 so that the smallest window fits the 1920x1080 screen" },
        { 1.0, said (2.0, "GDK_SCALE 2"), 1280, 800, {}, 1.0,
          "display: scale 1 from GDK_SCALE 2, lowered from 2 so that the smallest window fits the 1280x800 screen" },
        { 2.0, {}, 1920, 1080, 0.75, 1.5,
          "display: scale 1.5 as the framework found it, lowered from 2 so that the smallest window fits the "
          "1920x1080 screen" },
        { 1.0, said (4.0, "KOBU_SCALE 4"), 4400, 2560, 4.0, 4.0, "display: scale 4 from KOBU_SCALE 4" },
    };
    for (const auto& c : cases)
    {
        const auto decision = kobu::ui::decideScale (c.framework, c.desktop, c.width, c.height, 1100, 640);
        EXPECT_EQ (decision.line, c.line);
        EXPECT_DOUBLE_EQ (decision.scale, c.scale) << c.line;
        ASSERT_EQ (decision.globalScale.has_value(), c.global.has_value()) << c.line;
        if (c.global)
        {
            EXPECT_DOUBLE_EQ (*decision.globalScale, *c.global) << c.line;
        }
    }
}

TEST (DesktopScaleDecision, ScalesAreWrittenShort)
{
    EXPECT_EQ (kobu::ui::scaleText (2.0), "2");
    EXPECT_EQ (kobu::ui::scaleText (1.5), "1.5");
    EXPECT_EQ (kobu::ui::scaleText (1.25), "1.25");
    EXPECT_EQ (kobu::ui::scaleText (192.0), "192");
    EXPECT_EQ (kobu::ui::scaleText (120.5), "120.5");
}
} // namespace
