#pragma once

// For the strip row's tests only: strip 3's row on its own, bound to a player
// state the test owns and changes.

#include "StripComponent.h"

#include "common/UiTestKit.h"

#include "kobu/SampleData.h"

#include <memory>
#include <string>
#include <vector>

namespace kobu::test
{
/** A steady stereo sample of `frames` frames at 48 kHz, as a row shows it. */
inline std::shared_ptr<const SampleData> rowSample (const std::string& name = "loop.wav", int frames = 4800)
{
    std::vector<float> left ((size_t) frames, 0.1f);
    auto right = left;
    return std::make_shared<SampleData> (name, "/tmp/" + name, std::move (left), std::move (right), 48000.0f);
}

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
