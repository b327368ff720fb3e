#include "shell/WindowAsks.h"

#include "look/Foreground.h"
#include "master/MasterTakes.h"

#include "kobu/Diagnostics.h"

namespace kobu::ui
{
WindowAsks::WindowAsks (juce::Component& p, theme::Look& l, Asks* test)
    : parent (p), look (l), asks (test != nullptr ? *test : system)
{
    system.takes = takes::windowSeams (takeChooser, parent);
    system.dialogs = dialogs::windowPort (&parent);
}

void WindowAsks::tellUser (const juce::String& title, const juce::String& text)
{
    if (asks.alert)
    {
        asks.alert (title, text);
        return;
    }
    // Given no callback, JUCE 8 runs this box in a modal loop of its own and
    // returns only once it is closed; one that does nothing keeps it async.
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, text, "OK", &parent,
                                            juce::ModalCallbackFunction::create ([] (int) {}));
}

void WindowAsks::askUser (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text,
                          const juce::StringArray& buttons, std::function<void (int)> answer)
{
    if (asks.choice)
    {
        asks.choice (title, text, buttons, std::move (answer));
        return;
    }
    // The look's own two-button box, as the framework's question shows it,
    // with one change: there Escape presses the second button and closing
    // the box answers as the second does, so here the buttons answer 1 and 2
    // and Escape and the window's close answer 0, which presses neither.
    auto* box = parent.getLookAndFeel().createAlertWindow (title, text, buttons[0], buttons[1], {}, icon, 2, &parent);
    const auto letter = [] (const juce::String& name) {
        return juce::KeyPress ((int) juce::CharacterFunctions::toLowerCase (name[0]), 0, 0);
    };
    for (auto* child : box->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getCommandID() == 0)
        {
            // Its first letter still presses it, unless the first button's is the same.
            button->clearShortcuts();
            if (letter (buttons[1]) != letter (buttons[0]))
                button->addShortcut (letter (buttons[1]));
            button->setCommandToTrigger (nullptr, 2, false);
        }
    box->setEscapeKeyCancels (true);
    box->enterModalState (
        true, juce::ModalCallbackFunction::create ([answer = std::move (answer)] (int result) { answer (result - 1); }),
        true);
}

void WindowAsks::question (const work::Question& q, work::AnswerFn done)
{
    using namespace work;
    const auto safe = juce::WeakReference<WindowAsks> (this);
    questionBox = std::make_unique<juce::AlertWindow> (q.title, q.text, juce::MessageBoxIconType::QuestionIcon, &parent);
    questionBox->setLookAndFeel (&look);
    // Closing the box returns 0, which must answer Cancel.
    questionBox->addButton ("Save", 1);
    questionBox->addButton ("Don't save", 2);
    questionBox->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    keepWhereShown (*questionBox);
    ownWindow (*questionBox, &parent);
    questionBox->enterModalState (true, juce::ModalCallbackFunction::create ([safe, done] (int result) {
                                      const auto a = result == 1   ? answerSaveFirst
                                                     : result == 2 ? answerDiscard
                                                                   : answerCancel;
                                      kobu::diagLog (juce::String ("project: answered ")
                                                     + (a == answerSaveFirst ? "save"
                                                        : a == answerDiscard ? "don't save"
                                                                             : "cancel"));
                                      done (a);
                                      if (safe != nullptr)
                                          juce::MessageManager::callAsync ([safe] {
                                              if (safe != nullptr)
                                                  safe->questionBox.reset();
                                          });
                                  }),
                                  false);
}

void WindowAsks::closeQuestion() { questionBox.reset(); }
} // namespace kobu::ui
