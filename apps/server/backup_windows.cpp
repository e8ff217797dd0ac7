// Backup questions, progress window and restore window of the tray program.
#include "backup_windows.h"

#include "backup_texts.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace quorvane {

namespace bt = backup_texts;
namespace st = server_texts;

// Asks the yes-or-no questions of a backup or restore, shows its progress, and lets the user pick
// a backup set to restore. The question class keeps one progress window alive from progressStarted
// to progressEnded, and the steps in between move its bar. In the restore window, getBackups turns
// the month and year into a file name, reads that file and fills the list; restoreSelected then
// hands the chosen set to the callback given at construction. Both work on m_file and m_entries,
// which must match the rows on screen.
WindowBackupQuestions::WindowBackupQuestions(bool rightToLeft, QWidget* parent)
    : m_rtl(rightToLeft), m_parent(parent) {}

// Defined here because the header only forward-declares QProgressDialog, and unique_ptr needs the
// complete type to delete it.
WindowBackupQuestions::~WindowBackupQuestions() = default;

bool WindowBackupQuestions::confirm(const QString& question) {
    QMessageBox box(QMessageBox::Question, st::kTitle.in(m_rtl),
                    question + bt::kAreYouSure.in(m_rtl), QMessageBox::Yes | QMessageBox::No,
                    m_parent);
    // Enter pressed without thinking answers No; confirm returns true for Yes alone.
    box.setDefaultButton(QMessageBox::No);
    box.setLayoutDirection(m_rtl ? Qt::RightToLeft : Qt::LeftToRight);
    return box.exec() == QMessageBox::Yes;
}

bool WindowBackupQuestions::confirmDateWentBack() {
    return confirm(bt::kDateWentBack.in(m_rtl));
}

bool WindowBackupQuestions::confirmReplaceOtherBackup() {
    return confirm(bt::kOtherDatabaseFile.in(m_rtl));
}

void WindowBackupQuestions::progressStarted(bool restore) {
    // The null button text leaves the window without a Cancel button. The range 0 to 4 holds until
    // progressStep passes another total.
    m_progress = std::make_unique<QProgressDialog>(
        (restore ? bt::kRestoreProgress : bt::kBackupProgress).in(m_rtl), QString(), 0, 4,
        m_parent);
    m_progress->setObjectName(QStringLiteral("BackupProgress"));
    m_progress->setWindowTitle(bt::kPleaseWait.in(m_rtl));
    m_progress->setLayoutDirection(m_rtl ? Qt::RightToLeft : Qt::LeftToRight);
    m_progress->setWindowModality(Qt::ApplicationModal);
    // Without this, QProgressDialog waits to see whether the work lasts long enough to deserve a
    // window.
    m_progress->setMinimumDuration(0);
    m_progress->setValue(0);
    m_progress->show();
    // The caller may go on working without returning to the event loop, so pending events are
    // handled here to get the window painted.
    QApplication::processEvents();
}

void WindowBackupQuestions::progressStep(int done, int total) {
    // A step reported before progressStarted or after progressEnded is ignored.
    if (!m_progress) return;
    // The maximum goes first so that done is measured against the new total. When both are equal,
    // as in 4 of 4, QProgressDialog by default resets and hides itself, though the object lives
    // until progressEnded.
    m_progress->setMaximum(total);
    m_progress->setValue(done);
    QApplication::processEvents();
}

void WindowBackupQuestions::progressEnded() {
    m_progress.reset();
}

RestoreWindow::RestoreWindow(QString backupFolder, QDate today, bool rightToLeft, Restore restore,
                             QWidget* parent)
    : QDialog(parent),
      m_folder(std::move(backupFolder)),
      m_rtl(rightToLeft),
      m_restore(std::move(restore)) {
    setWindowTitle(st::kRestoreDatabase.in(m_rtl));
    setLayoutDirection(m_rtl ? Qt::RightToLeft : Qt::LeftToRight);
    auto* heading = new QLabel(bt::kRestoreHeading.in(m_rtl));
    QFont font = heading->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    heading->setFont(font);

    m_month = new QComboBox;
    m_month->setObjectName(QStringLiteral("Month"));
    // The empty item takes index 0, so that the index of each later item equals its month number;
    // March is index 3. getBackups relies on this.
    m_month->addItem(QString());
    for (int m = 1; m <= 12; ++m) m_month->addItem(QString::number(m), m);
    m_month->setCurrentIndex(today.month());
    m_year = new QLineEdit(QString::number(today.year()));
    m_year->setObjectName(QStringLiteral("Year"));
    // Limits typing to at most four digits; the narrower range of accepted years is checked in
    // getBackups.
    m_year->setValidator(new QIntValidator(0, 9999, m_year));
    m_year->setMaximumWidth(80);
    auto* get = new QPushButton(bt::kGetBackups.in(m_rtl));
    get->setObjectName(QStringLiteral("GetBackups"));
    get->setToolTip(bt::kEnterHint.in(m_rtl));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(bt::kMonth.in(m_rtl)));
    row->addWidget(m_month);
    row->addWidget(new QLabel(bt::kYear.in(m_rtl)));
    row->addWidget(m_year);
    row->addWidget(get);
    row->addStretch(1);

    m_sets = new QTableWidget(0, 3);
    m_sets->setObjectName(QStringLiteral("Sets"));
    m_sets->setHorizontalHeaderLabels(
        {bt::kBackupNumber.in(m_rtl), bt::kBackupDate.in(m_rtl), bt::kBackupType.in(m_rtl)});
    m_sets->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_sets->setSelectionMode(QAbstractItemView::SingleSelection);
    m_sets->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_sets->verticalHeader()->hide();
    m_sets->horizontalHeader()->setStretchLastSection(true);
    m_sets->setMinimumSize(420, 220);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(st::kOk.in(m_rtl));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OkButton"));
    buttons->button(QDialogButtonBox::Ok)->setAutoDefault(false);
    buttons->button(QDialogButtonBox::Cancel)->setText(st::kCancel.in(m_rtl));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelButton"));
    buttons->button(QDialogButtonBox::Cancel)->setAutoDefault(false);
    connect(get, &QPushButton::clicked, this, &RestoreWindow::getBackups);
    connect(buttons, &QDialogButtonBox::accepted, this, &RestoreWindow::restoreSelected);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The signal's row and column are dropped: the double click has already made its row current,
    // and restoreSelected reads the current row.
    connect(m_sets, &QTableWidget::cellDoubleClicked, this, &RestoreWindow::restoreSelected);

    // The widgets were created without a parent; installing this layout on the window makes the
    // window own and delete them.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addLayout(row);
    layout->addWidget(m_sets, 1);
    layout->addWidget(buttons);
}

void RestoreWindow::keyPressEvent(QKeyEvent* event) {
    // Enter in the month or year gets the backups; in the list it restores the chosen set.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The list and the line edit pass Enter on to the window, so the focus decides what the
        // key means.
        if (m_sets->hasFocus())
            restoreSelected();
        else
            getBackups();
        // Returning here keeps QDialog from also clicking its default button on the same key
        // press.
        return;
    }
    QDialog::keyPressEvent(event);
}

void RestoreWindow::showMessage(const QString& text, bool error) {
    QMessageBox box(error ? QMessageBox::Critical : QMessageBox::Information, windowTitle(), text,
                    QMessageBox::Ok, this);
    box.setLayoutDirection(layoutDirection());
    box.exec();
}

void RestoreWindow::getBackups() {
    // The old listing is dropped before any check, so after a failure the list is empty,
    // listedFile() is empty and restoreSelected has nothing to act on.
    m_sets->setRowCount(0);
    m_entries.clear();
    m_file.clear();
    if (m_month->currentIndex() <= 0) {
        showMessage(bt::kInvalidMonth.in(m_rtl), true);
        m_month->setFocus();
        return;
    }
    const QString yearText = m_year->text().trimmed();
    if (!yearText.isEmpty()) {
        const int year = yearText.toInt();
        // 1420 is accepted and 2100 is not. Text that is no number converts to 0 and fails here
        // too.
        if (year < 1420 || year >= 2100) {
            showMessage(bt::kInvalidYear.in(m_rtl), true);
            m_year->setFocus();
            return;
        }
    }
    // The folder must already end in a slash. With "/backup/", year 2025 and month 3, padded to
    // "03", the name is "/backup/202503.bak".
    const QString file = m_folder + yearText +
                         QString::number(m_month->currentIndex()).rightJustified(2, u'0') +
                         QStringLiteral(".bak");
    if (!IsSQlFileExist(file)) {
        showMessage(bt::kNoBackupAtDate.in(m_rtl), true);
        return;
    }
    const Result<BackupFileListing> listing = readBackupFile(file);
    if (!listing) {
        showMessage(listing.error(), true);
        return;
    }
    // Stored only after the file was read, so a non-empty m_file names a readable file.
    m_file = file;
    m_entries = listing->sets;
    m_sets->setRowCount(int(m_entries.size()));
    // Row and index in m_entries are the same number. restoreSelected depends on it, so sorting
    // the table would make it restore the wrong set.
    for (int row = 0; row < m_entries.size(); ++row) {
        const BackupSetHeader& h = m_entries[row].header;
        auto* number = new QTableWidgetItem(QString::number(h.position));
        number->setTextAlignment(Qt::AlignCenter);
        m_sets->setItem(row, 0, number);
        m_sets->setItem(row, 1,
                        new QTableWidgetItem(h.finished.toLocalTime().toString(
                            QStringLiteral("yyyy/MM/dd hh:mm:ss"))));
        // Any type other than Full is shown as differential.
        m_sets->setItem(
            row, 2,
            new QTableWidgetItem(
                (h.type == BackupSetType::Full ? bt::kFull : bt::kDifferential).in(m_rtl)));
    }
    m_sets->resizeColumnsToContents();
    // The last set of the file is preselected, and the focus moves to the list so that the next
    // Enter offers to restore it.
    if (!m_entries.isEmpty()) {
        m_sets->selectRow(int(m_entries.size()) - 1);
        m_sets->setFocus();
    }
}

void RestoreWindow::restoreSelected() {
    const int row = m_sets->currentRow();
    // currentRow() is -1 when no row is current; the other tests cover an empty or cleared
    // listing.
    if (m_file.isEmpty() || row < 0 || row >= m_entries.size()) return;
    QMessageBox box(QMessageBox::Question, windowTitle(),
                    bt::kRestoreConfirm.in(m_rtl) + bt::kAreYouSure.in(m_rtl),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    box.setLayoutDirection(layoutDirection());
    if (box.exec() != QMessageBox::Yes) return;
    // The callback gets the position stored in the set's header, not the row number, which counts
    // from 0.
    const Status restored = m_restore(m_file, m_entries[row].header.position);
    if (!restored) {
        // The window stays open after a failure with its listing intact, so another set can be
        // tried.
        showMessage(bt::kRestoreFailed.in(m_rtl) + u'\n' + restored.error(), true);
        return;
    }
    accept();
}

}  // namespace quorvane
