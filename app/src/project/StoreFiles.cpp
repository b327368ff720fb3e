#include "StoreFiles.h"

#include "kobu/StoredName.h"
#include "kobu/library/TextFiles.h"

#include <algorithm>

namespace kobu::store
{
juce::String stemOf (const juce::File& file)
{
    const auto name = file.getFileName ();
    const int dot = name.lastIndexOfChar ('.');
    return dot > 0 ? name.substring (0, dot) : name;
}

juce::Array<juce::File> filesIn (const juce::File& folder, const juce::String& extension)
{
    if (!folder.isDirectory ())
        return {};
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*" + extension);
    std::sort (files.begin (), files.end (),
        [] (const juce::File& a, const juce::File& b) { return a.getFileName () < b.getFileName (); });
    return files;
}

juce::StringArray namesIn (const juce::File& folder, const juce::String& extension, int maxLength)
{
    juce::StringArray names;
    for (const auto& f : filesIn (folder, extension))
    {
        const auto name = juce::String (cleanStoredName (stemOf (f).toStdString (), maxLength));
        if (name.isNotEmpty ())
            names.addIfNotAlreadyThere (name);
    }
    names.sort (false);
    return names;
}

juce::File findFile (
    const juce::File& folder, const juce::String& extension, const juce::String& name, int maxLength)
{
    const auto wanted = name.toStdString ();
    for (const auto& f : filesIn (folder, extension))
        if (cleanStoredName (stemOf (f).toStdString (), maxLength) == wanted)
            return f;
    return {};
}

std::optional<std::string> readFile (const juce::File& file, std::size_t maxBytes)
{
    return library::readWholeFile (file.getFullPathName ().toStdString (), maxBytes);
}

bool writeFile (const juce::File& target, std::string_view text, juce::String& error)
{
    const auto folder = target.getParentDirectory ();
    if (!folder.isDirectory () && !library::createFolders (folder.getFullPathName ().toStdString ()))
    {
        error = "could not create " + folder.getFullPathName ();
        return false;
    }
    std::string bytes;
    bytes.reserve (text.size ());
    std::copy_if (text.begin (), text.end (), std::back_inserter (bytes), [] (char c) { return c != '\r'; });
    const auto temporary = folder.getChildFile ("." + target.getFileName () + ".tmp");
    if (!library::writeFileReplacing (
            target.getFullPathName ().toStdString (), bytes, temporary.getFullPathName ().toStdString ()))
    {
        error = "could not write " + target.getFullPathName ();
        return false;
    }
    return true;
}
} // namespace kobu::store
