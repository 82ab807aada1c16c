// The HTTP layer of the simulated trading service: routes by method and path,
// records the newest requests and can misbehave on purpose, so the client's network
// code is tested over real sockets on 127.0.0.1.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace sim {

struct RecordedRequest
{
    std::string method;
    std::string target; // path and query exactly as sent
    std::string path;   // decoded path without the query
    std::string body;   // raw body, multipart bodies included
    std::multimap<std::string, std::string> headers;
    // When the whole request had been read and when its answer was ready (the wall clock, ms
    // since the epoch; answeredMs 0 until then), and the client's port: a benchmark reads from
    // them which requests waited for another's answer and which connections were new.
    int64_t receivedMs = 0;
    int64_t answeredMs = 0;
    int clientPort = -1;

    // First value of a header, name compared without case; empty when absent.
    std::string header(const std::string &name) const;
    bool hasHeader(const std::string &name) const;
};

struct Fault
{
    int delayMs = 0;         // wait before answering
    int status = 0;          // replaces the status when not 0
    std::string location;    // sets the Location header when not empty
    bool drop = false;       // close the connection without any reply
    bool truncate = false;   // send half the body under its full Content-Length, then close
    bool malformed = false;  // body replaced by broken JSON
    bool wrongTypes = false; // JSON numbers become strings, strings numbers, booleans strings
    int times = -1;          // -1 forever, else the fault applies to the next N requests
    // The request is carried out, then its answer is lost: the connection closes without a
    // reply, or the reply comes this many ms late (past a client's time-out).
    bool dropAfter = false;
    int delayAfterMs = 0;
    bool cutHold = false;    // as truncate, but the connection is held open instead
    bool cutChunked = false; // send half the body in chunks, then close without the last chunk
    size_t hugeBody = 0;     // replaces the body by this many bytes of JSON text, sent in chunks
    // Replaces the body by a real gzip stream (Content-Encoding: gzip) that unpacks to this many
    // bytes of JSON text; some thousand times smaller than what it unpacks to.
    size_t gzipBody = 0;
    // Holds the request, not yet carried out, until the client has closed its connection (it
    // gave up waiting) or the server stops; it is then carried out and its answer goes nowhere.
    // An answer later than any time-out, however slowly the client's time-out runs.
    bool holdUntilClosed = false;
};

// A scripted answer that replaces the route's handler for the next matching requests.
struct Reply
{
    int status = 200;
    std::string body;
    std::string contentType = "application/json; charset=utf-8";
    std::multimap<std::string, std::string> headers;
    int times = 1; // -1 forever
};

using Handler = std::function<void(const httplib::Request &, httplib::Response &)>;

// What a server holds for its clients at most; the defaults suit the client and the tests.
struct ServerLimits
{
    int workers = 256;                  // connections served at once (kept idle ones too)
    int requestDeadlineMs = 5000;       // from a request's first byte to its last
    int keepAliveSeconds = 30;          // a kept connection's idle time
    size_t keepAliveRequests = 100000;  // requests on one connection
    size_t maxBodyBytes = 4 << 20;      // a longer body is refused with 413
    size_t logEntries = 10000;          // the request log keeps the newest this many...
    size_t logBytes = size_t(64) << 20; // ...and at most about this many bytes of them
};

class SimServer
{
public:
    SimServer();
    ~SimServer();
    SimServer(const SimServer &) = delete;
    SimServer &operator=(const SimServer &) = delete;

    // Binds host:port (0 picks a free port), serves on its own thread and
    // returns once the accept loop runs. Returns the bound port, or -1.
    int start(int port = 0, const std::string &host = "127.0.0.1");
    // Taken by the next start(); the request log follows them at once.
    void setLimits(const ServerLimits &limits);
    ServerLimits limits() const;
    void stop();
    bool isRunning() const;
    int port() const;
    std::string url(const std::string &path = "/") const;

    // Method is "GET", "POST", ... or "*" for any. The regex must match the whole
    // path (without the query). A later registration of the same method and regex
    // replaces the earlier one; among different routes the latest registered wins.
    void on(const std::string &method, const std::string &pathRegex, Handler h);
    void remove(const std::string &method, const std::string &pathRegex);

    // Queues a scripted answer; it is used before faults are applied, so a fault
    // on the same route still delays, drops or corrupts it.
    void pushReply(const std::string &method, const std::string &pathRegex, const Reply &r);
    void clearReplies();

    void setFault(const std::string &method, const std::string &pathRegex, const Fault &f);
    void clearFault(const std::string &method, const std::string &pathRegex);
    void clearFaults();

    std::vector<RecordedRequest> requests() const; // the newest, as many as the limits keep
    RecordedRequest lastRequest() const;           // empty record when none
    void clearRequests();
    // Waits until at least n requests were recorded (kept or not) since clearRequests(); false on time-out.
    bool waitForRequests(size_t n, int timeoutMs = 5000) const;
    // Waits until at least n requests were carried out (their handler or scripted reply ran,
    // whatever a fault then does to the answer) since clearRequests(); false on time-out. The
    // check after a client gave up waits here: the server may not even have read the request yet.
    bool waitForCarriedOut(size_t n, int timeoutMs) const;

    // Turns every JSON number into a string, every string into a number (0 when it
    // reads as none) and every boolean into a string, also in a bare value such as
    // "1700000000000"; the body is returned unchanged when it is not JSON.
    static std::string swapJsonTypes(const std::string &body);

private:
    struct Route
    {
        std::string method;
        std::string pattern;
        std::regex re;
        Handler handler;
    };
    struct FaultEntry
    {
        std::string method;
        std::string pattern;
        std::regex re;
        Fault fault;
    };

    struct ReplyEntry
    {
        std::string method;
        std::string pattern;
        std::regex re;
        Reply reply;
    };

    void dispatch(const httplib::Request &req, httplib::Response &res);
    bool takeReply(const std::string &method, const std::string &path, Reply &out);
    bool takeFault(const std::string &method, const std::string &path, Fault &out);
    bool sleepInterruptible(int ms);
    // Until the client closes the connection of the request on this thread; false when the
    // server stops first.
    bool waitForClientClose(const httplib::Request &req);
    void dropConnection(const httplib::Request &req);
    // Returns the request's number, by which noteAnswered finds it again.
    size_t record(RecordedRequest &&rec); // m_mutex held
    void noteAnswered(size_t number);

    // The connections being served, by descriptor; Listener accepts, serves and closes them.
    struct Connections;
    class Listener;
    std::shared_ptr<Connections> m_connections;

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = -1;
    std::string m_host;

    mutable std::mutex m_mutex; // guards routes, faults and the log
    mutable std::condition_variable m_logChanged;
    std::vector<Route> m_routes;
    std::vector<FaultEntry> m_faults;
    std::vector<ReplyEntry> m_replies;
    ServerLimits m_limits;
    std::deque<RecordedRequest> m_log;
    std::deque<size_t> m_logNumbers; // each kept request's number, beside it
    size_t m_numbered = 0;
    size_t m_logBytes = 0;
    size_t m_recorded = 0;
    size_t m_carriedOut = 0;

    std::mutex m_stopMutex;
    std::condition_variable m_stopCv;
    std::atomic<bool> m_stopping{false};
};

} // namespace sim
