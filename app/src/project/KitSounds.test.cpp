#include "project/KitSounds.h"

#include <gtest/gtest.h>

#include <functional>

TEST (KitSounds, KitsMatchWhenTheySoundTheSame)
{
    kobu::SessionData::Player::Kit a;
    a.name = "A";
    a.paths[0] = "/k.wav";
    auto b = a;
    b.name = "B";
    EXPECT_TRUE (kobu::ui::kitsMatch (a, b)) << "names are not compared";
    struct Case
    {
        const char* what;
        std::function<void (kobu::SessionData::Player::Kit&)> change;
        bool match;
    };
    for (const auto& c : { Case { "gain by 0.0004", [] (auto& k) { k.volumes[3] += 0.0004f; }, true },
             Case { "gain by 0.001", [] (auto& k) { k.volumes[3] += 0.001f; }, false },
             Case { "drive by 0.001", [] (auto& k) { k.drives[7] = 0.001f; }, false },
             Case { "a path", [] (auto& k) { k.paths[5] = "/s.wav"; }, false },
             Case { "the key source", [] (auto& k) { k.keySource = 2; }, false },
             Case { "the snare's duck", [] (auto& k) { k.ducks[1] = true; }, false },
             Case { "the clap's duck", [] (auto& k) { k.ducks[2] = true; }, false },
             Case { "pad 5's duck", [] (auto& k) { k.ducks[4] = true; }, true },
             Case { "a mute", [] (auto& k) { k.muted[0] = true; }, true } })
    {
        auto changed = a;
        c.change (changed);
        EXPECT_EQ (kobu::ui::kitsMatch (a, changed), c.match) << c.what;
    }
}
