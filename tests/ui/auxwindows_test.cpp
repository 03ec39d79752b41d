// The texts and request lines of the search, user information and vacation
// windows, as tables of cases.

#include "ui/aux/frmsview.h"
#include "ui/aux/frmuinfo.h"
#include "ui/aux/frmurlaub.h"
#include "ui/chat/smileys.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace qv::ui;

TEST(UserInfoTexts, RatingGenderLinksRankAndTurning)
{
    // Only the first comma splits the field: "1,2,3" gives rating 1 and "2,3" as the count of
    // rated games.
    EXPECT_EQ(UInfoRatingText(QStringLiteral("1450,12")),
              QStringLiteral("1450 - 12 gewertete Partien"));
    EXPECT_EQ(UInfoRatingText(QStringLiteral("1450")), QStringLiteral("1450 gewertete Partien"));
    EXPECT_EQ(UInfoRatingText(QStringLiteral("1,2,3")),
              QStringLiteral("1 - 2,3 gewertete Partien"));

    // The mapping is exact and case-sensitive: "M", an empty field and anything else not listed
    // all fall to keineAngabe.
    const std::pair<const char*, const char*> genders[] = {
        {"m", "maennlich"},   {"maennlich", "maennlich"}, {"w", "weiblich"},
        {"M", "keineAngabe"}, {"", "keineAngabe"},        {"-", "keineAngabe"},
    };
    for (const auto& [field, key] : genders)
        EXPECT_EQ(UInfoGenderKey(QString::fromLatin1(field)), QString::fromLatin1(key)) << field;

    const std::pair<const char*, const char*> homepages[] = {
        {"", ""},
        {"   ", ""},
        {"example.org/me", "http://example.org/me"},
        {"HTTP://Example.org", "http://example.org"},
        {"hTTp://example.org/a", "http://example.org/a"},
        {"https://example.org", "https://example.org"},
        {"javascript:alert(1)", ""},
    };
    for (const auto& [value, url] : homepages)
        EXPECT_EQ(UInfoHomepageUrl(QString::fromLatin1(value)).toString(), QString::fromLatin1(url))
            << value;
    // The address is trimmed before it becomes a mailto URL. An address carrying a query part is
    // refused, and so is an empty one.
    EXPECT_EQ(UInfoMailUrl(QStringLiteral(" anna@example.org ")).toString(),
              QStringLiteral("mailto:anna@example.org"));
    EXPECT_TRUE(UInfoMailUrl(QStringLiteral("a@b.c?attach=/etc/passwd")).isEmpty());
    EXPECT_TRUE(UInfoMailUrl(QString()).isEmpty());

    struct Rank {
        const char* field;
        QStringList emblems;
        const char* text;
    };
    // Leading bracketed items become emblems in their order and the rest is the rank text. A field
    // made only of emblems leaves the text empty.
    const Rank ranks[] = {
        {"Meister", {}, "Meister"},
        {"[a][b]Meister", {"[a]", "[b]"}, "Meister"},
        {"[a][b][c][d]Großmeister", {"[a]", "[b]", "[c]", "[d]"}, "Großmeister"},
        {"[a]", {"[a]"}, ""},
    };
    for (const auto& r : ranks) {
        const UInfoRank got = UInfoParseRank(QString::fromUtf8(r.field));
        EXPECT_EQ(got.emblems, r.emblems) << r.field;
        EXPECT_EQ(got.text, QString::fromUtf8(r.text)) << r.field;
    }
    // Emblems are chat smileys, found without regard to case; an unknown
    // item has no picture and leaves its place empty.
    const QPixmap yes = UInfoEmblemPicture(QStringLiteral("[yes]"));
    EXPECT_FALSE(yes.isNull());
    EXPECT_EQ(yes.toImage(), UInfoEmblemPicture(QStringLiteral("[YES]")).toImage());
    EXPECT_NE(yes.toImage(), UInfoEmblemPicture(QStringLiteral("[NO]")).toImage());
    EXPECT_TRUE(UInfoEmblemPicture(QStringLiteral("[a]")).isNull());
    // On a ratio-2 screen the emblem is the sharp smiley at the same
    // logical size.
    const QPixmap sharp = UInfoEmblemPicture(QStringLiteral("[yes]"), 2.0);
    EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
    EXPECT_EQ(sharp.deviceIndependentSize(), yes.deviceIndependentSize());
    // Both sides are converted to one pixel format, so the check compares pixels rather than
    // formats.
    EXPECT_EQ(sharp.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              SmileyPicture(20, 2.0).convertToFormat(QImage::Format_ARGB32_Premultiplied));

    int angle = 0;
    // The angle goes up 250 steps of 3 and then down 250 steps, which crosses the wrap in both
    // directions. Each step must stay within 0 to 360.
    for (int i = 0; i < 500; ++i) {
        angle = UInfoTurn(angle, i < 250 ? 3 : -3);
        ASSERT_GE(angle, 0);
        ASSERT_LE(angle, 360);
    }
    // Turning wraps both ways: 0 minus 3 gives 357, and 360 plus 3 gives 3, so 360 is a value that
    // can be held but is not kept on the next step.
    EXPECT_EQ(UInfoTurn(0, -3), 357);
    EXPECT_EQ(UInfoTurn(360, 3), 3);
}

TEST(VacationTexts, DatesDurationsFilterAndRequests)
{
    EXPECT_EQ(UrlaubDate(QStringLiteral("2024-05-01")), QDate(2024, 5, 1));
    // Only the first ten characters count as the date, with either separator, so a time after them
    // is ignored. Single-digit months or days and impossible dates are invalid.
    EXPECT_EQ(UrlaubDate(QStringLiteral("2024.05.01 12:00")), QDate(2024, 5, 1));
    EXPECT_FALSE(UrlaubDate(QStringLiteral("0000-00-00")).isValid());
    EXPECT_FALSE(UrlaubDate(QStringLiteral("2024-5-1")).isValid());
    EXPECT_FALSE(UrlaubDate(QStringLiteral("2024-02-30")).isValid());

    // Both ends count: 1 to 3 May is three days, and a single day is singular.
    EXPECT_EQ(UrlaubDauer(QDate(2024, 5, 1), QDate(2024, 5, 1)), QStringLiteral("1 Tag"));
    EXPECT_EQ(UrlaubDauer(QDate(2024, 5, 1), QDate(2024, 5, 3)), QStringLiteral("3 Tage"));

    const VacationLine line =
        VacationLine::fromFields({"7", "2024-05-01", "2024-05-03", "1", "Grund", "Cup", "x"});
    EXPECT_EQ(line.tournament, 0); // not numeric: general
    VacationLine general;
    VacationLine cup;
    cup.tournament = 5;
    // Mode 0 shows every line, mode 1 only lines with tournament 0, and mode 2 only lines whose
    // tournament equals the given one.
    EXPECT_TRUE(UrlaubFilterShows(0, 0, cup));
    EXPECT_FALSE(UrlaubFilterShows(1, 0, cup));
    EXPECT_TRUE(UrlaubFilterShows(1, 0, general));
    EXPECT_TRUE(UrlaubFilterShows(2, 5, cup));
    EXPECT_FALSE(UrlaubFilterShows(2, 6, cup));
    EXPECT_FALSE(UrlaubFilterShows(2, 5, general));

    // New is request 1 with an empty id, change is 2 with the id, and delete is 3 with only the
    // id. A ";" in the reason is escaped as "\;".
    EXPECT_EQ(
        UrlaubRequestNew(QDate(2024, 5, 1), QDate(2024, 5, 3), 0, QStringLiteral("Ski; Berge")),
        QStringLiteral("1;;2024-05-01;2024-05-03;0;Ski\\; Berge"));
    EXPECT_EQ(UrlaubRequestChange(QStringLiteral("7"), QDate(2024, 5, 1), QDate(2024, 5, 3), 5,
                                  QString()),
              QStringLiteral("2;7;2024-05-01;2024-05-03;5;"));
    EXPECT_EQ(UrlaubRequestDelete(QStringLiteral("7")), QStringLiteral("3;7;;;"));
}

TEST(VacationDialog, ChecksAndABegunVacationKeepsItsStart)
{
    const QDate today(2026, 6, 10);
    // With no line given, the dialog starts tomorrow and ends a week after that. Moving the start
    // to 30 June drags the end with it, because the end of 18 June would otherwise lie before the
    // start.
    TfrmUrlEdit fresh({}, 0, nullptr, today);
    EXPECT_EQ(fresh.dtVon->date(), today.addDays(1));
    EXPECT_EQ(fresh.dtBis->date(), today.addDays(8));
    fresh.dtVon->setDate(today.addDays(20));
    EXPECT_EQ(fresh.dtBis->date(), today.addDays(20)); // the last day follows
    fresh.edGrund->setText(QStringLiteral("a;b"));
    fresh.btnOKClick();
    EXPECT_EQ(fresh.requestText(), QStringLiteral("1;;2026-06-30;2026-06-30;0;a\\;b"));

    VacationLine begun;
    begun.id = QStringLiteral("4");
    begun.first = today.addDays(-2);
    begun.last = today.addDays(3);
    // The vacation started on 8 June, before today, so its first day and the tournament box are
    // locked. Only the end moves, to 15 June, and the tournament stays 0 despite the list passed
    // in.
    TfrmUrlEdit change({{9, QStringLiteral("Cup"), 10, 2}}, 0, &begun, today);
    EXPECT_FALSE(change.firstDayChangeable());
    EXPECT_FALSE(change.dtVon->isEnabled());
    EXPECT_FALSE(change.cbTurnier->isEnabled());
    change.dtBis->setDate(today.addDays(5));
    change.btnOKClick();
    EXPECT_EQ(change.requestText(), QStringLiteral("2;4;2026-06-08;2026-06-15;0;"));
}

TEST(SearchTexts, RequestsThemesAndLivePlayers)
{
    // A type-2 request needs the id and a type-1 request needs a name. Without them the request is
    // empty instead of half-filled.
    EXPECT_EQ(SViewGameRequest(1, QString(), QStringLiteral("anna"), QString(), 6),
              QStringLiteral("1;1;anna;6;"));
    EXPECT_EQ(
        SViewGameRequest(2, QStringLiteral("3"), QStringLiteral("a;b"), QStringLiteral("c"), 0),
        QStringLiteral("2;3;a\\;b;c;0;"));
    EXPECT_TRUE(SViewGameRequest(2, QString(), QStringLiteral("anna"), QString(), 0).isEmpty());
    EXPECT_TRUE(SViewGameRequest(1, QString(), QString(), QString(), 0).isEmpty());
    EXPECT_EQ(SViewThemeRequest(QString(), QStringLiteral("B*"), QStringLiteral("*x;y*"),
                                QStringLiteral("e4")),
              QStringLiteral("1;B*;*x\\;y*;e4"));

    // Field 4 as the field splitter hands it over: its own ";" list.
    EXPECT_EQ(SViewThemeMoves(QStringLiteral("1 e4;2 e5;3 Sf3;")), QStringLiteral("e4 e5 Sf3 "));
    EXPECT_EQ(SViewLivePlayers(QStringLiteral(" anna - bert ")),
              qMakePair(QStringLiteral("anna"), QStringLiteral("bert")));
    // The players are the first two hyphen-separated pieces, trimmed: "a-b - c" gives a and b, and
    // c is dropped.
    EXPECT_EQ(SViewLivePlayers(QStringLiteral("a-b - c")),
              qMakePair(QStringLiteral("a"), QStringLiteral("b")));

    const QString pgn = SViewThemePgn(QStringLiteral("e4 e5 Sf3"));
    // The PGN uses CRLF line ends and numbers the moves in pairs, "1.e4 e5 2.Sf3".
    EXPECT_TRUE(pgn.startsWith(QStringLiteral("[Event \"Quorvel Thema\"]\r\n[Site \"?\"]\r\n")));
    EXPECT_TRUE(pgn.endsWith(QStringLiteral("\r\n\r\n1.e4 e5 2.Sf3")));
}
