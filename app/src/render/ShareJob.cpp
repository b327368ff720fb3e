#include "render/ShareJob.h"

#include "kobu/Diagnostics.h"
#include "kobu/PrivateFiles.h"
#include "kobu/library/TextFiles.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
namespace
{
constexpr double kShareRate = 48000.0;
constexpr int kShareBlock = 512;
constexpr int kShareBits = 16;

juce::String text (const std::string& s) { return juce::String::fromUTF8 (s.c_str ()); }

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
    stopping = true;
    signalThreadShouldExit ();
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
    // The upload comes with the connection; until then a package is kept
    // rendered and unsent.
    result.status = 1;
    post ([this, result] { if (onDone) onDone (result); });
}

bool ShareJob::render (Package& package, Result& result)
{
    package.folder = request.folder;
    package.plan = request.plan;
    const auto& folder = package.folder;
    if (!folder.isDirectory () && folder.createDirectory ().failed ())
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
    const auto manifest = library::withCrLf (package.manifest);
    if (!replaceFilePrivately (folder.getChildFile ("manifest.json"), manifest.data (), manifest.size ()))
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
} // namespace kobu::ui
