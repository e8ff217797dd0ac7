// ClientDataSet: the rows of a provider held by the client, with their field definitions, the
// current values and a log of the changes not yet applied (inserts, edits, deletes), from which
// the delta is built and to which the server's apply result is brought back.
#pragma once

#include "common/data_access.h"
#include "common/result.h"
#include "protocol/data_packet.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

namespace quorvane {

// A change that is still pending after an apply, with the server's reason.
struct PendingError {
    DeltaOp op = DeltaOp::Insert;
    int row = -1;  // the visible row; -1 for a deleted row
    QString message;
};

class ClientDataSet {
public:
    // Replaces fields and rows by the packet's; the change log starts empty.
    void open(DataPacket packet);
    // Drops fields, rows and changes.
    void close();
    bool isOpen() const { return m_open; }

    const QList<PacketField>& fields() const { return m_fields; }
    // Index of a field, compared without regard to case; -1 when there is none.
    int fieldIndex(QStringView name) const;
    int rowCount() const { return static_cast<int>(m_rows.size()); }

    // Current value in the form of the field's type (data_packet.h: money as exact text with
    // four decimals, "1.2500"); a null QVariant for NULL and for an unknown row or field.
    QVariant value(int row, QStringView field) const;
    QVariant value(int row, int column) const;
    // The value as read from the server (before pending edits); null for an inserted row.
    QVariant originalValue(int row, QStringView field) const;

    // Edits one field of a row. The value is brought to the field's form (a money value given
    // as text or number becomes its four-decimal text); a value that does not fit the field's
    // type, an unknown row or field is refused and changes nothing.
    Status setValue(int row, QStringView field, const QVariant& value);
    // Appends an inserted row with the given fields (others null and not sent, so the table's
    // defaults apply). Fails, changing nothing, on an unknown field or a value that does not
    // fit. Answers the new row's index.
    Result<int> appendRow(const QHash<QString, QVariant>& values);
    // Removes a row from the visible rows. A row inserted since the last apply is forgotten;
    // any other row is logged as deleted with its values as read.
    Status deleteRow(int row);

    // True when a change is pending. An edited row whose values are back to the values as read
    // is not a change.
    bool hasChanges() const;
    // The pending changes in the order they were first made: updates carry the row as read
    // (every field) and the changed fields only; inserts the fields given; deletes the row as
    // read (docs/data-packets.md).
    Delta delta() const;
    // Takes the answer to applying delta() (no change may be made in between). When the run was
    // committed, every change not listed as failed is now in the database and leaves the log
    // (an applied insert or edit is the row as read from then on); when it was rolled back
    // (fewer changes applied than were sent without error), every change stays pending. Each
    // failed change stays pending with the server's message; nothing typed is lost.
    void applyResult(const ApplyResult& result);
    // The reason the last apply gave for a pending change of a visible row; "" when none.
    QString rowError(int row) const;
    // Every pending change that the last apply rejected, in delta order.
    QList<PendingError> pendingErrors() const;
    // Forgets every pending change: edited rows get their values as read back, inserted rows go,
    // deleted rows come back at the end.
    void cancelUpdates();

    // Forgets every row and every change, keeping the fields (a dataset that only inserts
    // need not hold what it already sent).
    void dropRows();

    // The current rows as a DataSet (field names and values in the forms above).
    DataSet toDataSet() const;

private:
    enum class State { Unchanged, Inserted, Modified, Deleted };
    struct Row {
        QVariantList values;
        QVariantList original;  // as read (Modified, Deleted)
        State state = State::Unchanged;
        quint64 serial = 0;  // order of the first change, for the delta
        QSet<int> assigned;  // Inserted: the fields given
        QString error;       // the last apply's reason
    };
    // A pending change: the row's index in m_rows, or in m_deleted with deleted true.
    struct Ref {
        bool deleted = false;
        int index = 0;
    };

    Result<QVariant> normalized(int column, const QVariant& value) const;
    bool isPending(const Row& row) const;
    // The pending changes in delta order.
    QList<Ref> pendingRefs() const;
    Row& rowOf(const Ref& ref);
    const Row& rowOf(const Ref& ref) const;
    DeltaChange changeOf(const Row& row) const;
    QJsonObject rowJson(const QVariantList& values) const;

    bool m_open = false;
    QList<PacketField> m_fields;
    QList<Row> m_rows;     // visible rows
    QList<Row> m_deleted;  // rows deleted since read, pending
    quint64 m_nextSerial = 1;
};

}  // namespace quorvane
