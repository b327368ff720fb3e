#pragma once

namespace kobu::ui
{
/** What the key logic computed for a track played as a deck; compared
    field by field. */
struct KeyState
{
    int key = -1;        ///< tonic pitch class 0..11; -1 while the song is being read
    bool minor = true;
    bool noKey = false;  ///< no key was found in this song
    int shift = 0;       ///< -6..+6 semitones
    bool linked = false; ///< shifted to the master key
    bool master = false; ///< this track's key is the master key
    bool autoOn = false; ///< the master bar's key AUTO is on

    bool operator== (const KeyState& o) const noexcept
    {
        return key == o.key && minor == o.minor && noKey == o.noKey && shift == o.shift
               && linked == o.linked && master == o.master && autoOn == o.autoOn;
    }
    bool operator!= (const KeyState& o) const noexcept { return !(*this == o); }
};
} // namespace kobu::ui
