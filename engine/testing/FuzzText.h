#pragma once

#include <random>
#include <string>
#include <string_view>

namespace kobu::test
{
/** Feeds a text reader the damage outside files come with: every cut of a
    valid text (every `step` bytes), `rounds` copies of it with one to eight
    bytes replaced from `alphabet` (the reader's own punctuation and words
    make the most of each round), and `rounds` strings of random bytes. The
    seed is fixed, so a failure repeats.

        kobu::test::forEachFuzzedText (valid, "{}[]\":,0123456789", 17, [&] (const std::string& text) {
            write (text);
            map.load();
            EXPECT_TRUE (inRange (map));
        }); */
template <typename Check>
void forEachFuzzedText (const std::string& valid, std::string_view alphabet, unsigned seed, Check&& check,
                        int rounds = 300, std::size_t step = 3)
{
    for (std::size_t cut = 0; cut <= valid.size(); cut += step)
        check (valid.substr (0, cut));
    std::mt19937 rng (seed);
    for (int round = 0; round < rounds; ++round)
    {
        std::string damaged = valid;
        const int edits = 1 + (int) (rng() % 8);
        for (int e = 0; e < edits && ! damaged.empty() && ! alphabet.empty(); ++e)
            damaged[rng() % damaged.size()] = alphabet[rng() % alphabet.size()];
        check (damaged);
        std::string noise (rng() % 200, ' ');
        for (auto& c : noise)
            c = (char) (rng() % 256);
        check (noise);
    }
}
} // namespace kobu::test
