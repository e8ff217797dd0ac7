// The hotel PMS export file "CallsLog.DBF": a dBase table owned by the PMS, to which the client
// appends one row per stored call while on line. Fields are found by name, so the PMS's own
// field order, widths and extra fields are respected; every value is formatted here to the
// width and decimals the file declares and written through shapelib.
#pragma once

#include "common/call_rec.h"
#include "common/money.h"
#include "common/result.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>

namespace quorvane {

// One exported call, already costed. Texts are cut to their field's width when written.
struct PmsCallRow {
    int32_t ext = 0;       // EXTENSION
    QDate date;            // CALLDATE; an invalid date leaves the field blank
    int32_t dur = 0;       // DURATION, seconds
    int32_t trunk = 0;     // TRUNK
    QString phone;         // PHONE, the subscriber part after classification
    int32_t accCode = 0;   // ACCOUNTCOD, 0 when the call has no access code
    Money cost;            // CALLCOST
    QString areaName;      // AREANAME, English key name (national and international calls)
    int32_t callTime = 0;  // CALLTIME, hour * 100 + minute
    int32_t callKey = 0;   // AREACODE
};

// The row for a call: call time from the call's date (0 when the call has no date).
PmsCallRow pmsRowOf(const CallRec& call, Money cost, const QString& areaName);

// A field of a new file made by PmsExportFile::createEmpty.
struct PmsFieldDef {
    QString name;      // at most 10 ASCII characters
    char type = 'C';   // 'C' character, 'N' numeric, 'D' date
    int width = 0;     // characters; 8 for a date
    int decimals = 0;  // numeric fields only
};

class PmsExportFile {
public:
    PmsExportFile() = default;
    PmsExportFile(const PmsExportFile&) = delete;
    PmsExportFile& operator=(const PmsExportFile&) = delete;

    static QString fileName() { return QStringLiteral("CallsLog.DBF"); }
    // The eleven fields in their usual order and widths: EXTENSION C10, CALLDATE D,
    // DURATION N10.0, TRUNK C5, PHONE C20, ACCOUNTCOD C10, CALLCOST N12.3, RECORDNUMB N10.0,
    // AREANAME C20, CALLTIME C15, AREACODE C9.
    static QList<PmsFieldDef> standardFields();

    // Writes a new, empty "CallsLog.DBF" in folder with the given fields (the standard ones
    // by default). The PMS normally owns and creates this file; this serves installers, tools
    // and tests. Refuses to replace an existing file. Errors name the path and the reason.
    static Status createEmpty(const QString& folder,
                              const QList<PmsFieldDef>& fields = standardFields());

    // Opens folder + "CallsLog.DBF" for appending (folder with or without a trailing
    // separator), checking it can be written. The file must exist and hold the eleven fields,
    // matched by name without regard to case, with fitting types: CALLDATE a date, DURATION
    // and CALLCOST numeric, PHONE, AREANAME and CALLTIME character, the others character or
    // numeric. Other fields may be present and are left blank. An error names the path and
    // the reason, or the field. Closes a file opened before.
    // The table itself is only held open while a record is appended (see append).
    Status open(const QString& folder);
    void close();
    bool isOpen() const { return m_open; }
    QString path() const { return m_path; }
    // Records in the file now, as its header says; 0 when not open or unreadable.
    int recordCount() const;

    // Appends one record after the records the file holds now and forces it, with the
    // header's record count, to disk before returning. The table is opened and checked again
    // for each record, so changes the PMS made meanwhile are respected. Texts longer than
    // their field are cut to it; a number that does not fit its field (whatever the field's
    // type) fails naming the field and writes nothing. RECORDNUMB and fields unknown to the
    // client stay blank. After a failed write the file is put back to the records it had and
    // the error names the path.
    Status append(const PmsCallRow& row);

    enum Field {
        kExtension,
        kCallDate,
        kDuration,
        kTrunk,
        kPhone,
        kAccountCod,
        kCallCost,
        kRecordNumb,
        kAreaName,
        kCallTime,
        kAreaCode,
        kFieldCount
    };

private:
    struct FieldSlot {
        int index = -1;  // position in the file
        char type = 'C';
        int width = 0;
        int decimals = 0;
    };

    // Opens the table at path into m_handle and reads its header and field positions.
    Status openHandle(const QString& path);
    void closeHandle();
    Status appendToHandle(const PmsCallRow& row);

    bool m_open = false;
    QString m_path;
    void* m_handle = nullptr;  // DBFHandle while a record is appended; void keeps shapelib out
    QByteArray m_header;       // the file's first 32 bytes when last opened
    std::array<FieldSlot, kFieldCount> m_fields{};
};

}  // namespace quorvane
