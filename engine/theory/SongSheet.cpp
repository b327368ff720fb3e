/*
 * Turns a reply into a SongSheet that holds one section for each lit type, and answers questions
 * about playing it. makeSongSheet builds the sections first, because the anchor and the order are
 * stored as indices into that list and are looked up by type. Whatever the reply leaves out or
 * gets wrong is filled from the form and then from defaults. A sheet whose anchor stays negative
 * is unsettled, and playList returns no steps for it. The two velocity functions stand apart and
 * turn an energy into a factor for notes.
 */
#include "kobu/harmony/SongSheet.h"

#include <algorithm>

namespace kobu::library
{
namespace
{
constexpr int32_t kMostBars = 128;
constexpr int32_t kMostEnergy = 5;
constexpr std::size_t kMostIntentBytes = 200;
constexpr std::size_t kMostChords = 8;
constexpr int kMostFillStrips = 5;

bool isStrip (int n) { return n >= 0 && n < kSongStrips; }

// A pin beats the reply, and the reply beats the type's default; values below 1 count as not
// given. The cap comes last, so a pinned 9 becomes 5.
int32_t energyFor (SectionType type, int32_t pinned, int32_t replied)
{
    const int32_t e = pinned >= 1 ? pinned : (replied >= 1 ? replied : defaultEnergy (type));
    return std::min (e, kMostEnergy);
}

SongSection fromReply (const SongReplySection& r, SectionType type, int32_t pinned, const SongForm& form,
    const std::array<bool, kSongStrips>& mayPlay)
{
    SongSection s;
    s.type = type;
    // A form that has the type decides the name, even when its own name is empty and nameFor falls
    // back to the type's word. The reply's name counts only for types the form lacks.
    s.name = form.sectionOf (type) != nullptr
        ? form.nameFor (type)
        : (! r.name.empty() ? r.name : std::string (sectionTypeName (type)));
    // The cap applies to the reply's bars. Those taken from the form pass unchanged, and playList
    // clamps again when it makes the steps.
    s.bars = r.bars >= 1 ? std::min (r.bars, kMostBars) : form.barsFor (type);
    s.energy = energyFor (type, pinned, r.energy);

    // Strip numbers out of range or not allowed to play are ignored. If none is left, the section
    // gets every allowed strip rather than silence.
    bool anySet = false;
    for (const int strip : r.plays)
        if (isStrip (strip) && mayPlay[static_cast<std::size_t> (strip)])
            anySet = s.plays[static_cast<std::size_t> (strip)] = true;
    if (! anySet)
        s.plays = mayPlay;

    // Runs after the strips are settled, so an intent for a strip that does not play is dropped.
    for (std::size_t i = 0; i < kSongStrips; ++i)
        if (s.plays[i])
            s.intents[i] = r.intents[i].substr (0, kMostIntentBytes);
    s.progression.assign (r.progression.begin(),
        r.progression.begin() + static_cast<std::ptrdiff_t> (std::min (r.progression.size(), kMostChords)));
    s.fill = r.fill;
    return s;
}
} // namespace

// Gives each section index once, at its first visit. With two sections, the order 1, 0, 1, 7 gives
// 1, 0.
std::vector<int> SongSheet::sectionsInOrder() const
{
    std::vector<int> seen;
    for (const auto i : order)
        if (i >= 0 && i < static_cast<int> (sections.size())
            && std::find (seen.begin(), seen.end(), i) == seen.end())
            seen.push_back (i);
    return seen;
}

int SongSheet::sectionIndex (SectionType type) const
{
    for (std::size_t i = 0; i < sections.size(); ++i)
        if (sections[i].type == type)
            return static_cast<int> (i);
    return -1;
}

bool SongSheet::isRepeatVisit (int position) const
{
    if (position <= 0 || position >= static_cast<int> (order.size()))
        return false;
    // Searches just the part before the position. Finding nothing there returns the end of that
    // range, which is the position itself, so equality means a first visit.
    const auto first = order.begin(), at = order.begin() + position;
    return std::find (first, at, *at) != at;
}

// The argument maps a section index to its row, and a negative or absent entry means no row. Such
// visits are skipped, as are order entries that point past the sections, so there can be fewer
// steps than visits.
std::vector<PlayStep> SongSheet::playList (const std::vector<int>& rowOfSection) const
{
    std::vector<PlayStep> steps;
    if (anchor < 0 || sections.empty() || order.empty())
        return steps;
    for (std::size_t p = 0; p < order.size(); ++p)
    {
        const int i = order[p];
        if (i < 0 || i >= static_cast<int> (sections.size()) || i >= static_cast<int> (rowOfSection.size())
            || rowOfSection[static_cast<std::size_t> (i)] < 0)
            continue;
        const auto& s = sections[static_cast<std::size_t> (i)];
        steps.push_back ({ rowOfSection[static_cast<std::size_t> (i)], std::clamp (s.bars, 1, kMostBars),
            s.type, isRepeatVisit (static_cast<int> (p)) });
    }
    return steps;
}

SongSheet makeSongSheet (const SongReply& reply, const std::array<bool, kSectionTypeCount>& songLit,
    const std::array<int32_t, kSectionTypeCount>& songEnergy, const SongForm& form,
    const std::array<bool, kSongStrips>& mayPlay)
{
    SongSheet sheet;
    // With nothing lit the untouched sheet goes back, whatever the reply contains.
    if (! anySectionLit (songLit))
        return sheet;
    const auto lit = [&songLit] (SectionType t)
    { return t >= 0 && t < kSectionTypeCount && songLit[static_cast<std::size_t> (t)]; };

    // Reply sections keep the reply's sequence, and the first of a type wins: after "Drop" a
    // "chorus" is a duplicate.
    for (const auto& r : reply.sections)
    {
        const auto type = parseSectionType (r.type);
        if (! type || ! lit (*type) || sheet.sectionIndex (*type) >= 0)
            continue;
        sheet.sections.push_back (
            fromReply (r, *type, songEnergy[static_cast<std::size_t> (*type)], form, mayPlay));
    }
    // Lit types the reply missed follow in type order, so from here on every lit type has exactly
    // one section.
    for (SectionType type = 0; type < kSectionTypeCount; ++type)
    {
        if (! lit (type) || sheet.sectionIndex (type) >= 0)
            continue;
        SongSection s;
        s.type = type;
        s.name = form.nameFor (type);
        s.bars = form.barsFor (type);
        s.energy = energyFor (type, songEnergy[static_cast<std::size_t> (type)], 0);
        s.plays = mayPlay;
        sheet.sections.push_back (std::move (s));
    }

    // A song nobody plays stays unsettled.
    if (sheet.sections.empty() || std::none_of (mayPlay.begin(), mayPlay.end(), [] (bool b) { return b; }))
        return sheet;

    int fillStrips = 0;
    for (const int strip : reply.fillBand)
    {
        // The limit counts distinct strips, since a repeated or unusable number is skipped before
        // the counter moves. The band 0, 0, 1, 2, 3, 4, 5, 6 keeps strips 0 to 4 when all may
        // play.
        if (fillStrips >= kMostFillStrips)
            break;
        if (! isStrip (strip) || ! mayPlay[static_cast<std::size_t> (strip)]
            || sheet.fillBand[static_cast<std::size_t> (strip)])
            continue;
        sheet.fillBand[static_cast<std::size_t> (strip)] = true;
        ++fillStrips;
    }

    // The reply's anchor wins if its type has a section, then the chorus, then section 0, which
    // exists because the list is not empty here.
    const auto anchorType = parseSectionType (reply.anchor);
    const int named = anchorType ? sheet.sectionIndex (*anchorType) : -1;
    const int chorus = sheet.sectionIndex (3);
    sheet.anchor = named >= 0 ? named : (chorus >= 0 ? chorus : 0);

    // The form's order is used only when no word of the reply's order leads to a section, and the
    // list sequence only when the form's gives nothing either.
    for (const auto& word : reply.order)
        if (const auto type = parseSectionType (word))
            if (const int i = sheet.sectionIndex (*type); i >= 0)
                sheet.order.push_back (i);
    if (sheet.order.empty())
        for (const auto type : form.order)
            if (const int i = sheet.sectionIndex (type); i >= 0)
                sheet.order.push_back (i);
    if (sheet.order.empty())
        for (std::size_t i = 0; i < sheet.sections.size(); ++i)
            sheet.order.push_back (static_cast<int32_t> (i));
    // Sections not yet visited are appended, so each one is heard at least once. Sections chorus,
    // intro, build-up with a form order of build-up, chorus, chorus give 2, 0, 0 and then 1.
    for (std::size_t i = 0; i < sheet.sections.size(); ++i)
        if (std::find (sheet.order.begin(), sheet.order.end(), static_cast<int32_t> (i))
            == sheet.order.end())
            sheet.order.push_back (static_cast<int32_t> (i));
    return sheet;
}

bool anySectionLit (const std::array<bool, kSectionTypeCount>& songLit)
{
    return std::any_of (songLit.begin(), songLit.end(), [] (bool b) { return b; });
}

// Maps energies 1 to 5 onto 0.6 to 1.0 in steps of 0.1; 3 gives 0.8. Energies outside that range
// count as the nearest end.
float energyVelocityScale (int energy)
{
    return static_cast<float> (std::clamp (energy, 1, 5)) * 0.1f + 0.5f;
}

// Changes the notes in place. The clamp loses information, so scaling by 1.2 and then by its
// inverse need not restore the old values.
void scaleVelocities (std::vector<Note>& notes, float factor)
{
    for (auto& n : notes)
        n.velocity = std::clamp (n.velocity * factor, 0.0f, 1.0f);
}
} // namespace kobu::library
