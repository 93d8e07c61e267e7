#include "server.hpp"

#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

#include "../platform/system.hpp"

namespace http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

Response textResponse(unsigned status, const std::string& message, unsigned version) {
    Response res{static_cast<bhttp::status>(status), version};
    res.set(bhttp::field::content_type, "text/plain; charset=utf-8");
    res.set("X-Content-Type-Options", "nosniff");
    res.body() = message + "\n";
    return res;
}

void setSecurityHeaders(Response& response) {
    response.set("X-Content-Type-Options", "nosniff");
    response.set("Referrer-Policy", "no-referrer");
}

Result<tcp::acceptor> bindLoopback(asio::io_context& io, unsigned short port) {
    tcp::acceptor acceptor(io);
    boost::system::error_code ec;
    tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
    acceptor.open(endpoint.protocol(), ec);
    if (!ec && platform::listenerReusesAddress()) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return Error{"listen tcp 127.0.0.1:" + std::to_string(port) + ": " + ec.message()};
    return acceptor;
}

// A fixed number of threads for handlers that may block. They are never
// joined: closing the server must not wait for a desktop action in
// progress, so each thread ends once its current job is done.
class WorkerPool {
public:
    using Job = std::function<void()>;

    static std::shared_ptr<WorkerPool> start(int threads) {
        auto pool = std::make_shared<WorkerPool>();
        for (int i = 0; i < threads; ++i) std::thread([pool] { pool->work(); }).detach();
        return pool;
    }

    void run(Job job) {
        {
            std::lock_guard lock(mutex_);
            if (stopped_) return;
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

    // Drops the jobs not yet started and lets every thread end.
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
            jobs_.clear();
        }
        wake_.notify_all();
    }

private:
    void work() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stopped_ || !jobs_.empty(); });
                if (stopped_) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopped_ = false;
};

// The status line and headers of a reply, byte for byte as Beast's
// serializer writes them, into a buffer the caller keeps between replies.
void writeHead(const Response& response, std::string& out) {
    const unsigned version = response.version(), code = response.result_int();
    out.clear();
    out += "HTTP/";
    out += char('0' + version / 10);
    out += '.';
    out += char('0' + version % 10);
    out += ' ';
    out += char('0' + code / 100);
    out += char('0' + code / 10 % 10);
    out += char('0' + code % 10);
    out += ' ';
    out += response.reason();
    out += "\r\n";
    for (const auto& field : response) {
        out += field.name_string();
        out += ": ";
        out += field.value();
        out += "\r\n";
    }
    out += "\r\n";
}

class Connection;

struct Server::State : std::enable_shared_from_this<Server::State> {
    Handler handler;
    MayBlock mayBlock;
    Limits limits;
    std::shared_ptr<WorkerPool> workers;  // only with mayBlock
    asio::io_context io;
    std::optional<tcp::acceptor> acceptor;
    std::thread ioThread;
    std::mutex mutex;
    std::list<std::weak_ptr<Connection>> connections;  // touched on the I/O thread only
    bool closed = false;
    // Pause before the next accept after a failed one; zero after a success.
    std::optional<asio::steady_timer> acceptPause;
    Duration acceptDelay{};
    // Server-sent events (setEventSource); the streams are touched on the
    // I/O thread only.
    std::function<std::string()> currentEvent;
    Duration eventInterval{};
    std::size_t maxStreams = 0;
    std::list<std::weak_ptr<Connection>> streams;
    std::optional<asio::steady_timer> eventTicker;

    void tickEvents();
    void sendEvents();
    // Forgets the streams that ended; returns how many are open.
    std::size_t openStreams();

    void accept();
    void acceptLater();
    void admit(tcp::socket socket);
    std::size_t connectionCap() const;
    // Closes the longest-idle connections until at most `keep` are open;
    // returns how many are open.
    std::size_t shedIdle(std::size_t keep);
    void closeAll();
};

class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(std::shared_ptr<Server::State> server, tcp::socket socket)
        : server_(std::move(server)), socket_(std::move(socket)), timer_(socket_.get_executor()) {}

    void start() {
        requestStart_ = Clock::now();
        markIdle();
        readHeader();
    }

    void close() {
        open_ = false;
        boost::system::error_code ec;
        socket_.shutdown(tcp::socket::shutdown_both, ec);
        socket_.close(ec);
        timer_.cancel();
    }

    bool open() const { return open_; }
    // Idle: no request between its complete head and its written reply.
    bool idle() const { return idle_; }
    Clock::time_point idleSince() const { return idleSince_; }

private:
    static constexpr Clock::time_point kNever = Clock::time_point::max();

    const Limits& limits() const { return server_->limits; }

    // The connection closes when the deadline passes, whatever the peer
    // sends or fails to read meanwhile. One timer serves every deadline of
    // the connection: a later deadline leaves it as it is (when it fires it
    // waits again for the deadline then current), only an earlier one sets
    // it anew; so a busy connection seldom touches it.
    void setDeadline(Clock::time_point deadline) {
        deadline_ = deadline;
        if (deadline < timerExpiry_) armTimer();
    }
    void setDeadlineAfter(std::optional<Duration> limit) { setDeadline(limit ? Clock::now() + *limit : kNever); }

    void armTimer() {
        timerExpiry_ = deadline_;
        timer_.expires_at(deadline_);
        timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (!ec) self->onTimer();
        });
    }

    void onTimer() {
        timerExpiry_ = kNever;
        if (!open_) return;
        // Closing ends the read or write in progress.
        if (Clock::now() >= deadline_) return close();
        if (deadline_ != kNever) armTimer();
    }

    // The deadline for reading the current request's headers (and, with a
    // request limit, its body).
    void armHeaderDeadline() {
        auto deadline = requestStart_ + limits().header;
        if (limits().request) deadline = std::min(deadline, requestStart_ + *limits().request);
        setDeadline(deadline);
    }

    void readHeader() {
        parser_.emplace();
        parser_->header_limit(std::uint32_t(limits().headerLimit));
        parser_->body_limit(limits().bodyLimit);
        armHeaderDeadline();
        bhttp::async_read_header(
            socket_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
    }

    void markIdle() {
        idle_ = true;
        idleSince_ = Clock::now();
    }

    void onHeader(beast::error_code ec) {
        if (ec) return failRead(ec);
        idle_ = false;
        setDeadline(limits().request ? requestStart_ + *limits().request : kNever);
        // Without a body (most requests) the request is complete already.
        if (parser_->is_done()) return onBody({});
        bhttp::async_read(socket_, buffer_, *parser_,
                          [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onBody(ec); });
    }

    void onBody(beast::error_code ec) {
        if (ec) return failRead(ec);
        setDeadline(kNever);
        auto& server = *server_;
        if (!server.mayBlock || !server.mayBlock(parser_->get())) {
            Request request = parser_->release();
            return send(request, server.handler(request));
        }
        // A handler that waits on another program runs on the pool and
        // hands its reply back to the I/O thread.
        auto request = std::make_shared<Request>(parser_->release());
        server.workers->run([self = shared_from_this(), request] {
            Response response = self->server_->handler(*request);
            asio::post(self->socket_.get_executor(), [self, request, response = std::move(response)]() mutable {
                self->send(*request, std::move(response));
            });
        });
    }

    // A request that could not be read: answer what deserves an answer,
    // then close.
    void failRead(beast::error_code ec) {
        if (ec == bhttp::error::body_limit) return sendAndClose(textResponse(413, "Request body too large"));
        if (ec == bhttp::error::header_limit) return sendAndClose(textResponse(431, "Request header too large"));
        if (ec.category() == bhttp::make_error_code(bhttp::error::bad_method).category() &&
            ec != bhttp::error::end_of_stream && ec != bhttp::error::partial_message)
            return sendAndClose(textResponse(400, "Bad Request"));
        close();
    }

    void sendAndClose(Response response) {
        response.keep_alive(false);
        response.prepare_payload();
        write(std::move(response), false);
    }

    // A reply that opens an event stream, when one more may open.
    bool opensStream(const Request& request, const Response& response) const {
        return server_->currentEvent && request.method() != bhttp::verb::head &&
               response[bhttp::field::content_type] == kEventStreamType;
    }

    // Writes the stream's head (no length: the body lasts as long as the
    // connection) and its first event; from then on only events are
    // written, and reading only watches for the peer's end.
    void startStream(Response response) {
        auto& server = *server_;
        if (server.openStreams() >= server.maxStreams) return sendAndClose(textResponse(503, "Too many event streams"));
        server.streams.push_back(shared_from_this());
        streaming_ = true;
        response.version(11);
        response.keep_alive(false);
        response.body().clear();
        writeHead(response, head_);
        setDeadlineAfter(limits().write);
        writing_ = true;
        asio::async_write(socket_, asio::buffer(head_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            self->writing_ = false;
            if (ec) return self->close();
            self->setDeadline(kNever);
            self->watchPeer();
            self->pushEvent(self->server_->currentEvent());
        });
    }

    void watchPeer() {
        socket_.async_read_some(asio::buffer(peerBytes_),
                                [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                    if (ec) return self->close();
                                    self->watchPeer();  // a client has nothing to say on a stream
                                });
    }

public:
    // One event on a stream; collapses into the one after it while a write
    // is in progress.
    void pushEvent(const std::string& data) {
        if (!open_ || !streaming_) return;
        if (writing_) {
            behind_ = true;
            return;
        }
        event_ = "data: " + data + "\n\n";
        writing_ = true;
        setDeadlineAfter(limits().write);
        asio::async_write(socket_, asio::buffer(event_),
                          [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              self->writing_ = false;
                              if (ec) return self->close();
                              self->setDeadline(kNever);
                              if (self->behind_) {
                                  self->behind_ = false;
                                  self->pushEvent(self->server_->currentEvent());
                              }
                          });
    }

private:
    void send(const Request& request, Response response) {
        if (opensStream(request, response)) return startStream(std::move(response));
        // The handler's reply (HTTP/1.1) asks to close only by saying so;
        // read that before the reply takes the request's version, for which
        // an HTTP/1.0 reply without "Connection: keep-alive" would mean close.
        const bool keepAlive = request.keep_alive() && response.keep_alive();
        response.version(request.version());
        response.keep_alive(keepAlive);
        response.prepare_payload();
        if (request.method() == bhttp::verb::head) {
            // Same headers as GET, no body.
            auto length = response.body().size();
            response.body().clear();
            response.content_length(length);
        }
        write(std::move(response), keepAlive);
    }

    // Writes the head from a buffer the connection keeps, and the body
    // straight from the reply, kept until the write ends.
    void write(Response response, bool keepAlive) {
        if (!open_) return;  // closed while a pooled handler ran
        reply_ = std::move(response);
        writeHead(reply_, head_);
        setDeadlineAfter(limits().write);
        const std::array<asio::const_buffer, 2> buffers{asio::buffer(head_), asio::buffer(reply_.body())};
        asio::async_write(socket_, buffers, [self = shared_from_this(), keepAlive](beast::error_code ec, std::size_t) {
            self->reply_ = {};
            if (ec || !keepAlive) return self->close();
            self->awaitNextRequest();
        });
    }

    // Kept-alive: wait for the next request's first byte (under the idle
    // limit, if any); its header limit counts from that byte.
    void awaitNextRequest() {
        markIdle();
        if (buffer_.size() > 0) {
            requestStart_ = Clock::now();
            return readHeader();
        }
        setDeadlineAfter(limits().idle);
        socket_.async_read_some(buffer_.prepare(4096),
                                [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                    if (ec) return self->close();
                                    self->buffer_.commit(n);
                                    self->requestStart_ = Clock::now();
                                    self->readHeader();
                                });
    }

    std::shared_ptr<Server::State> server_;
    tcp::socket socket_;
    asio::steady_timer timer_;
    Clock::time_point deadline_ = kNever;
    Clock::time_point timerExpiry_ = kNever;  // kNever: no wait pending
    beast::flat_buffer buffer_;
    std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
    Response reply_;    // the reply being written
    std::string head_;  // its status line and headers, as sent
    Clock::time_point requestStart_;
    bool open_ = true;
    bool idle_ = true;
    Clock::time_point idleSince_;
    // An event stream: the event being written, and whether a newer one
    // waits for that write to end.
    bool streaming_ = false;
    bool writing_ = false;
    bool behind_ = false;
    std::string event_;
    std::array<char, 256> peerBytes_{};
};

void Server::State::accept() {
    acceptor->async_accept([self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
        if (self->closed || !self->acceptor->is_open()) return;
        if (ec) return self->acceptLater();
        self->acceptDelay = {};
        self->admit(std::move(socket));
        self->accept();
    });
}

// A failed accept (most often: no descriptor left) fails again at once if
// retried at once. Give back what idle connections hold beyond the cap and
// retry after a pause that grows while the failures go on.
void Server::State::acceptLater() {
    shedIdle(connectionCap() - 1);
    using std::chrono::milliseconds;
    acceptDelay = acceptDelay == Duration{} ? Duration(milliseconds(10))
                                            : std::min<Duration>(acceptDelay * 2, milliseconds(1000));
    if (!acceptPause) acceptPause.emplace(io);
    acceptPause->expires_after(acceptDelay);
    acceptPause->async_wait([self = shared_from_this()](beast::error_code ec) {
        if (!ec && !self->closed) self->accept();
    });
}

std::size_t Server::State::connectionCap() const {
    std::size_t cap = limits.maxConnections;
    if (auto descriptors = platform::openFileLimit()) cap = std::min(cap, descriptors / 2);
    return std::max<std::size_t>(cap, 2);
}

std::size_t Server::State::shedIdle(std::size_t keep) {
    connections.remove_if([](const std::weak_ptr<Connection>& weak) {
        auto c = weak.lock();
        return !c || !c->open();
    });
    std::size_t open = connections.size();
    while (open > keep) {
        std::shared_ptr<Connection> oldest;
        for (auto& weak : connections)
            if (auto c = weak.lock(); c && c->open() && c->idle() && (!oldest || c->idleSince() < oldest->idleSince()))
                oldest = c;
        if (!oldest) break;
        oldest->close();
        --open;
    }
    return open;
}

void Server::State::admit(tcp::socket socket) {
    const std::size_t cap = connectionCap();
    if (shedIdle(cap - 1) >= cap) {
        // Every kept connection is busy with a request: this one waits for
        // nothing better.
        boost::system::error_code ignored;
        socket.close(ignored);
        return;
    }
    auto connection = std::make_shared<Connection>(shared_from_this(), std::move(socket));
    connections.push_back(connection);
    connection->start();
}

void Server::State::tickEvents() {
    eventTicker->expires_after(eventInterval);
    eventTicker->async_wait([self = shared_from_this()](beast::error_code ec) {
        if (ec || self->closed) return;
        self->sendEvents();
        self->tickEvents();
    });
}

std::size_t Server::State::openStreams() {
    streams.remove_if([](const std::weak_ptr<Connection>& weak) {
        auto c = weak.lock();
        return !c || !c->open();
    });
    return streams.size();
}

void Server::State::sendEvents() {
    if (closed || openStreams() == 0) return;
    const std::string event = currentEvent();
    for (auto& weak : streams)
        if (auto c = weak.lock()) c->pushEvent(event);
}

void Server::State::closeAll() {
    closed = true;
    if (acceptPause) acceptPause->cancel();
    if (eventTicker) eventTicker->cancel();
    streams.clear();
    if (acceptor) {
        boost::system::error_code ec;
        acceptor->close(ec);
    }
    for (auto& weak : connections)
        if (auto c = weak.lock()) c->close();
    connections.clear();
}

Server::Server(Handler handler, Limits limits, MayBlock mayBlock) : state_(std::make_shared<State>()) {
    state_->handler = std::move(handler);
    state_->mayBlock = std::move(mayBlock);
    state_->limits = limits;
}

Server::~Server() {
    close();
}

Status Server::bind(unsigned short port) {
    TRY(auto acceptor, bindLoopback(state_->io, port));
    state_->acceptor.emplace(std::move(acceptor));
    return {};
}

void Server::setHandler(Handler handler) {
    state_->handler = std::move(handler);
}

unsigned short Server::port() const {
    return state_->acceptor ? state_->acceptor->local_endpoint().port() : 0;
}

void Server::setEventSource(std::function<std::string()> current, Duration interval, std::size_t maxStreams) {
    state_->currentEvent = std::move(current);
    state_->eventInterval = interval;
    state_->maxStreams = maxStreams;
}

void Server::notifyEvents() {
    asio::post(state_->io, [state = state_] { state->sendEvents(); });
}

void Server::start() {
    if (state_->mayBlock) state_->workers = WorkerPool::start(kWorkers);
    if (state_->currentEvent) {
        state_->eventTicker.emplace(state_->io);
        state_->tickEvents();
    }
    state_->accept();
    state_->ioThread = std::thread([state = state_] {
        // Worker threads post replies to this context; keep it running
        // until close() stops it.
        auto guard = asio::make_work_guard(state->io);
        state->io.run();
    });
}

void Server::close() {
    if (!state_ || !state_->ioThread.joinable()) return;
    asio::post(state_->io, [state = state_] {
        state->closeAll();
        state->io.stop();
    });
    state_->ioThread.join();
    if (state_->workers) state_->workers->stop();
    // The completions of what closeAll cancelled are still queued, and each
    // holds the state that owns the io_context: run them out, or the cycle
    // keeps all of it alive.
    state_->io.restart();
    state_->io.poll();
    // Dropping the connections' sockets releases their file descriptors.
    state_->connections.clear();
    if (state_->acceptor) state_->acceptor.reset();
}

}  // namespace http
