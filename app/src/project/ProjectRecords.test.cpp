#include "ProjectRecords.h"
#include "ProjectTesting.h"

#include "common/AiJson.h"
#include "kobu/fx/Rack.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
using namespace kobu::projectfile;
using kobu::projectfile::test::randomValue;
using kobu::harmony::DegreeKind;
using kobu::harmony::DegreeNote;
using kobu::harmony::DegreePart;

juce::var parsed (const std::string& text)
{
    juce::var v;
    EXPECT_TRUE (kobu::ai::parseJson (text.data (), text.size (), v)) << text;
    return v;
}

InsertSlots rackFrom (const std::string& fx)
{
    InsertSlots slots {};
    readFxRack (parsed (fx), slots);
    return slots;
}

void expectDefaultsOf (const kobu::SessionData::Player::InsertSlot& slot, int kind)
{
    const auto specs = kobu::fxParamSpecs (kind);
    ASSERT_GT (specs.count, 0);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (slot.p[(size_t)k], k < specs.count ? specs.specs[k].def : 0.0f) << kind << " " << k;
}

TEST (ProjectFxRack, OneEffectWritesSixSlotsAndNoEffectWritesNothing)
{
    InsertSlots slots {};
    EXPECT_TRUE (writeFxRack (slots).isVoid ());

    slots[3].kind = kobu::FxComp;
    slots[3].bypass = true;
    slots[3].p = { -20, 4, 10, 100, 3, 1, 0.5f, 0.25f };
    const auto fx = writeFxRack (slots);
    ASSERT_TRUE (fx.isArray ());
    ASSERT_EQ (fx.size (), 6);
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (i);
        const auto& s = fx[i];
        auto* o = s.getDynamicObject ();
        ASSERT_NE (o, nullptr);
        ASSERT_EQ (o->getProperties ().size (), 3);
        EXPECT_EQ (o->getProperties ().getName (0).toString (), "kind");
        EXPECT_EQ (o->getProperties ().getName (1).toString (), "bypass");
        EXPECT_EQ (o->getProperties ().getName (2).toString (), "p");
        EXPECT_EQ (s["kind"].toString (), i == 3 ? "COMP" : "");
        EXPECT_EQ ((bool)s["bypass"], i == 3);
        ASSERT_EQ (s["p"].size (), 8);
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ ((double)s["p"][k], i == 3 ? (double)slots[3].p[(size_t)k] : 0.0);
    }

    InsertSlots back {};
    readFxRack (parsed (kobu::ai::writeJson (fx).toStdString ()), back);
    EXPECT_EQ (back[3].kind, kobu::FxComp);
    EXPECT_TRUE (back[3].bypass);
    EXPECT_EQ (back[3].p, slots[3].p) << "all eight values, beyond the kind's six";
    EXPECT_EQ (back[0].kind, kobu::FxNone);
}

TEST (ProjectFxRack, SlotsAreReadByExactKindName)
{
    {
        const auto slots = rackFrom (R"([{"kind": "EQ8"}])");
        EXPECT_EQ (slots[0].kind, kobu::FxEq8);
        EXPECT_FALSE (slots[0].bypass);
        expectDefaultsOf (slots[0], kobu::FxEq8);
    }
    {
        const auto slots = rackFrom (R"([{"kind": "FLANGER", "p": [0.1, "x", 0.3]}])");
        ASSERT_EQ (slots[0].kind, kobu::FxFlanger);
        const auto specs = kobu::fxParamSpecs (kobu::FxFlanger);
        ASSERT_EQ (specs.count, 5);
        EXPECT_EQ (slots[0].p[0], 0.1f);
        EXPECT_EQ (slots[0].p[1], specs.specs[1].def);
        EXPECT_EQ (slots[0].p[2], 0.3f);
        EXPECT_EQ (slots[0].p[3], specs.specs[3].def);
        EXPECT_EQ (slots[0].p[4], specs.specs[4].def);
        for (size_t k = 5; k < 8; ++k)
            EXPECT_EQ (slots[0].p[k], 0.0f);
    }
    for (const char* other : { "Comp", "comp", " COMP", "1", "NONE", "" })
    {
        const auto slots
            = rackFrom (std::string (R"([{"kind": ")") + other + R"(", "bypass": true, "p": [1,2,3]}])");
        EXPECT_EQ (slots[0].kind, kobu::FxNone) << other;
        EXPECT_FALSE (slots[0].bypass) << other;
        EXPECT_EQ (slots[0].p, (std::array<float, 8> {})) << other;
    }
    const auto unclamped = rackFrom (R"([{"kind": "CRUSHER", "p": [1e9, -1e9, 7]}])");
    EXPECT_EQ (unclamped[0].p[0], 1e9f) << "values are taken as stored";
}

TEST (ProjectFxRack, OnlyTheFirstSixElementsCountAndTheRestStays)
{
    InsertSlots slots {};
    for (auto& s : slots)
        s.kind = kobu::FxTune;
    readFxRack (parsed (R"(["x", {"kind": "PHASER"}])"), slots);
    EXPECT_EQ (slots[0].kind, kobu::FxNone) << "an element that is not an object empties its slot";
    EXPECT_EQ (slots[1].kind, kobu::FxPhaser);
    for (size_t i = 2; i < 6; ++i)
        EXPECT_EQ (slots[i].kind, kobu::FxTune) << "beyond the array: untouched";

    std::string eight = "[";
    for (int i = 0; i < 8; ++i)
        eight += std::string (i ? "," : "") + R"({"kind": "DOUBLER"})";
    const auto all = rackFrom (eight + "]");
    for (const auto& s : all)
        EXPECT_EQ (s.kind, kobu::FxDoubler);

    readFxRack (parsed (R"({"kind": "COMP"})"), slots);
    EXPECT_EQ (slots[1].kind, kobu::FxPhaser) << "a value that is not an array changes nothing";
}

DegreePart samplePart ()
{
    DegreePart part;
    part.lengthBeats = 16;
    part.ok = false;
    part.anchor = -7;
    DegreeNote a;
    a.start = 1.5;
    a.length = 0.75;
    a.velocity = 0.6f;
    a.kind = DegreeKind::Ladder;
    a.degree = 3;
    a.octave = -1;
    a.shift = 1;
    a.follows = false;
    DegreeNote b;
    b.kind = DegreeKind::Fixed;
    b.degree = -48;
    part.notes = { a, b };
    return part;
}

TEST (ProjectDegreePart, RoundTripsAndWritesItsKeysInOrder)
{
    const auto part = samplePart ();
    const auto json = writePart (part);
    auto* o = json.getDynamicObject ();
    ASSERT_NE (o, nullptr);
    const char* keys[] = { "beats", "clean", "hand", "notes" };
    ASSERT_EQ (o->getProperties ().size (), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (o->getProperties ().getName (i).toString (), keys[i]);
    ASSERT_EQ (json["notes"][0].size (), 8);

    juce::var text;
    ASSERT_TRUE (kobu::ai::parseJson (kobu::ai::writeJson (json), text));
    for (const auto& back : { readPart (json), readPart (text) })
    {
        EXPECT_EQ (back.lengthBeats, 16.0);
        EXPECT_FALSE (back.ok);
        EXPECT_EQ (back.anchor, std::optional<int32_t> (-7));
        ASSERT_EQ (back.notes.size (), 2u);
        for (size_t i = 0; i < 2; ++i)
        {
            const auto &x = back.notes[i], &y = part.notes[i];
            EXPECT_EQ (x.start, y.start);
            EXPECT_EQ (x.length, y.length);
            EXPECT_EQ (x.velocity, y.velocity);
            EXPECT_EQ (x.kind, y.kind);
            EXPECT_EQ (x.degree, y.degree);
            EXPECT_EQ (x.octave, y.octave);
            EXPECT_EQ (x.shift, y.shift);
            EXPECT_EQ (x.follows, y.follows);
        }
    }

    const auto empty = writePart (DegreePart {});
    EXPECT_FALSE (empty.getDynamicObject ()->hasProperty ("hand"));
    ASSERT_TRUE (empty["notes"].isArray ());
    EXPECT_EQ (empty["notes"].size (), 0);
}

// A part written as a melody says so after its notes; one that is not, and
// every part of a file from before the mark, reads as no melody.
TEST (ProjectDegreePart, TheMelodyMarkRoundTripsAndOlderPartsReadWithout)
{
    auto part = samplePart ();
    part.melody = true;
    const auto json = writePart (part);
    auto* o = json.getDynamicObject ();
    ASSERT_NE (o, nullptr);
    ASSERT_EQ (o->getProperties ().size (), 5);
    EXPECT_EQ (o->getProperties ().getName (4).toString (), "melody");
    juce::var text;
    ASSERT_TRUE (kobu::ai::parseJson (kobu::ai::writeJson (json), text));
    EXPECT_TRUE (readPart (text).melody);
    EXPECT_FALSE (writePart (samplePart ()).getDynamicObject ()->hasProperty ("melody"));
    for (const char* older : { R"({"beats": 8, "notes": []})", R"({"melody": false})", R"({"melody": "no"})" })
        EXPECT_FALSE (readPart (parsed (older)).melody) << older;
}

TEST (ProjectDegreePart, ReadsEditedValuesIntoRange)
{
    const auto p = readPart (parsed (R"({"beats": 5000, "hand": 60, "notes": [
        [0, 1, 0.5, 0, 1, 0, 0, 1, 99],
        [0, 1, 0.5, 0, 1, 0, 0],
        [0, 1, 0.5, 9, 1, 0, 0, 1],
        [0, 1, 0.5, -1, 1, 0, 0, 1],
        [2, 0.5, 1.7, 8, 70, -9, 5, 0],
        [2, 0.5, -0.2, 5, -70, 9, -5, 3],
        "no", {"start": 1}
    ]})"));
    EXPECT_EQ (p.lengthBeats, 4096.0);
    EXPECT_TRUE (p.ok);
    EXPECT_EQ (p.anchor, std::optional<int32_t> (48));
    ASSERT_EQ (p.notes.size (), 3u);
    EXPECT_TRUE (p.notes[0].follows) << "entries past the eighth are ignored";
    const auto& high = p.notes[1];
    EXPECT_EQ (high.velocity, 1.0f);
    EXPECT_EQ (high.kind, DegreeKind::Passing);
    EXPECT_EQ (high.degree, 48);
    EXPECT_EQ (high.octave, -4);
    EXPECT_EQ (high.shift, 1);
    EXPECT_FALSE (high.follows);
    const auto& low = p.notes[2];
    EXPECT_EQ (low.velocity, 0.0f);
    EXPECT_EQ (low.degree, -48);
    EXPECT_EQ (low.octave, 4);
    EXPECT_EQ (low.shift, -1);
    EXPECT_TRUE (low.follows);

    EXPECT_EQ (readPart (parsed (R"({"hand": -60})")).anchor, std::optional<int32_t> (-48));
    EXPECT_FALSE (readPart (parsed (R"({"beats": 8})")).anchor.has_value ()) << "no key, no hand";
    for (const char* other : { "[1]", "\"part\"", "3", "null" })
    {
        const auto d = readPart (parsed (other));
        EXPECT_TRUE (d.notes.empty () && d.ok && d.lengthBeats == 0.0 && !d.anchor) << other;
    }
}

// Random values of every kind, nested up to a depth, as the fuzz input of
// the readers that take values rather than text.
const kobu::projectfile::test::RandomValueShape recordShape {
    { "kind", "bypass", "p", "beats", "clean", "hand", "notes" }, { "COMP", "EQ8", "x", "", "7", "true" }, -20,
    40, 80, 20, 12
};

TEST (ProjectFxAndPartsFuzz, RandomValuesAndTextNeverBreakTheReaders)
{
    std::mt19937 rng (77);
    InsertSlots slots {};
    slots[2].kind = kobu::FxComp;
    const auto good
        = kobu::ai::writeJson (juce::Array<juce::var> { writeFxRack (slots), writePart (samplePart ()) })
              .toStdString ();
    for (int round = 0; round < 4000; ++round)
    {
        juce::var v;
        if (round % 2 == 0)
            v = randomValue (rng, 5, recordShape);
        else
        {
            std::string text = good.substr (0, (size_t)rng () % (good.size () + 1));
            if (round % 4 == 1 && !text.empty ())
                for (int k = 0; k < 6; ++k)
                    text[(size_t)rng () % text.size ()] = "[]{}\",:-019eE"[rng () % 13];
            kobu::ai::parseJson (text.data (), text.size (), v);
        }
        const auto& target = v.isArray () && v.size () > 0 ? v[0] : v;
        InsertSlots read {};
        readFxRack (target, read);
        for (const auto& s : read)
        {
            ASSERT_TRUE (s.kind >= kobu::FxNone && s.kind <= kobu::FxTune);
            for (float x : s.p)
                ASSERT_TRUE (std::isfinite (x));
        }
        const auto part = readPart (v.isArray () && v.size () > 1 ? v[1] : v);
        ASSERT_TRUE (part.lengthBeats >= 0.0 && part.lengthBeats <= 4096.0);
        if (part.anchor)
        {
            ASSERT_TRUE (*part.anchor >= -48 && *part.anchor <= 48);
        }
        for (const auto& n : part.notes)
        {
            ASSERT_LE ((int)n.kind, 8);
            ASSERT_TRUE (n.velocity >= 0.0f && n.velocity <= 1.0f);
            ASSERT_TRUE (n.degree >= -48 && n.degree <= 48);
            ASSERT_TRUE (n.octave >= -4 && n.octave <= 4);
            ASSERT_TRUE (n.shift >= -1 && n.shift <= 1);
            ASSERT_TRUE (std::isfinite (n.start) && std::isfinite (n.length));
        }
    }
}
} // namespace
