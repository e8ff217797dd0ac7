// The report preview: the laid-out pages on screen with page navigation and zoom, printing to a
// chosen printer, and saving as PDF, CSV or XLSX. The same pages are drawn on screen, on paper
// and into the PDF.
#pragma once

#include "reports/report_engine.h"

#include <QDialog>

#include <memory>

class QLabel;
class QComboBox;
class QPrinter;
class QScrollArea;

namespace quorvane {

class BiForm;

class TReportPreview : public QDialog {
public:
    // document: the laid-out report; source: its rows, for the CSV and XLSX exports; title: the
    // report's caption in the interface language.
    TReportPreview(ReportDocument document, ReportSource source, const QString& title,
                   QWidget* parent = nullptr);

    int pageCount() const { return static_cast<int>(m_document.pages.size()); }
    int currentPage() const { return m_page; }
    void showPage(int page);
    // Zoom in percent of the paper's real size.
    void setZoom(int percent);
    int zoom() const { return m_zoom; }

    // Prints every page on printer (its resolution sets the scale).
    Status print(QPrinter& printer) const;
    // Saves the report by the file's extension: ".pdf" the pages, ".csv" and ".xlsx" its rows.
    Status save(const QString& path) const;

    const ReportDocument& document() const { return m_document; }

private:
    void choosePrinter();
    void chooseFile();
    void redraw();

    ReportDocument m_document;
    ReportSource m_source;
    QString m_title;
    BiForm* m_form = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_pageImage = nullptr;
    QLabel* m_pageNumber = nullptr;
    QComboBox* m_zoomBox = nullptr;
    int m_page = 0;
    int m_zoom = 100;
};

}  // namespace quorvane
