#pragma once

#include "StylePicker.h"

#include "look/Pill.h"
#include "look/SelectField.h"
#include "look/Theme.h"

#include "kobu/library/SampleTags.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <string>

namespace kobu::library
{
struct UserVocab;
}

namespace kobu::ui
{
/** The twelve note names the pickers offer, with sharps. */
inline constexpr std::array<const char*, 12> kNoteNames { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

/** A root written with a sharp: "Db" gives "C#", "Bb" "A#"; any other text
    is returned as it is. */
std::string sharpRoot (const std::string& root);

/** The "Sample metadata" dialog: tempo, kind, root, scale, instrument with an
    own word, two genres and up to five style words of one sample. It works on
    a copy of the row and hands the edited copy back; storing it is the
    caller's. A field the user leaves as it opened keeps the row's value, its
    confidence and its source, so opening and pressing OK changes nothing;
    a changed field becomes the user's. Message thread only. */
class SampleMetaEditor : public juce::Component
{
public:
    using Answer = std::function<void (const library::SampleTags&)>;

    SampleMetaEditor (const library::SampleTags& row, Answer answer, const library::UserVocab* vocabulary);
    ~SampleMetaEditor() override;

    /** Makes an editor of 560 x 540 and shows it in a dialog that owns it,
        centred on the component; returns it. */
    static SampleMetaEditor* open (const library::SampleTags& row, Answer answer, juce::Component* around,
                                   const library::UserVocab* vocabulary);

    /** OK: builds the answer; hands it over and closes, or shows why not.
        True when the answer was handed over. */
    bool save();
    /** CANCEL: closes without an answer. */
    void close();
    /** The INSTRUMENT pill: the instrument menu. */
    void pickInstrument();
    /** An instrument 0..17 with its own word; any other number: none. */
    void setInstrument (int instrument, const std::string& word);

    /** As if typed into BPM. */
    void setBpmText (const juce::String& text);
    /** Chooses a genre by its exact word; any other word chooses "—". */
    void setGenre (const std::string& word);
    void setGenre2 (const std::string& word);

    // Reading the editor, for tests.
    juce::TextEditor& bpmField() noexcept { return bpm; }
    SelectField& kindField() noexcept { return kind; }
    SelectField& rootField() noexcept { return root; }
    SelectField& scaleField() noexcept { return scale; }
    SelectField& genreField() noexcept { return genre; }
    SelectField& genre2Field() noexcept { return genre2; }
    Pill& instrumentPill() noexcept { return instrumentButton; }
    Pill& clearInstrumentPill() noexcept { return clearButton; }
    Pill& okPill() noexcept { return okButton; }
    Pill& cancelPill() noexcept { return cancelButton; }
    StylePicker& stylePicker() noexcept { return styles; }
    const juce::String& message() const noexcept { return messageText; }
    /** The text the message line shows now. */
    juce::String messageLine() const;
    juce::Rectangle<int> styleLabelArea() const noexcept { return styleLabel; }
    juce::String styleLabelText() const;

    /** Tests: answers the instrument menu instead of showing it. */
    using InstrumentMenuFn = std::function<void (SampleMetaEditor&)>;
    static void setInstrumentMenuForTests (InstrumentMenuFn fn);

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void setMessage (const juce::String& text);

    library::SampleTags given;
    Answer onAnswer;
    const library::UserVocab* vocab = nullptr;
    theme::Look look;
    juce::TextEditor bpm;
    SelectField kind { theme::blue }, root { theme::blue }, scale { theme::blue }, genre { theme::blue },
        genre2 { theme::blue };
    Pill instrumentButton { {}, theme::blue }, clearButton { juce::String::fromUTF8 ("\xe2\x80\x94"), theme::blue };
    int instrument = -1;
    std::string ownWord;
    StylePicker styles;
    Pill okButton { "OK", theme::mint }, cancelButton { "CANCEL", theme::red };
    juce::String messageText;

    // What each field showed when the editor opened.
    juce::String openBpm;
    int openKind = 0, openRoot = 0, openScale = 0, openGenre = 0, openGenre2 = 0;
    int openInstrument = -1;
    std::string openWord;

    juce::Rectangle<int> titleArea, bpmLabel, kindLabel, rootLabel, scaleLabel, instrumentLabelArea, genreLabel,
        genre2Label, styleLabel, messageArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleMetaEditor)
};
} // namespace kobu::ui
