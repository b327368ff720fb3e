#include "RenderPage.h"

#include "RenderLabels.h"
#include "RenderWorker.h"

#include "common/ChooserStart.h"
#include "common/OpenExternally.h"
#include "look/Theme.h"

#include "kobu/AppData.h"
#include "kobu/DeckMailbox.h"
#include "kobu/Diagnostics.h"
#include "kobu/Engine.h"
#include "kobu/Transport.h"
#include "kobu/library/TextFiles.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
namespace
{
constexpr int kPollMs = 83;
constexpr double kDefaultRate = 48000.0;

// The page, top to bottom.
constexpr float kText = theme::kFloorFontHeight; ///< every text of the page
constexpr int kMarginX = 16, kMarginY = 12;
constexpr int kHeadingHeight = 18, kHeadingGap = 4;
constexpr int kFolderHeight = 30, kFolderWidth = 620, kFolderRoom = 170, kShowGap = 8, kShowWidth = 130;
constexpr int kPlayersGap = 14;
constexpr int kChoiceHeight = 30, kAllRenderWidth = 200, kAllCopyWidth = 180, kNoneWidth = 80, kChoiceGap = 6;
constexpr int kRowsGap = 8, kRowsBottomGap = 10, kRowHeight = 30, kHolderGap = 6;
constexpr int kMainWidth = 150, kMainHeight = 32, kStatusGap = 10;
constexpr int kHelpGap = 8, kHelpBand = 66, kHelpHeight = 54, kHelpLines = 3;

// A row, left to right.
constexpr int kNumberWidth = 30, kTextGap = 8, kCopyWidth = 70, kRenderWidth = 86, kPillGap = 6, kPillInset = 2;
constexpr int kLabelMinWidth = 110;

juce::Colour stripColour (int player) { return theme::stripHues[(size_t)(player % 8)]; }

bool hasFrames (const std::shared_ptr<const SampleData>& s) { return s != nullptr && s->frames > 0; }

bool kitHasFrames (const std::shared_ptr<const KitSet>& kit)
{
    if (kit == nullptr)
        return false;
    for (const auto& pad : kit->pads)
        if (hasFrames (pad))
            return true;
    return false;
}

int modeOf (const SessionData& project, int player)
{
    return player >= 0 && (size_t)player < project.players.size () ? project.players[(size_t)player].mode : ModeLoop;
}
} // namespace

bool RenderPage::playsSynthPart (const SessionData& project, int player)
{
    return modeOf (project, player) == ModeSynth && !project.players[(size_t)player].notes.empty ();
}

RenderPage::TrackSpan trackSpanOfDeck (double bpm, double firstDownbeatSec, const DeckStatus& deck)
{
    RenderPage::TrackSpan span;
    span.bpm = bpm > 0.0 && std::isfinite (bpm) ? bpm : 0.0;
    span.offsetSeconds = std::isfinite (firstDownbeatSec) ? firstDownbeatSec : 0.0;
    span.startBar = deck.startBar;
    // Without a grid the start is a time: where a stopped deck stands, else its cue.
    const double start = !deck.playing ? deck.timeSec : deck.cueSet ? deck.cueSec : 0.0;
    span.startSeconds = std::isfinite (start) ? std::max (0.0, start) : 0.0;
    span.loop = deck.loopOn && std::isfinite (deck.loopStartBar) && std::isfinite (deck.loopEndBar);
    if (span.loop)
    {
        span.loopStartBar = deck.loopStartBar;
        span.loopEndBar = deck.loopEndBar;
    }
    return span;
}

RenderPage::Row::Row (int p)
    : player (p)
    , renderPill ("RENDER", theme::mint)
    , copyPill ("COPY", theme::blue)
{
    addChildComponent (renderPill);
    addChildComponent (copyPill);
    renderPill.setFontHeight (kText);
    copyPill.setFontHeight (kText);
}

void RenderPage::Row::resized ()
{
    auto area = getLocalBounds ().reduced (0, kPillInset);
    copyPill.setBounds (area.removeFromRight (kCopyWidth));
    area.removeFromRight (kPillGap);
    renderPill.setBounds (area.removeFromRight (kRenderWidth));
}

juce::Rectangle<int> RenderPage::Row::textArea () const
{
    const int left = kNumberWidth + kTextGap;
    const int right = getWidth () - kCopyWidth - kPillGap - kRenderWidth - kTextGap;
    return { left, 0, std::max (0, right - left), getHeight () };
}

void RenderPage::Row::paint (juce::Graphics& g)
{
    const auto numberBox = juce::Rectangle<int> (0, 2, kNumberWidth, std::max (0, getHeight () - 4));
    const auto colour = stripColour (player);
    if (loaded)
        theme::box (g, numberBox, colour, 3.0f);
    else
        theme::panelBox (g, numberBox, 3.0f);
    g.setColour (loaded ? theme::lift (colour, 0.4f) : theme::textDim);
    g.setFont (theme::mono (kText, juce::Font::bold));
    g.drawText (playerNumber (player), numberBox, juce::Justification::centred, false);

    auto text = textArea ();
    if (label.isNotEmpty ())
    {
        const auto& labelFont = theme::mono (kText);
        const int width = std::min (text.getWidth (),
            std::max (kLabelMinWidth, (int)std::ceil (theme::textWidth (labelFont, label)) + 2));
        g.setColour (theme::textDim);
        g.setFont (labelFont);
        g.drawText (label, text.removeFromRight (width), juce::Justification::centredRight, true);
    }
    g.setColour (loaded ? theme::textBright : theme::textDim);
    g.setFont (theme::mono (kText));
    g.drawText (loaded ? name : juce::String ("empty"), text, juce::Justification::centredLeft, true);
}

RenderPage::RenderPage (Engine& e, Transport& t)
    : folder (savedFolder ())
    , folderButton ({}, kText, theme::blue)
    , showFolderButton ("SHOW FOLDER", kText, theme::accent)
    , allRenderButton (juce::String::fromUTF8 ("ALL LOADED \xe2\x86\x92 RENDER"), kText, theme::mint)
    , allCopyButton (juce::String::fromUTF8 ("ALL LOADED \xe2\x86\x92 COPY"), kText, theme::blue)
    , noneButton ("NONE", kText, theme::accent)
    , mainButton ("RENDER", kText, theme::mint)
    , engine (e)
    , transport (t)
{
    warn = [this] (const juce::String& error)
    {
        // A callback, even one that does nothing: without one JUCE 8 holds
        // the caller in the box's own modal loop until it is closed.
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Could not render", error,
            {}, this, juce::ModalCallbackFunction::create ([] (int) {}));
    };
    askForFolder = [this] (std::function<void (const juce::File&)> chosen)
    {
        chooser = std::make_unique<juce::FileChooser> ("Where should the files go?", folder, juce::String ());
        launchChooser (*chooser, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
            [chosen = std::move (chosen)] (const juce::FileChooser& fc) { chosen (fc.getResult ()); });
    };

    showFolderPath ();
    folderButton.setTooltip ("Where the files go");
    folderButton.onClick = [this] { chooseFolder (); };
    showFolderButton.onClick = [this] { showFolder (); };
    allRenderButton.onClick = [this] { setAll (kRender); };
    allCopyButton.onClick = [this] { setAll (kCopy); };
    noneButton.onClick = [this] { setAll (kNone); };
    mainButton.onClick = [this]
    {
        if (!isRunning ())
            renderChosen ();
        else
        {
            worker->signalThreadShouldExit ();
            worker->notify ();
        }
    };
    for (auto* b : { &folderButton, &showFolderButton, &allRenderButton, &allCopyButton, &noneButton, &mainButton })
        addAndMakeVisible (*b);

    viewport.setScrollBarsShown (true, false);
    viewport.setViewedComponent (&holder, false);
    addAndMakeVisible (viewport);
    for (int p = 0; p < kPlayers; ++p)
    {
        auto row = std::make_unique<Row> (p);
        row->renderPill.onClick = [this, p] { setChoice (p, choices[(size_t)p] == kRender ? kNone : kRender); };
        row->copyPill.onClick = [this, p] { setChoice (p, choices[(size_t)p] == kCopy ? kNone : kCopy); };
        holder.addAndMakeVisible (*row);
        rows.push_back (std::move (row));
    }
    refresh ();
}

RenderPage::~RenderPage ()
{
    stopTimer ();
    worker.reset ();
    chooser.reset ();
}

juce::File RenderPage::savedFolder ()
{
    const auto saved = appDataFolder ().getChildFile ("render-folder.txt");
    if (saved.existsAsFile ())
    {
        const auto path = saved.loadFileAsString ().trim ();
        if (path.isNotEmpty ())
            return juce::File (path);
    }
    return musicFolder ().getChildFile ("Kobu Studio").getChildFile ("Renders");
}

double RenderPage::renderRate () const
{
    const double rate = transport.getSampleRate ();
    return rate > 0.0 ? rate : kDefaultRate;
}

bool RenderPage::isRunning () const { return worker != nullptr && !worker->finished.load (); }

bool RenderPage::start (const std::vector<int>& players, RenderKind kind, Done done)
{
    if (isRunning ())
    {
        if (done)
            done ({}, "a render is already going");
        return false;
    }
    return planRender (players, std::vector<int> (players.size (), (int)kind), std::move (done));
}

std::vector<RenderPage::Job> RenderPage::planJobs (const SessionData& project,
    const std::vector<int>& players, const std::vector<int>& kinds, bool& midiRequest) const
{
    std::vector<Job> jobs;
    midiRequest = false;
    for (size_t i = 0; i < players.size (); ++i)
    {
        const int p = players[i];
        if (p < 0 || p > 23)
            continue;
        Job job;
        job.player = p;
        job.kind = i < kinds.size () ? kinds[i] : (int)RenderKind::Bounce;
        job.sample = sampleOf ? sampleOf (p) : nullptr;
        job.kit = kitOf ? kitOf (p) : nullptr;
        if (sourcePathOf)
        {
            const auto path = sourcePathOf (p);
            if (juce::File::isAbsolutePath (path))
                job.source = juce::File (path);
        }
        const bool material = hasFrames (job.sample) || kitHasFrames (job.kit);
        const bool synth = modeOf (project, p) == ModeSynth;
        // A synth plays no file: there is nothing of it to copy.
        const bool loaded = job.kind == (int)RenderKind::Copy ? material && !synth
                                                              : material || playsSynthPart (project, p);
        job.name = loaded && nameOf ? nameOf (p) : juce::String ();

        if (job.kind == (int)RenderKind::Bounce)
        {
            if (const auto span = trackSpanOf ? trackSpanOf (p) : std::nullopt)
            {
                job.useSpan = true;
                job.bpm = span->bpm;
                job.offsetSeconds = span->offsetSeconds;
                job.startBar = span->startBar;
                job.startSeconds = span->startSeconds;
                job.seconds = 0.0;
                if (spanLoops (*span))
                {
                    const double from = std::floor (span->loopStartBar);
                    job.startBar = (int)from;
                    job.seconds = (span->loopEndBar - from) * 4.0 * 60.0 / span->bpm;
                }
                juce::String line = "render: strip " + juce::String (p + 1) + " is a TRACK, ";
                if (span->loop)
                    line << "its LOOP bars " << juce::String (span->loopStartBar, 2) << "-"
                         << juce::String (span->loopEndBar, 2);
                else
                    line << "the song from bar " << span->startBar;
                line << " (" << juce::String (job.seconds, 2) << " s of song; 0 = to its end)";
                diagLog (line);
            }
            const int mask = stemMaskOf ? stemMaskOf (p) : 0;
            if (stemMaskOf && stemsOf && mask != 0 && !(stemsWaiting && stemsWaiting (p)))
                job.stems = stemsOf (p);
        }

        bool keep = false;
        if (job.kind == (int)RenderKind::Midi)
        {
            midiRequest = true;
            keep = (size_t)p < project.players.size () && !project.players[(size_t)p].notes.empty ();
        }
        else
            keep = loaded;
        if (keep)
            jobs.push_back (std::move (job));
    }
    return jobs;
}

bool RenderPage::planRender (const std::vector<int>& players, const std::vector<int>& kinds, Done done)
{
    showFolderPath ();
    if (const auto made = folder.createDirectory (); made.failed ())
    {
        const auto error = made.getErrorMessage ();
        if (warn)
            warn (error);
        if (done)
            done ({}, error);
        return false;
    }
    const SessionData project = captureSession ? captureSession () : SessionData {};

    bool midiRequest = false;
    auto jobs = planJobs (project, players, kinds, midiRequest);
    if (jobs.empty ())
    {
        if (done)
            done ({}, midiRequest ? "no parts written on those players" : "nothing loaded on those players");
        return false;
    }
    worker.reset ();
    worker = std::make_unique<Worker> (project, std::move (jobs), folder, renderRate (), stemsPreparing);
    if (renderOffline)
        worker->renderOffline = renderOffline;
    onFinished = std::move (done);
    worker->startThread ();
    startTimer (kPollMs);
    refreshButton ();
    return true;
}

void RenderPage::renderAllLoaded (bool copy)
{
    refresh ();
    setAll (copy ? kCopy : kRender);
    renderChosen ();
}

void RenderPage::renderChosen ()
{
    std::vector<int> players, kinds;
    for (int p = 0; p < kPlayers; ++p)
    {
        const int choice = choices[(size_t)p];
        if (choice == kNone)
            continue;
        players.push_back (p);
        kinds.push_back (choice == kCopy ? (int)RenderKind::Copy : (int)RenderKind::Bounce);
    }
    if (!players.empty ())
        planRender (players, kinds, nullptr);
}

void RenderPage::refresh ()
{
    const SessionData project = captureSession ? captureSession () : SessionData {};
    const double bpm = transport.tempo ();
    for (auto& rowPointer : rows)
    {
        auto& row = *rowPointer;
        const int p = row.player;
        const auto sample = sampleOf ? sampleOf (p) : nullptr;
        row.loaded = hasFrames (sample) || kitHasFrames (kitOf ? kitOf (p) : nullptr) || playsSynthPart (project, p);
        row.name = row.loaded && nameOf ? nameOf (p) : juce::String ();
        const auto path = sourcePathOf ? sourcePathOf (p) : juce::String ();
        row.hasFile = modeOf (project, p) != ModeSynth && juce::File::isAbsolutePath (path)
                      && juce::File (path).existsAsFile ();

        row.label = {};
        if (row.loaded)
        {
            static const std::vector<Note> noNotes;
            const auto& notes = (size_t)p < project.players.size () ? project.players[(size_t)p].notes : noNotes;
            row.label = loopLengthLabel (renderLength (engine.strip (p), sample.get (), notes, bpm, renderRate ()));
        }
        if (const auto span = trackSpanOf ? trackSpanOf (p) : std::nullopt; span && sample != nullptr)
            row.label = trackLabel (*span, sample->frames, sample->sampleRate, bpm);
        if (row.label.isNotEmpty () && stemMaskOf)
            row.label = withStemNames (row.label, stemMaskOf (p), stemsWaiting && stemsWaiting (p));

        auto& choice = choices[(size_t)p];
        if (!row.loaded || (choice == kCopy && !row.hasFile))
            choice = kNone;
        row.renderPill.setVisible (row.loaded);
        row.copyPill.setVisible (row.loaded);
        row.renderPill.setActive (choice == kRender);
        row.copyPill.setActive (choice == kCopy);
        row.copyPill.setClickable (row.hasFile);
        row.repaint ();
    }
    showFolderPath ();
    refreshButton ();
    resized ();
    repaint ();
}

void RenderPage::setChoice (int player, int choice)
{
    if (player < 0 || player >= kPlayers)
        return;
    auto& row = *rows[(size_t)player];
    if (!row.loaded || (choice == kCopy && !row.hasFile))
        return;
    choices[(size_t)player] = choice;
    row.renderPill.setActive (choice == kRender);
    row.copyPill.setActive (choice == kCopy);
    refreshButton ();
}

void RenderPage::setAll (int choice)
{
    for (int p = 0; p < kPlayers; ++p)
        setChoice (p, choice);
}

int RenderPage::chosenCount () const
{
    return (int)std::count_if (choices.begin (), choices.end (), [] (int c) { return c != kNone; });
}

void RenderPage::refreshButton ()
{
    const bool running = isRunning ();
    const int count = chosenCount ();
    const juce::String text = running ? juce::String ("STOP")
                            : count == 0 ? juce::String ("RENDER")
                                         : "RENDER " + juce::String (count);
    if (text != mainButton.glyph || running != mainButton.lit)
    {
        mainButton.glyph = text;
        mainButton.lit = running;
        mainButton.repaint ();
    }
    repaint ();
}

void RenderPage::chooseFolder ()
{
    if (!askForFolder)
        return;
    askForFolder ([safe = juce::Component::SafePointer<RenderPage> (this)] (const juce::File& chosen)
        {
            if (safe != nullptr)
                safe->saveFolder (chosen);
        });
}

void RenderPage::saveFolder (const juce::File& chosen)
{
    if (chosen == juce::File ())
        return;
    folder = chosen;
    showFolderPath ();
    const auto saved = appDataFolder ().getChildFile ("render-folder.txt");
    saved.getParentDirectory ().createDirectory ();
    // The path as it is, with no line end: a line feed in a folder's name stays one.
    if (!library::writeFileReplacing (saved.getFullPathName ().toStdString (), folder.getFullPathName ().toStdString ()))
        diagLog ("render: could not save the folder choice in " + saved.getFullPathName ());
}

void RenderPage::showFolder () { openExternally (folder.getFullPathName ()); }

void RenderPage::showFolderPath ()
{
    const auto path = folder.getFullPathName ();
    if (folderButton.glyph == path)
        return;
    folderButton.glyph = path;
    folderButton.repaint ();
}

juce::String RenderPage::statusText () const { return worker != nullptr ? worker->status () : juce::String (); }

juce::String RenderPage::helpText ()
{
    return juce::String::fromUTF8 ("RENDER plays the player for one loop and writes it at the project tempo \xe2\x80\x94 "
                                   "channel EQ, drive, fader and sends included, the master chain not. COPY "
                                   "duplicates the file on disk, untouched - every stem, never one.");
}

void RenderPage::visibilityChanged ()
{
    if (isVisible ())
        refresh ();
}

void RenderPage::resized ()
{
    auto area = getLocalBounds ().withTrimmedLeft (kMarginX).withTrimmedRight (kMarginX).withTrimmedTop (kMarginY)
                    .withTrimmedBottom (kMarginY);
    destinationHeading = area.removeFromTop (kHeadingHeight);
    area.removeFromTop (kHeadingGap);
    auto folderRow = area.removeFromTop (kFolderHeight);
    folderButton.setBounds (folderRow.removeFromLeft (std::max (0, std::min (kFolderWidth, getWidth () - kFolderRoom))));
    folderRow.removeFromLeft (kShowGap);
    showFolderButton.setBounds (folderRow.removeFromLeft (kShowWidth));

    area.removeFromTop (kPlayersGap);
    playersHeading = area.removeFromTop (kHeadingHeight);
    area.removeFromTop (kHeadingGap);
    auto choiceRow = area.removeFromTop (kChoiceHeight);
    allRenderButton.setBounds (choiceRow.removeFromLeft (kAllRenderWidth));
    choiceRow.removeFromLeft (kChoiceGap);
    allCopyButton.setBounds (choiceRow.removeFromLeft (kAllCopyWidth));
    choiceRow.removeFromLeft (kChoiceGap);
    noneButton.setBounds (choiceRow.removeFromLeft (kNoneWidth));
    area.removeFromTop (kRowsGap);

    auto help = area.removeFromBottom (kHelpBand);
    helpArea = help.removeFromBottom (kHelpHeight);
    area.removeFromBottom (kHelpGap);
    auto mainRow = area.removeFromBottom (kMainHeight);
    mainButton.setBounds (mainRow.removeFromLeft (kMainWidth));
    mainRow.removeFromLeft (kStatusGap);
    statusArea = mainRow;
    area.removeFromBottom (kRowsBottomGap);

    viewport.setBounds (area);
    const int holderWidth = std::max (0, viewport.getWidth () - viewport.getScrollBarThickness () - kHolderGap);
    holder.setSize (holderWidth, kRowHeight * kPlayers);
    for (auto& row : rows)
        row->setBounds (0, row->player * kRowHeight, holderWidth, kRowHeight);
}

void RenderPage::paint (juce::Graphics& g)
{
    g.fillAll (theme::window);
    g.setColour (theme::textDim);
    g.setFont (theme::mono (kText, juce::Font::bold));
    g.drawText ("DESTINATION", destinationHeading, juce::Justification::centredLeft, true);
    g.drawText ("PLAYERS", playersHeading, juce::Justification::centredLeft, true);

    g.setFont (theme::mono (kText));
    g.setColour (worker != nullptr && worker->waitingForStems.load () ? theme::amber : theme::accentSoft);
    g.drawText (statusText (), statusArea, juce::Justification::centredLeft, true);

    g.setColour (theme::text);
    g.drawFittedText (helpText (), helpArea, juce::Justification::topLeft, kHelpLines, 1.0f);
}

void RenderPage::timerCallback ()
{
    if (worker == nullptr)
    {
        stopTimer ();
        return;
    }
    if (worker->finished.load ())
    {
        stopTimer ();
        refreshButton ();
        if (auto finished = std::move (onFinished))
        {
            onFinished = nullptr;
            juce::StringArray files;
            {
                const juce::ScopedLock hold (worker->lock);
                files = worker->written;
            }
            finished (files, worker->status ());
        }
    }
    repaint ();
}
} // namespace kobu::ui
