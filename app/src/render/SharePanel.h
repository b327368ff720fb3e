#pragma once

#include "kobu/SceneGrid.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <vector>

namespace kobu::share
{
/** What a share sheet shares: the song, a row or a column of the scene grid. */
enum What : int32_t
{
    Song = 0,
    Row = 1,
    Column = 2,
};

/** The scene rows a share takes from the column: the rows whose cell there
    is used and has a part that plays (a silent part does not count). */
std::vector<int> rowsToShare (const SceneGrid& grid, int column);
} // namespace kobu::share

namespace kobu::ui
{
/** The floating sheet that shares a song, at the window's top right. For
    now its place in the window and what it points at: the package builder
    and the upload join it here. Message thread only. */
class SharePanel : public juce::Component
{
public:
    static constexpr int kWidth = 440;
    static constexpr int kHeight = 315;

    SharePanel();

    /** Points the sheet at what it shares and where. */
    void pointAt (share::What what, int column, int row);
    share::What shared() const noexcept { return what; }
    int column() const noexcept { return shownColumn; }
    int row() const noexcept { return shownRow; }
    /** The plan counted again; how often so far. */
    void recount() noexcept { ++recounts; }
    int recountCount() const noexcept { return recounts; }

    void paint (juce::Graphics& g) override;

private:
    share::What what = share::Song;
    int shownColumn = 0, shownRow = 0;
    int recounts = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharePanel)
};
} // namespace kobu::ui
