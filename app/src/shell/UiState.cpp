#include "UiState.h"

#include "kobu/AppData.h"
#include "kobu/library/Json.h"

namespace kobu::ui
{
namespace
{
// Far above what the preferences ever hold; a larger file is not ours.
constexpr juce::int64 kMaxBytes = 1 << 20;
} // namespace

juce::File UiState::file() { return kobu::appDataFolder().getChildFile ("general.json"); }

UiState UiState::read()
{
    UiState state;
    const auto f = file();
    if (! f.existsAsFile() || f.getSize() > kMaxBytes)
        return state;
    juce::MemoryBlock bytes;
    if (! f.loadFileAsData (bytes))
        return state;
    const auto parsed = kobu::json::parse (std::string_view (static_cast<const char*> (bytes.getData()), bytes.getSize()));
    if (! parsed)
        return state;
    state.editRowOpen = parsed->member ("editRowOpen").boolOr (state.editRowOpen);
    state.gridIndex = juce::jlimit (0, 5, (int) parsed->member ("gridIndex").intOr (state.gridIndex));
    state.topRowClosed = parsed->member ("topRowClosed").boolOr (state.topRowClosed);
    state.rollBeside = parsed->member ("rollBeside").boolOr (state.rollBeside);
    state.bounceMp3 = parsed->member ("bounceMp3").boolOr (state.bounceMp3);
    state.guideSeen = parsed->member ("guideSeen").boolOr (state.guideSeen);
    state.hearNotesOnGrid = parsed->member ("hearNotesOnGrid").boolOr (state.hearNotesOnGrid);
    return state;
}
} // namespace kobu::ui
