#pragma once

namespace kobu
{
/** The player of a LOOP strip holding a whole track. Holds no track yet. */
class DeckPlayer
{
public:
    void prepare (double, int) noexcept {}
    bool holdsTrack() const noexcept { return false; }
    bool isSounding() const noexcept { return false; }
    bool needsRender() const noexcept { return false; }
    void setWorkBudget (int* budget) noexcept { workBudget = budget; }

private:
    int ownBudget = 1;
    int* workBudget = &ownBudget;
};
} // namespace kobu
