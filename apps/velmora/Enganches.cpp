/*
 * Two fixed tables of hooks, and a query that tells which of the required ones are still unset.
 * Each entry of the first table carries a small check that looks at the hook's state when it is
 * called, either by name in the registry of core/Enganches.h or through the hook's own accessor.
 * The second table holds text only, a reason for each hook that may stay unset, and the query does
 * not read it. Nothing here installs a hook, so the answer depends on what the assembly has done
 * by the time of the call.
 */
#include "apps/velmora/Enganches.h"

#include "core/Enganches.h"
#include "core/ui/ConfiguracionEmpresa.h"
#include "trips/ui/Grupaje.h"

namespace {

// Builds the entry of a hook whose installer records its name. The name is both the label shown to
// the reader and the key of the lookup, so it must match the recorded string exactly, class or
// namespace prefix and any suffix in parentheses included; with a different spelling an installed
// hook would be listed as unset.
TEnganchePrograma registrado(const char* nombre, const char* cabecera, const char* funcion)
{
    // Latin-1 turns each byte into one character, so the names are kept to plain ASCII
    // ("InstalaAnadirViajes"); an accented letter in a UTF-8 source would become two characters
    // and the key would no longer match.
    const QString n = QString::fromLatin1(nombre);
    // The check keeps its own copy of the name, because it lives on in the static table after this
    // function has returned and a reference to n would dangle. The registry is not asked here but
    // at each call of the check, so the table may be built before the hooks are set.
    return {n, QString::fromLatin1(cabecera), QString::fromLatin1(funcion), [n] { return enganches::Instalado(n); }};
}

} // namespace

// Entries come in two forms. Most go through registrado; the four written out in full
// (EditorModelo, Certificados, ConexionSII, AbreViajeHook) are reached through an accessor, and
// their check tests whether the function object it returns holds anything. The name tells apart
// entries that share header and function: InstalaBuscadorDirecciones appears three times, as
// (Clientes), (Transportistas) and (Conductores), so setting one kind leaves the other two
// reported.
const QList<TEnganchePrograma>& EnganchesPrograma()
{
    // Built once, at the first call, and kept until the program ends, which is why a reference can
    // be handed out. The order of the entries is also the order of the names EnganchesSinInstalar
    // returns.
    static const QList<TEnganchePrograma> lista = {
        // core and output
        registrado("TEmpresaActual::InstalaAlCargar", "core/EmpresaActual.h", "InstalaAlCargar"),
        {QStringLiteral("TfrmEmpresa::EditorModelo"), QStringLiteral("core/ui/ConfiguracionEmpresa.h"), QStringLiteral("EditorModelo"),
         [] { return bool(TfrmEmpresa::EditorModelo()); }},
        {QStringLiteral("TfrmEmpresa::Certificados"), QStringLiteral("core/ui/ConfiguracionEmpresa.h"), QStringLiteral("Certificados"),
         [] { return bool(TfrmEmpresa::Certificados()); }},
        {QStringLiteral("TfrmEmpresa::ConexionSII"), QStringLiteral("core/ui/ConfiguracionEmpresa.h"), QStringLiteral("ConexionSII"),
         [] { return bool(TfrmEmpresa::ConexionSII()); }},
        registrado("InstalaReportOutput", "output/ReportOutput.h", "InstalaReportOutput"),
        registrado("TVelMultiprint::InstalaEditorCorreo", "output/VelMultiprint.h", "InstalaEditorCorreo"),
        registrado("InstalaContabilidadCopias", "core/ui/CopiaSeguridadVentanas.h", "InstalaContabilidadCopias"),
        registrado("InstalaVentanaCorreoPrueba", "core/ui/CorreoPrueba.h", "InstalaVentanaCorreoPrueba"),
        registrado("InstalaSelectorInformes", "output/UtilidadesInformes.h", "InstalaSelectorInformes"),
        registrado("InstalaSeleccionViajeEscaneo", "output/ui/EscaneoMultiple.h", "InstalaSeleccionViajeEscaneo"),
        // the window kit: which windows the security lets the user open
        registrado("widgets::setWindowAccess", "widgets/WindowPolicy.h", "setWindowAccess"),
        // the e-mail window's address searches: the program's search windows of each kind
        registrado("InstalaBuscadorDirecciones(Clientes)", "output/ui/CorreoElectronico.h", "InstalaBuscadorDirecciones"),
        registrado("InstalaBuscadorDirecciones(Transportistas)", "output/ui/CorreoElectronico.h", "InstalaBuscadorDirecciones"),
        registrado("InstalaBuscadorDirecciones(Conductores)", "output/ui/CorreoElectronico.h", "InstalaBuscadorDirecciones"),
        // master data
        registrado("masterdata::setAbreVehiculo", "masterdata/ui/EnlacesFichas.h", "setAbreVehiculo"),
        registrado("masterdata::setEliminaVehiculo", "masterdata/ui/EnlacesFichas.h", "setEliminaVehiculo"),
        registrado("masterdata::InstalaAccionesEmpresasCarga", "masterdata/ui/VentanasClientes.h", "InstalaAccionesEmpresasCarga"),
        // trips
        registrado("trips::InstalaBuscaFacturas", "trips/ui/VentanaViaje.h", "InstalaBuscaFacturas"),
        registrado("trips::InstalaDesenlacePortic", "trips/DModViajes.h", "InstalaDesenlacePortic"),
        {QStringLiteral("TfrmGrupaje::AbreViajeHook"), QStringLiteral("trips/ui/Grupaje.h"), QStringLiteral("AbreViajeHook"),
         [] { return bool(trips::TfrmGrupaje::AbreViajeHook()); }},
        // sales
        registrado("TfrmFactura::InstalaBusquedaFactura", "sales/ui/VentanaFactura.h", "InstalaBusquedaFactura"),
        registrado("TfrmFactura::InstalaAnadirViajes", "sales/ui/VentanaFactura.h", "InstalaAnadirViajes"),
        registrado("TfrmFactura::InstalaAnadirAlbaranes", "sales/ui/VentanaFactura.h", "InstalaAnadirAlbaranes"),
        registrado("TfrmFacturaLinea::InstalaBusquedaArticulo", "sales/ui/LineaFactura.h", "InstalaBusquedaArticulo"),
        registrado("TDMFacturas::InstalaAsientoFactura", "sales/DModFacturas.h", "InstalaAsientoFactura"),
        registrado("TfrmDocumentoVentaLinea::InstalaBusquedaArticulo", "sales/ui/VentanaDocumentoVenta.h", "InstalaBusquedaArticulo"),
        // purchases and treasury
        registrado("TDMFacturasAjenas::InstalaAsientoFacturaRecibida", "treasury/DModFacturasAjenas.h", "InstalaAsientoFacturaRecibida"),
        registrado("TfrmFacturaAjena::InstalaAnadirViajes", "treasury/ui/FacturaAjena.h", "InstalaAnadirViajes"),
        registrado("TfrmFacturaAjena::InstalaAnadirRepostajes", "treasury/ui/FacturaAjena.h", "InstalaAnadirRepostajes"),
        registrado("TfrmFacturaAjena::InstalaAnadirAlbaranes", "treasury/ui/FacturaAjena.h", "InstalaAnadirAlbaranes"),
        registrado("TfrmFacturaAjena::InstalaAsientoPago", "treasury/ui/FacturaAjena.h", "InstalaAsientoPago"),
        registrado("TfrmFacturaAjenaLinea::InstalaBusquedaArticulo", "treasury/ui/FacturaAjenaLinea.h", "InstalaBusquedaArticulo"),
        registrado("treasury::InstalaAccionesFacturasAjenas", "treasury/ui/FacturasAjenasPrincipal.h", "InstalaAccionesFacturasAjenas"),
        registrado("treasury::InstalaAperturaFacturaEstado", "treasury/ui/EstadoFact.h", "InstalaAperturaFacturaEstado"),
        registrado("InstalaAperturaRemesa", "treasury/ui/AperturaRemesa.h", "InstalaAperturaRemesa"),
        registrado("InstalaAperturaCobro", "treasury/ui/AperturaCobro.h", "InstalaAperturaCobro"),
        registrado("TDMCobCobro::InstalaAsientoTesoreria", "treasury/DModCobro.h", "InstalaAsientoTesoreria"),
        registrado("TDMRemRemesa::InstalaAsientoRemesa", "treasury/Remesa.h", "InstalaAsientoRemesa"),
        registrado("TDMRemRemesa::InstalaAnulaAsientoRemesa", "treasury/Remesa.h", "InstalaAnulaAsientoRemesa"),
        registrado("TDMAsientos::InstalaCreaSubcuenta", "ledgrid/DModAsientos.h", "InstalaCreaSubcuenta"),
    };
    return lista;
}

// These entries have no check, so an unset hook listed here is never reported; the header and
// function pair identifies it and the reason justifies its place. Being listed does not mean the
// assembly leaves it alone: InstalaPrograma calls InstalaVentanasRemesa and InstalaVentanaCobro.
// If a default named in a reason goes away, the hook belongs in the other table, with a check.
const QList<TEngancheOpcional>& EnganchesOpcionales()
{
    static const QList<TEngancheOpcional> lista = {
        {QStringLiteral("core/IDialogs.h"), QStringLiteral("InstalaDialogos"),
         QStringLiteral("the start-up (EjecutaVelmora) and each service host install their boxes")},
        {QStringLiteral("core/ui/SeleccionEmpresa.h"), QStringLiteral("InstalaEditorEmpresa"),
         QStringLiteral("set by the start-up (EjecutaVelmora) before the company chooser is shown")},
        {QStringLiteral("ledgrid/MensajesLedgrid.h"), QStringLiteral("InstalaCallbackMensajes"),
         QStringLiteral("the library's boxes: set by InstalaVentanasContabilidad (accounting/ui/ConfigContable.h), which also hands them to libledgrid.so (LedgridInstalaMensajes)")},
        {QStringLiteral("trips/ReglasViaje.h"), QStringLiteral("InstalaReglasViaje"), QStringLiteral("rules of one trips data module")},
        {QStringLiteral("trips/ReglasViaje.h"), QStringLiteral("InstalaReglasLineas"), QStringLiteral("rules of one trips data module")},
        {QStringLiteral("trips/ReglasViaje.h"), QStringLiteral("InstalaReglasCabecera"), QStringLiteral("rules of one trips data module")},
        {QStringLiteral("trips/ReglasViaje.h"), QStringLiteral("InstalaLugaresLinea"), QStringLiteral("rules of one trips data module")},
        {QStringLiteral("trips/ReglasViaje.h"), QStringLiteral("InstalaCabeceraViaje"), QStringLiteral("rules of one trips data module")},
        {QStringLiteral("trips/ReglasViaje.h"), QStringLiteral("InstalaCamposViaje"), QStringLiteral("fields of one trips data module")},
        {QStringLiteral("masterdata/ui/VentanasClientes.h"), QStringLiteral("InstalaPaginaTarifasCliente"),
         QStringLiteral("without one the customer window shows the customer's tariffs itself")},
        {QStringLiteral("logistics/ui/VentanasReparaciones.h"), QStringLiteral("InstalaFacturacionReparaciones"),
         QStringLiteral("without one \"Facturar\" runs the issued-invoices module's repair invoicing")},
        {QStringLiteral("treasury/ui/SeleccionOrigenes.h"), QStringLiteral("InstalaMuestraSeleccionOrigen"),
         QStringLiteral("without one the pickers are shown modally (tests replace the run)")},
        {QStringLiteral("treasury/ui/RemRemesa.h"), QStringLiteral("InstalaVentanasRemesa"),
         QStringLiteral("a window installer; its session defaults to the main data module's")},
        {QStringLiteral("treasury/ui/CobCobroLote.h"), QStringLiteral("InstalaVentanaCobro"),
         QStringLiteral("a window installer; its session defaults to the main data module's")},
        {QStringLiteral("treasury/ui/EstadoFact.h"), QStringLiteral("InstalaVentanaEstadoFact"),
         QStringLiteral("a window installer; its session defaults to the main data module's")},
        {QStringLiteral("widgets/WindowRegistry.h"), QStringLiteral("setWindowShower"),
         QStringLiteral("set by the main window (TfrmPrincipal) to show the kit's windows in its work area; without one they show on their own")},
        {QStringLiteral("widgets/LookupSearch.h"), QStringLiteral("setLookupSearchShower"),
         QStringLiteral("without one a look-up's search window is shown modally (tests replace it)")},
        {QStringLiteral("sales/ui/VentanaFactura.h"), QStringLiteral("InstalaBusquedasFactura"),
         QStringLiteral("installs the invoice window's two searches, listed on their own")},
    };
    return lista;
}

// Worked out afresh at each call, so it is meaningful once InstalaPrograma has returned; called
// earlier it also names hooks that are merely not set yet. An empty list means that every check
// passed. If only the grouping window's hook were empty, the result would be the single name
// "TfrmGrupaje::AbreViajeHook".
QStringList EnganchesSinInstalar()
{
    QStringList r;
    // Every entry must have its check filled in: one written by hand without the fourth value
    // still compiles, but calling its empty std::function throws std::bad_function_call here.
    for (const TEnganchePrograma& e : EnganchesPrograma())
        if (!e.instalado()) r << e.nombre;
    return r;
}
