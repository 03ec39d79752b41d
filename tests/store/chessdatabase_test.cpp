/*
 * Tests TChessDatabase, which keeps a main games file with an index file beside it, together with
 * the stored-game encoding and the conversion of a compact binary game record into PGN text.
 * BitWriter builds compact move streams bit by bit, and textTag and numberTag build header tags,
 * so the tests can hand CompactGameToPgn exactly the bytes they need. The database tests open
 * files in a TempDir, add, replace and read games, and then check the bytes on disk, the lock held
 * while a database is open, the rebuild of a damaged index and the refusal of foreign files.
 */
#include "store/chessdatabase.h"
#include "store/fileio.h"
#include "store/pgn.h"

#include "tempdir.h"

#include <gtest/gtest.h>

#include <string>

using namespace qv::store;

namespace {

// Writes bit fields most significant bit first, as the compact format reads them.
class BitWriter {
public:
    // Writes the low bits of value, highest first; put(5, 3) appends 1, 0, 1.
    void put(int value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i)
            bit((value >> i) & 1);
    }
    // Pads to a whole byte: zeros and a final 1 (a whole byte 1 on a boundary).
    void pad()
    {
        // Writes at least one bit. Starting at bit 3 of a byte, it writes four zeros and then a 1,
        // which lands on the byte's last bit.
        do
            bit(m_count % 8 == 7 ? 1 : 0);
        while (m_count % 8 != 0);
    }
    // The other reading of the padding rule: nothing at all on a boundary.
    void padUnlessAligned()
    {
        if (m_count % 8 != 0) pad();
    }
    // Appends whole bytes and moves the bit count to their end, so any unfilled bits of a partial
    // last byte stay zero.
    void bytes(const std::string& s)
    {
        m_out += s;
        m_count = m_out.size() * 8;
    }
    // One move takes 14 bits: a continue flag, the from and to squares in six bits each, and a
    // last bit that is 0 when extras follow.
    void move(bool continues, int from, int to, bool extras = false)
    {
        put(continues, 1);
        put(from, 6);
        put(to, 6);
        put(extras ? 0 : 1, 1);
    }
    const std::string& data() const { return m_out; }

private:
    // The first bit of each byte appends a zero byte; set bits are ORed in from the top, so the
    // stream's first bit is 0x80 of the first byte.
    void bit(int b)
    {
        if (m_count % 8 == 0) m_out.push_back('\0');
        if (b) m_out.back() = static_cast<char>(m_out.back() | (0x80 >> (m_count % 8)));
        ++m_count;
    }
    std::string m_out;
    std::size_t m_count = 0;
};

// A text tag is the tag byte, then the text, then byte 1 as its end.
std::string textTag(int tag, const std::string& value)
{
    return std::string(1, static_cast<char>(tag)) + value + '\1';
}

// Both bytes are stored plus one so that neither is zero; 2020 becomes 8 and 229.
std::string numberTag(int tag, int value)
{
    return std::string{static_cast<char>(tag), static_cast<char>(value / 256 + 1),
                       static_cast<char>(value % 256 + 1)};
}

} // namespace

TEST(ChessDatabase, StoredTextMarkerAndEscapeRoundTrip)
{
    // Fourteen bytes with an embedded zero, a 0xFF and a control byte; the length is given
    // explicitly because the literal holds a NUL.
    const std::string withZero = std::string("bin\0ary\xFF\x05 end", 14);
    const auto stored = EncodeStoredGame(withZero);
    // Binary text gets the marker byte 129 and is escaped so that no zero byte remains; plain PGN
    // text, as the next check shows, only gains a leading byte 1.
    EXPECT_EQ(static_cast<unsigned char>(stored[0]), 129);
    EXPECT_EQ(stored.find('\0'), std::string::npos);
    EXPECT_EQ(DecodeStoredGame(stored), withZero);
    EXPECT_EQ(EncodeStoredGame("[Event \"x\"]"), "\x01[Event \"x\"]");

    TempDir dir;
    TChessDatabase db;
    ASSERT_TRUE(db.open(dir / "games.ccf"));
    int n = -1;
    // addGame reports the new record number through its pointer argument.
    ASSERT_TRUE(db.addGame(withZero, &n));
    std::string back;
    ASSERT_TRUE(db.readGame(n, back, false));
    EXPECT_EQ(back, withZero);
}

TEST(ChessDatabase, AddReplaceReadAndTheIndexCounters)
{
    TempDir dir;
    const auto path = dir / "games.ccf";
    {
        TChessDatabase db;
        ASSERT_TRUE(db.open(path));
        // While the database is open, a companion file with the tmp suffix exists; it is gone once
        // the scope has closed the database.
        EXPECT_TRUE(std::filesystem::exists(dir / "games.ccftmp"));
        ASSERT_TRUE(db.addGame("[Event \"eins\"]"));
        ASSERT_TRUE(db.addGame("[Event \"zwei\"]"));
        ASSERT_TRUE(db.replaceGame(0, "[Event \"EINS\"]"));
        EXPECT_EQ(db.recordCount(), 2);
        EXPECT_EQ(db.validCount(), 2);
        std::string text;
        EXPECT_FALSE(db.readGame(5, text));
        EXPECT_EQ(db.lastError(), TCustomDatabase::kIndexRange);
        // A second object on the same path must fail while the first still holds it open.
        TChessDatabase second;
        EXPECT_FALSE(second.open(path)); // locked by the first
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "games.ccftmp"));
    const std::string data = readFile(path);
    EXPECT_EQ(data.substr(0, 16),
              std::string("\x07\x07\x07\x07\x07\x07\x07\x07\x07\x07\x07\x07\x07\x07\x07\0", 16));

    TChessDatabase db;
    ASSERT_TRUE(db.open(path));
    EXPECT_EQ(db.openNote(), TCustomDatabase::OpenNote::None);
    std::string text;
    ASSERT_TRUE(db.readGame(0, text));
    EXPECT_EQ(text, "[Event \"EINS\"]");
    // The index is ten slots of eight bytes each.
    const std::string index = readFile(dir / "games.ccfidx");
    ASSERT_EQ(index.size(), 8u * 10);
    EXPECT_EQ(static_cast<unsigned char>(index[8]), 16);   // deleted bytes: 15 + 1
    EXPECT_EQ(static_cast<unsigned char>(index[16]), 2);   // valid records
    EXPECT_EQ(static_cast<unsigned char>(index[0]), 0xD2); // magic 499602D2, little-endian
}

TEST(ChessDatabase, DamagedIndexIsRebuiltFromTheMainFile)
{
    TempDir dir;
    const auto path = dir / "games.ccf";
    {
        TChessDatabase db;
        ASSERT_TRUE(db.open(path));
        for (const char* g : {"[Event \"a\"]", "[Event \"b\"]", "[Event \"c\"]"})
            ASSERT_TRUE(db.addGame(g));
        ASSERT_TRUE(db.replaceGame(1, "[Event \"B\"]"));
    }
    const std::string good = readFile(dir / "games.ccfidx");
    std::string bad = good;
    // Changing the count of valid records makes the index disagree with the main file, which open
    // detects and repairs.
    bad[16] = 9; // wrong number of valid records
    writeFile(dir / "games.ccfidx", bad);

    TChessDatabase db;
    ASSERT_TRUE(db.open(path));
    EXPECT_EQ(db.openNote(), TCustomDatabase::OpenNote::IndexRecreated);
    EXPECT_EQ(db.validCount(), 3);
    // Replacing record 1 blanked the old record and appended the new text, so the rebuild finds
    // four records, with record 1 deleted and the new text at record 3.
    EXPECT_EQ(db.recordCount(), 4); // the rebuild finds the blanked record too
    EXPECT_TRUE(db.isDeleted(1));
    std::string text;
    ASSERT_TRUE(db.readGame(3, text));
    EXPECT_EQ(text, "[Event \"B\"]");
    db.close();

    // An index without the magic or kind value belongs to something else.
    writeFile(dir / "other.ccfidx", std::string(80, 'x'));
    writeFile(dir / "other.ccf", "data");
    TChessDatabase other;
    EXPECT_FALSE(other.open(dir / "other.ccf"));
    // Open fails without touching the foreign index.
    EXPECT_EQ(readFile(dir / "other.ccfidx"), std::string(80, 'x'));
    // A name without the expected extension is refused with kExtensions.
    EXPECT_FALSE(other.open(dir / "games.txt"));
    EXPECT_EQ(other.lastError(), TCustomDatabase::kExtensions);

    std::filesystem::remove(dir / "games.ccfidx");
    ASSERT_TRUE(db.open(path));
    // With the index missing, open still succeeds and counts the three valid games from the main
    // file, but it reports SeriousError.
    EXPECT_EQ(db.openNote(), TCustomDatabase::OpenNote::SeriousError);
    EXPECT_EQ(db.validCount(), 3);
}

TEST(ChessDatabase, CompactGameBecomesPgn)
{
    // The game built below is 1. e4 with a comment, then e5 with c5 as its variation, then Nf3.
    BitWriter w;
    w.move(true, 12, 28, true); // e2-e4 with a comment
    // Extras of the first move, after which the comment bytes start on a byte boundary.
    w.put(0b11110, 5);
    w.pad();
    w.bytes("{gut}\1");
    w.put(1, 1);
    w.move(true, 52, 36); // e7-e5
    w.put(1, 1);
    w.move(false, 50, 34); // (c7-c5)
    w.put(0, 1);           // closes the variation
    w.put(1, 1);
    w.move(true, 6, 21); // Sg1-f3
    w.put(1, 1);
    w.pad();
    // The header holds the two players, the result, year and month, and an Elo; byte 2 ends the
    // header.
    const std::string header = textTag(9, "Weiss") + textTag(10, "Schwarz") + textTag(14, "1-0") +
                               numberTag(27, 2020) + numberTag(28, 5) + numberTag(3, 2100) + "\2";
    const auto pgn = CompactGameToPgn(header + w.data());
    ASSERT_TRUE(pgn);
    // The missing day of the date is filled with question marks, and an absent round reads as a
    // dash.
    EXPECT_NE(pgn->find("[Date \"2020.05.??\"]\r\n[Round \"-\"]\r\n[White \"Weiss\"]"),
              std::string::npos)
        << *pgn;
    EXPECT_NE(pgn->find("[WhiteElo \"2100\"]\r\n[EventDate \"????.??.??\"]\r\n\r\n"),
              std::string::npos)
        << *pgn;
    // Piece letters come out in English, and a black move after a comment or at the start of a
    // variation gets its own 1... number.
    EXPECT_EQ(pgn->substr(pgn->find("\r\n\r\n") + 4), " 1. e4 {gut} 1... e5 (1... c5) 2. Nf3 1-0");

    // The same game through a database and the collection class.
    TempDir dir;
    TChessDatabase db;
    ASSERT_TRUE(db.open(dir / "c.ccf"));
    // The raw compact bytes are stored as one game; reading the .ccf file through TPGN must give
    // the same PGN, trimmed.
    ASSERT_TRUE(db.addGame(header + w.data()));
    db.close();
    TPGN collection;
    ASSERT_TRUE(collection.setFileName((dir / "c.ccf").string()));
    ASSERT_TRUE(collection.isDatabase());
    int ordinal = -1;
    std::string text;
    ASSERT_TRUE(collection.readGame(0, ordinal, text));
    EXPECT_EQ(text, Trim(*pgn));

    EXPECT_FALSE(CompactGameToPgn(header + std::string("\xFF\xFF", 2))); // illegal move
    EXPECT_FALSE(CompactGameToPgn(textTag(9, "x")));                     // no end of header
}

TEST(ChessDatabase, CompactCommentOnAByteBoundaryWithOrWithoutAPaddingByte)
{
    // Both readings of the padding rule must be accepted when the comment starts exactly on a byte
    // boundary.
    for (const bool paddingByte : {true, false}) {
        SCOPED_TRACE(paddingByte);
        BitWriter w;
        w.move(true, 12, 28);
        w.put(1, 1);
        w.move(true, 52, 36, true);
        w.put(0b00110, 5); // promotion and flags present (ignored for a pawn step), comment present
        w.put(0, 2);
        w.put(0, 4); // 40 bits: the comment starts on a byte boundary
        if (paddingByte)
            w.pad();
        else
            w.padUnlessAligned();
        w.bytes("{x}\1");
        w.put(1, 1);
        w.pad();
        const auto pgn = CompactGameToPgn(textTag(14, "1-0") + "\2" + w.data());
        ASSERT_TRUE(pgn);
        // The flags on the pawn move add nothing to the output: e5 prints plain, followed by its
        // comment.
        EXPECT_EQ(pgn->substr(pgn->find("\r\n\r\n") + 4), " 1. e4 e5 {x} 1-0");
    }
}
