"""Stand-in for the companion module that provides korrin's Vector4 type."""
