// The shell's two registries: the commands (a name and its routine, run by name) and the
// secured screens (key and two titles), and the table of every registration the shell makes at
// program start.
#pragma once

#include "common/language.h"
#include "common/result.h"

#include <QList>
#include <QString>

#include <functional>

namespace quorvane {

// A registered command.
struct ProcListItemRec {
    QString Proc_Name;
    std::function<void()> Proc_Ptr;
};

class CommandRegistry {
public:
    void RegisterCommand(const QString& name, std::function<void()> routine);
    // Replaces the routine of the first command of that name (a screen that arrives later takes
    // over its placeholder); appends when there is none.
    void ReplaceCommand(const QString& name, std::function<void()> routine);
    // The first command whose name equals name ignoring case; nullptr when none.
    const ProcListItemRec* find(const QString& name) const;
    // Runs the command; fails with "The specified procedure [" + name + "] not registered.".
    Status RunCommand(const QString& name) const;
    const QList<ProcListItemRec>& commands() const { return m_items; }

private:
    QList<ProcListItemRec> m_items;
};

// A registered secured screen.
struct TScreen_List {
    QString Key;
    QString ScreenNameE;
    QString ScreenNameA;
};

class ScreenRegistry {
public:
    void RegisterScreen(const QString& key, const QString& english, const QString& arabic);
    // The first screen with exactly this key; nullptr when none.
    const TScreen_List* find(const QString& key) const;
    // The Arabic title for Arabic, the English one otherwise; "" for an unknown key.
    QString ScreenTitle(const QString& key, Language language) const;
    const QList<TScreen_List>& screens() const { return m_items; }

private:
    QList<TScreen_List> m_items;
};

// One row of the shell's registration table: a command (may be empty: a screen without its own
// command) and its secured screen (key may be empty: a command without a screen).
struct ShellRegistration {
    const char* command;
    const char* key;
    const char* english;
    const char* arabic;
};

// Every registration the shell makes at program start, in order; the screens' order is the
// order of a new user's screen rights.
const QList<ShellRegistration>& shellRegistrations();

// Fills the screen registry from the table (commands are bound by the shell).
void registerShellScreens(ScreenRegistry& screens);

}  // namespace quorvane
