// zvpatcher: updates an installed editor from the folder it is started in.
#include "platform/core/paths.h"
#include "platform/framework/winapp.h"
#include "setup/patcher_dialog.h"

namespace {

class CPatcherApp : public CWinApp {
public:
    CPatcherApp() : CWinApp("zvpatcher") {}
    BOOL InitInstance() override {
        // The folder of the program's real file, whatever the program is called.
        std::string folder = GetProgramFolder().str();
        if (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        m_exitCode = zv::patcher::RunPatcher(folder);
        return FALSE;
    }
    int ExitInstance() override {
        CWinApp::ExitInstance();
        return m_exitCode;
    }

private:
    int m_exitCode = 0;
};

CPatcherApp theApp;

} // namespace

int main(int argc, char** argv) {
    return AfxWinMain(argc, argv);
}
