#include "simserver.h"

#include <httplib.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>

namespace sim {

namespace {

// httplib parks the original type of a multipart request here, so that the raw
// body is read and recorded instead of being split into parts.
const char kStashedContentType[] = "X-Sim-Stashed-Content-Type";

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

// The inode of the TCP socket with these two ends, asked of the kernel by its exact
// address (no table walk); 0 when there is none.
unsigned long socketInode(const std::string &localAddr, int localPort, const std::string &remoteAddr, int remotePort)
{
    struct
    {
        nlmsghdr header;
        inet_diag_req_v2 body;
    } query{};
    int family = AF_INET;
    if (inet_pton(AF_INET, localAddr.c_str(), query.body.id.idiag_src) != 1 ||
        inet_pton(AF_INET, remoteAddr.c_str(), query.body.id.idiag_dst) != 1) {
        family = AF_INET6;
        if (inet_pton(AF_INET6, localAddr.c_str(), query.body.id.idiag_src) != 1 ||
            inet_pton(AF_INET6, remoteAddr.c_str(), query.body.id.idiag_dst) != 1)
            return 0;
    }
    query.header.nlmsg_len = sizeof(query);
    query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    query.header.nlmsg_flags = NLM_F_REQUEST;
    query.body.sdiag_family = static_cast<__u8>(family);
    query.body.sdiag_protocol = IPPROTO_TCP;
    query.body.idiag_states = ~0U;
    query.body.id.idiag_sport = htons(static_cast<uint16_t>(localPort));
    query.body.id.idiag_dport = htons(static_cast<uint16_t>(remotePort));
    query.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    query.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    const int nl = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (nl < 0)
        return 0;
    unsigned long inode = 0;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(nl, &query, sizeof(query), 0, reinterpret_cast<sockaddr *>(&kernel), sizeof(kernel)) ==
        ssize_t(sizeof(query))) {
        alignas(nlmsghdr) char buffer[8192];
        const ssize_t n = recv(nl, buffer, sizeof(buffer), 0);
        if (n > 0) {
            auto *msg = reinterpret_cast<nlmsghdr *>(buffer);
            int left = int(n);
            for (; NLMSG_OK(msg, left); msg = NLMSG_NEXT(msg, left)) {
                if (msg->nlmsg_type == SOCK_DIAG_BY_FAMILY) {
                    inode = static_cast<const inet_diag_msg *>(NLMSG_DATA(msg))->idiag_inode;
                    break;
                }
                if (msg->nlmsg_type == NLMSG_ERROR || msg->nlmsg_type == NLMSG_DONE)
                    break;
            }
        }
    }
    close(nl);
    return inode;
}

// The descriptor of this process that holds the socket with this inode, or -1. Reads only
// the links of /proc/self/fd: no call is made on a descriptor another thread may close.
int descriptorOf(unsigned long inode)
{
    DIR *dir = opendir("/proc/self/fd");
    if (!dir)
        return -1;
    const std::string wanted = "socket:[" + std::to_string(inode) + "]";
    int found = -1;
    while (dirent *e = readdir(dir)) {
        char link[64];
        const ssize_t n = readlinkat(dirfd(dir), e->d_name, link, sizeof(link));
        if (n == ssize_t(wanted.size()) && wanted.compare(0, wanted.size(), link, size_t(n)) == 0) {
            found = std::atoi(e->d_name);
            break;
        }
    }
    closedir(dir);
    return found;
}

} // namespace

// httplib gives handlers no socket and closes each connection's descriptor itself, so a
// descriptor number seen earlier may belong to another socket by the time we act on it.
// Instead, while a worker serves a request (its socket cannot close then), we take a
// duplicate of that socket: ours to shut down (which ends the connection for every
// descriptor of it) and ours to close, once the worker is done with the connection.
struct SimServer::Connections
{
    std::mutex mutex;
    std::map<std::thread::id, int> served; // worker -> our duplicate of its connection

    // On the worker, during its request. The duplicate, or -1 when it cannot be had.
    int remember(const httplib::Request &req)
    {
        const auto self = std::this_thread::get_id();
        {
            std::lock_guard<std::mutex> lock(mutex);
            auto it = served.find(self);
            if (it != served.end())
                return it->second;
        }
        const unsigned long inode = socketInode(req.local_addr, req.local_port, req.remote_addr, req.remote_port);
        const int fd = inode ? descriptorOf(inode) : -1;
        const int copy = fd >= 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 3) : -1;
        if (copy < 0)
            return -1;
        std::lock_guard<std::mutex> lock(mutex);
        served[self] = copy;
        return copy;
    }

    // On the worker, once its connection is closed.
    void forget()
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = served.find(std::this_thread::get_id());
        if (it != served.end()) {
            close(it->second);
            served.erase(it);
        }
    }

    void shutdownAll()
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto &kv : served)
            ::shutdown(kv.second, SHUT_RDWR);
    }
};

namespace {
// httplib's pool, calling `done` on the worker once it is through with a connection.
class TrackingQueue : public httplib::TaskQueue
{
public:
    TrackingQueue(size_t threads, std::function<void()> done) : m_pool(threads), m_done(std::move(done)) {}
    void enqueue(std::function<void()> fn) override
    {
        m_pool.enqueue([fn = std::move(fn), done = m_done] {
            fn();
            done();
        });
    }
    void shutdown() override { m_pool.shutdown(); }

private:
    httplib::ThreadPool m_pool;
    std::function<void()> m_done;
};
} // namespace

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
    m_server = std::make_unique<httplib::Server>();
    auto &svr = *m_server;
    svr.set_pre_routing_handler([](const httplib::Request &creq, httplib::Response &res) {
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
        if ((req.method == "POST" || req.method == "PUT" || req.method == "PATCH") &&
            !req.has_header("Content-Length") && req.get_header_value("Transfer-Encoding").find("chunked") == std::string::npos) {
            res.status = 400;
            res.set_content("{\"error_code\":10017,\"error\":\"请求缺少长度\"}", "application/json; charset=utf-8");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    auto h = [this](const httplib::Request &req, httplib::Response &res) { dispatch(req, res); };
    svr.Get(".*", h);
    svr.Post(".*", h);
    svr.Put(".*", h);
    svr.Patch(".*", h);
    svr.Delete(".*", h);
    svr.Options(".*", h);
    // An idle keep-alive connection holds a worker until it times out, and the client
    // keeps one connection per HTTP client object: enough workers, short idle time.
    m_connections = std::make_shared<Connections>();
    svr.new_task_queue = [connections = m_connections] {
        return new TrackingQueue(64, [connections] { connections->forget(); });
    };
    svr.set_keep_alive_timeout(2);
    // A client that announces more body than it sends holds a worker only this long.
    svr.set_read_timeout(0, 500000);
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
        // httplib waits out the keep-alive time of idle clients before its workers
        // end; closing our accepted connections makes stop() prompt.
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
    return m_log;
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
}

bool SimServer::waitForRequests(size_t n, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_logChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_log.size() >= n; });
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
    std::unique_lock<std::mutex> lock(m_stopMutex);
    return !m_stopCv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopping.load(); });
}

void SimServer::dropConnection(const httplib::Request &req)
{
    // The client then sees the connection closed without a reply.
    const int fd = m_connections->remember(req);
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

void SimServer::dispatch(const httplib::Request &creq, httplib::Response &res)
{
    auto &req = const_cast<httplib::Request &>(creq);
    if (req.has_header(kStashedContentType)) {
        const std::string type = req.get_header_value(kStashedContentType);
        req.headers.erase(kStashedContentType);
        req.headers.erase("Content-Type");
        req.headers.emplace("Content-Type", type);
    }

    // Known from its first request on, so that stop() can end the connection while it idles.
    m_connections->remember(req);

    RecordedRequest rec;
    rec.method = req.method;
    rec.target = req.target;
    rec.path = req.path;
    rec.body = req.body;
    for (const auto &kv : req.headers)
        if (!isInternalHeader(kv.first))
            rec.headers.emplace(kv.first, kv.second);

    Handler handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_log.push_back(std::move(rec));
        for (auto it = m_routes.rbegin(); it != m_routes.rend(); ++it) {
            // The handler reads its capture groups from req.matches, as with httplib's own routes.
            if (methodMatches(it->method, req.method) && std::regex_match(req.path, req.matches, it->re)) {
                handler = it->handler;
                break;
            }
        }
    }
    m_logChanged.notify_all();

    Fault fault;
    const bool faulty = takeFault(req.method, req.path, fault);
    if (faulty && fault.delayMs > 0 && !sleepInterruptible(fault.delayMs))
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
    if (!faulty)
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
}

} // namespace sim
