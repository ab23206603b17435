#pragma once
// "Kilometraje": the road distances from and to the port of Valencia, searched by parts of the
// origin and destination names; a double click chooses one.
#include <QDialog>
#include <memory>

#include "base/Currency.h"
#include "trips/ComposicionLineas.h"
#include "trips/DistanciasPuerto.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TContextoSesion;

namespace db {
class Transaction;
}

class TfrmKilometrosValenciaPort : public QDialog {
    Q_OBJECT
public:
    // Throws EVelmora "Configuración no válida para recuperar kilometraje." for a company whose
    // setting is not 1, 2 or 3 (the window is not created).
    explicit TfrmKilometrosValenciaPort(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TfrmKilometrosValenciaPort() override;

    QLineEdit* const edtOrigen;
    QLineEdit* const edtDestino;
    QPushButton* const btnBuscar;
    QTableWidget* const cxvwBusqueda;

    // Runs the search with the two edits.
    void Buscar();
    // The busqueda behind the window (for the line composer's chooser).
    TBusquedaDistancias& Busqueda() { return *busqueda_; }

    Currency Km;     // chosen distance; 0 until one is found or chosen
    int Cuenta = 0;  // rows of the last search

private:
    std::unique_ptr<db::Transaction> transaccion_;
    std::unique_ptr<TBusquedaDistancias> busqueda_;
    QLabel* etiquetaOrigen_;
};

// The line composer's chooser: the window, modal, with the origin and destination searched;
// the distance the user chose (nothing when none).
ElegirDistancia ElegirDistanciaConVentana(TContextoSesion& sesion, QWidget* parent = nullptr);
