#include "kobu/library/SampleTags.h"
#include "kobu/library/NameWords.h"

#include <algorithm>

namespace kobu::library
{
namespace
{
constexpr std::array<const char*, 7> kSourceNames { "default", "folder", "filename", "duration", "ai", "user",
    "audio" };

// The tags the user can set, in the order they are taken over.
template <typename Row, typename Fn> void forEachUserField (Row& a, const SampleTags& b, Fn&& fn)
{
    fn (a.kind, b.kind);
    fn (a.bpm, b.bpm);
    fn (a.root, b.root);
    fn (a.scale, b.scale);
    fn (a.voicing, b.voicing);
    fn (a.instrument, b.instrument);
    fn (a.genre, b.genre);
    fn (a.genre2, b.genre2);
    fn (a.style, b.style);
    fn (a.notes, b.notes);
    fn (a.userInstrument, b.userInstrument);
    fn (a.playAs, b.playAs);
}
} // namespace

const char* tagSourceName (TagSource source) noexcept
{
    const auto i = static_cast<std::int32_t> (source);
    return i >= 0 && i < static_cast<std::int32_t> (kSourceNames.size())
        ? kSourceNames[static_cast<std::size_t> (i)]
        : "?";
}

bool parseTagSource (std::string_view text, TagSource& source) noexcept
{
    for (std::size_t i = 0; i < kSourceNames.size(); ++i)
    {
        if (text == kSourceNames[i])
        {
            source = static_cast<TagSource> (i);
            return true;
        }
    }
    return false;
}

std::string_view instrumentWord (int instrument) noexcept
{
    return instrument >= 0 && instrument < kInstrumentCount
        ? kInstrumentWords[static_cast<std::size_t> (instrument)]
        : std::string_view();
}

std::string promptFamilyName (int instrument)
{
    std::string word (instrumentWord (instrument));
    std::replace_if (word.begin(), word.end(), [] (char c) { return c == '/' || c == '-'; }, '_');
    return word;
}

std::string instrumentListText()
{
    std::string list;
    for (int i = 0; i < kInstrumentCount; ++i)
        list += (i == 0 ? "" : ",") + promptFamilyName (i);
    return list;
}

int instrumentOfWord (std::string_view word) noexcept
{
    for (int i = 0; i < kInstrumentCount; ++i)
        if (kInstrumentWords[static_cast<std::size_t> (i)] == word)
            return i;
    return -1;
}

int shelfOfInstrument (int instrument) noexcept
{
    for (int s = 0; s < kShelfCount; ++s)
    {
        const auto& shelf = kShelves[static_cast<std::size_t> (s)];
        if (instrument >= shelf.first && instrument <= shelf.last)
            return s;
    }
    return -1;
}

int SampleTags::shelf() const noexcept
{
    return instrument.value ? shelfOfInstrument (*instrument.value) : -1;
}

std::vector<std::string> SampleTags::styleWords() const
{
    std::vector<std::string> words;
    forEachStyleWord ([&] (std::string_view w) { words.emplace_back (w); });
    return words;
}

void SampleTags::keepUserTags (const SampleTags& previous)
{
    forEachUserField (*this, previous,
        [] (auto& mine, const auto& theirs)
        {
            if (theirs.isUser() && ! mine.isUser())
                mine = theirs;
        });
}

bool SampleTags::copyUserTags (const SampleTags& other)
{
    bool copied = false;
    forEachUserField (*this, other,
        [&] (auto& mine, const auto& theirs)
        {
            if (theirs.isUser())
            {
                mine = theirs;
                copied = true;
            }
        });
    if (other.asked > asked)
        asked = other.asked;
    return copied;
}

bool SampleTags::adoptHeardRoot (const SampleTags& heard)
{
    // Only a single voice heard from the audio names a root: a chord stack or
    // a name's guess does not.
    if (! heard.kind.is (1) || root.value || ! heard.root.value || heard.root.source != TagSource::audio
        || heard.voicing.is (1) || heard.instrument.is (13))
        return false;
    root = heard.root;
    if (! scale.value && heard.scale.value)
        scale = heard.scale;
    if (! voicing.value && heard.voicing.value)
        voicing = heard.voicing;
    return true;
}

bool SampleTags::operator== (const SampleTags& o) const
{
    return path == o.path && kind == o.kind && bpm == o.bpm && root == o.root && scale == o.scale
        && voicing == o.voicing && instrument == o.instrument && userInstrument == o.userInstrument
        && genre == o.genre && genre2 == o.genre2 && style == o.style && notes == o.notes
        && bright == o.bright && distorted == o.distorted && seconds == o.seconds && playAs == o.playAs
        && asked == o.asked && heard == o.heard && fileKey == o.fileKey;
}
} // namespace kobu::library
