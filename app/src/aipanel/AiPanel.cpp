/*
 * Runs the AI settings tab and the samples page it owns: the lock screen, the provider, key and
 * model fields, the folder row and the status line. Showing the panel leads through onShown to the
 * unlock and then to showKeyOf, which has the key read on a thread and gets it back through
 * keyRead on the message thread. Typed values are stored when their field loses focus, and a
 * pasted key may switch the provider on the way. shownProvider, keyShown and keyReading say whose
 * key the field holds and whether it may be saved; showRunState turns them into status text and
 * button states. Answers that come back later hold a SafePointer and do nothing once the panel is
 * gone.
 */
#include "AiPanel.h"

#include "ai/AiProviders.h"
#include "ai/KeyStore.h"
#include "common/OpenExternally.h"
#include "look/Glyphs.h"

#include "kobu/Diagnostics.h"
#include "kobu/library/TagLibrary.h"

#include <tuple>

namespace kobu::ui
{
namespace
{
// The AI tab's rows from the top of the content area: height, then the space below.
constexpr int kInsetX = 16, kInsetY = 14, kRow = 30, kLabelW = 110, kLabelH = 18, kHintH = 18;
constexpr int kSetupW = 150, kProviderW = 100, kProviderGap = 6, kGetKeyGap = 10, kGetKeyW = 110;
constexpr int kModelFieldW = 300, kPickW = 90, kKeyFieldW = 300;
constexpr int kChooseW = 150, kAnalyzeW = 100, kCancelW = 90, kClearW = 150, kForgetW = 150;
// paint works out the filled part of the bar with a literal 200, so a change to kBarW has to be
// made there too.
constexpr int kStatusH = 20, kBarW = 200, kBarH = 6;
constexpr int kUnlockW = 240, kUnlockH = 30, kLockedW = 600;
// kChipLine is a row of 30 with 6 of space, so it has to move together with kRow.
constexpr int kAvoidW = 240, kImportW = 170, kPageLineH = 22, kChipLine = 36, kChipGap = 6;

// Texts with escaped bytes are UTF-8 and go through utf8() where they are drawn; the plain ASCII
// ones are passed as they are.
const char* const kLockedTitle = "AI SETTINGS ARE LOCKED";
const char* const kOpening = "Opening the AI settings...";
const char* const kLockedNote = "Your API key lives here. It stays masked; this build asks for no password to open this tab.";
const char* const kTagHint = "reads your sample names \xe2\x80\x94 thousands of calls, pick a cheap one";
const char* const kAiHint = "writes the track when you press CREATE \xe2\x80\x94 one call, pick a smart one";
const char* const kPrivacy = "only file and folder NAMES are sent \xe2\x80\x94 no audio ever leaves this machine";
const char* const kVaultRefused = "the key vault would not save the key \xe2\x80\x94 quit and reopen Kobu Studio, then paste it again";

// One function for the whole process, made on first use. An empty one means that no fake is set.
std::function<void (const juce::String&, std::function<void (bool)>)>& fakeAuth()
{
    static std::function<void (const juce::String&, std::function<void (bool)>)> fake;
    return fake;
}

juce::String providerName (int p) { return kobu::ai::providerDisplayName ((kobu::ai::Provider) p); }
// Providers travel as plain ints here. This check comes before a use as an index or a cast where
// the number may be out of range.
bool knownProvider (int p) { return p >= 0 && p < kobu::ai::kNumProviders; }

// Takes a row off the top and leaves the space below it.
juce::Rectangle<int> takeRow (juce::Rectangle<int>& area, int height, int space)
{
    // removeFromTop gives no more than is left, so in a short window the last rows shrink, down to
    // a height of zero, and do not run past the area.
    auto row = area.removeFromTop (height);
    area.removeFromTop (space);
    return row;
}

// Places a control of a fixed size at x in the row, centred on what is left
// when the row has less room than its width.
void place (juce::Component& c, juce::Rectangle<int> row, int x, int w, int h)
{
    // With the row ending at 400, x at 350 and w at 100, room is 50 and cx is 350 + 25 - 50 = 325:
    // the control sticks out by 25 on both sides of the room it has. With enough room it starts at
    // x.
    const int room = std::max (0, std::min (w, row.getRight() - x));
    const int cx = room < w ? x + room / 2 - w / 2 : x;
    c.setBounds (cx, row.getY() + (row.getHeight() - h) / 2, w, h);
}

juce::Rectangle<int> labelIn (juce::Rectangle<int> row)
{
    return { row.getX(), row.getY() + (row.getHeight() - kLabelH) / 2, kLabelW, kLabelH };
}
} // namespace

// ---- localauth --------------------------------------------------------------------------

void localauth::authenticate (const juce::String& reason, std::function<void (bool)> answer)
{
    // A fake gets the reason and the answer function, and decides itself when to answer and with
    // what.
    if (fakeAuth())
    {
        fakeAuth() (reason, std::move (answer));
        return;
    }
    // Answered through the message loop, not inside this call, so the caller finishes first:
    // requestUnlock has done its repaint before unlockAnswered runs.
    juce::MessageManager::callAsync ([answer = std::move (answer)] {
        if (answer)
            answer (true);
    });
}

// An empty function takes the fake away again.
void localauth::setForTests (std::function<void (const juce::String&, std::function<void (bool)>)> fake)
{
    fakeAuth() = std::move (fake);
}

// ---- construction -------------------------------------------------------------------------

AiPanel::AiPanel (TagLibrary& lib) : library (lib)
{
    setLookAndFeel (&look);
    // The page can be shown in a window outside this panel, so it does not inherit the panel's
    // look and is given it directly.
    page = std::make_unique<SamplesPage> (*this);
    page->setLookAndFeel (&look);

    // The pill's index is the provider's number; selectProvider relies on this when it lights one
    // of them.
    for (int i = 0; i < 3; ++i)
    {
        auto& p = providerPills[(size_t) i];
        p = std::make_unique<Pill> (providerName (i), theme::accent);
        p->setFontHeight (kTextHeight);
        p->setActive (settings.provider == i);
        p->onClick = [this, i] { selectProvider (i); };
        addAndMakeVisible (*p);
    }

    styleField (tagModelField, false);
    tagModelField.setText (settings.modelFor (kobu::ai::Role::Tagger), juce::dontSendNotification);
    styleField (aiModelField, false);
    aiModelField.setText (settings.modelFor (kobu::ai::Role::Producer), juce::dontSendNotification);
    styleField (keyField, true);
    tagModelField.onFocusLost = [this] { commitModel (Job::Tagging); };
    aiModelField.onFocusLost = [this] { commitModel (Job::Producing); };
    keyField.onFocusLost = [this] { switchProvider(); };
    for (auto* f : { &tagModelField, &aiModelField, &keyField })
        addAndMakeVisible (*f);

    // The parent decides where a pill lives: on this tab or on the samples page. FORGET FOLDER and
    // CLEAR LIBRARY exist once on both.
    auto make = [] (juce::Component& parent, const juce::String& text, juce::Colour tint)
    {
        auto p = std::make_unique<Pill> (text, tint);
        p->setFontHeight (kTextHeight);
        parent.addAndMakeVisible (*p);
        return p;
    };
    getKeyButton = make (*this, "GET A KEY", theme::blue);
    pickTagModelButton = make (*this, utf8 ("PICK \xe2\x96\xbe"), theme::blue);
    pickAiModelButton = make (*this, utf8 ("PICK \xe2\x96\xbe"), theme::blue);
    chooseFolderButton = make (*this, "CHOOSE FOLDER", theme::blue);
    unlockButton = make (*this, "UNLOCK AI SETTINGS", theme::blue);
    aiSetupButton = make (*this, "AI SETUP", theme::blue);
    aiSetupButton->setOutlined (true);
    analyzeButton = make (*this, "ANALYZE", theme::accent);
    analyzeButton->setActive (true);
    cancelButton = make (*this, "CANCEL", theme::red);
    forgetFolderButton = make (*this, "FORGET FOLDER", theme::red);
    clearLibraryButton = make (*this, "CLEAR LIBRARY", theme::red);
    importButton = make (*page, "IMPORT tags.csv", theme::mint);
    avoidRepeatsButton = make (*page, "AVOID REPEATING SAMPLES", theme::blue);
    avoidRepeatsButton->setActive (settings.avoidRepeats);
    pageForgetButton = make (*page, "FORGET FOLDER", theme::red);
    pageClearButton = make (*page, "CLEAR LIBRARY", theme::red);

    getKeyButton->onClick = [this] { openKeyPage(); };
    pickTagModelButton->onClick = [this] { pickModel (Job::Tagging); };
    pickAiModelButton->onClick = [this] { pickModel (Job::Producing); };
    aiSetupButton->onClick = [this] { toggleAiSetup(); };
    unlockButton->onClick = [this] { requestUnlock(); };
    avoidRepeatsButton->onClick = [this] { toggleAvoidRepeats(); };
    chooseFolderButton->onClick = [this] { chooseFolder(); };
    // The first argument is true for clearing the library and false for forgetting a folder; the
    // second is true when the page's button was pressed.
    forgetFolderButton->onClick = [this] { forget (false, false); };
    clearLibraryButton->onClick = [this] { forget (true, false); };
    pageForgetButton->onClick = [this] { forget (false, true); };
    pageClearButton->onClick = [this] { forget (true, true); };
    importButton->onClick = [this] { importTags(); };
    // Alt is read at the moment of the click and passed on to the run.
    analyzeButton->onClick = [this] { startRun (juce::ModifierKeys::getCurrentModifiersRealtime().isAltDown()); };
    cancelButton->onClick = [this] { cancelRun(); };

    table.setModel (this);
    table.setColour (juce::ListBox::backgroundColourId, theme::well);
    table.setColour (juce::ListBox::outlineColourId, theme::line);
    table.setOutlineThickness (1);
    // The header's framework font is half its height: 30 puts its names at the floor.
    table.setRowHeight (24);
    table.setHeaderHeight (30);
    auto& header = table.getHeader();
    header.setColour (juce::TableHeaderComponent::backgroundColourId, theme::panel);
    header.setColour (juce::TableHeaderComponent::textColourId, theme::textDim);
    header.setColour (juce::TableHeaderComponent::outlineColourId, theme::line);
    // After the name and id come the starting width and the least width: FILE opens at 190 and can
    // be dragged down to 120. Spelling out std::tuple in the first entry gives the other braces
    // their type.
    for (const auto& [name, id, width, least] : { std::tuple { "FILE", fileColumn, 190, 120 },
                                                  { "INSTRUMENT", instrumentColumn, 120, 110 },
                                                  { "KIND", kindColumn, 80, 56 },
                                                  { "VOICING", voicingColumn, 84, 80 },
                                                  { "BPM", bpmColumn, 52, 48 },
                                                  { "KEY", keyColumn, 70, 48 },
                                                  { "GENRE", genreColumn, 120, 72 },
                                                  { "STYLE", styleColumn, 140, 72 } })
        header.addColumn (name, id, width, least);
    page->addAndMakeVisible (table);
    table.getVerticalScrollBar().addListener (this);

    // The editor for a row's tempo takes three digits at most. Return and a loss of focus both
    // pass true to setRowBpm, Escape passes false.
    styleField (bpmEditor, false);
    bpmEditor.setInputRestrictions (3, "0123456789");
    bpmEditor.onReturnKey = [this] { setRowBpm (true); };
    bpmEditor.onEscapeKey = [this] { setRowBpm (false); };
    bpmEditor.onFocusLost = [this] { setRowBpm (true); };
    // Added without being made visible, so it stays hidden until it is wanted.
    page->addChildComponent (bpmEditor);

    // applyLock has to come after the controls are made: it ends in resized(), which reaches
    // through the button pointers set above.
    makeBandChips();
    rebuildChips();
    reloadRows();
    showRunState();
    applyLock();
}

AiPanel::~AiPanel()
{
    // The run first: its late reports find the panel gone and do nothing.
    cancelRun();
    // A key read ends within the keyring's bound; its answer finds the panel gone.
    if (keyReader.joinable())
        keyReader.join();
    // The panel was registered as listener and as the table's model, and both links are cut while
    // the panel is still whole.
    table.getVerticalScrollBar().removeListener (this);
    table.setModel (nullptr);
    // The look is a member of the panel, and JUCE wants no component to point at a look that is
    // being destroyed.
    page->setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

// The password character changes what is drawn, not what getText returns, so saveKey still reads
// the real key from a masked field.
void AiPanel::styleField (juce::TextEditor& field, bool masked)
{
    field.setMultiLine (false);
    field.setFont (theme::mono (kTextHeight));
    field.setIndents (8, 6);
    field.setJustification (juce::Justification::centredLeft);
    if (masked)
        field.setPasswordCharacter ((juce::juce_wchar) 0x2022);
    field.setColour (juce::TextEditor::backgroundColourId, theme::well);
    field.setColour (juce::TextEditor::textColourId, theme::textBright);
    field.setColour (juce::TextEditor::outlineColourId, theme::line);
    field.setColour (juce::TextEditor::focusedOutlineColourId, theme::accent);
    field.setColour (juce::TextEditor::highlightColourId, theme::accent.withAlpha ((juce::uint8) 0x66));
    field.setColour (juce::CaretComponent::caretColourId, theme::accentSoft);
}

// ---- the lock -----------------------------------------------------------------------------

void AiPanel::onShown()
{
    // Done before the lock is looked at, so the rows are brought up to date even when the settings
    // stay closed.
    reloadRowsIfStale();
    if (! unlocked)
    {
        // A granted unlock calls onShown again, and that second pass goes on to the key.
        requestUnlock();
        return;
    }
    // This method runs on every change of visibility or parent. Without this line each of them
    // would fill the field anew over a key being typed, or start another read.
    if (keyShown || keyReading)
        return;
    showKeyOf (settings.provider);
}

// Takes two passes for a key not read yet: the first starts the read and returns, then keyRead
// stores the answer and calls this again, which ends in the branch for a loaded key.
void AiPanel::showKeyOf (int p)
{
    // saveKey credits the field's text to this provider, so it must change together with what the
    // field shows.
    shownProvider = p;
    if (settings.keyLoaded[(size_t) p])
    {
        keyShown = true;
        keyField.setEnabled (true);
        keyField.setText (settings.keyFor ((kobu::ai::Provider) p), juce::dontSendNotification);
        showRunState();
        askServedModels();
        return;
    }
    // The key store asks the desktop's keyring, which answers within its
    // bound or is given up: on a thread of its own, never holding the window.
    keyShown = false;
    // The field is emptied and disabled while the read runs, and keyShown is false, which keeps
    // switchProvider and selectProvider from saving the blank over the stored key.
    keyReading = true;
    keyField.setText ({}, juce::dontSendNotification);
    keyField.setEnabled (false);
    setStatus (utf8 (kReadingKeyring), theme::textDim, true);
    // Numbers the reads, so a late answer can be told from the newest: if read 1 is for one
    // provider and the user picks another, read 2 starts and the answer of read 1 is dropped in
    // keyRead.
    const int read = ++keyReads;
    if (keyReader.joinable())
        keyReader.join(); // bounded: the read before it is done or within the keyring's bound
    juce::Component::SafePointer<AiPanel> self (this);
    keyReader = std::thread ([self, p, read] {
        // The thread fills settings of its own and leaves the panel's to the message thread; the
        // panel itself is looked at again only in the callback.
        kobu::ai::AiSettings reading;
        const auto key = reading.keyFor ((kobu::ai::Provider) p);
        juce::MessageManager::callAsync ([self, p, read, key] {
            if (self != nullptr)
                self->keyRead (p, read, key);
        });
    });
}

// Runs on the message thread, with the number its read was given.
void AiPanel::keyRead (int p, int read, const juce::String& key)
{
    // A newer read is under way. keyReading stays set, as it now speaks for that one.
    if (read != keyReads)
        return;
    keyReading = false;
    settings.keys[(size_t) p].set (key);
    // Marked as loaded before showKeyOf is called, or that call would start the same read again
    // without end.
    settings.keyLoaded[(size_t) p] = true;
    showKeyOf (p);
}

void AiPanel::askServedModels()
{
    if (! knownProvider (settings.provider) || ! kobu::ai::ModelsCheck::askingAllowed())
        return;
    const auto provider = settings.currentProvider();
    juce::Component::SafePointer<AiPanel> self (this);
    // The user may have changed provider while the question was out; an answer for the earlier one
    // must not touch the fields.
    modelsCheck.ask (provider, settings.keyFor (provider), [self] (kobu::ai::Provider p, const juce::StringArray&) {
        if (self == nullptr || self->settings.currentProvider() != p)
            return;
        // A field that shows the default follows it; one being typed in is left alone.
        for (const auto job : { Job::Tagging, Job::Producing })
            if (! self->modelField (job).hasKeyboardFocus (true))
                self->modelField (job).setText (self->settings.modelFor ((kobu::ai::Role) job),
                                                juce::dontSendNotification);
        self->repaint();
    });
}

// Both the button and onShown come here. unlockPending keeps a second request from going out while
// the first one is still waiting.
void AiPanel::requestUnlock()
{
    if (unlocked || unlockPending)
        return;
    unlockPending = true;
    setStatus ({}, theme::textDim, false);
    juce::Component::SafePointer<AiPanel> self (this);
    localauth::authenticate ("open the AI settings, where your API key is", [self] (bool ok) {
        if (self != nullptr)
            self->unlockAnswered (ok);
    });
    repaint();
}

void AiPanel::unlockAnswered (bool ok)
{
    // Cleared for a refusal as well, so that UNLOCK can ask again.
    unlockPending = false;
    if (ok)
    {
        unlocked = true;
        // The controls are shown before onShown fills them; unlocked is already true, so onShown
        // does not ask a second time.
        applyLock();
        onShown();
        return;
    }
    kobu::diagLog ("ai settings: unlock refused or cancelled");
    repaint();
}

void AiPanel::applyLock()
{
    // The order matters: first the children all follow the lock, then the unlock button gets the
    // opposite, then refreshAiSection hides the setup fields again if the section is folded.
    for (auto* child : getChildren())
        child->setVisible (unlocked);
    unlockButton->setVisible (! unlocked);
    refreshAiSection();
    repaint();
}

// The setup fields show when the panel is unlocked and the section is open. Folding moves the rows
// below, so a new layout follows.
void AiPanel::refreshAiSection()
{
    const bool shown = unlocked && aiSetupOpen;
    for (auto& p : providerPills)
        p->setVisible (shown);
    for (juce::Component* c : { (juce::Component*) getKeyButton.get(), (juce::Component*) pickTagModelButton.get(),
                                (juce::Component*) pickAiModelButton.get(), (juce::Component*) &tagModelField,
                                (juce::Component*) &aiModelField, (juce::Component*) &keyField })
        c->setVisible (shown);
    aiSetupButton->setVisible (unlocked);
    aiSetupButton->setText ("AI SETUP  " + utf8 (aiSetupOpen ? "\xe2\x96\xbe" : "\xe2\x96\xb8"));
    resized();
    repaint();
}

void AiPanel::toggleAiSetup()
{
    aiSetupOpen = ! aiSetupOpen;
    if (! aiSetupOpen)
    {
        // A model being typed is stored now: the field's own focus-loss report
        // arrives only later, through the message loop.
        for (auto job : { Job::Tagging, Job::Producing })
            if (modelField (job).hasKeyboardFocus (true))
                commitModel (job);
        // The key field gets the same treatment, and a key of another provider switches to that
        // one here too.
        if (keyField.hasKeyboardFocus (true))
            switchProvider();
        // The fields are about to be hidden, so the keyboard focus is given up first; their late
        // focus reports then find the values already stored.
        if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
            focused->giveAwayKeyboardFocus();
    }
    refreshAiSection();
}

// Sets the section to a given state, where toggleAiSetup turns it over. A call that changes
// nothing costs no layout.
void AiPanel::setAiSetupOpen (bool open)
{
    if (open == aiSetupOpen)
        return;
    aiSetupOpen = open;
    refreshAiSection();
}

// A tab can come into view by its own flag or by being put into a window that is already showing.
// This method and parentHierarchyChanged cover one case each, and onShown copes with being called
// by both.
void AiPanel::visibilityChanged()
{
    if (isShowing())
        onShown();
}

void AiPanel::parentHierarchyChanged()
{
    if (isShowing())
        onShown();
}

void AiPanel::libraryRowsChanged()
{
    // The SAMPLES page may show in the settings window while this panel does not.
    rowsStale = ! isShowing() && ! (page != nullptr && page->isShowing());
    if (! rowsStale)
        reloadRows();
}

// Catches up on changes that libraryRowsChanged only noted because neither the panel nor the page
// was on screen.
void AiPanel::reloadRowsIfStale()
{
    if (! rowsStale)
        return;
    rowsStale = false;
    reloadRows();
}

// ---- provider and key ---------------------------------------------------------------------

void AiPanel::selectProvider (int p)
{
    if (! knownProvider (p))
        return;
    // Saved before the provider changes. When no key is shown, the field is blank because of a
    // pending read and holds nothing to keep.
    if (keyShown)
        saveKey();
    settings.setProvider ((kobu::ai::Provider) p);
    for (int i = 0; i < 3; ++i)
        providerPills[(size_t) i]->setActive (i == p);
    tagModelField.setText (settings.modelFor (kobu::ai::Role::Tagger), juce::dontSendNotification);
    aiModelField.setText (settings.modelFor (kobu::ai::Role::Producer), juce::dontSendNotification);
    // Last, as it sets the status line and, for a key not read yet, empties the field that was
    // saved above.
    showKeyOf (p);
}

// Stores the field's text and returns the provider the key was stored under or offered to, which
// need not be the one shown. switchProvider compares that number with the current provider.
int AiPanel::saveKey()
{
    const auto text = kobu::ai::cleanKey (keyField.getText());
    const int p = shownProvider;
    // Unchanged text writes nothing to the vault, so merely leaving the field is cheap. An emptied
    // field differs from a stored key and goes on as a change.
    if (text == settings.keyFor ((kobu::ai::Provider) p))
        return p;
    // The key's own form decides first. If provider 0 is shown and the text is recognised as a key
    // of provider 2, q is 2; text that is not recognised stays with provider 0.
    const auto recognised = kobu::ai::providerOfKey (text);
    const int q = recognised.has_value() ? (int) *recognised : p;
    // An earlier refusal must not outlive a new attempt, as showRunState puts runMessage before
    // its other texts.
    runMessage.clear();
    if (! settings.setKey ((kobu::ai::Provider) q, text))
    {
        runMessage = utf8 (kVaultRefused);
        runColour = theme::red;
        kobu::diagLog ("ai settings: the key vault refused the " + providerName (q) + " key");
    }
    return q;
}

void AiPanel::switchProvider()
{
    // A focus report can arrive while the key is still being read; the blank field is then no
    // edit.
    if (! keyShown)
        return;
    // Taken before saveKey, to be compared with the provider the key turned out to belong to.
    const int a = settings.provider;
    const int b = saveKey();
    if (a == b)
    {
        showRunState();
        askServedModels();
        return;
    }
    selectProvider (b);
    // Comes after selectProvider, which writes a status of its own and would cover this one.
    setStatus ("that is a " + providerName (b) + " key " + utf8 ("\xe2\x80\x94") + " switched to " + providerName (b),
               theme::amber, false);
}

void AiPanel::openKeyPage()
{
    if (! knownProvider (settings.provider))
        return;
    const auto url = kobu::ai::keyPageUrl ((kobu::ai::Provider) settings.provider);
    // An address of any other kind, an empty one included, is not passed to the desktop.
    if (! url.startsWith ("https://"))
        return;
    openOrCopy (url, [self = juce::Component::SafePointer<AiPanel> (this)] (const juce::String& address) {
        if (self != nullptr)
            self->setStatus (noOpenerText (address), theme::amber, true);
    });
}

// ---- models ------------------------------------------------------------------------------

void AiPanel::commitModel (Job job)
{
    // Job and Role are cast into each other here and elsewhere, so the two enums must keep the
    // same numbers.
    settings.setModel ((kobu::ai::Role) job, modelField (job).getText().trim());
}

// Builds the menu for the current provider without showing it. The casts are there because the
// menu takes a non-const look and modelField is not const.
juce::PopupMenu AiPanel::buildModelMenu (Job job) const
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (const_cast<theme::Look*> (&look));
    const auto current = const_cast<AiPanel*> (this)->modelField (job).getText().trim();
    const auto list = kobu::ai::modelChoices (settings.currentProvider());
    for (size_t i = 0; i < list.size(); ++i)
    {
        const auto& m = list[i];
        auto text = m.name + utf8 ("  \xc2\xb7  ") + m.description;
        if (! kobu::ai::isServedModel (settings.currentProvider(), m.name))
            text << utf8 ("  \xc2\xb7  no longer served");
        if (m.needsIdCheck)
            text << utf8 ("  \xc2\xb7  needs ID check");
        // Ids start at 1, since JUCE reports 0 for a menu closed without a choice. The tick goes
        // to the name now in the field, typed or picked.
        menu.addItem ((int) i + 1, text, true, m.name == current);
    }
    return menu;
}

void AiPanel::pickModel (Job job)
{
    auto menu = buildModelMenu (job);
    if (menu.getNumItems() == 0)
        return;
    // The menu outlives this call, so its answer has to check that the panel is still there.
    juce::Component::SafePointer<AiPanel> self (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&pickPill (job)), [self, job] (int result) {
        if (self != nullptr)
            self->pickedModel (job, result);
    });
}

void AiPanel::pickedModel (Job job, int result)
{
    const auto list = kobu::ai::modelChoices (settings.currentProvider());
    // Result 3 means list[2]. A dismissed menu gives 0 and ends here, as does a number beyond the
    // end of the list, which is fetched anew.
    if (result < 1 || result > (int) list.size())
        return;
    const auto& name = list[(size_t) result - 1].name;
    modelField (job).setText (name, juce::dontSendNotification);
    // Stored right away: setting the text from code is no loss of focus, so commitModel would not
    // run for it.
    settings.setModel ((kobu::ai::Role) job, name);
    repaint();
}

void AiPanel::toggleAvoidRepeats()
{
    // The setting changes first and the pill then reads it back, so both show the same state.
    settings.setAvoidRepeats (! settings.avoidRepeats);
    avoidRepeatsButton->setActive (settings.avoidRepeats);
    page->repaint();
}

// ---- status ------------------------------------------------------------------------------

void AiPanel::setStatus (const juce::String& text, juce::Colour colour, bool aiTabOnly)
{
    // Keeps one status for both places that show it and repaints just those two strips. paint
    // draws the text whatever aiTabOnly says; the flag is stored beside it.
    status = text;
    statusColour = colour;
    statusAiTabOnly = aiTabOnly;
    repaint (statusArea);
    page->repaint (pageLine);
}

// Works out afresh which buttons can be pressed and what the status line says, from the run, the
// folder and the key. Call it after a change to one of them.
void AiPanel::showRunState()
{
    const bool folderThere = isFolderHere (folder);
    // ANALYZE and CANCEL are not clickable at the same time, and ANALYZE also needs a folder that
    // exists on disk now.
    analyzeButton->setClickable (! runGoing && folderThere);
    cancelButton->setClickable (runGoing);
    forgetFolderButton->setClickable (folder.isNotEmpty());
    pageForgetButton->setClickable (selectedFolder.isNotEmpty() || folder.isNotEmpty());
    // During a run the status text is left as it is, so progress reports are not written over.
    if (! runGoing)
    {
        // A stored message, such as a refusal by the vault, wins over the hints below until it is
        // cleared.
        if (runMessage.isNotEmpty())
            setStatus (runMessage, runColour, false);
        else
        {
            const int p = settings.provider;
            // The shape is checked only for a key that is shown, so one still being read draws no
            // complaint.
            const auto shape = keyShown && knownProvider (p)
                                   ? kobu::ai::checkKeyShape ((kobu::ai::Provider) p, settings.keys[(size_t) p].get())
                                   : juce::String();
            // The first case that fits wins: a malformed key, then a missing folder, then a read
            // under way, then the key itself. With no folder chosen the user is told about the
            // folder even while the keyring is still being asked.
            if (shape.isNotEmpty())
                setStatus (shape, theme::red, true);
            else if (! folderThere && folder.isEmpty() && ! library.folders.empty())
                setStatus ("CHOOSE FOLDER to add samples, or to ANALYZE one of these again", theme::textDim, true);
            else if (! folderThere)
                setStatus ("choose a folder of samples", theme::textDim, true);
            else if (keyReading)
                setStatus (utf8 (kReadingKeyring), theme::textDim, true);
            else if (! keyShown)
                setStatus ({}, theme::textDim, true);
            else if (settings.hasKey())
                setStatus ("ready", theme::mint, true);
            else
                setStatus ("no key: ANALYZE tags from the names and the sound alone", theme::amber, true);
        }
    }
    repaintPages();
}

juce::String AiPanel::keyPlaceText() const
{
    const int p = shownProvider;
    // Empty until a key has been read and holds more than spaces, so the hint line names no place
    // for a key that is not there.
    if (! keyShown || ! knownProvider (p) || settings.keys[(size_t) p].get().trim().isEmpty())
        return {};
    return kobu::ai::keyPlaceWords (kobu::ai::storedKeyPlace (kobu::ai::providerId ((kobu::ai::Provider) p)));
}

bool AiPanel::isFolderHere (const juce::String& path)
{
    // The order counts: juce::File asserts on a relative path, so the text is checked before a
    // File is made of it.
    return path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).isDirectory();
}

void AiPanel::repaintPages()
{
    repaint();
    page->repaint();
}

// Sets the progress figures without a run and leaves the status text and the buttons as they were.
void AiPanel::setRunProgressForTests (bool running, int done, int total)
{
    runGoing = running;
    progressDone = done;
    progressTotal = total;
    repaint();
}

// ---- layout ------------------------------------------------------------------------------

void AiPanel::resized()
{
    // Placed 24 below the middle, under the note that paint draws: at a height of 600 the note
    // covers 231 to 271 and the button starts at 309.
    unlockButton->setBounds ((getWidth() - kUnlockW) / 2, (getHeight() - kUnlockH) / 2 + 24, kUnlockW, kUnlockH);
    auto area = getLocalBounds().reduced (kInsetX, kInsetY);
    const int x0 = area.getX();

    auto setup = takeRow (area, kRow, aiSetupOpen ? 8 : 10);
    place (*aiSetupButton, setup, x0, kSetupW, kRow);
    // An open section needs no summary, so its area is empty.
    summaryArea = aiSetupOpen ? juce::Rectangle<int>() : setup.withLeft (x0 + kSetupW + 10);

    // Emptied at every layout, so a folded section keeps no places from the time it was open.
    providerLabel = tagLabel = aiLabel = keyLabel = tagHintArea = aiHintArea = keyHintArea = {};
    if (aiSetupOpen)
    {
        auto provider = takeRow (area, kRow, 8);
        providerLabel = labelIn (provider);
        int x = x0 + kLabelW;
        for (auto& p : providerPills)
        {
            place (*p, provider, x, kProviderW, kRow);
            x += kProviderW + kProviderGap;
        }
        // After the loop x stands one gap past the last pill. With x0 at 16 the pills cover 126 to
        // 438 and x is 444; taking off 6 and adding 10 puts the button at 448.
        place (*getKeyButton, provider, x - kProviderGap + kGetKeyGap, kGetKeyW, kRow);

        // Each field with its hint on the line under it.
        auto modelRow = [&] (juce::TextEditor& field, Pill* pick, juce::Rectangle<int>& label, juce::Rectangle<int>& hint,
                             int width, int space)
        {
            auto row = takeRow (area, kRow, 2);
            label = labelIn (row);
            place (field, row, x0 + kLabelW, width, kRow);
            if (pick != nullptr)
                place (*pick, row, x0 + kLabelW + width + 6, kPickW, kRow);
            // The hint starts under the field, past the label. The limit keeps the width from
            // going below zero in a narrow window.
            hint = takeRow (area, kHintH, space).withTrimmedLeft (std::min (area.getWidth(), kLabelW));
        };
        modelRow (tagModelField, pickTagModelButton.get(), tagLabel, tagHintArea, kModelFieldW, 8);
        modelRow (aiModelField, pickAiModelButton.get(), aiLabel, aiHintArea, kModelFieldW, 8);
        modelRow (keyField, nullptr, keyLabel, keyHintArea, kKeyFieldW, 14);
    }

    auto folderRow = takeRow (area, kRow, 8);
    folderLabel = labelIn (folderRow);
    int x = x0 + kLabelW;
    place (*chooseFolderButton, folderRow, x, kChooseW, kRow);
    x += kChooseW + 6;
    place (*analyzeButton, folderRow, x, kAnalyzeW, kRow);
    x += kAnalyzeW + 6;
    place (*cancelButton, folderRow, x, kCancelW, kRow);
    x += kCancelW + 12;
    // The folder's name gets what the buttons leave: with x0 at 16 that starts at 490. In a
    // narrower row the left edge stops at the right one, which makes the area empty, not negative.
    folderArea = folderRow.withLeft (std::min (folderRow.getRight(), x));

    auto statusRowArea = takeRow (area, kStatusH, 10);
    statusArea = statusRowArea.withLeft (std::min (statusRowArea.getRight(), x0 + kLabelW));

    // What is sent on a line of its own, over the two buttons at the right.
    privacyArea = takeRow (area, kHintH, 8).withTrimmedLeft (std::min (area.getWidth(), kLabelW));
    auto actions = takeRow (area, kRow, 8);
    // Counted back from the right edge: 150 for CLEAR LIBRARY, 6 of space, then 150 for FORGET
    // FOLDER.
    place (*clearLibraryButton, actions, actions.getRight() - kClearW, kClearW, kRow);
    place (*forgetFolderButton, actions, actions.getRight() - kClearW - 6 - kForgetW, kForgetW, kRow);
}

// Lays the page out by the page's own size, as it need not sit in this panel. Rows are taken from
// the top, then from the bottom, and the table gets what is left between them.
void AiPanel::layoutSamplesPage()
{
    auto area = page->getLocalBounds().reduced (kInsetX, kInsetY);
    auto repeats = takeRow (area, kRow, 2);
    repeatsLabel = labelIn (repeats);
    place (*avoidRepeatsButton, repeats, repeats.getX() + kLabelW, kAvoidW, kRow);
    // What it does on the line under it.
    repeatsArea = takeRow (area, kHintH, 8).withTrimmedLeft (std::min (area.getWidth(), kLabelW));

    // The library lines: ALL, then a chip per folder, wrapping into lines 30 apart.
    const int left = area.getX() + kLabelW, top = area.getY();
    libraryLabel = { area.getX(), top + (kRow - kLabelH) / 2, kLabelW, kLabelH };
    int x = left, y = top;
    auto placeChip = [&] (Chip& chip)
    {
        const int w = chipWidth (chip.getName());
        // With left at 126, the right edge at 500 and x at 450, a chip of 80 would end at 530 and
        // moves to the next line, 36 lower. A chip already at the left edge stays there however
        // wide it is, as a new line would give it no more room.
        if (x > left && x + w > area.getRight())
        {
            x = left;
            y += kChipLine;
        }
        chip.setBounds (x, y, w, kRow);
        x += w + kChipGap;
    };
    if (allChip != nullptr)
        placeChip (*allChip);
    for (auto& chip : folderChips)
        placeChip (*chip);
    // y is the top of the last chip line, so one line takes 36 and two lines take 72.
    area.removeFromTop (std::min (area.getHeight(), y - top + kRow + 6));

    // The vocabulary bands: INSTRUMENT, GENRE, STYLE, 24 px of chips and 6 px of space each.
    for (auto& band : bands)
    {
        layoutBand (band, area.removeFromTop (std::min (area.getHeight(), kRow)));
        area.removeFromTop (std::min (area.getHeight(), 6));
    }

    // From here on rows are cut from the bottom: the status line first, then the buttons above it.
    pageLine = area.removeFromBottom (kPageLineH);
    area.removeFromBottom (8);
    auto buttons = area.removeFromBottom (kRow);
    place (*importButton, buttons, buttons.getX(), kImportW, kRow);
    place (*pageClearButton, buttons, buttons.getRight() - kClearW, kClearW, kRow);
    place (*pageForgetButton, buttons, buttons.getRight() - kClearW - 6 - kForgetW, kForgetW, kRow);
    area.removeFromBottom (8);
    table.setBounds (area);
    // Comes after the table has its new bounds, so the editor can be placed by them.
    placeBpmEditor();
}

// ---- drawing -----------------------------------------------------------------------------

void AiPanel::paint (juce::Graphics& g)
{
    g.fillAll (theme::window);
    const int w = getWidth(), h = getHeight();
    // A locked panel draws its title and note and stops, so the provider, model and key state
    // below are not drawn.
    if (! unlocked)
    {
        const int left = (w - kLockedW) / 2;
        g.setColour (theme::textBright);
        g.setFont (theme::mono (kTextHeight + 1.5f, juce::Font::bold));
        g.drawText (kLockedTitle, left, (h - 90) / 2 - 50, kLockedW, 22, juce::Justification::centred, true);
        g.setColour (theme::text);
        g.setFont (theme::mono (kTextHeight));
        g.drawFittedText (unlockPending ? kOpening : kLockedNote, left, (h - 90) / 2 - 24, kLockedW, 40,
                          juce::Justification::centredTop, 2);
        return;
    }

    const int p = settings.provider;
    g.setFont (theme::mono (kTextHeight, juce::Font::bold));
    g.setColour (theme::textDim);
    if (aiSetupOpen)
    {
        g.drawText ("PROVIDER", providerLabel, juce::Justification::centredLeft, true);
        g.drawText ("TAG MODEL", tagLabel, juce::Justification::centredLeft, true);
        g.drawText ("AI MODEL", aiLabel, juce::Justification::centredLeft, true);
        g.drawText ("API KEY", keyLabel, juce::Justification::centredLeft, true);
    }
    g.drawText ("FOLDER", folderLabel, juce::Justification::centredLeft, true);
    if (! aiSetupOpen)
    {
        auto summary = providerName (p) + utf8 ("  \xc2\xb7  ") + settings.modelFor (kobu::ai::Role::Tagger);
        // Says nothing about the key until it has been read; "no key" before that could be wrong.
        if (keyShown && knownProvider (p))
            summary << utf8 ("  \xc2\xb7  ") << (settings.keys[(size_t) p].get().trim().isNotEmpty() ? "key set" : "no key");
        g.setColour (theme::text);
        g.setFont (theme::mono (kTextHeight));
        g.drawText (summary, summaryArea, juce::Justification::centredLeft, true);
    }
    else
    {
        g.setColour (theme::textDim);
        g.setFont (theme::mono (kTextHeight));
        g.drawText (utf8 (kTagHint), tagHintArea, juce::Justification::centredLeft, true);
        g.drawText (utf8 (kAiHint), aiHintArea, juce::Justification::centredLeft, true);
        if (knownProvider (p))
        {
            auto hint = kobu::ai::keyPrefixExample ((kobu::ai::Provider) p);
            // The place is added after the example when there is a stored key to speak of.
            if (const auto place = keyPlaceText(); place.isNotEmpty())
                hint << utf8 ("  \xc2\xb7  ") << place;
            g.drawText (hint, keyHintArea, juce::Justification::centredLeft, true);
        }
    }

    g.setFont (theme::mono (kTextHeight));
    const bool folderThere = isFolderHere (folder);
    // Bright for a chosen folder that exists, normal when none is chosen but the library has some,
    // dim for the rest, such as a chosen folder that has gone.
    g.setColour (folderThere ? theme::textBright : folder.isEmpty() && ! library.folders.empty() ? theme::text : theme::textDim);
    g.drawText (folderAreaText(), folderArea, juce::Justification::centredRight, true);

    auto textArea = statusArea;
    if (barShown())
    {
        auto row = statusArea;
        // Usually the bar takes the right end and the text keeps what is left of the row. In a row
        // narrower than 200 nothing is cut off: the bar is centred on it and the text keeps the
        // full row.
        auto end = row.getWidth() >= kBarW ? row.removeFromRight (kBarW) : row.withSizeKeepingCentre (kBarW, row.getHeight());
        const juce::Rectangle<int> bar (end.getX(), end.getCentreY() - kBarH / 2, kBarW, kBarH);
        g.setColour (theme::well);
        g.fillRect (bar);
        // 50 of 200 files fill 50 pixels, and 37 of 500 fill 14. The double keeps whole-number
        // division from cutting the result to zero.
        const int filled = (int) (200.0 * progressDone / progressTotal);
        if (filled >= 1)
        {
            g.setColour (theme::accent);
            // Limited, so a count that runs past the total does not draw beyond the bar.
            g.fillRect (bar.withWidth (std::min (filled, kBarW)));
        }
        textArea = row;
    }
    g.setColour (theme::adapt (statusColour));
    g.drawText (status, textArea, juce::Justification::centredLeft, true);
    // Drawn right-aligned over the full status area, separate from the status text at the left.
    if (const auto hearing = hearingText(); hearing.isNotEmpty())
    {
        g.setColour (theme::text);
        g.drawText (hearing, statusArea, juce::Justification::centredRight, true);
    }
    g.setColour (theme::text);
    g.setFont (theme::mono (kTextHeight));
    g.drawText (utf8 (kPrivacy), privacyArea, juce::Justification::centredLeft, true);
}

// The page keeps no drawing state of its own; the panel paints it from the state they share.
void AiPanel::SamplesPage::paint (juce::Graphics& g) { panel.paintSamplesPage (g); }
} // namespace kobu::ui
