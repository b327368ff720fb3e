#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kobu::library
{
/** What the library's listening passes settled for each file, held against
    the file's stamp (its fileKey: path, size, modification time), so that a
    start with nothing changed does no pass work: a row whose fileKey is the
    one stored is looked up here, its bytes never read again.

    Each entry also says which analysis settled it (kAnalysis when it was
    settled): what an older analysis settled is not taken as settled, so a
    file heard before an update is heard again once, and its answers then
    replace the old ones.

    Stored as "pass-stamps.csv" beside "tags.csv": UTF-8, CR LF line ends,
    the header line, one line per file (file key, hearing key, what was
    settled as a number of the Settled bits, the analysis, the path as a CSV
    field), then "end," and the count of lines. An index written before
    entries carried their analysis (kOldHeader, no analysis column) reads as
    analysis 0. A file that breaks any of that (cut short, a line that does
    not read, a count that does not match) is read as nothing known. Saved
    through a temporary file moved over the old one.

    Message thread only; the passes copy what they need before their threads
    start and hand what they settled back to the message thread. */
class PassStamps
{
public:
    /** What a pass settled for a file. */
    enum Settled : unsigned
    {
        map = 1u << 0,        ///< the hear pass's map: made, or none wanted
        groove = 1u << 1,     ///< a drum loop's groove, or another loop's tempo, measured
        shape = 1u << 2,      ///< an FX sample's shape measured
        givenUp = 1u << 3,    ///< the hear pass could not read the file
        traitsNone = 1u << 4, ///< the traits pass could not measure it
        kindNone = 1u << 5,   ///< the kind pass could not tell loop from one-shot
    };
    static constexpr unsigned kAllSettled = (1u << 6) - 1;

    /** What the passes make of a file's sound. Raise it with a change to the
        listening that gives a file another tempo, key, map or kind: every
        file settled under a lower one is then heard again once. */
    static constexpr unsigned kAnalysis = 1;

    struct Entry
    {
        std::string fileKey;    ///< kobu::fileKey of the file when it was settled
        std::string hearingKey; ///< kobu::hearingKey of its bytes then; may be empty
        unsigned settled = 0;
        unsigned analysis = kAnalysis; ///< the analysis that settled it
        /** Settled by an analysis older than this program's. */
        bool older() const noexcept { return analysis < kAnalysis; }
        /** The Settled bits this program takes as settled: none of an older analysis. */
        unsigned current() const noexcept { return older() ? 0u : settled; }
    };

    static constexpr const char* kFileName = "pass-stamps.csv";
    static constexpr std::string_view kHeader = "file_key,hearing_key,settled,analysis,path";
    /** The header of an index from before entries carried their analysis. */
    static constexpr std::string_view kOldHeader = "file_key,hearing_key,settled,path";
    /** A larger file reads as broken. */
    static constexpr std::size_t kMaxBytes = std::size_t (256) << 20;

    /** An index with no file: load finds nothing, save writes nothing. */
    PassStamps() = default;
    /** An index kept in file (a full path). */
    explicit PassStamps (std::string file) : file_ (std::move (file)) {}

    /** Reads the file once; later calls do nothing. Empty when the file was
        read or is not there; else the sentence for the log, every entry then
        unknown. */
    std::string load();
    bool loaded() const noexcept { return loaded_; }

    /** The entry of the path while fileKey (non-empty) is the one it was
        settled under, whatever analysis settled it; null otherwise. */
    const Entry* find (const std::string& path, const std::string& fileKey) const;

    /** Adds what was settled for the path under fileKey by this analysis; an
        entry under another file key or settled by an older analysis is
        replaced (keeping the hearing key of the same file key), a hearing key
        given replaces the one held. Does nothing for an empty path or file
        key, or a path holding a line end. */
    void settle (const std::string& path, const std::string& fileKey, const std::string& hearingKey, unsigned settled);

    /** Drops every entry whose path `keep` refuses. */
    template <typename Keep> void keepOnly (Keep&& keep)
    {
        for (auto it = entries_.begin(); it != entries_.end();)
            if (keep (it->first))
                ++it;
            else
            {
                it = entries_.erase (it);
                changed_ = true;
            }
    }

    /** Writes the file when something changed since it was read or written;
        true when the file holds the entries. */
    bool save();

    std::size_t size() const noexcept { return entries_.size(); }
    const std::string& file() const noexcept { return file_; }

    /** The text save writes, and the entries a text holds (false, with
        nothing read, for text that breaks the form). */
    std::string toText() const;
    static bool fromText (std::string_view text, std::unordered_map<std::string, Entry>& into);

private:
    std::string file_;
    std::unordered_map<std::string, Entry> entries_;
    bool loaded_ = false, changed_ = false;
};
} // namespace kobu::library
