/*
 * Keeps the layout of grids, and the numbered views with their filters, as bytes that are stored
 * and returned without being looked into. Rows belong to a company and a user, both taken from the
 * session at each call, so the same object follows a change of either. The reading methods share
 * lee, while each write has its own committed transaction. View number 0 stands for a view not yet
 * stored: UsuarioGridView then adds one and returns its number, and otherwise hands over to
 * GuardaGridView.
 */
#include "core/UsuarioConfiguracion.h"

#include "core/ContextoSesion.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/Transaction.h"

namespace {

// The object last constructed, not owned here; null while there is none.
TDmUsuarioConfiguracion* instancia = nullptr;

db::TransactionOptions escritura() { return db::TransactionOptions{db::Isolation::ReadCommitted, false}; }

} // namespace

TDmUsuarioConfiguracion* DmUsuarioConfiguracion() { return instancia; }

TDmUsuarioConfiguracion::TDmUsuarioConfiguracion(TContextoSesion& sesion, QObject* parent) : QObject(parent), sesion_(sesion)
{
    instancia = this;
}

TDmUsuarioConfiguracion::~TDmUsuarioConfiguracion()
{
    // Cleared only if it still points to this object: when a second one has been created
    // meanwhile, destroying the first must not hide it.
    if (instancia == this) instancia = nullptr;
}

void TDmUsuarioConfiguracion::ActualizaGrid(const QString& grid, const QByteArray& estado)
{
    db::Transaction t(sesion_.Conexion(), escritura());
    // One row per company, user and grid: the first save inserts it and later ones overwrite its
    // state.
    db::Query q(t, QStringLiteral("UPDATE OR INSERT INTO USUARIOGRIDCONFIG (EMPRESA, USERID, GRID, GRIDSTATUS) "
                                  "VALUES (:E, :U, :G, :S) MATCHING (EMPRESA, USERID, GRID)"));
    q.bind(QStringLiteral("E"), sesion_.EmpresaCodigo());
    q.bind(QStringLiteral("U"), sesion_.Usuario);
    q.bind(QStringLiteral("G"), grid);
    q.bind(QStringLiteral("S"), db::Blob{estado});
    q.execute();
    t.commit();
}

// The query must use the parameters E, U and G and have the wanted bytes as its first column. An
// empty result means either no row or nothing stored in it.
QByteArray TDmUsuarioConfiguracion::lee(const QString& sql, const QString& grid, int vista) const
{
    db::Transaction t(sesion_.Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, sql);
    q.bind(QStringLiteral("E"), sesion_.EmpresaCodigo());
    q.bind(QStringLiteral("U"), sesion_.Usuario);
    q.bind(QStringLiteral("G"), grid);
    // Only the view queries have a C parameter; the plain grid state has no view number.
    if (q.hasParameter(QStringLiteral("C"))) q.bind(QStringLiteral("C"), vista);
    q.execute();
    return q.next() ? q.field(0).asBytes() : QByteArray();
}

QByteArray TDmUsuarioConfiguracion::EstadoGrid(const QString& grid) const
{
    // The 0 merely fills the argument, as this query has no C to bind.
    return lee(QStringLiteral("SELECT GRIDSTATUS FROM USUARIOGRIDCONFIG WHERE EMPRESA = :E AND USERID = :U AND GRID = :G"), grid, 0);
}

QByteArray TDmUsuarioConfiguracion::EstadoView(const QString& grid, int vista) const
{
    // The grid is part of the condition, so the number of a view saved for another grid finds
    // nothing.
    return lee(QStringLiteral("SELECT GRIDSTATUS FROM USUARIOGRIDVIEW WHERE EMPRESA = :E AND USERID = :U AND GRID = :G AND CODIGO = :C"),
               grid, vista);
}

QByteArray TDmUsuarioConfiguracion::FilterView(const QString& grid, int vista) const
{
    return lee(QStringLiteral("SELECT FILTERSTATUS FROM USUARIOGRIDVIEW WHERE EMPRESA = :E AND USERID = :U AND GRID = :G AND CODIGO = :C"),
               grid, vista);
}

bool TDmUsuarioConfiguracion::GuardaGridView(const QString& grid, const QByteArray& estado, const QByteArray& filtro, int vista)
{
    db::Transaction t(sesion_.Conexion(), escritura());
    // The grid is not part of this test or of the update's condition: a view is found by company,
    // user and number, and the update then assigns it to the grid given. Its name (VISTA) stays as
    // it was.
    db::Query n(t, QStringLiteral("SELECT COUNT(*) FROM USUARIOGRIDVIEW WHERE EMPRESA = :E AND USERID = :U AND CODIGO = :C"));
    n.bind(QStringLiteral("E"), sesion_.EmpresaCodigo());
    n.bind(QStringLiteral("U"), sesion_.Usuario);
    n.bind(QStringLiteral("C"), vista);
    n.execute();
    n.next();
    // Nothing is written when this user has no such view, including when the number belongs to
    // another user.
    if (n.field(0).asInt() == 0) return false;
    n.close();
    db::Query q(t, QStringLiteral("UPDATE USUARIOGRIDVIEW SET GRID = :G, GRIDSTATUS = :S, FILTERSTATUS = :F "
                                  "WHERE EMPRESA = :E AND USERID = :U AND CODIGO = :C"));
    q.bind(QStringLiteral("E"), sesion_.EmpresaCodigo());
    q.bind(QStringLiteral("U"), sesion_.Usuario);
    q.bind(QStringLiteral("C"), vista);
    q.bind(QStringLiteral("G"), grid);
    q.bind(QStringLiteral("S"), db::Blob{estado});
    q.bind(QStringLiteral("F"), db::Blob{filtro});
    q.execute();
    t.commit();
    return true;
}

int TDmUsuarioConfiguracion::UsuarioGridView(const QString& grid, const QByteArray& estado, const QByteArray& filtro, int vista,
                                             const QString& nombre)
{
    // An existing view is overwritten under its own number; nombre counts only for a new one.
    if (vista != 0) {
        GuardaGridView(grid, estado, filtro, vista);
        return vista;
    }
    db::Transaction t(sesion_.Conexion(), escritura());
    // Numbers run per company across all its users: if the highest is 7, whoever owns it, the new
    // view gets 8. The first gets 1, so 0 stays free to mean a new view.
    db::Query m(t, QStringLiteral("SELECT COALESCE(MAX(CODIGO), 0) + 1 FROM USUARIOGRIDVIEW WHERE EMPRESA = :E"));
    m.bind(QStringLiteral("E"), sesion_.EmpresaCodigo());
    m.execute();
    m.next();
    const int nueva = m.field(0).asInt();
    m.close();
    db::Query q(t, QStringLiteral("INSERT INTO USUARIOGRIDVIEW (EMPRESA, CODIGO, USERID, GRID, VISTA, GRIDSTATUS, FILTERSTATUS) "
                                  "VALUES (:E, :C, :U, :G, :V, :S, :F)"));
    q.bind(QStringLiteral("E"), sesion_.EmpresaCodigo());
    q.bind(QStringLiteral("C"), nueva);
    q.bind(QStringLiteral("U"), sesion_.Usuario);
    q.bind(QStringLiteral("G"), grid);
    q.bind(QStringLiteral("V"), nombre);
    q.bind(QStringLiteral("S"), db::Blob{estado});
    q.bind(QStringLiteral("F"), db::Blob{filtro});
    q.execute();
    t.commit();
    return nueva;
}

void TDmUsuarioConfiguracion::EliminaGridView(int vista)
{
    db::Transaction t(sesion_.Conexion(), escritura());
    // The user is in the condition, so a user can delete only their own views; any other number
    // deletes nothing.
    db::Query q(t, QStringLiteral("DELETE FROM USUARIOGRIDVIEW WHERE EMPRESA = :E AND USERID = :U AND CODIGO = :C"));
    q.bind(QStringLiteral("E"), sesion_.EmpresaCodigo());
    q.bind(QStringLiteral("U"), sesion_.Usuario);
    q.bind(QStringLiteral("C"), vista);
    q.execute();
    t.commit();
}
