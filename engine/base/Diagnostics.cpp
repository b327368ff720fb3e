#include "kobu/Diagnostics.h"

#include "kobu/AppData.h"

#include <ctime>
#include <mutex>

namespace kobu
{
namespace
{
constexpr juce::int64 kRotateAboveBytes = 1024 * 1024;

std::mutex& diagnosticsLock()
{
    static std::mutex lock;
    return lock;
}

juce::File logFile() { return appDataFolder().getChildFile ("diagnostics.log"); }

/** C0 and C1 controls, DEL and the two Unicode line and paragraph separators. */
bool breaksTheLine (juce::juce_wchar c) noexcept
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
}

juce::String localTimeStamp()
{
    const std::time_t now = std::time (nullptr);
    std::tm local {};
    localtime_r (&now, &local);
    char text[32] {};
    std::strftime (text, sizeof (text), "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

juce::String operatingSystemName()
{
    using OS = juce::SystemStats;
    switch (OS::getOperatingSystemType())
    {
        case OS::Win2000: return "Windows 2000";
        case OS::WinXP: return "Windows XP";
        case OS::WinVista: return "Windows Vista";
        case OS::Windows7: return "Windows 7";
        case OS::Windows8_0: return "Windows 8.0";
        case OS::Windows8_1: return "Windows 8.1";
        case OS::Windows10: return "Windows 10";
        case OS::Windows11: return "Windows 11";
        case OS::Linux: return "Linux";
        default: return "Unknown OS";
    }
}
} // namespace

juce::String oneLogLine (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (! p.isEmpty() && ! breaksTheLine (*p))
        ++p;
    if (p.isEmpty())
        return text;
    juce::String line;
    line.preallocateBytes (text.getNumBytesAsUTF8());
    for (auto q = text.getCharPointer(); ! q.isEmpty(); ++q)
        line << (breaksTheLine (*q) ? juce::juce_wchar (' ') : *q);
    return line;
}

void diagLog (const juce::String& text)
{
    // Outside text (file names, model replies) must not start a line of its
    // own, or it could pass for a line the program wrote.
    const auto line = oneLogLine (text);
    std::lock_guard<std::mutex> hold (diagnosticsLock());

    const auto file = logFile();
    file.getParentDirectory().createDirectory();

    if (file.existsAsFile() && file.getSize() > kRotateAboveBytes)
    {
        const auto previous = file.getSiblingFile ("diagnostics-previous.log");
        if (! previous.exists() || previous.deleteFile())
            file.moveFileTo (previous);
    }

    juce::FileOutputStream out (file, 16384);
    if (! out.openedOk())
        return;

    // The line goes to the system as the stream closes, which a crash of the
    // program does not undo; it is not forced onto the disk (the stream's
    // flush would), which on a busy disk held every caller, the message
    // thread among them, for many milliseconds a line.
    out << localTimeStamp() << "  ";
    out.write (line.toRawUTF8(), line.getNumBytesAsUTF8());
    out.writeByte ('\n');
}

juce::String readDiagnostics()
{
    std::lock_guard<std::mutex> hold (diagnosticsLock());
    const auto file = logFile();
    return file.existsAsFile() ? file.loadFileAsString() : juce::String();
}

juce::String systemHeaderText (const char* hostKind, const juce::StringArray& hooksSet)
{
    return juce::String ("---- Kobu Studio ") + kProductVersion + " (" + hostKind + ", "
         + "x86_64" + ") on " + operatingSystemName() + juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 "))
         + (hooksSet.isEmpty() ? juce::String ("test hooks off") : "test hooks on: " + hooksSet.joinIntoString (", "));
}

void logSystemHeader (const char* hostKind, const juce::StringArray& hooksSet)
{
    diagLog (systemHeaderText (hostKind, hooksSet));
}
} // namespace kobu
