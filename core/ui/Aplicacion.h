#pragma once
// The main program's start-up, from the configuration store to the message loop.
#include <QApplication>

class IActualizador;

// The program's application object: an error that reaches the event loop past every window's
// own guard is shown and logged like theirs, and the program goes on.
class TAplicacion : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receptor, QEvent* evento) override;
};

int EjecutaVelmora(int argc, char** argv, IActualizador* actualizador = nullptr);
