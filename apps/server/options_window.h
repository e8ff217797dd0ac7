// OptionsWindow: the server's options window (tray menu "General Options"), a modal dialog with
// the daily backup page and the hotel link page, in English or Arabic (right to left). Its
// values are read and written by server/server_options.h.
#pragma once

#include "server/server_options.h"

#include "common/data_access.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

namespace quorvane {

struct BiText;

class OptionsWindow : public QDialog {
    Q_OBJECT

public:
    // Reads the settings through data (which must outlive the window) and shows them; dataDir is
    // the server's data folder ending in "/" ("{Dir}" of the defaults; its "Data/" is where the
    // hotel file chooser starts). With the hotel link on, the hotel's services are read again
    // and the stored one is selected; a hotel database that cannot be reached then is named on
    // the page, and the stored service stays chosen. When the settings cannot be read the
    // window says why and its OK button is disabled (saving would overwrite what it did not
    // read).
    //
    // Object names: pages "Pages" with "BackupPage" and "HotelPage"; "DoBackup", "BackupPath",
    // "BackupPathButton", "BackupCount"; "LinkToLodgerama", "KindServer", "KindFile",
    // "ServerName", "IntegratedSecurity", "SpecificLogin", "UserName", "Password",
    // "DatabaseName", "FillDbListButton", "HotelFile", "HotelFileButton", "ServiceList",
    // "FillListButton", "HotelStatus"; "LoadError"; "OkButton", "CancelButton".
    OptionsWindow(DataAccess& data, QString dataDir, bool rightToLeft, QWidget* parent = nullptr);

    // The values the fields hold now.
    ServerOptions values() const;

signals:
    // The settings were saved (OK); the caller reloads what depends on them (the hotel link).
    void settingsSaved();

private:
    QWidget* makeBackupPage();
    QWidget* makeHotelPage();
    void showValues(const ServerOptions& options);
    void updateEnabled();
    void chooseBackupFolder();
    void chooseHotelFile();
    void fillDatabaseList();
    // "Fill List": the hotel's services into the list, the service keepId selected when listed.
    // quiet (on opening): a failure is named on the page instead of in an error box, and the
    // list keeps keepId as its only item. Answers whether the list was read.
    bool fillServices(int keepId, bool quiet);
    void onOk();
    void showError(const QString& text);
    QString t(const BiText& text) const;

    DataAccess& m_data;
    QString m_dataDir;
    bool m_rightToLeft;

    QTabWidget* m_pages = nullptr;
    QLabel* m_loadError = nullptr;
    QPushButton* m_ok = nullptr;

    QCheckBox* m_doBackup = nullptr;
    QLineEdit* m_backupPath = nullptr;
    QPushButton* m_backupPathButton = nullptr;
    QSpinBox* m_backupCount = nullptr;

    QCheckBox* m_link = nullptr;
    QGroupBox* m_kindBox = nullptr;
    QRadioButton* m_kindServer = nullptr;
    QRadioButton* m_kindFile = nullptr;
    QGroupBox* m_serverBox = nullptr;
    QComboBox* m_server = nullptr;
    QRadioButton* m_integrated = nullptr;
    QRadioButton* m_specificLogin = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QComboBox* m_database = nullptr;
    QGroupBox* m_fileBox = nullptr;
    QLineEdit* m_file = nullptr;
    QComboBox* m_services = nullptr;
    QPushButton* m_fillList = nullptr;
    QLabel* m_hotelStatus = nullptr;
    bool m_servicesUsable = true;  // false after the list could not be read
};

}  // namespace quorvane
