#pragma once

// The shared fixture of the service-call tests: a loopback server that every
// provider is pointed at, a private application-data folder for the log and
// helpers to make calls and read what they logged.

#include "AiClient.h"
#include "FakeAiService.h"
#include "LoopbackHttpServer.h"
#include "TempAppData.h"

#include "kobu/Diagnostics.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>

namespace kobu::ai::fake
{
using kobu::test::HttpReply;
using kobu::test::HttpRequest;
using kobu::test::LoopbackHttpServer;

inline const juce::String kOpenAiKey = "sk-proj-TestKey0001";
inline const juce::String kClaudeKey = "sk-ant-TestKey0002";
inline const juce::String kGeminiKey = "AIzaTestKey0003";

inline juce::String keyFor (Provider p)
{
    return p == Provider::OpenAI ? kOpenAiKey : p == Provider::Anthropic ? kClaudeKey : kGeminiKey;
}

inline juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }

class AiCallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Loopback only, never through a proxy someone configured.
        setenv ("no_proxy", "*", 1);
        setenv ("NO_PROXY", "*", 1);
        unsetenv ("KOBU_AI_DUMP");
        server = std::make_unique<LoopbackHttpServer> ([this] (const HttpRequest& r) {
            std::function<HttpReply (const HttpRequest&)> handler;
            {
                std::lock_guard<std::mutex> hold (replyLock);
                handler = replyWith;
            }
            return handler ? handler (r) : HttpReply { 500, {}, "no reply scripted" };
        });
        ASSERT_GT (server->port(), 0);
        bases = std::make_unique<ScopedServiceBases> (server->baseUrl());
    }

    void TearDown() override
    {
        unsetenv ("KOBU_AI_DUMP");
        bases.reset();
        server.reset();
    }

    void reply (std::function<HttpReply (const HttpRequest&)> handler)
    {
        std::lock_guard<std::mutex> hold (replyLock);
        replyWith = std::move (handler);
    }

    void replySuccess (Provider p, const juce::String& text)
    {
        const auto body = successBody (p, text);
        reply ([body] (const HttpRequest&) { return HttpReply { 200, {}, body }; });
    }

    bool call (Provider p, const juce::String& key, const juce::String& model = {}, CallCancel* cancel = nullptr)
    {
        return callService (p, key, model, "system text", "user text", replyText, errorText, result,
                            "the caller goes on.", cancel);
    }

    /** The texts of the log's lines, without their time stamps. */
    juce::StringArray logLines() const
    {
        juce::StringArray lines;
        lines.addLines (kobu::readDiagnostics());
        lines.removeEmptyStrings();
        for (auto& line : lines)
            line = line.substring (21);
        return lines;
    }

    juce::String lastLogLine() const
    {
        const auto lines = logLines();
        return lines.isEmpty() ? juce::String() : lines[lines.size() - 1];
    }

    TempAppData appData { "kobu-ai" };
    const juce::File& folder = appData.folder;
    std::unique_ptr<LoopbackHttpServer> server;
    std::unique_ptr<ScopedServiceBases> bases;
    std::mutex replyLock;
    std::function<HttpReply (const HttpRequest&)> replyWith;

    juce::String replyText = "untouched";
    juce::String errorText = "untouched";
    AiCallResult result;
};
} // namespace kobu::ai::fake
