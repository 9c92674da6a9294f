/* An empty C function that takes no arguments and does nothing. */
void versionFixture(void) {}
