#pragma once
// Vehicle windows: the list ("frmVehiculosPrincipal"), the vehicle window ("frmVehiculo") with
// its cards, open tasks and read-only pages, and the card dialog.
#include <QDate>
#include <memory>

#include "masterdata/Vehiculos.h"
#include "masterdata/ui/AyudasFichas.h"
#include "masterdata/ui/FichaTercero.h"

class QChartView;
class QLabel;

namespace masterdata {

class TDMTransportistas;

// Card dialog "Tarjeta" over the vehicle's card list (changes stay in its cache).
class TfrmTarjeta : public widgets::EditWindow {
    Q_OBJECT
public:
    TfrmTarjeta(TDMVehiculos& modulo, QWidget* parent = nullptr);
    bool Nuevo();
    bool Modifica();
    // Asks and removes the current card from the cache; always true.
    bool Elimina();

protected:
    void cancelRecord() override;

private:
    TDMVehiculos* modulo_;
};

class TfrmVehiculo : public fichas::FichaTercero {
    Q_OBJECT
public:
    TfrmVehiculo(TContextoSesion& sesion, TDMVehiculos& modulo, QWidget* parent = nullptr);
    ~TfrmVehiculo() override;

    bool Nuevo(int transportista = 0, const QString& tipoVehiculo = QString());
    bool Modifica(int codigo, bool bloqueaTransportista = false);
    // Deletes the vehicle when it has no trips; true when deleted.
    bool Elimina(int codigo);

    TDMVehiculos& Modulo() const { return *modulo_; }
    widgets::GridView* GridTarjetas() const { return tarjetas_; }
    widgets::GridView* GridTareas() const { return tareas_; }
    widgets::GridView* GridIngresos() const { return ingresos_; }
    QLabel* Consumo() const { return consumo_; }
    // "Litros Mes": one bar per month of the vehicle's refuellings.
    QChartView* Grafica() const { return grafica_; }
    QLineEdit* matricula;
    QLineEdit* carga; // MMA - tare, read-only

    void NuevaTarjeta();
    void EditaTarjeta();
    void EliminaTarjeta();

protected:
    void saveRecord() override;
    void cancelRecord() override;
    void antesDeCargar() override { refrescaVistas(); }

private:
    void refrescaVistas();
    void refrescaGrafica();
    void muestraTransportista(bool visible);

    TDMVehiculos* modulo_;
    widgets::GridView* tarjetas_;
    widgets::GridView* tareas_;
    widgets::GridView* reparaciones_;
    widgets::GridView* ingresos_;
    widgets::GridView* gastos_;
    widgets::GridView* repostajes_;
    QChartView* grafica_;
    QLabel* consumo_;
    QFormLayout* formDatos_;
    QList<QPair<QDateEdit*, QDateEdit*>> rangos_;
    db::RecordSet tipos_;
};

class TfrmVehiculosPrincipal : public fichas::ListaFichas<TDMVehiculos, TfrmVehiculo> {
    Q_OBJECT
public:
    explicit TfrmVehiculosPrincipal(TContextoSesion& sesion, QWidget* parent = nullptr);
    QAction* listado; // the listing dialog

protected:
    void createRecord() override;
    void editRecord(const QVariantMap& key) override;
    void deleteRecord(const QVariantMap& key) override;
};

// Opens (or brings to the front) the vehicle list.
TfrmVehiculosPrincipal* AbreVehiculos(TContextoSesion& sesion);
// The vehicle window of a carrier: a new vehicle of it (codVehiculo 0) or one of its vehicles
// with the carrier locked. Uses the main data module's session.
void AbreVehiculoDeTransportista(QWidget* parent, int codTransportista, int codVehiculo /*0=new*/);
// Deletes a carrier's vehicle through a vehicle window made for the call; true when deleted.
bool EliminaVehiculoDeTransportista(QWidget* parent, int codVehiculo);
// Registers the vehicle list for the main window's menu.
void InstalaVentanasVehiculos();

} // namespace masterdata
