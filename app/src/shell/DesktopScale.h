#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kobu::ui
{
/** The two settings of an XSETTINGS manager's block that say how large the
    desktop draws: "Gdk/WindowScalingFactor" (a whole factor) and "Xft/DPI"
    (the text resolution in 1024ths of a dot per inch). Each is present only
    when the block names it as a number. */
struct XSettingsScale
{
    std::optional<long> windowScalingFactor;
    std::optional<long> xftDpi1024;
};

/** Reads the block a manager keeps in its _XSETTINGS_SETTINGS property: the
    byte order, a serial, the count, then each setting (type, name, serial
    and its value). Total: a block that is cut short, names an unknown byte
    order or a setting of an unknown type keeps what was read before the
    fault, and nothing is read beyond `bytes`. */
XSettingsScale readXSettings (std::string_view bytes);

/** The last "Xft.dpi" of an X resources text (one "name: value" a line, as
    xrdb writes them), when its value is a finite number; none otherwise. */
std::optional<double> xftDpiResource (std::string_view resources);

/** What the desktop says about its scale, as the program finds it at start:
    two environment variables (empty when unset) and what the window system
    holds. */
struct DesktopSignals
{
    std::string kobuScale; ///< KOBU_SCALE
    std::string gdkScale; ///< GDK_SCALE
    XSettingsScale xsettings;
    std::optional<double> xftDpi; ///< the Xft.dpi resource
    std::optional<double> screenDpi {}; ///< the X screen's own dots per inch, from its size in pixels and millimetres
};

/** The desktop's scale and where it came from. `said` is false when no
    source named a usable scale (the scale is then 1); `asides` has a log
    line for each value that was set but unusable. */
struct DesktopScale
{
    double scale = 1.0;
    std::string source; ///< e.g. "Xft.dpi 192"
    bool said = false;
    std::vector<std::string> asides;
};

/** The first usable source in this order: KOBU_SCALE (a number from 1 to
    4), GDK_SCALE (a whole number from 1 to 4), the XSETTINGS
    Gdk/WindowScalingFactor (the same), then the XSETTINGS Xft/DPI, else the
    Xft.dpi resource, else the X screen's own resolution, divided by 96,
    rounded to a quarter and kept within 1 to 4. A resolution that is not
    above zero is passed over. */
DesktopScale desktopScale (const DesktopSignals& signals);

/** The framework's global scale to set and the log line that says what was
    taken. */
struct ScaleDecision
{
    std::optional<double> globalScale; ///< none: leave the framework's as it is
    double scale = 1.0; ///< the scale the windows are drawn at
    std::string line;
};

/** Decides the framework's global scale from the scale the framework found
    for the main screen (`framework`, 1 when it found none), the desktop's,
    and the main screen's size in physical pixels. A scale the framework
    found stays, unless KOBU_SCALE asks for another; where it found 1 and the
    desktop says more, the desktop's is taken. Either way the scale is
    lowered (by quarters, not below 1) until the smallest window
    (`minWidth` × `minHeight` at the scale) fits the screen. */
ScaleDecision decideScale (double framework, const DesktopScale& desktop, int screenWidth, int screenHeight,
                           int minWidth, int minHeight);

/** A scale or a resolution as the log writes it: at most two decimals, no
    trailing zeros ("2", "1.5", "1.25"). */
std::string scaleText (double value);

/** The dots per inch of a screen width in pixels and millimetres; none when
    either is not above zero. Pure. */
std::optional<double> screenDpiOf (int widthPixels, int widthMm);

/** Reads the environment and the window system's settings (through a
    connection of its own; nothing from the window system without one).
    Message thread. */
DesktopSignals readDesktopSignals();
} // namespace kobu::ui
