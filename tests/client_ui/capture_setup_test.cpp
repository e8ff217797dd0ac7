// The capture set-up windows against the real server: the communication setup (port and address
// rules, the profile file, automatic call formats, the port settings made for the test and the
// test itself over TCP), the call format editor, the capture test receiving over TCP and saving
// a sample, the On/Off password window and question, and the windows' screenshots.
#include "capture/pbx_profiles.h"
#include "client/ui/ask_on_off_password.h"
#include "client/ui/call_format_screen.h"
#include "client/ui/call_receive_screen.h"
#include "client/host/capture_settings.h"
#include "client/ui/capture_windows.h"
#include "client/ui/comm_setup_screen.h"
#include "client/ui/on_off_password_screen.h"
#include "client/ui/shell.h"
#include "common/password_hash.h"
#include "ui_test_support.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTextCursor>

namespace quorvane::uitest {

namespace {

// The search covers the whole tree under the window, so controls inside group boxes are found too.
// Most callers use the result at once, so the warning is what tells which control name was
// missing.
template <typename T>
T* child(QWidget* window, const QString& name) {
    auto* w = window->findChild<T*>(name);
    if (!w) qWarning("no control %s", qPrintable(name));
    return w;
}

// The text of one row of table Settings, the name compared without regard to case.
QString storedText(ClientApp& app, const QString& name) {
    // The value is read from the table and not from the setup record in memory, so a check on it
    // proves that a save really reached the store. Only the row with user 0 and department 0 is
    // read.
    const Result<QVariant> value =
        app.data()->DLookup(QStringLiteral("Settings"), QStringLiteral("Setting_value"),
                            QStringLiteral("UPPER(Setting_name) = '%1' AND User_ID = 0 AND "
                                           "Dept_ID = 0")
                                .arg(name.toUpper()));
    // A failed lookup comes back as the error text in angle brackets, so the comparison in the
    // test fails and prints the reason.
    return value ? value.value().toString() : QStringLiteral("<%1>").arg(value.error());
}

// A TCP port on the loopback on which nothing listens.
quint16 closedPort() {
    // listen() without a port lets the system pick a free one. Closing the server right after
    // reading the number leaves a port where a connection attempt finds nobody listening.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// Selects columns from .. to (counted from 1) of the sample field.
void selectColumns(QPlainTextEdit* sample, int from, int to) {
    // Cursor positions lie between characters and count from 0, columns count from 1. For columns
    // 5 to 8 the anchor goes to position 4 and the end to 8, which selects the four characters at
    // indexes 4 to 7.
    QTextCursor cursor = sample->textCursor();
    cursor.setPosition(from - 1);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    sample->setTextCursor(cursor);
}

// The line is 76 characters long. Several tests rely on its columns: the extension 0127 is at 12
// to 15, the hour 23 at 44 and 45, the minute 51 at 47 and 48.
const QString kSample =
    QStringLiteral("N 022 00 DN0127  T025000             06/05 23:51 00:00:09 800124200000000000");

}  // namespace

// All tests share one logged-in application and its server, started once. They change the same
// setup record, so a test that depends on a setting puts it there first.
class CaptureSetupTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QString why;
        // start() fills in why when it fails, and the check prints it; a failure here makes Qt
        // Test skip the other test functions.
        QVERIFY2(m_fixture.start(why), qPrintable(why));
        // RunCommand() in commandsOpenWindowsButNotOnLine finds the four windows by the names
        // registered here.
        registerCaptureWindows(m_fixture.app().commands());
    }

    void init() {
        m_fixture.beginTest();
        // A test that fails while receiving can leave the on-line flag set, and then the capture
        // commands would open nothing in the tests that follow.
        m_fixture.app().setCaptureOnLine(false);
    }
    void cleanup() { m_fixture.endTest(); }

    // ----- Rules without windows -----

    void portAndAddressRules_data() {
        // Only the empty and the negative row really show the fallback to 23. In the other rows
        // that give 23 the digits are 23 as well, so they prove just that zeros, blanks, signs and
        // letters never reach the store.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("stored");
        QTest::newRow("leading zeros") << "0023"
                                       << "23";
        QTest::newRow("trailing letter") << "23a"
                                         << "23";
        QTest::newRow("empty") << ""
                               << "23";
        QTest::newRow("blank around") << " 23"
                                      << "23";
        QTest::newRow("sign") << "+23"
                              << "23";
        QTest::newRow("negative") << "-1"
                                  << "23";
        QTest::newRow("whole number") << "2300"
                                      << "2300";
        // Zero counts as a whole number and is kept, not replaced by the default.
        QTest::newRow("zero") << "0"
                              << "0";
    }
    void portAndAddressRules() {
        QFETCH(QString, field);
        QFETCH(QString, stored);
        QCOMPARE(storedPbxPort(field), stored);
    }

    void lineSplitter() {
        // One splitter is used for the whole test because it keeps an unfinished line from one
        // feed() to the next.
        ReceivedLineSplitter splitter;
        // Every terminator ends a line; runs of terminators give no empty lines.
        QByteArray bytes("one\r\ntwo\n\nthr");
        // The zero byte is added on its own: a QByteArray built from a string literal would stop
        // at it and lose the rest.
        bytes += QByteArray(1, '\0');
        bytes += "four\x1A";
        bytes += "\r\nfi";
        // CR, LF, the zero byte and 0x1A each end a line. After "two" come two LFs and after
        // "four" come 0x1A, CR and LF, yet neither run gives an empty entry.
        QCOMPARE(splitter.feed(bytes),
                 QStringList({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("thr"),
                              QStringLiteral("four")}));
        // An unfinished line waits for its terminator.
        QCOMPARE(splitter.current(), QByteArray("fi"));
        // The pending "fi" and the new "ve" join into one line, and a CR alone is enough to end
        // it.
        QCOMPARE(splitter.feed(QByteArray("ve\r")), QStringList({QStringLiteral("five")}));
        // 8-bit characters are kept one per column.
        QCOMPARE(splitter.feed(QByteArray("\xE9t\xE9\n")), QStringList({QStringLiteral("été")}));
    }

    void sampleOfSelectedLines() {
        const QString a(30, u'a'), b(40, u'b'), c(20, u'c');
        // The lines are joined without a separator. Their 30, 40 and 20 characters make 90, which
        // is over 80, so nothing is added.
        QCOMPARE(sampleOfLines({a, b, c}), a + b + c);
        // The 30 characters are filled up with 50 spaces to a width of 80.
        QCOMPARE(sampleOfLines({a}), a + QString(50, u' '));
        // The width of 80 is a minimum and not a limit: 85 characters stay 85.
        QCOMPARE(sampleOfLines({QString(85, u'x')}).size(), 85);
    }

    void onOffPasswordCheck() {
        const QString hash = hashPassword(QStringLiteral("s3cret")).value();
        // The stored value can be empty, a hash or clear text. Empty matches only an empty entry,
        // a hash is verified, and clear text is compared exactly, including the case of the
        // letters.
        const struct {
            QString stored, typed;
            bool matches;
        } cases[] = {
            {{}, {}, true},
            {{}, QStringLiteral("x"), false},
            {hash, QStringLiteral("s3cret"), true},
            {hash, QStringLiteral("S3cret"), false},
            {hash, {}, false},
            {hash, hash, false},  // the stored hash typed in is not the password
            {QStringLiteral("legacy"), QStringLiteral("legacy"), true},
            {QStringLiteral("legacy"), QStringLiteral("Legacy"), false},
        };
        // The message joins the stored and the typed value, so a failure tells which row of the
        // table it came from.
        for (const auto& c : cases)
            QVERIFY2(OnOffPasswordMatches(c.stored, c.typed) == c.matches,
                     qPrintable(c.stored + u'/' + c.typed));
        // An empty password is stored as empty and not as the hash of an empty string, since an
        // empty value is what marks the guard as switched off.
        QCOMPARE(storedOnOffPassword(QString()).value(), QString());
        QVERIFY(isPasswordHash(storedOnOffPassword(QStringLiteral("x")).value()));
    }

    void callFormatFieldTable() {
        const QList<CallFormatField>& fields = callFormatFields();
        // The table also decides the field menu of the format window: 17 entries, plus a separator
        // after each of the four fields checked below.
        QCOMPARE(fields.size(), 17);
        QList<int> tags;
        QStringList separated;
        for (const CallFormatField& f : fields) {
            tags << f.tag;
            if (f.separatorAfter) separated << f.menuE;
        }
        // The table is in the order of the menu, not of the tags: 115 stands before 113. Code that
        // needs a field must look for its tag and not compute an index from it.
        QCOMPARE(tags, QList<int>({100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112,
                                   115, 113, 114, 116}));
        QCOMPARE(separated,
                 QStringList({QStringLiteral("Date: Day"), QStringLiteral("Time: Am/Pm"),
                              QStringLiteral("Duration: Seconds"), QStringLiteral("Access Code")}));
        // Start 0 means that the field has no position, whatever its length, and shows as N/A.
        QCOMPARE(sampleFieldText(kSample, {0, 4}), QStringLiteral("N/A"));
        QCOMPARE(sampleFieldText(kSample, {1, 1}), QStringLiteral("N"));
        // The sample has 76 characters, so a field of 10 starting at column 75 is cut to the last
        // two.
        QCOMPARE(sampleFieldText(kSample, {75, 10}), QStringLiteral("00"));
        // A start behind the end of the sample gives an empty text. That differs from N/A, because
        // the field does have a position.
        QCOMPARE(sampleFieldText(kSample, {90, 2}), QString());
    }

    // ----- TCommSetup -----

    void commSetupPortAndAddressSaved_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("serverMode");
        QTest::addColumn<QString>("storedPort");
        QTest::addColumn<QString>("storedAddress");
        QTest::newRow("0023") << "0023"
                              << "10.1.1.9" << false << "23"
                              << "10.1.1.9";
        QTest::newRow("23a") << "23a"
                             << "10.1.1.9" << false << "23"
                             << "10.1.1.9";
        QTest::newRow("empty port and address") << ""
                                                << "" << false << "23"
                                                << "192.168.1.1";
        // The address field is hidden in server mode, but what it holds is still saved, so it is
        // not lost if the mode is changed back.
        QTest::newRow("2300, server mode") << "2300"
                                           << "10.2.2.2" << true << "2300"
                                           << "10.2.2.2";
    }
    void commSetupPortAndAddressSaved() {
        QFETCH(QString, port);
        QFETCH(QString, address);
        QFETCH(bool, serverMode);
        QFETCH(QString, storedPort);
        QFETCH(QString, storedAddress);
        ClientApp& app = m_fixture.app();
        TCommSetup screen;
        // Entry 1 of the list is the TCP channel; the setup record counts from 1, which is why
        // Conn_Type is expected to be 2 below.
        child<QComboBox>(&screen, QStringLiteral("Conn_Type"))->setCurrentIndex(1);
        child<QLineEdit>(&screen, QStringLiteral("PBX_Port"))->setText(port);
        child<QLineEdit>(&screen, QStringLiteral("PBX_IP"))->setText(address);
        child<QCheckBox>(&screen, QStringLiteral("ServerMode"))->setChecked(serverMode);
        // With AutoFormat off, confirm() leaves the call format alone and the test deals with the
        // line settings only.
        child<QCheckBox>(&screen, QStringLiteral("AutoFormat"))->setChecked(false);
        // In server mode there is no address to connect to: the field is hidden.
        QCOMPARE(child<QLineEdit>(&screen, QStringLiteral("PBX_IP"))->isHidden(), serverMode);
        QVERIFY(screen.confirm());
        QCOMPARE(screen.result(), int(QDialog::Accepted));
        // The value is checked in the table here and in the record below, because confirm() has to
        // bring the normalized port to both.
        QCOMPARE(storedText(app, QStringLiteral("CommSetup.PBX_Port")), storedPort);
        QCOMPARE(storedText(app, QStringLiteral("CommSetup.PBX_IP")), storedAddress);
        QCOMPARE(app.setup().CommSetup.PBX_Port, storedPort);
        // The record holds the client mode, the opposite of the check box, so a ticked ServerMode
        // must give false.
        QCOMPARE(app.setup().CommSetup.NModeClient, !serverMode);
        QCOMPARE(app.setup().CommSetup.Conn_Type, uint8_t(2));
    }

    void commSetupRecreatesProfileFile() {
        ClientApp& app = m_fixture.app();
        const QString path = pbxProfileFilePath(app.dataDir());
        // The file is removed before the window is made, so that its presence afterwards can only
        // be the work of the constructor.
        QFile::remove(path);
        TCommSetup screen;
        QVERIFY(QFile::exists(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The recreated file must equal the built-in text byte for byte, so a missing file and an
        // unedited one offer the same profiles.
        QCOMPARE(file.readAll(), builtInPbxProfileText());
        auto* list = child<QComboBox>(&screen, QStringLiteral("PBX"));
        QStringList names;
        QList<int> types;
        for (int i = 0; i < list->count(); ++i) {
            names << list->itemText(i);
            // Each entry carries its PBX type as item data. That number, not the position in the
            // list, identifies the type, since an edited file may order its profiles differently.
            types << list->itemData(i).toInt();
        }
        // The names are shown as they are written in the profile text, in the same order;
        // commSetupAutoFormat chooses its profiles by these names.
        QCOMPARE(names, QStringList({"General", "Meridian Normal", "Meredian 1", "Meredian 2",
                                     "Iwatsu", "Panasonic KXTD500", "Panasonic KX-TA308",
                                     "Panasonic KX-616", "AVAYA (unformatted)"}));
        QCOMPARE(types, QList<int>({0, 1, 2, 3, 4, 5, 6, 7, 8}));
    }

    void commSetupEditedProfileFileShows() {
        ClientApp& app = m_fixture.app();
        const QString path = pbxProfileFilePath(app.dataDir());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Three sections cover three cases: one without any keys, one with PBX=1, and one that
        // leaves the PBX key out and therefore gets type 0.
        file.write("[General]\n\n[My PBX]\nPBX=1\nLineCount=2\n[No type]\nLineCount=1\n");
        file.close();
        {
            TCommSetup screen;
            auto* list = child<QComboBox>(&screen, QStringLiteral("PBX"));
            // The window lists just the three sections of the edited file, so an existing file
            // replaces the built-in profiles and is not merged with them.
            QCOMPARE(list->count(), 3);
            QCOMPARE(list->itemText(1), QStringLiteral("My PBX"));
            QCOMPARE(list->itemData(1).toInt(), 1);
            QCOMPARE(list->itemData(2).toInt(), 0);
        }
        // The edited file must not stay behind, or later windows would list these three profiles;
        // the next window writes the built-in file again.
        QFile::remove(path);
    }

    void commSetupAutoFormat_data() {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<int>("pbx");
        QTest::addColumn<int>("lineCount");
        QTest::addColumn<int>("hourStart");
        QTest::addColumn<int>("hourLength");
        QTest::addColumn<int>("conditionStart");
        QTest::addColumn<int>("sampleLength");
        // Each row gives the profile, its PBX type and line count, the start and length of the
        // hour, the start of the condition code and the length of the sample. General thus expects
        // the hour at columns 79 and 80.
        QTest::newRow("General") << "General" << 0 << 0 << 79 << 2 << 9 << 112;
        QTest::newRow("AVAYA") << "AVAYA (unformatted)" << 8 << 1 << 1 << 2 << 9 << 91;
        QTest::newRow("Meredian 1") << "Meredian 1" << 2 << 9 << 23 << 2 << 9 << 283;
    }
    void commSetupAutoFormat() {
        QFETCH(QString, profile);
        QFETCH(int, pbx);
        QFETCH(int, lineCount);
        QFETCH(int, hourStart);
        QFETCH(int, hourLength);
        QFETCH(int, conditionStart);
        QFETCH(int, sampleLength);
        ClientApp& app = m_fixture.app();
        // Removing the file makes the window recreate the built-in profiles that the expected
        // numbers belong to.
        QFile::remove(pbxProfileFilePath(app.dataDir()));
        // A format far from any profile's.
        app.setup().PBX = 5;
        // These values differ from those of the three profiles under test, so a setting that was
        // not copied is noticed instead of matching by chance.
        app.setup().LineCount = 7;
        app.setup().CallFormat.Hour = {3, 3};
        app.setup().CallFormat.Condition_Code = {};
        app.setup().AutoFormat = true;
        QVERIFY(app.SaveSetupData());

        TCommSetup screen;
        // The saved PBX type is chosen; the box shows AutoFormat.
        QCOMPARE(child<QComboBox>(&screen, QStringLiteral("PBX"))->currentText(),
                 QStringLiteral("Panasonic KXTD500"));
        auto* autoFormat = child<QCheckBox>(&screen, QStringLiteral("AutoFormat"));
        QVERIFY(autoFormat->isChecked());
        child<QComboBox>(&screen, QStringLiteral("PBX"))->setCurrentText(profile);
        // The baud rate is noted before Ok to show later that the profile changed the call format
        // but not the line settings.
        const int baud = app.setup().CommSetup.BaudRate;
        QVERIFY(screen.confirm());
        // The option works once: after applying the profile it switches itself off, so a later Ok
        // does not overwrite positions that were set by hand.
        QVERIFY(!autoFormat->isChecked());

        const TSetupDataRec& rec = app.setup();
        QCOMPARE(rec.PBX, pbx);
        QCOMPARE(rec.LineCount, lineCount);
        // A position is a pair of start column and length, with columns counted from 1.
        QCOMPARE(rec.CallFormat.Hour, (PosFormat{int16_t(hourStart), int16_t(hourLength)}));
        QCOMPARE(rec.CallFormat.Condition_Code, (PosFormat{int16_t(conditionStart), 1}));
        QCOMPARE(rec.Sample.size(), sampleLength);
        const PbxProfile* chosen = findPbxProfile(builtInPbxProfiles(), profile);
        QVERIFY(chosen);
        // A profile need not bring a sample of its own; in that case the sample of a default setup
        // record is expected.
        QCOMPARE(rec.Sample, chosen->value(u"Sample").value_or(TSetupDataRec().Sample));
        QCOMPARE(rec.AutoFormat, false);
        // The line settings are not the profile's business here.
        QCOMPARE(rec.CommSetup.BaudRate, baud);
        // What the store holds.
        QCOMPARE(storedText(app, QStringLiteral("PBX")), QString::number(pbx));
        // In the table the two halves of a position are separate settings: the name ends in [1]
        // for the start and [2] for the length.
        QCOMPARE(storedText(app, QStringLiteral("LineCount")), QString::number(lineCount));
        QCOMPARE(storedText(app, QStringLiteral("CallFormat.Hour[1]")), QString::number(hourStart));
        QCOMPARE(storedText(app, QStringLiteral("CallFormat.Condition_Code[1]")),
                 QString::number(conditionStart));
        // The conversion through QVariant accepts more than one spelling of a boolean, so the test
        // does not depend on how the store writes it.
        QCOMPARE(QVariant(storedText(app, QStringLiteral("AutoFormat"))).toBool(), false);
        if (pbx == 0) {
            // "General" gives the defaults, which fit the built-in sample.
            QCOMPARE(rec.CallFormat.Year, (PosFormat{92, 4}));
            // A phone at 37 with length 27 covers columns 37 to 63. The mark below covers columns
            // 1 to 4, where the built-in sample has the text "ORIG".
            QCOMPARE(rec.CallFormat.Phone, (PosFormat{37, 27}));
            QCOMPARE(rec.CallFormat.FirstLineMark, (PosFormat{1, 4}));
            QCOMPARE(rec.CallFormat.FirstLineMarkStr, QStringLiteral("ORIG"));
            QCOMPARE(sampleFieldText(rec.Sample, rec.CallFormat.FirstLineMark),
                     QStringLiteral("ORIG"));
        }
    }

    // Choosing a PBX without AutoFormat changes its type to 4 for Iwatsu but must keep positions
    // set by hand, here the hour at {3, 3}.
    void commSetupWithoutAutoFormatKeepsFormat() {
        ClientApp& app = m_fixture.app();
        app.setup().CallFormat.Hour = {3, 3};
        app.setup().AutoFormat = false;
        QVERIFY(app.SaveSetupData());
        TCommSetup screen;
        child<QComboBox>(&screen, QStringLiteral("PBX"))->setCurrentText(QStringLiteral("Iwatsu"));
        QVERIFY(screen.confirm());
        QCOMPARE(app.setup().PBX, 4);
        QCOMPARE(app.setup().CallFormat.Hour, (PosFormat{3, 3}));
    }

    // The port settings the test makes: the controls through ConfigurePort.
    void commSetupConfiguresTestPort() {
        ClientApp& app = m_fixture.app();
        // Nothing is confirmed until late in this test: configureTestPort() takes the values from
        // the controls, so a connection can be tried without being saved.
        TCommSetup screen;
        auto* channel = child<QComboBox>(&screen, QStringLiteral("Conn_Type"));
        channel->setCurrentIndex(0);
        QVERIFY(!child<QGroupBox>(&screen, QStringLiteral("SerialPanel"))->isHidden());
        QVERIFY(child<QGroupBox>(&screen, QStringLiteral("TcpPanel"))->isHidden());
        // The list counts from 0 and the port numbers from 1, so entry 1 is the port number 2
        // checked below.
        child<QComboBox>(&screen, QStringLiteral("CommPort"))->setCurrentIndex(1);
        child<QLineEdit>(&screen, QStringLiteral("SerialDevice"))
            ->setText(QStringLiteral("/dev/ttyUSB7"));
        child<QComboBox>(&screen, QStringLiteral("StopBits"))
            ->setCurrentText(QStringLiteral("1.5"));
        child<QComboBox>(&screen, QStringLiteral("DataBits"))
            ->setCurrentText(QStringLiteral("7 bits"));
        child<QComboBox>(&screen, QStringLiteral("Parity"))->setCurrentText(QStringLiteral("Odd"));
        child<QComboBox>(&screen, QStringLiteral("SwFlowOption"))
            ->setCurrentText(QStringLiteral("Receive"));
        child<QCheckBox>(&screen, QStringLiteral("UseRTS"))->setChecked(true);
        child<QCheckBox>(&screen, QStringLiteral("ReqCTS"))->setChecked(true);
        child<QCheckBox>(&screen, QStringLiteral("UseDTR"))->setChecked(false);
        child<QCheckBox>(&screen, QStringLiteral("ReqDSR"))->setChecked(false);
        screen.configureTestPort();
        // The port is kept by reference, so the checks after the second configureTestPort() see
        // the new values without fetching it again.
        const CapturePort& port = screen.port();
        // The port gets whole numbers, so the choice "1.5" is passed to it as 2.
        QCOMPARE(port.stopBits(), 2);
        QCOMPARE(port.dataBits(), 7);
        QCOMPARE(port.parity(), CapturePort::Parity::Odd);
        QCOMPARE(port.softwareFlow(), CapturePort::SoftwareFlow::Receive);
        QCOMPARE(port.hardwareFlow().useRts, true);
        QCOMPARE(port.hardwareFlow().requireCts, true);
        QCOMPARE(port.hardwareFlow().useDtr, false);
        QCOMPARE(port.hardwareFlow().requireDsr, false);
        QCOMPARE(port.portNumber(), 2);
        QCOMPARE(port.layer(), CapturePort::Layer::Serial);
        QCOMPARE(port.serialDevicePath(), QStringLiteral("/dev/ttyUSB7"));
        // Stop bits "1" passes 1.
        child<QComboBox>(&screen, QStringLiteral("StopBits"))->setCurrentText(QStringLiteral("1"));
        // The channel reaches the settings record at once and selects the socket layer.
        channel->setCurrentIndex(1);
        // The channel is written to the record as soon as the list changes, before Ok, unlike the
        // port number in commSetupCancelKeepsStore.
        QCOMPARE(app.setup().CommSetup.Conn_Type, uint8_t(2));
        QVERIFY(child<QGroupBox>(&screen, QStringLiteral("SerialPanel"))->isHidden());
        QVERIFY(!child<QGroupBox>(&screen, QStringLiteral("TcpPanel"))->isHidden());
        // The controls are read only by this call, so changing the stop bits and the channel needs
        // another round before the port follows.
        screen.configureTestPort();
        QCOMPARE(port.stopBits(), 1);
        QCOMPARE(port.layer(), CapturePort::Layer::Tcp);

        // Ok keeps the device of each COM port in the client settings file.
        QVERIFY(screen.confirm());
        // The table holds 0 for the choice "1", while the port was given 1 for it; the stored
        // value must not be read as a number of stop bits.
        QCOMPARE(storedText(app, QStringLiteral("CommSetup.StopBits")), QStringLiteral("0"));
        const SerialDeviceMap devices = serialDevicesFromSettings(app.settings());
        // The array counts from 0 and deviceFor() from 1, so devices[1] and deviceFor(2) name the
        // same device. A port whose device was not edited keeps its default, such as /dev/ttyS0.
        QCOMPARE(devices.devices[1], QStringLiteral("/dev/ttyUSB7"));
        QCOMPARE(devices.devices[0], QStringLiteral("/dev/ttyS0"));
        QCOMPARE(devices.deviceFor(2), QStringLiteral("/dev/ttyUSB7"));
        // A new window shows it again for Com2.
        TCommSetup again;
        QCOMPARE(child<QComboBox>(&again, QStringLiteral("CommPort"))->currentIndex(), 1);
        QCOMPARE(child<QLineEdit>(&again, QStringLiteral("SerialDevice"))->text(),
                 QStringLiteral("/dev/ttyUSB7"));
        // Choosing another COM port makes the device field show that port's own device, here the
        // default of the fourth port.
        child<QComboBox>(&again, QStringLiteral("CommPort"))->setCurrentIndex(3);
        QCOMPARE(child<QLineEdit>(&again, QStringLiteral("SerialDevice"))->text(),
                 QStringLiteral("/dev/ttyS3"));
    }

    void commSetupCancelKeepsStore() {
        ClientApp& app = m_fixture.app();
        // A port different from the default 23 is saved first, so the checks can tell a kept value
        // from one that was reset.
        app.setup().CommSetup.PBX_Port = QStringLiteral("4001");
        QVERIFY(app.SaveSetupData());
        TCommSetup screen;
        child<QLineEdit>(&screen, QStringLiteral("PBX_Port"))->setText(QStringLiteral("5000"));
        screen.reject();
        QCOMPARE(storedText(app, QStringLiteral("CommSetup.PBX_Port")), QStringLiteral("4001"));
        // The typed 5000 must not have reached the record either, since other windows read the
        // settings from there without going to the table.
        QCOMPARE(app.setup().CommSetup.PBX_Port, QStringLiteral("4001"));
    }

    void commSetupDefaultSetup() {
        ClientApp& app = m_fixture.app();
        app.setup().CommSetup.CommPort = 2;
        app.setup().CommSetup.BaudRate = 19200;
        QVERIFY(app.SaveSetupData());
        TCommSetup screen;
        // The profile is chosen before defaultSetup(), because the line settings that it fills in
        // are those of the selected profile.
        child<QComboBox>(&screen, QStringLiteral("PBX"))->setCurrentText(QStringLiteral("Iwatsu"));
        child<QLineEdit>(&screen, QStringLiteral("PBX_Port"))->setText(QStringLiteral("9999"));
        screen.defaultSetup();
        QCOMPARE(child<QComboBox>(&screen, QStringLiteral("BaudRate"))->currentText(),
                 QStringLiteral("1200"));
        QCOMPARE(child<QComboBox>(&screen, QStringLiteral("DataBits"))->currentText(),
                 QStringLiteral("7 bits"));
        QCOMPARE(child<QComboBox>(&screen, QStringLiteral("Parity"))->currentText(),
                 QStringLiteral("Even"));
        QVERIFY(child<QCheckBox>(&screen, QStringLiteral("UseDTR"))->isChecked());
        QCOMPARE(child<QLineEdit>(&screen, QStringLiteral("PBX_Port"))->text(),
                 QStringLiteral("23"));
        // The record already has the new rate although nothing has been confirmed; the window's
        // own controls and the record change together here.
        QCOMPARE(app.setup().CommSetup.BaudRate, 1200);
        // The COM port is not the profile's.
        QCOMPARE(app.setup().CommSetup.CommPort, 2);
        // The record's COM port matches the list's numbering from 0, so the saved 2 is entry 2,
        // and the profile has not moved it.
        QCOMPARE(child<QComboBox>(&screen, QStringLiteral("CommPort"))->currentIndex(), 2);
        screen.reject();
    }

    void commSetupTestOverTcp() {
        ClientApp& app = m_fixture.app();
        // A server on the loopback plays the PBX. It never has to accept the connection in code,
        // because the system completes it for a listening socket.
        QTcpServer pbx;
        QVERIFY(pbx.listen(QHostAddress::LocalHost));
        TCommSetup screen;
        child<QComboBox>(&screen, QStringLiteral("Conn_Type"))->setCurrentIndex(1);
        child<QCheckBox>(&screen, QStringLiteral("ServerMode"))->setChecked(false);
        child<QLineEdit>(&screen, QStringLiteral("PBX_IP"))->setText(QStringLiteral("127.0.0.1"));
        child<QLineEdit>(&screen, QStringLiteral("PBX_Port"))
            ->setText(QString::number(pbx.serverPort()));
        // The limit of 3000 milliseconds keeps the test from hanging for long when a connection
        // cannot be made.
        screen.port().setConnectTimeout(3000);
        {
            ModalDriver driver;
            driver.answerBox(QStringLiteral("Ok"));
            QVERIFY(screen.test());
            QVERIFY(driver.waitDone());
            QCOMPARE(driver.texts(),
                     QStringList({QStringLiteral("port has been tested successfuly.")}));
            // The test has to close the port again, or the real capture could find the line
            // occupied by this window.
            QVERIFY(!screen.port().isOpen());
        }
        {
            // The address stays the same and only the port changes to one where nobody listens, so
            // the failure comes from the connection itself.
            child<QLineEdit>(&screen, QStringLiteral("PBX_Port"))
                ->setText(QString::number(closedPort()));
            ModalDriver driver;
            driver.answerBox(QStringLiteral("Ok"));
            QVERIFY(!screen.test());
            QVERIFY(driver.waitDone());
            // The wording of the error is not fixed here: it only has to be one box, not empty,
            // different from the success message and titled Error.
            QCOMPARE(driver.texts().size(), 1);
            QVERIFY(!driver.texts().value(0).isEmpty());
            QVERIFY(driver.texts().value(0) != QStringLiteral("port has been tested successfuly."));
            QCOMPARE(driver.titles().value(0), QStringLiteral("Error"));
        }
        // The test saved nothing.
        QVERIFY(storedText(app, QStringLiteral("CommSetup.PBX_Port")) !=
                QString::number(pbx.serverPort()));
        screen.reject();
    }

    // ----- TCallFormat -----

    void callFormatMarksFields() {
        ClientApp& app = m_fixture.app();
        app.setup().Sample = kSample;
        // All positions are cleared first, so that 103, the hour, starts as N/A and unchecked. The
        // mark text is then set to "X" to see it replaced later.
        clearCallFormatPositions(app.setup().CallFormat);
        app.setup().CallFormat.FirstLineMarkStr = QStringLiteral("X");
        QVERIFY(app.SaveSetupData());
        TCallFormat screen;
        QPlainTextEdit* sample = screen.sampleField();
        QCOMPARE(sample->toPlainText(), kSample);
        QCOMPARE(screen.valueBox(103)->text(), QStringLiteral("N/A"));
        QVERIFY(!screen.findChild<QAction*>(QStringLiteral("Menu103"))->isChecked());

        // Columns 5 to 8 as the hour, chosen from the menu.
        selectColumns(sample, 5, 8);
        // Triggering the menu entry takes the same way as a user's click; further down markField()
        // is called directly instead.
        screen.findChild<QAction*>(QStringLiteral("Menu103"))->trigger();
        // The selection from column 5 to 8 gives start 5 and length 8 - 5 + 1 = 4, and goes into
        // the record before anything is saved.
        QCOMPARE(app.setup().CallFormat.Hour, (PosFormat{5, 4}));
        QCOMPARE(screen.valueBox(103)->text(), kSample.mid(4, 4));
        QVERIFY(screen.findChild<QAction*>(QStringLiteral("Menu103"))->isChecked());

        // "N" at column 1 as the first-line mark.
        selectColumns(sample, 1, 1);
        QVERIFY(screen.markField(115));
        QCOMPARE(app.setup().CallFormat.FirstLineMark, (PosFormat{1, 1}));
        // The first-line mark keeps its text as well as its position, so marking it replaces the
        // earlier "X" with the selected "N".
        QCOMPARE(app.setup().CallFormat.FirstLineMarkStr, QStringLiteral("N"));
        QCOMPARE(screen.valueBox(115)->text(), QStringLiteral("N"));

        // Entering a value box selects its characters in the sample.
        sample->moveCursor(QTextCursor::End);
        // The focus event is made by hand and sent to the box, so the test does not depend on the
        // window system giving this window the focus.
        QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(screen.valueBox(103), &focusIn);
        // The cursor counts from 0, so a field that starts at column 5 has its selection start at
        // 4.
        QCOMPARE(sample->textCursor().selectionStart(), 4);
        QCOMPARE(sample->textCursor().selectedText(), kSample.mid(4, 4));

        QVERIFY(screen.save());
        QCOMPARE(storedText(app, QStringLiteral("CallFormat.Hour[1]")), QStringLiteral("5"));
        QCOMPARE(storedText(app, QStringLiteral("CallFormat.Hour[2]")), QStringLiteral("4"));
        QCOMPARE(storedText(app, QStringLiteral("CallFormat.FirstLineMarkStr")),
                 QStringLiteral("N"));
        // Closing after a save must not bring back the format from before it; the check below
        // expects the saved hour.
        screen.reject();
        QCOMPARE(app.setup().CallFormat.Hour, (PosFormat{5, 4}));
    }

    void callFormatNeedsSelection() {
        ClientApp& app = m_fixture.app();
        app.setup().Sample = kSample;
        QVERIFY(app.SaveSetupData());
        TCallFormat screen;
        const CallFormatRec before = app.setup().CallFormat;
        // Moving the cursor without an anchor leaves no selection, the state in which a mark must
        // be refused.
        screen.sampleField()->moveCursor(QTextCursor::Start);
        ModalDriver driver;
        driver.answerBox(QStringLiteral("Ok"));
        QVERIFY(!screen.markField(110));
        QVERIFY(driver.waitDone());
        QCOMPARE(driver.texts(),
                 QStringList({QStringLiteral("You must specify a selection first.")}));
        // The refusal must leave the whole format as it was, including the field that was to be
        // marked, and not store an empty position.
        QCOMPARE(app.setup().CallFormat, before);
        screen.reject();
    }

    void callFormatResetThenCloseKeepsStore() {
        ClientApp& app = m_fixture.app();
        app.setup().Sample = kSample;
        app.setup().CallFormat.Ext = {12, 4};
        app.setup().CallFormat.FirstLineMark = {1, 1};
        app.setup().CallFormat.FirstLineMarkStr = QStringLiteral("N");
        // The format is saved before the window opens, because closing without a save has to
        // return to this state.
        QVERIFY(app.SaveSetupData());
        const CallFormatRec stored = app.setup().CallFormat;
        {
            TCallFormat screen;
            screen.reset();
            QCOMPARE(app.setup().CallFormat.Ext, PosFormat{});
            // reset() clears positions but keeps the text of the first-line mark, so "N" is still
            // there while Ext is empty.
            QCOMPARE(app.setup().CallFormat.FirstLineMarkStr, QStringLiteral("N"));
            QCOMPARE(screen.valueBox(109)->text(), QStringLiteral("N/A"));
            // Separators are part of the action list too; they are not checked, so the loop need
            // not skip them.
            for (QAction* a : screen.fieldMenu()->actions()) QVERIFY(!a->isChecked());
            screen.findChild<QPushButton*>(QStringLiteral("CloseButton"))->click();
        }
        // The reset had already changed the shared record, so leaving without a save must put the
        // earlier format back there, not just avoid writing the table.
        QCOMPARE(app.setup().CallFormat, stored);
        QCOMPARE(storedText(app, QStringLiteral("CallFormat.Ext[1]")), QStringLiteral("12"));
    }

    void callFormatSavesOptions() {
        ClientApp& app = m_fixture.app();
        TCallFormat screen;
        // A duration factor of 0 must not be kept; after the save both the table and the record
        // hold 1.
        child<QSpinBox>(&screen, QStringLiteral("DurFactor"))->setValue(0);
        child<QCheckBox>(&screen, QStringLiteral("UseSysDate"))->setChecked(true);
        child<QCheckBox>(&screen, QStringLiteral("UseSysTime"))->setChecked(true);
        child<QCheckBox>(&screen, QStringLiteral("TimeStyle24"))->setChecked(false);
        // The caller ID text is a setting of its own: it is stored as "CallerID", without the
        // "CallFormat." prefix that the other options on this window have.
        child<QLineEdit>(&screen, QStringLiteral("CallerID"))->setText(QStringLiteral("IN"));
        QVERIFY(screen.save());
        QCOMPARE(storedText(app, QStringLiteral("CallFormat.DurFactor")), QStringLiteral("1"));
        QCOMPARE(app.setup().CallFormat.DurFactor, int16_t(1));
        QCOMPARE(QVariant(storedText(app, QStringLiteral("CallFormat.UseSysDate"))).toBool(), true);
        QCOMPARE(QVariant(storedText(app, QStringLiteral("CallFormat.TimeStyle24"))).toBool(),
                 false);
        QCOMPARE(storedText(app, QStringLiteral("CallerID")), QStringLiteral("IN"));
        screen.reject();
        // A new window shows what was saved.
        TCallFormat again;
        // The second window shows the corrected 1 and not the 0 that was entered.
        QCOMPARE(child<QSpinBox>(&again, QStringLiteral("DurFactor"))->value(), 1);
        QVERIFY(child<QCheckBox>(&again, QStringLiteral("UseSysTime"))->isChecked());
        QCOMPARE(child<QLineEdit>(&again, QStringLiteral("CallerID"))->text(),
                 QStringLiteral("IN"));
        again.reject();
    }

    void callFormatMenu() {
        // The language is set before the window is made, so that its menu is already Arabic when
        // it opens.
        setAppLanguage(Language::Arabic);
        TCallFormat screen;
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        const QList<QAction*> actions = screen.fieldMenu()->actions();
        // The count is the 17 fields of the table and the 4 separators that follow some of them.
        QCOMPARE(actions.size(), 17 + 4);
        // The first three entries are the parts of the date, so index 3 is the separator after
        // "Date: Day".
        QCOMPARE(actions.at(3)->isSeparator(), true);
        QCOMPARE(actions.at(0)->text(), QStringLiteral("التاريخ: السنة"));
        // The pop-up menu of the sample field reads right to left in Arabic.
        Qt::LayoutDirection shown = Qt::LeftToRight;
        bool popped = false;
        // The timer has to be started before the menu opens: the menu holds up the call that shows
        // it until it is closed, and this callback is what reads its direction and closes it.
        QTimer::singleShot(200, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                popped = true;
                shown = menu->layoutDirection();
                menu->close();
            }
        });
        // Emitting the signal stands in for a right click on the sample field and does not depend
        // on the mouse.
        emit screen.sampleField()->customContextMenuRequested(QPoint(5, 5));
        // This holds without any waiting only because the emit above returns after the menu has
        // been closed by the timer.
        QVERIFY(popped);
        QCOMPARE(shown, Qt::RightToLeft);
        screen.reject();
    }

    // ----- TCallReceive -----

    void callReceiveOverTcp() {
        ClientApp& app = m_fixture.app();
        QTcpServer pbx;
        QVERIFY(pbx.listen(QHostAddress::LocalHost));
        // Channel 2 is TCP, and in client mode the window connects out, so the test plays the PBX
        // as a listening server.
        app.setup().CommSetup.Conn_Type = 2;
        app.setup().CommSetup.NModeClient = true;
        app.setup().CommSetup.PBX_IP = QStringLiteral("127.0.0.1");
        app.setup().CommSetup.PBX_Port = QString::number(pbx.serverPort());
        QVERIFY(app.SaveSetupData());

        TCallReceive screen;
        screen.show();
        auto* stopButton = child<QPushButton>(&screen, QStringLiteral("StopButton"));
        auto* saveButton = child<QPushButton>(&screen, QStringLiteral("SaveButton"));
        QVERIFY(!stopButton->isEnabled());
        QVERIFY(screen.receive());
        // The on-line state belongs to the application, not to this window; the capture commands
        // look at it to decide whether they may open their windows.
        QVERIFY(app.captureOnLine());
        QVERIFY(stopButton->isEnabled());
        // While lines are arriving neither saving nor the Close button is available; only Stop
        // leads out of this state.
        QVERIFY(!saveButton->isEnabled());
        QVERIFY(!child<QPushButton>(&screen, QStringLiteral("CloseButton"))->isEnabled());
        QVERIFY(pbx.waitForNewConnection(5000));
        QTcpSocket* link = pbx.nextPendingConnection();
        // The blank line made by the doubled line end gives no entry in the list.
        link->write("ORIG: 101  TIME 10:01\r\nDUR 00:00:34\r\n\r\n");
        // "part" has no line end and is held back, so two calls to write() with five pieces of
        // text give three entries, not four.
        link->write("third line\r\npart");
        link->flush();
        // The bytes arrive through the event loop, so the count is polled before the entries are
        // read; item() would return null for a row that is not there yet.
        QTRY_COMPARE(screen.lines()->count(), 3);
        QCOMPARE(screen.lines()->item(0)->text(), QStringLiteral("ORIG: 101  TIME 10:01"));
        QCOMPARE(screen.lines()->item(1)->text(), QStringLiteral("DUR 00:00:34"));
        QCOMPARE(screen.lines()->item(2)->text(), QStringLiteral("third line"));

        // Closing while receiving is refused.
        {
            ModalDriver driver;
            driver.answerBox(QStringLiteral("Ok"));
            // This is the window's own close, not the disabled button: the refusal has to hold for
            // that way out too, and the window stays open.
            QVERIFY(!screen.close());
            QVERIFY(driver.waitDone());
            QCOMPARE(driver.texts(),
                     QStringList({QStringLiteral("Please stop receiving calls first.")}));
            QVERIFY(screen.isVisible());
        }
        // The PBX hangs up: the error label shows.
        link->disconnectFromHost();
        // The notice of the broken connection comes through the event loop, hence the polling.
        // Receiving is not ended by it; stop() is still needed.
        QTRY_VERIFY(!child<QLabel>(&screen, QStringLiteral("ConnectionError"))->isHidden());

        screen.stop();
        QVERIFY(!app.captureOnLine());
        QVERIFY(child<QLabel>(&screen, QStringLiteral("ConnectionError"))->isHidden());
        QVERIFY(saveButton->isEnabled());
        // Stopping does not turn the unfinished "part" into a line, so the list stays at three.
        QCOMPARE(screen.lines()->count(), 3);
        QVERIFY(screen.close());
    }

    void callReceiveOpenFails() {
        ClientApp& app = m_fixture.app();
        app.setup().CommSetup.Conn_Type = 2;
        app.setup().CommSetup.NModeClient = true;
        app.setup().CommSetup.PBX_IP = QStringLiteral("127.0.0.1");
        // The setup is complete and valid except that nothing listens on the port, so the failure
        // happens when the connection is opened.
        app.setup().CommSetup.PBX_Port = QString::number(closedPort());
        QVERIFY(app.SaveSetupData());
        TCallReceive screen;
        ModalDriver driver;
        driver.answerBox(QStringLiteral("Ok"));
        QVERIFY(!screen.receive());
        QVERIFY(driver.waitDone());
        QCOMPARE(driver.titles().value(0), QStringLiteral("Error"));
        QVERIFY(!driver.texts().value(0).isEmpty());
        // A failed start must not leave the application marked as on line, since that would keep
        // the capture windows from opening.
        QVERIFY(!app.captureOnLine());
        QVERIFY(!screen.receiving());
        QVERIFY(child<QPushButton>(&screen, QStringLiteral("ReceiveButton"))->isEnabled());
        screen.reject();
    }

    void callReceiveSavesSample() {
        ClientApp& app = m_fixture.app();
        TCallReceive screen;
        const QString a(30, u'a'), b(40, u'b'), c(20, u'c');
        // The lines are put into the list directly, without a connection. "noise" and "after"
        // surround the call to show that unselected lines stay out of the sample.
        screen.lines()->addItems({QStringLiteral("noise"), a, b, c, QStringLiteral("after")});

        // Nothing selected.
        {
            ModalDriver driver;
            driver.answerBox(QStringLiteral("Ok"));
            // An empty selection is refused with a message, and nothing is stored.
            QVERIFY(!screen.save());
            QVERIFY(driver.waitDone());
            QCOMPARE(driver.texts(),
                     QStringList({QStringLiteral("You must select one row or more that "
                                                 "represent a complete call.")}));
        }
        // Three lines, selected out of order: they are joined in list order.
        screen.lines()->item(3)->setSelected(true);
        // The last of the three lines was selected first, so a result in the order of selection
        // would start with c instead of a.
        screen.lines()->item(1)->setSelected(true);
        screen.lines()->item(2)->setSelected(true);
        {
            ModalDriver driver;
            driver.answerBox(QStringLiteral("Ok"));
            QVERIFY(screen.save());
            QVERIFY(driver.waitDone());
            QCOMPARE(driver.texts(),
                     QStringList({QStringLiteral(
                         "The selected call section with (3) lines has been saved .")}));
        }
        // The number of selected lines becomes the line count of a call, saved together with the
        // sample so that the two always describe the same text.
        QCOMPARE(app.setup().LineCount, 3);
        QCOMPARE(app.setup().Sample, a + b + c);
        QCOMPARE(storedText(app, QStringLiteral("LineCount")), QStringLiteral("3"));
        // The three lines give 30 + 40 + 20 = 90 characters, more than the minimum of 80, so the
        // sample is stored without padding.
        QCOMPARE(storedText(app, QStringLiteral("Sample")).size(), 90);

        // One line of 30 characters is padded to 80.
        screen.lines()->clearSelection();
        // A single line is now selected and saved, which must replace the earlier count of 3 as
        // well as the longer sample.
        screen.lines()->item(1)->setSelected(true);
        {
            ModalDriver driver;
            driver.answerBox(QStringLiteral("Ok"));
            QVERIFY(screen.save());
            QVERIFY(driver.waitDone());
        }
        QCOMPARE(app.setup().LineCount, 1);
        QCOMPARE(storedText(app, QStringLiteral("Sample")), a + QString(50, u' '));
        screen.reject();
    }

    // ----- The On/Off password -----

    void onOffPasswordChange() {
        ClientApp& app = m_fixture.app();
        // The attempts below start from no password at all, the state in which only an empty
        // current password is right.
        app.setup().OnOffPassword.clear();
        QVERIFY(app.SaveSetupData());

        // Each attempt: current, new, confirmation; the message shown ("" when accepted).
        const struct {
            QString current, newPassword, confirmation, message;
        } attempts[] = {
            {QStringLiteral("x"), QStringLiteral("abc"), QStringLiteral("abc"),
             QStringLiteral("Incorrect current password.")},
            {{},
             QStringLiteral("abc"),
             QStringLiteral("abd"),
             QStringLiteral("New password not confirmed because of the differences in "
                            "entries.")},
            {{}, QStringLiteral("On-0ff pass"), QStringLiteral("On-0ff pass"), {}},
            {QStringLiteral("on-0ff pass"), QStringLiteral("n"), QStringLiteral("n"),
             QStringLiteral("Incorrect current password.")},
        };
        // The order of the attempts matters. The first two fail while no password is set, the
        // third sets one, and the fourth fails because the current password differs from it in one
        // capital letter.
        for (const auto& attempt : attempts) {
            // A new window is made for each attempt, so no field keeps text from the one before.
            TOnOffPassword screen;
            screen.findChild<QLineEdit*>(QStringLiteral("CurrentPassword"))
                ->setText(attempt.current);
            screen.findChild<QLineEdit*>(QStringLiteral("NewPassword"))
                ->setText(attempt.newPassword);
            screen.findChild<QLineEdit*>(QStringLiteral("ConfirmPassword"))
                ->setText(attempt.confirmation);
            ModalDriver driver;
            // The accepted attempt expects no message, so no answer is prepared for it.
            if (!attempt.message.isEmpty()) driver.answerBox(QStringLiteral("Ok"));
            QCOMPARE(screen.confirm(), attempt.message.isEmpty());
            QVERIFY(driver.waitDone());
            if (!attempt.message.isEmpty())
                QCOMPARE(driver.texts(), QStringList({attempt.message}));
        }
        // Stored as a hash, in memory and in the table.
        const QString stored = storedText(app, QStringLiteral("OnOffPassword"));
        QVERIFY(isPasswordHash(stored));
        QVERIFY(!stored.contains(QStringLiteral("On-0ff pass")));
        // The record must hold the same hash as the table, because the password question is
        // answered from the running settings.
        QCOMPARE(app.setup().OnOffPassword, stored);
        QVERIFY(verifyPassword(stored, QStringLiteral("On-0ff pass")));

        // Asking: a wrong password keeps the dialog open, the right one passes.
        {
            ModalDriver driver;
            QString title;
            // Three steps run in this order: the wrong password, the Ok of the error box, then the
            // right password in the dialog that has stayed open. All are queued first, since
            // AskOnOffPassword() returns only at the end.
            driver.then([&](QWidget* modal) {
                title = modal->windowTitle();
                typeAndClickOk(modal, QStringLiteral("Password"), QStringLiteral("wrong"));
            });
            driver.answerBox(QStringLiteral("Ok"));
            driver.then([](QWidget* modal) {
                typeAndClickOk(modal, QStringLiteral("Password"), QStringLiteral("On-0ff pass"));
            });
            QVERIFY(AskOnOffPassword());
            QVERIFY(driver.waitDone());
            QCOMPARE(title, QStringLiteral(" Enter password"));
            // Only the message box appears in the list of texts, and only once, so the right
            // password raised no second message.
            QCOMPARE(driver.texts(), QStringList({QStringLiteral("Incorrect On/Off password.")}));
        }
        {
            ModalDriver driver;
            driver.then([](QWidget* modal) {
                modal->findChild<QLineEdit*>(QStringLiteral("Password"))
                    ->setText(QStringLiteral("On-0ff pass"));
                // The click is delayed to the next round of the event loop, so the driver's step
                // has finished before the dialog closes.
                QTimer::singleShot(0,
                                   modal->findChild<QPushButton*>(QStringLiteral("CancelButton")),
                                   &QPushButton::click);
            });
            // The right password is in the field, but Cancel must still answer no.
            QVERIFY(!AskOnOffPassword());
            QVERIFY(driver.waitDone());
        }

        // An empty new password removes the guard.
        {
            TOnOffPassword screen;
            screen.findChild<QLineEdit*>(QStringLiteral("CurrentPassword"))
                ->setText(QStringLiteral("On-0ff pass"));
            // The new password and its confirmation are both left empty. They agree, so this is
            // accepted as a change to no password.
            QVERIFY(screen.confirm());
        }
        QCOMPARE(storedText(app, QStringLiteral("OnOffPassword")), QString());
        QVERIFY(AskOnOffPassword());  // answers at once, no dialog
    }

    // A password written in clear by an older release still works and becomes a hash.
    void onOffPasswordInClear() {
        ClientApp& app = m_fixture.app();
        // The clear text is put straight into the record, past the window that would have hashed
        // it.
        app.setup().OnOffPassword = QStringLiteral("old1");
        QVERIFY(app.SaveSetupData());
        {
            ModalDriver driver;
            driver.then([](QWidget* modal) {
                typeAndClickOk(modal, QStringLiteral("Password"), QStringLiteral("old1"));
            });
            // Asking accepts the clear text as it stands; the hash is only made by the change of
            // password further down.
            QVERIFY(AskOnOffPassword());
            QVERIFY(driver.waitDone());
        }
        TOnOffPassword screen;
        screen.findChild<QLineEdit*>(QStringLiteral("CurrentPassword"))
            ->setText(QStringLiteral("old1"));
        screen.findChild<QLineEdit*>(QStringLiteral("NewPassword"))
            ->setText(QStringLiteral("new2"));
        screen.findChild<QLineEdit*>(QStringLiteral("ConfirmPassword"))
            ->setText(QStringLiteral("new2"));
        QVERIFY(screen.confirm());
        QVERIFY(isPasswordHash(storedText(app, QStringLiteral("OnOffPassword"))));
        // The password is removed again, so that the tests that follow do not meet a guard in the
        // shared settings.
        app.setup().OnOffPassword.clear();
        QVERIFY(app.SaveSetupData());
    }

    // ----- Commands -----

    void commandsOpenWindowsButNotOnLine() {
        ClientApp& app = m_fixture.app();
        // Each row pairs the command with the object name its window must have, so a command that
        // opens the wrong window is noticed too.
        const struct {
            const char* command;
            const char* formName;
        } windows[] = {{"CommSetup", TCommSetup::kFormName},
                       {"CallFormat", TCallFormat::kFormName},
                       {"CallReceive", TCallReceive::kFormName},
                       {"OnOffPass", TOnOffPassword::kFormName}};
        for (const auto& w : windows) {
            // Off line: the command opens its window.
            {
                app.setCaptureOnLine(false);
                ModalDriver driver;
                QString opened;
                driver.then([&](QWidget* modal) {
                    opened = modal->objectName();
                    // The window is a dialog run from within the command, so it has to be rejected
                    // here for RunCommand() to return.
                    static_cast<QDialog*>(modal)->reject();
                });
                RunCommand(QLatin1String(w.command));
                QVERIFY(driver.waitDone());
                QCOMPARE(opened, QLatin1String(w.formName));
            }
            // On line: nothing opens.
            {
                // With capture on line the windows must stay shut, since they change the settings
                // and use the port that the running capture depends on.
                app.setCaptureOnLine(true);
                bool opened = false;
                // The timer is started before the command: a window that opened by mistake would
                // hold up RunCommand(), and this callback both records it and closes it.
                QTimer::singleShot(300, [&] {
                    if (QWidget* modal = topModal()) {
                        opened = true;
                        modal->close();
                    }
                });
                RunCommand(QLatin1String(w.command));
                // The wait of 400 milliseconds is longer than the timer's 300, so the callback has
                // had its turn before the result is checked.
                QTest::qWait(400);
                QVERIFY2(!opened, w.command);
                // The flag is taken back at the end of each round, so it does not carry over into
                // the tests that follow.
                app.setCaptureOnLine(false);
            }
        }
    }

    void screenshots() {
        // The folder is a macro set when the test is built, and it is created if it does not
        // exist.
        const QString dir = QStringLiteral(QUORVANE_SCREENSHOT_DIR);
        QVERIFY(QDir().mkpath(dir));
        ClientApp& app = m_fixture.app();
        app.setup().Sample = kSample;
        // These positions fit the sample, so the pictures show real values: 23 for the hour, 51
        // for the minute below and 0127 for the extension.
        app.setup().CallFormat.Hour = {44, 2};
        app.setup().CallFormat.Min = {47, 2};
        app.setup().CallFormat.Ext = {12, 4};
        app.setup().CommSetup.Conn_Type = 1;
        QVERIFY(app.SaveSetupData());
        for (const Language language : {Language::English, Language::Arabic}) {
            setAppLanguage(language);
            const QString suffix =
                language == Language::Arabic ? QStringLiteral("ar") : QStringLiteral("en");
            {
                TCommSetup screen;
                screen.show();
                QVERIFY(QTest::qWaitForWindowExposed(&screen));
                // An exposed window may not have finished its layout and painting, so a short wait
                // comes before the picture.
                QTest::qWait(50);
                const QString path = dir + QStringLiteral("/comm_setup_%1.png").arg(suffix);
                QVERIFY2(screen.grab().save(path), qPrintable(path));
                // The same window is switched to TCP for a second picture, as the serial and the
                // TCP panel are never visible together.
                child<QComboBox>(&screen, QStringLiteral("Conn_Type"))->setCurrentIndex(1);
                QTest::qWait(50);
                const QString tcpPath = dir + QStringLiteral("/comm_setup_tcp_%1.png").arg(suffix);
                QVERIFY2(screen.grab().save(tcpPath), qPrintable(tcpPath));
                screen.reject();
            }
            {
                TCallFormat screen;
                screen.show();
                QVERIFY(QTest::qWaitForWindowExposed(&screen));
                QTest::qWait(50);
                const QString path = dir + QStringLiteral("/call_format_%1.png").arg(suffix);
                QVERIFY2(screen.grab().save(path), qPrintable(path));
                screen.reject();
            }
        }
        // The language belongs to the whole application and would otherwise stay Arabic after the
        // last round.
        setAppLanguage(Language::English);
    }

    void cleanupTestCase() { m_fixture.stop(); }

private:
    // The fixture lives as long as the test object. It is started in initTestCase() and stopped in
    // cleanupTestCase(), so the functions between them can use app() without starting anything.
    LoggedInFixture m_fixture;
};

}  // namespace quorvane::uitest

QTEST_MAIN(quorvane::uitest::CaptureSetupTest)
#include "capture_setup_test.moc"
