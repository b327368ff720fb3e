// The tracks view: the panel and its callbacks, the list of song folders in
// track-folders.txt, and the song scan, which lists the songs of every song
// folder on one pool thread and hands the list back to the panel.

#include "shell/MainComponent.h"

#include "browser/TrackFunctions.h"
#include "shell/ChooserStart.h"
#include "kobu/AppData.h"
#include "kobu/Diagnostics.h"
#include "kobu/SampleLoader.h"
#include "kobu/library/PathTags.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>

namespace
{
/** One folder a line; a list this large is not one of ours. */
constexpr size_t kTrackFoldersFileCap = 1 << 20;

// The separator between the parts of status and log texts. It is built once, on the first call,
// and goes through fromUTF8 because the middle dot is two bytes there and not plain ASCII.
const juce::String& dot()
{
    static const juce::String text = juce::String::fromUTF8 (" \xC2\xB7 ");
    return text;
}

/** The part after the last separator; the whole path when it has none. */
juce::String lastPathPart (const juce::String& path)
{
    // Each search gives -1 when its separator is absent, so the larger result is the last
    // separator of either kind, in a mixed path too. "/music/a.wav" cuts at 6 and gives "a.wav".
    const int cut = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    return cut < 0 ? path : path.substring (cut + 1);
}

/** The path up to its last separator; a single separator when that is the
    first character; the whole path when it has none. */
juce::String folderOfPath (const juce::String& path)
{
    const int cut = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    if (cut < 0)
        return path;
    // "/music/a.wav" gives "/music", while "/a.wav" cuts at 0 and keeps the separator, since an
    // empty text would name no folder.
    return cut == 0 ? path.substring (0, 1) : path.substring (0, cut);
}

/** The extensions of every readable audio format, as hasFileExtension takes them. */
const juce::String& audioExtensions()
{
    // A wildcard such as "*.wav;*.aif" becomes ".wav;.aif". The list is built once and then shared
    // by the files of later scans.
    static const juce::String list = kobu::audioFileWildcard().removeCharacters ("*");
    return list;
}

/** The first non-empty trimmed value of the names. */
juce::String firstTag (const juce::StringPairArray& values, std::initializer_list<const char*> names)
{
    // The order of the names is their priority: a value that is missing or only blanks passes the
    // turn to the next name.
    for (const char* name : names)
        if (auto v = values.getValue (name, {}).trim(); v.isNotEmpty())
            return v;
    return {};
}

/** At most six significant digits, no trailing zeros. */
juce::String shortestText (double value)
{
    char text[32];
    // 1234.5678 becomes "1234.57" and 12.50 becomes "12.5". Six digits with sign and exponent stay
    // far below the 32 characters.
    std::snprintf (text, sizeof (text), "%.6g", value);
    return text;
}

// Carries one scan from the pool thread to the message thread. The job works on its own copy of
// the request and touches the component only inside the posted callback.
class ScanJob : public juce::ThreadPoolJob
{
public:
    explicit ScanJob (MainComponent::TrackScan s) : juce::ThreadPoolJob ("kobu-track-scan"), scan (std::move (s)) {}

    JobStatus runJob() override
    {
        auto listing = MainComponent::readTrackHeaders (scan, [this] { return shouldExit(); });
        if (! listing)
            return jobHasFinished;
        // The callback has to be copyable, so the listing sits behind a shared pointer: copies of
        // the callback then share one listing instead of duplicating its songs.
        auto shared = std::make_shared<MainComponent::TrackListing> (std::move (*listing));
        juce::MessageManager::callAsync ([shared] {
            // The owner is looked up when the message runs, not when it is posted. Components are
            // deleted on the message thread, so it cannot vanish between this test and the call.
            if (auto* owner = shared->owner.getComponent())
                owner->tracksListed (std::move (*shared));
        });
        return jobHasFinished;
    }

private:
    MainComponent::TrackScan scan;
};
} // namespace

juce::File MainComponent::trackFoldersFile() { return kobu::appDataFolder().getChildFile ("track-folders.txt"); }

// May be called again: it replaces the panel and reads the folder list afresh from the file. It
// starts no scan; openTracksView does that.
void MainComponent::buildTracksView()
{
    // An earlier panel is detached here, before the assignment below destroys it.
    if (tracksPanel != nullptr)
        removeChildComponent (tracksPanel.get());
    tracksPanel = std::make_unique<kobu::ui::TracksPanel>();
    // Added without being made visible, so the view stays shut until openTracksView shows it.
    addChildComponent (*tracksPanel);
    tracksPanel->onClose = [this] { shutTracksView(); };
    tracksPanel->onAddFolder = [this] { chooseTrackFolder(); };
    tracksPanel->onFolderDropped = [this] (const juce::File& f) { addTrackFolder (f); };
    tracksPanel->onRescan = [this] (const juce::File& f) { rescanTracks (f); };
    tracksPanel->onForgetFolder = [this] (const juce::File& f) { forgetTrackFolder (f); };
    tracksPanel->addKeyListener (&windowInput);
    masterBar->onTracks = [this] { toggleTracksView(); };

    // Emptied first, because a second call would otherwise append the file's folders to those
    // already held.
    trackFolders.clear();
    juce::StringArray lines;
    lines.addLines (kobu::ai::textOfFile (trackFoldersFile(), kTrackFoldersFileCap));
    // A line that is no whole path (a damaged file) would name a folder of
    // wherever the program was started: it is skipped.
    for (const auto& line : lines)
        if (const auto path = line.trim(); path.isNotEmpty() && juce::File::isAbsolutePath (path))
            trackFolders.emplace_back (path);
}

// Does nothing when the view is already open, so a repeated call starts no second scan.
void MainComponent::openTracksView()
{
    if (tracksPanel == nullptr || tracksPanel->isVisible())
        return;
    if (samplesPanel->isVisible())
        samplesTab->onClick();
    tracksPanel->setVisible (true);
    masterBar->setTracksLit (true);
    // Showing a child does not change this component's size, so the layout has to be asked for by
    // hand.
    resized();
    // The order matters: what is brought forward last ends on top, so the map overlay stays above
    // the panel.
    tracksPanel->toFront (false);
    if (mapOverlay != nullptr)
        mapOverlay->toFront (false);
    // Focus can only be taken by a component that is really on screen; a visible panel in a window
    // that is not shown would not qualify.
    if (tracksPanel->isShowing())
        tracksPanel->grabKeyboardFocus();
    scanTracks ({});
    kobu::diagLog ("tracks view: open" + dot() + juce::String ((int) trackFolders.size()) + " song folders");
}

// Undoes the steps of openTracksView. A scan still running is not cancelled: its listing carries
// the current number and fills the hidden panel.
void MainComponent::shutTracksView()
{
    if (tracksPanel == nullptr || ! tracksPanel->isVisible())
        return;
    tracksPanel->setVisible (false);
    masterBar->setTracksLit (false);
    resized();
    if (isShowing())
        grabKeyboardFocus();
    kobu::diagLog ("tracks view: shut");
}

void MainComponent::toggleTracksView()
{
    if (tracksPanel != nullptr && tracksPanel->isVisible())
        shutTracksView();
    else
        openTracksView();
}

void MainComponent::chooseTrackFolder()
{
    // addTrackFolder appends, so the last entry is the folder added most recently, and the chooser
    // starts there.
    const auto last = trackFolders.empty() ? juce::String() : trackFolders.back().getFullPathName();
    // Held as a member because launchAsync returns at once and the chooser must live until its
    // callback has run.
    trackFolderChooser = std::make_unique<juce::FileChooser> ("Add a folder of songs", kobu::ui::chooserStart (last),
                                                              "", true);
    juce::Component::SafePointer<MainComponent> safe (this);
    trackFolderChooser->launchAsync (
        juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
        [safe] (const juce::FileChooser& chooser) {
            // A cancelled chooser gives an empty File. The component may also have gone while the
            // dialog was open, hence the safe pointer.
            const auto result = chooser.getResult();
            if (safe != nullptr && result != juce::File() && result.isDirectory())
                safe->addTrackFolder (result);
        });
}

// Keeps the rule that adding a folder never leaves one entry inside another, as the recursive scan
// would then list the same songs twice.
void MainComponent::addTrackFolder (const juce::File& folder)
{
    if (! folder.isDirectory())
        return;
    const auto path = folder.getFullPathName();
    // With /Music in the list, /Music/A is already covered: it is only chosen in the panel, with
    // nothing saved, queued or scanned.
    for (const auto& entry : trackFolders)
        if (entry == folder || folder.isAChildOf (entry))
        {
            if (tracksPanel != nullptr)
                tracksPanel->chooseFolder (path);
            return;
        }
    // The opposite case: adding /Music drops an existing /Music/A, and /Music then goes to the end
    // of the list.
    trackFolders.erase (std::remove_if (trackFolders.begin(), trackFolders.end(),
                            [&] (const juce::File& entry) { return entry.isAChildOf (folder); }),
        trackFolders.end());
    trackFolders.push_back (folder);
    saveTrackFolders();
    kobu::diagLog ("tracks view: add folder " + path);
    passesControl.queueTrackFolder (folder, false);
    // The scan still lists all the song folders; the folder passed here only names the status and
    // is chosen when the listing arrives.
    scanTracks (folder);
}

// Removes exact matches only, not folders inside or around the given one. When nothing matched,
// the unchanged size ends the call before the file is written or a scan started.
void MainComponent::forgetTrackFolder (const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    const auto before = trackFolders.size();
    trackFolders.erase (std::remove_if (trackFolders.begin(), trackFolders.end(),
                            [&] (const juce::File& entry) { return entry == folder; }),
        trackFolders.end());
    if (trackFolders.size() == before)
        return;
    saveTrackFolders();
    kobu::diagLog ("tracks view: forget folder " + path);
    scanTracks ({});
}

// An empty File stands for all folders. A given folder need not be an entry of the list itself; a
// folder inside one works as well.
void MainComponent::rescanTracks (const juce::File& folder)
{
    if (folder != juce::File())
        passesControl.queueTrackFolder (folder, true);
    else
        for (const auto& entry : trackFolders)
            passesControl.queueTrackFolder (entry, true);
    scanTracks (folder);
}

// Writes a temporary file and swaps it in at the end. Each early return leaves the old list
// untouched, and the temporary file is removed when its object goes out of scope.
void MainComponent::saveTrackFolders()
{
    juce::String text;
    for (const auto& entry : trackFolders)
        text << entry.getFullPathName() << "\r\n";
    const auto file = trackFoldersFile();
    file.getParentDirectory().createDirectory();
    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    {
        // The inner block closes the stream before the swap. The flush pushes the buffered text
        // out first, so that a write error shows in the status while there is still time to
        // return.
        juce::FileOutputStream out (temporary.getFile(), 16384);
        if (! out.openedOk())
            return;
        if (! out.writeText (text, false, false, nullptr))
            return;
        out.flush();
        if (out.getStatus().failed())
            return;
    }
    temporary.overwriteTargetFileWithTemporary();
}

void MainComponent::scanTracks (const juce::File& target)
{
    if (tracksPanel == nullptr)
        return;
    // Each scan takes a new number, and tracksListed compares it with the latest. Scans already
    // queued run on, but their listings are dropped. Both methods use the counter on the message
    // thread, so it needs no lock.
    const int scan = ++trackScanGeneration;
    auto folders = trackFolders;
    tracksPanel->keepFolders (folders);
    if (folders.empty())
        tracksPanel->setStatus ({});
    else
    {
        const auto name = target != juce::File() ? lastPathPart (target.getFullPathName())
                                                 : juce::String ((int) folders.size()) + " folders";
        tracksPanel->setStatus ("SCANNING " + name + dot() + "listing the songs");
    }
    // The job gets a copy of the folder list, so the pool thread never reads trackFolders while
    // the panel's callbacks change it. The store goes as a plain pointer and has to outlive the
    // job. A job is posted for an empty list too, and its empty listing reaches the panel like any
    // other.
    TrackScan job;
    job.owner = this;
    job.scan = scan;
    job.folders = std::move (folders);
    job.store = &tracks();
    job.target = target;
    trackScanPool->addJob (new ScanJob (std::move (job)), true);
}

// Uses only the request and its store, no component state, so it can run on the pool thread or be
// called directly. Returns nullopt when stopped, and drops what it had gathered. An empty
// shouldStop means run to the end.
std::optional<MainComponent::TrackListing> MainComponent::readTrackHeaders (const TrackScan& scan,
    const std::function<bool()>& shouldStop)
{
    const double start = juce::Time::getMillisecondCounterHiRes();
    juce::AudioFormatManager formats;
    kobu::registerSampleFormats (formats);
    TrackListing listing;
    for (const auto& folder : scan.folders)
    {
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*",
                 juce::File::findFiles))
        {
            // Asked for each file found, audio or not, before it is counted, so a stop takes
            // effect at the next file even among thousands that are no songs.
            if (shouldStop && shouldStop())
                return std::nullopt;
            const auto file = entry.getFile();
            if (! file.hasFileExtension (audioExtensions()))
                continue;
            ++listing.audioFiles;

            kobu::ui::TracksPanel::Song song;
            song.path = file.getFullPathName();
            // The store's rows and the track results are both looked up by this form of the path,
            // with forward slashes.
            song.slashPath = song.path.replaceCharacter ('\\', '/').toStdString();
            song.folder = folderOfPath (song.path);
            std::string key;
            if (scan.store != nullptr)
                if (auto row = scan.store->findRow (song.slashPath))
                {
                    song.seconds = row->seconds;
                    key = row->key;
                }

            juce::String artistTag, titleTag;
            // A header is opened when no length is stored, or for the types listed here, whose
            // tags are wanted even then. A FLAC with a stored length is therefore never opened.
            if (song.seconds <= 0.0 || file.hasFileExtension (".wav;.aif;.aiff;.ogg;.caf"))
                if (auto reader = kobu::openSampleReader (formats, file, false))
                {
                    ++listing.headersOpened;
                    // A stored length was measured on this very file; a header
                    // can claim any length, and never more than the file holds.
                    if (song.seconds <= 0.0 && reader->sampleRate > 0.0 && reader->lengthInSamples > 0)
                        song.seconds = (double) kobu::decodableFrames (*reader, file.getSize(), reader->lengthInSamples)
                                       / reader->sampleRate;
                    artistTag = firstTag (reader->metadataValues, { "IART", "ARTIST", "artist", "Artist" });
                    titleTag = firstTag (reader->metadataValues, { "INAM", "TITLE", "title", "Title" });
                }

            // 1 makes the file a song whatever its length and 2 refuses it; otherwise length and
            // path decide. A 20 second file with 1 is listed, a 90 second one with 2 is not.
            int playAs = 0;
            if (! key.empty() && scan.store != nullptr)
                playAs = scan.store->loadUser (key).playAs;
            const bool isSong = playAs == 1
                                || (playAs != 2
                                    && kobu::library::longAndNotSurelyLoop (
                                        song.seconds, kobu::library::tagsFromPath (song.slashPath).kind));
            if (! isSong)
                continue;

            const auto [title, artist] = kobu::songTitleArtist (
                lastPathPart (song.path).toStdString(), artistTag.toStdString(), titleTag.toStdString());
            song.title = juce::String::fromUTF8 (title.c_str());
            song.artist = juce::String::fromUTF8 (artist.c_str());

            if (! key.empty() && scan.store != nullptr)
                if (auto analysis = scan.store->loadEffective (key))
                {
                    // The states are 0 for not read yet, 1 for a known tempo, 2 for analysed
                    // without a tempo and 3 for not analysed. A song without a stored analysis
                    // keeps 0 here.
                    song.state = analysis->bpm > 0.0 ? 1 : 2;
                    song.bpm = analysis->bpm > 0.0 ? analysis->bpm : 0.0;
                    song.pitchClass = analysis->key.tonic >= 0 && analysis->key.tonic <= 11 ? analysis->key.tonic : -1;
                    song.minor = analysis->key.minor;
                }
            // Without an analysis, a song longer than 20 minutes is marked as not analysed instead
            // of waiting: 1500 seconds gives 3, while 300 seconds stays at 0.
            if (song.state == 0 && song.seconds > 1200.0)
                song.state = 3;
            listing.songs.push_back (std::move (song));
        }
    }
    listing.owner = scan.owner;
    listing.scan = scan.scan;
    listing.folders = scan.folders;
    listing.target = scan.target;
    listing.milliseconds = juce::Time::getMillisecondCounterHiRes() - start;
    return listing;
}

// Takes a listing on the message thread, unless a newer scan has begun: after two quick scans the
// counter is one ahead of the first listing, which is dropped.
void MainComponent::tracksListed (TrackListing listing)
{
    if (listing.scan != trackScanGeneration || tracksPanel == nullptr)
        return;
    // A result held in memory wins over what the scan read from the store. One with none of the
    // three flags set says nothing yet and leaves the song as it was.
    for (auto& song : listing.songs)
        if (auto it = passesControl.trackResults ().find (song.slashPath); it != passesControl.trackResults ().end())
        {
            const auto& r = it->second;
            if (! (r.analysed || r.kept || r.notAnalysed))
                continue;
            song.state = r.notAnalysed ? 3 : (r.hasBpm ? 1 : 2);
            song.bpm = r.hasBpm ? r.bpm : 0.0;
            song.pitchClass = r.keyTonic >= 0 && r.keyTonic <= 11 ? r.keyTonic : -1;
            song.minor = r.keyMinor;
        }
    // Both counts are taken before the songs are moved into the panel, since the list must not be
    // relied on afterwards.
    const auto notRead = std::count_if (listing.songs.begin(), listing.songs.end(),
        [] (const kobu::ui::TracksPanel::Song& s) { return s.state == 0; });
    const auto songCount = (int) listing.songs.size();
    tracksPanel->setContent (std::move (listing.folders), std::move (listing.songs));
    // Chosen after setContent, so that the panel already holds the new folders and songs.
    if (listing.target != juce::File())
        tracksPanel->chooseFolder (listing.target.getFullPathName());
    tracksPanel->setStatus ({});
    kobu::diagLog ("tracks view: listed " + juce::String (listing.audioFiles) + " audio files" + dot()
                   + juce::String (songCount) + " songs" + dot() + juce::String ((int) notRead) + " not read yet"
                   + dot() + juce::String (listing.headersOpened) + " headers opened" + dot()
                   + shortestText (listing.milliseconds) + " ms");
}
