#pragma once

// Player favourites: a whole player with its strip card, one JSON file
// NAME.kobuplayer each in the application-data folder's "favorites".
// Message thread only.

#include "players/PlayerCard.h"

#include "kobu/SessionData.h"

#include <juce_core/juce_core.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kobu
{
namespace ui::wholeplayer
{
/** A favourite: a name, the whole player and its card. */
struct Preset
{
    std::string name;
    SessionData::Player player;
    Card card;
};
} // namespace ui::wholeplayer

class FavoriteStore
{
public:
    /** A store of the folder, its names already listed. */
    explicit FavoriteStore (const juce::File& folder);

    /** The application-data folder's "favorites". */
    static juce::File defaultFolder ();

    /** The stored form of a favourite's name: at most 24 characters. */
    static juce::String cleanName (const juce::String& name);

    /** Lists the folder again. */
    void list ();

    /** Writes the favourite under the stored form of its name, replacing a
        favourite of that name. On failure `error` says why and nothing
        changes. */
    bool save (const ui::wholeplayer::Preset& favourite, juce::String& error);

    /** The favourite of the first file whose stem has the stored form of
        `name`, named so whatever the file says; nothing, with the reason in
        `*error` when given, otherwise. */
    std::optional<ui::wholeplayer::Preset> load (const juce::String& name, juce::String* error) const;

    /** The favourite `name` as the players list shows it, read again only
        when its file no longer has the size and time it had when this store
        last read or wrote it; null when it does not load. `written` gets
        the file's time in milliseconds (0 when there is none). */
    const ui::wholeplayer::Preset* held (const juce::String& name, juce::int64& written);

    /** Favourite files read whole so far. */
    int filesRead () const noexcept { return reads; }

    /** Deletes NAME.kobuplayer and lists again; true when no such file is left. */
    bool remove (const juce::String& name);

    /** The file's text: "kind", "version", "name", "player" (the full record
        without "mute" and "solo"), "card". */
    static juce::String writePreset (const ui::wholeplayer::Preset& favourite);

    /** Reads a favourite's text into `into`; on failure `error` says why and
        `into` is as it was. Mute and solo always read off. */
    static bool readPreset (const juce::String& text, ui::wholeplayer::Preset& into, juce::String& error);

    /** The top-level keys of the full player records whose values differ,
        "mute" and "solo" aside: the first record's keys in order, then the
        second's that the first lacks. */
    static juce::StringArray changedKeys (const SessionData::Player& a, const SessionData::Player& b);

    const juce::File folder;
    juce::StringArray names; ///< stored names, sorted

private:
    /** What a file held when last read or written here. */
    struct Held
    {
        juce::int64 size = -1, written = 0;
        std::optional<ui::wholeplayer::Preset> favourite;
    };
    std::map<juce::String, Held> heldByName;
    mutable int reads = 0;
};
} // namespace kobu
