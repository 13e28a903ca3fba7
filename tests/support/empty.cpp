// Keeps the support library non-empty while no helper of its own is needed.
