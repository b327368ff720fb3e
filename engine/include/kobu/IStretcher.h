#pragma once

namespace kobu
{
/** The time-stretcher behind every sample player. Stretchers are built off
    the audio thread, handed to a player through its stretcher ring and
    handed back through its retire ring to be destroyed elsewhere. */
class IStretcher
{
public:
    virtual ~IStretcher() = default;
};
} // namespace kobu
