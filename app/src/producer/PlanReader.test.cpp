#include "producer/AiProducer.h"

#include <gtest/gtest.h>

#include <random>

using kobu::ui::AiProducer;

namespace
{
AiProducer::Sheet read (const juce::String& reply, const kobu::library::SampleRequest& request = {})
{
    return AiProducer::parseMasterReply (
        reply, request, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, {});
}
} // namespace

TEST (PlanReader, OnlyAnObjectWithItsStripsIsAPlan)
{
    const struct
    {
        const char* reply;
        bool plan;
    } table[] = {
        { R"({"slots":[]})", true },
        { R"({"genre_sheet":"house","slots":[{"instrument":"bass"}]})", true },
        { R"({})", false },
        { R"({"slots":{}})", false },
        { R"({"slots":"bass"})", false },
        { R"([])", false },
        { R"([{"slots":[]}])", false },
        { "null", false },
        { "", false },
        { "the plan is a house track", false },
        { R"({"slots":[)", false },
    };
    for (const auto& row : table)
        EXPECT_EQ (read (row.reply).fromModel, row.plan) << row.reply;

    kobu::library::SampleRequest request;
    request.bpm = 122;
    request.genre = "disco";
    const auto plan = read (R"({"slots":[]})", request);
    EXPECT_EQ (plan.request.bpm, 122);
    EXPECT_EQ (plan.request.genre, std::optional<std::string> ("disco"));
    EXPECT_FALSE (read ("[]", request).request.bpm.has_value ());
}

TEST (PlanReader, RandomAndCutRepliesNeverBreakIt)
{
    const std::string whole
        = R"({"genre_sheet":"house","slots":[{"instrument":"bass","style":["dark","warm"]},)"
          R"({"engine":"kit","kit":{"name":"club","pads":{"kick":["punchy"]}}}],"master":0})";
    for (size_t cut = 0; cut <= whole.size (); ++cut)
    {
        const auto plan = read (juce::String::fromUTF8 (whole.data (), (int)cut));
        EXPECT_EQ (plan.fromModel, cut == whole.size ()) << cut;
    }
    std::mt19937 random (7);
    const std::string alphabet = "{}[]\":,slot 0123456789.-eE\\u\xc3\xa9nultrf";
    for (int i = 0; i < 2000; ++i)
    {
        std::string text;
        const int length = (int)(random () % 200);
        for (int c = 0; c < length; ++c)
            text += alphabet[random () % alphabet.size ()];
        (void)read (juce::String::fromUTF8 (text.data (), (int)text.size ()));
    }
    // Deep nesting is refused, not followed down the stack.
    const auto deep = std::string (100000, '[') + std::string (100000, ']');
    EXPECT_FALSE (read (juce::String (deep)).fromModel);
    const auto deepObject = std::string (R"({"slots":)") + deep + "}";
    EXPECT_FALSE (read (juce::String (deepObject)).fromModel);
}
