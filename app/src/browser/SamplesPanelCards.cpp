// The samples panel's suggestion cards (one per role: stepped, played,
// hearted, locked, shuffled, dragged), the hearts, the saved players and the
// sample playing.

#include "SamplesPanelParts.h"

#include "browser/SampleRows.h"
#include "look/Glyphs.h"
#include "look/Pill.h"
#include "look/Theme.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
using namespace samplespanel;

// ---- cards ------------------------------------------------------------------------------------

int SamplesPanel::currentSuggestion (int role) const
{
    if (role < 0 || role > 5)
        return -1;
    const auto& c = cards[(size_t)role];
    // The shown field is a position in candidates, and the result is an index into entries: shown
    // 2 of {7, 4, 9} gives 9, while shown 3 or -1 gives -1.
    return c.shown >= 0 && c.shown < (int)c.candidates.size () ? c.candidates[(size_t)c.shown] : -1;
}

// Copies the cards' state into the six card components. The handlers below change the state first
// and then call this, so they never set a card's texts themselves.
void SamplesPanel::refreshCards ()
{
    for (int r = 0; r < 6; ++r)
    {
        auto& c = *matchCards[(size_t)r];
        c.texts[0] = kRoleNames[r];
        const int e = currentSuggestion (r);
        if (e < 0 || e >= (int)entries.size ())
        {
            for (int t = 1; t < 6; ++t)
                c.texts[(size_t)t].clear ();
            // Position counts from 1 on a filled card, so 0 of 0 stands for no suggestion.
            c.score = c.shelf = -1;
            c.position = c.count = 0;
            c.setTooltip ({});
            c.repaint ();
            setIfChanged (c.locked, false, c);
            setIfChanged (c.hearted, false, c);
            setIfChanged (c.playing, false, c);
        }
        else
        {
            const auto& E = entries[(size_t)e];
            const auto& M = matches[(size_t)e];
            c.texts[1] = E.name;
            c.texts[2] = E.bpmText;
            c.texts[3] = E.keyText;
            juce::StringArray tk;
            // Only the texts that exist are joined, so a sample with a tempo but no key gets no
            // dangling separator.
            for (const auto* t : { &E.bpmText, &E.keyText })
                if (t->isNotEmpty ())
                    tk.add (*t);
            const auto tempoKey = tk.joinIntoString (dotSeparator ());
            const int W = tempoKey.isEmpty ()
                ? 0
                : (int)std::ceil (theme::textWidth (theme::mono (kTextFont), tempoKey)) + 6;
            // Tempo and key take their width first. With a text area of 200 and W at 48, the long
            // text is kept up to a width of 152, and a wider one gives way to the short text.
            const int available = c.textAreaWidth () - W;
            const auto longText = utf8 (M.text);
            c.texts[4] = (int)std::ceil (theme::textWidth (theme::font (kTextFont), longText)) <= available
                ? longText
                : utf8 (M.shortText);
            // The tooltip carries the long text even when the card had to fall back to the short
            // one.
            auto tip = longText;
            if (const auto move = camelotMove (facts[(size_t)e], now); !move.empty ())
                tip << dotSeparator () << utf8 (move);
            tip << "\nmatched to " << nowKeyName (now.rootPc, now.mode) << dotSeparator ()
                << juce::String ((int)std::nearbyint (now.bpm)) << " BPM";
            if (nowLabel.isNotEmpty ())
                tip << dotSeparator () << nowLabel;
            c.texts[5] = tip;
            c.score = M.score;
            c.shelf = E.shelf;
            c.position = cards[(size_t)r].shown + 1;
            c.count = (int)cards[(size_t)r].candidates.size ();
            c.setTooltip (tip);
            c.repaint ();
            setIfChanged (c.locked, cards[(size_t)r].locked, c);
            setIfChanged (c.hearted, hearted.count (E.path) != 0, c);
            // Without the empty check, an entry with an empty path would count as playing whenever
            // nothing plays.
            setIfChanged (c.playing, playingPath.isNotEmpty () && playingPath == E.path, c);
        }
        setIfChanged (c.selected, r == selectedCard, c);
    }
}

void SamplesPanel::stepCard (int role, int delta)
{
    if (role < 0 || role > 5)
        return;
    auto& c = cards[(size_t)role];
    // Only the sign of delta matters: -3 goes back one, and 0 goes forward just like 1. The step
    // stops at either end and does not wrap.
    const int to = delta < 0 ? c.shown - 1 : c.shown + 1;
    if (to < 0 || to >= (int)c.candidates.size ())
        return;
    c.shown = to;
    // A locked card can still be stepped. Its lock moves to the new suggestion, or lockedPath
    // would keep naming the one just left.
    if (c.locked)
        c.lockedPath = entries[(size_t)c.candidates[(size_t)to]].path;
    refreshCards ();
}

// Works as a toggle through the callbacks. playingPath is not touched here; it changes in
// setPlayingPath.
void SamplesPanel::playCard (int role)
{
    const int e = currentSuggestion (role);
    if (e < 0)
        return;
    if (playingPath.isEmpty () || playingPath != entries[(size_t)e].path)
    {
        if (onAuditionInKey)
            onAuditionInKey (entries[(size_t)e], facts[(size_t)e].move);
    }
    else if (onStopAudition)
        onStopAudition ();
}

void SamplesPanel::heartCard (int role)
{
    if (const int e = currentSuggestion (role); e >= 0)
        toggleHeart (entries[(size_t)e].path);
}

void SamplesPanel::lockCard (int role)
{
    const int e = currentSuggestion (role);
    if (e < 0)
        return;
    auto& c = cards[(size_t)role];
    c.locked = !c.locked;
    c.lockedPath = c.locked ? entries[(size_t)e].path : juce::String ();
    refreshCards ();
}

// A role outside 0 to 5 clears the selection, since -1 matches no card in refreshCards.
void SamplesPanel::selectCard (int role)
{
    selectedCard = role >= 0 && role <= 5 ? role : -1;
    refreshCards ();
}

// Moves each unlocked card to a pseudo-random pick from the front of its candidates. The pick
// depends only on shuffleCount, the role, the candidates with their scores and the card's
// position, so equal state gives equal picks.
void SamplesPanel::shuffleCards ()
{
    static constexpr int32_t C[] = { 1013904223, -287316438, -1588537099 };
    for (int k = 0; k < 6; ++k)
    {
        auto& c = cards[(size_t)k];
        const int n = (int)c.candidates.size ();
        if (c.locked || n == 0)
            continue;
        int run = 0;
        // Counts the leading scores of 80 or more and stops at the first lower one: 95, 88, 82,
        // 70, 90 gives 3.
        while (run < n && matches[(size_t)c.candidates[(size_t)run]].score >= 80)
            ++run;
        // A run of three or more is the whole pool. A run of 2 among 25 candidates widens it to
        // the first 10, and among 4 candidates to all 4.
        const int P = run >= 3 ? run : std::min (n, 10);
        // A pool of one has nothing else to offer, and P - 1 would be a zero divisor below.
        if (P <= 1)
            continue;
        // The casts come before the products so that overflow wraps, as unsigned arithmetic
        // defines; signed overflow would be undefined.
        const uint32_t seed
            = (uint32_t)shuffleCount * 93762557u + (uint32_t)C[k % 3] + (uint32_t)(k / 3) * 391305313u;
        const uint32_t v = seed >> 8;
        // Draws from the P - 1 other places so the card surely changes. With P 5 and shown 2, the
        // draws 0, 1, 2, 3 become 0, 1, 3, 4. A position outside the pool has nothing to skip and
        // draws from all P.
        if (c.shown >= 0 && c.shown < P)
        {
            int j = (int)(v % (uint32_t)(P - 1));
            if (j >= c.shown)
                ++j;
            c.shown = j;
        }
        else
            c.shown = (int)(v % (uint32_t)P);
    }
    ++shuffleCount;
    refreshCards ();
}

void SamplesPanel::dragCard (int role)
{
    const int e = currentSuggestion (role);
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    if (container == nullptr || e < 0)
        return;
    // The check on e also covers the role, because currentSuggestion gives -1 for a role out of
    // range.
    auto& card = *matchCards[(size_t)role];
    const auto scale = theme::pictureScale (card);
    auto image = card.createComponentSnapshot (card.getLocalBounds (), true, scale);
    {
        // The frame goes on the snapshot, not the card. The block ends the Graphics object before
        // the alpha pass changes the same image.
        juce::Graphics g (image);
        g.setColour (theme::blue);
        g.drawRect (image.getBounds (), 1);
    }
    image.multiplyAllAlphas (0.9f);
    container->startDragging (
        samplesDragText ({ entries[(size_t)e].path }), &card, juce::ScaledImage (image, scale), false);
}

// ---- hearts, favourites, playing --------------------------------------------------------------

void SamplesPanel::toggleHeart (const juce::String& path)
{
    // An erase count of 0 means the path was not hearted, so it is added. The set changes before
    // onHeart runs, which therefore sees the new state.
    if (hearted.erase (path) == 0)
        hearted.insert (path);
    if (onHeart)
        onHeart (path);
    refreshCards ();
    // Kind 3 shows hearted samples only, so a changed heart can add or drop rows and the filter
    // must run again.
    if (quick.kind == 3)
        refilter ();
    else
        sampleList.updateContent ();
    syncPills ();
    resized ();
    repaint ();
}

void SamplesPanel::setHearts (std::set<juce::String> paths)
{
    // Replaces the whole set without calling onHeart, so hearts handed in are not reported back as
    // changes.
    hearted = std::move (paths);
    refreshCards ();
    if (quick.kind == 3)
        refilter ();
    else
        sampleList.updateContent ();
}

void SamplesPanel::setFavorites (std::vector<Favorite> list)
{
    savedPlayers = std::move (list);
    favoriteRows.clear ();
    playersContent.removeAllChildren ();
    for (size_t i = 0; i < savedPlayers.size (); ++i)
    {
        auto row = std::make_unique<FavoriteRow> ();
        row->name = savedPlayers[i].name;
        row->detail = savedPlayers[i].detail;
        row->kind = savedPlayers[i].kind;
        row->onRemove = [this, name = savedPlayers[i].name]
        {
            if (onRemoveFavorite)
                onRemoveFavorite (name);
        };
        // The drag keeps an index, which stays right because savedPlayers and the rows are rebuilt
        // together in the same order.
        row->onDrag = [this, i] (const juce::MouseEvent&) { startFavoriteDrag ((int)i); };
        playersContent.addAndMakeVisible (*row);
        favoriteRows.push_back (std::move (row));
    }
    syncPills ();
    resized ();
    repaint ();
}

void SamplesPanel::startFavoriteDrag (int index)
{
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    if (index < 0 || index >= (int)favoriteRows.size () || container == nullptr)
        return;
    auto& row = *favoriteRows[(size_t)index];
    const auto scale = theme::pictureScale (row);
    container->startDragging (favoriteDragText (savedPlayers[(size_t)index].name), &row,
        juce::ScaledImage (row.createComponentSnapshot (row.getLocalBounds (), true, scale), scale), false);
}

void SamplesPanel::setPlayingPath (const juce::String& path)
{
    if (path == playingPath)
        return;
    playingPath = path;
    if (const int dot = lastEntryOf (path); dot != map.playingDot)
    {
        map.playingDot = dot;
        map.repaint ();
    }
    // A JUCE list box holds components only for rows in or near view; the others give null and are
    // skipped.
    for (int i = 0; i < getNumRows (); ++i)
        if (auto* row = dynamic_cast<SampleRow*> (sampleList.getComponentForRowNumber (i)))
            row->setPlaying (
                path.isNotEmpty () && i < (int)rows.size () && entries[(size_t)rows[(size_t)i]].path == path);
    refreshCards ();
}

void SamplesPanel::showHearted (bool on)
{
    // Turning hearts off while another quick filter is active returns here and leaves that filter
    // alone.
    if ((quick.kind == 3) == on)
        return;
    quick.kind = on ? 3 : 0;
    refresh ();
}

void SamplesPanel::setMarkDropLit (bool lit)
{
    // The unchecked cast relies on the HEART pill being a MarkPill.
    auto& heart = static_cast<MarkPill&> (filterPill ("HEART"));
    if (heart.dropLit != lit)
    {
        heart.dropLit = lit;
        heart.repaint ();
    }
}

void SamplesPanel::toggleChips ()
{
    chipsShown = !chipsShown;
    resized ();
    repaint ();
}
} // namespace kobu::ui
