// What the tests of the server's windows share: the Qt application object, and the answering of
// the modal windows (message boxes, choosers) a window opens over itself.
#pragma once

#include "backup_windows.h"
#include "options_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>

namespace quorvane {

// The windows the tests drive themselves: never answered as modals.
inline bool isWindowUnderTest(QWidget* modal) {
    return qobject_cast<OptionsWindow*>(modal) || dynamic_cast<RestoreWindow*>(modal);
}

// The windows need a Qt application object; one serves every test of the binary.
class QtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!QCoreApplication::instance()) m_app = new QApplication(m_argc, m_argv);
    }
    void TearDown() override {
        delete m_app;
        m_app = nullptr;
    }

private:
    int m_argc = 1;
    char m_name[16] = "server_ui";
    char* m_argv[2] = {m_name, nullptr};
    QApplication* m_app = nullptr;
};
inline auto* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

// Answers, in order, the modal windows the options window opens over itself (message boxes,
// file choosers) while the code under test waits in their loops. A modal that comes when no
// step is left is closed and its text kept as unexpected, so a failing test never hangs.
class ModalAnswers {
public:
    using Step = std::function<void(QWidget* modal)>;
    ModalAnswers() {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }
    void then(Step step) { m_steps.push_back(std::move(step)); }
    // A message box: its text kept, then closed.
    void closeBox() {
        then([this](QWidget* modal) {
            m_texts << textOf(modal);
            close(modal);
        });
    }
    const QStringList& texts() const { return m_texts; }
    const QStringList& unexpected() const { return m_unexpected; }
    bool done() const { return m_steps.empty(); }

    static void close(QWidget* modal) {
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    }

private:
    static QString textOf(QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        return box ? box->text() : modal->metaObject()->className();
    }
    void poll() {
        if (m_busy) return;
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || isWindowUnderTest(modal) || modal == m_last) return;
        m_busy = true;
        m_last = modal;
        if (m_steps.empty()) {
            m_unexpected << textOf(modal);
            close(modal);
        } else {
            Step step = std::move(m_steps.front());
            m_steps.pop_front();
            step(modal);
        }
        m_busy = false;
    }

    QTimer m_timer;
    std::deque<Step> m_steps;
    QPointer<QWidget> m_last;
    bool m_busy = false;
    QStringList m_texts;
    QStringList m_unexpected;
};

}  // namespace quorvane
