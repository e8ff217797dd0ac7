// The capture test window.
#include "call_receive_screen.h"

#include "bilingual/ui/bi_controls.h"
#include "bilingual/ui/message_boxes.h"
#include "client/host/client_app.h"
#include "shell.h"
#include "wait_cursor.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvane {

namespace {

// Tests the link to the PBX and records a sample call from it. receive() loads the settings, opens
// the port and sets the shared on-line flag; incoming bytes then pass through received(), where
// the splitter cuts them into rows of the list. stop() closes the port and clears the flag, after
// which save() can store the selected rows. m_receiving steers the buttons, decides whether the
// window may close and tells the destructor whether to clean up.
const ScreenText kTexts[] = {
    {TCallReceive::kStopFirst, "لايمكن الخروج الآن ، يجب إيقاف الاستقبال أولاً.",
     "Please stop receiving calls first."},
    {TCallReceive::kSelectLines, "يجب تحديد سطر أو أكثر يمثل مكالمة هاتفية مكتملة.",
     "You must select one row or more that represent a complete call."},
    {TCallReceive::kSaved, "تم تخزين المقطع المحدد والمكون من عدد (@) سطر.",
     "The selected call section with (@) lines has been saved ."},
    {TCallReceive::kSaveFailed,
     "تعذر حفظ المكالمة النموذجية:", "The sample call could not be saved:"},
};

// The object names are used again in setButtons() and must match there. Ctrl+S stops reception;
// saving is on F12.
const ScreenButton<TCallReceive> kButtons[] = {
    {"ReceiveButton", "استقبال", "Receive", Qt::Key_F3, &TCallReceive::receive},
    {"StopButton", "إيقاف", "Stop", QKeyCombination(Qt::ControlModifier, Qt::Key_S),
     &TCallReceive::stop},
    {"SaveButton", "حفظ", "Save", Qt::Key_F12, &TCallReceive::save},
    {"SetupButton", "تجهيز", "Setup", Qt::Key_F9, &TCallReceive::setup},
    {"CloseButton", "إغلاق", "Close", {}, &TCallReceive::closeScreen, ButtonSide::Trailing},
};

}  // namespace

const ScreenInfo TCallReceive::kInfo{kFormName, kScreenKey, "استقبال مكالمة من السنترال",
                                     "Receiving a call from the PBX", kTexts};

// The flag tested here is the one receive() sets, so the window cannot be opened a second time
// during its own test.
void openCallReceive() {
    if (ClientApp::instance().captureOnLine()) return;
    ScreenDialog::open<TCallReceive>(QApplication::activeWindow());
}

TCallReceive::TCallReceive(QWidget* parent) : ScreenDialog(kInfo, parent) {
    m_lines = new QListWidget(this);
    m_lines->setObjectName(QStringLiteral("Lines"));
    // A call can span several lines, so several rows can be selected.
    m_lines->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_lines->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_lines->setMinimumWidth(m_lines->fontMetrics().horizontalAdvance(QString(82, u'0')));
    // Lines keep their columns: right to left would turn them around.
    m_lines->setLayoutDirection(Qt::LeftToRight);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("ConnectionError"));
    setBiCaption(m_error, QStringLiteral("خطأ في الإتصال"), QStringLiteral("Connection Error"));
    m_error->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    m_error->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_lines);
    layout->addWidget(m_error);
    layout->addLayout(buttonRow<TCallReceive>(kButtons));

    connect(&m_port, &CapturePort::dataReceived, this,
            [this](const QByteArray& bytes) { received(bytes); });
    connect(&m_port, &CapturePort::connected, this, [this] { showConnectionError(false); });
    connect(&m_port, &CapturePort::disconnected, this, [this] { showConnectionError(true); });
    connect(&m_port, &CapturePort::errorOccurred, this, [this] { showConnectionError(true); });
    connect(&m_port, &CapturePort::linkLost, this, [this] { showConnectionError(true); });

    ClientApp::instance().LoadSetupData();
    m_splitter.clear();
    m_lines->clear();
    // Looks the buttons up by name, so it has to come after buttonRow has created them.
    setButtons();
    form().loaded();
}

// done() refuses to close while receiving, so this covers a window destroyed in another way. The
// child widgets still exist here, so a signal raised by close() can still reach the error label.
TCallReceive::~TCallReceive() {
    // The window never leaves the flag set behind it.
    if (m_receiving) {
        m_port.close();
        ClientApp::instance().setCaptureOnLine(false);
    }
}

bool TCallReceive::receiving() const {
    return m_receiving;
}

void TCallReceive::setButtons() {
    button(QStringLiteral("StopButton"))->setEnabled(m_receiving);
    for (const char* name : {"SaveButton", "SetupButton", "ReceiveButton", "CloseButton"})
        button(QString::fromLatin1(name))->setEnabled(!m_receiving);
}

void TCallReceive::setup() {
    RunCommand(QStringLiteral("CommSetup"));
}

void TCallReceive::showConnectionError(bool shown) {
    m_error->setVisible(shown);
}

// The flags change only after the port has opened, so a failed attempt leaves the window closable
// and the buttons as they were. Settings are loaded anew each time, and the port gets them and the
// device names before it is opened.
bool TCallReceive::receive() {
    if (m_receiving) return true;
    ClientApp& app = ClientApp::instance();
    Status opened;
    {
        // The block ends the WaitCursor before a message box can appear.
        WaitCursor wait;
        app.LoadSetupData();
        ConfigurePort(m_port, app.setup().CommSetup);
        m_port.setSerialDevices(serialDevicesFromSettings(app.settings()));
        opened = m_port.open();
    }
    if (!opened) {
        ShowError(opened.error().isEmpty() ? m_port.errorString() : opened.error());
        return false;
    }
    m_receiving = true;
    app.setCaptureOnLine(true);
    setButtons();
    return true;
}

void TCallReceive::stop() {
    m_port.close();
    m_receiving = false;
    ClientApp::instance().setCaptureOnLine(false);
    setButtons();
    // Comes last because closing the port may raise disconnected, which shows the label.
    showConnectionError(false);
}

// A batch may end in the middle of a line; the splitter keeps the rest for the next batch, and a
// row is added only when feed() reports a complete line. A zero line error also hides a label left
// by an earlier one.
void TCallReceive::received(const QByteArray& bytes) {
    QString line;
    for (const char byte : bytes) {
        showConnectionError(m_port.lineError() != 0);
        if (m_splitter.feed(byte, line)) m_lines->addItem(line);
    }
    if (!bytes.isEmpty()) m_lines->scrollToBottom();
}

bool TCallReceive::save() {
    QStringList selected;
    // Walking the rows keeps the order of arrival: clicking row 7 and then row 5 still saves 5
    // before 7, with a line count of 2.
    for (int row = 0; row < m_lines->count(); ++row)
        if (m_lines->item(row)->isSelected()) selected << m_lines->item(row)->text();
    if (selected.isEmpty()) {
        ShowMsg(text(kSelectLines));
        return false;
    }
    ClientApp& app = ClientApp::instance();
    {
        WaitCursor wait;
        TSetupDataRec& setup = app.setup();
        // The new values go into the live record because SaveSetupData takes no argument, so the
        // old ones are kept for a failed save.
        const QString previousSample = setup.Sample;
        const int32_t previousCount = setup.LineCount;
        setup.Sample = sampleOfLines(selected);
        setup.LineCount = int32_t(selected.size());
        const Status saved = app.SaveSetupData();
        if (!saved) {
            // The receivers keep the record the store still holds.
            setup.Sample = previousSample;
            setup.LineCount = previousCount;
            ShowError(text(kSaveFailed) + u'\n' + saved.error());
            return false;
        }
    }
    ShowMsg(text(kSaved).replace(u'@', QString::number(selected.size())));
    return true;
}

// Not calling the base class keeps the dialog open. The Close button is already disabled then, so
// this answers Esc and the window's own close button.
void TCallReceive::done(int result) {
    if (m_receiving) {
        ShowMsg(text(kStopFirst));
        return;
    }
    ScreenDialog::done(result);
}

}  // namespace quorvane
