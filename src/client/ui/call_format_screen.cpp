// The call format editor.
#include "call_format_screen.h"

#include "bilingual/ui/bi_controls.h"
#include "bilingual/ui/message_boxes.h"
#include "client/host/capture_settings.h"
#include "client/host/client_app.h"
#include "shell.h"
#include "wait_cursor.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextCursor>
#include <QVBoxLayout>

namespace quorvane {

namespace {

// Lets the user map character positions of a sample call record to call fields. The constructor
// builds a menu entry and a value box for each entry of the field table, then fills them from the
// loaded settings. Marking and resetting change the shared settings record at once, and refresh()
// redraws the menu and boxes from it; the options stay in their controls until save(). Closing
// goes through done(), which reloads the record, so positions survive the window only if save()
// stored them first.
const ScreenText kTexts[] = {
    {TCallFormat::kNoSelection, "يجب تحديد مقطع مظلل أولاً.", "You must specify a selection first."},
    {TCallFormat::kSaveFailed, "تعذر حفظ توصيف المكالمة:", "The call format could not be saved:"},
};

// The first string of a row is the button's object name, followed by the Arabic and English
// captions. The empty braces leave the button without a shortcut key.
const ScreenButton<TCallFormat> kButtons[] = {
    {"SaveButton", "حفظ", "Save", {}, &TCallFormat::save, ButtonSide::Trailing},
    {"ResetButton", "إعادة تعيين", "Reset", {}, &TCallFormat::reset, ButtonSide::Trailing},
    {"CloseButton", "إغلاق", "Close", {}, &TCallFormat::closeScreen, ButtonSide::Trailing},
};

}  // namespace

// Stays below kTexts because it refers to that table, and objects of one file are initialized in
// the order they are defined.
const ScreenInfo TCallFormat::kInfo{kFormName, kScreenKey, "توصيف المكالمة الهاتفية",
                                    "Call formatting", kTexts};

// The editor writes positions straight into the settings record that reception uses, so it does
// not open while the on-line flag is set; the call then returns without a message.
void openCallFormat() {
    if (ClientApp::instance().captureOnLine()) return;
    ScreenDialog::open<TCallFormat>(QApplication::activeWindow());
}

TCallFormat::TCallFormat(QWidget* parent) : ScreenDialog(kInfo, parent) {
    // The sample: one line, read-only, fixed pitch, scrolled sideways.
    m_sample = new QPlainTextEdit(this);
    m_sample->setObjectName(QStringLiteral("Sample"));
    m_sample->setReadOnly(true);
    // Must follow setReadOnly(true), which sets the interaction flags itself; set earlier,
    // selecting with the keyboard would be lost again.
    m_sample->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_sample->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_sample->setWordWrapMode(QTextOption::NoWrap);
    m_sample->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_sample->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sample->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Exactly one text line high: with a line spacing of 16, a scroll bar of 14, a frame of 1 and
    // a document margin of 4, the height is 16 + 14 + 2 + 8 = 40 pixels. The font has to be set
    // before this, since the metrics come from it.
    m_sample->setFixedHeight(m_sample->fontMetrics().lineSpacing() +
                             m_sample->horizontalScrollBar()->sizeHint().height() +
                             2 * m_sample->frameWidth() +
                             2 * int(m_sample->document()->documentMargin()));
    m_sample->setMinimumWidth(m_sample->fontMetrics().horizontalAdvance(QString(80, u'0')));
    // Columns count from the left in either language.
    m_sample->setLayoutDirection(Qt::LeftToRight);
    m_sample->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_sample, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { showMenu(at); });

    // The field menu and the value boxes, from the field table.
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("FieldMenu"));
    struct Group {
        QGroupBox* box;
        QFormLayout* layout;
    };
    auto group = [this](const QString& name, const QString& arabic, const QString& english) {
        auto* box = new QGroupBox(this);
        box->setObjectName(name);
        setBiCaption(box, arabic, english);
        return Group{box, new QFormLayout(box)};
    };
    const Group date =
        group(QStringLiteral("DateGroup"), QStringLiteral("التاريخ"), QStringLiteral("Date"));
    const Group time = group(QStringLiteral("TimeGroup"), QStringLiteral("وقت المكالمة"),
                             QStringLiteral("Call Time"));
    const Group duration = group(QStringLiteral("DurationGroup"), QStringLiteral("مدة المكالمة"),
                                 QStringLiteral("Call Duration"));
    const Group numbers = group(QStringLiteral("NumbersGroup"), QStringLiteral("الأرقام والعلامات"),
                                QStringLiteral("Numbers && Labels"));
    for (const CallFormatField& field : callFormatFields()) {
        QAction* action = m_menu->addAction(field.menuE);
        action->setObjectName(QStringLiteral("Menu%1").arg(field.tag));
        action->setData(field.tag);
        action->setCheckable(true);
        setBiCaption(action, field.menuA, field.menuE);
        // The tag is captured by value, so the handler does not depend on the loop's reference.
        // Being checkable, the action has already flipped its check mark when this runs; refresh()
        // then sets it from the record.
        connect(action, &QAction::triggered, this, [this, tag = field.tag] { markField(tag); });
        m_actions.insert(field.tag, action);
        if (field.separatorAfter) m_menu->addSeparator();

        auto* box = new QLineEdit(this);
        box->setObjectName(QStringLiteral("Field%1").arg(field.tag));
        box->setReadOnly(true);
        // The same fixed-pitch font as the sample, so this line needs the sample's font to be set
        // already.
        box->setFont(m_sample->font());
        // Lets eventFilter() see the box gain focus, which selects the field's characters in the
        // sample.
        box->installEventFilter(this);
        m_boxes.insert(field.tag, box);
        auto* label = new QLabel(this);
        label->setBuddy(box);
        setBiCaption(label, field.labelA, field.labelE);
        // The tag alone picks the group, by its upper bound: 103, the hour, is above 102 but not
        // above 105 and lands in the time group; a tag of 109 or more goes to the numbers. A new
        // field has to be tagged with these limits in mind.
        const Group& into = field.tag <= 102   ? date
                            : field.tag <= 105 ? time
                            : field.tag <= 108 ? duration
                                               : numbers;
        into.layout->addRow(label, box);
    }

    // The options.
    auto* options = new QGroupBox(this);
    options->setObjectName(QStringLiteral("OptionsGroup"));
    setBiCaption(options, QStringLiteral("خيارات"), QStringLiteral("Options"));
    auto check = [options](const QString& name, const QString& arabic, const QString& english) {
        auto* c = new QCheckBox(options);
        c->setObjectName(name);
        setBiCaption(c, arabic, english);
        return c;
    };
    m_useSysDate = check(QStringLiteral("UseSysDate"), QStringLiteral("استخدام تاريخ النظام"),
                         QStringLiteral("Use system date"));
    m_useSysTime = check(QStringLiteral("UseSysTime"), QStringLiteral("استخدام وقت النظام"),
                         QStringLiteral("Use system time"));
    m_timeStyle24 = check(QStringLiteral("TimeStyle24"), QStringLiteral("الوقت بنظام 24 ساعة"),
                          QStringLiteral("Time expressed in 24 hours"));
    m_durFactor = new QSpinBox(options);
    m_durFactor->setObjectName(QStringLiteral("DurFactor"));
    m_durFactor->setRange(0, 32767);
    m_callerId = new QLineEdit(options);
    m_callerId->setObjectName(QStringLiteral("CallerID"));
    auto* optionsLayout = new QFormLayout(options);
    optionsLayout->addRow(m_useSysDate);
    optionsLayout->addRow(m_useSysTime);
    optionsLayout->addRow(m_timeStyle24);
    auto* factorLabel = new QLabel(options);
    factorLabel->setBuddy(m_durFactor);
    setBiCaption(factorLabel, QStringLiteral("معامل الثواني:"), QStringLiteral("Seconds factor:"));
    optionsLayout->addRow(factorLabel, m_durFactor);
    auto* callerLabel = new QLabel(options);
    callerLabel->setBuddy(m_callerId);
    setBiCaption(callerLabel, QStringLiteral("علامة هوية المتصل:"),
                 QStringLiteral("Caller ID mark:"));
    optionsLayout->addRow(callerLabel, m_callerId);

    auto* grid = new QGridLayout;
    grid->addWidget(date.box, 0, 0);
    grid->addWidget(time.box, 0, 1);
    grid->addWidget(duration.box, 0, 2);
    grid->addWidget(numbers.box, 1, 0, 1, 2);
    grid->addWidget(options, 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_sample);
    layout->addLayout(grid);
    layout->addLayout(buttonRow<TCallFormat>(kButtons));

    ClientApp& app = ClientApp::instance();
    app.LoadSetupData();
    const TSetupDataRec& setup = app.setup();
    // Taken before the user can mark anything, so it is the format as loaded; done() falls back on
    // it.
    m_storedFormat = setup.CallFormat;
    m_useSysDate->setChecked(setup.CallFormat.UseSysDate);
    m_useSysTime->setChecked(setup.CallFormat.UseSysTime);
    m_timeStyle24->setChecked(setup.CallFormat.TimeStyle24);
    m_durFactor->setValue(storedDurFactor(setup.CallFormat.DurFactor));
    m_callerId->setText(setup.CallerID);
    m_sample->setPlainText(setup.Sample);
    // Needs the actions, the boxes and the record, so it comes after all three are ready.
    refresh();
    form().loaded();
}

void TCallFormat::showMenu(const QPoint& at) {
    // The menu reads in the window's language: right to left in Arabic.
    m_menu->setLayoutDirection(directionOf(form().language()));
    // The point comes in the coordinates of the viewport, not of the whole edit with its frame, as
    // usual for Qt scroll areas.
    m_menu->exec(m_sample->viewport()->mapToGlobal(at));
}

// Turns the sample's selection into a field position. The cursor counts from 0, so selecting
// characters 5 to 7 gives start 4 and length 3, while the record counts from 1, as selectField()
// shows by subtracting 1. The result goes into the shared record only; save() is what stores it.
bool TCallFormat::markField(int tag) {
    const QTextCursor cursor = m_sample->textCursor();
    const int start = cursor.selectionStart();
    const int length = cursor.selectionEnd() - start;
    TSetupDataRec& setup = ClientApp::instance().setup();
    if (!cursor.hasSelection() ||
        !markCallFormatField(setup.CallFormat, tag, m_sample->toPlainText(), start, length)) {
        ShowError(text(kNoSelection), m_sample);
        // Nothing was assigned, but the click has already toggled the menu entry's check mark;
        // this puts it back to what the record says.
        refresh();
        return false;
    }
    refresh();
    return true;
}

// Takes everything from the record and nothing from the controls, so it can be called after any
// change. The pointer to member in the field table picks the position; a start of 0 means the
// field is not assigned, and its menu entry is unchecked.
void TCallFormat::refresh() {
    const TSetupDataRec& setup = ClientApp::instance().setup();
    for (const CallFormatField& field : callFormatFields()) {
        const PosFormat pos = setup.CallFormat.*(field.position);
        m_actions.value(field.tag)->setChecked(pos.start > 0);
        m_boxes.value(field.tag)->setText(sampleFieldText(setup.Sample, pos));
        // setText leaves the cursor at the end, so a value longer than the box would show its
        // tail; this shows its beginning.
        m_boxes.value(field.tag)->setCursorPosition(0);
    }
}

// Selects in the sample the characters assigned to a field. Start 5 and length 3 give from 4 and
// to 7; in a sample of only 6 characters, to is cut to 6. An unknown tag does nothing, and an
// unassigned field only moves the focus, leaving the old selection.
void TCallFormat::selectField(int tag) {
    const CallFormatField* field = callFormatField(tag);
    if (!field) return;
    const PosFormat pos = ClientApp::instance().setup().CallFormat.*(field->position);
    m_sample->setFocus();
    if (pos.start < 1) return;
    const int size = int(m_sample->toPlainText().size());
    // Both ends are held within the text because QTextCursor does not accept a position past the
    // end of the document; a negative length becomes an empty selection.
    const int from = qMin(pos.start - 1, size);
    const int to = qMin(from + qMax(0, int(pos.length)), size);
    QTextCursor cursor = m_sample->textCursor();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    m_sample->setTextCursor(cursor);
}

// A value box works like a link: on gaining focus it hands the focus on to the sample. The event
// still goes to the base class, so the box gets its normal handling.
bool TCallFormat::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it)
            if (it.value() == watched) {
                selectField(it.key());
                break;
            }
    }
    return ScreenDialog::eventFilter(watched, event);
}

bool TCallFormat::save() {
    WaitCursor wait;
    ClientApp& app = ClientApp::instance();
    TSetupDataRec& setup = app.setup();
    setup.CallFormat.UseSysDate = m_useSysDate->isChecked();
    setup.CallFormat.UseSysTime = m_useSysTime->isChecked();
    setup.CallFormat.TimeStyle24 = m_timeStyle24->isChecked();
    setup.CallFormat.DurFactor = storedDurFactor(m_durFactor->value());
    // The stored factor can differ from the one entered, so the box is set to the value that
    // really goes into the record.
    m_durFactor->setValue(setup.CallFormat.DurFactor);
    setup.CallerID = m_callerId->text();
    const Status saved = app.SaveSetupData();
    if (!saved) {
        ShowError(text(kSaveFailed) + u'\n' + saved.error());
        return false;
    }
    // Moves the fallback forward only after a successful save, so done() never returns to a format
    // older than the last one stored.
    m_storedFormat = setup.CallFormat;
    return true;
}

// Leaves m_storedFormat alone, so closing without saving brings the cleared positions back.
void TCallFormat::reset() {
    WaitCursor wait;
    clearCallFormatPositions(ClientApp::instance().setup().CallFormat);
    refresh();
}

// Runs however the dialog is closed. After a successful save the reload simply reads the saved
// positions again.
void TCallFormat::done(int result) {
    {
        WaitCursor wait;
        ClientApp& app = ClientApp::instance();
        // Positions that were not saved must not reach the receivers: without the stored
        // record the format as it was stored is put back.
        if (!app.LoadSetupData()) app.setup().CallFormat = m_storedFormat;
    }
    ScreenDialog::done(result);
}

}  // namespace quorvane
