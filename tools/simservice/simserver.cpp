#include "simserver.h"

#include <httplib.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <zlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>
#include <system_error>

namespace sim {

namespace {

// httplib parks the original type of a multipart request here, so that the raw
// body is read and recorded instead of being split into parts.
const char kStashedContentType[] = "X-Sim-Stashed-Content-Type";

int64_t wallClockMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool iequals(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string upper(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool methodMatches(const std::string &pattern, const std::string &method)
{
    return pattern == "*" || pattern == method || (pattern == "GET" && method == "HEAD");
}

bool isInternalHeader(const std::string &name)
{
    // Added by httplib itself, never sent by a client.
    return iequals(name, "REMOTE_ADDR") || iequals(name, "REMOTE_PORT") || iequals(name, "LOCAL_ADDR") ||
           iequals(name, "LOCAL_PORT") || iequals(name, kStashedContentType);
}

QJsonValue swapValue(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Double:
        return QString::number(v.toDouble(), 'g', 15);
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::String: {
        bool ok = false;
        const double d = v.toString().toDouble(&ok);
        return ok ? d : 0.0;
    }
    case QJsonValue::Array: {
        QJsonArray out;
        for (const QJsonValue &e : v.toArray())
            out.append(swapValue(e));
        return out;
    }
    case QJsonValue::Object: {
        QJsonObject in = v.toObject(), out;
        for (auto it = in.begin(); it != in.end(); ++it)
            out.insert(it.key(), swapValue(it.value()));
        return out;
    }
    default:
        return v;
    }
}

} // namespace

// The connection a worker serves, for dropConnection and for stop().
thread_local int t_connection = -1;
// Set while a request is answered whose unread body the connection cannot be used after.
thread_local bool t_closeAfterReply = false;
// Set when a route's handler answers; a reply without one is httplib's own, to a request
// it could not read whole, and the rest of that request is no next request.
thread_local bool t_routed = false;

// Every connection being served, by its descriptor: we accept, serve and close each one
// ourselves (see Listener), so a descriptor in this set is always the connection itself.
struct SimServer::Connections
{
    std::mutex mutex;
    std::set<int> open;

    // The connection of the request being handled on this worker, or -1.
    int remember(const httplib::Request &) { return t_connection; }

    void add(int fd)
    {
        std::lock_guard<std::mutex> lock(mutex);
        open.insert(fd);
    }
    void close(int fd)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            open.erase(fd);
        }
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
    void shutdownAll()
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (int fd : open)
            ::shutdown(fd, SHUT_RDWR);
    }
};

namespace {

using Clock = std::chrono::steady_clock;

int msUntil(Clock::time_point t)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
    return int(std::max<long long>(0, std::min<long long>(left, 1 << 30)));
}

bool waitFor(int fd, short events, int ms)
{
    pollfd p{fd, events, 0};
    int n;
    do
        n = ::poll(&p, 1, ms);
    while (n < 0 && errno == EINTR);
    return n > 0;
}

void addressOf(int fd, bool peer, std::string &ip, int &port)
{
    sockaddr_storage a{};
    socklen_t len = sizeof(a);
    if ((peer ? getpeername(fd, reinterpret_cast<sockaddr *>(&a), &len)
              : getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len)) != 0)
        return;
    char text[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET) {
        const auto *v4 = reinterpret_cast<const sockaddr_in *>(&a);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof(text));
        port = ntohs(v4->sin_port);
    } else if (a.ss_family == AF_INET6) {
        const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&a);
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof(text));
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

// A connection as httplib reads and writes it. Unlike httplib's own stream, whose read
// time-out starts again with every byte, each request has a deadline for all of it and
// a budget of bytes: a client that trickles a request, or sends more than any request
// of this service can hold, loses its connection instead of holding a worker. Within
// the deadline, each wait for more of the request lasts up to the server's read time-out:
// a part that comes late, as over a busy client or a lost segment, is still read.
class ConnectionStream : public httplib::Stream
{
public:
    ConnectionStream(int fd, int readTimeoutMs, int writeTimeoutMs)
        : m_fd(fd), m_readTimeoutMs(readTimeoutMs), m_writeTimeoutMs(writeTimeoutMs)
    {
    }

    void beginRequest(Clock::time_point deadline, size_t budget)
    {
        m_deadline = deadline;
        m_budget = budget;
        m_gaveUp = false;
    }
    // Once the headers are read: what is left of the request is its body.
    void limitRest(size_t budget) { m_budget = std::min(m_budget, budget); }
    bool hasBuffered() const { return m_begin < m_end; }
    // Whether the request's rest did not come in time: its reply must not keep the connection.
    bool gaveUp() const { return m_gaveUp; }

    bool is_readable() const override
    {
        return hasBuffered() || waitFor(m_fd, POLLIN, std::min(m_readTimeoutMs, msUntil(m_deadline)));
    }
    bool is_writable() const override { return waitFor(m_fd, POLLOUT, m_writeTimeoutMs); }

    ssize_t read(char *ptr, size_t size) override
    {
        if (!hasBuffered()) {
            if (m_budget == 0)
                return -1;
            if (msUntil(m_deadline) == 0 || !is_readable()) {
                m_gaveUp = true;
                return -1;
            }
            ssize_t n;
            do
                n = ::recv(m_fd, m_buffer, std::min(sizeof(m_buffer), m_budget), 0);
            while (n < 0 && errno == EINTR);
            if (n <= 0)
                return n;
            m_budget -= size_t(n);
            m_begin = 0;
            m_end = size_t(n);
        }
        const size_t n = std::min(size, m_end - m_begin);
        std::memcpy(ptr, m_buffer + m_begin, n);
        m_begin += n;
        return ssize_t(n);
    }

    ssize_t write(const char *ptr, size_t size) override
    {
        if (!is_writable())
            return -1;
        ssize_t n;
        do
            n = ::send(m_fd, ptr, size, MSG_NOSIGNAL);
        while (n < 0 && errno == EINTR);
        return n;
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override { addressOf(m_fd, true, ip, port); }
    void get_local_ip_and_port(std::string &ip, int &port) const override { addressOf(m_fd, false, ip, port); }
    socket_t socket() const override { return m_fd; }

private:
    int m_fd;
    int m_readTimeoutMs, m_writeTimeoutMs;
    Clock::time_point m_deadline = Clock::now();
    size_t m_budget = 0;
    bool m_gaveUp = false;
    char m_buffer[4096];
    size_t m_begin = 0, m_end = 0;
};

// Request line and headers may take this much besides the body.
constexpr size_t kHeaderAllowance = 64 * 1024;

// The stream of the request being read on this worker.
thread_local ConnectionStream *t_stream = nullptr;

// The workers that serve connections, up to a limit, each started when a connection finds none
// free. httplib's own pool starts them all before its accept loop runs: hundreds of threads at each
// start, which a sanitizer build takes seconds to make, and meanwhile no request is answered.
class WorkerPool : public httplib::TaskQueue
{
public:
    explicit WorkerPool(size_t most) : m_most(most) {}

    void enqueue(std::function<void()> fn) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_jobs.push_back(std::move(fn));
            if (m_jobs.size() > m_free && m_threads.size() < m_most) {
                try {
                    m_threads.emplace_back([this] { work(); });
                    ++m_free; // free from its start, so that no second worker is started for the same connection
                } catch (const std::system_error &) {
                    // No thread to be had now: the connection waits for the next worker that is free.
                }
            }
        }
        m_wake.notify_one();
    }

    // As httplib's: the connections already accepted are served, then every worker ends.
    void shutdown() override
    {
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_shutdown = true;
            threads.swap(m_threads);
        }
        m_wake.notify_all();
        for (std::thread &t : threads)
            t.join();
    }

private:
    void work()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return !m_jobs.empty() || m_shutdown; });
            if (m_jobs.empty())
                return;
            std::function<void()> fn = std::move(m_jobs.front());
            m_jobs.pop_front();
            --m_free;
            lock.unlock();
            fn();
            lock.lock();
            ++m_free;
        }
    }

    const size_t m_most;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_threads;
    size_t m_free = 0; // workers started and not serving a connection
    bool m_shutdown = false;
};

} // namespace

// httplib's server with our own connection loop: requests run against ConnectionStream,
// keep-alive follows our limits, and every connection is known to stop() from its accept on.
class SimServer::Listener : public httplib::Server
{
public:
    Listener(const ServerLimits &limits, std::shared_ptr<Connections> connections)
        : m_limits(limits), m_connections(std::move(connections))
    {
    }

    // httplib listens with a backlog of five: a burst of connections overflows it and the
    // kernel drops their handshakes, each then retried a second later.
    void widenBacklog() { ::listen(svr_sock_, 1024); }

private:
    bool process_and_close_socket(socket_t sock) override
    {
        m_connections->add(sock);
        t_connection = sock;
        const auto ms = [](time_t sec, time_t usec) { return int(sec * 1000 + usec / 1000); };
        ConnectionStream stream(sock, ms(read_timeout_sec_, read_timeout_usec_),
                                ms(write_timeout_sec_, write_timeout_usec_));
        t_stream = &stream;
        bool ok = false;
        const size_t most = std::max<size_t>(1, m_limits.keepAliveRequests);
        for (size_t served = 0; served < most && waitForRequest(sock, stream); ++served) {
            stream.beginRequest(Clock::now() + std::chrono::milliseconds(m_limits.requestDeadlineMs),
                                kHeaderAllowance + m_limits.maxBodyBytes);
            t_closeAfterReply = false;
            t_routed = false;
            bool closed = false;
            ok = process_request(stream, served + 1 == most, closed, nullptr);
            if (!ok || closed || t_closeAfterReply)
                break;
        }
        if (t_closeAfterReply) {
            // The client may still be sending the body we refused: let the reply reach it
            // before the connection closes, instead of a reset that could discard it.
            ::shutdown(sock, SHUT_WR);
            char sink[4096];
            const Clock::time_point until = Clock::now() + std::chrono::milliseconds(500);
            size_t drained = 0;
            while (drained < (1u << 20) && waitFor(sock, POLLIN, msUntil(until))) {
                const ssize_t n = ::recv(sock, sink, sizeof(sink), 0);
                if (n <= 0)
                    break;
                drained += size_t(n);
            }
        }
        t_connection = -1;
        t_stream = nullptr;
        t_closeAfterReply = false;
        m_connections->close(sock);
        return ok;
    }

    // Waits, in short slices so that stop() is seen, until the next request's first byte.
    bool waitForRequest(int sock, const ConnectionStream &stream) const
    {
        if (stream.hasBuffered())
            return true;
        const Clock::time_point until = Clock::now() + std::chrono::seconds(m_limits.keepAliveSeconds);
        while (svr_sock_ != INVALID_SOCKET) {
            const int slice = std::min(100, msUntil(until));
            if (waitFor(sock, POLLIN, slice))
                return true;
            if (slice == 0)
                return false;
        }
        return false;
    }

    const ServerLimits m_limits;
    std::shared_ptr<Connections> m_connections;
};

std::string RecordedRequest::header(const std::string &name) const
{
    for (const auto &kv : headers)
        if (iequals(kv.first, name))
            return kv.second;
    return {};
}

bool RecordedRequest::hasHeader(const std::string &name) const
{
    for (const auto &kv : headers)
        if (iequals(kv.first, name))
            return true;
    return false;
}

SimServer::SimServer() = default;

SimServer::~SimServer()
{
    stop();
}

int SimServer::start(int port, const std::string &host)
{
    if (isRunning())
        return m_port;
    stop();
    m_stopping = false;
    m_connections = std::make_shared<Connections>();
    auto listener = std::make_unique<Listener>(m_limits, m_connections);
    Listener &svr = *listener;
    m_server = std::move(listener);
    const size_t maxBody = m_limits.maxBodyBytes;
    svr.set_pre_routing_handler([maxBody](const httplib::Request &creq, httplib::Response &res) {
        // The request object is ours to change here: it is not const where httplib owns it.
        auto &req = const_cast<httplib::Request &>(creq);
        const std::string type = req.get_header_value("Content-Type");
        if (type.rfind("multipart/form-data", 0) == 0) {
            req.headers.erase("Content-Type");
            req.headers.emplace("Content-Type", "application/octet-stream");
            req.headers.emplace(kStashedContentType, type);
        }
        // A body without a length (and not chunked) would be read until the peer closes,
        // holding a worker all that time: refuse it before the body is read.
        const bool chunked = req.get_header_value("Transfer-Encoding").find("chunked") != std::string::npos;
        if ((req.method == "POST" || req.method == "PUT" || req.method == "PATCH") &&
            !req.has_header("Content-Length") && !chunked) {
            res.status = 400;
            res.set_content("{\"error_code\":10017,\"error\":\"请求缺少长度\"}", "application/json; charset=utf-8");
            return httplib::Server::HandlerResponse::Handled;
        }
        // An announced body over the limit is refused before any of it is read; the
        // connection then closes, as the unread body is still on its way.
        const std::string length = req.get_header_value("Content-Length");
        if (!length.empty() && !chunked &&
            (length.size() > 18 || length.find_first_not_of("0123456789") != std::string::npos ||
             std::stoull(length) > maxBody)) {
            t_closeAfterReply = true;
            req.headers.erase("Connection");
            req.headers.emplace("Connection", "close");
            res.status = 413;
            res.set_content("{\"error_code\":10413,\"error\":\"请求内容过大\"}", "application/json; charset=utf-8");
            return httplib::Server::HandlerResponse::Handled;
        }
        // A chunked body is cut once its bytes, with some room for the chunks' framing, pass the limit.
        if (t_stream)
            t_stream->limitRest(maxBody + maxBody / 4 + 4096);
        return httplib::Server::HandlerResponse::Unhandled;
    });
    auto h = [this](const httplib::Request &req, httplib::Response &res) { dispatch(req, res); };
    svr.Get(".*", h);
    svr.Post(".*", h);
    svr.Put(".*", h);
    svr.Patch(".*", h);
    svr.Delete(".*", h);
    svr.Options(".*", h);
    // Every connection holds a worker while it is open, kept idle ones included, so there
    // are workers enough for the client's kept connections and a crowd of slow ones besides.
    const size_t workers = size_t(std::max(1, m_limits.workers));
    svr.new_task_queue = [workers] { return new WorkerPool(workers); };
    // A reply of httplib's own, to a request it could not read whole, ends the connection: the
    // rest of that request is no next request. It says so before it goes out, and a request whose
    // rest did not come within the read time-out is answered as one given up on.
    svr.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request &creq, httplib::Response &res) {
            if (t_routed)
                return httplib::Server::HandlerResponse::Unhandled;
            t_closeAfterReply = true;
            auto &req = const_cast<httplib::Request &>(creq);
            req.headers.erase("Connection");
            req.headers.emplace("Connection", "close");
            if (t_stream && t_stream->gaveUp()) {
                res.status = 408;
                res.body.clear();
            }
            return httplib::Server::HandlerResponse::Unhandled;
        }));
    // A part of a request may come seconds after the one before, as from a busy client or
    // after a lost segment; the request's deadline still bounds the whole of it.
    svr.set_read_timeout(5, 0);
    svr.set_write_timeout(5, 0);
    svr.set_keep_alive_max_count(m_limits.keepAliveRequests);
    svr.set_keep_alive_timeout(m_limits.keepAliveSeconds);
    // A chunked body has no length to check in advance: it is cut at the limit as it comes.
    svr.set_payload_max_length(maxBody);
    // Headers and body go out in separate writes: without this, Nagle's algorithm and
    // the peer's delayed acknowledgement add some 40 ms to every reply on a kept connection.
    svr.set_tcp_nodelay(true);

    // Address reuse only, so a restart does not wait for old connections to time out. The
    // library's default also shares the port with any other listener (SO_REUSEPORT): a
    // second service on the same port would then take half of the connections, silently.
    svr.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });

    int bound = -1;
    if (port == 0)
        bound = svr.bind_to_any_port(host);
    else if (svr.bind_to_port(host, port))
        bound = port;
    if (bound <= 0) {
        m_server.reset();
        return -1;
    }
    svr.widenBacklog();
    m_host = host;
    m_port = bound;
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    for (int i = 0; i < 5000 && !svr.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_port;
}

void SimServer::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_stopMutex);
        m_stopping = true;
    }
    m_stopCv.notify_all();
    if (m_server) {
        m_server->stop();
        // A kept connection waits for its next request up to the keep-alive time; shutting
        // every connection down ends those waits, and requests being read, at once.
        m_connections->shutdownAll();
    }
    if (m_thread.joinable())
        m_thread.join();
    m_server.reset();
}

bool SimServer::isRunning() const
{
    return m_server && m_server->is_running();
}

int SimServer::port() const
{
    return m_port;
}

std::string SimServer::url(const std::string &path) const
{
    return "http://" + (m_host.empty() ? std::string("127.0.0.1") : m_host) + ":" + std::to_string(m_port) + path;
}

void SimServer::on(const std::string &method, const std::string &pathRegex, Handler h)
{
    const std::string m = upper(method);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_routes.erase(std::remove_if(m_routes.begin(), m_routes.end(),
                                  [&](const Route &r) { return r.method == m && r.pattern == pathRegex; }),
                   m_routes.end());
    m_routes.push_back(Route{m, pathRegex, std::regex(pathRegex), std::move(h)});
}

void SimServer::remove(const std::string &method, const std::string &pathRegex)
{
    const std::string m = upper(method);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_routes.erase(std::remove_if(m_routes.begin(), m_routes.end(),
                                  [&](const Route &r) { return r.method == m && r.pattern == pathRegex; }),
                   m_routes.end());
}

void SimServer::setFault(const std::string &method, const std::string &pathRegex, const Fault &f)
{
    const std::string m = upper(method);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.erase(std::remove_if(m_faults.begin(), m_faults.end(),
                                  [&](const FaultEntry &e) { return e.method == m && e.pattern == pathRegex; }),
                   m_faults.end());
    if (f.times != 0)
        m_faults.push_back(FaultEntry{m, pathRegex, std::regex(pathRegex), f});
}

void SimServer::pushReply(const std::string &method, const std::string &pathRegex, const Reply &r)
{
    if (r.times == 0)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replies.push_back(ReplyEntry{upper(method), pathRegex, std::regex(pathRegex), r});
}

void SimServer::clearReplies()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replies.clear();
}

bool SimServer::takeReply(const std::string &method, const std::string &path, Reply &out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Oldest first, so that queued answers come out in the order they were queued.
    for (auto it = m_replies.begin(); it != m_replies.end(); ++it) {
        if (!methodMatches(it->method, method) || !std::regex_match(path, it->re))
            continue;
        out = it->reply;
        if (it->reply.times > 0 && --it->reply.times == 0)
            m_replies.erase(it);
        return true;
    }
    return false;
}

void SimServer::clearFault(const std::string &method, const std::string &pathRegex)
{
    setFault(method, pathRegex, Fault{0, 0, {}, false, false, false, false, 0});
}

void SimServer::clearFaults()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.clear();
}

std::vector<RecordedRequest> SimServer::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::vector<RecordedRequest>(m_log.begin(), m_log.end());
}

RecordedRequest SimServer::lastRequest() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_log.empty() ? RecordedRequest{} : m_log.back();
}

void SimServer::clearRequests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_log.clear();
    m_logNumbers.clear();
    m_logBytes = 0;
    m_recorded = 0;
    m_carriedOut = 0;
}

bool SimServer::waitForRequests(size_t n, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_logChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_recorded >= n; });
}

bool SimServer::waitForCarriedOut(size_t n, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_logChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_carriedOut >= n; });
}

std::string SimServer::swapJsonTypes(const std::string &body)
{
    const QByteArray bytes = QByteArray::fromStdString(body);
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error == QJsonParseError::NoError) {
        QJsonDocument out;
        if (doc.isArray())
            out = QJsonDocument(swapValue(doc.array()).toArray());
        else
            out = QJsonDocument(swapValue(doc.object()).toObject());
        return out.toJson(QJsonDocument::Compact).toStdString();
    }
    // A bare value (the server time is a plain number) is no JSON document to Qt:
    // read it as the one element of an array and write the swapped element back alone.
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + bytes + "]", &err);
    if (err.error != QJsonParseError::NoError || wrapped.array().size() != 1)
        return body;
    const QByteArray text =
        QJsonDocument(QJsonArray{swapValue(wrapped.array().first())}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2).toStdString();
}

size_t SimServer::record(RecordedRequest &&rec)
{
    // A ring: the newest requests, as many as the limits keep, so a long run does not grow.
    const auto size = [](const RecordedRequest &r) {
        size_t n = sizeof(r) + r.target.size() + r.path.size() + r.body.size();
        for (const auto &kv : r.headers)
            n += kv.first.size() + kv.second.size() + 64;
        return n;
    };
    m_logBytes += size(rec);
    m_log.push_back(std::move(rec));
    m_logNumbers.push_back(++m_numbered);
    ++m_recorded;
    while (!m_log.empty() && (m_log.size() > m_limits.logEntries || m_logBytes > m_limits.logBytes)) {
        m_logBytes -= size(m_log.front());
        m_log.pop_front();
        m_logNumbers.pop_front();
    }
    return m_numbered;
}

void SimServer::noteAnswered(size_t number)
{
    const int64_t now = wallClockMs();
    std::lock_guard<std::mutex> lock(m_mutex);
    // Numbers rise from front to back; a request already dropped from the ring is not found.
    for (size_t k = m_logNumbers.size(); k-- > 0;) {
        if (m_logNumbers[k] == number) {
            m_log[k].answeredMs = now;
            return;
        }
        if (m_logNumbers[k] < number)
            return;
    }
}

void SimServer::setLimits(const ServerLimits &limits)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_limits = limits;
}

ServerLimits SimServer::limits() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_limits;
}

bool SimServer::takeFault(const std::string &method, const std::string &path, Fault &out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_faults.rbegin(); it != m_faults.rend(); ++it) {
        if (!methodMatches(it->method, method) || !std::regex_match(path, it->re))
            continue;
        out = it->fault;
        if (it->fault.times > 0 && --it->fault.times == 0)
            m_faults.erase(std::next(it).base());
        return true;
    }
    return false;
}

bool SimServer::sleepInterruptible(int ms)
{
    // Short sleeps rather than a timed wait on m_stopCv: under a faked wall clock (faketime, to
    // run the tests at another hour) a timed wait never times out, and a delayed answer would
    // never come.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!m_stopping.load()) {
        const auto left = end - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(10)));
    }
    return false;
}

bool SimServer::waitForClientClose(const httplib::Request &req)
{
    const int fd = m_connections->remember(req);
    while (!m_stopping.load()) {
        // The client sends nothing more while it waits for this answer, so whatever can be read
        // now is its end of the connection (or bytes it sent after giving up).
        char byte;
        const ssize_t n = fd < 0 ? 0 : ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void SimServer::dropConnection(const httplib::Request &req)
{
    // The client then sees the connection closed without a reply.
    const int fd = m_connections->remember(req);
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

namespace {

// Raw deflate of `text` with a fresh window, ending at a byte boundary; `finish` closes the stream.
std::string deflatePiece(const std::string &text, bool finish)
{
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::string();
    std::string out(deflateBound(&z, uLong(text.size())) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
    z.avail_in = uInt(text.size());
    z.next_out = reinterpret_cast<Bytef *>(&out[0]);
    z.avail_out = uInt(out.size());
    deflate(&z, finish ? Z_FINISH : Z_FULL_FLUSH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

// A gzip stream that unpacks to `size` bytes: `{"data":"` and spaces up to the closing `"}`. A
// mebibyte of spaces is deflated once; that piece refers to nothing before it and ends on a byte
// boundary, so copies of it in a row unpack to copies of the mebibyte.
std::string gzipOfSize(size_t size)
{
    const size_t block = size_t(1) << 20;
    const std::string head = "{\"data\":\"", tail = "\"}";
    size = std::max(size, head.size() + tail.size());
    const size_t spaces = size - head.size() - tail.size();
    std::string blockPiece;
    uLong blockCrc = 0;
    {
        const std::string blockText(block, ' ');
        blockPiece = deflatePiece(blockText, false);
        blockCrc = crc32(0L, reinterpret_cast<const Bytef *>(blockText.data()), uInt(block));
    }
    std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
    out.reserve(out.size() + blockPiece.size() * (spaces / block + 2) + 64);
    out += deflatePiece(head, false);
    uLong crc = crc32(0L, reinterpret_cast<const Bytef *>(head.data()), uInt(head.size()));
    for (size_t k = 0; k < spaces / block; ++k) {
        out += blockPiece;
        crc = crc32_combine(crc, blockCrc, z_off_t(block));
    }
    const std::string rest = std::string(spaces % block, ' ') + tail;
    out += deflatePiece(rest, true);
    crc = crc32(crc, reinterpret_cast<const Bytef *>(rest.data()), uInt(rest.size()));
    for (uint32_t word : {uint32_t(crc), uint32_t(size)})
        for (int b = 0; b < 4; ++b)
            out += char((word >> (8 * b)) & 0xff);
    return out;
}

} // namespace

void SimServer::dispatch(const httplib::Request &creq, httplib::Response &res)
{
    t_routed = true;
    auto &req = const_cast<httplib::Request &>(creq);
    if (req.has_header(kStashedContentType)) {
        const std::string type = req.get_header_value(kStashedContentType);
        req.headers.erase(kStashedContentType);
        req.headers.erase("Content-Type");
        req.headers.emplace("Content-Type", type);
    }

    RecordedRequest rec;
    rec.receivedMs = wallClockMs();
    rec.clientPort = req.remote_port;
    rec.method = req.method;
    rec.target = req.target;
    rec.path = req.path;
    rec.body = req.body;
    for (const auto &kv : req.headers)
        if (!isInternalHeader(kv.first))
            rec.headers.emplace(kv.first, kv.second);

    Handler handler;
    size_t number = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        number = record(std::move(rec));
        for (auto it = m_routes.rbegin(); it != m_routes.rend(); ++it) {
            // The handler reads its capture groups from req.matches, as with httplib's own routes.
            if (methodMatches(it->method, req.method) && std::regex_match(req.path, req.matches, it->re)) {
                handler = it->handler;
                break;
            }
        }
    }
    m_logChanged.notify_all();
    // However the answer ends below (also dropped or cut), it is ready when dispatch returns.
    struct Answered
    {
        SimServer *server;
        size_t number;
        ~Answered() { server->noteAnswered(number); }
    } answered{this, number};

    Fault fault;
    const bool faulty = takeFault(req.method, req.path, fault);
    if (faulty && fault.delayMs > 0 && !sleepInterruptible(fault.delayMs))
        return;
    if (faulty && fault.holdUntilClosed && !waitForClientClose(req))
        return;
    if (faulty && fault.drop) {
        dropConnection(req);
        return;
    }

    Reply scripted;
    if (takeReply(req.method, req.path, scripted)) {
        res.status = scripted.status;
        for (const auto &kv : scripted.headers)
            res.set_header(kv.first, kv.second);
        res.set_content(scripted.body, scripted.contentType);
    } else if (handler) {
        handler(req, res);
        if (res.status == -1)
            res.status = 200;
    } else {
        res.status = 404;
        res.set_content("Not Found", "text/plain");
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_carriedOut;
    }
    m_logChanged.notify_all();
    if (!faulty)
        return;
    if (fault.dropAfter) {
        dropConnection(req);
        return;
    }
    if (fault.delayAfterMs > 0 && !sleepInterruptible(fault.delayAfterMs))
        return;

    if (fault.status != 0)
        res.status = fault.status;
    if (!fault.location.empty())
        res.set_header("Location", fault.location);
    if (fault.wrongTypes)
        res.body = swapJsonTypes(res.body);
    if (fault.malformed)
        res.body = "{\"code\":0,\"msg\":\"ok\",\"data\":[{\"id\":1,\"name\":\"broken";
    if (fault.truncate) {
        // Announce the whole body but send only its first half (nothing of an empty
        // one), then give up: httplib closes the connection short of Content-Length.
        auto body = std::make_shared<std::string>(res.body);
        const size_t announced = std::max<size_t>(body->size(), 1);
        const size_t sent = body->size() / 2;
        std::string type = res.get_header_value("Content-Type");
        if (type.empty())
            type = "application/json";
        res.body.clear();
        res.set_content_provider(announced, type, [body, sent](size_t offset, size_t, httplib::DataSink &sink) {
            if (offset >= sent)
                return false;
            sink.write(body->data() + offset, sent - offset);
            return true;
        });
    }
    if (fault.cutHold || fault.cutChunked) {
        auto body = std::make_shared<std::string>(res.body);
        const size_t sent = body->size() / 2;
        std::string type = res.get_header_value("Content-Type");
        if (type.empty())
            type = "application/json";
        res.body.clear();
        if (fault.cutHold) {
            // The rest never comes, and the connection stays open until the client gives up.
            res.set_content_provider(std::max<size_t>(body->size(), 1), type,
                                     [this, body, sent](size_t offset, size_t, httplib::DataSink &sink) {
                                         if (offset < sent)
                                             return sink.write(body->data() + offset, sent - offset);
                                         sleepInterruptible(5000);
                                         return false;
                                     });
        } else {
            res.set_chunked_content_provider(type, [body, sent](size_t offset, httplib::DataSink &sink) {
                return offset < sent && sink.write(body->data() + offset, sent - offset);
            });
        }
    }
    if (fault.hugeBody > 0) {
        // Streamed, so the service holds one piece at a time however large the body.
        const size_t end = std::max<size_t>(fault.hugeBody, 11) - 2; // where the closing "} goes
        res.body.clear();
        res.set_chunked_content_provider("application/json", [end](size_t offset, httplib::DataSink &sink) {
            static const std::string piece(64 * 1024, 'x');
            if (offset == 0)
                return sink.write("{\"data\":\"", 9);
            if (offset >= end) {
                sink.write("\"}", 2);
                sink.done();
                return true;
            }
            return sink.write(piece.data(), std::min(piece.size(), end - offset));
        });
    }
    if (fault.gzipBody > 0) {
        // Not a type the server compresses by itself, so the stream goes out once, as it is.
        res.body = gzipOfSize(fault.gzipBody);
        res.headers.erase("Content-Type");
        res.set_header("Content-Type", "application/octet-stream");
        res.set_header("Content-Encoding", "gzip");
    }
}

} // namespace sim
