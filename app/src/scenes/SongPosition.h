#pragma once

namespace kobu::ui
{
/** Where the song row stands: its row and the entry's column, the bar
    within the entry (from 1) of its bars, and the kind of that bar (0
    plain, 1 a fill, 2 a transition). Row -1 for no song. */
struct SongPosition
{
    int row = -1, col = -1, bar = 0, bars = 0, kind = 0;
    bool operator== (const SongPosition& o) const noexcept
    {
        return row == o.row && col == o.col && bar == o.bar && bars == o.bars && kind == o.kind;
    }
    bool operator!= (const SongPosition& o) const noexcept { return !(*this == o); }
};
} // namespace kobu::ui
