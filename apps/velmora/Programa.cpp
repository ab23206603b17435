#include "apps/velmora/Programa.h"

#include "core/ui/MenuPrincipal.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTextEdit>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include "accounting/ContabilidadLocal.h"
#include "accounting/ui/ConfigContable.h"
#include "accounting/sii/AEATSII.h"
#include "accounting/ui/ConexionSII.h"
#include "accounting/ui/ReenlaceAsientos.h"
#include "core/ui/CorreoPrueba.h"
#include "output/ui/CorreoElectronico.h"
#include "accounting/ui/ContaFacturas.h"
#include "core/DModPrincipal.h"
#include "core/EmpresaActual.h"
#include "output/Documentos.h"
#include "core/ui/ConfiguracionEmpresa.h"
#include "core/ui/CopiaSeguridadVentanas.h"
#include "core/ui/ImportarPrincipal.h"
#include "base/Excepciones.h"
#include "core/Arranque.h"
#include "core/Registro.h"
#include "logistics/ui/ArticulosBuscar.h"
#include "logistics/ui/VentanasAlbaranes.h"
#include "logistics/ui/VentanasArticulos.h"
#include "logistics/ui/VentanasReparaciones.h"
#include "logistics/ui/VentanasTransitario.h"
#include "masterdata/TranspEstados.h"
#include "masterdata/ui/VentanasCatalogo.h"
#include "masterdata/ui/VentanasAgenda.h"
#include "masterdata/ui/VentanasClientes.h"
#include "masterdata/ui/VentanasConductores.h"
#include "masterdata/ui/EnlacesFichas.h"
#include "masterdata/ui/VentanasEmpCargaDescarga.h"
#include "masterdata/ui/VentanasTransportistas.h"
#include "masterdata/ui/BuscadorCorreos.h"
#include "masterdata/ui/VentanasTransportistasListados.h"
#include "masterdata/ui/VentanasVehiculos.h"
#include "output/ui/AnalVentanas.h"
#include "output/ui/EmpresaDocumentos.h"
#include "output/ui/EscaneoMultiple.h"
#include "output/ui/Informe.h"
#include "output/ui/SalidaInformesQt.h"
#include "output/ReportTemplate.h"
#include "porttrips/ui/PorticRecibido.h"
#include "sales/ui/FacturacionAlbaranes.h"
#include "sales/ui/FacturacionViajes.h"
#include "sales/ui/ImportacionFacturas.h"
#include "sales/ui/ListadosFacturas.h"
#include "sales/ui/Servicios.h"
#include "sales/ui/Suscripciones.h"
#include "sales/ui/FacturasConfiguracion.h"
#include "sales/ui/FacturasPrincipal.h"
#include "sales/ui/VentanaFactura.h"
#include "sales/ui/VentanasPresupuestos.h"
#include "treasury/ui/CobCobroLote.h"
#include "treasury/ui/Cheques.h"
#include "treasury/ui/EstadoFact.h"
#include "treasury/ui/FacturaAjena.h"
#include "treasury/ui/BusquedaFacturasAjenas.h"
#include "treasury/ui/CobPrincipal.h"
#include "treasury/ui/FacturaAjenaLinea.h"
#include "treasury/ui/FacturasRecibidasPrograma.h"
#include "treasury/ContaRemesas.h"
#include "treasury/ui/ContaCobros.h"
#include "treasury/ui/RemPrincipal.h"
#include "treasury/ui/RemRemesa.h"
#include "treasury/ui/VentanasAcreedores.h"
#include "trips/ui/AsignarVehiculos.h"
#include "trips/ui/GrupajesPrincipal.h"
#include "trips/ui/Rutas.h"
#include "trips/ui/ValenciaportRecibido.h"
#include "trips/ui/ViajesBusqueda.h"
#include "trips/ui/VentanaViaje.h"

// ---- The program as shipped (issue Q3): the seams the windows and data modules rely on that only
// the program itself connects, and the local accounting of each company load. The hooks the
// assembly must set are listed in apps/velmora/Enganches.cpp.
namespace {

TContextoSesion* SesionPrincipal()
{
    TDMPrincipal* dm = DMPrincipal();
    return dm ? &dm->Contexto() : nullptr;
}

// The shipped files the program needs and cannot find, written to the log at each company load.
void CompruebaFicherosInstalados()
{
    if (!QFileInfo(ScriptMaestroTransportes()).isFile())
        RegistraMensaje(NivelRegistro::Error, QStringLiteral("No se encuentra el script maestro de la base de datos: ") + ScriptMaestroTransportes());
    try {
        contabilidad::ScriptMaestroContabilidad();
    } catch (const std::exception& e) {
        RegistraMensaje(NivelRegistro::Error, TextoExcepcion(e));
    }
    const QString plantillas = report::templatesFolder();
    if (!QDir(plantillas).exists(QStringLiteral("factura.vlr")))
        RegistraMensaje(NivelRegistro::Error, QStringLiteral("No se encuentran las plantillas de los informes: ") + plantillas);
}

void InstalaProgramaComoSeEntrega()
{
    // Each company load makes the local accounting complete (first run, demo company) and hands
    // the session's settings folder to the accounting library; a missing library or file is logged.
    TEmpresaActual::InstalaAlCargar([](TContextoSesion& sesion) {
        contabilidad::PreparaContabilidadSesion(sesion);
        CompruebaFicherosInstalados();
    });
    // The incident dialog's invoice searches: the issued- and received-invoice searches.
    trips::InstalaBuscaFacturas(
        [](TContextoSesion& sesion, QWidget* padre) -> std::optional<trips::FacturaElegida> {
            sales::TfrmFacturasBusqueda d(sesion, padre);
            if (d.exec() != QDialog::Accepted || d.FacturaSeleccionada.Numero <= 0) return std::nullopt;
            trips::FacturaElegida f;
            f.ano = d.FacturaSeleccionada.Ano;
            f.serie = d.FacturaSeleccionada.Serie;
            f.numero = d.FacturaSeleccionada.Numero;
            f.tipoEmisor = 1;
            f.emisorCodigo = d.CliCodigo;
            f.emisorNombre = d.CliRazonSocial;
            f.base = d.BaseImponible;
            f.total = d.Total;
            return f;
        },
        [](TContextoSesion& sesion, QWidget* padre) -> std::optional<trips::FacturaElegida> {
            treasury::TfrmFacturaAjenaBusqueda d(sesion, nullptr, padre);
            if (d.exec() != QDialog::Accepted || d.FacturaSeleccionada.value(QStringLiteral("NUMERO")).toInt() <= 0)
                return std::nullopt;
            trips::FacturaElegida f;
            f.ano = d.FacturaSeleccionada.value(QStringLiteral("ANO")).toInt();
            f.serie = d.FacturaSeleccionada.value(QStringLiteral("SERIE")).toString();
            f.numero = d.FacturaSeleccionada.value(QStringLiteral("NUMERO")).toInt();
            f.tipoEmisor = 2;
            f.emisorCodigo = d.EmisorCodigo;
            f.emisorNombre = d.EmisorRazonSocial;
            f.emisorTipo = d.EmisorTipo;
            f.base = d.BaseImponible;
            f.total = d.Total;
            return f;
        });
    // The received-invoice line's article search by code, reference or bar code.
    treasury::TfrmFacturaAjenaLinea::InstalaBusquedaArticulo([](QWidget* padre, const QString& referencia) {
        TContextoSesion* s = SesionPrincipal();
        return s ? logistics::BuscaArticulo(*s, referencia, padre).value_or(0) : 0;
    });
    // The SII certificate list of the company settings: the PKCS#12 files of the user's store.
    TfrmEmpresa::Certificados() = [] {
        QStringList nombres;
        sii::ListaCertificados(nombres);
        return nombres;
    };
    // ... its test server, trusted roots and the import of the company's certificate.
    TfrmEmpresa::ConexionSII() = [](QWidget* padre) { return sii::MuestraConexionSII(padre); };
    // The test messages of the company's and the user's accounts, in the e-mail window.
    InstalaVentanaCorreoPrueba([](const TCorreoPrueba& prueba, const QString& para, QWidget* padre) -> std::optional<bool> {
        TContextoSesion* s = SesionPrincipal();
        if (!s) return std::nullopt;
        TfrmCorreoElectronico w(*s, s->Empresa().EmailConfigGeneral, s->Empresa(), padre);
        w.EmailConfigParams = prueba.cuenta;
        w.cbPara()->setEditText(para);
        w.edtAsunto()->setText(prueba.asunto);
        w.redtMensaje()->setPlainText(prueba.cuerpo.join(QLatin1Char('\n')));
        w.Enviar();
        return w.EnvioCorrecto;
    });
}

} // namespace
// ---- end of the program as shipped

void InstalaPrograma()
{
    static bool instalado = false;
    if (instalado) return;
    instalado = true;
    InstalaProgramaComoSeEntrega();
    // Printing and previewing reports go through the desktop windows.
    InstalaSalidaInformesQt();
    // Every company load rebuilds the transport states' display styles.
    TEmpresaActual::InstalaAlCargar([](TContextoSesion& sesion) { masterdata::RefrescaEstilosTranspEstado(sesion.Conexion()); });
    // ... and finishes the document files whose rows were committed when the program stopped,
    // and removes those of rows it never committed.
    TEmpresaActual::InstalaAlCargar([](TContextoSesion& sesion) {
        try {
            TerminaPasosDocumentos(sesion.Conexion(), sesion.Empresa());
        } catch (const std::exception& e) {
            qWarning().noquote() << QStringLiteral("No se han podido completar los ficheros de documentos pendientes:") << TextoExcepcion(e);
        }
    });
    // Wherever a window opens, the window policy of the security catalogue decides.
    InstalaAccesoVentanas();
    // The windows the main window's menus open.
    masterdata::InstalaVentanasCatalogo();
    masterdata::InstalaVentanasEmpCargaDescarga();
    masterdata::InstalaVentanasClientes();
    masterdata::InstalaVentanasTransportistas();
    masterdata::InstalaBusquedasCorreos();
    masterdata::InstalaVentanasVehiculos();
    masterdata::setAbreVehiculo(masterdata::AbreVehiculoDeTransportista);
    masterdata::setEliminaVehiculo(masterdata::EliminaVehiculoDeTransportista);
    masterdata::InstalaVentanasConductores();
    masterdata::InstalaVentanasAgenda();
    InstalaVentanasDocumentos();
    output::InstalaVentanasAnalitica();
    logistics::InstalaVentanasLogistica();
    logistics::InstalaVentanasTransitario();
    logistics::InstalaVentanasArticulos();
    logistics::InstalaVentanasTaller();
    InstalaVentanaImportar();
    InstalaVentanaCopiaSeguridad();
    // The company's accounting database goes into its copies (and back), and a ledger left out
    // of them gets its documents linked again after a restore.
    contabilidad::InstalaContabilidadDeCopias();
    treasury::InstalaVentanasAcreedores();
    treasury::InstalaVentanasCobros();
    treasury::InstalaVentanaCobro();
    InstalaVentanaContaCobros();
    treasury::InstalaVentanasRemesa();
    InstalaAsentarRemesa();
    treasury::InstalaVentanasRemesas();
    treasury::InstalaVentanasCheques();
    sales::InstalaVentanasPresupuestos();
    sales::InstalaVentanasFactura();
    sales::InstalaVentanaFacturas();
    sales::InstalaVentanasConfiguracionFacturas();
    sales::InstalaVentanasFacturacionAlbaranes();
    sales::InstalaVentanasFacturacionViajes();
    sales::InstalaVentanaImportacionOrmel();
    sales::InstalaVentanaListadosFacturas();
    sales::InstalaVentanasServicios();
    sales::InstalaVentanasSuscripciones();
    treasury::InstalaVentanasFacturasRecibidas();
    // The invoice status window opens an invoice of either kind in its own window.
    treasury::InstalaAperturaFacturaEstado([](TContextoSesion& s, bool recibida, int ano, const QString& serie, int numero) -> QWidget* {
        if (recibida) return treasury::AbreFacturaAjena(s, treasury::TClaveFacturaAjena{ano, serie, numero});
        return sales::AbreFactura(s, sales::TClaveFactura{ano, serie, numero});
    });
    InstalaVentanasContaFacturas();
    InstalaVentanasContabilidad();
    trips::InstalaVentanaViaje();
    InstalaPlanificador();
    InstalaVentanasRutas();
    trips::InstalaVentanasGrupajes();
    InstalaVentanaEscaneoMultiple();
    // Pages met before the first code page go to the trip the user picks in the trip search.
    InstalaSeleccionViajeEscaneo([]() -> std::optional<TViajeElegido> {
        TDMPrincipal* dm = DMPrincipal();
        if (!dm) return std::nullopt;
        const auto viaje = trips::EligeViaje(dm->Contexto(), QApplication::activeWindow());
        if (!viaje) return std::nullopt;
        return TViajeElegido{dm->Contexto().EmpresaCodigo(), viaje->first, viaje->second};
    });
    portmessages::InstalaVentanasPortic();
    portmessages::InstalaVentanasValenciaport();
    // The company settings edit report models with the report-model window.
    TfrmEmpresa::EditorModelo() = [](QWidget* padre, TDMInformes& modulo, int codigo) {
        TfrmInforme w(padre, &modulo);
        if (codigo < 0) w.NuevoInforme();
        else w.ModificaInforme(codigo);
    };
}
