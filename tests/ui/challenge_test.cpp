// The challenge texts and the set-up dialogs' rules: the challenge line of
// each option combination, the lists of the challenge dialog, member search
// criteria, public challenge rows, received challenges (also unreadable
// ones), and the position and Chess960 set-up as a user drives them.

#include "app/language.h"
#include "app/settings.h"
#include "chess/fen.h"
#include "net/clientsession.h"
#include "net/storeowner.h"
#include "store/localstore.h"
#include "ui/aux/frmbrettaufbauen.h"
#include "ui/aux/frmc960aufbau.h"
#include "ui/challenge/challengeline.h"
#include "ui/challenge/frmanflist.h"
#include "ui/challenge/frmfragen.h"
#include "ui/main/dialogs.h"
#include "widgets/brett.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

using namespace qv;
using namespace qv::ui;

namespace {

void loadGerman()
{
    // The language table is global and another test switches it to English, so each test clears it
    // and loads the built-in German lines under index 0 before comparing texts.
    app::LanguageTable& table = app::Language();
    table.clear();
    table.LanguageIndex = 0;
    table.LoadLanguageTable(app::BuiltinLanguageLines());
}

// Answers every message box with one button and keeps the texts.
class Answers {
public:
    // The responder captures this, so the object must outlive every box it answers. The destructor
    // unhooks it so a later box does not call into a destroyed object.
    explicit Answers(QMessageBox::StandardButton answer)
    {
        SetDialogResponder([this, answer](const QString& text, QMessageBox::StandardButtons) {
            texts << text;
            return answer;
        });
    }
    ~Answers() { SetDialogResponder({}); }
    // Texts of the boxes answered, in the order they were shown.
    QStringList texts;
};

// --- the challenge line ---------------------------------------------------------

TEST(ChallengeLine, EachOptionLandsInItsField)
{
    loadGerman();
    // Each case starts from the default options and changes a few fields. The expected lines fix
    // the field order: nick, colour, O or P for private, text, days, moves, overruns, saving,
    // theme, public count, rated, min and max Elo, start position, the Chess960 flag and the total
    // time.
    const ChallengeOptions base;
    struct Case {
        const char* name;
        std::function<void(ChallengeOptions&)> change;
        QString line;
    };
    const Case cases[] = {
        {"defaults",
         [](ChallengeOptions& o) {
             o.nick = QStringLiteral("demo2");
             o.text = QStringLiteral("Hallo");
         },
         QStringLiteral("demo2;W;O;Hallo;40;10;0;0;;1;1;1;5000;;;0;")},
        {"public, black, private, unrated",
         [](ChallengeOptions& o) {
             o.colour = u'S';
             o.isPrivate = true;
             o.rated = false;
             o.text = QStringLiteral("x");
             o.publicCount = 3;
             o.minElo = 1200;
             o.maxElo = 1800;
         },
         QStringLiteral(";S;P;x;40;10;0;0;;3;0;1200;1800;;;0;")},
        {"by lot without time control",
         [](ChallengeOptions& o) {
             o.nick = QStringLiteral("a");
             o.colour = u'?';
             o.timeControl = false;
             o.text = QStringLiteral("t");
         },
         QStringLiteral("a;?;O;t;;;;;;1;1;1;5000;;;0;")},
        {"time control with saving",
         [](ChallengeOptions& o) {
             o.nick = QStringLiteral("a");
             o.text = QStringLiteral("t");
             o.days = 3;
             o.moves = 1;
             o.overruns = 5;
             o.saving = 999;
         },
         QStringLiteral("a;W;O;t;3;1;5;999;;1;1;1;5000;;;0;")},
        {"theme",
         [](ChallengeOptions& o) {
             o.nick = QStringLiteral("a");
             o.text = QStringLiteral("t");
             o.theme = 17;
         },
         QStringLiteral("a;W;O;t;40;10;0;0;17;1;1;1;5000;;;0;")},
        {"start FEN",
         [](ChallengeOptions& o) {
             o.nick = QStringLiteral("a");
             o.text = QStringLiteral("t");
             o.startPosition = QStringLiteral("4k3/8/8/8/8/8/4P3/4K3 w - - 0 0");
         },
         QStringLiteral("a;W;O;t;40;10;0;0;;1;1;1;5000;4k3/8/8/8/8/8/4P3/4K3 w - - 0 0;;0;")},
        {"Chess960 back rank",
         [](ChallengeOptions& o) {
             o.nick = QStringLiteral("a");
             o.text = QStringLiteral("t");
             o.chess960 = true;
             o.startPosition = QStringLiteral("RKRNBBQN");
         },
         QStringLiteral("a;W;O;t;40;10;0;0;;1;1;1;5000;RKRNBBQN;1;0;")},
        {"365 days total",
         [](ChallengeOptions& o) {
             o.nick = QStringLiteral("a");
             o.text = QStringLiteral("t");
             // The total time is sent in seconds: 365 × 86400 = 31536000.
             o.totalDays = 365;
         },
         QStringLiteral("a;W;O;t;40;10;0;0;;1;1;1;5000;;;31536000;")},
        {"text with a separator",
         [](ChallengeOptions& o) {
             o.nick = QStringLiteral("a");
             o.text = QStringLiteral("eins; zwei");
         },
         QStringLiteral("a;W;O;eins\\; zwei;40;10;0;0;;1;1;1;5000;;;0;")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChallengeOptions o = base;
        c.change(o);
        EXPECT_EQ(ChallengeLine(o), c.line);
    }
}

TEST(ChallengeLine, SavingEntriesFollowTheDays)
{
    // Collects just the data values of the choices so they can be compared as numbers.
    const auto values = [](int days) {
        QList<int> v;
        for (const auto& e : SavingChoices(days))
            v << e.second;
        return v;
    };
    EXPECT_EQ(SavingChoices(40).at(1).first, QStringLiteral("max. 50 Tage"));
    // For 40 days the saving limits start at 50 and go up in tens to 360, framed by 0 and 999. At
    // 365 days no limit fits between them.
    EXPECT_EQ(values(40).mid(1, 2), (QList<int>{50, 60}));
    EXPECT_EQ(values(40).at(values(40).size() - 2), 360);
    EXPECT_EQ(values(50).at(1), 60);
    EXPECT_EQ(values(200).at(1), 210);
    EXPECT_EQ(values(200).front(), 0);
    EXPECT_EQ(values(200).back(), 999);
    EXPECT_EQ(values(365), (QList<int>{0, 999}));
    EXPECT_FALSE(ChallengeDayChoices().contains(51));
    EXPECT_EQ(ChallengeDayChoices().size(), 199);
    EXPECT_EQ(TotalTimeChoices().front().second, 0);
}

TEST(ChallengeLine, EloLimitsKeepTheirDistance)
{
    // Each row is lo and hi before and after the call. The limits are kept at least 10 apart:
    // equal values push hi up, lo above hi sets hi to lo + 10, and at the 5000 ceiling lo is
    // pulled down to 4990.
    const int cases[][4] = {{1, 5000, 1, 5000},
                            {1500, 1500, 1500, 1510},
                            {2000, 1000, 2000, 2010},
                            {5000, 5000, 4990, 5000}};
    for (const auto& c : cases) {
        int lo = c[0], hi = c[1];
        FixEloLimits(lo, hi);
        EXPECT_EQ(lo, c[2]);
        EXPECT_EQ(hi, c[3]);
    }
}

// --- member search and public challenges -------------------------------------------

TEST(ChallengeSearch, CriteriaAreTrimmedMarkedAndCut)
{
    // Each non-empty name field is trimmed, stripped of ";" and marked with a trailing "%". Empty
    // fields stay empty.
    EXPECT_EQ(SearchCriteria({}, {}, {}, 1, 10, {}, 1, 5000), QStringLiteral(";;;1;10;;1;5000;"));
    EXPECT_EQ(SearchCriteria(QStringLiteral(" de;mo "), QStringLiteral("Mü"), {}, 2, 9,
                             QStringLiteral("a.b"), 0, 3000),
              QStringLiteral("demo%;Mü%;;2;9;a.b%;0;3000;"));
    // Fifteen characters lose the "%" to the cut.
    EXPECT_EQ(SearchCriteria(QStringLiteral("abcdefghijklmno"), {}, {}, 1, 10, {}, 1, 5000)
                  .section(u';', 0, 0),
              QStringLiteral("abcdefghijklmno"));
    // Accented letters are allowed only with the second argument true, spaces never are. With the
    // third argument an address with "@" is allowed, but not one with ";".
    EXPECT_TRUE(SearchFieldValid(QStringLiteral("de*mo-1._"), false));
    EXPECT_FALSE(SearchFieldValid(QStringLiteral("Müller"), false));
    EXPECT_TRUE(SearchFieldValid(QStringLiteral("Müller"), true));
    EXPECT_FALSE(SearchFieldValid(QStringLiteral("a b"), true));
    EXPECT_TRUE(SearchFieldValid(QStringLiteral("dora+qv@example.org"), false, true));
    EXPECT_FALSE(SearchFieldValid(QStringLiteral("dora@example.org"), false));
    EXPECT_FALSE(SearchFieldValid(QStringLiteral("a;b@c"), false, true));
}

TEST(ChallengeSearch, PublicChallengeColumns)
{
    loadGerman();
    // The input fields are id, nick, colour, days, moves, overruns, saving, theme and text. Note
    // the double space in the time text, and that saving shows 0 as nein, 999 as ja and other
    // values as a "max." limit.
    EXPECT_EQ(OpenChallengeColumns({"7", "demo2", "W", "1", "1", "0", "0", "", "Hallo"}),
              (QStringList{"demo2", "Weiss", "1 Tag für  1 Zug", "0", "nein", "", "Hallo"}));
    EXPECT_EQ(OpenChallengeColumns({"8", "demo3", "?", "40", "10", "2", "999", "12", "x"}),
              (QStringList{"demo3", "Zufall", "40 Tage für  10 Züge", "2", "ja", "12", "x"}));
    EXPECT_EQ(OpenChallengeColumns({"9", "demo1", "S", "", "", "0", "60"}).mid(1, 2),
              (QStringList{"Schwarz", ""}));
    EXPECT_EQ(OpenChallengeColumns({"9", "demo1", "S", "40", "", "0", "60"}).at(4),
              QStringLiteral("max.60"));
    // No time control, as the server sends it and as older servers wrote it.
    for (const QStringList& line : {QStringList{"9", "demo1", "S", "", "", "", "", "", "x"},
                                    QStringList{"9", "demo1", "S", "0", "0", "0", "0", "", "x"}}) {
        EXPECT_EQ(OpenChallengeColumns(line).mid(2, 3), (QStringList{"", "", ""}))
            << line.join(u';').toStdString();
    }
}

// --- received challenges -----------------------------------------------------------

TEST(IncomingChallenges, LinesAreReadOrMarked)
{
    loadGerman();
    // The second field of a received line ends in the colour letter, which the entry text turns
    // into a word.
    const std::string id = "12             S";
    struct Case {
        const char* name;
        std::string line;
        bool old, unreadable, fenRow;
        QString entry;
    };
    // A 17-letter nick marks the line as old format, and those rows check nothing else. Too few
    // fields, an impossible FEN or a bad Chess960 rank mark it unreadable.
    const Case cases[] = {
        {"plain", "demo3;" + id + ";P;Hallo;;", false, false, false, "demo3 mit Schwarz"},
        {"standard start with counters",
         "demo3;" + id + ";O;x;rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 5 9;", false,
         false, false, "demo3 mit Schwarz"},
        {"set-up position", "demo3;12             W;O;x;4k3/8/8/8/8/8/4P3/4K3 w - - 0 0;", false,
         false, true, "demo3 mit Weiss"},
        {"Chess960 rank", "demo3;12             ?;O;x;RKRNBBQN;", false, false, true,
         "demo3 mit Zufall"},
        {"nick too long: old format", "abcdefghijklmnopq;x;O;t;", true, false, false, ""},
        {"missing fields", "demo3;" + id, false, true, false, "demo3 mit Schwarz"},
        {"illegal position", "demo3;" + id + ";O;x;8/8/8/8/8/8/8/8 w - - 0 1;", false, true, false,
         ""},
        {"invalid rank", "demo3;" + id + ";O;x;RRKQNNBB;", false, true, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const IncomingChallenge ch = ParseIncomingChallenge(c.line);
        EXPECT_EQ(ch.oldFormat, c.old);
        if (c.old) continue;
        EXPECT_EQ(ch.unreadable, c.unreadable);
        if (!c.unreadable) EXPECT_EQ(ShowsStartPosition(ch), c.fenRow);
        if (!c.entry.isEmpty()) EXPECT_EQ(IncomingChallengeEntry(ch), c.entry);
    }
    const IncomingChallenge text =
        ParseIncomingChallenge("demo3;" + id + ";O;eins\\nzwei;;40;10;0;999;1;0;");
    EXPECT_EQ(text.text, QStringLiteral("eins\nzwei"));
    EXPECT_EQ(ConditionsText(text),
              QStringLiteral("40 Tage für 10 Züge, BZ aufsparen ja, gewertet"));
    // The total time of 864000 seconds is shown as 10 days.
    EXPECT_EQ(ConditionsText(ParseIncomingChallenge("demo3;" + id + ";O;x;;3;1;0;0;0;864000;17;")),
              QStringLiteral("3 Tage für 1 Zug, Thema 17, ungewertet, Gesamtspielzeit 10 Tage"));
    // The answer is J for accept or N for decline, then the nick padded with spaces. A decline
    // reason follows with its line break replaced by a space.
    EXPECT_EQ(AcceptAnswer(QStringLiteral("demo3")), "Jdemo3          ");
    EXPECT_EQ(DeclineAnswer(QStringLiteral("demo3"), {}), "Ndemo3          ");
    EXPECT_EQ(DeclineAnswer(QStringLiteral("demo3"), QStringLiteral("a\nb")),
              "Ndemo3          a b");
}

TEST(IncomingChallenges, FenViewCastlingPerSide)
{
    loadGerman();
    // Each side gets 0-0 and/or 0-0-0 for its rights, or ./. for none.
    EXPECT_EQ(FenViewCastling(QStringLiteral("r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1")),
              QStringLiteral("weiß 0-0 \nschwarz 0-0-0 "));
    EXPECT_EQ(FenViewCastling(QStringLiteral("4k3/8/8/8/8/8/8/4K3 b - - 0 1")),
              QStringLiteral("weiß ./.\nschwarz ./."));
}

// --- position set-up rules -----------------------------------------------------------

struct Position {
    chess::TSchachbrett board = chess::EmptyBoard;
    chess::TZug zug;
};

Position fen(const char* text)
{
    Position p;
    std::int16_t n = 0;
    // The text is streamed into the failure message so a bad FEN in a table names itself.
    EXPECT_TRUE(chess::ReadFen(text, p.board, p.zug, nullptr, n)) << text;
    if (p.zug.SideToMove == 0) p.zug.SideToMove = 1;
    return p;
}

TEST(PositionSetup, RulesOfTheDialog)
{
    struct Case {
        const char* fen;
        bool valid;
    };
    // Piece counts are not limited, but each side needs exactly one king, no pawns on the back
    // ranks, and the side not to move must not be in check.
    const Case validity[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", true},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", true},
        {"4k3/8/8/8/8/8/8/8 w - - 0 1", false},            // no White king
        {"4k3/8/8/8/8/8/8/3KK3 w - - 0 1", false},         // two White kings
        {"4k2P/8/8/8/8/8/8/4K3 w - - 0 1", false},         // White pawn on rank 8
        {"4k3/8/8/8/8/8/8/4K2p b - - 0 1", false},         // Black pawn on rank 1
        {"4k3/8/8/8/8/8/8/4R1K1 w - - 0 1", false},        // White to move, Black in check
        {"4k3/8/8/8/8/8/8/4R1K1 b - - 0 1", true},         // Black to move and in check
        {"8/8/8/8/8/8/8/8 w - - 0 0", false},              // empty board
        {"qqqqkqqq/8/8/8/8/8/8/QQQQKQQQ b - - 0 1", true}, // piece counts are free
        {"kqqqqqqq/8/8/8/8/8/8/QQQQQQQK b - - 0 1",
         false}, // the h8 queen checks White, Black to move
    };
    for (const auto& c : validity) {
        SCOPED_TRACE(c.fen);
        const Position p = fen(c.fen);
        EXPECT_EQ(SetupPositionValid(p.board, p.zug), c.valid);
    }

    EXPECT_EQ(CastlingAtHome(fen("r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1").board), 0x1E);
    EXPECT_EQ(CastlingAtHome(fen("r3k3/8/8/8/8/8/8/R4K1R w - - 0 1").board), 0x10);
    EXPECT_EQ(CastlingAtHome(fen("4k2r/8/8/8/8/8/8/R3K3 w - - 0 1").board), 0x04 | 0x08);

    // e3 with Black to move needs e3 and e2 empty and a White pawn on e4.
    const Position black = fen("4k3/8/8/8/4P3/8/8/4K3 b - - 0 1");
    // The letter chooses the file and the side to move chooses the rank. The pawn must stand on
    // the square just past it with both squares behind empty, so a rook on e2 or the wrong side
    // gives 0.
    EXPECT_EQ(SetupEpSquare(black.board, -1, 'E'), chess::mailboxIndex(4, 2));
    EXPECT_EQ(SetupEpSquare(black.board, -1, 'D'), 0);
    EXPECT_EQ(SetupEpSquare(black.board, 1, 'E'), 0);
    EXPECT_EQ(SetupEpSquare(fen("4k3/8/8/8/4P3/8/4R3/4K3 b - - 0 1").board, -1, 'E'), 0);
    const Position white = fen("4k3/8/8/3p4/8/8/8/4K3 w - - 0 1");
    // With White to move, a Black pawn on d5 makes d6 the square, and letter 0 means no square.
    EXPECT_EQ(SetupEpSquare(white.board, 1, 'D'), chess::mailboxIndex(3, 5));
    EXPECT_EQ(SetupEpSquare(white.board, 1, 0), 0);
}

class SetupDialogTest : public ::testing::Test {
protected:
    void SetUp() override { loadGerman(); }
    // Clicks at the centre the board reports for a square index, so the press goes through the
    // widget's own mouse handling.
    void click(widgets::TBrett* board, int square)
    {
        QTest::mouseClick(board, Qt::LeftButton, Qt::NoModifier, board->squareCentre(square));
    }
};

TEST_F(SetupDialogTest, OpensOnTheStartPositionAndKeepsCastlingHonest)
{
    TfrmBrettAufbauen dlg;
    // An empty FEN opens on the start position with all four castling rights and White to move,
    // and SetupPiece is set to 1 while the dialog runs.
    dlg.loadFen(QString());
    dlg.show();
    EXPECT_EQ(dlg.edStartFEN->text(),
              QStringLiteral("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 0"));
    for (QCheckBox* b : {dlg.cbWK, dlg.cbWQ, dlg.cbBK, dlg.cbBQ})
        EXPECT_TRUE(b->isChecked());
    EXPECT_TRUE(dlg.rbWeiss->isChecked());
    EXPECT_EQ(widgets::SetupPiece, 1);

    // The White king leaves e1: a press with the king chosen takes it off.
    dlg.choosePiece(6);
    click(dlg.Brett1, 25);
    // Taking the White king off clears both White castling boxes and leaves Black's.
    EXPECT_FALSE(dlg.cbWK->isChecked());
    EXPECT_FALSE(dlg.cbWQ->isChecked());
    EXPECT_TRUE(dlg.cbBK->isChecked());
    click(dlg.Brett1, 24); // the king takes the queen's place on d1
    // With the king not on its home square, a click on the castling box does not keep it checked.
    dlg.cbWK->click();
    EXPECT_FALSE(dlg.cbWK->isChecked());
    EXPECT_EQ(dlg.fen(), QStringLiteral("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBK1BNR w kq - 0 0"));
    click(dlg.Brett1, 25); // and a second White king on e1

    // Two White kings are refused and the dialog stays open.
    {
        Answers answers(QMessageBox::Ok);
        dlg.btnOKClick();
        EXPECT_EQ(answers.texts, QStringList{QStringLiteral("Stellung ungültig.")});
        EXPECT_TRUE(dlg.isVisible());
    }
    // An empty board is refused as well, with one box. The start-position button then gives a
    // board that is accepted, which resets SetupPiece to 0.
    dlg.btnLeeren->click();
    {
        Answers answers(QMessageBox::Ok);
        dlg.btnOKClick();
        EXPECT_EQ(answers.texts.size(), 1);
    }
    dlg.btnGrund->click();
    dlg.btnOKClick();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(widgets::SetupPiece, 0);
}

TEST_F(SetupDialogTest, EnPassantLetterIsKeptOnlyWhereItFits)
{
    TfrmBrettAufbauen dlg;
    dlg.loadFen(QStringLiteral("4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1"));
    EXPECT_EQ(dlg.cbEP->currentText(), QStringLiteral("E"));
    EXPECT_TRUE(dlg.rbSchwarz->isChecked());
    // The move counters are written as "0 0" whatever the FEN said.
    EXPECT_EQ(dlg.fen(), QStringLiteral("4k3/8/8/8/4P3/8/8/4K3 b - e3 0 0"));
    dlg.cbEP->setCurrentIndex(dlg.cbEP->findText(QStringLiteral("D")));
    // D does not fit, so the FEN drops the en passant square even though the list keeps the
    // letter.
    EXPECT_EQ(dlg.fen(), QStringLiteral("4k3/8/8/8/4P3/8/8/4K3 b - - 0 0"));
    EXPECT_EQ(dlg.cbEP->currentText(), QStringLiteral("D")); // the list keeps showing it
    // An unreadable FEN is the start position, without a word.
    dlg.loadFen(QStringLiteral("das ist kein FEN"));
    EXPECT_EQ(dlg.fen(),
              QStringLiteral("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 0"));
}

// --- Chess960 set-up -----------------------------------------------------------------

TEST(Chess960Setup, RulesOfTheChooser)
{
    // Lower-case letters are not accepted and anything outside the piece letters becomes a space,
    // which means an empty file.
    EXPECT_EQ(NormaliseC960Text(QStringLiteral("rnbqkbnr")), QString(17, u' '));
    EXPECT_EQ(NormaliseC960Text(QStringLiteral("RNxQKBNR")).left(8), QStringLiteral("RN QKBNR"));
    EXPECT_EQ(NormaliseC960Text(QString()).size(), 9);

    struct Place {
        QString before;
        int file;
        QChar piece;
        QString after;
    };
    // When a piece is over its count, the later copy gives way. The knight case shows a piece
    // replaced on the target file and the second knight removed.
    const Place places[] = {
        {"R R     ", 8, u'R', "R      R"}, // a third rook takes the second's place
        {"   QK   ", 1, u'Q', "Q   K   "}, // one queen only
        {"   QK   ", 7, u'K', "   Q  K "}, {"B B     ", 4, u'B', "B  B    "},
        {"RNBQKBNR", 1, u'N', "NNBQKB R"}, {"        ", 3, u'B', "  B     "},
    };
    for (const auto& p : places) {
        QString r = p.before;
        PlaceC960Piece(r, p.file, p.piece);
        EXPECT_EQ(r, p.after) << qPrintable(p.before) << " " << p.file;
    }

    // The king must stand between the rooks, so it is never allowed on file a. A rook right next
    // to another is refused, and so is a third rook.
    const C960Fits outer = C960Hints(QStringLiteral("        "), 1, 0);
    EXPECT_FALSE(outer.kingEnabled);
    EXPECT_FALSE(outer.king);
    EXPECT_TRUE(outer.rook);
    const C960Fits nextToRook = C960Hints(QStringLiteral("   R    "), 5, 4);
    EXPECT_FALSE(nextToRook.rook);
    EXPECT_TRUE(C960Hints(QStringLiteral("   R    "), 6, 4).rook);
    EXPECT_FALSE(C960Hints(QStringLiteral("R      R"), 3, 8).rook);
    // A bishop on file b (even) rules out d, not c.
    EXPECT_FALSE(C960Hints(QStringLiteral(" B      "), 4, 0).bishop);
    EXPECT_TRUE(C960Hints(QStringLiteral(" B      "), 3, 0).bishop);
    EXPECT_FALSE(C960Hints(QStringLiteral("   Q    "), 2, 0).queen);
    EXPECT_FALSE(C960Hints(QStringLiteral("NN      "), 3, 0).knight);

    // Spaces become empty squares, Black's rank mirrors White's in lower case, and castling is
    // written as "-".
    EXPECT_EQ(C960PreviewFen(QStringLiteral("RN KQ  R")),
              QStringLiteral("rn1kq2r/pppppppp/8/8/8/8/PPPPPPPP/RN1KQ2R w - - 0 1"));
}

TEST(Chess960Setup, DialogTakesOnlyValidRanks)
{
    loadGerman();
    TfrmC960Aufbau dlg;
    dlg.show();
    dlg.setReihe(QStringLiteral("rnbqkbnr"));
    // A lower-case rank is refused, leaving all files blank, each shown as "?", with OK off and
    // the failure panel visible.
    EXPECT_EQ(dlg.reihe(), QStringLiteral("        "));
    for (QToolButton* b : dlg.fileButtons)
        EXPECT_EQ(b->text(), QStringLiteral("?"));
    EXPECT_FALSE(dlg.btnOK->isEnabled());
    EXPECT_TRUE(dlg.pnlFail->isVisible());

    dlg.fileButtons[0]->click();
    // While the chooser is open the other file buttons are disabled. Choosing a piece closes it
    // and enables them again.
    ASSERT_TRUE(dlg.chooserOpen());
    EXPECT_FALSE(dlg.chooserButtons[4]->isEnabled()); // no king on file a
    EXPECT_FALSE(dlg.fileButtons[1]->isEnabled());
    dlg.chooserButtons[0]->click(); // rook on a
    EXPECT_FALSE(dlg.chooserOpen());
    EXPECT_TRUE(dlg.fileButtons[1]->isEnabled());

    // Build R K R B Q B N N file by file.
    const QString rank = QStringLiteral("RKRBQBNN");
    // fileClicked and pieceChosen are the same path as the button clicks, file by file from b to
    // h.
    for (int f = 2; f <= 8; ++f) {
        dlg.fileClicked(f);
        dlg.pieceChosen(rank.at(f - 1));
    }
    EXPECT_EQ(dlg.reihe(), QStringLiteral("RKRBQBNN"));
    EXPECT_EQ(dlg.edStartstellung->text(), QStringLiteral("RKRBQBNN"));
    EXPECT_FALSE(dlg.btnOK->isEnabled()); // both bishops on dark squares

    dlg.setReihe(QStringLiteral("RNBQKBNR"));
    EXPECT_TRUE(dlg.btnOK->isEnabled());
    EXPECT_FALSE(dlg.pnlFail->isVisible());
    dlg.btnRandomClick();
    // Random ranks are checked with the chess library's own rank rule.
    EXPECT_TRUE(chess::IsValidBackRank(dlg.reihe().toStdString()));
    EXPECT_TRUE(dlg.btnOK->isEnabled());
}

// --- windows on an offline session ---------------------------------------------------------

class ChallengeWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        loadGerman();
        // Each test gets its own data directory and settings file. The web host is a loopback
        // port, and loadLists reads the lists from that directory.
        state.DataRoot = dir.path();
        state.settings.Nick = QStringLiteral("demo1");
        state.settings.webHost = QStringLiteral("http://127.0.0.1:1");
        state.iniPath = dir.filePath(QStringLiteral("q.ini"));
        state.createDirectories();
        session = std::make_unique<net::ClientSession>(state);
        session->loadLists();
    }
    void TearDown() override
    {
        // The list window is deleted while the session it was shown for still exists.
        delete ChallengeListWindow();
        session.reset();
    }

    QTemporaryDir dir;
    app::AppState state;
    std::unique_ptr<net::ClientSession> session;
};

TEST_F(ChallengeWindowTest, ChallengeDialogChecksItsInput)
{
    {
        Answers answers(QMessageBox::Ok);
        // Challenging one's own nick is refused regardless of case. Only a box is shown and no
        // dialog is returned.
        EXPECT_EQ(Challenge(nullptr, *session, QStringLiteral("DEMO1")), nullptr);
        EXPECT_EQ(answers.texts, QStringList{QStringLiteral("Anfrage an dich selber ???")});
    }
    TfrmFragen dlg(*session, QStringLiteral("demo2"));
    // The Elo limit boxes are hidden for a named opponent and shown for a public challenge.
    EXPECT_FALSE(dlg.edMinElo->isVisibleTo(&dlg));
    EXPECT_EQ(dlg.cbbzansp->currentText(), QStringLiteral("nicht ansparen"));
    // The saving list follows the days: 300 stays offered at 200 days. At 50 days, 50 is no longer
    // above the day count, so the selection falls back to entry 0.
    dlg.cbbzansp->setCurrentIndex(dlg.cbbzansp->findData(300));
    dlg.cbatfz->setCurrentIndex(dlg.cbatfz->findData(200));
    EXPECT_EQ(dlg.cbbzansp->currentData().toInt(), 300); // still offered
    dlg.cbatfz->setCurrentIndex(dlg.cbatfz->findData(40));
    dlg.cbbzansp->setCurrentIndex(dlg.cbbzansp->findData(50));
    dlg.cbatfz->setCurrentIndex(dlg.cbatfz->findData(50));
    EXPECT_EQ(dlg.cbbzansp->currentIndex(), 0); // 50 is no longer offered
    dlg.cbatfz->setCurrentIndex(dlg.cbatfz->findData(40));

    Answers answers(QMessageBox::Ok);
    dlg.btnSchickClick();
    EXPECT_EQ(answers.texts.value(0),
              QStringLiteral("Bitte geben Sie einen Herausforderungstext ein."));
    dlg.memText->setPlainText(QString(200, u'x'));
    // The challenge text is cut to 150 characters.
    EXPECT_EQ(dlg.memText->toPlainText().size(), 150);

    // Typing into the position box selects the position option by itself.
    QTest::keyClicks(dlg.edStellung, QStringLiteral("kein FEN"));
    EXPECT_TRUE(dlg.rbStellung->isChecked());
    dlg.btnSchickClick();
    EXPECT_EQ(answers.texts.value(1), QStringLiteral("StartFEN ungültig."));

    // Chess960 switches the position to a back rank, hides the theme option and relabels the
    // normal option. A lower-case rank is accepted and sent in upper case.
    dlg.cb960->setChecked(true);
    EXPECT_TRUE(dlg.rbStellung->isChecked());
    EXPECT_FALSE(dlg.rbThema->isVisibleTo(&dlg));
    EXPECT_EQ(dlg.rbNormal->text(), QStringLiteral("Stellung auswürfeln"));
    dlg.edStellung->setText(QStringLiteral("RRKQNNBB"));
    dlg.btnSchickClick();
    EXPECT_EQ(answers.texts.value(2), QStringLiteral("Chess 960 - Startaufstellung ungültig."));
    dlg.edStellung->setText(QStringLiteral("nrbkqbrn"));
    dlg.btnSchickClick();
    EXPECT_EQ(answers.texts.size(), 3);
    EXPECT_EQ(dlg.challengeLine(), QStringLiteral("demo2;W;O;") + QString(150, u'x') +
                                       QStringLiteral(";40;10;0;0;;1;1;1;5000;NRBKQBRN;1;0;"));

    // Without Chess960 the empty position box falls back to the normal start.
    TfrmFragen pub(*session, QString());
    EXPECT_TRUE(pub.edMinElo->isVisibleTo(&pub));
    pub.memText->setPlainText(QStringLiteral("Wer mag?"));
    pub.rbStellung->setChecked(true);
    pub.cbBZ->setChecked(false);
    EXPECT_FALSE(pub.cbatfz->isEnabled());
    // Time control off disables the days list and leaves fields 5 to 8 of the line empty.
    pub.btnSchickClick();
    EXPECT_TRUE(pub.rbNormal->isChecked());
    EXPECT_EQ(pub.challengeLine(), QStringLiteral(";W;O;Wer mag?;;;;;;1;1;1;5000;;;0;"));
}

TEST_F(ChallengeWindowTest, WindowsSpeakEnglish)
{
    // Index 1 switches the global table to English. It is set back to 0 at the end so later tests
    // read German.
    app::Language().LanguageIndex = 1;
    TfrmFragen dlg(*session, QStringLiteral("demo2"));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Send challenge"));
    EXPECT_EQ(dlg.cbBZ->text(), QStringLiteral("time control on"));
    EXPECT_EQ(dlg.rbSchwarz->text(), QStringLiteral("black"));
    EXPECT_EQ(dlg.rbNormal->text(), QStringLiteral("normal start position"));
    TfrmBrettAufbauen setup;
    EXPECT_EQ(setup.windowTitle(), QStringLiteral("Set up position"));
    EXPECT_EQ(setup.rbSchwarz->text(), QStringLiteral("black"));
    TfrmC960Aufbau c960;
    EXPECT_EQ(c960.btnOK->text(), QStringLiteral("take position"));
    app::Language().LanguageIndex = 0;
}

TEST_F(ChallengeWindowTest, ListShowsBadLinesAsUnreadableAndAnswersInArrivalOrder)
{
    auto& aan = session->store().AAN;
    // The lines are: a good private challenge, an impossible FEN, a line with too few fields, an
    // old-format nick, and a Chess960 rank. The old-format line gets no entry, and the unreadable
    // ones are marked.
    aan = {"demo3;5              S;P;Eine Partie?;;",
           "demo2;6              W;O;x;8/8/8/8/8/8/8/8 w - - 0 1;", "demo4;7",
           "viel_zu_langer_nick;x;O;t;", "demo5;8              ?;O;Chess960\\nbitte;RKRNBBQN;"};
    TfrmAnfList* w = ShowChallengeList(*session);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->entries(), (QStringList{"demo3 mit Schwarz", "demo2 (unlesbar)",
                                         "demo4 (unlesbar)", "demo5 mit Zufall"}));
    EXPECT_TRUE(w->oldFormatShown());
    EXPECT_EQ(w->gameType(), QStringLiteral("private Partie"));
    EXPECT_EQ(w->detailText(), QStringLiteral("Eine Partie?"));
    EXPECT_FALSE(w->startPositionShown());

    // Entry 3 is the Chess960 challenge, whose escaped line break is shown as a real one.
    w->selectEntries({3});
    EXPECT_EQ(w->detailText(), QStringLiteral("Chess960\nbitte"));
    EXPECT_TRUE(w->startPositionShown());
    EXPECT_EQ(w->startPosition(), QStringLiteral("RKRNBBQN"));
    w->btnFenClick();
    ASSERT_TRUE(w->fenView());
    EXPECT_EQ(w->fenView()->sideText(), QStringLiteral("Weiß am Zug."));

    // An unreadable line can be declined, never accepted.
    w->selectEntries({1, 2});
    EXPECT_FALSE(w->btnAnnehmen->isEnabled());
    EXPECT_TRUE(w->btnAblehnen->isEnabled());
    {
        Answers answers(QMessageBox::No); // no reason
        w->btnAblehnenClick();
        EXPECT_EQ(answers.texts, QStringList{QStringLiteral(
                                     "Wollen Sie einen Grund für die Ablehnung angeben ?")});
    }
    // Answers leave in the order the challenges arrived (the server gives
    // an answer to the challenger's oldest open challenge).
    EXPECT_EQ(session->store().ANT,
              (std::vector<std::string>{"Ndemo2          ", "Ndemo4          "}));

    // After the two declines the remaining entries 0 and 1 are demo3 and demo5. They are accepted
    // in that order, after the earlier declines.
    w->selectEntries({0, 1});
    w->btnAnnehmenClick();
    EXPECT_EQ(session->store().ANT.size(), 4u);
    EXPECT_EQ(session->store().ANT[2], "Jdemo3          ");
    EXPECT_EQ(session->store().ANT[3], "Jdemo5          ");
    EXPECT_TRUE(w->entries().isEmpty());
    // Only the old-format line is left in the received list.
    EXPECT_EQ(aan.size(), 1u);

    // The lists were written: a new session reads the same answers back.
    w->close();
    // A second session on the same directory must see the four answers and the single old-format
    // line.
    net::ClientSession again(state);
    again.loadLists();
    EXPECT_EQ(again.store().ANT.size(), 4u);
    EXPECT_EQ(again.store().AAN.size(), 1u);
}

TEST_F(ChallengeWindowTest, ListFollowsChallengesFetchedWhileOpenButNotTheAnsweredOnes)
{
    // Accepting removes the entry at once, even though the answer has not been sent.
    session->store().AAN = {"demo3;5              S;P;Eine Partie?;;"};
    TfrmAnfList* w = ShowChallengeList(*session);
    w->btnAnnehmenClick();
    EXPECT_TRUE(w->entries().isEmpty());
    // A fetch brings the answered challenge back (its answer is not sent
    // yet) and a new one.
    session->store().AAN = {"demo3;5              S;P;Eine Partie?;;",
                            "demo2;6              W;O;Hallo;;"};
    // Saving under the AAN tag makes the open window rebuild from the fetched list. It leaves out
    // the challenge that already has a pending answer.
    session->storeOwner().save(store::kTagAAN);
    EXPECT_EQ(w->entries(), QStringList{QStringLiteral("demo2 mit Weiss")});
}

TEST_F(ChallengeWindowTest, ClosingWithUnansweredChallengesAsks)
{
    session->store().AAN = {"demo3;5              S;P;Eine Partie?;;"};
    QPointer<TfrmAnfList> w = ShowChallengeList(*session);
    {
        // Closing with an unanswered challenge asks first, and No keeps the window open.
        Answers answers(QMessageBox::No);
        w->close();
        EXPECT_EQ(answers.texts.size(), 1);
    }
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    {
        Answers answers(QMessageBox::Yes);
        w->close();
    }
    // Closing with Yes schedules the window for deletion. Running the deferred deletes lets the
    // QPointer show it is gone, and the received list still holds the unanswered challenge.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w);
    EXPECT_EQ(session->store().AAN.size(), 1u);
}

} // namespace
