/*
 * Holds the table of the main menu and works out from it which permissions bear on each menu entry
 * and each window. Permission rules name components of a form; those of the main form name menus
 * or menu items, and the table links such an item to the window it opens. For the menu,
 * PermisosMenu sorts the named components into whole menus and single items. For windows,
 * InstalaAccesoVentanas registers a callback that has PermisosVentana search the table, with rules
 * that ReglasFormulario merges from the security module and the catalogue.
 */
#include "core/ui/MenuPrincipal.h"

#include <algorithm>

#include <QSet>

#include "core/CatalogoPermisos.h"
#include "core/Seguridad.h"
#include "widgets/WindowPolicy.h"

#include <QHash>

using namespace Qt::StringLiterals;

// Each row gives the top-level menu, the submenu or an empty text, the caption, the action name,
// the window's component name and the kind of item. Action names are what permission rules refer
// to, so renaming one here detaches it from its rules. A component may appear in several rows:
// frmAlmacenesPrincipal is opened by MnuAlmacenes under Mantenimientos and by
// MnuLogisticaAlmacenes under Logística, and PermisosVentana takes both into account.
const QList<TItemMenu>& ItemsMenuPrincipal()
{
    constexpr auto S = TTipoItemMenu::Separador;
    constexpr auto H = TTipoItemMenu::Hijo;
    constexpr auto M = TTipoItemMenu::Modal;
    constexpr auto P = TTipoItemMenu::Propio;
    // Built on the first call and kept for the life of the program, so callers may hold the
    // reference. Separators have no caption, action or component, and some Propio items have an
    // action but no component, so code that searches by component has to skip the empty ones.
    static const QList<TItemMenu> items{
        {u"Empresa"_s, u""_s, u"Seleccionar"_s, u"MnuSeleccionarEmpresa"_s, u"frmSeleccionEmpresa"_s, P},
        {u"Mantenimientos"_s, u""_s, u"Clientes"_s, u"MnuClientes"_s, u"frmClientePrincipal"_s, H},
        {u"Mantenimientos"_s, u""_s, u"Grupos de clientes"_s, u"MnuClientesGrupos"_s, u"frmClientesGruposPrincipal"_s, H},
        {u"Mantenimientos"_s, u""_s, {}, {}, {}, S},
        {u"Mantenimientos"_s, u""_s, u"Transportistas"_s, u"MnuTransportistas"_s, u"frmTransportistasPrincipal"_s, H},
        {u"Mantenimientos"_s, u""_s, u"Conductores"_s, u"MnuConductores"_s, u"frmConductoresPrincipal"_s, H},
        {u"Mantenimientos"_s, u""_s, u"Vehículos"_s, u"MnuVehiculos"_s, u"frmVehiculosPrincipal"_s, H},
        {u"Mantenimientos"_s, u""_s, {}, {}, {}, S},
        {u"Mantenimientos"_s, u""_s, u"Proveedores"_s, u"MnuProveedores"_s, u"FrmProveedorPrincipal"_s, H},
        {u"Mantenimientos"_s, u""_s, u"Acreedores"_s, u"MnuAcreedores"_s, u"FrmAcreedorPrincipal"_s, H},
        {u"Mantenimientos"_s, u""_s, {}, {}, {}, S},
        {u"Mantenimientos"_s, u""_s, u"Empresas de carga/descarga"_s, u"MnuEmpCargaDescarga"_s, u"frmEmpCargaDescargaPrincipal"_s, H},
        {u"Mantenimientos"_s, u""_s, u"Kilometrajes"_s, u"MnuKilometrajes"_s, u"frmKilometrajePrincipal"_s, H},
        {u"Mantenimientos"_s, u"Países, provincias y poblaciones"_s, u"Países"_s, u"MnuPaises"_s, u"FrmPaisPrincipal"_s, H},
        {u"Mantenimientos"_s, u"Países, provincias y poblaciones"_s, u"Provincias"_s, u"MnuProvincias"_s, u"FrmProvinciaPrincipal"_s, H},
        {u"Mantenimientos"_s, u"Países, provincias y poblaciones"_s, u"Poblaciones (origen/destino)"_s, u"MnuPoblaciones"_s, u"frmPoblacionesPrincipal"_s, H},
        {u"Mantenimientos"_s, u""_s, {}, {}, {}, S},
        {u"Mantenimientos"_s, u""_s, u"Familias de artículos"_s, u"MnuFamilias"_s, u"frmFamiliasPrincipal"_s, H},
        {u"Mantenimientos"_s, u""_s, u"Artículos"_s, u"MnuArticulos"_s, u"frmArticulosPrincipal"_s, H},
        {u"Mantenimientos"_s, u""_s, u"Almacenes"_s, u"MnuAlmacenes"_s, u"frmAlmacenesPrincipal"_s, H},
        {u"Mantenimientos"_s, u""_s, {}, {}, {}, S},
        {u"Mantenimientos"_s, u""_s, u"Estados de transportes"_s, u"MnuTranspEstado"_s, u"frmTranspEstadoPrincipal"_s, H},
        {u"Mantenimientos"_s, u""_s, u"Tipos de vehículos"_s, u"MnuTipoVehiculo"_s, u"frmTipoVehiculoPrincipal"_s, H},
        {u"Mantenimientos"_s, u""_s, u"Tipos de gastos"_s, u"MnuTipoGasto"_s, u"frmTipoGastoPrincipal"_s, H},
        {u"Mantenimientos"_s, u""_s, u"Tipos de conceptos facturables"_s, u"MnuTipoConceptoFacturacion"_s, u"frmTipoConceptoFacturacionPrincipal"_s, H},
        {u"Mantenimientos"_s, u""_s, u"Tipos de contratos"_s, u"MnuTiposContrato"_s, u"frmTiposContratoPrincipal"_s, H},
        {u"Mantenimientos"_s, u""_s, u"Tipos de incremento"_s, u"MnuTipoIncremento"_s, u"frmTipoIncrementoPrincipal"_s, H},
        {u"Mantenimientos"_s, u""_s, u"Tipos de dieta"_s, u"MnuTipoDieta"_s, u"frmTipoDietaPrincipal"_s, H},
        {u"Mantenimientos"_s, u""_s, u"Tipos de incidencia"_s, u"MnuTipoIncidencia"_s, u"frmTipoIncidenciaPrincipal"_s, H},
        {u"Mantenimientos"_s, u""_s, u"Tipos de documento"_s, u"MnuTiposDocumento"_s, u"frmTiposDocumentoPrincipal"_s, H},
        {u"Mantenimientos"_s, u""_s, {}, {}, {}, S},
        {u"Mantenimientos"_s, u""_s, u"Tipos de contenedores"_s, u"MnuTipoContenedores"_s, u"frmTipoContenedoresPrincipal"_s, H},
        {u"Mantenimientos"_s, u""_s, u"Intermediarios"_s, u"MnuIntermediarios"_s, u"frmIntermediariosPrincipal"_s, H},
        {u"Mantenimientos"_s, u""_s, u"Navieras"_s, u"MnuNavieras"_s, u"frmNavierasPrincipal"_s, H},
        {u"Mantenimientos"_s, u""_s, u"Exportadores"_s, u"MnuExportadores"_s, u"frmExportadoresPrincipal"_s, H},
        {u"Mantenimientos"_s, u""_s, {}, {}, {}, S},
        {u"Mantenimientos"_s, u""_s, u"Agenda y tareas"_s, u"MnuAgenda"_s, u"frmAgendaPrincipal"_s, H},
        {u"Mantenimientos"_s, u""_s, {}, {}, {}, S},
        {u"Mantenimientos"_s, u""_s, u"Bancos"_s, u"MnuBancos"_s, u"frmBancosPrincipal"_s, H},
        {u"Mantenimientos"_s, u""_s, u"Instrumentos"_s, u"MnuMedioPago"_s, u"FrmMedioPagoPrincipal"_s, H},
        {u"Mantenimientos"_s, u""_s, u"Formas de pago"_s, u"MnuFormasDePago"_s, u"frmFormasDePagoPrincipal"_s, H},
        {u"Mantenimientos"_s, u""_s, {}, {}, {}, S},
        {u"Mantenimientos"_s, u""_s, u"Delegaciones"_s, u"MnuDelegaciones"_s, u"frmDelegacionesPrincipal"_s, H},
        {u"Transportes"_s, u""_s, u"Transportes"_s, u"MnuViajes"_s, u"frmViajesPrincipal"_s, H},
        {u"Transportes"_s, u""_s, u"Planificador"_s, u"MnuPlanificador"_s, u"frmAsignarVehiculos"_s, H},
        {u"Transportes"_s, u""_s, {}, {}, {}, S},
        {u"Transportes"_s, u""_s, u"Grupajes"_s, u"MnuGrupajes"_s, u"frmGrupajesPrincipal"_s, H},
        {u"Transportes"_s, u""_s, {}, {}, {}, S},
        {u"Transportes"_s, u""_s, u"Rutas"_s, u"MnuRutas"_s, u"frmRutaPrincipal"_s, H},
        {u"Suscripciones"_s, u""_s, u"Servicios"_s, u"MnuServicios"_s, u"frmServiciosPrincipal"_s, H},
        {u"Suscripciones"_s, u""_s, u"Suscripciones"_s, u"MnuSuscripciones"_s, u"frmSuscripcionesPrincipal"_s, H},
        {u"Suscripciones"_s, u""_s, {}, {}, {}, S},
        {u"Suscripciones"_s, u""_s, u"Gestión"_s, u"MnuSuscripcionesGestion"_s, u"frmSuscripcionesGestion"_s, H},
        {u"Ventas"_s, u""_s, u"Presupuestos"_s, u"MnuPresupuestos"_s, u"frmPresupuestosPrincipal"_s, H},
        {u"Ventas"_s, u""_s, u"Albaranes"_s, u"MnuAlbaranes"_s, u"frmAlbaranesPrincipal"_s, H},
        {u"Ventas"_s, u""_s, u"Facturas"_s, u"MnuFacturas"_s, u"frmFacturasPrincipal"_s, H},
        {u"Ventas"_s, u""_s, {}, {}, {}, S},
        {u"Ventas"_s, u""_s, u"Asentar facturas"_s, u"MnuContaFacCli"_s, u"FrmContaFacCli"_s, M},
        {u"Ventas"_s, u""_s, {}, {}, {}, S},
        {u"Ventas"_s, u""_s, u"Importar desde Ormel Tessar Office™"_s, u"MnuImportarOrmel"_s, u"FrmImportarOrmel"_s, M},
        {u"Compras"_s, u""_s, u"Facturas recibidas y gastos"_s, u"MnuFacturasAjenas"_s, u"frmFacturasAjenasPrincipal"_s, H},
        {u"Compras"_s, u""_s, {}, {}, {}, S},
        {u"Compras"_s, u""_s, u"Asentar facturas"_s, u"MnuContaFacProv"_s, u"FrmContaFacProv"_s, M},
        {u"Tesorería"_s, u""_s, u"Estado de facturación"_s, u"MnuEstadoFact"_s, u"frmEstadoFact"_s, H},
        {u"Tesorería"_s, u""_s, {}, {}, {}, S},
        {u"Tesorería"_s, u""_s, u"Movimientos"_s, u"MnuCobros"_s, u"FrmCobPrincipal"_s, H},
        {u"Tesorería"_s, u""_s, u"Cartera"_s, u"MnuCartera"_s, u"FrmCarteraPrincipal"_s, H},
        {u"Tesorería"_s, u""_s, u"Remesas"_s, u"MnuRemesas"_s, u"FrmRemPrincipal"_s, H},
        {u"Tesorería"_s, u""_s, u"Cheques"_s, u"MnuCheques"_s, u"frmChequesPrincipal"_s, H},
        {u"Tesorería"_s, u""_s, {}, {}, {}, S},
        {u"Tesorería"_s, u""_s, u"Asentar movimientos"_s, u"MnuContaCobros"_s, u"FrmContaCobros"_s, M},
        {u"Tesorería"_s, u""_s, u"Asentar remesas"_s, u"MnuContaRemesas"_s, u"FrmContaRemesas"_s, M},
        {u"Transitarios"_s, u""_s, u"Transitarios"_s, u"MnuTransitarios"_s, u"frmTransitarioPrincipal"_s, H},
        {u"Transitarios"_s, u""_s, u"DUAs"_s, u"MnuDuas"_s, u"frmDuasPrincipal"_s, H},
        {u"Logística"_s, u""_s, u"Almacenes"_s, u"MnuLogisticaAlmacenes"_s, u"frmAlmacenesPrincipal"_s, H},
        {u"Logística"_s, u""_s, {}, {}, {}, S},
        {u"Logística"_s, u""_s, u"Gestión logística"_s, u"MnuLogistica"_s, u"frmLogisticaPrincipal"_s, H},
        {u"Logística"_s, u""_s, u"Albaranes de entrada"_s, u"MnuLogisticaAlbaranesEntrada"_s, u"frmLogisticaAlbaranesEntradaPrincipal"_s, H},
        {u"Logística"_s, u""_s, u"Albaranes de salida"_s, u"MnuLogisticaAlbaranesSalida"_s, u"frmLogisticaAlbaranesSalidaPrincipal"_s, H},
        {u"Logística"_s, u""_s, u"Bultos en Stock"_s, u"MnuLogisticaBultosEnStock"_s, u"frmLogisticaBultosEnStock"_s, H},
        {u"EDI"_s, u""_s, u"Ver entradas"_s, u"MnuEDIEntradas"_s, u"frmEDIClientePrincipal"_s, H},
        {u"EDI"_s, u""_s, u"Ver salidas"_s, u"MnuEDISalidas"_s, u"frmEDISalidasPrincipal"_s, H},
        {u"Valenciaport"_s, u""_s, u"Mensajes recibidos"_s, u"MnuValenciaportRecibido"_s, u"frmValenciaportRecibido"_s, H},
        {u"Portic"_s, u""_s, u"Mensajes recibidos"_s, u"MnuPorticRecibido"_s, u"frmPorticRecibido"_s, H},
        {u"Taller"_s, u""_s, u"Albaranes de entrada"_s, u"MnuAlbEntrada"_s, u"frmAlbEntradaPrincipal"_s, H},
        {u"Taller"_s, u""_s, {}, {}, {}, S},
        {u"Taller"_s, u""_s, u"Reparaciones"_s, u"MnuReparaciones"_s, u"frmReparacionesPrincipal"_s, H},
        {u"Taller"_s, u""_s, {}, {}, {}, S},
        {u"Taller"_s, u""_s, u"Repostajes"_s, u"MnuRepostajes"_s, u"FrmRepostajesPrincipal"_s, H},
        {u"Documentos"_s, u""_s, u"Empresa"_s, u"MnuEmpresaDocumentos"_s, u"FrmEmpresaDocumentos"_s, H},
        {u"Documentos"_s, u""_s, {}, {}, {}, S},
        {u"Documentos"_s, u""_s, u"Digitalización"_s, u"MnuEscaneoMultiple"_s, u"frmEscaneoMultiple"_s, H},
        {u"Analítica"_s, u""_s, u"Cuadro de mandos"_s, u"MnuAnalCuadro"_s, u"FrmAnalCuadro"_s, H},
        {u"Analítica"_s, u""_s, {}, {}, {}, S},
        {u"Analítica"_s, u""_s, u"Informes por usuario"_s, u"MnuAnalUsuario"_s, u"FrmAnalUsuario"_s, H},
        {u"Analítica"_s, u""_s, u"Informes por delegación"_s, u"MnuAnalDelegacion"_s, u"FrmAnalDelegacion"_s, H},
        {u"Herramientas"_s, u""_s, u"Barra de herramientas"_s, u"MnuBarraHerramientas"_s, u""_s, P},
        {u"Herramientas"_s, u""_s, {}, {}, {}, S},
        {u"Herramientas"_s, u""_s, u"Usuarios"_s, u"MnuUsuarios"_s, u""_s, P},
        {u"Herramientas"_s, u""_s, u"Cambiar contraseña"_s, u"MnuCambiarClave"_s, u""_s, P},
        {u"Herramientas"_s, u""_s, u"Registro de accesos"_s, u"MnuRegistroAccesos"_s, u"frmUsuariosLogPrincipal"_s, H},
        {u"Herramientas"_s, u""_s, u"Cuotas de almacenamiento"_s, u"MnuCuotas"_s, u"FrmUsuariosEspacio"_s, H},
        {u"Herramientas"_s, u""_s, {}, {}, {}, S},
        {u"Herramientas"_s, u"Configuración"_s, u"Perfil de usuario"_s, u"MnuPerfilUsuario"_s, u""_s, P},
        {u"Herramientas"_s, u"Configuración"_s, {}, {}, {}, S},
        {u"Herramientas"_s, u"Configuración"_s, u"Transportes"_s, u"MnuViajesConfiguracion"_s, u"FrmViajesConfiguracion"_s, M},
        {u"Herramientas"_s, u"Configuración"_s, u"Facturas"_s, u"MnuFacturasConfiguracion"_s, u"FrmFacturasConfiguracion"_s, M},
        {u"Herramientas"_s, u"Configuración"_s, u"Facturas recibidas"_s, u"MnuFacRecConfiguracion"_s, u"FrmFacRecConfiguracion"_s, M},
        {u"Herramientas"_s, u"Configuración"_s, u"Contabilidad"_s, u"MnuContabilidadConfiguracion"_s, u"FrmConfigContable"_s, M},
        {u"Herramientas"_s, u""_s, {}, {}, {}, S},
        {u"Herramientas"_s, u""_s, u"Copia de seguridad"_s, u"MnuCopiaSeguridad"_s, u"FrmBakMain"_s, M},
        {u"Herramientas"_s, u""_s, u"Importar desde XLS"_s, u"MnuImportarXLS"_s, u"frmImportarPrincipal"_s, H},
    };
    return items;
}

// Turns the caption of a menu or submenu into the component name that permission rules use. The
// captions must match the table above letter for letter, accents included. Suscripciones,
// Transitarios and Logística get names ending in Menu because MnuSuscripciones, MnuTransitarios
// and MnuLogistica are already actions of items inside them; sharing a name would make
// PermisosMenu take a rule for the item as one for the whole menu.
QString NombreMenu(const QString& menu)
{
    static const QHash<QString, QString> nombres{
        {u"Empresa"_s, u"MnuEmpresa"_s}, {u"Mantenimientos"_s, u"MnuMantenimientos"_s},
        {u"Transportes"_s, u"MnuTransportes"_s}, {u"Suscripciones"_s, u"MnuSuscripcionesMenu"_s},
        {u"Ventas"_s, u"MnuVentas"_s}, {u"Compras"_s, u"MnuCompras"_s}, {u"Tesorería"_s, u"MnuTesoreria"_s},
        {u"Transitarios"_s, u"MnuTransitariosMenu"_s}, {u"Logística"_s, u"MnuLogisticaMenu"_s},
        {u"EDI"_s, u"MnuEDI"_s}, {u"Valenciaport"_s, u"MnuValenciaport"_s}, {u"Portic"_s, u"MnuPortic"_s},
        {u"Taller"_s, u"MnuTaller"_s}, {u"Documentos"_s, u"MnuDocumentos"_s}, {u"Analítica"_s, u"MnuAnalitica"_s},
        {u"Herramientas"_s, u"MnuHerramientas"_s},
        {u"Países, provincias y poblaciones"_s, u"MnuPaisesProvinciasPoblaciones"_s},
        {u"Configuración"_s, u"MnuConfiguracion"_s},
    };
    // A caption without an entry gives a null string, so a new menu in the table needs its name
    // added here before rules can refer to it.
    return nombres.value(menu);
}

// Gives one entry for each rule of the main form, in the order received and without merging rules
// that share a permission. Rules of other forms are skipped. Only the permission and its component
// names are carried over; whether the rule hides or disables is not.
QList<TPermisoMenu> PermisosMenu(const QList<TReglaPermiso>& reglas)
{
    // The main window's rules: a name of a top-level menu hides the whole menu, any other an item.
    QSet<QString> menus;
    // Only top-level menus enter the set, which also absorbs the repeats, since a menu has many
    // rows. Submenu names such as MnuConfiguracion are therefore not in it and end up among the
    // actions.
    for (const TItemMenu& i : ItemsMenuPrincipal()) menus.insert(NombreMenu(i.Menu));
    QList<TPermisoMenu> out;
    for (const TReglaPermiso& r : reglas) {
        // Form names are compared without regard to case, while the component names below must
        // match exactly once trimmed.
        if (r.Formulario.compare(kFormularioPrincipal, Qt::CaseInsensitive) != 0) continue;
        TPermisoMenu m{r.Permiso, {}, {}};
        // With the components "MnuVentas" and " MnuClientes", the first goes to Menus because it
        // names a top-level menu, and the second, trimmed, goes to Acciones.
        for (const QString& c : r.Componentes) (menus.contains(c.trimmed()) ? m.Menus : m.Acciones) << c.trimmed();
        out << m;
    }
    return out;
}

// The menu permissions that follow from the catalogue alone; rules held by TdmSeguridad are not
// consulted here.
const QList<TPermisoMenu>& PermisosMenuPrincipal()
{
    // Computed once, on the first call, so a later change in what CatalogoPermisos returns would
    // not be seen.
    static const QList<TPermisoMenu> permisos = [] {
        QList<TReglaPermiso> reglas;
        // The whole catalogue is converted and PermisosMenu picks out the main form's entries. An
        // action other than kPermisoOculta becomes Deshabilitar.
        for (const TPermisoCatalogo& p : CatalogoPermisos())
            reglas << TReglaPermiso{p.Permiso, p.Formulario, p.Componentes,
                                    p.Accion == kPermisoOculta ? TAccionPermiso::Ocultar : TAccionPermiso::Deshabilitar};
        return PermisosMenu(reglas);
    }();
    return permisos;
}

// Collects, without repeats and in the order found, the permissions that bear on a window of type
// tipo. It finds the menu items that open the window and takes the main form's rules that name the
// item or its top-level menu. For frmClientePrincipal, a rule listing MnuClientes or
// MnuMantenimientos adds its permission. The rules come through a callback that takes the form
// name, so the search itself does not depend on where they are kept. An empty result means that no
// rule was found for the window.
QStringList PermisosVentana(const QString& tipo, const QString& lista,
                            const std::function<QList<TReglaPermiso>(const QString& formulario)>& reglas)
{
    QStringList permisos;
    // The same permission can turn up through several rows, rules or components, so it is added
    // only the first time.
    const auto anade = [&](const QString& p) {
        if (!permisos.contains(p)) permisos << p;
    };
    // Asked for once, before the loop, because the same rules are checked against every matching
    // row.
    const QList<TReglaPermiso> principal = reglas(kFormularioPrincipal);
    for (const TItemMenu& i : ItemsMenuPrincipal()) {
        // Rows without a component are skipped first: an empty tipo would otherwise match the
        // separators, and through their menu names bring in permissions that have nothing to do
        // with a window.
        if (i.Componente.isEmpty() || i.Componente.compare(tipo, Qt::CaseInsensitive) != 0) continue;
        for (const TReglaPermiso& r : principal)
            for (const QString& c : r.Componentes)
                if (c.trimmed() == i.Accion || c.trimmed() == NombreMenu(i.Menu)) anade(r.Permiso);
    }
    // A window that belongs to a list also takes on the permissions of that list, so a restriction
    // on the list's menu item reaches the window too. Rules on the list's own form count only when
    // they name actModificar, its modify action.
    if (!lista.isEmpty()) {
        // The empty second argument keeps the inner call from entering this block again, so the
        // recursion goes one level deep.
        for (const QString& p : PermisosVentana(lista, QString(), reglas)) anade(p);
        for (const TReglaPermiso& r : reglas(lista))
            for (const QString& c : r.Componentes)
                if (c.trimmed() == QLatin1String("actModificar")) anade(r.Permiso);
    }
    return permisos;
}

// Merges two sources of rules for a form, compared without regard to case. Those of the security
// module come first and take precedence: a catalogue entry is added only if no rule in the list
// has its permission yet. If the module already has a rule for permission X on this form, the
// catalogue's entry for X is left out entirely, and its components are not joined to the module's.
QList<TReglaPermiso> ReglasFormulario(const TdmSeguridad& seguridad, const QString& formulario)
{
    QList<TReglaPermiso> reglas = seguridad.ReglasFormulario(formulario);
    for (const TPermisoCatalogo& p : CatalogoPermisos()) {
        if (p.Formulario.compare(formulario, Qt::CaseInsensitive) != 0) continue;
        // The search also covers entries added earlier in this loop, so of two catalogue entries
        // with the same permission and form only the first is kept.
        if (std::any_of(reglas.cbegin(), reglas.cend(), [&](const TReglaPermiso& r) { return r.Permiso == p.Permiso; })) continue;
        reglas << TReglaPermiso{p.Permiso, p.Formulario, p.Componentes,
                                p.Accion == kPermisoOculta ? TAccionPermiso::Ocultar : TAccionPermiso::Deshabilitar};
    }
    return reglas;
}

// Registers the function that the window policy asks for a window's permissions. Nothing is cached
// here: each query goes through the rules again, so it reflects what the security module returns
// at that moment.
void InstalaAccesoVentanas()
{
    widgets::setWindowAccess([](const QString& tipo, const QString& lista) {
        // Looked up at each query and not captured at registration, so this may be installed
        // before the security module exists.
        TdmSeguridad* s = DMSeguridad();
        // Without a security module, or while it is not active, no permissions are reported for
        // the window.
        if (!s || !s->Activa()) return QStringList();
        // The inner lambda holds the bare pointer s, which is enough because PermisosVentana calls
        // it only before returning and does not store it.
        return PermisosVentana(tipo, lista, [s](const QString& formulario) { return ReglasFormulario(*s, formulario); });
    });
}
