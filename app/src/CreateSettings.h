#pragma once

#include <cstdint>

namespace kobu::ui
{
/** What the CREATE panel asks of a build; so far only the song fields that
    the song sheet reads. */
struct CreateSettings
{
    /** One per section type (intro … bridge): the types the musician lit. */
    bool songLit[6] = { true, true, true, true, true, true };
    /** One per section type: the energy 1..5 the musician pinned, 0 when not pinned. */
    int32_t songEnergy[6] = {};
};
} // namespace kobu::ui
