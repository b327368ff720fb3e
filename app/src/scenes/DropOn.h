#pragma once

namespace kobu::ui
{
/** Where a drop landed: one cell, a row (a song row), a column (a part)
    or every cell. */
enum DropOn : int
{
    OneCell = 0,
    OnRow = 1,
    OnColumn = 2,
    AllCells = 3,
};
} // namespace kobu::ui
