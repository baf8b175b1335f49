// The application frame on FINAL CUT (placeholder until the frame lands).
