#include "FavoriteStore.h"

#include "ProjectPlayer.h"
#include "ProjectValues.h"
#include "StoreFiles.h"
#include "common/AiJson.h"
#include "kobu/AppData.h"
#include "kobu/StoredName.h"

#include <algorithm>

namespace kobu
{
namespace
{
using namespace ui::wholeplayer;

const juce::String kExtension = ".kobuplayer";
constexpr int kMaxName = 24;
constexpr int kLastMode = 4;
// A favourite holds one player: far below this even with thousands of notes.
constexpr std::size_t kMaxFavoriteBytes = 16 << 20;

juce::String text (const std::string& s) { return juce::String::fromUTF8 (s.data (), (int)s.size ()); }

juce::var crateJson (const std::vector<CrateEntry>& crate)
{
    juce::Array<juce::var> out;
    for (const auto& e : crate)
    {
        auto* o = new juce::DynamicObject ();
        o->setProperty ("path", text (e.path));
        if (e.transpose != 0)
            o->setProperty ("transpose", e.transpose);
        if (e.wild)
            o->setProperty ("wild", true);
        out.add (juce::var (o));
    }
    return out;
}

std::vector<CrateEntry> readCrate (const juce::var& value)
{
    std::vector<CrateEntry> crate;
    if (const auto* a = value.getArray ())
        for (const auto& e : *a)
            crate.push_back ({ projectfile::textOr (e, "path", {}), projectfile::intOr (e, "transpose", 0),
                projectfile::boolOr (e, "wild", false) });
    return crate;
}

juce::var cardJson (const Card& c)
{
    auto* o = new juce::DynamicObject ();
    o->setProperty ("name", text (c.name));
    if (!c.child.empty ())
        o->setProperty ("child", text (c.child));
    o->setProperty ("crate", crateJson (c.crate));
    o->setProperty ("pick", c.pick);
    juce::Array<juce::var> pads, picks;
    for (size_t i = 0; i < 8; ++i)
    {
        pads.add (crateJson (c.padCrates[i]));
        picks.add (c.padPick[i]);
    }
    o->setProperty ("padCrates", pads);
    o->setProperty ("padPick", picks);
    o->setProperty ("synthChosen", c.synthChosen);
    o->setProperty ("modeBeforeSynth", c.modeBeforeSynth);
    o->setProperty ("modeBeforeKit", c.modeBeforeKit);
    o->setProperty ("handLoaded", c.handLoaded);
    return juce::var (o);
}

int modeOr0 (const juce::var& v, const char* key)
{
    const int mode = projectfile::intOr (v, key, 0);
    return mode >= 0 && mode <= kLastMode ? mode : 0;
}

Card readCard (const juce::var& v)
{
    Card c;
    if (v.getDynamicObject () == nullptr)
        return c;
    c.name = projectfile::textOr (v, "name", {});
    c.child = projectfile::textOr (v, "child", {});
    c.crate = readCrate (v["crate"]);
    c.pick = std::max (projectfile::intOr (v, "pick", 0), 0);
    if (const auto* pads = v["padCrates"].getArray ())
        for (int i = 0; i < std::min (pads->size (), 8); ++i)
            c.padCrates[(size_t)i] = readCrate (pads->getReference (i));
    if (const auto* picks = v["padPick"].getArray ())
        for (int i = 0; i < std::min (picks->size (), 8); ++i)
            c.padPick[(size_t)i] = std::max (projectfile::intOf (picks->getReference (i), 0), 0);
    c.synthChosen = projectfile::boolOr (v, "synthChosen", false);
    c.modeBeforeSynth = modeOr0 (v, "modeBeforeSynth");
    c.modeBeforeKit = modeOr0 (v, "modeBeforeKit");
    c.handLoaded = projectfile::boolOr (v, "handLoaded", false);
    return c;
}
} // namespace

FavoriteStore::FavoriteStore (const juce::File& f)
    : folder (f)
{
    list ();
}

juce::File FavoriteStore::defaultFolder () { return appDataFolder ().getChildFile ("favorites"); }

juce::String FavoriteStore::cleanName (const juce::String& name)
{
    return juce::String (cleanStoredName (name.toStdString (), kMaxName));
}

void FavoriteStore::list ()
{
    names = store::namesIn (folder, kExtension, kMaxName);
    for (auto it = heldByName.begin (); it != heldByName.end ();)
        it = names.contains (it->first) ? std::next (it) : heldByName.erase (it);
}

const Preset* FavoriteStore::held (const juce::String& name, juce::int64& written)
{
    const auto clean = cleanName (name);
    auto file = folder.getChildFile (clean + kExtension);
    if (!file.existsAsFile ())
        file = store::findFile (folder, kExtension, clean, kMaxName);
    const bool there = file != juce::File ();
    const juce::int64 size = there ? file.getSize () : -1;
    written = there ? file.getLastModificationTime ().toMilliseconds () : 0;
    auto& h = heldByName[clean];
    if (!there || h.size != size || h.written != written)
    {
        h.size = size;
        h.written = written;
        h.favourite = load (clean, nullptr);
    }
    return h.favourite ? &*h.favourite : nullptr;
}

bool FavoriteStore::save (const Preset& favourite, juce::String& error)
{
    const auto clean = cleanName (text (favourite.name));
    if (clean.isEmpty ())
    {
        error = "a favourite needs a name";
        return false;
    }
    auto copy = favourite;
    copy.name = clean.toStdString ();
    const auto json = writePreset (copy);
    const auto file = folder.getChildFile (clean + kExtension);
    if (!store::writeFile (file, std::string_view (json.toRawUTF8 (), json.getNumBytesAsUTF8 ()), error))
        return false;
    // Held as a read of the file would give it, so the list does not read
    // what was just written.
    auto& h = heldByName[clean];
    h.size = file.getSize ();
    h.written = file.getLastModificationTime ().toMilliseconds ();
    Preset back;
    juce::String why;
    h.favourite.reset ();
    if (readPreset (json, back, why))
    {
        back.name = clean.toStdString ();
        h.favourite = std::move (back);
    }
    names.addIfNotAlreadyThere (clean);
    names.sort (false);
    return true;
}

std::optional<Preset> FavoriteStore::load (const juce::String& name, juce::String* error) const
{
    const auto clean = cleanName (name);
    const auto file = store::findFile (folder, kExtension, clean, kMaxName);
    if (clean.isEmpty () || file == juce::File ())
    {
        if (error != nullptr)
            *error = "no favourite called " + clean;
        return std::nullopt;
    }
    ++reads;
    const auto bytes = store::readFile (file, kMaxFavoriteBytes);
    Preset favourite;
    juce::String why;
    if (!readPreset (
            bytes ? ai::utf8FromBytes (bytes->data (), bytes->size ()) : juce::String (), favourite, why))
    {
        if (error != nullptr)
            *error = why;
        return std::nullopt;
    }
    favourite.name = clean.toStdString ();
    return favourite;
}

bool FavoriteStore::remove (const juce::String& name)
{
    const auto file = folder.getChildFile (cleanName (name) + kExtension);
    if (file.existsAsFile ())
        file.deleteFile ();
    heldByName.erase (cleanName (name));
    list ();
    return !file.exists ();
}

juce::String FavoriteStore::writePreset (const Preset& favourite)
{
    auto player = favourite.player;
    player.mute = player.solo = false;
    auto record = projectfile::writePlayer (player, true);
    record.getDynamicObject ()->removeProperty ("mute");
    record.getDynamicObject ()->removeProperty ("solo");

    auto* o = new juce::DynamicObject ();
    o->setProperty ("kind", "kobu-player");
    o->setProperty ("version", 1);
    o->setProperty ("name", text (favourite.name));
    o->setProperty ("player", record);
    o->setProperty ("card", cardJson (favourite.card));
    return ai::writeJson (juce::var (o)).removeCharacters ("\r");
}

bool FavoriteStore::readPreset (const juce::String& json, Preset& into, juce::String& error)
{
    juce::var v;
    if (!ai::parseJson (json, v) || v.getDynamicObject () == nullptr
        || projectfile::textOr (v, "kind", {}) != "kobu-player")
    {
        error = "not an Kobu Studio favourite";
        return false;
    }
    if (projectfile::doubleOr (v, "version", 0.0) >= 2.0)
    {
        error = "this favourite was saved by a newer Kobu Studio";
        return false;
    }
    if (v["player"].getDynamicObject () == nullptr)
    {
        error = "the favourite holds no player";
        return false;
    }
    Preset read;
    read.name = projectfile::textOr (v, "name", {});
    read.player = projectfile::readPlayer (v["player"]);
    read.player.mute = read.player.solo = false;
    read.card = readCard (v["card"]);
    into = std::move (read);
    return true;
}

juce::StringArray FavoriteStore::changedKeys (const SessionData::Player& a, const SessionData::Player& b)
{
    const auto ra = projectfile::writePlayer (a, true), rb = projectfile::writePlayer (b, true);
    juce::StringArray keys;
    for (const auto* r : { &ra, &rb })
        for (const auto& member : r->getDynamicObject ()->getProperties ())
            keys.addIfNotAlreadyThere (member.name.toString ());
    juce::StringArray changed;
    for (const auto& key : keys)
    {
        if (key == "mute" || key == "solo")
            continue;
        const auto* x = ra.getDynamicObject ()->getProperties ().getVarPointer (key);
        const auto* y = rb.getDynamicObject ()->getProperties ().getVarPointer (key);
        if (ai::writeJson (x != nullptr ? *x : juce::var ())
            != ai::writeJson (y != nullptr ? *y : juce::var ()))
            changed.add (key);
    }
    return changed;
}
} // namespace kobu
