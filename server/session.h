#pragma once

// One client connection as the server keeps it. Internal to the server.

#include "gameserver.h"

#include <QTcpSocket>
#include <QTimer>

namespace qv::server {

struct GameServer::Session {
    enum class Stage { AwaitAnswer, AwaitLogin, CheckingPassword, Ready, Closing };

    std::uint64_t id = 0;
    qint64 connectedMs = 0;       // monotonic
    std::string address;          // the peer as the per-address limits count it
    QTcpSocket* socket = nullptr; // owned through the Qt parent (the server)
    QTimer* idle = nullptr;
    FrameReader reader;
    Stage stage = Stage::AwaitAnswer;
    std::string nick; // canonical spelling once logged in
    bool admin = false;
    bool inChat = false;
    char live = 'N'; // G playing, J accepts live challenges, N does not
    std::string room = "1";
    bool turnScheduled = false; // more buffered frames wait for the next turn
};

} // namespace qv::server
