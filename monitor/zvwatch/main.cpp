// zvwatch: the status monitor of one print job. The printer's side starts it with a
// path prefix naming the model's libraries and then talks to it over its local socket.
#include "monitor/zvwatch/monitor_app.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    zv::monitor::MonitorApp monitor;
    if (auto exitCode = monitor.Start(argc > 1 ? argv[1] : ""))
        return *exitCode;
    monitor.SetQuitOnEnd(true);
    return app.exec();
}
