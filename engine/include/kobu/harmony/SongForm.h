#pragma once

// The six kinds of song section and the form block of a genre sheet: which
// sections the genre uses, their bars, their play order, what the genre
// calls them and what happens at each seam.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kobu::library
{
/** 0 intro, 1 verse, 2 build-up, 3 chorus, 4 post-chorus, 5 bridge. */
using SectionType = int32_t;
inline constexpr int kSectionTypeCount = 6;

/** 0 fill, 1 cut, 2 crash. */
using TransitionKind = int32_t;

struct FormSection
{
    SectionType type = 0;
    int32_t bars = 0;   ///< above 0 in a read form
    std::string name;   ///< the genre's own word, lower-case; empty when none
};

struct FormTransition
{
    SectionType from = 0;
    SectionType to = 0;
    TransitionKind kind = 0;
};

/** A genre's song form; no sections is the empty form. */
struct SongForm
{
    std::vector<FormSection> sections;       ///< at most one per type
    std::vector<SectionType> order;          ///< play order with repeats, types the form holds
    std::vector<FormTransition> transitions; ///< as written

    /** The section of that type, or null. */
    const FormSection* sectionOf (SectionType type) const;
    /** Its bars when above 0, else 16 for verse and chorus and 8 otherwise. */
    int32_t barsFor (SectionType type) const;
    /** Its name when it has one, else the type's word. */
    std::string nameFor (SectionType type) const;
    /** The kind of the first seam from one type to the other, or nothing. */
    std::optional<TransitionKind> transitionKind (SectionType from, SectionType to) const;
};

/** "intro" … "bridge"; "?" outside 0..5. */
std::string_view sectionTypeName (int type) noexcept;

/** The type a section word or alias names ("Pre-Chorus", "drop", "middle 8"),
    or nothing. */
std::optional<SectionType> parseSectionType (std::string_view word);

/** 1 intro, 2 verse, 4 build-up, 5 chorus, 3 post-chorus, 2 bridge; 3 for
    any other value. */
int defaultEnergy (SectionType type) noexcept;

/** The first fenced "form" block of a genre document; the empty form when it
    has none or the block names no section. */
SongForm parseFormBlock (std::string_view document);

/** The block's lines without fence and without a final line feed; empty for
    the empty form. */
std::string formatFormBlock (const SongForm& form);

/** White space (isspace) trimmed at both ends, then lower-cased. */
std::string trimLower (std::string_view text);
/** White space trimmed at both ends. */
std::string_view trimView (std::string_view text);
/** Every piece between separators, empty ones included ("" gives one). */
std::vector<std::string_view> splitView (std::string_view text, char separator);
/** trimLower with every blank, '-' and '_' removed. */
std::string sectionWord (std::string_view text);
} // namespace kobu::library
