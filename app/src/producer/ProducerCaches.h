#pragma once

// What a producer reads of the side files while it ranks its crates: the
// measured groove of a loop and the measured shape of an FX sample. A build
// and the dry run hand their producer the same two lookups, each over its
// own caches.

#include "producer/AiProducer.h"

#include "kobu/analysis/FxShape.h"
#include "kobu/analysis/Groove.h"
#include "kobu/library/SideFileCache.h"

namespace kobu::ui
{
/** The caches the lookups read; they outlive every build of the producer. */
struct ProducerCaches
{
    SideFileCache<groove::Groove>& grooves;
    SideFileCache<fx::FxShape>& fxShapes;
};

/** Gives the producer its groove lookup, with the cache's generation so that
    a next build keeps the grooves it asked for while the cache forgets
    nothing, and its FX-shape lookup. Message thread, while no build runs. */
void configureProducer (AiProducer& producer, ProducerCaches caches);
} // namespace kobu::ui
