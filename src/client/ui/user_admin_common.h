// What the user administration screens share: the captions of the six administration rights and
// their check boxes, the refusal texts, the logged-in user's administration rights, the encoding
// of a new password for posting and the steps of storing one secUsers row.
#pragma once

#include "client/user_rights.h"
#include "common/result.h"

#include <QGroupBox>
#include <QList>
#include <QString>

#include <functional>
#include <span>

class QBoxLayout;
class QCheckBox;
class QDialog;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace quorvane {

class BiForm;
class ClientDataSet;
class RemoteData;
class TUserSecurityClient;

// A numbered text of a screen in both languages (UTF-8).
struct ScreenText {
    int id;
    const char* arabic;
    const char* english;
};
// Declares a screen's numbered texts on its form.
void addScreenTexts(BiForm& form, std::span<const ScreenText> texts);

// The captions of one administration right.
struct AdminRightCaption {
    int bit;              // its bit in secUsers.Features
    const char* english;  // the check box caption
    const char* arabic;
};
// The six rights in the order of kAdminRightBits.
extern const AdminRightCaption kAdminRightCaptions[6];

// The refusals of the administration screens, in the application's language.
// "You don't have permission to do this task": a missing administration right.
QString noPermissionText();
// "You have no premission to do this task": changing rights without CanEditPerm.
QString noPremissionText();
// "You do not have permission to do this task": a missing screen right.
QString noScreenRightText();

// The administration rights of the logged-in user.
const TzSecUsersPreviliges& adminRights();

// The form in which a new password is posted to secUsers.User_pass: the password text
// encoding, which the server hashes before storing; a password with characters that encoding
// cannot carry is hashed here instead (the server stores a hash as it is). The password never
// travels or is kept in clear.
Result<QString> postedPassword(const QString& password);

// The "Permissions" group box with a check box for each of the six administration rights, in
// the order of kAdminRightCaptions. A click is reverted, with the refusal shown, when the
// logged-in user may not edit rights.
class AdminRightsBox : public QGroupBox {
public:
    explicit AdminRightsBox(QWidget* parent);

    // Checks the boxes of the rights set in features (secUsers.Features).
    void setFeatures(int features);
    // The Features value of the checked boxes.
    int features() const;
    // The check box of a right, by index in kAdminRightCaptions; nullptr out of range.
    QCheckBox* box(int index) const { return m_boxes.value(index); }
    // Keeps the check boxes together at the top when the box is taller than they need.
    void addStretch();

private:
    void clicked(QCheckBox* box, bool checked);

    QVBoxLayout* m_layout = nullptr;
    QList<QCheckBox*> m_boxes;
};

// The "Ok" (default) and "Cancel" buttons of an administration screen.
struct OkCancelButtons {
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
};
// Adds a right-aligned row to layout with the buttons given in leading, then "Ok" and
// "Cancel". Ok accepts the dialog when save answers true; Cancel rejects it.
OkCancelButtons addOkCancel(QDialog* dialog, QBoxLayout* layout, std::function<bool()> save,
                            const QList<QPushButton*>& leading = {});

// Opens provider on the secUsers row of id; with id 0 (a new account) on no row.
Status openAccountRow(RemoteData& remote, ClientDataSet& data, const QString& provider, int id);

// True when the logged-in user may store groups and users (CanEditPerm); otherwise shows
// noPermissionText() and answers false.
bool checkCanEditPerm();

// The trimmed name typed in field; empty, with invalidText shown and the focus on field, when
// nothing but blanks was typed.
QString enteredName(QLineEdit* field, const QString& invalidText);

// True when the server, the security methods and the screen's row are there; otherwise shows
// "Not connected to the server." and answers false.
bool checkConnected(RemoteData* remote, TUserSecurityClient* security, const ClientDataSet& data);

// True when no other group or user (id 0 for a new one) has name; otherwise shows the server's
// error, or takenText with the focus on field, and answers false.
bool checkNameFree(TUserSecurityClient& security, int id, const QString& name,
                   const QString& takenText, QLineEdit* field);

// The next free secUsers.User_ID; 0 with the server's reason shown.
int nextAccountId(RemoteData& remote);

// Sends the change prepared in data (prepared holds how preparing it went) through provider.
// On failure the reason is shown and the dataset returns to the row as read, so that a second
// try does not send the change twice; what was typed stays on the screen.
bool postAccountRow(RemoteData& remote, ClientDataSet& data, const QString& provider,
                    Status prepared);

}  // namespace quorvane
