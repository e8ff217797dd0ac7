// ClientDataSet: visible rows with their state, deleted rows kept apart until applied.
#include "client_data_set.h"

#include <QJsonObject>

#include <algorithm>

namespace quorvane {

// Holds a table of rows in memory and logs edits on the rows themselves, so that they can be sent
// as a delta and settled later. setValue, appendRow and deleteRow move a row between states and
// give it a serial at its first change; deleted rows move to a second list. pendingRefs merges
// both lists by serial, and delta, applyResult and pendingErrors all rely on that one order. A
// change's position in the delta is its identity in the server's answer, so nothing may be edited
// between building the delta and calling applyResult.
void ClientDataSet::open(DataPacket packet) {
    close();
    m_open = true;
    m_fields = std::move(packet.fields);
    m_rows.reserve(packet.rows.size());
    for (QVariantList& values : packet.rows) {
        Row row;
        row.values = std::move(values);
        m_rows.append(std::move(row));
    }
}

void ClientDataSet::close() {
    m_open = false;
    m_fields.clear();
    m_rows.clear();
    m_deleted.clear();
}

int ClientDataSet::fieldIndex(QStringView name) const {
    for (int i = 0; i < m_fields.size(); ++i)
        if (name.compare(m_fields.at(i).name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QVariant ClientDataSet::value(int row, int column) const {
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_fields.size()) return {};
    return m_rows.at(row).values.value(column);
}

QVariant ClientDataSet::value(int row, QStringView field) const {
    return value(row, fieldIndex(field));
}

QVariant ClientDataSet::originalValue(int row, QStringView field) const {
    const int column = fieldIndex(field);
    if (row < 0 || row >= m_rows.size() || column < 0) return {};
    const Row& r = m_rows.at(row);
    // An inserted row has no values as read, and an unchanged row keeps no copy of them, so its
    // current values serve as the original.
    switch (r.state) {
        case State::Inserted: return {};
        case State::Modified:
        case State::Deleted: return r.original.value(column);
        case State::Unchanged: break;
    }
    return r.values.value(column);
}

Result<QVariant> ClientDataSet::normalized(int column, const QVariant& value) const {
    const PacketField& f = m_fields.at(column);
    // Null passes for every field type, so a field can be cleared whatever its type.
    if (value.isNull() || !value.isValid()) return QVariant();
    const auto refuse = [&](const QString& why) {
        return Result<QVariant>::failure(QStringLiteral("field ") + f.name + QStringLiteral(": ") +
                                         why);
    };
    if (f.type == FieldType::Float) {
        bool ok = false;
        value.toDouble(&ok);
        if (!ok) return refuse(QStringLiteral("not a number: ") + value.toString());
    }
    // The trip through the packet's JSON form checks the value against the type and gives it the
    // same form that changeOf later sends.
    Result<QVariant> v = packetValueFromJson(packetValueToJson(value, f.type), f.type);
    if (!v) return refuse(v.error());
    return v;
}

Status ClientDataSet::setValue(int row, QStringView field, const QVariant& value) {
    const int column = fieldIndex(field);
    if (row < 0 || row >= m_rows.size())
        return Status::failure(QStringLiteral("no row ") + QString::number(row));
    if (column < 0) return Status::failure(QStringLiteral("no field ") + field.toString());
    // Conversion comes before the row is touched, so a refused value leaves state, serial and
    // original as they were.
    const Result<QVariant> v = normalized(column, value);
    if (!v) return Status::failure(v.error());
    Row& r = m_rows[row];
    // Only the first edit saves the original and takes a serial. Later edits must not overwrite
    // that copy, or the values as read would be lost for the delta and for cancelUpdates.
    if (r.state == State::Unchanged) {
        r.original = r.values;
        r.state = State::Modified;
        r.serial = m_nextSerial++;
    }
    // Records a field set after the append, since an insert sends just the assigned fields; one
    // set to null here is sent as null rather than left out.
    if (r.state == State::Inserted) r.assigned.insert(column);
    r.values[column] = *v;
    return {};
}

Result<int> ClientDataSet::appendRow(const QHash<QString, QVariant>& values) {
    // The row is built aside and joins m_rows only once every field has passed, so a failure part
    // way leaves the set and the serial counter unchanged.
    Row r;
    r.values = QVariantList(m_fields.size());
    for (auto it = values.begin(); it != values.end(); ++it) {
        const int column = fieldIndex(it.key());
        if (column < 0) return Result<int>::failure(QStringLiteral("no field ") + it.key());
        const Result<QVariant> v = normalized(column, it.value());
        if (!v) return Result<int>::failure(v.error());
        r.values[column] = *v;
        r.assigned.insert(column);
    }
    r.state = State::Inserted;
    r.serial = m_nextSerial++;
    m_rows.append(std::move(r));
    return rowCount() - 1;
}

Status ClientDataSet::deleteRow(int row) {
    if (row < 0 || row >= m_rows.size())
        return Status::failure(QStringLiteral("no row ") + QString::number(row));
    // Rows after this one move up by one, so row indexes held by a caller go stale.
    Row r = m_rows.takeAt(row);
    if (r.state == State::Inserted) return {};
    // An edited row already has its original and serial and keeps both, so its deletion takes the
    // place of the edit in the delta order.
    if (r.state == State::Unchanged) {
        r.original = r.values;
        r.serial = m_nextSerial++;
    }
    r.state = State::Deleted;
    r.error.clear();
    m_deleted.append(std::move(r));
    return {};
}

// A row edited from 5 to 7 and back to 5 is still in state Modified, but its values equal the
// original, so nothing is sent for it. Inserted and deleted rows count without a comparison.
bool ClientDataSet::isPending(const Row& row) const {
    return row.state != State::Unchanged &&
           (row.state != State::Modified || row.values != row.original);
}

bool ClientDataSet::hasChanges() const {
    return !m_deleted.isEmpty() ||
           std::any_of(m_rows.begin(), m_rows.end(), [&](const Row& r) { return isPending(r); });
}

QList<ClientDataSet::Ref> ClientDataSet::pendingRefs() const {
    QList<Ref> refs;
    for (int i = 0; i < m_rows.size(); ++i)
        if (isPending(m_rows.at(i))) refs.append({false, i});
    for (int i = 0; i < m_deleted.size(); ++i) refs.append({true, i});
    // Visible and deleted rows are collected one list after the other, so sorting by serial is
    // what restores the order of the first changes.
    std::stable_sort(refs.begin(), refs.end(),
                     [&](const Ref& a, const Ref& b) { return rowOf(a).serial < rowOf(b).serial; });
    return refs;
}

ClientDataSet::Row& ClientDataSet::rowOf(const Ref& ref) {
    return ref.deleted ? m_deleted[ref.index] : m_rows[ref.index];
}

const ClientDataSet::Row& ClientDataSet::rowOf(const Ref& ref) const {
    return ref.deleted ? m_deleted.at(ref.index) : m_rows.at(ref.index);
}

QJsonObject ClientDataSet::rowJson(const QVariantList& values) const {
    QJsonObject json;
    for (int c = 0; c < m_fields.size(); ++c)
        json.insert(m_fields.at(c).name, packetValueToJson(values.value(c), m_fields.at(c).type));
    return json;
}

// Values are keyed by field name, not by column. An update carries the complete original besides
// the changed fields, while an insert leaves out unassigned fields altogether instead of sending
// them as null.
DeltaChange ClientDataSet::changeOf(const Row& row) const {
    DeltaChange change;
    switch (row.state) {
        case State::Inserted:
            change.op = DeltaOp::Insert;
            for (int c : row.assigned)
                change.values.insert(m_fields.at(c).name,
                                     packetValueToJson(row.values.at(c), m_fields.at(c).type));
            break;
        case State::Modified:
            change.op = DeltaOp::Update;
            change.original = rowJson(row.original);
            for (int c = 0; c < m_fields.size(); ++c)
                if (row.values.at(c) != row.original.at(c))
                    change.values.insert(m_fields.at(c).name,
                                         packetValueToJson(row.values.at(c), m_fields.at(c).type));
            break;
        case State::Deleted:
            change.op = DeltaOp::Delete;
            change.original = rowJson(row.original);
            break;
        case State::Unchanged: break;
    }
    return change;
}

Delta ClientDataSet::delta() const {
    Delta d;
    for (const Ref& ref : pendingRefs()) d.changes.append(changeOf(rowOf(ref)));
    return d;
}

void ClientDataSet::applyResult(const ApplyResult& result) {
    // Rebuilds the order delta used, so that e.change can index refs directly.
    const QList<Ref> refs = pendingRefs();
    QHash<int, QString> failed;
    for (const ApplyError& e : result.errors) failed.insert(e.change, e.message);
    // Failures are counted by distinct change, because several errors for one change share a hash
    // key. With 5 changes sent and 2 failed, 3 went without error: applied = 3 means the run was
    // committed, applied = 0 that it was rolled back.
    const qsizetype sentWithoutError = refs.size() - failed.size();
    const bool committed = failed.isEmpty() || result.applied >= sentWithoutError;
    QList<int> appliedDeletes;
    for (int i = 0; i < refs.size(); ++i) {
        Row& row = rowOf(refs.at(i));
        if (failed.contains(i)) {
            row.error = failed.value(i);
            continue;
        }
        // A change that did not fail loses its old message even after a rollback, though it stays
        // pending.
        row.error.clear();
        if (!committed) continue;
        if (row.state == State::Deleted) {
            // Removal waits until the loop is over, because taking an entry out of m_deleted now
            // would shift the indexes the remaining refs hold.
            appliedDeletes.append(refs.at(i).index);
            continue;
        }
        row.state = State::Unchanged;
        row.original.clear();
        row.assigned.clear();
    }
    // Highest index first: removing 4 and then 1 leaves each index valid, while removing 1 first
    // would turn 4 into a different row.
    std::sort(appliedDeletes.begin(), appliedDeletes.end(), std::greater<>());
    for (int index : appliedDeletes) m_deleted.removeAt(index);
}

QString ClientDataSet::rowError(int row) const {
    if (row < 0 || row >= m_rows.size()) return {};
    return m_rows.at(row).error;
}

QList<PendingError> ClientDataSet::pendingErrors() const {
    QList<PendingError> errors;
    for (const Ref& ref : pendingRefs()) {
        const Row& row = rowOf(ref);
        if (row.error.isEmpty()) continue;
        // The last case can be taken as a delete because pendingRefs never yields an unchanged
        // row.
        const DeltaOp op = row.state == State::Inserted   ? DeltaOp::Insert
                           : row.state == State::Modified ? DeltaOp::Update
                                                          : DeltaOp::Delete;
        errors.append({op, ref.deleted ? -1 : ref.index, row.error});
    }
    return errors;
}

void ClientDataSet::cancelUpdates() {
    QList<Row> kept;
    for (Row& row : m_rows) {
        if (row.state == State::Inserted) continue;
        // Values are restored before the loop below clears original, which holds the only copy of
        // them.
        if (row.state == State::Modified) row.values = row.original;
        kept.append(std::move(row));
    }
    for (Row& row : m_deleted) {
        // A row may have been edited before it was deleted, so its values are also taken from the
        // original.
        row.values = row.original;
        kept.append(std::move(row));
    }
    m_deleted.clear();
    for (Row& row : kept) {
        row.state = State::Unchanged;
        row.original.clear();
        row.error.clear();
    }
    m_rows = std::move(kept);
}

DataSet ClientDataSet::toDataSet() const {
    DataSet set;
    for (const PacketField& f : m_fields) set.fields.append(f.name);
    set.rows.reserve(m_rows.size());
    // Pending edits and inserted rows are included as they stand; deleted rows are not.
    for (const Row& row : m_rows) set.rows.append(row.values);
    return set;
}

// The set stays open and the serial counter runs on, so appendRow works straight afterwards.
void ClientDataSet::dropRows() {
    m_rows.clear();
    m_deleted.clear();
}

}  // namespace quorvane
