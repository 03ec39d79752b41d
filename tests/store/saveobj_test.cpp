/*
 * Tests TSaveObj, a record whose fields come from a schema string of name|type definitions, along
 * with the date and integer helpers it uses. Values are set and read per type. recordLine writes
 * them as NAME|TYPE|VALUE| triples in schema order, and readRecordLine reads them back, returning
 * a message on failure instead of throwing. Lookups by an unknown name and bad type letters in a
 * schema throw SaveError.
 */
#include "store/saveobj.h"
#include "store/spieleobj.h"

#include <gtest/gtest.h>

using namespace qv::store;

TEST(SaveObj, SchemaTypesAndLookupIgnoreCase)
{
    TSaveObj r(" id|S ; n|I;flag|B;c|C;when|D;free;;ignored|I");
    ASSERT_EQ(r.fields().size(), 6u); // stops at the first empty definition
    EXPECT_EQ(r.fields()[0].name, "ID");
    EXPECT_EQ(r.fields()[5].type, SaveType::A); // missing letter
    r.setText("Id", "4711");
    EXPECT_EQ(r.integer("ID"), 4711);
    // A value that is not wholly a number reads as 0.
    r.setText("n", "12x");
    EXPECT_EQ(r.integer("n"), 0);
    r.setInteger("N", -5);
    EXPECT_EQ(r.text("n"), "-5");
    r.setBoolean("flag", true);
    EXPECT_EQ(r.text("flag"), "1");
    // character() gives the first character of the stored text.
    EXPECT_EQ(r.character("flag"), '1');
    r.setDateTime("when", EncodeDateTime(2024, 2, 29, 13, 5, 9));
    EXPECT_EQ(r.text("when"), "2024-02-29 13:05:09");
    EXPECT_TRUE(r.isModified());
}

TEST(SaveObj, ErrorsCarryTheFixedGermanTexts)
{
    TSaveObj r("id|S");
    try {
        (void)r.text("gibtsnicht");
        FAIL();
    } catch (const SaveError& e) {
        EXPECT_STREQ(e.what(), "Parameter gibtsnicht nicht definiert.");
    }
    try {
        TSaveObj bad("id|Q");
        FAIL();
    } catch (const SaveError& e) {
        EXPECT_STREQ(e.what(), "SaveClass-Fehlerhafter Typ: Q");
    }
    // Here the error is the return value. In the second case the first triple is accepted, and the
    // message names the later field that fails.
    EXPECT_EQ(r.readRecordLine("ID|X|1|"), "SaveClass-Fehlerhafter Typ: X");
    EXPECT_EQ(r.readRecordLine("ID|S|1|FOO|S|2|"), "Parameter FOO nicht definiert.");
}

TEST(SaveObj, RecordLineRoundTripKeepsBarsBackslashesAndTypes)
{
    TSaveObj a("id|S;farbe|C;n|I;ok|B;when|D;note|A");
    a.setText("id", "4711");
    a.setCharacter("farbe", 'W');
    a.setInteger("n", 42);
    a.setBoolean("ok", true);
    a.setDateTime("when", EncodeDateTime(2023, 12, 31, 23, 59, 58));
    a.setText("note", "a|b\\c|");
    const std::string line = a.recordLine();
    // Bars in values are written as \|, while a backslash before an ordinary character stays
    // single, as the find below shows. Dates are written as 14 digits.
    EXPECT_EQ(line.rfind("ID|S|4711|FARBE|C|W|", 0), 0u) << line;
    EXPECT_NE(line.find("WHEN|D|20231231235958|"), std::string::npos);
    EXPECT_NE(line.find("a\\|b\\c\\|"), std::string::npos);

    TSaveObj b("id|S;farbe|C;n|I;ok|B;when|D;note|A");
    EXPECT_FALSE(b.readRecordLine(line));
    EXPECT_EQ(b.text("note"), "a|b\\c|");
    EXPECT_EQ(b.integer("n"), 42);
    EXPECT_TRUE(b.boolean("ok"));
    EXPECT_EQ(b.character("farbe"), 'W');
    EXPECT_EQ(FormatDateTime(b.dateTime("when")), "2023-12-31 23:59:58");
    EXPECT_EQ(b.recordLine(), line);
}

TEST(SaveObj, AValueEndingInABackslashIsRefusedSoItCannotMergeFields)
{
    TSaveObj a("id|S;farbe|C;note|A;status|S");
    a.setText("id", "1");
    a.setText("note", "keep");
    a.setText("status", "R");
    // A trailing backslash would escape the bar that ends the value and join it to the next field.
    // Both setters therefore refuse it and keep the old value.
    EXPECT_FALSE(a.setText("note", "x\\"));
    EXPECT_FALSE(a.setCharacter("farbe", '\\'));
    EXPECT_EQ(a.text("note"), "keep");
    EXPECT_TRUE(a.setText("note", "line\nbreak and \\ inside"));

    TSaveObj b("id|S;farbe|C;note|A;status|S");
    EXPECT_FALSE(b.readRecordLine(a.recordLine()));
    EXPECT_EQ(b, a);
    EXPECT_EQ(b.text("status"), "R");
}

TEST(SaveObj, ReadingFollowsTheStoredTypeAndStopsAtAnEmptyTriple)
{
    TSaveObj r("a|S;b|S;c|S;d|S");
    // Each triple's own type wins, so field a, declared S but stored as B, becomes a B field. The
    // empty triple "|||" ends reading, so D keeps its empty value.
    EXPECT_FALSE(r.readRecordLine("A|B|0|B|C||C|D|kaputt||||D|S|nie|"));
    EXPECT_FALSE(r.boolean("a"));
    EXPECT_EQ(r.fields()[0].type, SaveType::B);
    EXPECT_EQ(r.character("b"), ' '); // empty character value reads as a blank
    EXPECT_EQ(r.dateTime("c"), 0.0);  // unreadable date
    EXPECT_EQ(r.text("d"), "");       // after the empty triple nothing is read
}

TEST(SaveObj, NewGameRecordLineHasAllFieldsInSchemaOrder)
{
    TSpieleObj g;
    const std::string line = g.recordLine();
    EXPECT_EQ(line.rfind("ID|S||FARBE|C|", 0), 0u);
    // Each search starts at the previous match, so every name must appear after the one before it.
    EXPECT_EQ(g.fields.fields().size(), 35u);
    std::size_t pos = 0;
    for (const auto& f : g.fields.fields()) {
        const auto at = line.find(f.name + "|", pos);
        ASSERT_NE(at, std::string::npos) << f.name;
        pos = at;
    }
    EXPECT_NE(line.find("SHOWSEK|I|"), std::string::npos);
    EXPECT_NE(line.find("DARFABBRECHEN|B|0|"), std::string::npos);
}

TEST(SaveObj, DateTimeEncoding)
{
    // Dates are whole days as a double, counted from a zero day, so whole days give whole numbers
    // such as 36526.
    EXPECT_EQ(EncodeDateTime(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDateTime(1900, 1, 1), 2.0);
    EXPECT_EQ(EncodeDateTime(2000, 1, 1), 36526.0);
    // A day missing from its year fails. A 7-digit compact string reads as 0, while a full
    // 14-digit one survives a round trip to the second.
    EXPECT_FALSE(TryEncodeDateTime(2023, 2, 29, 0, 0, 0));
    EXPECT_EQ(ParseCompactDateTime("2023023"), 0.0);
    EXPECT_EQ(CompactDateTime(ParseCompactDateTime("20240101000001")), "20240101000001");
    // IntOr accepts a leading blank and returns 0 for empty text and for 99999999999.
    EXPECT_EQ(IntOr(" -12"), -12);
    EXPECT_EQ(IntOr("99999999999"), 0);
    EXPECT_EQ(IntOr(""), 0);
}
