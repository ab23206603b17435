#pragma once
// The main program's start-up, from the configuration store to the message loop.
#include <QApplication>

class IActualizador;
class TEmpresaActual;

// The program's application object: an error that reaches the event loop past every window's
// own guard is shown and logged like theirs, and the program goes on.
class TAplicacion : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receptor, QEvent* evento) override;
};

int EjecutaVelmora(int argc, char** argv, IActualizador* actualizador = nullptr);

// The company chooser's "Nueva"/"Modificar" open the company settings window, whose save reloads
// `empresa` when it is the company it saved (the start-up links them once the company loader is
// made).
void EnlazaConfiguracionEmpresa(TEmpresaActual* empresa);
