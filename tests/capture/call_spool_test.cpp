// The call spool: durable order, confirmation, restarts, damaged files and compaction.
#include "capture/call_spool.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace quorvane {
namespace {

// Checks a queue on disk that holds calls until each one is confirmed. After open, push stores a
// call and returns its id, pending lists the unconfirmed calls in push order, and confirm removes
// one by id. The state lives in a file that the next spool on the same folder reads back, so many
// tests end one spool and open another. Compaction rewrites that file with what is still needed,
// including the counter that keeps ids unique. callOf makes a small sample call, while extsOf and
// idsOf reduce a list to what an order check needs.
CallRec callOf(int32_t ext, const QString& phone) {
    CallRec c;
    c.Ext = ext;
    c.Phone = phone;
    c.Date = DateTime(QDate(2024, 3, 15), (10 * 3600 + 5 * 60) * 1000);
    c.Dur = 60;
    return c;
}

QList<int32_t> extsOf(const QList<SpooledCall>& calls) {
    QList<int32_t> out;
    for (const SpooledCall& s : calls) out.append(s.call.Ext);
    return out;
}

QStringList idsOf(const QList<SpooledCall>& calls) {
    QStringList out;
    for (const SpooledCall& s : calls) out.append(s.id);
    return out;
}

// Writes to the file without going through a spool, so that the next open finds the damage.
void appendRaw(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // Append is essential, since WriteOnly by itself would empty the file and lose the entries
    // before the damage.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
    f.write(bytes);
}

TEST(CallSpool, KeepsPushOrderAndConfirmRemovesOnlyThatCall) {
    QTemporaryDir tmp;
    // The subfolder does not exist yet, so open has to create it.
    CallSpool spool(tmp.filePath(QStringLiteral("spool")), QStringLiteral("ST1"));
    ASSERT_TRUE(spool.open().ok());
    QStringList ids;
    for (int32_t ext : {201, 202, 203, 204}) {
        const Result<QString> id = spool.push(callOf(ext, QStringLiteral("0123")));
        ASSERT_TRUE(id.ok()) << id.error().toStdString();
        ids.append(id.value());
    }
    // removeDuplicates returns how many entries it took out, so 0 means that all four ids differ.
    EXPECT_EQ(ids.removeDuplicates(), 0);
    EXPECT_EQ(extsOf(spool.pending()), (QList<int32_t>{201, 202, 203, 204}));
    EXPECT_EQ(idsOf(spool.pending()), ids);

    // The third call is confirmed before the first, as confirmations need not follow push order.
    ASSERT_TRUE(spool.confirm(ids[2]).ok());
    ASSERT_TRUE(spool.confirm(ids[0]).ok());
    EXPECT_EQ(extsOf(spool.pending()), (QList<int32_t>{202, 204}));
    // A second confirmation, or an unknown id, is an error and changes nothing.
    EXPECT_FALSE(spool.confirm(ids[0]).ok());
    EXPECT_FALSE(spool.confirm(QStringLiteral("ST1-nothing")).ok());
    EXPECT_EQ(extsOf(spool.pending()), (QList<int32_t>{202, 204}));
}

TEST(CallSpool, ARestartKeepsPendingCallsAndNeverReusesAnId) {
    QTemporaryDir tmp;
    QStringList firstIds;
    {
        // The inner block ends this spool before the next one opens the folder, which a live spool
        // would keep for itself.
        CallSpool spool(tmp.path(), QStringLiteral("ST1"));
        ASSERT_TRUE(spool.open().ok());
        for (int32_t ext : {201, 202, 203}) firstIds.append(spool.push(callOf(ext, "1")).value());
        ASSERT_TRUE(spool.confirm(firstIds[0]).ok());
    }
    QStringList secondIds;
    {
        CallSpool spool(tmp.path(), QStringLiteral("ST1"));
        ASSERT_TRUE(spool.open().ok());
        EXPECT_TRUE(spool.warnings().isEmpty());
        EXPECT_EQ(extsOf(spool.pending()), (QList<int32_t>{202, 203}));
        EXPECT_EQ(idsOf(spool.pending()), firstIds.mid(1));
        // Confirming everything rewrites the file down to the sequence counter.
        ASSERT_TRUE(spool.confirm(firstIds[1]).ok());
        ASSERT_TRUE(spool.confirm(firstIds[2]).ok());
        EXPECT_EQ(spool.pendingCount(), 0);
        // No call is left in the file at this point, so only the saved counter keeps this id from
        // repeating one of the first three.
        secondIds.append(spool.push(callOf(204, "1")).value());
    }
    CallSpool spool(tmp.path(), QStringLiteral("ST1"));
    ASSERT_TRUE(spool.open().ok());
    EXPECT_EQ(extsOf(spool.pending()), (QList<int32_t>{204}));
    secondIds.append(spool.push(callOf(205, "1")).value());
    for (const QString& id : secondIds) EXPECT_FALSE(firstIds.contains(id)) << id.toStdString();
    EXPECT_NE(secondIds[0], secondIds[1]);
    // Later ids sort after earlier ones.
    EXPECT_LT(firstIds.last(), secondIds[0]);
    // Ids are compared as text, where 10 sorts before 9, so the number inside an id has to be
    // written in a form whose text order follows the counting order.
    EXPECT_LT(secondIds[0], secondIds[1]);
}

TEST(CallSpool, StoreDecisionsAndRenumberingSurviveARestart) {
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(QStringLiteral("spool"));
    QString first, second;
    {
        CallSpool spool(folder, QStringLiteral("ST1"));
        ASSERT_TRUE(spool.open().ok());
        // The number in the decision differs from the one in the call, 00966123 against 0123, so
        // the two have to be stored separately.
        first = spool.push(callOf(201, "0123"), StoreDecision{41, QStringLiteral("00966123"), true})
                    .value();
        second = spool.push(callOf(202, "0456"), StoreDecision{42, QStringLiteral("0456"), false})
                     .value();
        // Only the decision's call number changes, from 42 to 77. Its phone number and flag stay,
        // and so does the id under which the spool knows the call.
        ASSERT_TRUE(spool.renumber(second, 77).ok());
        EXPECT_FALSE(spool.renumber(QStringLiteral("ST1-nothing"), 5).ok());
        ASSERT_TRUE(spool.confirm(first).ok());
    }
    CallSpool again(folder, QStringLiteral("ST1"));
    ASSERT_TRUE(again.open().ok());
    EXPECT_TRUE(again.warnings().isEmpty());
    const QList<SpooledCall> pending = again.pending();
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending[0].id, second);
    EXPECT_EQ(pending[0].decision, (StoreDecision{77, QStringLiteral("0456"), false}));
    // A rewrite keeps the renumbered decision.
    ASSERT_TRUE(again.compact().ok());
    // While a spool holds the folder, no second one (another capture or a replay on the same
    // data folder) may write into it.
    CallSpool third(folder, QStringLiteral("ST1"));
    const Status refused = third.open();
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().contains(QStringLiteral("in use")))
        << refused.error().toStdString();
    // Closing releases the folder. The same object that was refused above can then open it, so a
    // refused open must leave the object usable.
    again.close();
    ASSERT_TRUE(third.open().ok());
    ASSERT_EQ(third.pending().size(), 1);
    // This value was read from the compacted file; 42 here would mean that the rewrite had used
    // the decision as first pushed.
    EXPECT_EQ(third.pending()[0].decision.callId, 77);
}

TEST(CallSpool, DamagedLinesAreSkippedWithAWarningAndEarlierCallsKept) {
    struct Case {
        const char* name;
        QByteArray tail;  // bytes a crash or a stray write left at the end of the file
    } cases[] = {
        {"torn entry", "{\"op\":\"call\",\"id\":\"ST1-000"},
        {"torn confirmation", "{\"op\":\"done\",\"id\":\"ST1-"},
        {"garbage line", "\xff\xfe not json\n"},
        {"entry without a call", "{\"op\":\"call\",\"id\":\"X\",\"seq\":\"99\"}\n"},
    };
    // The two torn tails have no line break at the end, as when writing stops half-way. The other
    // two are whole lines with unusable content.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tmp;
        QString kept;
        {
            CallSpool spool(tmp.path(), QStringLiteral("ST1"));
            ASSERT_TRUE(spool.open().ok());
            kept = spool.push(callOf(201, "1")).value();
            spool.push(callOf(202, "2"));
            // Index 1 is call 202, because pending follows push order. Call 201 stays, so an
            // intact entry stands before the damage.
            ASSERT_TRUE(spool.confirm(spool.pending().at(1).id).ok());
        }
        appendRaw(tmp.filePath(QStringLiteral("calls.spool")), c.tail);
        {
            CallSpool spool(tmp.path(), QStringLiteral("ST1"));
            ASSERT_TRUE(spool.open().ok());
            // One damaged line gives exactly one warning, and the confirmation of 202 before it
            // still counts.
            EXPECT_EQ(spool.warnings().size(), 1);
            EXPECT_EQ(idsOf(spool.pending()), QStringList{kept});
            // The next entry does not run into the damaged line.
            ASSERT_TRUE(spool.push(callOf(203, "3")).ok());
        }
        CallSpool spool(tmp.path(), QStringLiteral("ST1"));
        ASSERT_TRUE(spool.open().ok());
        // This opening has nothing to warn about, so the damage must have been removed from the
        // file by the spool before, not merely skipped.
        EXPECT_TRUE(spool.warnings().isEmpty());
        EXPECT_EQ(extsOf(spool.pending()), (QList<int32_t>{201, 203}));
    }
}

TEST(CallSpool, CompactionKeepsPendingCallsAndBoundsTheFile) {
    // Twenty thousand forced writes: on a memory file system when there is one, where forcing
    // to disk costs nothing; the code path is the same.
    QTemporaryDir tmp(QDir(QStringLiteral("/dev/shm")).exists()
                          ? QStringLiteral("/dev/shm/quorvane-spool-XXXXXX")
                          : QDir::tempPath() + QStringLiteral("/quorvane-spool-XXXXXX"));
    // QTemporaryDir does not report a failed creation by itself, so it is checked before the long
    // loop starts.
    ASSERT_TRUE(tmp.isValid());
    CallSpool spool(tmp.path(), QStringLiteral("ST1"));
    ASSERT_TRUE(spool.open().ok());
    spool.setCompactLimit(64 * 1024);
    spool.setEmptyRewriteLimit(0);
    // One call stays pending throughout, so the file is never emptied by the last
    // confirmation; only the size rule keeps it small.
    const QString old = spool.push(callOf(100, "100")).value();
    qint64 largest = 0;
    QList<QString> window;
    for (int i = 0; i < 10000; ++i) {
        const Result<QString> id = spool.push(callOf(1000 + i, QString::number(i)));
        ASSERT_TRUE(id.ok()) << id.error().toStdString();
        window.append(id.value());
        // Keep the three latest pending; confirm out of order now and then.
        if (window.size() > 3) {
            // The window holds four ids here. At i = 7 these are the calls 4, 5, 6 and 7: index 1
            // confirms 5 and leaves the older 4 waiting, while in other rounds index 0 confirms
            // the oldest.
            const qsizetype pick = (i % 7 == 0) ? 1 : 0;
            ASSERT_TRUE(spool.confirm(window.takeAt(pick)).ok());
        }
        // The size is taken in every round, because the final size alone could hide growth between
        // two rewrites.
        largest = std::max(largest, spool.fileSize());
    }
    // The bound lies above the 64 KiB limit to leave room for growth before a rewrite. Without
    // compaction, ten thousand calls would have to fit into about 20 bytes each to pass.
    EXPECT_LT(largest, 200 * 1024);
    // The size the spool reports must still match the disk after many rewrites, or the bound above
    // would have been checked against a wrong number.
    EXPECT_EQ(QFileInfo(spool.filePath()).size(), spool.fileSize());
    QStringList expected{old};
    expected.append(window);
    // Pending order is push order, whatever the confirmation order was.
    QStringList pendingIds = idsOf(spool.pending());
    // Three calls from the window and the one pushed before the loop.
    EXPECT_EQ(pendingIds.size(), 4);
    QStringList sorted = expected;
    // Sorting starts after the first entry, which is the call pushed before the loop. Sorting the
    // rest as text gives push order, because later ids sort after earlier ones.
    std::sort(sorted.begin() + 1, sorted.end());
    EXPECT_EQ(pendingIds, sorted);

    // Nothing left pending: the file shrinks to its sequence line and the counter survives.
    for (const QString& id : pendingIds) ASSERT_TRUE(spool.confirm(id).ok());
    EXPECT_LT(spool.fileSize(), 100);
    spool.close();
    CallSpool again(tmp.path(), QStringLiteral("ST1"));
    ASSERT_TRUE(again.open().ok());
    EXPECT_EQ(again.pendingCount(), 0);
    const QString next = again.push(callOf(1, "1")).value();
    // The last pending id belongs to the final push of the loop, since the newest call in the
    // window is never picked. The new id must exceed it although no call entry is left to count
    // from.
    EXPECT_GT(next, pendingIds.last());
    EXPECT_FALSE(QFile::exists(spool.filePath() + QStringLiteral(".new")));
}

TEST(CallSpool, ACallWithEveryFieldSetRoundTripsExactly) {
    CallRec full;
    full.ConditionCode = 3;
    full.CallType = kCallInternational;
    // The time is in milliseconds of the day, so this is 23:59:59.999 on a leap day, one step
    // before the date would change.
    full.Date = DateTime(QDate(2024, 2, 29), 23 * 3600000 + 59 * 60000 + 59999);
    full.Trunk = std::numeric_limits<int32_t>::max();
    full.Ext = std::numeric_limits<int32_t>::min();
    full.Dur = 86399;
    full.Phone = QStringLiteral("009665512345678");
    full.CallKey = 966;
    full.Key_id = 42;
    full.Acc_code = -7;
    // The tab, quotes, backslash and line break all need escaping in a one-line entry, and the
    // Arabic letters need an encoding that keeps them.
    full.Code_a = QStringLiteral("A\t\"b\"\\\nرمز");
    // Two blanks are not the same as an empty text, so reading must not trim.
    full.Code_b = QStringLiteral("  ");
    // Beyond what a double holds exactly: the tariff must not pass through floating point.
    full.Tariff = Money::fromRaw(9007199254740993LL);
    full.Tariff_Type = kChargeFixedNotDiscountable;
    full.Terms = 17;
    full.Acc_ext = 305;

    CallRec negative = full;
    // The smallest 64-bit value has no positive counterpart, so code that split it into a sign and
    // an amount would overflow.
    negative.Tariff = Money::fromRaw(std::numeric_limits<int64_t>::min());
    CallRec empty;  // no date at all
    CallRec ancient = full;
    // The first day of year 1 at time 0 is a real date and must not be confused with the missing
    // date of the call above.
    ancient.Date = DateTime(QDate(1, 1, 1), 0);

    QTemporaryDir tmp;
    {
        CallSpool spool(tmp.path(), QStringLiteral("ST1"));
        ASSERT_TRUE(spool.open().ok());
        for (const CallRec& c : {full, negative, empty, ancient}) ASSERT_TRUE(spool.push(c).ok());
    }
    CallSpool spool(tmp.path(), QStringLiteral("ST1"));
    ASSERT_TRUE(spool.open().ok());
    const QList<SpooledCall> back = spool.pending();
    ASSERT_EQ(back.size(), 4);
    EXPECT_EQ(back[0].call, full);
    EXPECT_EQ(back[1].call, negative);
    EXPECT_EQ(back[2].call, empty);
    // A missing date has to come back as missing, not as some default day.
    EXPECT_TRUE(back[2].call.Date.isNull());
    EXPECT_EQ(back[3].call, ancient);
    // And through the one-line encoding on its own.
    const Result<CallRec> decoded = CallSpool::decodeCall(CallSpool::encodeCall(full));
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded.value(), full);
    // The file holds one entry per line, so the line break inside Code_a must not appear as such
    // in the encoded call.
    EXPECT_FALSE(CallSpool::encodeCall(full).contains('\n'));
    // An incomplete entry is refused, not filled up with default values that would look like a
    // real call.
    EXPECT_FALSE(CallSpool::decodeCall("{\"Ext\":1}").ok());
}

TEST(CallSpool, OpenFailsClearlyWhenTheFolderCannotBeMade) {
    QTemporaryDir tmp;
    // A plain file stands where the parent folder should be, so creating the folder fails whatever
    // rights the user has.
    const QString blocker = tmp.filePath(QStringLiteral("plain-file"));
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    CallSpool spool(blocker + QStringLiteral("/spool"), QStringLiteral("ST1"));
    const Status s = spool.open();
    ASSERT_FALSE(s.ok());
    EXPECT_TRUE(s.error().contains(QStringLiteral("plain-file"))) << s.error().toStdString();
    // A push on a spool that is not open must return an error, so the caller learns that the call
    // was not stored.
    EXPECT_FALSE(spool.push(callOf(201, "1")).ok());
}

}  // namespace
}  // namespace quorvane
