// The edit window's SAMPLE page as it draws for a sample, a synth, a kit and
// a track player, and its ROLL page with keys and with drum pads.

#include "EditWindow.h"

#include "common/UiTestKit.h"
#include "look/TextInkTesting.h"
#include "create/SynthPages.h"
#include "scenes/KitFace.h"
#include "kobu/PlayerState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
using kobu::ui::EditWindow;

// Builds one second of stereo tone afresh on each call. Both channels are equal, so a drawn
// waveform has the same shape on either side.
std::shared_ptr<const kobu::SampleData> toneSample ()
{
    std::vector<float> left (48000), right (48000);
    // The bracketed factor falls from 1 towards 0 and starts again every 12000 frames, at 0,
    // 12000, 24000 and 36000. That gives four decaying bursts with peaks under 0.6, so the
    // waveform has visible structure and never clips.
    for (size_t i = 0; i < left.size (); ++i)
        left[i] = right[i] = 0.6f * std::sin ((float) i * 0.02f) * (1.0f - (float) (i % 12000) / 12000.0f);
    return std::make_shared<const kobu::SampleData> ("tone", "/tone.wav", std::move (left), std::move (right), 48000.0f);
}

// GoogleTest makes a new fixture for each test, so the player and the window start fresh every
// time. Within one test they are shared state: whatever a helper sets stays until it is set again.
class EditWindowScreenTest : public kobu::test::UiTest
{
protected:
    // Declared before the window on purpose. Members are destroyed in reverse order, so the
    // window, which is handed this raw pointer by bind, goes first while the player still exists.
    std::unique_ptr<kobu::PlayerState> player = std::make_unique<kobu::PlayerState> ();
    EditWindow window;

    // Brings the SAMPLE page up for one mode. Every mode gets the same sample, so a test that
    // finds the waveform hidden shows that the mode hid it, not a lack of audio. Callers that
    // check only layout ignore the returned image.
    juce::Image show (int mode, bool track, const char* name)
    {
        player->mode = mode;
        // sampleSide() repeats this size as literals, so change both together.
        window.setSize (1400, 330);
        window.setView (EditWindow::Sample);
        window.bind (player.get (), 1, theme::stripHues[1], "02  tone");
        window.setSample (toneSample (), "02  tone");
        window.setTrackMode (track);
        return picture (name);
    }

    /** The ROLL page of a LOOP player with a one-bar roll loop and a part. */
    juce::Image showRoll (const std::vector<kobu::Note>& part, const char* name)
    {
        player->mode = kobu::ModeLoop;
        // The value is bars times 100, so 100 is one bar, the four beats that the roll tests count
        // on.
        player->seqLengthBarsX100.store (100);
        window.setSize (1000, 330);
        window.setView (EditWindow::Roll);
        window.bind (player.get (), 1, theme::stripHues[1], "02  tone", part);
        // JUCE calls resized from setSize only when the size changes, and here the view and the
        // part arrive after it. The explicit call lays the window out again with both in place.
        window.resized ();
        return picture (name);
    }

    // Draws the window and also leaves the picture in /tmp for a person to look at. If the file
    // cannot be opened the image is still returned, so no check depends on the disk. A repeated
    // name overwrites the earlier picture.
    juce::Image picture (const char* name)
    {
        auto image = kobu::test::snapshot (window);
        image.getPixelAt (0, 0);
        juce::PNGImageFormat png;
        juce::FileOutputStream out (juce::File ("/tmp").getChildFile (juce::String ("kobu-edit-") + name + ".png"));
        if (out.openedOk ())
        {
            // A JUCE file stream opens an existing file at its end. Going back to 0 and truncating
            // there drops the old picture; otherwise a second run would append its PNG after the
            // first.
            out.setPosition (0);
            out.truncate ();
            png.writeImageToStream (image, out);
        }
        return image;
    }

    // Empties the player's ring of patterns, letting go of each one until pop reports that none is
    // left. A destructor's body runs before the members are destroyed, so the player is still
    // valid here.
    ~EditWindowScreenTest () override
    {
        for (kobu::PatternPtr p; player->partRing.pop (p);)
            p.reset ();
    }

    // The area a face should fill, worked out by the layout functions with the window's current
    // split. It holds only after show(), because the 1400 x 330 size is fixed here.
    juce::Rectangle<int> sampleSide () const
    {
        const auto split = window.currentSplit ();
        return kobu::ui::sampleArea (1400, 330, split, kobu::ui::sidePanelWidth (1400, false, split.on));
    }
};

TEST_F (EditWindowScreenTest, ASamplePlayerShowsItsWaveformWithTheZoomAndGridColumn)
{
    const auto image = show (kobu::ModeOneShot, false, "sample");
    // ASSERT rather than EXPECT: the next lines dereference the pointer, so the test has to stop
    // if it is null.
    ASSERT_NE (window.waveformView (), nullptr);
    EXPECT_TRUE (window.waveformView ()->isVisible ());
    EXPECT_EQ (window.waveformView ()->getBounds (), sampleSide ());
    // The controls have different types, and a braced list needs one, hence the casts to the
    // common base. All four must share a right edge, 6 pixels inside the sample side.
    for (juce::Component* c : { (juce::Component*) &window.zoomInButton (), (juce::Component*) &window.zoomOutButton (),
             (juce::Component*) &window.gridChipView (), (juce::Component*) &window.gridChooser () })
    {
        EXPECT_TRUE (c->isVisible ());
        EXPECT_EQ (c->getRight (), sampleSide ().getRight () - 6);
    }
    EXPECT_FALSE (window.viewFaderView ().isVisible ()) << "the roll toolbar is the ROLL page's";
    EXPECT_EQ (window.sampleTabPill ().getText (), "SAMPLE");
    // Takes the commonest colour of a block at the lower left, x 0 to 269 and y 200 to 299, so
    // text or controls that cover part of it do not upset the check.
    EXPECT_TRUE (kobu::test::nearColour (
        kobu::test::mostCommonColour (image, { 0, 200, 270, 100 }), theme::panel, 2)) << "the side panel";
}

// The sample is loaded here too, yet the waveform and its zoom button have to give way to the
// synth's pages, which fill exactly the same area.
TEST_F (EditWindowScreenTest, ASynthPlayerShowsItsPagesOverTheSampleSide)
{
    show (kobu::ModeSynth, false, "synth");
    EXPECT_TRUE (window.getSynthPages ().isVisible ());
    EXPECT_EQ (window.getSynthPages ().getBounds (), sampleSide ());
    EXPECT_FALSE (window.waveformView ()->isVisible ());
    EXPECT_FALSE (window.zoomInButton ().isVisible ());
    EXPECT_EQ (window.sampleTabPill ().getText (), "SYNTH");
}

TEST_F (EditWindowScreenTest, AKitPlayerShowsItsPads)
{
    show (kobu::ModeKit, false, "kit");
    EXPECT_TRUE (window.kitFace ().isVisible ());
    EXPECT_EQ (window.kitFace ().getBounds (), sampleSide ());
    EXPECT_FALSE (window.getSynthPages ().isVisible ());
    EXPECT_FALSE (window.waveformView ()->isVisible ());
    EXPECT_EQ (window.sampleTabPill ().getText (), "KIT");
}

TEST_F (EditWindowScreenTest, ATrackShowsItsFaceTheSwitchAndTheDeckControlsInTheSidePanel)
{
    // The player's mode is the loop mode; it is the track flag that puts the track face in place
    // of the waveform and changes the tab's word.
    show (kobu::ModeLoop, true, "track");
    EXPECT_TRUE (window.trackFaceView ()->isVisible ());
    EXPECT_EQ (window.trackFaceView ()->getBounds (), sampleSide ());
    EXPECT_FALSE (window.waveformView ()->isVisible ());
    EXPECT_TRUE (window.trackSwitchView ().isVisible ());
    EXPECT_TRUE (window.deckControls ().isVisible ());
    EXPECT_LE (window.deckControls ().getRight (), kobu::ui::sidePanelWidth (1400, false, false));
    EXPECT_EQ (window.deckControls ().getHeight (), kobu::ui::DeckControls::kPanelHeight) << "all three rows";
    EXPECT_EQ (window.sampleTabPill ().getText (), "TRACK");
}

// A track in the edit window as high as the main window gives it at its
// default size, its stems on offer: the switch, CLOSE, the panel's fields and
// captions and the stem column read at the type floor and each fits its
// control, the column beside the face's inset. The track face, the deck
// controls and the pitch block are the deck's and the strip's own.
TEST_F (EditWindowScreenTest, ATracksSwitchPanelAndStemColumnReachTheTypeFloor)
{
    player->mode = kobu::ModeLoop;
    window.setSize (1404, 255);
    window.setView (EditWindow::Sample);
    window.bind (player.get (), 1, theme::stripHues[1], "02  tone");
    window.setSample (toneSample (), "02  tone");
    window.setTrackMode (true);
    kobu::ui::StemState stems;
    stems.available = true;
    stems.mask = 2;
    window.setStemPickerState (stems);
    // The size has not changed since the stems were offered, so the layout is run by hand to give
    // the stem column its place.
    window.resized ();
    ASSERT_NE (window.stemPicker (), nullptr);
    ASSERT_TRUE (window.stemPicker ()->isVisible ());
    ASSERT_NE (window.trackFaceView (), nullptr);
    // One pixel of overlap is allowed. With a face at x 300 and an inset of 60, for example, the
    // column may end at 361 but not at 362.
    EXPECT_LE (window.stemPicker ()->getRight (), window.trackFaceView ()->getX () + window.trackFaceView ()->leftInset + 1)
        << "the face's inset leaves the column its room";
    std::vector<juce::Rectangle<int>> others { window.trackFaceView ()->getBounds (), window.deckControls ().getBounds () };
    if (window.controlRow ().pitchBlock->isVisible ())
        others.push_back (window.controlRow ().pitchBlock->getBounds ());
    juce::StringArray seen;
    for (const auto& t : kobu::test::drawnTexts (window))
    {
        // A text belongs to another component only if its area lies wholly inside one of these
        // rectangles. The stem column sits over the face's inset and would be skipped as well, so
        // the next condition lets its own bounds through.
        const bool theirs = std::any_of (others.begin (), others.end (),
            [&] (const juce::Rectangle<int>& r) { return r.contains (t.area); });
        if (theirs && t.area != window.stemPicker ()->getBounds ())
            continue;
        EXPECT_GE (t.ink, theme::kCapitalsFloor) << t.component << ": \"" << t.text << "\" at height " << t.height;
        // A text whose area is the whole window says nothing about the room its control has, so
        // only its ink height is checked.
        if (t.area != window.getLocalBounds ())
        {
            EXPECT_LE (theme::textWidth (theme::mono (t.height, juce::Font::bold), t.text), (float) t.area.getWidth ())
                << t.component << ": \"" << t.text << "\" is cut";
        }
        seen.add (t.text);
    }
    // The loop above would pass if it met no text at all. Looking for these words proves that the
    // panel and the column were really drawn and measured.
    const auto read = seen.joinIntoString ("|");
    for (const char* word : { "PRODUCTION", "TRACK", "CLOSE", "BPM", "PITCH", "STRETCH", "STEM", "VOCALS", "MUSIC" })
        EXPECT_TRUE (read.contains (word)) << word << " in " << read;
}

TEST_F (EditWindowScreenTest, AWindowWithNoPlayerSaysSoAtTheTypeFloor)
{
    window.setSize (1404, 255);
    window.setView (EditWindow::Sample);
    window.bind (nullptr, 0, theme::stripHues[0], {});
    window.resized ();
    const auto texts = kobu::test::drawnTexts (window);
    const auto said = std::find_if (texts.begin (), texts.end (), [] (const auto& t) { return t.text == "noplayer"; });
    // Stops the test when the text is not found, since the end iterator must not be dereferenced
    // below.
    ASSERT_NE (said, texts.end ());
    EXPECT_GE (said->ink, theme::kCapitalsFloor);
}

TEST_F (EditWindowScreenTest, TheRollShowsItsKeysRulerGridNotesAndTheShadeOutsideItsLoop)
{
    // Each note is start beat, length in beats, row and velocity. The loop is four beats long, so
    // the note at beat 5 lies outside it. It has the same velocity as the one at beat 2, so a
    // difference in brightness between them comes from the shade alone.
    const std::vector<kobu::Note> part {
        { 0.0, 1.0, 0, 1.0f }, { 1.0, 0.5, 4, 0.5f }, { 2.0, 1.0, 7, 0.8f }, { 5.0, 1.0, 12, 0.8f },
    };
    showRoll (part, "roll");
    window.setZoom (0.5); // eight beats in view: the loop and a bar after it
    window.selectRow (4, false);
    window.setTakeNotes ({ { 3.0, 0.5, 2, 1.0f } }); // a take growing over the part
    const auto image = picture ("roll");
    const auto area = window.noteBox ();
    const auto hue = theme::adapt (theme::stripHues[1]);
    auto inside = [&] (double beat, int row) {
        const int y = window.rowTop (window.getFirstRow () + window.getVisibleRows () - 1 - row) + 4;
        return image.getPixelAt (window.xOfBeat (beat) + 6, y);
    };
    // A full-velocity note is the strip colour at 0.95; a note after the
    // loop is dimmed.
    const auto loud = inside (0.1, 0);
    // The second point is in the same row, after the note that ends at beat 1, so it shows bare
    // grid on the same row background.
    EXPECT_GT (loud.getBrightness (), inside (1.7, 0).getBrightness ()) << "a note is brighter than the grid";
    EXPECT_LT (std::abs (loud.getHue () - hue.getHue ()), 0.05f);
    EXPECT_LT (inside (5.2, 12).getBrightness (), inside (2.2, 7).getBrightness ()) << "outside the loop: dimmed";
    EXPECT_TRUE (kobu::test::nearColour (inside (3.05, 2), theme::red, 24)) << "take notes are red";
    // The ruler's loop bar carries its length.
    const auto ruler = window.rulerBox ();
    // Half the note box's width spans about four of the eight visible beats, the length of the
    // loop. The wide colour tolerance takes in the blended edges of the letters.
    EXPECT_GT (kobu::test::countPixels (image, ruler.withWidth (area.getWidth () / 2),
                   [&] (juce::Colour c) { return kobu::test::nearColour (c, theme::onAccent, 40); }),
        10)
        << "the 1 BAR label";
    // The empty roll shows its hint instead.
    window.bind (player.get (), 1, theme::stripHues[1], "02  tone");
    const auto empty = picture ("roll-empty");
    // Looks only at a band 14 pixels high across the middle of the note box, where the hint is
    // expected.
    EXPECT_GT (kobu::test::countPixels (empty, area.withSizeKeepingCentre (area.getWidth (), 14),
                   [&] (juce::Colour c) { return kobu::test::nearColour (c, theme::textDim, 30); }),
        40);
}

TEST_F (EditWindowScreenTest, AKitRollNamesItsEightPadsFromKickAtTheBottom)
{
    player->mode = kobu::ModeKit;
    player->seqLengthBarsX100.store (100);
    window.setSize (1400, 330);
    window.setView (EditWindow::Roll);
    window.bind (player.get (), 1, theme::stripHues[1], "02  kit", { { 0.0, 0.25, 0, 0.9f }, { 1.0, 0.25, 2, 0.6f } });
    window.setRowMode (true, 8);
    window.setKitRows (true);
    window.resized ();
    const auto image = picture ("roll-kit");
    // All eight pads are in view with nothing scrolled, which the line numbers 7 and 6 below rely
    // on.
    EXPECT_EQ (window.getVisibleRows (), 8);
    EXPECT_EQ (window.getFirstRow (), 0);
    EXPECT_EQ (window.keyColumnWidth (), kobu::ui::RollGeometry::keyColumnFor (true));
    const auto roll = window.rollBox ();
    // The key cells alternate the white and black key colours.
    const int keyX = roll.getX () + 8 + 3;
    EXPECT_TRUE (kobu::test::nearColour (image.getPixelAt (keyX, window.rowTop (7) + 2), theme::keyWhite, 2))
        << "KICK, pad 0, at the bottom";
    EXPECT_TRUE (kobu::test::nearColour (image.getPixelAt (keyX, window.rowTop (6) + 2), theme::keyBlack, 2));
}
} // namespace

namespace
{
// The faces the edit window shows over its sample side at the window's
// default size (1404 x 255): a synth's pages, each tab, and a kit's pads.
// Every text a musician reads there reaches the floor, holds its word and
// lies under no control.
TEST_F (EditWindowScreenTest, TheSynthAndKitFacesReachTheTypeFloor)
{
    struct Case
    {
        int mode;
        bool track;
        int synthPage; // -1 for none
    };
    const std::vector<Case> cases { { kobu::ModeSynth, false, 0 }, { kobu::ModeSynth, false, 1 }, { kobu::ModeSynth, false, 2 },
        { kobu::ModeSynth, false, 3 }, { kobu::ModeKit, false, -1 } };
    // One window serves every case, so each pass sets the mode, view, sample and track flag again
    // rather than rely on what the last case left.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("mode ") + juce::String (c.mode) + " page " + juce::String (c.synthPage));
        player->mode = c.mode;
        window.setSize (1404, 255);
        window.setView (EditWindow::Sample);
        window.bind (player.get (), 1, theme::stripHues[1], "02  tone");
        window.setSample (toneSample (), "02  tone");
        window.setTrackMode (c.track);
        if (c.synthPage >= 0)
            window.getSynthPages ().showPage (c.synthPage);
        // From the second case on, setSize changes nothing and triggers no layout, so the newly
        // chosen page needs this call.
        window.resized ();
        // The temporary string lives until the end of the full expression, so its raw pointer is
        // valid throughout the call. Storing that pointer in a variable first would leave it
        // dangling.
        picture (c.synthPage >= 0 ? (juce::String ("synth-floor-") + juce::String (c.synthPage)).toRawUTF8 () : "kit-floor");
        std::vector<juce::Rectangle<int>> faces;
        for (juce::Component* f : { (juce::Component*) &window.getSynthPages (), (juce::Component*) &window.kitFace (),
                 (juce::Component*) window.trackFaceView (), (juce::Component*) &window.deckControls () })
            if (f != nullptr && f->isVisible ())
                faces.push_back (f->getBounds ());
        // With no face collected, the loop below would skip every text and the case would pass
        // without checking anything.
        ASSERT_FALSE (faces.empty ());
        for (const auto& t : kobu::test::drawnTexts (window))
        {
            if (! std::any_of (faces.begin (), faces.end (), [&] (const auto& r) { return r.contains (t.area); }))
                continue;
            EXPECT_GE (t.ink, theme::kCapitalsFloor)
                << t.component << " at " << t.area.toString () << ": \"" << t.text << "\" at height " << t.height;
        }

        // Bold type at the floor height, used to measure the words: an area narrower than this
        // cannot hold its word at the smallest size allowed.
        const auto& font = theme::mono (theme::kFloorFontHeight, juce::Font::bold);
        if (c.synthPage >= 0)
        {
            // Each caption and section title holds its word and lies over
            // no control; no control leaves the page.
            auto& pages = window.getSynthPages ();
            std::vector<std::pair<juce::String, juce::Rectangle<int>>> captions;
            // The words come from the constant page table and the areas from the live page, so the
            // two must keep their sections in the same order.
            for (int s = 0; s < 2; ++s)
                captions.push_back ({ kobu::ui::kSynthPages[(size_t)c.synthPage].sections[s].title, pages.getSections ()[(size_t)s].title });
            // Choices of other pages are left out, and so are those with no caption area, which
            // would fail the width check.
            for (const auto& choice : pages.getChoices ())
                if (choice.page == c.synthPage && ! choice.caption.isEmpty ())
                    captions.push_back ({ choice.control->label, choice.caption });
            for (const auto& [word, area] : captions)
            {
                EXPECT_LE (theme::textWidth (font, word), (float) area.getWidth ()) << word << " is cut";
                for (auto* child : pages.getChildren ())
                {
                    // Hidden children may keep bounds that overlap this page's captions, so only
                    // visible ones count.
                    if (! child->isVisible ())
                        continue;
                    EXPECT_FALSE (child->getBounds ().intersects (area)) << word << " lies under " << child->getBounds ().toString ();
                }
            }
            for (const auto& k : pages.getKnobs ())
                if (k.page == c.synthPage)
                {
                    EXPECT_TRUE (k.knob->isVisible ()) << k.knob->word << " is left out";
                    EXPECT_TRUE (pages.getLocalBounds ().contains (k.knob->getBounds ())) << k.knob->word << " is cut";
                    EXPECT_LE (theme::textWidth (font, k.knob->word), (float) k.knob->getWidth ()) << k.knob->word << " is cut";
                }
        }
        if (c.mode == kobu::ModeKit)
        {
            // Each pad's number and name fit beside its buttons, none over
            // another (the buttons share their one-pixel borders).
            for (int pad = 0; pad < 8; ++pad)
            {
                const auto& tile = window.kitFace ().tile (pad);
                const juce::String name = juce::String (pad + 1) + " " + tile.name;
                EXPECT_LE (theme::textWidth (font, name), (float) tile.labelArea.getWidth ()) << name << " is cut";
                // Starts with the label and grows by each visible control, so every control is
                // compared with the label and with all controls before it, each pair once.
                std::vector<juce::Rectangle<int>> taken { tile.labelArea };
                for (auto* child : tile.getChildren ())
                {
                    if (! child->isVisible ())
                        continue;
                    const auto b = child->getBounds ();
                    EXPECT_TRUE (tile.getLocalBounds ().contains (b)) << name << ": a control is cut";
                    // Taking one pixel off the left and right allows a shared border. A button
                    // from x 10 to 30 shrinks to 11 to 29, so a neighbour starting at 29 passes
                    // and one starting at 28 fails. Vertical overlap gets no such allowance.
                    for (const auto& other : taken)
                        EXPECT_FALSE (other.reduced (1, 0).intersects (b)) << name << ": " << b.toString () << " lies over " << other.toString ();
                    taken.push_back (b);
                }
            }
        }
    }
}
} // namespace
