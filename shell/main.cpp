// The editor's entry point: the one application object and the framework's main.
#include "shell/zvapp.h"

static CZvApp theApp;

int main(int argc, char** argv) {
    return AfxWinMain(argc, argv);
}
