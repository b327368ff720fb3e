// The edit window's SAMPLE page as it draws for a sample, a synth, a kit and
// a track player.

#include "EditWindow.h"

#include "kobu/PlayerState.h"
#include "shell/UiTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using kobu::ui::EditWindow;

std::shared_ptr<const kobu::SampleData> toneSample ()
{
    std::vector<float> left (48000), right (48000);
    for (size_t i = 0; i < left.size (); ++i)
        left[i] = right[i] = 0.6f * std::sin ((float) i * 0.02f) * (1.0f - (float) (i % 12000) / 12000.0f);
    return std::make_shared<const kobu::SampleData> ("tone", "/tone.wav", std::move (left), std::move (right), 48000.0f);
}

class EditWindowScreenTest : public kobu::test::UiTest
{
protected:
    std::unique_ptr<kobu::PlayerState> player = std::make_unique<kobu::PlayerState> ();
    EditWindow window;

    juce::Image show (int mode, bool track, const char* name)
    {
        player->mode = mode;
        window.setSize (1400, 330);
        window.setView (EditWindow::Sample);
        window.bind (player.get (), 1, theme::stripHues[1], "02  tone");
        window.setSample (toneSample (), "02  tone");
        window.setTrackMode (track);
        auto image = kobu::test::snapshot (window);
        image.getPixelAt (0, 0);
        juce::PNGImageFormat png;
        juce::FileOutputStream out (juce::File ("/tmp").getChildFile (juce::String ("kobu-edit-") + name + ".png"));
        if (out.openedOk ())
        {
            out.setPosition (0);
            out.truncate ();
            png.writeImageToStream (image, out);
        }
        return image;
    }

    juce::Rectangle<int> sampleSide () const
    {
        const auto split = window.currentSplit ();
        return kobu::ui::sampleArea (1400, 330, split, kobu::ui::sidePanelWidth (1400, false, split.on));
    }
};

TEST_F (EditWindowScreenTest, ASamplePlayerShowsItsWaveformWithTheZoomAndGridColumn)
{
    const auto image = show (kobu::ModeOneShot, false, "sample");
    ASSERT_NE (window.waveformView (), nullptr);
    EXPECT_TRUE (window.waveformView ()->isVisible ());
    EXPECT_EQ (window.waveformView ()->getBounds (), sampleSide ());
    for (juce::Component* c : { (juce::Component*) &window.zoomInButton (), (juce::Component*) &window.zoomOutButton (),
             (juce::Component*) &window.gridChipView (), (juce::Component*) &window.gridChooser () })
    {
        EXPECT_TRUE (c->isVisible ());
        EXPECT_EQ (c->getRight (), sampleSide ().getRight () - 6);
    }
    EXPECT_FALSE (window.viewFaderView ().isVisible ()) << "the roll toolbar is the ROLL page's";
    EXPECT_EQ (window.sampleTabPill ().getText (), "SAMPLE");
    EXPECT_TRUE (kobu::test::nearColour (
        kobu::test::mostCommonColour (image, { 0, 200, 270, 100 }), theme::panel, 2)) << "the side panel";
}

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
    show (kobu::ModeLoop, true, "track");
    EXPECT_TRUE (window.trackFaceView ()->isVisible ());
    EXPECT_EQ (window.trackFaceView ()->getBounds (), sampleSide ());
    EXPECT_FALSE (window.waveformView ()->isVisible ());
    EXPECT_TRUE (window.trackSwitchView ().isVisible ());
    EXPECT_TRUE (window.deckControls ().isVisible ());
    EXPECT_LE (window.deckControls ().getRight (), kobu::ui::sidePanelWidth (1400, false, false));
    EXPECT_LE (window.deckControls ().getHeight (), 85);
    EXPECT_EQ (window.sampleTabPill ().getText (), "TRACK");
}
} // namespace
