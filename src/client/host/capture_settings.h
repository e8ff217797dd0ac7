// The rules of the capture set-up windows that need no widgets: where the serial port numbers
// are on this machine, how the PBX address and port fields are stored, the call format editor's
// field table, the sample record built from received lines, and the On/Off password checks.
#pragma once

#include "capture/port/capture_port.h"
#include "common/setup_data.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace quorvane {

class ClientSettings;

// ----- Serial devices -----

// The section of the client settings file that maps the serial port numbers to devices:
// keys "Com1" .. "Com4".
inline constexpr char kSerialPortsSection[] = "Serial ports";
inline constexpr int kSerialPortCount = 4;

// The device of port number (1 .. 4) as the settings file names it, "/dev/ttyS" + (number - 1)
// when the key is missing or empty.
QString serialDeviceSetting(const ClientSettings& settings, int portNumber);
// The four devices of the settings file, for CapturePort::setSerialDevices.
SerialDeviceMap serialDevicesFromSettings(const ClientSettings& settings);
// Writes the device of port number (1 .. 4); an empty text writes the default device.
Status setSerialDeviceSetting(ClientSettings& settings, int portNumber, const QString& device);

// ----- The communication setup fields -----

inline constexpr char kDefaultPbxAddress[] = "192.168.1.1";
inline constexpr char kDefaultPbxPort[] = "23";

// The address field as stored: an empty field becomes "192.168.1.1"; anything else is kept.
QString storedPbxAddress(const QString& field);
// The port field as stored: kept when it is exactly the decimal text of a whole number
// ("2300"), otherwise "23" ("0023", "23a", "", " 23").
QString storedPbxPort(const QString& field);
// The baud rate field as a number: 0 when it is not a whole number.
int32_t baudRateOfText(const QString& field);

// The profile file of the PBX list: "PBX" in the client's data folder (dataDir ends in a
// separator).
QString pbxProfileFilePath(const QString& dataDir);

// ----- The call format editor -----

// One field of the call format as the editor shows it: its menu entry, tag, the position it
// sets and the label of its value box.
struct CallFormatField {
    int tag = 0;
    QString menuA, menuE;    // the pop-up menu entry
    QString labelA, labelE;  // the value box label
    PosFormat CallFormatRec::*position = nullptr;
    bool separatorAfter = false;  // the menu puts a separator after the entry
    bool isFirstLineMark() const { return tag == 115; }
};

// The seventeen fields in menu order.
const QList<CallFormatField>& callFormatFields();
// The field of a tag; nullptr for an unknown tag.
const CallFormatField* callFormatField(int tag);

// The text the value box of a field shows: the characters of the sample at the position
// (reading a field), or "N/A" when the position's start is below 1.
QString sampleFieldText(const QString& sample, PosFormat position);

// Marks a selection of the sample (start counted from 0, length in characters) for the field
// of tag: the position becomes (start + 1, length); for the first-line mark the selected text
// also becomes the mark text. False (nothing changed) for an empty selection or unknown tag.
bool markCallFormatField(CallFormatRec& format, int tag, const QString& sample, int start,
                         int length);
// Sets start and length of all seventeen positions to 0; the mark text stays.
void clearCallFormatPositions(CallFormatRec& format);
// The seconds factor as saved: a value below 1 becomes 1.
int16_t storedDurFactor(int entered);

// ----- The capture test -----

// The sample record of the selected received lines: joined without separators, then padded
// as a record image (CR-separated pieces to 80 characters). Characters are bytes (Latin-1).
QString sampleOfLines(const QStringList& lines);

// Splits received bytes into lines: a byte 0, 10, 13 or 26 ends the current line, a non-empty
// line is answered, every other byte is appended. Bytes are characters (Latin-1).
class ReceivedLineSplitter {
public:
    // Feeds one byte; true when it ended a non-empty line, which is then in line.
    bool feed(char byte, QString& line);
    // Feeds bytes and answers the lines they completed, in order.
    QStringList feed(QByteArrayView bytes);
    void clear() { m_current.clear(); }
    const QByteArray& current() const { return m_current; }

private:
    QByteArray m_current;
};

// ----- The On/Off password -----

// True when typed is the On/Off password stored: a stored hash is verified; a stored text
// that is not a hash (a setting written in clear by an older release) is compared as text;
// nothing stored matches only nothing typed.
bool OnOffPasswordMatches(const QString& stored, const QString& typed);

enum class OnOffPasswordChange {
    Accepted,      // store the new password
    WrongCurrent,  // the current password does not match the stored one
    NotConfirmed,  // the new password and its confirmation differ
};
// The checks of the change window, in their order.
OnOffPasswordChange checkOnOffPasswordChange(const QString& stored, const QString& current,
                                             const QString& newPassword,
                                             const QString& confirmation);
// What the store keeps for a new password: its hash, or "" for an empty password (no guard).
Result<QString> storedOnOffPassword(const QString& newPassword);

}  // namespace quorvane
