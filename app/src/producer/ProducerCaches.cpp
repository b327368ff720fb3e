#include "producer/ProducerCaches.h"

#include "kobu/HearingFiles.h"

namespace kobu::ui
{
void configureProducer (AiProducer& producer, ProducerCaches caches)
{
    auto& grooves = caches.grooves;
    auto& fxShapes = caches.fxShapes;
    producer.setGrooveLookup ([&grooves] (const std::string& path) { return groove::measuredGroove (grooves, path); },
                              [&grooves] { return grooves.generationNow(); });
    producer.setFxShapeLookup ([&fxShapes] (const std::string& path) { return fx::measuredShape (fxShapes, path); });
}
} // namespace kobu::ui
