// The main component's project state: capturing it, its comparison text and
// the guard that asks before unsaved work is lost, and the quiet update check
// asked for at start.

#include "shell/MainComponent.h"

#include "project/ProjectFile.h"
#include "project/UpdateCheck.h"

#include "kobu/Diagnostics.h"

kobu::SessionData MainComponent::captureSession() const
{
    auto session = engine.captureSession (transport);
    // What the main component keeps beside the engine for each strip.
    for (size_t p = 0; p < session.players.size() && p < (size_t) kPlayers; ++p)
    {
        auto& player = session.players[p];
        player.samplePath = stripPaths[p].toStdString();
        player.family = stripFamily[p];
        player.instrument = stripInstrument[p];
        player.kit.name = kits[p].name;
        player.kit.paths = kits[p].paths;
        player.keyed = kitKeyedDucker[p];
        player.notes = stripNotes[p];
        player.fill = stripFills[p];
    }
    return session;
}

std::string MainComponent::sessionJson (const kobu::SessionData& session) const
{
    // The project text a save writes, grid included; keeping only the chosen
    // progression option comes with the progression options.
    return kobu::projectfile::projectJson (session, &sceneGrid).toStdString();
}

juce::String MainComponent::currentSessionJson() const
{
    return juce::String::fromUTF8 (sessionJson (captureSession()).c_str());
}

bool MainComponent::hasUnsavedWork() const { return sessionJson (captureSession()) != cleanText; }

void MainComponent::recordBaselines()
{
    cleanText = sessionJson (captureSession());
    lastAutosaveText = currentSessionJson();
}

void MainComponent::confirmLoss (kobu::ui::work::Door door, std::function<void()> proceed)
{
    using namespace kobu::ui::work;
    if (questionUp)
    {
        kobu::diagLog ("unsaved-work question for door " + juce::String ((int) door)
                       + " ignored, a question is already up");
        return;
    }
    const auto safe = juce::Component::SafePointer<MainComponent> (this);
    const AskFn ask = [this, safe] (const Question& q, AnswerFn answer) {
        questionUp = true;
        lastQuestion = q;
        auto done = [safe, answer] (Answer a) {
            if (safe != nullptr)
                safe->questionUp = false;
            answer (a);
        };
        if (askForTests)
        {
            askForTests (q, done);
            return;
        }
        question = std::make_unique<juce::AlertWindow> (q.title, q.text, juce::MessageBoxIconType::QuestionIcon, this);
        question->setLookAndFeel (&look);
        question->addButton ("SAVE", 1);
        question->addButton ("DON'T SAVE", 2);
        question->addButton ("CANCEL", 0, juce::KeyPress (juce::KeyPress::escapeKey));
        question->enterModalState (true, juce::ModalCallbackFunction::create ([safe, done] (int result) {
                                       done (result == 1 ? answerSaveFirst
                                                         : result == 2 ? answerDiscard : answerCancel);
                                       if (safe != nullptr)
                                           juce::MessageManager::callAsync ([safe] {
                                               if (safe != nullptr)
                                                   safe->question.reset();
                                           });
                                   }),
                                   false);
    };
    // Saving projects is not in this build yet: "save first" keeps the
    // project open, so nothing is lost.
    const SaveFn save = [] (std::function<void (bool)> saved) {
        kobu::diagLog ("project: save is not available yet, the project stays open");
        saved (false);
    };
    kobu::ui::work::confirmLoss (hasUnsavedWork(), door, ask, save, std::move (proceed));
}

void MainComponent::startUpdateCheck() { kobu::ui::UpdateCheck::checkSoon (kobu::ui::UpdateCheck::application); }
