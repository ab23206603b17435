#pragma once
// The rules a trips module runs on its trip and lines beyond saving and totals: tariff
// valuation, line rules, header rules. Installed once per module (InstalaReglasViaje), they
// keep the state they need here.
#include <QObject>
#include <QString>
#include <QVariant>

class TDMViajes;
class TValoracionTarifa;

class TReglasViaje : public QObject {
    Q_OBJECT
public:
    explicit TReglasViaje(TDMViajes& dm);
    // The rules of a module (installed on first use).
    static TReglasViaje& De(TDMViajes& dm);

    TValoracionTarifa& Valoracion() { return *valoracion_; }

    bool PermitirRecalculoLineas = true;  // false while the header is filled from the lines
    bool CambiandoDivisa = false;         // a currency handler runs
    bool CambiandoFechaCarga = false;     // the loading-date handler runs
    QString MovimientoTipoAnterior;       // movement kind last seen

signals:
    // A new state of the trip: a listener sets `abortar` to refuse it silently.
    void ValidaEstado(const QString& campo, bool& abortar);
    // The same for a state changed in the trip list.
    void ValidaEstadoLista(const QString& campo, bool& abortar);
    // A line's loading or unloading company changed (its catalogue code, or null).
    void EmpresaCargaCambiada(const QVariant& codigo);
    void EmpresaDescargaCambiada(const QVariant& codigo);
    // One of the trip's four remarks changed.
    void CambiaObservaciones(const QString& campo);
    // The trip's totals, hours and weight were worked out again after its lines changed.
    void ViajeRecalculado();

private:
    TValoracionTarifa* valoracion_;
};

// Installs the rules on a trips module (its constructor calls it).
void InstalaReglasViaje(TDMViajes& dm);

// Line and header rules (ReglasLineas.cpp, ReglasCabecera.cpp).
void InstalaReglasLineas(TDMViajes& dm, TReglasViaje& reglas);
void InstalaReglasCabecera(TDMViajes& dm, TReglasViaje& reglas);
void InstalaLugaresLinea(TDMViajes& dm, TReglasViaje& reglas);
// Customer, contact, references, loading and unloading companies and remarks of the header
// (CabeceraViaje.cpp); plates, display texts and the calculated columns of the trip, its lists
// and its printout (CamposViaje.cpp).
void InstalaCabeceraViaje(TDMViajes& dm, TReglasViaje& reglas);
void InstalaCamposViaje(TDMViajes& dm);
