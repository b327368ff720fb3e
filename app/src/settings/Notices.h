#pragma once

#include "kobu/library/Sheets.h"

#include <juce_core/juce_core.h>

#include <cstddef>

namespace kobu::ui
{
using kobu::library::EmbeddedDoc;

/** The long licence texts (GPL 3 and Affero GPL 3, the framework's up to
    version 7 and from version 8 on, then GPL 2, LGPL 2.1, LGPL 2, Apache
    2.0, MPL 2.0), compiled in from the system's copies when the program is
    built; a text the build machine lacks is empty. */
inline constexpr std::size_t kLicenceDocCount = 7;
extern const EmbeddedDoc kLicenceDocs[kLicenceDocCount];

/** A version of the framework, as its headers give it. */
struct FrameworkVersion
{
    int major = 0, minor = 0, build = 0;
};

/** The framework this program was compiled with. */
constexpr FrameworkVersion builtFramework() { return { JUCE_MAJOR_VERSION, JUCE_MINOR_VERSION, JUCE_BUILDNUMBER }; }

/** The notices of the outside software a build with the framework at
    version `framework` contains: the product's name, then per component its
    name in capitals, what it does here, its rights holder and its licence
    (the framework's module by module, as that version's headers give
    them), then the licence texts, the closing statement and the web site
    line. Any thread. */
juce::String noticesText (FrameworkVersion framework);

/** The notices of this build, as the ABOUT page shows them: noticesText of
    builtFramework(), built once. Any thread. */
const juce::String& noticesText();

/** The closing statement the notices end with, before the web site lines. */
juce::String noticesClosing();
} // namespace kobu::ui
