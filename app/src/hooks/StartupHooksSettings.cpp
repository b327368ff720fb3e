// The settings, AI panel and prompt hooks: the AI services pointed at a
// stand-in server on this computer, the settings window opened at a page, its
// AI panel driven (folders, runs, sorting, cell and row edits, the AI SETUP
// section, avoid repeats), and a text file of the prompts and digests the AI
// features would send. The posted ones do nothing unless an earlier hook
// opened the settings window (KOBU_ANALYZE makes the AI panel itself).

#include "hooks/StartupHooks.h"

#include "shell/MainComponent.h"
#include "settings/SettingsWindow.h"

#include "ai/AiProviders.h"
#include "ai/AiTagger.h"
#include "ai/AiTransport.h"
#include "aipanel/AiPanel.h"
#include "kobu/Diagnostics.h"
#include "kobu/library/LibraryDigests.h"
#include "kobu/library/SampleRequest.h"
#include "producer/AiProducer.h"

#include <iostream>

using namespace kobu::hooks;

namespace
{
// Yields null both without a window and without a panel in it, so callers need a single check.
kobu::ui::AiPanel* aiPanelOf (kobu::ui::SettingsWindow* window)
{
    return window != nullptr ? window->aiPanel : nullptr;
}
} // namespace

// All or nothing: either every provider is pointed at the given base, or none keeps it and the
// refusal is logged.
void StartupHooks::aiService (const Environment& env)
{
    const auto base = env.text ("KOBU_AI_SERVICE").trim ();
    if (base.isEmpty ())
        return;
    // The address check lets https through to any host; this hook is only
    // for a server of this computer's own, so it takes plain http alone,
    // which the check allows for the loopback names only.
    bool taken = base.startsWithIgnoreCase ("http://") && kobu::ai::isAllowedAddress (base);
    // Ends at the first provider that refuses the address.
    for (int p = 0; taken && p < kobu::ai::kNumProviders; ++p)
        taken = kobu::ai::setServiceBaseForTesting ((kobu::ai::Provider)p, base);
    if (!taken)
    {
        // Providers before the refusing one already took the address. If the second refuses, the
        // first is cleared here too, so the services aren't split between two places.
        for (int p = 0; p < kobu::ai::kNumProviders; ++p)
            kobu::ai::setServiceBaseForTesting ((kobu::ai::Provider)p, {});
        kobu::diagLog ("hooks: KOBU_AI_SERVICE \"" + base
            + "\" refused: only http://127.0.0.1, http://[::1] or http://localhost, a port and no path");
        return;
    }
    // Reading one provider back is enough, as they were all given the same base.
    kobu::diagLog ("hooks: every AI service is asked at " + kobu::ai::serviceBase (kobu::ai::Provider::OpenAI)
        + " (KOBU_AI_SERVICE)");
}

void StartupHooks::settingsAndAiPage (MainComponent& m, const Environment& env)
{
    if (env.text ("KOBU_AI").startsWithChar ('1'))
        m.openSettingsPage (4);

    if (const auto forget = env.text ("KOBU_FORGET"); forget.isNotEmpty ())
    {
        // The page is opened first because the window may not exist until then. This runs
        // directly, so the panel can be asked for on the next line.
        m.openSettingsPage (4);
        // "all" is handed over as an empty string, other text as it is.
        if (auto* panel = aiPanelOf (m.getSettingsWindow ()))
            panel->forgetRows (forget == "all" ? juce::String () : forget);
    }
}

// Polls by posting itself again with a higher count, so the message thread stays free while the
// user unlocks the settings. settingsHooks starts it with tries at 0.
void StartupHooks::analyzeWhenUnlocked (MainComponent& main, const juce::String& folder, bool all, int tries)
{
    // Needs no window: the AI panel is made, hidden, when no other hook opened
    // it, and the run starts once the AI settings are unlocked.
    main.ensureSettings ();
    // Looked up afresh on each try, since the window may have changed during the wait.
    auto* panel = aiPanelOf (main.getSettingsWindow ());
    if (panel == nullptr)
        return;
    // Tested before the limit, so an unlock noticed on the last try still starts the run.
    if (panel->isUnlocked ())
    {
        panel->analyzeFolder (folder, all);
        return;
    }
    // Asked for on the first try alone, so the request isn't repeated every 100 ms.
    if (tries == 0)
        panel->requestUnlock ();
    // Tries 0 to 50, each 100 ms after the last, add up to a wait of about 5 seconds.
    constexpr int kUnlockTries = 50;
    if (tries >= kUnlockTries)
    {
        kobu::diagLog ("hooks: KOBU_ANALYZE found the AI settings locked, nothing analyzed");
        return;
    }
    // The action is given the component and copies the rest, so nothing refers to this call's
    // arguments.
    after (main, 100,
        [folder, all, tries] (MainComponent& again) { analyzeWhenUnlocked (again, folder, all, tries + 1); });
}

void StartupHooks::settingsHooks (MainComponent& m, const Environment& env)
{
    // KOBU_BLOCK_SIZE=512@6: 6 s after start the device's block size becomes
    // 512 frames, asked of the device manager as Settings > I/O asks it.
    if (const auto block = env.text ("KOBU_BLOCK_SIZE"); block.isNotEmpty ())
    {
        const int frames = juce::jlimit (16, 8192, leadingInt (beforeFirst (block, '@')));
        // Without "@" the change is asked for with no delay. Longer waits are cut to 600000 ms,
        // ten minutes.
        const double seconds = block.containsChar ('@') ? leadingDecimal (afterFirst (block, '@')) : 0.0;
        after (m, (int) juce::jlimit (0.0, 600000.0, seconds * 1000.0), [frames] (MainComponent& main)
        {
            // Checked when the delay ends: there may be no manager, or no open device, at that
            // point.
            auto* devices = main.getRig ().deviceManager ();
            if (devices == nullptr || devices->getCurrentAudioDevice () == nullptr)
                return;
            // Starts from the current setup, so device, sample rate and channels stay and just the
            // buffer size changes.
            auto setup = devices->getAudioDeviceSetup ();
            setup.bufferSize = frames;
            // The second argument tells JUCE to treat this as a device setup the user chose.
            devices->setAudioDeviceSetup (setup, true);
            // Records the request, not the size the device settles on.
            kobu::diagLog ("hooks: block size " + juce::String (frames) + " fr asked for");
        });
    }

    if (const auto page = env.text ("KOBU_SETTINGS"); page.isNotEmpty ())
    {
        const int id = juce::jlimit (0, 10, leadingInt (page));
        post (m, [id] (MainComponent& main) { main.openSettingsPage (id); });
        // Nested here, so a scroll without KOBU_SETTINGS has no effect.
        if (const auto scroll = env.text ("KOBU_SETTINGS_SCROLL"); scroll.isNotEmpty ())
        {
            const double fraction = juce::jlimit (0.0, 1.0, leadingDecimal (scroll));
            // Waits well past the posted page change, so the page is laid out and has its height.
            after (m, 1500,
                [fraction] (MainComponent& main)
                {
                    auto* window = main.getSettingsWindow ();
                    if (window == nullptr)
                        return;
                    auto* holder = window->tabs ().getCurrentContentComponent ();
                    // Takes the first viewport among the page's direct children and stops there.
                    for (int i = 0; holder != nullptr && i < holder->getNumChildComponents (); ++i)
                        if (auto* port = dynamic_cast<juce::Viewport*> (holder->getChildComponent (i)))
                        {
                            const int viewed = port->getViewedComponent () != nullptr
                                ? port->getViewedComponent ()->getHeight ()
                                : 0;
                            // The fraction applies to the hidden height: 1000 px of content in a
                            // 400 px view at 0.5 scrolls to 300. Content shorter than the view
                            // would go negative, so it is held at 0.
                            port->setViewPosition (
                                0, std::max (0, (int)((viewed - port->getHeight ()) * fraction)));
                            break;
                        }
                });
        }
    }

    // Wraps an action on the AI panel. The panel is looked up when the action runs, not now,
    // because the hook that opens the window may itself be posted. Without a panel the action does
    // nothing. The reference to the component is used only during this function.
    auto withPanel = [&m] (bool twice, std::function<void (kobu::ui::AiPanel&)> act)
    {
        Action action = [act] (MainComponent& main)
        {
            if (auto* panel = aiPanelOf (main.getSettingsWindow ()))
                act (*panel);
        };
        if (twice)
            postTwice (m, action);
        else
            post (m, action);
    };

    if (const auto folder = env.text ("KOBU_VIEW_FOLDER"); folder.isNotEmpty ())
        withPanel (
            false, [n = leadingInt (folder)] (kobu::ui::AiPanel& panel) { panel.selectFolderNumber (n); });

    if (const auto analyze = env.text ("KOBU_ANALYZE"); analyze.isNotEmpty ())
    {
        // Being set is enough here: an empty value or "0" also counts.
        const bool all = env.raw ("KOBU_ANALYZE_ALL").has_value ();
        post (m, [analyze, all] (MainComponent& main) { analyzeWhenUnlocked (main, analyze, all, 0); });
    }

    if (const auto bench = env.text ("KOBU_TAG_BENCH"); bench.isNotEmpty ())
    {
        // The bench blocks for a whole service call, so it runs on a thread of
        // its own with its own copies and reads the AI settings itself.
        const auto path = env.text ("KOBU_BENCH_FOLDER");
        // JUCE expects absolute paths in juce::File, so a relative or missing one becomes an empty
        // File.
        const auto folder = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File ();
        // The vocabulary is copied while still on the calling thread, so the new thread never
        // reaches into the component.
        juce::Thread::launch (
            [bench, folder, vocab = m.getLibrary ().vocabulary]
            {
                kobu::ai::AiSettings settings;
                const auto line = kobu::ui::AiTagger::bench (folder, settings, bench, vocab);
                // Written to standard output, not the log, and flushed so the line shows even if
                // the program is ended soon after.
                std::cout << line.toStdString () << "\n" << std::flush;
            });
    }

    if (const auto tags = env.text ("KOBU_VIEW_TAG"); tags.isNotEmpty ())
        withPanel (false,
            [tags] (kobu::ui::AiPanel& panel)
            {
                // "band:word" items; one without a band before its ":" is skipped.
                for (const auto& item : splitItems (tags, ','))
                    if (item.indexOfChar (':') > 0)
                        panel.toggleBandWordByName (beforeFirst (item, ':').trim (), afterFirst (item, ':').trim ());
            });

    if (const auto sort = env.text ("KOBU_SORT"); sort.isNotEmpty ())
    {
        const auto column = beforeFirst (sort, ':').trim ().toLowerCase ();
        // "bpm:desc" sorts backwards by bpm. Any other direction, or none, sorts forwards.
        const bool forwards = afterFirst (sort, ':').trim () != "desc";
        withPanel (
            false, [column, forwards] (kobu::ui::AiPanel& panel) { panel.sortByName (column, forwards); });
    }

    if (const auto setup = env.text ("KOBU_AI_SETUP"); setup.isNotEmpty ())
        withPanel (false,
            [open = setup.startsWithChar ('1')] (kobu::ui::AiPanel& panel)
            {
                // Acts only on a difference, so a section already in the wanted state isn't set
                // again.
                if (panel.aiSetupOpen != open)
                    panel.setAiSetupOpen (open);
            });

    if (const auto avoid = env.text ("KOBU_AVOID_REPEATS"); avoid.isNotEmpty ())
        withPanel (false,
            [on = avoid.startsWithChar ('1')] (kobu::ui::AiPanel& panel)
            {
                auto& pill = panel.avoidRepeatsPill ();
                // The click flips the pill, so it is pressed only when its state differs. Asking
                // for "1" on a lit pill would otherwise turn it off.
                if (pill.isActive () != on && pill.onClick)
                    pill.onClick ();
            });

    // Needs a row in front of the colon. "3:bpm=92" opens row 3 at bpm with 92 as its value, and
    // "3:bpm" opens it with an empty one.
    if (const auto cell = env.text ("KOBU_EDIT_CELL"); cell.indexOfChar (':') > 0)
    {
        const int row = leadingInt (beforeFirst (cell, ':'));
        const auto rest = afterFirst (cell, ':').trim ();
        // An "=" in first place doesn't count, as no column name would be left.
        const bool valued = rest.indexOfChar ('=') > 0;
        const auto column = valued ? beforeFirst (rest, '=') : rest;
        const auto value = valued ? afterFirst (rest, '=').trim () : juce::String ();
        withPanel (true,
            [row, column, value] (kobu::ui::AiPanel& panel) { panel.openCellByName (row, column, value); });
    }

    if (const auto edit = env.text ("KOBU_EDIT_ROW"); edit.isNotEmpty ())
    {
        const int row = leadingInt (beforeFirst (edit, ':'));
        const auto rest = afterFirst (edit, ':');
        // "2:bpm=92" leaves "92" for editRowAt. "2" alone, or "2:bpm=" with nothing after it,
        // leaves an empty text and takes the plain editRow.
        const auto bpm = rest.startsWithIgnoreCase ("bpm=") ? rest.substring (4).trim () : juce::String ();
        withPanel (true,
            [row, bpm] (kobu::ui::AiPanel& panel)
            {
                if (bpm.isEmpty ())
                    panel.editRow (row);
                else
                    panel.editRowAt (row, bpm);
            });
    }

    // The vocabulary editor: "band:prefill" opened, each of "|"-separated ones
    // confirmed at once, and an own word removed.
    const auto openVocab = [] (kobu::ui::AiPanel& panel, const juce::String& item, bool pressOk)
    { panel.addVocabByName (beforeFirst (item, ':'), afterFirst (item, ':'), pressOk); };
    // Opened without pressing OK, so the editor stays up with its prefilled text.
    if (const auto open = env.text ("KOBU_VOCAB_OPEN"); open.isNotEmpty ())
        withPanel (false, [open, openVocab] (kobu::ui::AiPanel& panel) { openVocab (panel, open, false); });
    if (const auto add = env.text ("KOBU_VOCAB_ADD"); add.isNotEmpty ())
        withPanel (false,
            [add, openVocab] (kobu::ui::AiPanel& panel)
            {
                // Split at "|" and not at a comma, so an item's text may hold commas.
                for (const auto& item : splitItems (add, '|'))
                    openVocab (panel, item, true);
            });
    if (const auto remove = env.text ("KOBU_VOCAB_REMOVE"); remove.isNotEmpty ())
        withPanel (false, [remove] (kobu::ui::AiPanel& panel) { panel.removeVocabWord (remove); });

    if (const auto dump = env.text ("KOBU_PROMPT_DUMP");
        dump.isNotEmpty () && juce::File::isAbsolutePath (dump))
    {
        // Read now, because the delayed action is handed the component but not the environment.
        const auto words = env.text ("KOBU_WORDS");
        after (m, 1500,
            [dump, words] (MainComponent& main) { writePromptDump (main, juce::File (dump), words); });
    }
}

// Gathers the prompts from the same functions of AiTagger, AiProducer and the library that are
// named below, under "===" headings. The words part is added only when a root and folder are
// given.
juce::String StartupHooks::promptDumpText (MainComponent& m, const juce::String& words)
{
    const auto& vocab = m.getLibrary ().vocabulary;
    juce::String text;
    text << "=== tagger system prompt ===\n" << kobu::ui::AiTagger::systemPrompt (vocab);
    text << "\n\n=== master system prompt ===\n" << kobu::ui::AiProducer::masterSystemPrompt (vocab);
    text << "\n\n=== chords writer system prompt (house sheet) ===\n"
         << kobu::ui::AiProducer::writerSystemPrompt (2, "house", vocab);
    std::vector<kobu::library::SampleTags> rows;
    // Copies the rows into a vector for the digest, in the library's own order.
    for (const auto& row : m.getLibrary ().rows ())
        rows.push_back (row);
    text << "\n\n=== wide digest ===\n"
         << juce::String::fromUTF8 (kobu::library::libraryDigest (rows, vocab).c_str ());
    text << "\n\n=== harmony crate sheet ===\n"
         << juce::String::fromUTF8 (
                kobu::library::sectionDigest (m.getLibrary (), { 12, 13, 16 }, vocab).c_str ());

    const char* brief = "dark triphop for a rainy night";
    // A fixed brief, so two dumps differ here only through the parser or the vocabulary.
    const auto request = kobu::library::parseBrief (brief, vocab);
    // Prints "-" for a value that wasn't found, which keeps it apart from an empty one.
    auto orDash = [] (const std::optional<std::string>& s)
    { return s ? juce::String::fromUTF8 (s->c_str ()) : juce::String ("-"); };
    text << "\n\n=== parseTarget(\"" << brief << "\") ===\n";
    text << "genre=" << orDash (request.genre) << " genre2=" << orDash (request.genre2)
         << " bpm=" << (request.bpm ? juce::String (*request.bpm) : juce::String ("-")) << " styleTags=";
    // The labels differ from the field names: styleWords is printed as styleTags, and extraWords
    // below as styleWords.
    for (const auto& w : request.styleWords)
        text << juce::String::fromUTF8 (w.c_str ()) << " ";
    text << " styleWords=";
    for (const auto& w : request.extraWords)
        text << juce::String::fromUTF8 (w.c_str ()) << " ";
    text << "\n";

    // Expects "root|folder" with at least one character before the bar.
    if (words.indexOfChar ('|') > 0)
    {
        const auto root = beforeFirst (words, '|').trim (), folder = afterFirst (words, '|').trim ();
        text << "\n=== words sent for " << folder << "\n    under " << root << " ===\n"
             << kobu::ui::AiTagger::wordsSentFor (folder, root) << "\n";
        // The folder's own first three audio files, without its sub-folders,
        // each with the row a run's name pass would give it.
        juce::StringArray files;
        // Both paths must be absolute; otherwise the list stays empty and no prompt is built
        // below.
        if (juce::File::isAbsolutePath (folder) && juce::File::isAbsolutePath (root))
            files = kobu::ui::AiTagger::collectAudioFiles (juce::File (folder), false);
        // Keeps items 0 to 2. JUCE cuts the range to what exists, so a list of two files is left
        // whole.
        files.removeRange (3, files.size ());
        // A separate list from the library rows above, with one row per file in the same order, as
        // userPrompt receives both.
        std::vector<kobu::library::SampleTags> rows;
        for (const auto& path : files)
            rows.push_back (kobu::ui::AiTagger::nameRow (path, vocab));
        text << "\n=== batch prompt for that folder (first three files) ===\n"
             << (files.isEmpty () ? juce::String () : kobu::ui::AiTagger::userPrompt (files, rows, juce::File (root)));
    }
    return text;
}

void StartupHooks::writePromptDump (MainComponent& m, const juce::File& file, const juce::String& words)
{
    // The text is finished before a file is opened, so no half-built dump is written.
    const auto text = promptDumpText (m, words);
    // A temporary file beside the target. It replaces the target at the end, so a failed write
    // leaves an earlier dump intact, and JUCE deletes it if it is still there.
    juce::TemporaryFile temp (file);
    {
        // This inner block closes the stream before the replacement, since Windows won't move a
        // file that is still open.
        juce::FileOutputStream out (temp.getFile (), 16384);
        if (!out.openedOk ())
            return;
        // Written as UTF-8 without a byte order mark and with plain "\n" line ends on every
        // platform.
        out.writeText (text, false, false, "\n");
        // The stream buffers 16384 bytes, so a full disk may show up only on this flush. The
        // status is read after it for that reason.
        out.flush ();
        if (out.getStatus ().failed ())
            return;
    }
    if (!temp.overwriteTargetFileWithTemporary ())
        kobu::diagLog ("prompt dump: could not write " + file.getFullPathName ());
}
