// TGeneralOptions: the program options screen. It shows the firm texts, the charging options of
// the three call types and the general options of the settings record, and saves them back to
// the settings table with the screen's rules (displayed row count, empty prefixes, PMS file).
#pragma once

#include "common/setup_keys.h"
#include "screen_dialog.h"

#include <QList>
#include <QString>

class QCheckBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QTabWidget;

namespace quorvane {

// The program options screen (screen key "Settings_General", needs its "Open" right).
void openGeneralOptions();

class TGeneralOptions : public ScreenDialog {
public:
    static constexpr char kScreenKey[] = "Settings_General";
    static constexpr char kFormName[] = "GeneralOptions";
    static const ScreenInfo kInfo;
    // The file that the PMS folder must hold when the PMS link is on (any letter case).
    static constexpr char kPmsFileName[] = "CallsLog.dbf";
    // Numbered texts of the screen.
    enum Text {
        kNoPmsFile = 101,     // the PMS folder has no CallsLog.dbf
        kSaveFailed = 102,    // SaveSetupData failed; its error follows
        kNotWhole = 103,      // "%1" names the field
        kOutOfRange = 104,    // "%1" field, "%2" and "%3" the bounds
        kNotAmount = 105,     // "%1" names the field
        kPickPmsFolder = 106  // title of the folder dialog
    };

    // Loads the settings record (LoadSetupData) and shows it. A load that fails leaves the
    // record as it was and the screen shows that.
    explicit TGeneralOptions(QWidget* parent = nullptr);

    // The Save button: checks the PMS folder and every number, copies the controls into the
    // settings record, saves it and closes the screen. On a refused entry or a failed save the
    // reason is shown, the screen stays open and false is answered; nothing is saved after a
    // refused entry.
    bool save();

    // The editors carry the key they edit as object name ("FirmName", "Option[2].MinCharge",
    // "GRowCount", ...); the tab pages are "FirmPage", "LocalPage", "NationalPage",
    // "InternationalPage" and "GeneralPage".
    QTabWidget* pages() const { return m_pages; }

private:
    // One control bound to a key of the settings record.
    struct Binding {
        const SettingKey* key = nullptr;
        QLineEdit* edit = nullptr;   // text, number and amount fields
        QCheckBox* check = nullptr;  // boolean fields
        QString captionA, captionE;  // the field's caption, named in error texts
        QString pageA, pageE;        // the page caption, for the fields repeated per page
    };

    void buildFirmPage();
    void buildOptionPage(int index, const QString& objectName, const QString& arabic,
                         const QString& english);
    void buildGeneralPage();
    // A field bound to key (captions named in its error texts), without a label.
    QLineEdit* newEdit(const QString& key, const QString& arabic, const QString& english,
                       const QString& pageA = {}, const QString& pageE = {});
    QLabel* newLabel(QWidget* buddy, const QString& arabic, const QString& english);
    // A labelled field bound to key on a row of layout.
    QLineEdit* addEdit(QFormLayout* layout, const QString& key, const QString& arabic,
                       const QString& english, const QString& pageA = {},
                       const QString& pageE = {});
    QCheckBox* addCheck(QWidget* page, const QString& key, const QString& arabic,
                        const QString& english);
    void showRecord(const TSetupDataRec& rec);
    // Stores a binding's control into rec; the refusal text for an entry that is not a number
    // of the field's kind (rec unchanged), empty when stored.
    QString store(const Binding& binding, TSetupDataRec& rec) const;
    // Brings the field's page to the front and shows why its entry is refused.
    void refuse(QWidget* field, const QString& why);
    QString fieldName(const Binding& binding) const;
    void browsePmsFolder();

    QTabWidget* m_pages = nullptr;
    QList<Binding> m_bindings;
    QLineEdit* m_rowCount = nullptr;
    QCheckBox* m_linkToPms = nullptr;
    QLineEdit* m_pmsFolder = nullptr;
    int16_t m_savedRowCount = 0;  // GRowCount as the table holds it (after load or last save)
};

}  // namespace quorvane
