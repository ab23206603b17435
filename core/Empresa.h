#pragma once
// The current company's settings: the columns of its EMPRESAS row with their conversions, the
// folders of its document store, its default report models, its e-mail accounts and the logged-in
// user's profile values for it. The session context holds one (TContextoSesion::Empresa()); every
// subsystem reads the company from there.
#include <QDate>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <array>
#include <variant>

#include "base/Currency.h"
#include "core/EmailConfig.h"
#include "core/RutasDocumentos.h"

// The line texts of invoices made from trips a new company starts with (fields of the trip and of
// the trip line in square brackets); the company settings change them.
inline constexpr char kPlantillaLineaSimple[] = "Transporte [VIAJE.POBCARGA] - [VIAJE.POBDESCARGA]";
inline constexpr char kPlantillaLineaDetallada[] =
    "[VIAJEDETALLE.CONCEPTO]: [VIAJEDETALLE.LOCALIDADEMPCARGADESCARGA] - [VIAJEDETALLE.LOCALIDADDESCARGA]";

namespace db {
class Connection;
}

// Text colour, background and font style (letters B, I, U, S) of a trip grid style, as stored.
struct TEstiloTexto {
    QString Color;
    QString Fondo;
    QString EstiloFuente;

    bool operator==(const TEstiloTexto&) const = default;
};

// The document store's folders (TRutasDocumentos) are empty when the root folder is missing.
struct TAjustesEmpresa : TRutasDocumentos {
    // ---- identity and loading ----
    int EmpresaCodigo = -1;                         // CODIGO; -1 while no company is loaded
    // EmpresaClientesEmpresa (below) is CLIENTESEMPRESA, or the company itself when that is 0.

    // ---- columns of EMPRESAS, read through the table of CamposEmpresa() ----
    QString EmpresaAbreviatura;
    QString EmpresaNombre;
    QString EmpresaCIF;
    QString EmpresaVATID;
    QString EmpresaPoblacion;
    QString EmpresaProvincia;
    QString EmpresaDireccion;
    QString EmpresaTelefono;
    QString EmpresaCP;
    int EmpresaTransportistaPropietario = 0;
    int EmpresaBancoPrincipal = 0;
    int EmpresaFormaPago = 0;
    int EmpresaClientesEmpresa = 0;
    int EmpresaACCIONDESPUESBUSQUEDA = 0;
    int EmpresaAccionCrearRegistro = 0;
    bool EmpresaGridSimpleEmpresasCD = false;
    bool EmpresaClientesCrearContactos = false;
    bool EmpresaConductoresVerSoloActivos = false;
    bool EmpresaVehiculosVerSoloActivos = false;
    bool EmpresaTransportistasVerSoloActivos = false;
    int AutoAdjuntarDocsTransportista = 0;
    int AutoAdjuntarDocsFactura = 0;
    bool EmpresaDocumentosAPDF = false;
    bool EmpresaDocumentosUnificarPDF = false;
    QString EmpresaDocumentosCalidadPDF;
    QString EmpresaDocumentosPDFClave;
    QString EmpresaBakRutaLocal;
    QString EmpresaBakRutaUNC;
    bool EmpresaViajeMatriculaTexto = false;
    bool EmpresaViajeRemolqueTexto = false;
    bool EmpresaViajeUsarOrder2Cliente = false;
    bool EmpresaViajeRemolquePropietario = false;
    bool EmpresaViajeAvisarSinTransportista = false;
    bool EmpresaViajeAvisarSinVehiculo = false;
    bool EmpresaViajeAvisarSinRemolque = false;
    bool EmpresaViajeCopiarReferenciaLineas = false;
    bool EmpresaViajeDatosMercanciaExtendidos = false;
    bool EmpresaViajeContactoCliente = false;
    bool EmpresaViajeContactoTransportista = false;
    bool EmpresaViajeKilometrajeVehiculos = false;
    bool EmpresaViajeKmInicioFin = false;
    bool EmpresaViajeKmVacio = false;
    bool EmpresaViajeIncidencias = false;
    bool EmpresaViajeGastos = false;
    bool EmpresaViajeProcedenciaIntermediario = false;
    bool EmpresaViajeRutas = false;
    bool EmpresaViajeGenerarInfoCD = false;
    bool EmpresaViajeTipoConcepto = false;
    bool EmpresaViajeAvisarReferenciasRepe = false;
    bool EmpresaViajeDelegacionCliente = false;
    int EmpresaViajeFiltroFecha = 0;
    bool EmpresaViajeValidarContenedor = false;
    bool EmpresaViajeAvisoCertificados = false;
    bool EmpresaViajeLineaCargaDescarga = false;
    bool EmpresaViajeLineaRemitente = false;
    QString EmpresaViajeDescRefInterna;
    bool EmpresaFiltrarEmpresasCliente = false;
    bool EmpresaViajeBuscadorCargaDescarga = false;
    bool EmpresaViajeBuscadorCliente = false;
    bool EmpresaViajeDelegacionObligatoria = false;
    bool EmpresaViajeClienteObligatorio = false;
    bool EmpresaRecalcularIncrementos = false;
    int EmpresaViajeFechaCDMaxDias = 0;
    QString EmpresaUnidadPeso;
    int EmpresaUnidadPesoDecimales = 0;
    int EmpresaVehiculoHorasLibre = 0;
    bool EmpresaViajePinLocatorEditable = false;
    QString EmpresaTipoConcepto;
    int EmpresaCrearLinea = 0;
    bool EmpresaUsarTransportistaPorDefecto = false;
    int EmpresaCalcularHorasConductor = 0;
    int EmpresaEnvioOrdenesDestinatario = 0;
    int EmpresaKMCobrarVuelta = 0;
    int EmpresaUnitario = 0;
    int EmpresaAnadirRiesgoAConductor = 0;
    int EmpresaAnadirRiesgoATransportista = 0;
    int EmpresaUSARDESCUENTOGENERALENLALINEA = 0;
    int EmpresaUSARDESCUENTOENCONDUCTOR = 0;
    int EmpresaUSARDESCUENTOENTRANSPORTISTA = 0;
    int EmpresaCALCULOKILOMETROS = 0;
    int EmpresaEXPORTIVA0 = 0;
    bool EmpresaViajeCopiarCantidadTrans = false;
    bool EmpresaViajeCopiarCantidadCond = false;
    QString EmpresaPoblacionOrigenFijo;
    bool EmpresaViajeKGComoTN = false;
    int EmpresaPrecioConductorComo = 0;
    int EmpresaPrecioTransportistaComo = 0;
    bool EmpresaRecalcularPreciosTransportista = false;
    bool EmpresaRecalcularPreciosConductor = false;
    int EmpresaCalculoMargen = 0;
    int EmpresaRecalculaPesoModo = 0;
    int EmpresaIncremento1 = 0;
    int EmpresaIncremento2 = 0;
    Currency EmpresaViajePorcentajeVehiculo;
    Currency EmpresaViajePorcentajeRemolque;
    int EmpresaViajeComisionModo = 0;
    Currency EmpresaViajeComisionPorcentaje;
    QString EmpresaViajeComisionDLL;
    QString EmpresaTEXTOLINEAVIAJE;
    QString EmpresaOBSERVACIONESTRANSPORTISTA;
    QString EmpresaViajeGenerarInfoCDTexto;
    QString EmpresaViajePobCarga;
    QString EmpresaViajePobDescarga;
    bool EmpresaViajeReiniciarNumeracion = false;
    int EmpresaViajeEstadoDefecto = 0;
    bool EmpresaViajeEliminar = false;
    int EmpresaViajePermitirCambioFacturado = 0;
    bool EmpresaViajeModificarUsuario = false;
    bool EmpresaViajeMostrarMargenOtros = false;
    bool EmpresaViajesPermitirEliminarMultiple = false;
    QString EmpresaViajePermisoMargen;
    QString EmpresaViajePermisoVerTodos;
    QString EmpresaViajePermisoAutorizarRiesgo;
    QString EmpresaViajePermisoEliminar;
    QString EmpresaViajePermisoModificarPrecios;
    QString EmpresaCliPermisoVerTodos;
    bool EmpresaFacturaFechaRegistroAntRecepcion = false;
    bool EmpresaFacturaRectificativaPagada = false;
    bool EmpresaFacturaFechaDefectoUltima = false;
    bool EmpresaFacturaEnvioDocRecepcionTrans = false;
    bool EmpresaFacturaDelegacionObligatoria = false;
    bool EmpresaUsarCodigoBarras = false;
    QString EmpresaFacRecTipoEmisor;
    int EmpresaArticulosProvAcre = 0;
    QString EmpresaSerieTransporte;
    QString EmpresaSerieTransporteRectificativa;
    QString EmpresaSerieTransitario;
    QString EmpresaSerieTransitarioRectificativa;
    QString EmpresaSerieDuas;
    QString EmpresaSerieDuasRectificativa;
    QString EmpresaSerieFacturaSimplificada;
    QString EmpresaSeriePresupuesto;
    QString EmpresaSerieAlbaran;
    QString EmpresaSerieFacturaAjena;
    QString EmpresaSerieGastoSinFactura;
    Currency TipoIVA;
    int TipoImpuesto = 0;
    Currency EmpresaIRPF;
    int EmpresaDecimalesCalculos = 0;
    int EmpresaDecimalesMostrar = 0;
    bool EmpresaDecimalesBasesRedondear = false;
    int EmpresaFacCodigoDigitosEjercicio = 0;
    int EmpresaFacCodigoDigitosNumero = 0;
    QString EmpresaFormatoFacturaSeparador1;
    QString EmpresaFormatoFacturaSeparador2;
    int EmpresaFormatoFacturaPos1 = 0;
    int EmpresaFormatoFacturaPos2 = 0;
    int EmpresaFormatoFacturaPos3 = 0;
    int EmpresaTipoFactura = 0;
    int EmpresaFacturaDetalleLineas = 0;
    QString EmpresaLFVSimple;
    QString EmpresaLFVDetallado;
    bool EmpresaFacturaRepercutirGastos = false;
    bool EmpresaFacturaImprimirLineasCero = false;
    int EmpresaFacturaRecibidaDetalleLineas = 0;
    QString EmpresaExpresionFacRecViajes;
    QString EmpresaExpresionFacRecViajesDetallada;
    QString EmpresaExpresionFacRecGrupajes;
    int EmpresaFacturarIncrementosEspeciales = 0;
    int EmpresaFacturarIncrementosEspecialesAjenas = 0;
    bool EmpresaFacturaVtosMultiples = false;
    bool EmpresaFacRecVtosMultiples = false;
    int EmpresaFacRecVencimientoDiaMaximo = 0;
    int EmpresaFacRecDiaPago1 = 0;
    int EmpresaFacRecDiaPago2 = 0;
    int EmpresaFacRecDiaPago3 = 0;
    int EmpresaFacturaFechaFiscalEmitidas = 0;
    int EmpresaFacturaFechaAsientoRecibidas = 0;
    int EmpresaFacturaFechaFiscalRecibidas = 0;
    int EmpresaFacturaCtaGastoProv = 0;
    bool EmpresaContaSincronizar = false;
    bool EmpresaContaFacRecDescuentoPP = false;
    int EmpresaExportNivelDesglose = 0;
    bool FacturaUsarDivisa = false;
    QString FacturaCodigoDivisa;
    QString FacturaSimboloDivisa;
    int EmpresaFacturaCalculoRiesgo = 0;
    bool EmpresaFacturaCalculoRiesgoNIF = false;
    bool EmpresaViajeMostrarRiesgoCliente = false;
    bool EmpresaClientesAvisoRiesgo = false;
    bool EmpresaClientesAvisoRiesgoBloquear = false;
    bool EmpresaClientesAvisoCertificado = false;
    bool EmpresaClientesAvisoCertificadoBloquear = false;
    bool EmpresaClientesVerFactAsegurada = false;
    bool EmpresaClientesVerBloqueados = false;
    bool EmpresaClientesRiesgoObligaAviso = false;
    bool EmpresaClientesCertificadoObligaAviso = false;
    bool EmpresaClientesDatosObligaFiscales = false;
    bool EmpresaTranspAvisoCertificado = false;
    bool EmpresaTranspAvisoCertificadoBloquear = false;
    bool EmpresaTranspAvisoTarjetaTte = false;
    bool EmpresaTranspAvisoTarjetaTteBloquear = false;
    QString EmpresaFacturaPermisoEliminar;
    QString EmpresaObservacionesPresupuesto;
    QString EmpresaPresupuestoLinea;
    bool EmpresaClientesFechasAgenda = false;
    bool EmpresaAgendaCarnetsConductores = false;
    bool EmpresaAgendaTacografos = false;
    int EmpresaTacografoDescargaDias = 0;
    int EmpresaTacografoTarjetaDescargaDias = 0;
    QString EmpresaAgendaCompartirClientes;
    QString EmpresaAgendaCompartirVehiculos;
    QString EmpresaAgendaCompartirTransportistas;
    QString EmpresaAgendaCompartirConductores;
    QString EmpresaTipoTarifa;
    int EmpresaColumnasTarifas = 0;
    QString EmpresaUsoEmailTrafico;
    QString EmpresaUsoEmailFacturacion;
    QString EmpresaSIICertificadoNombre;
    bool EmpresaSIIEntornoPruebas = false;
    bool EmpresaSIIDebug = false;
    QString EmpresaSIIEmitidaTipoFactura;
    QString EmpresaSIIEmitidaTipoFacturaRectificativa;
    QString EmpresaSIIEmitidaClaveRegimenEspecial;
    QString EmpresaSIIEmitidaDescripcionOperacion;
    int EmpresaSIIEmitidaTipoDesglose = 0;
    int EmpresaSIIEmitidaMotivoNoSujeta = 0;
    QString EmpresaSIIRecibidaTipoFactura;
    QString EmpresaSIIRecibidaTipoFacturaRectificativa;
    QString EmpresaSIIRecibidaClaveRegimenEspecial;
    QString EmpresaSIIRecibidaDescripcionOperacion;
    int EmpresaFacturaFechaOperacion = 0;
    QDate EmpresaFacturaFechaOperacionMin;
    QDate EmpresaFacturaFechaOperacionMax;
    int EmpresaFacturaFechaOperacionLimite349 = 0;
    int EmpresaSIIEjercicioMin = 0;
    QString EmpresaSIIPeriodoMin;
    int EmpresaSIIEjercicioMax = 0;
    QString EmpresaSIIPeriodoMax;
    bool EmpresaSIIEliminarFacturas = false;
    QString EmpresaVpPCSCode;
    bool EmpresaVpInformarSubcontrata = false;
    bool EmpresaVpInformarPrecinto = false;
    bool EmpresaVpIgnorarSiempreCarga = false;
    bool EmpresaVpCrearClienteAutomatico = false;
    bool EmpresaVpIgnorarRefFactura = false;
    bool EmpresaVpIgnorarRefCarga = false;
    bool EmpresaVpIgnorarFechaHoraCarga = false;
    bool EmpresaVpIgnorarCargaDescarga = false;
    bool EmpresaVpIgnorarPrecintoExport = false;
    bool EmpresaVpIgnorarTipoContenedor = false;
    bool EmpresaVpIgnorarObservTrans = false;
    bool EmpresaVpImprimirIT = false;
    bool EmpresaVpImprimirOE = false;
    bool EmpresaVpImprimirOA = false;
    int EmpresaVpRefrescoRejilla = 0;
    int EmpresaPorticRefrescoRejilla = 0;
    QString RutaDocumentosEDI;
    int EmpresaEDICliente = 0;               // customer and carrier of the trips of EDI order files (0: none)
    int EmpresaEDITransportista = 0;
    QString EmpresaEDIFACTFacturaEmisor;     // sender and recipient of the invoices' INVOIC
    QString EmpresaEDIFACTFacturaReceptor;
    QString EmpresaLogBdPath;
    int EmpresaLogMode = 0;
    QString EmpresaOrmelServidor;
    QString EmpresaOrmelFichero;
    QString EmpresaOrmelUsuario;
    QString EmpresaOrmelPassword;
    int EmpresaListadoViajes = 0;
    int EmpresaFacturaDetalleImpresio = 0;
    QString EmpresaLFTSimple;
    QString EmpresaLFTDetallado;
    QString EmpresaDescripcionRiesgo;
    QString EmpresaDescripcionCombustible;
    bool EmpresaAnadirCombustibleCliente = false;
    int EmpresaAnadirCombustibleATransportista = 0;
    int EmpresaAnadirCombustibleAConductor = 0;
    int EmpresaMODOCALCULOINCCOMBUSTIBLE = 0;
    QString EmpresaFacCodigoSeparador;
    bool EmpresaFacCodigoSerie = false;
    int EmpresaFacturarRiesgo = 0;
    int EmpresaFacturarCombustible = 0;
    Currency EmpresaIncrementoCombustible;

    QString RDPRutaInicialGestor;                   // RDPRUTAINICIALGESTOR, or the user's own value

    // ---- derived settings ----
    bool EmpresaLogActivado = false;                // LOGMODE above 0
    bool EmpresaLogUsuariosActivado = false;        // LOGTABLAS row "Usuarios", ACTIVADA = 1
    bool EmpresaLogViajesActivado = false;          // LOGTABLAS row "Viajes", ACTIVADA = 1
    QString EmpresaLogisticaAlbaranEntradaSerie = QStringLiteral("LA");
    QString EmpresaLogisticaAlbaranSalidaSerie = QStringLiteral("LS");
    // Captions of the tariff price columns: entries 1..EmpresaColumnasTarifas (0 unused).
    std::array<QString, 10> TituloTarifa;
    int DecMostrar = 8;                             // EmpresaDecimalesMostrar, 8 when negative
    int DecCalculosIntermedios = 8;                 // EmpresaDecimalesCalculos, 8 when negative
    int DecMostrarTotales = 2;
    int EmpresaViajeColoresEstado = 0;              // user preference Viajes/ColoresEstado

    // ---- default report model of each document kind (0: none) ----
    int EmpresaDisenoFactura = 0;
    int EmpresaDisenoFacturaPDF = 0;
    int EmpresaDisenoCheque = 0;
    int EmpresaDisenoRecibo = 0;
    int EmpresaDisenoTarifasKM = 0;
    int EmpresaDisenoTarifasTrayecto = 0;
    int EmpresaDisenoTarifasConcepto = 0;
    int EmpresaDisenoTarifaPeso = 0;
    int EmpresaDisenoTarifasKMTransportista = 0;
    int EmpresaDisenoTarifasTrayectoTransportista = 0;
    int EmpresaDisenoTarifasConceptoTransportista = 0;
    int EmpresaDisenoTarifaTransPeso = 0;
    int EmpresaDisenoTarifasKMConductor = 0;
    int EmpresaDisenoTarifasTrayectoConductor = 0;
    int EmpresaDisenoTarifasConceptoConductor = 0;
    int EmpresaDisenoTarifaCondPeso = 0;
    int EmpresaDisenoOrdenTransporte = 0;
    int EmpresaDisenoAlbaran = 0;
    int EmpresaDisenoFichaViaje = 0;
    int EmpresaDisenoFacturaAjena = 0;
    int EmpresaDisenoPresupuesto = 0;
    int EmpresaDisenoPresupuestoPDF = 0;
    int EmpresaDisenoAlbaranCliente = 0;
    int EmpresaDisenoAlbaranClientePDF = 0;
    bool EmpresaImprimirOrdenPorDefecto = false;    // grouping flag of the default model of kind 12
    bool EmpresaImprimirAlbaranPorDefecto = false;  // and of kind 13

    // ---- e-mail accounts ----
    TEmailConfig EmailConfigGeneral;
    TEmailConfig EmailConfigTrafico;
    TEmailConfig EmailConfigTraficoAutomatico;
    TEmailConfig EmailConfigFacturacion;
    TEmailConfig EmailConfigFacturacionAutomatico;

    // ---- profile values: the user's, else the company's ----
    bool UsuarioVerAgenda = false;
    int UsuarioZoomFactor = 0;
    int UsuarioAgendaFiltro = 0;
    int UsuarioAgendaDiasDesde = 0;
    int UsuarioAgendaDiasHasta = 0;
    int UsuarioViajeModo = 0;
    bool EmpresaCheckboxMultiselect = false;
    bool EmpresaGridSeleccionPermanente = false;
    bool EmpresaGridSumaSeleccion = false;
    bool EmpresaGridFiltroSeleccionados = false;
    // Trip grid styles: pending valuation, invoiced, partly invoiced, overdue date.
    TEstiloTexto EstiloViajePendienteValorar;
    TEstiloTexto EstiloViajeFacturado;
    TEstiloTexto EstiloViajeSemifacturado;
    TEstiloTexto EstiloViajeFechaVencida;

    bool operator==(const TAjustesEmpresa&) const = default;
};

// One company setting read straight from a column: its field name, the column and the member it
// fills. The member's type gives the conversion: text (empty when null), integer (0 when null),
// yes/no (yes exactly when the column holds 1), amount (four decimals) or date.
struct TCampoEmpresa {
    using Destino = std::variant<QString TAjustesEmpresa::*, int TAjustesEmpresa::*, bool TAjustesEmpresa::*,
                                 Currency TAjustesEmpresa::*, QDate TAjustesEmpresa::*>;
    const char* campo;
    const char* columna;
    Destino destino;
};

// Every setting read straight from a column of EMPRESAS.
const QList<TCampoEmpresa>& CamposEmpresa();

// Reads the settings of company `codigo` from its EMPRESAS row and the audit-log list LOGTABLAS:
// the columns of CamposEmpresa() and the rules that derive the rest (customer company, defaults
// of null dates and periods, log flags, backup folders with a trailing separator, tariff
// captions, decimals). Folders of the document store, report models, e-mail accounts and
// profile values are left empty: the company load fills them. Throws EVelmora with
// "Empresa no localizada." when there is no row, and naming the column when one is missing.
// `fila`, when given, receives every column of the row by its upper-case name.
TAjustesEmpresa LeeAjustesEmpresa(db::Connection& connection, int codigo, QVariantMap* fila = nullptr);
