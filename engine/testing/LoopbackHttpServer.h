#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kobu::test
{
/** One request the server received. */
struct HttpRequest
{
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers; ///< in arrival order
    std::string body;

    /** The first header of that name (any case), or empty. */
    std::string header (const std::string& name) const;
    bool hasHeader (const std::string& name) const;
};

/** What the server does with one request. */
struct HttpReply
{
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    int holdMs = 0;          ///< wait this long before answering (ends early when the client leaves)
    bool silent = false;     ///< never answer: hold until the client leaves or the server stops
    int trickleBytes = 0;    ///< when > 0, send the reply this many bytes at a time...
    int trickleEveryMs = 0;  ///< ...with this pause between the pieces
    bool dropConnection = false; ///< close without a byte of reply
    /** When not empty, the body in pieces, as a stream of events comes: the
        status and headers go at once, then each piece after waiting its ms
        (ends early when the client leaves). body is then not sent. */
    std::vector<std::pair<int, std::string>> pieces = {};
};

/** A small HTTP/1.1 server for tests, on 127.0.0.1 only, one connection at a
    time, every reply with "Connection: close". A handler chooses each reply
    on the server's thread. It stops by itself after its lifetime, every wait
    inside it polls a stop flag, and reads are capped, so a test that goes
    wrong cannot leave it running or hang on it.

        LoopbackHttpServer server ([] (const HttpRequest& r) {
            return HttpReply { 200, {}, "{\"ok\":true}" };
        });
        post (server.baseUrl() + "/v1/x");
        EXPECT_EQ (server.requestCount(), 1); */
class LoopbackHttpServer
{
public:
    using Handler = std::function<HttpReply (const HttpRequest&)>;

    /** concurrent: each connection is served on a thread of its own, so that
        requests can be open at once (peakOpen counts how many were). */
    explicit LoopbackHttpServer (Handler handler, int lifetimeMs = 60000, bool concurrent = false);
    ~LoopbackHttpServer();

    LoopbackHttpServer (const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator= (const LoopbackHttpServer&) = delete;

    /** The port it listens on; 0 when it could not listen. */
    int port() const { return listeningPort; }

    /** "http://127.0.0.1:<port>". */
    std::string baseUrl() const;

    /** Every request received so far, in order. */
    std::vector<HttpRequest> requests() const;
    int requestCount() const;

    /** Waits until at least n requests have arrived, or timeoutMs passed. */
    bool waitForRequests (int n, int timeoutMs) const;

    /** Clients that went away while the server held their reply back
        (holdMs or silent), before it answered. */
    int clientsGone() const;
    /** Waits until at least n clients went away from held replies, or
        timeoutMs passed. */
    bool waitForClientsGone (int n, int timeoutMs) const;

    /** The most connections that were being served at one time. */
    int peakOpen() const { return peak.load(); }

    /** Stops accepting, ends any held reply and joins the thread. */
    void stop();

    /** A loopback port nobody listens on just now (bound, then closed). */
    static int refusedPort();

private:
    void run();
    void serve (int client);
    bool waitWhileClientStays (int client, int ms);

    Handler handler;
    int listener = -1;
    int listeningPort = 0;
    bool concurrent = false;
    std::atomic<int> open { 0 };
    std::atomic<int> peak { 0 };
    std::atomic<bool> stopping { false };
    std::chrono::steady_clock::time_point endOfLife;
    mutable std::mutex lock;
    mutable std::condition_variable arrived;
    std::vector<HttpRequest> received;
    int gone = 0;
    std::thread thread;
};
} // namespace kobu::test
