// A library for the loader's tests: one exported function.
extern "C" __attribute__((visibility("default"))) int ZvIpcSampleAnswer() {
    return 42;
}
