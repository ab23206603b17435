#pragma once
// The trips data module: the trip being edited with its lines, stops, incidents (and their
// invoice links) and expenses, all held in memory until GuardarViaje writes them in one
// transaction; the trip list and search with the visibility filters; lookups; numbering,
// totals, margins and commission, and carrier and driver prices of the lines.
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

#include "base/Currency.h"
#include "db/RecordSet.h"
#include "trips/CopiaViaje.h"
#include "trips/ViajeComision.h"
#include "trips/ViajeTotales.h"

namespace db {
class KeyLookup;
class Transaction;
}
class TContextoSesion;
struct TAjustesEmpresa;

// Filters of the trip list; each inactive when empty, null or 0. Each date pair is a calendar-day
// window (a null bound is open); its null flag lets trips without that date through, which they
// also pass when the pair has no lower bound.
struct TFiltroViajes {
    int ano = 0;
    QDate fechaDesde, fechaHasta;                 // trip date (FECHA)
    bool fechaNula = false;
    QDate fechaCargaDesde, fechaCargaHasta;       // estimated load date
    bool fechaCargaNula = false;
    QDate fechaEntregaDesde, fechaEntregaHasta;   // estimated delivery date
    bool fechaEntregaNula = false;
    int cliente = 0;
    int transportista = 0;            // the header's, or any line's with several carriers
    // Places: containment, ignoring case.
    QString poblacionCarga, poblacionDescarga;
    QString origenPais, origenCodigoPostal, origenProvincia;
    QString destinoPais, destinoCodigoPostal, destinoProvincia;
    // States left out (a trip without a state stays).
    QList<int> estadosOcultos;
};

// The criteria of the trip search ("Buscar por:"), in the order they are offered.
enum class TCriterioBusquedaViaje {
    Booking, Cliente, Codigo, Conductor, Contenedor, FechaCarga, FechaEntrega, Matricula, PoblacionCarga,
    PoblacionDescarga, Precintos, RefCarga, RefClienteFacturacion, Remolque, Transportista
};
// Texts of the criteria, in the order of the enumeration.
QStringList TextosCriterioBusquedaViaje();

// The port community's acknowledgement state of a trip as a clerk reads it: "Aceptada",
// "Aceptada con observaciones", "Rechazada"; another code in brackets.
QString TextoAcusePCS(const QString& funcion);

// SQL of the full name of a contact or driver row of `alias`: treatment (when asked), name and
// surnames, trimmed.
QString SqlNombreCompleto(const char* alias, bool tratamiento);

// One search: the criterion with its value (text, code of the chosen customer, driver or
// carrier, or the two days), and the year (0: every year).
struct TBusquedaViaje {
    TCriterioBusquedaViaje criterio = TCriterioBusquedaViaje::Codigo;
    QString texto;
    int codigo = 0;
    QDate desde, hasta;
    int ano = 0;
};

// Unlinks a trip from its received Portic messages in the given transaction (installed by the
// Portic windows; without it deleting a trip leaves them alone and the trip window's Portic unlink
// is disabled).
// The text of an incident-type class: 1 "Tráfico", 2 "Administración", any other empty.
QString ClaseIncidenciaToString(int clase);

namespace trips {
using DesenlazaPorticViaje = std::function<void(db::Transaction& transaccion, int empresa, int ano, int codigo)>;
void InstalaDesenlacePortic(DesenlazaPorticViaje desenlaza);
const DesenlazaPorticViaje& DesenlacePortic();
} // namespace trips

class TDMViajes : public QObject {
    Q_OBJECT
public:
    explicit TDMViajes(TContextoSesion& sesion, QObject* parent = nullptr);
    ~TDMViajes() override;

    TContextoSesion& Sesion() const { return *sesion_; }
    const TAjustesEmpresa& Empresa() const;

    // ---- state of the open trip ----
    int UltimaLineaViaje = 0, UltimaParadaViaje = 0, UltimaIncidenciaViaje = 0, UltimoGastoViaje = 0;
    Currency IVAClienteActual, REClienteActual, TipoIncrementoActual, DescuentoClienteActual, RappelClienteActual;
    int TipoImpuestoClienteActual = 0;
    int AnoViajeOrig = 0, CodigoViajeOrig = 0;
    // The customer and total when editing began, and a supervisor's risk authorisation since.
    int ClienteInicial = 0;
    Currency TotalInicial;
    bool RiesgoAutorizado = false;
    QString CampoTarifa = QStringLiteral("IMPORTE");
    bool EnCreacionRegistro = false, CopiandoViaje = false, GenerandoViaje = false, CambioCodigoManual = false;
    bool PermitirFac = true, PermitirFacRec = true;
    int UltimoIDOrigenEnTarifa = 0, UltimoIDDestinoEnTarifa = 0;
    QString ConceptoTarifaSeleccionado;   // concept of the customer concept tariff line picked

    // ---- guard flags (of this module; a copy instance has its own) ----
    bool ControlandoKeyViolation = false;
    bool ActualizandoLineas = false;
    bool CambiandoAnoViaje = false;
    bool RecalculandoLinea = false;
    bool CalculandoTotalLinea = false;
    bool CreandoLinea = false;
    bool CambiandoConductor = false;   // a driver change writes the driver's carrier into the trip
    bool RecalculandoTodos = false;    // RecalcularTotalTodosViajes is saving trips

    // ---- datasets ----
    db::Transaction& TransacViajes() { return *transaccion_; }
    db::RecordSet& Viajes() { return viajes_; }
    db::RecordSet& Lineas() { return lineas_; }
    db::RecordSet& Paradas() { return paradas_; }
    db::RecordSet& Incidencias() { return incidencias_; }
    db::RecordSet& IncidFacturas() { return incidFacturas_; }
    db::RecordSet& Gastos() { return gastos_; }
    db::RecordSet& ViajesGrid() { return grid_; }
    db::RecordSet& ViajesGridLineas() { return gridLineas_; }
    db::RecordSet& Busqueda() { return busqueda_; }
    db::RecordSet& Clientes() { return clientes_; }
    db::RecordSet& Transportistas() { return transportistas_; }
    db::RecordSet& Conductores() { return conductores_; }
    // The names the trip list and the search look up by code ("ESTADOS", "CLIENTES", ...); null
    // when there is no such look-up.
    const db::KeyLookup* NombresLista(const QString& clave) const { return nombresLista_.value(clave).get(); }

    // ---- trip ----
    // A new trip with its defaults and the next number. Throws EVelmora when the visibility mode
    // asks for a user and nobody is logged in.
    void NuevoViaje();
    // Opens a trip of the current company; false when it does not exist.
    bool AbreViaje(int ano, int codigo);
    // Puts the open trip in edit and takes the values the checks compare against.
    void EditaViaje();
    // Drops every change of the open trip and rolls the transaction back.
    void CancelaViaje();
    // Highest trip number of the company (of that year when numbering restarts every year);
    // read committed, so numbers other users saved meanwhile count. With `enCurso`, numbers
    // other users are saving at this moment count too: the read waits for their saves to end
    // (a renumbering then does not take a number another save is about to commit).
    int UltimoCodigo(int ano, bool enCurso = false) const;

    void NuevaLinea();
    void NuevaParada();
    void NuevaIncidencia();
    void NuevoGasto();
    // Deletes the current line and recalculates the trip.
    void EliminaLinea();

    // Posts the trip and writes it with all its children in the trip transaction, then commits.
    // An error propagates with the transaction still open and the changes kept in memory.
    void GuardarViaje();
    // After a duplicate-number refusal: renumbers the trip and every child and saves again, with
    // the next number each time another user has just taken the one tried (ten numbers at most,
    // then "En estos momentos existe algún problema que impide guardar viajes."). True when saved.
    bool ControlaKeyViolation();
    // GuardarViaje, recovering from a duplicate number; any other database error rolls back,
    // keeps the entry and throws.
    void Guarda();
    // Deletes the open trip (refused silently when it has invoices) with its children.
    bool EliminaViaje();
    // Lines of the open trip with a groupage.
    bool HayGrupaje() const;

    // Marks every line of a trip as invoiced / covered by a received invoice (no commit); the
    // Termina* routines commit.
    void MarcarViajeComoFacturado(int empresa, int ano, int numero);
    void TerminaMarcarViajeComoFacturado();
    void MarcarViajeConFacturaRecibida(int empresa, int ano, int numero);
    void TerminaMarcarViajeConFacturaRecibida();

    // "Contenedores", "General", "Origen-Destino", "Grupaje"; other modes leave the text.
    static QString NombreGrupoModo(int modo, const QString& texto);

    // ---- totals ----
    void RecalculaTotalLinea();
    void RecalculaTotalViaje();
    void RecalculaViaje();
    void RecalculaTotalLineas();
    void RecalculaPesoViaje();
    void RecalculaHorasConductor();
    void BeginUpdateLineas() { ActualizandoLineas = true; }
    void EndUpdateLineas();
    void LeeDatosFiscalesCliente();
    // PermitirFac / PermitirFacRec for the current line: free on a trip without issued (received)
    // invoices; on an invoiced one only for a line not on an invoice when the company allows it
    // (setting 1), or with the price permission (setting 2, or the permission the company names).
    void CalculaPermisosFacturado();
    // The customer's insurance percentage and minimum (0 when empty).
    std::pair<Currency, Currency> SeguroCliente(int cliente) const;
    // Margin and commission of any row with the trip's amount columns (a list row; the
    // customer's rebate in CLIDESCUENTORAPPEL when the row has it).
    TMargenViaje MargenFila(const db::RecordSet& r) const;
    // Margin and commission of the open trip (also the calculated fields MARGEN ...).
    TMargenViaje MargenViaje() const;
    bool CargaLibreriaComision();
    void LiberaLibreriaComision() { comision_.Libera(); }
    const TLibreriaComision& LibreriaComision() const { return comision_; }

    // ---- carrier and driver prices of the current line ----
    void CalculaPrecioTransportista();
    void CalculaPrecioConductor();
    // A special increment type (1 or 2) changed: lines take the increment, and the customer's
    // and the carrier's percentages come from their tariffs (else the type's defaults).
    void IncrementoEspecialCambiado(int n);
    void AplicaIncrementoEspecialLineas(int n);
    // The percentage of a tariff valid today for that increment type into the trip column.
    void BuscaIncremento(bool transportista, int tipo, const QString& columna, int titular);

    // ---- carrier and driver of the trip (DModViajesCambios.cpp) ----
    // Recomputes the carrier and/or driver price of every line (manual prices stay) and the
    // trip's totals once at the end; nothing when the carrier side may not change.
    void RecalculaPreciosLineas(bool transportista, bool conductor);
    int TransportistaAnterior() const { return transportistaAnterior_; }

    // ---- recalculation of stored totals (DModViajesRecalculo.cpp) ----
    // Recomputes and stores the totals of every trip of the company whose estimated load date
    // lies between the two dates (either may be null), a batch of trips per transaction, with
    // progress and cancel. A failing batch is rolled back whole and the error propagates.
    // Returns the trips saved; *cancelado tells whether the user stopped it.
    int RecalcularTotalTodosViajes(const QDate& desde, const QDate& hasta, bool* cancelado = nullptr, int porLote = 50);

    // ---- lookups of the trip window (DModViajesDatos.cpp) ----
    db::RecordSet& Vehiculos() { return vehiculos_; }
    db::RecordSet& Remolques() { return remolques_; }
    db::RecordSet& RemolqueCargaGrid() { return remolqueCargaGrid_; }
    // The trailers loaded onto the trip (`REMOLQUECARGA`), cached and saved with it.
    db::RecordSet& RemolqueCarga() { return remolqueCarga_; }
    // Every acceptance tow of the company (opened by AbreAcceptanceTow, read again with each trip
    // opened); changes are held and written with the trip, a new row under the trip's key.
    db::RecordSet& AcceptanceTow() { return acceptanceTow_; }
    void AbreAcceptanceTow();
    // Loads one of the carrier's trailers listed by RefrescarRemolqueCargaGrid onto the trip
    // (plate and description with it); false when it is not listed or already loaded.
    bool CargaRemolque(int codVehiculo);
    // Takes the current loaded trailer off the trip.
    void DescargaRemolque();
    db::RecordSet& LinVehiculos() { return linVehiculos_; }
    db::RecordSet& LinRemolques() { return linRemolques_; }
    db::RecordSet& LinConductores() { return linConductores_; }
    db::RecordSet& ClienteDelegacion() { return clienteDelegacion_; }
    db::RecordSet& CliContactos() { return cliContactos_; }
    db::RecordSet& TransContactos() { return transContactos_; }
    db::RecordSet& EmpCargaDescarga() { return empCarga_; }
    db::RecordSet& EmpCargaDescargaLocalidades() { return empCargaLocalidades_; }
    db::RecordSet& EmpCargaDescargaDirecciones() { return empCargaDirecciones_; }
    db::RecordSet& EmpDescarga() { return empDescarga_; }
    db::RecordSet& EmpDescargaLocalidades() { return empDescargaLocalidades_; }
    db::RecordSet& EmpDescargaDirecciones() { return empDescargaDirecciones_; }
    void RefrescarVehiculos();
    void RefrescarRemolques();
    // Trailers of a carrier not yet loaded on the open trip.
    void RefrescarRemolqueCargaGrid(int transportista);
    // Vehicles, trailers and active drivers of the current line's carrier (else the trip's).
    void RefrescarLineaLookups();
    void RefrescaClienteDelegacion();
    void RefrescaContactosCliente();
    void RefrescaContactosTransportista(int transportista);
    // Loading and unloading companies (of the trip's customer only when VerSoloCliente and the
    // trip has one), then their branches and addresses.
    void ActualizaParamEmpresaCarga(bool verSoloCliente);
    void RefrescarEmpresasDeCarga();
    // Branches of a loading / unloading company, and its addresses at a branch or town.
    void AbreLocalidadesEmpresaCarga(bool descarga, int empresaCarga);
    void AbreDireccionesEmpresaCarga(bool descarga, int empresaCarga, const QString& delegacion);
    // Provinces of a country (its code) for the loading / unloading place, by name.
    db::RecordSet& EmpCargaProvincias() { return empCargaProvincias_; }
    db::RecordSet& EmpDescargaProvincias() { return empDescargaProvincias_; }
    void AbreProvinciasEmpresaCarga(bool descarga, const QString& pais);
    // One customer with its address (DIRECCIONPOSTAL composed) and country name.
    db::RecordSet& ClienteDirCarga() { return clienteDirCarga_; }
    void AbreClienteDirCarga(int cliente);
    // The audit log of the open trip (its company, year and number as text) with each user's
    // name and login; only changes made between the two dates (a null bound is open).
    db::RecordSet& LogDetallado() { return logDetallado_; }
    void AbreLogDetallado(const QVariant& desde, const QVariant& hasta);
    // Trips of the company of that customer whose first reference contains the text.
    int BuscaViajeExisteSID(const QString& sid, int cliente) const;
    // Lines of the open trip without a customer invoice, as saved.
    int LineasSinFactura() const;

    // ---- printing, port messages and EDI of a trip (DModViajesDatos.cpp) ----
    db::RecordSet& ViajeImprimir() { return viajeImprimir_; }
    db::RecordSet& ViajeImprimirLineas() { return viajeImprimirLineas_; }
    db::RecordSet& ViajeImprimirTrans() { return viajeImprimirTrans_; }
    db::RecordSet& ViajeLineasCargaDescarga() { return viajeLineasCargaDescarga_; }
    db::RecordSet& Informes() { return informes_; }
    db::RecordSet& VpRecibido() { return vpRecibido_; }
    db::RecordSet& VpEnviado() { return vpEnviado_; }
    db::RecordSet& PtRecibido() { return ptRecibido_; }
    db::RecordSet& PtEnviado() { return ptEnviado_; }
    db::RecordSet& VpImpViaje() { return vpImpViaje_; }
    db::RecordSet& EDI() { return edi_; }
    db::RecordSet& Envios() { return envios_; }
    // The trip as ordered from one of its carriers (0: the trip's own), with that carrier's
    // lines shown in printouts, and the pairs of unloading lines with their loading line.
    void AbreImpresion(int ano, int codigo, int transportista);
    // The distinct carriers of a trip (the header's, or the lines' own).
    void AbreTransportistasImpresion(int ano, int codigo);
    // The active report model of a document kind.
    void AbreInforme(int tipo);
    // Port-message queues and EDI files and sendings of a trip; the trip with its vehicles,
    // driver and carrier as the Valencia messages read it.
    void AbrePuerto(int ano, int codigo);
    // Only the trip as the Valencia printouts read it, of any company.
    void AbreVpImpViaje(int empresa, int ano, int codigo);
    void AbreEDI(int ano, int codigo);
    db::RecordSet& AcceptanceTowGrid() { return acceptanceTowGrid_; }
    db::RecordSet& VpImpXML() { return vpImpXML_; }
    // The newest received Valencia message of one of the kinds for a port document number and
    // container item (0: any item).
    void AbreVpImpXML(const QString& pcsDocNum, int item, const QStringList& tipos);
    // Send date of a sent Valencia message by its header number; null when there is none.
    QDateTime VpFechaEnvio(const QString& headerNumber) const;
    // The newest port document number received for a trip in a message of that kind.
    QString VpUltPCSDocNum(int ano, int codigo, const QString& tipo) const;

    // ---- trip copies (CopiaViaje.cpp) ----
    // Makes p.Copias copies of a trip of the current company into p.EmpresaDestino, each
    // committed before the next. True when every copy was made (also for no copies); a failure
    // has been told to the user and the copies already made stay.
    bool DuplicaViaje(const TParametrosCopiaViaje& p);
    // Inserts one copy under that key in the trip transaction, without committing.
    void CopiaViaje(int ano, int codigo, const TParametrosCopiaViaje& p);
    // After a duplicate number: the copy again under the next free number of its year, twice at
    // most. True when it was saved.
    bool CopiaViajeReintento(int ano, const TParametrosCopiaViaje& p);
    // Highest trip number of a company (of that year when the company restarts numbering).
    int UltimoCodigoEmpresa(int empresa, int ano) const;
    // Opens a trip of any company (copies made into another one).
    bool AbreViajeEmpresa(int empresa, int ano, int codigo);
    // The copies the last DuplicaViaje made, in order.
    QList<TClaveViaje> CopiasRealizadas;

    // ---- lists ----
    void AbreLista(const TFiltroViajes& filtro);
    // Binds the filters to the trip list (or the per-line list) without reading it; its next
    // refresh reads with them.
    void FiltraLista(const TFiltroViajes& filtro, bool lineas);
    // One row per line with its trip's columns, same filters, by trip and line.
    void AbreListaLineas(const TFiltroViajes& filtro);
    // The trips alone under the trip list's conditions that `parametros` (the list's) switch on,
    // for the footer's figures: the same rows as the list, without its lookups or the
    // conditions that let every row through.
    static QString SentenciaPieLista(const QVariantMap& parametros);
    // With no year chosen, that statement reads the years between PARTEANODESDE and
    // PARTEANOHASTA (all when unbound): the year ranges for reading it in up to `partes` parts
    // side by side, from the company's years, the first and last open-ended so that together
    // they cover every trip. None with a year chosen.
    static QList<QVariantMap> PartesPieLista(const QVariantMap& parametros, const QList<int>& anos, int partes);
    // The trips of the list `r` not read yet, in about `piezas` pieces of its order for reading
    // them side by side: the rest of the last row's year below its number, then each earlier
    // year (only the year chosen, when one is), in runs of numbers.
    db::RecordSet::ReadPieces PiezasLista(const db::RecordSet& r, int piezas) const;
    // The trips of the company the user may see that meet one criterion, by year and number.
    // Throws EVelmora ("El código de transporte debe contener únicamente números.") for a
    // number that is not a whole number; nothing is searched then.
    void Busca(const TBusquedaViaje& busqueda);
    // Distinct years of the company's trips, ascending.
    QList<int> AnosViajes() const;
    // Saves the list's in-grid edits (ESTADO, returned documents, dates, towns, references,
    // seals) in the trip transaction and commits; a failure rolls back and keeps them pending.
    void GuardaEdicionLista();
    void RefrescarClientes();
    void RefrescarTransportista();
    void RefrescarConductores();
    // Re-read, with the values they were last opened with, the open look-ups that list
    // vehicles (after a vehicle of the session was committed) or drivers (after a driver).
    void VehiculosGuardados();
    void ConductoresGuardados();

signals:
    // The trip's number changed (the edit window renames its document folder).
    void CambiaClave(int codigo);
    void ViajeGuardado(int ano, int codigo);

private:
    // The module itself is giving the trip its number: one another user took meanwhile is
    // renumbered by the save, never refused as a number typed in.
    bool numerando_ = false;
    void configuraViajes();
    void configuraHijos();
    void calculadosHijos();
    void configuraListas();
    void configuraCambios();
    void configuraDatos();
    void configuraAvisosMaestros();
    void transportistaCambiado();
    void conductorCambiado();
    void recalculaIncrementosTransportista();
    bool recalculaViajeGuardado(int ano, int codigo);
    void valoresNuevoViaje(db::RecordSet& v);
    void numera();
    void compruebaCodigo(const QVariant& nuevo);
    void antesDePostViaje();
    void riesgoViaje(QString& texto, bool& bloquea);
    void tomaValoresEdicion();
    int maximoHijo(const QString& tabla, const QString& anoCampo, const QString& codigoCampo) const;
    void aplicaVisibilidad(db::RecordSet& r);
    void aplicaFiltro(db::RecordSet& r, const TFiltroViajes& f);
    QList<db::RecordSet*> conjuntosViaje();
    void renumeraHijos(int codigo);
    void guardaAcceptanceTow();
    void enlacesMaestro(bool activos);
    db::Transaction& lectura() const;
    void aplicaPorcentaje(bool transportista);
    void PorcentajeTecleado(bool transportista);
    void buscaTarifaTransportista(int transportista);
    void buscaTarifaConductor(int conductor);
    void ajustaCopia(const TClaveViaje& copia, const TParametrosCopiaViaje& p);
    bool copiaComprobada(int cliente, int transportista, Currency total);

    TContextoSesion* sesion_;
    std::unique_ptr<db::Transaction> transaccion_;
    mutable std::unique_ptr<db::Transaction> lecturaListas_;
    db::RecordSet viajes_, lineas_, paradas_, incidencias_, incidFacturas_, gastos_, remolqueCarga_, acceptanceTow_;
    db::RecordSet grid_, gridLineas_, busqueda_, clientes_, transportistas_, conductores_;
    TLibreriaComision comision_;
    int modoComision_ = 0;
    int clienteAnterior_ = 0;
    int transportistaAnterior_ = 0;
    db::RecordSet vehiculos_, remolques_, remolqueCargaGrid_, linVehiculos_, linRemolques_, linConductores_;
    db::RecordSet clienteDelegacion_, cliContactos_, transContactos_;
    db::RecordSet empCarga_, empCargaLocalidades_, empCargaDirecciones_, empDescarga_, empDescargaLocalidades_,
        empDescargaDirecciones_, empCargaProvincias_, empDescargaProvincias_, clienteDirCarga_,
        logDetallado_;
    db::RecordSet viajeImprimir_, viajeImprimirLineas_, viajeImprimirTrans_, viajeLineasCargaDescarga_, informes_;
    db::RecordSet vpRecibido_, vpEnviado_, ptRecibido_, ptEnviado_, vpImpViaje_, edi_, envios_, acceptanceTowGrid_, vpImpXML_;
    QVariantMap valoresViajeAnteriores_;
    QHash<QString, std::shared_ptr<db::KeyLookup>> nombresLista_;
};
