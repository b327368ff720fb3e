/*
 * Fetches a provider's model list on a thread of its own, records it, logs what changed for the
 * picker and posts the result to the message thread. The caller's side decides whether to ask and
 * remembers the key's digest; the worker does the rest. The two share the cancel object and the
 * alive flag, through which the destructor silences and ends the workers before it joins them.
 */
#include "ModelsCheck.h"

#include "AiClient.h"

#include "kobu/Diagnostics.h"

#include <juce_cryptography/juce_cryptography.h>
#include <juce_events/juce_events.h>

namespace kobu::ai
{
namespace
{
juce::String digestOf (const juce::String& key)
{
    return juce::SHA256 (key.toUTF8()).toHexString();
}

juce::String roleName (Role role) { return role == Role::Tagger ? "TAG MODEL" : "AI MODEL"; }

// A local static is built at first use, so it is ready even for a caller that runs during static
// initialisation.
std::atomic<bool>& allowed()
{
    static std::atomic<bool> flag { false };
    return flag;
}
} // namespace

void ModelsCheck::allowAsking (bool yes) { allowed().store (yes); }

bool ModelsCheck::askingAllowed() { return allowed().load(); }

ModelsCheck::~ModelsCheck()
{
    // The order matters: with alive cleared first, a fetch that ends by the cancel logs nothing
    // and posted callbacks are dropped. The join comes last, as the workers use cancel, a member.
    alive->store (false);
    cancel.cancel();
    waitForAsks();
}

void ModelsCheck::waitForAsks()
{
    std::vector<std::thread> running;
    {
        // The threads are taken out under the lock but joined outside it, so a long fetch does not
        // hold the lock.
        std::lock_guard<std::mutex> hold (lock);
        running.swap (asks);
    }
    for (auto& t : running)
        if (t.joinable())
            t.join();
}

bool ModelsCheck::ask (Provider provider, const juce::String& key, Done onDone)
{
    // The range check also guards the index into askedKeys below.
    if ((int) provider < 0 || (int) provider >= kNumProviders || ! askingAllowed())
        return false;
    const auto cleaned = cleanKey (key);
    if (cleaned.isEmpty() || checkKeyShape (provider, cleaned).isNotEmpty())
        return false;
    auto& asked = askedKeys[(size_t) provider];
    const auto digest = digestOf (cleaned);
    if (asked == digest)
        return false;
    // Another key may see other models: what the last one saw no longer holds.
    if (asked.isNotEmpty())
        clearServedModels (provider);
    // Recorded before the answer is known, so a failed list is not retried with the same key. Only
    // the last key counts: A, B, then A again asks three times.
    asked = digest;

    std::lock_guard<std::mutex> hold (lock);
    // The flag is a shared copy because the posted callback may run after this object is gone.
    asks.emplace_back ([this, provider, cleaned, flag = alive, onDone = std::move (onDone)] {
        juce::Thread::setCurrentThreadName ("models list");
        const auto name = providerDisplayName (provider);
        std::vector<juce::String> ids;
        juce::String error;
        if (! listServedModels (provider, cleaned, ids, error, &cancel))
        {
            if (flag->load())
                kobu::diagLog ("ai settings: the " + name + " models list was not read, the picker stays as it is"
                               + juce::String::fromUTF8 (" \xe2\x80\x94 ")
                               + error.upToFirstOccurrenceOf ("\n", false, false));
            return;
        }
        // Taken before setServedModels, which can change what defaultModel returns. The array is
        // indexed by the role's value, so its order must follow the enum.
        const auto before = std::array<juce::String, 2> { defaultModel (provider, Role::Tagger),
                                                          defaultModel (provider, Role::Producer) };
        setServedModels (provider, std::move (ids));
        const auto missing = unservedChoices (provider);
        kobu::diagLog ("ai settings: " + name
                       + (missing.isEmpty() ? " serves every model the picker offers"
                                            : " no longer serves " + missing.joinIntoString (", ")));
        for (const auto role : { Role::Tagger, Role::Producer })
        {
            const auto now = defaultModel (provider, role);
            if (now != before[(size_t) role])
                kobu::diagLog ("ai settings: the default " + roleName (role) + " for " + name + " is now " + now
                               + ", as " + before[(size_t) role] + " is no longer served");
        }
        if (onDone)
            juce::MessageManager::callAsync ([flag, onDone, provider, missing] {
                if (flag->load())
                    onDone (provider, missing);
            });
    });
    return true;
}
} // namespace kobu::ai
