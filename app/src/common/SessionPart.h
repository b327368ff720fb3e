#pragma once

// A piece of the program that keeps part of the project: it writes its part
// into a capture of the project and takes it back from a project read. The
// project controller calls every part in one fixed order, the same for a
// capture and an apply, so a part may rely on the parts before it. The
// extra input channels a project keeps beside the session are captured and
// applied the same way, and applied before every part's session. A part
// overrides what it keeps; the rest does nothing.

#include "kobu/SessionData.h"

#include <vector>

namespace kobu::ui
{
class SessionPart
{
public:
    /** Writes this part's state into the capture. */
    virtual void capture (SessionData&) const {}
    /** Takes this part's state from a project being applied. */
    virtual void apply (const SessionData&) {}
    /** Adds the extra input channels this part keeps. */
    virtual void captureExtras (std::vector<ExtraChannel>&) const {}
    /** Takes the project's extra input channels. */
    virtual void applyExtras (const std::vector<ExtraChannel>&) {}

protected:
    ~SessionPart() = default;
};
} // namespace kobu::ui
