#pragma once

#include "AiProviders.h"
#include "AiTransport.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kobu::ai
{
/** Asks a service, once per key and run, which models the key can use, and
    keeps the answer for the rest of the run (setServedModels), so that the
    picker marks what is no longer served and a default the service dropped
    falls to the next one. The log names the offered models the list lacks,
    and a default that moved. A list that cannot be read changes nothing.

        ModelsCheck check;                       // one per AI page
        check.ask (Provider::OpenAI, key, [] (Provider, const juce::StringArray& missing) {
            // message thread: refresh what shows the models
        });

    Message thread; the asking runs on a thread of its own, which the
    destructor cancels and joins. */
class ModelsCheck
{
public:
    using Done = std::function<void (Provider, const juce::StringArray& missing)>;

    ModelsCheck() = default;
    ~ModelsCheck();

    ModelsCheck (const ModelsCheck&) = delete;
    ModelsCheck& operator= (const ModelsCheck&) = delete;

    /** Asks for the provider's list with that key unless the same key was
        asked about already; true when it asked. onDone hears the answer on
        the message thread, and only when a list was read. An empty key asks
        nothing. */
    bool ask (Provider, const juce::String& key, Done onDone);

    /** Waits until every ask so far has ended (tests). */
    void waitForAsks();

    /** Whether ask may reach a service at all: false until the application
        allows it as it starts, so that no test program reaches a real service
        by showing an AI page with a key; a test allows it with every service
        pointed at its loopback server. Any thread. */
    static void allowAsking (bool allowed);
    static bool askingAllowed();

private:
    std::array<juce::String, kNumProviders> askedKeys; ///< a digest of the last key asked about, never the key
    CallCancel cancel;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
    std::mutex lock;
    std::vector<std::thread> asks;
};
} // namespace kobu::ai
