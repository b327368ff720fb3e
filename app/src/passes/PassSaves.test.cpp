#include "common/UiTestKit.h"
#include "passes/HearPass.h"
#include "passes/KindPass.h"
#include "passes/TrackPassTesting.h"
#include "passes/TraitsPass.h"

#include "kobu/Diagnostics.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
using kobu::library::SampleTags;
using kobu::library::TagSource;
using kobu::ui::TagLibrary;

class PassSavesTest : public kobu::test::UiTest
{
protected:
    std::string noise (const std::string& name, double seconds)
    {
        juce::Random random (name.size ());
        std::vector<float> samples ((size_t)(seconds * 8000.0));
        for (auto& s : samples)
            s = 0.5f * (random.nextFloat () * 2.0f - 1.0f);
        const auto file = folder.getChildFile ("sounds").getChildFile (name);
        kobu::test::writeBytes (file, kobu::test::wavBytes (8000, 1, 16, samples));
        return file.getFullPathName ().toStdString ();
    }
    static int count (const juce::String& text, const juce::String& line)
    {
        int n = 0;
        for (int at = text.indexOf (line); at >= 0; at = text.indexOf (at + 1, line))
            ++n;
        return n;
    }
};

// A pass whose every save fails (the name tags.csv is written through is taken by
// a folder) logs it once, leaves tags.csv as it was and keeps its rows in the
// library, so the next save that works carries them.
TEST_F (PassSavesTest, AFailedSaveIsLoggedOnceAndTheRowsGoOutWithTheNextSave)
{
    struct Case
    {
        const char* line;
        int rows;
        std::function<SampleTags (int)> row;
        /** Starts the pass and runs it to its end; the pass is gone on return. */
        std::function<bool (TagLibrary&)> run;
        std::function<bool (const SampleTags&)> changed;
    };
    const Case cases[] {
        { "hear pass: could not write tags.csv", 17, // two batches
            [] (int i)
            {
                SampleTags r;
                r.path = "/s/keys-" + std::to_string (i) + ".wav";
                r.kind = { 0, 0.8f, TagSource::filename };
                r.instrument = { 12, 0.8f, TagSource::filename };
                return r;
            },
            [] (TagLibrary& lib)
            {
                kobu::ui::HearPass pass;
                pass.setFake (true);
                int landings = 0;
                if (!pass.start (lib, nullptr, [&] (int, int) { ++landings; }))
                    return false;
                return kobu::test::dispatchUntil ([&] { return !pass.running () && landings >= 2; });
            },
            [] (const SampleTags& r) { return r.heard == 1; } },
        { "kind pass: could not write tags.csv", 3,
            [this] (int i)
            {
                SampleTags r;
                r.path = noise ("hit-" + std::to_string (i) + ".wav", 0.5);
                return r;
            },
            [] (TagLibrary& lib)
            {
                kobu::ui::KindPass pass;
                bool done = false;
                return pass.start (lib, [&] (int, int) { done = true; })
                    && kobu::test::dispatchUntil ([&] { return done; });
            },
            [] (const SampleTags& r) { return r.kind.value == 1; } },
        { "traits pass: could not write tags.csv", kobu::ui::TraitsPass::kBatch + 1, // two batches
            [this] (int i)
            {
                SampleTags r;
                r.path = noise ("noise-" + std::to_string (i) + ".wav", 0.2);
                return r;
            },
            [] (TagLibrary& lib)
            {
                kobu::ui::TraitsPass pass;
                bool final = false;
                return pass.start (lib, [&] (int, int, bool f) { final = f; })
                    && kobu::test::dispatchUntil ([&] { return final; });
            },
            [] (const SampleTags& r) { return r.bright.value.has_value (); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        const auto data = folder.getChildFile (juce::String ("data-") + juce::String (c.rows));
        ASSERT_TRUE (data.createDirectory ());
        TagLibrary library (data.getFullPathName ().toStdString (), "");
        std::vector<SampleTags> rows;
        for (int i = 0; i < c.rows; ++i)
            rows.push_back (c.row (i));
        library.put (std::move (rows));
        ASSERT_TRUE (library.saveTags ());
        const auto tags = data.getChildFile ("tags.csv");
        juce::MemoryBlock before;
        ASSERT_TRUE (tags.loadFileAsData (before));
        const auto blocker = data.getChildFile ("tags.csv.writing");
        ASSERT_TRUE (blocker.createDirectory ());

        const auto logBefore = kobu::readDiagnostics ();
        ASSERT_TRUE (c.run (library));
        const auto log = kobu::readDiagnostics ().substring (logBefore.length ());
        EXPECT_EQ (count (log, c.line), 1);
        juce::MemoryBlock after;
        ASSERT_TRUE (tags.loadFileAsData (after));
        EXPECT_TRUE (after == before) << "tags.csv keeps its old bytes";
        for (const auto& r : library.rows ())
            EXPECT_TRUE (c.changed (r)) << r.path << " was put into the library all the same";

        ASSERT_TRUE (blocker.deleteRecursively ());
        ASSERT_TRUE (library.saveTags ());
        TagLibrary again (data.getFullPathName ().toStdString (), "");
        again.load ();
        ASSERT_EQ ((int)again.rows ().size (), c.rows);
        for (const auto& r : again.rows ())
            EXPECT_TRUE (c.changed (r)) << r.path << " went out with the next save";
    }
}
} // namespace
