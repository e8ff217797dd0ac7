// HotelLink: the statements the system issues against the hotel product's database, where an
// invoice of a hotel guest is charged as a service line on the guest's bill: checking that the
// link is usable, adding and removing an invoice's line, recalculating a bill, finding the stay
// of a room and the room and guest of a stay. docs/hotel.md describes the tables.
//
// Every method reloads the link settings for its user, runs on the calling thread's hotel
// connection (HotelConnections: opened on first use, opened again after the ConnStr changed or
// the hotel database was restarted) and answers its neutral result (false, 0, empty, nothing
// written) when the link is off, its service is missing from the hotel's list 5, the hotel
// database cannot be reached or a statement fails; lastError() then says why. An unreachable
// PostgreSQL server answers within the connect timeout (hotel_connection.h). Safe to call from
// any thread.
#pragma once

#include "hotel_connection.h"
#include "hotel_connections.h"
#include "hotel_queries.h"

#include "common/data_access.h"
#include "common/money.h"
#include "common/result.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace quorvane {

// The hotel link settings of the server settings store.
struct HotelLinkSettings {
    bool linkOn = false;  // "LinkToLodgerama": the hotel link is on
    int serviceId = 0;    // "Svc_id": the hotel service (item of list 5) invoices are charged as
    QString connStr;      // "ConnStr": the hotel connection text (hotel_connection.h)
    bool pmsOn = false;   // "LinkToPms": the property-management link is on
};

// Reads the settings in force for a user (the server reloads them from its settings store).
// Called on the thread of the call, so it must be safe to call from any thread.
using HotelSettingsLoader = std::function<HotelLinkSettings(int userId)>;

class HotelLink {
public:
    explicit HotelLink(HotelSettingsLoader loader);
    ~HotelLink();
    HotelLink(const HotelLink&) = delete;
    HotelLink& operator=(const HotelLink&) = delete;

    // True exactly when the link is on for User_Id, the hotel database is reachable and its
    // "Lists" has the row "(List_id=5) And (Item_id=<Svc_id>)".
    bool LinkToLodgeramaOk(int User_Id);
    // True exactly when the property-management link is on for User_Id and a connection to the
    // database of "ConnStr" is open and answers.
    bool LinkToPMSOk(int User_Id);

    // Charges an invoice to a stay's bill: a "Bills_c" line of bill Rent_id with the next
    // "Row_id" of that bill (1 for the first), the service "Svc_id", Trans_date (yyyymmdd), its
    // Hijri date number, Trans_time (hhmm), quantity 1, Cost to the ten-thousandth, User_Id and
    // Trans_id (the invoice number) as "RefServiceID". Fails, writing nothing, when the link is
    // not usable for User_Id or a statement fails.
    Status LodgeramaServiceAdd(int Rent_id, int Trans_date, int Trans_time, int Trans_id,
                               int User_Id, Money Cost);
    // Removes the lines of invoice Trans_id from bill Rent_id (under the service "Svc_id").
    // Removing nothing is success. Fails when the link is not usable or the statement fails.
    Status LodgeramaServiceDel(int Trans_id, int Rent_id, int User_Id);
    // ReCalcBill(RentID, 0, "").
    Status UpdateRentalCost(int RentID);
    // Recalculates the header of bill Bill_id: "Total_cost" = room charges ("Cost" of
    // "Bills_b") + the sum of "Qty * Cost" of its "Bills_c" lines - vDisc; "Special_disc" =
    // vDisc; "Credits" = credits - debits of its "Vouchers" with Deleted=0 and Voucher_Type<5.
    // Each sum is brought to the ten-thousandth; a sum over no rows is 0. vDiscReason is not
    // stored. Fails, changing nothing, when the link is not usable (user 0) or a statement
    // fails.
    Status ReCalcBill(Money Bill_id, Money vDisc, const QString& vDiscReason);

    // The stay ("bill_ID") that is not checked out in room RoomID; 0 when there is none or the
    // link is not usable (user 0).
    int GetRentID(const QString& RoomID);
    // The room ("unit_id") and the guest's name of stay Rent_id when it is not checked out:
    // true and both set; otherwise false and both empty (also for Rent_id 0 and when the link
    // is not usable for user 0).
    bool GetRoomDetails(int Rent_id, QString& _Room_id, QString& _CustName);

    // Whether the guest of bill billId has left: its "Bills_a"."Checked_out" equals 1 (false for
    // a bill that does not exist). Fails when the link is not usable (user 0) or the look-up
    // fails. Asked before a hotel invoice is deleted.
    Result<bool> checkedOut(int billId);

    // Runs work on the calling thread's hotel connection when the link is usable for userId
    // (as LinkToLodgeramaOk), with the reconnect of HotelConnections::run; for the hotel
    // providers and look-ups of the server. Fails with the reason when the link is not usable.
    Status withHotelData(int userId, const std::function<Status(DataAccess&)>& work);

    // Why the last call of the calling thread on this link answered its neutral result; empty
    // after a call that succeeded (also one that found nothing, such as a room without a stay).
    QString lastError() const;

private:
    Status onUsableLink(int userId,
                        const std::function<Status(DataAccess&, const HotelLinkSettings&)>& work);
    Status remember(Status status);

    HotelSettingsLoader m_loader;
    HotelConnections m_hotel;  // the hotel database
    HotelConnections m_pms;    // the property-management database
    const quint64 m_serial;    // keys this link's last errors per thread
    static inline std::atomic<quint64> s_nextSerial{1};
};

// "Select * From Lists Where List_id=5  Order By Item_id;": the hotel's services ("Item_id",
// "Name_a", "Name_e"), read with a connection of its own that is closed again, for the server's
// options window before any setting is saved.
Result<DataSet> hotelServices(const HotelConnectionInfo& info);

// The databases of the PostgreSQL server that info names (connecting to info's database, or to
// "postgres" when it names none), sorted by name; templates and databases that refuse
// connections are left out. Fails for a SQLite hotel database (a file, no server) and with the
// driver's text.
Result<QStringList> listDatabases(const HotelConnectionInfo& info);

}  // namespace quorvane
