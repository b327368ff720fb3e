/*
 * Serves scripted HTTP replies on a loopback port so that client code can be tested against slow,
 * silent or broken servers. The run thread accepts connections and passes each to serve, on the
 * same thread or on one per client. serve reads a request, records it under the lock, wakes the
 * waiting tests, asks the handler for a reply and sends it whole, in timed pieces or as a trickle.
 * Blocking waits are cut into slices of at most 20 ms, so that stop() and the end of life are
 * noticed soon.
 */
#include "LoopbackHttpServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kobu::test
{
namespace
{
using Clock = std::chrono::steady_clock;

constexpr size_t kMaxHeadBytes = 64 * 1024;
// A larger Content-Length is cut to this, and the handler sees only that much of the body.
constexpr size_t kMaxBodyBytes = 4 * 1024 * 1024;
// One deadline covers head and body together; it does not start again with each read.
constexpr int kReadRequestMs = 5000;

// HTTP header names ignore case. The casts matter because tolower is undefined for negative char
// values.
bool sameName (const std::string& a, const std::string& b)
{
    return a.size() == b.size()
        && std::equal (a.begin(), a.end(), b.begin(), [] (char x, char y) {
               return std::tolower ((unsigned char) x) == std::tolower ((unsigned char) y);
           });
}

std::string trim (const std::string& s)
{
    const auto first = s.find_first_not_of (" \t");
    if (first == std::string::npos)
        return {};
    return s.substr (first, s.find_last_not_of (" \t") - first + 1);
}

const char* reasonOf (int status)
{
    switch (status)
    {
        case 200: return "OK";
        case 302: return "Found";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
        default: return "Status";
    }
}

// Never negative, since poll takes a negative timeout as "wait for ever". Part milliseconds are
// dropped, so callers treat 0 as time over.
int msLeft (Clock::time_point until)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (until - Clock::now()).count();
    return (int) std::max<long long> (0, left);
}

bool sendAll (int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed connection into an error return instead of a SIGPIPE that would kill the test
        // program.
        const auto n = ::send (fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= (size_t) n;
    }
    return true;
}

/** Reads what is there into buffer; false when the peer closed, failed or
    nothing came before the deadline. */
bool readSome (int fd, std::string& buffer, Clock::time_point until, const std::atomic<bool>& stopping)
{
    while (! stopping.load())
    {
        const int wait = std::min (20, msLeft (until));
        if (wait <= 0)
            return false;
        pollfd p { fd, POLLIN, 0 };
        if (::poll (&p, 1, wait) <= 0)
            continue;
        char chunk[8192];
        const auto n = ::recv (fd, chunk, sizeof (chunk), 0);
        if (n <= 0)
            return false;
        buffer.append (chunk, (size_t) n);
        return true;
    }
    return false;
}
} // namespace

std::string HttpRequest::header (const std::string& name) const
{
    for (const auto& h : headers)
        if (sameName (h.first, name))
            return h.second;
    return {};
}

bool HttpRequest::hasHeader (const std::string& name) const
{
    return std::any_of (headers.begin(), headers.end(), [&] (const auto& h) { return sameName (h.first, name); });
}

// When any socket call fails, listener is left at -1 and no thread starts; stop() copes with both.
LoopbackHttpServer::LoopbackHttpServer (Handler h, int lifetimeMs, bool concurrently)
    : handler (std::move (h)), concurrent (concurrently)
{
    listener = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return;
    const int yes = 1;
    ::setsockopt (listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one, which getsockname reads back below, so test programs
    // running side by side do not collide.
    address.sin_port = 0;
    socklen_t length = sizeof (address);
    if (::bind (listener, (sockaddr*) &address, sizeof (address)) != 0 || ::listen (listener, 16) != 0
        || ::getsockname (listener, (sockaddr*) &address, &length) != 0)
    {
        ::close (listener);
        listener = -1;
        return;
    }
    listeningPort = ntohs (address.sin_port);
    endOfLife = Clock::now() + std::chrono::milliseconds (lifetimeMs);
    // Started last, because run() reads the listener and endOfLife at once.
    thread = std::thread ([this] { run(); });
}

LoopbackHttpServer::~LoopbackHttpServer() { stop(); }

void LoopbackHttpServer::stop()
{
    stopping.store (true);
    arrived.notify_all();
    // run() closes the listener and sets it to -1 itself, so the member is touched here only after
    // the join. A second stop() finds nothing left to do.
    if (thread.joinable())
        thread.join();
    if (listener >= 0)
    {
        ::close (listener);
        listener = -1;
    }
}

std::string LoopbackHttpServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string (listeningPort); }

std::vector<HttpRequest> LoopbackHttpServer::requests() const
{
    std::lock_guard<std::mutex> hold (lock);
    return received;
}

int LoopbackHttpServer::requestCount() const
{
    std::lock_guard<std::mutex> hold (lock);
    return (int) received.size();
}

bool LoopbackHttpServer::waitForRequests (int n, int timeoutMs) const
{
    std::unique_lock<std::mutex> hold (lock);
    // The count is tested again after the wait, which may also have ended by timeout or by stop().
    return arrived.wait_for (hold, std::chrono::milliseconds (timeoutMs),
                             [&] { return (int) received.size() >= n || stopping.load(); })
        && (int) received.size() >= n;
}

// Counted by waitWhileClientStays, which also runs after a complete reply: a client that reads to
// the end and closes in that time is included.
int LoopbackHttpServer::clientsGone() const
{
    std::lock_guard<std::mutex> hold (lock);
    return gone;
}

bool LoopbackHttpServer::waitForClientsGone (int n, int timeoutMs) const
{
    std::unique_lock<std::mutex> hold (lock);
    return arrived.wait_for (hold, std::chrono::milliseconds (timeoutMs), [&] { return gone >= n || stopping.load(); })
        && gone >= n;
}

// Binds a free port without listening and gives it up again, so that a connection to it is refused
// as long as nobody else takes the port. Returns 0 when no port could be had.
int LoopbackHttpServer::refusedPort()
{
    const int fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t length = sizeof (address);
    int port = 0;
    if (fd >= 0 && ::bind (fd, (sockaddr*) &address, sizeof (address)) == 0
        && ::getsockname (fd, (sockaddr*) &address, &length) == 0)
        port = ntohs (address.sin_port);
    if (fd >= 0)
        ::close (fd);
    return port;
}

void LoopbackHttpServer::run()
{
    std::vector<std::thread> servers;
    const auto serveOne = [this] (int client) {
        const int now = ++open;
        // Raises peak to now unless another thread has stored a higher value. A failed exchange
        // reloads seen: with now at 3, a peak found at 2 is retried, one found at 4 ends the loop.
        for (int seen = peak.load(); now > seen && ! peak.compare_exchange_weak (seen, now);)
        {
        }
        serve (client);
        ::close (client);
        --open;
    };
    while (! stopping.load() && Clock::now() < endOfLife)
    {
        pollfd p { listener, POLLIN, 0 };
        if (::poll (&p, 1, 20) <= 0)
            continue;
        const int client = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // Without concurrency the next client waits in the listen backlog until this one is
        // served.
        if (concurrent)
            servers.emplace_back (serveOne, client);
        else
            serveOne (client);
    }
    // The threads use this object, and destroying a joinable std::thread would end the program.
    for (auto& t : servers)
        t.join();
    // Later connections are refused at once rather than left in the backlog.
    ::close (listener);
    listener = -1;
}

// True only when the time passed with the client still connected; false when it left, the server
// is stopping or its life is over.
bool LoopbackHttpServer::waitWhileClientStays (int client, int ms)
{
    const auto until = std::min (endOfLife, Clock::now() + std::chrono::milliseconds (ms));
    while (! stopping.load())
    {
        // Tested before the wait, as until is capped at endOfLife: otherwise the end of life would
        // read as a wait served in full, and the loop for silent replies would go round again.
        if (Clock::now() >= endOfLife)
            return false;
        const int wait = std::min (20, msLeft (until));
        if (wait <= 0)
            return true;
        pollfd p { client, POLLIN, 0 };
        if (::poll (&p, 1, wait) <= 0)
            continue;
        char chunk[4096];
        // Bytes the client still sends are read and dropped; only a result of 0 means that it
        // closed its side.
        if (::recv (client, chunk, sizeof (chunk), MSG_DONTWAIT) == 0)
        {
            {
                std::lock_guard<std::mutex> hold (lock);
                ++gone;
            }
            arrived.notify_all();
            return false; // the client went away
        }
    }
    return false;
}

void LoopbackHttpServer::serve (int client)
{
    const auto until = Clock::now() + std::chrono::milliseconds (kReadRequestMs);
    std::string data;
    size_t headEnd = std::string::npos;
    // The blank line may arrive split over two reads, so the whole text is searched again after
    // each.
    while ((headEnd = data.find ("\r\n\r\n")) == std::string::npos)
        if (data.size() > kMaxHeadBytes || ! readSome (client, data, until, stopping))
            return;

    HttpRequest request;
    size_t lineStart = 0;
    bool first = true;
    while (lineStart < headEnd)
    {
        // Always found, since headEnd itself is the start of a line end.
        auto lineEnd = data.find ("\r\n", lineStart);
        const auto line = data.substr (lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 2;
        if (first)
        {
            first = false;
            // For "GET /a HTTP/1.1" a is 3 and b is 6, which gives the method "GET" and the path
            // "/a". A line without two blanks drops the connection unrecorded.
            const auto a = line.find (' ');
            const auto b = line.find (' ', a + 1);
            if (a == std::string::npos || b == std::string::npos)
                return;
            request.method = line.substr (0, a);
            request.path = line.substr (a + 1, b - a - 1);
            continue;
        }
        // Split at the first colon only, so "Host: localhost:80" keeps the value "localhost:80".
        const auto colon = line.find (':');
        if (colon != std::string::npos)
            request.headers.emplace_back (trim (line.substr (0, colon)), trim (line.substr (colon + 1)));
    }

    size_t length = 0;
    const auto lengthText = request.header ("Content-Length");
    if (! lengthText.empty())
        length = std::min<size_t> (std::strtoull (lengthText.c_str(), nullptr, 10), kMaxBodyBytes);
    // A client that sent this header may hold its body back until it gets the interim answer.
    if (sameName (request.header ("Expect"), "100-continue"))
        sendAll (client, "HTTP/1.1 100 Continue\r\n\r\n", 25);
    // The reads for the head may already have brought in part of the body.
    std::string body = data.substr (headEnd + 4);
    while (body.size() < length)
        if (! readSome (client, body, until, stopping))
            break;
    // When the client closes or the deadline passes early, the request goes on with the bytes that
    // came.
    request.body = body.substr (0, length);

    {
        // Recorded before the handler runs, so a test can see a request whose reply is still held
        // back. The lock is released first, which lets the handler call requests() without a
        // deadlock.
        std::lock_guard<std::mutex> hold (lock);
        received.push_back (request);
    }
    arrived.notify_all();

    const auto reply = handler (request);
    if (reply.dropConnection)
        return;
    if (reply.silent)
    {
        while (waitWhileClientStays (client, 1000))
        {
        }
        return;
    }
    if (reply.holdMs > 0 && ! waitWhileClientStays (client, reply.holdMs))
        return;

    // Date first, as real servers send it: JUCE 7's curl stream loses the
    // first header line after the status line.
    std::string text = "HTTP/1.1 " + std::to_string (reply.status) + " " + reasonOf (reply.status)
                     + "\r\nDate: Thu, 01 Jan 2026 00:00:00 GMT\r\n";
    // A Content-Length from the handler is kept as it is, so a reply can announce another length
    // than it sends.
    bool hasLength = false;
    for (const auto& h : reply.headers)
    {
        text += h.first + ": " + h.second + "\r\n";
        hasLength = hasLength || sameName (h.first, "Content-Length");
    }
    size_t bodySize = reply.body.size();
    // Pieces take the place of body: two of 3 and 5 bytes announce 8.
    if (! reply.pieces.empty())
    {
        bodySize = 0;
        for (const auto& piece : reply.pieces)
            bodySize += piece.second.size();
    }
    if (! hasLength)
        text += "Content-Length: " + std::to_string (bodySize) + "\r\n";
    text += "Connection: close\r\n\r\n";
    if (reply.pieces.empty())
        text += reply.body;

    if (! reply.pieces.empty())
    {
        if (! sendAll (client, text.data(), text.size()))
            return;
        for (const auto& [waitMs, piece] : reply.pieces)
        {
            if (waitMs > 0 && ! waitWhileClientStays (client, waitMs))
                return;
            if (! sendAll (client, piece.data(), piece.size()))
                return;
        }
    }
    else if (reply.trickleBytes > 0)
    {
        // The head is trickled along with the body: a text of 250 bytes at 100 a time goes out as
        // 100, 100 and 50.
        for (size_t at = 0; at < text.size(); at += (size_t) reply.trickleBytes)
        {
            const auto piece = std::min (text.size() - at, (size_t) reply.trickleBytes);
            if (! sendAll (client, text.data() + at, piece))
                return;
            if (! waitWhileClientStays (client, reply.trickleEveryMs))
                return;
        }
    }
    else if (! sendAll (client, text.data(), text.size()))
        return;

    // Half-close and let the client read to the end before the socket goes.
    ::shutdown (client, SHUT_WR);
    // Closing a socket with unread input can reset the connection and lose the reply's tail, so
    // late bytes are drained for up to half a second or until the client closes.
    waitWhileClientStays (client, 500);
}
} // namespace kobu::test
