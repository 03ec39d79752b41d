/*
 * Checks how LanguageTable loads tab-separated lines (key, German text, English text) and looks
 * texts up. LookupText() finds TR. message keys by the part after the prefix, ignores case and
 * falls back to the key itself; LookupEntry() finds window entries under a given prefix and gives
 * an empty string when they are missing. LanguageIndex chooses the text column. The built-in table
 * is checked for size, order and country entries, and LoadDefault() is checked to replace it from
 * a file.
 */
#include "app/language.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv::app;

namespace {

// The index is set before loading; as the expectations below show, 0 is the German column and 1
// the English one.
LanguageTable tableOf(const QStringList& lines, int index = 0)
{
    LanguageTable t;
    t.LanguageIndex = index;
    t.LoadLanguageTable(lines);
    return t;
}

} // namespace

TEST(LanguageTable, LookupIgnoresCaseAndTakesTheFirstOfTwoKeys)
{
    const LanguageTable t =
        tableOf({QStringLiteral("TR.Foo\tfu\tfoo"), QStringLiteral("TR.foo\tzweites\tsecond"),
                 QStringLiteral("tr.foo.bar\tmit Punkt\twith dot"),
                 QStringLiteral("frmX.btn\tKnopf\tbutton")});
    // Both spellings hit the first entry; the later TR.foo and the dotted tr.foo.bar do not win.
    EXPECT_EQ(t.LookupText(QStringLiteral("foo")), QStringLiteral("fu"));
    EXPECT_EQ(t.LookupText(QStringLiteral("FOO")), QStringLiteral("fu"));
    EXPECT_EQ(t.LookupEntry(QStringLiteral("btn"), QStringLiteral("FRMX")),
              QStringLiteral("Knopf"));
    // A missing window entry is empty, while a missing message returns its own key.
    EXPECT_EQ(t.LookupEntry(QStringLiteral("missing"), QStringLiteral("TR")), QString());
    EXPECT_EQ(t.LookupText(QStringLiteral("missing")), QStringLiteral("missing"));
    // A window entry is no message.
    EXPECT_EQ(t.LookupText(QStringLiteral("btn")), QStringLiteral("btn"));
}

TEST(LanguageTable, KeyWithTwoDotsIsFoundUnderItsSecondPart)
{
    // With two dots, only the part between them counts, so TR.foo.bar answers to foo.
    const LanguageTable t = tableOf({QStringLiteral("TR.foo.bar\tA\tB")});
    EXPECT_EQ(t.LookupText(QStringLiteral("foo")), QStringLiteral("A"));
}

TEST(LanguageTable, ContinuationLinesAndBreaks)
{
    const LanguageTable t = tableOf(
        {
            QStringLiteral("TR.a\tEins\tOne"),
            QStringLiteral("_ more"), // lengthens the English text
            QStringLiteral("TR.b\tZwei\tTwo\t"),
            QStringLiteral("_ignored"), // a fourth field after the trailing TAB
            QStringLiteral("TR.c\tZeile 1\\nZeile 2\tline"),
            QStringLiteral(""),
            QStringLiteral("TR.d\tVier\tFour"),
            QStringLiteral("#TR.e\taus\toff"),
            QStringLiteral("TR.f\tmit \\\ttab\twith"),
        },
        1);
    // A _ line continues the previous entry's last field, here the English one. After a trailing
    // TAB it fills a fourth field instead, so b's English text stays Two.
    EXPECT_EQ(t.LookupText(QStringLiteral("a")), QStringLiteral("One more"));
    EXPECT_EQ(t.LookupText(QStringLiteral("b")), QStringLiteral("Two"));
    EXPECT_EQ(t.LookupText(QStringLiteral("d")), QStringLiteral("Four"));
    // A line starting with # is not found as a message.
    EXPECT_EQ(t.LookupText(QStringLiteral("e")), QStringLiteral("e"));
    LanguageTable de = t;
    de.LanguageIndex = 0;
    // In the German column an escaped \n becomes CR LF, and a backslash before a TAB keeps the TAB
    // inside the text.
    EXPECT_EQ(de.LookupText(QStringLiteral("c")), QStringLiteral("Zeile 1\r\nZeile 2"));
    EXPECT_EQ(de.LookupText(QStringLiteral("f")), QStringLiteral("mit \ttab"));
    // The continuation lines make no entries of their own; six remain.
    EXPECT_EQ(t.entries().size(), 6u);
}

TEST(LanguageTable, LineWithoutTabsGivesEmptyTexts)
{
    const LanguageTable t = tableOf({QStringLiteral("TR.leer")});
    ASSERT_EQ(t.entries().size(), 1u);
    // The entry exists with empty texts, and an empty text counts as missing, so the key comes
    // back.
    EXPECT_EQ(t.LookupText(QStringLiteral("leer")), QStringLiteral("leer"));
}

TEST(LanguageTable, NoLanguageChosenFindsNothing)
{
    LanguageTable t;
    t.LoadLanguageTable(BuiltinLanguageLines());
    // IndexOfLang(0) selects no text column, so even a key present in the built-in table comes
    // back unchanged; 1 and 2 give the German and English texts.
    t.LanguageIndex = LanguageTable::IndexOfLang(0);
    EXPECT_EQ(t.LookupText(QStringLiteral("nichtverbunden")), QStringLiteral("nichtverbunden"));
    t.LanguageIndex = LanguageTable::IndexOfLang(1);
    EXPECT_EQ(t.LookupText(QStringLiteral("nichtverbunden")), QStringLiteral("Nicht verbunden !"));
    t.LanguageIndex = LanguageTable::IndexOfLang(2);
    EXPECT_EQ(t.LookupText(QStringLiteral("nichtverbunden")), QStringLiteral("not connected"));
}

TEST(BuiltinTable, HoldsEveryMessageKeyWithBothTexts)
{
    LanguageTable t;
    t.LoadLanguageTable(BuiltinLanguageLines());
    int messages = 0;
    QStringList seen;
    // Only TR. keys, in any case, count as messages, and each must have both texts.
    for (const TCompos& e : t.entries()) {
        if (!e.key.startsWith(QLatin1String("TR."), Qt::CaseInsensitive)) continue;
        ++messages;
        EXPECT_FALSE(e.text[0].isEmpty()) << e.key.toStdString();
        EXPECT_FALSE(e.text[1].isEmpty()) << e.key.toStdString();
        seen << e.key;
    }
    EXPECT_GE(messages, 560);
    // Order is kept as loaded: seen[559] is the 560th message. A key such as TR.privat may occur
    // twice without the second replacing the first.
    EXPECT_EQ(seen.first(), QStringLiteral("TR.langsel"));
    EXPECT_EQ(seen.value(559), QStringLiteral("TR.Benutzerinfos"));
    EXPECT_EQ(seen.count(QStringLiteral("TR.privat")), 2);

    t.LanguageIndex = 0;
    EXPECT_EQ(t.LookupText(QStringLiteral("trotzdembeenden")),
              QStringLiteral("möchten Sie trotzdem beenden ?"));
    // Country entries hold a name and a code after a semicolon. land_N ends up at index N-1 of
    // Countries(), so land_71 is element 70.
    EXPECT_EQ(t.LookupText(QStringLiteral("land_71")), QStringLiteral("Germany;GER"));
    EXPECT_EQ(t.LookupText(QStringLiteral("land_1")), QStringLiteral("Afghanistan;AFG"));
    const auto countries = t.Countries();
    ASSERT_EQ(countries.size(), 194u);
    EXPECT_EQ(countries[70].name, QStringLiteral("Germany"));
    EXPECT_EQ(countries[70].code, QStringLiteral("GER"));
    t.LanguageIndex = 1;
    EXPECT_EQ(t.LookupText(QStringLiteral("langselbtn")),
              QStringLiteral("Set language to &english"));
}

TEST(LanguageFile, ReplacesTheBuiltinTableAndMayBeWindows1252)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("qvlang.dat")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The bytes are not valid UTF-8, and the test expects them to be read as Windows-1252 with the
    // CR LF line end removed.
    f.write("TR.gruss\tGr\xFC\xDF Gott \x80\tHello\r\n");
    f.close();
    LanguageTable t;
    t.LanguageIndex = 0;
    // The file replaces the built-in table rather than extending it: one line gives one entry.
    EXPECT_TRUE(t.LoadDefault(dir.path()));
    EXPECT_EQ(t.entries().size(), 1u);
    EXPECT_EQ(t.LookupText(QStringLiteral("gruss")), QStringLiteral("Grüß Gott €"));

    QTemporaryDir empty;
    LanguageTable builtin;
    // Without qvlang.dat, LoadDefault() returns false and the built-in table is loaded instead.
    EXPECT_FALSE(builtin.LoadDefault(empty.path()));
    EXPECT_GT(builtin.entries().size(), 560u);
}
