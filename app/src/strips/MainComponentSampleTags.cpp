// A strip's sample in the library: the sample metadata editor opened on its
// row, a tempo typed on the strip kept as the sample's own, and the one store
// both end in. Message thread.

#include "shell/MainComponent.h"

#include "aipanel/AiPanel.h"
#include "aipanel/SampleMetaEditor.h"
#include "shell/SharedRoutines.h"

using kobu::library::SampleTags;

namespace
{
juce::String shownName (const SampleTags& row)
{
    return kobu::ai::utf8FromBytes (row.displayName ().data (), row.displayName ().size ());
}
} // namespace

const SampleTags* MainComponent::stripLibraryRow (int slot) const
{
    if (slot < 0 || slot >= kRows)
        return nullptr;
    const int player = focus.playerOfColumn (slot);
    if (player < 0 || player >= kPlayers)
        return nullptr;
    const auto& path = players[(size_t)player].path;
    if (path.isEmpty ())
        return nullptr;
    return library.find (kobu::toForwardSlashes (path));
}

void MainComponent::editSampleMeta (int slot, const juce::String& genre)
{
    const auto* row = stripLibraryRow (slot);
    if (row == nullptr)
        return;
    // The answer may come long after: the component may be gone, or the row
    // may show another screen by then.
    auto answer = [safe = juce::Component::SafePointer<MainComponent> (this), slot,
                      player = focus.playerOfColumn (slot)] (const SampleTags& edited)
    {
        if (safe != nullptr)
            safe->saveSampleTags (edited, slot, player);
    };
    auto* editor = kobu::ui::SampleMetaEditor::open (
        *row, std::move (answer), strips[(size_t)slot].get (), &library.vocabulary);
    if (genre.isEmpty ())
        return;
    // The word is matched exactly: one not on the list chooses no genre.
    editor->setGenre (genre.toStdString ());
    editor->save ();
}

bool MainComponent::saveSampleBpm (int slot, int bpm)
{
    const auto* row = stripLibraryRow (slot);
    if (row == nullptr || bpm < 40 || bpm > 300)
        return false;
    auto edited = *row;
    edited.bpm.value = bpm;
    edited.bpm.source = kobu::library::TagSource::user;
    edited.bpm.confidence = 1.0f;
    return storeTags (edited, "saved " + juce::String (bpm) + " BPM for " + shownName (edited));
}

bool MainComponent::storeTags (const SampleTags& row, const juce::String& note)
{
    library.put (std::vector<SampleTags> { row });
    const bool written = library.saveTags ();
    // The table shows the row as it now is, whether the file took it or not.
    if (settingsWindow != nullptr && settingsWindow->aiPanel != nullptr)
        settingsWindow->aiPanel->reloadRows ();
    if (written)
        noteDone (note);
    else
        noteFailure (kobu::ui::TagLibrary::kTagsNotWritten);
    return written;
}

void MainComponent::saveSampleTags (const SampleTags& row, int slot, int player)
{
    storeTags (row, "saved tags for " + shownName (row));
    if (!row.bpm.value || slot < 0 || slot >= kRows || focus.playerOfColumn (slot) != player)
        return;
    // The saved tempo is what a double-click brings the field back to; what
    // it shows now stays.
    auto& field = *strips[(size_t)slot]->controlRow ().bpmField;
    field.defaultValue = (float)*row.bpm.value;
    field.hasDefault = true;
}
