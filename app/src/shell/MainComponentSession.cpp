// The window's part of the project, until the scenes and the track
// building keep their own: the key, the written root, the blocks, the
// progression options and the build's recorded pitches, captured into a
// project and applied from a read one after the players, their sounds and
// decks took theirs, then the strips shown again.

#include "shell/MainComponent.h"

#include "kobu/Diagnostics.h"
#include "kobu/analysis/GrooveFile.h"

#include <algorithm>

void MainComponent::captureWindowPart (kobu::SessionData& session) const
{
    session.root = masterBar->key();
    session.mode = masterBar->scale();
    session.minor = session.mode == 0;
    session.writtenRoot = writtenRoot;
    session.keyAuto = masterBar->keyAutoOn();
    session.master = blocks.master;
    session.mcp = blocks.mcp;
    // A key move that keeps the master's key has the pitches it recorded; a
    // strip the chosen progression re-picked plays at its pick's pitch.
    if (build.keyPitchesSet)
    {
        for (size_t p = 0; p < session.players.size() && p < build.keyPitches.size(); ++p)
            session.players[p].pitchSemitones = build.keyPitches[p];
        if (build.turntableToStretch && session.master.slot >= 0
            && session.master.slot < (int) session.players.size())
            session.players[(size_t) session.master.slot].pitchMode = false;
    }
    const auto chosen = session.mcp.chosen;
    if (chosen >= 0 && chosen < (int) session.mcp.loopPick.size())
        for (const int strip : build.repickedStrips)
        {
            const auto& picks = session.mcp.loopPick[(size_t) chosen];
            if (strip >= 0 && strip < (int) picks.size() && strip < (int) session.players.size()
                && ! picks[(size_t) strip].path.empty())
                session.players[(size_t) strip].pitchSemitones = picks[(size_t) strip].pitch;
        }
    session.bandGroove = blocks.bandGroove;
}

void MainComponent::applyWindowPart (const kobu::SessionData& session)
{
    const int count = std::min ((int) session.players.size(), (int) kPlayers);
    masterBar->showKey (session.root, kobu::ui::MasterBar::scaleNameOf (session.mode));
    masterBar->setKeyAuto (session.keyAuto);
    writtenRoot = session.writtenRoot < 0 ? session.root : session.writtenRoot;

    // The band groove, and the loop it was measured from when a strip still
    // plays it.
    blocks.bandGroove = session.bandGroove;
    blocks.topLoop = -1;
    if (session.bandGroove && session.bandGroove->bars > 0)
    {
        const auto band = kobu::groove::grooveJson (*session.bandGroove);
        for (int i = 0; i < kPlayers && blocks.topLoop < 0; ++i)
        {
            if (records[(size_t)i].path.isEmpty ())
                continue;
            const auto measured = kobu::groove::measuredGroove (grooveMemo, records[(size_t)i].path.toStdString ());
            if (measured && kobu::groove::grooveJson (*measured) == band)
            {
                blocks.topLoop = i;
                kobu::diagLog ("groove: strip " + juce::String (i + 1) + " is the top loop the band locks to");
            }
        }
    }

    // A hearing of the old master that lands later is ignored.
    build.bandSwing = 50;
    ++build.masterHearingGeneration;

    blocks.master = session.master;
    blocks.mcp = session.mcp;
    songOptionsControl.applyOptions (session.options);
    build.waitingMcpOption = -1;
    build.repickedStrips.clear();
    for (auto& record : records)
        record.handLoaded = false;
    build.masterHearing.reset();
    build.hearingKey.clear();
    build.listening = false;
    build.lastRetuneBar = -1;
    ++build.progressionGeneration;
    // The old project's recorded key pitches would otherwise stand in for
    // the opened strips' own pitches in every later capture.
    build.keyPitchesSet = false;
    build.turntableToStretch = false;

    if (session.master.slot >= 0)
        kobu::diagLog ("master: player " + juce::String (session.master.slot + 1) + " leads, from the project, "
            + juce::String ((int)session.master.corrections.size ()) + " corrected");
    kobu::diagLog ("mcp: from the project, " + juce::String ((int)session.mcp.options.size ()) + " options, "
        + juce::String ((int)session.mcp.track.spans.size ()) + " chords, option "
        + juce::String (session.mcp.chosen + 1));

    // The strips mark the project's master, the chord screen shows its MCP
    // and the chord-change targets, once they exist, act on it.
    leadControl.showMasterOnStrips();
    // The loops the project's progression options swap in are decoded before any step.
    songOptionsControl.prepareLoopPicks();
    for (int i = 0; i < count; ++i)
        playersControl.refreshSlices (i);
    closeEditWindow();
    for (int slot = 0; slot < kRows; ++slot)
    {
        const auto p = (size_t)(focus.screen * kRows + slot);
        showStripSample (slot, records[p].sample, records[p].name, records[p].missing);
        deckControl.pushDeckSettings ((int) p);
    }
    // The project's master settings are in place: the effects row shows them.
    if (masterFxBar != nullptr)
        masterFxBar->refresh();
    records.cleared();
}
