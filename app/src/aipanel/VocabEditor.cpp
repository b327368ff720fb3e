#include "VocabEditor.h"

#include "look/Glyphs.h"

#include "EditorDialog.h"

#include "kobu/library/GenreStyleWords.h"
#include "kobu/library/SampleTags.h"

namespace kobu::ui
{
namespace
{
using kobu::library::UserVocab;

constexpr int kWidth = 640, kInstrumentHeight = 240, kWordHeight = 600;
constexpr int kMarginX = 16, kMarginY = 14, kLabelH = 18, kGap = 8;
constexpr int kLowestBpm = 40, kHighestBpm = 300;
/** The family that holds keys/piano: its second choice reads MONO / POLY. */
constexpr int kKeysInstrument = 12, kChordsInstrument = 13;
const char* const kHint = "right-click its chip to remove it \xe2\x80\x94 no undo, only adding it again";

juce::String text (std::string_view s) { return juce::String::fromUTF8 (s.data(), (int) s.size()); }

int keysFamily() { return kobu::library::shelfOfInstrument (kKeysInstrument); }

juce::StringArray genreItems()
{
    juce::StringArray items { dashMark() };
    for (const auto& g : kobu::library::genreList())
        items.add (text (g));
    return items;
}

int genreIndex (const std::string& word)
{
    const auto canonical = kobu::library::canonicalGenre (word);
    const auto& list = kobu::library::genreList();
    for (size_t i = 0; ! canonical.empty() && i < list.size(); ++i)
        if (list[i] == canonical)
            return (int) i + 1;
    return 0;
}

std::optional<std::string> genreAt (int index)
{
    const auto& list = kobu::library::genreList();
    if (index < 1 || index > (int) list.size())
        return std::nullopt;
    return list[(size_t) index - 1];
}

std::optional<int> bpmOf (const juce::TextEditor& field)
{
    const auto t = field.getText().trim();
    if (t.isEmpty())
        return std::nullopt;
    return t.getIntValue();
}

void styleField (juce::TextEditor& field, const juce::String& placeholder)
{
    field.setMultiLine (false);
    field.setFont (theme::mono (kEditorText));
    field.setJustification (juce::Justification::centredLeft);
    field.setTextToShowWhenEmpty (placeholder, theme::textDim);
}
} // namespace

VocabEditor::VocabEditor (Kind k, const library::UserVocab& vocabulary, Answer answer)
    : kind (k), vocab (vocabulary), onAnswer (std::move (answer))
{
    setLookAndFeel (&look);
    styleField (name, kind == ownInstrument ? "bell" : "triphop");
    styleField (aliases, "other spellings, comma-separated");
    name.onReturnKey = [this] { save(); };
    addAndMakeVisible (name);
    addAndMakeVisible (aliases);

    if (kind == ownInstrument)
    {
        juce::StringArray names;
        for (const auto& shelf : kobu::library::kShelves)
            names.add (text (shelf.name));
        family.setItems (names);
        family.setSelectedIndex (keysFamily());
        family.onChange = [this] (int) { fillKindOf(); };
        fillKindOf();
        addAndMakeVisible (family);
        addAndMakeVisible (kindOf);
    }
    else
    {
        genre.setItems (genreItems());
        genre2.setItems (genreItems());
        genre.setSelectedIndex (0);
        genre2.setSelectedIndex (0);
        styleField (bpmFrom, "from");
        styleField (bpmTo, "to");
        bpmFrom.setInputRestrictions (3, "0123456789");
        bpmTo.setInputRestrictions (3, "0123456789");
        styles.maxWords = 0;
        styles.onChange = [this] (const juce::String&) { repaint (styleLabel); };
        for (auto* c : std::initializer_list<juce::Component*> { &genre, &genre2, &bpmFrom, &bpmTo, &styles })
            addAndMakeVisible (*c);
    }

    okButton.setActive (true);
    cancelButton.setOutlined (true);
    okButton.onClick = [this] { save(); };
    cancelButton.onClick = [this] { close(); };
    addAndMakeVisible (okButton);
    addAndMakeVisible (cancelButton);
    editorTextAtTheFloor ({ &family, &kindOf, &genre, &genre2 }, { &okButton, &cancelButton });
    setSize (sizeFor (kind).getWidth(), sizeFor (kind).getHeight());
}

VocabEditor::~VocabEditor() { setLookAndFeel (nullptr); }

juce::Rectangle<int> VocabEditor::sizeFor (Kind k)
{
    return { kWidth, k == ownInstrument ? kInstrumentHeight : kWordHeight };
}

juce::String VocabEditor::titleFor (Kind k) { return k == ownInstrument ? "Your instrument" : "Your word"; }

VocabEditor* VocabEditor::open (Kind k, const library::UserVocab& vocabulary, Answer answer, juce::Component* around)
{
    auto* editor = new VocabEditor (k, vocabulary, std::move (answer));
    launchEditorDialog (editor, titleFor (k), around);
    return editor;
}

// ---- choices -----------------------------------------------------------------------------

void VocabEditor::fillKindOf()
{
    parentList.clear();
    juce::StringArray choices;
    const int f = family.selectedIndex;
    if (f == keysFamily())
    {
        parentList = { kKeysInstrument, kChordsInstrument };
        choices.add (juce::String::fromUTF8 ("MONO \xe2\x80\x94 one note, like keys/piano"));
        choices.add (juce::String::fromUTF8 ("POLY \xe2\x80\x94 already a chord, like chords"));
    }
    else if (f >= 0 && f < kobu::library::kShelfCount)
    {
        const auto& shelf = kobu::library::kShelves[(size_t) f];
        for (int i = shelf.first; i <= shelf.last; ++i)
        {
            parentList.push_back (i);
            choices.add ("a kind of " + text (kobu::library::instrumentWord (i)).toLowerCase());
        }
    }
    kindOf.setItems (choices);
    kindOf.setSelectedIndex (0);
    repaint();
}

void VocabEditor::setNameText (const juce::String& t) { name.setText (t, juce::dontSendNotification); }

void VocabEditor::setAliasesText (const juce::String& t) { aliases.setText (t, juce::dontSendNotification); }

void VocabEditor::setFamily (int f)
{
    if (kind != ownInstrument)
        return;
    family.setSelectedIndex (juce::jlimit (0, kobu::library::kShelfCount - 1, f));
    fillKindOf();
}

void VocabEditor::setParent (int instrument)
{
    for (size_t i = 0; i < parentList.size(); ++i)
        if (parentList[i] == instrument)
            kindOf.setSelectedIndex ((int) i);
}

void VocabEditor::setGenre (const std::string& word) { genre.setSelectedIndex (genreIndex (word)); }

void VocabEditor::setGenre2 (const std::string& word) { genre2.setSelectedIndex (genreIndex (word)); }

void VocabEditor::setBpmFrom (const juce::String& t) { bpmFrom.setText (t, juce::dontSendNotification); }

void VocabEditor::setBpmTo (const juce::String& t) { bpmTo.setText (t, juce::dontSendNotification); }

void VocabEditor::setStyleWords (const std::vector<std::string>& words)
{
    std::vector<std::string> canonical;
    for (const auto& w : words)
        if (auto c = kobu::library::canonicalStyleWord (w); ! c.empty())
            canonical.push_back (std::move (c));
    styles.setWords (std::move (canonical));
    repaint (styleLabel);
}

void VocabEditor::prefill (const juce::String& prefillText)
{
    for (const auto& item : juce::StringArray::fromTokens (prefillText, ";", {}))
    {
        const int eq = item.indexOfChar ('=');
        if (eq < 1)
            continue;
        const auto key = item.substring (0, eq).trim();
        const auto value = item.substring (eq + 1).trim();
        if (key == "name")
            setNameText (value);
        else if (key == "aliases")
            setAliasesText (value);
        else if (key == "family")
            setFamily (value.getIntValue());
        else if (key == "parent")
            setParent (value.getIntValue());
        else if (key == "genre")
            setGenre (value.toStdString());
        else if (key == "genre2")
            setGenre2 (value.toStdString());
        else if (key == "style")
        {
            std::vector<std::string> words;
            for (const auto& w : juce::StringArray::fromTokens (value, ",", {}))
                words.push_back (w.trim().toStdString());
            setStyleWords (words);
        }
        else if (key == "bpm")
        {
            const int dash = value.indexOfChar ('-');
            setBpmFrom (dash < 0 ? value : value.substring (0, dash));
            setBpmTo (dash < 0 ? juce::String() : value.substring (dash + 1));
        }
    }
}

// ---- the answer --------------------------------------------------------------------------

bool VocabEditor::save()
{
    const auto typed = name.getText().trim();
    if (const auto refusal = vocab.checkWord (typed.toStdString(), kind != ownInstrument); ! refusal.empty())
    {
        setError (text (refusal));
        return false;
    }
    std::vector<std::string> aliasList;
    for (const auto& part : juce::StringArray::fromTokens (aliases.getText(), ",;", {}))
        if (part.trim().isNotEmpty())
            aliasList.push_back (part.trim().toStdString());

    Entry entry;
    if (kind == ownInstrument)
    {
        const int at = kindOf.selectedIndex;
        if (at < 0 || at >= (int) parentList.size())
        {
            setError ("pick MONO or POLY");
            return false;
        }
        entry.instrument = UserVocab::Instrument { typed.toStdString(), parentList[(size_t) at], aliasList };
    }
    else
    {
        UserVocab::Concept word;
        word.name = typed.toStdString();
        word.band = kind == genreWord ? UserVocab::ConceptBand::genre : UserVocab::ConceptBand::style;
        word.aliases = aliasList;
        word.genre = genreAt (genre.selectedIndex);
        word.genre2 = genreAt (genre2.selectedIndex);
        word.style = styles.words();
        word.bpmLo = bpmOf (bpmFrom);
        word.bpmHi = bpmOf (bpmTo);
        const auto outOfRange = [] (const std::optional<int>& bpm)
        { return bpm && (*bpm < kLowestBpm || *bpm > kHighestBpm); };
        if (outOfRange (word.bpmLo) || outOfRange (word.bpmHi))
        {
            setError ("BPM is 40 to 300");
            return false;
        }
        if (! word.genre && ! word.genre2 && word.style.empty() && ! word.bpmLo && ! word.bpmHi)
        {
            setError ("a word is made of at least one genre, style word or tempo");
            return false;
        }
        // A genre 2 equal to the genre, or the tempo bounds the wrong way
        // round, are the library's to tidy when it stores the word.
        entry.bundle = std::move (word);
    }

    setError ({});
    answerAndClose (*this, onAnswer, entry);
    return true;
}

void VocabEditor::close() { closeEditorDialog (*this); }

void VocabEditor::setError (const juce::String& t)
{
    errorText = t;
    repaint (messageArea);
}

juce::String VocabEditor::messageLine() const
{
    return errorText.isNotEmpty() ? errorText : juce::String::fromUTF8 (kHint);
}

juce::String VocabEditor::kindOfLabel() const
{
    return family.selectedIndex == keysFamily() ? "MONO / POLY" : "A KIND OF";
}

juce::String VocabEditor::styleLabelText() const
{
    return "STYLE WORDS  " + juce::String ((int) styles.words().size())
           + juce::String::fromUTF8 ("  \xc2\xb7  the more you pick, the tighter it is");
}

// ---- layout and drawing ------------------------------------------------------------------

void VocabEditor::resized()
{
    auto area = getLocalBounds().reduced (kMarginX, kMarginY);
    const auto row = [&area] { return takeEditorRow (area); };

    auto first = row();
    name.setBounds (first.removeFromLeft (200));
    first.removeFromLeft (kGap);
    aliases.setBounds (first);
    nameLabel = labelAbove (name.getBounds());
    aliasesLabel = labelAbove (aliases.getBounds());

    auto second = row();
    if (kind == ownInstrument)
    {
        family.setBounds (second.removeFromLeft (180));
        second.removeFromLeft (kGap);
        kindOf.setBounds (second);
        familyLabel = labelAbove (family.getBounds());
        kindOfLabelArea = labelAbove (kindOf.getBounds());
    }
    else
    {
        for (const auto& [c, w] : { std::pair<juce::Component*, int> { &genre, 160 }, { &genre2, 160 },
                                    { &bpmFrom, 80 }, { &bpmTo, 80 } })
        {
            c->setBounds (second.removeFromLeft (w));
            second.removeFromLeft (kGap);
        }
        genreLabel = labelAbove (genre.getBounds());
        genre2Label = labelAbove (genre2.getBounds());
        fromLabel = labelAbove (bpmFrom.getBounds());
        toLabel = labelAbove (bpmTo.getBounds());
    }

    auto foot = getLocalBounds().reduced (kMarginX, kMarginY);
    messageArea = takeEditorFoot (foot, cancelButton, okButton);

    if (kind != ownInstrument)
    {
        // Row 3 has no gap above the buttons but the one the picker keeps.
        styleLabel = area.removeFromTop (kLabelH);
        area.removeFromTop (2);
        area.setBottom (std::max (area.getY(), messageArea.getY() - kGap));
        styles.setBounds (area);
    }
}

void VocabEditor::paint (juce::Graphics& g)
{
    g.fillAll (theme::panel);
    g.setColour (theme::textDim);
    g.setFont (theme::mono (kEditorText, juce::Font::bold));
    const auto label = [&g] (const juce::String& t, juce::Rectangle<int> r)
    { g.drawText (t, r, juce::Justification::centredLeft, true); };
    label ("NAME", nameLabel);
    label ("ALIASES", aliasesLabel);
    if (kind == ownInstrument)
    {
        label ("FAMILY", familyLabel);
        label (kindOfLabel(), kindOfLabelArea);
    }
    else
    {
        label ("GENRE", genreLabel);
        label ("GENRE 2", genre2Label);
        label ("BPM FROM", fromLabel);
        label ("BPM TO", toLabel);
        label (styleLabelText(), styleLabel);
    }
    g.setColour (errorText.isNotEmpty() ? theme::amber : theme::textDim);
    g.setFont (theme::mono (kEditorText));
    g.drawText (messageLine(), messageArea, juce::Justification::centredLeft, true);
}
} // namespace kobu::ui
