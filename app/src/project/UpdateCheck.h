#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace kobu::ui
{
/** The check for a newer version against the product web site's small JSON
    feed ("version", "url", "notes"). Each check fetches the feed on a
    short-lived worker thread of its own; every dialog and callback runs on
    the message thread, and none shows once the application object is gone.

        UpdateCheck::checkSoon (UpdateCheck::application); // at start: quiet, once
        UpdateCheck::checkNow ([this] { button.setEnabled (true); });
        UpdateCheck::shutdown();                            // at quit */
class UpdateCheck
{
public:
    /** Why the quiet check runs: the application compares and offers; a
        plug-in host only fetches. */
    enum Purpose
    {
        application = 0,
        pluginHost = 1
    };

    /** The feed's members, each empty when missing or not a text. */
    struct Feed
    {
        juce::String version; ///< trimmed
        juce::String url;
        juce::String notes;
    };

    /** Where the feed comes from. */
    struct Source
    {
        enum Kind
        {
            none, ///< a refused address: nothing is fetched
            file, ///< a local file named by KOBU_UPDATE_URL
            web
        };
        Kind kind = none;
        juce::String where;
    };

    static constexpr int kQuietDelayMs = 3000;
    static constexpr int kConnectTimeoutMs = 4000;
    /** The whole fetch, reading included: a server that accepts and then says
        nothing cannot hold a check open. */
    static constexpr int kFetchDeadlineMs = 10000;
    static constexpr size_t kMaxFeedBytes = 64 * 1024;
    static constexpr int kMaxRedirects = 5;

    /** The first call in the process schedules the quiet check 3,000 ms later
        on the message thread; every later call does nothing. Message thread. */
    static void checkSoon (Purpose purpose);

    /** Starts the explicit check at once. done (when set) runs on the message
        thread when it has finished, before any dialog. Message thread. */
    static void checkNow (std::function<void()> done);

    /** The feed text, or an empty text on any failure (no answer, a status
        other than 200, a body over kMaxFeedBytes, a refused address or
        redirect). Blocks; any thread but the message thread. */
    static juce::String fetchFeed();

    /** a × 10^12 + b × 10^6 + c from the trimmed text's first three dotted
        pieces, each read from its leading digits and clamped to 0..999,999. */
    static juce::int64 versionNumber (const juce::String& text);

    /** The feed's members from its text; defaults for anything but a JSON object. */
    static Feed parseFeed (const juce::String& text);

    /** KOBU_UPDATE_URL when set and not empty ("/" starts a local file, an
        address must be https, or plain http to this machine), else the
        default feed on the product site. */
    static Source feedSource();

    /** The product web site's host (a build setting) and its home page. */
    static juce::String siteHost();
    static juce::String homePage();

    /** Cancels every fetch in flight and waits (bounded) for the workers to
        end; later checks fetch nothing. Call once at quit, message thread. */
    static void shutdown();

    /** Seams the tests replace: the delayed call, the message boxes and the
        test for the application object. Empty members keep the real ones. */
    struct Seams
    {
        std::function<void (int ms, std::function<void()>)> callAfterDelay;
        /** title, text, buttons; answer (may be empty) gets the button's index. */
        std::function<void (const juce::String&, const juce::String&, const juce::StringArray&,
                            std::function<void (int)>)>
            showBox;
        std::function<bool()> applicationExists;
    };
    static void setSeamsForTests (Seams seams);

    /** Tests: forgets the once-flag and a shutdown, shorter fetch times (0
        restores the real ones). */
    static void resetForTests (int connectTimeoutMs = 0, int deadlineMs = 0);

    /** Worker threads still running (tests). */
    static int runningChecks();
};

/** The offer: "Update available" with Download, Later and Skip this version. */
void showDialog (const juce::String& version, const juce::String& url, const juce::String& notes);

/** An information box with one OK button. */
void showInfoBox (const juce::String& title, const juce::String& text);
} // namespace kobu::ui
