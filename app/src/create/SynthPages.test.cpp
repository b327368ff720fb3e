/*
 * Exercises the four-page synth editor off screen, driving its controls by code and comparing them
 * with the atomics of a player's patch. The fixture owns the player and hands the pages a plain
 * pointer to it. Edits travel from a widget through the pages into the patch and raise a change
 * counter. Writes made straight to the patch reach the widgets when the pages read it, on bind, on
 * a page change or on syncFromPatch, so tests that write this way sync before they look. The later
 * cases pin layouts to exact pixels.
 */
#include "SynthPages.h"

#include "common/UiTestKit.h"
#include "create/SynthWords.h"
#include "kobu/PlayerState.h"
#include "kobu/synth/Patch.h"
#include "look/Pill.h"
#include "look/SelectField.h"
#include "midi/MapRegistry.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace
{
namespace p = kobu::synth::param;
using kobu::ui::SynthPages;

// These are indices into kSynthPages, so they must keep its page order. They serve both showPage
// and the page argument of knobAt and choiceAt.
constexpr int kOsc = 0, kFilter = 1, kAmp = 2, kMod = 3;

/** Off-screen pages of either look bound to a SYNTH player. */
class SynthPagesTest : public kobu::test::UiTest
{
protected:
    // The player must exist before fullPages runs, because that binds the pages to its address.
    // Each test starts from a fresh patch at its default values.
    void SetUp () override
    {
        UiTest::SetUp ();
        player = std::make_unique<kobu::PlayerState> ();
        player->mode = kobu::ModeSynth;
    }

    // bind reads the patch, so values and routes set before this call show at once, while later
    // ones need a sync. The default width of 664 is enough for all four knob columns. The pages
    // keep a raw pointer, so a test that replaces the player has to bind again.
    std::unique_ptr<SynthPages> fullPages (int w = 664, int h = 200)
    {
        auto pages = std::make_unique<SynthPages> (SynthPages::Look::Full);
        pages->setSize (w, h);
        pages->bind (player.get (), theme::stripHues[2]);
        // The counter belongs to the fixture, which outlives the returned pages. It is hooked up
        // after bind, so it starts with the test's own edits.
        pages->onChange = [this] { ++changes; };
        return pages;
    }

    // Looks the patch up through the current player at each call, so it follows a player replaced
    // in mid-test. A reference kept across such a replacement would dangle.
    kobu::synth::Patch& patch () { return player->synth; }

    /** Routes macro m (0..7) to a parameter over its whole range. */
    void route (int macro, int id, float position = 0.5f, bool exponential = false)
    {
        const auto& s = kobu::synth::kParams[id];
        // Writes the macro's first route, so a second call for the same macro replaces the target.
        // With the full min to max span, the macro's position and the parameter's normalised
        // position can be compared directly.
        patch ().routes[macro][0].store ({ (int16_t)id, s.min, s.max, exponential });
        // Macro parameters are addressed as consecutive ids from macro1, so index 1 is macro2, the
        // one whose badge reads M2.
        kobu::synth::setParamTarget (patch (), p::macro1 + macro, position);
    }

    static kobu::ui::WordKnob& knobOf (const SynthPages& pages, int page, int section, int index)
    {
        const auto* k = pages.knobAt (page, section, index);
        EXPECT_NE (k, nullptr);
        return *k->knob;
    }

    std::unique_ptr<kobu::PlayerState> player;
    int changes = 0;
};

// --- map targets ----------------------------------------------------------------------

const char* const kTargetIds[] = { "o1.shape", "o1.bank", "o1.pos", "o1.pw", "o1.oct", "o1.semi", "o1.fine",
    "o1.level", "o1.unison", "o1.detune", "o1.spread", "o1.reset", "o2.shape", "o2.bank", "o2.pos", "o2.pw",
    "o2.oct", "o2.semi", "o2.fine", "o2.level", "o2.unison", "o2.detune", "o2.spread", "o2.reset",
    "sub.level", "sub.oct", "sub.shape", "noise.level", "noise.color", "flt.type", "flt.slope", "flt.cutoff",
    "flt.reso", "flt.drive", "flt.key", "flt.env", "flt.vel", "amp.att", "amp.dec", "amp.sus", "amp.rel",
    "e2.att", "e2.dec", "e2.sus", "e2.rel", "e2.wt", "pe.amt", "pe.dec", "l1.shape", "l1.rate", "l1.cut",
    "l1.pitch", "l1.wt", "l2.shape", "l2.sync", "l2.rate", "l2.div", "l2.cut", "l2.pitch", "l2.wt", "l2.amp",
    "v.glide", "v.legato", "v.accent", "v.slide", "v.level", "v.vel", "fx.chorus", "fx.crate", "fx.cdepth",
    "o1.shape.all", "o2.shape.all" };

// The order is part of what is checked: 70 sound parameters in the order of the id list, then the
// two combined shape targets. An inserted or moved target shifts all the comparisons after it.
TEST_F (SynthPagesTest, RegistersTheSeventyTwoTargetsInOrder)
{
    auto pages = fullPages ();
    kobu::ui::MapRegistry registry;
    pages->registerMapTargets (registry, [this] { return player.get (); });

    const auto& targets = registry.targets ();
    // A fatal check, since the loop below indexes the id list by target position and a longer
    // registry would read past its end.
    ASSERT_EQ (targets.size (), std::size (kTargetIds));
    // This set holds full ids and the next one bare ids, matching how each is looked up in the
    // loop. The kind does not follow the widget: the filter slope maps as a toggle although its
    // page shows a drop-down, and sub.shape is a toggle without a widget.
    const std::set<std::string> toggles { "sel.syn.o1.reset", "sel.syn.o2.reset", "sel.syn.sub.shape",
        "sel.syn.flt.slope", "sel.syn.l2.sync", "sel.syn.v.legato" };
    // Parameters without a home on the pages still get a target, with a null widget. The two
    // resets differ: o1.reset has the RETRIG button on the AMP page, o2.reset has none.
    const std::set<std::string> noWidget { "o1.semi", "o1.fine", "o1.spread", "o2.semi", "o2.fine",
        "o2.spread", "o2.reset", "sub.oct", "sub.shape", "e2.att", "e2.dec", "e2.sus", "e2.rel", "e2.wt",
        "l2.pitch", "v.slide", "v.level", "v.vel", "fx.crate", "fx.cdepth" };
    for (size_t i = 0; i < targets.size (); ++i)
    {
        const auto& t = targets[i];
        EXPECT_EQ (t.id, "sel.syn." + std::string (kTargetIds[i]));
        EXPECT_EQ (t.group, "SELECTED CHANNEL \xc2\xb7 SYNTH");
        EXPECT_EQ (t.kind == kobu::ui::MapRegistry::Kind::Toggle, toggles.count (t.id) == 1) << t.id;
        EXPECT_EQ (t.widget == nullptr, noWidget.count (kTargetIds[i]) == 1) << t.id;
    }

    // Dereferences the result of find, so the id has to be registered. A label is made of page
    // title, section title and control word, and a second parameter on the same control adds its
    // own word: MORPH for the position, MORPH PW for the pulse width.
    const auto labelOf = [&] (const std::string& id) { return registry.find ("sel.syn." + id)->label; };
    EXPECT_EQ (labelOf ("o1.pw"), "OSC OSC 1 MORPH PW");
    EXPECT_EQ (labelOf ("o1.pos"), "OSC OSC 1 MORPH");
    EXPECT_EQ (labelOf ("flt.env"), "FILTER FILTER SWEEP");
    EXPECT_EQ (labelOf ("l2.div"), "MOD LFO 2 RATE DIV");
    EXPECT_EQ (labelOf ("o1.reset"), "AMP NOTE RETRIG");
    EXPECT_EQ (labelOf ("o1.bank"), "OSC OSC 1 SHAPE BANK");
    EXPECT_EQ (labelOf ("sub.level"), "OSC OSC 1 SUB");
    EXPECT_EQ (labelOf ("fx.chorus"), "OSC OSC 2 CHORUS");
    EXPECT_EQ (labelOf ("e2.att"), "ENV2 ATT");
    EXPECT_EQ (labelOf ("o1.spread"), "OSC1 SPREAD");
    EXPECT_EQ (labelOf ("o1.shape.all"), "OSC OSC 1 SHAPE + TABLES");
    EXPECT_EQ (labelOf ("o2.shape.all"), "OSC OSC 2 SHAPE + TABLES");

    // The widgets are the pages' own controls.
    EXPECT_EQ (registry.find ("sel.syn.flt.cutoff")->widget, pages->knobAt (kFilter, 0, 3)->knob.get ());
    // One drop-down holds both shape and bank, so the bank's target points at the SHAPE field.
    EXPECT_EQ (registry.find ("sel.syn.o1.bank")->widget, pages->choiceAt (kOsc, 0, 0)->widget ());
    EXPECT_EQ (registry.find ("sel.syn.l2.sync")->widget, pages->choiceAt (kMod, 1, 1)->widget ());
}

// The pages stay bound to a real player while the lookup function returns null. This separates the
// two: map targets act on the selected player, not on the bound one.
TEST_F (SynthPagesTest, WithoutAPlayerTargetsDoNothingAndReadZero)
{
    auto pages = fullPages ();
    kobu::ui::MapRegistry registry;
    pages->registerMapTargets (registry, [] { return (kobu::PlayerState*)nullptr; });
    for (const auto& t : registry.targets ())
    {
        // Setting with no selected player must neither crash nor fall back to the bound player.
        // The loop after this one compares all routable parameters with their clamped defaults.
        registry.set (t.id, 0.7f);
        EXPECT_EQ (t.getter (), 0.0f) << t.id;
    }
    // The bound player of the pages is not the selected one: untouched.
    for (int id = 0; id < kobu::synth::kRoutableParams; ++id)
        EXPECT_EQ (kobu::synth::paramValue (patch (), id),
            kobu::synth::clampParam (id, kobu::synth::kParams[id].def));
}

TEST_F (SynthPagesTest, MapValuesGoThroughTheMacrosAndReadThePlayingValue)
{
    auto pages = fullPages ();
    kobu::ui::MapRegistry registry;
    pages->registerMapTargets (registry, [this] { return player.get (); });

    // Macro index 1 now drives the cutoff, starting at position 0.25.
    route (1, p::fltCutoff, 0.25f, true);
    // The target is driven, so the position goes to the macro instead of the cutoff. As the route
    // spans the whole range, 0.75 on the cutoff becomes 0.75 on macro2.
    registry.set ("sel.syn.flt.cutoff", 0.75f);
    EXPECT_NEAR (patch ().values[p::macro2].value.load (), 0.75f, 1e-4f);
    EXPECT_EQ (patch ().values[p::fltCutoff].value.load (), 20000.0f); // the stored cutoff stays
    // The getter reports the value in effect with the macro applied. Reading the stored 20000
    // instead would leave a mapped controller out of step with the sound.
    EXPECT_NEAR (registry.value ("sel.syn.flt.cutoff"),
        kobu::synth::paramToNorm (p::fltCutoff, kobu::synth::paramValue (patch (), p::fltCutoff)), 1e-6f);

    // A free parameter: set and read back as a position.
    registry.set ("sel.syn.amp.rel", 0.5f);
    // Nothing drives the release, so its own stored value changes. The map works in positions 0..1
    // and the patch in the parameter's units, hence the conversion.
    EXPECT_NEAR (
        patch ().values[p::ampRel].value.load (), kobu::synth::paramFromNorm (p::ampRel, 0.5f), 1e-3f);
    EXPECT_NEAR (registry.value ("sel.syn.amp.rel"), 0.5f, 1e-5f);

    // The toggle of a 0..1 choice.
    registry.set ("sel.syn.v.legato", 1.0f);
    // Stepped parameters are kept in the choices array as whole numbers, continuous ones in
    // values.
    EXPECT_EQ (patch ().choices[p::vLegato], 1);
    EXPECT_EQ (registry.value ("sel.syn.v.legato"), 1.0f);
}

TEST_F (SynthPagesTest, CombinedShapeTargetPicksAllTenWordsUnlessAMacroDrivesShapeOrBank)
{
    auto pages = fullPages ();
    kobu::ui::MapRegistry registry;
    pages->registerMapTargets (registry, [this] { return player.get (); });

    // Ten words spread over 0..1 lie 1/9 apart, so 1.0 is word 9 and 0.0 is word 0.
    registry.set ("sel.syn.o1.shape.all", 1.0f);
    EXPECT_EQ (kobu::synth::shapeWordIndex (patch (), p::o1Shape), 9); // GROWL
    EXPECT_EQ (registry.value ("sel.syn.o1.shape.all"), 1.0f);
    registry.set ("sel.syn.o1.shape.all", 0.0f);
    EXPECT_EQ (kobu::synth::shapeWordIndex (patch (), p::o1Shape), 0); // SAW
    // 7/9 picks word 7. The wavetable words start at 4, so this stores shape 4 and bank 7 - 4 = 3.
    registry.set ("sel.syn.o2.shape.all", 7.0f / 9.0f);
    EXPECT_EQ (patch ().choices[p::o2Shape], 4);
    EXPECT_EQ (patch ().choices[p::o2Bank], 3);

    // The combined target writes two parameters, so a macro on either one must block the whole
    // write. Otherwise shape and bank could end up half changed.
    for (const int driven : { (int)p::o1Shape, (int)p::o1Bank })
    {
        // A new player per pass clears the route of the pass before. The old one is destroyed
        // here, so the pages are bound again before they are used.
        player = std::make_unique<kobu::PlayerState> ();
        pages->bind (player.get (), theme::stripHues[2]);
        // Position 0 holds the driven parameter at its minimum, so the zeros expected below also
        // mean that neither stored choice was touched.
        route (3, driven, 0.0f);
        registry.set ("sel.syn.o1.shape.all", 1.0f);
        EXPECT_EQ (patch ().choices[p::o1Shape], 0) << kobu::synth::kParams[driven].textId;
        EXPECT_EQ (patch ().choices[p::o1Bank], 0) << kobu::synth::kParams[driven].textId;
    }
}

// --- macros ---------------------------------------------------------------------------

TEST_F (SynthPagesTest, ADrivenKnobCarriesTheMacroBadgeAndMovesTheMacro)
{
    auto pages = fullPages ();
    pages->showPage (kFilter);
    // The slot pointer is taken once and read again after later syncs. A sync updates the slot in
    // place, which is what keeps the pointer valid.
    const auto* cutoff = pages->knobAt (kFilter, 0, 3);
    ASSERT_NE (cutoff, nullptr);
    EXPECT_EQ (cutoff->macro, -1);

    // The badge, "M2" in the FILTER accent, stands right of the ring's top:
    // look where the ring itself never draws.
    const auto& k = *cutoff->knob;
    // dialArea is relative to the knob, while the snapshot is of the whole pages component, so the
    // ring is shifted by the knob's position.
    const auto dial = k.dialArea ().dial.toNearestInt ().translated (k.getX (), k.getY ());
    // A strip 11 pixels high from just right of the ring to the knob's edge. Starting one pixel
    // clear of the ring keeps the ring's own colour out of the count.
    const juce::Rectangle<int> beside (
        dial.getRight () + 1, dial.getY () - 1, k.getRight () - dial.getRight () - 1, 11);
    const auto accent = kobu::ui::accentColour (kFilter);
    // Accepts up to 59 steps of difference per channel, so glyph pixels blended with the
    // background count as well as pure accent ones.
    const auto near = [accent] (juce::Colour c)
    {
        return std::abs (c.getRed () - accent.getRed ()) < 60
            && std::abs (c.getGreen () - accent.getGreen ()) < 60
            && std::abs (c.getBlue () - accent.getBlue ()) < 60;
    };
    // The baseline: without a macro nothing near the accent colour is drawn here, so pixels found
    // later come from the badge.
    EXPECT_EQ (kobu::test::countPixels (kobu::test::snapshot (*pages), beside, near), 0);

    route (1, p::fltCutoff, 0.2f, true);
    pages->syncFromPatch ();
    EXPECT_EQ (cutoff->macro, 1);
    // The cutoff is this macro's sole target, so the macro belongs to the FILTER page and its
    // badge takes that page's accent.
    EXPECT_EQ (pages->getMacroPages ()[1], kFilter);
    EXPECT_GT (kobu::test::countPixels (kobu::test::snapshot (*pages), beside, near), 3);

    const int before = changes;
    // The second argument makes the knob report the change as a user's drag would. The edit is
    // passed on to the macro, 0.8 to 0.8, and counts as one change.
    cutoff->knob->setValue (0.8f, true);
    EXPECT_NEAR (patch ().values[p::macro2].value.load (), 0.8f, 1e-4f);
    EXPECT_EQ (patch ().values[p::fltCutoff].value.load (), 20000.0f);
    EXPECT_EQ (cutoff->macro, 1); // the badge stays
    EXPECT_EQ (changes, before + 1);
    // The text reads: slot 77 high, ring 56 across with its top at y 36, driven by macro index 1,
    // written as M2.
    EXPECT_TRUE (pages->describeLayout ().contains ("CUTOFF:h77:d56@36:M2"));
}

TEST_F (SynthPagesTest, AMacroOnTheBankLocksTheShapeChoice)
{
    route (4, p::o1Bank, 0.0f);
    auto pages = fullPages ();
    const auto* shape = pages->choiceAt (kOsc, 0, 0);
    ASSERT_NE (shape, nullptr);
    ASSERT_NE (shape->select, nullptr);
    // The shape itself is free. The lock comes from the bank, because the one field edits both.
    EXPECT_FALSE (kobu::synth::isMacroDriven (kobu::synth::macroSlots (patch ()), p::o1Shape));
    EXPECT_TRUE (shape->locked);
    EXPECT_EQ (shape->macro, 4);
    EXPECT_NEAR (shape->select->getAlpha (), 0.38f, 0.005f); // alpha is kept in 8 bits
    bool clicks = true, childClicks = true;
    shape->select->getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);

    // An edit that reaches the field anyway is refused and the field shows the patch again.
    const int before = changes;
    // Calling choose bypasses the mouse block, so the refusal has to happen in the edit handler
    // too. The field must also jump back from 2 to 0, or it would show a word the patch does not
    // hold.
    shape->select->choose (2);
    EXPECT_EQ (patch ().choices[p::o1Shape], 0);
    EXPECT_EQ (shape->select->selectedIndex, 0);
    EXPECT_EQ (changes, before);

    // The OSC 2 shape is free.
    const auto* other = pages->choiceAt (kOsc, 1, 0);
    EXPECT_FALSE (other->locked);
    EXPECT_FLOAT_EQ (other->select->getAlpha (), 1.0f);
    other->select->choose (2);
    EXPECT_EQ (patch ().choices[p::o2Shape], 2);
    EXPECT_EQ (changes, before + 1);

    // Freed again: the lock goes.
    patch ().routes[4][0].store ({});
    // The route was cleared directly in the patch, so the field stays dimmed until the pages read
    // it again.
    pages->syncFromPatch ();
    EXPECT_FALSE (shape->locked);
    EXPECT_FLOAT_EQ (shape->select->getAlpha (), 1.0f);
}

TEST_F (SynthPagesTest, MacroPagesFollowWhereTheTargetsLive)
{
    // Built by hand without a player or a component: the result depends on the routes and the page
    // table alone.
    kobu::synth::MacroSlots macros {};
    macros[0].routes[0].target = p::o1Pos;
    macros[0].routes[1].target = p::fltCutoff; // two pages
    macros[1].routes[0].target = p::o1Shape;
    // The bank has no control of its own, yet it counts as living on OSC through the SHAPE field,
    // so both targets agree on one page.
    macros[1].routes[1].target = p::o1Bank; // both on OSC
    macros[2].routes[0].target = p::e2Att; // on no page
    // The target sits in the third route with the first two empty: empty routes are skipped and do
    // not end the search.
    macros[3].routes[2].target = p::l2Div; // a knob's alternative
    macros[4].routes[0].target = p::o1Reset;
    const auto pages = kobu::ui::macroPages (macros);
    EXPECT_EQ (pages[0], -1);
    EXPECT_EQ (pages[1], kOsc);
    EXPECT_EQ (pages[2], -1);
    EXPECT_EQ (pages[3], kMod);
    EXPECT_EQ (pages[4], kAmp);
    EXPECT_EQ (pages[5], -1); // no targets
}

// --- switching knobs ---------------------------------------------------------------------

TEST_F (SynthPagesTest, OscillatorMorphFollowsTheShape)
{
    auto pages = fullPages ();
    const auto* morph = pages->knobAt (kOsc, 0, 3);
    ASSERT_NE (morph, nullptr);
    EXPECT_EQ (morph->param, p::o1Pos); // SAW: a dimmed position knob
    EXPECT_FALSE (morph->active);
    EXPECT_NEAR (morph->knob->getAlpha (), 0.38f, 0.005f); // alpha is kept in 8 bits

    // Written while the knob still edits the position. It shows up on the knob only once the shape
    // makes the pulse width current.
    kobu::synth::setParamTarget (patch (), p::o1Pw, 0.3f);
    pages->choiceAt (kOsc, 0, 0)->select->choose (1); // SQR
    pages->syncFromPatch ();
    EXPECT_EQ (morph->param, p::o1Pw);
    EXPECT_TRUE (morph->active);
    EXPECT_FLOAT_EQ (morph->knob->getAlpha (), 1.0f);
    EXPECT_NEAR (morph->knob->value, kobu::synth::paramToNorm (p::o1Pw, 0.3f), 1e-5f);
    // The reset value changes along with the parameter. A default left over from the position
    // would make a reset of the knob land on the wrong pulse width.
    EXPECT_NEAR (morph->knob->defaultValue, kobu::synth::paramToNorm (p::o1Pw, 0.5f), 1e-5f);
    EXPECT_EQ (morph->knob->textFromValue (morph->knob->value), "30%");

    // Word 6 is two past the first wavetable word at 4, so it stores shape 4 with bank 2 in a
    // single choice.
    pages->choiceAt (kOsc, 0, 0)->select->choose (6); // WT with bank VOCAL
    pages->syncFromPatch ();
    EXPECT_EQ (patch ().choices[p::o1Shape], 4);
    EXPECT_EQ (patch ().choices[p::o1Bank], 2);
    EXPECT_EQ (morph->param, p::o1Pos);
    EXPECT_TRUE (morph->active);
    morph->knob->setValue (0.6f, true);
    EXPECT_NEAR (patch ().values[p::o1Pos].value.load (), 0.6f, 1e-5f);
    // The pulse width keeps its 0.3 while the knob edits the position, so switching the shape back
    // and forth loses neither value.
    EXPECT_NEAR (patch ().values[p::o1Pw].value.load (), 0.3f, 1e-5f);
}

TEST_F (SynthPagesTest, LfoTwoRateEditsTheDivisionWhileSynced)
{
    auto pages = fullPages ();
    pages->showPage (kMod);
    const auto* rate = pages->knobAt (kMod, 1, 3);
    const auto* sync = pages->choiceAt (kMod, 1, 1);
    ASSERT_NE (rate, nullptr);
    ASSERT_NE (sync, nullptr);
    ASSERT_NE (sync->toggle, nullptr);

    EXPECT_TRUE (sync->toggle->isActive ()); // SYNC starts on
    // While SYNC is on the knob edits the note division, a stepped parameter: step 5 reads 1/4 and
    // is the default, step 9 reads 1/8T.
    EXPECT_EQ (rate->param, p::l2Div);
    EXPECT_NEAR (rate->knob->defaultValue, kobu::synth::paramToNorm (p::l2Div, 5.0f), 1e-5f);
    EXPECT_EQ (rate->knob->textFromValue (rate->knob->value), "1/4");
    rate->knob->setValue (kobu::synth::paramToNorm (p::l2Div, 9.0f), true);
    EXPECT_EQ (patch ().choices[p::l2Div], 9);
    EXPECT_EQ (rate->knob->textFromValue (rate->knob->value), "1/8T");

    // Calls the button's handler directly, as a click would. The patch and the lit state must both
    // have changed when it returns.
    sync->toggle->onClick ();
    EXPECT_EQ (patch ().choices[p::l2Sync], 0);
    EXPECT_FALSE (sync->toggle->isActive ());
    pages->syncFromPatch ();
    // With SYNC off the same knob edits a free rate in Hz, and its default and text change with
    // it. The division stays at 9 for the next time SYNC is turned on.
    EXPECT_EQ (rate->param, p::l2Rate);
    EXPECT_TRUE (rate->active);
    EXPECT_NEAR (rate->knob->defaultValue, kobu::synth::paramToNorm (p::l2Rate, 2.0f), 1e-5f);
    rate->knob->setValue (kobu::synth::paramToNorm (p::l2Rate, 8.0f), true);
    EXPECT_NEAR (patch ().values[p::l2Rate].value.load (), 8.0f, 1e-3f);
    EXPECT_EQ (patch ().choices[p::l2Div], 9);
    EXPECT_EQ (rate->knob->textFromValue (rate->knob->value), "8.00Hz");
}

TEST_F (SynthPagesTest, LfoMorphIsActiveOnlyWhileAnOscillatorPlaysAWavetable)
{
    auto pages = fullPages ();
    pages->showPage (kMod);
    const auto* morph1 = pages->knobAt (kMod, 0, 6);
    const auto* morph2 = pages->knobAt (kMod, 1, 6);
    EXPECT_FALSE (morph1->active);
    EXPECT_FALSE (morph2->active);
    // Either oscillator on shape 4, the wavetable, is enough to enable the MORPH knobs of both
    // LFOs.
    for (const int shape : { (int)p::o1Shape, (int)p::o2Shape })
    {
        kobu::synth::setParamTarget (patch (), shape, 4.0f);
        pages->syncFromPatch ();
        EXPECT_TRUE (morph1->active);
        EXPECT_TRUE (morph2->active);
        // Shape 3 is the last one before the wavetable. Going back to it also makes the second
        // pass depend on oscillator 2 alone.
        kobu::synth::setParamTarget (patch (), shape, 3.0f);
        pages->syncFromPatch ();
        EXPECT_FALSE (morph1->active);
    }
}

// --- choices and edits -----------------------------------------------------------------------

TEST_F (SynthPagesTest, ChoicesShowAndEditThePatch)
{
    // Set before the pages exist, so bind has to pick it up. The list index is the octave plus 3:
    // -2 is entry 1, the double-click entry 3 is octave 0, and entry 5 stores 2.
    kobu::synth::setParamTarget (patch (), p::o1Oct, -2.0f);
    auto pages = fullPages ();
    const auto* oct = pages->choiceAt (kOsc, 0, 1);
    EXPECT_EQ (oct->select->selectedIndex, 1); // "-2"
    EXPECT_EQ (oct->select->currentText (), "-2");
    EXPECT_EQ (oct->select->doubleClickIndex, 3);
    oct->select->choose (5);
    EXPECT_EQ (patch ().choices[p::o1Oct], 2);

    pages->showPage (kFilter);
    const auto* slope = pages->choiceAt (kFilter, 0, 1);
    EXPECT_EQ (slope->select->currentText (), "24 dB");
    slope->select->choose (0);
    EXPECT_EQ (patch ().choices[p::fltSlope], 0);

    pages->showPage (kAmp);
    const auto* retrig = pages->choiceAt (kAmp, 1, 1);
    EXPECT_FALSE (retrig->toggle->isActive ());
    retrig->toggle->onClick ();
    EXPECT_EQ (patch ().choices[p::o1Reset], 1);
    EXPECT_TRUE (retrig->toggle->isActive ());
    // One change each for octave, slope and retrigger. The two page switches in between edit
    // nothing and must not count.
    EXPECT_EQ (changes, 3);
}

TEST_F (SynthPagesTest, WithoutAPlayerEditsAndSyncDoNothing)
{
    // Never bound, so the player is null. The widgets can still be operated, and each handler has
    // to return before it touches a patch or calls onChange.
    SynthPages pages (SynthPages::Look::Full);
    pages.setSize (640, 200);
    int calls = 0;
    pages.onChange = [&] { ++calls; };
    pages.syncFromPatch ();
    pages.knobAt (kOsc, 0, 4)->knob->setValue (0.9f, true);
    pages.choiceAt (kOsc, 0, 1)->select->choose (6);
    pages.showPage (kAmp);
    pages.choiceAt (kAmp, 1, 0)->toggle->onClick ();
    EXPECT_EQ (calls, 0);
    EXPECT_EQ (pages.getPlayer (), nullptr);
}

TEST_F (SynthPagesTest, PageNamesAndTabs)
{
    int index = -1;
    EXPECT_TRUE (SynthPages::pageIndexOf ("filter", index));
    EXPECT_EQ (index, kFilter);
    EXPECT_TRUE (SynthPages::pageIndexOf ("Mod", index));
    EXPECT_EQ (index, kMod);
    // LFO is part of a section title, not a page title. A failed lookup leaves the output as it
    // was, so the index still holds MOD.
    EXPECT_FALSE (SynthPages::pageIndexOf ("LFO", index));
    EXPECT_EQ (index, kMod);

    auto pages = fullPages ();
    EXPECT_TRUE (pages->tab (kOsc)->isActive ());
    pages->tab (kAmp)->onClick ();
    EXPECT_EQ (pages->getCurrentPage (), kAmp);
    EXPECT_TRUE (pages->tab (kAmp)->isActive ());
    EXPECT_FALSE (pages->tab (kOsc)->isActive ());
    EXPECT_TRUE (pages->knobAt (kAmp, 0, 3)->knob->isVisible ());
    // The controls of all four pages exist at once, and changing the page changes which are
    // visible. That is why knobAt can return a slot of a page not on show.
    EXPECT_FALSE (pages->knobAt (kOsc, 0, 3)->knob->isVisible ());
    EXPECT_FALSE (pages->choiceAt (kOsc, 0, 0)->widget ()->isVisible ());
    // An index past the end is clamped to the last page, so 9 shows MOD.
    pages->showPage (9);
    EXPECT_EQ (pages->getCurrentPage (), kMod);

    SynthPages face (SynthPages::Look::Face);
    EXPECT_EQ (face.tab (0), nullptr);
}

// --- layout ----------------------------------------------------------------------------------

TEST_F (SynthPagesTest, FullLookHidesColumnsThatDoNotFit)
{
    struct Case
    {
        int width;
        bool thirdShown, fourthShown;
    };
    // The grid starts after the section titles' column, as wide as
    // "ENVELOPE" at the type floor.
    for (const auto c : { Case { 647, true, false }, Case { 655, true, false }, Case { 656, true, true },
             Case { 567, false, false }, Case { 576, true, false } })
    {
        auto pages = fullPages (c.width, 200);
        // Control indices 5 and 6 are the third and fourth knob, as the choices take 0 to 2. Knob
        // columns drop out from the right: 655 loses the fourth, one pixel more brings it back,
        // and 567 loses the third too.
        EXPECT_EQ (pages->knobAt (kOsc, 0, 5)->knob->isVisible (), c.thirdShown) << c.width;
        EXPECT_EQ (pages->knobAt (kOsc, 0, 6)->knob->isVisible (), c.fourthShown) << c.width;
        EXPECT_EQ (pages->knobAt (kOsc, 1, 6)->knob->isVisible (), c.fourthShown) << c.width;
        // A knob that does not fit keeps its measurements in the text and is marked hidden, so the
        // description still lists it.
        EXPECT_EQ (pages->describeLayout ().contains ("SUB:h77:d56@36:hidden"), !c.fourthShown) << c.width;
    }
}

TEST_F (SynthPagesTest, FullLookFollowsTheGrid)
{
    auto pages = fullPages (664, 200);
    // Tabs 20 high at y 6, 72 wide and 4 apart; rows 77 high at 34 and 117.
    EXPECT_EQ (pages->tab (0)->getBounds (), juce::Rectangle<int> (8, 6, 72, 20));
    // Tab 3 starts at 8 + 3 * (72 + 4) = 236.
    EXPECT_EQ (pages->tab (3)->getBounds (), juce::Rectangle<int> (236, 6, 72, 20));
    // Captions at the type floor on 16-px strips under 56-px rings.
    EXPECT_EQ (pages->knobAt (kOsc, 1, 4)->knob->getBounds (), juce::Rectangle<int> (416, 117, 72, 77));
    // The title shares the caption strip, whose top is the ring line: ring top 36 plus 56 gives
    // 92.
    EXPECT_EQ (pages->getSections ()[0].title, juce::Rectangle<int> (8, 92, 76, 16));
    EXPECT_TRUE (pages->getSections ()[0].bigLabel);
    // Both rows hang on their ring lines, 36 + 56 = 92 and 119 + 56 = 175. The 24-high choices end
    // on that line, level with the rings. MORPH is grey because the default shape is SAW.
    EXPECT_EQ (pages->describeLayout (),
        "page OSC | row 1 ringBottom 92 MORPH:h77:d56@36:grey DETUNE:h77:d56@36 LEVEL:h77:d56@36 "
        "SUB:h77:d56@36"
        " [SHAPE:72x24:bottom92] [OCT:72x24:bottom92] [UNISON:72x24:bottom92]"
        " | row 2 ringBottom 175 MORPH:h77:d56@119:grey DETUNE:h77:d56@119 LEVEL:h77:d56@119 "
        "CHORUS:h77:d56@119"
        " [SHAPE:72x24:bottom175] [OCT:72x24:bottom175] [UNISON:72x24:bottom175]");
    EXPECT_EQ (pages->choiceAt (kOsc, 0, 2)->caption, juce::Rectangle<int> (248, 92, 72, 16));

    // A short window: small labels, choices never above their slot.
    pages->setSize (664, 100);
    // tabs 20; rest 68, gap 8, rows 27 at 34 and 67; rings 11 over the floor's
    // 16-px strip: the type does not shrink to make room.
    EXPECT_FALSE (pages->getSections ()[0].bigLabel);
    // The ring line is at 34 + 11 = 45. A 24-high choice ending there would start at 21, over the
    // tabs, so it is held at the row's top.
    EXPECT_EQ (pages->choiceAt (kOsc, 0, 0)->widget ()->getY (), 34);
    EXPECT_EQ (pages->getSections ()[0].title.getHeight (), 16);

    pages->showPage (kAmp);
    // The rings end at 67 + 11 = 78, but the choices, held at the row's top, end at 67 + 24 = 91.
    // The row's third choice is a hole in the page table and gets no entry.
    EXPECT_EQ (pages->describeLayout ().fromFirstOccurrenceOf ("| row 2", false, false),
        " ringBottom 78 DIVE:h27:d11@67 DIVE LEN:h27:d11@67 GLIDE:h27:d11@67 ACCENT:h27:d11@67"
        " [LEGATO:72x24:bottom91] [RETRIG:72x24:bottom91]");
}

TEST_F (SynthPagesTest, FacePageSlots)
{
    // Narrower than the page's words at the type floor: only the page
    // rectangle.
    const juce::Rectangle<int> rowA (4, 4, 212, 68), rowB (4, 78, 212, 68);
    // Three choices of 57 with two gaps of 4, a gap of 8, then four knobs of 60 with three gaps of
    // 4: 179 + 8 + 252 = 439.
    ASSERT_EQ (kobu::ui::facePageWidth (), 439);
    auto slots = kobu::ui::facePageSlots ({ 289, 4, 438, 142 }, rowA, rowB, 50);
    EXPECT_EQ (slots[0], juce::Rectangle<int> (289, 4, 438, 142));
    for (size_t i = 1; i < slots.size (); ++i)
        EXPECT_TRUE (slots[i].isEmpty ()) << i;

    // Choices as wide as DIGITAL, 4 apart; knobs 8 further, at most 72 wide.
    slots = kobu::ui::facePageSlots ({ 289, 4, 507, 142 }, rowA, rowB, 50);
    // Slot 0 is the page, 1 to 6 the choices and 7 to 14 the knobs, upper row first. Slot 4 is
    // therefore the first choice of the lower row.
    EXPECT_EQ (slots[1], juce::Rectangle<int> (289, 4, 57, 68));
    EXPECT_EQ (slots[3], juce::Rectangle<int> (411, 4, 57, 68));
    EXPECT_EQ (slots[4], juce::Rectangle<int> (289, 78, 57, 68));
    // The macro knobs' rings of 50 end 51 under the row's top: so do the page's.
    EXPECT_EQ (slots[7], juce::Rectangle<int> (476, 4, 72, 67));
    // The knobs start at 411 + 57 + 8 = 476 and step by 76, so the fourth is at 704. The space
    // would allow 77 each, and the cap of 72 leaves the rest free at the right.
    EXPECT_EQ (slots[10], juce::Rectangle<int> (704, 4, 72, 67));
    EXPECT_EQ (slots[14], juce::Rectangle<int> (704, 78, 72, 67));

    // At the least width the knobs are as wide as VELOCITY and end at the
    // page's edge; wider macro knobs in a taller row end their rings lower.
    slots = kobu::ui::facePageSlots ({ 0, 0, 439, 150 }, { 4, 0, 252, 72 }, { 4, 78, 252, 72 }, 60);
    EXPECT_EQ (slots[7], juce::Rectangle<int> (187, 0, 60, 72));
    // 187 + 3 * 64 + 60 = 439, so at the least width no pixel is left over.
    EXPECT_EQ (slots[10].getRight (), 439);
    slots = kobu::ui::facePageSlots ({ 0, 0, 439, 150 }, { 4, 0, 212, 72 }, { 4, 78, 212, 72 }, 50);
    EXPECT_EQ (slots[7], juce::Rectangle<int> (187, 0, 60, 69)); // ring 53 from the top, ending at 53 as the macros' 50 do from 3
}

TEST_F (SynthPagesTest, FaceLookShowsNothingUntilItHasSlots)
{
    SynthPages pages (SynthPages::Look::Face);
    pages.bind (player.get (), theme::stripHues[0]);
    // A size alone places nothing in the face look, because the positions come from the face's
    // slots.
    pages.setBounds (289, 4, 507, 142);
    for (const auto& k : pages.getKnobs ())
        EXPECT_FALSE (k.knob->isVisible ());

    pages.setFaceSlots (
        kobu::ui::facePageSlots ({ 289, 4, 507, 142 }, { 4, 4, 212, 68 }, { 4, 78, 212, 68 }, 50));
    const auto* morph = pages.knobAt (kOsc, 0, 3);
    EXPECT_TRUE (morph->knob->isVisible ());
    // Slots arrive in the face's coordinates and are shifted by the page rectangle's corner: 476 -
    // 289 = 187 and 4 - 4 = 0.
    EXPECT_EQ (morph->knob->getBounds (), juce::Rectangle<int> (187, 0, 72, 67));
    const auto* shape = pages.choiceAt (kOsc, 0, 0);
    EXPECT_EQ (shape->widget ()->getBounds (), juce::Rectangle<int> (0, 31, 57, 20)); // on the ring line 51
    EXPECT_EQ (shape->caption, juce::Rectangle<int> (0, 51, 57, 16));
    // In the face look the first choice is captioned with the section's title, OSC 1, where the
    // full look writes SHAPE. The other choices keep their own words.
    EXPECT_TRUE (pages.describeLayout ().contains ("[OSC 1:57x20:bottom51]"));
    EXPECT_TRUE (pages.describeLayout ().contains ("[OCT:57x20:bottom51]"));
}
} // namespace
