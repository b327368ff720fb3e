#include "UiState.h"

#include "common/AiJson.h"

#include "kobu/AppData.h"
#include "kobu/SettingsFile.h"
#include "kobu/library/TextFiles.h"

namespace kobu::ui
{
juce::File UiState::file() { return kobu::appDataFolder().getChildFile ("general.json"); }

UiState UiState::read()
{
    UiState state;
    const auto parsed = kobu::readSettingsObject (file().getFullPathName().toStdString(), "ui state");
    if (! parsed)
        return state;
    const auto text = [&parsed] (const char* key, const juce::String& fallback) {
        const auto& value = parsed->member (key);
        if (value.type != kobu::json::Value::Type::String)
            return fallback;
        // The reader passes a string's bytes as they stand: make them UTF-8 first.
        const auto& bytes = value.stringOr();
        return kobu::ai::utf8FromBytes (bytes.data(), bytes.size());
    };
    state.editRowOpen = parsed->member ("editRowOpen").boolOr (state.editRowOpen);
    state.gridIndex = juce::jlimit (0, 5, (int) parsed->member ("gridIndex").intOr (state.gridIndex));
    state.topRowClosed = parsed->member ("topRowClosed").boolOr (state.topRowClosed);
    state.rollBeside = parsed->member ("rollBeside").boolOr (state.rollBeside);
    state.bounceMp3 = parsed->member ("bounceMp3").boolOr (state.bounceMp3);
    state.bounceFolder = text ("bounceFolder", state.bounceFolder);
    state.guideSeen = parsed->member ("guideSeen").boolOr (state.guideSeen);
    state.shareArtist = text ("shareArtist", state.shareArtist);
    state.hearNotesOnGrid = parsed->member ("hearNotesOnGrid").boolOr (state.hearNotesOnGrid);
    return state;
}

bool UiState::save() const
{
    kobu::SettingsJson out;
    out.beginObject();
    const auto flag = [&out] (const char* key, bool value) {
        out.key (key);
        out.boolean (value);
    };
    const auto text = [&out] (const char* key, const juce::String& value) {
        out.key (key);
        out.string (value.toStdString());
    };
    flag ("editRowOpen", editRowOpen);
    out.key ("gridIndex");
    out.integer (juce::jlimit (0, 5, gridIndex));
    flag ("topRowClosed", topRowClosed);
    flag ("rollBeside", rollBeside);
    flag ("bounceMp3", bounceMp3);
    text ("bounceFolder", bounceFolder);
    flag ("guideSeen", guideSeen);
    text ("shareArtist", shareArtist);
    flag ("hearNotesOnGrid", hearNotesOnGrid);
    out.endObject();

    const auto target = file();
    const auto folder = target.getParentDirectory().getFullPathName().toStdString();
    const auto hidden = target.getSiblingFile ("." + target.getFileName() + ".saving");
    return kobu::library::createFolders (folder)
           && kobu::library::writeFileReplacing (target.getFullPathName().toStdString(),
                                                 kobu::library::withCrLf (out.text()),
                                                 hidden.getFullPathName().toStdString());
}

UiState& uiState()
{
    static UiState state = UiState::read();
    return state;
}
} // namespace kobu::ui
