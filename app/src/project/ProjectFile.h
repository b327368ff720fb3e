#pragma once

// The project file: the session record, then the scene grid under "scenes"
// unless it is a new project's, then the extra input channels under
// "extras". Building the text, reading it back, loading a file and saving one
// beside a backup of the previous file. Nothing here keeps state or shows
// anything: a failure is false and one sentence in `error`.

#include "common/AiJson.h"
#include "kobu/SceneGrid.h"
#include "kobu/SessionData.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kobu::projectfile
{
/** The largest file loadProject reads and the most JSON values a project
    text may hold: far above a real project (a 16 × 16 grid of 24-strip
    scenes with thousands of notes stays well below both), so a huge or
    crafted file is refused before it fills the memory. */
inline constexpr std::size_t kMaxProjectBytes = (std::size_t)256 << 20;
inline constexpr int kMaxProjectValues = 8'000'000;

/** One extra input channel's record: {"slot", "volume", "pan", "mute", "solo",
    "fx" when a slot holds an effect, then the sends, the sidechain, the eight
    EQ keys and "drive"}, read back with the player reader. The second form
    gives the value. */
void writeExtra (ai::JsonSink& out, int slot, const SessionData::Player& player);
juce::var writeExtra (int slot, const SessionData::Player& player);

/** True for the grid of a new project: 5 unnamed rows and columns, no cell in
    use, no launch order and a next number of at most 1. Such a grid is not
    saved. */
bool isDefaultGrid (const SceneGrid& grid);

/** The project text (UTF-8): the session with full player records,
    "scenes" when a grid is given and is not the default one, "extras" when a
    list is given and holds channels. Written straight into the text, with
    no value tree in between, so a large project is quick to write. `room`
    may hand over the memory of an earlier text for this one. */
std::string projectJson (const SessionData& session, const SceneGrid* grid = nullptr,
    const std::vector<ExtraChannel>* extras = nullptr, std::string room = {});

/** The fingerprint of the values projectJson writes for the same arguments
    (ai::JsonDigest): equal fingerprints mean the text would be the same, at a
    fraction of the cost of writing it. */
ai::JsonDigest::Value projectDigest (const SessionData& session, const SceneGrid* grid = nullptr,
    const std::vector<ExtraChannel>* extras = nullptr);

/** Reads a project text into the session and, when given, the grid (the
    default grid when the text has no "scenes") and the extra-channel list
    (slots 0..31, the first entry of a slot winning). On failure returns
    false, sets `error` to "not a project file: " with where and why, or to
    the newer-version sentence, and changes none of the caller's objects; on
    success `error` keeps what it held. */
bool parseProject (std::string_view text, SessionData& session, juce::String& error,
    SceneGrid* grid = nullptr, std::vector<ExtraChannel>* extras = nullptr);

/** parseProject on a file's bytes. A missing path or a folder fails with
    "no such project: " and the full path; a pipe, device or other special
    file, a file above kMaxProjectBytes or one that cannot be read fails with
    "not a project file: " and a sentence, without being read. */
bool loadProject (const juce::File& file, SessionData& session, juce::String& error,
    SceneGrid* grid = nullptr, std::vector<ExtraChannel>* extras = nullptr);

/** Writes projectJson with CR LF line ends (turned over on the way to the
    disk, library::writeFileReplacingWithCrLf) over the file through a hidden
    temporary beside it, after copying the previous file to its name plus
    ".bak" (a failed copy does not stop the save). On failure returns false
    with "could not write " and the full path in `error`; the file keeps its
    bytes and no temporary is left. */
bool saveProject (const juce::File& file, const SessionData& session, juce::String& error,
    const SceneGrid* grid = nullptr, const std::vector<ExtraChannel>* extras = nullptr);
} // namespace kobu::projectfile
