#include "common/UiTestKit.h"
#include "passes/HearPass.h"
#include "passes/HearingTesting.h"
#include "passes/KindPass.h"
#include "passes/TrackPassTesting.h"
#include "passes/TraitsPass.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <set>

namespace
{
using kobu::library::SampleTags;
using kobu::library::TagSource;
using kobu::ui::TagLibrary;

// Destroying a pass at any moment: the destructor waits for the pass to stop at
// the step under way (never killing its thread), nothing still queued changes the
// library, what earlier batches saved stays, and the passes leave no file behind
// but tags.csv (and the hear pass its side files).
class PassStopsTest : public kobu::test::UiTest
{
protected:
    TagLibrary library;
    juce::File data, sounds;

    void SetUp () override
    {
        UiTest::SetUp ();
        data = folder.getChildFile ("data");
        sounds = folder.getChildFile ("sounds");
        data.createDirectory ();
        library = TagLibrary (data.getFullPathName ().toStdString (), "");
        writeLibrary ();
    }

    /** Mono files of 0.2 to 6 s (keys loops, drum loops, hits) and damaged ones. */
    void writeLibrary ()
    {
        std::mt19937 rng (11);
        std::vector<SampleTags> rows;
        for (int i = 0; i < 400; ++i)
        {
            const double seconds = 0.2 + (double)(rng () % 580) / 100.0;
            std::vector<float> samples ((size_t)(seconds * 8000.0));
            for (size_t f = 0; f < samples.size (); ++f)
                samples[f] = 0.4f * (float)std::sin ((double)f * (0.05 + 0.001 * (i % 40)));
            const auto file = sounds.getChildFile ("sound " + juce::String (i) + ".wav");
            kobu::test::writeBytes (file, kobu::test::wavBytes (8000, 1, 16, samples));
            rows.push_back (rowOf (file, i % 3));
        }
        for (int i = 0; i < 30; ++i)
        {
            std::string junk (rng () % 200, '\0');
            for (auto& c : junk)
                c = (char)rng ();
            if (i % 2 == 0)
                junk = kobu::test::wavBytes (8000, 1, 16, std::vector<float> (4000, 0.1f), 0xFFFFFF00u)
                           .substr (0, 40 + rng () % 4000)
                    + junk;
            const auto file = sounds.getChildFile ("broken " + juce::String (i) + ".wav");
            kobu::test::writeBytes (file, junk);
            rows.push_back (rowOf (file, i % 3));
        }
        library.put (std::move (rows));
        ASSERT_TRUE (library.saveTags ());
    }

    static SampleTags rowOf (const juce::File& file, int family)
    {
        SampleTags r;
        r.path = file.getFullPathName ().toStdString ();
        if (family == 0)
            r.instrument = { 12, 0.8f, TagSource::filename }; // keys: heard and mapped
        else if (family == 1)
        {
            r.kind = { 0, 0.8f, TagSource::filename };
            r.instrument = { 9, 0.8f, TagSource::filename }; // a drum loop: a groove
        }
        return r;
    }

    std::set<juce::String> filesOutsideSounds () const
    {
        std::set<juce::String> names;
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, true))
            if (!f.isAChildOf (sounds) && !f.isAChildOf (folder.getChildFile ("hearing")))
                names.insert (f.getRelativePathFrom (folder));
        return names;
    }

    /** Starts a pass made by make, lets some batches land, destroys it at a random
        moment, runs times or until start finds nothing to do; each destruction waits
        for the pass to stop at the step under way, within a bound many times the
        slowest stretch seen between two looks at the stop (a side file written on
        a busy disk) so a loaded, sanitized machine meets it, and leaves the library
        and tags.csv as they were just before it. */
    template <typename Pass>
    void destroyAtRandom (int runs, const std::function<std::unique_ptr<Pass> ()>& make,
        const std::function<bool (Pass&)>& start, unsigned seed)
    {
        constexpr double kStopBoundMs = 20000.0;
        std::mt19937 rng (seed);
        for (int run = 0; run < runs; ++run)
        {
            auto pass = make ();
            if (!start (*pass))
                break;
            juce::MessageManager::getInstance ()->runDispatchLoopUntil ((int)(rng () % 400));
            const auto rows = library.toCsv ();
            const auto tags = data.getChildFile ("tags.csv").loadFileAsString ();
            const auto began = juce::Time::getMillisecondCounterHiRes ();
            pass.reset ();
            ASSERT_LT (juce::Time::getMillisecondCounterHiRes () - began, kStopBoundMs)
                << "run " << run << ": the pass went on long after the stop";
            juce::MessageManager::getInstance ()->runDispatchLoopUntil (20);
            ASSERT_EQ (library.toCsv (), rows) << "run " << run << ": a queued batch changed the library";
            ASSERT_EQ (data.getChildFile ("tags.csv").loadFileAsString (), tags) << "run " << run;
        }
        auto found = filesOutsideSounds ();
        for (const auto* logs : { "data/tags.csv.before-hearing", "diagnostics.log", "diagnostics-previous.log" })
            found.erase (logs);
        EXPECT_EQ (found, (std::set<juce::String> { "data/tags.csv" }));
    }
};

TEST_F (PassStopsTest, TheHearPassStopsAtOnceWhenDestroyedMidRun)
{
    auto ear = std::make_shared<kobu::test::FakeEar> ();
    ear->slowMs = 20;
    destroyAtRandom<kobu::ui::HearPass> (
        50, [&] { return std::make_unique<kobu::ui::HearPass> (kobu::test::fakeModelMaker (ear)); },
        [&] (kobu::ui::HearPass& pass) { return pass.start (library, nullptr, {}); }, 7);
    EXPECT_LE (ear->mostAtOnce.load (), 1);
}

TEST_F (PassStopsTest, TheKindPassStopsAtOnceWhenDestroyedMidRun)
{
    destroyAtRandom<kobu::ui::KindPass> (
        10, [] { return std::make_unique<kobu::ui::KindPass> (); },
        [&] (kobu::ui::KindPass& pass) { return pass.start (library, {}); }, 5);
}

TEST_F (PassStopsTest, TheTraitsPassStopsAtOnceWhenDestroyedMidRun)
{
    destroyAtRandom<kobu::ui::TraitsPass> (
        10, [] { return std::make_unique<kobu::ui::TraitsPass> (); },
        [&] (kobu::ui::TraitsPass& pass) { return pass.start (library, {}); }, 9);
}
} // namespace
