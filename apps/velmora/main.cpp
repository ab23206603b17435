#include <QApplication>
#include <QMainWindow>

#include "db/Engine.h"

int main(int argc, char** argv)
{
    db::prepareEmbeddedEngine();
    QApplication app(argc, argv);
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("Velmora"));
    w.show();
    return app.exec();
}
