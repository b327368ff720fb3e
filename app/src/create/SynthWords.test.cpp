#include "SynthWords.h"

#include "kobu/synth/Patch.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
namespace p = kobu::synth::param;
using kobu::synth::choiceWords;
using kobu::synth::valueText;

TEST (SynthWordsTest, ParamWordIsTheIdAfterItsFirstDotUpperCased)
{
    EXPECT_EQ (kobu::synth::paramWord (p::o1Shape), "SHAPE");
    EXPECT_EQ (kobu::synth::paramWord (p::fltEnv), "ENV");
    EXPECT_EQ (kobu::synth::paramWord (p::noiseColor), "COLOR");
    EXPECT_EQ (kobu::synth::paramWord (p::macro1), "MACRO1"); // no "." at all
    EXPECT_EQ (kobu::synth::paramWord (-1), "");
    EXPECT_EQ (kobu::synth::paramWord (78), "");
}

TEST (SynthWordsTest, ChoiceWordsOfNamedListsAndOfWholeNumberRanges)
{
    EXPECT_EQ (choiceWords (p::o1Oct), juce::StringArray ({ "-3", "-2", "-1", "0", "+1", "+2", "+3" }));
    EXPECT_EQ (choiceWords (p::o1Unison), juce::StringArray ({ "1", "2", "3", "4", "5", "6", "7" }));
    EXPECT_EQ (choiceWords (p::l2Div),
        juce::StringArray ({ "4 BAR", "2 BAR", "1 BAR", "1/2", "1/4.", "1/4", "1/4T", "1/8.", "1/8", "1/8T",
            "1/16", "1/16T", "1/32" }));
    EXPECT_EQ (choiceWords (p::subOct), juce::StringArray ({ "-1 OCT", "-2 OCT" }));
    EXPECT_EQ (choiceWords (p::o2Shape), juce::StringArray ({ "SAW", "SQR", "TRI", "SINE", "WT" }));
    EXPECT_EQ (choiceWords (p::o1Bank),
        juce::StringArray ({ "ANALOG", "DIGITAL", "VOCAL", "PWM", "ORGAN", "GROWL" }));
    EXPECT_EQ (choiceWords (p::l1Shape), juce::StringArray ({ "SINE", "TRI", "SAW", "SQR", "S&H" }));
    EXPECT_EQ (choiceWords (p::fltType), juce::StringArray ({ "LP", "BP", "HP" }));
    EXPECT_EQ (choiceWords (p::fltSlope), juce::StringArray ({ "12 dB", "24 dB" }));
    EXPECT_EQ (choiceWords (p::subShape), juce::StringArray ({ "SINE", "SQR" }));
    EXPECT_EQ (choiceWords (p::o1Semi).size (), 25);
    EXPECT_EQ (choiceWords (p::o1Semi)[24], "+12");
    EXPECT_TRUE (choiceWords (99).isEmpty ());
    EXPECT_EQ (kobu::synth::shapeWords (),
        juce::StringArray (
            { "SAW", "SQR", "TRI", "SINE", "ANALOG", "DIGITAL", "VOCAL", "PWM", "ORGAN", "GROWL" }));
}

TEST (SynthWordsTest, ValueTexts)
{
    struct Case
    {
        int id;
        float value;
        const char* expected;
    };
    const Case cases[] = {
        { p::fltCutoff, 999.6f, "1000" },
        { p::fltCutoff, 1000.0f, "1.0k" },
        { p::fltCutoff, 2500.0f, "2.5k" },
        { p::fltCutoff, 440.0f, "440" },
        { p::ampAtt, 0.3f, "0.3ms" },
        { p::ampAtt, 9.96f, "10.0ms" },
        { p::ampAtt, 10.0f, "10ms" },
        { p::ampAtt, 2000.0f, "2.00s" },
        { p::e2Rel, 1250.0f, "1.25s" },
        { p::ampDec, 300.0f, "300ms" },
        { p::vGlide, 300.0f, "300ms" },
        { p::vSlide, 5.0f, "5.0ms" },
        { p::peDec, 50.0f, "50ms" }, // ".dec"
        { p::l2Div, 3.0f, "1/2" },
        { p::l2Div, 20.0f, "20" }, // outside the words: the bare index
        { p::o1Oct, 1.0f, "+1" },
        { p::o1Shape, 4.0f, "WT" },
        { p::subOct, 2.0f, "-2 OCT" },
        { p::o1Unison, 3.0f, "3" },
        { p::l1Rate, 4.0f, "4.00Hz" },
        { p::l2Rate, 12.5f, "12.5Hz" },
        { p::fxCrate, 0.6f, "0.60Hz" },
        { p::o1Fine, 12.4f, "+12ct" },
        { p::o2Fine, -30.0f, "-30ct" },
        { p::o1Semi, 12.0f, "+12" }, // an Integer parameter: its word, no unit
        { p::l1Pitch, 12.0f, "+12.0st" },
        { p::l2Pitch, -1.5f, "-1.5st" },
        { p::peAmt, 24.0f, "+24.0st" },
        { p::fltEnv, 0.5f, "+50%" },
        { p::fltEnv, -0.2f, "-20%" },
        { p::fltEnv, 0.0f, "0%" },
        { p::o1Level, 0.35f, "35%" },
        { p::macro3, 1.0f, "100%" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (valueText (c.id, c.value), juce::String (c.expected))
            << kobu::synth::kParams[c.id].textId << " at " << c.value;
}

TEST (SynthWordsTest, CombinedShapeWordKeepsTheBankBelowWt)
{
    auto patch = std::make_unique<kobu::synth::Patch> ();
    auto& pa = *patch;
    kobu::synth::setShapeWord (pa, p::o2Shape, 7);
    EXPECT_EQ (pa.choices[p::o2Shape], 4);
    EXPECT_EQ (pa.choices[p::o2Bank], 3); // PWM
    EXPECT_EQ (kobu::synth::shapeWordIndex (pa, p::o2Shape), 7);

    kobu::synth::setShapeWord (pa, p::o2Shape, 2);
    EXPECT_EQ (pa.choices[p::o2Shape], 2); // TRI
    EXPECT_EQ (pa.choices[p::o2Bank], 3);
    EXPECT_EQ (kobu::synth::shapeWordIndex (pa, p::o2Shape), 2);
    kobu::synth::setParamTarget (pa, p::o2Shape, 4.0f);
    EXPECT_EQ (kobu::synth::shapeWordIndex (pa, p::o2Shape), 7);

    kobu::synth::setShapeWord (pa, p::o1Shape, 12);
    EXPECT_EQ (pa.choices[p::o1Bank], 5);
    EXPECT_EQ (kobu::synth::shapeWordIndex (pa, p::o1Shape), 9);
    kobu::synth::setShapeWord (pa, p::o1Shape, -3);
    EXPECT_EQ (pa.choices[p::o1Shape], 0);
    EXPECT_EQ (pa.choices[p::o1Bank], 5);

    // Other parameters: nothing stored, index 0.
    kobu::synth::setShapeWord (pa, p::l1Shape, 3);
    EXPECT_EQ (pa.choices[p::l1Shape], 0);
    EXPECT_EQ (kobu::synth::shapeWordIndex (pa, p::o1Bank), 0);
}

TEST (SynthWordsTest, CombinedShapeWordReadsThePlayingValues)
{
    auto patch = std::make_unique<kobu::synth::Patch> ();
    auto& pa = *patch;
    // Macro 1 at 1.0 drives o1.bank to 4 (ORGAN) while the stored bank is 0.
    pa.routes[0][0].store ({ (int16_t)p::o1Bank, 0.0f, 4.0f, false });
    kobu::synth::setParamTarget (pa, p::macro1, 1.0f);
    kobu::synth::setParamTarget (pa, p::o1Shape, 4.0f);
    EXPECT_EQ (kobu::synth::shapeWordIndex (pa, p::o1Shape), 8);
}
} // namespace
