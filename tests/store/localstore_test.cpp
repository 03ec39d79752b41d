/*
 * Tests TLocalStore, which keeps lists of tagged lines such as ZAU and PAU, plus the own-games
 * records, in one store file under a directory. save writes the lines of a given tag, and
 * LoadMainData reads the file back and routes each line by its three-letter tag prefix. StoreShift
 * and StoreUnshift scramble the text so that hex digits do not stay readable. The tests cover
 * round trips, empty and missing files, a changed byte caught by the checksum, lines with unknown
 * tags or bad records, and the limit on pending notes.
 */
#include "store/localstore.h"

#include "tempdir.h"

#include <gtest/gtest.h>

using namespace qv::store;

TEST(StoreFile, ShiftIsReversibleAndPrintableForHex)
{
    const std::string hex = "0123456789ABCDEF";
    // StoreUnshift must undo StoreShift, and every shifted hex digit must land on a printable
    // character that is not itself a hex digit.
    const std::string shifted = StoreShift(hex);
    EXPECT_EQ(StoreUnshift(shifted), hex);
    for (char c : shifted) {
        EXPECT_GT(c, ' ');
        EXPECT_LT(c, 127);
        EXPECT_EQ(hex.find(c), std::string::npos) << c; // nothing stays readable
    }
}

TEST(StoreFile, SaveAndLoadKeepLinesByTagAndOrder)
{
    TempDir dir;
    TLocalStore store(dir.path());
    auto& g = store.OwnGames.add("4711");
    g.fields.setText("gegner", "Jörg|x");
    store.ZAU = {"4711;14340", "12;64440;Text mit \\; drin"};
    store.PAU = {"notiz"};
    // After saving only this tag there is still no file; the file is written once the next tags
    // are saved.
    store.save(kTagPAU); // put only
    EXPECT_FALSE(std::filesystem::exists(store.storePath()));
    ASSERT_EQ(store.save(kTagZAU), StoreError::None);
    ASSERT_EQ(store.save(kTagSPJ), StoreError::None);
    // MainList holds the combined tagged lines after the saves; the reloaded store must rebuild
    // exactly this list.
    const auto mainList = store.MainList;

    TLocalStore back(dir.path());
    const auto report = back.LoadMainData();
    EXPECT_EQ(report.status, LoadReport::Status::Ok);
    EXPECT_EQ(back.MainList, mainList);
    EXPECT_EQ(back.ZAU, store.ZAU);
    EXPECT_EQ(back.PAU, store.PAU);
    ASSERT_EQ(back.OwnGames.count(), 1);
    EXPECT_EQ(back.OwnGames.at(0).text("gegner"), "Jörg|x");
    const auto file = readFile(store.storePath());
    // The file on disk is exactly CodetFileText of those lines, and the game ID does not appear in
    // it as plain text.
    EXPECT_EQ(file, CodetFileText(mainList));
    EXPECT_EQ(file.find("4711"), std::string::npos);
}

TEST(StoreFile, EmptyFileIsAnEmptyStoreAndMissingFileToo)
{
    TempDir dir;
    TLocalStore store(dir.path());
    EXPECT_EQ(store.LoadMainData().status, LoadReport::Status::Ok);
    // An empty file loads as an empty store, just like a missing one.
    writeFile(store.storePath(), "");
    EXPECT_EQ(store.LoadMainData().status, LoadReport::Status::Ok);
    EXPECT_TRUE(store.MainList.empty());
}

TEST(StoreFile, ChangedByteKeepsTheDamagedFileAndStartsEmpty)
{
    TempDir dir;
    TLocalStore store(dir.path());
    store.OwnGames.add("1");
    store.ZAU = {"1;14340"};
    ASSERT_EQ(store.save(kTagSPJ), StoreError::None);
    std::string data = readFile(store.storePath());
    // Skip the first line and set one body byte to X, or to Z if it already is X, so the byte
    // always changes.
    const auto body = data.find("\r\n") + 2;
    data[body + 5] = data[body + 5] == 'X' ? 'Z' : 'X';
    writeFile(store.storePath(), data);

    TLocalStore back(dir.path());
    const auto report = back.LoadMainData();
    // A checksum mismatch gives Damaged: the store starts empty, the bad file is kept beside it
    // under keptAs, and the store file is emptied.
    EXPECT_EQ(report.status, LoadReport::Status::Damaged);
    EXPECT_TRUE(back.MainList.empty());
    EXPECT_EQ(back.OwnGames.count(), 0);
    EXPECT_EQ(readFile(report.keptAs), data);
    EXPECT_EQ(report.keptAs.parent_path(), dir.path());
    EXPECT_EQ(readFile(back.storePath()), ""); // the next start is a clean empty store

    std::vector<std::string> lines;
    EXPECT_EQ(LoadCodetFile(lines, report.keptAs), StoreError::Checksum);
}

TEST(StoreFile, UnknownTagsAndBadRecordsAreDroppedAlone)
{
    TempDir dir;
    TSpieleObj good;
    good.fields.setText("id", "5");
    // One unknown tag, one SPJ record that fails to parse, one good record and one ZAU line.
    const std::vector<std::string> lines = {"XYZsomething", "SPJID|S|9|NOPE|S|1|",
                                            "SPJ" + good.recordLine(), "ZAU5;14340"};
    TLocalStore store(dir.path());
    ASSERT_EQ(SaveCodetFile(lines, store.storePath()), StoreError::None);
    const auto report = store.LoadMainData();
    // Only the two bad lines are dropped; the other lines still load.
    EXPECT_EQ(report.droppedUnknownTags, 1);
    ASSERT_EQ(report.lineErrors.size(), 1u);
    EXPECT_EQ(store.OwnGames.count(), 1);
    EXPECT_EQ(store.ZAU, std::vector<std::string>{"5;14340"});
    ASSERT_EQ(store.save(kTagZAU), StoreError::None);
    std::vector<std::string> saved;
    ASSERT_EQ(LoadCodetFile(saved, store.storePath()), StoreError::None);
    // Saving again writes only the lines that loaded.
    EXPECT_EQ(saved, (std::vector<std::string>{"SPJ" + good.recordLine(), "ZAU5;14340"}));
}

TEST(StoreFile, PendingNotesAreLimitedToTwo)
{
    TLocalStore store;
    // Blank notes are refused, accepted notes are trimmed and kept with the PAU tag, and a third
    // note is refused.
    EXPECT_EQ(store.addPendingNote("  "), StoreError::Refused);
    EXPECT_EQ(store.addPendingNote(" eins "), StoreError::None);
    EXPECT_EQ(store.addPendingNote("zwei"), StoreError::None);
    EXPECT_EQ(store.addPendingNote("drei"), StoreError::Refused);
    EXPECT_EQ(store.MainList, (std::vector<std::string>{"PAUeins", "PAUzwei"}));
}
