#include "SampleMetaEditor.h"

#include "common/UiTestKit.h"
#include "look/TextInkTesting.h"

#include "kobu/library/GenreStyleWords.h"

#include <gtest/gtest.h>

#include <optional>

using kobu::library::SampleTags;
using kobu::library::TagSource;
using kobu::library::TagValue;
using kobu::ui::SampleMetaEditor;

namespace
{
template <typename T> TagValue<T> heard (T v, TagSource s = TagSource::filename) { return { v, 0.7f, s }; }

class MetaEditorTest : public kobu::test::UiTest
{
protected:
    std::optional<SampleTags> answer;
    int answers = 0;

    std::unique_ptr<SampleMetaEditor> editorFor (const SampleTags& row)
    {
        auto e = std::make_unique<SampleMetaEditor> (row, [this] (const SampleTags& r) { answer = r; ++answers; }, nullptr);
        e->resized();
        return e;
    }

    static SampleTags tidyRow()
    {
        SampleTags r;
        r.path = "/Samples/Vinyl Drums/loop 01.wav";
        r.bpm = heard (124, TagSource::audio);
        r.kind = heard (0);
        r.root = heard (std::string ("Bb"), TagSource::ai);
        r.scale = heard (std::string ("minor"), TagSource::ai);
        r.instrument = heard (9);
        r.genre = heard (std::string ("house"), TagSource::folder);
        r.style = heard (std::string ("dark tape"), TagSource::ai);
        return r;
    }
};
} // namespace

TEST_F (MetaEditorTest, OkWithoutChangesHandsBackTheRowAsItWas)
{
    auto oddScale = tidyRow();
    oddScale.scale = heard (std::string ("dorian"), TagSource::audio);
    auto offList = tidyRow();
    offList.genre = heard (std::string ("vaporwave"));
    offList.genre2 = heard (std::string ("polka"));
    auto oddRoot = tidyRow();
    oddRoot.root = heard (std::string ("H"));
    auto slow = tidyRow();
    slow.bpm = heard (20, TagSource::audio);
    struct Case
    {
        const char* what;
        SampleTags row;
    } cases[] = { { "in range", tidyRow() }, { "dorian", oddScale }, { "off-list genres", offList },
                  { "unknown root", oddRoot }, { "tempo 20", slow } };
    for (const auto& c : cases)
    {
        answer.reset();
        auto e = editorFor (c.row);
        EXPECT_TRUE (e->save()) << c.what;
        ASSERT_TRUE (answer.has_value()) << c.what;
        EXPECT_TRUE (*answer == c.row) << c.what << ": every tag keeps its value, confidence and source";
    }
}

TEST_F (MetaEditorTest, AFlatRootShowsItsSharpAndStaysFlat)
{
    auto e = editorFor (tidyRow());
    EXPECT_EQ (e->rootField().currentText(), "A#");
    e->rootField().choose (1); // C
    e->rootField().choose (11); // A# again
    ASSERT_TRUE (e->save());
    EXPECT_EQ (answer->root, tidyRow().root) << "Bb as it was, the AI's";

    e = editorFor (tidyRow());
    e->rootField().choose (1);
    ASSERT_TRUE (e->save());
    EXPECT_EQ (answer->root, (TagValue<std::string> { std::string ("C"), 1.0f, TagSource::user }));
}

TEST_F (MetaEditorTest, ChangedFieldsBecomeTheUsers)
{
    auto row = tidyRow();
    row.userInstrument = heard (std::string ("boom"));
    auto e = editorFor (row);
    e->setBpmText ({});
    e->setGenre ("techno");
    e->setGenre2 ("techno");
    e->setInstrument (0, "thump");
    e->clearInstrumentPill().onClick();
    e->scaleField().choose (2);
    ASSERT_TRUE (e->save());
    EXPECT_EQ (answer->bpm, (TagValue<int> { std::nullopt, 0.0f, TagSource::user }));
    EXPECT_EQ (answer->genre, (TagValue<std::string> { std::string ("techno"), 1.0f, TagSource::user }));
    EXPECT_EQ (answer->genre2, row.genre2) << "the same genre twice gives no second genre";
    EXPECT_EQ (answer->instrument, (TagValue<int> { std::nullopt, 0.0f, TagSource::user }));
    EXPECT_EQ (answer->userInstrument, (TagValue<std::string> { std::nullopt, 0.0f, TagSource::user }));
    EXPECT_EQ (answer->scale, (TagValue<std::string> { std::string ("major"), 1.0f, TagSource::user }));
    EXPECT_EQ (answer->root, row.root);

    SampleTags bare;
    bare.path = "/s/b.wav";
    e = editorFor (bare);
    EXPECT_EQ (e->instrumentPill().getText(), juce::String::fromUTF8 ("\xe2\x80\x94  pick\xe2\x80\xa6"));
    e->setGenre ("house");
    e->setGenre2 ("house");
    e->setInstrument (0, {});
    EXPECT_EQ (e->instrumentPill().getText(), "KICK");
    ASSERT_TRUE (e->save());
    EXPECT_EQ (*answer->genre.value, "house");
    EXPECT_FALSE (answer->genre2.value.has_value());
    EXPECT_EQ (answer->instrument, (TagValue<int> { 0, 1.0f, TagSource::user }));
    EXPECT_FALSE (answer->userInstrument.value.has_value());
}

TEST_F (MetaEditorTest, TempoIsFortyToThreeHundred)
{
    struct Case
    {
        const char* typed;
        bool accepted;
    };
    for (const auto c : { Case { "40", true }, { "300", true }, { "39", false }, { "301", false }, { "0", false } })
    {
        answer.reset();
        auto e = editorFor (tidyRow());
        e->setBpmText (c.typed);
        EXPECT_EQ (e->save(), c.accepted) << c.typed;
        EXPECT_EQ (answer.has_value(), c.accepted) << c.typed;
        if (c.accepted)
            EXPECT_EQ (answer->bpm, (TagValue<int> { juce::String (c.typed).getIntValue(), 1.0f, TagSource::user }));
        else
            EXPECT_EQ (e->message(), "BPM is 40 to 300") << c.typed;
    }
    auto e = editorFor (tidyRow());
    e->bpmField().setText ({}, juce::dontSendNotification);
    e->bpmField().insertTextAtCaret ("1234x");
    EXPECT_EQ (e->bpmField().getText(), "123");
}

TEST_F (MetaEditorTest, MoreThanFiveStyleWordsOpenChosenAndComeBackAsFive)
{
    auto row = tidyRow();
    row.style = heard (std::string ("dark warm tape piano swing vinyl acid"));
    auto e = editorFor (row);
    EXPECT_EQ (e->stylePicker().words().size(), 7u);
    EXPECT_EQ (e->styleLabelText(), "STYLE  7 / 5");
    e->stylePicker().toggleWord ("bright");
    EXPECT_EQ (e->message(), "up to 5 style words");
    EXPECT_EQ (e->messageLine(), "up to 5 style words");
    ASSERT_TRUE (e->save());
    EXPECT_EQ (answer->style, (TagValue<std::string> { std::string ("dark warm tape piano swing"), 1.0f, TagSource::user }));
}

TEST_F (MetaEditorTest, TheDialogClosesOnEscapeAndSavesOnReturn)
{
    auto row = tidyRow();
    auto* e = SampleMetaEditor::open (row, [this] (const SampleTags& r) { answer = r; ++answers; }, nullptr, nullptr);
    auto* dialog = e->findParentComponentOfClass<juce::DialogWindow>();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Sample metadata");
    EXPECT_FALSE (dialog->isResizable());
    EXPECT_EQ (e->messageLine(), juce::String::fromUTF8 ("what you set here is yours \xe2\x80\x94 a re-analysis will not overwrite it"));
    EXPECT_EQ (e->styleLabelText(), "STYLE  2 / 5");

    juce::Component::SafePointer<juce::DialogWindow> window (dialog);
    EXPECT_TRUE (static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return window == nullptr; })) << "Escape closes it";
    EXPECT_EQ (answers, 0);

    e = SampleMetaEditor::open (row, [this] (const SampleTags& r) { answer = r; ++answers; }, nullptr, nullptr);
    window = e->findParentComponentOfClass<juce::DialogWindow>();
    e->bpmField().setText ("128", juce::dontSendNotification);
    e->bpmField().onReturnKey();
    EXPECT_EQ (answers, 1);
    EXPECT_EQ (answer->bpm.value, 128);
    EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return window == nullptr; })) << "OK closes it";
}

TEST_F (MetaEditorTest, TheLayoutAndLook)
{
    auto e = editorFor (tidyRow());
    EXPECT_EQ (e->getWidth(), 640);
    EXPECT_EQ (e->getHeight(), 640);
    // Rows of an 18-pixel label over a 30-pixel field, 8 apart; the message on
    // a line of its own over OK and CANCEL.
    EXPECT_EQ (e->bpmField().getBounds(), juce::Rectangle<int> (16, 60, 80, 30));
    EXPECT_EQ (e->kindField().getBounds(), juce::Rectangle<int> (104, 60, 130, 30));
    EXPECT_EQ (e->scaleField().getBounds(), juce::Rectangle<int> (330, 60, 100, 30));
    EXPECT_EQ (e->instrumentPill().getBounds(), juce::Rectangle<int> (16, 116, 260, 30));
    EXPECT_EQ (e->clearInstrumentPill().getBounds(), juce::Rectangle<int> (284, 116, 34, 30));
    EXPECT_EQ (e->genre2Field().getBounds(), juce::Rectangle<int> (204, 172, 180, 30));
    EXPECT_EQ (e->okPill().getBounds(), juce::Rectangle<int> (514, 596, 110, 30));
    EXPECT_EQ (e->cancelPill().getBounds(), juce::Rectangle<int> (396, 596, 110, 30));
    EXPECT_EQ (e->stylePicker().getBounds(), juce::Rectangle<int> (16, 230, 608, 336));
    EXPECT_EQ (e->styleLabelArea(), juce::Rectangle<int> (16, 210, 608, 18));
    // Every text reads at the floor: the name, the labels, the fields, the
    // style list, the message and the buttons.
    juce::StringArray seen;
    for (const auto& t : kobu::test::drawnTexts (*e))
    {
        EXPECT_GE (t.ink, theme::kCapitalsFloor) << t.component << ": \"" << t.text << "\" at height " << t.height;
        seen.add (t.text);
    }
    for (const char* text : { "BPM", "GENRE2", "STYLE", "LOOP", "CHARACTER", "re-analysiswillnotoverwriteit", "CANCEL", "OK" })
        EXPECT_TRUE (seen.joinIntoString ("|").contains (text)) << text;
    EXPECT_TRUE (kobu::test::matchesGolden (kobu::test::snapshot (*e), kobu::test::goldenFolder ("app/src/aipanel/golden")
                                                                           .getChildFile ("sample-metadata.png")));
}
