// quorvane-cli invoices: month-end invoicing without windows, exactly as the bulk generation
// window does it (the same requests to the server, the same rights).
#pragma once

#include <QStringList>

namespace quorvane {

// "invoices generate ...". Exit codes: 0 done (also when nothing was to bill); 1 the server or
// a print failed, or the run stopped part-way (the invoices made before stay); 2 a bad option.
int runInvoicesCommand(const QStringList& args);

}  // namespace quorvane
