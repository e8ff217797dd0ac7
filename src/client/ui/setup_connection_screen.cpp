// The connection setup screen.
#include "setup_connection_screen.h"

#include "bilingual/ui/bi_controls.h"
#include "bilingual/ui/message_boxes.h"
#include "client/host/client_app.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvane {

namespace {

// Lets the user describe a local, network or internet connection and stores it only after the
// application has connected with it. One settings record is spread over all three groups by fill,
// and entered builds a record back from the checked group and the fields it needs. Exactly one
// group is checked once the constructor has run fill, and entered relies on that to find the type.
// On OK the record goes to connectWith and then to setConnection, and the screen closes only when
// both succeed.
QLineEdit* portEdit(const QString& name) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    // The validator limits what can be typed, but the box may still be left empty, which portOf
    // reads as 0. It is a child of the edit and is deleted with it.
    edit->setValidator(new QIntValidator(0, 65535, edit));
    return edit;
}

QLineEdit* textEdit(const QString& name) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    return edit;
}

// The edits are created without a parent. Adding the row to a layout that is installed on a group
// box makes that box their parent and owner.
void addField(QFormLayout* layout, const QString& arabic, const QString& english, QLineEdit* edit) {
    auto* label = new QLabel(english);
    setBiCaption(label, arabic, english);
    label->setBuddy(edit);
    layout->addRow(label, edit);
}

// toInt gives 0 for empty or non-numeric text, so 0 stands for "no port given".
int portOf(const QLineEdit* edit) {
    return edit->text().trimmed().toInt();
}

// The counterpart of portOf: 8080 becomes "8080", while 0 or less becomes an empty box, which
// reads back as 0.
QString portText(int port) {
    return port > 0 ? QString::number(port) : QString();
}

}  // namespace

TSetupConnection::TSetupConnection(QWidget* parent)
    : ScreenDialog(QStringLiteral("SetupConnection"), {}, parent) {
    form().setCaptions(QStringLiteral("إعداد الإتصالات"), QStringLiteral("Setup connection"));

    m_local = new QGroupBox(QStringLiteral("Local machine"));
    m_local->setObjectName(QStringLiteral("groupLocal"));
    setBiCaption(m_local, QStringLiteral("الجهاز المحلي"), QStringLiteral("Local machine"));
    auto* local = new QFormLayout(m_local);
    m_localTcp = portEdit(QStringLiteral("localTcp"));
    addField(local, QStringLiteral("منفذ TCP"), QStringLiteral("TCP port"), m_localTcp);

    m_network = new QGroupBox(QStringLiteral("Network"));
    m_network->setObjectName(QStringLiteral("groupNetwork"));
    setBiCaption(m_network, QStringLiteral("الشبكة"), QStringLiteral("Network"));
    auto* network = new QFormLayout(m_network);
    m_networkTcp = portEdit(QStringLiteral("networkTcp"));
    m_networkHost = textEdit(QStringLiteral("networkHost"));
    addField(network, QStringLiteral("منفذ TCP"), QStringLiteral("TCP port"), m_networkTcp);
    addField(network, QStringLiteral("اسم الخادم"), QStringLiteral("Server name"), m_networkHost);

    m_web = new QGroupBox(QStringLiteral("Internet"));
    m_web->setObjectName(QStringLiteral("groupInternet"));
    setBiCaption(m_web, QStringLiteral("الإنترنت"), QStringLiteral("Internet"));
    auto* web = new QFormLayout(m_web);
    m_webHttp = portEdit(QStringLiteral("webHttp"));
    m_webHost = textEdit(QStringLiteral("webHost"));
    m_webPath = textEdit(QStringLiteral("webPath"));
    addField(web, QStringLiteral("منفذ HTTP"), QStringLiteral("HTTP port"), m_webHttp);
    addField(web, QStringLiteral("اسم الخادم"), QStringLiteral("Server name"), m_webHost);
    addField(web, QStringLiteral("المسار"), QStringLiteral("Path"), m_webPath);

    // The groups are chosen like radio buttons: checking one unchecks the others.
    for (QGroupBox* box : {m_local, m_network, m_web}) {
        // A group box becomes checked when it is made checkable, so all three are checked until
        // fill, further down, calls select. Unchecked boxes disable the fields inside them.
        box->setCheckable(true);
        // clicked comes from the user and not from setChecked, so the setChecked calls here and in
        // select do not run this handler again.
        connect(box, &QGroupBox::clicked, this, [this, box](bool checked) {
            // Clicking the group that is already chosen would uncheck it and leave none, so the
            // check is put back.
            if (!checked) {
                box->setChecked(true);
                return;
            }
            select(box == m_local ? coLocal : box == m_network ? coNetwork : coWeb);
        });
    }

    auto* ok = new QPushButton(QStringLiteral("Ok"));
    ok->setObjectName(QStringLiteral("ok"));
    setBiCaption(ok, QStringLiteral("موافق"), QStringLiteral("Ok"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancel"));
    setBiCaption(cancel, QStringLiteral("إهمال"), QStringLiteral("Cancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_local);
    layout->addWidget(m_network);
    layout->addWidget(m_web);
    layout->addLayout(buttons);
    setMinimumWidth(380);

    connect(ok, &QPushButton::clicked, this, [this] { testAndStore(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The screen can be built without a running ClientApp; it then starts from a default settings
    // record.
    if (ClientApp::exists()) {
        ClientApp& app = ClientApp::instance();
        fill(app.settings().connection(app.connection().currentTcpPort(),
                                       app.connection().currentHttpPort()));
    } else {
        fill({});
    }
    // Comes last, when captions, fields and first values are all in place.
    form().loaded();
}

// coLocal shares the final return with any value outside the enumeration, so the result is one of
// the three groups in every case.
QGroupBox* TSetupConnection::group(ConnectionType type) const {
    switch (type) {
        case coNetwork: return m_network;
        case coWeb: return m_web;
        case coLocal: break;
    }
    return m_local;
}

// Sets all three boxes from one comparison, so whatever was checked before, one group ends up
// checked.
void TSetupConnection::select(ConnectionType type) {
    for (ConnectionType t : {coLocal, coNetwork, coWeb}) group(t)->setChecked(t == type);
}

// The record has one TCP port and one host, but each is shown in two groups. With tcpPort 5000 and
// host "srv", local and network both show 5000, and network and internet both show "srv", so
// changing the group keeps the values at hand.
void TSetupConnection::fill(const ConnectionSettings& settings) {
    m_localTcp->setText(portText(settings.tcpPort));
    m_networkTcp->setText(portText(settings.tcpPort));
    m_networkHost->setText(settings.host);
    m_webHttp->setText(portText(settings.httpPort));
    m_webHost->setText(settings.host);
    m_webPath->setText(settings.path);
    select(settings.type);
}

ConnectionSettings TSetupConnection::entered() const {
    ConnectionSettings s;
    // Internet is tested first, then network; local is what remains when neither is checked.
    s.type = m_web->isChecked() ? coWeb : m_network->isChecked() ? coNetwork : coLocal;
    // The TCP port is the local group's for the local machine, the network group's otherwise
    // (an internet connection falls back to it when no HTTP port is given).
    s.tcpPort = portOf(s.type == coLocal ? m_localTcp : m_networkTcp);
    // The HTTP port and path are read whatever the type, so choosing another group does not drop
    // them from the record. With internet checked, network port 5000 and an empty HTTP port, the
    // result is tcpPort 5000 and httpPort 0.
    s.httpPort = portOf(m_webHttp);
    // The local group has no host field, so a local connection carries the network group's host
    // along.
    s.host = (s.type == coWeb ? m_webHost : m_networkHost)->text().trimmed();
    s.path = m_webPath->text().trimmed();
    return s;
}

void TSetupConnection::testAndStore() {
    ClientApp& app = ClientApp::instance();
    // The fields are read once, so the record that is stored is the very one that was tested.
    const ConnectionSettings settings = entered();
    const Status connected = app.connectWith(settings);
    if (!connected) {
        ShowError(connected.error());
        return;
    }
    // Storing comes after a successful connect, so settings that do not work never replace the
    // stored ones.
    const Status stored = app.settings().setConnection(settings);
    if (!stored) {
        // A connection that cannot be stored would fail again at the next connect.
        ShowError(stored.error());
        return;
    }
    accept();
}

}  // namespace quorvane
