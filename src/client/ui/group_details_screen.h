// TGroupDetails: one group of the user administration: its name and the six administration
// rights that every user of the group inherits.
#pragma once

#include "client/client_data_set.h"
#include "client/remote_data.h"
#include "common/result.h"
#include "screen_dialog.h"
#include "user_admin_common.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace quorvane {

class TGroupDetails : public ScreenDialog {
public:
    static constexpr char kScreenKey[] = "Group_Details";
    static constexpr char kFormName[] = "GroupDetails";
    static constexpr char kProvider[] = "SecGroup1";
    static const ScreenInfo kInfo;

    // groupId 0 makes a new group (all rights on); otherwise load() reads that group.
    explicit TGroupDetails(int groupId, QWidget* parent = nullptr);

    // Reads the group through the provider. Fails with the server's error, or when the group
    // does not exist any more; the screen must then not be shown.
    Status load() override;

    // Checks the rights and the name, posts the group, applies it and copies its rights to its
    // users. False, with the reason shown, when it was refused or failed; the screen keeps what
    // was typed.
    bool save();
    // Ok: save, and close when it worked.
    void ok();

    int groupId() const { return m_id; }
    bool isNew() const { return m_isNew; }
    // True once the group was stored.
    bool saved() const { return m_saved; }

    QLineEdit* nameEdit() const { return m_name; }
    // The check box of an administration right, in the order of kAdminRightBits.
    QCheckBox* rightBox(int index) const { return m_rights->box(index); }
    QPushButton* okButton() const { return button(QStringLiteral("OkButton")); }
    QPushButton* cancelButton() const { return button(QStringLiteral("CancelButton")); }

private:
    // Opens the provider on the group's row (no row for a new group).
    Status openRow(RemoteData& remote);
    // Reverts an edit of an existing group's name when the user may not edit groups.
    void nameEdited();

    int m_id = 0;
    bool m_isNew = true;
    bool m_saved = false;
    QString m_loadedName;
    ClientDataSet m_data;
    QLineEdit* m_name = nullptr;
    AdminRightsBox* m_rights = nullptr;
};

}  // namespace quorvane
