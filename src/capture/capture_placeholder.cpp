// Placeholder until the capture sources land.
