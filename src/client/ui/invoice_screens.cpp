// The invoice windows.
#include "invoice_screens.h"

#include "bilingual/ui/bi_controls.h"
#include "bilingual/ui/message_boxes.h"
#include "client/host/client_app.h"
#include "client/invoice_run.h"
#include "common/date_time.h"
#include "common/number_format.h"
#include "date_dialogs.h"
#include "hotel/hotel_queries.h"
#include "invoicing/invoice_sql.h"
#include "lookup_combo.h"
#include "reports/report_jobs.h"
#include "reports/ui/report_runner.h"
#include "table_editor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QVBoxLayout>

#include <functional>

namespace quorvane {

namespace {

int todayNumber() {
    return dateNumber(QDate::currentDate());
}

// A field of whole numbers (extensions, invoice numbers).
QLineEdit* numberEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    // At most nine digits, so the largest entry is 999999999, which fits the qint64 of numberOf()
    // with room to spare. An empty field passes the validator, so the callers find it through
    // numberOf().
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,9}")), edit));
    return edit;
}

// The whole number of a field; nullopt when it is empty or not a number.
std::optional<qint64> numberOf(const QLineEdit* edit) {
    // toLongLong() reports failure for an empty text too, which is how an empty field and a wrong
    // one give the same nullopt. An entered 0 is a number and comes back as 0.
    bool ok = false;
    const qint64 n = edit->text().trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// The button joins the other radio buttons of its parent: Qt makes buttons of one parent exclude
// each other. Two independent choices in one window therefore need two parents, like the two group
// boxes of TInvGen.
QRadioButton* radio(QWidget* parent, const char* name, const char* arabic, const char* english) {
    auto* r = new QRadioButton(parent);
    r->setObjectName(QString::fromLatin1(name));
    setBiCaption(r, QString::fromUtf8(arabic), QString::fromUtf8(english));
    return r;
}

QCheckBox* check(QWidget* parent, const char* name, const char* arabic, const char* english) {
    auto* c = new QCheckBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    setBiCaption(c, QString::fromUtf8(arabic), QString::fromUtf8(english));
    return c;
}

QLabel* label(QWidget* parent, QWidget* buddy, const char* arabic, const char* english) {
    auto* l = new QLabel(parent);
    l->setBuddy(buddy);
    setBiCaption(l, QString::fromUtf8(arabic), QString::fromUtf8(english));
    return l;
}

// "From" first "To" last on a row of grid, from its second column.
void addFromTo(QGridLayout* grid, QWidget* parent, int row, QWidget* first, QWidget* last) {
    grid->addWidget(label(parent, first, "من", "From"), row, 1);
    grid->addWidget(first, row, 2);
    grid->addWidget(label(parent, last, "إلى", "To"), row, 3);
    grid->addWidget(last, row, 4);
}

// Radio buttons of a range, one per row of grid's first column; toggled runs on every change.
void addRanges(QGridLayout* grid, const QList<QRadioButton*>& ranges, QObject* context,
               const std::function<void()>& toggled) {
    // The position in the list is also the row, so the button at index 2 stands on row 2. The
    // callers put the fields of a range on the row of its enum value, and so the order of the list
    // and of the enum must agree.
    for (int i = 0; i < ranges.size(); ++i) {
        grid->addWidget(ranges[i], i, 0);
        // A change of range sends toggled twice, from the button that goes on and from the one
        // that goes off. The handler must therefore work from the checked button and not flip a
        // state.
        QObject::connect(ranges[i], &QRadioButton::toggled, context, toggled);
    }
    // Comes after the connections, so it already runs the handler. The widgets that the handler
    // enables or disables must exist before addRanges() is called.
    ranges.first()->setChecked(true);
}

// The index of the checked button; 0 when none is.
int checkedRange(const QList<QRadioButton*>& ranges) {
    // The callers cast the index to their Range. In TInvPost the third button, "Extension", gives
    // 2, and the same enum value places its field in the grid.
    for (int i = 0; i < ranges.size(); ++i)
        if (ranges[i]->isChecked()) return i;
    return 0;
}

DateField* newDateField(QWidget* parent, const char* name) {
    auto* d = new DateField(parent);
    d->setObjectName(QString::fromLatin1(name));
    d->setDate(todayNumber());
    return d;
}

// The departments (list 4) in the window's language.
LookupCombo* departmentCombo(QWidget* parent) {
    auto* combo = new LookupCombo(parent);
    combo->setObjectName(QStringLiteral("DepartmentBox"));
    combo->setSource(
        QStringLiteral("Select Item_id, Name_a, Name_e From Lists Where List_id=4 Order By "
                       "Item_id"),
        QStringLiteral("Item_id"), QStringLiteral("Name_e"), QStringLiteral("Name_a"));
    return combo;
}

// The chosen department; nullopt when none is chosen.
std::optional<qint64> departmentOf(const LookupCombo* combo) {
    bool ok = false;
    // The key is compared with kNoKey as well as parsed, so the result does not depend on whether
    // that marker happens to read as a number.
    const qint64 n = combo->currentKey().toLongLong(&ok);
    return ok && combo->currentKey() != QLatin1String(LookupCombo::kNoKey)
               ? std::optional<qint64>(n)
               : std::nullopt;
}

// Fixed items of a combo box in the program's language.
void addItems(QComboBox* combo, std::initializer_list<std::pair<const char*, const char*>> items) {
    // The items carry no data of their own: TSetupInvoices stores the index. Putting a new item
    // before the others would change what the values already stored stand for.
    for (const auto& [arabic, english] : items)
        combo->addItem(biText(QString::fromUtf8(arabic), QString::fromUtf8(english)));
}

// Gives the connection for a button's action, or null after the error has been shown. The callers
// just return then, without a message of their own.
RemoteData* remoteOrShow() {
    const Result<RemoteData*> remote = connectedRemote();
    if (!remote) {
        ShowError(remote.error());
        return nullptr;
    }
    return *remote;
}

void printInvoice(qint64 number, bool showLocal, QWidget* parent) {
    previewReport(
        [number, showLocal](const ReportContext& context) {
            return rep407Job(context, number, showLocal);
        },
        parent);
}

// ---- texts and buttons ----

const ScreenText kInvAddTexts[] = {
    {TInvAdd::kBadNumber, "رقم الفاتورة غير صحيح.", "Incorrect invoice number."},
    {TInvAdd::kBadExtension, "رقم التحويلة غير صحيح.", "Incorrect extension number."},
    {TInvAdd::kNoRecords, "لاتوجد سجلات تماثل المجال المحدد.",
     "No records for the specified criteria."},
    {TInvAdd::kCallErrors, "تعذر حساب تكلفة المكالمات التالية، وبقيت بدون فاتورة:",
     "These calls could not be costed and were left out of the invoice:"},
    {TInvAdd::kNumberChanged, "الرقم %1 استخدم من جهاز آخر، فصدرت الفاتورة برقم %2.",
     "Number %1 was taken by another workstation; the invoice got number %2."},
    {TInvAdd::kNoHotelLink, "الربط مع برنامج الفنادق غير متاح: %1",
     "The link to the hotel system is not available: %1"},
    {TInvAdd::kNotCharged,
     "صدرت الفاتورة رقم %1 ولكن لم تضف إلى حساب النزيل: %2\nأضفها من شاشة استعراض الفواتير.",
     "Invoice %1 was made but could not be charged to the guest's bill: %2\nCharge it from "
     "Browse Invoices."},
    {TInvAdd::kBadGuest, "اختر النزيل.", "Choose the guest."},
};

const ScreenButton<TInvAdd> kInvAddButtons[] = {
    {"OkButton", "موافق", "OK", Qt::Key_F12, &TInvAdd::ok, ButtonSide::Trailing, true},
    {"CancelButton", "إهمال", "Cancel", {}, &TInvAdd::closeScreen, ButtonSide::Trailing},
};

// kProgress, kDone and kStopped are filled by chained arg() calls, the lowest place number first:
// kProgress with 3 and 8 gives "Extension 3 of 8". Both languages must keep the same meaning for
// %1 and %2.
const ScreenText kInvGenTexts[] = {
    {TInvGen::kNoCalls, "لاتوجد مكالمات للتحويلات المحددة.",
     "Not calls found for the specified extension(s)."},
    {TInvGen::kBadExtensions, "أرقام التحويلات غير صحيحة.", "Incorrect extension numbers."},
    {TInvGen::kBadDepartment, "رقم القسم غير صحيح.", "Incorrect department."},
    {TInvGen::kBadRange, "الفترة المحددة غير صحيحة.", "Incorrect date range."},
    {TInvGen::kProgress, "التحويلة %1 من %2", "Extension %1 of %2"},
    {TInvGen::kDone, "صدرت %1 فاتورة لعدد %2 تحويلة.", "%1 invoice(s) made for %2 extension(s)."},
    {TInvGen::kStopped, "توقف الإصدار بعد %1 فاتورة: %2",
     "Generation stopped after %1 invoice(s): %2"},
};

const ScreenButton<TInvGen> kInvGenButtons[] = {
    {"OkButton", "موافق", "OK", Qt::Key_F12, &TInvGen::ok, ButtonSide::Trailing, true},
    {"CancelButton", "إهمال", "Cancel", {}, &TInvGen::cancel, ButtonSide::Trailing},
};

// kDeleteQuestion marks the number with @ and not with %1. remove() replaces that sign, so both
// languages must contain it and use it for nothing else.
const ScreenText kInvListTexts[] = {
    {TInvList::kDateTitle, "عرض الفواتير", "Browse Invoices"},
    {TInvList::kDateLabel, "التاريخ", "Date"},
    {TInvList::kPostedNotDeleted, "لايمكن إلغاء فاتورة مرحّلة.",
     "Deleting a posted invoice is not allowed."},
    {TInvList::kDeleteQuestion, "سيتم إلغاء الفاتورة رقم (@) وتحرير المكالمات الخاصة بها.",
     "Attempting to delete invoice number (@) and free all its calls."},
    {TInvList::kGuestLeft, "لايمكن إلغاء هذه الفاتورة لأن نزيل الفندق قد غادر بالفعل.",
     "Can't delete the specified invoice because the guest has checked-out."},
    {TInvList::kCharged, "أضيفت الفاتورة رقم %1 إلى حساب النزيل.",
     "Invoice %1 was charged to the guest's bill."},
    {TInvList::kNotHotel, "هذه الفاتورة ليست لنزيل فندق.",
     "This invoice is not a hotel guest's invoice."},
};

const ScreenButton<TInvList> kInvListButtons[] = {
    {"PriorButton", "السابق", "Prior", QKeyCombination(Qt::ControlModifier, Qt::Key_PageUp),
     &TInvList::prior},
    {"NextButton", "التالي", "Next", QKeyCombination(Qt::ControlModifier, Qt::Key_PageDown),
     &TInvList::next},
    {"DateButton", "التاريخ", "Date", Qt::Key_F5, &TInvList::pickDate},
    {"PrintButton", "طباعة", "Print", Qt::Key_F10, &TInvList::print},
    {"AddButton", "إضافة", "Add", Qt::Key_F4, &TInvList::add, ButtonSide::Leading, false,
     ScreenRight::Add},
    {"DeleteButton", "إلغاء", "Delete", QKeyCombination(Qt::ControlModifier, Qt::Key_Delete),
     &TInvList::remove, ButtonSide::Leading, false, ScreenRight::Delete},
    {"ChargeButton", "إضافة لحساب النزيل", "Charge to bill", Qt::Key_F6, &TInvList::charge,
     ButtonSide::Leading, false, ScreenRight::Add},
    {"CloseButton", "إغلاق", "Close", {}, &TInvList::closeScreen, ButtonSide::Trailing},
};

const ScreenText kInvPostTexts[] = {
    {TInvPost::kPosted, "تم ترحيل الفواتير بنجاح.", "Invoices successfully posted."},
    {TInvPost::kNoInvoices, "لاتوجد فواتير للتحويلات المحددة.",
     "No invoices found for the specified extensions."},
    {TInvPost::kBadEntry, "المجال المحدد غير صحيح.", "Incorrect range."},
};

const ScreenButton<TInvPost> kInvPostButtons[] = {
    {"OkButton", "موافق", "OK", Qt::Key_F12, &TInvPost::ok, ButtonSide::Trailing, true},
    {"CancelButton", "إهمال", "Cancel", {}, &TInvPost::closeScreen, ButtonSide::Trailing},
};

const ScreenText kInvKillTexts[] = {
    {TInvKill::kQuestion, "سيتم إلغاء جميع الفواتير ضمن المجال المحدد.",
     "Invoices belongs to the specified criteria will be deleted."},
    {TInvKill::kBadGroup, "مجموعة الفواتير غير صحيحة.", "Incorrect invoices group."},
    {TInvKill::kBadPeriod, "الفترة المحددة غير صحيحة.", "Incorrect period."},
    {TInvKill::kBadExtension, "بيانات التحويلة غير صحيحة.", "Incorrect extension."},
};

const ScreenButton<TInvKill> kInvKillButtons[] = {
    {"OkButton", "موافق", "OK", Qt::Key_F12, &TInvKill::ok, ButtonSide::Trailing, true},
    {"CancelButton", "إهمال", "Cancel", {}, &TInvKill::closeScreen, ButtonSide::Trailing},
};

const ScreenText kSetupInvoicesTexts[] = {
    {TSetupInvoices::kBadAmount, "قيمة التكلفة الإضافية غير صحيحة.", "Incorrect extra cost."},
    {TSetupInvoices::kSaveFailed, "تعذر حفظ الخيارات:", "The options could not be saved:"},
};

const ScreenButton<TSetupInvoices> kSetupInvoicesButtons[] = {
    {"OkButton", "موافق", "OK", Qt::Key_F12, &TSetupInvoices::save, ButtonSide::Trailing, true},
    {"CancelButton", "إهمال", "Cancel", {}, &TSetupInvoices::closeScreen, ButtonSide::Trailing},
};

}  // namespace

void openInvAdd() {
    ScreenDialog::open<TInvAdd>();
}
void openInvGen() {
    ScreenDialog::open<TInvGen>();
}
void openInvList() {
    ScreenDialog::open<TInvList>();
}
void openInvPost() {
    ScreenDialog::open<TInvPost>();
}
void openInvKill() {
    ScreenDialog::open<TInvKill>();
}
void openSetupInvoices() {
    ScreenDialog::open<TSetupInvoices>();
}

// ---- TInvAdd ----

const ScreenInfo TInvAdd::kInfo{kFormName, kScreenKey, "فاتورة مكالمات هاتفية",
                                "Phone Calls Invoice", kInvAddTexts};

// Builds the controls for extensions and for guests alike and hides one set. Because they exist in
// either mode, the other methods need only ask m_guestMode which of them to fill or read.
TInvAdd::TInvAdd(QWidget* parent) : ScreenDialog(kInfo, parent) {
    const TSetupDataRec& setup = ClientApp::instance().setup();
    auto* fields = new QGridLayout;
    m_number = numberEdit(this, "InvoiceNumber");
    // Read-only unless the setup allows typing. ok() looks at this flag again to decide whether a
    // number that is taken may be replaced.
    m_number->setReadOnly(!setup.AllowInvNumber);
    m_date = new QDateTimeEdit(QDateTime::currentDateTime(), this);
    m_date->setObjectName(QStringLiteral("InvoiceDate"));
    m_date->setDisplayFormat(QStringLiteral("dd/MM/yyyy HH:mm"));
    m_date->setCalendarPopup(true);
    m_date->setReadOnly(!setup.AllowInvDate);
    m_customer = new QLineEdit(this);
    m_customer->setObjectName(QStringLiteral("CustomerName"));
    m_customer->setMaxLength(255);
    m_extension = new LookupCombo(this);
    m_extension->setObjectName(QStringLiteral("ExtensionBox"));
    m_extension->setSource(unbilledExtensionsSql(), QStringLiteral("Ext"), QStringLiteral("Name_e"),
                           QStringLiteral("Name_a"));
    connect(m_extension, &QComboBox::currentIndexChanged, this, [this] { extensionChosen(); });
    fields->addWidget(label(this, m_number, "رقم الفاتورة", "Invoice no."), 0, 0);
    fields->addWidget(m_number, 0, 1);
    fields->addWidget(label(this, m_date, "التاريخ", "Date"), 0, 2);
    fields->addWidget(m_date, 0, 3);
    fields->addWidget(label(this, m_extension, "التحويلة", "Extension"), 1, 0);
    fields->addWidget(m_extension, 1, 1, 1, 3);
    QLabel* customerLabel = label(this, m_customer, "اسم العميل", "Customer name");
    fields->addWidget(customerLabel, 2, 0);
    fields->addWidget(m_customer, 2, 1, 1, 3);
    // With the hotel link on, the guests of the hotel take the place of the extensions.
    m_guestMode = setup.LinkToLodgerama;
    m_guests = new QComboBox(this);
    m_guests->setObjectName(QStringLiteral("GuestBox"));
    QLabel* guestLabel = label(this, m_guests, "النزيل", "Guest");
    fields->addWidget(guestLabel, 3, 0);
    fields->addWidget(m_guests, 3, 1, 1, 3);
    // Hides the extension and customer controls together with their labels. The extension's label
    // was not kept in a variable, so it is found by its cell, row 1 and column 0; moving it in the
    // grid means changing that lookup.
    for (QWidget* w : std::initializer_list<QWidget*>{m_extension, m_customer, customerLabel,
                                                      fields->itemAtPosition(1, 0)->widget()})
        w->setVisible(!m_guestMode);
    m_guests->setVisible(m_guestMode);
    guestLabel->setVisible(m_guestMode);

    auto* range = new QGroupBox(this);
    auto* rangeLayout = new QGridLayout(range);
    m_all = radio(range, "AllRecords", "كل السجلات", "All records");
    m_all->setChecked(true);
    m_period = radio(range, "SpecificPeriod", "فترة محددة", "Specific period");
    m_from = newDateField(range, "FromDate");
    m_to = newDateField(range, "ToDate");
    rangeLayout->addWidget(m_all, 0, 0, 1, 2);
    rangeLayout->addWidget(m_period, 1, 0);
    addFromTo(rangeLayout, range, 1, m_from, m_to);
    connect(m_period, &QRadioButton::toggled, this, [this] { periodToggled(); });
    // No toggled signal has come yet, so the two dates are put in their first state, disabled, by
    // a direct call.
    periodToggled();

    m_local = check(this, "ShowLocalCalls", "عرض المكالمات المحلية", "Show local calls");
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("Progress"));
    m_progress->setVisible(false);  // shown while the invoices are made
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(range);
    layout->addWidget(m_local);
    layout->addWidget(m_progress);
    layout->addLayout(buttonRow<TInvAdd>(kInvAddButtons));
    form().loaded();
}

Status TInvAdd::load() {
    RemoteData* remote = ClientApp::instance().remote();
    if (!remote) return Status::failure(notConnectedText());
    const Result<QString> next =
        remote->RemoteGetNextId(QStringLiteral("Invoices"), QStringLiteral("Invoice_id"), {});
    if (!next) return Status::failure(next.error());
    // Kept for ok(): while the field still shows this number, it counts as the program's proposal
    // and not as the user's choice.
    m_proposed = next->toLongLong();
    m_number->setText(QString::number(m_proposed));
    return m_guestMode ? fillGuests() : m_extension->fill();
}

// Fills m_guests from the hotel's guest list. The text of an item must begin with the extension
// and a space, because ok() reads the extension back from it; the item's data is the Rent_id of
// the stay.
Status TInvAdd::fillGuests() {
    RemoteData* remote = ClientApp::instance().remote();
    if (!remote) return Status::failure(notConnectedText());
    ClientDataSet rows;
    if (Status s = remote->OpenHotelRemoteDataSet(rows, QStringLiteral("Inv_AddQ"), guestListSql());
        !s)
        return s;
    m_guests->clear();
    const bool arabic = form().language() == Language::Arabic;
    for (int r = 0; r < rows.rowCount(); ++r) {
        // Only guests whose room's extension has calls to bill.
        const qint64 ext = rows.value(r, u"Ext_id").toLongLong();
        // One count is asked for each guest. An Invoice_id of 0 and a null one both mean that no
        // invoice holds the call, so both count as unbilled.
        const Result<qint64> unbilled = remote->RemoteCount(
            QStringLiteral("Calls"),
            QStringLiteral("(Ext=%1) And ((Invoice_id=0) Or (Invoice_id Is Null))").arg(ext));
        if (!unbilled) return Status::failure(unbilled.error());
        if (*unbilled == 0) continue;
        m_guests->addItem(rows.value(r, arabic ? u"Ext_TextA" : u"Ext_TextE").toString(),
                          rows.value(r, u"Rent_id").toLongLong());
    }
    // Adding the first item to an empty QComboBox selects it. Clearing the choice makes the user
    // pick a guest, since ok() refuses the index -1.
    m_guests->setCurrentIndex(-1);
    return {};
}

void TInvAdd::periodToggled() {
    m_from->setEnabled(m_period->isChecked());
    m_to->setEnabled(m_period->isChecked());
}

void TInvAdd::extensionChosen() {
    // The item reads "ext: name"; the customer is the name.
    const QString item = m_extension->currentText();
    // For "205: Front desk" the separator is at 3 and the name starts at 5. Only the first ": "
    // counts, so a name may contain another one. An item without it clears the customer. The cut
    // at 255 is the limit of the field itself.
    const qsizetype colon = item.indexOf(QStringLiteral(": "));
    m_customer->setText(colon < 0 ? QString() : item.mid(colon + 2).left(255));
}

// Checks the entry, has the invoice made, reports what happened and prints if asked. The result is
// true only when an invoice was made; messages about calls left out or about a failed charge do
// not make it false.
bool TInvAdd::ok() {
    const std::optional<qint64> number = numberOf(m_number);
    if (!number || *number < 1) {
        ShowError(text(kBadNumber), m_number);
        return false;
    }
    InvoiceRequest request;
    RemoteData* remote = remoteOrShow();
    if (!remote) return false;
    qint64 ext = 0;
    bool isNumber = false;
    if (m_guestMode) {
        if (m_guests->currentIndex() < 0) {
            ShowError(text(kBadGuest), m_guests);
            return false;
        }
        // Tested before the invoice is made, because without the link a guest's invoice could not
        // be charged to the stay.
        const Status link =
            remote->RemoteLinkToLodgeramaOk(ClientApp::instance().rights().user().User_id);
        if (!link) {
            ShowError(text(kNoHotelLink).arg(link.error()));
            return false;
        }
        // The extension is the first word of the guest's item; the stay is its data.
        ext = m_guests->currentText().section(u' ', 0, 0).toLongLong(&isNumber);
        request.rentId = m_guests->currentData().toLongLong();
    } else {
        ext = m_extension->currentKey().toLongLong(&isNumber);
        if (m_extension->currentKey() == QLatin1String(LookupCombo::kNoKey)) isNumber = false;
        request.customer = m_customer->text();
    }
    if (!isNumber) {
        ShowError(text(kBadExtension), m_guestMode ? static_cast<QWidget*>(m_guests) : m_extension);
        return false;
    }
    // With 120 proposed, an unchanged field lets the invoice get another number, say 121, if 120
    // is taken by then. A typed 130 is refused when it is taken.
    request.number = *number;
    // A number the user did not type gives way to the next free one when another workstation
    // took it meanwhile; a typed number is the user's choice and is refused instead.
    request.nextFreeIfUsed = m_number->isReadOnly() || *number == m_proposed;
    request.date = m_date->dateTime();
    request.ext = ext;
    if (m_period->isChecked())
        request.period =
            InvoicePeriod{dateFromNumber(m_from->date()), dateFromNumber(m_to->date())};
    m_progress->setVisible(true);
    m_progress->setRange(0, 0);  // busy while the server bills the calls
    // Lets the window draw the busy bar before the call that blocks it. User input is left out, so
    // that a second press of OK cannot start another invoice from inside this one.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const Result<MadeInvoice> made = makeRemoteInvoice(*remote, request);
    m_progress->setRange(0, 1);
    m_progress->setValue(made && made->made ? 1 : 0);
    if (!made) {
        ShowError(made.error());
        return false;
    }
    // A call that worked may still have made nothing. That is told apart from an error, and the
    // window stays open so that the choice can be changed.
    if (!made->made) {
        ShowMsg(text(kNoRecords));
        return false;
    }
    m_made = made->number;
    if (!made->callErrors.isEmpty())
        ShowError(text(kCallErrors) + u'\n' + made->callErrors.join(u'\n'));
    // If 120 was asked for and 121 was given, the user reads that 120 was taken and that the
    // invoice got 121. m_made already holds the number really used.
    if (made->number != *number) ShowMsg(text(kNumberChanged).arg(*number).arg(made->number));
    // The invoice exists by now, so a failed charge is only reported: nothing is undone, and the
    // window still prints and closes as after a full success.
    if (request.rentId > 0 && !made->hotelCharged)
        ShowError(text(kNotCharged).arg(made->number).arg(made->hotelError));
    if (m_print) printInvoice(made->number, m_local->isChecked(), this);
    accept();
    return true;
}

// ---- TInvGen ----

const ScreenInfo TInvGen::kInfo{kFormName, kScreenKey, "إصدار الفواتير", "Generating Invoices",
                                kInvGenTexts};

TInvGen::TInvGen(QWidget* parent) : ScreenDialog(kInfo, parent) {
    // The query of the extensions is one of the window's texts, as in both languages.
    const QString query = bulkExtensionsTemplate();
    form().addText(kExtensionsQuery, query, query);

    auto* extensions = new QGroupBox(this);
    auto* extLayout = new QGridLayout(extensions);
    m_allExt = radio(extensions, "AllExtensions", "كل التحويلات", "All extensions");
    m_allExt->setChecked(true);
    m_group = radio(extensions, "SpecificGroup", "مجموعة محددة", "Specific group");
    m_department = radio(extensions, "SpecificDept", "قسم محدد", "Specific dept.");
    m_firstExt = numberEdit(extensions, "FirstExtension");
    m_lastExt = numberEdit(extensions, "LastExtension");
    m_departments = departmentCombo(extensions);
    extLayout->addWidget(m_allExt, 0, 0, 1, 2);
    extLayout->addWidget(m_group, 1, 0);
    addFromTo(extLayout, extensions, 1, m_firstExt, m_lastExt);
    extLayout->addWidget(m_department, 2, 0);
    extLayout->addWidget(m_departments, 2, 1, 1, 4);

    auto* calls = new QGroupBox(this);
    auto* callLayout = new QGridLayout(calls);
    m_allCalls = radio(calls, "AllCalls", "كل المكالمات", "All calls");
    m_allCalls->setChecked(true);
    m_dateRange = radio(calls, "DateRange", "فترة زمنية", "Date range");
    m_from = newDateField(calls, "FromDate");
    m_to = newDateField(calls, "ToDate");
    callLayout->addWidget(m_allCalls, 0, 0, 1, 2);
    callLayout->addWidget(m_dateRange, 1, 0);
    addFromTo(callLayout, calls, 1, m_from, m_to);
    // Both choices share one handler, which sets the state of all five fields from the buttons.
    // The connections come after the fields are made and the defaults are checked, so the call
    // after them sets the first state.
    for (QRadioButton* r : {m_allExt, m_group, m_department, m_allCalls, m_dateRange})
        connect(r, &QRadioButton::toggled, this, [this] { rangesToggled(); });
    rangesToggled();

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("Progress"));
    m_progress->setVisible(false);  // shown while the invoices are made
    m_progress->setValue(0);
    m_progressText = new QLabel(this);
    m_progressText->setObjectName(QStringLiteral("ProgressText"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(extensions);
    layout->addWidget(calls);
    layout->addWidget(m_progress);
    layout->addWidget(m_progressText);
    layout->addLayout(buttonRow<TInvGen>(kInvGenButtons));
    form().loaded();
}

Status TInvGen::load() {
    return m_departments->fill();
}

void TInvGen::rangesToggled() {
    m_firstExt->setEnabled(m_group->isChecked());
    m_lastExt->setEnabled(m_group->isChecked());
    m_departments->setEnabled(m_department->isChecked());
    m_from->setEnabled(m_dateRange->isChecked());
    m_to->setEnabled(m_dateRange->isChecked());
}

// While invoices are being made this only sets a flag. generateInvoices() has not returned yet and
// uses the window through its callback, so closing has to wait; the callback then returns false to
// stop the run.
void TInvGen::cancel() {
    if (m_running) {
        m_cancelled = true;
        return;
    }
    closeScreen();
}

// Reads the two choices into a request and makes the invoices in one call that reports back for
// each extension. The window closes after a complete run and stays open after an error, a
// cancelled run or one that found no calls.
bool TInvGen::ok() {
    // processEvents() in the callback lets a key or a click arrive during a run, so a second start
    // is refused here as well as by the disabled button.
    if (m_running) return false;
    // Left as constructed, the request takes all extensions and all calls; only a narrower choice
    // is written into it.
    BulkInvoiceRequest request;
    if (m_group->isChecked()) {
        const std::optional<qint64> first = numberOf(m_firstExt), last = numberOf(m_lastExt);
        if (!first && !last) {
            ShowError(text(kBadExtensions), m_firstExt);
            return false;
        }
        // One end given: the group is that one extension.
        request.range = BulkRange::group(first.value_or(*last), last.value_or(*first));
    } else if (m_department->isChecked()) {
        const std::optional<qint64> department = departmentOf(m_departments);
        if (!department) {
            ShowError(text(kBadDepartment), m_departments);
            return false;
        }
        request.range = BulkRange::ofDepartment(*department);
    }
    if (m_dateRange->isChecked()) {
        // One empty date takes the value of the other, so a single date means that one day: only
        // "To" set to 10 May gives 10 May to 10 May. Both empty, or a start after the end, is
        // refused.
        if (m_from->isEmpty() && m_to->isEmpty()) {
            ShowError(text(kBadRange), m_from);
            return false;
        }
        const QDate from = dateFromNumber(m_from->isEmpty() ? m_to->date() : m_from->date());
        const QDate to = dateFromNumber(m_to->isEmpty() ? m_from->date() : m_to->date());
        if (!from.isValid() || !to.isValid() || from > to) {
            ShowError(text(kBadRange), m_from);
            return false;
        }
        request.period = InvoicePeriod{from, to};
    }
    request.date = QDate::currentDate();
    request.language = form().language();
    RemoteData* remote = remoteOrShow();
    if (!remote) return false;

    // From here until the flag is cleared, Cancel means stop and OK does nothing. No return may be
    // put in between, or the window would stay in this state with its OK button disabled.
    m_running = true;
    m_cancelled = false;
    m_progress->setVisible(true);
    m_numbers.clear();
    button(QStringLiteral("OkButton"))->setEnabled(false);
    const Result<BulkInvoiceOutcome> outcome =
        generateInvoices(*remote, request, [this](int n, int m) {
            m_progress->setRange(0, m);
            // n is the extension being worked on, so n - 1 are done: at 3 of 8 the bar stands at
            // 2. The maximum is set each time because the total is known only from the callback.
            m_progress->setValue(n - 1);
            m_progressText->setText(text(kProgress).arg(n).arg(m));
            // Cancel is read between extensions.
            QApplication::processEvents();
            return !m_cancelled;
        });
    m_running = false;
    button(QStringLiteral("OkButton"))->setEnabled(true);
    if (!outcome) {
        ShowError(outcome.error());
        return false;
    }
    // Taken before the tests that follow, so the numbers of invoices made before an error are kept
    // too.
    m_numbers = outcome->numbers;
    m_progress->setValue(m_progress->maximum());
    if (outcome->extensions == 0) {
        ShowMsg(text(kNoCalls));
        return false;
    }
    if (!outcome->callErrors.isEmpty())
        ShowError(screenText(kInvAddTexts, TInvAdd::kCallErrors, form().language()) + u'\n' +
                  outcome->callErrors.join(u'\n'));
    // The outcome itself is good here: an error in the middle of a run comes in its error field,
    // together with the invoices already made, whose count is shown.
    if (!outcome->error.isEmpty()) {
        ShowError(text(kStopped).arg(outcome->numbers.size()).arg(outcome->error));
        return false;
    }
    m_progressText->setText(text(kDone).arg(outcome->numbers.size()).arg(outcome->extensions));
    // After a cancelled run the window stays open, so that the totals can be read. The result is
    // true all the same, since the run ended without an error.
    if (!outcome->cancelled) accept();
    return true;
}

// ---- TInvList ----

const ScreenInfo TInvList::kInfo{kFormName, kScreenKey, "استعراض الفواتير", "Browse Invoices",
                                 kInvListTexts};

// The grid only shows rows: additions and deletions go through the server, and refresh() then
// updates the list. The provider is set once here, and each showDay() opens it with the SQL of one
// day.
TInvList::TInvList(QWidget* parent) : ScreenDialog(kInfo, parent) {
    m_grid = new TableEditor(form(), this);
    m_grid->setReadOnly(true);
    m_grid->setProvider(QString::fromLatin1(kProvider), {});
    DataColumn date(QStringLiteral("Invoice_date"), QStringLiteral("Date & time"),
                    QStringLiteral("التاريخ والوقت"), true);
    date.display = [](const QVariant& v) {
        return v.isNull() ? QString() : v.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    };
    DataColumn customer(QStringLiteral("Cust_name"), QStringLiteral("Customer"),
                        QStringLiteral("العميل"), true);
    customer.calculated = [this](int row) { return customerText(row); };
    customer.alignment = Qt::AlignLeading | Qt::AlignVCenter;
    DataColumn cost(QStringLiteral("Total_cost"), QStringLiteral("Cost"), QStringLiteral("القيمة"),
                    true);
    // The cell has two decimals and grouped thousands, so 1234.5 reads 1,234.50. A value that
    // cannot be read as money gives an empty cell.
    cost.display = [](const QVariant& v) {
        const Result<Money> m = Money::fromVariant(v);
        return m ? formatNumber(*m, u"#,0.00") : QString();
    };
    DataColumn posted(QStringLiteral("Posted"), QStringLiteral("Posted"), QStringLiteral("مرحّلة"),
                      true);
    posted.checkBox = true;
    m_grid->setColumns({date,
                        DataColumn(QStringLiteral("Invoice_id"), QStringLiteral("Inv. no."),
                                   QStringLiteral("رقم الفاتورة"), true),
                        customer,
                        DataColumn(QStringLiteral("Ext"), QStringLiteral("Ext."),
                                   QStringLiteral("التحويلة"), true),
                        cost, posted});
    m_grid->view()->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_local = check(this, "PrintLocalCalls", "طباعة المكالمات المحلية", "Print local calls");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_local);
    layout->addLayout(buttonRow<TInvList>(kInvListButtons));
    resize(760, 500);
    form().loaded();
}

Status TInvList::load() {
    return showDay(QDate::currentDate());
}

// A hotel stay, with a Rent_id above 0, adds the room: the name "Guest" in room 12 reads "Guest
// [12]". A null Rent_id becomes 0 and gives the name alone.
QString TInvList::customerText(int row) const {
    const QString name = m_grid->value(row, QStringLiteral("Cust_name")).toString();
    if (m_grid->value(row, QStringLiteral("Rent_id")).toLongLong() > 0)
        return name + QStringLiteral(" [") +
               m_grid->value(row, QStringLiteral("Room_id")).toString() + u']';
    return name;
}

// m_day and the captions change only after the rows were opened. When that fails they still name
// the former day, so Prior and Next go on counting from it and the same step can be tried again.
Status TInvList::showDay(const QDate& day) {
    const Status opened = m_grid->open(invoicesOfDaySql(day));
    if (!opened) return opened;
    m_day = day;
    const QString dayText = day.toString(QStringLiteral("dd/MM/yyyy"));
    form().setCaptions(QString::fromUtf8(kInfo.arabicCaption) + QStringLiteral(": ") + dayText,
                       QString::fromUtf8(kInfo.englishCaption) + QStringLiteral(": ") + dayText);
    m_grid->view()->resizeColumnsToContents();
    return {};
}

// addDays() carries over months and years, so the day before 1 March 2024 is 29 February. A failed
// step leaves m_day alone.
void TInvList::prior() {
    if (const Status s = showDay(m_day.addDays(-1)); !s) ShowError(failureText(s.error()));
}

void TInvList::next() {
    if (const Status s = showDay(m_day.addDays(1)); !s) ShowError(failureText(s.error()));
}

// Lets the user pick a day between that of the earliest invoice and today. The list stays as it is
// when the dialog is cancelled or a call to the server fails.
void TInvList::pickDate() {
    RemoteData* remote = remoteOrShow();
    if (!remote) return;
    const Result<QString> earliest =
        remote->RemoteMin(QStringLiteral("Invoices"), QStringLiteral("Invoice_date"), QString());
    if (!earliest) {
        ShowError(earliest.error());
        return;
    }
    // The value comes as text. Its first 19 characters are the date and time without fractions, so
    // "2024-03-05 14:20:00.000" is read as 5 March 2024, 14:20.
    QDate first =
        QDateTime::fromString(earliest->left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss")).date();
    // When the text holds no date, as when there are no invoices, the range offered is today
    // alone.
    if (!first.isValid()) first = QDate::currentDate();
    int chosen = dateNumber(m_day);
    if (!AskDateInRange(text(kDateTitle), text(kDateLabel), chosen, dateNumber(first),
                        todayNumber(), this))
        return;
    if (const Status s = showDay(dateFromNumber(chosen)); !s) ShowError(failureText(s.error()));
}

// 0 stands for no current row, and print() takes it as nothing to do.
qint64 TInvList::currentNumber() const {
    const int row = m_grid->currentRow();
    return row < 0 ? 0 : m_grid->value(row, QStringLiteral("Invoice_id")).toLongLong();
}

void TInvList::print() {
    if (const qint64 number = currentNumber(); number > 0)
        printInvoice(number, m_local->isChecked(), this);
}

// The new window gets this one as its parent, and the handler looks at how it ended. Only an
// accepted window has made an invoice, so after a cancelled one the list is not read again. m_day
// stays the same in either case.
void TInvList::add() {
    ScreenDialog::open(
        TInvAdd::kInfo, [this]() -> ScreenDialog* { return new TInvAdd(this); },
        [this](ScreenDialog& screen) {
            if (screen.result() != QDialog::Accepted) return;
            if (const Status s = m_grid->refresh(); !s) ShowError(failureText(s.error()));
        });
}

// The checks go from cheap to costly: first the row as loaded, then the hotel, then the user's
// answer, and only after that the deletion. The result is true once the server has deleted the
// invoice, even if the list cannot be refreshed.
bool TInvList::remove() {
    const int row = m_grid->currentRow();
    if (row < 0) return false;
    const qint64 number = currentNumber();
    // Read both as a flag and as a number, so that true or any value other than 0 counts as
    // posted, whichever way the column arrives.
    const QVariant posted = m_grid->value(row, QStringLiteral("Posted"));
    if (posted.toBool() || posted.toInt() != 0) {
        ShowError(text(kPostedNotDeleted));
        return false;
    }
    RemoteData* remote = remoteOrShow();
    if (!remote) return false;
    const qint64 rent = m_grid->value(row, QStringLiteral("Rent_id")).toLongLong();
    if (rent > 0) {
        // A guest's invoice leaves the guest's bill with it: the link must work and the guest
        // must still be staying.
        const Status link =
            remote->RemoteLinkToLodgeramaOk(ClientApp::instance().rights().user().User_id);
        if (!link) {
            ShowError(screenText(kInvAddTexts, TInvAdd::kNoHotelLink, form().language())
                          .arg(link.error()));
            return false;
        }
        const Result<QString> left =
            remote->RemoteLookupHotel(QStringLiteral("Bills_a"), QStringLiteral("Checked_out"),
                                      QStringLiteral("Bill_id=") + QString::number(rent));
        if (!left) {
            ShowError(left.error());
            return false;
        }
        // The hotel's field comes back as text, so both "1" and "true", in capitals or not, mean
        // that the guest has left.
        if (left->trimmed() == u"1" || left->trimmed().compare(u"true", Qt::CaseInsensitive) == 0) {
            ShowError(text(kGuestLeft));
            return false;
        }
    }
    QString question = text(kDeleteQuestion);
    if (!Sure(question.replace(u'@', QString::number(number)))) return false;
    if (const Status deleted = remote->RemoteDeleteInvoice(number); !deleted) {
        ShowError(deleted.error());
        return false;
    }
    if (const Status s = m_grid->refresh(); !s) ShowError(failureText(s.error()));
    return true;
}

// Charges the invoice of the current row to the guest's bill, which is what is left to do when
// TInvAdd made an invoice but could not charge it. An invoice without a stay is refused before the
// server is asked.
bool TInvList::charge() {
    const int row = m_grid->currentRow();
    if (row < 0) return false;
    if (m_grid->value(row, QStringLiteral("Rent_id")).toLongLong() <= 0) {
        ShowError(text(kNotHotel));
        return false;
    }
    RemoteData* remote = remoteOrShow();
    if (!remote) return false;
    const qint64 number = currentNumber();
    if (const Status charged = remote->RemoteChargeHotelInvoice(number); !charged) {
        ShowError(charged.error());
        return false;
    }
    ShowMsg(text(kCharged).arg(number));
    return true;
}

// ---- TInvPost ----

const ScreenInfo TInvPost::kInfo{kFormName, kScreenKey, "ترحيل الفواتير", "Post Invoices",
                                 kInvPostTexts};

TInvPost::TInvPost(QWidget* parent) : ScreenDialog(kInfo, parent) {
    auto* box = new QGroupBox(this);
    auto* grid = new QGridLayout(box);
    // This order is the order of the Range enum, since setRange(), range() and the grid rows all
    // use the enum value as an index. A new range must be added at the same place in both.
    m_ranges = {radio(box, "AllInvoices", "كل الفواتير", "All invoices"),
                radio(box, "GroupOfInvoices", "مجموعة فواتير", "Group of invoices"),
                radio(box, "ExtensionRange", "تحويلة", "Extension"),
                radio(box, "CustomerRange", "عميل", "Customer"),
                radio(box, "DateRange", "فترة زمنية", "Date range"),
                radio(box, "SpecificDept", "قسم محدد", "Specific dept.")};
    m_first = numberEdit(box, "FirstInvoice");
    m_last = numberEdit(box, "LastInvoice");
    m_ext = numberEdit(box, "Extension");
    m_customers = new LookupCombo(box);
    m_customers->setObjectName(QStringLiteral("CustomerBox"));
    // The name serves as the key and as the text in both languages, so ok() hands the customer's
    // name itself to ofCustomer().
    m_customers->setSource(postedCustomersSql(), QStringLiteral("Cust_name"),
                           QStringLiteral("Cust_name"), QStringLiteral("Cust_name"));
    m_from = newDateField(box, "FromDate");
    m_to = newDateField(box, "ToDate");
    m_departments = departmentCombo(box);
    addRanges(grid, m_ranges, this, [this] { rangeToggled(); });
    addFromTo(grid, box, Group, m_first, m_last);
    grid->addWidget(m_ext, Extension, 1, 1, 4);
    grid->addWidget(m_customers, Customer, 1, 1, 4);
    addFromTo(grid, box, Period, m_from, m_to);
    grid->addWidget(m_departments, Department, 1, 1, 4);
    rangeToggled();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addLayout(buttonRow<TInvPost>(kInvPostButtons));
    form().loaded();
}

Status TInvPost::load() {
    if (Status s = m_customers->fill(); !s) return s;
    return m_departments->fill();
}

// Checking the button is enough: Qt unchecks the others, and the toggled signal runs
// rangeToggled() to enable the right fields.
void TInvPost::setRange(Range r) {
    m_ranges[r]->setChecked(true);
}

TInvPost::Range TInvPost::range() const {
    return Range(checkedRange(m_ranges));
}

void TInvPost::rangeToggled() {
    const Range r = range();
    m_first->setEnabled(r == Group);
    m_last->setEnabled(r == Group);
    m_ext->setEnabled(r == Extension);
    m_customers->setEnabled(r == Customer);
    m_from->setEnabled(r == Period);
    m_to->setEnabled(r == Period);
    m_departments->setEnabled(r == Department);
}

// Turns the chosen range into a PostingRange, counts its invoices where that is wanted, then posts
// them with one SQL statement. After a refusal or an error the window stays open with the entry
// kept.
bool TInvPost::ok() {
    PostingRange p;
    switch (range()) {
        case All: break;
        case Group: {
            const std::optional<qint64> first = numberOf(m_first), last = numberOf(m_last);
            if (!first || !last) {
                ShowError(text(kBadEntry), m_first);
                return false;
            }
            p = PostingRange::group(*first, *last);
            break;
        }
        case Extension: {
            const std::optional<qint64> ext = numberOf(m_ext);
            if (!ext) {
                ShowError(text(kBadEntry), m_ext);
                return false;
            }
            p = PostingRange::extension(*ext);
            break;
        }
        case Customer:
            if (m_customers->currentKey() == QLatin1String(LookupCombo::kNoKey)) {
                ShowError(text(kBadEntry), m_customers);
                return false;
            }
            p = PostingRange::ofCustomer(m_customers->currentKey());
            break;
        case Period:
            p = PostingRange::period(dateFromNumber(m_from->date()), dateFromNumber(m_to->date()));
            // The range is built first and tested through its own from and to, so the dates tested
            // are the ones that go into the SQL.
            if (!p.from.isValid() || !p.to.isValid()) {
                ShowError(text(kBadEntry), m_from);
                return false;
            }
            break;
        case Department: {
            const std::optional<qint64> department = departmentOf(m_departments);
            if (!department) {
                ShowError(text(kBadEntry), m_departments);
                return false;
            }
            p = PostingRange::ofDepartment(*department);
            break;
        }
    }
    RemoteData* remote = remoteOrShow();
    if (!remote) return false;
    // The count and the posting statement share this one criterion, so both speak about the same
    // invoices.
    const QString criterion = postingCriterion(p);
    // postingCountsFirst() says for which ranges finding no invoice is an error. For the others
    // the statement runs without a count, and the window reports success whenever the statement
    // itself did not fail.
    if (postingCountsFirst(p)) {
        const Result<qint64> n = remote->RemoteCount(QStringLiteral("Invoices"), criterion);
        if (!n) {
            ShowError(n.error());
            return false;
        }
        if (*n == 0) {
            ShowError(text(kNoInvoices));
            return false;
        }
    }
    if (const Status s = remote->RemoteExec(postingSql(criterion)); !s) {
        ShowError(s.error());
        return false;
    }
    ShowMsg(text(kPosted));
    accept();
    return true;
}

// ---- TInvKill ----

const ScreenInfo TInvKill::kInfo{kFormName, kScreenKey, "إلغاء الفواتير", "Kill Invoices",
                                 kInvKillTexts};

TInvKill::TInvKill(QWidget* parent) : ScreenDialog(kInfo, parent) {
    auto* box = new QGroupBox(this);
    auto* grid = new QGridLayout(box);
    // The order differs from that of TInvPost: here Period comes before Extension. The positions
    // must match this class's own Range enum.
    m_ranges = {radio(box, "AllInvoices", "كل الفواتير", "All invoices"),
                radio(box, "GroupRange", "مجموعة", "Group"),
                radio(box, "PeriodRange", "فترة", "Period"),
                radio(box, "ExtensionRange", "تحويلة", "Extension")};
    m_first = numberEdit(box, "FirstInvoice");
    m_last = numberEdit(box, "LastInvoice");
    m_from = newDateField(box, "FromDate");
    m_to = newDateField(box, "ToDate");
    m_ext = numberEdit(box, "Extension");
    addRanges(grid, m_ranges, this, [this] { rangeToggled(); });
    addFromTo(grid, box, Group, m_first, m_last);
    addFromTo(grid, box, Period, m_from, m_to);
    grid->addWidget(m_ext, Extension, 1, 1, 4);
    rangeToggled();
    m_alsoPosted =
        check(this, "AlsoPosted", "إلغاء الفواتير المرحّلة أيضاً", "Also delete posted invoices");
    m_deleteCalls =
        check(this, "DeleteCalls", "إلغاء المكالمات التابعة للفواتير", "Delete related calls");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addWidget(m_alsoPosted);
    layout->addWidget(m_deleteCalls);
    layout->addLayout(buttonRow<TInvKill>(kInvKillButtons));
    form().loaded();
}

void TInvKill::setRange(Range r) {
    m_ranges[r]->setChecked(true);
}

TInvKill::Range TInvKill::range() const {
    return Range(checkedRange(m_ranges));
}

void TInvKill::rangeToggled() {
    const Range r = range();
    m_first->setEnabled(r == Group);
    m_last->setEnabled(r == Group);
    m_from->setEnabled(r == Period);
    m_to->setEnabled(r == Period);
    m_ext->setEnabled(r == Extension);
}

// Builds and checks the range, asks the user, and only then calls the server, which deletes in one
// call. An answer of no leaves the window open with the entry kept.
bool TInvKill::ok() {
    KillRange k;
    switch (range()) {
        case All: break;
        case Group: {
            const std::optional<qint64> first = numberOf(m_first), last = numberOf(m_last);
            if (!first || !last) {
                ShowError(text(kBadGroup), m_first);
                return false;
            }
            k = KillRange::group(*first, *last);
            break;
        }
        case Period:
            k = KillRange::period(dateFromNumber(m_from->date()), dateFromNumber(m_to->date()));
            // An empty field is tested for itself, apart from the validity of the dates, so a
            // period with one end missing is refused.
            if (m_from->isEmpty() || m_to->isEmpty() || !k.from.isValid() || !k.to.isValid()) {
                ShowError(text(kBadPeriod), m_from);
                return false;
            }
            break;
        case Extension: {
            const std::optional<qint64> ext = numberOf(m_ext);
            if (!ext) {
                ShowError(text(kBadExtension), m_ext);
                return false;
            }
            k = KillRange::extension(*ext);
            break;
        }
    }
    // Set after the switch because it applies to every range. Set earlier it would be lost, since
    // the cases with limits replace the whole of k.
    k.alsoPosted = m_alsoPosted->isChecked();
    if (!Sure(text(kQuestion))) return false;
    RemoteData* remote = remoteOrShow();
    if (!remote) return false;
    // The range travels as JSON, and what happens to the calls is a separate argument. The count
    // that comes back is kept in m_deleted; a count of 0 is a success too and closes the window.
    const Result<qint64> killed =
        remote->RemoteKillInvoices(killRangeJson(k), m_deleteCalls->isChecked());
    if (!killed) {
        ShowError(killed.error());
        return false;
    }
    m_deleted = *killed;
    accept();
    return true;
}

// ---- TSetupInvoices ----

const ScreenInfo TSetupInvoices::kInfo{kFormName, kScreenKey, "خيارات فواتير المكالمات الهاتفية",
                                       "Invoices Options", kSetupInvoicesTexts};

TSetupInvoices::TSetupInvoices(QWidget* parent) : ScreenDialog(kInfo, parent) {
    auto* fields = new QFormLayout;
    m_rounding = new QComboBox(this);
    m_rounding->setObjectName(QStringLiteral("Rounding"));
    // The index is the stored Rounding, from 0 for "No change" to 4 for "Normal rounding". load()
    // limits the value to these five, so a new item needs a change there too.
    addItems(m_rounding, {{"بدون تغيير", "No change"},
                          {"حذف الكسور", "Remove fractions"},
                          {"التقريب لأعلى نصف", "Round to top half"},
                          {"التقريب لأعلى عدد صحيح", "Round to top integer"},
                          {"التقريب العادي", "Normal rounding"}});
    m_extraKind = new QComboBox(this);
    m_extraKind->setObjectName(QStringLiteral("ExtraCostType"));
    // Here too the index is stored, as ExtraCostType from 0 to 2. extraKindChanged() and save()
    // compare it with kNoExtraCost, so the items must keep their places.
    addItems(
        m_extraKind,
        {{"بدون تكلفة إضافية", "No extra cost"}, {"نسبة مئوية", "Percentage"}, {"مبلغ", "Amount"}});
    m_extraCost = new QLineEdit(this);
    m_extraCost->setObjectName(QStringLiteral("ExtraCost"));
    m_extraName = new QLineEdit(this);
    m_extraName->setObjectName(QStringLiteral("ExtraName"));
    m_extraCostLabel = label(this, m_extraCost, "التكلفة الإضافية", "Extra cost");
    m_extraNameLabel = label(this, m_extraName, "اسم التكلفة الإضافية", "Extra cost label");
    fields->addRow(label(this, m_rounding, "تقريب إجمالي الفاتورة", "Rounding"), m_rounding);
    fields->addRow(label(this, m_extraKind, "نوع التكلفة الإضافية", "Extra cost type"),
                   m_extraKind);
    fields->addRow(m_extraCostLabel, m_extraCost);
    fields->addRow(m_extraNameLabel, m_extraName);
    m_allowNumber = check(this, "AllowInvNumber", "السماح بتعديل رقم الفاتورة",
                          "Allow typing the invoice number");
    m_allowDate = check(this, "AllowInvDate", "السماح بتعديل تاريخ الفاتورة",
                        "Allow typing the invoice date");
    m_printZero =
        check(this, "PrintZeroCost", "طباعة المكالمات ذات التكلفة صفر", "Print calls of zero cost");
    fields->addRow(m_allowNumber);
    fields->addRow(m_allowDate);
    fields->addRow(m_printZero);
    for (int i = 0; i < 3; ++i) {
        m_tails[i] = new QLineEdit(this);
        m_tails[i]->setObjectName(QStringLiteral("InvTail%1").arg(i + 1));
        const QByteArray a = QStringLiteral("تذييل الفاتورة %1").arg(i + 1).toUtf8();
        const QByteArray e = QStringLiteral("Invoice footer %1").arg(i + 1).toUtf8();
        fields->addRow(label(this, m_tails[i], a.constData(), e.constData()), m_tails[i]);
    }
    // The rows follow the order of CurrNames, 0 to 3; load() and save() go by position alone. The
    // object names count from 1, so "CurrNames[1]" is the field at index 0.
    const char* const currencies[][2] = {
        {"المفرد", "Single"}, {"المثنى", "Double"}, {"الجمع", "Sum 1"}, {"جمع التنوين", "Sum 2"}};
    for (int i = 0; i < 4; ++i) {
        m_currencies[i] = new QLineEdit(this);
        m_currencies[i]->setObjectName(QStringLiteral("CurrNames[%1]").arg(i + 1));
        fields->addRow(label(this, m_currencies[i], currencies[i][0], currencies[i][1]),
                       m_currencies[i]);
    }
    // Connected last: adding the first item has already changed the index, at a time when the
    // fields for the extra cost did not exist yet.
    connect(m_extraKind, &QComboBox::currentIndexChanged, this, [this] { extraKindChanged(); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttonRow<TSetupInvoices>(kSetupInvoicesButtons));
    form().loaded();
}

Status TSetupInvoices::load() {
    const TSetupDataRec& s = ClientApp::instance().setup();
    // A stored value outside the list is brought to the nearest end, so 9 becomes 4 and -1 becomes
    // 0. Otherwise the box would show no choice and save() would store -1.
    m_rounding->setCurrentIndex(std::clamp(s.Rounding, 0, 4));
    m_extraKind->setCurrentIndex(std::clamp(s.ExtraCostType, 0, 2));
    m_extraCost->setText(s.ExtraCost.toShortString());
    m_extraName->setText(s.ExtraName);
    m_allowNumber->setChecked(s.AllowInvNumber);
    m_allowDate->setChecked(s.AllowInvDate);
    m_printZero->setChecked(s.PrintZeroCost);
    const QString* tails[] = {&s.InvTail1, &s.InvTail2, &s.InvTail3};
    for (int i = 0; i < 3; ++i) m_tails[i]->setText(*tails[i]);
    for (int i = 0; i < 4; ++i) m_currencies[i]->setText(s.CurrNames[i]);
    // setCurrentIndex() sends no signal when the index stays the same, so for a stored 0 the
    // fields of the extra cost would otherwise remain visible.
    extraKindChanged();
    return {};
}

// Hides the two fields with their labels. The hidden texts are kept, and save() still reads and
// stores them.
void TSetupInvoices::extraKindChanged() {
    const bool shown = m_extraKind->currentIndex() != kNoExtraCost;
    for (QWidget* w : std::initializer_list<QWidget*>{m_extraCost, m_extraName, m_extraCostLabel,
                                                      m_extraNameLabel})
        w->setVisible(shown);
}

// Changes the setup record in ClientApp first and then saves, as SaveSetupData() is given no
// record of its own. The amount is tested before the first change, so a refusal leaves the record
// alone.
bool TSetupInvoices::save() {
    // An empty amount counts as zero. Text that is not an amount is refused whatever the kind, a
    // negative amount only when a kind is chosen: -5 passes with "No extra cost".
    const Result<Money> extra = m_extraCost->text().trimmed().isEmpty()
                                    ? Result<Money>(Money())
                                    : Money::parse(m_extraCost->text());
    if (!extra || (m_extraKind->currentIndex() != kNoExtraCost && *extra < Money())) {
        ShowError(text(kBadAmount), m_extraCost);
        return false;
    }
    ClientApp& app = ClientApp::instance();
    // This is a copy, whereas s refers to the live record. If saving fails the copy is put back,
    // so the program does not go on with options that were not stored.
    TSetupDataRec before = app.setup();
    TSetupDataRec& s = app.setup();
    s.Rounding = m_rounding->currentIndex();
    s.ExtraCostType = m_extraKind->currentIndex();
    s.ExtraCost = *extra;
    s.ExtraName = m_extraName->text();
    s.AllowInvNumber = m_allowNumber->isChecked();
    s.AllowInvDate = m_allowDate->isChecked();
    s.PrintZeroCost = m_printZero->isChecked();
    s.InvTail1 = m_tails[0]->text();
    s.InvTail2 = m_tails[1]->text();
    s.InvTail3 = m_tails[2]->text();
    for (int i = 0; i < 4; ++i) s.CurrNames[i] = m_currencies[i]->text();
    if (const Status saved = app.SaveSetupData(); !saved) {
        app.setup() = before;
        ShowError(text(kSaveFailed) + u'\n' + saved.error());
        return false;
    }
    accept();
    return true;
}

}  // namespace quorvane
