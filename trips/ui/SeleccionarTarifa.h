#pragma once
// The carrier's and the driver's tariff pickers of the trip line editor: the owner's headers,
// the lines of the selected header for the line's tariff type, and the price chosen.
#include <QDialog>
#include <QStringList>
#include <array>
#include <memory>

#include "base/Currency.h"
#include "masterdata/Tarifas.h"

class QCheckBox;
class QComboBox;
class QModelIndex;
class QPushButton;
class QTableView;
class TDMViajes;

namespace widgets {
class RecordSetModel;
}

class TfrmSeleccionarTarifa : public QDialog {
    Q_OBJECT
public:
    // The tariffs of carrier or driver `titular` of the current company; the type selector
    // follows the TIPOTARIFA of the line being edited in `viajes`.
    TfrmSeleccionarTarifa(TDMViajes& viajes, masterdata::TipoTitular tipo, int titular, QWidget* parent = nullptr);
    ~TfrmSeleccionarTarifa() override;

    int Titular() const { return titular_; }
    bool ResUnitario = false;
    Currency ResImporte;

    QComboBox* const dbcbTIPOTARIFA;
    QComboBox* const dbcbTarifa;
    QCheckBox* const chkSoloActivas;
    QPushButton* const btnAceptar;
    QPushButton* const btnCancelar;
    // The grid of a method (distance, route, concept, weight); null for a method not offered.
    QTableView* Grid(masterdata::MetodoTarifa m) const;
    masterdata::TDMTarifas& Modulo() { return *modulo_; }

    // Headers again (only those valid today when ticked), keeping the selected one.
    void RefrescarTarifas();

private:
    void muestraTipo();
    void eligeCabecera(int indice);
    void dobleClic(masterdata::MetodoTarifa m, const QModelIndex& indice);
    void aceptar();
    void resultado(masterdata::MetodoTarifa m, int fila, const QString& campo);

    TDMViajes* viajes_;
    masterdata::TipoTitular tipo_;
    int titular_;
    std::unique_ptr<masterdata::TDMTarifas> modulo_;
    struct Pagina {
        masterdata::MetodoTarifa metodo;
        QString tipoTarifa;
        QTableView* grid = nullptr;
        widgets::RecordSetModel* modelo = nullptr;
    };
    QList<Pagina> paginas_;
};

// "Tarifas del transportista" (concept, distance, weight, route).
class TfrmSeleccionarTarifaTrans : public TfrmSeleccionarTarifa {
    Q_OBJECT
public:
    TfrmSeleccionarTarifaTrans(TDMViajes& viajes, int transportista, QWidget* parent = nullptr);
    int Transportista() const { return Titular(); }
};

// "Tarifas del conductor" (concept, distance, route).
class TfrmSeleccionarTarifaCond : public TfrmSeleccionarTarifa {
    Q_OBJECT
public:
    TfrmSeleccionarTarifaCond(TDMViajes& viajes, int conductor, QWidget* parent = nullptr);
    int Conductor() const { return Titular(); }
};
