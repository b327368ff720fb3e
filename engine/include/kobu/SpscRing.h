#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace kobu
{
/** A single-producer single-consumer ring of N cells, of which N - 1 are
    usable. The write and read indices sit on cache lines of their own.

    push() fails when the ring is full and never overwrites; the caller keeps
    its object and retries later. pop() moves the object out, leaving the
    cell empty, so an object handed over by pointer is released by whoever
    pops it, never by the ring.

        // message thread                 // audio thread
        if (! ring.push (std::move (p)))  Ptr p;
            keepForLater (std::move (p)); if (ring.pop (p)) adopt (std::move (p));

    Exactly one thread may push and one other thread may pop. */
template <typename T, int N>
class SpscRing
{
    static_assert (N >= 2, "a ring needs at least one usable cell");

public:
    SpscRing() = default;
    SpscRing (const SpscRing&) = delete;
    SpscRing& operator= (const SpscRing&) = delete;

    /** Producer thread. False when full; the value is then left untouched. */
    bool push (T&& item) noexcept (std::is_nothrow_move_assignable_v<T>)
    {
        const auto w = write.load (std::memory_order_relaxed);
        const auto next = (w + 1) % N;
        if (next == read.load (std::memory_order_acquire))
            return false;
        cells[w] = std::move (item);
        write.store (next, std::memory_order_release);
        return true;
    }

    bool push (const T& item) noexcept (std::is_nothrow_copy_assignable_v<T>)
    {
        T copy (item);
        return push (std::move (copy));
    }

    /** Consumer thread. False when empty. */
    bool pop (T& out) noexcept (std::is_nothrow_move_assignable_v<T>)
    {
        const auto r = read.load (std::memory_order_relaxed);
        if (r == write.load (std::memory_order_acquire))
            return false;
        out = std::move (cells[r]);
        cells[r] = T {};
        read.store ((r + 1) % N, std::memory_order_release);
        return true;
    }

    /** Consumer thread: the oldest item without taking it, or null. */
    T* peek() noexcept
    {
        const auto r = read.load (std::memory_order_relaxed);
        if (r == write.load (std::memory_order_acquire))
            return nullptr;
        return &cells[r];
    }

    /** Either thread: true when nothing is waiting (a snapshot). */
    bool empty() const noexcept
    {
        return read.load (std::memory_order_acquire) == write.load (std::memory_order_acquire);
    }

    /** Either thread: true when a push would fail now (a snapshot). */
    bool full() const noexcept
    {
        return (write.load (std::memory_order_acquire) + 1) % N == read.load (std::memory_order_acquire);
    }

    /** Items waiting (a snapshot; exact on either side for its own moves). */
    int size() const noexcept
    {
        const auto w = write.load (std::memory_order_acquire);
        const auto r = read.load (std::memory_order_acquire);
        return (int) ((w - r + N) % N);
    }

    static constexpr int capacity() noexcept { return N - 1; }

private:
    // The cells come first: with an index first, GCC 14 takes a cell reached
    // from the ring's address to lie inside that index once the ring is
    // inlined into its caller, and warns of a write past it (it never is).
    // Each index still has a cache line of its own.
    alignas (64) T cells[N] {};
    alignas (64) std::atomic<int64_t> write { 0 };
    alignas (64) std::atomic<int64_t> read { 0 };
};
} // namespace kobu
