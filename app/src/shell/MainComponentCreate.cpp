// MainComponent: the CREATE drawer, opened from the settings part of the
// master bar's CREATE button and closed by its own close button, Esc, a
// press outside it (shell/MainComponentInput.cpp) or a second press of the
// button.

#include "shell/MainComponent.h"
#include "create/CreatePanel.h"
#include "master/MasterBar.h"
#include "settings/SettingsWindow.h"

#include "render/RenderPage.h"

#include "kobu/Diagnostics.h"

namespace
{
constexpr int kDrawerTop = 53;
constexpr int kDrawerWidth = 721;
} // namespace

void MainComponent::buildCreatePanel()
{
    createPanel = std::make_unique<kobu::ui::CreatePanel>();
    addChildComponent (*createPanel);
    createPanel->setSettings (&createSettings);
    createPanel->setVocabulary (&library.vocabulary);
    createPanel->onClose = [this] { toggleCreatePanel(); };
    // A row stands for the strip row of the screen shown.
    createPanel->stripInstrument = [this] (int row) { return controllers.records[(size_t) focus.playerOfColumn (row)].instrument; };
    createPanel->stripShelf = [this] (int row) { return controllers.records[(size_t) focus.playerOfColumn (row)].stripFamily; };
    createPanel->stripWord = [this] (int row) { return controllers.records[(size_t) focus.playerOfColumn (row)].userInstrument; };
    // The lamp is lit while the settings differ from a new record's; the
    // bar repaints the button only when it changes.
    createPanel->onChange = [this] { masterBar->setCreateSettingsBadge (! createSettings.isDefault()); };
    createPanel->onRender
        = [this] (std::vector<int> rows, kobu::ui::RenderKind kind, kobu::ui::CreatePanel::RenderDone done) {
              ensureSettings(); // the render page lives there; the window stays hidden
              std::vector<int> players;
              players.reserve (rows.size());
              for (const int row : rows)
                  players.push_back (focus.playerOfColumn (row));
              const char* what = kind == kobu::ui::RenderKind::Copy   ? " players (copy)"
                                 : kind == kobu::ui::RenderKind::Midi ? " players (midi)"
                                                                      : " players (bounce)";
              kobu::diagLog ("create panel: render " + juce::String ((int) players.size()) + what);
              settingsWindow->renderPage->start (players, kind, std::move (done));
          };
    masterBar->onCreateSettings = [this] { toggleCreatePanel(); };
}

void MainComponent::placeCreatePanel()
{
    if (createPanel == nullptr || ! createPanel->isVisible())
        return;
    const int w = std::min (getWidth(), kDrawerWidth);
    createPanel->setBounds (getWidth() - w, kDrawerTop, w,
                            std::max (0, std::min (getHeight() - kDrawerTop, kobu::ui::CreatePanel::preferredHeight())));
}

void MainComponent::toggleCreatePanel()
{
    const bool open = ! createPanel->isVisible();
    createPanel->setVisible (open);
    masterBar->setCreateSettingsOpen (open);
    if (open)
    {
        createPanel->refresh();
        resized();
        createPanel->toFront (true);
    }
    else if (isShowing())
        grabKeyboardFocus();
}
