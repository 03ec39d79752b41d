// Challenges, mail, the pinboard, the chat room and user details.

#include "chess/fen.h"
#include "chessrules.h"
#include "gamerow.h"
#include "gameserver.h"
#include "live.h"
#include "serverutil.h"
#include "session.h"
#include "store/fields.h"
#include "vacations.h"

#include <random>
#include <sstream>

namespace qv::server {

namespace {

constexpr int kMaxOpenChallenges = 50;
constexpr std::int64_t kOpenChallengesPerPage = 20;
constexpr std::size_t kMaxMailBody = 4000;
constexpr int kPinboardLimit = 150;
constexpr const char* kMailLimitSubject = "Tageslimit für Mails erreicht";
// The chat markup: byte 155 switches the style (Windows-1252 0x9B is U+203A).
const std::string kStyle = "\xE2\x80\xBA";
// The named styles of the chat view (the client's style table).
constexpr char kStyleWhisperInLine = 11;
constexpr char kStyleWhisperInNick = 12;
constexpr char kStyleWhisperOutNick = 14;
constexpr char kStyleOwnLine = 15;
constexpr char kStyleOwnNick = 16;
constexpr char kStyleDing = 17;
constexpr char kStyleLogin = 18;
constexpr char kStyleLoginNick = 19;
constexpr char kStyleLogout = 20;
constexpr char kStyleLogoutNick = 21;
constexpr char kStyleAction = 27;

// A style switch as text: the marker and the style number.
std::string styled(char style)
{
    return kStyle + style;
}

constexpr char kStyleFen = 1;
// Back to style 0 after a diagram: it looks like the normal text, and the
// byte of style 10 would be a line break, which no frame carries.
constexpr char kStyleAfterFen = 0;
const std::string kPicture = "\xC5\x93"; // byte 156 (U+0153) stands for a smiley

// What a member typed, made safe for the chat: the two markup characters
// would switch styles or insert pictures in everybody's view, so they
// become their plain look-alikes; a readable "FEN(...)" becomes a diagram
// (style 1, then back to style 0).
std::string chatText(std::string text)
{
    for (const auto& [from, to] :
         {std::pair{kStyle, std::string(">")}, std::pair{kPicture, std::string("oe")}}) {
        for (std::size_t at = text.find(from); at != std::string::npos;
             at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }
    std::string out;
    std::size_t from = 0;
    while (true) {
        std::size_t at = std::string::npos;
        for (std::size_t i = from; i + 4 <= text.size(); ++i)
            if ((text[i] == 'F' || text[i] == 'f') && (text[i + 1] == 'E' || text[i + 1] == 'e') &&
                (text[i + 2] == 'N' || text[i + 2] == 'n') && text[i + 3] == '(') {
                at = i;
                break;
            }
        if (at == std::string::npos) break;
        const std::size_t close = text.find(')', at + 4);
        if (close == std::string::npos) break;
        const std::string fen = trim(text.substr(at + 4, close - at - 4));
        chess::TSchachbrett board{};
        chess::TZug zug{};
        std::int16_t moveNumber = 0;
        if (!fen.empty() && fen.size() <= 100 &&
            chess::ReadFen(fen, board, zug, nullptr, moveNumber)) {
            out += text.substr(from, at - from);
            out += kStyle + kStyleFen + text.substr(at, close + 1 - at) + kStyle + kStyleAfterFen;
        } else {
            out += text.substr(from, close + 1 - from);
        }
        from = close + 1;
    }
    out += text.substr(from);
    return out;
}

std::string canonicalNick(Database& db, const std::string& nick)
{
    if (nick.empty()) return {};
    auto st = db.prepare("SELECT nick FROM accounts WHERE nick = ?");
    st.bind(1, nick);
    return st.step() ? st.text(0) : std::string();
}

std::int64_t eloOf(Database& db, const std::string& nick)
{
    auto st = db.prepare("SELECT elo FROM accounts WHERE nick = ?");
    st.bind(1, nick);
    return st.step() ? st.integer(0) : 0;
}

// A challenge line as OAN and EAN carry it. Field 2 is the challenge id padded
// to 15 characters followed by the colour letter from the reader's side.
std::string challengeLine(Statement& st, bool forChallenged)
{
    // Columns: id, challenger, target, colour, private, text, start_pos,
    // days, moves, overruns, saving, rated, total_time, theme
    std::string colour = st.text(3);
    if (forChallenged) colour = colour == "W" ? "S" : colour == "S" ? "W" : "?";
    std::string line = wireField(forChallenged ? st.text(1) : st.text(2)) + ";";
    line += store::PadRight(std::to_string(st.integer(0)), 15) + colour + ";";
    line += std::string(st.integer(4) ? "P" : "O") + ";";
    line += wireField(st.text(5)) + ";";
    line += wireField(st.text(6)) + ";";
    // Days, moves, overruns and saving stay empty without time control, as
    // the challenge line itself has them.
    const bool timed = st.integer(7) > 0 && st.integer(8) > 0;
    for (int c = 7; c <= 12; ++c)
        line += (timed || c > 10 ? std::to_string(st.integer(c)) : std::string()) + ";";
    line += wireField(st.text(13)) + ";";
    return line;
}

constexpr const char* kChallengeColumns =
    "id, challenger, target, colour, private, text, start_pos, days, moves, overruns, saving, "
    "rated, total_time, theme";

} // namespace

// --- Challenges --------------------------------------------------------------------

void GameServer::cmdChallenge(Session& s, const std::string& payload)
{
    const auto f = splitFields(payload, 17);
    const std::string targetIn = trim(f[0]);
    const std::string target = canonicalNick(m_db, targetIn);
    const std::string colour = trim(f[1]);
    const std::string text = cutUtf8(flattenText(trim(f[3])), 150);
    if (!targetIn.empty() && target.empty()) {
        send(s, "GBA1;Benutzer " + wireField(cutUtf8(targetIn, 15)) + " ist nicht bekannt.");
        return;
    }
    if (lower(target) == lower(s.nick)) {
        send(s, "GBA1;Anfrage an dich selber ist nicht möglich.");
        return;
    }
    if (colour != "W" && colour != "S" && colour != "?") {
        send(s, "GBA1;Ungültige Farbe.");
        return;
    }
    if (text.empty()) {
        send(s, "GBA1;Bitte einen Herausforderungstext angeben.");
        return;
    }
    std::int64_t days = 0, moves = 0, overruns = 0, saving = 0;
    if (!trim(f[4]).empty()) {
        const auto d = parseInt(trim(f[4]));
        const auto m = parseInt(trim(f[5]));
        const auto o = parseInt(trim(f[6]));
        const auto sv = parseInt(trim(f[7]));
        if (!d || *d < 1 || *d > 200 || !m || *m < 1 || *m > 100) {
            send(s, "GBA1;Ungültige Bedenkzeit.");
            return;
        }
        days = *d;
        moves = *m;
        overruns = o ? std::clamp<std::int64_t>(*o, 0, 5) : 0;
        saving = sv ? std::clamp<std::int64_t>(*sv, 0, 999) : 0;
    }
    // Field 17 (this server's own): the seconds each side may think in all,
    // which makes the game a rapid correspondence game; at most a week.
    const std::int64_t rapidTime =
        std::clamp<std::int64_t>(parseInt(trim(f[16])).value_or(0), 0, 7 * 86400);
    const bool chess960 = trim(f[14]) == "1";
    std::string start = trim(f[13]);
    if (chess960 && start.empty()) start = randomBackRank();
    if (chess960 && start.size() != 8) {
        send(s, "GBA1;Chess 960 - Startaufstellung ungültig.");
        return;
    }
    if (!start.empty() && !isValidStartPos(start)) {
        send(s,
             chess960 ? "GBA1;Chess 960 - Startaufstellung ungültig." : "GBA1;StartFEN ungültig.");
        return;
    }
    const std::int64_t count =
        target.empty() ? std::clamp<std::int64_t>(parseInt(trim(f[9])).value_or(1), 1, 5) : 1;
    Transaction tx(m_db);
    {
        auto st =
            m_db.prepare("SELECT COUNT(*) FROM challenges WHERE challenger = ? COLLATE NOCASE");
        st.bind(1, s.nick);
        st.step();
        if (st.integer(0) + count > kMaxOpenChallenges) {
            send(s, "GBA1;Zu viele offene Herausforderungen.");
            return;
        }
    }
    const std::int64_t now = m_clock.now();
    for (std::int64_t i = 0; i < count; ++i) {
        m_db.prepare(
                "INSERT INTO challenges (challenger, target, colour, private, text, days, "
                "moves, overruns, saving, theme, rated, min_elo, max_elo, start_pos, "
                "total_time, created_at, rapid_time) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")
            .bind(1, s.nick)
            .bind(2, target)
            .bind(3, colour)
            .bind(4, trim(f[2]) == "P" ? 1 : 0)
            .bind(5, text)
            .bind(6, days)
            .bind(7, moves)
            .bind(8, overruns)
            .bind(9, saving)
            .bind(10, cutUtf8(cleanLine(f[8]), 10))
            .bind(11, trim(f[10]) == "0" ? 0 : 1)
            .bind(12, parseInt(trim(f[11])).value_or(0))
            .bind(13, parseInt(trim(f[12])).value_or(5000))
            .bind(14, start)
            .bind(15, std::max<std::int64_t>(0, parseInt(trim(f[15])).value_or(0)))
            .bind(16, now)
            .bind(17, rapidTime)
            .run();
    }
    tx.commit();
    send(s, "SOK");
    if (!target.empty()) sendTo(target, "NAN");
}

void GameServer::cmdChallengeLists(Session& s, const std::string&)
{
    {
        auto st = m_db.prepare(std::string("SELECT ") + kChallengeColumns +
                               " FROM challenges WHERE target = ? COLLATE NOCASE ORDER BY id");
        st.bind(1, s.nick);
        while (st.step())
            send(s, "OAN" + challengeLine(st, true));
    }
    {
        auto st = m_db.prepare(std::string("SELECT ") + kChallengeColumns +
                               " FROM challenges WHERE challenger = ? COLLATE NOCASE ORDER BY id");
        st.bind(1, s.nick);
        while (st.step())
            send(s, "EAN" + challengeLine(st, false));
    }
    send(s, "ANE");
}

std::int64_t GameServer::createGameFromChallenge(std::int64_t challengeId,
                                                 const std::string& acceptor)
{
    GameRow g;
    std::string challenger;
    std::string colour;
    std::string themeText;
    {
        auto st = m_db.prepare(
            "SELECT challenger, colour, private, days, moves, overruns, saving, "
            "rated, start_pos, total_time, rapid_time, theme FROM challenges WHERE id = ?");
        st.bind(1, challengeId);
        if (!st.step()) return 0;
        challenger = st.text(0);
        colour = st.text(1);
        g.isPrivate = st.integer(2);
        g.days = st.integer(3);
        g.moves = st.integer(4);
        g.overruns = st.integer(5);
        g.saving = st.integer(6);
        g.rated = st.integer(7);
        g.startPos = st.text(8);
        g.totalTime = st.integer(9);
        g.rapidTime = st.integer(10);
        themeText = st.text(11);
    }
    if (colour == "?") {
        static std::mt19937 rng{std::random_device{}()};
        colour = (rng() & 1) ? "W" : "S";
    }
    g.white = colour == "W" ? challenger : acceptor;
    g.black = colour == "W" ? acceptor : challenger;
    const std::int64_t now = m_clock.now();
    g.createdAt = now;
    g.turnSince = now;
    g.whiteAccount = g.days * 86400;
    g.blackAccount = g.days * 86400;
    g.eloW = eloOf(m_db, g.white);
    g.eloS = eloOf(m_db, g.black);
    const std::int64_t id = insertGame(m_db, g);
    m_db.prepare("DELETE FROM challenges WHERE id = ?").bind(1, challengeId).run();
    // A theme game starts with the theme's moves already played, at no
    // cost of think time; a theme that does not fit leaves the normal start.
    const int themeNumber = static_cast<int>(parseInt(trim(themeText)).value_or(0));
    if (themeNumber > 0 && g.startPos.empty()) {
        for (const Theme& theme : themeLibrary()) {
            if (theme.number != themeNumber) continue;
            auto game = loadGame(m_db, id);
            auto pos = GamePosition::fromStart("");
            if (!game || !pos) break;
            std::istringstream moves(theme.moves);
            std::string text;
            while (moves >> text) {
                const auto code = pos->codeOfText(text);
                const bool white = pos->whiteToMove();
                const auto played = code ? pos->play(*code) : std::nullopt;
                if (!played) break;
                recordMove(*game, *code, played->san, white, "", "", "");
            }
            saveGame(m_db, *game);
            break;
        }
    }
    return id;
}

void GameServer::cmdAcceptChallenge(Session& s, const std::string& payload)
{
    const std::string challenger =
        trim(payload.substr(0, std::min<std::size_t>(15, payload.size())));
    Transaction tx(m_db);
    std::int64_t challengeId = 0;
    {
        auto st = m_db.prepare("SELECT id FROM challenges WHERE challenger = ? COLLATE NOCASE AND "
                               "target = ? COLLATE NOCASE ORDER BY id LIMIT 1");
        st.bind(1, challenger).bind(2, s.nick);
        if (st.step()) challengeId = st.integer(0);
    }
    if (challengeId == 0) return;
    const std::int64_t gameId = createGameFromChallenge(challengeId, s.nick);
    tx.commit();
    if (gameId != 0) notifyGameChanged(gameId, s.nick);
}

void GameServer::cmdDeclineChallenge(Session& s, const std::string& payload)
{
    const std::string challenger =
        trim(payload.substr(0, std::min<std::size_t>(15, payload.size())));
    const std::string reason =
        payload.size() > 15 ? cutUtf8(flattenText(trim(payload.substr(15))), 150) : std::string();
    Transaction tx(m_db);
    std::int64_t challengeId = 0;
    std::string canonical;
    {
        auto st = m_db.prepare("SELECT id, challenger FROM challenges WHERE challenger = ? COLLATE "
                               "NOCASE AND target = ? COLLATE NOCASE ORDER BY id LIMIT 1");
        st.bind(1, challenger).bind(2, s.nick);
        if (st.step()) {
            challengeId = st.integer(0);
            canonical = st.text(1);
        }
    }
    if (challengeId == 0) return;
    m_db.prepare("DELETE FROM challenges WHERE id = ?").bind(1, challengeId).run();
    std::string body = s.nick + " hat Ihre Herausforderung abgelehnt.";
    if (!reason.empty()) body += "\\n\\nGrund: " + reason;
    deliverMail("Quorvel", canonical, "Herausforderung abgelehnt", body);
    tx.commit();
    sendTo(canonical, "NMS");
}

void GameServer::cmdOpenChallenges(Session& s, const std::string& payload)
{
    const std::int64_t page =
        std::max<std::int64_t>(1, parseInt(trim(splitFields(payload, 1)[0])).value_or(1));
    std::int64_t total = 0;
    {
        auto st = m_db.prepare("SELECT COUNT(*) FROM challenges WHERE target = ''");
        st.step();
        total = st.integer(0);
    }
    auto st = m_db.prepare("SELECT id, challenger, colour, days, moves, overruns, saving, theme, "
                           "text FROM challenges WHERE target = '' ORDER BY id LIMIT ? OFFSET ?");
    st.bind(1, kOpenChallengesPerPage).bind(2, (page - 1) * kOpenChallengesPerPage);
    while (st.step()) {
        std::string line =
            std::to_string(st.integer(0)) + ";" + wireField(st.text(1)) + ";" + st.text(2) + ";";
        // No time control: four empty fields, as in the challenge line.
        const bool timed = st.integer(3) > 0 && st.integer(4) > 0;
        for (int c = 3; c <= 6; ++c)
            line += (timed ? std::to_string(st.integer(c)) : std::string()) + ";";
        line += wireField(st.text(7)) + ";" + wireField(st.text(8)) + ";";
        send(s, "OHS" + line);
    }
    send(s, "OHE" + std::to_string(std::max<std::int64_t>(1, (total + kOpenChallengesPerPage - 1) /
                                                                 kOpenChallengesPerPage)));
    send(s, "OHX");
}

void GameServer::cmdOpenChallengeAnswer(Session& s, const std::string& payload)
{
    const auto id = parseInt(trim(splitFields(payload, 1)[0]));
    Transaction tx(m_db);
    std::string challenger;
    std::int64_t minElo = 0, maxElo = 5000;
    if (id) {
        auto st = m_db.prepare(
            "SELECT challenger, min_elo, max_elo FROM challenges WHERE id = ? AND target = ''");
        st.bind(1, *id);
        if (st.step()) {
            challenger = st.text(0);
            minElo = st.integer(1);
            maxElo = st.integer(2);
        }
    }
    if (challenger.empty()) {
        send(s, "OHA1;Diese Herausforderung gibt es nicht mehr.");
        return;
    }
    if (lower(challenger) == lower(s.nick)) {
        m_db.prepare("DELETE FROM challenges WHERE id = ?").bind(1, *id).run();
        tx.commit();
        send(s, "OHA0;Herausforderung zurückgezogen.");
        return;
    }
    const std::int64_t elo = eloOf(m_db, s.nick);
    if (elo < minElo || elo > maxElo) {
        send(s, "OHA1;Ihre ELO-Zahl liegt außerhalb der Grenzen dieser Herausforderung.");
        return;
    }
    const std::int64_t gameId = createGameFromChallenge(*id, s.nick);
    tx.commit();
    send(s, "OHA0;Partie wurde angelegt.");
    notifyGameChanged(gameId, s.nick);
}

// --- Mail ----------------------------------------------------------------------------

void GameServer::deliverMail(const std::string& sender, const std::string& recipient,
                             const std::string& subject, const std::string& body)
{
    m_db.prepare("INSERT INTO mails (sender, recipient, subject, body, sent_at) VALUES (?,?,?,?,?)")
        .bind(1, sender)
        .bind(2, recipient)
        .bind(3, subject)
        .bind(4, body)
        .bind(5, m_clock.now())
        .run();
}

void GameServer::cmdMailSend(Session& s, const std::string& payload)
{
    // client id; recipient; subject; text (";" escaped, line breaks as "\n")
    const auto f = splitFields(payload, 4);
    const std::string clientId = cutUtf8(cleanLine(f[0]), 20);
    const std::string recipientIn = cutUtf8(cleanLine(f[1]), 30);
    const std::string subject = cutUtf8(flattenText(f[2]), 100);
    const std::string body = cutUtf8(flattenText(f[3]), kMaxMailBody);
    const std::string recipient = canonicalNick(m_db, recipientIn);
    Transaction tx(m_db);
    if (!mayStoreMail(s.nick, recipient.empty() ? 2 : 1)) {
        // Not confirmed: the mail stays in the member's outbox and goes out
        // with a later synchronisation, once the day's allowance allows it.
        log("mail of " + s.nick + " refused: daily limit");
        tx.commit();
        return;
    }
    if (recipient.empty()) {
        // The client keeps a mail in its outbox until it is confirmed, so an
        // undeliverable one is confirmed too and bounced back to the sender.
        deliverMail(s.nick, recipientIn, subject, body);
        const std::int64_t newId = m_db.lastInsertId();
        m_db.prepare("UPDATE mails SET deleted = 1 WHERE id = ?").bind(1, newId).run();
        deliverMail("Quorvel", s.nick, "Unzustellbar: " + subject,
                    "Der Empfänger " + recipientIn + " ist nicht bekannt.\\n\\n" + body);
        tx.commit();
        send(s, "MOK" + wireField(clientId) + ";" + std::to_string(newId));
        sendTo(s.nick, "NMS");
        return;
    }
    deliverMail(s.nick, recipient, subject, body);
    const std::int64_t newId = m_db.lastInsertId();
    tx.commit();
    send(s, "MOK" + wireField(clientId) + ";" + std::to_string(newId));
    sendTo(recipient, "NMS");
}

bool GameServer::mayStoreMail(const std::string& nick, int count)
{
    // A rolling day. An undeliverable mail counts twice: the bounce lands in
    // the sender's own inbox.
    const std::int64_t since = m_clock.now() - 86400;
    std::int64_t used = 0;
    {
        auto st = m_db.prepare("SELECT COUNT(*) FROM mails WHERE sender = ? AND sent_at > ?");
        st.bind(1, nick).bind(2, since);
        st.step();
        used = st.integer(0);
    }
    {
        auto st =
            m_db.prepare("SELECT COUNT(*) FROM mails WHERE sender = 'Quorvel' AND recipient = ? "
                         "AND subject LIKE 'Unzustellbar:%' AND sent_at > ?");
        st.bind(1, nick).bind(2, since);
        st.step();
        used += st.integer(0);
    }
    if (used + count <= m_options.mailsPerDay) return true;
    // One notice a day, so that the member learns why the outbox does not empty.
    auto st = m_db.prepare(
        "SELECT 1 FROM mails WHERE sender = 'Quorvel' AND recipient = ? AND subject = ? "
        "AND sent_at > ?");
    st.bind(1, nick).bind(2, std::string(kMailLimitSubject)).bind(3, since);
    if (!st.step()) {
        deliverMail(
            "Quorvel", nick, kMailLimitSubject,
            "Sie haben heute " + std::to_string(m_options.mailsPerDay) +
                " Mails verschickt. Weitere Mails bleiben im Postausgang und werden bei einer "
                "späteren Synchronisation gesendet.");
        sendTo(nick, "NMS");
    }
    return false;
}

void GameServer::cmdMailFetch(Session& s, const std::string& payload)
{
    const bool deleteDelivered = m_currentCommand == "MAI";
    const std::int64_t after = std::max<std::int64_t>(0, parseInt(trim(payload)).value_or(0));
    Transaction tx(m_db);
    if (deleteDelivered && after > 0) {
        // The client asks with the highest id it holds: what it was sent up
        // to there has reached its mail store and may go. A reply it never
        // finished reading stays on the server for the next request.
        m_db.prepare("UPDATE mails SET deleted = 1 WHERE recipient = ? AND fetched = 1 AND id <= ? "
                     "AND deleted = 0")
            .bind(1, s.nick)
            .bind(2, after)
            .run();
    }
    // A reply is kept well below the unsent limit, so that a big mailbox
    // never gets its reader dropped as "not reading". The rest follows at
    // the next request; NMS asks the client for it at once.
    const qint64 waiting = s.socket->bytesToWrite();
    const qint64 budget =
        std::min<qint64>(m_options.mailReplyBytes, m_options.maxUnsentBytes / 2 - waiting);
    qint64 written = 0;
    bool more = false;
    std::vector<std::int64_t> sent;
    {
        auto st =
            m_db.prepare("SELECT m.id, m.sent_at, m.sender, COALESCE(a.first_name, ''), "
                         "COALESCE(a.last_name, ''), "
                         "m.subject, m.body FROM mails m LEFT JOIN accounts a ON a.nick = m.sender "
                         "WHERE m.recipient = ? AND m.id > ? AND m.deleted = 0 ORDER BY m.id");
        st.bind(1, s.nick).bind(2, after);
        while (st.step()) {
            const std::string line = "MAS" + std::to_string(st.integer(0)) + ";" +
                                     wireField(formatTime(st.integer(1), "yyyy-MM-dd hh:mm")) +
                                     ";" + wireField(st.text(2)) + ";" + wireField(st.text(3)) +
                                     ";" + wireField(st.text(4)) + ";" + wireField(st.text(5)) +
                                     ";" + wireField(st.text(6));
            // At least one mail per reply, so that every request makes progress.
            if (!sent.empty() && written + static_cast<qint64>(line.size()) + 4 > budget) {
                more = true;
                break;
            }
            const qint64 n = send(s, line);
            if (n == 0) break; // the link is closing: nothing more counts as handed over
            written += n;
            sent.push_back(st.integer(0));
        }
    }
    for (auto id : sent)
        m_db.prepare("UPDATE mails SET fetched = 1 WHERE id = ?").bind(1, id).run();
    tx.commit();
    send(s, "MAX");
    if (more) send(s, "NMS");
}

void GameServer::cmdMailRead(Session& s, const std::string& payload)
{
    const auto id = parseInt(trim(payload));
    if (!id) return;
    Transaction tx(m_db);
    m_db.prepare("UPDATE mails SET read_at = ? WHERE id = ? AND recipient = ? AND read_at = 0")
        .bind(1, m_clock.now())
        .bind(2, *id)
        .bind(3, s.nick)
        .run();
    tx.commit();
}

void GameServer::cmdMailStatus(Session& s, const std::string& payload)
{
    std::string reply = "MST";
    std::size_t start = 0;
    int asked = 0;
    while (start < payload.size() && asked < 200) {
        std::size_t semi = payload.find(';', start);
        if (semi == std::string::npos) semi = payload.size();
        const auto id = parseInt(trim(payload.substr(start, semi - start)));
        start = semi + 1;
        ++asked;
        if (!id) continue;
        auto st = m_db.prepare("SELECT 1 FROM mails WHERE id = ? AND sender = ? AND read_at > 0");
        st.bind(1, *id).bind(2, s.nick);
        if (st.step()) reply += std::to_string(*id) + ";";
    }
    send(s, reply);
}

// --- Pinboard -----------------------------------------------------------------------

void GameServer::cmdPinboardSend(Session& s, const std::string& payload)
{
    const std::string text = cutUtf8(flattenText(trim(payload)), 200);
    if (text.empty()) return;
    Transaction tx(m_db);
    {
        // The client forgets a note once it is sent (PWS has no answer), so a
        // note over the day's allowance is dropped here.
        auto st = m_db.prepare("SELECT COUNT(*) FROM pinboard WHERE author = ? AND at > ?");
        st.bind(1, s.nick).bind(2, m_clock.now() - 86400);
        st.step();
        if (st.integer(0) >= m_options.notesPerDay) {
            log("pinboard note of " + s.nick + " dropped: daily limit");
            return;
        }
    }
    m_db.prepare("INSERT INTO pinboard (author, text, at) VALUES (?,?,?)")
        .bind(1, s.nick)
        .bind(2, text)
        .bind(3, m_clock.now())
        .run();
    tx.commit();
}

void GameServer::cmdPinboardFetch(Session& s, const std::string& payload)
{
    const std::int64_t after = parseInt(trim(payload)).value_or(0);
    // The newest notes the client lacks, at most as many as it keeps.
    auto st = m_db.prepare("SELECT id, at, author, text FROM (SELECT * FROM pinboard WHERE id > ? "
                           "ORDER BY id DESC LIMIT ?) ORDER BY id");
    st.bind(1, after).bind(2, kPinboardLimit);
    while (st.step())
        send(s, "PWZ" + store::PadRight(std::to_string(st.integer(0)), 6) +
                    store::PadRight(formatTime(st.integer(1), "yyyy-MM-dd hh:mm"), 16) +
                    store::PadRight(stripControls(st.text(2)), 15) + stripControls(st.text(3)));
    send(s, "PWE");
}

// --- Chat ------------------------------------------------------------------------------

std::string GameServer::userLine(const Session& s) const
{
    // live letter; room; nick; client version code; Skype name
    return std::string(1, s.live) + ";" + wireField(s.room) + ";" + wireField(s.nick) + ";16;";
}

void GameServer::chatToRoom(const std::string& room, const std::string& line)
{
    for (auto& [id, other] : m_sessions)
        if (other->inChat && other->room == room) send(*other, "CHA" + line);
}

void GameServer::cmdEnterChat(Session& s, const std::string& payload)
{
    s.live = trim(payload) == "W" ? 'J' : 'N';
    if (s.inChat) {
        for (auto& [id, other] : m_sessions)
            if (other->inChat) send(*other, "ULC" + std::string(1, s.live) + s.nick);
        return;
    }
    s.inChat = true;
    send(s, "ULN");
    for (auto& [id, other] : m_sessions)
        if (other->inChat) send(s, "ULD" + userLine(*other));
    for (auto& [id, other] : m_sessions)
        if (other->inChat && other.get() != &s) send(*other, "ULD" + userLine(s));
    chatToRoom(s.room, styled(kStyleLogin) + "*** " + styled(kStyleLoginNick) + s.nick +
                           styled(kStyleLogin) + " betritt den Chat.");
}

void GameServer::leaveChat(Session& s)
{
    if (!s.inChat) return;
    s.inChat = false;
    for (auto& [id, other] : m_sessions)
        if (other->inChat) send(*other, "ULW" + s.nick);
    chatToRoom(s.room, styled(kStyleLogout) + "*** " + styled(kStyleLogoutNick) + s.nick +
                           styled(kStyleLogout) + " verlässt den Chat.");
}

void GameServer::cmdLiveSwitch(Session& s, const std::string& payload)
{
    if (!s.inChat) return;
    const char flag = trim(payload) == "W" ? 'J' : 'N';
    // During a live game the member stays "playing"; the switch counts after it.
    if (LiveGame* g = liveGameOf(s.nick)) {
        (lower(g->white) == lower(s.nick) ? g->whiteFlag : g->blackFlag) = flag;
        return;
    }
    s.live = flag;
    for (auto& [id, other] : m_sessions)
        if (other->inChat) send(*other, "ULC" + std::string(1, s.live) + s.nick);
}

bool GameServer::mayChat(const std::string& nick)
{
    if (m_options.sayIntervalMs <= 0) return true;
    // A token bucket per member (over all its sessions): sayBurst lines at
    // once, refilled by one every sayIntervalMs.
    const qint64 now = m_monotonic.elapsed();
    auto [it, fresh] = m_chatBuckets.try_emplace(lower(nick), ChatBucket{m_options.sayBurst, now});
    ChatBucket& b = it->second;
    if (!fresh) {
        const qint64 refill = (now - b.sinceMs) / m_options.sayIntervalMs;
        if (refill > 0) {
            b.tokens = int(std::min<qint64>(m_options.sayBurst, b.tokens + refill));
            b.sinceMs += refill * m_options.sayIntervalMs;
        }
        if (b.tokens >= m_options.sayBurst) b.sinceMs = now;
    }
    if (b.tokens <= 0) return false;
    --b.tokens;
    return true;
}

void GameServer::cmdSay(Session& s, const std::string& payload)
{
    if (!s.inChat) return;
    std::string text = cutUtf8(trim(flattenText(payload)), 500);
    if (text.empty()) return;
    if (!mayChat(s.nick)) {
        // Refused, not lost: the member sees which line did not go out.
        send(s, "CHA*** Zeile nicht gesendet (höchstens " + std::to_string(m_options.sayBurst) +
                    " Zeilen auf einmal, dann eine je " + std::to_string(m_options.sayIntervalMs) +
                    " ms): " + chatText(text));
        return;
    }
    auto word = [&text](std::size_t from, std::size_t& next) {
        std::size_t b = text.find_first_not_of(' ', from);
        if (b == std::string::npos) {
            next = text.size();
            return std::string();
        }
        std::size_t e = text.find(' ', b);
        if (e == std::string::npos) e = text.size();
        next = e;
        return text.substr(b, e - b);
    };
    if (text[0] == '.' || text[0] == '/') {
        std::size_t next = 0;
        const std::string cmd = lower(word(0, next));
        if (cmd == ".m" || cmd == "/msg") {
            const std::string to = word(next, next);
            const std::string rest = trim(text.substr(std::min(next, text.size())));
            const std::string target = canonicalNick(m_db, to);
            if (target.empty() || !isOnline(target)) {
                send(s, "CHA*** " + to + " ist nicht online.");
                return;
            }
            sendTo(target, "CHA" + styled(kStyleWhisperInNick) + "(*" + s.nick + "*)" +
                               styled(kStyleWhisperInLine) + " " + chatText(rest));
            // Style 13 would be a carriage return, which frames do not
            // carry: the rest of a whisper of mine is an own line.
            send(s, "CHA" + styled(kStyleWhisperOutNick) + "(+" + target + "+)" +
                        styled(kStyleOwnLine) + " " + chatText(rest));
        } else if (cmd == ".c") {
            const std::string room = word(next, next);
            const auto n = parseInt(room);
            if (!n || room.size() > 6) {
                send(s, "CHA*** Ungültiger Raum.");
                return;
            }
            chatToRoom(s.room, "*** " + s.nick + " wechselt in einen anderen Raum.");
            s.room = std::to_string(*n);
            for (auto& [id, other] : m_sessions)
                if (other->inChat) send(*other, "ULR" + s.room + ";" + s.nick);
            chatToRoom(s.room, "*** " + s.nick + " kommt in den Raum.");
        } else if (cmd == ".a") {
            chatToRoom(s.room, styled(kStyleAction) + "=> " + s.nick + " " +
                                   chatText(trim(text.substr(std::min(next, text.size())))));
        } else if (cmd == ".w") {
            const std::string target = canonicalNick(m_db, word(next, next));
            if (target.empty() || !isOnline(target)) {
                send(s, "CHA*** Benutzer ist nicht online.");
                return;
            }
            sendTo(target, "CHA" + styled(kStyleDing) + "* DING! von " + s.nick);
        } else {
            send(s, "CHA*** Unbekannter Befehl: " + cutUtf8(cmd, 20));
        }
        return;
    }
    // The member's own line comes back in the own styles.
    const std::string body = chatText(text);
    for (auto& [id, other] : m_sessions)
        if (other->inChat && other->room == s.room)
            send(*other, other.get() == &s ? "CHA" + styled(kStyleOwnNick) + "(" + s.nick + ")" +
                                                 styled(kStyleOwnLine) + " " + body
                                           : "CHA(" + s.nick + ") " + body);
}

// --- User details ------------------------------------------------------------------------

void GameServer::cmdUserDetails(Session& s, const std::string& payload)
{
    // Field 5 is the number of finished rated games, counted as the rating
    // list counts them: the hover card shows it beside the rating.
    auto st = m_db.prepare(
        "SELECT a.nick, a.first_name, a.last_name, a.elo, (SELECT COUNT(*) FROM games g WHERE "
        "g.rated = 1 AND "
        "g.result <> '*' AND (g.white = a.nick COLLATE NOCASE OR g.black = a.nick COLLATE NOCASE)) "
        "FROM accounts a WHERE a.nick = ?");
    const std::string wanted = cutUtf8(cleanLine(trim(payload)), 30);
    st.bind(1, wanted);
    if (!st.step()) {
        // The reply's empty form: the client waits for an answer about the
        // nick it asked for, known or not.
        send(s, "GUD" + wireField(wanted) + ";;;;;;");
        return;
    }
    // nick; first name; name; rating; rated games; Skype name; title
    send(s, "GUD" + wireField(st.text(0)) + ";" + wireField(st.text(1)) + ";" +
                wireField(st.text(2)) + ";" + std::to_string(st.integer(3)) + ";" +
                std::to_string(st.integer(4)) + ";;");
}

} // namespace qv::server
