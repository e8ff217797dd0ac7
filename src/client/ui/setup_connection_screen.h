// TSetupConnection: the connection setup screen the start-up opens whenever the stored
// connection fails: three groups (local machine, network, internet); OK tests the chosen
// connection and stores it, a failed test shows its error and the screen stays open.
#pragma once

#include "client/client_settings.h"
#include "screen_dialog.h"

class QGroupBox;
class QLineEdit;

namespace quorvane {

class TSetupConnection : public ScreenDialog {
public:
    explicit TSetupConnection(QWidget* parent = nullptr);

    // The connection the screen's fields describe now.
    ConnectionSettings entered() const;
    // Fills the fields from settings and selects the group of its type.
    void fill(const ConnectionSettings& settings);

    QGroupBox* group(ConnectionType type) const;
    QLineEdit* localTcpEdit() const { return m_localTcp; }
    QLineEdit* networkTcpEdit() const { return m_networkTcp; }
    QLineEdit* networkHostEdit() const { return m_networkHost; }
    QLineEdit* webHttpEdit() const { return m_webHttp; }
    QLineEdit* webHostEdit() const { return m_webHost; }
    QLineEdit* webPathEdit() const { return m_webPath; }

private:
    void select(ConnectionType type);
    void testAndStore();

    QGroupBox* m_local = nullptr;
    QGroupBox* m_network = nullptr;
    QGroupBox* m_web = nullptr;
    QLineEdit* m_localTcp = nullptr;
    QLineEdit* m_networkTcp = nullptr;
    QLineEdit* m_networkHost = nullptr;
    QLineEdit* m_webHttp = nullptr;
    QLineEdit* m_webHost = nullptr;
    QLineEdit* m_webPath = nullptr;
};

}  // namespace quorvane
