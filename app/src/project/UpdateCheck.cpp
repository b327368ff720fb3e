#include "UpdateCheck.h"

#include "ai/AiTransport.h"
#include "common/AiJson.h"
#include "common/HookValues.h"
#include "common/OpenExternally.h"
#include "look/DelayedCalls.h"

#include "kobu/AppData.h"
#include "kobu/Diagnostics.h"
#include "kobu/library/TextFiles.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#ifndef KOBU_SITE_HOST
#define KOBU_SITE_HOST "kobustudio.app"
#endif

namespace kobu::ui
{
namespace
{
/** What the checks share: the workers in flight, their cancel handle, the
    seams and the once-flag. Lives for the process (never destroyed), so a
    worker finishing during exit never meets a dead lock. */
struct Checks
{
    std::mutex lock;
    std::condition_variable ended;
    int running = 0;
    bool closing = false;
    ai::CallCancel cancel;
    UpdateCheck::Seams seams;
    std::atomic<bool> scheduled { false };
    std::atomic<int> connectMs { 0 };
    std::atomic<int> deadlineMs { 0 };
};

Checks& checks()
{
    static auto* c = new Checks();
    return *c;
}

UpdateCheck::Seams seams()
{
    std::lock_guard<std::mutex> hold (checks().lock);
    return checks().seams;
}

bool applicationExists()
{
    const auto s = seams();
    if (s.applicationExists)
        return s.applicationExists();
    return juce::JUCEApplicationBase::getInstance() != nullptr;
}

juce::File skipFile() { return kobu::appDataFolder().getChildFile ("update.skip"); }

juce::String readCapped (const juce::String& path)
{
    const auto bytes = kobu::library::readWholeFile (path.toStdString(), UpdateCheck::kMaxFeedBytes);
    if (! bytes)
        return {};
    return ai::utf8FromBytes (bytes->data(), bytes->size());
}

juce::String headerValue (const juce::StringPairArray& headers, const char* name)
{
    const auto& keys = headers.getAllKeys();
    for (int i = 0; i < keys.size(); ++i)
        if (keys[i].trim().equalsIgnoreCase (name))
            return headers.getAllValues()[i].trim();
    return {};
}

/** Runs work on a worker of its own; false (and nothing runs) once the
    checks are shut down. */
bool launch (std::function<void()> work)
{
    auto& c = checks();
    {
        std::lock_guard<std::mutex> hold (c.lock);
        if (c.closing)
            return false;
        ++c.running;
    }
    std::thread ([work = std::move (work)] {
        work();
        auto& all = checks();
        std::lock_guard<std::mutex> hold (all.lock);
        --all.running;
        all.ended.notify_all();
    }).detach();
    return true;
}

bool isNewer (const juce::String& version, const juce::String& than)
{
    return UpdateCheck::versionNumber (version) > UpdateCheck::versionNumber (than);
}

void showBox (const juce::String& title, const juce::String& text, const juce::StringArray& buttons,
              std::function<void (int)> answer)
{
    if (const auto s = seams(); s.showBox)
    {
        s.showBox (title, text, buttons, std::move (answer));
        return;
    }
    auto options = juce::MessageBoxOptions()
                       .withIconType (juce::MessageBoxIconType::InfoIcon)
                       .withTitle (title)
                       .withMessage (text);
    for (const auto& b : buttons)
        options = options.withButton (b);
    juce::NativeMessageBox::showAsync (options, std::move (answer));
}
} // namespace

juce::int64 UpdateCheck::versionNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    juce::int64 pieces[3] = { 0, 0, 0 };
    int piece = 0;
    bool leading = true;
    for (auto p = trimmed.getCharPointer(); ! p.isEmpty() && piece < 3; ++p)
    {
        const auto ch = *p;
        if (ch == '.')
        {
            ++piece;
            leading = true;
            continue;
        }
        if (leading && ch >= '0' && ch <= '9')
            pieces[piece] = std::min<juce::int64> (999999, pieces[piece] * 10 + (ch - '0'));
        else
            leading = false;
    }
    return pieces[0] * 1000000000000LL + pieces[1] * 1000000LL + pieces[2];
}

UpdateCheck::Feed UpdateCheck::parseFeed (const juce::String& text)
{
    Feed feed;
    juce::var root;
    if (text.isEmpty() || ! ai::parseJson (text, root))
        return feed;
    auto* object = root.getDynamicObject();
    if (object == nullptr)
        return feed;
    const auto member = [object] (const char* name) {
        const auto& v = object->getProperty (name);
        return v.isString() ? v.toString() : juce::String();
    };
    feed.version = member ("version").trim();
    feed.url = member ("url");
    feed.notes = member ("notes");
    return feed;
}

juce::String UpdateCheck::siteHost() { return KOBU_SITE_HOST; }

juce::String UpdateCheck::homePage() { return "https://" + siteHost() + "/"; }

UpdateCheck::Source UpdateCheck::feedSource()
{
    Source source;
    const auto set = hooks::processEnvironment() ("KOBU_UPDATE_URL").value_or (juce::String());
    if (set.isEmpty())
        source = { Source::web, homePage() + "latest.json" };
    else if (set.startsWithChar ('/'))
        source = { Source::file, set };
    else if (ai::isAllowedAddress (set))
        source = { Source::web, set };
    return source;
}

juce::String UpdateCheck::fetchFeed()
{
    const auto source = feedSource();
    if (source.kind == Source::file)
        return readCapped (source.where);
    if (source.kind != Source::web)
        return {};

    auto& c = checks();
    const int connect = c.connectMs.load() > 0 ? c.connectMs.load() : kConnectTimeoutMs;
    const int deadline = c.deadlineMs.load() > 0 ? c.deadlineMs.load() : kFetchDeadlineMs;
    auto address = source.where;
    for (int hop = 0; hop <= kMaxRedirects; ++hop)
    {
        const auto outcome = ai::exchange (address, false, {}, {}, connect, deadline, kMaxFeedBytes, &c.cancel);
        if (! outcome.responded || outcome.cancelled)
            return {};
        const int status = outcome.status;
        if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308)
        {
            // Only to the product site over https: a moved feed elsewhere
            // could hand the browser any address.
            const auto next = headerValue (outcome.headers, "Location");
            if (! isLinkOnHost (next, siteHost()))
                return {};
            address = next;
            continue;
        }
        if (status != 200 || outcome.overflowed)
            return {};
        return ai::utf8FromBytes ((const char*) outcome.body.getData(), outcome.body.getSize());
    }
    return {};
}

void UpdateCheck::checkSoon (Purpose purpose)
{
    if (checks().scheduled.exchange (true))
        return;
    auto run = [purpose] {
        launch ([purpose] {
            const auto text = fetchFeed();
            if (text.isEmpty() || purpose == pluginHost)
                return;
            const auto feed = parseFeed (text);
            const auto skipped = readCapped (skipFile().getFullPathName());
            if (! isNewer (feed.version, kProductVersion) || ! isNewer (feed.version, skipped))
                return;
            juce::MessageManager::callAsync ([feed] {
                if (applicationExists())
                    showDialog (feed.version, feed.url, feed.notes);
            });
        });
    };
    if (const auto s = seams(); s.callAfterDelay)
        s.callAfterDelay (kQuietDelayMs, std::move (run));
    else
        kobu::ui::DelayedCalls::shared().after (kQuietDelayMs, std::move (run));
}

void UpdateCheck::checkNow (std::function<void()> done)
{
    auto report = [done] (Feed feed) {
        juce::MessageManager::callAsync ([feed, done] {
            if (done)
                done();
            if (! applicationExists())
                return;
            if (feed.version.isNotEmpty() && isNewer (feed.version, kProductVersion))
                showDialog (feed.version, feed.url, feed.notes);
            else if (feed.version.isNotEmpty())
                showInfoBox ("You're up to date",
                             juce::String ("Kobu Studio ") + kProductVersion + " is the newest version.");
            else
                showInfoBox ("Could not check for updates",
                             "Kobu Studio could not reach " + siteHost()
                                 + ". Check the internet connection and try again.");
        });
    };
    if (! launch ([report] { report (parseFeed (fetchFeed())); }))
        report ({});
}

void UpdateCheck::shutdown()
{
    auto& c = checks();
    std::unique_lock<std::mutex> hold (c.lock);
    c.closing = true;
    c.cancel.cancel();
    c.ended.wait_for (hold, std::chrono::milliseconds (kConnectTimeoutMs), [&c] { return c.running == 0; });
}

void UpdateCheck::setSeamsForTests (Seams s)
{
    std::lock_guard<std::mutex> hold (checks().lock);
    checks().seams = std::move (s);
}

void UpdateCheck::resetForTests (int connectTimeoutMs, int deadlineMs)
{
    auto& c = checks();
    std::lock_guard<std::mutex> hold (c.lock);
    c.closing = false;
    c.cancel.reset();
    c.scheduled.store (false);
    c.connectMs.store (connectTimeoutMs);
    c.deadlineMs.store (deadlineMs);
}

int UpdateCheck::runningChecks()
{
    std::lock_guard<std::mutex> hold (checks().lock);
    return checks().running;
}

void showDialog (const juce::String& version, const juce::String& url, const juce::String& notes)
{
    auto text = "Kobu Studio " + version + juce::String::fromUTF8 (" is out \xe2\x80\x94 you have ")
              + kProductVersion + ".";
    if (notes.isNotEmpty())
        text << "\n\n" << notes;
    showBox ("Update available", text, { "Download", "Later", "Skip this version" }, [version, url] (int button) {
        if (button == 0)
        {
            // Only a page on the product site opens; anything else the feed
            // names (a file, another scheme or host) gives the home page.
            if (! openLinkFromOutside (url, UpdateCheck::siteHost()))
                openExternally (UpdateCheck::homePage());
        }
        else if (button == 2)
        {
            // A failed write is let go: the version is offered again next start.
            const auto folder = kobu::appDataFolder().getFullPathName().toStdString();
            if (kobu::library::createFolders (folder))
                kobu::library::writeFileReplacing (skipFile().getFullPathName().toStdString(),
                                                   version.toStdString());
        }
    });
}

void showInfoBox (const juce::String& title, const juce::String& text) { showBox (title, text, { "OK" }, nullptr); }
} // namespace kobu::ui
