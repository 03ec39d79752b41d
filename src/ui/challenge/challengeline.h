#pragma once

// The texts of correspondence challenges, apart from any window: the
// challenge line a member sends, the lists the challenge dialog offers, the
// criteria of a member search, a row of the public challenges, and an
// incoming challenge as the store keeps it.

#include <QChar>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <string>

namespace qv::ui {

// What the challenge dialog collected. The start position is the text to
// send: empty for the normal start, a FEN, or for Chess960 a back rank
// (empty there means a random one).
struct ChallengeOptions {
    QString nick;        // empty: a public challenge
    QChar colour = u'W'; // the challenger's colour: W, S or ? (by lot)
    bool isPrivate = false;
    QString text;
    bool timeControl = true;
    int days = 40;
    int moves = 10;
    int overruns = 0;
    int saving = 0;      // 0, a number of days, or 999 (all)
    int theme = 0;       // a theme number above 0 plays that theme
    int publicCount = 1; // 1 to 5
    bool rated = true;
    int minElo = 1;
    int maxElo = 5000;
    QString startPosition;
    bool chess960 = false;
    int totalDays = 0; // cap on the total playing time; 0 none
};

// The text after "SAN": sixteen fields, each followed by ";", with ";"
// inside a text escaped as "\;".
QString ChallengeLine(const ChallengeOptions& options);

// The days a challenge may give per move group: 1 to 50 and 52 to 200.
QList<int> ChallengeDayChoices();
// The think-time saving entries for a number of days: label and value.
QList<QPair<QString, int>> SavingChoices(int days);
// The caps on the total playing time: label and days (0 = no cap).
QList<QPair<QString, int>> TotalTimeChoices();
// The Elo limits after leaving either box: a minimum not below the maximum
// moves the maximum to minimum + 10 (at most 5000) and the minimum to
// maximum - 10.
void FixEloLimits(int& minElo, int& maxElo);

// --- member search --------------------------------------------------------
// Whether a search text may be sent: letters, digits, "-", ".", "_" and "*";
// names also umlauts, an e-mail also "@" and "+".
bool SearchFieldValid(const QString& text, bool name, bool email = false);
// The criteria after "SNI": each text trimmed, ";" removed, "%" appended to
// a non-empty one, the nick cut to 15 and the names to 30 characters.
QString SearchCriteria(const QString& nick, const QString& lastName, const QString& firstName,
                       int minStrength, int maxStrength, const QString& email, int minElo,
                       int maxElo);

// --- public challenges ----------------------------------------------------
// The visible columns of one OHS line (Von, Farbe, Bedenkzeit, max.Zeitüb.,
// BZ aufsparen, Thema, Grußbotschaft) from its fields.
QStringList OpenChallengeColumns(const QStringList& fields);

// --- incoming challenges --------------------------------------------------
struct IncomingChallenge {
    QString nick;
    QChar colour; // the member's colour: W, S, anything else by lot
    bool isPrivate = false;
    QString text;          // with "\n" turned into line breaks
    QString startPosition; // as received
    // Conditions the server adds after the fifth field, empty when absent.
    QString days, moves, overruns, saving, rated, totalSeconds, theme;
    bool oldFormat = false;  // not listed at all
    bool unreadable = false; // shown, but can only be declined
};

// One stored line of the received challenges. A line whose first ";" is not
// among its characters 2 to 16 is oldFormat; a line without its text field
// or with a start position that is neither a FEN nor a Chess960 back rank
// is unreadable.
IncomingChallenge ParseIncomingChallenge(const std::string& line);
// "nick mit Schwarz" (the texts of "Mit" and the colour).
QString IncomingChallengeEntry(const IncomingChallenge& c);
// Whether the start position is worth showing: given and not the normal
// start (whatever its move counters).
bool ShowsStartPosition(const IncomingChallenge& c);
// The FEN of a start position: a back rank becomes its Chess960 FEN; empty
// when neither reads.
QString StartPositionFen(const QString& startPosition);
// The conditions line of the list window ("40 Tage für 10 Züge, gewertet"),
// empty when the server sent none.
QString ConditionsText(const IncomingChallenge& c);

// The pending answers: "J" or "N" + the nick padded to 15 characters, a
// decline followed by its reason.
std::string AcceptAnswer(const QString& nick);
std::string DeclineAnswer(const QString& nick, const QString& reason);

} // namespace qv::ui
