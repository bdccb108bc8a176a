#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quarvel basic 3.82");
    QMainWindow window;
    window.setWindowTitle("Quarvel basic 3.82");
    window.resize(1000, 700);
    window.show();
    return app.exec();
}
