#pragma once

// A lean client of the game protocol on plain blocking sockets, for the
// server's tests and the load run. It speaks the frames and the handshake
// and knows the order of a full synchronisation; it has no store and no
// windows. Every wait is bounded by a time-out.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::server {

class LeanClient {
public:
    LeanClient() = default;
    LeanClient(const LeanClient&) = delete;
    LeanClient& operator=(const LeanClient&) = delete;
    ~LeanClient();

    bool connectTo(const std::string& host, std::uint16_t port, int timeoutMs = 5000);
    // The same from a given local IPv4 address (e.g. "127.0.0.2", which
    // loopback accepts without set-up), for tests of per-address limits.
    bool connectFrom(const std::string& source, const std::string& host, std::uint16_t port,
                     int timeoutMs = 5000);
    // Greeting, answer, acceptance. False on any deviation.
    bool handshake(int timeoutMs = 5000);
    // Handshake done: sends CON and returns the first reply frame (COK..., CPW
    // or CNI), empty on a time-out or a closed link.
    std::string login(const std::string& nick, const std::string& password, int timeoutMs = 10000);

    bool sendFrame(std::string_view utf8Text);
    bool sendRaw(std::string_view bytes);
    // The next frame as UTF-8 text; nullopt on time-out or a closed link.
    std::optional<std::string> readFrame(int timeoutMs = 5000);
    // Frames up to and including the first that starts with `cmd`; the last
    // element is that frame. Empty when it does not come in time.
    std::vector<std::string> readUntil(std::string_view cmd, int timeoutMs = 5000);
    // Sends text and reads up to the frame starting with endCmd.
    std::vector<std::string> request(std::string_view text, std::string_view endCmd,
                                     int timeoutMs = 5000);
    // True when the server closes the link within the time.
    bool waitClosed(int timeoutMs = 3000);
    void close();

    struct SyncResult {
        bool ok = false;
        std::string error;
        std::vector<std::string> headers; // GSH payloads
        std::vector<std::string> watched; // GVG payloads
        int moveLines = 0;
        int challenges = 0; // OAN + EAN lines
        int mails = 0;
        int notes = 0;
    };
    // The request order of the client's full synchronisation with nothing
    // queued: GSH, GVG, GSK/GSW per game, GAN, MAU, PWA.
    SyncResult fullSync(const std::string& highestMail = "0", int timeoutMs = 10000);

private:
    bool fill(int timeoutMs);

    int m_fd = -1;
    std::string m_buffer;
};

} // namespace qv::server
