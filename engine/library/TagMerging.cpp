/*
 * Combines what several sources say about one sample into its tags: a model's answer, an older
 * row's measures, the words of the path and the levels of the sound. Each step weighs a tag's
 * value, source and confidence, and the order of steps matters where one tag is drawn from
 * another, as voicing is from instrument. Levels go from measureLevels to kindFromLevels, which
 * uses length, onsets or the tail to tell kind 0, a loop, from kind 1, a one-shot.
 */
#include "kobu/library/TagMerging.h"

#include "kobu/library/GenreStyleWords.h"
#include "kobu/library/PathTags.h"

#include <algorithm>
#include <cmath>

namespace kobu::library
{
namespace
{
constexpr float kAnswerConfidence = 0.8f;

template <typename T>
bool weak (const TagValue<T>& tag) noexcept
{
    return ! tag.value || ! tag.isHeld();
}

template <typename T>
void offer (TagValue<T>& tag, const std::optional<T>& answer)
{
    if (answer && weak (tag))
        tag = { *answer, kAnswerConfidence, TagSource::ai };
}

// A tag whose source is audio stays even at a low confidence, where offer alone would replace it:
// a measured 97 at 0.3 outlasts an answered 120.
template <typename T>
void offerUnlessMeasured (TagValue<T>& tag, const std::optional<T>& answer)
{
    if (tag.source != TagSource::audio)
        offer (tag, answer);
}
} // namespace

// Instrument is settled before userInstrument and voicing, and genre before genre2, because the
// later tags are checked against what the row now holds and not against the answer alone.
void SampleTags::retag (const TagAnswer& answer)
{
    offer (kind, answer.kind);
    offerUnlessMeasured (bpm, answer.bpm);
    offerUnlessMeasured (root, answer.root);
    offerUnlessMeasured (scale, answer.scale);

    const bool namedInstrument = answer.instrument && *answer.instrument >= 0 && *answer.instrument < kInstrumentCount;
    if (namedInstrument)
        offer (instrument, answer.instrument);
    if (answer.userInstrument && answer.instrument && instrument.is (*answer.instrument))
        offer (userInstrument, answer.userInstrument);

    // A direct answer comes first; failing that, voicing follows an instrument whose source is ai.
    // An answered instrument in range has by now left a value in the tag, written or held, which
    // the dereference below relies on.
    if (voicing.source != TagSource::audio)
    {
        if (answer.voicing && weak (voicing))
            offer (voicing, answer.voicing);
        else if (instrument.source == TagSource::ai && weak (voicing) && namedInstrument)
        {
            if (auto implied = voicingOfInstrument (*instrument.value); implied.value)
                voicing = { *implied.value, kAnswerConfidence, TagSource::ai };
        }
    }

    if (answer.genre && weak (genre))
        if (auto g = canonicalGenre (*answer.genre); ! g.empty())
            genre = { std::move (g), kAnswerConfidence, TagSource::ai };
    if (answer.genre2 && weak (genre2))
        if (auto g = canonicalGenre (*answer.genre2); ! g.empty() && ! genre.is (g))
            genre2 = { std::move (g), kAnswerConfidence, TagSource::ai };

    if (! answer.style.empty() && weak (style))
    {
        auto words = styleWords();
        words.insert (words.end(), answer.style.begin(), answer.style.end());
        if (auto text = styleText (words); ! text.empty())
            style = { std::move (text), kAnswerConfidence, TagSource::ai };
    }

    if (answer.notes && ! answer.notes->empty() && weak (notes))
        notes = { *answer.notes, kAnswerConfidence, TagSource::ai };
}

// Returns whether anything was lost: a count in heard or a value in a tag. Tags from other sources
// keep their values.
bool SampleTags::forgetMeasures()
{
    bool dropped = heard > 0;
    heard = 0;
    const auto forget = [&dropped] (auto& tag) {
        if (tag.source == TagSource::audio || tag.source == TagSource::duration)
        {
            dropped = dropped || tag.value.has_value();
            tag = {};
        }
    };
    forget (kind);
    forget (bpm);
    forget (root);
    forget (scale);
    forget (voicing);
    forget (bright);
    forget (distorted);
    forget (seconds);
    return dropped;
}

// Each tag has its own bar for the older measure: tempo gives way when missing or under
// kHeldConfidence, voicing whenever it is not the user's, seconds and root only when missing.
void SampleTags::keepAudioTags (const SampleTags& old)
{
    heard = std::max (heard, old.heard);
    // The measures carried over were taken from the file under this key.
    if (fileKey.empty())
        fileKey = old.fileKey;
    if (old.bpm.value && old.bpm.source == TagSource::audio && ! bpm.isUser()
        && (! bpm.value || bpm.confidence < kHeldConfidence))
        bpm = old.bpm;
    if (old.seconds.value && ! seconds.value)
        seconds = old.seconds;
    if (old.voicing.value && old.voicing.source == TagSource::audio && ! voicing.isUser())
        voicing = old.voicing;
    if (old.root.value && old.root.source == TagSource::audio && ! root.value && ! root.isUser())
    {
        root = old.root;
        if (old.scale.value && old.scale.source == TagSource::audio && ! scale.value && ! scale.isUser())
            scale = old.scale;
    }
}

bool SampleTags::refreshFromPath()
{
    if (path.empty())
        return false;
    const auto words = nearestPathWords (path);
    bool changed = false;

    // A single sound has no beat: a tempo once heard for it goes.
    if (kind.is (1) && bpm.source == TagSource::audio)
    {
        bpm = {};
        changed = true;
    }

    if (! style.isUser())
    {
        auto found = styleFromWords (words.fileWords, words.folderWords);
        if (found.value && style.value)
        {
            // The path's words go ahead of the row's, and only the text is replaced. The
            // comparison keeps a second run quiet: warm joined with warm dark gives warm dark
            // again, so nothing counts as changed.
            auto merged = blankSeparatedWords (*found.value);
            const auto mine = styleWords();
            merged.insert (merged.end(), mine.begin(), mine.end());
            if (auto text = styleText (merged); text != *style.value)
            {
                style.value = std::move (text);
                changed = true;
            }
        }
        else if (found.value)
        {
            style = std::move (found);
            changed = true;
        }
    }

    if (! instrument.value && ! instrument.isUser())
    {
        if (auto found = instrumentFromWords (words.fileWords, words.folderWords, words.ownFolderWords); found.value)
        {
            instrument = found;
            changed = true;
        }
    }

    if (! voicing.value && ! voicing.isUser() && instrument.value)
    {
        if (auto implied = voicingOfInstrument (*instrument.value); implied.value)
        {
            voicing = implied;
            changed = true;
        }
    }
    return changed;
}

// Lengths from 1 to 4 seconds, both ends included, stay undecided; zero, negative and NaN lengths
// set nothing.
void SampleTags::kindFromSeconds (double length)
{
    if (kind.value || ! (length > 0.0))
        return;
    if (length < 1.0)
        kind = { 1, 0.65f, TagSource::duration };
    else if (length > 4.0)
        kind = { 0, 0.65f, TagSource::duration };
}

void SampleTags::kindFromLevels (const Levels& levels)
{
    if (kind.value || ! (levels.seconds >= 1.0))
    {
        kindFromSeconds (levels.seconds);
        return;
    }
    // Where the onsets were measured they decide, not the length or the end:
    // a crash ringing for seconds and a held organ note are one attack, a dry
    // drum loop silent between its hits is a loop.
    if (levels.onsetsMeasured)
    {
        // A kit sound by its name (a snare, a kick, a hat) that plays a few
        // hits off the grid of every tempo whose bars fill it is one hit as
        // it was played, its bounces or a flam; a loop of one drum keeps to
        // its tempo's sixteenths.
        const bool kitSound = instrument.value && *instrument.value >= 0 && *instrument.value < kInstrumentTopLoops;
        const bool loop = onsetsRepeat (levels) && ! (kitSound && levels.onGrid < kKitLoopOnGrid);
        kind = { loop ? 0 : 1, 0.6f, TagSource::audio };
        return;
    }
    kindFromSeconds (levels.seconds);
    if (kind.value || ! (levels.peak >= 1e-4f))
        return;
    // The floor keeps log10 finite for a silent tail. A tail of 0.001 under a peak of 1 is -60 dB,
    // a one-shot; 0.5 is about -6 dB, a loop.
    const double ratioDb = 20.0 * std::log10 (std::max (static_cast<double> (levels.tail), 1e-9) / levels.peak);
    kind = { ratioDb < -30.0 ? 1 : 0, 0.6f, TagSource::audio };
}

// Two attacks spanning 1.6 s of 3 s reach the half-length mark of 1.5; three spanning 2 s of 6 s
// do not. Even onsets need just one attack. Unmeasured onsets answer true, so a caller that must
// tell them apart checks onsetsMeasured first.
bool onsetsRepeat (const Levels& levels) noexcept
{
    if (! levels.onsetsMeasured)
        return true;
    const bool repeated = levels.attacks >= 2 && levels.attackSpan >= 0.5 * levels.seconds;
    return repeated || (levels.evenOnsets && levels.attacks >= 1);
}

Levels measureLevels (const float* samples, std::size_t count, double sampleRate)
{
    Levels out;
    if (samples == nullptr || count == 0 || ! (sampleRate > 0.0))
        return out;
    out.seconds = static_cast<double> (count) / sampleRate;
    for (std::size_t i = 0; i < count; ++i)
        out.peak = std::max (out.peak, std::abs (samples[i]));

    // Compared as a double before the cast, because converting a value too large for size_t is
    // undefined.
    const double twentyMs = std::floor (sampleRate * 0.02);
    const std::size_t shortTail =
        twentyMs >= static_cast<double> (count) ? count : static_cast<std::size_t> (twentyMs);
    // At 48 kHz 20 ms is 960 samples: a count of 5000 uses 960 rather than 500, and 480000 uses
    // 48000.
    const std::size_t tail = std::max (count / 10, shortTail);
    double sum = 0.0;
    for (std::size_t i = count - tail; i < count; ++i)
        sum += static_cast<double> (samples[i]) * samples[i];
    out.tail = static_cast<float> (std::sqrt (sum / static_cast<double> (tail)));
    return out;
}
} // namespace kobu::library
