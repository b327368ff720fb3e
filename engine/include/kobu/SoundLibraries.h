#pragma once

#include <string>

namespace kobu
{
/** Keeps what the sound libraries print while the devices are looked for
    off the terminal: ALSA's messages (a missing sound server, a plugin that
    finds nothing to open) and those of the JACK client library that ALSA's
    JACK plugin loads, some hundreds at a start without a sound server. They
    are counted, the first of each kept, for soundLibrariesSaid().

    Message thread, once, before the first device is looked for; a second
    call does nothing. The messages may come on any thread, the device's
    too: taking one neither allocates nor locks. */
void quietSoundLibraries();

/** One line for the diagnostics log of what the sound libraries said since
    quietSoundLibraries(): how many messages each, and its first; empty when
    they said nothing. Any thread. */
std::string soundLibrariesSaid();
} // namespace kobu
