// The editor's entry point: the application object and the framework's main.
#include "shell/placeholder_app.h"

static CPlaceholderApp theApp;

int main(int argc, char** argv) {
    return AfxWinMain(argc, argv);
}
