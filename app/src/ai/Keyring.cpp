#include "Keyring.h"

#include "AiProviders.h"

#include "kobu/Diagnostics.h"

#include <libsecret/secret.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>

namespace kobu::ai::keyring
{
namespace
{
constexpr gsize kMaxKeyBytes = 16 * 1024;

const SecretSchema& schema()
{
    static const SecretSchema s = []
    {
        SecretSchema made {};
        made.name = "app.kobustudio.ApiKey";
        // Items are found by their two attributes alone, whoever stored them.
        made.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        made.attributes[0] = { "application", SECRET_SCHEMA_ATTRIBUTE_STRING };
        made.attributes[1] = { "provider", SECRET_SCHEMA_ATTRIBUTE_STRING };
        return made;
    }();
    return s;
}

/** What a person reads in a keyring manager: "Kobu Studio — OpenAI API key". */
juce::String labelFor (const juce::String& settingsId)
{
    auto name = settingsId;
    for (int p = 0; p < kNumProviders; ++p)
        if (providerId ((Provider) p) == settingsId)
            name = providerDisplayName ((Provider) p);
    return "Kobu Studio " + juce::String::fromUTF8 ("\xe2\x80\x94") + " " + name + " API key";
}

enum class State
{
    unknown,
    answering,
    gone
};
std::atomic<State> state { State::unknown };
std::atomic<bool> storeGoingOn { false };
std::atomic<bool> fallbackLogged { false };
std::mutex hookLock;
std::function<void()> betweenStoreAndCheck;

void markGone (const juce::String& why)
{
    state = State::gone;
    noteFallback (why);
}

/** A reply of no keyring, with what GLib said, the error freed. */
Reply unavailableFrom (GError* error, const char* otherwise)
{
    Reply r;
    r.why = error != nullptr ? juce::String::fromUTF8 (error->message) : juce::String (otherwise);
    if (error != nullptr)
        g_error_free (error);
    return r;
}

/** The shared connection to the Secret Service, or null with the error set.
    Opening the session asks for no unlock. */
SecretService* connect (GCancellable* cancel, GError** error)
{
    return secret_service_get_sync (SECRET_SERVICE_OPEN_SESSION, cancel, error);
}

GHashTable* attributesOf (const juce::String& settingsId)
{
    return secret_attributes_build (&schema(), "application", kApplication, "provider", settingsId.toRawUTF8(), nullptr);
}

/** Looks the item up without unlocking anything: a locked item gives locked. */
Reply find (SecretService* service, const juce::String& settingsId, GCancellable* cancel)
{
    GError* error = nullptr;
    GHashTable* attributes = attributesOf (settingsId);
    GList* items = secret_service_search_sync (service, &schema(), attributes,
                                               (SecretSearchFlags) (SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS),
                                               cancel, &error);
    g_hash_table_unref (attributes);
    if (error != nullptr)
        return unavailableFrom (error, "");

    Reply r;
    r.outcome = Outcome::missing;
    for (GList* i = items; i != nullptr; i = i->next)
    {
        auto* item = SECRET_ITEM (i->data);
        if (secret_item_get_locked (item))
        {
            r.outcome = Outcome::locked;
            continue;
        }
        SecretValue* value = secret_item_get_secret (item);
        if (value == nullptr)
            continue;
        gsize length = 0;
        const gchar* bytes = secret_value_get (value, &length);
        if (length > 0 && length <= kMaxKeyBytes)
        {
            r.outcome = Outcome::done;
            r.key = juce::String::fromUTF8 (bytes, (int) length);
        }
        secret_value_unref (value);
        if (r.outcome == Outcome::done)
            break;
    }
    g_list_free_full (items, g_object_unref);
    return r;
}

Reply lookupNow (const juce::String& settingsId, GCancellable* cancel)
{
    GError* error = nullptr;
    SecretService* service = connect (cancel, &error);
    if (service == nullptr)
        return unavailableFrom (error, "no Secret Service");
    auto r = find (service, settingsId, cancel);
    g_object_unref (service);
    return r;
}

Reply storeNow (const juce::String& settingsId, const juce::String& key, bool mayPrompt, GCancellable* cancel)
{
    GError* error = nullptr;
    SecretService* service = connect (cancel, &error);
    if (service == nullptr)
        return unavailableFrom (error, "no Secret Service");
    struct Unref
    {
        SecretService* s;
        ~Unref() { g_object_unref (s); }
    } unref { service };

    SecretCollection* collection = secret_collection_for_alias_sync (service, SECRET_COLLECTION_DEFAULT,
                                                                     SECRET_COLLECTION_NONE, cancel, &error);
    if (error != nullptr)
        return unavailableFrom (error, "");
    // No default collection yet: making one asks for its password.
    bool locked = collection == nullptr ? ! mayPrompt : (bool) secret_collection_get_locked (collection);
    if (locked && mayPrompt)
    {
        // The keyring's own prompt asks the user; a dismissed one unlocks nothing.
        GList* objects = g_list_append (nullptr, collection);
        const gint unlocked = secret_service_unlock_sync (service, objects, cancel, nullptr, &error);
        g_list_free (objects);
        g_object_unref (collection);
        if (error != nullptr)
            return unavailableFrom (error, "");
        if (unlocked <= 0)
            return { Outcome::unavailable, {}, "the keyring stayed locked" };
        locked = false;
    }
    else if (collection != nullptr)
        g_object_unref (collection);
    if (locked)
        return { Outcome::locked, {}, "the keyring is locked" };

    std::string plain = key.toStdString();
    SecretValue* value = secret_value_new (plain.data(), (gssize) plain.size(), "text/plain");
    std::fill (plain.begin(), plain.end(), '\0');
    GHashTable* attributes = attributesOf (settingsId);
    const bool stored = secret_service_store_sync (service, &schema(), attributes, SECRET_COLLECTION_DEFAULT,
                                                   labelFor (settingsId).toRawUTF8(), value, cancel, &error);
    g_hash_table_unref (attributes);
    secret_value_unref (value);
    if (! stored)
        return unavailableFrom (error, "the keyring would not store the key");

    {
        std::lock_guard<std::mutex> l (hookLock);
        if (betweenStoreAndCheck)
            betweenStoreAndCheck();
    }
    auto back = find (service, settingsId, cancel);
    if (back.outcome == Outcome::done && back.key == key)
        return { Outcome::done, {}, {} };
    if (back.outcome == Outcome::unavailable)
        return back;
    return { Outcome::unavailable, {}, "the keyring did not give the key back" };
}

Reply removeNow (const juce::String& settingsId, GCancellable* cancel)
{
    GError* error = nullptr;
    SecretService* service = connect (cancel, &error);
    if (service == nullptr)
        return unavailableFrom (error, "no Secret Service");
    GHashTable* attributes = attributesOf (settingsId);
    const bool removed = secret_service_clear_sync (service, &schema(), attributes, cancel, &error);
    g_hash_table_unref (attributes);
    g_object_unref (service);
    if (error != nullptr)
        return unavailableFrom (error, "");
    return { removed ? Outcome::done : Outcome::missing, {}, {} };
}

/** One call for the keyring's thread, and its answer. */
struct Job
{
    Job() : cancel (g_cancellable_new()) {}
    ~Job() { g_object_unref (cancel); }
    Job (const Job&) = delete;
    Job& operator= (const Job&) = delete;

    std::function<Reply (GCancellable*)> run;
    /** For a store whose caller stopped waiting: told how it ended. */
    std::function<void (bool)> late;
    GCancellable* const cancel;
    std::mutex lock;
    std::condition_variable answered;
    bool finished = false, abandoned = false;
    Reply reply;
};

/** Every Secret Service call runs on this one thread, one after another, so
    that no caller ever waits on D-Bus longer than it chooses to. */
class Worker
{
public:
    ~Worker()
    {
        {
            std::lock_guard<std::mutex> l (lock);
            stopping = true;
            for (auto& job : queue)
                g_cancellable_cancel (job->cancel);
            if (current != nullptr)
                g_cancellable_cancel (current->cancel);
        }
        wake.notify_all();
        if (thread.joinable())
            thread.join();
    }

    void submit (std::shared_ptr<Job> job)
    {
        std::lock_guard<std::mutex> l (lock);
        if (! thread.joinable())
            thread = std::thread ([this] { loop(); });
        queue.push_back (std::move (job));
        wake.notify_one();
    }

private:
    void loop()
    {
        pthread_setname_np (pthread_self(), "kobu-keyring");
        for (;;)
        {
            std::shared_ptr<Job> job;
            {
                std::unique_lock<std::mutex> l (lock);
                wake.wait (l, [this] { return stopping || ! queue.empty(); });
                if (queue.empty())
                    return;
                job = queue.front();
                queue.pop_front();
                current = job;
                if (stopping)
                    g_cancellable_cancel (job->cancel);
            }
            const Reply reply = job->run (job->cancel);
            bool goingDown = false;
            {
                std::lock_guard<std::mutex> l (lock);
                goingDown = stopping;
            }
            // Going down, the calls were cancelled, and that is no news.
            if (! goingDown && reply.outcome == Outcome::unavailable)
                markGone (reply.why);
            else if (! goingDown && state != State::gone)
                state = State::answering;

            bool abandoned = false;
            {
                std::lock_guard<std::mutex> l (job->lock);
                job->reply = reply;
                job->finished = true;
                abandoned = job->abandoned;
            }
            job->answered.notify_all();
            if (abandoned && job->late)
            {
                storeGoingOn = false;
                if (! goingDown)
                    job->late (reply.outcome == Outcome::done);
            }
            std::lock_guard<std::mutex> l (lock);
            current.reset();
        }
    }

    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::shared_ptr<Job>> queue;
    std::shared_ptr<Job> current;
    bool stopping = false;
    std::thread thread;
};

Worker& worker()
{
    static Worker w;
    return w;
}

/** Runs the call on the keyring's thread and waits for it at most the bound.
    A call that outlasts it is cancelled, unless it is a store that may be
    waiting on the user's unlock: that one goes on and reports through late. */
Reply ask (std::function<Reply (GCancellable*)> run, std::function<void (bool)> late)
{
    auto job = std::make_shared<Job>();
    job->run = std::move (run);
    job->late = std::move (late);
    worker().submit (job);

    std::unique_lock<std::mutex> l (job->lock);
    if (job->answered.wait_for (l, std::chrono::milliseconds (kAnswerBoundMs), [&] { return job->finished; }))
        return job->reply;
    job->abandoned = true;
    // Set before the thread can see the job abandoned and clear it again.
    if (job->late)
        storeGoingOn = true;
    l.unlock();
    if (job->late)
        return { Outcome::pending, {}, {} };
    markGone ("no answer within " + juce::String (kAnswerBoundMs / 1000.0, 1) + " s");
    g_cancellable_cancel (job->cancel);
    return {};
}
} // namespace

bool usable() { return state != State::gone && ! storeGoingOn; }

Reply lookup (const juce::String& settingsId)
{
    return ask ([settingsId] (GCancellable* c) { return lookupNow (settingsId, c); }, {});
}

Reply store (const juce::String& settingsId, const juce::String& key, bool mayPrompt, std::function<void (bool)> late)
{
    // Never empty: only a store that outlasts the bound is left to go on.
    if (! late)
        late = [] (bool) {};
    return ask ([settingsId, key, mayPrompt] (GCancellable* c) { return storeNow (settingsId, key, mayPrompt, c); },
                std::move (late));
}

Reply remove (const juce::String& settingsId)
{
    return ask ([settingsId] (GCancellable* c) { return removeNow (settingsId, c); }, {});
}

void noteFallback (const juce::String& why)
{
    if (! fallbackLogged.exchange (true))
        kobu::diagLog ("ai settings: no keyring answered (" + why
                       + "); keys are kept in a file sealed on this computer");
}

void resetForTests()
{
    state = State::unknown;
    storeGoingOn = false;
    fallbackLogged = false;
    secret_service_disconnect();
}

void setBetweenStoreAndCheckForTests (std::function<void()> hook)
{
    std::lock_guard<std::mutex> l (hookLock);
    betweenStoreAndCheck = std::move (hook);
}
} // namespace kobu::ai::keyring
