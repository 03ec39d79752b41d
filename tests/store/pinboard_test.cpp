/*
 * Tests the pinboard store: ParsePinnLine cuts a note into fixed columns, and TPinboard collects
 * appended notes, orders them with OrdnePinn, builds the PWA request from the newest ID, and saves
 * and reloads them. Every note is built by note(), so all tests share one column layout.
 */
#include "store/pinboard.h"

#include "store/fields.h"
#include "tempdir.h"

#include <gtest/gtest.h>

using namespace qv::store;

namespace {

// Builds a note: the ID padded to 6 columns, a 16-character date, the nick padded to 15 columns,
// then the text. These are the offsets ParsePinnLine cuts at.
std::string note(int id, const std::string& text, const std::string& nick = "anna")
{
    return PadRight(std::to_string(id), 6) + "2024-05-01 10:00" + PadRight(nick, 15) + text;
}

} // namespace

TEST(Pinboard, ColumnsAreCountedInCharacters)
{
    // The ö takes two bytes in UTF-8, so counting bytes in PadRight or ParsePinnLine would shift
    // the nick and text by one. The text loses its outer blanks, and its escaped \n stays as two
    // characters.
    const auto n = ParsePinnLine(note(42, " Hallo\\nWelt ", "Jörg"));
    EXPECT_EQ(n.id, "42");
    EXPECT_EQ(n.date, "2024-05-01 10:00");
    EXPECT_EQ(n.nick, "Jörg");
    EXPECT_EQ(n.text, "Hallo\\nWelt");
}

TEST(Pinboard, OrdnePinnSortsDropsDuplicatesAndKeeps150)
{
    TempDir dir;
    TPinboard board(dir.path());
    ASSERT_EQ(board.load(), StoreError::None);
    EXPECT_EQ(board.pwaRequest(), "PWA0");
    for (int id = 1; id <= 200; ++id)
        board.append(note(id, std::to_string(id * 7)));
    // 200 * 7 = 1400, so this line equals the one already appended for ID 200, and OrdnePinn must
    // drop it.
    board.append(note(200, "1400")); // the same line once more
    board.OrdnePinn();
    // IDs run down from 200, so the 150 kept end at 200 - 150 + 1 = 51. The request pads the
    // newest ID to 6 columns.
    ASSERT_EQ(board.lines().size(), 150u);
    EXPECT_EQ(ParsePinnLine(board.lines().front()).id, "200");
    EXPECT_EQ(ParsePinnLine(board.lines()[1]).id, "199");
    EXPECT_EQ(ParsePinnLine(board.lines().back()).id, "51");
    EXPECT_EQ(board.pwaRequest(), "PWA200   ");

    ASSERT_EQ(board.save(), StoreError::None);
    TPinboard back(dir.path());
    ASSERT_EQ(back.load(), StoreError::None);
    EXPECT_EQ(back.lines(), board.lines());
}

TEST(Pinboard, OrdnePinnKeepsEqualIdsInArrivalOrderAndDropsRepeatsAnywhereInTheirRun)
{
    TempDir dir;
    TPinboard board(dir.path());
    board.append(note(5, "a"));
    board.append(note(7, "b"));
    board.append(note(5, "c"));
    board.append(note(5, "a")); // not next to its twin
    board.append(note(9, "d"));
    board.append("kaputt"); // no ID: sorts last
    board.OrdnePinn();
    // The sort is descending and stable, so 5a stays before 5c. The second 5a is dropped even
    // though 5c sits between it and its twin.
    EXPECT_EQ(board.lines(), (std::vector<std::string>{note(9, "d"), note(7, "b"), note(5, "a"),
                                                       note(5, "c"), "kaputt"}));

    // Many more notes than are kept: the newest 150, in order.
    TPinboard many(dir.path());
    // Even IDs arrive falling and odd IDs rising. The expected order 40000, 39999, ... holds only
    // if IDs compare as numbers, since as text "9999" sorts above "40000".
    for (int id = 40000; id >= 1; id -= 2)
        many.append(note(id, "x"));
    for (int id = 1; id <= 40000; id += 2)
        many.append(note(id, "y"));
    many.OrdnePinn();
    ASSERT_EQ(many.lines().size(), 150u);
    for (std::size_t i = 0; i < many.lines().size(); ++i)
        EXPECT_EQ(ParsePinnLine(many.lines()[i]).id, std::to_string(40000 - i)) << i;
}
