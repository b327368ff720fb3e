// The CREATE, build and render hooks: the CREATE settings the next build
// sends, the CREATE panel opened and closed, its geometry logged and its
// render started, a build from a brief, and a render or copy of every loaded
// player from the render page.

#include "hooks/StartupHooks.h"

#include "create/CreatePanel.h"
#include "master/MasterBar.h"
#include "render/RenderPage.h"
#include "settings/SettingsWindow.h"
#include "shell/MainComponent.h"
#include "strips/StripComponent.h"

#include "kobu/Diagnostics.h"
#include "kobu/harmony/SongForm.h"
#include "kobu/library/SampleTags.h"

using namespace kobu::hooks;

// Each comma-separated item reads row:on:source, with an optional fourth field for what the row
// plays. "2:on:m:kit" switches row 2 on, sets its mode to 1 and marks it as a kit. The live
// settings are edited in place, so rows and fields that aren't mentioned keep their values.
void StartupHooks::createSettings (MainComponent& m, const Environment& env)
{
    auto& settings = m.getCreateSettings ();
    bool touched = false;
    for (const auto& item : splitItems (env.text ("KOBU_CREATE_SET"), ','))
    {
        const auto f = splitItems (item, ':');
        if (f.size () < 3)
            continue;
        // The index is clamped, not rejected: "9:on:r" lands on row 7.
        auto& row = settings.rows[(size_t)juce::jlimit (0, 7, leadingInt (f[0]))];
        row.on = f[1].trim ().equalsIgnoreCase ("on");
        const auto source = f[2].trim ();
        // The match is on a lower-case first letter; any other source falls back to mode 0.
        row.mode = source.startsWith ("m") ? 1 : source.startsWith ("r") ? 2 : 0;
        if (f.size () > 3)
        {
            // Kit, preset, any and a numbered instrument exclude one another, so a fourth field
            // rewrites all of these fields together. Without it the row keeps its earlier choice.
            const auto what = f[3].trim ();
            row.kit = what.equalsIgnoreCase ("kit");
            row.preset = what.startsWith ("synth=")
                ? afterFirst (what, '=').trim ().toUpperCase ().toStdString ()
                : std::string ();
            row.anyInstrument = false;
            if (row.kit || !row.preset.empty ())
                row.shelf = row.instrument = -1;
            else if (what.equalsIgnoreCase ("any"))
            {
                row.anyInstrument = true;
                row.shelf = row.instrument = -1;
            }
            else
            {
                row.instrument = juce::jlimit (-1, 17, leadingInt (what));
                // The shelf is derived from the instrument so the two can't disagree; -1 means
                // none is picked and skips the lookup.
                row.shelf = row.instrument >= 0 ? kobu::library::shelfOfInstrument (row.instrument) : -1;
            }
        }
        touched = true;
    }

    if (const auto keep = env.text ("KOBU_KEEP"); keep.isNotEmpty ())
    {
        // Both flags are written, so "bpm" alone also turns keepKey off.
        settings.keepBpm = keep.containsIgnoreCase ("bpm");
        settings.keepKey = keep.containsIgnoreCase ("key");
        touched = true;
    }

    if (const auto song = env.text ("KOBU_CREATE_SONG"); song.isNotEmpty ())
    {
        touched = true;
        // "0" leaves the lit sections, energies and fill count alone, "1" keeps the sections
        // already lit, and any other text replaces them with the listed ones, dropping words that
        // don't parse.
        if (song == "0")
            settings.song = false;
        else
        {
            settings.song = true;
            if (song != "1")
            {
                settings.songLit.fill (false);
                for (const auto& word : splitItems (song, ','))
                    if (const auto type = kobu::library::parseSectionType (word.trim ().toStdString ()))
                        settings.songLit[(size_t)*type] = true;
            }
            const auto energies = splitItems (env.text ("KOBU_SONG_ENERGY"), ',');
            int next = 0;
            // Energies go to the lit sections in type order, not in the order KOBU_CREATE_SONG
            // names them. With types 1 and 3 lit, "4,9" gives type 1 energy 4 and type 3 energy 5
            // after clamping. Lit types beyond the list keep their energy.
            for (int t = 0; t < kobu::ui::CreateSettings::kSectionTypes && next < energies.size (); ++t)
                if (settings.songLit[(size_t)t])
                    settings.songEnergy[(size_t)t] = juce::jlimit (0, 5, leadingInt (energies[next++]));
            if (const auto fills = env.text ("KOBU_CREATE_FILLS"); fills.isNotEmpty ())
                settings.fillCount = juce::jlimit (1, 6, leadingInt (fills));
        }
    }
    // Settings that end up back at their defaults clear the badge.
    if (touched)
        m.getMasterBar ().setCreateSettingsBadge (!settings.isDefault ());
}

void StartupHooks::createPanel (MainComponent& m, const Environment& env)
{
    if (env.text ("KOBU_CREATE_PANEL").startsWithChar ('1'))
    {
        post (m,
            [] (MainComponent& main)
            {
                // The call is a toggle, so without this check an open panel would be closed.
                if (!main.getCreatePanel ().isVisible ())
                    main.toggleCreatePanel ();
            });
        after (m, 1500,
            [] (MainComponent& main)
            {
                auto& panel = main.getCreatePanel ();
                if (!panel.isVisible ())
                    return;
                for (const auto& line : juce::StringArray::fromLines (panel.geometryReport ()))
                    if (line.isNotEmpty ())
                        kobu::diagLog ("create geom: " + line);
            });
    }

    // This fires before the 1500 ms geometry log, so with both set a panel closed here logs
    // nothing.
    if (env.text ("KOBU_CREATE_OUTSIDE").startsWithChar ('1'))
        after (m, 1200,
            [] (MainComponent& main)
            {
                auto* panel = &main.getCreatePanel ();
                auto* row = &main.stripRow (0);
                if (!panel->isVisible ())
                    return;
                // Strip row 0 plays the clicked component: the panel closes only if that row lies
                // outside it and isn't the master bar's build or snapshot control.
                if ((juce::Component*)row == panel || panel->isParentOf (row)
                    || main.getMasterBar ().isBuildOrSnapshot (row))
                    return;
                main.toggleCreatePanel ();
            });

    if (const auto render = env.text ("KOBU_CREATE_RENDER"); render.isNotEmpty ())
    {
        const auto first = render[0];
        if (first >= '1' && first <= '3')
        {
            // The panel's kind pills, in order: SAMPLES (copy), KOBU (render), MIDI (parts).
            const int pill = first == '1' ? 1 : first == '2' ? 0 : 2;
            // "2@3000" picks pill 0 and waits 3000 ms; a plain "2" waits 1500, and "2@100" is
            // raised to 500.
            const int ms = render.containsChar ('@') ? leadingInt (afterFirst (render, '@')) : 1500;
            after (m, std::max (500, ms),
                [pill] (MainComponent& main)
                {
                    auto& panel = main.getCreatePanel ();
                    // Calling an empty std::function throws, hence the test. The kind is chosen
                    // through the pill's own handler before the render starts.
                    if (panel.kindPill (pill).onClick)
                        panel.kindPill (pill).onClick ();
                    panel.refresh ();
                    panel.startRender ();
                });
        }
    }
}

// The build is requested during this call, not queued, so createSettings has to run first for its
// values to count.
void StartupHooks::buildFromBrief (MainComponent& m, const Environment& env)
{
    if (const auto brief = env.text ("KOBU_BUILD"); brief.isNotEmpty ())
        m.builder().buildTrack (brief);
}

void StartupHooks::renderPlayers (MainComponent& m, const Environment& env)
{
    const auto value = env.text ("KOBU_RENDER");
    if (!value.startsWithChar ('1') && !value.startsWithChar ('2'))
        return;
    // The page is opened first because the render page is reached through the settings window; if
    // either is null, nothing is rendered.
    m.openSettingsPage (8);
    auto* window = m.getSettingsWindow ();
    if (window == nullptr || window->renderPage == nullptr)
        return;
    window->renderPage->renderAllLoaded (value.startsWithChar ('2'));
}
