/*
 * Tests TMailStore, which keeps mail in box folders under a mail directory, one body file per
 * message ID, with an index of entries and counters in stat. Incoming server lines go through
 * addIncoming, outgoing mail through compose, outgoingRequests and confirmSent, and read state
 * travels as read notices and read status IDs. MailFixture gives each test a fresh store loaded
 * from empty temporary directories; some tests load a second store from the same paths to check
 * what was written.
 */
#include "store/mailstore.h"

#include "store/localstore.h"
#include "tempdir.h"

#include <gtest/gtest.h>

using namespace qv::store;

namespace {

// Each test starts from a store that was loaded from empty mail and data directories.
struct MailFixture : ::testing::Test {
    TempDir dir;
    std::filesystem::path mail = dir / "mail";
    std::filesystem::path data = dir / "data";
    TMailStore store{mail, data};
    void SetUp() override { ASSERT_EQ(store.load(), StoreError::None); }
};

} // namespace

TEST_F(MailFixture, IncomingLineIsStoredAsNewAndSurvivesReload)
{
    // The number before the comma picks the folder, then come the ID, date, sender fields and the
    // escaped subject; everything after the subject, separators and line breaks included, is the
    // body.
    ASSERT_EQ(store.addIncoming(
                  "1,123;2024-05-01 10:00;anna;Anna;Meyer;Re\\; Frage;Hallo;\r\nWelt\n\nEnde"),
              StoreError::None);
    ASSERT_EQ(store.entries().size(), 1u);
    const auto& e = store.entries()[0];
    EXPECT_EQ(e.id, "123");
    EXPECT_EQ(e.folder, "new");
    EXPECT_EQ(e.subject, "Re; Frage");
    EXPECT_EQ(store.stat().highestId, 123);
    EXPECT_EQ(store.stat().newCount, 1);
    // The body file keeps line breaks as backslash-n, with CRLF becoming one; MailBodyForDisplay
    // turns them back.
    EXPECT_EQ(readFile(mail / "in" / "123.qvm"), "Hallo;\\nWelt\\n\\nEnde");
    EXPECT_EQ(MailBodyForDisplay(store.body(0)), "Hallo;\nWelt\n\nEnde");
    // After endOfTransfer, a second store loaded from the same directories must see identical
    // entries and stats.
    ASSERT_EQ(store.endOfTransfer(), StoreError::None);

    TMailStore back(mail, data);
    ASSERT_EQ(back.load(), StoreError::None);
    EXPECT_EQ(back.entries(), store.entries());
    EXPECT_EQ(back.stat(), store.stat());
}

TEST_F(MailFixture, ASecondMailUnderAReceivedIdIsRefusedAndTheFirstKept)
{
    ASSERT_EQ(store.addIncoming("123;d;anna;;;Erste;erster Text"), StoreError::None);
    // The same ID is refused again whether the first copy is still new or already read, and the
    // first body stays untouched.
    EXPECT_EQ(store.addIncoming("123;d;eve;;;Zweite;anderer Text"), StoreError::Duplicate);
    ASSERT_EQ(store.markRead(0), StoreError::None); // now "in", same body file
    EXPECT_EQ(store.addIncoming("0,123;d;eve;;;Dritte;noch einer"), StoreError::Duplicate);
    ASSERT_EQ(store.entries().size(), 2u); // the message and its read notice
    EXPECT_EQ(store.entries()[0].subject, "Erste");
    EXPECT_EQ(store.body(0), "erster Text");
    EXPECT_EQ(store.stat().newCount, 0);
    // Another box has its own file: a sent mail may carry the same number,
    // but only one of the two fits into the trash.
    EXPECT_EQ(store.addMessage("send", "123", "d", "gesendet", "s", {}, {}, "bob"),
              StoreError::None);
    // Both messages numbered 123 would need the same trash file, so the second move is refused and
    // the sent mail stays in send.
    ASSERT_EQ(store.moveToTrash(0), StoreError::None);
    EXPECT_EQ(store.moveToTrash(2), StoreError::Duplicate);
    EXPECT_EQ(store.entries()[2].box(), "send");
    EXPECT_EQ(store.body(0), "erster Text");
    EXPECT_EQ(store.body(2), "gesendet");
}

TEST_F(MailFixture, MailIdsThatCannotBeFileNamesAreRefused)
{
    // Path characters or an empty ID are refused before anything is written.
    EXPECT_EQ(store.addIncoming("../x;d;n;f;l;s;t"), StoreError::InvalidId);
    EXPECT_EQ(store.addIncoming(";d;n;f;l;s;t"), StoreError::InvalidId);
    EXPECT_EQ(store.confirmSent("1;../../x"), StoreError::InvalidId);
    EXPECT_TRUE(store.entries().empty());
    EXPECT_TRUE(std::filesystem::is_empty(mail / "in"));
}

TEST_F(MailFixture, OutboxSendConfirmAndReadStatus)
{
    const auto id =
        store.compose(" bob ", "Frage;1", "Zeile 1\nZeile; 2", EncodeDateTime(2024, 5, 1, 9, 8, 7));
    // The outbox ID is the compose time as two-digit year, month, day, hour, minute and second.
    EXPECT_EQ(id, "240501090807");
    EXPECT_EQ(store.stat().outCount, 1);
    EXPECT_EQ(store.entries()[0].partner, "bob");
    EXPECT_EQ(store.entries()[0].date, "2024-05-01 09:08");
    const auto requests = store.outgoingRequests();
    ASSERT_EQ(requests.size(), 1u);
    // Separators in subject and body are escaped, and line breaks are written as backslash-n.
    EXPECT_EQ(requests[0], "MAS240501090807;bob;Frage\\;1;Zeile 1\\nZeile\\; 2");

    // confirmSent takes the outbox ID and the server's number; the body moves from out to send
    // under the new number.
    ASSERT_EQ(store.confirmSent("240501090807;555"), StoreError::None);
    EXPECT_EQ(store.entries()[0].folder, "send");
    EXPECT_EQ(store.stat().outCount, 0);
    EXPECT_TRUE(std::filesystem::exists(mail / "send" / "555.qvm"));
    EXPECT_FALSE(std::filesystem::exists(mail / "out" / "240501090807.qvm"));
    EXPECT_EQ(store.readStatusIds(), "555;");
    // Only 555 is a known sent message, so exactly one entry changes and 999 is ignored.
    EXPECT_EQ(store.applyReadStatus("555;999"), 1);
    EXPECT_EQ(store.entries()[0].folder, "send,read");
    EXPECT_EQ(store.readStatusIds(), "");
}

TEST_F(MailFixture, TrashedOutboxMailIsNeverSentAndMissingBodiesAreDropped)
{
    store.compose("a", "s", "eins", EncodeDateTime(2024, 1, 1, 0, 0, 1));
    const auto second = store.compose("b", "s", "zwei", EncodeDateTime(2024, 1, 1, 0, 0, 1));
    EXPECT_EQ(second, "240101000002"); // same second: the ID moves on
    ASSERT_EQ(store.moveToTrash(0), StoreError::None);
    EXPECT_TRUE(std::filesystem::exists(mail / "trash" / "240101000001.qvm"));
    // With its body removed by hand, the outbox entry vanishes, and nothing in trash is sent, so
    // no request is left.
    std::filesystem::remove(mail / "out" / (second + ".qvm"));
    EXPECT_TRUE(store.outgoingRequests().empty());
    ASSERT_EQ(store.entries().size(), 1u);
    EXPECT_EQ(store.entries()[0].folder, "trash");
    // locate finds the trashed ID for both second arguments shown and gives -1 for an unknown ID.
    EXPECT_EQ(store.locate(-1, 0, "240101000001"), 0);
    EXPECT_EQ(store.locate(-1, 5, "240101000001"), 0);
    EXPECT_EQ(store.locate(-1, 0, "1"), -1);
    ASSERT_EQ(store.deleteForever(0), StoreError::None);
    EXPECT_TRUE(store.entries().empty());
    EXPECT_TRUE(std::filesystem::is_empty(mail / "trash"));
}

TEST_F(MailFixture, ReadingANewMessageQueuesAReadNotice)
{
    store.addIncoming("77;2024-01-01;anna;;;s;t");
    // markRead with a timestamp queues a read notice entry whose index line carries that time.
    ASSERT_EQ(store.markRead(0, EncodeDateTime(2024, 2, 3, 4, 5, 6)), StoreError::None);
    EXPECT_EQ(store.stat().newCount, 0);
    EXPECT_EQ(store.stat().readNotices, 1);
    EXPECT_EQ(store.entries()[1].indexLine(), "read;77;;;;2024-02-03 04:05;");
    // takeReadNotices turns queued notices into MRE requests and removes them, so only the message
    // entry is left.
    EXPECT_EQ(store.takeReadNotices(), std::vector<std::string>{"MRE77"});
    EXPECT_EQ(store.stat().readNotices, 0);
    EXPECT_EQ(store.entries().size(), 1u);
}

TEST(MailStore, ImportFileAndDamagedIndex)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "data");
    // A leftover import file is read into the store at load and then deleted.
    writeFile(dir / "data" / kMailImportFileName,
              "0,5;d;anna;A;M;s1;eins\r\n9;d;bob;;;s2;zwei\r\n");
    {
        TMailStore store(dir / "mail", dir / "data");
        ASSERT_EQ(store.load(), StoreError::None);
        EXPECT_EQ(store.entries().size(), 2u);
        EXPECT_EQ(store.entries()[0].folder, "in");
        EXPECT_EQ(store.stat().highestId, 9);
        EXPECT_FALSE(std::filesystem::exists(dir / "data" / kMailImportFileName));
    }
    const auto index = dir / "mail" / kMailIndexFileName;
    std::string bytes = readFile(index);
    // Flipping one bit near the end of the index makes load start with no entries and keep the
    // damaged bytes under damagedIndexKeptAs, while still returning None.
    bytes[bytes.size() - 3] ^= 1;
    writeFile(index, bytes);
    TMailStore store(dir / "mail", dir / "data");
    ASSERT_EQ(store.load(), StoreError::None);
    EXPECT_TRUE(store.entries().empty());
    EXPECT_EQ(readFile(store.damagedIndexKeptAs()), bytes);
}
