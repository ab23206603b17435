#pragma once
// The company chooser: the companies the user may see, and loading the chosen one.
#include <QDialog>
#include <functional>

#include "core/EmpresaActual.h"

class QAction;
class QPushButton;
class QTableWidget;

class TfrmSeleccionEmpresa : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSeleccionEmpresa(TEmpresaActual& empresa, QWidget* parent = nullptr);

    // The company settings window for a company (-1: a new one), installed by the window that
    // owns it; "&Nueva" and "&Modificar" stay disabled without one.
    using TEditorEmpresa = std::function<void(int codigo, QWidget* padre)>;
    static void InstalaEditorEmpresa(TEditorEmpresa editor);

    // Loads the company of the focused row; on success closes accepted.
    void Seleccionar();
    // Whether the chooser ended in error (the program must end).
    bool Error() const { return error_; }
    // Code of the focused row, or -1.
    int CodigoSeleccionado() const;

    QTableWidget* Rejilla;
    QPushButton* btnSeleccionar;
    QPushButton* btnCancelar;
    QAction* actNueva;
    QAction* actModificar;
    QAction* actEliminar;

    void done(int r) override;

private:
    void Rellena(int codigoFoco);

    TEmpresaActual& empresa_;
    bool error_ = false;
};

// Shows the chooser modally over parent (a window of its own when there is none yet).
TEmpresaActual::TEleccion MuestraSeleccionEmpresa(TEmpresaActual& empresa, QWidget* parent);

// The default report model of a kind as the report models module gives it.
TEmpresaActual::TModeloDefecto ModelosDefectoInformes();
