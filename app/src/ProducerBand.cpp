#include "ProducerBand.h"

namespace kobu::band
{
std::string rolesForPrompt ()
{
    std::string text;
    for (const auto& role : kRoles)
    {
        if (role.code == 0)
            continue;
        if (!text.empty ())
            text += ", ";
        text.append ("\"").append (role.word).append ("\"");
    }
    return text;
}
} // namespace kobu::band
