// The upload of a share at the package limit: 60 MiB in twenty 3 MiB loops
// (about an 8-bar loop at 124 BPM each), announced, PUT and published
// against the loopback server of the tests. Reported: the throughput in MB/s
// and the progress messages that reach the message thread, per MB and per
// second (the job throttles them to about 30 a second).
#include "BenchSupport.h"

#include "render/ShareJob.h"

#include "LoopbackHttpServer.h"
#include "kobu/PrivateFiles.h"
#include "project/UpdateCheck.h"

#include <random>

namespace
{
using kobu::ui::ShareJob;

constexpr int kFiles = 20;
constexpr size_t kFileBytes = 3 * 1024 * 1024;

void shareUpload60MiB (benchmark::State& state)
{
    kobu::bench::guiServices();
    kobu::bench::Folder data;
    const auto folder = data.folder.getChildFile ("share");
    kobu::makePrivateFolder (folder);
    auto package = std::make_shared<ShareJob::Package>();
    package->folder = folder;
    package->manifest = "{\"v\":1}";
    std::mt19937 random (7);
    std::string bytes (kFileBytes, '\0');
    for (auto& c : bytes)
        c = (char) (random() & 0xff);
    for (int i = 0; i < kFiles; ++i)
    {
        const auto name = "p" + juce::String (i) + "-c0.wav";
        const auto file = folder.getChildFile (name);
        file.replaceWithData (bytes.data(), bytes.size());
        package->files.push_back ({ name, file, (juce::int64) kFileBytes });
    }

    const std::string link = "https://" + kobu::ui::UpdateCheck::siteHost().toStdString() + "/play/w1";
    kobu::test::LoopbackHttpServer server (
        [&] (const kobu::test::HttpRequest& r) -> kobu::test::HttpReply
        {
            if (r.method == "PUT")
                return { 200, {}, "{}" };
            if (r.body.find ("\"begin\"") != std::string::npos)
            {
                std::string uploads;
                for (int i = 0; i < kFiles; ++i)
                    uploads += std::string (i ? "," : "") + "{\"name\":\"p" + std::to_string (i) + "-c0.wav\",\"url\":\""
                             + server.baseUrl() + "/storage/v1/p" + std::to_string (i) + "\"}";
                return { 200, {}, "{\"work\":\"w1\",\"uploads\":[" + uploads + "]}" };
            }
            return { 200, {}, "{\"url\":\"" + link + "\"}" };
        },
        600000);
    ShareJob::setFunctionsBaseForTesting (juce::String (server.baseUrl()) + "/functions/v1/");

    double seconds = 0.0;
    int messages = 0, status = -1;
    for (auto _ : state)
    {
        auto connection = std::make_unique<ShareJob::Connection> (ShareJob::Connection { ShareJob::endpoint(), "Bench", "Kobu" });
        ShareJob job ({}, package, std::move (connection));
        messages = 0;
        bool done = false;
        job.onProgress = [&] (ShareJob::Progress) { ++messages; };
        job.onDone = [&] (ShareJob::Result r)
        {
            status = r.status;
            done = true;
        };
        const auto start = std::chrono::steady_clock::now();
        job.startThread();
        while (! done)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
    ShareJob::setFunctionsBaseForTesting ({});
    const double mb = (double) kFiles * kFileBytes / 1048576.0;
    state.counters["status"] = status;
    state.counters["MB_per_s"] = mb / seconds;
    state.counters["progress_per_MB"] = messages / mb;
    state.counters["progress_per_s"] = messages / seconds;
}
BENCHMARK (shareUpload60MiB)->Iterations (3)->Unit (benchmark::kMillisecond);
} // namespace
