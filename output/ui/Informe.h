#pragma once
// The report model window: name, kind, template path, copies, series and flags of one model.
#include <QDialog>

#include "core/ModulosDatos.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TDMInformes;

class TfrmInforme : public QDialog {
    Q_OBJECT
public:
    // Uses the shared models module (or the one given, for another session).
    explicit TfrmInforme(QWidget* parent = nullptr, TDMInformes* modulo = nullptr);
    ~TfrmInforme() override;

    // Appends a model and shows the window modally.
    bool NuevoInforme();
    // Edits the model of that number and shows the window modally.
    bool ModificaInforme(int codigo);
    // Deletes the model of that number and commits.
    bool EliminarInforme(int codigo);

    // Loads the current row into the window (also done by the two calls above before showing).
    void Carga();
    // "Aceptar" without closing: stores the fields and saves; errors are shown.
    void Guarda();
    bool Modificado() const;

    QLineEdit* nombre;
    QComboBox* tipo;
    QLineEdit* ruta;
    QPushButton* examinar;
    QSpinBox* copias;
    QLabel* serieLabel;
    QLineEdit* serie;
    QCheckBox *desactivado, *agrupado, *porDefecto, *enviarCliente, *enviarConductor, *enviarTransportista;
    QPushButton *aceptar, *cancelar;

public slots:
    void reject() override;

private:
    void actualizaVisibilidad();
    void escribe();

    TListaDM usos_;
    TDMInformes* dm_ = nullptr;
    bool guardado_ = false;
    QVariantMap inicial_;
};
