// quorvane-cli report: any catalogue report without windows, written to PDF, CSV or XLSX, so a
// month-end report can run from a timer. The same selections, SQL and engine as the screens.
#pragma once

#include <QStringList>

namespace quorvane {

// Exit codes: 0 written; 1 the server or the report failed (one line on standard error); 2 a
// bad option (the line says which). "--help" after the report's name lists its options.
int runReportCommand(const QStringList& args);

}  // namespace quorvane
