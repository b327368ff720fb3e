#include "kobu/listening/StemModel.h"

#include "kobu/listening/Ort.h"

#include <algorithm>
#include <fstream>
#include <vector>

namespace kobu::stems
{
namespace
{
using Shape = std::vector<std::int64_t>;

const Shape kWaveformIn { 1, 2, kStemSegmentFrames };
const Shape kSpectrumIn { 1, 4, kStemSpectrumBins, kStemSpectrumFrames };
const Shape kSpectrumOut { 1, kStemSources, 4, kStemSpectrumBins, kStemSpectrumFrames };
const Shape kWaveformOut { 1, kStemSources, 2, kStemSegmentFrames };

// Far above any separation model we would ship, but a bound on what a stray
// file beside the program can make us allocate.
constexpr std::streamoff kMaxModelBytes = std::streamoff (1) << 30;

std::vector<char> readModelFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary | std::ios::ate);
    if (! in)
        return {};
    const auto size = static_cast<std::streamoff> (in.tellg());
    if (size <= 0 || size > kMaxModelBytes)
        return {};
    std::vector<char> bytes (static_cast<std::size_t> (size));
    in.seekg (0);
    if (! in.read (bytes.data(), size))
        return {};
    return bytes;
}

// The name of the float tensor with exactly this shape; a later match wins.
std::string nameWithShape (const std::vector<ort::TensorInfo>& tensors, const Shape& shape)
{
    std::string found;
    for (const auto& t : tensors)
        if (t.type == ort::ElementType::float32 && t.shape == shape)
            found = t.name;
    return found;
}

class OnnxStemModel final : public StemModel
{
public:
    // The session reads its weights in place from the bytes, so the bytes are
    // declared first and outlive it.
    OnnxStemModel (std::vector<char> modelBytes, int threads)
        : bytes (std::move (modelBytes)), session (bytes.data(), bytes.size(), settingsFor (threads))
    {
        const auto ins = session.inputs();
        const auto outs = session.outputs();
        waveformIn = nameWithShape (ins, kWaveformIn);
        spectrumIn = nameWithShape (ins, kSpectrumIn);
        spectrumOut = nameWithShape (outs, kSpectrumOut);
        waveformOut = nameWithShape (outs, kWaveformOut);
    }

    bool hasAllTensors() const
    {
        return ! waveformIn.empty() && ! spectrumIn.empty() && ! spectrumOut.empty() && ! waveformOut.empty();
    }

    bool run (const StemModelInput& input, StemModelOutput& output, const std::atomic<bool>& cancel) override
    {
        if (input.waveform == nullptr || input.spectrum == nullptr || output.spectrum == nullptr
            || output.waveform == nullptr || cancel.load())
            return false;
        try
        {
            session.runInto ({ { waveformIn, input.waveform, kWaveformIn }, { spectrumIn, input.spectrum, kSpectrumIn } },
                             { { spectrumOut, output.spectrum, kSpectrumOut },
                               { waveformOut, output.waveform, kWaveformOut } });
        }
        catch (const ort::Exception&)
        {
            return false;
        }
        return ! cancel.load();
    }

    const char* kind() const noexcept override { return "onnx-cpu-fp32"; }

private:
    static ort::SessionSettings settingsFor (int threads)
    {
        ort::SessionSettings s;
        s.intraOpThreads = std::max (1, threads);
        s.interOpThreads = 1;
        // The model is large: no pooled or pre-planned run memory, and the
        // file's bytes used as they are instead of copies of its weights.
        s.disableCpuMemArena = true;
        s.disableMemPattern = true;
        s.configEntries = {
            { "session.disable_prepacking", "1" },
            { "session.use_ort_model_bytes_directly", "1" },
            { "session.use_ort_model_bytes_for_initializers", "1" },
        };
        return s;
    }

    std::vector<char> bytes;
    ort::Session session;
    std::string waveformIn, spectrumIn, spectrumOut, waveformOut;
};

std::unique_ptr<StemModel> openStemModel (const std::string& path, int threads) noexcept
{
    try
    {
        if (path.empty())
            return nullptr;
        auto bytes = readModelFile (path);
        if (bytes.empty())
            return nullptr;
        auto model = std::make_unique<OnnxStemModel> (std::move (bytes), threads);
        if (! model->hasAllTensors())
            return nullptr;
        return model;
    }
    catch (...)
    {
        // A model that cannot be made is no model; the worker then reports
        // that separation is unavailable.
        return nullptr;
    }
}
} // namespace

StemModelFactory makeOnnxStemFactory (const std::string& modelPath, int threads)
{
    return [modelPath, threads] { return openStemModel (modelPath, threads); };
}
} // namespace kobu::stems
