#include "kobu/SoundLibraries.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>

namespace kobu
{
namespace
{
/** What one library said: a count, and its first message once written. */
struct Said
{
    const char* library;
    std::atomic<int> count { 0 };
    std::atomic<bool> firstWritten { false };
    char first[200] {};

    void take (const char* format, va_list args) noexcept
    {
        if (count.fetch_add (1, std::memory_order_relaxed) != 0)
            return;
        std::vsnprintf (first, sizeof (first), format, args);
        firstWritten.store (true, std::memory_order_release);
    }

    void takeText (const char* format, ...) noexcept
    {
        va_list args;
        va_start (args, format);
        take (format, args);
        va_end (args);
    }

    std::string line() const
    {
        const int n = count.load (std::memory_order_relaxed);
        if (n == 0)
            return {};
        std::string s = std::string (library) + " " + std::to_string (n);
        if (firstWritten.load (std::memory_order_acquire))
            s += std::string (" (first: \"") + first + "\")";
        return s;
    }
};

Said alsa { "ALSA" }, jack { "JACK" };
std::atomic<bool> quiet { false };

extern "C" void alsaSaid (const char*, int, const char*, int, const char* format, ...)
{
    va_list args;
    va_start (args, format);
    alsa.take (format, args);
    va_end (args);
}

// From version 1.2.15 ALSA's messages go through a log handler of its own
// (not in the headers of older versions); those of error priority are the
// ones it prints.
void alsaLogged (int priority, int, const char*, int, const char*, int, const char* format, va_list args)
{
    if (priority <= 1)
        alsa.take (format, args);
}

extern "C" void jackSaid (const char* text) { jack.takeText ("%s", text); }

using AlsaSetter = int (*) (snd_lib_error_handler_t);

AlsaSetter alsaSetter()
{
    static const auto setter = reinterpret_cast<AlsaSetter> (dlsym (RTLD_NEXT, "snd_lib_error_set_handler"));
    return setter;
}
} // namespace

void quietSoundLibraries()
{
    if (quiet.exchange (true))
        return;
    if (auto* setter = alsaSetter())
        setter (&alsaSaid);
    using LogHandler = void (*) (int, int, const char*, int, const char*, int, const char*, va_list);
    if (auto* setLog = reinterpret_cast<LogHandler (*) (LogHandler)> (dlsym (RTLD_DEFAULT, "snd_lib_log_set_handler")))
        setLog (&alsaLogged);
    // JACK prints on its own, through functions of its library that can be
    // replaced; loaded here first, the library ALSA's plugin loads later is
    // this one, and it stays loaded.
    if (auto* library = dlopen ("libjack.so.0", RTLD_LAZY | RTLD_LOCAL))
    {
        using Setter = void (*) (void (*) (const char*));
        for (const char* name : { "jack_set_error_function", "jack_set_info_function" })
            if (auto* set = reinterpret_cast<Setter> (dlsym (library, name)))
                set (&jackSaid);
    }
}

std::string soundLibrariesSaid()
{
    std::string s;
    for (const auto* said : { &alsa, &jack })
    {
        const auto line = said->line();
        if (! line.empty())
            s += (s.empty() ? "" : ", ") + line;
    }
    return s.empty() ? s : "audio: messages of the sound libraries kept off the terminal: " + s;
}
} // namespace kobu

// The framework's ALSA device type puts the library's handler to silence as
// it is made, and back to ALSA's own, which prints on the terminal, as it
// goes, while other types of it still scan and open devices. Once the
// program has set its own, every such call from the framework keeps it.
extern "C" int snd_lib_error_set_handler (snd_lib_error_handler_t handler)
{
    auto* setter = kobu::alsaSetter();
    if (setter == nullptr)
        return 0;
    return setter (kobu::quiet.load() ? &kobu::alsaSaid : handler);
}
