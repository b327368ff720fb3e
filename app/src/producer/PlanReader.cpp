#include "ReplyReading.h"
#include "kobu/library/Json.h"
#include "producer/AiProducer.h"

namespace kobu::ui
{
// So far the reader takes the shape of a plan and none of its content: a
// reply that is one JSON object with a "slots" array gives a usable plan of
// the brief's request with no strip planned; anything else gives none.
AiProducer::Sheet AiProducer::parseMasterReply (const juce::String& reply,
    const library::SampleRequest& briefRequest, const CreateSettings*, const library::UserVocab*,
    const std::array<std::vector<std::string>, kInstruments>*, const std::vector<library::LibraryFolder>*,
    const std::array<int, kPads>*, const std::array<HeardLoopCount, kInstruments>*, const juce::String&)
{
    Sheet plan;
    const auto text = reply.toStdString ();
    const auto value = json::parse (text);
    if (!value || value->type != json::Value::Type::Object)
        return plan;
    if (value->member ("slots").type != json::Value::Type::Array)
        return plan;
    plan.request = briefRequest;
    plan.fromModel = true;
    return plan;
}
} // namespace kobu::ui
