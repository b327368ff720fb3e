// A strip row's gear menu with the sample and player actions, the
// instrument menu and texts of its header, saving the sample's tempo with
// its flash in the name label, and the EQ shape panel the gear menu opens.

#include "StripComponent.h"

#include "common/ChooserStart.h"
#include "common/TrackFunctions.h"
#include "create/InstrumentMenu.h"
#include "look/Glyphs.h"
#include "look/Knob.h"
#include "look/Theme.h"

#include "kobu/IStretcher.h"
#include "kobu/library/SampleTags.h"
#include "kobu/synth/Params.h"

#include <cmath>

namespace kobu::ui
{
namespace
{
// The MID knob's range: 80 Hz at 0 through 800 Hz at 0.5 to 8 kHz at 1.
constexpr float kMidLowHz = 80.0f, kMidHighHz = 8000.0f;

float midHz (float position)
{
    return kMidLowHz * std::pow (kMidHighHz / kMidLowHz, juce::jlimit (0.0f, 1.0f, position));
}

juce::String percentCut (float v) { return juce::String ((int)(v * 100.0f)) + "%"; }

// From 1000 Hz up the text is in thousands with one decimal, so 2530 Hz reads "2.5k"; below that
// the fraction of a hertz is cut off.
juce::String midText (float v)
{
    const float f = midHz (v);
    if (f >= 1000.0f)
        return juce::String (f / 1000.0f, 1) + "k";
    return juce::String ((int)f);
}

/** The resonance of the high-pass and low-pass filters and the mid band's
    centre of one player's equaliser, written straight into the player. It
    lives in the call-out box by the gear button, which the user closes
    before the player could go. */
class EqPopup : public juce::Component
{
public:
    // Each knob gets a fixed default and then the player's value, set with false so that opening
    // the panel does not write back what it has just read. logPosition is the reverse of midHz, so
    // a stored 800 Hz puts MID at 0.5.
    EqPopup (PlayerState& p, juce::Colour colour)
        : player (p)
    {
        addKnob ("HP Q", 0.0f, 1.0f, 0.0f, colour, percentCut,
            [this] (float v) { player.eqHpRes.value.store (v); })
            .setValue (player.eqHpRes.value.load (), false);
        addKnob ("MID", 0.0f, 1.0f, 0.5f, colour, midText,
            [this] (float v) { player.eqMidFreq.value.store (midHz (v)); })
            .setValue (logPosition (kMidLowHz, kMidHighHz, player.eqMidFreq.value.load ()), false);
        addKnob ("LP Q", 0.0f, 1.0f, 0.0f, colour, percentCut,
            [this] (float v) { player.eqLpRes.value.store (v); })
            .setValue (player.eqLpRes.value.load (), false);
        // The size comes last because setting it calls resized, which lays out only the knobs that
        // exist by then.
        setSize (154, 62);
    }

    void paint (juce::Graphics& g) override { g.fillAll (theme::panel); }

    void resized () override
    {
        // Three equal columns inside margins of 8: at a width of 154 each is (154 - 16) / 3 = 46
        // wide, starting at 8, 54 and 100.
        const int w = (getWidth () - 16) / 3;
        for (size_t i = 0; i < knobs.size (); ++i)
            knobs[i]->setBounds (8 + (int)i * w, 6, w, juce::jmax (0, getHeight () - 12));
    }

private:
    // The returned reference stays valid when later knobs make the vector grow, since the vector
    // moves the pointers and not the knobs. The callbacks may capture the panel because it owns
    // the knobs that hold them.
    Knob& addKnob (const juce::String& label, float min, float max, float initial, juce::Colour colour,
        std::function<juce::String (float)> text, std::function<void (float)> onChange)
    {
        auto knob = std::make_unique<Knob> (label, min, max, initial, colour);
        knob->textFromValue = std::move (text);
        knob->onChange = std::move (onChange);
        addAndMakeVisible (*knob);
        knobs.push_back (std::move (knob));
        return *knobs.back ();
    }

    PlayerState& player;
    std::vector<std::unique_ptr<Knob>> knobs;
};
} // namespace

std::unique_ptr<juce::Component> StripComponent::makeEqShapePanel (PlayerState& p, juce::Colour c)
{
    return std::make_unique<EqPopup> (p, c);
}

// ---- the header's instrument ------------------------------------------------------

juce::String StripComponent::instrumentShortLabel () const
{
    // Any index outside the instrument table, -1 included, means the whole shelf, so the table
    // below is read only with a valid index. A word of the user's own goes before the table's
    // word.
    if (instrument < 0 || instrument >= library::kInstrumentCount)
        return shelfName (family).toUpperCase ();
    if (!ownWord.empty ())
        return juce::String::fromUTF8 (ownWord.c_str ()).toUpperCase ();
    return juce::String::fromUTF8 (std::string (library::kInstrumentWords[(size_t)instrument]).c_str ())
        .toUpperCase ();
}

juce::String StripComponent::instrumentLabel () const { return stripLabel (family, instrument, ownWord); }

void StripComponent::openInstrumentMenu (int shelf)
{
    const auto corner = localPointToGlobal (juce::Point<int> (30, 24));
    const juce::Rectangle<int> area { corner.x, corner.y, 1, 1 };
    const int open = shelf >= 0 && shelf <= 7 ? shelf : -1;
    juce::Component::SafePointer<StripComponent> row (this);
    // The answer can come long after this call, so it holds the row weakly. The row takes the new
    // instrument before the listener is told, so a listener that reads the row finds the new
    // choice.
    InstrumentAnswer answer = [row] (int shelf, int chosen, const std::string& word)
    {
        if (row == nullptr)
            return;
        row->setInstrument (shelf, chosen, word);
        if (row->onInstrumentPicked)
            row->onInstrumentPicked (row->rowIndex, shelf, chosen, word);
    };
    if (showMenu)
    {
        // The item ids mean something only to the menu that was built with them, so the callback
        // shares ownership of it until the answer arrives.
        auto built = std::make_shared<InstrumentMenu> (
            buildInstrumentMenu (family, instrument, ownWord, MenuTop::Plain, vocabulary, open));
        showMenu (built->menu, juce::PopupMenu::Options ().withTargetComponent (this).withTargetScreenArea (area),
            [built, answer] (int id) { built->answer (id, answer); });
        return;
    }
    showInstrumentMenu (*this, area, family, instrument, ownWord, MenuTop::Plain, vocabulary, answer, open);
}

// ---- the gear menu ----------------------------------------------------------------

int StripComponent::sampleBpmForMeta () const
{
    if (state == nullptr || sample == nullptr)
        return -1;
    // The range is checked after rounding: 39.6 becomes 40 and 300.4 becomes 300, both stored,
    // while 300.6 becomes 301 and gives -1.
    auto stored = [] (double bpm)
    {
        const int b = (int)std::lround (bpm);
        return b >= 40 && b <= 300 ? b : -1;
    };
    if (controls->trackMode)
        return controls->trackBpm > 0.0 ? stored (controls->trackBpm) : -1;
    if (state->isTempoFree ())
        return -1; // the player follows the master: no tempo of its own to store
    return stored (state->sourceBpm (masterBpm));
}

// Only builds the menu, so it can be read without being shown. The ids are the contract with
// gearMenuResult: an item may move freely, but its id has to change in both places.
juce::PopupMenu StripComponent::buildGearMenu () const
{
    juce::PopupMenu menu;
    const bool tagged = sample != nullptr && hasSampleTags && hasSampleTags (rowIndex);
    const int bpm = sampleBpmForMeta ();
    const bool track = controls->trackMode;
    // Without a player the mode counts as LOOP. The texts below rely on that: they read state only
    // after m != ModeLoop, which cannot hold when state is null.
    const int m = state != nullptr ? (int)state->mode.load () : (int)ModeLoop;
    // A SYNTH plays no sample: the sample's metadata, playing it as a
    // track and the stretch engine do not apply to it.
    const bool plays = m != ModeSynth;

    if (plays)
    {
        // The first reason that fits is shown, so the order matters. Past the first two branches
        // the sample is tagged but has no tempo to store, and a TRACK is asked about before the
        // modes because its tempo is measured, whatever the mode. With no sample there is no
        // reason to give, and the item is just disabled.
        juce::String save = "Save sample metadata";
        if (tagged && bpm >= 0)
            save << " (BPM " << bpm << ")";
        else if (sample != nullptr && !tagged)
            save << utf8 (" \xe2\x80\x94 not in the library, ANALYZE its folder first");
        else if (tagged && track)
            save << utf8 (" \xe2\x80\x94 a TRACK's BPM is measured, none found yet");
        else if (tagged && m != ModeLoop && (m == ModeKit || state->pitchMode.load () || state->poly.load ()))
            save << utf8 (" \xe2\x80\x94 BPM follows the master here, press TS to set one");
        else if (tagged)
            save << utf8 (" \xe2\x80\x94 BPM follows the master, grab the BPM field first");
        menu.addItem (7, save, tagged && bpm >= 0, false);
        menu.addItem (8, utf8 ("Edit sample metadata\xe2\x80\xa6"), tagged, false);
        // The answer is 1 for a sample now played as a track, 0 for one that is not, and negative
        // when unknown, which leaves the item out. The text offers the opposite of the present
        // state.
        if (sample != nullptr && queryPlayAsTrack)
            if (const int asTrack = queryPlayAsTrack (rowIndex); asTrack >= 0)
                menu.addItem (11, asTrack == 1 ? "Play as a sample" : "Play as a track", true, false);
        if (track)
            menu.addItem (12, utf8 ("Edit the grid\xe2\x80\xa6"), controls->trackBpm > 0.0, false);
        menu.addSeparator ();
    }
    menu.addItem (10, "Add to favorites",
        state != nullptr && (sample != nullptr || m == ModeSynth || m == ModeKit), false);
    menu.addSeparator ();
    menu.addItem (1, utf8 ("Load sample\xe2\x80\xa6"), true, false);
    menu.addItem (2, "Clear player", sample != nullptr, false);
    menu.addSeparator ();
    menu.addItem (3, "Triggers the sidechain", true, state != nullptr && state->isSidechainSource.load ());
    menu.addItem (6, utf8 ("EQ shape\xe2\x80\xa6"), state != nullptr, false);
    if (!plays)
        return menu;
    menu.addSeparator ();
    menu.addSectionHeader ("Stretch engine");
    // Without a player: the engine a new player asks for.
    const int engine = state != nullptr ? (int)state->engine.load () : (int)EngineRubberBand;
    // A track stretches even if pitchMode is still set in the player, so track is asked first. The
    // same flag enables and ticks the engine's item.
    const bool stretches = state != nullptr && (track || !state->pitchMode.load ());
    menu.addItem (4, juce::String (stretchEngineName (engine)) + " (TS)", stretches, stretches);
    menu.addItem (5,
        track ? utf8 ("Resample (PITCH) \xe2\x80\x94 a TRACK always time-stretches")
              : juce::String ("Resample (PITCH)"),
        state != nullptr && !track, state != nullptr && state->pitchMode.load () && !track);
    return menu;
}

void StripComponent::showGearMenu ()
{
    // The callback keeps a copy of this pointer, so the shared look lives until the menu, which is
    // shown asynchronously, has answered.
    juce::SharedResourcePointer<theme::Look> look;
    auto menu = buildGearMenu ();
    menu.setLookAndFeel (&look.get ());
    juce::Component::SafePointer<StripComponent> row (this);
    const auto options = juce::PopupMenu::Options ().withTargetComponent (gearButton.get ());
    auto chosen = [row, look] (int id)
    {
        if (row != nullptr)
            row->gearMenuResult (id);
    };
    if (showMenu)
        showMenu (menu, options, chosen);
    else
        menu.showMenuAsync (options, chosen);
}

void StripComponent::gearMenuResult (int id)
{
    switch (id)
    {
    // The chooser is a member because it has to outlive this call while its dialog is open. A
    // cancelled dialog gives an empty File, which is ignored, and a chosen one goes through
    // onFileDropped, the same path as a dropped file.
    case 1:
    {
        // The framework's own chooser, the same on every desktop.
        fileChooser = std::make_unique<juce::FileChooser> (
            "Load a sample", chooserStart ({}), audioFileWildcard (), false);
        juce::Component::SafePointer<StripComponent> row (this);
        launchChooser (*fileChooser,
            juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
            [row] (const juce::FileChooser& chooser)
            {
                const auto file = chooser.getResult ();
                if (row == nullptr || file == juce::File () || file.isDirectory ())
                    return;
                if (row->onFileDropped)
                    row->onFileDropped (row->rowIndex, file);
            });
        break;
    }
    case 2:
        setSample (nullptr, {}, false);
        break;
    case 3:
        if (state == nullptr)
            break;
        state->isSidechainSource.store (!state->isSidechainSource.load ());
        if (onSidechainSource)
            onSidechainSource (rowIndex);
        refresh ();
        break;
    case 4:
    case 5:
        if (state == nullptr)
            break;
        state->pitchMode.store (id == 5);
        refresh ();
        break;
    case 6:
        // With no parent component the call-out box is placed in screen coordinates, hence
        // getScreenBounds. The box takes ownership of the panel.
        if (state != nullptr)
            juce::CallOutBox::launchAsynchronously (
                makeEqShapePanel (*state, stripColour ()), gearButton->getScreenBounds (), nullptr);
        break;
    case 7:
        saveSampleMeta ();
        break;
    case 8:
        // Only a clear no from hasSampleTags stops the edit; when that callback is not set, the
        // sample is passed on.
        if (sample != nullptr && onEditSampleMeta && !(hasSampleTags && !hasSampleTags (rowIndex)))
            onEditSampleMeta (rowIndex);
        break;
    case 10:
        if (onAddFavorite)
            onAddFavorite (rowIndex);
        break;
    case 11:
        // The state is asked for again at the moment of choosing, and its opposite is requested: 1
        // sends false, 0 sends true.
        if (onPlayAsTrack && queryPlayAsTrack)
            onPlayAsTrack (rowIndex, queryPlayAsTrack (rowIndex) != 1);
        break;
    case 12:
        if (onEditGrid)
            onEditGrid (rowIndex);
        break;
    default:
        break; // dismissed
    }
}

// Without a storable tempo or a listener nothing happens, not even a flash. A failed write flashes
// its message and leaves the field's default alone, so a double-click never returns to a tempo
// that was not stored.
void StripComponent::saveSampleMeta ()
{
    const int bpm = sampleBpmForMeta ();
    if (bpm < 0 || !onSaveSampleMeta)
        return;
    const bool ok = onSaveSampleMeta (rowIndex, bpm);
    if (ok)
    {
        // The stored tempo is where a double-click on the field returns.
        controls->bpmField->defaultValue = (float)bpm;
        controls->bpmField->hasDefault = true;
    }
    flashName (ok ? "saved " + juce::String (bpm) + " BPM" : juce::String ("could not write tags.csv"));
}
} // namespace kobu::ui
