"""The rectangle module: korrin.rect.rect.Rect."""
