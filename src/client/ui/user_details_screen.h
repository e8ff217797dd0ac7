// TUserDetails: one user account: name, new password, contact data, expiry, the administration
// rights and the per-screen rights. The stored password is never read back: the password
// fields start empty, and leaving both empty keeps the current password.
#pragma once

#include "client/client_data_set.h"
#include "client/remote_data.h"
#include "client/user_rights.h"
#include "common/result.h"
#include "screen_dialog.h"
#include "user_admin_common.h"

#include <QList>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace quorvane {

class DateField;

class TUserDetails : public ScreenDialog {
public:
    static constexpr char kScreenKey[] = "User_Details";
    static constexpr char kFormName[] = "UserDetails";
    static constexpr char kProvider[] = "SecUser1";
    static const ScreenInfo kInfo;
    // Columns of the screen rights grid.
    enum Column { ScreenColumn, OperateColumn, AddColumn, EditColumn, DeleteColumn };

    // userId 0 makes a new user of group parentId whose rights start as features (the
    // group's); otherwise load() reads that user and the other arguments are not used.
    TUserDetails(int userId, int parentId = 0, int features = 0, QWidget* parent = nullptr);

    // Reads the user, its group's name and its screen rights. Fails with the server's error or
    // when the user does not exist any more; the screen must then not be shown.
    Status load() override;

    // Save and OK: checks the rights and the fields, posts the account, applies it and sends
    // the account texts. False, with the reason shown, when refused or failed.
    bool save();
    // Ok: save, and close when it worked.
    void ok();

    int userId() const { return m_id; }
    bool isNew() const { return m_isNew; }
    // True once the account was stored.
    bool saved() const { return m_saved; }
    // The screen rights as the grid shows them.
    const QList<TzSecUsersFormPreviliges>& screenRights() const { return m_screens; }
    // The grid row of a screen key; -1 when not listed.
    int rowOfScreen(const QString& key) const;

    QLineEdit* groupEdit() const { return m_group; }
    QLineEdit* nameEdit() const { return m_name; }
    QLineEdit* passwordEdit() const { return m_password; }
    QLineEdit* confirmEdit() const { return m_confirm; }
    QLineEdit* phoneEdit() const { return m_phone; }
    QLineEdit* emailEdit() const { return m_email; }
    QCheckBox* expiresBox() const { return m_expires; }
    DateField* expireDate() const { return m_expireDate; }
    // The check box of an administration right, in the order of kAdminRightBits.
    QCheckBox* rightBox(int index) const { return m_rights->box(index); }
    QTableWidget* grid() const { return m_grid; }
    // "Operate All", "Add All", "Edit All", "Delete All" for column OperateColumn .. DeleteColumn.
    QPushButton* allButton(Column column) const { return m_allButtons.value(column - 1); }
    QPushButton* saveButton() const { return button(QStringLiteral("SaveButton")); }
    QPushButton* okButton() const { return button(QStringLiteral("OkButton")); }
    QPushButton* cancelButton() const { return button(QStringLiteral("CancelButton")); }

private:
    Status openRow(RemoteData& remote);
    void fillGrid();
    void gridChanged(int row, int column);
    void setWholeColumn(Column column);

    int m_id = 0;
    int m_parentId = 0;
    int m_newFeatures = 0;
    bool m_isNew = true;
    bool m_saved = false;
    bool m_filling = false;
    ClientDataSet m_data;
    QList<TzSecUsersFormPreviliges> m_screens;
    QLineEdit* m_group = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_confirm = nullptr;
    QLineEdit* m_phone = nullptr;
    QLineEdit* m_email = nullptr;
    QCheckBox* m_expires = nullptr;
    DateField* m_expireDate = nullptr;
    AdminRightsBox* m_rights = nullptr;
    QTableWidget* m_grid = nullptr;
    QList<QPushButton*> m_allButtons;
};

}  // namespace quorvane
