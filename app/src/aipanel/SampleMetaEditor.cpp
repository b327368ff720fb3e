#include "SampleMetaEditor.h"

#include "EditorDialog.h"

#include "create/InstrumentMenu.h"
#include "look/Glyphs.h"

#include "kobu/library/GenreStyleWords.h"

#include <optional>

namespace kobu::ui
{
namespace
{
using kobu::library::SampleTags;
using kobu::library::TagSource;
using kobu::library::TagValue;

constexpr int kWidth = 640, kHeight = 640;
constexpr int kMarginX = 16, kMarginY = 14, kTitleH = 20, kLabelH = 18, kRowGap = 8, kGap = 8;
const char* const kYours = "what you set here is yours \xe2\x80\x94 a re-analysis will not overwrite it";

SampleMetaEditor::InstrumentMenuFn& instrumentMenuForTests()
{
    static SampleMetaEditor::InstrumentMenuFn fn;
    return fn;
}

juce::String text (const std::string& s) { return juce::String::fromUTF8 (s.c_str()); }

juce::StringArray genreItems()
{
    juce::StringArray items { dashMark() };
    for (const auto& g : kobu::library::genreList())
        items.add (text (g));
    return items;
}

// The index of a genre among the items; 0 ("—") for any word off the list.
int genreIndex (const std::optional<std::string>& word)
{
    const auto& list = kobu::library::genreList();
    for (size_t i = 0; word && i < list.size(); ++i)
        if (list[i] == *word)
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

int rootIndex (const std::optional<std::string>& root)
{
    if (! root)
        return 0;
    const auto sharp = sharpRoot (*root);
    for (size_t i = 0; i < kNoteNames.size(); ++i)
        if (sharp == kNoteNames[i])
            return (int) i + 1;
    return 0;
}

// A changed field becomes the user's: set at 1.0 or cleared at 0. The same
// value as the row's keeps the row's confidence and source.
template <typename T> void setChanged (TagValue<T>& field, const TagValue<T>& given, const std::optional<T>& value)
{
    if (value == given.value)
        field = given;
    else
        field = { value, value ? 1.0f : 0.0f, TagSource::user };
}
} // namespace

std::string sharpRoot (const std::string& root)
{
    static const std::pair<const char*, const char*> flats[] = { { "Db", "C#" }, { "Eb", "D#" }, { "Gb", "F#" },
                                                                 { "Ab", "G#" }, { "Bb", "A#" } };
    for (const auto& [flat, sharp] : flats)
        if (root == flat)
            return sharp;
    return root;
}

void SampleMetaEditor::setInstrumentMenuForTests (InstrumentMenuFn fn) { instrumentMenuForTests() = std::move (fn); }

SampleMetaEditor::SampleMetaEditor (const SampleTags& row, Answer answer, const library::UserVocab* vocabulary)
    : given (row), onAnswer (std::move (answer)), vocab (vocabulary)
{
    setLookAndFeel (&look);

    bpm.setMultiLine (false);
    bpm.setFont (theme::mono (kEditorText));
    bpm.setJustification (juce::Justification::centredLeft);
    bpm.setInputRestrictions (3, "0123456789");
    bpm.setText (row.bpm.value ? juce::String (*row.bpm.value) : juce::String(), juce::dontSendNotification);
    bpm.onReturnKey = [this] { save(); };
    addAndMakeVisible (bpm);

    kind.setItems ({ dashMark(), "LOOP", "ONE-SHOT" });
    kind.setSelectedIndex (row.kind.is (0) ? 1 : row.kind.is (1) ? 2 : 0);
    juce::StringArray roots { dashMark() };
    for (const auto* n : kNoteNames)
        roots.add (n);
    root.setItems (roots);
    root.setSelectedIndex (rootIndex (row.root.value));
    scale.setItems ({ dashMark(), "minor", "major" });
    scale.setSelectedIndex (! row.scale.value ? 0 : *row.scale.value == "major" ? 2 : 1);
    genre.setItems (genreItems());
    genre.setSelectedIndex (genreIndex (row.genre.value));
    genre2.setItems (genreItems());
    genre2.setSelectedIndex (genreIndex (row.genre2.value));
    for (auto* f : { &kind, &root, &scale, &genre, &genre2 })
        addAndMakeVisible (*f);
    editorTextAtTheFloor ({ &kind, &root, &scale, &genre, &genre2 },
                          { &instrumentButton, &clearButton, &okButton, &cancelButton });

    instrumentButton.setOutlined (true);
    clearButton.setOutlined (true);
    instrumentButton.onClick = [this] { pickInstrument(); };
    clearButton.onClick = [this] { setInstrument (-1, {}); };
    addAndMakeVisible (instrumentButton);
    addAndMakeVisible (clearButton);
    setInstrument (row.instrument.value.value_or (-1), row.userInstrument.value.value_or (std::string()));

    styles.maxWords = (int) kobu::library::kMaxStyleWords;
    styles.setWords (row.styleWords());
    styles.onChange = [this] (const juce::String& notice) { setMessage (notice); };
    addAndMakeVisible (styles);

    okButton.setActive (true);
    cancelButton.setOutlined (true);
    okButton.onClick = [this] { save(); };
    cancelButton.onClick = [this] { close(); };
    addAndMakeVisible (okButton);
    addAndMakeVisible (cancelButton);

    openBpm = bpm.getText();
    openKind = kind.selectedIndex;
    openRoot = root.selectedIndex;
    openScale = scale.selectedIndex;
    openGenre = genre.selectedIndex;
    openGenre2 = genre2.selectedIndex;
    openInstrument = instrument;
    openWord = ownWord;
    setSize (kWidth, kHeight);
}

SampleMetaEditor::~SampleMetaEditor() { setLookAndFeel (nullptr); }

SampleMetaEditor* SampleMetaEditor::open (const SampleTags& row, Answer answer, juce::Component* around,
                                          const library::UserVocab* vocabulary)
{
    auto* editor = new SampleMetaEditor (row, std::move (answer), vocabulary);
    launchEditorDialog (editor, "Sample metadata", around);
    return editor;
}

// ---- choices -----------------------------------------------------------------------------

void SampleMetaEditor::setBpmText (const juce::String& t) { bpm.setText (t, juce::dontSendNotification); }

void SampleMetaEditor::setGenre (const std::string& word) { genre.choose (genreIndex (word)); }

void SampleMetaEditor::setGenre2 (const std::string& word) { genre2.choose (genreIndex (word)); }

void SampleMetaEditor::setInstrument (int i, const std::string& word)
{
    if (i < 0 || i >= kobu::library::kInstrumentCount)
    {
        instrument = -1;
        ownWord.clear();
    }
    else
    {
        instrument = i;
        ownWord = word;
    }
    instrumentButton.setText (instrument < 0 ? juce::String::fromUTF8 ("\xe2\x80\x94  pick\xe2\x80\xa6")
                                             : instrumentLabel (instrument, ownWord).toUpperCase());
}

void SampleMetaEditor::pickInstrument()
{
    if (instrumentMenuForTests())
    {
        instrumentMenuForTests() (*this);
        return;
    }
    juce::Component::SafePointer<SampleMetaEditor> self (this);
    showInstrumentMenu (
        instrumentButton, instrumentButton.getScreenBounds(), kobu::library::shelfOfInstrument (instrument), instrument,
        ownWord, MenuTop::Plain, vocab,
        [self] (int, int chosen, const std::string& word) {
            if (self != nullptr && chosen >= 0)
                self->setInstrument (chosen, word);
        },
        -1);
}

// ---- the answer --------------------------------------------------------------------------

bool SampleMetaEditor::save()
{
    auto answer = given;

    // A field that still shows what it opened with keeps the row's tag as it
    // was: a heard "dorian" opens as "minor", an off-list genre or root as
    // "—", a tempo of 20 as "20", and none of them is the user's choice.
    const auto typed = bpm.getText().trim();
    if (typed != openBpm.trim())
    {
        std::optional<int> tempo;
        if (typed.isNotEmpty())
        {
            const int v = typed.containsOnly ("0123456789") && typed.length() <= 3 ? typed.getIntValue() : -1;
            if (v < 40 || v > 300)
            {
                setMessage ("BPM is 40 to 300");
                return false;
            }
            tempo = v;
        }
        setChanged (answer.bpm, given.bpm, tempo);
    }
    if (kind.selectedIndex != openKind)
        setChanged (answer.kind, given.kind, kind.selectedIndex == 1 ? std::optional<int> (0)
                                             : kind.selectedIndex == 2 ? std::optional<int> (1)
                                                                       : std::nullopt);
    if (root.selectedIndex != openRoot)
    {
        std::optional<std::string> name;
        if (root.selectedIndex >= 1 && root.selectedIndex <= (int) kNoteNames.size())
            name = kNoteNames[(size_t) root.selectedIndex - 1];
        // The row's own spelling stays: a Bb chosen as A# is still Bb.
        if (name && given.root.value && sharpRoot (*given.root.value) == *name)
            name = given.root.value;
        setChanged (answer.root, given.root, name);
    }
    if (scale.selectedIndex != openScale)
        setChanged (answer.scale, given.scale, scale.selectedIndex == 1 ? std::optional<std::string> ("minor")
                                               : scale.selectedIndex == 2 ? std::optional<std::string> ("major")
                                                                          : std::nullopt);
    if (instrument != openInstrument || ownWord != openWord)
    {
        setChanged (answer.instrument, given.instrument, instrument >= 0 ? std::optional<int> (instrument) : std::nullopt);
        setChanged (answer.userInstrument, given.userInstrument,
                    instrument >= 0 && ! ownWord.empty() ? std::optional<std::string> (ownWord) : std::nullopt);
    }
    if (genre.selectedIndex != openGenre || genre2.selectedIndex != openGenre2)
    {
        const auto first = genre.selectedIndex != openGenre ? genreAt (genre.selectedIndex) : given.genre.value;
        auto second = genre2.selectedIndex != openGenre2 ? genreAt (genre2.selectedIndex) : given.genre2.value;
        if (first && second && *first == *second)
            second.reset();
        setChanged (answer.genre, given.genre, first);
        setChanged (answer.genre2, given.genre2, second);
    }
    // The picker opens with every word of the row; the answer holds at most
    // five canonical ones.
    const auto style = kobu::library::styleText (styles.words());
    setChanged (answer.style, given.style, style.empty() ? std::nullopt : std::optional<std::string> (style));

    setMessage ({});
    answerAndClose (*this, onAnswer, answer);
    return true;
}

void SampleMetaEditor::close() { closeEditorDialog (*this); }

void SampleMetaEditor::setMessage (const juce::String& t)
{
    messageText = t;
    repaint (messageArea);
    repaint (styleLabel);
}

juce::String SampleMetaEditor::messageLine() const
{
    return messageText.isNotEmpty() ? messageText : juce::String::fromUTF8 (kYours);
}

juce::String SampleMetaEditor::styleLabelText() const
{
    return "STYLE  " + juce::String ((int) styles.words().size()) + " / "
           + juce::String ((int) kobu::library::kMaxStyleWords);
}

// ---- layout and drawing ------------------------------------------------------------------

void SampleMetaEditor::resized()
{
    auto area = getLocalBounds().reduced (kMarginX, kMarginY);
    titleArea = area.removeFromTop (kTitleH);
    area.removeFromTop (kRowGap);

    const auto row = [&area] { return takeEditorRow (area); };
    auto fieldsIn = [] (juce::Rectangle<int> r, std::initializer_list<std::pair<juce::Component*, int>> fields)
    {
        for (const auto& [c, w] : fields)
        {
            c->setBounds (r.removeFromLeft (w));
            r.removeFromLeft (kGap);
        }
    };

    const auto first = row();
    fieldsIn (first, { { &bpm, 80 }, { &kind, 130 }, { &root, 80 }, { &scale, 100 } });
    bpmLabel = labelAbove (bpm.getBounds());
    kindLabel = labelAbove (kind.getBounds());
    rootLabel = labelAbove (root.getBounds());
    scaleLabel = labelAbove (scale.getBounds());

    const auto second = row();
    fieldsIn (second, { { &instrumentButton, 260 }, { &clearButton, 34 } });
    instrumentLabelArea = labelAbove (instrumentButton.getBounds()).withWidth (second.getWidth());

    const auto third = row();
    fieldsIn (third, { { &genre, 180 }, { &genre2, 180 } });
    genreLabel = labelAbove (genre.getBounds());
    genre2Label = labelAbove (genre2.getBounds());

    messageArea = takeEditorFoot (area, cancelButton, okButton);

    styleLabel = area.removeFromTop (kLabelH);
    area.removeFromTop (2);
    styles.setBounds (area);
}

void SampleMetaEditor::paint (juce::Graphics& g)
{
    g.fillAll (theme::panel);
    const auto& path = given.path;
    const auto cut = path.find_last_of ("/\\");
    g.setColour (theme::textBright);
    g.setFont (theme::mono (kEditorText));
    g.drawText (text (cut == std::string::npos ? path : path.substr (cut + 1)), titleArea,
                juce::Justification::centredLeft, true);

    g.setColour (theme::textDim);
    g.setFont (theme::mono (kEditorText, juce::Font::bold));
    for (const auto& [label, area] : { std::pair { "BPM", bpmLabel }, { "KIND", kindLabel }, { "ROOT", rootLabel },
                                       { "SCALE", scaleLabel }, { "INSTRUMENT", instrumentLabelArea },
                                       { "GENRE", genreLabel }, { "GENRE 2", genre2Label } })
        g.drawText (label, area, juce::Justification::centredLeft, true);
    g.drawText (styleLabelText(), styleLabel, juce::Justification::centredLeft, true);

    g.setColour (messageText.isNotEmpty() ? theme::amber : theme::textDim);
    g.setFont (theme::mono (kEditorText));
    g.drawText (messageLine(), messageArea, juce::Justification::centredLeft, true);
}
} // namespace kobu::ui
