#include "VocabEditor.h"

#include "common/UiTestKit.h"

#include <gtest/gtest.h>

#include <optional>

using kobu::library::UserVocab;
using kobu::ui::VocabEditor;

namespace
{
class VocabEditorTest : public kobu::test::UiTest
{
protected:
    std::unique_ptr<VocabEditor> editor (VocabEditor::Kind kind)
    {
        auto e = std::make_unique<VocabEditor> (kind, vocab, [this] (const VocabEditor::Entry& a) {
            answer = a;
            ++answers;
        });
        e->resized();
        return e;
    }

    UserVocab vocab;
    std::optional<VocabEditor::Entry> answer;
    int answers = 0;
};
} // namespace

TEST_F (VocabEditorTest, OkChecksTheNameAndWhatAWordIsMadeOf)
{
    ASSERT_TRUE (vocab.addInstrument ({ "dustykeys", 12, {} }).empty());
    struct Case
    {
        const char* what;
        VocabEditor::Kind kind;
        const char* name;
        const char* prefill;
        const char* error; ///< empty: accepted
    } cases[] = {
        { "blanks", VocabEditor::genreWord, "   ", "bpm=120", "a word needs at least one letter or digit" },
        { "punctuation", VocabEditor::styleWord, "?!", "bpm=120", "a word needs at least one letter or digit" },
        { "a name alone", VocabEditor::genreWord, "triphop", "", "a word is made of at least one genre, style word or tempo" },
        { "BPM FROM alone", VocabEditor::genreWord, "triphop", "bpm=120", "" },
        { "too slow", VocabEditor::genreWord, "triphop", "bpm=30", "BPM is 40 to 300" },
        { "the top tempo", VocabEditor::genreWord, "triphop", "bpm=300", "" },
        { "past it", VocabEditor::genreWord, "triphop", "bpm=301", "BPM is 40 to 300" },
        { "TO past it", VocabEditor::styleWord, "triphop", "bpm=120-301", "BPM is 40 to 300" },
        { "FROM above TO is the library's to order", VocabEditor::genreWord, "triphop", "bpm=128-120", "" },
        { "GENRE 2 equal to GENRE", VocabEditor::genreWord, "triphop", "genre=house;genre2=house", "" },
        { "a style word alone", VocabEditor::styleWord, "zorbly", "style=dark", "" },
        { "a genre's name", VocabEditor::genreWord, "House", "genre=house", "that is already a genre" },
        { "an own word's name", VocabEditor::genreWord, "Dusty Keys", "bpm=120", "that word is already yours" },
        { "an instrument's name", VocabEditor::ownInstrument, "Kick", "", "that is one of the eighteen instruments" },
        { "an own instrument", VocabEditor::ownInstrument, "bell", "", "" },
    };
    for (const auto& c : cases)
    {
        answer.reset();
        answers = 0;
        auto e = editor (c.kind);
        e->setNameText (c.name);
        e->prefill (c.prefill);
        const bool ok = e->save();
        EXPECT_EQ (ok, *c.error == 0) << c.what;
        EXPECT_EQ (e->error(), juce::String (c.error)) << c.what;
        EXPECT_EQ (answers, ok ? 1 : 0) << c.what;
        if (ok)
            EXPECT_EQ (answer->instrument.has_value(), c.kind == VocabEditor::ownInstrument) << c.what;
        else
            EXPECT_EQ (e->messageLine(), juce::String (c.error)) << c.what << ": the error shows";
    }
}

TEST_F (VocabEditorTest, AWordCarriesItsBandGenresTempoAndAliases)
{
    auto e = editor (VocabEditor::styleWord);
    e->setNameText (" Zorbly ");
    e->setAliasesText ("a;b,,c ; ");
    e->prefill ("genre=house;genre2=house;bpm=120-128;style=Distortion,nonsense, warm");
    ASSERT_TRUE (e->save());
    ASSERT_TRUE (answer->bundle.has_value());
    EXPECT_FALSE (answer->instrument.has_value());
    const auto& c = *answer->bundle;
    EXPECT_EQ (c.name, "Zorbly") << "as typed, trimmed: the library brings it to key form";
    EXPECT_EQ (c.band, UserVocab::ConceptBand::style);
    EXPECT_EQ (c.aliases, (std::vector<std::string> { "a", "b", "c" }));
    EXPECT_EQ (c.genre, std::optional<std::string> ("house"));
    EXPECT_EQ (c.genre2, std::optional<std::string> ("house")) << "kept: the library drops it when it stores the word";
    EXPECT_EQ (c.bpmLo, std::optional<int> (120));
    EXPECT_EQ (c.bpmHi, std::optional<int> (128));
    EXPECT_EQ (c.style, (std::vector<std::string> { "distorted", "warm" }));

    auto g = editor (VocabEditor::genreWord);
    g->setNameText ("triphop");
    g->prefill ("bpm=120");
    ASSERT_TRUE (g->save());
    EXPECT_EQ (answer->bundle->band, UserVocab::ConceptBand::genre);
    EXPECT_FALSE (answer->bundle->genre.has_value()) << "\xe2\x80\x94 is no genre";
    EXPECT_FALSE (answer->bundle->bpmHi.has_value());
}

TEST_F (VocabEditorTest, HarmonyIsMonoOrPolyAndAFamilyChangeStartsAtItsFirstKind)
{
    auto e = editor (VocabEditor::ownInstrument);
    EXPECT_EQ (e->familyField().selectedIndex, 5) << "Harmony, the family of keys/piano";
    EXPECT_EQ (e->kindOfLabel(), "MONO / POLY");
    EXPECT_EQ (e->kindOfField().items, juce::StringArray (juce::String::fromUTF8 ("MONO \xe2\x80\x94 one note, like keys/piano"),
                                                          juce::String::fromUTF8 ("POLY \xe2\x80\x94 already a chord, like chords")));
    e->setNameText ("Dusty Keys");
    struct Case
    {
        int choice, parent;
    } harmony[] = { { 0, 12 }, { 1, 13 } };
    for (const auto& c : harmony)
    {
        e->kindOfField().choose (c.choice);
        ASSERT_TRUE (e->save());
        EXPECT_EQ (answer->instrument->parent, c.parent);
        EXPECT_EQ (answer->instrument->name, "Dusty Keys");
    }

    e->familyField().choose (0);
    EXPECT_EQ (e->kindOfLabel(), "A KIND OF");
    EXPECT_EQ (e->kindOfField().items, juce::StringArray ("a kind of kick", "a kind of toms"));
    EXPECT_EQ (e->parents(), (std::vector<int> { 0, 1 }));
    e->kindOfField().choose (1);
    e->familyField().choose (2);
    EXPECT_EQ (e->kindOfField().selectedIndex, 0) << "a new family starts at its first kind";
    EXPECT_EQ (e->kindOfField().items, juce::StringArray ("a kind of hihat", "a kind of shakers", "a kind of cymbals"));
    e->familyField().choose (7);
    ASSERT_TRUE (e->save());
    EXPECT_EQ (answer->instrument->parent, 16);

    // Nothing chosen under A KIND OF.
    e->kindOfField().setSelectedIndex (-1);
    EXPECT_FALSE (e->save());
    EXPECT_EQ (e->error(), "pick MONO or POLY");
}

TEST_F (VocabEditorTest, ThePrefillSetsTheFieldsItNames)
{
    struct Case
    {
        VocabEditor::Kind kind;
        const char* prefill;
        const char *from, *to;
        int family, kindOf, genre, genre2;
    } cases[] = {
        { VocabEditor::genreWord, "bpm=120", "120", "", -1, -1, 0, 0 },
        { VocabEditor::genreWord, "bpm = 120-128 ", "120", "128", -1, -1, 0, 0 },
        { VocabEditor::genreWord, "genre=Drum & Bass;genre2=polka", "", "", -1, -1, 4, 0 },
        { VocabEditor::genreWord, "=house;junk;genre", "", "", -1, -1, 0, 0 },
        { VocabEditor::ownInstrument, "family=9", "", "", 7, 0, -1, -1 },
        { VocabEditor::ownInstrument, "family=-3", "", "", 0, 0, -1, -1 },
        { VocabEditor::ownInstrument, "family=1;parent=4", "", "", 1, 2, -1, -1 },
        { VocabEditor::ownInstrument, "parent=13", "", "", 5, 1, -1, -1 },
        { VocabEditor::ownInstrument, "parent=0", "", "", 5, 0, -1, -1 },
    };
    for (const auto& c : cases)
    {
        auto e = editor (c.kind);
        e->prefill (c.prefill);
        if (c.family >= 0)
        {
            EXPECT_EQ (e->familyField().selectedIndex, c.family) << c.prefill;
            EXPECT_EQ (e->kindOfField().selectedIndex, c.kindOf) << c.prefill;
        }
        else
        {
            EXPECT_EQ (e->bpmFromField().getText(), c.from) << c.prefill;
            EXPECT_EQ (e->bpmToField().getText(), c.to) << c.prefill;
            EXPECT_EQ (e->genreField().selectedIndex, c.genre) << c.prefill;
            EXPECT_EQ (e->genre2Field().selectedIndex, c.genre2) << c.prefill;
        }
    }
    auto e = editor (VocabEditor::genreWord);
    e->prefill ("name= Dusty Keys ;aliases=dk, dusty;bpm=120-");
    EXPECT_EQ (e->nameField().getText(), "Dusty Keys");
    EXPECT_EQ (e->aliasesField().getText(), "dk, dusty");
    EXPECT_EQ (e->bpmToField().getText(), "");
    e->prefill ("family=3");
    EXPECT_TRUE (e->familyField().items.isEmpty()) << "an own word has no family";
}

TEST_F (VocabEditorTest, ARefusedOkKeepsItsErrorUntilTheNextOk)
{
    auto e = editor (VocabEditor::genreWord);
    EXPECT_EQ (e->messageLine(), juce::String::fromUTF8 ("right-click its chip to remove it \xe2\x80\x94 no undo, only adding it again"));
    e->setNameText ("triphop");
    EXPECT_FALSE (e->save());
    const auto refused = e->messageLine();
    EXPECT_EQ (refused, "a word is made of at least one genre, style word or tempo");
    e->setBpmFrom ("30");
    e->setNameText ("another");
    EXPECT_EQ (e->messageLine(), refused) << "editing does not clear it";
    EXPECT_FALSE (e->save());
    EXPECT_EQ (e->messageLine(), "BPM is 40 to 300") << "the next OK says what is wrong now";
    EXPECT_EQ (answers, 0);
}

TEST_F (VocabEditorTest, TheEditorsAreSizedAndLaidOutForTheirKind)
{
    // Rows of an 18-pixel label over a 30-pixel field, 8 apart; the message
    // on its own line over OK and CANCEL.
    auto instrument = editor (VocabEditor::ownInstrument);
    EXPECT_EQ (instrument->getBounds(), juce::Rectangle<int> (0, 0, 640, 240));
    EXPECT_EQ (VocabEditor::titleFor (VocabEditor::ownInstrument), "Your instrument");
    EXPECT_EQ (instrument->nameField().getBounds(), juce::Rectangle<int> (16, 32, 200, 30));
    EXPECT_EQ (instrument->aliasesField().getX(), 16 + 200 + 8);
    EXPECT_EQ (instrument->aliasesField().getRight(), 640 - 16);
    EXPECT_EQ (instrument->familyField().getBounds(), juce::Rectangle<int> (16, 32 + 48 + 8, 180, 30));
    EXPECT_EQ (instrument->okPill().getBounds(), juce::Rectangle<int> (640 - 16 - 110, 240 - 14 - 30, 110, 30));
    EXPECT_EQ (instrument->cancelPill().getRight(), 640 - 16 - 110 - 8);
    EXPECT_FALSE (instrument->stylePicker().isVisible());

    auto word = editor (VocabEditor::styleWord);
    EXPECT_EQ (word->getBounds(), juce::Rectangle<int> (0, 0, 640, 600));
    EXPECT_EQ (VocabEditor::titleFor (VocabEditor::genreWord), "Your word");
    EXPECT_EQ (word->genreField().getBounds(), juce::Rectangle<int> (16, 88, 160, 30));
    EXPECT_EQ (word->genre2Field().getX(), 16 + 168);
    EXPECT_EQ (word->bpmFromField().getBounds(), juce::Rectangle<int> (16 + 336, 88, 80, 30));
    EXPECT_EQ (word->bpmToField().getX(), 16 + 424);
    EXPECT_TRUE (word->stylePicker().isVisible());
    EXPECT_EQ (word->stylePicker().getY(), 88 + 30 + 8 + 18 + 2);
    EXPECT_EQ (word->stylePicker().getBottom(), word->okPill().getY() - 4 - 18 - 8) << "over the message line";
    EXPECT_EQ (word->stylePicker().getWidth(), 640 - 32);
    EXPECT_EQ (word->stylePicker().maxWords, 0) << "no limit";
    EXPECT_FALSE (word->familyField().isVisible());
}
