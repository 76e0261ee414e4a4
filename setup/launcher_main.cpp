// setup: the program the user starts from the installation medium.
#include "setup/launcher_dialogs.h"

namespace {
zv::setup::CLauncherApp theApp;
}

int main(int argc, char** argv) {
    return AfxWinMain(argc, argv);
}
