// The lines the store queues are the payloads of their requests: built
// once, and read back into the request the connection sends.

#include "protocol/queuelines.h"

#include <gtest/gtest.h>

namespace qv::protocol {
namespace {

TEST(QueueLines, MoveLineRoundTripsIntoItsRequest)
{
    request::QueuedMove m;
    m.gameId = "100002";
    m.halfMove = 5;
    m.move = "14340";
    m.san = FlattenedField("e4");
    m.actions = "RS";
    m.publicComment = FlattenedField("gut;\r\nso");
    m.message = QueuedMoveMessage("Hallo\r\nbis bald; ciao");
    const std::string line = QueueLine(m);
    EXPECT_EQ(line, "100002;5;14340;e4;RS;gut\\; so;;Hallo\\nbis bald\\; ciao;;;");
    const auto back = QueuedMoveOf(line);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, m);
    EXPECT_EQ(back->encode(), "GSZ" + line);
}

TEST(QueueLines, MessageIsCutWithoutBreakingAnEscape)
{
    EXPECT_EQ(QueuedMoveMessage(std::string(900, 'x')).size(), 800u);
    // 400 separators are 800 characters written.
    EXPECT_EQ(QueuedMoveMessage(std::string(900, ';')).size(), 400u);
    // A line break cut in two leaves a backslash the writer drops.
    request::QueuedMove m;
    m.message = QueuedMoveMessage(std::string(799, 'x') + "\n");
    EXPECT_EQ(QueueLine(m), ";0;;;;;;" + std::string(799, 'x') + ";;;");
}

TEST(QueueLines, AnswersAndNotes)
{
    EXPECT_EQ(AnswerLine({"demo3", {}}, true), "Jdemo3          ");
    EXPECT_EQ(AnswerLine({"demo3", "keine\r\nZeit"}, false), "Ndemo3          keine Zeit");
    EXPECT_EQ(NoteLine("  Hallo\talle\u2028da  "), "Hallo alle da");
    EXPECT_EQ(NoteLine("\n\n"), "");
}

TEST(QueueLines, SequenceLine)
{
    request::QueuedSequence s{"100002", 3, "Plan, scharf", "64440,06250,", "e5,Sf3,", false, true};
    const std::string line = QueueLine(s);
    EXPECT_EQ(line, "100002;3;Plan, scharf;64440,06250,;e5,Sf3,;0;1;");
    EXPECT_EQ(QueuedSequenceOf(line), s);
}

} // namespace
} // namespace qv::protocol
