// TSetupDataRec: the operating options of a program, one record loaded from and saved to the
// settings table as a whole. The key names, types and defaults are declared once, in
// setup_keys.h; nothing else knows the key list.
#pragma once

#include "call_rec.h"
#include "money.h"

#include <QString>

#include <array>
#include <cstdint>

namespace quorvane {

struct CommSetupRec {
    int32_t CommPort{};  // serial port number - 1
    int32_t BaudRate{};
    int32_t DataBits{};  // data bits - 5
    int32_t Parity{};    // 0 even, 1 mark, 2 none, 3 odd, 4 space
    int32_t StopBits{};  // stop bits - 1 ("1.5" is 1)
    bool UseDTR{};
    bool UseRTS{};
    bool ReqDSR{};
    bool ReqCTS{};
    int32_t SwFlowOption{};  // 0 both, 1 none, 2 receive, 3 transmit
    QString PBX_IP{};
    QString PBX_Port{};
    uint8_t Conn_Type{};  // 2 TCP/IP, anything else serial
    bool NModeClient{};   // true: connect to the PBX; false: listen

    bool operator==(const CommSetupRec&) const = default;
};

// Plain records: value-initialised to zeros; the defaults live in the key table.
// Charging options of one call type: index 1 local, 2 national, 3 international.
struct CallTypeOption {
    int32_t BaseTime{};    // seconds in one charging unit
    int32_t IgnoreTime{};  // calls this short or shorter cost nothing
    int32_t FreeTime{};    // seconds deducted before units are counted
    int32_t NextCall{};    // a remainder of at least this many seconds is one more unit
    Money MinCharge{};
    Money ExtraCost;     // added when above 0
    Money ExtraPercent;  // percentage added when ExtraCost is not above 0
    bool CostPerSec{};   // units are seconds, the price is spread over BaseTime

    bool operator==(const CallTypeOption&) const = default;
};

// A new record holds the defaults of the key table (what a load of an empty table gives), with
// an empty program folder in the folder-relative defaults (see setup_keys.h).
struct TSetupDataRec {
    bool DoBackup{};
    int32_t BackupCount{};
    QString BackupPath;
    CommSetupRec CommSetup;
    QString Sample;
    int32_t LineCount{};
    CallFormatRec CallFormat;
    std::array<CallTypeOption, 3> Option;  // Option[0] is the key's "Option[1]"
    bool SaveLocal{};
    bool SaveIncoming{};
    Money LocalCost{};
    bool PrintZeroCost{};
    std::array<QString, 4> CurrNames;
    int32_t Rounding{};
    int32_t ExtraCostType{};
    Money ExtraCost;
    QString ExtraName;
    bool AllowInvNumber{};
    bool AllowInvDate{};
    QString InvTail1, InvTail2, InvTail3;
    QString FirmName;
    QString FooterText;
    bool SoundTick{};
    int32_t PBX{};
    int16_t GRowCount{};
    QString IntLPrefix{};
    QString NatPrefix{};
    bool AutoFormat{};
    QString DateFormat{};
    QString DateSeparator{};
    bool OnlinePrint{};
    bool UseInternalCalls{};
    int32_t ExtStart{};
    int32_t ExtEnd{};
    bool AddTrunkToCodeA{};
    QString XdigiTfrxomCodeA;
    bool UseRawData{};
    bool SaveZeroDur{};
    int32_t Service_id{};
    QString OnOffPassword;
    bool UseDotMatrix{};
    QString OutgoingPrefix;
    bool LinkToPms{};
    QString PmsDataFile;
    QString CallerID;
    bool LinkToLodgerama{};
    int32_t Svc_id{};
    bool UseHijri{};
    bool TimeAM_PM{};          // loaded, never saved
    int32_t BackupLastDate{};  // loaded, never saved by the name-keyed save
    QString Version{};         // loaded, never saved by the name-keyed save
    bool IsSQLServere{};
    QString ServerName;
    bool IsWinAuth{};
    QString userName;
    QString Password;
    QString DataBaseName;
    QString ConnStr;

    TSetupDataRec();
    bool operator==(const TSetupDataRec&) const = default;

    // The options of a call type (3 local, 4 national, 5 international); nullptr otherwise.
    const CallTypeOption* optionForCallType(int32_t callType) const;
};

}  // namespace quorvane
