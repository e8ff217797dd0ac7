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

void openCallReceive() {
    if (ClientApp::instance().captureOnLine()) return;
    OpenScreen(QString::fromLatin1(TCallReceive::kScreenKey),
               QString::fromLatin1(TCallReceive::kFormName),
               [] { return new TCallReceive(QApplication::activeWindow()); });
}

TCallReceive::TCallReceive(QWidget* parent)
    : ScreenDialog(QString::fromLatin1(kFormName), QString::fromLatin1(kScreenKey), parent) {
    form().setCaptions(QStringLiteral("استقبال مكالمة من السنترال"),
                       QStringLiteral("Receiving a call from the PBX"));
    form().addText(kStopFirst, QStringLiteral("لايمكن الخروج الآن ، يجب إيقاف الاستقبال أولاً."),
                   QStringLiteral("Please stop receiving calls first."));
    form().addText(kSelectLines, QStringLiteral("يجب تحديد سطر أو أكثر يمثل مكالمة هاتفية مكتملة."),
                   QStringLiteral("You must select one row or more that represent a complete "
                                  "call."));
    form().addText(kSaved, QStringLiteral("تم تخزين المقطع المحدد والمكون من عدد (@) سطر."),
                   QStringLiteral("The selected call section with (@) lines has been saved ."));
    form().addText(kSaveFailed, QStringLiteral("تعذر حفظ المكالمة النموذجية:"),
                   QStringLiteral("The sample call could not be saved:"));

    m_lines = new QListWidget(this);
    m_lines->setObjectName(QStringLiteral("Lines"));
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

    auto button = [this](const QString& name, const QString& arabic, const QString& english,
                         const QKeySequence& key) {
        auto* b = new QPushButton(this);
        b->setObjectName(name);
        setBiCaption(b, arabic, english);
        b->setAutoDefault(false);
        if (!key.isEmpty()) b->setShortcut(key);
        return b;
    };
    m_receive = button(QStringLiteral("ReceiveButton"), QStringLiteral("استقبال"),
                       QStringLiteral("Receive"), QKeySequence(Qt::Key_F3));
    m_stop = button(QStringLiteral("StopButton"), QStringLiteral("إيقاف"), QStringLiteral("Stop"),
                    QKeySequence(Qt::CTRL | Qt::Key_S));
    m_save = button(QStringLiteral("SaveButton"), QStringLiteral("حفظ"), QStringLiteral("Save"),
                    QKeySequence(Qt::Key_F12));
    m_setup = button(QStringLiteral("SetupButton"), QStringLiteral("تجهيز"),
                     QStringLiteral("Setup"), QKeySequence(Qt::Key_F9));
    m_close =
        button(QStringLiteral("CloseButton"), QStringLiteral("إغلاق"), QStringLiteral("Close"), {});
    connect(m_receive, &QPushButton::clicked, this, [this] { receive(); });
    connect(m_stop, &QPushButton::clicked, this, [this] { stop(); });
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    connect(m_setup, &QPushButton::clicked, this, [] { RunCommand(QStringLiteral("CommSetup")); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_receive);
    buttons->addWidget(m_stop);
    buttons->addWidget(m_save);
    buttons->addWidget(m_setup);
    buttons->addStretch();
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_lines);
    layout->addWidget(m_error);
    layout->addLayout(buttons);

    connect(&m_port, &CapturePort::dataReceived, this,
            [this](const QByteArray& bytes) { received(bytes); });
    connect(&m_port, &CapturePort::connected, this, [this] { showConnectionError(false); });
    connect(&m_port, &CapturePort::disconnected, this, [this] { showConnectionError(true); });
    connect(&m_port, &CapturePort::errorOccurred, this, [this] { showConnectionError(true); });
    connect(&m_port, &CapturePort::linkLost, this, [this] { showConnectionError(true); });

    ClientApp::instance().LoadSetupData();
    m_splitter.clear();
    m_lines->clear();
    setButtons();
    form().loaded();
}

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
    m_stop->setEnabled(m_receiving);
    m_save->setEnabled(!m_receiving);
    m_setup->setEnabled(!m_receiving);
    m_receive->setEnabled(!m_receiving);
    m_close->setEnabled(!m_receiving);
}

void TCallReceive::showConnectionError(bool shown) {
    m_error->setVisible(shown);
}

bool TCallReceive::receive() {
    if (m_receiving) return true;
    ClientApp& app = ClientApp::instance();
    Status opened;
    {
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
    showConnectionError(false);
}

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

void TCallReceive::done(int result) {
    if (m_receiving) {
        ShowMsg(text(kStopFirst));
        return;
    }
    ScreenDialog::done(result);
}

}  // namespace quorvane
