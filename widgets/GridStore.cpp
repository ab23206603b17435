/*
 * Reads and writes grid layouts, named views and grid options, keyed by company and user in the
 * database or by storage name in the registry. Layouts and filters pass through as opaque bytes;
 * nothing here looks inside them. Each database call opens its own transaction on the shared
 * connection and commits it before returning a result, so no call depends on a transaction left
 * open by another.
 */
#include "widgets/GridStore.h"

#include "base/Excepciones.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "platform/Registry.h"

namespace widgets {

namespace {

db::TransactionOptions readCommitted()
{
    db::TransactionOptions o;
    o.isolation = db::Isolation::ReadCommitted;
    return o;
}

// Returns the named blob column of the first row found. A missing row and a null blob both give an
// empty array, so callers can't tell the two apart; the grid takes both as nothing stored.
QByteArray readBlob(db::Connection& connection, const QString& sql, const QList<QPair<QString, QVariant>>& params,
                    const QString& column)
{
    db::TransactionOptions o = readCommitted();
    o.readOnly = true;
    db::Transaction t(connection, o);
    db::Query q(t, sql);
    for (const auto& [name, value] : params) q.bindVariant(name, value);
    q.execute();
    QByteArray out;
    if (q.next() && !q.field(column).isNull()) out = q.field(column).asBytes();
    q.close();
    t.commit();
    return out;
}

} // namespace

TDmUsuarioConfiguracion::TDmUsuarioConfiguracion(db::Connection& connection, int empresa, int usuario)
    : connection_(&connection), empresa_(empresa), usuario_(usuario)
{
}

// MATCHING names the three columns that identify a layout, so a second save for the same company,
// user and grid overwrites the first row instead of adding another.
void TDmUsuarioConfiguracion::ActualizaGrid(const QString& grid, const QByteArray& estado)
{
    db::Transaction t(*connection_, readCommitted());
    db::Query q(t, QStringLiteral("UPDATE OR INSERT INTO USUARIOGRIDCONFIG (EMPRESA, USERID, GRID, GRIDSTATUS) "
                                  "VALUES (:EMPRESA, :USERID, :GRID, :GRIDSTATUS) MATCHING (EMPRESA, USERID, GRID)"));
    q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("USERID"), usuario_).bind(QStringLiteral("GRID"), grid);
    q.bind(QStringLiteral("GRIDSTATUS"), db::Value(db::Blob{estado}));
    q.execute();
    t.commit();
}

QByteArray TDmUsuarioConfiguracion::EstadoGrid(const QString& grid) const
{
    return readBlob(*connection_,
                    QStringLiteral("SELECT GRIDSTATUS FROM USUARIOGRIDCONFIG WHERE USERID = :USERID AND EMPRESA = :EMPRESA "
                                   "AND GRID = :GRID"),
                    {{QStringLiteral("USERID"), usuario_}, {QStringLiteral("EMPRESA"), empresa_}, {QStringLiteral("GRID"), grid}},
                    QStringLiteral("GRIDSTATUS"));
}

// The grid name plays no part here: company, user and view number pick the row. FilterView works
// the same way on the other blob column.
QByteArray TDmUsuarioConfiguracion::EstadoView(const QString&, int vista) const
{
    return readBlob(*connection_,
                    QStringLiteral("SELECT GRIDSTATUS FROM USUARIOGRIDVIEW WHERE USERID = :USERID AND EMPRESA = :EMPRESA "
                                   "AND CODIGO = :CODIGO"),
                    {{QStringLiteral("USERID"), usuario_}, {QStringLiteral("EMPRESA"), empresa_}, {QStringLiteral("CODIGO"), vista}},
                    QStringLiteral("GRIDSTATUS"));
}

QByteArray TDmUsuarioConfiguracion::FilterView(const QString&, int vista) const
{
    return readBlob(*connection_,
                    QStringLiteral("SELECT FILTERSTATUS FROM USUARIOGRIDVIEW WHERE USERID = :USERID AND EMPRESA = :EMPRESA "
                                   "AND CODIGO = :CODIGO"),
                    {{QStringLiteral("USERID"), usuario_}, {QStringLiteral("EMPRESA"), empresa_}, {QStringLiteral("CODIGO"), vista}},
                    QStringLiteral("FILTERSTATUS"));
}

// Writes the layout, the filter and the grid name together, so the row also takes the name of the
// grid it was saved from. No error tells the caller that the view was missing.
void TDmUsuarioConfiguracion::GuardaGridView(const QString& grid, const QByteArray& estado, const QByteArray& filtro, int vista)
{
    db::Transaction t(*connection_, readCommitted());
    db::Query q(t, QStringLiteral("UPDATE USUARIOGRIDVIEW SET GRIDSTATUS = :GRIDSTATUS, FILTERSTATUS = :FILTERSTATUS, GRID = :GRID "
                                  "WHERE USERID = :USERID AND EMPRESA = :EMPRESA AND CODIGO = :CODIGO"));
    q.bind(QStringLiteral("GRIDSTATUS"), db::Value(db::Blob{estado})).bind(QStringLiteral("FILTERSTATUS"), db::Value(db::Blob{filtro}));
    q.bind(QStringLiteral("GRID"), grid).bind(QStringLiteral("USERID"), usuario_).bind(QStringLiteral("EMPRESA"), empresa_);
    q.bind(QStringLiteral("CODIGO"), vista);
    q.execute();
    // Exactly one row is the user's view; anything else is left as it was.
    if (q.rowsAffected() == 1) t.commit();
    else t.rollback();
}

// A new view is made in two steps: a row with its name is inserted and committed, then
// GuardaGridView fills in layout and filter in a second transaction, as it does for an existing
// number. Both kinds of exception end in a message and a result of 0.
int TDmUsuarioConfiguracion::UsuarioGridView(const QString& grid, const QByteArray& estado, const QByteArray& filtro, int vista)
{
    try {
        if (vista == 0) {
            const std::optional<QString> nombre = PideNombreVista ? PideNombreVista() : std::nullopt;
            // A missing prompt, a cancelled one and a short name all end in the same message. Four
            // characters are refused, five pass.
            if (!nombre || nombre->size() <= 4) throw EVelmora(kVistaNombreCorto);
            db::Transaction t(*connection_, readCommitted());
            // The new number and the row in one statement: two users never get the same one.
            db::Query q(t, QStringLiteral(
                               "INSERT INTO USUARIOGRIDVIEW (EMPRESA, CODIGO, USERID, GRID, VISTA) "
                               "SELECT :EMPRESA, COALESCE(MAX(CODIGO), 0) + 1, :USERID, :GRID, :VISTA FROM USUARIOGRIDVIEW "
                               "WHERE EMPRESA = :EMPRESA RETURNING CODIGO"));
            q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("USERID"), usuario_);
            q.bind(QStringLiteral("GRID"), grid).bind(QStringLiteral("VISTA"), *nombre);
            q.execute();
            if (!q.next()) throw EVelmora(QStringLiteral("No se ha podido crear la vista."));
            // Numbers run per company, not per user or grid: with 1, 2 and 5 taken in the company
            // the next is 6, and the first one is 1. From here on the new view is handled like an
            // existing one.
            vista = q.field(0).asInt();
            q.close();
            t.commit();
        }
        GuardaGridView(grid, estado, filtro, vista);
        return vista;
    } catch (const EVelmora& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + e.message());
    } catch (const db::Error& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + e.message());
    }
    return 0;
}

// Unlike UsuarioGridView this shows no message: the exception goes to the caller. It is thrown
// before the commit, when the DELETE found no row.
void TDmUsuarioConfiguracion::EliminaGridView(int vista)
{
    db::Transaction t(*connection_, readCommitted());
    db::Query q(t, QStringLiteral("DELETE FROM USUARIOGRIDVIEW WHERE USERID = :USERID AND EMPRESA = :EMPRESA AND CODIGO = :CODIGO"));
    q.bind(QStringLiteral("USERID"), usuario_).bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("CODIGO"), vista);
    q.execute();
    if (q.rowsAffected() == 0) throw EVelmora(QStringLiteral("No se puede eliminar: la vista no existe."));
    t.commit();
}

QList<QPair<int, QString>> TDmUsuarioConfiguracion::VistasUsuario(const QString& grid) const
{
    db::TransactionOptions o = readCommitted();
    o.readOnly = true;
    db::Transaction t(*connection_, o);
    db::Query q(t, QStringLiteral("SELECT CODIGO, VISTA FROM USUARIOGRIDVIEW WHERE EMPRESA = :EMPRESA AND USERID = :USERID "
                                  "AND GRID = :GRID ORDER BY VISTA, CODIGO"));
    q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("USERID"), usuario_).bind(QStringLiteral("GRID"), grid);
    q.execute();
    QList<QPair<int, QString>> views;
    while (q.next()) views.append({q.field(0).asInt(), q.field(1).asString()});
    q.close();
    t.commit();
    return views;
}

// Trailing backslashes are cut first so that exactly one separates the key from the suffix: "Abc"
// and "Abc\" both give "Abc\cxGrid\". Saving and loading both build the key here and so meet at
// the same place.
QString ClaveRejillasRegistro(const QString& claveInicial)
{
    QString key = claveInicial;
    while (key.endsWith(u'\\')) key.chop(1);
    return key + QStringLiteral("\\cxGrid\\");
}

void GuardaRejillaRegistro(platform::Registry& registro, const QString& claveInicial, const QString& grid, const QByteArray& estado)
{
    registro.writeBinary(ClaveRejillasRegistro(claveInicial), grid, estado);
}

QByteArray CargaRejillaRegistro(const platform::Registry& registro, const QString& claveInicial, const QString& grid)
{
    return registro.readBinary(ClaveRejillasRegistro(claveInicial), grid);
}

// COALESCE takes the first value that is not null, so a user's 0 overrides a company's 1, while a
// user's null falls back to the company. The LEFT JOIN keeps the company row for users without a
// profile; an unknown company gives no row and leaves the options false.
OpcionesRejilla LeeOpcionesRejilla(db::Connection& connection, int empresa, int usuario)
{
    db::TransactionOptions o;
    o.readOnly = true;
    db::Transaction t(connection, o);
    db::Query q(t, QStringLiteral(
                       "SELECT COALESCE(U.CHECKBOXMULTISELECT, E.CHECKBOXMULTISELECT, 0), "
                       "COALESCE(U.GRIDSELECCIONPERMANENTE, E.GRIDSELECCIONPERMANENTE, 0), "
                       "COALESCE(U.GRIDSUMASELECCION, E.GRIDSUMASELECCION, 0), "
                       "COALESCE(U.GRIDFILTROSELECCIONADOS, E.GRIDFILTROSELECCIONADOS, 0) "
                       "FROM EMPRESAS E LEFT JOIN SEGURIDADUSERCONFIG U ON U.EMPRESA = E.CODIGO AND U.USERID = :USERID "
                       "WHERE E.CODIGO = :EMPRESA"));
    q.bind(QStringLiteral("USERID"), usuario).bind(QStringLiteral("EMPRESA"), empresa);
    q.execute();
    OpcionesRejilla r;
    if (q.next()) {
        r.CheckboxMultiselect = q.field(0).asInt() != 0;
        r.GridSeleccionPermanente = q.field(1).asInt() != 0;
        r.GridSumaSeleccion = q.field(2).asInt() != 0;
        r.GridFiltroSeleccionados = q.field(3).asInt() != 0;
    }
    q.close();
    t.commit();
    return r;
}

} // namespace widgets
