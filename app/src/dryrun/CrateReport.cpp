// The dry run's crate report: what a build would pick from the library once
// a writer has answered. It is the one place where the crate builders'
// rankings are shown, so it mirrors them closely: the producer's own picks,
// each KIT pad's crate, and each strip's ranked crate with its scores, tags
// and, when the plan names a key, the FIT and MOVE against the music chosen
// before it. Message thread; it changes nothing but the FIT references.

#include "AiDryRun.h"

#include "kobu/HearingFiles.h"
#include "kobu/harmony/KitPads.h"
#include "kobu/library/Crates.h"
#include "look/Glyphs.h"
#include "players/StripLoading.h"

namespace kobu::ui
{
namespace
{
// The master's crate counts twice as much as another strip when it serves as a FIT reference. The
// "(x2, the master)" label further down is fixed text, printed for a weight other than
// kStripWeight, so a new ratio here needs new words there.
constexpr double kMasterWeight = 2.0, kStripWeight = 1.0;
// Goes in as fitWeight both for the calculator and for each strip's context, so the FIT of a
// printed row is worked out with the weight the ranking was given.
constexpr double kFitThreshold = 0.6;
constexpr int kWordsAloneShown = 5;

/** Pads with blanks on the left up to the width; a longer text stays whole. */
juce::String right (const juce::String& text, int width) { return text.paddedLeft (' ', width); }
/** Pads with blanks on the right up to the width; a longer text stays whole. */
juce::String left (const juce::String& text, int width) { return text.paddedRight (' ', width); }

juce::String fileName (const library::SampleTags& row) { return loading::fileNameOf (utf8 (row.path)); }

juce::String tagOrDash (const library::TagValue<std::string>& tag) { return tag.value ? utf8 (*tag.value) : "-"; }

// Both words fill six characters, as the loop and 1-shot words in the rows do, which keeps the
// columns after them in line.
juce::String entryKind (bool wild) { return wild ? "WILD  " : "ranked"; }

juce::String instrumentName (int instrument)
{
    return instrument >= 0 && instrument < library::kInstrumentCount
               ? utf8 (library::kInstrumentWords[(size_t) instrument])
               : juce::String ("?");
}
} // namespace

juce::String AiDryRun::fitColumn (const library::RowFit& fit)
{
    if (! fit.mapped)
        return "no map   ";
    return "FIT " + (fit.fit ? right (juce::String (*fit.fit, 1), 5) : juce::String ("    -"));
}

juce::String AiDryRun::moveColumn (int move)
{
    return juce::String (move > 0 ? "+" : move == 0 ? " " : "") + right (juce::String (move), 2);
}

// The order of calls matters. A call ranks against the references earlier calls left in fitRefs
// and appends its own at the end, so answers have to be described in the order they came, and
// describing one twice would enter its references twice.
juce::String AiDryRun::describeCrates (const AiProducer::SectionResult& result) const
{
    const auto styled = AiProducer::withWriterStyles (sheet, result);
    const auto scale = library::requestScale (styled.request);
    // Stays empty when the request gives no scale. The crates are then ranked without a calculator
    // and the rows lose their FIT and MOVE columns.
    std::optional<library::FitContext> calculator;
    if (scale)
    {
        library::FitContext context;
        context.mapOf = [this] (const library::SampleTags& row) { return harmony::sampleMapFor (mapCache, row.path); };
        context.scale = *scale;
        // A copy of the references as they stand now. What this call appends to fitRefs below
        // therefore reaches the next call's calculator, not this one.
        context.strips = fitRefs;
        context.fitWeight = kFitThreshold;
        calculator = std::move (context);
    }
    // Handed to crateAlternatives by address. The lines below read each strip's scale and
    // references back from here, so the printed FIT uses the context of the ranking itself.
    std::array<library::FitContext, AiProducer::kStrips> ranked {};
    for (auto& context : ranked)
        context.fitWeight = kFitThreshold;
    const auto seedValue = (uint32_t) seed;
    // The same request, slots, seed and served history as the call below, only without the
    // calculator, so a difference between the two orders comes from the calculator alone.
    const auto wordsAlone = library::crateAlternatives (library, styled.request, styled.slots, seedValue, served,
                                                        nullptr, nullptr, nullptr);
    auto crates = library::crateAlternatives (library, styled.request, styled.slots, seedValue, served,
                                              calculator ? &*calculator : nullptr, &ranked, nullptr);
    const auto mapOf = [this] (const library::SampleTags& row) { return harmony::sampleMapFor (mapCache, row.path); };

    juce::String text;
    for (int s = 0; s < AiProducer::kStrips; ++s)
    {
        const auto& path = sheet.pickPaths[(size_t) s];
        if (! result.parts[(size_t) s].written || path.empty())
            continue;
        // Has to happen before the crates are listed, because the first row also becomes the FIT
        // reference. The text calls it entry 0; in the numbered list below it is row 1.
        AiProducer::putPickFirst (crates[(size_t) s], library, path);
        text << "  slot " << s << ": the producer's pick " << utf8 (sheet.picks[(size_t) s]) << " is entry 0 ("
             << loading::fileNameOf (utf8 (path)) << ")\n";
    }
    if (! calculator)
        text << "  THE CALCULATOR: the brief names no key, so every crate is the words' alone\n";

    for (int s = 0; s < AiProducer::kStrips; ++s)
    {
        const auto slot = (size_t) s;
        if (! result.parts[slot].written || sheet.notesOnly[slot] || sheet.engines[slot] != KitEngine)
            continue;
        const auto& kit = sheet.kits[slot];
        text << "  KIT crates, slot " << s << " \"" << utf8 (kit.name) << "\"\n";
        const auto pads = AiProducer::kitPadCrates (library, sheet, s, seed, served);
        for (int p = 0; p < library::kKitPadCount; ++p)
        {
            const auto& crate = pads[(size_t) p];
            text << "    pad " << (p + 1) << " " << library::kKitPads[(size_t) p].name << ": ";
            if (crate.empty())
            {
                // Bit p of padMask belongs to pad p + 1. With a mask of 5 (binary 101), an empty
                // pad 1 or 3 was asked for and reads "no stock", while pad 2 was left out by the
                // plan.
                text << "empty (" << (((kit.padMask >> p) & 1) != 0 ? "no stock" : "the plan leaves it out") << ")\n";
                continue;
            }
            text << (int) crate.size() << " picks" << dotSeparator() << "words";
            for (const auto& word : kit.pads[(size_t) p])
                text << " " << utf8 (word);
            text << "\n";
            for (size_t n = 0; n < crate.size(); ++n)
                text << "      " << right (juce::String ((int) n + 1), 2) << ". " << entryKind (crate[n].second) << dotSeparator()
                     << left (tagOrDash (crate[n].first->style), 22) << dotSeparator() << fileName (*crate[n].first) << "\n";
        }
    }

    for (int s = 0; s < AiProducer::kStrips; ++s)
    {
        const auto slot = (size_t) s;
        const auto& crate = crates[slot];
        if (crate.empty())
            continue;
        const auto& query = styled.slots[slot];
        // A strip's own folder replaces the request's and is not added to it; the pick count and
        // the PACK marks both test against this one folder.
        const auto& folder = query.folder ? query.folder : styled.request.folder;
        int inFolder = 0;
        if (folder)
            for (const auto& entry : crate)
                inFolder += folder->contains (entry.first->path) ? 1 : 0;
        text << "  crate, slot " << s << " (" << instrumentName (query.instrument) << ", "
             << (query.sequenced ? "sequenced" : "groove") << "): " << (int) crate.size() << " picks, repeat penalty "
             << (served != nullptr ? "ON" : "off");
        if (folder)
            text << dotSeparator() << "folder " << utf8 (folder->name) << (query.folder ? " (this strip's own)" : "") << ": "
                 << inFolder << " of " << (int) crate.size() << " picks";
        text << "\n";

        const bool masterCrate = query.heardVoicing.has_value();
        // Strips that are not pitched are listed without FIT and MOVE even when the plan has a
        // key, and they never become a reference.
        const bool calculated = calculator && query.isPitched();
        const auto firstMap = mapOf (*crate.front().first);
        const bool firstHasNotes = firstMap != nullptr && firstMap->hasNotes();
        // In the master's crate the first row is what the others are measured against. Row 1 uses
        // the strip's context as ranked, and the rows after it use this copy, which gains the
        // first row at double weight, so the first row is not compared with itself.
        auto later = ranked[slot];
        if (calculated)
        {
            text << "    THE CALCULATOR in " << utf8 (ranked[slot].scale.name) << ", FIT against: ";
            if (ranked[slot].strips.empty())
                text << (masterCrate ? "its own first pick (the master's crate)" : "nothing yet");
            juce::StringArray names;
            for (const auto& ref : ranked[slot].strips)
                names.add (utf8 (ref.label) + (ref.weight != kStripWeight ? " (x2, the master)" : ""));
            text << names.joinIntoString (", ") << "\n    words alone:";
            const auto& words = wordsAlone[slot];
            for (int n = 0; n < kWordsAloneShown && n < (int) words.size(); ++n)
                text << " " << (n + 1) << "." << fileName (*words[(size_t) n].first).upToLastOccurrenceOf (".", false, false);
            text << "\n";
            if (masterCrate && firstHasNotes)
                later.strips.push_back ({ firstMap, kMasterWeight, firstMap->name });
        }

        for (size_t n = 0; n < crate.size(); ++n)
        {
            const auto& row = *crate[n].first;
            text << "    ";
            if (calculated)
            {
                const auto fit = library::rowFit (row, n == 0 ? ranked[slot] : later);
                text << fitColumn (fit) << dotSeparator() << "MOVE " << moveColumn (fit.move) << "    ";
            }
            // This score comes from the request and the query alone, with no FIT in it, so the
            // numbers need not fall from row to row in a calculated crate or under a pick moved to
            // the top.
            text << right (juce::String ((int) n + 1), 2) << ". " << entryKind (crate[n].second) << " score "
                 << right (juce::String (row.score (styled.request, query), 2), 6) << dotSeparator()
                 << (folder && folder->contains (row.path) ? "PACK" : "    ") << dotSeparator()
                 << (row.kind.is (0) ? "loop  " : row.kind.is (1) ? "1-shot" : "?     ") << dotSeparator()
                 << (row.bpm.value ? right (juce::String (*row.bpm.value), 3) : juce::String ("  -")) << dotSeparator()
                 << left (tagOrDash (row.genre), 10) << dotSeparator() << left (tagOrDash (row.style), 22) << dotSeparator() << fileName (row)
                 << "\n";
        }
        // Only a first row whose map holds notes can be a reference, so a null or empty map leaves
        // fitRefs as it was. The name stored here is the label a later report prints after "FIT
        // against".
        if (calculated && firstHasNotes)
            fitRefs.push_back ({ firstMap, masterCrate ? kMasterWeight : kStripWeight, firstMap->name });
    }
    return text;
}
} // namespace kobu::ui
