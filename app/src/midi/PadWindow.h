#pragma once

namespace kobu::ui
{
/** The cells a grid controller's pads cover; all 0 for no window. */
struct PadWindow
{
    int rowOffset = 0, colOffset = 0, rows = 0, cols = 0;
    bool operator== (const PadWindow& o) const noexcept
    {
        return rowOffset == o.rowOffset && colOffset == o.colOffset && rows == o.rows && cols == o.cols;
    }
    bool operator!= (const PadWindow& o) const noexcept { return !(*this == o); }
};
} // namespace kobu::ui
