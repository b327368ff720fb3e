#include "AiClientFixture.h"

#include <atomic>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using namespace kobu::ai;
using namespace kobu::ai::fake;

std::string headersOf (const HttpRequest& r)
{
    std::string text;
    for (const auto& [name, value] : r.headers)
        text += name + ": " + value + "\n";
    return text;
}

using AiSecrets = AiCallTest;

// A peer that echoes every request header back, in every kind of reply: the
// key must still not reach the log, the dump, the texts or any other file.
TEST_F (AiSecrets, CanaryKeyNeverLeavesTheCall)
{
    const auto dump = folder.getChildFile ("dump.txt");
    setenv ("KOBU_AI_DUMP", dump.getFullPathName().toRawUTF8(), 1);
    const juce::String canaries[] = { "sk-proj-CANARY-7f3a9c2e51d04b68", "sk-ant-CANARY-0b1c2d3e4f5a6b7c",
                                      "AIzaCANARY-9e8d7c6b5a4f3e2d" };
    const Provider providers[] = { Provider::OpenAI, Provider::Anthropic, Provider::Gemini };

    std::atomic<int> kind { 0 };
    reply ([&kind] (const HttpRequest& r) {
        const auto echo = headersOf (r);
        const auto path = r.path;
        switch (kind.load())
        {
            case 0:
            {
                const auto p = path.find ("chat") != std::string::npos ? Provider::OpenAI
                             : path.find ("messages") != std::string::npos ? Provider::Anthropic
                                                                           : Provider::Gemini;
                return HttpReply { 200, {}, successBody (p, juce::String (echo)) };
            }
            case 1: return HttpReply { 401, {}, "{\"error\":" + jsonString (echo) + "}" };
            case 2: return HttpReply { 200, {}, "not json: " + echo };
            default: return HttpReply { 400, {}, "reasoning_effort refused; you sent " + echo };
        }
    });

    juce::StringArray texts;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k)
        {
            kind.store (k);
            call (providers[i], canaries[i], i == 0 ? "gpt-5.4" : "");
            texts.add (errorText);
            texts.add (replyText);
        }
    // A key pasted into another service's box shows only its first four characters.
    call (Provider::Gemini, canaries[0]);
    texts.add (errorText);
    EXPECT_TRUE (errorText.contains (u8 ("(sk-p\xe2\x80\xa6)"))) << errorText;

    ASSERT_GE (server->requestCount(), 12);
    EXPECT_NE (server->requests()[0].header ("Authorization").find ("CANARY"), std::string::npos)
        << "the echo really carried the key";
    ASSERT_TRUE (dump.existsAsFile());
    EXPECT_EQ (modeOf (dump), 0600);

    for (const auto& key : canaries)
    {
        const auto secret = key.substring (4); // all but the four characters a message may show
        for (const auto& text : texts)
            EXPECT_FALSE (text.contains (secret)) << text;
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, true))
        {
            juce::MemoryBlock bytes;
            ASSERT_TRUE (f.loadFileAsData (bytes));
            EXPECT_FALSE (bytes.toString().contains (secret)) << f.getFileName();
        }
    }
    EXPECT_TRUE (dump.loadFileAsString().contains (u8 ("sk-p\xe2\x80\xa6"))) << "the echo is there, the key hidden";
}

TEST_F (AiSecrets, DumpAppendsEachExchangeWithCrLf)
{
    const auto dump = folder.getChildFile ("exchanges.txt");
    replySuccess (Provider::Anthropic, "line one\nline two\r\nend");
    ASSERT_TRUE (call (Provider::Anthropic, kClaudeKey));
    EXPECT_FALSE (dump.exists()) << "no dump unless switched on";

    setenv ("KOBU_AI_DUMP", "", 1);
    ASSERT_TRUE (call (Provider::Anthropic, kClaudeKey));
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, true).size(), 1) << "only the log";

    setenv ("KOBU_AI_DUMP", dump.getFullPathName().toRawUTF8(), 1);
    ASSERT_TRUE (call (Provider::Anthropic, kClaudeKey));
    reply ([] (const HttpRequest&) { return HttpReply { 500, {}, "busy" }; });
    ASSERT_FALSE (call (Provider::Anthropic, kClaudeKey));
    reply ([] (const HttpRequest&) { return HttpReply { 200, {}, "{}" }; });
    ASSERT_FALSE (call (Provider::Anthropic, kClaudeKey));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (dump.loadFileAsData (bytes));
    const auto text = bytes.toString();
    const juce::String exchange = "\r\n===== Claude =====\r\n--- SYSTEM ---\r\nsystem text\r\n--- USER ---\r\n"
                                  "user text\r\n--- REPLY ---\r\n";
    EXPECT_EQ (text,
               exchange + "line one\r\nline two\r\nend\r\n" + exchange + "HTTP FAILED: "
                   + u8 ("Claude had a problem at their end, not here. Worth pressing CREATE again in a minute.\r\n"
                         "\r\nClaude: HTTP 500 \xe2\x80\x94 busy\r\n")
                   + exchange + "UNREADABLE ENVELOPE: {}\r\n");
    EXPECT_EQ (modeOf (dump), 0600);
}

TEST_F (AiSecrets, DumpIsNeverWrittenThroughALink)
{
    const auto target = folder.getChildFile ("someone-elses.txt");
    ASSERT_TRUE (target.replaceWithText ("theirs"));
    const auto link = folder.getChildFile ("dump-link.txt");
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    setenv ("KOBU_AI_DUMP", link.getFullPathName().toRawUTF8(), 1);

    replySuccess (Provider::OpenAI, "x");
    ASSERT_TRUE (call (Provider::OpenAI, kOpenAiKey)) << "a dump that cannot be written does not fail the call";
    EXPECT_EQ (target.loadFileAsString(), "theirs");

    const auto loose = folder.getChildFile ("loose.txt");
    ASSERT_TRUE (loose.replaceWithText ("before\r\n"));
    ::chmod (loose.getFullPathName().toRawUTF8(), 0666);
    setenv ("KOBU_AI_DUMP", loose.getFullPathName().toRawUTF8(), 1);
    ASSERT_TRUE (call (Provider::OpenAI, kOpenAiKey));
    EXPECT_TRUE (loose.loadFileAsString().startsWith ("before\r\n\r\n===== OpenAI ====="));
    EXPECT_EQ (modeOf (loose), 0600) << "an existing dump is made private before it is appended to";
}
} // namespace
