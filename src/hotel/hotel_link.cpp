// The hotel link's statements on the hotel database.
#include "hotel_link.h"

#include "common/date_time.h"
#include "common/sql_literal.h"
#include "dbadmin/sql_data_access.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>
#include <map>

namespace quorvane {

namespace {

// The last error of each link, for the calling thread.
thread_local std::map<quint64, QString> t_lastErrors;

// The five hotel tables joined as the system reads them: each room with its type, its status
// and its stays.

// A sum of the hotel database brought to the ten-thousandth; 0 for a sum over no rows.
Result<Money> sumOf(DataAccess& data, const QString& table, const QString& field,
                    const QString& criteria) {
    const Result<QVariant> sum = data.DSum(table, field, criteria);
    if (!sum) return Result<Money>::failure(sum.error());
    if (sum->isNull()) return Money();
    return Money::fromVariant(*sum);
}

// Keeps two failures apart: the count itself failing passes on the database's error, while a count
// of 0 gets a text naming the service. Service 12 is looked for with "(List_id=5) And
// (Item_id=12)".
Status requireServiceInList(DataAccess& data, int serviceId) {
    const Result<qint64> rows =
        data.DCount(QStringLiteral("Lists"), QStringLiteral("(List_id=5) And (Item_id=") +
                                                 QString::number(serviceId) + u')');
    if (!rows) return Status::failure(rows.error());
    if (*rows == 0)
        return Status::failure(
            QStringLiteral("the hotel service %1 is not in the hotel's list of services (list 5)")
                .arg(serviceId));
    return {};
}

// A connection of its own on the calling thread, removed when the object ends.
class OneOffConnection {
public:
    // Qt's connection names are shared by the whole process, and adding a name again replaces the
    // connection that had it. The atomic counter therefore gives each object its own name, from
    // "qv_hotel_once_1" on, even when two threads start at once.
    OneOffConnection() {
        static std::atomic<int> serial{0};
        m_name = QStringLiteral("qv_hotel_once_") + QString::number(++serial);
    }
    // Whatever uses the connection must be gone by now, so declare this object before any data
    // access or query that works on its name.
    ~OneOffConnection() { closeHotelDatabase(m_name); }
    // A copy would share the name, and the first of the two to end would close the connection
    // under the other.
    OneOffConnection(const OneOffConnection&) = delete;
    OneOffConnection& operator=(const OneOffConnection&) = delete;
    const QString& name() const { return m_name; }

private:
    QString m_name;
};

}  // namespace

// The serial, not the object's address, keys the error map: an address can be used again by a
// later link, which would then find the errors of the former one.
HotelLink::HotelLink(HotelSettingsLoader loader)
    : m_loader(std::move(loader)), m_serial(s_nextSerial++) {}

// Only the destroying thread's map can be reached here. Entries in the maps of other threads stay
// until those threads end, but no later link reads them because a serial is not handed out twice.
HotelLink::~HotelLink() {
    t_lastErrors.erase(m_serial);
}

// Looks up with find, as operator[] would add an entry for a link that has not been called on this
// thread.
QString HotelLink::lastError() const {
    const auto it = t_lastErrors.find(m_serial);
    return it == t_lastErrors.end() ? QString() : it->second;
}

// Stores the outcome of a success too, which replaces the error of an earlier call. The status is
// handed back unchanged so that a public method can wrap its whole body in one expression; the
// private onUsableLink does not record anything itself.
Status HotelLink::remember(Status status) {
    t_lastErrors[m_serial] = status.error();
    return status;
}

// The common gate of the hotel methods: load the user's settings, refuse when the link is off,
// then check the service and do the work within one run on the hotel connection. An error from any
// step comes back as the status, and work is not called after a failed check.
Status HotelLink::onUsableLink(
    int userId, const std::function<Status(DataAccess&, const HotelLinkSettings&)>& work) {
    const HotelLinkSettings settings = m_loader(userId);
    // Decided before the connection is asked for, so a link that is off costs no connection
    // attempt.
    if (!settings.linkOn) return Status::failure(QStringLiteral("the hotel link is off"));
    return m_hotel.run(settings.connStr, [&](DataAccess& data) {
        if (const Status s = requireServiceInList(data, settings.serviceId); !s) return s;
        return work(data, settings);
    });
}

bool HotelLink::LinkToLodgeramaOk(int User_Id) {
    // The work is empty because the checks of onUsableLink are themselves the answer.
    return remember(onUsableLink(User_Id,
                                 [](DataAccess&, const HotelLinkSettings&) { return Status(); }))
        .ok();
}

// Does not pass through onUsableLink: it depends on pmsOn instead of linkOn, needs no service in
// list 5 and keeps its connection in m_pms, although the connection text is the same setting.
bool HotelLink::LinkToPMSOk(int User_Id) {
    const HotelLinkSettings settings = m_loader(User_Id);
    if (!settings.pmsOn)
        return remember(Status::failure(QStringLiteral("the property-management link is off")))
            .ok();
    return remember(m_pms.run(settings.connStr,
                              [](DataAccess& data) {
                                  // The statement names no table, so it tests that the connection
                                  // answers without needing anything of the schema.
                                  const Result<DataSet> answer =
                                      data.openDataSet(QString(), QStringLiteral("Select 1"));
                                  return answer ? Status() : Status::failure(answer.error());
                              }))
        .ok();
}

Status HotelLink::LodgeramaServiceAdd(int Rent_id, int Trans_date, int Trans_time, int Trans_id,
                                      int User_Id, Money Cost) {
    return remember(onUsableLink(User_Id, [&](DataAccess& data, const HotelLinkSettings& s) {
        // The maximum is null for a bill without lines, which leaves row at 1. With a highest
        // Row_id of 4 the new line gets 5.
        const Result<QVariant> last =
            data.DMax(QStringLiteral("Bills_c"), QStringLiteral("Row_id"),
                      QStringLiteral("Bill_id=") + QString::number(Rent_id));
        if (!last) return Status::failure(last.error());
        qint64 row = 1;
        if (!last->isNull()) {
            bool ok = false;
            row = last->toLongLong(&ok) + 1;
            // A value that is not a number converts to 0 and would give row 1, so the flag has to
            // be looked at before row is used.
            if (!ok)
                return Status::failure(
                    QStringLiteral("the last Row_id of bill %1 is not a number").arg(Rent_id));
        }
        // The order must match the column list of the Insert below, since the values are joined by
        // position. The last one, Trans_id, lands in RefServiceID, by which LodgeramaServiceDel
        // finds the line again.
        const QStringList values = {QString::number(Rent_id),
                                    QString::number(row),
                                    QString::number(s.serviceId),
                                    QString::number(Trans_date),
                                    QString::number(gregorianToHijri(Trans_date)),
                                    QString::number(Trans_time),
                                    QStringLiteral("1"),
                                    Cost.toString(),
                                    QString::number(User_Id),
                                    QString::number(Trans_id)};
        return data.Exec(QStringLiteral("Insert Into Bills_c (Bill_id, Row_id, Service_id, "
                                        "Service_date,Service_dateH, Service_time,  Qty, Cost,  "
                                        "User_id,RefServiceID) Values (") +
                         values.join(QStringLiteral(", ")) + QStringLiteral(");"));
    }));
}

Status HotelLink::LodgeramaServiceDel(int Trans_id, int Rent_id, int User_Id) {
    // All three conditions must hold, so other services on the bill stay. The service number is
    // the one in the settings now: lines charged under a different Svc_id are not matched.
    return remember(onUsableLink(User_Id, [&](DataAccess& data, const HotelLinkSettings& s) {
        return data.Exec(QStringLiteral("Delete * From [Bills_c] Where (Service_id=") +
                         QString::number(s.serviceId) + QStringLiteral(") And ") +
                         QStringLiteral("(Bill_id=") + QString::number(Rent_id) +
                         QStringLiteral(" ) and (RefServiceID = ") + QString::number(Trans_id) +
                         u')');
    }));
}

Status HotelLink::UpdateRentalCost(int RentID) {
    // The discount passed is zero, and ReCalcBill stores what it is given, so this call also sets
    // the bill's Special_disc to 0.
    return ReCalcBill(Money::fromUnits(RentID), Money(), QString());
}

// Reads four sums and then writes the header with a single Update. Every sum is checked before
// that statement, so a failed read leaves the old header as it was instead of counting the missing
// sum as 0.
Status HotelLink::ReCalcBill(Money Bill_id, Money vDisc, const QString& /*vDiscReason*/) {
    return remember(onUsableLink(0, [&](DataAccess& data, const HotelLinkSettings&) {
        // The same criterion selects the rows of Bills_b, Bills_c and Vouchers and the header row
        // in Bills_a.
        const QString criterion = QStringLiteral("Bill_id=") + Bill_id.toShortString();
        const QString payments =
            criterion + QStringLiteral(" And (Deleted=0) And (Voucher_Type<5)");
        const Result<Money> rooms =
            sumOf(data, QStringLiteral("Bills_b"), QStringLiteral("Cost"), criterion);
        if (!rooms) return Status::failure(rooms.error());
        // The product is taken per line before summing: 2 at 10 and 1 at 5 give 25.
        const Result<Money> services =
            sumOf(data, QStringLiteral("Bills_c"), QStringLiteral("Qty * Cost"), criterion);
        if (!services) return Status::failure(services.error());
        const Result<Money> credits =
            sumOf(data, QStringLiteral("Vouchers"), QStringLiteral("Credits"), payments);
        if (!credits) return Status::failure(credits.error());
        const Result<Money> debits =
            sumOf(data, QStringLiteral("Vouchers"), QStringLiteral("Debits"), payments);
        if (!debits) return Status::failure(debits.error());
        // With rooms 300, services 45.50 and a discount of 20, Total_cost becomes 325.50. Vouchers
        // with credits 200 and debits 50 make Credits 150; they do not lower Total_cost.
        const Money charges = *rooms + *services;
        return data.Exec(QStringLiteral("Update Bills_a Set Total_cost = ") +
                         (charges - vDisc).toString() + QStringLiteral(", ") +
                         QStringLiteral("Special_disc = ") + vDisc.toString() +
                         QStringLiteral(", ") + QStringLiteral("Credits = ") +
                         (*credits - *debits).toString() + QStringLiteral(" Where ") + criterion);
    }));
}

int HotelLink::GetRentID(const QString& RoomID) {
    // The work can only return a Status, so the stay leaves the lambda through this captured
    // variable, which is still 0 after any failure.
    int stay = 0;
    // The room criterion names Units' unit_id: bills_b has a column of that name too, and both
    // back ends refuse the unqualified name as ambiguous.
    remember(onUsableLink(0, [&](DataAccess& data, const HotelLinkSettings&) {
        // The join keeps rooms without a stay, but their checked_out is null and fails the test
        // for 0, so they drop out here.
        const Result<DataSet> rows = data.openDataSet(
            QString(), QStringLiteral("Select  d.bill_ID  from ") + hotelRoomJoinSql() +
                           QStringLiteral("  where  ") + u'(' + QStringLiteral("a.Unit_id = ") +
                           sqlQuote(RoomID) + u')' + QStringLiteral("    and (d.checked_out=0)"));
        if (!rows) return Status::failure(rows.error());
        // No row is a success with stay 0, so lastError() is empty then; this is how a caller
        // tells an empty room from an unusable link.
        if (!rows->rows.isEmpty() && !rows->rows.first().isEmpty())
            stay = rows->rows.first().first().toInt();
        return Status();
    }));
    return stay;
}

bool HotelLink::GetRoomDetails(int Rent_id, QString& _Room_id, QString& _CustName) {
    // Cleared before anything can fail, so that no exit leaves the caller's former texts standing.
    _Room_id.clear();
    _CustName.clear();
    if (Rent_id == 0) {
        // Stay 0 means no stay and is not an error. The empty status wipes the error of an earlier
        // call, which lastError() would otherwise still report.
        remember({});
        return false;
    }
    bool found = false;
    remember(onUsableLink(0, [&](DataAccess& data, const HotelLinkSettings&) {
        const Result<DataSet> rows = data.openDataSet(
            QString(), storedGuestQuerySql() +
                           QStringLiteral("   where(  d.checked_out=0 )and (d.bill_ID=") +
                           QString::number(Rent_id) + QStringLiteral(") "));
        if (!rows) return Status::failure(rows.error());
        if (rows->rowCount() > 0) {
            // The names are the column aliases of storedGuestQuerySql and must follow any change
            // there. A stay whose customer is missing still counts as found, with an empty name.
            _Room_id = rows->value(0, u"unit_id").toString();
            _CustName = rows->value(0, u"Guest_Name").toString();
            found = true;
        }
        return Status();
    }));
    return found;
}

Result<bool> HotelLink::checkedOut(int billId) {
    bool left = false;
    const Status s = remember(onUsableLink(0, [&](DataAccess& data, const HotelLinkSettings&) {
        const Result<QVariant> flag =
            data.DLookup(QStringLiteral("Bills_a"), QStringLiteral("Checked_out"),
                         QStringLiteral("Bill_id=") + QString::number(billId));
        if (!flag) return Status::failure(flag.error());
        // A null flag, from a missing bill or an unset column, means not left, and so does any
        // number other than 1.
        left = !flag->isNull() && flag->toInt() == 1;
        return Status();
    }));
    // A failed look-up is passed on as a failure and not as false, so a caller can tell "still
    // staying" from "could not ask".
    if (!s) return Result<bool>::failure(s.error());
    return left;
}

Status HotelLink::withHotelData(int userId, const std::function<Status(DataAccess&)>& work) {
    // The settings are dropped because the callers' work takes only the data access. An error
    // returned by that work is recorded for lastError() as well.
    return remember(onUsableLink(
        userId, [&](DataAccess& data, const HotelLinkSettings&) { return work(data); }));
}

Result<DataSet> hotelServices(const HotelConnectionInfo& info) {
    // Declared first so that it is destroyed last, after the data access that uses its name. Its
    // destructor also runs when opening fails.
    OneOffConnection connection;
    if (const Status s = openHotelDatabase(info, connection.name()); !s)
        return Result<DataSet>::failure(s.error());
    SqlDataAccess data(connection.name(), info.kind == HotelDbKind::PostgreSQL);
    return data.openDataSet(
        QString(), QStringLiteral("Select * From Lists Where List_id=5  Order By Item_id;"));
}

Result<QStringList> listDatabases(const HotelConnectionInfo& info) {
    using R = Result<QStringList>;
    if (info.kind != HotelDbKind::PostgreSQL)
        return R::failure(QStringLiteral(
            "a SQLite hotel database is a single file: there is no list of databases"));
    OneOffConnection connection;
    // A PostgreSQL session belongs to one database, so even listing the databases needs one to
    // connect to.
    const QString database = info.database.isEmpty() ? QStringLiteral("postgres") : info.database;
    if (const Status s = openHotelDatabase(info, connection.name(), database); !s)
        return R::failure(s.error());
    // Kept outside the block below, which ends the query and its database handle before the
    // connection is removed; Qt warns when a connection is removed while still in use.
    QStringList names;
    {
        // A catalogue query: back-end text, past the dialect layer.
        QSqlQuery query(QSqlDatabase::database(connection.name(), false));
        if (!query.exec(QStringLiteral("SELECT datname FROM pg_database WHERE datallowconn AND "
                                       "NOT datistemplate ORDER BY datname")))
            return R::failure(query.lastError().text());
        while (query.next()) names << query.value(0).toString();
    }
    return names;
}

}  // namespace quorvane
