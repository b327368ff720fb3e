/*
 * Exercises the patch without an audio engine: a fresh patch, the packed texts, macro routes in
 * both directions, and presets going in and out. RoutedPatch sets a route and its macro value
 * together, and busyPreset supplies input that is partly out of range, so the preset tests can see
 * what is clamped. Macros are numbered from 1 in the fixture's helpers and from 0 in the arrays
 * and in returned indices.
 */
#include "kobu/synth/Patch.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kobu::synth;

namespace
{
MacroRoute route (int target, float lo, float hi, bool exp = false)
{
    return { (int16_t) target, lo, hi, exp };
}

/** A patch with one route on macro m (1..8) at the macro value v. */
struct RoutedPatch : ::testing::Test
{
    Patch patch;

    // Stores r in the given slot of macro m and sets the macro. Earlier routes stay in place, so
    // several calls in one test add up.
    void routeMacro (int m, int slot, MacroRoute r, float v)
    {
        patch.routes[m - 1][slot].store (r);
        setParamTarget (patch, kFirstMacroParam + m - 1, v);
    }
    float macroValue (int m) const { return patch.values[kFirstMacroParam + m - 1].value; }
};
} // namespace

TEST (NewPatch, IsTheBareDefaultSound)
{
    Patch patch;
    for (const auto& p : kParams)
    {
        SCOPED_TRACE (p.textId);
        EXPECT_EQ (patch.values[p.id].value.load(), p.def);
        EXPECT_EQ (patch.values[p.id].current, p.def);
        EXPECT_EQ (patch.values[p.id].follower, p.def);
        // paramValue reads choices for Integer parameters, so this line covers them as well as the
        // smoothed ones.
        EXPECT_EQ (paramValue (patch, p.id), p.def);
    }
    EXPECT_EQ (patch.choices[param::fltSlope].load(), 1);
    EXPECT_EQ (patch.choices[param::l2Div].load(), 5);
    for (const auto& slot : macroSlots (patch))
    {
        EXPECT_EQ (slot.labelText(), "");
        for (const auto& r : slot.routes)
            EXPECT_EQ (r.target, -1);
    }
    EXPECT_EQ (patch.nameText(), "INIT");
    EXPECT_EQ (patch.categoryText(), "");
}

TEST (PatchTexts, CutsNeverSplitACharacter)
{
    Patch patch;
    // "ÄÄÄÄÄÄÄÄÄ" is 18 bytes; 16 bytes hold eight whole characters.
    struct Case { const char* in; const char* name; const char* eight; };
    // A name keeps 16 bytes, a category or label 8. The euro sign takes bytes 8 to 10 of its row:
    // the name holds it across both words, while the 8-byte texts drop it whole.
    const Case cases[] = {
        { "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOP", "ABCDEFGH" },
        { "\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84",
          "\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84", "\xC3\x84\xC3\x84\xC3\x84\xC3\x84" },
        { "ABCDEFGHIJKLMNO\xC3\x84", "ABCDEFGHIJKLMNO", "ABCDEFGH" }, // two-byte character at bytes 15..16
        { "ABCDEFG\xE2\x82\xAC", "ABCDEFG\xE2\x82\xAC", "ABCDEFG" }, // euro sign across the word boundary
        { "ABCDE\xF0\x9F\x8E\xB9XYZ", "ABCDE\xF0\x9F\x8E\xB9XYZ", "ABCDE" },
        { "BASS", "BASS", "BASS" },
    };
    for (const auto& c : cases)
    {
        patch.setNameText (c.in);
        patch.setCategoryText (c.in);
        patch.setLabelText (3, c.in);
        EXPECT_EQ (patch.nameText(), c.name);
        EXPECT_EQ (patch.categoryText(), c.eight);
        EXPECT_EQ (patch.labelText (3), c.eight);
    }
    // Indices run from 0 to 7, so 8 and -1 must be ignored and must not write outside labelWords.
    patch.setLabelText (8, "NOPE");
    patch.setLabelText (-1, "NOPE");
    EXPECT_EQ (patch.labelText (8), "");
}

TEST_F (RoutedPatch, HigherNumberedMacroWinsATarget)
{
    // Both routes aim at the cutoff. findMacroTarget keeps the last match, so macro 5 (index 4)
    // wins with 1000 + 2000 * 0.25 = 1500.
    routeMacro (2, 0, route (param::fltCutoff, 100.0f, 200.0f), 0.5f);
    routeMacro (5, 3, route (param::fltCutoff, 1000.0f, 3000.0f), 0.25f);
    const auto driver = findMacroTarget (macroSlots (patch), param::fltCutoff);
    ASSERT_TRUE (driver.has_value());
    EXPECT_EQ (driver->macro, 4);
    EXPECT_EQ (driver->route, 3);
    EXPECT_FLOAT_EQ (paramValue (patch, param::fltCutoff), 1500.0f);
    EXPECT_FALSE (isMacroDriven (macroSlots (patch), param::fltReso));
}

TEST (MapRoute, ExponentialOnlyWithPositiveEnds)
{
    struct Case { int target; float lo, hi; bool exp; float v; float out; };
    // The first two rows share their ends: 100 * 100^0.5 is 1000 on the exponential route, 100 +
    // 9900 * 0.5 is 5050 on the linear one. The last row computes 2.4, which clampParam rounds to
    // 2.
    const Case cases[] = {
        { param::fltCutoff, 100.0f, 10000.0f, true, 0.5f, 1000.0f },
        { param::fltCutoff, 100.0f, 10000.0f, false, 0.5f, 5050.0f },
        { param::ampSus, 0.0f, 1.0f, true, 0.5f, 0.5f },    // lo 0: linear
        { param::fltEnv, -1.0f, 1.0f, true, 0.75f, 0.5f },  // lo below 0: linear
        { param::fltEnv, 1.0f, -1.0f, false, 0.25f, 0.5f }, // runs backwards
        { param::fltCutoff, 10.0f, 30000.0f, false, 1.0f, 20000.0f }, // clamped to the target
        { param::o1Shape, 0.0f, 4.0f, false, 0.6f, 2.0f },  // whole numbers for choices
    };
    // The tolerance scales with the expected value, so a new row needs an expected value above 0.
    for (const auto& c : cases)
        EXPECT_NEAR (mapRoute (route (c.target, c.lo, c.hi, c.exp), c.v), c.out, c.out * 1e-5f)
            << kParams[c.target].textId << " " << c.lo << ".." << c.hi << " at " << c.v;
}

TEST_F (RoutedPatch, KnobOnADrivenParameterTurnsItsMacro)
{
    // No macro drives these two, so the value goes to the parameter itself and the result is -1;
    // 3.4 is rounded to the choice 3.
    EXPECT_EQ (setParamFromUi (patch, param::fltReso, 0.7f), -1);
    EXPECT_FLOAT_EQ (patch.values[param::fltReso].value, 0.7f);
    EXPECT_EQ (setParamFromUi (patch, param::o1Shape, 3.4f), -1);
    EXPECT_EQ (patch.choices[param::o1Shape].load(), 3);

    // 1000 lies halfway between 100 and 10000 on a logarithmic scale, so macro 3 has to move from
    // 0.2 to 0.5.
    routeMacro (3, 1, route (param::fltCutoff, 100.0f, 10000.0f, true), 0.2f);
    EXPECT_EQ (setParamFromUi (patch, param::fltCutoff, 1000.0f), 2);
    EXPECT_NEAR (macroValue (3), 0.5f, 1e-6f);
    EXPECT_EQ (patch.values[param::fltCutoff].value.load(), 20000.0f) << "the parameter itself is untouched";
    EXPECT_EQ (setParamFromUi (patch, param::fltCutoff, 50.0f), 2);
    EXPECT_EQ (macroValue (3), 0.0f) << "below the span: the macro's start";
    EXPECT_EQ (setParamFromUi (patch, param::fltCutoff, 1e9f), 2);
    EXPECT_EQ (macroValue (3), 1.0f) << "above the span: the macro's end";

    // (0.5 - 1) / (-1 - 1) is 0.25. The later 5.0 is first held to the allowed span, ends at lo,
    // and gives 0.
    routeMacro (4, 0, route (param::fltEnv, 1.0f, -1.0f), 0.5f);
    EXPECT_EQ (setParamFromUi (patch, param::fltEnv, 0.5f), 3);
    EXPECT_FLOAT_EQ (macroValue (4), 0.25f) << "a backwards route";
    EXPECT_EQ (setParamFromUi (patch, param::fltEnv, 5.0f), 3);
    EXPECT_EQ (macroValue (4), 0.0f);

    routeMacro (6, 0, route (param::ampSus, 0.4f, 0.4f), 0.3f);
    EXPECT_EQ (setParamFromUi (patch, param::ampSus, 0.9f), 5) << "lo equal to hi: nothing moves";
    EXPECT_FLOAT_EQ (macroValue (6), 0.3f);
    EXPECT_FLOAT_EQ (patch.values[param::ampSus].value, 1.0f);

    // Macro 6 still routes to ampSus from the step above; macro 7 takes over because the higher
    // number wins.
    routeMacro (7, 0, route (param::ampSus, 0.0f, 1.0f, true), 0.0f);
    EXPECT_EQ (setParamFromUi (patch, param::ampSus, 0.25f), 6) << "exp with lo 0 inverts linearly";
    EXPECT_FLOAT_EQ (macroValue (7), 0.25f);

    EXPECT_EQ (setParamFromUi (patch, kFirstMacroParam, 0.6f), -1) << "a macro is never driven";
    EXPECT_FLOAT_EQ (macroValue (1), 0.6f);
    // -1 says only that no macro drives the id: setParamTarget ignores ids outside the table.
    EXPECT_EQ (setParamFromUi (patch, 99, 1.0f), -1);
}

namespace
{
// Mixes valid entries with ones the patch has to correct: 2.6 for a choice, a cutoff above its
// maximum, a NaN, route ends outside the cutoff's range, and two targets that cannot be routed.
Preset busyPreset()
{
    Preset p;
    p.setName ("  WIDE PAD  ");
    p.setCategory ("AMBIENT");
    p.poly = true;
    p.params[param::o1Bank] = 2;
    p.params[param::o1Shape] = 2.6f;
    p.params[param::fltCutoff] = 25000.0f;
    p.params[param::ampAtt] = std::nanf ("");
    p.params[param::o1Fine] = -12.5f;
    p.params[kFirstMacroParam + 1] = 0.3f;
    p.macros[1].setLabel ("MORPH");
    p.macros[1].routes[0] = { (int16_t) param::o1Pos, 0.0f, 1.0f, false };
    p.macros[1].routes[2] = { (int16_t) param::fltCutoff, 10.0f, 30000.0f, true };
    p.macros[4].routes[1] = { (int16_t) (kFirstMacroParam + 2), 0.0f, 1.0f, false }; // macro3
    p.macros[4].routes[3] = { (int16_t) 400, 0.0f, 1.0f, false };
    return p;
}
} // namespace

TEST (ApplyPreset, ClampsEverythingThatEntersThePatch)
{
    Patch patch;
    applyPresetToPatch (patch, busyPreset(), false);
    EXPECT_EQ (patch.choices[param::o1Bank].load(), 2);
    EXPECT_EQ (patch.choices[param::o1Shape].load(), 3);
    EXPECT_EQ (patch.values[param::fltCutoff].value.load(), 20000.0f);
    EXPECT_EQ (patch.values[param::ampAtt].value.load(), 1.0f) << "NaN loads as the default";
    EXPECT_EQ (patch.values[param::o1Fine].value.load(), -12.5f);
    EXPECT_EQ (patch.nameText(), "WIDE PAD");
    EXPECT_EQ (patch.categoryText(), "AMBIENT");
    EXPECT_EQ (patch.labelText (1), "MORPH");

    const auto cutoff = patch.routes[1][2].load();
    EXPECT_EQ (cutoff.target, param::fltCutoff);
    EXPECT_EQ (cutoff.lo, 20.0f);
    EXPECT_EQ (cutoff.hi, 20000.0f);
    EXPECT_TRUE (cutoff.exp);
    EXPECT_EQ (patch.routes[4][1].target.load(), -1) << "a route to macro3 has no target";
    EXPECT_EQ (patch.routes[4][3].target.load(), -1);

    // Without snap the audio thread still glides from where it was.
    EXPECT_EQ (patch.values[param::o1Fine].current, 0.0f);
    // The preset was applied with snap false, so no request is pending.
    EXPECT_FALSE (patch.adoptSnapOnAudioThread());
}

TEST (ApplyPreset, SnapJumpsOnTheNextAudioBlock)
{
    Patch patch;
    applyPresetToPatch (patch, busyPreset(), true);
    EXPECT_EQ (patch.values[param::o1Fine].current, 0.0f) << "the message thread leaves the smoothing alone";
    EXPECT_TRUE (patch.adoptSnapOnAudioThread());
    // Snapping covers the full array, also ids whose sounding value sits in choices.
    for (const auto& v : patch.values)
    {
        EXPECT_EQ (v.current, v.value.load());
        EXPECT_EQ (v.follower, v.value.load());
        EXPECT_EQ (v.remaining, 0);
    }
    EXPECT_FALSE (patch.adoptSnapOnAudioThread()) << "one request, one snap";
}

TEST (ApplyPreset, CapturedPresetIsWhatWasApplied)
{
    Patch patch;
    const Preset applied = busyPreset();
    applyPresetToPatch (patch, applied, false);
    const Preset back = presetFromPatch (patch, true);
    // Two causes would each suffice: the cutoff 25000 came back as 20000, and the NaN in applied
    // equals nothing.
    EXPECT_FALSE (samePreset (back, applied)) << "the preset held unclamped values";

    // Works out separately what the patch should have kept, so that a loss on the way in or out
    // shows.
    Preset expected = applied;
    for (int id = 0; id < kParamCount; ++id)
        expected.params[id] = clampParam (id, applied.params[id]);
    expected.macros[1].routes[2].lo = 20.0f;
    expected.macros[1].routes[2].hi = 20000.0f;
    // samePreset treats any unroutable target as none, which is why the macro3 route in the same
    // slot needs no edit.
    expected.macros[4].routes[3].target = -1;
    EXPECT_TRUE (samePreset (back, expected));
    EXPECT_TRUE (back.poly);
    EXPECT_FALSE (presetFromPatch (patch, false).poly);
}

TEST (SamePreset, ComparesWhatTheSoundHolds)
{
    Preset a = busyPreset();
    // Replaces the NaN of busyPreset; with it no comparison could come out equal, and the checks
    // that expect a difference would pass for the wrong reason.
    a.params[param::ampAtt] = 2.0f;
    // Changes a fresh copy each time, so one check cannot influence the next.
    auto differs = [&] (auto change) {
        Preset b = a;
        change (b);
        return ! samePreset (a, b);
    };
    EXPECT_TRUE (samePreset (a, a));
    EXPECT_TRUE (differs ([] (Preset& b) { b.setName ("WIDE PAD 2"); }));
    EXPECT_TRUE (differs ([] (Preset& b) { b.setCategory ("ambient"); }));
    EXPECT_TRUE (differs ([] (Preset& b) { b.poly = false; }));
    EXPECT_TRUE (differs ([] (Preset& b) { b.params[param::vLevel] = 0.81f; }));
    EXPECT_TRUE (differs ([] (Preset& b) { b.macros[1].setLabel ("MORPH2"); }));
    EXPECT_TRUE (differs ([] (Preset& b) { b.macros[1].routes[0].hi = 0.9f; }));
    EXPECT_TRUE (differs ([] (Preset& b) { b.macros[1].routes[2].exp = false; }));
    EXPECT_TRUE (differs ([] (Preset& b) { b.macros[1].routes[0].target = param::o2Pos; }));
    EXPECT_FALSE (differs ([] (Preset& b) { b.macros[0].routes[0].lo = 0.7f; })) << "no target: lo is not compared";
    EXPECT_FALSE (differs ([] (Preset& b) { b.macros[4].routes[1].target = -1; })) << "macro3 is no target";

    Preset nan = a;
    nan.params[param::o1Level] = std::nanf ("");
    EXPECT_FALSE (samePreset (nan, nan)) << "a NaN never equals";
}
