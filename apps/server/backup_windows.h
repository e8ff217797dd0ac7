// The tray program's backup windows: the questions and progress window of a backup or restore
// (WindowBackupQuestions) and the restore window (tray menu "Restore Database").
#pragma once

#include "backup/backup_jobs.h"

#include <QDate>
#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QComboBox;
class QLineEdit;
class QProgressDialog;
class QTableWidget;

namespace quorvane {

// Asks the backup's questions in confirmation boxes and shows the progress window ("Please
// wait ............."), four steps, while a backup or restore runs.
class WindowBackupQuestions : public BackupQuestions {
public:
    explicit WindowBackupQuestions(bool rightToLeft, QWidget* parent = nullptr);
    ~WindowBackupQuestions() override;
    bool confirmDateWentBack() override;
    bool confirmReplaceOtherBackup() override;
    void progressStarted(bool restore) override;
    void progressStep(int done, int total) override;
    void progressEnded() override;

private:
    bool confirm(const QString& question);
    bool m_rtl;
    QWidget* m_parent;
    std::unique_ptr<QProgressDialog> m_progress;
};

class RestoreWindow : public QDialog {
public:
    // Restores a set of a monthly file; the window closes with Accepted when it succeeded.
    using Restore = std::function<Status(const QString& file, int position)>;

    // backupFolder ends in "/"; today sets the month and year shown at first.
    // Object names: "Month" (item 0 empty, then 1 to 12), "Year", "GetBackups", "Sets" (columns
    // "Backup #", "Backup Date", type), "OkButton", "CancelButton".
    RestoreWindow(QString backupFolder, QDate today, bool rightToLeft, Restore restore,
                  QWidget* parent = nullptr);

    // The monthly file of the sets listed, "" before any.
    const QString& listedFile() const { return m_file; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void getBackups();
    void restoreSelected();
    void showMessage(const QString& text, bool error);

    QString m_folder;
    bool m_rtl;
    Restore m_restore;
    QComboBox* m_month;
    QLineEdit* m_year;
    QTableWidget* m_sets;
    QString m_file;
    QList<BackupSetEntry> m_entries;
};

}  // namespace quorvane
