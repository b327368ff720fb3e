#pragma once

// Damaged bytes as the framework's string, for fuzz tests of readers that
// take one. The framework's strings hold only whole UTF-8 and read past the
// end of anything else, so bytes that are not UTF-8 (or hold a NUL) come in
// as one character per byte: the text stays as damaged as the bytes.

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace kobu::test
{
inline juce::String juceText (const std::string& bytes)
{
    if (bytes.find ('\0') == std::string::npos
        && juce::CharPointer_UTF8::isValidString (bytes.data(), (int) bytes.size()))
        return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
    std::vector<juce::juce_wchar> chars;
    for (const auto c : bytes)
        chars.push_back (static_cast<unsigned char> (c));
    chars.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (chars.data()));
}
} // namespace kobu::test
