// What the user administration screens share: the captions of the six administration rights,
// the refusal texts, the logged-in user's administration rights and the encoding of a new
// password for posting.
#pragma once

#include "client/user_rights.h"
#include "common/result.h"

#include <QString>

namespace quorvane {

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

}  // namespace quorvane
