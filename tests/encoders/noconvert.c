/* A library under the plug-in's name that lacks its entry point. */
int convert_missing(void) {
    return 0;
}
