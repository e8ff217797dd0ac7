// The question asked before reception is switched off when an On/Off password is set.
#pragma once

class QWidget;

namespace quorvane {

// Asks for the On/Off password of the settings record in a small dialog (" Enter password",
// one field masked with "*", Ok and Cancel). A wrong password shows "Incorrect On/Off
// password." and the dialog stays open. True at once when no password is set, true after the
// right password, false on Cancel.
bool AskOnOffPassword(QWidget* parent = nullptr);

}  // namespace quorvane
