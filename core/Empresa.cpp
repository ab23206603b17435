/*
 * Reads the settings of one company from its EMPRESAS row into a TAjustesEmpresa value. A constant
 * table pairs columns with struct members, and the loader walks it twice: first to find where each
 * column sits in the result, then to convert the values by member type. After that it corrects
 * what the plain conversion cannot express, such as nulls that mean "no limit", and works out the
 * derived members. Those later steps read members the table walk has filled, so they have to stay
 * behind it. The audit-log flags come last, from a second query in the same transaction.
 */
#include "core/Empresa.h"

#include <algorithm>
#include <type_traits>

#include "base/Excepciones.h"
#include "db/Query.h"
#include "db/Transaction.h"

namespace {

// Builds one table row from a member and a column. Both names are also kept as text, so
// C(EmpresaCIF, CIF) gives "EmpresaCIF", "CIF" and a pointer to the member EmpresaCIF. A wrong
// member name stops the build, while a wrong column name is just text and shows up only when a
// company is loaded, as an exception.
#define C(campo, columna) TCampoEmpresa{#campo, #columna, &TAjustesEmpresa::campo}

// The mapping between columns and members. The two names often differ, as with EmpresaNombre and
// RAZONSOCIAL, so neither can be derived from the other. To add a setting of an already handled
// type, one row here is enough: the loader checks and converts it without further code. The column
// must then exist in every database the program opens, because a missing one makes the whole load
// fail. Members that need more than one column, or a value worked out from others, are filled in
// LeeAjustesEmpresa instead.
const QList<TCampoEmpresa> kCampos = {
    C(EmpresaAbreviatura, ABREVIATURA),
    C(EmpresaNombre, RAZONSOCIAL),
    C(EmpresaCIF, CIF),
    C(EmpresaVATID, CIFINTRACOMUNITARIO),
    C(EmpresaPoblacion, POBLACION),
    C(EmpresaProvincia, PROVINCIA),
    C(EmpresaDireccion, DIRECCION),
    C(EmpresaTelefono, TELEFONO),
    C(EmpresaCP, CP),
    C(EmpresaTransportistaPropietario, TRANSPORTISTAPROPIO),
    C(EmpresaBancoPrincipal, BANCOPRINCIPAL),
    C(EmpresaFormaPago, FORMAPAGO),
    C(EmpresaClientesEmpresa, CLIENTESEMPRESA),
    C(EmpresaACCIONDESPUESBUSQUEDA, ACCIONDESPUESBUSQUEDA),
    C(EmpresaAccionCrearRegistro, ACCIONCREARREGISTRO),
    C(EmpresaGridSimpleEmpresasCD, GRIDSIMPLEEMPRESASCD),
    C(EmpresaClientesCrearContactos, CLIENTESCREARCONTACTOS),
    C(EmpresaConductoresVerSoloActivos, CONDUCTORESVERACTIVOS),
    C(EmpresaVehiculosVerSoloActivos, VEHICULOSVERACTIVOS),
    C(EmpresaTransportistasVerSoloActivos, TRANSPORTISTASVERACTIVOS),
    C(AutoAdjuntarDocsTransportista, AUTOADJUNTARDOCSTRANSPORTISTA),
    C(AutoAdjuntarDocsFactura, AUTOADJUNTARDOCSFACTURA),
    C(EmpresaDocumentosAPDF, DOCUMENTOSAPDF),
    C(EmpresaDocumentosUnificarPDF, DOCUMENTOSUNIFICARPDF),
    C(EmpresaDocumentosCalidadPDF, DOCUMENTOSCALIDADPDF),
    C(EmpresaDocumentosPDFClave, DOCUMENTOSPDFCLAVE),
    C(EmpresaBakRutaLocal, BAKRUTALOCAL),
    C(EmpresaBakRutaUNC, BAKRUTAUNC),
    C(EmpresaViajeMatriculaTexto, VIAJEMATRICULATEXTO),
    C(EmpresaViajeRemolqueTexto, VIAJEREMOLQUETEXTO),
    C(EmpresaViajeUsarOrder2Cliente, VIAJEUSARORDER2CLIENTE),
    C(EmpresaViajeRemolquePropietario, VIAJEREMOLQUEPROPIETARIO),
    C(EmpresaViajeAvisarSinTransportista, VIAJEAVISARSINTRANSPORTISTA),
    C(EmpresaViajeAvisarSinVehiculo, VIAJEAVISARSINVEHICULO),
    C(EmpresaViajeAvisarSinRemolque, VIAJEAVISARSINREMOLQUE),
    C(EmpresaViajeCopiarReferenciaLineas, VIAJECOPIARREFERENCIALINEAS),
    C(EmpresaViajeDatosMercanciaExtendidos, VIAJEDATOSMERCANCIAEXTENDIDOS),
    C(EmpresaViajeContactoCliente, VIAJECONTACTOCLIENTE),
    C(EmpresaViajeContactoTransportista, VIAJECONTACTOTRANSPORTISTA),
    C(EmpresaViajeKilometrajeVehiculos, VIAJEKILOMETRAJEVEHICULOS),
    C(EmpresaViajeKmInicioFin, VIAJEKMINICIOFIN),
    C(EmpresaViajeKmVacio, VIAJEKMVACIO),
    C(EmpresaViajeIncidencias, VIAJEINCIDENCIAS),
    C(EmpresaViajeGastos, VIAJEGASTOS),
    C(EmpresaViajeProcedenciaIntermediario, VIAJEPROCEDENCIAINTERMEDIARIO),
    C(EmpresaViajeRutas, VIAJERUTAS),
    C(EmpresaViajeGenerarInfoCD, VIAJEGENERARINFOCD),
    C(EmpresaViajeTipoConcepto, VIAJETIPOCONCEPTO),
    C(EmpresaViajeAvisarReferenciasRepe, VIAJEAVISARREFERENCIASREPE),
    C(EmpresaViajeDelegacionCliente, VIAJEDELEGACIONCLIENTE),
    C(EmpresaViajeFiltroFecha, VIAJEFILTROFECHA),
    C(EmpresaViajeValidarContenedor, VIAJEVALIDARCONTENEDOR),
    C(EmpresaViajeAvisoCertificados, VIAJEAVISOCERTIFICADOS),
    C(EmpresaViajeLineaCargaDescarga, VIAJELINEACARGADESCARGA),
    C(EmpresaViajeLineaRemitente, VIAJELINEAREMITENTE),
    C(EmpresaViajeDescRefInterna, VIAJEDESCREFINTERNA),
    C(EmpresaFiltrarEmpresasCliente, FILTRAREMPRESASCLIENTE),
    C(EmpresaViajeBuscadorCargaDescarga, VIAJEBUSCADORCARGADESCARGA),
    C(EmpresaViajeBuscadorCliente, VIAJEBUSCADORCLIENTE),
    C(EmpresaViajeDelegacionObligatoria, DELEGACIONOBLIGATORIA),
    C(EmpresaViajeClienteObligatorio, VIAJECLIENTEOBLIGATORIO),
    C(EmpresaRecalcularIncrementos, RECALCULARINCREMENTOS),
    C(EmpresaViajeFechaCDMaxDias, VIAJEFECHACDMAXDIAS),
    C(EmpresaUnidadPeso, UNIDADPESO),
    C(EmpresaUnidadPesoDecimales, UNIDADPESODECIMALES),
    C(EmpresaVehiculoHorasLibre, VEHICULOHORASLIBRE),
    C(EmpresaViajePinLocatorEditable, VIAJEPINLOCATOREDITABLE),
    C(EmpresaTipoConcepto, TIPOCONCEPTO),
    C(EmpresaCrearLinea, CREARLINEA),
    C(EmpresaUsarTransportistaPorDefecto, USARTRANSPORTISTAPORDEFECTO),
    C(EmpresaCalcularHorasConductor, CALCULARHORASCONDUCTOR),
    C(EmpresaEnvioOrdenesDestinatario, ENVIOORDENESDESTINATARIO),
    C(EmpresaKMCobrarVuelta, KMCOBRARVUELTA),
    C(EmpresaUnitario, UNITARIO),
    C(EmpresaAnadirRiesgoAConductor, ANADIRRIESGOACONDUCTOR),
    C(EmpresaAnadirRiesgoATransportista, ANADIRRIESGOATRANSPORTISTA),
    C(EmpresaUSARDESCUENTOGENERALENLALINEA, USARDESCUENTOGENERALENLALINEA),
    C(EmpresaUSARDESCUENTOENCONDUCTOR, USARDESCUENTOENCONDUCTOR),
    C(EmpresaUSARDESCUENTOENTRANSPORTISTA, USARDESCUENTOENTRANSPORTISTA),
    C(EmpresaCALCULOKILOMETROS, EMPRESACALCULOKILOMETROS),
    C(EmpresaEXPORTIVA0, EXPORTIVA0),
    C(EmpresaViajeCopiarCantidadTrans, VIAJECOPIARCANTIDADTRANS),
    C(EmpresaViajeCopiarCantidadCond, VIAJECOPIARCANTIDADCOND),
    C(EmpresaPoblacionOrigenFijo, POBLACIONORIGENFIJO),
    C(EmpresaViajeKGComoTN, VIAJEKGCOMOTN),
    C(EmpresaPrecioConductorComo, PRECIOCONDUCTORCOMO),
    C(EmpresaPrecioTransportistaComo, PRECIOTRANSPORTISTACOMO),
    C(EmpresaRecalcularPreciosTransportista, RECALCULARPRECIOSTRANSPORTISTA),
    C(EmpresaRecalcularPreciosConductor, RECALCULARPRECIOSCONDUCTOR),
    C(EmpresaCalculoMargen, CALCULOMARGEN),
    C(EmpresaRecalculaPesoModo, RECALCULAPESOMODO),
    C(EmpresaIncremento1, INCREMENTO1),
    C(EmpresaIncremento2, INCREMENTO2),
    C(EmpresaViajePorcentajeVehiculo, VIAJEPORCENTAJEVEHICULO),
    C(EmpresaViajePorcentajeRemolque, VIAJEPORCENTAJEREMOLQUE),
    C(EmpresaViajeComisionModo, VIAJECOMISIONMODO),
    C(EmpresaViajeComisionPorcentaje, VIAJECOMISIONPORCENTAJE),
    C(EmpresaViajeComisionDLL, VIAJECOMISIONDLL),
    C(EmpresaTEXTOLINEAVIAJE, TEXTOLINEAVIAJE),
    C(EmpresaOBSERVACIONESTRANSPORTISTA, OBSERVACIONESTRANSPORTISTA),
    C(EmpresaViajeGenerarInfoCDTexto, VIAJEGENERARINFOCDTEXTO),
    C(EmpresaViajePobCarga, VIAJEPOBCARGA),
    C(EmpresaViajePobDescarga, VIAJEPOBDESCARGA),
    C(EmpresaViajeReiniciarNumeracion, VIAJEREINICIARNUMERACION),
    C(EmpresaViajeEstadoDefecto, VIAJEESTADODEFECTO),
    C(EmpresaViajeEliminar, VIAJEELIMINAR),
    C(EmpresaViajePermitirCambioFacturado, VIAJEPERMITIRCAMBIOFACTURADO),
    C(EmpresaViajeModificarUsuario, VIAJEMODIFICARUSUARIO),
    C(EmpresaViajeMostrarMargenOtros, VIAJEMOSTRARMARGENOTROS),
    C(EmpresaViajesPermitirEliminarMultiple, PERMITIRELIMINARMULTIPLESVIAJES),
    C(EmpresaViajePermisoMargen, VIAJEPERMISOMARGEN),
    C(EmpresaViajePermisoVerTodos, VIAJEPERMISOVERTODOS),
    C(EmpresaViajePermisoAutorizarRiesgo, VIAJEPERMISOAUTORIZARRIESGO),
    C(EmpresaViajePermisoEliminar, VIAJEPERMISOELIMINAR),
    C(EmpresaViajePermisoModificarPrecios, VIAJEPERMISOMODIFICARPRECIOS),
    C(EmpresaCliPermisoVerTodos, CLIPERMISOVERTODOS),
    C(EmpresaFacturaFechaRegistroAntRecepcion, FACTURAFECHAREGISTROANTRECEPCIO),
    C(EmpresaFacturaRectificativaPagada, FACTURARECTIFICATIVAPAGADA),
    C(EmpresaFacturaFechaDefectoUltima, FACTURAFECHADEFECTOULTIMA),
    C(EmpresaFacturaEnvioDocRecepcionTrans, FACTURAENVIODOCRECEPCIONTRANS),
    C(EmpresaFacturaDelegacionObligatoria, FACTURADELEGACIONOBLIGATORIA),
    C(EmpresaUsarCodigoBarras, USARCODIGOBARRAS),
    C(EmpresaFacRecTipoEmisor, FACRECTIPOEMISOR),
    C(EmpresaArticulosProvAcre, ARTICULOSPROVACRE),
    C(EmpresaSerieTransporte, SERIETRANSPORTE),
    C(EmpresaSerieTransporteRectificativa, SERIETRANSPORTERECTIFICATIVA),
    C(EmpresaSerieTransitario, SERIETRANSITARIO),
    C(EmpresaSerieTransitarioRectificativa, SERIETRANSITARIORECTIFICATIVA),
    C(EmpresaSerieDuas, SERIEDUAS),
    C(EmpresaSerieDuasRectificativa, SERIEDUASRECTIFICATIVA),
    C(EmpresaSerieFacturaSimplificada, SERIEFACTURASIMPLIFICADA),
    C(EmpresaSeriePresupuesto, SERIEPRESUPUESTOS),
    C(EmpresaSerieAlbaran, SERIEALBARANES),
    C(EmpresaSerieFacturaAjena, SERIEFACTURAAJENA),
    C(EmpresaSerieGastoSinFactura, SERIEGASTOSINFACTURA),
    C(TipoIVA, TIPOIVA),
    C(TipoImpuesto, TIPOIMPUESTOPORDEFECTO),
    C(EmpresaIRPF, IRPF),
    C(EmpresaDecimalesCalculos, DECIMALESCALCULOS),
    C(EmpresaDecimalesMostrar, DECIMALESMOSTRAR),
    C(EmpresaDecimalesBasesRedondear, DECIMALESBASESREDONDEAR),
    C(EmpresaFacCodigoDigitosEjercicio, FACCODIGODIGITOSEJERCICIO),
    C(EmpresaFacCodigoDigitosNumero, FACCODIGODIGITOSNUMERO),
    C(EmpresaFormatoFacturaSeparador1, FORMATOFACTURASEPARADOR1),
    C(EmpresaFormatoFacturaSeparador2, FORMATOFACTURASEPARADOR2),
    C(EmpresaFormatoFacturaPos1, FORMATOFACTURAPOS1),
    C(EmpresaFormatoFacturaPos2, FORMATOFACTURAPOS2),
    C(EmpresaFormatoFacturaPos3, FORMATOFACTURAPOS3),
    C(EmpresaTipoFactura, TIPOFACTURA),
    C(EmpresaFacturaDetalleLineas, FACTURADETALLELINEAS),
    C(EmpresaLFVSimple, EXPRESIONFVLSIMPLE),
    C(EmpresaLFVDetallado, EXPRESIONFVLDETALLADA),
    C(EmpresaFacturaRepercutirGastos, FACTURAREPERCUTIRGASTOS),
    C(EmpresaFacturaImprimirLineasCero, FACTURAIMPRIMIRLINEASCERO),
    C(EmpresaFacturaRecibidaDetalleLineas, FACTURARECIBIDADETALLELINEAS),
    C(EmpresaExpresionFacRecViajes, EXPRESIONFACRECVIAJES),
    C(EmpresaExpresionFacRecViajesDetallada, EXPRESIONFACRECVIAJESDETALLADA),
    C(EmpresaExpresionFacRecGrupajes, EXPRESIONFACRECGRUPAJES),
    C(EmpresaFacturarIncrementosEspeciales, FACTURARINCREMENTOSESPECIALES),
    C(EmpresaFacturarIncrementosEspecialesAjenas, FACTINCESPECIALESAJENAS),
    C(EmpresaFacturaVtosMultiples, FACTURAVTOSMULTIPLES),
    C(EmpresaFacRecVtosMultiples, FACRECVTOSMULTIPLES),
    C(EmpresaFacRecVencimientoDiaMaximo, FACRECVENCIMIENTODIAMAXIMO),
    C(EmpresaFacRecDiaPago1, FACRECDIAPAGO1),
    C(EmpresaFacRecDiaPago2, FACRECDIAPAGO2),
    C(EmpresaFacRecDiaPago3, FACRECDIAPAGO3),
    C(EmpresaFacturaFechaFiscalEmitidas, FACTURAFECHAFISCALEMITIDAS),
    C(EmpresaFacturaFechaAsientoRecibidas, FACTURAFECHAASIENTORECIBIDAS),
    C(EmpresaFacturaFechaFiscalRecibidas, FACTURAFECHAFISCALRECIBIDAS),
    C(EmpresaFacturaCtaGastoProv, FACTURACTAGASTOPROV),
    C(EmpresaContaSincronizar, CONTASINCRONIZAR),
    C(EmpresaContaFacRecDescuentoPP, CONTAFACRECDESCUENTOPP),
    C(EmpresaExportNivelDesglose, EXPORTNIVELDESGLOSE),
    C(FacturaUsarDivisa, FACTURAUSARDIVISA),
    C(FacturaCodigoDivisa, FACTURACODIGODIVISA),
    C(FacturaSimboloDivisa, FACTURASIMBOLODIVISA),
    C(EmpresaFacturaCalculoRiesgo, FACTURACALCULORIESGO),
    C(EmpresaFacturaCalculoRiesgoNIF, FACTURACALCULORIESGONIF),
    C(EmpresaViajeMostrarRiesgoCliente, VIAJEMOSTRARRIESGOCLIENTE),
    C(EmpresaClientesAvisoRiesgo, CLIENTESAVISORIESGO),
    C(EmpresaClientesAvisoRiesgoBloquear, CLIENTESAVISORIESGOBLOQUEAR),
    C(EmpresaClientesAvisoCertificado, CLIENTESAVISOCERTIFICADO),
    C(EmpresaClientesAvisoCertificadoBloquear, CLIENTESAVISOCERTIFICADOBLOQUEA),
    C(EmpresaClientesVerFactAsegurada, CLIENTESVERFACTASEGURADA),
    C(EmpresaClientesVerBloqueados, CLIENTESVERBLOQUEADOS),
    C(EmpresaClientesRiesgoObligaAviso, CLIENTESRIESGOOBLIGAAVISO),
    C(EmpresaClientesCertificadoObligaAviso, CLIENTESCERTIFICADOOBLIGAAVISO),
    C(EmpresaClientesDatosObligaFiscales, CLIENTESDATOSOBLIGAFISCALES),
    C(EmpresaTranspAvisoCertificado, TRANSPAVISOCERTIFICADO),
    C(EmpresaTranspAvisoCertificadoBloquear, TRANSPAVISOCERTIFICADOBLOQUEAR),
    C(EmpresaTranspAvisoTarjetaTte, TRANSPAVISOTARJETATTE),
    C(EmpresaTranspAvisoTarjetaTteBloquear, TRANSPAVISOTARJETATTEBLOQUEAR),
    C(EmpresaFacturaPermisoEliminar, FACTURAPERMISOELIMINAR),
    C(EmpresaObservacionesPresupuesto, OBSERVACIONESPRESUPUESTO),
    C(EmpresaPresupuestoLinea, PRESUPUESTOLINEA),
    C(EmpresaClientesFechasAgenda, CLIENTESFECHASAGENDA),
    C(EmpresaAgendaCarnetsConductores, AGENDACARNETSCONDUCTORES),
    C(EmpresaAgendaTacografos, AGENDATACOGRAFOS),
    C(EmpresaTacografoDescargaDias, TACOGRAFODESCARGADIAS),
    C(EmpresaTacografoTarjetaDescargaDias, TACOGRAFOTARJETADESCARGADIAS),
    C(EmpresaAgendaCompartirClientes, AGENDACOMPARTIRCLIENTES),
    C(EmpresaAgendaCompartirVehiculos, AGENDACOMPARTIRVEHICULOS),
    C(EmpresaAgendaCompartirTransportistas, AGENDACOMPARTIRTRANSPORTISTAS),
    C(EmpresaAgendaCompartirConductores, AGENDACOMPARTIRCONDUCTORES),
    C(EmpresaTipoTarifa, TIPOTARIFA),
    C(EmpresaColumnasTarifas, COLUMNASTARIFAS),
    C(EmpresaUsoEmailTrafico, USOEMAILTRAFICO),
    C(EmpresaUsoEmailFacturacion, USOEMAILFACTURACION),
    C(EmpresaSIICertificadoNombre, SIICERTIFICADONOMBRE),
    C(EmpresaSIIEntornoPruebas, SIIENTORNOPRUEBAS),
    C(EmpresaSIIDebug, SIIDEBUG),
    C(EmpresaSIIEmitidaTipoFactura, SIIEMITIDATIPOFACTURA),
    C(EmpresaSIIEmitidaTipoFacturaRectificativa, SIIEMITIDATIPOFACTURARECTIFICA),
    C(EmpresaSIIEmitidaClaveRegimenEspecial, SIIEMITIDACLAVEREGIMENESPECIAL),
    C(EmpresaSIIEmitidaDescripcionOperacion, SIIEMITIDADESCRIPCIONOPERACION),
    C(EmpresaSIIEmitidaTipoDesglose, SIIEMITIDATIPODESGLOSE),
    C(EmpresaSIIEmitidaMotivoNoSujeta, SIIEMITIDAMOTIVONOSUJETA),
    C(EmpresaSIIRecibidaTipoFactura, SIIRECIBIDATIPOFACTURA),
    C(EmpresaSIIRecibidaTipoFacturaRectificativa, SIIRECIBIDATIPOFACTURARECTIFICA),
    C(EmpresaSIIRecibidaClaveRegimenEspecial, SIIRECIBIDACLAVEREGIMENESPECIAL),
    C(EmpresaSIIRecibidaDescripcionOperacion, SIIRECIBIDADESCRIPCIONOPERACION),
    C(EmpresaFacturaFechaOperacion, FACTURAFECHAOPERACION),
    C(EmpresaFacturaFechaOperacionMin, FACTURAFECHAOPERACIONMIN),
    C(EmpresaFacturaFechaOperacionMax, FACTURAFECHAOPERACIONMAX),
    C(EmpresaFacturaFechaOperacionLimite349, FACTURAFECHAOPERACIONLIMITE349),
    C(EmpresaSIIEjercicioMin, SIIEJERCICIOMIN),
    C(EmpresaSIIPeriodoMin, SIIPERIODOMIN),
    C(EmpresaSIIEjercicioMax, SIIEJERCICIOMAX),
    C(EmpresaSIIPeriodoMax, SIIPERIODOMAX),
    C(EmpresaSIIEliminarFacturas, SIIELIMINARFACTURAS),
    C(EmpresaVpPCSCode, VPPCSCODE),
    C(EmpresaVpInformarSubcontrata, VPINFORMARSUBCONTRATA),
    C(EmpresaVpInformarPrecinto, VPINFORMARPRECINTO),
    C(EmpresaVpIgnorarSiempreCarga, VPIGNORARSIEMPRECARGA),
    C(EmpresaVpCrearClienteAutomatico, VPCREARCLIENTEAUTOMATICO),
    C(EmpresaVpIgnorarRefFactura, VPIGNORARREFFACTURA),
    C(EmpresaVpIgnorarRefCarga, VPIGNORARREFCARGA),
    C(EmpresaVpIgnorarFechaHoraCarga, VPIGNORARFECHAHORACARGA),
    C(EmpresaVpIgnorarCargaDescarga, VPIGNORARCARGADESCARGA),
    C(EmpresaVpIgnorarPrecintoExport, VPIGNORARPRECINTOEXPORT),
    C(EmpresaVpIgnorarTipoContenedor, VPIGNORARTIPOCONTENEDOR),
    C(EmpresaVpIgnorarObservTrans, VPIGNORAROBSERVTRANS),
    C(EmpresaVpImprimirIT, VPIMPRIMIRIT),
    C(EmpresaVpImprimirOE, VPIMPRIMIROE),
    C(EmpresaVpImprimirOA, VPIMPRIMIROA),
    C(EmpresaVpRefrescoRejilla, VPREFRESCOREJILLA),
    C(EmpresaPorticRefrescoRejilla, PORTICREFRESCOREJILLA),
    C(RutaDocumentosEDI, RUTAEDI),
    C(EmpresaEDICliente, EDICLIENTE),
    C(EmpresaEDITransportista, EDITRANSPORTISTA),
    C(EmpresaEDIFACTFacturaEmisor, EDIFACTFACTURAEMISOR),
    C(EmpresaEDIFACTFacturaReceptor, EDIFACTFACTURARECEPTOR),
    C(EmpresaLogBdPath, LOGBDPATH),
    C(EmpresaLogMode, LOGMODE),
    C(EmpresaOrmelServidor, ORMELSERVIDOR),
    C(EmpresaOrmelFichero, ORMELFICHERO),
    C(EmpresaOrmelUsuario, ORMELUSUARIO),
    C(EmpresaOrmelPassword, ORMELPASSWORD),
    C(EmpresaListadoViajes, INFORMELISTADOVIAJES),
    C(EmpresaFacturaDetalleImpresio, FACTURADETALLEIMPRESIO),
    C(EmpresaLFTSimple, EXPRESIONFTLSIMPLE),
    C(EmpresaLFTDetallado, EXPRESIONFTLDETALLADA),
    C(EmpresaDescripcionRiesgo, DESCRIPCIONRIESGO),
    C(EmpresaDescripcionCombustible, DESCRIPCIONCOMBUSTIBLE),
    C(EmpresaAnadirCombustibleCliente, ANADIRCOMBUSTIBLECLIENTE),
    C(EmpresaAnadirCombustibleATransportista, ANADIRCOMBUSTIBLEATRANSPORTISTA),
    C(EmpresaAnadirCombustibleAConductor, ANADIRCOMBUSTIBLEACONDUCTOR),
    C(EmpresaMODOCALCULOINCCOMBUSTIBLE, MODOCALCULOINCCOMBUSTIBLE),
    C(EmpresaFacCodigoSeparador, FACCODIGOSEPARADOR),
    C(EmpresaFacCodigoSerie, FACCODIGOSERIE),
    C(EmpresaFacturarRiesgo, FACTURARINCREMENTOS),
    C(EmpresaFacturarCombustible, FACTURARCOMBUSTIBLE),
    C(EmpresaIncrementoCombustible, INCREMENTOCOMBUSTIBLE),
    C(RDPRutaInicialGestor, RDPRUTAINICIALGESTOR),
};

#undef C

// The separator a folder setting ends with.
QString conSeparador(const QString& ruta)
{
    // An empty setting stays empty: adding a slash would turn "no folder" into the root folder.
    // Either kind of slash at the end is accepted, so "D:\bak\" is returned as it is and "D:\bak"
    // becomes "D:\bak/". Applying it twice changes nothing more.
    if (ruta.isEmpty() || ruta.endsWith(u'/') || ruta.endsWith(u'\\')) return ruta;
    return ruta + u'/';
}

} // namespace

// Hands out a reference to the one table the loader itself uses, so a caller that walks it sees
// exactly the columns and members that are loaded, in the same order.
const QList<TCampoEmpresa>& CamposEmpresa() { return kCampos; }

// Builds the settings in a local value and returns it only when everything has been read, so a
// caller never gets a half-filled result. An unknown company code or a column that is not in the
// schema ends in EVelmora. The optional fila also receives the raw row; it is not touched until
// the company's values have been converted, so those two failures leave its old content in place.
TAjustesEmpresa LeeAjustesEmpresa(db::Connection& connection, int codigo, QVariantMap* fila)
{
    // Shared by both queries below. It is declared before them so that it is destroyed after them,
    // whether the function returns or throws.
    db::Transaction t(connection, db::TransactionOptions{db::Isolation::ReadCommitted, true});
    // All columns are selected rather than a list taken from the table, because fila wants the
    // complete row and because an absent column can then be reported by name further down instead
    // of failing inside the SQL statement.
    db::Query q(t, QStringLiteral("SELECT * FROM EMPRESAS WHERE CODIGO = :CODIGO"));
    q.bind(QStringLiteral("CODIGO"), codigo);
    q.execute();
    // From here on q stays on this row. Every later q.field call depends on that, so next must not
    // be called on q again.
    if (!q.next()) throw EVelmora(QStringLiteral("Empresa no localizada."));

    // Every column is looked up before anything is copied: a schema without one fails whole.
    const auto indice = [&q](const char* columna) {
        // A negative index means the result has no such column. The message carries its name:
        // without VPPCSCODE in the schema, the text reads "Falta la columna VPPCSCODE en la tabla
        // EMPRESAS."
        const int i = q.fieldIndex(QString::fromLatin1(columna));
        if (i < 0)
            throw EVelmora(QStringLiteral("Falta la columna %1 en la tabla EMPRESAS.").arg(QString::fromLatin1(columna)));
        return i;
    };
    // Runs parallel to kCampos: entry n is the position of the column of row n. The conversion
    // loop relies on this pairing, so nothing may be skipped or reordered while filling it.
    QList<int> indices;
    indices.reserve(kCampos.size());
    for (const TCampoEmpresa& c : kCampos) indices.append(indice(c.columna));
    // Called only for the exception; the returned positions are dropped. CODIGO and the tariff
    // captions have no row in kCampos, so the loop above does not cover them. Of the captions, the
    // first and the last are looked up here.
    for (const char* columna : {"CODIGO", "TITULOTARIFA1", "TITULOTARIFA9", "SIIPERIODOMIN", "SIIPERIODOMAX"}) indice(columna);

    TAjustesEmpresa a;
    for (qsizetype n = 0; n < kCampos.size(); ++n) {
        const db::Field f = q.field(indices[n]);
        // The member pointer held in the table row selects the conversion at compile time. The
        // expression a.*miembro has a reference type, so the reference has to be stripped before
        // comparing; otherwise no test would match and every member would fall into the last
        // branch, the one for dates. That branch has no test of its own, so a new member type
        // needs its own case above it.
        std::visit([&](auto miembro) {
            using T = std::remove_cvref_t<decltype(a.*miembro)>;
            // Nulls become the neutral value of the type: empty text, 0, false, a default Currency
            // or an invalid date. For a bool only a stored 1 counts as true, so 0, -1 and 2 all
            // give false. After this step a null number can no longer be told from a stored 0.
            if constexpr (std::is_same_v<T, QString>)
                a.*miembro = f.isNull() ? QString() : f.asString();
            else if constexpr (std::is_same_v<T, int>)
                a.*miembro = f.isNull() ? 0 : f.asInt();
            else if constexpr (std::is_same_v<T, bool>)
                a.*miembro = !f.isNull() && f.asInt() == 1;
            else if constexpr (std::is_same_v<T, Currency>)
                a.*miembro = f.isNull() ? Currency() : f.asCurrency();
            else
                a.*miembro = f.isNull() ? QDate() : f.asDate();
        }, kCampos[n].destino);
    }

    // Asks the row again, because the converted member no longer shows whether the column was
    // null.
    const auto nulo = [&q](const char* columna) { return q.field(QString::fromLatin1(columna)).isNull(); };
    a.EmpresaCodigo = q.field(QStringLiteral("CODIGO")).asInt();
    // Null and 0 both mean that the company uses its own code here. Company 3 with a null
    // CLIENTESEMPRESA ends up with 3; with a stored 1 it keeps 1.
    if (a.EmpresaClientesEmpresa == 0) a.EmpresaClientesEmpresa = a.EmpresaCodigo;
    // Keeps "not set" apart from a stored state 0, which the conversion had merged.
    if (nulo("VIAJEESTADODEFECTO")) a.EmpresaViajeEstadoDefecto = -1;
    // A missing limit becomes the widest valid date, 1 January of year 1 below and 31 December
    // 9999 above, in place of the invalid date left by the conversion. Each end is handled
    // separately, so one may be open while the other is set.
    if (nulo("FACTURAFECHAOPERACIONMIN")) a.EmpresaFacturaFechaOperacionMin = QDate(1, 1, 1);
    if (nulo("FACTURAFECHAOPERACIONMAX")) a.EmpresaFacturaFechaOperacionMax = QDate(9999, 12, 31);
    // The year decides for the pair. With a null year the stored period is overwritten too: period
    // "07" without a year becomes year 1, period "01". If the year is present and only the period
    // is null, the period stays empty.
    if (nulo("SIIEJERCICIOMIN")) {
        a.EmpresaSIIEjercicioMin = 1;
        a.EmpresaSIIPeriodoMin = QStringLiteral("01");
    }
    // The upper end follows the same rule and opens to period "12" of year 9999.
    if (nulo("SIIEJERCICIOMAX")) {
        a.EmpresaSIIEjercicioMax = 9999;
        a.EmpresaSIIPeriodoMax = QStringLiteral("12");
    }
    // Derived from the mode loaded above: null, 0 and negative modes all leave the log off.
    a.EmpresaLogActivado = a.EmpresaLogMode > 0;
    a.EmpresaBakRutaLocal = conSeparador(a.EmpresaBakRutaLocal);
    a.EmpresaBakRutaUNC = conSeparador(a.EmpresaBakRutaUNC);
    // Nine caption columns exist: a larger count is held to them.
    a.EmpresaColumnasTarifas = std::clamp(a.EmpresaColumnasTarifas, 0, 9);
    // Captions are counted from 1 to match the column names, and slot 0 of the array is not
    // written. A count of 4 reads TITULOTARIFA1 to TITULOTARIFA4; a stored 12 has been cut to 9
    // and a negative count to 0, which reads none. The limit must be applied before this loop,
    // since the count forms both the column name and the array index.
    for (int i = 1; i <= a.EmpresaColumnasTarifas; ++i)
        a.TituloTarifa[static_cast<size_t>(i)] = q.field(QStringLiteral("TITULOTARIFA%1").arg(i)).asString();
    // A negative setting selects 8 decimals, so -1 gives 8 and 2 gives 2. A null column has
    // already become 0 and therefore means no decimals, not 8. The loaded members keep the stored
    // number; only the Dec members carry the resolved one.
    a.DecMostrar = a.EmpresaDecimalesMostrar < 0 ? 8 : a.EmpresaDecimalesMostrar;
    a.DecCalculosIntermedios = a.EmpresaDecimalesCalculos < 0 ? 8 : a.EmpresaDecimalesCalculos;
    a.DecMostrarTotales = 2;
    // The raw row, without the corrections made above: a null VIAJEESTADODEFECTO is not turned
    // into -1 here. Keys are in upper case whatever case the driver reports, so lookups must use
    // upper case as well.
    if (fila) {
        fila->clear();
        for (int i = 0; i < q.fieldCount(); ++i) fila->insert(q.fieldName(i).toUpper(), q.field(i).asVariant());
    }

    // Audit-log flags of the company's tables; a missing row leaves the flag off.
    db::Query l(t, QStringLiteral("SELECT TABLA, ACTIVADA FROM LOGTABLAS"));
    // The query has no company filter, so the same flags are read whichever company code was asked
    // for.
    l.execute();
    while (l.next()) {
        const QString tabla = l.field(QStringLiteral("TABLA")).asString();
        // Same reading as the bool settings: only a stored 1 switches the flag on, and null counts
        // as off.
        const bool activada = !l.field(QStringLiteral("ACTIVADA")).isNull() && l.field(QStringLiteral("ACTIVADA")).asInt() == 1;
        // Table names are compared without regard to case, and rows for other tables are ignored.
        // If a name appears twice, the row read last decides.
        if (tabla.compare(QLatin1String("Usuarios"), Qt::CaseInsensitive) == 0) a.EmpresaLogUsuariosActivado = activada;
        else if (tabla.compare(QLatin1String("Viajes"), Qt::CaseInsensitive) == 0) a.EmpresaLogViajesActivado = activada;
    }
    return a;
}
