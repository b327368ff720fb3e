#pragma once

#include "kobu/library/SampleTags.h"

#include <array>
#include <string>
#include <string_view>

namespace kobu::library
{
/** The pieces of the "tags.csv" text form that the tag library writes and
    reads (TagLibrary::toCsv, TagLibrary::fromCsv). */

/** The header line, without its line end. */
inline constexpr std::string_view kTagTableHeader =
    "name,kind,kind_conf,root,scale,key_conf,bpm,bpm_conf,instrument,instrument_conf,genre,genre_conf,path,voicing,"
    "style,style_conf,genre2,notes,sources,user_instrument,bright,bright_conf,distorted,distorted_conf,seconds,"
    "play_as";

inline constexpr std::size_t kTagTableColumns = 26;

/** The field as written: inside double quotes, with inner quotes doubled, when
    it holds a comma, a double quote, a CR or an LF; otherwise unchanged. */
std::string csvField (std::string_view text);

/** Two decimals, '.' as the point ("0.95"). */
std::string confText (float value);

/** Four decimals ("0.1250"). */
std::string levelText (float value);

/** 0 for an empty field, else the finite number 0..1 that the field starts
    with; 0 when it starts with none or the number lies outside 0..1. */
float confValue (std::string_view field);

/** The fields of one line, quotes resolved, cut or padded to 26. */
std::array<std::string, kTagTableColumns> splitCsvRow (std::string_view line);

/** A value read with a confidence: present only above 0, from the file name
    at 0.8 or more, from a model below that. */
template <typename T>
TagValue<T> csvTag (T value, float confidence)
{
    if (! (confidence > 0.0f))
        return {};
    return { std::move (value), confidence, confidence >= 0.8f ? TagSource::filename : TagSource::ai };
}

/** One line of the table for the row, without its line end. */
std::string tagTableLine (const SampleTags& row);

/** The row a line of the table describes; its path is empty when the line
    gives none. */
SampleTags rowOfTagTableLine (std::string_view line);
} // namespace kobu::library
