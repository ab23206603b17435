#pragma once
// The report model window: name, kind, template path, copies, series and flags of one model.
#include "core/ModulosDatos.h"
#include "widgets/EditWindow.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TDMInformes;

class TfrmInforme : public widgets::EditWindow {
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

    QLineEdit* nombre;
    QComboBox* tipo;
    QLineEdit* ruta;
    QPushButton* examinar;
    QSpinBox* copias;
    QLabel* serieLabel;
    QLineEdit* serie;
    QCheckBox *desactivado, *agrupado, *porDefecto, *enviarCliente, *enviarConductor, *enviarTransportista;

protected:
    void saveRecord() override;
    bool handleSaveError(const db::Error& e) override;
    void rollBack() override;
    void cancelRecord() override;

private:
    void actualizaVisibilidad();

    TListaDM usos_;
    TDMInformes* dm_ = nullptr;
};
