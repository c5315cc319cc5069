# (filled in by the shellcommand work)
