// The yardstick of the editor's start-up: a bare Qt Widgets main window that
// ends as soon as it has painted once.
#include <QApplication>
#include <QMainWindow>
#include <QPainter>
#include <QTimer>

#include <cstdio>

namespace {
class Client : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), Qt::white);
        if (!m_done) {
            m_done = true;
            std::fputs("first-paint\n", stderr);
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
