// The report preview window.
#include "report_preview.h"

#include "bilingual/ui/bi_controls.h"
#include "bilingual/ui/bi_form.h"
#include "bilingual/ui/message_boxes.h"
#include "reports/report_export.h"
#include "reports/report_painter.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace quorvane {

namespace {

// Shows a laid-out report one page at a time in a dialog and sends the same document to a printer
// or a file. The constructor builds the controls and draws the first page. After that the
// navigation buttons go through showPage() and the zoom box through setZoom(), and both lead to
// redraw(), which renders from m_page and m_zoom. Printing and saving take the whole document and
// leave that state alone; choosePrinter() and chooseFile() ask the user first and show a failure
// in a message box.
QPushButton* toolButton(QWidget* parent, const char* name, const char* arabic, const char* english,
                        QKeySequence key = {}) {
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    setBiCaption(b, QString::fromUtf8(arabic), QString::fromUtf8(english));
    // QDialog makes its push buttons auto-default, so Enter would press one of them; this turns
    // that off.
    b->setAutoDefault(false);
    if (!key.isEmpty()) {
        b->setShortcut(key);
        b->setToolTip(key.toString(QKeySequence::NativeText));
    }
    return b;
}

}  // namespace

TReportPreview::TReportPreview(ReportDocument document, ReportSource source, const QString& title,
                               QWidget* parent)
    : QDialog(parent),
      m_document(std::move(document)),
      m_source(std::move(source)),
      m_title(title) {
    setObjectName(QStringLiteral("ReportPreview"));
    // A failed create leaves m_form null, which is why its later uses are guarded.
    if (Result<BiForm*> form = BiForm::create(this); form) m_form = *form;
    if (m_form)
        m_form->setCaptions(QStringLiteral("معاينة: ") + title,
                            QStringLiteral("Preview: ") + title);

    auto* first = toolButton(this, "FirstButton", "الأولى", "First", Qt::Key_Home);
    auto* prior = toolButton(this, "PriorButton", "السابقة", "Prior", Qt::Key_PageUp);
    auto* next = toolButton(this, "NextButton", "التالية", "Next", Qt::Key_PageDown);
    auto* last = toolButton(this, "LastButton", "الأخيرة", "Last", Qt::Key_End);
    m_pageNumber = new QLabel(this);
    m_pageNumber->setObjectName(QStringLiteral("PageNumber"));
    m_zoomBox = new QComboBox(this);
    m_zoomBox->setObjectName(QStringLiteral("ZoomBox"));
    for (const int percent : {50, 75, 100, 125, 150, 200})
        m_zoomBox->addItem(QStringLiteral("%1 %").arg(percent), percent);
    // Index 2 is 100 %, the value m_zoom starts with. It is set before the signal is connected,
    // because setZoom() would redraw while m_pageImage is still null.
    m_zoomBox->setCurrentIndex(2);
    auto* print = toolButton(this, "PrintButton", "طباعة", "Print", Qt::Key_F10);
    auto* save = toolButton(this, "SaveButton", "حفظ", "Save", QKeySequence::Save);
    auto* close = toolButton(this, "CloseButton", "إغلاق", "Close");

    connect(first, &QPushButton::clicked, this, [this] { showPage(0); });
    connect(prior, &QPushButton::clicked, this, [this] { showPage(m_page - 1); });
    connect(next, &QPushButton::clicked, this, [this] { showPage(m_page + 1); });
    connect(last, &QPushButton::clicked, this, [this] { showPage(pageCount() - 1); });
    connect(m_zoomBox, &QComboBox::currentIndexChanged, this,
            [this](int index) { setZoom(m_zoomBox->itemData(index).toInt()); });
    connect(print, &QPushButton::clicked, this, [this] { choosePrinter(); });
    connect(save, &QPushButton::clicked, this, [this] { chooseFile(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* bar = new QHBoxLayout;
    for (QWidget* w :
         std::initializer_list<QWidget*>{first, prior, m_pageNumber, next, last, m_zoomBox})
        bar->addWidget(w);
    bar->addStretch(1);
    bar->addWidget(print);
    bar->addWidget(save);
    bar->addWidget(close);

    // No parent is given, since setWidget() below takes ownership.
    m_pageImage = new QLabel;
    m_pageImage->setObjectName(QStringLiteral("PageImage"));
    m_pageImage->setAlignment(Qt::AlignCenter);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(m_pageImage);
    // The label fills the viewport, so a small page is centred in it; a larger one gets scroll
    // bars.
    m_scroll->setWidgetResizable(true);
    m_scroll->setBackgroundRole(QPalette::Dark);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_scroll, 1);
    resize(900, 760);
    if (m_form) m_form->loaded();
    redraw();
}

void TReportPreview::showPage(int page) {
    // The buttons pass m_page - 1 or + 1 unchecked and rely on this clamp: with 5 pages, 5 becomes
    // 4 and -1 becomes 0. For an empty document the inner max keeps the upper bound at 0.
    const int clamped = std::clamp(page, 0, std::max(0, pageCount() - 1));
    if (clamped == m_page && !m_pageImage->pixmap().isNull()) return;
    m_page = clamped;
    redraw();
}

void TReportPreview::setZoom(int percent) {
    m_zoom = std::clamp(percent, 10, 400);
    redraw();
}

void TReportPreview::redraw() {
    m_pageNumber->setText(QStringLiteral("%1 / %2").arg(m_page + 1).arg(std::max(1, pageCount())));
    if (pageCount() == 0) {
        m_pageImage->clear();
        return;
    }
    // The paper at its real size on a screen of the widget's resolution, times the zoom.
    const double dpi = logicalDpiX() * m_zoom / 100.0;
    // At 96 dpi, 150 % zoom and a pixel ratio of 2, dpi is 144 and the image is rendered at 288;
    // giving the pixmap the ratio 2 shows it at 144 again, with the finer pixels kept.
    const QImage image = renderReportPage(m_document, m_page, dpi * devicePixelRatioF());
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(devicePixelRatioF());
    m_pageImage->setPixmap(pixmap);
}

Status TReportPreview::print(QPrinter& printer) const {
    // Full page puts the origin at the paper's corner instead of the printable area's. The page
    // size comes from the report and replaces one picked in the print dialog, which has run
    // before.
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(m_document.pageSize, QPageSize::Millimeter));
    printer.setDocName(m_title);
    QPainter painter;
    if (!painter.begin(&printer)) return Status::failure(QStringLiteral("Can't start printing."));
    // begin() has already opened the first page, so newPage() is called only before the later
    // ones.
    for (int p = 0; p < pageCount(); ++p) {
        if (p > 0 && !printer.newPage()) return Status::failure(QStringLiteral("Printing failed."));
        paintReportPage(painter, m_document, p);
    }
    painter.end();
    return {};
}

Status TReportPreview::save(const QString& path) const {
    return saveReport(m_document, m_source, m_title, path);
}

void TReportPreview::choosePrinter() {
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) return;
    if (const Status printed = print(printer); !printed) ShowError(printed.error());
}

void TReportPreview::chooseFile() {
    const QString path = QFileDialog::getSaveFileName(
        this, biText(QStringLiteral("حفظ التقرير"), QStringLiteral("Save report")),
        m_document.name + QStringLiteral(".pdf"),
        QStringLiteral("PDF (*.pdf);;CSV (*.csv);;Excel (*.xlsx)"));
    // An empty path means the dialog was cancelled. The chosen filter is not passed on; save()
    // gets the path alone.
    if (path.isEmpty()) return;
    if (const Status saved = save(path); !saved) ShowError(saved.error());
}

}  // namespace quorvane
