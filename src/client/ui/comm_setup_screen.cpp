// The communication setup window.
#include "comm_setup_screen.h"

#include "bilingual/ui/bi_controls.h"
#include "bilingual/ui/message_boxes.h"
#include "client/host/capture_settings.h"
#include "client/host/client_app.h"
#include "shell.h"
#include "wait_cursor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvane {

namespace {

// Index of a list entry for a stored value; -1 (nothing chosen) when out of range.
int indexOf(const QComboBox* combo, int value) {
    // With four entries, 3 stays 3, while 4 and -3 both become -1. An empty choice matters later:
    // controlsSettings() then keeps the stored value instead of overwriting it.
    return value >= 0 && value < combo->count() ? value : -1;
}

// The last three texts end in a colon because the code puts the reason on a new line below them.
const ScreenText kTexts[] = {
    {TCommSetup::kTestPassed, "تم إختبار منفذ الإتصالات بنجاح.",
     "port has been tested successfuly."},
    {TCommSetup::kSaveFailed,
     "تعذر حفظ إعدادات الإتصال:", "The communication settings could not be saved:"},
    {TCommSetup::kProfileFile,
     "تعذر قراءة ملف أنواع السنترالات:", "The PBX profile file could not be read:"},
    {TCommSetup::kProfileValues,
     "قيم غير صحيحة في ملف أنواع السنترالات:", "The PBX profile holds values that are not valid:"},
};

const ScreenButton<TCommSetup> kButtons[] = {
    {"DefaultSetupButton", "الإعدادات الافتراضية", "Default Setup", {}, &TCommSetup::defaultSetup},
    {"TestButton", "اختبار", "Test", {}, &TCommSetup::test},
    {"OkButton", "موافق", "Ok", {}, &TCommSetup::confirm, ButtonSide::Trailing, true},
    {"CancelButton", "إلغاء", "Cancel", {}, &TCommSetup::closeScreen, ButtonSide::Trailing},
};

}  // namespace

const ScreenInfo TCommSetup::kInfo{kFormName, kScreenKey, "تجهيز الإتصالات", "Setup communications",
                                   kTexts};

// The window changes the shared communication settings, even before Ok, so it does not open while
// reception is on line; the call then returns without a message.
void openCommSetup() {
    if (ClientApp::instance().captureOnLine()) return;
    ScreenDialog::open<TCommSetup>(QApplication::activeWindow());
}

// Works in a fixed order: build the controls, load the settings record, the PBX profiles and the
// device names, fill the controls, and only then connect the handlers. Filling depends on all the
// loaded data.
TCommSetup::TCommSetup(QWidget* parent) : ScreenDialog(kInfo, parent) {
    // For the lists made here, apart from the baud rate, the settings record stores the index of
    // the entry. Reordering or inserting items would therefore change the meaning of settings
    // already stored.
    auto combo = [this](const QString& name, const QStringList& items) {
        auto* c = new QComboBox(this);
        c->setObjectName(name);
        c->addItems(items);
        return c;
    };
    auto check = [this](const QString& name, const QString& arabic, const QString& english) {
        auto* c = new QCheckBox(this);
        c->setObjectName(name);
        setBiCaption(c, arabic, english);
        return c;
    };
    auto label = [this](QWidget* buddy, const QString& arabic, const QString& english) {
        auto* l = new QLabel(this);
        l->setBuddy(buddy);
        setBiCaption(l, arabic, english);
        return l;
    };

    // The serial panel.
    m_commPort =
        combo(QStringLiteral("CommPort"), {QStringLiteral("Com1"), QStringLiteral("Com2"),
                                           QStringLiteral("Com3"), QStringLiteral("Com4")});
    m_device = new QLineEdit(this);
    m_device->setObjectName(QStringLiteral("SerialDevice"));
    m_baud = combo(QStringLiteral("BaudRate"),
                   {QStringLiteral("150"), QStringLiteral("300"), QStringLiteral("600"),
                    QStringLiteral("1200"), QStringLiteral("2400"), QStringLiteral("4800"),
                    QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("38400"),
                    QStringLiteral("57600"), QStringLiteral("115200")});
    // The rate is stored as a number, not as an index, so one that is missing from the list can be
    // typed. NoInsert keeps typed text from being added to the list.
    m_baud->setEditable(true);
    m_baud->setInsertPolicy(QComboBox::NoInsert);
    m_dataBits = combo(QStringLiteral("DataBits"), {});
    // The stored value is the index, not the number of bits: 5 bits is 0 and 8 bits is 3.
    for (int bits = 5; bits <= 8; ++bits) m_dataBits->addItem(QStringLiteral("%1 bits").arg(bits));
    // Stored by index, in this order: Even is 0, None is 2, Space is 4.
    m_parity = combo(QStringLiteral("Parity"),
                     {QStringLiteral("Even"), QStringLiteral("Mark"), QStringLiteral("None"),
                      QStringLiteral("Odd"), QStringLiteral("Space")});
    m_stopBits = combo(QStringLiteral("StopBits"), {QStringLiteral("1"), QStringLiteral("1.5")});
    m_useDtr =
        check(QStringLiteral("UseDTR"), QStringLiteral("استخدام DTR"), QStringLiteral("Use DTR"));
    m_useRts =
        check(QStringLiteral("UseRTS"), QStringLiteral("استخدام RTS"), QStringLiteral("Use RTS"));
    m_reqDsr =
        check(QStringLiteral("ReqDSR"), QStringLiteral("يتطلب DSR"), QStringLiteral("Require DSR"));
    m_reqCts =
        check(QStringLiteral("ReqCTS"), QStringLiteral("يتطلب CTS"), QStringLiteral("Require CTS"));
    m_swFlow = combo(QStringLiteral("SwFlowOption"),
                     {QStringLiteral("Both"), QStringLiteral("None"), QStringLiteral("Receive"),
                      QStringLiteral("Transmit")});

    m_serialPanel = new QGroupBox(this);
    m_serialPanel->setObjectName(QStringLiteral("SerialPanel"));
    setBiCaption(m_serialPanel, QStringLiteral("المنفذ التسلسلي"), QStringLiteral("Serial port"));
    auto* serial = new QFormLayout(m_serialPanel);
    serial->addRow(label(m_commPort, QStringLiteral("منفذ الإتصال"), QStringLiteral("COM port")),
                   m_commPort);
    serial->addRow(label(m_device, QStringLiteral("جهاز المنفذ"), QStringLiteral("Device")),
                   m_device);
    serial->addRow(label(m_baud, QStringLiteral("سرعة الإتصال"), QStringLiteral("Baud rate")),
                   m_baud);
    serial->addRow(label(m_dataBits, QStringLiteral("بتات البيانات"), QStringLiteral("Data bits")),
                   m_dataBits);
    serial->addRow(label(m_parity, QStringLiteral("التماثل"), QStringLiteral("Parity")), m_parity);
    serial->addRow(label(m_stopBits, QStringLiteral("بتات التوقف"), QStringLiteral("Stop bits")),
                   m_stopBits);
    auto* flags = new QGridLayout;
    flags->addWidget(m_useDtr, 0, 0);
    flags->addWidget(m_useRts, 0, 1);
    flags->addWidget(m_reqDsr, 1, 0);
    flags->addWidget(m_reqCts, 1, 1);
    serial->addRow(flags);
    serial->addRow(label(m_swFlow, QStringLiteral("التحكم البرمجي بالتدفق"),
                         QStringLiteral("Software flow option")),
                   m_swFlow);

    // The TCP/IP panel, in the same place.
    m_address = new QLineEdit(this);
    m_address->setObjectName(QStringLiteral("PBX_IP"));
    m_address->setMaxLength(15);
    m_tcpPort = new QLineEdit(this);
    m_tcpPort->setObjectName(QStringLiteral("PBX_Port"));
    // The highest TCP port, 65535, has five digits.
    m_tcpPort->setMaxLength(5);
    m_serverMode = check(QStringLiteral("ServerMode"), QStringLiteral("وضع الخادم"),
                         QStringLiteral("Server mode"));
    m_tcpPanel = new QGroupBox(this);
    m_tcpPanel->setObjectName(QStringLiteral("TcpPanel"));
    setBiCaption(m_tcpPanel, QStringLiteral("شبكة TCP/IP"), QStringLiteral("TCP/IP network"));
    auto* tcp = new QFormLayout(m_tcpPanel);
    m_addressLabel = label(m_address, QStringLiteral("عنوان IP للسنترال "),
                           QStringLiteral("IP address of PBX "));
    m_addressLabel->setObjectName(QStringLiteral("AddressLabel"));
    tcp->addRow(m_addressLabel, m_address);
    tcp->addRow(label(m_tcpPort, QStringLiteral("المنفذ "), QStringLiteral("Port ")), m_tcpPort);
    tcp->addRow(m_serverMode);

    m_channel = new QComboBox(this);
    m_channel->setObjectName(QStringLiteral("Conn_Type"));
    // The record holds the item data, 1 or 2, and not the index, 0 or 1; reading and writing the
    // channel must go through the data.
    m_channel->addItem(QStringLiteral("1: RS232 serial port"), 1);
    m_channel->addItem(QStringLiteral("2: TCP/IP network"), 2);

    m_pbx = new QComboBox(this);
    m_pbx->setObjectName(QStringLiteral("PBX"));
    m_autoFormat = check(QStringLiteral("AutoFormat"), QStringLiteral("توصيف المكالمة تلقائياً"),
                         QStringLiteral("Auto Call Format"));

    auto* top = new QFormLayout;
    top->addRow(
        label(m_channel, QStringLiteral("قناة الإتصال"), QStringLiteral("Communication channel")),
        m_channel);
    auto* panels = new QGridLayout;
    // Both panels occupy the same cell, so showChannel() has to keep one of them hidden or they
    // would be drawn over each other.
    panels->addWidget(m_serialPanel, 0, 0);
    panels->addWidget(m_tcpPanel, 0, 0, Qt::AlignTop);
    auto* pbxBox = new QGroupBox(this);
    setBiCaption(pbxBox, QStringLiteral("نوع السنترال"), QStringLiteral("PBX type"));
    auto* pbxLayout = new QVBoxLayout(pbxBox);
    pbxLayout->addWidget(m_pbx);
    pbxLayout->addWidget(m_autoFormat);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(panels);
    layout->addWidget(pbxBox);
    layout->addStretch(1);
    layout->addLayout(buttonRow<TCommSetup>(kButtons));

    ClientApp& app = ClientApp::instance();
    app.LoadSetupData();

    // The profile file; a file that cannot be read leaves the built-in profiles in the list.
    const Result<PbxProfileList> loaded = loadPbxProfileFile(pbxProfileFilePath(app.dataDir()));
    if (loaded) {
        m_profiles = loaded.value();
    } else {
        m_profiles = builtInPbxProfiles();
        ShowError(text(kProfileFile) + u'\n' + loaded.error());
    }
    // An item carries the profile's name as text and its type number as data. The record stores
    // the number, while chosenProfile() looks the profile up by name.
    for (const PbxProfile& profile : m_profiles)
        m_pbx->addItem(profile.name, pbxTypeOfProfile(profile));

    // Ports count from 1 and the array from 0, so the device of Com1 is in m_devices[0].
    for (int n = 1; n <= kSerialPortCount; ++n)
        m_devices[n - 1] = serialDeviceSetting(app.settings(), n);

    // Runs before the handlers below are connected, so filling the lists neither stores a device
    // text under the wrong port nor writes the channel back to the record.
    showSettings();

    // The order matters. Going from Com1 to Com3, the text on screen is first kept in
    // m_devices[0], while m_devicePort is still 0; then m_devicePort becomes 2 and the field shows
    // m_devices[2]. Setting m_devicePort first would file the text of Com1 under Com3.
    connect(m_commPort, &QComboBox::currentIndexChanged, this, [this](int index) {
        keepShownDevice();
        m_devicePort = index;
        m_device->setText(index >= 0 ? m_devices[index] : QString());
    });
    // The channel reaches the settings record at once: the test uses it.
    connect(m_channel, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            ClientApp::instance().setup().CommSetup.Conn_Type =
                static_cast<uint8_t>(m_channel->itemData(index).toInt());
        showChannel();
    });
    connect(m_serverMode, &QCheckBox::toggled, this, [this] { showServerMode(); });
    form().loaded();
}

// Shared by the first filling and by defaultSetup(), so it covers only the line parameters and
// leaves the port, device, channel and address as they are.
void TCommSetup::showLineSettings(const CommSetupRec& comm) {
    m_dataBits->setCurrentIndex(indexOf(m_dataBits, comm.DataBits));
    m_parity->setCurrentIndex(indexOf(m_parity, comm.Parity));
    m_stopBits->setCurrentIndex(indexOf(m_stopBits, comm.StopBits));
    // The list is editable, so a stored rate that it does not contain is still shown as text.
    m_baud->setCurrentText(QString::number(comm.BaudRate));
    m_useDtr->setChecked(comm.UseDTR);
    m_useRts->setChecked(comm.UseRTS);
    m_reqDsr->setChecked(comm.ReqDSR);
    m_reqCts->setChecked(comm.ReqCTS);
    m_swFlow->setCurrentIndex(indexOf(m_swFlow, comm.SwFlowOption));
}

// Fills every control from the record. showChannel() and showServerMode() are called directly
// because no handler is connected yet to react to the changes.
void TCommSetup::showSettings() {
    const TSetupDataRec& setup = ClientApp::instance().setup();
    const CommSetupRec& comm = setup.CommSetup;
    m_commPort->setCurrentIndex(indexOf(m_commPort, comm.CommPort));
    // Taken from the list and not from the record: a stored port out of range gives -1 here, and
    // the device field stays empty instead of reading outside the array.
    m_devicePort = m_commPort->currentIndex();
    m_device->setText(m_devicePort >= 0 ? m_devices[m_devicePort] : QString());
    showLineSettings(comm);
    // A stored channel other than 1 or 2 finds no entry and leaves the list without a choice.
    m_channel->setCurrentIndex(m_channel->findData(int(comm.Conn_Type)));
    m_address->setText(comm.PBX_IP);
    m_tcpPort->setText(comm.PBX_Port);
    // The record stores the opposite of the check box: NModeClient true means the box is
    // unchecked.
    m_serverMode->setChecked(!comm.NModeClient);
    showChannel();
    showServerMode();
    m_pbx->setCurrentIndex(m_pbx->findData(setup.PBX));
    m_autoFormat->setChecked(setup.AutoFormat);
}

// With no channel chosen the serial panel is the one shown.
void TCommSetup::showChannel() {
    const bool tcp = m_channel->currentIndex() >= 0 && m_channel->currentData().toInt() == 2;
    m_serialPanel->setVisible(!tcp);
    m_tcpPanel->setVisible(tcp);
}

void TCommSetup::showServerMode() {
    // A server listens on its port for the PBX: it has no address to connect to.
    const bool server = m_serverMode->isChecked();
    m_addressLabel->setVisible(!server);
    m_address->setVisible(!server);
}

// m_devicePort is the port whose device is in the field, which during a change of port is still
// the old one. With -1 there is no port to file the text under, and nothing happens.
void TCommSetup::keepShownDevice() {
    if (m_devicePort >= 0 && m_devicePort < kSerialPortCount)
        m_devices[m_devicePort] = m_device->text().trimmed();
}

// The text on screen reaches m_devices only when another port is chosen. This lays it over a copy,
// so Test and Ok both see the latest entry while the window's own state stays as it is.
SerialDeviceMap TCommSetup::deviceMap() const {
    SerialDeviceMap map;
    for (int n = 0; n < kSerialPortCount; ++n) map.devices[n] = m_devices[n];
    if (m_devicePort >= 0 && m_devicePort < kSerialPortCount)
        map.devices[m_devicePort] = m_device->text().trimmed();
    return map;
}

// Gives nullptr when no PBX is chosen, so callers have to check before using the result.
const PbxProfile* TCommSetup::chosenProfile() const {
    if (m_pbx->currentIndex() < 0) return nullptr;
    return findPbxProfile(m_profiles, m_pbx->currentText());
}

// Works on its own copy of the record and returns it, so nothing is changed until the caller
// assigns the result. BaudRate is not touched; confirm() and configureTestPort() each set it
// themselves.
CommSetupRec TCommSetup::controlsSettings(CommSetupRec comm) const {
    // Keeps the stored value when a list has no choice. A stored parity of 9, for example, shows
    // as an empty list and comes back as 9, not as -1.
    auto chosen = [](const QComboBox* combo, int32_t kept) {
        return combo->currentIndex() >= 0 ? combo->currentIndex() : kept;
    };
    comm.CommPort = chosen(m_commPort, comm.CommPort);
    comm.DataBits = chosen(m_dataBits, comm.DataBits);
    comm.Parity = chosen(m_parity, comm.Parity);
    comm.StopBits = chosen(m_stopBits, comm.StopBits);
    comm.UseDTR = m_useDtr->isChecked();
    comm.UseRTS = m_useRts->isChecked();
    comm.ReqDSR = m_reqDsr->isChecked();
    comm.ReqCTS = m_reqCts->isChecked();
    comm.SwFlowOption = chosen(m_swFlow, comm.SwFlowOption);
    if (m_channel->currentIndex() >= 0)
        comm.Conn_Type = static_cast<uint8_t>(m_channel->currentData().toInt());
    comm.NModeClient = !m_serverMode->isChecked();
    // Read even when server mode hides the field, so the address is still there when the mode is
    // switched back.
    comm.PBX_IP = storedPbxAddress(m_address->text());
    comm.PBX_Port = storedPbxPort(m_tcpPort->text());
    return comm;
}

// Collects everything in a copy of the settings and replaces the shared record only after the
// device names are written. The window closes only when the save succeeds; each failure shows its
// reason and returns false with the window still open.
bool TCommSetup::confirm() {
    WaitCursor wait;
    ClientApp& app = ClientApp::instance();
    TSetupDataRec rec = app.setup();
    rec.CommSetup = controlsSettings(rec.CommSetup);
    rec.CommSetup.BaudRate = baudRateOfText(m_baud->currentText());
    // The stored form can differ from what was typed, so the fields are set to what will be saved,
    // and this stays visible if a later step fails.
    m_address->setText(rec.CommSetup.PBX_IP);
    m_tcpPort->setText(rec.CommSetup.PBX_Port);
    if (m_pbx->currentIndex() >= 0) rec.PBX = m_pbx->currentData().toInt();

    QString profileProblem;
    if (m_autoFormat->isChecked()) {
        if (const PbxProfile* profile = chosenProfile()) {
            // A profile with bad values does not stop the save; the reason is kept until the
            // settings are stored and is shown then.
            const Status applied = ApplyProfileCallFormat(*profile, rec);
            if (!applied) profileProblem = applied.error();
        }
        // Applying the profile's format is a one-time action. The box is cleared whether or not a
        // profile was found, so the record below gets false and the next opening shows it
        // unchecked.
        m_autoFormat->setChecked(false);
    }
    rec.AutoFormat = m_autoFormat->isChecked();

    // The devices of the COM ports belong to this machine: the client settings file.
    const SerialDeviceMap devices = deviceMap();
    for (int n = 1; n <= kSerialPortCount; ++n) {
        // Writes the ports one by one and stops at the first failure: if the third fails, the
        // first two keep their new device, while the settings record has not been touched.
        const Status written = setSerialDeviceSetting(app.settings(), n, devices.devices[n - 1]);
        if (!written) {
            ShowError(text(kSaveFailed) + u'\n' + written.error());
            return false;
        }
    }

    // SaveSetupData takes no argument and stores the application's own record, so the copy has to
    // be assigned first.
    app.setup() = rec;
    const Status saved = app.SaveSetupData();
    if (!saved) {
        ShowError(text(kSaveFailed) + u'\n' + saved.error());
        return false;
    }
    // Keys that did not convert took the profile defaults; the user learns which.
    if (!profileProblem.isEmpty()) ShowError(text(kProfileValues) + u'\n' + profileProblem);
    accept();
    return true;
}

// Writes the line parameters of the chosen profile into the shared record and then shows them;
// with no PBX chosen, an empty profile supplies the values.
void TCommSetup::defaultSetup() {
    WaitCursor wait;
    const PbxProfile* chosen = chosenProfile();
    const PbxProfile none;
    // A reference and not a copy: the next call changes the same record, and showLineSettings()
    // has to see the result.
    CommSetupRec& comm = ClientApp::instance().setup().CommSetup;
    const Status applied =
        ApplyProfileLineSettings(chosen ? *chosen : none, ClientApp::instance().setup());
    showLineSettings(comm);
    // Changes only the field; the record takes the port over when Ok reads the controls.
    m_tcpPort->setText(QString::fromLatin1(kDefaultPbxPort));
    // Shown after the controls are filled, so the user sees the values that the message is about.
    if (!applied) ShowError(text(kProfileValues) + u'\n' + applied.error());
}

void TCommSetup::configureTestPort() {
    // The link the user sees in the window is the one tested: the address, port and server
    // mode of the fields (by the same rules as Ok), the channel of the settings record (which
    // follows the channel list). Nothing is stored.
    ClientApp& app = ClientApp::instance();
    CommSetupRec comm = controlsSettings(app.setup().CommSetup);
    comm.BaudRate = app.setup().CommSetup.BaudRate;
    comm.Conn_Type = app.setup().CommSetup.Conn_Type;
    ConfigurePort(m_port, comm);
    // Uses the device text as it is on screen, so a new device can be tried before Ok writes it to
    // the client settings.
    m_port.setSerialDevices(deviceMap());
}

// Opens the port once and closes it again whatever the outcome, before any message appears, so the
// port is not held while the user reads it. Data is neither sent nor awaited: success means only
// that the port opened.
bool TCommSetup::test() {
    Status opened;
    {
        WaitCursor wait;
        configureTestPort();
        opened = m_port.open();
    }
    m_port.close();
    if (opened) {
        ShowMsg(text(kTestPassed));
        return true;
    }
    // The port's own error text stands in when the status carries none.
    ShowError(opened.error().isEmpty() ? m_port.errorString() : opened.error());
    return false;
}

}  // namespace quorvane
