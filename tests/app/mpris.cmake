# (filled in by the mpris work)
