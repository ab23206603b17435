#include "apps/velmora/Programa.h"

#include <QApplication>

#include "accounting/ui/ContaFacturas.h"
#include "core/DModPrincipal.h"
#include "core/EmpresaActual.h"
#include "core/ui/ConfiguracionEmpresa.h"
#include "core/ui/CopiaSeguridadVentanas.h"
#include "core/ui/ImportarPrincipal.h"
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
#include "masterdata/ui/VentanasTransportistasListados.h"
#include "masterdata/ui/VentanasVehiculos.h"
#include "output/ui/AnalVentanas.h"
#include "output/ui/EmpresaDocumentos.h"
#include "output/ui/EscaneoMultiple.h"
#include "output/ui/Informe.h"
#include "output/ui/SalidaInformesQt.h"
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
#include "treasury/ui/CobPrincipal.h"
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

void InstalaPrograma()
{
    static bool instalado = false;
    if (instalado) return;
    instalado = true;
    // Printing and previewing reports go through the desktop windows.
    InstalaSalidaInformesQt();
    // Every company load rebuilds the transport states' display styles.
    TEmpresaActual::InstalaAlCargar([](TContextoSesion& sesion) { masterdata::RefrescaEstilosTranspEstado(sesion.Conexion()); });
    // The windows the main window's menus open.
    masterdata::InstalaVentanasCatalogo();
    masterdata::InstalaVentanasEmpCargaDescarga();
    masterdata::InstalaVentanasClientes();
    masterdata::InstalaVentanasTransportistas();
    masterdata::InstalaBusquedaCorreosTransportistas();
    masterdata::InstalaVentanasVehiculos();
    masterdata::setAbreVehiculo(masterdata::AbreVehiculoDeTransportista);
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
    InstalaVentanasContaFacturas();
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
