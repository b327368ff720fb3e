// The vocabulary editor's dialogs on the display and a band row with its
// overflow chip, as the user sees them.

#include "AiPanelTesting.h"
#include "VocabEditor.h"
#include "look/TextInkTesting.h"

using kobu::library::SampleTags;
using kobu::library::TagSource;
using kobu::ui::AiPanel;
using kobu::ui::VocabEditor;

namespace
{
// Counts the answers the dialogs give, and closes whatever dialog a test left open, so that an
// assertion that stops a test early leaves no modal window behind for the next one.
class VocabScreenTest : public kobu::test::AiPanelTest
{
protected:
    void TearDown() override
    {
        // No dialog outlives its test.
        auto& desktop = juce::Desktop::getInstance();
        // Counts down, so that a component leaving the desktop during the loop does not shift the
        // ones still to be visited.
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* dialog = dynamic_cast<juce::DialogWindow*> (desktop.getComponent (i)))
                dialog->exitModalState (0);
        // The end of a modal state is delivered through the message loop, so messages have to run
        // before the base class takes the rest of the fixture down.
        kobu::test::dispatchUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; });
        AiPanelTest::TearDown();
    }

    // Raised by the callbacks given to VocabEditor::open. A test that opens several dialogs and
    // expects one answer from each sets it back to 0 itself.
    int answers = 0;
};

int near (const juce::Image& image, juce::Rectangle<int> area, juce::Colour c, int tolerance)
{
    return kobu::test::countInk (image, area, c, tolerance);
}
} // namespace

TEST_F (VocabScreenTest, TheDialogsOpenAtTheirSizesAndCloseOnEscapeWithoutAnAnswer)
{
    kobu::library::UserVocab vocab;
    struct Case
    {
        VocabEditor::Kind kind;
        const char* title;
        int height;
    } cases[] = { { VocabEditor::ownInstrument, "Your instrument", 240 }, { VocabEditor::genreWord, "Your word", 600 },
                  { VocabEditor::styleWord, "Your word", 600 } };
    for (const auto& c : cases)
    {
        auto* e = VocabEditor::open (c.kind, vocab, [this] (const VocabEditor::Entry&) { ++answers; }, nullptr);
        auto* dialog = e->findParentComponentOfClass<juce::DialogWindow>();
        ASSERT_NE (dialog, nullptr) << c.title;
        EXPECT_EQ (dialog->getName(), c.title);
        EXPECT_FALSE (dialog->isResizable());
        EXPECT_TRUE (dialog->isUsingNativeTitleBar());
        // Made at its size; a display without a window manager may add the frame it cannot draw.
        EXPECT_EQ (VocabEditor::sizeFor (c.kind), juce::Rectangle<int> (640, c.height));
        EXPECT_GE (e->getWidth(), 640);
        EXPECT_GE (e->getHeight(), c.height);
        EXPECT_TRUE (dialog->isShowing());
        // The window is deleted from the message loop after Escape, so the safe pointer tells when
        // it is gone. Neither e nor dialog may be used after that.
        juce::Component::SafePointer<juce::DialogWindow> window (dialog);
        EXPECT_TRUE (static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return window == nullptr; })) << c.title;
    }
    EXPECT_EQ (answers, 0) << "Escape calls nothing";
}

TEST_F (VocabScreenTest, ReturnInNameSavesAndTheMessageLineShowsTheHintUntilAnError)
{
    kobu::library::UserVocab vocab;
    // Each mode gets an editor of its own, since the successful save at the end of a round closes
    // the dialog.
    for (int mode : { 0, 1 })
    {
        useMode (mode);
        auto* e = VocabEditor::open (VocabEditor::genreWord, vocab, [this] (const VocabEditor::Entry&) { ++answers; }, nullptr);
        juce::Component::SafePointer<juce::DialogWindow> window (e->findParentComponentOfClass<juce::DialogWindow>());
        e->nameField().setText ("zorbly", juce::dontSendNotification);
        // The message line: on a line of its own over CANCEL and OK.
        const auto ok = e->okPill().getBounds();
        // The line is 18 high and ends 4 above the OK pill: with the pill's top at 560 it covers
        // 538 to 556. It runs from x 16 to the pill's right edge.
        const juce::Rectangle<int> line (16, ok.getY() - 4 - 18, ok.getRight() - 16, 18);
        auto shot = kobu::test::snapshot (*e);
        EXPECT_GT (near (shot, line, theme::textDim, 40), 40) << "the hint in the label colour";
        EXPECT_EQ (near (shot, line, theme::amber, 40), 0);

        // Calling an empty std::function throws, so the handler is checked before it is called
        // directly in place of a key press.
        ASSERT_TRUE (e->nameField().onReturnKey);
        e->nameField().onReturnKey();
        EXPECT_EQ (answers, 0);
        EXPECT_EQ (e->error(), "a word is made of at least one genre, style word or tempo");
        shot = kobu::test::snapshot (*e);
        EXPECT_GT (near (shot, line, theme::amber, 40), 12) << "the error in the warning colour";

        // A tempo is one of the parts the error asked for, so the same Return that was refused
        // with a name alone now saves and answers once.
        e->setBpmFrom ("124");
        e->nameField().onReturnKey();
        EXPECT_EQ (answers, 1);
        EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return window == nullptr; })) << "OK closes it";
        answers = 0;
    }
}

TEST_F (VocabScreenTest, TheEditorsLookAsTheyShould)
{
    kobu::library::UserVocab vocab;
    // The editors are made without a dialog around them, so the pictures hold no window frame.
    VocabEditor instrument (VocabEditor::ownInstrument, vocab, {});
    instrument.setNameText ("Dusty Keys");
    EXPECT_TRUE (kobu::test::matchesGolden (kobu::test::snapshot (instrument),
                                            kobu::test::goldenFolder ("app/src/aipanel/golden").getChildFile ("vocab-instrument.png")));
    VocabEditor word (VocabEditor::styleWord, vocab, {});
    word.prefill ("name=zorbly;genre=techno;style=dark,gritty;bpm=130-140");
    // Replaces the prefilled tempo with one that save refuses, so that the picture shows the error
    // line together with filled fields.
    word.setBpmFrom ("30");
    EXPECT_FALSE (word.save());
    EXPECT_TRUE (kobu::test::matchesGolden (kobu::test::snapshot (word),
                                            kobu::test::goldenFolder ("app/src/aipanel/golden").getChildFile ("vocab-word.png")));
    // Both read at the floor, the error over the buttons whole.
    for (auto* editor : { &instrument, &word })
    {
        juce::StringArray seen;
        for (const auto& t : kobu::test::drawnTexts (*editor))
        {
            EXPECT_GE (t.ink, theme::kCapitalsFloor) << t.component << ": \"" << t.text << "\" at height " << t.height;
            seen.add (t.text);
        }
        EXPECT_TRUE (seen.joinIntoString ("|").contains ("CANCEL")) << seen.joinIntoString ("|");
    }
}

TEST_F (VocabScreenTest, ABandRowWithItsOverflowChip)
{
    std::vector<SampleTags> rows;
    // Instrument i gets 18 - i rows, so 0 has 18, 17 has one, and no two have the same count. That
    // makes 171 rows over 18 instruments, enough for the overflow chip to be needed.
    for (int i = 0; i < 18; ++i)
        for (int n = 0; n <= 17 - i; ++n)
        {
            SampleTags r = kobu::test::rowAt (folder.getChildFile ("s" + juce::String (i) + "-" + juce::String (n) + ".wav"));
            r.instrument = { i, 0.9f, TagSource::filename };
            rows.push_back (r);
        }
    library.put (rows);
    ASSERT_TRUE (library.vocabulary.addInstrument ({ "dustykeys", 12, {} }).empty());
    auto& p = make();
    p.rebuildBands();
    const auto& band = p.bandRow (AiPanel::instrumentBand);
    ASSERT_TRUE (band.overflow->isVisible());
    // The strip starts 3 above the add chip: with the chip at y 100 it covers 97 to 127. The
    // chips' bounds are in page coordinates, so the checks below move them up by the strip's top.
    const auto line = juce::Rectangle<int> (0, band.add->getY() - 3, 900, 30);
    // getClippedImage still refers to the whole page's pixels; createCopy makes the strip an image
    // of its own.
    const auto shot = kobu::test::snapshot (p.samplesPage()).getClippedImage (line).createCopy();
    // The row label, the own word in the warning tint first, the overflow and add chips.
    EXPECT_GT (near (shot, band.labelArea.translated (0, -line.getY()), theme::textDim, 40), 10) << "INSTRUMENT";
    EXPECT_GT (near (shot, band.entries[0].chip->getBounds().translated (0, -line.getY()), theme::adapt (theme::amber), 60), 20);
    EXPECT_TRUE (band.overflow->getText().startsWith ("+"));
    EXPECT_TRUE (kobu::test::matchesGolden (
        shot, kobu::test::goldenFolder ("app/src/aipanel/golden").getChildFile ("vocab-band.png")));
}
