// The controllers and their shared models built without a window, on a host
// that renders nothing: what the window would hand in is the test's, and the
// ports record what the window is asked.

#include "shell/ControllersTesting.h"

#include "passes/GrooveReadTesting.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using kobu::ui::Controllers;

class ControllersTest : public kobu::test::ControllersFixture
{
protected:
    std::unique_ptr<Controllers> build()
    {
        Controllers::Ports ports;
        ports.keys.showOctave = [this] (int octave) { calls.push_back ("keys.showOctave " + std::to_string (octave)); };
        ports.mixer.panelShowing = [this] {
            calls.push_back ("mixer.panelShowing");
            return false;
        };
        ports.midi.showMapMode = [this] (bool) {
            calls.push_back ("midi.showMapMode");
            return false;
        };
        ports.project.closeRecoveryOffer = [this] { calls.push_back ("project.closeRecoveryOffer"); };
        return makeControllers (std::move (ports));
    }

    std::vector<std::string> calls;
};

TEST_F (ControllersTest, GoingWhileTheHearPassReadsAGrooveAndACellDecodesEndsBothBeforeWhatTheyReadGoes)
{
    // A drum loop whose groove file an earlier run wrote: the pass reads it
    // back through the shared groove cache, on its own thread.
    const auto row = kobu::test::drumLoopWithGroove (folder);
    auto c = build();
    library.put (std::vector<kobu::library::SampleTags> { row });

    // A used cell whose first player plays the loop: its decode starts on the
    // scene cache's worker and its result comes back on the message thread.
    auto& cell = *grid.cell (0, 0);
    cell.used = true;
    cell.session.players.resize ((size_t) kobu::ui::Players::kPlayers);
    cell.session.players[0].samplePath = row.path;
    cell.running[0] = true;
    c->sceneCache.ensureSceneSamples();
    ASSERT_EQ (c->sceneCache.pending().count (row.path), 1u);

    kobu::test::HeldGrooveRead read (c->passesControl.hearCaches().grooves);
    auto& passes = c->passesControl;
    passes.setUpHearPass (false, false); // a construction step of the window
    ASSERT_TRUE (passes.getHearPass().start (library, &passes.getMasterListen(), [] (int, int) {}));
    ASSERT_TRUE (read.reached()) << "the pass never read the groove back";

    c.reset();
    EXPECT_FALSE (read.cacheWentFirst()) << "the pass read the groove cache after it was destroyed";
    // A decode that finished before the worker was joined posted its result
    // to a cache that is gone: it finds nothing to write into.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

TEST_F (ControllersTest, EachControllerCallsThePortItWasHanded)
{
    struct Case
    {
        const char* what;
        std::function<void (Controllers&)> act;
        std::string first; ///< the first call the window sees
    };
    const std::vector<Case> cases {
        { "an octave step of the piano keys", [] (Controllers& c) { c.keysControl.setOctave (-2); },
          "keys.showOctave -2" },
        { "the mixer's upkeep", [] (Controllers& c) { c.mixerControl.pollMixer(); }, "mixer.panelShowing" },
        { "map mode", [] (Controllers& c) { c.midiControl.setMapMode (true); }, "midi.showMapMode" },
        { "the recovery offer declined",
          [this] (Controllers& c) {
              c.projectControl.answerRecovery (false);
              kobu::test::dispatchUntil ([this] { return ! calls.empty(); }, 10.0);
          },
          "project.closeRecoveryOffer" },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        calls.clear();
        auto c = build();
        ASSERT_TRUE (calls.empty()) << "built calling " << calls.front();
        k.act (*c);
        ASSERT_FALSE (calls.empty());
        EXPECT_EQ (calls.front(), k.first);
    }
}
} // namespace
