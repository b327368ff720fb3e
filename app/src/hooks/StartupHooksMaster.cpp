/*
 * Reads two environment values into the builder's state, then chooses the master player. The faked
 * hearing and voicing are written at once, while the master itself is set by a posted action, so
 * they are in place before it runs. That action refreshes the chord screen before logging its
 * description.
 */
#include "hooks/StartupHooks.h"

#include "master/MasterBar.h"
#include "shell/MainComponent.h"

#include "kobu/Diagnostics.h"
#include "kobu/harmony/ChordTrack.h"

using namespace kobu::hooks;

void StartupHooks::runMasterHooks (MainComponent& m, const Environment& env)
{
    auto& build = m.builder().buildState();
    // Handled before the return below, so a hearing can be faked without a master.
    if (const auto fake = env.text ("KOBU_MASTER_HEARING"); fake.isNotEmpty())
    {
        build.fakeHearings = kobu::harmony::parseFakeHearing (fake.toStdString());
        kobu::diagLog ("master hook: fake hearing, " + juce::String ((int) build.fakeHearings.size())
                       + " track(s)");
    }

    const auto value = env.text ("KOBU_MASTER");
    if (value.isEmpty())
        return;
    // Three fields at most: the label keeps any further colons.
    const auto rest = afterFirst (value, ':');
    const int player = juce::jlimit (0, MainComponent::kPlayers - 1, leadingInt (beforeFirst (value, ':')));
    // An empty field, as in "-4::x", leaves fakeVoicing untouched. "mono" gives 1 and other words
    // 2.
    if (const auto voicing = beforeFirst (rest, ':'); voicing.isNotEmpty())
        build.fakeVoicing = voicing == "mono" ? 1 : 2;
    const auto label = afterFirst (rest, ':');
    build.masterHookText = label;
    post (m, [player, label] (MainComponent& main) {
        main.lead().setMaster (player);
        main.songOptions().refreshChordScreen();
        const auto dot = juce::String::fromUTF8 (" \xc2\xb7 ");
        kobu::diagLog ("master hook: player " + juce::String (player + 1) + dot + label + dot
            + main.getMasterBar().chordScreen().describe());
    });
}
