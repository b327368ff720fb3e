/*
 * Scans the scene grid for the rows or columns that may be shared, in the ascending order that the
 * dialog's stepping in ShareFlow counts on.
 */
#include "render/ShareDialog.h"

namespace kobu::share
{
std::vector<int> rowsToShare (const SceneGrid& grid, What what)
{
    std::vector<int> found;
    const int rows = (int) grid.rows.size(), cols = (int) grid.cols.size();
    if (what == Column)
    {
        for (int c = 0; c < cols; ++c)
            for (int r = 0; r < rows; ++r)
                if (const auto* cell = grid.cell (r, c);
                    cell != nullptr && cell->used && ! cell->fill && ! grid.isFillRow (r))
                {
                    found.push_back (c);
                    // One qualifying cell is enough; scanning on would list the column again for
                    // each further one.
                    break;
                }
        return found;
    }
    for (int r = 0; r < rows; ++r)
        if (grid.rowHasCells (r) && ! grid.isFillRow (r))
            found.push_back (r);
    return found;
}
} // namespace kobu::share
