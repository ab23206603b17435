#pragma once
// Progress of a long run on the UI thread (building a remittance from selected invoices,
// printing a batch): the program's progress window over the calling window, which stays
// disabled while it is shown; a step repaints at once; "Cancelar" (or Escape) only records the
// request, which the caller checks between steps. Destroying the object closes the window and
// enables the caller again, also after a failure.
#include <QPointer>
#include <QString>
#include <QWidget>

class TProgreso {
public:
    explicit TProgreso(QWidget* AOwner = nullptr);
    ~TProgreso();
    TProgreso(const TProgreso&) = delete;
    TProgreso& operator=(const TProgreso&) = delete;

    // Shows the window titled `Titulo` with an empty bar of `MaxProgreso` steps (0: no known end)
    // and disables the calling window.
    void MostrarProgreso(const QString& Titulo, int MaxProgreso);
    // The current task's text.
    void Tarea(const QString& Texto);
    // One step further.
    void StepIt();
    bool Cancelado() const { return cancelado_; }
    int Posicion() const { return posicion_; }
    int Maximo() const { return maximo_; }
    bool Mostrado() const { return mostrado_; }

private:
    void avanza(const QString& texto);

    QPointer<QWidget> caller_;
    bool callerEnabled_ = true;
    bool mostrado_ = false;
    bool cancelado_ = false;
    int posicion_ = 0;
    int maximo_ = 0;
};
