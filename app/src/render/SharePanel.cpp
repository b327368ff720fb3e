#include "SharePanel.h"

#include "shell/Theme.h"

namespace kobu::share
{
std::vector<int> rowsToShare (const SceneGrid& grid, int column)
{
    std::vector<int> rows;
    for (int r = 0; r < (int) grid.rows.size(); ++r)
    {
        const auto* cell = grid.cell (r, column);
        if (cell == nullptr || ! cell->used || grid.isFillRow (r))
            continue;
        for (int s = 0; s < SceneCell::kStrips; ++s)
            if (cell->partPlays (s))
            {
                rows.push_back (r);
                break;
            }
    }
    return rows;
}
} // namespace kobu::share

namespace kobu::ui
{
SharePanel::SharePanel() { setOpaque (true); }

void SharePanel::pointAt (share::What newWhat, int column, int row)
{
    what = newWhat;
    shownColumn = column;
    shownRow = row;
    repaint();
}

void SharePanel::paint (juce::Graphics& g)
{
    g.fillAll (theme::panel);
    theme::strokeRect (g, getLocalBounds(), theme::lineStrong);
}
} // namespace kobu::ui
