#pragma once

#include <atomic>

namespace kobu
{
/** A setting shared between the message thread (one writer) and the audio
    thread (readers) that reads and writes like a plain value. Each access is
    one relaxed atomic load or store, so a torn or racy read cannot happen and
    the audio thread never waits. Copying copies the current value. */
template <typename T>
class Relaxed
{
public:
    constexpr Relaxed (T initial = T {}) noexcept : v (initial) {}
    Relaxed (const Relaxed& other) noexcept : v (other.load()) {}
    Relaxed& operator= (const Relaxed& other) noexcept { store (other.load()); return *this; }
    Relaxed& operator= (T x) noexcept { store (x); return *this; }

    operator T() const noexcept { return load(); }
    T load() const noexcept { return v.load (std::memory_order_relaxed); }
    void store (T x) noexcept { v.store (x, std::memory_order_relaxed); }

    /** Clears bits with one atomic read-modify-write, so a concurrent store by
        the writer is never overwritten with a stale value. Integers only. */
    T fetchAnd (T mask) noexcept { return v.fetch_and (mask, std::memory_order_relaxed); }
    /** Sets bits the same way; returns the bits before. Integers only. */
    T fetchOr (T mask) noexcept { return v.fetch_or (mask, std::memory_order_relaxed); }
    /** Flips bits the same way; returns the bits before. Integers only. */
    T fetchXor (T mask) noexcept { return v.fetch_xor (mask, std::memory_order_relaxed); }
    /** Stores desired only while the value is still expected, so a store
        another thread made after the read is kept; false (expected now the
        value found) when it was. */
    bool compareExchange (T& expected, T desired) noexcept
    {
        return v.compare_exchange_strong (expected, desired, std::memory_order_relaxed);
    }

private:
    std::atomic<T> v;
};
} // namespace kobu
