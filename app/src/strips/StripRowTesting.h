#pragma once

// For the strip row's tests only: strip 3's row on its own, bound to a player
// state the test owns and changes.

#include "StripComponent.h"

#include "shell/UiTestKit.h"

#include <memory>

namespace kobu::test
{
/** A fresh row for strip 3 each test, let go of before the UI test ends. */
class StripRowTest : public UiTest
{
protected:
    void SetUp () override
    {
        UiTest::SetUp ();
        row = std::make_unique<ui::StripComponent> (2);
    }
    void TearDown () override
    {
        row.reset ();
        UiTest::TearDown ();
    }

    /** Puts the player in `mode` and shows it on the row. */
    void bind (int mode)
    {
        ps.mode = mode;
        row->setPlayer (&ps, 2);
    }

    kobu::PlayerState ps;
    std::unique_ptr<ui::StripComponent> row;
};
} // namespace kobu::test
