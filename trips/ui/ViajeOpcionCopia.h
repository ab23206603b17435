#pragma once
// "Copia de transporte": how many copies of one or several trips to make, into which company,
// and what the copies take over or replace; each trip goes to TDMViajes::DuplicaViaje.
#include <QDialog>
#include <memory>

#include "trips/CopiaViaje.h"
#include "trips/IdViaje.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class TDMViajes;

class TfrmViajeOpcionCopia : public QDialog {
    Q_OBJECT
public:
    explicit TfrmViajeOpcionCopia(TDMViajes& dm, QWidget* parent = nullptr);
    ~TfrmViajeOpcionCopia() override;

    // The trips to copy (year and number), in the order of the selection.
    TViajesId Viajes;
    // Prepares the window for Viajes; called once before it is shown.
    void CopiarViaje();
    // "Aceptar": the copies; the window closes when every trip was copied.
    void Aceptar();
    // The options the window hands to DuplicaViaje for one trip.
    TParametrosCopiaViaje Parametros(const TIdViaje& viaje) const;

    // Rules run when a box is left with a value (also called by the tests).
    void ReglaEmpresa();
    void ReglaCliente();
    void ReglaTransportista();
    void ReglaConductor();
    void HabilitaFechas();

    QSpinBox* seCopias;
    QLabel* lblCopias;
    QComboBox *dbedtEmpresa, *dbedtCliente, *dbedtTransportista, *dbedtConductor, *dbcbVEHICULO, *dbcbREMOLQUE;
    QLineEdit *dtpFechaCarga, *edtHoraCarga, *edtFechaDescarga, *edtHoraDescarga;
    QCheckBox *chkFechaCargaOriginal, *chkCopiarHoras, *chkFechaDescargaOriginal, *chkCopiarHorasDescarga;
    QCheckBox *chkCopiarReferencias, *chkCopiarObservaciones, *chkCopiarObservacionesInternas, *chkCodigoToReferencia,
        *chkPrecioTransportistaToPrecioCliente, *chkCopiarEstado;

protected:
    void showEvent(QShowEvent* e) override;

private:
    static int codigo(const QComboBox* c);
    static void elige(QComboBox* c, int codigo);
    void llena(QComboBox* c, db::RecordSet& r, const char* campo);

    TDMViajes& dm_;
    std::unique_ptr<TListasCopiaViaje> listas_;
    int transportistaAnterior_ = -1;
};
