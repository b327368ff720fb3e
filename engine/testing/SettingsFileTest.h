#pragma once

#include "kobu/library/TextFiles.h"

#include "ScopedAppDataFolder.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <string>

namespace kobu::test
{
/** A fixture for one settings file in a private application-data folder: the
    file, the name a broken copy is kept under, the file's text, and a writer
    that plants bytes in it. A test class names its file:

        class MidiMapFile : public kobu::test::SettingsFileTest
        {
        protected:
            MidiMapFile() : SettingsFileTest ("midi-map.json") {}
        }; */
class SettingsFileTest : public ::testing::Test
{
protected:
    explicit SettingsFileTest (const char* fileName) : name (fileName) {}

    juce::File file() const { return folder.getChildFile (name); }
    juce::File kept() const { return folder.getChildFile (name + ".unreadable"); }
    std::string text() const
    {
        return kobu::library::readWholeFile (file().getFullPathName().toStdString(), 1 << 20).value_or ("");
    }
    void write (const std::string& bytes) const
    {
        folder.createDirectory();
        ASSERT_TRUE (file().replaceWithData (bytes.data(), bytes.size()));
    }

    kobu::test::ScopedAppDataFolder data;
    const juce::File& folder = data.folder;

private:
    const juce::String name;
};
} // namespace kobu::test
