#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace kobu::ai::keyring
{
/** The attributes every item of ours carries in the desktop's keyring:
    "application" is this value and "provider" the provider's settings id, so
    `secret-tool lookup application kobu-studio provider openai` finds the
    OpenAI key. */
inline constexpr const char* kApplication = "kobu-studio";

/** How long a caller waits for the keyring's answer before it goes on
    without it. A Secret Service call can otherwise wait 25 s on D-Bus. */
inline constexpr int kAnswerBoundMs = 1500;

enum class Outcome
{
    done,        ///< stored and given back, found, or removed
    missing,     ///< the keyring answered: nothing stored for the provider
    locked,      ///< the keyring is locked and this call may not ask to unlock it
    pending,     ///< a store outlasted the bound; it goes on and reports late
    unavailable, ///< no keyring answered (no session bus, no service, no answer in time, unlock refused)
    refused      ///< the keyring answered before but would not do this
};

struct Reply
{
    Outcome outcome = Outcome::unavailable;
    juce::String key; ///< for a lookup that was done
    juce::String why; ///< for unavailable and locked: what happened, for the log
};

/** False once no keyring answered in this run (it is then not asked again),
    and while a store that outlasted the bound is still going. Any thread. */
bool usable();

/** The provider's key from the default collection, without asking to unlock
    it. Any thread; waits at most kAnswerBoundMs. */
Reply lookup (const juce::String& settingsId);

/** Stores the key as the provider's item in the default collection (one item
    per provider, replaced in place) and reads it back: done only when the
    keyring gave the same key back. With mayPrompt the keyring may ask the
    user to unlock it; without, a locked keyring gives locked and nothing is
    stored. When the bound passes first the answer is pending and `late` runs
    on the keyring's own thread with true once the key was stored and given
    back. Any thread; waits at most kAnswerBoundMs. */
Reply store (const juce::String& settingsId, const juce::String& key, bool mayPrompt,
             std::function<void (bool storedAndGivenBack)> late);

/** Removes the provider's item. Any thread; waits at most kAnswerBoundMs. */
Reply remove (const juce::String& settingsId);

/** Logs, once per run, that keys go to the file vault and why. Any thread. */
void noteFallback (const juce::String& why);

/** Tests: forgets what this run learnt of the keyring (it is asked again) and
    lets the next fallback be logged again. */
void resetForTests();

/** Tests: runs between a store and the read that checks it. */
void setBetweenStoreAndCheckForTests (std::function<void()> hook);
} // namespace kobu::ai::keyring
