// Temporary start-up of the editor: shows the main window and says that the
// editing functions are still being built.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QStatusBar>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow main;
    main.setWindowTitle("Zelvo Editor");
    auto* mdi = new QMdiArea(&main);
    main.setCentralWidget(mdi);
    main.statusBar()->showMessage("Nothing else works yet: the label editor is being built.");
    main.resize(1024, 720);
    main.show();
    return app.exec();
}
