#pragma once

#include "kobu/listening/Ort.h"

#include <algorithm>
#include <memory>

namespace kobu::harmony
{
/** How the listening models make their sessions: the given intra-op threads
    (at least 1) and one inter-op thread. */
inline ort::SessionSettings modelSessionSettings (int threads)
{
    ort::SessionSettings s;
    s.intraOpThreads = std::max (1, threads);
    s.interOpThreads = 1;
    return s;
}

/** A new Model made from the bytes and the thread count, as its Base; null
    for no bytes or bytes the runtime refuses. Only the runtime's errors mean
    "no model": running out of memory is not caught here. */
template <typename Base, typename Model>
std::unique_ptr<Base> makeModelFromBytes (const void* bytes, std::size_t size, int threads)
{
    if (bytes == nullptr || size == 0)
        return nullptr;
    try
    {
        return std::make_unique<Model> (bytes, size, threads);
    }
    catch (const ort::Exception&)
    {
        return nullptr;
    }
}
} // namespace kobu::harmony
