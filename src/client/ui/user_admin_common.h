// What the user administration screens share: the captions of the six administration rights and
// their check boxes, the refusal texts, the logged-in user's administration rights, the encoding
// of a new password for posting and the steps of storing one secUsers row.
#pragma once

#include "client/user_rights.h"
#include "common/result.h"

#include <QGroupBox>
#include <QHash>
#include <QVariant>
#include <QList>
#include <QString>

class QCheckBox;
class QLineEdit;
class QVBoxLayout;

namespace quorvane {

class BiForm;
class ClientDataSet;
class RemoteData;
class TUserSecurityClient;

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

// Opens provider on the secUsers row of id; with id 0 (a new account) on no row.
Status openAccountRow(RemoteData& remote, ClientDataSet& data, const QString& provider, int id);

// True when the logged-in user may store groups and users (CanEditPerm); otherwise shows
// noPermissionText() and answers false.
bool checkCanEditPerm();

// The trimmed name typed in field; empty, with invalidText shown and the focus on field, when
// nothing but blanks was typed.
QString enteredName(QLineEdit* field, const QString& invalidText);

// True when no other group or user (id 0 for a new one) has name; otherwise shows the server's
// error, or takenText with the focus on field, and answers false.
bool checkNameFree(TUserSecurityClient& security, int id, const QString& name,
                   const QString& takenText, QLineEdit* field);

// The next free secUsers.User_ID; 0 with the server's reason shown.
int nextAccountId(RemoteData& remote);

// Puts values into the screen's one row: a new account appends it, or, when an earlier try
// was rejected and its insert is still pending, changes that insert (so a retry never sends two).
Status prepareAccountRow(ClientDataSet& data, bool isNew, const QHash<QString, QVariant>& values);

// Applies the change prepared in data (prepared holds how preparing it went) through provider.
// On failure the reason is shown; the rejected change stays pending and what was typed stays on
// the screen, so the next try sends the corrected values.
bool postAccountRow(ClientDataSet& data, const QString& provider, Status prepared);

}  // namespace quorvane
