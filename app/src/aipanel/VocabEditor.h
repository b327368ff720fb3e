#pragma once

#include "StylePicker.h"

#include "look/Pill.h"
#include "look/SelectField.h"
#include "look/Theme.h"

#include "kobu/library/UserVocab.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

namespace kobu::ui
{
/** The dialog in which the user makes an own word: an own instrument (a word
    under one of the eighteen instruments) or an own word of the genre or the
    style band (a bundle of genres, style words and a tempo range). It checks
    the input against the vocabulary, never changes it, and hands back one
    Entry; storing it is the caller's. Message thread only. */
class VocabEditor : public juce::Component
{
public:
    /** The same numbers as the AI panel's bands. */
    enum Kind : int
    {
        ownInstrument = 0,
        genreWord = 1,
        styleWord = 2,
    };

    /** What OK hands back: the instrument for kind 0, else the concept. */
    struct Entry
    {
        std::optional<library::UserVocab::Instrument> instrument;
        std::optional<library::UserVocab::Concept> bundle;
    };
    using Answer = std::function<void (const Entry&)>;

    VocabEditor (Kind kind, const library::UserVocab& vocabulary, Answer answer);
    ~VocabEditor () override;

    /** 560 x 250 for an own instrument, 560 x 520 for an own word. */
    static juce::Rectangle<int> sizeFor (Kind kind);
    /** "Your instrument" or "Your word". */
    static juce::String titleFor (Kind kind);
    /** Makes an editor of its size and shows it in a dialog that owns it,
        centred on the component; returns it. */
    static VocabEditor* open (Kind kind, const library::UserVocab& vocabulary, Answer answer, juce::Component* around);

    /** OK: builds the answer; hands it over and closes, or shows why not.
        True when the answer was handed over. */
    bool save ();
    /** CANCEL: closes without an answer. */
    void close ();

    // Filling the fields, as typed or chosen.
    void setNameText (const juce::String& text);
    void setAliasesText (const juce::String& text);
    /** Own instrument only: the family clamped to 0..7; A KIND OF filled again. */
    void setFamily (int family);
    /** Selects the A KIND OF choice of that instrument; none such: no change. */
    void setParent (int instrument);
    /** The word's canonical genre, or "—" when it has none. */
    void setGenre (const std::string& word);
    void setGenre2 (const std::string& word);
    void setBpmFrom (const juce::String& text);
    void setBpmTo (const juce::String& text);
    /** Each word's canonical style word; words without one are dropped. */
    void setStyleWords (const std::vector<std::string>& words);
    /** The caller's prefill text: items "key=value" separated by ";" (name,
        aliases, family, parent, genre, genre2, style, bpm); others skipped. */
    void prefill (const juce::String& text);

    // Reading the editor, for tests.
    Kind kindNow () const noexcept { return kind; }
    juce::TextEditor& nameField () noexcept { return name; }
    juce::TextEditor& aliasesField () noexcept { return aliases; }
    juce::TextEditor& bpmFromField () noexcept { return bpmFrom; }
    juce::TextEditor& bpmToField () noexcept { return bpmTo; }
    SelectField& familyField () noexcept { return family; }
    SelectField& kindOfField () noexcept { return kindOf; }
    SelectField& genreField () noexcept { return genre; }
    SelectField& genre2Field () noexcept { return genre2; }
    StylePicker& stylePicker () noexcept { return styles; }
    Pill& okPill () noexcept { return okButton; }
    Pill& cancelPill () noexcept { return cancelButton; }
    const std::vector<int>& parents () const noexcept { return parentList; }
    const juce::String& error () const noexcept { return errorText; }
    /** The text the message line shows now. */
    juce::String messageLine () const;
    /** "MONO / POLY" for the keys family, else "A KIND OF". */
    juce::String kindOfLabel () const;
    juce::String styleLabelText () const;

    void paint (juce::Graphics& g) override;
    void resized () override;

private:
    void fillKindOf ();
    void setError (const juce::String& text);

    const Kind kind;
    const library::UserVocab& vocab;
    Answer onAnswer;
    theme::Look look;
    juce::TextEditor name, aliases, bpmFrom, bpmTo;
    SelectField family { theme::blue }, kindOf { theme::blue }, genre { theme::blue }, genre2 { theme::blue };
    StylePicker styles;
    std::vector<int> parentList;
    Pill okButton { "OK", theme::mint }, cancelButton { "CANCEL", theme::red };
    juce::String errorText;

    juce::Rectangle<int> nameLabel, aliasesLabel, familyLabel, kindOfLabelArea, genreLabel, genre2Label, fromLabel,
        toLabel, styleLabel, messageArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VocabEditor)
};
} // namespace kobu::ui
