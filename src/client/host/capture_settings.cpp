// The capture set-up rules without widgets.
#include "client/host/capture_settings.h"

#include "capture/record_image.h"
#include "client/client_settings.h"
#include "common/password_hash.h"

namespace quorvane {

namespace {

// Converts between what the capture set-up windows show and what is stored: device names, PBX
// fields, call format positions, sample text and the On/Off password. Except for the line
// splitter, which keeps an unfinished line between calls, these are free functions that work on
// their arguments and constant tables. The call format functions share one table that ties a tag
// to a position in CallFormatRec. Selections count from 0 and stored positions from 1, with start
// 0 meaning not set.
QString serialKey(int portNumber) {
    return QStringLiteral("Com%1").arg(portNumber);
}

// Port numbers count from 1 and the device names from 0, so port 1 gives "/dev/ttyS0" and port 4
// "/dev/ttyS3".
QString defaultSerialDevice(int portNumber) {
    return QStringLiteral("/dev/ttyS%1").arg(portNumber - 1);
}

}  // namespace

QString serialDeviceSetting(const ClientSettings& settings, int portNumber) {
    const QString device =
        settings
            .ReadLocalSetting(QLatin1String(kSerialPortsSection), serialKey(portNumber), QString())
            .trimmed();
    // The text was trimmed above, so a key holding just blanks counts as missing too.
    return device.isEmpty() ? defaultSerialDevice(portNumber) : device;
}

SerialDeviceMap serialDevicesFromSettings(const ClientSettings& settings) {
    SerialDeviceMap map;
    for (int n = 1; n <= kSerialPortCount; ++n)
        map.devices[n - 1] = serialDeviceSetting(settings, n);
    return map;
}

Status setSerialDeviceSetting(ClientSettings& settings, int portNumber, const QString& device) {
    const QString text = device.trimmed();
    // An emptied field stores the default device by name, so the file shows which device is used;
    // reading it back gives the same result as a missing key.
    return settings.WriteLocalSetting(QLatin1String(kSerialPortsSection), serialKey(portNumber),
                                      text.isEmpty() ? defaultSerialDevice(portNumber) : text);
}

QString storedPbxAddress(const QString& field) {
    return field.isEmpty() ? QString::fromLatin1(kDefaultPbxAddress) : field;
}

QString storedPbxPort(const QString& field) {
    // Exactly the decimal text of a whole number: digits only, no leading zero, no sign.
    bool ok = false;
    const qlonglong number = field.toLongLong(&ok);
    // Converting back and comparing rejects what toLongLong tolerates: "0023" becomes 23 and then
    // "23", which differs from the field, and "+23" or " 23" fail the same way. "0" passes.
    if (!ok || number < 0 || QString::number(number) != field)
        return QString::fromLatin1(kDefaultPbxPort);
    return field;
}

int32_t baudRateOfText(const QString& field) {
    bool ok = false;
    const int value = field.trimmed().toInt(&ok);
    return ok ? value : 0;
}

QString pbxProfileFilePath(const QString& dataDir) {
    return dataDir + QStringLiteral("PBX");
}

const QList<CallFormatField>& callFormatFields() {
    using F = CallFormatRec;
    // Built once on the first call and kept until the program ends, so references and pointers
    // into it stay valid. The order is that of the menu, not of the tags (115 stands before 113),
    // so look fields up by tag and not by index.
    static const QList<CallFormatField> fields = {
        {100, QStringLiteral("التاريخ: السنة"), QStringLiteral("Date: Year"),
         QStringLiteral("السنة:"), QStringLiteral("Year:"), &F::Year, false},
        {101, QStringLiteral("التاريخ: الشهر"), QStringLiteral("Date: Month"),
         QStringLiteral("الشهر:"), QStringLiteral("Month:"), &F::Month, false},
        {102, QStringLiteral("التاريخ: اليوم"), QStringLiteral("Date: Day"),
         QStringLiteral("اليوم:"), QStringLiteral("Day:"), &F::Day, true},
        {103, QStringLiteral("الوقت: الساعة"), QStringLiteral("Time: Hour"),
         QStringLiteral("الساعة:"), QStringLiteral("Hour:"), &F::Hour, false},
        {104, QStringLiteral("الوقت: الدقيقة"), QStringLiteral("Time: Minute"),
         QStringLiteral("الدقيقة:"), QStringLiteral("Minute:"), &F::Min, false},
        {105, QStringLiteral("الوقت: صباحاً/مساءً"), QStringLiteral("Time: Am/Pm"),
         QStringLiteral("ص/م:"), QStringLiteral("AM/PM:"), &F::AmPm, true},
        {106, QStringLiteral("المدة: الساعات"), QStringLiteral("Duration: Hour"),
         QStringLiteral("الساعات:"), QStringLiteral("Hour:"), &F::dHour, false},
        {107, QStringLiteral("المدة: الدقائق"), QStringLiteral("Duration: Minute"),
         QStringLiteral("الدقائق:"), QStringLiteral("Minute:"), &F::DMin, false},
        {108, QStringLiteral("المدة: الثواني"), QStringLiteral("Duration: Seconds"),
         QStringLiteral("الثواني:"), QStringLiteral("Seconds:"), &F::dSec, true},
        {109, QStringLiteral("التحويلة"), QStringLiteral("Extention"), QStringLiteral("التحويلة:"),
         QStringLiteral("Extension:"), &F::Ext, false},
        {110, QStringLiteral("الخط الخارجي"), QStringLiteral("Trunk"),
         QStringLiteral("الخط الخارجي:"), QStringLiteral("Trunk:"), &F::Trunk, false},
        {111, QStringLiteral("رقم الهاتف"), QStringLiteral("Phone"), QStringLiteral("رقم الهاتف:"),
         QStringLiteral("Phone :"), &F::Phone, false},
        {112, QStringLiteral("رمز الدخول"), QStringLiteral("Access Code"),
         QStringLiteral("رمز الدخول:"), QStringLiteral("Access Code:"), &F::AccessCode, true},
        {115, QStringLiteral("علامة السطر الأول"), QStringLiteral("First Line Mark"),
         QStringLiteral("علامة السطر الأول:"), QStringLiteral("First Line Label:"),
         &F::FirstLineMark, false},
        {113, QStringLiteral("المفتاح 1"), QStringLiteral("Key 1"), QStringLiteral("المفتاح 1:"),
         QStringLiteral("Key1:"), &F::Code_a, false},
        {114, QStringLiteral("المفتاح 2"), QStringLiteral("Key 2"), QStringLiteral("المفتاح 2:"),
         QStringLiteral("Key2:"), &F::Code_b, false},
        {116, QStringLiteral("رمز حالة المكالمة"), QStringLiteral("Condition code"),
         QStringLiteral("رمز حالة المكالمة"), QStringLiteral("condition code"), &F::Condition_Code,
         false},
    };
    return fields;
}

const CallFormatField* callFormatField(int tag) {
    for (const CallFormatField& f : callFormatFields())
        if (f.tag == tag) return &f;
    return nullptr;
}

QString sampleFieldText(const QString& sample, PosFormat position) {
    // Stored starts count from 1, so 0, the value of a cleared position, means the field is not
    // marked.
    if (position.start < 1) return QStringLiteral("N/A");
    // Latin-1 gives one byte per character, so a position counted in characters also fits the byte
    // image.
    const QByteArray image = sample.toLatin1();
    return QString::fromLatin1(fieldText(image, position));
}

bool markCallFormatField(CallFormatRec& format, int tag, const QString& sample, int start,
                         int length) {
    const CallFormatField* field = callFormatField(tag);
    // Everything is checked before the first write, so a refused selection leaves the format as it
    // was.
    if (!field || length <= 0 || start < 0) return false;
    // Positions are 16-bit; a sample is far shorter than that.
    PosFormat& pos = format.*(field->position);
    // Selecting 4 characters from offset 10 stores start 11 and length 4. The limit comes before
    // the cast because a larger number would not fit in 16 bits.
    pos.start = static_cast<int16_t>(qMin(start + 1, 32767));
    pos.length = static_cast<int16_t>(qMin(length, 32767));
    // mid() counts from 0, so it takes the selection's own start and not the stored pos.start,
    // which is one higher.
    if (field->isFirstLineMark()) format.FirstLineMarkStr = sample.mid(start, length);
    return true;
}

void clearCallFormatPositions(CallFormatRec& format) {
    for (const CallFormatField& f : callFormatFields()) format.*(f.position) = PosFormat{};
}

int16_t storedDurFactor(int entered) {
    // Bounded before the cast to 16 bits: 0 and -3 become 1, and 40000 becomes 32767.
    return static_cast<int16_t>(qBound(1, entered, 32767));
}

QString sampleOfLines(const QStringList& lines) {
    QByteArray joined;
    for (const QString& line : lines) joined += line.toLatin1();
    return QString::fromLatin1(PadRecordLines(joined));
}

// The unfinished line stays in m_current from one call to the next, so a line may arrive in
// several pieces. With CR LF, the CR answers the line and the LF finds nothing collected, so the
// pair yields one line and blank lines yield none. When the answer is false, line is left
// untouched.
bool ReceivedLineSplitter::feed(char byte, QString& line) {
    switch (byte) {
        case 0:
        case 10:
        case 13:
        case 26:
            if (m_current.isEmpty()) return false;
            line = QString::fromLatin1(m_current);
            m_current.clear();
            return true;
        default: m_current.append(byte); return false;
    }
}

QStringList ReceivedLineSplitter::feed(QByteArrayView bytes) {
    QStringList lines;
    QString line;
    // The bytes "AB", CR, LF, "C" answer the one line "AB" and leave "C" waiting for its end in a
    // later call.
    for (const char byte : bytes)
        if (feed(byte, line)) lines << line;
    return lines;
}

bool OnOffPasswordMatches(const QString& stored, const QString& typed) {
    if (stored.isEmpty()) return typed.isEmpty();
    // A stored hash is decided here and does not reach the text comparison below, so typing the
    // hash itself is not accepted as the password.
    if (isPasswordHash(stored)) return verifyPassword(stored, typed);
    return stored == typed;
}

OnOffPasswordChange checkOnOffPasswordChange(const QString& stored, const QString& current,
                                             const QString& newPassword,
                                             const QString& confirmation) {
    // The current password comes first: when it is wrong and the confirmation differs as well, the
    // answer is WrongCurrent.
    if (!OnOffPasswordMatches(stored, current)) return OnOffPasswordChange::WrongCurrent;
    if (newPassword != confirmation) return OnOffPasswordChange::NotConfirmed;
    return OnOffPasswordChange::Accepted;
}

Result<QString> storedOnOffPassword(const QString& newPassword) {
    // An empty password must stay empty and not be hashed, because OnOffPasswordMatches recognises
    // "no password" by the empty stored text.
    if (newPassword.isEmpty()) return QString();
    return hashPassword(newPassword);
}

}  // namespace quorvane
