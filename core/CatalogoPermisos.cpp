/*
 * Holds the table of permissions the program knows and writes it to the database, together with
 * the first administrator. The table is made once in CatalogoPermisos, through helpers that fix
 * how each kind of entry is filled. ActualizaCatalogoPermisos stores it by name, and
 * CreaAdministradorInicial walks the same table to grant permissions to the administrators' group.
 * PreparaSeguridadBD runs both, in that order, each in its own transaction. ActualizaTiposInformes
 * stands apart and leaves its work to a stored procedure.
 */
#include "core/CatalogoPermisos.h"

#include <QSet>

#include "base/Reloj.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/Transaction.h"

using namespace Qt::StringLiterals;

namespace {

QStringList lista(std::initializer_list<const char*> nombres)
{
    QStringList out;
    for (const char* n : nombres) out << QString::fromLatin1(n);
    return out;
}

// Fixes the main window as the form and hiding as the action, so an entry gives only its name and
// its menu items.
TPermisoCatalogo menu(const char* permiso, std::initializer_list<const char*> items)
{
    return {QString::fromLatin1(permiso), kFormularioPrincipal, lista(items), kPermisoOculta};
}

TPermisoCatalogo ventana(const char* permiso, const char* formulario, std::initializer_list<const char*> items, int accion)
{
    return {QString::fromLatin1(permiso), QString::fromLatin1(formulario), lista(items), accion};
}

// A name the code tests itself (or a company setting names): no component of its own.
TPermisoCatalogo nombre(const char* permiso, int accion = kPermisoDeshabilita)
{
    // With the default action, nombre("AgendaAdmin") ends up in the database as ACTIONTYPE 0 with
    // ITEMS and FORMNAME null.
    return {QString::fromLatin1(permiso), QString(), {}, accion};
}

} // namespace

const QList<TPermisoCatalogo>& CatalogoPermisos()
{
    // Names must not repeat: rows are matched by name, so a second entry would overwrite the rules
    // of the first and a new name would be counted twice. Components may repeat, as MnuUsuarios
    // does under two permissions.
    static const QList<TPermisoCatalogo> catalogo{
        // Menus of the main window.
        menu("Herramientas", {"MnuUsuarios", "MnuCopiaSeguridad", "MnuImportarXLS", "MnuFacturasConfiguracion",
                              "MnuFacRecConfiguracion", "MnuViajesConfiguracion"}),
        menu("Herramientas Usuario", {"MnuUsuarios"}),
        menu("MantenimientosAdmin",
             {"MnuClientes", "MnuClientesGrupos", "MnuProveedores", "MnuAcreedores", "MnuEmpCargaDescarga", "MnuKilometrajes",
              "MnuPoblaciones", "MnuFamilias", "MnuArticulos", "MnuAlmacenes", "MnuTranspEstado", "MnuTipoVehiculo",
              "MnuTipoGasto", "MnuTipoConceptoFacturacion", "MnuTiposContrato", "MnuTipoContenedores", "MnuIntermediarios",
              "MnuNavieras", "MnuExportadores", "MnuAgenda", "MnuBancos", "MnuFormasDePago", "MnuDelegaciones",
              "MnuLogisticaAlmacenes"}),
        menu("MostrarTransporte", {"MnuTransportes"}),
        menu("MostrarVentasCompras", {"MnuVentas", "MnuCompras"}),
        // Components of windows.
        ventana("TransportistasAdmin", "frmTransportistasPrincipal",
                {"actNuevo", "actModificar", "actEliminar", "actImprimirRejilla", "actExportar", "actListado"}, kPermisoDeshabilita),
        ventana("TransportesInfoEconomicaRejilla", "frmViajesPrincipal", {"TransportesInfoEconomicaRejilla"}, kPermisoOculta),
        ventana("TransportesInfoEconomicaRejillaLineas", "frmViajesPrincipal", {"TransportesInfoEconomicaRejillaLineas"},
                kPermisoOculta),
        // Tested by the windows and modules themselves.
        nombre("AgendaAdmin"),
        nombre("CalidadAdmin"),
        nombre("TransportesInfoEconomica2"),
        nombre("TransportesInfoEconomica3"),
        nombre("TransportesInfoEconomicaLineas"),
        nombre("GrupajesInfoEconomica"),
        nombre("TransportistasTarifas"),
        nombre("TransportistasBloqueos"),
        nombre("ConductoresTarifas"),
        nombre("VehiculosIngresosGastos"),
        // Offered by the company settings for the permissions they name.
        nombre("ClientesVerTodos"),
        nombre("TransportesVerTodos"),
        nombre("TransportesModificarPrecios"),
        nombre("TransportesEliminar"),
        nombre("TransportesMargen"),
        nombre("TransportesAutorizarRiesgo"),
        nombre("FacturasEliminar"),
        // Agenda tasks shared with their holders.
        nombre("AgendaCompartirClientes", kPermisoCompartirAgenda),
        nombre("AgendaCompartirTransportistas", kPermisoCompartirAgenda),
        nombre("AgendaCompartirVehiculos", kPermisoCompartirAgenda),
        nombre("AgendaCompartirConductores", kPermisoCompartirAgenda),
    };
    return catalogo;
}

QStringList NombresCatalogoPermisos()
{
    QStringList out;
    for (const TPermisoCatalogo& p : CatalogoPermisos()) out << p.Permiso;
    return out;
}

namespace {

int actualiza(db::Transaction& t)
{
    // The names are collected before any write because UPDATE OR INSERT does not tell whether it
    // added a row or changed one.
    QSet<QString> existentes;
    {
        db::Query q(t, u"SELECT PERMISSION FROM SEGURIDADPERMISSIONS"_s);
        q.execute();
        while (q.next()) existentes.insert(q.field(0).asString());
    }
    int anadidos = 0;
    // A known permission has its items, action and form overwritten on each run, so changes made
    // to them directly in the database do not last.
    db::Query u(t, u"UPDATE OR INSERT INTO SEGURIDADPERMISSIONS (PERMISSION, ITEMS, ACTIONTYPE, FORMNAME) "
                   "VALUES (:P, :I, :A, :F) MATCHING (PERMISSION)"_s);
    for (const TPermisoCatalogo& p : CatalogoPermisos()) {
        u.bind(u"P"_s, p.Permiso);
        // The components share one column, separated by CR LF: MnuVentas and MnuCompras are stored
        // as two lines of text. An empty list is stored as null, not as empty text.
        u.bindVariant(u"I"_s, p.Componentes.isEmpty() ? QVariant() : QVariant(p.Componentes.join(u"\r\n"_s)));
        u.bind(u"A"_s, p.Accion);
        u.bindVariant(u"F"_s, p.Formulario.isEmpty() ? QVariant() : QVariant(p.Formulario));
        u.execute();
        // Counts new names, not rows written: with three names missing the result is 3, although
        // the whole catalogue was stored.
        if (!existentes.contains(p.Permiso)) ++anadidos;
    }
    return anadidos;
}

} // namespace

int ActualizaCatalogoPermisos(db::Connection& c)
{
    db::Transaction t(c, db::Isolation::ReadCommitted);
    const int n = actualiza(t);
    // Reached only after the whole loop, so an error halfway commits no partly updated catalogue.
    t.commit();
    return n;
}

bool ActualizaTiposInformes(db::Connection& c)
{
    db::Transaction t(c, db::Isolation::ReadCommitted);
    {
        // The system table is asked first because Firebird rejects a call to a procedure that does
        // not exist; a database without it gives false instead of an error.
        db::Query n(t, u"SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'TIPOSINFORMES_CATALOGO'"_s);
        n.execute();
        // COUNT returns exactly one row even when nothing matches, so the result of next needs no
        // test.
        n.next();
        if (n.field(0).asInt() == 0) return false;
    }
    db::Query q(t, u"EXECUTE PROCEDURE TIPOSINFORMES_CATALOGO"_s);
    q.execute();
    t.commit();
    return true;
}

bool CreaAdministradorInicial(db::Connection& c)
{
    db::Transaction t(c, db::Isolation::ReadCommitted);
    {
        db::Query n(t, u"SELECT COUNT(*) FROM SEGURIDADUSERS"_s);
        n.execute();
        n.next();
        // A user of whatever name stops the creation, not just "admin", so a second run changes
        // nothing.
        if (n.field(0).asInt() > 0) return false;
    }
    // The clock is read once for both columns; two readings around midnight could pair the date of
    // one day with the time of the next.
    const QDateTime ahora = reloj::ahora();
    db::Query u(t, u"INSERT INTO SEGURIDADUSERS (LOGINNAME, FULLNAME, ENABLED, CREATEDDATE, CREATEDTIME, ACCESSCOUNT) "
                   "VALUES (:L, 'Administrador', 1, :D, :T, 0)"_s);
    u.bind(u"L"_s, kAdministradorInicial);
    u.bind(u"D"_s, ahora.date());
    // Rebuilt without milliseconds: 10:15:30.250 is stored as 10:15:30.
    u.bindVariant(u"T"_s, QTime(ahora.time().hour(), ahora.time().minute(), ahora.time().second()));
    u.execute();
    // The group may exist even though no user does, so it is updated or inserted, and its
    // permissions are added below only where missing.
    db::Query g(t, u"UPDATE OR INSERT INTO SEGURIDADGROUPS (GROUPNAME, DESCRIPTION) VALUES (:G, 'Administración del programa') "
                   "MATCHING (GROUPNAME)"_s);
    g.bind(u"G"_s, kGrupoAdministradores);
    g.execute();
    // RDB$DATABASE has a single row, so the SELECT yields one row to insert, or none when the
    // group already holds the permission. The casts give a type to parameters that Firebird cannot
    // work out in a select list.
    db::Query p(t, u"INSERT INTO SEGURIDADGROUPACCESS (GROUPNAME, PERMISSION) SELECT CAST(:G AS VARCHAR(50)), CAST(:P AS VARCHAR(50)) "
                   "FROM RDB$DATABASE "
                   "WHERE NOT EXISTS (SELECT 1 FROM SEGURIDADGROUPACCESS WHERE GROUPNAME = :G AND PERMISSION = :P)"_s);
    // Inside this loop c is a catalogue entry and hides the connection of the same name.
    for (const TPermisoCatalogo& c : CatalogoPermisos()) {
        if (c.Accion == kPermisoCompartirAgenda) continue;
        p.bind(u"G"_s, kGrupoAdministradores).bind(u"P"_s, c.Permiso);
        p.execute();
    }
    // All the columns are in MATCHING, so an existing membership is neither duplicated nor
    // altered.
    db::Query m(t, u"UPDATE OR INSERT INTO SEGURIDADGROUPMEMBERS (USERNAME, EMPRESA, GROUPNAME) VALUES (:L, 1, :G) "
                   "MATCHING (USERNAME, EMPRESA, GROUPNAME)"_s);
    m.bind(u"L"_s, kAdministradorInicial).bind(u"G"_s, kGrupoAdministradores);
    m.execute();
    // User, group, permissions and membership are committed together. An error before this point
    // commits no user, so the next call starts over instead of stopping at the user count.
    t.commit();
    return true;
}

void PreparaSeguridadBD(db::Connection& c)
{
    // Committed on its own, so the catalogue stays stored even if creating the administrator then
    // fails.
    ActualizaCatalogoPermisos(c);
    CreaAdministradorInicial(c);
}
