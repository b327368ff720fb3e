/*
 * Turns a sample into one Listening: the note model runs first, the voicing of its notes picks a
 * pitch method, and a pitch track is added when that method is Crepe or Pyin. A listening that
 * fails or is cancelled comes back as a default Listening, so present has to be tested before the
 * other fields are used. The second half works on text alone: it reads bass words, tempo, key and
 * meter out of a path, and turns a key root into a pitch class, a NameKey or a sorted seven-note
 * scale.
 */
#include "kobu/listening/Listening.h"

#include "kobu/library/KeyRelations.h"
#include "kobu/library/NameWords.h"
#include "kobu/library/PathTags.h"
#include "kobu/listening/Mono.h"
#include "kobu/listening/NoteDecoding.h"
#include "kobu/listening/Pyin.h"

#include <algorithm>

namespace kobu::harmony
{
namespace
{
bool isBassWord (std::string_view word)
{
    static constexpr std::string_view kBassWords[] {
        "808", "808s", "bass", "basses", "bassline", "basslines", "sub", "subs", "subbass", "303", "reese", "wobble",
    };
    return std::find (std::begin (kBassWords), std::end (kBassWords), word) != std::end (kBassWords);
}
} // namespace

PitchMethod choosePitchMethod (int voicing, bool bassName, bool chords, bool havePitchModel) noexcept
{
    // The order of the tests is the rule: voicing 2 beats a bass name, and a bass name beats
    // voicing 0, so a bass in which nothing was heard still gets Pyin where another sound gets
    // None.
    if (voicing == 2 || (voicing == 1 && chords))
        return PitchMethod::NoteModel;
    if (bassName)
        return PitchMethod::Pyin;
    if (voicing == 1)
        return havePitchModel ? PitchMethod::Crepe : PitchMethod::Pyin;
    return PitchMethod::None;
}

Listening listenToSample (const SampleData& sample, NoteModel& noteModel, CrepeModel* crepeModel, bool bassName,
    bool chords, const ListenOptions& options, const std::atomic<bool>& cancel)
{
    Listening out;
    const double seconds = sampleSeconds (sample);
    auto notes = noteModelNotes (sample, noteModel, cancel);
    if (! notes)
        return {};
    // The copy has to come before the next line, which gives the vector away.
    out.notes = *notes;
    out.hearing = makeHearing (std::move (*notes), seconds, false);
    out.voicing = out.hearing.voicing;

    const auto method = choosePitchMethod (out.voicing, bassName, chords, crepeModel != nullptr);
    out.pitchMethod = static_cast<int> (method);
    if (method == PitchMethod::Crepe || method == PitchMethod::Pyin)
    {
        const auto mono = monoAt16000 (sample);
        out.track = method == PitchMethod::Crepe ? trackPitchCrepe (mono, *crepeModel, cancel)
                                                 : trackPitchPyin (mono, options.lowestPitch, &cancel);
        // An empty track counts as a failure for Crepe only, and then the notes already decoded
        // are dropped too; an empty pYIN track is kept.
        if (cancel.load() || (method == PitchMethod::Crepe && out.track.hz.empty()))
            return {};
    }
    out.onsets = library::measureOnsets (sample);
    out.seconds = seconds;
    out.sampleRate = sample.sampleRate;
    out.present = true;
    return out;
}

bool nameSaysBass (std::string_view instrument, std::string_view name)
{
    if (! instrument.empty())
        return instrument == "bass" || instrument == "808";
    // Lowered first, because the split below treats capitals as separators. Pieces must match
    // whole: "Deep_SUB_loop" gives deep, sub and loop, while "subway" stays one piece and is no
    // bass word.
    const std::string lowered = library::asciiLower (name);
    bool bass = false;
    library::forEachPiece (
        lowered, [] (char c) { return ! ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')); },
        [&bass] (std::string_view word) { bass = bass || isBassWord (word); });
    return bass;
}

NameReading readName (std::string_view path)
{
    NameReading reading;
    const auto words = library::pathWords (path);

    if (const auto tempo = library::tempoFromPathWords (words); tempo.bpm.value)
    {
        reading.bpm = *tempo.bpm.value;
        reading.bpmConfidence = tempo.bpm.confidence;
        reading.bpmFrom = tempo.glued ? "glued" : tempo.bpm.source == library::TagSource::folder ? "folder" : "filename";
    }

    // Fills the four key fields together or leaves them untouched, so a key is never mixed from
    // file and folder words. The folders are asked only when the file name yields no root.
    const auto key = [&reading] (const std::vector<library::Word>& list, const char* from) {
        const auto tags = library::keyFromWords (list);
        if (! tags.root.value)
            return false;
        reading.root = *tags.root.value;
        reading.mode = tags.scale.value.value_or ("");
        reading.keyConfidence = tags.root.confidence;
        reading.keyFrom = from;
        return true;
    };
    if (! key (words.fileWords, "filename"))
        key (words.folderWords, "folder");

    // Both separators count, so Windows paths work too. Only the last path component can state a
    // meter; one in a folder name is ignored.
    const auto slash = path.find_last_of ("/\\");
    reading.meter = library::readMeter (slash == std::string_view::npos ? path : path.substr (slash + 1));

    return reading;
}

int noteNamePitchClass (std::string_view root) noexcept
{
    // Capitals only, and at most two characters: "F#" passes on to the parser, "f#" and "Abm" stop
    // here.
    if (root.empty() || root.size() > 2 || root[0] < 'A' || root[0] > 'G')
        return -1;
    return library::parsePitchClass (root);
}

NameKey keyFromName (const NameReading& reading)
{
    const int tonic = noteNamePitchClass (reading.root);
    if (tonic < 0)
        return {};
    NameKey key;
    key.present = true;
    key.tonic = tonic;
    if (reading.mode == "minor" || reading.mode == "major")
        key.modeWord = reading.mode;
    key.from = reading.keyFrom;
    return key;
}

ScaleOfKey scaleOfKey (std::string_view root, std::string_view mode)
{
    const int tonic = noteNamePitchClass (root);
    if (tonic < 0)
        return {};
    ScaleOfKey scale;
    const auto& steps = modeSteps (mode == "minor" ? modeIndex ("minor") : modeIndex ("major"));
    // The modulo breaks the ascending order, hence the sort below: A minor comes out as 9, 11, 0,
    // 2, 4, 5, 7.
    for (std::size_t i = 0; i < scale.pcs.size(); ++i)
        scale.pcs[i] = (tonic + steps[i]) % 12;
    std::sort (scale.pcs.begin(), scale.pcs.end());
    scale.valid = true;
    return scale;
}
} // namespace kobu::harmony
