// A bundle binary without the OpenFX entry points.

extern "C" __attribute__((visibility("default"))) int notAnOpenFxEntry(void) { return 0; }
