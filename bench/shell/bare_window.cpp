// The yardstick of the editor's start-up: a bare Qt Widgets main window that
// ends as soon as it has painted once.
#include <QApplication>
#include <QMainWindow>
#include <QPainter>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {
class Client : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), Qt::white);
        if (!m_done) {
            m_done = true;
            timespec cpu{};
            ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
            std::fprintf(stderr, "first-paint cpu-ms=%.1f\n", cpu.tv_sec * 1e3 + cpu.tv_nsec / 1e6);
            std::fflush(stderr);
            QTimer::singleShot(0, qApp, &QApplication::quit);
        }
    }
    bool m_done = false;
};
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new Client);
    window.resize(1024, 720);
    window.show();
    return app.exec();
}
