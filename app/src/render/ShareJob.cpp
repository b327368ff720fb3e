#include "render/ShareJob.h"

#include "common/AiJson.h"
#include "common/OpenExternally.h"
#include "project/UpdateCheck.h"

#include "kobu/Diagnostics.h"
#include "kobu/PrivateFiles.h"
#include "kobu/library/TextFiles.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <mutex>

// The service's server functions and its file store: build settings, never
// read from a file a user or a download could change.
#ifndef KOBU_SHARE_FUNCTIONS_BASE
#define KOBU_SHARE_FUNCTIONS_BASE "https://api.kobustudio.app/functions/v1/"
#endif
#ifndef KOBU_SHARE_STORAGE_HOST
#define KOBU_SHARE_STORAGE_HOST "api.kobustudio.app"
#endif

namespace kobu::ui
{
namespace
{
constexpr double kShareRate = 48000.0;
constexpr int kShareBlock = 512;
constexpr int kShareBits = 16;

juce::String text (const std::string& s) { return juce::String::fromUTF8 (s.c_str ()); }

std::mutex& baseLock ()
{
    static std::mutex lock;
    return lock;
}

juce::String& baseForTesting ()
{
    static juce::String base;
    return base;
}

/** Progress posts while a file goes up: about 30 a second. */
constexpr double kSendingPostEveryMs = 33.0;

juce::String textOf (const juce::var& reply, const char* member)
{
    const auto value = reply.getProperty (member, {});
    return value.isString () ? value.toString () : juce::String ();
}

float peakFrom (const std::vector<float>& channel, size_t from)
{
    float peak = 0.0f;
    for (size_t i = from; i < channel.size (); ++i)
        peak = std::max (peak, std::abs (channel[i]));
    return peak;
}
} // namespace

int32_t extendedSequenceLength (int32_t length, double lastNoteEnd)
{
    const int32_t l = length < 1 ? 100 : length;
    const double over = (lastNoteEnd - 4.0 * l / 100.0) / 4.0;
    const double steps = std::isfinite (over) ? std::clamp (std::ceil (over), 1.0, 1.0e6) : 1.0;
    return l + 100 * (int32_t)steps;
}

ShareJob::ShareJob (Request r, std::shared_ptr<Package> e, std::unique_ptr<Connection> c)
    : juce::Thread ("kobu share")
    , request (std::move (r))
    , earlier (std::move (e))
    , connection (std::move (c))
    , renderOffline (renderPlayerOffline)
    , openStream (openExclusively)
{
}

ShareJob::~ShareJob ()
{
    *alive = false;
    destroying = true;
    stopping = true;
    signalThreadShouldExit ();
    // Nobody hears the outcome any more: every request in flight is closed,
    // the finish too.
    uploadCancel.cancel ();
    requestCancel.cancel ();
    // Every step gives up within a block once asked, so this wait is short;
    // a forced stop would leave the render's engine half torn down.
    waitForThreadToExit (-1);
}

void ShareJob::cancel ()
{
    if (publishing.load ())
        return;
    stopping = true;
    signalThreadShouldExit ();
    uploadCancel.cancel ();
}

void ShareJob::post (std::function<void ()> call)
{
    juce::MessageManager::callAsync (
        [stillAlive = alive, call = std::move (call)]
        {
            if (*stillAlive)
                call ();
        });
}

void ShareJob::run ()
{
    Result result;
    auto package = earlier;
    if (package == nullptr)
    {
        auto fresh = std::make_shared<Package> ();
        if (!render (*fresh, result))
        {
            result.package = threadShouldExit () ? nullptr : fresh;
            post ([this, result] { if (onDone) onDone (result); });
            return;
        }
        package = fresh;
    }
    result.package = package;
    // Without a connection a package is kept rendered and unsent.
    if (connection != nullptr)
        sendPackage (*package, result);
    else
        result.status = 1;
    post ([this, result] { if (onDone) onDone (result); });
}

bool ShareJob::render (Package& package, Result& result)
{
    package.folder = request.folder;
    package.plan = request.plan;
    const auto& folder = package.folder;
    // The user's own folder, 0700: nobody else can plant a file or a link in it.
    if (!makePrivateFolder (folder))
    {
        result.status = 5;
        result.text = "Could not make a folder for the files, so nothing was sent.";
        return false;
    }
    for (const auto& old : folder.findChildFiles (juce::File::findFiles, false, "p*-*.*"))
        if (share::isPackageFileName (old.getFileName ().toStdString ()))
            old.deleteFile ();

    std::vector<int> players;
    for (const auto& clip : package.plan.clips)
        if (std::find (players.begin (), players.end (), clip.player) == players.end ())
            players.push_back (clip.player);
    int loopsDone = 0;
    for (const int p : players)
        if (!renderPlayer (p, package, result, loopsDone))
            return false;
    if (!writeMidiFiles (package, result))
        return false;

    package.manifest = share::manifestJson (package.plan, request.texts);
    if (!writeManifest (folder, package.manifest))
        diagLog ("share: could not write manifest.json in " + folder.getFullPathName ());

    const int total = (int)package.plan.clips.size ();
    post ([this, total] { if (onProgress) onProgress ({ stageRendering, total, total, 0.0, 0.0 }); });
    return true;
}

bool ShareJob::renderPlayer (int p, Package& package, Result& result, int& loopsDone)
{
    auto& plan = package.plan;
    const int total = (int)plan.clips.size ();
    OfflineRenderOptions options;
    options.sampleRate = kShareRate;
    options.blockSize = kShareBlock;
    options.isolate = true;
    options.stop = &stopping;

    std::vector<size_t> mine;
    std::vector<share::RenderedClip> renders;
    std::vector<double> bars;
    for (size_t i = 0; i < plan.clips.size (); ++i)
    {
        const auto& clip = plan.clips[i];
        if (clip.player != p)
            continue;
        if (threadShouldExit ())
        {
            result.status = 2;
            return false;
        }
        const int done = loopsDone++;
        post ([this, done, total] { if (onProgress) onProgress ({ stageRendering, done, total, 0.0, 0.0 }); });

        const auto sample = i < request.clipSamples.size () ? request.clipSamples[i] : nullptr;
        const auto kit = i < request.clipKits.size () ? request.clipKits[i] : nullptr;
        if (clip.section < 0 || (size_t)clip.section >= plan.sections.size ())
        {
            result.status = 5;
            result.text = "Could not play player " + juce::String (p + 1) + ": its section is gone. Nothing was sent.";
            return false;
        }
        const auto& s = plan.sections[(size_t)clip.section];
        auto pass = renderOffline (s.session, p, sample, options, kit);
        if (threadShouldExit ())
        {
            result.status = 2;
            return false;
        }
        if (!pass.ok)
        {
            result.status = 5;
            result.text = "Could not play player " + juce::String (p + 1) + " in " + text (s.name) + ": "
                           + text (pass.error) + ". Nothing was sent.";
            return false;
        }

        share::RenderedClip loop { std::move (pass.left), std::move (pass.right), pass.peak };
        if (clip.tailFrom >= 0 && (size_t)clip.tailFrom < plan.sections.size ()
            && (size_t)p < plan.sections[(size_t)clip.tailFrom].session.players.size ())
        {
            auto longer = plan.sections[(size_t)clip.tailFrom].session;
            auto& record = longer.players[(size_t)p];
            const int32_t length = record.seqLengthBarsX100 < 1 ? 100 : record.seqLengthBarsX100;
            double lastEnd = 0.0;
            for (const auto& n : record.notes)
                lastEnd = std::max (lastEnd, n.start + n.length);
            const int32_t extended = extendedSequenceLength (record.seqLengthBarsX100, lastEnd);
            record.seqLengthBarsX100 = extended;
            auto ring = renderOffline (longer, p, sample, options, kit);
            juce::String line = "share: " + text (clip.file) + " takes the tail of section "
                                + juce::String (clip.tailFrom);
            if (ring.ok)
            {
                const double offset = (double)ring.left.size () * length / extended;
                line << ": " << (int)ring.left.size () << " frames rendered, " << (int)record.notes.size ()
                     << " notes, the ring peaks " << juce::String (peakFrom (ring.left, (size_t)offset), 3);
                share::RenderedClip tail { std::move (ring.left), std::move (ring.right), ring.peak };
                share::addTail (loop, tail, (size_t)std::llround (offset));
            }
            else
                line << ": the extended render failed (" << text (ring.error) << ")";
            diagLog (line);
        }
        mine.push_back (i);
        renders.push_back (std::move (loop));
        bars.push_back (pass.bars);
    }

    std::vector<float> rendered;
    for (const auto& r : renders)
        rendered.push_back (r.peak);
    const float scale = share::normaliseClips (renders);
    plan.scale[(size_t)p] = scale;

    for (size_t k = 0; k < mine.size (); ++k)
    {
        auto& clip = plan.clips[mine[k]];
        const auto file = package.folder.getChildFile (text (clip.file));
        juce::String error;
        if (!writeWavFile (file, renders[k].left, renders[k].right, kShareRate, error, kShareBits, openStream))
        {
            result.status = 5;
            result.text = "Could not write " + text (clip.file) + " (" + error + "), so nothing was sent.";
            return false;
        }
        clip.frames = (double)renders[k].left.size ();
        clip.bars = bars[k];
        const auto bytes = std::max<juce::int64> (0, file.getSize ());
        diagLog ("share: " + text (clip.file) + " " + juce::String ((juce::int64)renders[k].left.size ())
                 + " frames, " + juce::String (bars[k], 3) + " bars, peak " + juce::String (renders[k].peak, 3)
                 + " (rendered " + juce::String (rendered[k], 3) + ", trim " + juce::String (scale, 4) + "), "
                 + juce::String (bytes) + " bytes");
        package.files.push_back ({ text (clip.file), file, bytes });
        // What is written is no longer needed: one player's loops at a time.
        renders[k] = {};
    }
    return true;
}

bool ShareJob::writeMidiFiles (Package& package, Result& result)
{
    for (const auto& m : package.plan.midis)
    {
        if (threadShouldExit ())
        {
            result.status = 2;
            return false;
        }
        const auto name = text (m.file);
        const auto file = package.folder.getChildFile (name);
        juce::String error;
        bool ok = m.section >= 0 && (size_t)m.section < package.plan.sections.size ();
        if (ok)
        {
            const auto& session = package.plan.sections[(size_t)m.section].session;
            const auto roll = exportRollNotes (session, m.player);
            const auto label = (size_t)m.player < session.players.size ()
                                   ? share::playerLabel (session.players[(size_t)m.player])
                                   : std::string ("PLAYER");
            ok = roll.ok;
            if (!ok)
                error = text (roll.error);
            else
                ok = writeMidiFile (file, roll, text (label), error, openStream);
        }
        else
            error = "no such section";
        if (!ok)
        {
            result.status = 5;
            result.text = "Could not write " + name + " (" + error + "), so nothing was sent.";
            return false;
        }
        package.files.push_back ({ name, file, std::max<juce::int64> (0, file.getSize ()) });
    }
    return true;
}
// ---- the upload -----------------------------------------------------------------

juce::String ShareJob::endpoint ()
{
    std::lock_guard<std::mutex> hold (baseLock ());
    const auto& base = baseForTesting ();
    return (base.isNotEmpty () ? base : juce::String (KOBU_SHARE_FUNCTIONS_BASE)) + "community";
}

bool ShareJob::setFunctionsBaseForTesting (const juce::String& base)
{
    if (base.isNotEmpty ())
    {
        const auto afterScheme = base.fromFirstOccurrenceOf ("://", false, false);
        const auto path = afterScheme.fromFirstOccurrenceOf ("/", true, false);
        if (!ai::isAllowedAddress (base) || !path.endsWith ("/functions/v1/") || path.containsAnyOf ("?#"))
            return false;
    }
    std::lock_guard<std::mutex> hold (baseLock ());
    baseForTesting () = base;
    return true;
}

bool ShareJob::writeManifest (const juce::File& folder, const std::string& manifest)
{
    const auto text = library::withCrLf (manifest);
    return replaceFilePrivately (folder.getChildFile ("manifest.json"), text.data (), text.size ());
}

juce::String ShareJob::storageHost () { return KOBU_SHARE_STORAGE_HOST; }

juce::String ShareJob::mimeType (const juce::String& fileName)
{
    return fileName.endsWithIgnoreCase (".mid") ? "audio/midi" : "audio/wav";
}

juce::String ShareJob::errorCode (const juce::var& reply) { return textOf (reply, "error"); }

juce::String ShareJob::serverMessage (const juce::String& code, const juce::String& why)
{
    struct Entry
    {
        std::initializer_list<const char*> codes;
        const char* text;
    };
    static const Entry table[] = {
        { { "daily_limit" }, "That is ten songs shared today, the most for one day. Share again tomorrow." },
        { { "community_full" }, "The community is out of room for now, so nothing was sent. Try again later." },
        { { "too_big" }, "Too big for the server: a song can be 60 MB, and one file 50." },
        { { "too_many_files", "too_many_players", "too_many_clips" },
          "Too much in one song for the server: 24 players, 64 loops and 200 files at most." },
        { { "missing_files", "size_mismatch", "not_audio" },
          "Some files did not arrive whole, so nothing is public. Press SHARE again." },
        { { "gone", "not_found" }, "The server no longer has this share. Press SHARE again." },
        { { "unavailable" },
          "The server could not take this right now, so nothing is public. Try again in a minute." },
        { { "bad_request", "bad_manifest", "bad_name", "missing_file", "unreferenced_file" },
          "The server could not read this song, so nothing was shared." },
    };
    juce::String text = "The server refused this share, so nothing is public.";
    for (const auto& entry : table)
        for (const char* c : entry.codes)
            if (code == c)
                text = entry.text;
    return why.isNotEmpty () ? text + " (" + why + ")" : text;
}

bool ShareJob::isUploadAddress (const juce::String& address) const
{
    if (connection == nullptr)
        return false;
    const auto home = ai::addressHost (connection->endpoint);
    if (isLinkOnHost (address, home) || isLinkOnHost (address, storageHost ()))
        return true;
    // The loopback test server answers in plain http on its own host only.
    const bool loopbackEndpoint = connection->endpoint.startsWith ("http://")
                                  && ai::isAllowedAddress (connection->endpoint);
    return loopbackEndpoint && address.startsWith ("http://")
           && isLinkOnHost ("https://" + address.substring (7), home);
}

juce::String ShareJob::scrubbed (const juce::String& text) const
{
    auto out = text;
    for (const auto& address : uploadAddresses)
    {
        if (address.isEmpty ())
            continue;
        out = out.replace (address, "<upload address>");
        const auto query = address.fromFirstOccurrenceOf ("?", false, false);
        if (query.isNotEmpty ())
            out = out.replace (query, "<upload address>");
    }
    return out;
}

juce::var ShareJob::actionJson (const juce::String& action) const
{
    juce::DynamicObject::Ptr o (new juce::DynamicObject ());
    o->setProperty ("action", action);
    o->setProperty ("work", work);
    return o.get ();
}

ShareJob::Reply ShareJob::postJson (const juce::String& address, const juce::var& object, int timeoutMs,
    ai::CallCancel* cancel)
{
    Reply r;
    if (!ai::isAllowedAddress (address))
        return r;
    const auto text = ai::writeJsonLine (object);
    const juce::MemoryBlock body (text.toRawUTF8 (), text.getNumBytesAsUTF8 ());
    const auto outcome = ai::exchange (address, true, body, "Content-Type: application/json\r\n", timeoutMs,
                                       timeoutMs, kMaxReplyBytes, cancel != nullptr ? cancel : &requestCancel);
    if (!outcome.responded)
        return r;
    r.connected = true;
    r.status = outcome.status;
    juce::var parsed;
    if (!outcome.overflowed
        && ai::parseJson ((const char*)outcome.body.getData (), outcome.body.getSize (), parsed))
        r.reply = parsed;
    return r;
}

void ShareJob::deleteWork ()
{
    // The destructor closes every other request, not this one: quitting in
    // the middle of an upload must not leave the announced work behind on
    // the server. It only waits briefly then.
    ai::CallCancel own;
    const int wait = destroying ? std::min (timeouts.withdraw, timeouts.withdrawWhenDestroyed) : timeouts.withdraw;
    const auto r = postJson (connection->endpoint, actionJson ("delete"), wait, &own);
    diagLog ("share: delete " + work + " -> " + juce::String (r.connected ? r.status : 0) + " "
             + scrubbed (ai::writeJsonLine (r.reply)));
}

void ShareJob::postSending (double done, double total, bool force)
{
    const double now = juce::Time::getMillisecondCounterHiRes ();
    if (!force && now - lastSendingPostMs < kSendingPostEveryMs)
        return;
    lastSendingPostMs = now;
    post ([this, done, total] { if (onProgress) onProgress ({ stageSending, 0, 0, done, total }); });
}

void ShareJob::sendPackage (const Package& package, Result& result)
{
    juce::int64 total = 0;
    for (const auto& f : package.files)
        total += f.bytes;
    const double bytesTotal = (double)total;
    postSending (0.0, bytesTotal, true);

    juce::var manifest;
    if (!ai::parseJson (package.manifest.data (), package.manifest.size (), manifest))
        manifest = juce::var();
    juce::Array<juce::var> files;
    for (const auto& f : package.files)
    {
        juce::DynamicObject::Ptr entry (new juce::DynamicObject ());
        entry->setProperty ("name", f.name);
        entry->setProperty ("bytes", f.bytes);
        files.add (entry.get ());
    }
    juce::DynamicObject::Ptr begin (new juce::DynamicObject ());
    begin->setProperty ("action", "begin");
    begin->setProperty ("title", connection->title);
    begin->setProperty ("artist", connection->artist);
    begin->setProperty ("manifest", manifest);
    begin->setProperty ("files", files);

    const auto announced = postJson (connection->endpoint, begin.get (), timeouts.begin);
    if (!announced.connected)
    {
        result.status = 3;
        return;
    }
    work = textOf (announced.reply, "work");
    if (announced.status >= 300 || work.isEmpty ())
    {
        work.clear ();
        result.status = 4;
        result.code = errorCode (announced.reply);
        result.text = serverMessage (result.code, textOf (announced.reply, "why"));
        diagLog ("share: begin refused " + juce::String (announced.status) + " " + result.code);
        return;
    }
    diagLog ("share: begin " + work + ", " + juce::String ((int)package.files.size ()) + " files, "
             + juce::String (total) + " bytes");

    // A later entry of the same name replaces an earlier one.
    std::map<juce::String, juce::String> addressOf;
    const auto uploads = announced.reply.getProperty ("uploads", {});
    if (uploads.isArray ())
        for (const auto& u : *uploads.getArray ())
        {
            const auto name = textOf (u, "name"), url = textOf (u, "url");
            addressOf[name] = url;
            uploadAddresses.push_back (url);
        }

    const auto stopped = [&]
    {
        deleteWork ();
        result.status = 2;
    };
    juce::int64 done = 0;
    for (const auto& f : package.files)
    {
        if (threadShouldExit ())
            return stopped ();
        const auto it = addressOf.find (f.name);
        // An address elsewhere (another host, plain http outside the test
        // server, no web address at all) counts as none: not a byte goes there.
        if (it == addressOf.end () || it->second.isEmpty () || !isUploadAddress (it->second))
        {
            deleteWork ();
            result.status = 4;
            result.text = serverMessage ("missing_files", {});
            return;
        }
        // The file as it is now must be the file that was announced: one
        // deleted, cut short or swapped for a link since rendering is not sent.
        juce::MemoryBlock body;
        if (!readPrivateFile (f.file, (size_t)std::max<juce::int64> (0, f.bytes), body)
            || (juce::int64)body.getSize () != f.bytes)
        {
            deleteWork ();
            result.status = 5;
            result.text = "Could not read " + f.name + ", so nothing is public.";
            return;
        }
        const double before = (double)done;
        const auto sent = ai::putBody (
            it->second, body, "Content-Type: " + mimeType (f.name) + "\r\nx-upsert: true\r\n", timeouts.upload,
            kMaxReplyBytes, &uploadCancel,
            [this, before, bytesTotal] (juce::int64 bytes, juce::int64)
            {
                if (threadShouldExit ())
                    return false;
                postSending (before + (double)bytes, bytesTotal, false);
                return true;
            });
        if (threadShouldExit ())
            return stopped ();
        if (!sent.responded)
        {
            deleteWork ();
            result.status = 3;
            return;
        }
        if (sent.status < 200 || sent.status > 299)
        {
            const auto reply = ai::utf8FromBytes ((const char*)sent.body.getData (), sent.body.getSize ());
            diagLog ("share: PUT " + f.name + " -> " + juce::String (sent.status) + " "
                     + scrubbed (reply.substring (0, 200)));
            deleteWork ();
            result.status = 4;
            result.text = serverMessage ("missing_files", {});
            return;
        }
        done += f.bytes;
        postSending ((double)done, bytesTotal, true);
    }
    diagLog ("share: PUT " + juce::String ((int)package.files.size ()) + " files");
    if (threadShouldExit ())
        return stopped ();

    // From here on the share cannot be stopped: it may already be public.
    publishing.exchange (true);
    post ([this, bytesTotal] { if (onProgress) onProgress ({ stagePublishing, 0, 0, bytesTotal, bytesTotal }); });
    const auto finished = postJson (connection->endpoint, actionJson ("finish"), timeouts.finish);
    if (!finished.connected)
    {
        // Not withdrawn and not "nothing is public": the song may be out.
        result.status = 6;
        diagLog ("share: finish " + work + " got no reply");
        return;
    }
    const auto link = textOf (finished.reply, "url");
    if (finished.status < 300 && link.isNotEmpty ())
    {
        if (isLinkOnHost (link, UpdateCheck::siteHost ()))
        {
            result.status = 0;
            result.link = link;
            diagLog ("share: public " + link);
            return;
        }
        // A link the user could be sent elsewhere by is not kept.
        result.status = 4;
        result.text = serverMessage ({}, {});
        diagLog ("share: finish gave a link that is not on " + UpdateCheck::siteHost () + ", so none is kept");
        return;
    }
    result.status = 4;
    result.code = errorCode (finished.reply);
    result.text = serverMessage (result.code, textOf (finished.reply, "why"));
    diagLog ("share: finish refused " + juce::String (finished.status) + " " + result.code);
}
} // namespace kobu::ui
