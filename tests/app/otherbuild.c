/* A program library of another build: its entry points are there, its
   build number is not the player's. */
int LorimelDownloadAbi(void) {
    return 0;
}

int LorimelDownloadRun(const char* languageName) {
    (void)languageName;
    return 1;
}
