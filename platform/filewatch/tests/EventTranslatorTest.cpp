/*
 * Checks the EventTranslator mapping on hand-made inotify records, with no kernel watch involved.
 * Each table case feeds its records in order to a translator set to kWatch, then flushes once so
 * that a move-out still held shows up as Removed, and compares the changes and the outcome of the
 * last feed. A separate test looks between feeds to show that a move-out is held back until its
 * partner arrives.
 */
#include "platform/filewatch/internal/EventTranslator.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <sys/inotify.h>
#include <vector>

namespace {

using platform::FileAction;
using platform::FileChange;
using platform::internal::EventTranslator;
using platform::internal::InotifyRecord;
using Outcome = EventTranslator::Outcome;

// Records built with any other wd must be skipped by the translator.
constexpr int kWatch = 1;

struct TranslatorCase {
    const char* name;
    std::vector<InotifyRecord> records;
    std::vector<FileChange> expected; // after a final flush
    Outcome lastOutcome = Outcome::None;
};

// Test names stay readable in CTest's listing.
void PrintTo(const TranslatorCase& c, std::ostream* os) {
    *os << c.name;
}

// The cookie and watch default to 0 and kWatch, so most cases give only a mask and a name; the
// name is kept as a string_view, so only string literals are passed.
InotifyRecord rec(std::uint32_t mask, const char* name, std::uint32_t cookie = 0, int wd = kWatch) {
    return {wd, mask, cookie, name};
}

class EventTranslatorTest : public testing::TestWithParam<TranslatorCase> {};

TEST_P(EventTranslatorTest, MapsRecordsToChanges) {
    const TranslatorCase& c = GetParam();
    EventTranslator translator;
    translator.setWatch(kWatch);
    std::vector<FileChange> out;
    Outcome last = Outcome::None;
    for (const InotifyRecord& r : c.records) {
        last = translator.feed(r, out);
    }
    // Without this flush a lone move-out would never reach out, and cases like
    // MoveOutAloneIsRemoved would see nothing.
    translator.flush(out);
    EXPECT_EQ(last, c.lastOutcome);
    ASSERT_EQ(out.size(), c.expected.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].action, c.expected[i].action) << i;
        EXPECT_EQ(out[i].name, c.expected[i].name) << i;
        EXPECT_EQ(out[i].newName, c.expected[i].newName) << i;
    }
}

// Same cookie pairs into Renamed, different cookies give Removed then Added in order, an overflow
// record with wd -1 releases the held move, and after Gone the watch is reset to -1, so later
// records of the old watch give nothing.
const TranslatorCase kCases[] = {
    {"CreateIsAdded", {rec(IN_CREATE, "a")}, {{FileAction::Added, "a", ""}}},
    {"DeleteIsRemoved", {rec(IN_DELETE, "a")}, {{FileAction::Removed, "a", ""}}},
    {"WriteIsModified", {rec(IN_MODIFY, "a")}, {{FileAction::Modified, "a", ""}}},
    {"AttributeChangeIsModified", {rec(IN_ATTRIB, "a")}, {{FileAction::Modified, "a", ""}}},
    {"CloseAfterWriteIsModified", {rec(IN_CLOSE_WRITE, "a")}, {{FileAction::Modified, "a", ""}}},
    {"SubdirectoryCreateIsAdded", {rec(IN_CREATE | IN_ISDIR, "d")}, {{FileAction::Added, "d", ""}}},
    {"PairedMoveIsRenamed",
     {rec(IN_MOVED_FROM, "tmp", 7), rec(IN_MOVED_TO, "a", 7)},
     {{FileAction::Renamed, "tmp", "a"}}},
    {"MoveOutAloneIsRemoved", {rec(IN_MOVED_FROM, "a", 7)}, {{FileAction::Removed, "a", ""}}},
    {"MoveInAloneIsAdded", {rec(IN_MOVED_TO, "a", 9)}, {{FileAction::Added, "a", ""}}},
    {"MoveOutFollowedByOtherRecordIsRemovedInOrder",
     {rec(IN_MOVED_FROM, "a", 7), rec(IN_CREATE, "b")},
     {{FileAction::Removed, "a", ""}, {FileAction::Added, "b", ""}}},
    {"MovesWithDifferentCookiesStayApart",
     {rec(IN_MOVED_FROM, "a", 7), rec(IN_MOVED_TO, "b", 8)},
     {{FileAction::Removed, "a", ""}, {FileAction::Added, "b", ""}}},
    {"TwoRenamesThroughOneTemporaryName",
     {rec(IN_MOVED_FROM, "tmp", 1), rec(IN_MOVED_TO, "a", 1), rec(IN_MOVED_FROM, "tmp", 2),
      rec(IN_MOVED_TO, "b", 2)},
     {{FileAction::Renamed, "tmp", "a"}, {FileAction::Renamed, "tmp", "b"}}},
    {"OtherWatchIsIgnored", {rec(IN_CREATE, "a", 0, 5)}, {}},
    {"RecordAboutDirectoryItselfIsIgnored", {rec(IN_ATTRIB | IN_ISDIR, "")}, {}},
    {"OverflowReportsAndReleasesHeldMove",
     {rec(IN_MOVED_FROM, "a", 7), rec(IN_Q_OVERFLOW, "", 0, -1)},
     {{FileAction::Removed, "a", ""}},
     Outcome::Overflow},
    {"DeletedDirectoryIsGone",
     {rec(IN_CREATE, "a"), rec(IN_DELETE_SELF, "")},
     {{FileAction::Added, "a", ""}},
     Outcome::Gone},
    {"MovedDirectoryIsGone", {rec(IN_MOVE_SELF, "")}, {}, Outcome::Gone},
    {"UnmountedDirectoryIsGone", {rec(IN_UNMOUNT, "")}, {}, Outcome::Gone},
    {"RecordsOfGoneWatchAreIgnored",
     {rec(IN_DELETE_SELF, ""), rec(IN_IGNORED, ""), rec(IN_CREATE, "late")},
     {}},
};

// The callback turns each case's name into its test name, so names must stay unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Records, EventTranslatorTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TranslatorCase>& info) { return info.param.name; });

TEST(EventTranslatorWaitTest, HoldsMoveOutUntilPartnerOrFlush) {
    EventTranslator translator;
    translator.setWatch(kWatch);
    std::vector<FileChange> out;
    translator.feed(rec(IN_MOVED_FROM, "a", 3), out);
    // Nothing is written yet; awaitingPartner is what read() uses to pick its short partner wait.
    EXPECT_TRUE(translator.awaitingPartner());
    EXPECT_TRUE(out.empty());
    // Cookie 3 matches the held move-out, so the pair becomes one Renamed and the wait ends.
    translator.feed(rec(IN_MOVED_TO, "b", 3), out);
    EXPECT_FALSE(translator.awaitingPartner());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].action, FileAction::Renamed);
}

} // namespace
