#pragma once

// What the window hands its controllers, held by a test without a window: a
// host that renders nothing, the system's host on the test's delayed calls, a
// recording status line, a tag library in the test's folder and a fake ear
// for the master listener.

#include "shell/Controllers.h"

#include "common/StatusLineTesting.h"
#include "common/UiTestKit.h"
#include "look/DelayedCalls.h"
#include "passes/HearingTesting.h"

#include "kobu/AudioHost.h"

#include <memory>

namespace kobu::test
{
class ControllersFixture : public UiTest
{
protected:
    /** The controllers on this fixture's ground, calling the ports given. */
    std::unique_ptr<ui::Controllers> makeControllers (ui::Controllers::Ports ports)
    {
        return std::make_unique<ui::Controllers> (rig, asks, host, status, focus, grid, library, createSettings,
                                                  fakeModelMaker (ear), std::move (ports));
    }

    AudioHost rig;
    ui::Asks asks;
    ui::DelayedCalls delays;
    ui::Host host = ui::systemHost (delays);
    RecordedStatus status;
    ui::Focus focus;
    SceneGrid grid;
    ui::TagLibrary library { folder.getChildFile ("data").getFullPathName().toStdString(),
                             folder.getFullPathName().toStdString() };
    ui::CreateSettings createSettings;
    std::shared_ptr<FakeEar> ear = std::make_shared<FakeEar>();
};
} // namespace kobu::test
