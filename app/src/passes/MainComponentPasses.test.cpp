/*
 * Drives the hear pass through MainComponent's poll, with KOBU_HEAR_PASS set to fake or off before
 * the component is made. The tests call the poll by hand instead of waiting for ticks, then run
 * the message loop until the pass stops and settle, so that callbacks posted to the message thread
 * land before anything is read. They check the poll's count of 120, the row's heard mark and the
 * key the samples panel shows, and that an empty library or the off switch starts nothing.
 */
#include "shell/MainComponentTesting.h"
#include "browser/SamplesPanel.h"

#include <cstdlib>

namespace
{
using kobu::library::SampleTags;
using kobu::library::TagSource;

/** KOBU_HEAR_PASS for the main component the fixture makes; the value before is restored. */
struct HearPassSwitch
{
    explicit HearPassSwitch (const char* value)
    {
        // The old text is copied before setenv, which may invalidate the pointer getenv gave. A
        // variable that was unset leaves previous empty, and the destructor then unsets it again.
        if (const char* old = std::getenv ("KOBU_HEAR_PASS"))
            previous = old;
        setenv ("KOBU_HEAR_PASS", value, 1);
    }
    ~HearPassSwitch ()
    {
        if (previous)
            setenv ("KOBU_HEAR_PASS", previous->c_str (), 1);
        else
            unsetenv ("KOBU_HEAR_PASS");
    }
    std::optional<std::string> previous;
};

// A row with no key that is not heard yet, so the hear pass counts it as pending.
SampleTags pitchedLoop (const std::string& path)
{
    SampleTags r;
    r.path = path;
    r.kind = { 0, 0.9f, TagSource::filename };
    r.instrument = { 12, 0.9f, TagSource::filename };
    return r;
}

class HearingPollTest : public kobu::test::MainComponentFixture
{
protected:
    // Members are built before gtest calls SetUp and destroyed after TearDown, so the switch holds
    // for the component's whole life.
    HearPassSwitch hearSwitch { "fake" };

    /** Calls the poll n times; true when the hear pass runs afterwards. */
    bool poll (int n)
    {
        for (int i = 0; i < n; ++i)
            main->passes().pollHearing ();
        return main->passes().getHearPass ().running ();
    }
};

TEST_F (HearingPollTest, EveryHundredAndTwentiethCallStartsTheHearPassWhenARowIsPending)
{
    main->getLibrary().put (std::vector<SampleTags> { pitchedLoop ("/s/keys.wav") });
    // The poll returns while its counter is below 120, so 119 calls do nothing and one more starts
    // the pass.
    EXPECT_FALSE (poll (119));
    EXPECT_TRUE (poll (1));
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return !main->passes().getHearPass ().running (); }));
    settle (20);
    EXPECT_EQ (main->getLibrary ().find ("/s/keys.wav")->heard, 1);
    EXPECT_EQ (main->passes().getHearPass ().progress (), std::make_pair (1, 1));

    // Nothing left: the next round starts nothing and logs nothing.
    const kobu::test::LogMark mark;
    EXPECT_FALSE (poll (240));
    EXPECT_FALSE (mark.has ("hear pass:"));
}

TEST_F (HearingPollTest, TheSamplesPanelShowsAHeardKeyWhenTheBatchLands)
{
    main->getLibrary().put (std::vector<SampleTags> { pitchedLoop ("/s/keys.wav") });
    main->openSamples ();
    const auto keyShown = [&] {
        for (const auto& e : main->getSamplesPanel ().getEntries ())
            if (e.path == "/s/keys.wav")
                return e.keyText;
        return juce::String ("(no row)");
    };
    // The panel is already open here, so the key can only arrive through the reload in the pass's
    // progress callback.
    EXPECT_EQ (keyShown (), "");
    ASSERT_TRUE (poll (120));
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return !main->passes().getHearPass ().running (); }));
    settle (20);
    EXPECT_EQ (keyShown (), "Am") << "shown without shutting and opening the panel";
}

TEST_F (HearingPollTest, AShutSamplesPanelShowsTheHeardKeyAsItOpens)
{
    main->getLibrary().put (std::vector<SampleTags> { pitchedLoop ("/s/keys.wav") });
    ASSERT_FALSE (main->getSamplesPanel ().isVisible ());
    ASSERT_TRUE (poll (120));
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return !main->passes().getHearPass ().running (); }));
    settle (20);
    main->openSamples ();
    juce::String shown = "(no row)";
    for (const auto& e : main->getSamplesPanel ().getEntries ())
        if (e.path == "/s/keys.wav")
            shown = e.keyText;
    EXPECT_EQ (shown, "Am");
}

TEST_F (HearingPollTest, AnEmptyLibraryStartsNothing)
{
    main->getLibrary().clear ();
    const kobu::test::LogMark mark;
    // 240 calls reach the threshold twice, and both times the poll returns at library size 0.
    EXPECT_FALSE (poll (240));
    EXPECT_FALSE (mark.has ("hear pass:"));
}

class HearingPollOffTest : public kobu::test::MainComponentFixture
{
protected:
    HearPassSwitch hearSwitch { "off" };
};

TEST_F (HearingPollOffTest, TheHearPassSwitchedOffIsNeverStarted)
{
    main->getLibrary().put (std::vector<SampleTags> { pitchedLoop ("/s/keys.wav") });
    // Enough calls for four rounds of 120, had the poll been counting.
    for (int i = 0; i < 480; ++i)
        main->passes().pollHearing ();
    EXPECT_FALSE (main->passes().getHearPass ().running ());
    settle (20);
    EXPECT_EQ (main->getLibrary ().find ("/s/keys.wav")->heard, 0);
}
} // namespace
