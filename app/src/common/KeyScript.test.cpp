#include "KeyScript.h"
#include "UiTestKit.h"

#include <gtest/gtest.h>

#include <deque>

namespace
{
using kobu::ui::KeyScript;
using Log = std::vector<juce::String>;

/** Records every key and flag the script sends, with a simulated clock. */
struct Recorder
{
    Log log;
    bool scenesShown = true;
    struct Pending
    {
        int at;
        std::function<void()> call;
    };
    std::deque<Pending> pending;
    int now = 0;

    static juce::String text (const char* where, const juce::KeyPress& k)
    {
        return juce::String (where) + ":" + juce::String (k.getKeyCode()) + "/"
               + juce::String (k.getModifiers().getRawFlags());
    }

    KeyScript::Keys keys()
    {
        KeyScript::Keys k;
        k.window = [this] (const juce::KeyPress& key) { log.push_back (text ("window", key)); return true; };
        k.main = [this] (const juce::KeyPress& key) { log.push_back (text ("main", key)); return true; };
        k.scenesVisible = [this] { return scenesShown; };
        k.scenes = [this] (const juce::KeyPress& key) { log.push_back (text ("scenes", key)); return true; };
        k.scenesKeysUp = [this] { log.push_back ("scenes up"); };
        k.clearRecordKey = [this] { log.push_back ("clear R"); };
        k.clearSpace = [this] { log.push_back ("clear space"); };
        k.releaseScreenKeys = [this] { log.push_back ("release"); };
        return k;
    }
    KeyScript::Delay delay()
    {
        return [this] (int ms, std::function<void()> call) { pending.push_back ({ now + ms, std::move (call) }); };
    }
    /** Moves the clock on and runs what fell due. */
    void advance (int ms)
    {
        now += ms;
        while (! pending.empty() && pending.front().at <= now)
        {
            auto call = std::move (pending.front().call);
            pending.pop_front();
            call();
        }
    }
};

juce::String key (const char* where, int code, int mods = 0)
{
    return juce::String (where) + ":" + juce::String (code) + "/" + juce::String (mods);
}

class KeyScriptTest : public kobu::test::UiTest
{
protected:
    std::shared_ptr<KeyScript> make() { return KeyScript::create (rec.keys(), rec.delay(), &owner); }
    Recorder rec;
    juce::Component owner;
};
} // namespace

TEST_F (KeyScriptTest, AChordThenAWaitThenEscape)
{
    auto script = make();
    script->run ("1+space, wait=500 ,esc");
    EXPECT_EQ (rec.log, Log ({ key ("main", '1'), key ("main", juce::KeyPress::spaceKey), "clear space",
                                             "release" }));
    rec.advance (499);
    EXPECT_EQ (rec.log.size(), 4u) << "Escape waits its 500 ms";
    rec.advance (1);
    EXPECT_EQ (rec.log[4], key ("window", juce::KeyPress::escapeKey));
    EXPECT_EQ (rec.log.size(), 5u);
}

TEST_F (KeyScriptTest, EveryTokenGoesWhereItBelongs)
{
    using K = juce::KeyPress;
    struct Case
    {
        const char* script;
        Log expected;
    };
    const Case cases[] = {
        { "stab", { key ("window", K::tabKey, 1) } },
        { "ctab", { key ("window", K::tabKey, 2) } },
        { "otab", { key ("window", K::tabKey, 4) } },
        { "ctrlm,ctrll,ctrlt", {} },
        { "up,down,left,right,enter",
          { key ("scenes", K::upKey), key ("scenes", K::downKey), key ("scenes", K::leftKey),
            key ("scenes", K::rightKey), key ("scenes", K::returnKey) } },
        { "r", { key ("main", 'R'), "clear R" } },
        { "cmdr", { key ("main", 'R', 2) } },
        { "7", { key ("main", '7'), "release" } },
        { "0,x,12,hello", {} },
        { "2+5+enter", { key ("main", '2'), key ("main", '5'), key ("scenes", K::returnKey), "scenes up", "release" } },
        { "3+go", { key ("main", '3'), "release" } },
    };
    for (const auto& c : cases)
    {
        rec.log.clear();
        make()->run (c.script);
        EXPECT_EQ (rec.log, c.expected) << c.script;
    }
}

TEST_F (KeyScriptTest, SceneKeysNeedTheVisiblePanel)
{
    rec.scenesShown = false;
    make()->run ("enter,up,4+enter");
    EXPECT_EQ (rec.log, Log ({ key ("main", '4'), "release" }));
}

TEST_F (KeyScriptTest, ALoneWaitSchedulesAnEmptyScript)
{
    auto script = make();
    script->run ("wait=300");
    ASSERT_EQ (rec.pending.size(), 1u);
    EXPECT_EQ (rec.pending.front().at, 300);
    rec.advance (300);
    EXPECT_TRUE (rec.log.empty());
    EXPECT_TRUE (rec.pending.empty());
}

TEST_F (KeyScriptTest, AContinuationIsDroppedOnceItsOwnerOrRunnerIsGone)
{
    {
        auto gone = std::make_unique<juce::Component>();
        auto script = KeyScript::create (rec.keys(), rec.delay(), gone.get());
        script->run ("wait=10,esc");
        gone.reset();
        rec.advance (10);
        EXPECT_TRUE (rec.log.empty()) << "owner gone";
    }
    {
        auto script = make();
        script->run ("wait=10,esc");
        script.reset();
        rec.advance (10);
        EXPECT_TRUE (rec.log.empty()) << "runner gone";
    }
    auto script = make();
    script->run ("wait=10,wait=5,esc");
    rec.advance (10);
    rec.advance (4);
    EXPECT_TRUE (rec.log.empty());
    rec.advance (1);
    EXPECT_EQ (rec.log, Log ({ key ("window", juce::KeyPress::escapeKey) })) << "waits chain";
}

TEST_F (KeyScriptTest, RandomScriptsNeverCrash)
{
    juce::Random random (97);
    const char* pieces[] = { "wait=", "+", ",", "space", "enter", "1", "r", "esc", "=", " ", "-5", "99999999999" };
    auto script = make();
    for (int round = 0; round < 300; ++round)
    {
        juce::String text;
        for (int i = random.nextInt (12); i > 0; --i)
            text << pieces[random.nextInt ((int) std::size (pieces))];
        script->run (text);
        rec.advance (1000);
    }
    SUCCEED();
}
