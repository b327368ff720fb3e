#pragma once

// What the readers of the model's replies share.

namespace kobu::ui
{
/** What every reply reader reports when the reply holds no JSON object at
    its top. The executive producer's failure puts the service's name in
    front of it and a full stop after it. */
inline constexpr const char* kUnreadableReply = "a reply came back in a shape this build could not read";
} // namespace kobu::ui
