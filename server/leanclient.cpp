/*
 * Drives one TCP link to the game server for tests. connectFrom opens it, handshake must run next,
 * and then login, request and fullSync exchange frames. Every read goes through fill, which
 * appends received bytes to m_buffer; handshake and readFrame consume complete pieces from its
 * front and leave the rest for the next call. Each waiting method turns its time-out into one
 * deadline and hands the remaining milliseconds to every poll, so several partial reads together
 * stay within the time given. A receive error or end of stream closes the socket, and later calls
 * see this as m_fd below zero.
 */
#include "leanclient.h"

#include "net/protocol.h"
#include "store/fields.h"
#include "wire.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace qv::server {

namespace proto = qv::net::protocol;

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds from now until the deadline, never negative. A deadline 250 ms ahead gives 250; one
// already passed gives 0, which makes poll return at once, so the waiting loop ends with a
// time-out.
int remainingMs(Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

LeanClient::~LeanClient()
{
    close();
}

// Can be called again on a closed client. Clearing the buffer keeps bytes of an old link from
// being parsed as frames of the next one.
void LeanClient::close()
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_buffer.clear();
}

bool LeanClient::connectTo(const std::string& host, std::uint16_t port, int timeoutMs)
{
    return connectFrom({}, host, port, timeoutMs);
}

bool LeanClient::connectFrom(const std::string& source, const std::string& host, std::uint16_t port,
                             int timeoutMs)
{
    // Any previous link is dropped first, so a failed call leaves the client unconnected.
    close();
    // The port stays zero so the kernel picks the local port on bind; the address is filled only
    // when a source is given.
    sockaddr_in local{};
    if (!source.empty()) {
        local.sin_family = AF_INET;
        if (inet_pton(AF_INET, source.c_str(), &local.sin_addr) != 1) return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res) != 0) return false;
    // Tries each resolved address in turn and stops after the first connection, because m_fd is
    // then set.
    for (addrinfo* ai = res; ai && m_fd < 0; ai = ai->ai_next) {
        int fd = ::socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
        if (fd < 0) continue;
        // Splits milliseconds into seconds and microseconds, e.g. 2500 gives {2, 500000}. On
        // Linux, SO_SNDTIMEO also bounds the blocking connect.
        timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        // With a source, only IPv4 results can be bound to it; others are skipped.
        if (!source.empty() &&
            (ai->ai_family != AF_INET ||
             ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)) {
            ::close(fd);
            continue;
        }
        if (::connect(fd, ai->ai_addr, ai->ai_addrlen) == 0) {
            int one = 1;
            // Disables Nagle's delay so short frames leave at once.
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            m_fd = fd;
        } else {
            ::close(fd);
        }
    }
    freeaddrinfo(res);
    return m_fd >= 0;
}

// Waits up to timeoutMs for data and appends one recv of at most 8192 bytes. It returns false on a
// time-out or poll error without touching the link. On end of stream or a receive error it also
// closes the socket, which waitClosed relies on.
bool LeanClient::fill(int timeoutMs)
{
    if (m_fd < 0) return false;
    pollfd p{m_fd, POLLIN, 0};
    const int r = ::poll(&p, 1, timeoutMs);
    if (r <= 0) return false;
    char buf[8192];
    const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
    if (n <= 0) {
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    m_buffer.append(buf, static_cast<std::size_t>(n));
    return true;
}

bool LeanClient::handshake(int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // The greeting may arrive in pieces or together with later bytes. Only its length is consumed,
    // so the rest stays for the acceptance check, and both waits share one deadline.
    while (m_buffer.size() < proto::kServerGreeting.size())
        if (!fill(remainingMs(deadline))) return false;
    if (m_buffer.compare(0, proto::kServerGreeting.size(), proto::kServerGreeting) != 0)
        return false;
    m_buffer.erase(0, proto::kServerGreeting.size());
    if (!sendRaw(proto::kClientAnswer)) return false;
    while (m_buffer.size() < proto::kAccepted.size())
        if (!fill(remainingMs(deadline))) return false;
    if (m_buffer.compare(0, proto::kAccepted.size(), proto::kAccepted) != 0) return false;
    m_buffer.erase(0, proto::kAccepted.size());
    return true;
}

std::string LeanClient::login(const std::string& nick, const std::string& password, int timeoutMs)
{
    if (!sendFrame("CON" + store::PadRight(nick, 15) + store::PadRight(password, 15))) return {};
    return readFrame(timeoutMs).value_or(std::string());
}

bool LeanClient::sendRaw(std::string_view bytes)
{
    if (m_fd < 0) return false;
    std::size_t done = 0;
    // Loops because send may write only part of the bytes. EINTR is retried, while zero or any
    // other error gives false; MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
    while (done < bytes.size()) {
        const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool LeanClient::sendFrame(std::string_view utf8Text)
{
    return sendRaw(frameBytes(encodeWire(utf8Text)));
}

std::optional<std::string> LeanClient::readFrame(int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // A frame is a four-byte big-endian length followed by that many bytes. For example, 00 00
        // 01 02 announces 258 bytes, so the frame is taken only once 262 bytes are buffered;
        // surplus bytes remain for the next call.
        if (m_buffer.size() >= 4) {
            const auto* p = reinterpret_cast<const unsigned char*>(m_buffer.data());
            const std::size_t len = (std::size_t(p[0]) << 24) | (std::size_t(p[1]) << 16) |
                                    (std::size_t(p[2]) << 8) | std::size_t(p[3]);
            if (m_buffer.size() >= 4 + len) {
                std::string text = decodeWire(std::string_view(m_buffer).substr(4, len));
                m_buffer.erase(0, 4 + len);
                return text;
            }
        }
        if (!fill(remainingMs(deadline))) return std::nullopt;
    }
}

std::vector<std::string> LeanClient::readUntil(std::string_view cmd, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<std::string> frames;
    for (;;) {
        auto f = readFrame(remainingMs(deadline));
        if (!f) return {};
        // Matches a prefix only, so callers must check the terminating frame themselves when it
        // carries an id.
        const bool last = f->compare(0, cmd.size(), cmd) == 0;
        frames.push_back(std::move(*f));
        if (last) return frames;
    }
}

std::vector<std::string> LeanClient::request(std::string_view text, std::string_view endCmd,
                                             int timeoutMs)
{
    if (!sendFrame(text)) return {};
    return readUntil(endCmd, timeoutMs);
}

bool LeanClient::waitClosed(int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Data that arrives meanwhile is appended and ignored. Only fill closing the socket on end of
    // stream ends the loop with true.
    while (m_fd >= 0) {
        if (remainingMs(deadline) == 0) return false;
        fill(remainingMs(deadline));
    }
    return true;
}

LeanClient::SyncResult LeanClient::fullSync(const std::string& highestMail, int timeoutMs)
{
    SyncResult r;
    // Returns a copy of r carrying the reason, with ok still false, so the remaining steps are
    // skipped.
    auto fail = [&r](std::string why) {
        r.error = std::move(why);
        return r;
    };
    auto frames = request("GSH", "GSX", timeoutMs);
    if (frames.empty()) return fail("no GSX");
    for (const auto& f : frames)
        if (f.compare(0, 3, "GSH") == 0) r.headers.push_back(f.substr(3));
    frames = request("GVG", "GVX", timeoutMs);
    if (frames.empty()) return fail("no GVX");
    for (const auto& f : frames)
        if (f.compare(0, 3, "GVG") == 0) r.watched.push_back(f.substr(3));
    // The game id is the semicolon field at index 1 of each header. Requiring the last frame to
    // equal GSE plus that id checks that the end belongs to this game. Every frame before it
    // counts as a move line, e.g. three frames give two.
    for (const auto& h : r.headers) {
        const std::string id = store::SplitField(h, ';', 1);
        frames = request("GSK" + id, "GSE", timeoutMs);
        if (frames.empty() || frames.back() != "GSE" + id) return fail("no GSE for " + id);
        r.moveLines += static_cast<int>(frames.size()) - 1;
    }
    for (const auto& h : r.watched) {
        const std::string id = store::SplitField(h, ';', 1);
        frames = request("GSW" + id, "GWX", timeoutMs);
        if (frames.empty() || frames.back() != "GWX" + id) return fail("no GWX for " + id);
        r.moveLines += static_cast<int>(frames.size()) - 1;
    }
    frames = request("GAN", "ANE", timeoutMs);
    if (frames.empty()) return fail("no ANE");
    // All frames except the ANE terminator count as challenges.
    r.challenges = static_cast<int>(frames.size()) - 1;
    frames = request("MAU" + highestMail, "MAX", timeoutMs);
    if (frames.empty()) return fail("no MAX");
    // Only MAS frames count as mails; the MAX terminator and any other frames do not.
    for (const auto& f : frames)
        if (f.compare(0, 3, "MAS") == 0) ++r.mails;
    frames = request("PWA0", "PWE", timeoutMs);
    if (frames.empty()) return fail("no PWE");
    r.notes = static_cast<int>(frames.size()) - 1;
    r.ok = true;
    return r;
}

} // namespace qv::server
