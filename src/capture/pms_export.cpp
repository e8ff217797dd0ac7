// The PMS export file over shapelib's DBF functions. shapelib is given file hooks so that it
// opens exactly the file we name (it otherwise picks "<name>.dbf" before "<name>.DBF" and
// creates lower-case names), forces every flush to disk, and reports I/O failures to us
// instead of printing them.
#include "pms_export.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <shapefil.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace quorvane {
namespace {

constexpr std::array<const char*, PmsExportFile::kFieldCount> kFieldNames = {
    "EXTENSION", "CALLDATE",   "DURATION", "TRUNK",    "PHONE",   "ACCOUNTCOD",
    "CALLCOST",  "RECORDNUMB", "AREANAME", "CALLTIME", "AREACODE"};

// What one shapelib call sequence needs from the hooks: the one data file it may open, and
// where failures are collected. Set for the duration of a public operation on this thread.
// After the first failure no further byte is written: shapelib goes on after a failed seek and
// would write a header it could not read back over the real one.
struct HookState {
    QByteArray dataPath;
    QStringList errors;  // a non-empty list stops all writing
};
thread_local HookState* t_hookState = nullptr;

class HookScope {
public:
    explicit HookScope(const QString& dataPath) : m_previous(t_hookState) {
        m_state.dataPath = QFile::encodeName(dataPath);
        t_hookState = &m_state;
    }
    ~HookScope() { t_hookState = m_previous; }
    HookScope(const HookScope&) = delete;
    HookScope& operator=(const HookScope&) = delete;

    bool failed() const { return !m_state.errors.isEmpty(); }
    QString errors() const {
        QStringList e = m_state.errors;
        e.removeDuplicates();
        return e.join(QStringLiteral("; "));
    }

private:
    HookState m_state;
    HookState* m_previous;
};

void noteError(const QString& text) {
    if (t_hookState != nullptr) t_hookState->errors.append(text);
}

void noteErrno(const char* what) {
    noteError(QStringLiteral("%1: %2").arg(QLatin1StringView(what), qt_error_string(errno)));
}

FILE* fileOf(SAFile f) {
    return reinterpret_cast<FILE*>(f);
}

bool isDataFileName(const char* name) {
    const QByteArray n = QByteArray(name).toLower();
    return n.endsWith(".dbf");
}

SAFile hookOpen(const char* name, const char* access) {
    const bool data = isDataFileName(name);
    // Side files (the ".cpg" code page file) may be read but never written or created.
    if (!data && std::strchr(access, 'r') == nullptr) return nullptr;
    const QByteArray target =
        data && t_hookState != nullptr ? t_hookState->dataPath : QByteArray(name);
    FILE* f = std::fopen(target.constData(), access);
    if (f == nullptr && data) noteErrno("open failed");
    return reinterpret_cast<SAFile>(f);
}

SAOffset hookRead(void* p, SAOffset size, SAOffset count, SAFile f) {
    return std::fread(p, size, count, fileOf(f));
}

SAOffset hookWrite(void* p, SAOffset size, SAOffset count, SAFile f) {
    if (t_hookState != nullptr && !t_hookState->errors.isEmpty()) return 0;
    const SAOffset written = std::fwrite(p, size, count, fileOf(f));
    if (written != count) noteErrno("write failed");
    return written;
}

SAOffset hookSeek(SAFile f, SAOffset offset, int whence) {
    const int rc = std::fseek(fileOf(f), static_cast<long>(offset), whence);
    if (rc != 0) noteErrno("seek failed");
    return static_cast<SAOffset>(rc);
}

SAOffset hookTell(SAFile f) {
    return static_cast<SAOffset>(std::ftell(fileOf(f)));
}

// The PMS reads the file while we append, and a power cut must not lose an exported call:
// every flush goes through to the disk.
int hookFlush(SAFile f) {
    FILE* file = fileOf(f);
    if (t_hookState != nullptr && !t_hookState->errors.isEmpty()) return EOF;
    if (std::fflush(file) != 0) {
        noteErrno("write failed");
        return EOF;
    }
    if (::fsync(fileno(file)) != 0) {
        noteErrno("flush to disk failed");
        return EOF;
    }
    return 0;
}

int hookClose(SAFile f) {
    const int rc = std::fclose(fileOf(f));
    if (rc != 0) noteErrno("close failed");
    return rc;
}

// shapelib removes a stale ".cpg" when it creates a table; files beside the PMS's table are
// not ours to delete.
int hookRemove(const char*) {
    return 0;
}

void hookError(const char* message) {
    noteError(QString::fromLocal8Bit(message).trimmed());
}

SAHooks fileHooks() {
    SAHooks h;
    SASetupDefaultHooks(&h);
    h.FOpen = hookOpen;
    h.FRead = hookRead;
    h.FWrite = hookWrite;
    h.FSeek = hookSeek;
    h.FTell = hookTell;
    h.FFlush = hookFlush;
    h.FClose = hookClose;
    h.Remove = hookRemove;
    h.Error = hookError;
    return h;
}

DBFHandle handleOf(void* h) {
    return static_cast<DBFHandle>(h);
}

bool isNumericType(char type) {
    return type == 'N' || type == 'F';
}

// value (ten-thousandths) as plain decimal text with exactly `decimals` decimals (a field may
// declare more than the four money keeps: zeros fill them).
QByteArray decimalText(int64_t raw, int decimals) {
    QByteArray text = Money::fromRaw(raw).toFixed(std::min(decimals, 4)).toLatin1();
    if (decimals > 4) text += QByteArray(decimals - 4, '0');
    return text;
}

// Puts the file back to `count` records after a failed append: the header as it was read at
// opening with that record count, the length (dropping a partly written record) and the
// end-of-file mark. The dBase header holds the record count, the header length and the record
// length little-endian at offsets 4, 8 and 10.
QString restoreRecordCount(const QString& path, QByteArray header, int count) {
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite)) return f.errorString();
    auto u16 = [&](int at) {
        return static_cast<qint64>(static_cast<uchar>(header[at]) |
                                   (static_cast<uchar>(header[at + 1]) << 8));
    };
    const qint64 end = u16(8) + u16(10) * count;
    for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<char>((count >> (8 * i)) & 0xff);
    bool ok = f.write(header) == header.size();
    if (ok && f.size() >= end) ok = f.resize(end) && f.seek(end) && f.write("\x1a", 1) == 1;
    ok = ok && f.flush() && ::fsync(f.handle()) == 0;
    return ok ? QString() : f.errorString();
}

QString fieldDesc(char type, int width, int decimals) {
    QString d = QStringLiteral("%1%2").arg(QLatin1Char(type)).arg(width);
    if (decimals > 0) d += QStringLiteral(".%1").arg(decimals);
    return d;
}

}  // namespace

PmsCallRow pmsRowOf(const CallRec& call, Money cost, const QString& areaName) {
    PmsCallRow row;
    row.ext = call.Ext;
    row.date = call.Date.date();
    row.dur = call.Dur;
    row.trunk = call.Trunk;
    row.phone = call.Phone;
    row.accCode = call.Acc_code;
    row.cost = cost;
    row.areaName = areaName;
    row.callTime = callTimeOf(call);
    row.callKey = call.CallKey;
    return row;
}

QList<PmsFieldDef> PmsExportFile::standardFields() {
    auto f = [](const char* name, char type, int width, int decimals) {
        return PmsFieldDef{QString::fromLatin1(name), type, width, decimals};
    };
    return {f("EXTENSION", 'C', 10, 0), f("CALLDATE", 'D', 8, 0),    f("DURATION", 'N', 10, 0),
            f("TRUNK", 'C', 5, 0),      f("PHONE", 'C', 20, 0),      f("ACCOUNTCOD", 'C', 10, 0),
            f("CALLCOST", 'N', 12, 3),  f("RECORDNUMB", 'N', 10, 0), f("AREANAME", 'C', 20, 0),
            f("CALLTIME", 'C', 15, 0),  f("AREACODE", 'C', 9, 0)};
}

Status PmsExportFile::createEmpty(const QString& folder, const QList<PmsFieldDef>& fields) {
    const QString path = QDir(folder).filePath(fileName());
    if (QFileInfo::exists(path))
        return Status::failure(QStringLiteral("PMS file %1 already exists").arg(path));
    if (fields.isEmpty()) return Status::failure(QStringLiteral("a PMS file needs fields"));
    for (const PmsFieldDef& f : fields) {
        const bool nameOk = !f.name.isEmpty() && f.name.size() <= 10 &&
                            f.name.toLatin1() == f.name.toUtf8() && !f.name.contains(u' ');
        const bool shapeOk = (f.type == 'C' && f.width >= 1 && f.width <= 254 && f.decimals == 0) ||
                             (f.type == 'N' && f.width >= 1 && f.width <= 20 && f.decimals >= 0 &&
                              (f.decimals == 0 || f.decimals <= f.width - 2)) ||
                             (f.type == 'D' && f.width == 8 && f.decimals == 0);
        if (!nameOk || !shapeOk) {
            return Status::failure(QStringLiteral("invalid PMS field %1 %2")
                                       .arg(f.name, fieldDesc(f.type, f.width, f.decimals)));
        }
    }

    // Built under a temporary name and renamed, so a half-written table never carries the
    // name the PMS looks for.
    const QString temp = path + QStringLiteral(".new");
    QFile::remove(temp);
    {
        HookScope scope(temp);
        SAHooks hooks = fileHooks();
        DBFHandle h = DBFCreateLL(QFile::encodeName(temp).constData(), "LDID/87", &hooks);
        if (h == nullptr) {
            return Status::failure(
                QStringLiteral("cannot create PMS file %1: %2").arg(path, scope.errors()));
        }
        for (const PmsFieldDef& f : fields) {
            if (DBFAddNativeFieldType(h, f.name.toLatin1().constData(), f.type, f.width,
                                      f.decimals) < 0) {
                DBFClose(h);
                QFile::remove(temp);
                return Status::failure(
                    QStringLiteral("cannot add field %1 to PMS file %2").arg(f.name, path));
            }
        }
        DBFClose(h);
        if (scope.failed()) {
            QFile::remove(temp);
            return Status::failure(
                QStringLiteral("cannot write PMS file %1: %2").arg(path, scope.errors()));
        }
    }
    if (!QFile::rename(temp, path)) {
        QFile::remove(temp);
        return Status::failure(QStringLiteral("cannot create PMS file %1").arg(path));
    }
    return {};
}

Status PmsExportFile::open(const QString& folder) {
    close();
    m_path = QDir(folder).filePath(fileName());
    if (Status s = openHandle(m_path); !s) return s;
    closeHandle();
    m_open = true;
    return {};
}

void PmsExportFile::close() {
    m_open = false;
}

int PmsExportFile::recordCount() const {
    QFile f(m_path);
    if (!m_open || !f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray head = f.read(8);
    if (head.size() < 8) return 0;
    uint32_t count = 0;
    for (int i = 3; i >= 0; --i) count = (count << 8) | static_cast<uchar>(head[4 + i]);
    return static_cast<int>(count);
}

Status PmsExportFile::openHandle(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return Status::failure(QStringLiteral("cannot open PMS file %1: file not found").arg(path));
    if (!info.isFile())
        return Status::failure(QStringLiteral("cannot open PMS file %1: not a file").arg(path));

    // The header as found, to put back should an append fail half-way.
    QByteArray header;
    {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) header = f.read(32);
        if (header.size() < 32) {
            return Status::failure(QStringLiteral("cannot open PMS file %1: %2")
                                       .arg(path, f.error() != QFile::NoError
                                                      ? f.errorString()
                                                      : QStringLiteral("not a dBase file")));
        }
    }

    HookScope scope(path);
    SAHooks hooks = fileHooks();
    DBFHandle h = DBFOpenLL(QFile::encodeName(path).constData(), "rb+", &hooks);
    if (h == nullptr) {
        const QString why = scope.failed() ? scope.errors() : QStringLiteral("not a dBase file");
        return Status::failure(QStringLiteral("cannot open PMS file %1: %2").arg(path, why));
    }

    std::array<FieldSlot, kFieldCount> found{};
    const int count = DBFGetFieldCount(h);
    for (int i = 0; i < count; ++i) {
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        int width = 0;
        int decimals = 0;
        DBFGetFieldInfo(h, i, name, &width, &decimals);
        const QString fieldName = QString::fromLatin1(name).trimmed();
        for (int k = 0; k < kFieldCount; ++k) {
            if (found[k].index < 0 &&
                fieldName.compare(QLatin1StringView(kFieldNames[k]), Qt::CaseInsensitive) == 0) {
                found[k] = FieldSlot{i, DBFGetNativeFieldType(h, i), width, decimals};
            }
        }
    }

    auto fail = [&](const QString& why) {
        DBFClose(h);
        return Status::failure(QStringLiteral("PMS file %1: %2").arg(path, why));
    };
    for (int k = 0; k < kFieldCount; ++k) {
        const FieldSlot& s = found[k];
        const QLatin1StringView name(kFieldNames[k]);
        if (s.index < 0) return fail(QStringLiteral("field %1 is missing").arg(name));
        bool fits = true;
        switch (k) {
            case kCallDate: fits = s.type == 'D' && s.width == 8; break;
            case kDuration:
            case kCallCost: fits = isNumericType(s.type); break;
            case kPhone:
            case kAreaName:
            case kCallTime: fits = s.type == 'C'; break;
            case kRecordNumb: break;
            default: fits = s.type == 'C' || isNumericType(s.type);
        }
        if (!fits) {
            return fail(QStringLiteral("field %1 has an unsuitable type %2")
                            .arg(name, fieldDesc(s.type, s.width, s.decimals)));
        }
    }

    m_handle = h;
    m_header = header;
    m_fields = found;
    return {};
}

void PmsExportFile::closeHandle() {
    if (m_handle == nullptr) return;
    HookScope scope(m_path);
    DBFClose(handleOf(m_handle));
    m_handle = nullptr;
}

Status PmsExportFile::append(const PmsCallRow& row) {
    if (!m_open) return Status::failure(QStringLiteral("the PMS file is not open"));
    // Opened afresh for every record: whatever the PMS did to its file since the last call
    // (records added, the table rebuilt) is seen, and the file is never held open between
    // calls.
    if (Status s = openHandle(m_path); !s) return s;
    const Status written = appendToHandle(row);
    closeHandle();
    return written;
}

Status PmsExportFile::appendToHandle(const PmsCallRow& row) {
    // Every value is formatted to its field's exact width first, so nothing is written when
    // one does not fit.
    std::array<QByteArray, kFieldCount> values;
    auto number = [&](Field k, int64_t raw) -> Status {
        const FieldSlot& s = m_fields[k];
        QByteArray text = decimalText(raw, isNumericType(s.type) ? s.decimals : 0);
        if (text.size() > s.width) {
            return Status::failure(
                QStringLiteral("value %1 does not fit field %2 (%3) of PMS file %4")
                    .arg(QString::fromLatin1(text), QLatin1StringView(kFieldNames[k]),
                         fieldDesc(s.type, s.width, s.decimals), m_path));
        }
        // dBase numbers stand right-aligned; numbers kept as characters start at the left.
        values[k] = isNumericType(s.type) ? text.rightJustified(s.width, ' ')
                                          : text.leftJustified(s.width, ' ');
        return {};
    };
    auto text = [&](Field k, const QString& value) {
        QByteArray bytes = value.toLatin1();
        bytes.replace('\0', ' ');
        values[k] = bytes.leftJustified(m_fields[k].width, ' ', true);
    };
    auto units = [](int32_t v) { return Money::fromUnits(v).raw(); };

    for (const auto& [k, raw] :
         {std::pair{kExtension, units(row.ext)}, std::pair{kDuration, units(row.dur)},
          std::pair{kTrunk, units(row.trunk)}, std::pair{kAccountCod, units(row.accCode)},
          std::pair{kCallCost, row.cost.raw()}, std::pair{kAreaCode, units(row.callKey)}}) {
        if (Status s = number(k, raw); !s) return s;
    }
    text(kPhone, row.phone);
    text(kAreaName, row.areaName);
    text(kCallTime, QStringLiteral("%1:%2").arg(row.callTime / 100).arg(row.callTime % 100));
    if (row.date.isValid() && row.date.year() >= 1 && row.date.year() <= 9999) {
        values[kCallDate] = row.date.toString(QStringLiteral("yyyyMMdd")).toLatin1();
    } else if (row.date.isValid()) {
        return Status::failure(QStringLiteral("date %1 does not fit field CALLDATE of PMS file %2")
                                   .arg(row.date.toString(Qt::ISODate), m_path));
    } else {
        values[kCallDate] = QByteArray(8, ' ');
    }

    HookScope scope(m_path);
    DBFHandle h = handleOf(m_handle);
    const int record = DBFGetRecordCount(h);
    for (int k = 0; k < kFieldCount; ++k) {
        if (k == kRecordNumb) continue;
        // The text has exactly the field's width, which shapelib copies as it stands; its
        // typed writers would reformat numbers through a double.
        if (!DBFWriteAttributeDirectly(h, record, m_fields[k].index, values[k].data())) {
            noteError(
                QStringLiteral("field %1 not written").arg(QLatin1StringView(kFieldNames[k])));
            break;
        }
    }
    // Writes the record, then the header with the new record count, and forces both to disk;
    // closing writes the same header once more.
    DBFUpdateHeader(h);
    const bool added = DBFGetRecordCount(h) == record + 1;
    DBFClose(h);
    m_handle = nullptr;
    if (scope.failed() || !added) {
        const QString why = scope.failed() ? scope.errors() : QStringLiteral("record not added");
        // Part of the record or the header may have reached the disk. Put the file back to
        // the records it had, so the PMS never sees a count that runs past the data.
        QString message = QStringLiteral("cannot write PMS file %1: %2").arg(m_path, why);
        const QString repair = restoreRecordCount(m_path, m_header, record);
        if (!repair.isEmpty())
            message += QStringLiteral("; restoring its record count failed: ") + repair;
        return Status::failure(message);
    }
    return {};
}

}  // namespace quorvane
