#pragma once

// A piece of the program that keeps part of the project: it writes its part
// into a capture of the project and takes it back from a project read. The
// project controller calls every part in one fixed order, the same for a
// capture and an apply, so a part may rely on the parts before it.

#include "kobu/SessionData.h"

namespace kobu::ui
{
class SessionPart
{
public:
    /** Writes this part's state into the capture. */
    virtual void capture (SessionData& session) const = 0;
    /** Takes this part's state from a project being applied. */
    virtual void apply (const SessionData& session) = 0;

protected:
    ~SessionPart() = default;
};
} // namespace kobu::ui
