"""Stand-in for the companion module that provides korrin's Image type."""
