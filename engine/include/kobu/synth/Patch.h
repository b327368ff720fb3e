#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace kobu::synth
{
/** A strip's live synth sound. The sound name is kept in two 64-bit words,
    eight bytes each (byte k of the name in bits 8k..8k+7 of its word), so any
    thread can read it whole without a lock. */
class Patch
{
public:
    Patch() noexcept { setNameText ("INIT"); }
    Patch (const Patch&) = delete;
    Patch& operator= (const Patch&) = delete;

    /** Keeps the first 16 bytes of the name. Message thread. */
    void setNameText (const std::string& name) noexcept
    {
        uint64_t w[2] = { 0, 0 };
        for (size_t k = 0; k < name.size() && k < 16; ++k)
            w[k / 8] |= (uint64_t) (uint8_t) name[k] << (8 * (k % 8));
        nameWords[0].store (w[0], std::memory_order_relaxed);
        nameWords[1].store (w[1], std::memory_order_relaxed);
    }

    /** Any thread: the first word's bytes up to its first zero byte, then the
        second word's likewise. */
    std::string nameText() const
    {
        std::string name;
        for (const auto& word : nameWords)
        {
            const uint64_t w = word.load (std::memory_order_relaxed);
            for (int k = 0; k < 8; ++k)
            {
                const auto c = (char) ((w >> (8 * k)) & 0xff);
                if (c == 0)
                    break;
                name.push_back (c);
            }
        }
        return name;
    }

private:
    std::atomic<uint64_t> nameWords[2];
};
} // namespace kobu::synth
