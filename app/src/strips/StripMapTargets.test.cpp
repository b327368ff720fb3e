// What a MIDI controller can drive on a strip row: the row's and its control
// row's map targets, in their order, and what their setters and getters do,
// called on the registry as the MIDI side calls them.

#include "StripRowTesting.h"

#include "midi/MapRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using kobu::ui::MapRegistry;

// Suffixes only, so the lists fit whatever prefix a test registers under. Their lengths, 10, 24
// and 11, appear as iterator offsets in the order test, so a new id in a list also changes the
// offsets there.
const std::vector<std::string> kRowFirst { "vol", "high", "mid", "low", "filter", "delay", "reverb", "drive", "sc",
    "play" };
const std::vector<std::string> kControlRow { "bpm", "pitch", "tsmode", "prev", "next", "loop", "shot", "slice",
    "synth", "kit", "keys", "sustain", "gate", "poly", "rloop", "count", "rec", "bars", "slicetype", "slicegrid",
    "slicecuts", "fadein", "fadeout", "release" };
const std::vector<std::string> kRowLast { "stem", "stem.drums", "stem.bass", "stem.vocals", "stem.music", "zoomin",
    "zoomout", "snap", "snapgrid", "start", "end" };

class StripMapTargetsTest : public kobu::test::StripRowTest
{
protected:
    /** The row's ids without the prefix, in registration order. */
    std::vector<std::string> suffixes (const std::string& prefix)
    {
        std::vector<std::string> out;
        // rfind from position 0 can match at the very start only, which makes it a starts-with
        // check: "s3.vol" gives "vol" under "s3.", and an id with another prefix is skipped.
        for (const auto& t : registry.targets ())
            if (t.id.rfind (prefix, 0) == 0)
                out.push_back (t.id.substr (prefix.size ()));
        return out;
    }

    MapRegistry registry;
};

TEST_F (StripMapTargetsTest, TheRowsTargetsRunInTheirOrderUnderItsScreenPosition)
{
    bind (kobu::ModeLoop);
    row->registerMapTargets (registry, "s3.", "SCREEN POSITION 4");
    const auto ids = suffixes ("s3.");
    // Equal sizes mean that no target was registered without the prefix, since suffixes leaves
    // such an id out.
    ASSERT_EQ (ids.size (), registry.targets ().size ());
    for (const auto& t : registry.targets ())
        EXPECT_EQ (t.group, "SCREEN POSITION 4") << t.id;

    // The rail, then the control row, then the faces, then the stems, the
    // roll's chips and the region's edges.
    ASSERT_GT (ids.size (), kRowFirst.size () + kControlRow.size () + kRowLast.size ());
    // More than 45 ids are certain here, so begin + 34 and end - 11 are valid and their ranges
    // cannot overlap. The check above has to be an ASSERT, as an EXPECT would go on with a short
    // list.
    EXPECT_EQ (std::vector<std::string> (ids.begin (), ids.begin () + 10), kRowFirst);
    EXPECT_EQ (std::vector<std::string> (ids.begin () + 10, ids.begin () + 34), kControlRow);
    EXPECT_EQ (std::vector<std::string> (ids.end () - 11, ids.end ()), kRowLast);
    const auto at = [&] (const std::string& s) { return std::find (ids.begin (), ids.end (), s) - ids.begin (); };
    EXPECT_EQ (at ("macro1"), 34) << "the synth face first";
    EXPECT_LT (at ("macro8"), at ("pad1prev")) << "then the kit face";
    EXPECT_LT (at ("pad8play"), at ("cue1")) << "then the track face";
    EXPECT_LT (at ("cue"), at ("stem"));

    const auto* vol = registry.find ("s3.vol");
    ASSERT_NE (vol, nullptr);
    EXPECT_EQ (vol->label, "VOLUME");
    EXPECT_EQ (vol->widget, &row->volume ());
    auto& controls = row->controlRow ();
    EXPECT_EQ (registry.find ("s3.rec")->widget, controls.recordButton.get ());
    EXPECT_EQ (registry.find ("s3.stem")->widget, &row->stemPickerControl ());
    for (const auto& t : registry.targets ())
        EXPECT_NE (t.widget, controls.xfadeKnob.get ()) << "XFADE has none: " << t.id;

    const auto count = registry.targets ().size ();
    row->registerMapTargets (registry, "s3.", "SCREEN POSITION 4");
    EXPECT_EQ (registry.targets ().size (), count) << "again: replaced by id";

    // A target takes 0 to 1 while the fader covers 0 to 1.5, so 0.4 has to reach the player as
    // 0.6.
    registry.set ("s3.vol", 0.4f);
    EXPECT_FLOAT_EQ (ps.volume.value.load (), 0.4f * 1.5f) << "the fader drives the player";
}

TEST_F (StripMapTargetsTest, StemTargetsSendMasksOnlyWhenTheStemsCanPlay)
{
    // One stem state, one message and the mask it should send. The bits are DRUMS 1, BASS 2,
    // VOCALS 4 and MUSIC 8, and 0 stands for the whole sample. A full set goes out as 0, not 15:
    // MUSIC switched on over mask 7 makes 7 + 8 = 15 and is sent as 0.
    struct Case
    {
        const char* what;
        const char* target;
        float value;
        int mask;
        bool available, memoryFull, failed, wired;
        int sent; // -1: nothing
    };
    // STEM spreads its value over 0 to 15, so 0.5 is 7.5 and is expected as 8. A single stem is a
    // switch, with 0.7 as on and 0.3 as off. With failed set, BASS at 0.0 over mask 3 keeps its
    // bit and sends 3 again.
    const Case cases[] = {
        { "STEM at 1.0: all four are the whole sample", "stem", 1.0f, 4, true, false, false, true, 0 },
        { "STEM at 0.5: MUSIC alone", "stem", 0.5f, 0, true, false, false, true, 8 },
        { "STEM at 0.0", "stem", 0.0f, 8, true, false, false, true, 0 },
        { "BASS on from the whole sample", "stem.bass", 0.7f, 0, true, false, false, true, 2 },
        { "BASS off from bass alone", "stem.bass", 0.3f, 2, true, false, false, true, 0 },
        { "BASS on while on: nothing", "stem.bass", 0.7f, 2, true, false, false, true, -1 },
        { "MUSIC completing all four", "stem.music", 1.0f, 7, true, false, false, true, 0 },
        { "memory full: DRUMS is added", "stem.drums", 1.0f, 2, true, true, false, true, 3 },
        { "failed: BASS off still adds", "stem.bass", 0.0f, 3, true, false, true, true, 3 },
        { "failed: VOCALS added", "stem.vocals", 1.0f, 1, true, false, true, true, 5 },
        { "no stems available", "stem.bass", 1.0f, 0, false, false, false, true, -1 },
        { "STEM without stems available", "stem", 1.0f, 0, false, false, false, true, -1 },
        { "nobody listening", "stem.bass", 1.0f, 0, true, false, false, false, -1 },
    };
    bind (kobu::ModeLoop);
    row->registerMapTargets (registry, "s2.", "SCREEN POSITION 3");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        kobu::ui::StemState s;
        s.available = c.available;
        s.mask = c.mask;
        s.memoryFull = c.memoryFull;
        s.failed = c.failed;
        row->setStemState (s);
        std::vector<std::pair<int, int>> sent;
        row->onStemsChanged = nullptr;
        if (c.wired)
            row->onStemsChanged = [&sent] (int strip, int mask) { sent.push_back ({ strip, mask }); };
        registry.set (std::string ("s2.") + c.target, c.value);
        // -1 asks for silence. Every other number, 0 included, asks for exactly one call, so
        // sending the right mask twice would fail as well.
        if (c.sent < 0)
        {
            EXPECT_TRUE (sent.empty ());
        }
        else
        {
            ASSERT_EQ (sent.size (), 1u);
            EXPECT_EQ (sent[0].first, 2) << "the row's strip";
            EXPECT_EQ (sent[0].second, c.sent);
        }
    }

    kobu::ui::StemState s;
    s.available = true;
    s.mask = 10; // BASS and MUSIC
    row->setStemState (s);
    // Reading back is the reverse of setting: mask 10 of 15 reads as 0.667, and its bits 2 and 8
    // make BASS and MUSIC read 1 while DRUMS and VOCALS read 0.
    EXPECT_FLOAT_EQ (registry.value ("s2.stem"), 10.0f / 15.0f);
    EXPECT_EQ (registry.value ("s2.stem.drums"), 0.0f);
    EXPECT_EQ (registry.value ("s2.stem.bass"), 1.0f);
    EXPECT_EQ (registry.value ("s2.stem.vocals"), 0.0f);
    EXPECT_EQ (registry.value ("s2.stem.music"), 1.0f);
}

TEST_F (StripMapTargetsTest, StartAndEndMoveTheRegionThroughTheWaveformOnly)
{
    row->registerMapTargets (registry, "s2.", "SCREEN POSITION 3");
    int loopChanges = 0;
    row->onLoopChanged = [&loopChanges] (int) { ++loopChanges; };
    // While the row has no waveform, start and end read as the whole range, and setting them must
    // leave the markers and the callback alone.
    ASSERT_EQ (row->waveformView (), nullptr);
    EXPECT_EQ (registry.value ("s2.start"), 0.0f) << "no waveform";
    EXPECT_EQ (registry.value ("s2.end"), 1.0f);
    registry.set ("s2.start", 0.5f);
    registry.set ("s2.end", 0.2f);
    EXPECT_EQ (loopChanges, 0);
    EXPECT_EQ (ps.markerL.value.load (), 0.0f);
    EXPECT_EQ (ps.markerE.value.load (), 1.0f);

    ps.loopLengthBarsX100 = 0;
    ps.markerE.value.store (0.8f);
    bind (kobu::ModeLoop);
    row->setSample (kobu::test::rowSample (), "loop", false);
    ASSERT_NE (row->waveformView (), nullptr);
    row->registerMapTargets (registry, "s2.", "SCREEN POSITION 3"); // the same ids, the bound row
    // The count restarts so that binding and loading the sample cannot add to it.
    loopChanges = 0;
    registry.set ("s2.start", 0.9f);
    // The 0.9 sent lies past the end marker at 0.8. It has to be held back to just under that
    // marker and not dropped, hence the lower bound of 0.7 too.
    EXPECT_LT (ps.markerL.value.load (), 0.8f) << "below the end marker";
    EXPECT_GT (ps.markerL.value.load (), 0.7f);
    EXPECT_EQ (loopChanges, 1);
    EXPECT_FLOAT_EQ (registry.value ("s2.start"), ps.markerL.value.load ());

    registry.set ("s2.end", 0.1f);
    EXPECT_GT (ps.markerE.value.load (), ps.markerL.value.load ()) << "above the start marker";
    EXPECT_EQ (loopChanges, 2);
    registry.set ("s2.end", 1.0f);
    EXPECT_FLOAT_EQ (registry.value ("s2.end"), 1.0f);

    // Nothing is registered again here: the getter looks at the mode when it is read, taking
    // markerL in LOOP and markerS in 1-SHOT.
    ps.mode = kobu::ModeOneShot;
    ps.markerS.value.store (0.25f);
    EXPECT_FLOAT_EQ (registry.value ("s2.start"), 0.25f) << "other modes start at their own marker";
}

TEST_F (StripMapTargetsTest, TheControlRowsTargetsDriveItsOwnControlsAndCallbacks)
{
    auto& controls = row->controlRow ();
    std::vector<std::pair<int, int>> steps;
    int records = 0, beforeKit = 0;
    controls.onCrateStep = [&steps] (int strip, int d) { steps.push_back ({ strip, d }); };
    controls.onRecord = [&records] (int) { ++records; };
    controls.onBeforeKit = [&beforeKit] (int) { ++beforeKit; };
    controls.registerMapTargets (registry, "s5.", "SCREEN POSITION 6");
    EXPECT_EQ (suffixes ("s5."), kControlRow);
    for (const auto& t : registry.targets ())
        EXPECT_EQ (t.group, "SCREEN POSITION 6");
    EXPECT_EQ (registry.find ("s5.prev")->kind, MapRegistry::Kind::Press);
    EXPECT_FALSE (registry.find ("s5.prev")->getter);
    EXPECT_EQ (registry.find ("s5.next")->widget, &controls.crateStepper->right);

    // No player bound: the crate still steps, the modes do nothing.
    registry.set ("s5.next", 1.0f);
    registry.set ("s5.prev", 0.9f);
    registry.set ("s5.prev", 0.2f); // below a press
    // Three messages give two steps, as 1.0 and 0.9 count as presses and 0.2 does not.
    ASSERT_EQ (steps.size (), 2u);
    // The strip is 2 although the prefix is "s5.": the prefix follows the screen position, while
    // callbacks carry the row's own index.
    EXPECT_EQ (steps[0], std::make_pair (2, 1));
    EXPECT_EQ (steps[1], std::make_pair (2, -1));
    registry.set ("s5.loop", 1.0f);
    EXPECT_EQ (ps.mode.load (), kobu::ModeLoop);

    registry.set ("s5.rec", 1.0f);
    EXPECT_EQ (records, 1) << "the record button's click";

    bind (kobu::ModeLoop);
    // The ends of the message range reach the ends of the fields: 1.0 is 300 BPM, and 0.0 on the
    // pitch is -24 semitones.
    registry.set ("s5.bpm", 1.0f);
    EXPECT_FLOAT_EQ (controls.bpmField->value, 300.0f);
    EXPECT_FLOAT_EQ (ps.sampleBpm.value.load (), 300.0f) << "through the field's own change";
    registry.set ("s5.pitch", 0.0f);
    EXPECT_FLOAT_EQ (controls.pitchField->value, -24.0f);
    EXPECT_FLOAT_EQ (ps.pitchSemitones.value.load (), -24.0f);

    bind (kobu::ModeKit);
    registry.set ("s5.kit", 1.0f);
    EXPECT_EQ (ps.mode.load (), kobu::ModeKit);
    EXPECT_EQ (beforeKit, 0) << "KIT on a KIT player does nothing";
    registry.set ("s5.shot", 1.0f);
    EXPECT_EQ (ps.mode.load (), kobu::ModeOneShot) << "another mode's pill is pressed";

}
} // namespace
