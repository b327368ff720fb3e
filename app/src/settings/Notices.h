#pragma once

#include "kobu/library/Sheets.h"

#include <juce_core/juce_core.h>

#include <cstddef>

namespace kobu::ui
{
using kobu::library::EmbeddedDoc;

/** The long licence texts (the framework's GPL 3, or Affero GPL 3 from its
    version 8 on, then GPL 2, LGPL 2.1, LGPL 2, Apache 2.0, MPL 2.0), compiled in from the system's copies when the program is built;
    a text the build machine lacks is empty. */
inline constexpr std::size_t kLicenceDocCount = 6;
extern const EmbeddedDoc kLicenceDocs[kLicenceDocCount];

/** The notices of the outside software this build contains, as the ABOUT
    page shows them: the product's name, then per component its name in
    capitals, what it does here, its rights holder and its licence, then the
    licence texts, the closing statement and the web site line. Built once
    from constant text; any thread. */
const juce::String& noticesText();

/** The closing statement the notices end with, before the web site lines. */
juce::String noticesClosing();
} // namespace kobu::ui
