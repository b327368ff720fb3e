// Building the song options of a track one at a time, each with its own
// project snapshot led by a loop from the library (decoded on the option
// pool) or by a part the producer's writer writes; an option that cannot
// be built is planned another way or dropped.

#include "strips/SongOptionsController.h"

#include "common/SharedRoutines.h"
#include "strips/MasterProgression.h"
#include "strips/SongOptions.h"
#include "strips/SongOptionsInternal.h"

#include "kobu/Diagnostics.h"
#include "kobu/HearingFiles.h"
#include "kobu/SampleLoader.h"
#include "kobu/harmony/ChordTrack.h"
#include "kobu/harmony/HeardChords.h"
#include "kobu/harmony/LineFit.h"
#include "kobu/library/Anchors.h"
#include "kobu/library/FileKey.h"
#include "kobu/library/KeyRelations.h"
#include "kobu/library/SampleScoring.h"

#include <algorithm>

namespace kobu::ui
{
using namespace optionsDetail;

namespace
{
// The stored leader counts from zero while the log counts strips from one, so leader 3 reads "on
// strip 4".
juce::String optionLabel (const Slot& slot)
{
    return utf8 (slot.name) + " on strip " + juce::String (slot.leader + 1);
}
} // namespace

// ---- the song options ---------------------------------------------------------------------

void SongOptionsController::clearSongOptions()
{
    // Index 0 is the CREATE, so an emptied list points at it again, ready for recordCreateAsOption
    // to fill.
    auto& options = blocks.options;
    options.current = 0;
    options.slots.clear();
    optionList.clear();
    optionSamples.clear();
    optionSampleFailures.clear();
    // Option -1 matches no real option, so the next waiting line requestOption has to write is
    // logged even if it repeats an earlier one.
    optionWaitLogged = { -1, 0 };
    replanCounts.clear();
    // The index points into the list just emptied. A build still under way finds its option gone
    // when it lands, because its callback checks n against the slot count.
    build.buildingOption = -1;
    build.requestedOption = -1;
    refreshOptionsView();
}

void SongOptionsController::applyOptions (const kobu::SessionData::OptionSlots& options)
{
    // optionList must stay index for index beside the slots, since building, re-planning and
    // dropping use the same n in both. It is therefore rebuilt here from the restored slots.
    blocks.options = options;
    optionList.clear();
    for (const auto& slot : options.slots)
    {
        kobu::ui::AiProducer::LeadOption entry;
        // The stored number is forced into 0 to 5 before the cast, so a stored 7 becomes 5 and a
        // stored -2 becomes 0.
        entry.anchor = (kobu::library::Anchor) std::clamp (slot.anchor, 0, 5);
        // A slot holds the leader as a strip number over all banks, a plan as a row within its
        // bank, hence the remainder. A leader of kRows + 2 gives row 2, and an unset leader stays
        // -1.
        entry.slot = slot.leader < 0 ? -1 : slot.leader % kRows;
        entry.pickPath = slot.pickPath;
        entry.why = slot.why;
        optionList.push_back (std::move (entry));
    }
    // Nothing of the old project's option building is waiting any more.
    build.buildingOption = -1;
    // The restored list may hold other options at the same indices, so a request, a re-plan count
    // or a decode failure of the old project must not carry over to them.
    build.requestedOption = -1;
    replanCounts.clear();
    optionSampleFailures.clear();
    optionWaitLogged = { -1, 0 };
}

void SongOptionsController::recordCreateAsOption()
{
    using Slot = kobu::SessionData::OptionSlot;
    // The old list goes before the sheet is looked at, so a CREATE that planned no options leaves
    // none behind instead of the previous track's.
    clearSongOptions();
    if (sheet.options.empty())
        return;
    auto& options = blocks.options;

    // Option 1 needs no build: the project as it stands is its session, so it is Ready from the
    // start and serves as the base that buildOption copies for the others.
    Slot first;
    first.state = Slot::Ready;
    first.anchor = blocks.master.anchor;
    first.leader = blocks.master.slot;
    first.name = kobu::ui::optionKindName (first.anchor);
    first.why = "as CREATE landed it";
    first.calls = producer.callCount.load();
    auto own = std::make_shared<kobu::SessionData> (port.captureMoment());
    // The snapshot drops its own option list, otherwise each option's session would carry a nested
    // set of options.
    own->options = {};
    first.session = std::move (own);
    first.cells = collectCellParts();
    options.slots.push_back (std::move (first));
    // An empty plan holds place 0, so that optionList[n] and slots[n] speak of the same option.
    // buildOption and planOption refuse n below 1 and so do not read it.
    optionList.push_back ({});

    // Each leader is fixed on the bank shown now: a later bank change moves none.
    for (const auto& plan : sheet.options)
    {
        // The limit counts the CREATE as well, so at most kMostOptions - 1 of the sheet's plans
        // are taken, in the sheet's order.
        if ((int) options.slots.size() >= kobu::ui::options::kMostOptions)
            break;
        Slot slot;
        slot.anchor = (int32_t) plan.anchor;
        // The plan names a row of the bank on screen and the slot needs the strip over all banks:
        // row 2 with bank 1 shown becomes kRows + 2.
        slot.leader = plan.slot + kRows * focus.screen;
        slot.name = kobu::ui::optionKindName (slot.anchor);
        slot.why = plan.why;
        options.slots.push_back (std::move (slot));
        optionList.push_back (plan);
    }
    const int count = (int) options.slots.size();
    kobu::diagLog ("options: option 1 (" + juce::String::fromUTF8 (options.slots.front().name.c_str())
                   + ") is the CREATE itself, " + juce::String (options.slots.front().calls) + " model calls");
    kobu::diagLog ("options: " + juce::String (count) + " -- option 1 plays; 2-" + juce::String (std::min (count, 4))
                   + " build now, the rest on reaching them");
    refreshOptionsView();
    buildNextOption();
}

void SongOptionsController::buildNextOption()
{
    // A result of 0 or less means there is nothing to start, as option 1 is not built here. A
    // failing build calls this again from inside itself. That chain comes to an end because
    // planOption limits the re-plans of an option and then erases it.
    const int next = kobu::ui::options::nextToBuild (blocks.options.slots, (int) blocks.options.current,
                                                      build.buildingOption);
    if (next > 0)
        buildOption (next);
}

// ---- building the song options ------------------------------------------------------

void SongOptionsController::buildOption (int n)
{
    auto& slots = blocks.options.slots;
    // Both lists are checked because the slot and its plan are read by the same index. Option 0 is
    // refused, being the base of the others.
    if (n < 1 || n >= (int) slots.size() || n >= (int) optionList.size())
        return;
    // This is a copy because planOption may rewrite or erase the slot, and the failure line has to
    // name the option as it was tried.
    const auto before = slots[(size_t) n];
    // Each failure in this method ends here, and the caller must return at once, for the slot may
    // hold another plan or be gone afterwards. buildingOption is cleared before planOption, which
    // shifts indices on a drop but does not adjust that one, and before buildNextOption, which
    // passes it on as the build under way.
    const auto fail = [this, n, &before] (const juce::String& reason) {
        auto& option = blocks.options.slots[(size_t) n];
        option.state = Slot::Failed;
        build.buildingOption = -1;
        kobu::diagLog ("options: option " + juce::String (n + 1) + " (" + optionLabel (before)
                       + ") could not be built -- " + reason);
        // The option reference above must not be used past this call, since a drop erases from the
        // vector it points into.
        planOption (n);
        refreshOptionsView();
        buildNextOption();
    };

    // The options start from the CREATE's session, not from what plays now, so they stay
    // comparable whichever option is current. Holding the shared pointer keeps the snapshot alive
    // for the rest of the method.
    const auto base = slots.front().session;
    const int leader = before.leader;
    // A leader of -1, as a restored project may hold, or one beyond the snapshot's strips has
    // nothing to write to.
    if (base == nullptr || leader < 0 || leader >= (int) base->players.size())
    {
        fail ("no strip to lead on");
        return;
    }
    // The state and buildingOption are set as a pair. landsLate looks at both before it gives a
    // slot back.
    slots[(size_t) n].state = Slot::Building;
    build.buildingOption = n;
    refreshOptionsView();

    const auto scale = kobu::library::scaleOf (port.bar.key(), port.bar.scaleName().toStdString());
    OptionBuild started;
    started.n = n;
    started.leader = leader;
    // The session is a copy of its own, so everything written below leaves option 1's snapshot
    // untouched.
    started.session = std::make_shared<kobu::SessionData> (*base);
    started.session->options = {};
    started.oldMaster = base->master.slot;
    // Asked of the base now, because the session's master is replaced and the old master's loop
    // may be cleared before the cells are worked out.
    started.oldMasterWasLoop = started.oldMaster >= 0 && started.oldMaster < (int) base->players.size()
                            && base->players[(size_t) started.oldMaster].mode == kobu::ModeLoop;
    // The result arrives later, and landsLate compares this number with the port's current build
    // to tell whether it still belongs here.
    started.number = port.buildNumber();
    // Also a copy: a failure re-plans the entry in optionList while this method still reads its
    // own.
    const auto plan = optionList[(size_t) n];
    const int kind = (int) plan.anchor;
    const auto& leaderPlayer = base->players[(size_t) leader];

    // Kinds 1 and 2 are led by a library loop, 1 by a chord loop and 2 by a melodic one. The other
    // kinds need a written part.
    if (kind != 1 && kind != 2)
    {
        // The written road: the producer's writer writes the leader's part.
        if (! sheet.fromModel || kind == 0)
        {
            fail ("a written leader is built by the producer of a CREATE; reopened, it waits for the next one");
            return;
        }
        // buildOptionLeader writes notes into the strip but leaves its mode and sample as they
        // are. A strip whose loop plays by itself is therefore refused, while one whose loop
        // follows the roll can take the notes.
        if (leaderPlayer.mode == kobu::ModeLoop && ! leaderPlayer.samplePath.empty() && ! leaderPlayer.loopFollowsRoll)
        {
            fail ("strip " + juce::String (leader + 1) + " holds a loop that plays itself");
            return;
        }
        auto writerPlan = plan;
        // The writer works in rows of the bank on screen, so the strip number is turned back:
        // strip kRows + 2 with bank 1 shown is row 2.
        writerPlan.slot = leader - kRows * focus.screen;
        // The answer can come after the controller is gone, in which case the weak reference is
        // null and the answer is dropped.
        juce::WeakReference<SongOptionsController> self (this);
        const bool queued = producer.writeLeader (writerPlan, [self, started] (kobu::ui::AiProducer::SectionResult result) {
            if (self != nullptr)
                self->buildOptionLeader (started, result);
        });
        // A busy producer is not a failure of the option. The slot goes back to Empty and no
        // re-plan is counted, where fail would have used one up.
        if (! queued)
        {
            // The producer is busy: the chord tick starts it again once it is idle.
            slots[(size_t) n].state = Slot::Empty;
            build.buildingOption = -1;
            refreshOptionsView();
        }
        return;
    }

    // The loop road: a heard loop of the library leads.
    const bool chordLoop = kind == 1;
    // The snapshot's instrument comes first, and the strip's live record fills in only where the
    // snapshot holds a negative one.
    const int instrument = leaderPlayer.instrument >= 0 ? leaderPlayer.instrument : records[(size_t) leader].instrument;
    std::vector<std::string> candidates;
    if (! plan.pickPath.empty())
        candidates.push_back (plan.pickPath);
    // Loops picked by other options are passed over in the search, so two options are not led by
    // the same file. A picked path stays on its slot until the option is re-planned.
    std::vector<std::string> avoid;
    for (const auto& slot : slots)
        if (! slot.pickPath.empty())
            avoid.push_back (slot.pickPath);
    std::string chosen = plan.pickPath;
    // The library is searched only when the plan names no loop. A plan with a path keeps it as the
    // sole candidate.
    if (plan.pickPath.empty() && instrument >= 0 && scale)
    {
        const auto pointers = library.rowsOfInstrument (instrument);
        const kobu::library::RowList rows (pointers.begin(), pointers.end());
        auto request = soundsControl.projectRequest();
        // The sheet's genre takes the place of the one from the project's sounds when the brief
        // named one, so the loop suits the track that was asked for.
        if (sheet.request.genre)
            request.genre = sheet.request.genre;
        kobu::library::SlotQuery query;
        query.instrument = instrument;
        // The option's index is part of the seed, so options 2 and 3 of one build hand the ranking
        // different seeds, while the same option asked again with the same build seed hands it the
        // same one.
        const auto ranked = kobu::library::rankRows (rows, request, query, (uint32_t) (n + build.seed),
                                                     kobu::ui::options::kRankedRows, nullptr, nullptr);
        // The hearing's voicing must be 2 for a chord loop and 1 for a melodic one. A loop without
        // a hearing is passed over.
        const int wanted = chordLoop ? 2 : 1;
        // The rows are walked best first. The tests on the row itself come before the map and the
        // hearing are fetched, so a row without a tempo or already in use costs no lookup.
        for (const auto* row : ranked)
        {
            if (! row->kind.is (0) || ! row->bpm.value
                || std::find (avoid.begin(), avoid.end(), row->path) != avoid.end())
                continue;
            const auto forward = kobu::toForwardSlashes (utf8 (row->path));
            const auto map = kobu::harmony::sampleMapFor (sampleMaps, forward);
            if (! kobu::library::rowScale (*row, map.get()))
                continue;
            const auto hearing = kobu::harmony::loadHearing (kobu::hearingKey (forward));
            if (! hearing || hearing->voicing != wanted)
                continue;
            candidates.push_back (row->path);
            // The first fitting melodic loop is taken as it is. Chord loops are gathered up to
            // kMostChordLoops, because they are compared below and the ones not chosen become
            // further choices in the MCP.
            if (! chordLoop || (int) candidates.size() >= kobu::ui::options::kMostChordLoops)
                break;
        }
        if (! candidates.empty())
            chosen = candidates.front();
    }

    // What the library and the listening know of a loop, as the harmony reads it.
    struct Read
    {
        const kobu::library::SampleTags* row = nullptr;
        std::shared_ptr<const kobu::harmony::SampleMap> map;
        std::optional<kobu::harmony::Hearing> hearing;
        // An empty path in here means the loop cannot be used: it has no row, no hearing, or no
        // reading in this scale. The callers test that path and nothing else.
        kobu::HeardLoop loop;
    };
    // The lookups are gathered in one place so that the fit test, the chosen loop and the other
    // chord loops are all read the same way, in the project's scale and with its key offset.
    const auto read = [this, &scale] (const std::string& path) {
        Read r;
        const auto forward = kobu::toForwardSlashes (utf8 (path));
        r.row = library.find (forward);
        r.map = kobu::harmony::sampleMapFor (sampleMaps, forward);
        r.hearing = kobu::harmony::loadHearing (kobu::hearingKey (forward));
        if (r.row == nullptr || ! r.hearing || ! scale)
            return r;
        if (auto loop = kobu::ui::options::heardLoop (path, *r.row, r.map.get(), *r.hearing, *scale, port.keyOffset()))
            r.loop = std::move (*loop);
        return r;
    };

    if (chordLoop && candidates.size() >= 2)
    {
        // This holds one number per candidate in the same order, as the ordering below answers
        // with positions. A loop that cannot be read or has no chords keeps 0 instead of being
        // left out, which would shift the positions.
        std::vector<float> fits;
        for (const auto& path : candidates)
        {
            const auto r = read (path);
            float fit = 0.0f;
            if (! r.loop.path.empty())
            {
                const auto key = kobu::harmony::loopKey (r.loop.hearing, r.loop.span, r.loop.stated);
                // Each loop is measured against the chords heard in itself, so the number tells
                // how clearly it states its own harmony, not how well it suits the project.
                const auto own = kobu::harmony::heardProgression (r.loop.hearing, r.loop.span, key);
                if (! kobu::harmony::hasNoChords (own))
                    fit = kobu::harmony::chromaFit (r.loop.hearing, r.loop.span, own);
            }
            fits.push_back (fit);
        }
        std::vector<std::string> ordered;
        // fittingFirst returns positions into candidates. An order of 2, 0, 1 puts the third path
        // first, and that one becomes the leader.
        for (const auto at : kobu::ui::options::fittingFirst (fits))
            ordered.push_back (candidates[at]);
        candidates = std::move (ordered);
        if (plan.pickPath.empty())
            chosen = candidates.front();
    }
    if (chosen.empty() || ! scale)
    {
        fail ("no heard " + juce::String (chordLoop ? "chord" : "melodic") + " loop with a stated key for strip "
              + juce::String (leader + 1));
        return;
    }
    const auto picked = read (chosen);
    // A path named by the plan has not gone through the search's tests, so it can still turn out
    // to be without a hearing here.
    if (picked.loop.path.empty())
    {
        fail ("its loop is not heard yet");
        return;
    }
    const auto& loop = picked.loop;
    const auto key = kobu::harmony::loopKey (loop.hearing, loop.span, loop.stated);
    // The remaining chord loops go into the MCP block beside the chosen one, in the order of fit
    // settled above. A melodic leader has no such companions.
    std::vector<kobu::HeardLoop> others;
    if (chordLoop)
        for (const auto& path : candidates)
            if (path != chosen)
                if (auto r = read (path); ! r.loop.path.empty())
                    others.push_back (std::move (r.loop));
    auto block = kobu::ui::options::loopOptionBlock (chordLoop, loop, key, others,
                                                    kobu::ui::building::chooserGenre (sheet.genreSheet), leader);
    if (block.options.empty())
    {
        fail ("its loop gives no chords");
        return;
    }

    auto& session = *started.session;
    auto& lead = session.players[(size_t) leader];
    kobu::ui::options::writeLoopLeader (lead, chosen, loop.span.bpm, (int) loop.pitch, loop.span.beats);
    // The reset comes before the slot, anchor and hearing key are set, so those stand and nothing
    // of the CREATE's master is left around them.
    kobu::ui::options::resetMaster (session.master);
    session.master.slot = leader;
    session.master.anchor = kind;
    session.master.heardFrom = kobu::hearingKey (kobu::toForwardSlashes (utf8 (chosen)));
    session.mcp = std::move (block);
    const int oldMaster = started.oldMaster;
    // Only a loop on another strip is silenced. When the old master is the new leader, its sample
    // path has just been written and must stay.
    if (oldMaster >= 0 && oldMaster != leader && oldMaster < (int) session.players.size()
        && session.players[(size_t) oldMaster].mode == kobu::ModeLoop)
        session.players[(size_t) oldMaster].samplePath.clear(); // the CREATE's master loop falls silent here

    auto& option = slots[(size_t) n];
    // The cells and the path are known before the decode ends, so they are stored now, and the
    // path already keeps other searches off this loop. The session is withheld until
    // buildOptionLoop has the sample.
    option.cells = kobu::ui::optionCellParts (slots.front().cells, leader, lead, oldMaster, started.oldMasterWasLoop,
                                              false);
    option.pickPath = chosen;
    option.calls = 0;

    juce::WeakReference<SongOptionsController> self (this);
    // A decoder that was set on the controller replaces the file loader. It is copied into the
    // job, which must not reach into the controller from the pool's thread.
    const auto decode = optionDecoder ? optionDecoder
                                      : OptionDecoder ([] (const juce::String& path) { return kobu::loadSampleData (path); });
    const double rate = rig.deviceRate.load();
    // The job decodes with captured values only and hands the result to the message thread. The
    // weak reference is tested there, so the slots are touched on that one thread.
    optionPool.addJob ([self, started, chosen, decode, rate]() mutable {
        auto sample = kobu::sampleAtRate (decode (utf8 (chosen)), rate);
        juce::MessageManager::callAsync ([self = std::move (self), started = std::move (started),
                                          chosen = std::move (chosen), sample = std::move (sample)] {
            if (self != nullptr)
                self->buildOptionLoop (started, chosen, sample);
        });
    });
}

bool SongOptionsController::landsLate (const OptionBuild& started, const char* step)
{
    // True tells the caller to drop its result. The slot is then given back as Empty so it can be
    // built again in place of staying at Building for good.
    if (port.isCurrentBuild (started.number, step))
        return false;
    auto& slots = blocks.options.slots;
    const int n = started.n;
    // The slot is reset only if it is still the one this build claimed. A newer list may hold
    // another option at the same index, and the leader and the building state tell them apart.
    if (n >= 1 && n < (int) slots.size() && build.buildingOption == n && slots[(size_t) n].state == Slot::Building
        && slots[(size_t) n].leader == started.leader)
    {
        slots[(size_t) n].state = Slot::Empty;
        build.buildingOption = -1;
        refreshOptionsView();
    }
    return true;
}

void SongOptionsController::buildOptionLoop (const OptionBuild& started, const std::string& path,
                                     std::shared_ptr<const kobu::SampleData> sample)
{
    if (landsLate (started, "option loop"))
        return;
    auto& slots = blocks.options.slots;
    const int n = started.n;
    // The list can be cleared or shortened while the loop decodes, so n is checked again before
    // use.
    if (n < 1 || n >= (int) slots.size())
        return;
    auto& option = slots[(size_t) n];
    if (sample != nullptr)
    {
        // The sample is stored under the same path the session's leader carries. requestOption
        // looks it up by that path and has no need to decode it again.
        optionSamples[path] = sample;
        option.session = started.session;
        option.state = Slot::Ready;
        const auto& mcp = started.session->mcp;
        kobu::diagLog ("options: option " + juce::String (n + 1) + " built -- " + optionLabel (option) + ": "
                       + utf8 (kobu::sampleNameOfPath (path)) + ", MCP " + (mcp.source == 1 ? "locked" : "fitted")
                       + " (" + juce::String ((int) mcp.options.size()) + "), 0 model calls");
    }
    else
    {
        // A loop that will not decode leaves the option Failed without a re-plan, and stepOption
        // passes over it. Its path stays on the slot, so later searches still avoid that file.
        option.state = Slot::Failed;
        kobu::diagLog ("options: option " + juce::String (n + 1) + " -- its loop would not decode");
    }
    build.buildingOption = -1;
    refreshOptionsView();
    buildNextOption();
}

void SongOptionsController::buildOptionLeader (const OptionBuild& started, const kobu::ui::AiProducer::SectionResult& result)
{
    if (landsLate (started, "option leader"))
        return;
    auto& slots = blocks.options.slots;
    const int n = started.n;
    if (n < 1 || n >= (int) slots.size() || started.session == nullptr)
        return;
    const int leader = started.leader;
    // The result's parts are in rows of a bank, so the strip is turned into a row of the bank on
    // screen. A row outside 0 to kRows - 1 has no part and is handled as a failure.
    const int col = leader - kRows * focus.screen;
    const auto* part = col >= 0 && col < kRows ? &result.parts[(size_t) col] : nullptr;
    if (part == nullptr || result.error.isNotEmpty() || part->notes.empty())
    {
        auto& option = slots[(size_t) n];
        option.state = Slot::Failed;
        // The writer was asked, so the call counts even though nothing usable came back.
        option.calls = 1;
        build.buildingOption = -1;
        kobu::diagLog ("options: option " + juce::String (n + 1) + " -- its writer gave no part"
                       + (result.error.isEmpty() ? juce::String() : ": " + result.error) + ", 1 model call");
        // buildingOption is already cleared and the log line written, because planOption may erase
        // this very slot.
        planOption (n);
        refreshOptionsView();
        buildNextOption();
        return;
    }

    auto& session = *started.session;
    auto& lead = session.players[(size_t) leader];
    // The chords the part was written over are kept on both the strip and the master. A sheet
    // without a progression gives an empty track.
    const auto written = sheet.progression.empty()
                             ? kobu::harmony::ChordTrack {}
                             : kobu::harmony::spellProgression (sheet.progression, kobu::ui::AiProducer::sheetKey (sheet));
    lead.notes = soundsControl.grooveNotes (part->notes);
    lead.roles = part->degrees;
    lead.strum = part->strum;
    lead.writtenOver = written;
    lead.seqLengthBarsX100 = kobu::ui::options::barsX100 (part->lengthBeats);
    kobu::ui::options::resetMaster (session.master);
    session.master.slot = leader;
    const int kind = slots[(size_t) n].anchor;
    session.master.anchor = kind;
    session.master.written = written;

    // Kind 5 takes the sheet's own progression list. The other written kinds get chords fitted to
    // the line that was actually written, led by the chords it was written over.
    if (kind == 5)
        session.mcp = optionsFromSheet (sheet);
    else
    {
        const auto prog = kobu::ui::AiProducer::sheetProgression (sheet);
        const auto heard = kobu::harmony::hearingFromNotes (part->notes, 60);
        // The offset is negated, the opposite of the shift refreshChordScreen applies for display:
        // with a key offset of 3 the window carries -3.
        const kobu::harmony::LoopSpan window { 0.0, 1.0, transport.tempo(), part->lengthBeats, -port.keyOffset() };
        auto list = kobu::ui::building::asOptions (kobu::harmony::lineFitOptions (heard, window, prog.key, -1, 5));
        // The sheet's progression is put in front below, so a fit equal to it is removed first and
        // the list does not show the same chords twice.
        list.erase (kobu::harmony::removeSameProgression (list.begin(), list.end(), prog), list.end());
        kobu::SessionData::McpOption first;
        first.id = "sheet";
        first.name = "WRITTEN OVER";
        first.track = prog;
        first.fit = 1.0f;
        first.why = "the chords the line was written over";
        list.insert (list.begin(), std::move (first));
        // Up to five fits plus the sheet's chords can make six, and the last fit is then cut.
        if (list.size() > 5)
            list.resize (5);
        // One key for the whole list, so stepping through the options does not change how the
        // chords are spelled.
        for (auto& option : list)
            option.track.key = prog.key;
        kobu::SessionData::Mcp block;
        block.source = 2;
        block.chosen = 0;
        block.track = list.front().track;
        block.options = std::move (list);
        session.mcp = std::move (block);
    }
    const int oldMaster = started.oldMaster;
    if (oldMaster >= 0 && oldMaster != leader && oldMaster < (int) session.players.size()
        && session.players[(size_t) oldMaster].mode == kobu::ModeLoop)
        session.players[(size_t) oldMaster].samplePath.clear();

    auto& option = slots[(size_t) n];
    option.cells = kobu::ui::optionCellParts (slots.front().cells, leader, lead, oldMaster, started.oldMasterWasLoop,
                                              true);
    option.session = started.session;
    option.calls = 1;
    // The sheet can yield an empty option list for kind 5. Such an option counts as Failed,
    // although its session has been stored.
    option.state = session.mcp.options.empty() ? Slot::Failed : Slot::Ready;
    build.buildingOption = -1;
    kobu::diagLog ("options: option " + juce::String (n + 1) + " built -- " + optionLabel (option) + ": a written part of "
                   + juce::String ((int) lead.notes.size()) + " notes, MCP "
                   + juce::String ((int) session.mcp.options.size()) + " options, 1 model call");
    refreshOptionsView();
    buildNextOption();
}

bool SongOptionsController::planOption (int n)
{
    auto& slots = blocks.options.slots;
    // Returns true when the slot got a new plan and false when it was dropped or n names no
    // option.
    if (n < 1 || n >= (int) slots.size() || n >= (int) optionList.size())
        return false;
    // A new entry starts at 0, so the first failure counts as 1. Six failures may each bring
    // another plan, and the seventh drops the option, which keeps the build chain finite.
    const int count = ++replanCounts[n];
    const int bank = focus.screen * kRows;
    const auto base = slots.front().session;
    std::optional<std::pair<int, int>> pair;
    if (count <= 6 && base != nullptr)
    {
        // One entry per row of the bank on screen. Rows beyond the snapshot's strips keep their
        // default facts.
        std::vector<kobu::ui::options::StripFacts> facts ((size_t) kRows);
        for (int at = 0; at < kRows; ++at)
        {
            const int i = bank + at;
            if (i >= (int) base->players.size())
                continue;
            const auto& p = base->players[(size_t) i];
            auto& f = facts[(size_t) at];
            // The strip of the top loop and strips that are not melodic are ruled out as leaders.
            f.candidate = i != blocks.topLoop && isMelodicStrip (i);
            f.mode = p.mode;
            f.playsItself = p.mode == kobu::ModeLoop && ! p.samplePath.empty() && ! p.loopFollowsRoll;
            f.pitchRole = kobu::library::shelfPitchRole (bandControl.stripShelf (i));
            f.bandRole = sheet.roles[(size_t) at];
        }
        // No pair means that no other kind and strip is left for this option, and it is dropped
        // below.
        pair = kobu::ui::options::replanPair (slots, n, facts, bank, sheet.fromModel);
    }
    if (pair)
    {
        const auto [kind, strip] = *pair;
        auto& option = slots[(size_t) n];
        kobu::diagLog ("options: option " + juce::String (n + 1) + " re-planned -- " + kobu::ui::optionKindName (kind)
                       + " on strip " + juce::String (strip + 1) + " instead of " + optionLabel (option));
        // The plan and the slot are changed together: the plan takes the row within the bank, the
        // slot the strip over all banks.
        auto& plan = optionList[(size_t) n];
        plan.anchor = (kobu::library::Anchor) kind;
        plan.slot = strip - bank;
        // The old loop belonged to the old leader. With the path empty in both places the next
        // build searches the library afresh and the file is free for other options again.
        plan.pickPath.clear();
        option.anchor = kind;
        option.leader = strip;
        option.name = kobu::ui::optionKindName (kind);
        option.pickPath.clear();
        // Empty marks the option as one to build, and the callers run buildNextOption after this.
        option.state = Slot::Empty;
        return true;
    }

    kobu::diagLog ("options: option " + juce::String (n + 1) + " dropped -- no strip of this band can lead it another way");
    // Both lists lose the same entry, which keeps them aligned. References to this slot or a later
    // one are invalid from here on.
    slots.erase (slots.begin() + n);
    optionList.erase (optionList.begin() + n);
    std::map<int, int> moved;
    // Counts follow their options down by one. Dropping option 2 turns counts held for 1, 2 and 4
    // into counts for 1 and 3.
    for (const auto& [index, times] : replanCounts)
        if (index != n)
            moved[index > n ? index - 1 : index] = times;
    replanCounts = std::move (moved);
    // The current option keeps playing under its new index: with 4 current, dropping 2 makes it 3.
    if (n < blocks.options.current)
        --blocks.options.current;
    // A request waiting for a later option follows it down; one for this option ends.
    auto& requested = build.requestedOption;
    if (requested == n)
        requested = -1;
    else if (requested > n)
        --requested;
    return false;
}

} // namespace kobu::ui
