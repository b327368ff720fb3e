// The texts the user reads name this platform's modifier keys.

#include "KeyPresses.h"

#include "SourceRoot.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace
{
/** The interface sources of the checkout the program was built from. */
juce::File interfaceSources() { return juce::File (kobu::test::sourceRoot()).getChildFile ("app/src"); }
} // namespace

TEST (ModifierNames, NameThisPlatformsKeys)
{
    using kobu::ui::Modifier;
    EXPECT_STREQ (kobu::ui::modifierName (Modifier::command), "Ctrl");
    EXPECT_STREQ (kobu::ui::modifierName (Modifier::option), "Alt");
    EXPECT_STREQ (kobu::ui::modifierName (Modifier::shift), "Shift");
}

TEST (ModifierNames, NoInterfaceTextNamesAnotherPlatformsKeys)
{
    const auto sources = interfaceSources();
    ASSERT_TRUE (sources.isDirectory()) << sources.getFullPathName();
    // The command and option key signs, as characters and as the escapes
    // and code points that write them; split so this file holds none whole.
    const juce::String command = juce::String::fromUTF8 ("\xe2\x8c" "\x98"),
                       option = juce::String::fromUTF8 ("\xe2\x8c" "\xa5");
    const juce::StringArray signs { command, option, juce::String ("\\xe2\\x8c") + "\\x98",
                                    juce::String ("\\xe2\\x8c") + "\\xa5", juce::String ("\\u") + "2318",
                                    juce::String ("\\u") + "2325", juce::String ("0x") + "2318",
                                    juce::String ("0x") + "2325" };
    int files = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (sources, true, "*.cpp;*.h"))
    {
        const auto file = entry.getFile();
        if (file.getFileName() == "KeyPresses.test.cpp")
            continue;
        ++files;
        const auto text = file.loadFileAsString();
        for (const auto& sign : signs)
            EXPECT_FALSE (text.containsIgnoreCase (sign))
                << file.getRelativePathFrom (sources) << " holds " << sign.toStdString();
    }
    EXPECT_GT (files, 100);
}
