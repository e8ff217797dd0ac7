// Costing engine; in progress.
