// Client datasets on their own: the delta built from the change log, and what an apply result
// leaves pending.
#include "client/client_data_set.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace quorvane {
namespace {

// Edits a small dataset in memory and checks what would be sent to the server and what stays
// pending after its answer. Each test opens the three rows of packet(), changes them and then
// reads the delta, applies a result or cancels. Row numbers are positions in the current rows, so
// they shift after a deletion. The helper here writes an object as compact text with its keys
// sorted, which lets whole changes be compared as strings.
std::string json(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

// Id integer key, Name string, Amount money; rows 1 "one" 1.5, 2 "two" null, 3 "three" 0.
DataPacket packet() {
    DataPacket p;
    p.fields = {{QStringLiteral("Id"), FieldType::Integer, 0, true, true},
                {QStringLiteral("Name"), FieldType::String, 20, false, false},
                {QStringLiteral("Amount"), FieldType::Money, 0, false, false}};
    // Money is held as text with four decimals, the form setValue also produces, and an invalid
    // QVariant is a null.
    p.rows = {{qlonglong(1), QStringLiteral("one"), QStringLiteral("1.5000")},
              {qlonglong(2), QStringLiteral("two"), QVariant()},
              {qlonglong(3), QStringLiteral("three"), QStringLiteral("0.0000")}};
    return p;
}

TEST(ClientDataSet, DeltaListsTheChangesInTheOrderTheyWereMade) {
    ClientDataSet ds;
    ds.open(packet());
    EXPECT_FALSE(ds.hasChanges());

    // The field is called Name: lookup ignores case.
    ASSERT_TRUE(ds.setValue(1, u"name", QStringLiteral("deux")));
    ASSERT_TRUE(ds.setValue(1, u"Amount", QStringLiteral("12.34567")));  // rounds to 4 decimals
    ASSERT_TRUE(ds.deleteRow(0));
    // Gives back the position of the new row, which the next edit uses.
    const Result<int> added = ds.appendRow({{QStringLiteral("Id"), 9}});
    ASSERT_TRUE(added);
    ASSERT_TRUE(ds.setValue(*added, u"Name", QStringLiteral("nine")));
    // An edit taken back is no change; an inserted row deleted again never reaches the server.
    ASSERT_TRUE(ds.setValue(0, u"Name", QStringLiteral("x")));  // row "two" is now row 0
    ASSERT_TRUE(ds.setValue(1, u"Id", 20));                     // row "three"
    ASSERT_TRUE(ds.setValue(1, u"Id", 3));
    const Result<int> dropped = ds.appendRow({{QStringLiteral("Id"), 10}});
    ASSERT_TRUE(ds.deleteRow(*dropped));

    EXPECT_EQ(ds.value(0, u"Amount").toString(), QStringLiteral("12.3457"));
    const Delta d = ds.delta();
    // Seven edits and two deletions or insertions more shrink to three changes. Row "two" was
    // edited first and keeps the first place, although its Name changed again after the deletion
    // and the insertion.
    ASSERT_EQ(d.changes.size(), 3);
    EXPECT_EQ(d.changes[0].op, DeltaOp::Update);
    // An update carries the whole row as it was read, but only the changed fields as new values.
    // The name "deux" in between leaves no mark.
    EXPECT_EQ(json(d.changes[0].original), R"({"Amount":null,"Id":2,"Name":"two"})");
    EXPECT_EQ(json(d.changes[0].values), R"({"Amount":"12.3457","Name":"x"})");
    EXPECT_EQ(d.changes[1].op, DeltaOp::Delete);
    EXPECT_EQ(json(d.changes[1].original), R"({"Amount":"1.5000","Id":1,"Name":"one"})");
    EXPECT_EQ(d.changes[2].op, DeltaOp::Insert);
    // Amount was never set on the new row, so it is left out and not sent as null.
    EXPECT_EQ(json(d.changes[2].values), R"({"Id":9,"Name":"nine"})");
}

// A refused call must leave no trace: wrong type, decimal comma, unknown field or a row past the
// end, and afterwards there is still nothing to send.
TEST(ClientDataSet, ValuesThatDoNotFitTheirFieldAreRefused) {
    ClientDataSet ds;
    ds.open(packet());
    EXPECT_FALSE(ds.setValue(0, u"Id", QStringLiteral("abc")));
    EXPECT_FALSE(ds.setValue(0, u"Amount", QStringLiteral("1,5")));
    EXPECT_FALSE(ds.setValue(0, u"Nope", 1));
    EXPECT_FALSE(ds.setValue(7, u"Id", 1));
    EXPECT_FALSE(ds.appendRow({{QStringLiteral("Nope"), 1}}));
    EXPECT_FALSE(ds.deleteRow(3));
    EXPECT_FALSE(ds.hasChanges());
    EXPECT_EQ(ds.rowCount(), 3);
}

TEST(ClientDataSet, ApplyResultClearsWhatWasCommittedAndKeepsTheRest) {
    struct Case {
        const char* name;
        // Lists the applied count, the rejected count and the errors. An error points to its
        // change by position in the delta, counted from 0, so 1 is the deletion.
        ApplyResult result;
        int pendingAfter;  // changes still in the delta
    };
    // Three changes: update row 1, delete row 2, insert.
    const Case cases[] = {
        {"all applied", {3, 0, {}}, 0},
        {"committed with one rejected", {2, 1, {{1, QStringLiteral("in use"), 19}}}, 1},
        {"rolled back at the first rejection", {0, 1, {{1, QStringLiteral("in use"), 19}}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClientDataSet ds;
        ds.open(packet());
        ASSERT_TRUE(ds.setValue(0, u"Name", QStringLiteral("uno")));
        ASSERT_TRUE(ds.deleteRow(1));
        ASSERT_TRUE(ds.appendRow({{QStringLiteral("Id"), 4}}));
        ds.applyResult(c.result);
        EXPECT_EQ(ds.delta().changes.size(), c.pendingAfter);
        EXPECT_EQ(ds.value(0, u"Name").toString(), QStringLiteral("uno"));
        // Three rows less one deleted plus one added. The edited rows stay as they are in all
        // cases, so a rejected deletion does not bring its row back.
        EXPECT_EQ(ds.rowCount(), 3);
        const QList<PendingError> errors = ds.pendingErrors();
        ASSERT_EQ(errors.size(), c.result.errors.size());
        if (!errors.isEmpty()) {
            EXPECT_EQ(errors[0].op, DeltaOp::Delete);
            EXPECT_EQ(errors[0].message, QStringLiteral("in use"));
        }
        // The error belongs to the deleted row and must not show up on a row that is still there.
        EXPECT_TRUE(ds.rowError(0).isEmpty());
    }
}

TEST(ClientDataSet, CancelUpdatesRestoresTheRowsAsRead) {
    ClientDataSet ds;
    ds.open(packet());
    ASSERT_TRUE(ds.setValue(0, u"Name", QStringLiteral("uno")));
    ASSERT_TRUE(ds.deleteRow(2));
    ASSERT_TRUE(ds.appendRow({{QStringLiteral("Id"), 4}}));
    // Has to undo an edit, a deletion and an insertion together, with the deleted row back in its
    // old position.
    ds.cancelUpdates();
    EXPECT_FALSE(ds.hasChanges());
    ASSERT_EQ(ds.rowCount(), 3);
    EXPECT_EQ(ds.value(0, u"Name").toString(), QStringLiteral("one"));
    EXPECT_EQ(ds.value(2, u"Name").toString(), QStringLiteral("three"));
}

}  // namespace
}  // namespace quorvane
