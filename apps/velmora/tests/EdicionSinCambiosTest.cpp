// The edit windows of the program opened on the demo company over records whose links, contacts,
// banks, fine prices and quantities and timestamps with a time are filled, and accepted without
// touching anything: the rows and their child rows stay exactly as they were.
#include <QApplication>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <functional>
#include <iostream>
#include <QTabWidget>
#include <gtest/gtest.h>

#include "apps/velmora/tests/CambiosDesde.h"
#include "apps/velmora/tests/ListasVacias.h"
#include "apps/velmora/tests/ProgramaDemo.h"
#include "apps/velmora/tests/VentanasPrograma.h"
#include "apps/velmora/Programa.h"
#include "base/Currency.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "core/Configuracion.h"
#include "core/DModPrincipal.h"
#include "core/EmpresaActual.h"
#include "core/Seguridad.h"
#include "core/tests/ConfiguracionPrueba.h"
#include "core/tests/ScriptedDialogs.h"
#include "core/ui/Principal.h"
#include "masterdata/ui/VentanasTarifas.h"
#include "testsupport/DemoEmpresa.h"
#include "testsupport/TestDatabase.h"
#include "trips/ui/VentanaViaje.h"
#include "widgets/EditWindow.h"
#include "widgets/GridView.h"
#include "widgets/ListWindow.h"

using testsupport::TestDatabase;
using ventanas_programa::AceptaModales;
using ventanas_programa::botonAceptar;
using ventanas_programa::ventanasAbiertas;

namespace {

// The rows of a table that match `where`, every column as stored (null told from empty), sorted.
QStringList filas(db::Connection& c, const QString& tabla, const QString& where, const QVariantMap& valores)
{
    // One call is one read-only look at the table in its own transaction, so a second call after
    // the window has saved sees what was committed in between.
    db::Transaction t(c, db::Isolation::ReadCommitted);
    // Both arguments go into the statement as SQL text; only the values inside `where` are bound,
    // so callers pass table names and conditions written in this test.
    db::Query q(t, QStringLiteral("SELECT * FROM %1 WHERE %2").arg(tabla, where));
    // One map serves tables with different conditions, so a key the statement lacks is passed
    // over. The trip's key carries EMPRESA, for example, while its conditions write EMPRESA = 1
    // literally.
    for (auto it = valores.begin(); it != valores.end(); ++it)
        if (q.hasParameter(it.key())) q.bind(it.key(), db::valueFromVariant(it.value()));
    q.execute();
    QStringList r;
    // A row becomes one text such as "CODIGO=1|EMAIL=<null>". The mark for null makes a window
    // that writes an empty text over a null show up as a change. The comparison in the first test
    // splits at the same '|' and '=', so both ends must change together.
    while (q.next()) {
        QStringList columnas;
        for (int i = 0; i < q.fieldCount(); ++i)
            columnas << q.field(i).name() + QLatin1Char('=') + (q.field(i).isNull() ? QStringLiteral("<null>") : q.field(i).asString());
        r << columnas.join(QLatin1Char('|'));
    }
    // The SELECT has no ORDER BY, so the engine may return the rows in another order the second
    // time. Sorting lets the caller pair rows by position.
    r.sort();
    return r;
}

// Runs one writing statement and commits it, so that the windows, which read in transactions of
// their own, find the prepared values. As in `filas`, values the statement does not name are
// passed over.
void ejecuta(db::Connection& c, const QString& sql, const QVariantMap& valores)
{
    db::Transaction t(c);
    db::Query q(t, sql);
    for (auto it = valores.begin(); it != valores.end(); ++it)
        if (q.hasParameter(it.key())) q.bind(it.key(), db::valueFromVariant(it.value()));
    q.execute();
    t.commit();
}

// First column of the first row. With no row the result is an invalid QVariant, whose toInt() is
// 0; the ASSERT_GT checks on the chosen codes rely on that.
QVariant valor(db::Connection& c, const QString& sql)
{
    db::Transaction t(c, db::Isolation::ReadCommitted);
    db::Query q(t, sql);
    q.execute();
    return q.next() ? q.field(0).asVariant() : QVariant();
}

// The seconds and milliseconds matter: an editor that keeps only the date or the minutes would
// write back a different moment, and the comparison would show it.
QVariant momento(int a, int m, int d, int h, int mi, int s, int ms) { return QDateTime(QDate(a, m, d), QTime(h, mi, s, ms)); }
// Parsed from text instead of a double, so 1.2345 reaches the column with exactly these four
// decimals and any difference later comes from the window.
QVariant cuatro(const char* texto) { return QVariant::fromValue(Currency::parse(texto).value()); }

// A child's dialog run by its window's hook: "Aceptar" pressed once; the dialog's result.
int pulsaAceptar(QDialog& d, int& aceptadas)
{
    // A dialog that is no edit window is rejected without being counted, so the caller's check
    // that one dialog was accepted fails.
    auto* e = qobject_cast<widgets::EditWindow*>(&d);
    if (!e) return QDialog::Rejected;
    // show() returns at once, unlike exec(), so the click below runs the whole save synchronously
    // and result() is final when it is read.
    d.show();
    ++aceptadas;
    e->aceptar->click();
    EXPECT_EQ(d.result(), int(QDialog::Accepted)) << "the dialog did not save";
    return d.result();
}

// The edit windows on screen now. The tests' opener calls it before and after "Modificar" and
// takes the window that was not there before. Hidden ones are left out because a closed window can
// remain among the widgets until its deletion is carried out.
QList<widgets::EditWindow*> ventanasEdicion()
{
    QList<widgets::EditWindow*> r;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* e = qobject_cast<widgets::EditWindow*>(w); e && e->isVisible()) r << e;
    return r;
}

class EdicionSinCambios : public ProgramaDemo {
protected:
    db::Connection& con() { return database.connection(); }
};

// A table to compare before and after. `where` may name only parameters that are keys of the
// case's `clave`, since nothing else is bound when the rows are read.
struct Tabla {
    const char* nombre;
    const char* where;
    QStringList sello = {};  // the stamp of the last save, which every save sets
};

// One record taken through its window. The test uses the parts in this order: the optional first
// save, the statements of `prepara`, a copy of the rows of `tablas`, the window with `dentro`, and
// the comparison.
struct Caso {
    const char* nombre;
    const char* accion;   // the menu item of the list
    const char* lista;    // the list window's component
    // The names do double duty: they locate the row in the list through focusKey, and they are the
    // parameter names in `prepara` and in each table's condition.
    QVariantMap clave;    // the row in the list
    // Statements that fill the record first, bound to `clave` and their own values.
    std::vector<std::pair<QString, QVariantMap>> prepara;
    // The first table must hold the record itself, because the test stops when it has no rows. The
    // child tables after it may be empty.
    std::vector<Tabla> tablas;
    // Inside the edit window before its "Aceptar" (opens a child's window, accepted in turn).
    std::function<void(widgets::EditWindow&)> dentro;
    // This save comes before `prepara`, so whatever it fills in is already part of the "before"
    // rows, and the prepared values go through the compared save alone.
    bool asienta = false;  // saved once by its window before the test
};

} // namespace

// Prepared values are ones a display would shorten: if a field showing two decimals were read back
// into the record, 1.2345 would return as 1.23. Links to contacts and banks are filled too, as a
// combo box that fails to find its entry would blank them.
TEST_F(EdicionSinCambios, EditWindowsAcceptedUntouchedLeaveTheirRowsAsTheyWere)
{
    // The most recent trip with at least one line not yet invoiced, as the case also opens a line
    // of it for editing.
    const int viajeAno = valor(con(), QStringLiteral("SELECT FIRST 1 V.ANO FROM VIAJES V WHERE V.EMPRESA = 1 AND EXISTS (SELECT 1 FROM "
                                                     "VIAJESLINEAS L WHERE L.EMPRESA = 1 AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO "
                                                     "AND L.FACTURANUMERO IS NULL) ORDER BY V.FECHA DESC, V.CODIGO DESC")).toInt();
    // Year and code come from two separate queries, so the condition and the order must stay
    // identical in both; otherwise the pair could name a trip that does not exist.
    const int viajeCodigo = valor(con(), QStringLiteral("SELECT FIRST 1 V.CODIGO FROM VIAJES V WHERE V.EMPRESA = 1 AND EXISTS (SELECT 1 FROM "
                                                        "VIAJESLINEAS L WHERE L.EMPRESA = 1 AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO "
                                                        "AND L.FACTURANUMERO IS NULL) ORDER BY V.FECHA DESC, V.CODIGO DESC")).toInt();
    ASSERT_GT(viajeCodigo, 0);
    // Taken from the contacts table, not the carriers, so that the MIN and MAX subqueries of the
    // carrier case find a contact to link.
    const int transportista = valor(con(), QStringLiteral("SELECT MIN(TRANSPORTISTA) FROM TRANSPORTISTASCONTACTOS WHERE EMPRESA = 1")).toInt();
    const int conductor = valor(con(), QStringLiteral("SELECT MIN(CODIGO) FROM CONDUCTORES WHERE EMPRESA = 1")).toInt();
    const int vehiculo = valor(con(), QStringLiteral("SELECT MIN(CODIGO) FROM VEHICULOS WHERE EMPRESA = 1")).toInt();
    ASSERT_GT(transportista, 0);

    // Fields are given by position. A `{}` in the place of `dentro` means nothing is done inside
    // the window, and leaving out the last value keeps `asienta` false.
    const Caso casos[] = {
        {"customer", "MnuClientes", "frmClientePrincipal", {{"CODIGO", 1}},
         {{QStringLiteral("UPDATE CLIENTES SET CONTACTOPRINCIPAL = :P, CONTACTOFACTURACION = :F, CONTACTOPAGOS = :F, BANCOPREFERIDO = :P, "
                          "FECHAINS = :T, DESCUENTORAPPEL = :D, SEGUROPORCENTAJE = :S WHERE EMPRESA = 1 AND CODIGO = :CODIGO"),
           {{"P", 1}, {"F", 2}, {"T", momento(2025, 3, 4, 10, 17, 23, 500)}, {"D", cuatro("1.2345")}, {"S", cuatro("0.1234")}}}},
         {{"CLIENTES", "EMPRESA = 1 AND CODIGO = :CODIGO", {QStringLiteral("FECHAMODIFICA")}},
          {"CONTACTOS", "EMPRESA = 1 AND CODIGO = :CODIGO"},
          {"BANCOS", "EMPRESA = 1 AND CODCLIENTE = :CODIGO"},
          {"CLIENTESDIRECCIONES", "EMPRESA = 1 AND CLIENTE = :CODIGO"}},
         {}},
        {"customer tariff line", "MnuClientes", "frmClientePrincipal", {{"CODIGO", 1}},
         {{QStringLiteral("UPDATE TARIFAORIGENDESTINO SET IMPORTE = :I1, IMPORTE2 = :I2, IMPORTE3 = :I3 WHERE EMPRESA = 1 AND CODCLIENTE = :CODIGO"),
           {{"I1", 3.14159265}, {"I2", 0.00000001}, {"I3", 1234.5}}}},
         {{"TARIFAORIGENDESTINO", "EMPRESA = 1 AND CODCLIENTE = :CODIGO"}, {"TARIFAS", "EMPRESA = 1 AND CLIENTE = :CODIGO"}},
         [](widgets::EditWindow& w) {
             // A failed ASSERT here leaves only this lambda; the opener then still presses the
             // window's "Aceptar".
             auto* tarifas = w.findChild<masterdata::TfrmTarifas*>();
             ASSERT_NE(tarifas, nullptr);
             widgets::GridView* g = tarifas->Lineas(masterdata::MetodoTarifa::Trayecto);
             ASSERT_NE(g, nullptr);
             ASSERT_GT(g->model()->rowCount(), 0);
             // ModificaLinea is given no row, only the tariff method, so the line to edit is
             // chosen by making it current first.
             g->setCurrentIndex(g->model()->index(0, 0));
             int aceptadas = 0;
             // The hook takes the place of running the dialog, which would otherwise wait for a
             // person. It holds a reference to the local `aceptadas`, so it has to be cleared
             // before this lambda returns.
             tarifas->muestraDialogo = [&](widgets::EditWindow& d) { return pulsaAceptar(d, aceptadas); };
             tarifas->ModificaLinea(masterdata::MetodoTarifa::Trayecto);
             tarifas->muestraDialogo = nullptr;
             // Zero would mean the line's dialog did not open, and the unchanged rows would then
             // prove nothing about it.
             EXPECT_EQ(aceptadas, 1);
         }},
        {"carrier", "MnuTransportistas", "frmTransportistasPrincipal", {{"CODIGO", transportista}},
         {{QStringLiteral("INSERT INTO TRANSPORTISTASBANCOS (EMPRESA, TRANSPORTISTA, CODIGO, ENTIDAD, IBAN) VALUES (1, :CODIGO, 7, :E, :I)"),
           {{"E", "CaixaBank"}, {"I", "ES7921000813610123456789"}}},
          {QStringLiteral("INSERT INTO TRANSPORTISTASDIRECCIONES (EMPRESA, TRANSPORTISTA, CODIGO, DESCRIPCION, DIRECCION, LOCALIDAD) "
                          "VALUES (1, :CODIGO, 3, :D, :C, :L)"),
           {{"D", "Base"}, {"C", "Calle Mayor 3"}, {"L", "Valencia"}}},
          {QStringLiteral("UPDATE TRANSPORTISTAS SET CONTACTOPRINCIPAL = (SELECT MIN(CODIGO) FROM TRANSPORTISTASCONTACTOS WHERE EMPRESA = 1 "
                         "AND TRANSPORTISTA = :CODIGO), CONTACTOFACTURACION = (SELECT MAX(CODIGO) FROM TRANSPORTISTASCONTACTOS "
                         "WHERE EMPRESA = 1 AND TRANSPORTISTA = :CODIGO), BANCOPREFERIDO = (SELECT MIN(CODIGO) FROM TRANSPORTISTASBANCOS "
                         "WHERE EMPRESA = 1 AND TRANSPORTISTA = :CODIGO), INSERCION = :T, PORCENTAJEPRECIOVENTA = :P "
                         "WHERE EMPRESA = 1 AND CODIGO = :CODIGO"),
           {{"T", momento(2024, 11, 5, 16, 45, 12, 250)}, {"P", cuatro("87.6543")}}}},
         {{"TRANSPORTISTAS", "EMPRESA = 1 AND CODIGO = :CODIGO"},
          {"TRANSPORTISTASCONTACTOS", "EMPRESA = 1 AND TRANSPORTISTA = :CODIGO"},
          {"TRANSPORTISTASBANCOS", "EMPRESA = 1 AND TRANSPORTISTA = :CODIGO"},
          {"TRANSPORTISTASDIRECCIONES", "EMPRESA = 1 AND TRANSPORTISTA = :CODIGO"}},
         {}},
        {"driver", "MnuConductores", "frmConductoresPrincipal", {{"CODIGO", conductor}},
         {{QStringLiteral("UPDATE CONDUCTORES SET PORCENTAJEPRECIOVENTA = :P, GRATIFICACIONKM = :G WHERE EMPRESA = 1 AND CODIGO = :CODIGO"),
           {{"P", cuatro("12.3456")}, {"G", cuatro("0.0123")}}}},
         {{"CONDUCTORES", "EMPRESA = 1 AND CODIGO = :CODIGO"}},
         {}},
        {"vehicle", "MnuVehiculos", "frmVehiculosPrincipal", {{"CODIGO", vehiculo}},
         {{QStringLiteral("UPDATE VEHICULOS SET FECHAITV = :A, VENCIMIENTOPOLIZASEGURO = :B, VENCIMIENTOTARJETATRANSPORTE = :C "
                          "WHERE EMPRESA = 1 AND CODIGO = :CODIGO"),
           {{"A", momento(2026, 9, 14, 9, 30, 45, 100)}, {"B", momento(2027, 1, 31, 23, 59, 59, 0)}, {"C", momento(2027, 5, 2, 7, 5, 0, 0)}}}},
         {{"VEHICULOS", "EMPRESA = 1 AND CODIGO = :CODIGO"}, {"VEHICULOSTARJETAS", "EMPRESA = 1 AND CODVEHICULO = :CODIGO"}},
         {}},
        {"trip and trip line", "MnuViajes", "frmViajesPrincipal", {{"EMPRESA", 1}, {"ANO", viajeAno}, {"CODIGO", viajeCodigo}},
         {{QStringLiteral("UPDATE VIAJES SET FECHAESTIMADACARGA = :A, FECHAESTIMADAENTREGA = :B WHERE EMPRESA = 1 AND ANO = :ANO AND CODIGO = :CODIGO"),
           {{"A", momento(2026, 6, 12, 8, 30, 15, 0)}, {"B", momento(2026, 6, 13, 17, 45, 0, 0)}}},
          {QStringLiteral("UPDATE VIAJESLINEAS SET FECHAESTIMADA = :A, FECHAESTIMADADESCARGA = :B, KILOMETROS = :K WHERE EMPRESA = 1 AND ANO = :ANO AND CODVIAJE = :CODIGO"),
           {{"A", momento(2026, 6, 12, 8, 30, 15, 0)}, {"B", momento(2026, 6, 13, 6, 7, 8, 0)}, {"K", cuatro("12.3456")}}}},
         {{"VIAJES", "EMPRESA = 1 AND ANO = :ANO AND CODIGO = :CODIGO"},
          {"VIAJESLINEAS", "EMPRESA = 1 AND ANO = :ANO AND CODVIAJE = :CODIGO"},
          {"VIAJESPARADAS", "EMPRESA = 1 AND VIAJEANO = :ANO AND VIAJECODIGO = :CODIGO"},
          {"VIAJESINCIDENCIAS", "EMPRESA = 1 AND VIAJEANO = :ANO AND VIAJECODIGO = :CODIGO"}},
         [](widgets::EditWindow& w) {
             // Checks that the menu led to the trip window, whose own members are needed to reach
             // the lines.
             auto* viaje = qobject_cast<trips::TfrmViajes*>(&w);
             ASSERT_NE(viaje, nullptr);
             widgets::GridView* g = viaje->GridLineas();
             ASSERT_GT(g->model()->rowCount(), 0);
             g->setCurrentIndex(g->model()->index(0, 0));
             int aceptadas = 0;
             // This `ejecuta` is the window's hook, not the SQL helper above. Like the tariff hook
             // it refers to a local and is cleared below, before the window's own "Aceptar" is
             // pressed.
             viaje->ejecuta = [&](QDialog& d) { return pulsaAceptar(d, aceptadas); };
             EXPECT_TRUE(viaje->ModificarLinea());
             viaje->ejecuta = nullptr;
             EXPECT_EQ(aceptadas, 1);
         },
         true},
    };

    // One main window serves all the cases. It has to be shown, because Qt counts a child as
    // visible only while its parents are, and the search for edit windows looks at visible ones.
    TfrmPrincipal p(seguridad.get(), perfil.get());
    p.show();
    // Opens the record from its list through the menu, runs `dentro` and presses "Aceptar".
    auto abreYAcepta = [&](const Caso& caso, const std::function<void(widgets::EditWindow&)>& dentro) {
        // The ASSERTs in this lambda return from the lambda alone, so the loop below goes on to
        // compare the rows after such a failure.
        QAction* a = p.Accion(QString::fromLatin1(caso.accion));
        ASSERT_NE(a, nullptr);
        a->trigger();
        auto* lista = qobject_cast<widgets::ListWindow*>(p.DevuelveChild(QString::fromLatin1(caso.lista)));
        ASSERT_NE(lista, nullptr);
        // "Modificar" acts on the list's current row, so the case's record must be current before
        // it is triggered.
        ASSERT_TRUE(lista->focusKey(caso.clave));
        // Noted before "Modificar", so that the new window can be told from those already open.
        const QList<widgets::EditWindow*> abiertas = ventanasEdicion();
        {
            // Must exist before "Modificar" is triggered: a modal window runs inside trigger() and
            // returns only once closed, so it has to be accepted from within. In that case no new
            // window is found afterwards, `dentro` is not run, and the count in this object shows
            // that one was accepted.
            AceptaModales acepta;
            lista->modificar->trigger();
            // The window may be deleted once it saves. QPointer then turns null, which the check
            // below reads as closed, where a plain pointer would dangle.
            QPointer<widgets::EditWindow> w;
            for (widgets::EditWindow* e : ventanasEdicion())
                if (!abiertas.contains(e)) w = e;
            if (w) {
                if (dentro) dentro(*w);
                w->aceptar->click();
                QApplication::processEvents();
                // processEvents() does not by itself carry out a deleteLater() requested at this
                // level, so the pending deletions are sent explicitly before the window is
                // checked.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                EXPECT_TRUE(!w || !w->isVisible()) << "the window stays open: " << dialogs.texts().join('|').toStdString();
            } else {
                EXPECT_EQ(acepta.aceptadas, 1) << "no edit window opened";
            }
            EXPECT_TRUE(acepta.fallidas.isEmpty()) << dialogs.texts().join('|').toStdString();
        }

        // Closing the lists makes the next case start from a newly opened one; the two customer
        // cases use the same list.
        for (QMdiSubWindow* s : p.AreaTrabajo->subWindowList()) s->close();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        // A record the demo wrote without the totals the program keeps gets them first.
        if (caso.asienta) abreYAcepta(caso, caso.dentro);
        for (const auto& [sql, propios] : caso.prepara) {
            // The case's key and the statement's own values are bound together. On a name found in
            // both, the statement's own value wins.
            QVariantMap valores = caso.clave;
            valores.insert(propios);
            ejecuta(con(), sql, valores);
        }
        // Copied after the preparation has been committed, so the comparison sees only what the
        // window did.
        std::vector<QStringList> antes;
        for (const Tabla& t : caso.tablas)
            antes.push_back(filas(con(), QString::fromLatin1(t.nombre), QString::fromLatin1(t.where), caso.clave));
        ASSERT_FALSE(antes.front().isEmpty()) << "no record";

        abreYAcepta(caso, caso.dentro);

        for (size_t i = 0; i < caso.tablas.size(); ++i) {
            const QStringList despues = filas(con(), QString::fromLatin1(caso.tablas[i].nombre), QString::fromLatin1(caso.tablas[i].where), caso.clave);
            // Catches rows added or deleted, and keeps the index into `antes` below within range.
            ASSERT_EQ(despues.size(), antes[i].size()) << caso.tablas[i].nombre;
            QStringList cambios;
            for (int f = 0; f < despues.size(); ++f) {
                // Column by column, so a failure names the field: "DESCUENTORAPPEL=1.2345" against
                // "DESCUENTORAPPEL=1.23" is told as "DESCUENTORAPPEL: 1.2345 -> 1.23". The name
                // ends at the first '=', and later ones stay in the value. A stamp column such as
                // FECHAMODIFICA of CLIENTES is passed over.
                const QStringList a0 = antes[i][f].split(QLatin1Char('|')), d0 = despues[f].split(QLatin1Char('|'));
                for (int col = 0; col < std::min(a0.size(), d0.size()); ++col) {
                    const QString nombre = a0[col].section(QLatin1Char('='), 0, 0);
                    if (a0[col] != d0[col] && !caso.tablas[i].sello.contains(nombre))
                        cambios << QStringLiteral("%1: %2 -> %3").arg(nombre, a0[col].section(QLatin1Char('='), 1), d0[col].section(QLatin1Char('='), 1));
                }
            }
            EXPECT_TRUE(cambios.isEmpty()) << caso.tablas[i].nombre << "\n" << cambios.join(QLatin1Char('\n')).toStdString();
        }
    }
}

namespace {

// The faults of the shown cells of every grid of an edit window, each tab shown in turn.
QStringList defectosDeRejillas(QWidget& w, int decimales)
{
    QStringList out;
    // Looks only at grids on the pages now shown; a grid behind another tab gets its turn when
    // that tab is brought forward. Events run first so that the layout has settled.
    auto revisa = [&] {
        QApplication::processEvents();
        for (widgets::GridView* g : w.findChildren<widgets::GridView*>())
            if (g->isVisibleTo(&w))
                for (const QString& d : ventanas_programa::defectos(*g, decimales)) out << g->objectName() + QLatin1Char(' ') + d;
    };
    revisa();
    for (QTabWidget* t : w.findChildren<QTabWidget*>()) {
        // The tab found open is put back afterwards, so the window is accepted in the state in
        // which it opened.
        const int actual = t->currentIndex();
        for (int i = 0; i < t->count(); ++i) {
            t->setCurrentIndex(i);
            revisa();
        }
        t->setCurrentIndex(actual);
    }
    // A grid outside the tabs is seen again at every turn, and its defects would be listed several
    // times.
    out.removeDuplicates();
    return out;
}

} // namespace

// Every list window of the menu: its first record opened with "Modificar" and accepted untouched
// writes nothing anywhere in the database (the stamps of the last save aside), and the grids of
// the edit window show their cells as a clerk reads them.
TEST_F(EdicionSinCambios, EveryMenuListsEditWindowAcceptedUntouchedWritesNothing)
{
    // Records of the kinds the demo company leaves empty, with their links and fine values filled.
    ventanas_programa::llenaListasVacias(con());

    // Every stored moment at midnight gets a time of day, which a date editor must keep.
    {
        db::Transaction t(con(), db::Isolation::ReadCommitted);
        // Asks the Firebird catalogue for the columns, so a new table is covered without touching
        // the test. System tables, views and computed columns are left out, as they are not there
        // to be updated. TRIM removes the padding of the catalogue's names.
        db::Query q(t, QStringLiteral("SELECT TRIM(RF.RDB$RELATION_NAME), TRIM(RF.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS RF "
                                      "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE JOIN RDB$RELATIONS R "
                                      "ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME WHERE F.RDB$FIELD_TYPE = 35 "
                                      "AND COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 AND R.RDB$VIEW_BLR IS NULL AND F.RDB$COMPUTED_BLR IS NULL"));
        q.execute();
        // The added milliseconds turn midnight into 10:17:23.456. The condition of each UPDATE
        // matches only moments equal to their own date, so nulls and moments that already have a
        // time keep their value.
        QStringList sentencias;
        while (q.next())
            sentencias << QStringLiteral("UPDATE %1 SET %2 = DATEADD(37043456 MILLISECOND TO %2) WHERE %2 = CAST(%2 AS DATE)")
                              .arg(q.field(0).asString(), q.field(1).asString());
        // The statements are gathered first and the catalogue reading ended before any UPDATE
        // runs, each in its own transaction.
        t.commit();
        for (const QString& sql : sentencias) ejecuta(con(), sql, {});
        // Without this, an UPDATE that matched no rows would leave the test passing over plain
        // dates.
        ASSERT_GT(valor(con(), QStringLiteral("SELECT COUNT(*) FROM FACTURAS WHERE EMPRESA = 1 AND FECHA <> CAST(FECHA AS DATE)")).toInt(), 0);
    }

    TfrmPrincipal p(seguridad.get(), perfil.get());
    p.show();
    const int decimales = dm.Contexto().Empresa().EmpresaDecimalesMostrar;
    // Ignored by column name in whatever table they appear, unlike the first test, where each
    // table names its own stamp.
    const QSet<QString> sellos = {QStringLiteral("FECHAMODIFICA"), QStringLiteral("USUARIOMODIFICA")};
    // Findings are collected over all the lists and judged at the end, so one run reports every
    // window that wrote something.
    QStringList abiertas, sinEdicion, todos;
    for (const auto& caso : ventanas_programa::listas) {
        SCOPED_TRACE(caso.accion);
        ASSERT_NE(p.Accion(QString::fromLatin1(caso.accion)), nullptr);
        widgets::ListWindow* lista = ventanas_programa::abreLista(p, caso.accion, caso.componente);
        // The order of the conditions matters: the grid and the button can be asked only once the
        // list is known not to be null. Lists skipped here are noted with their reason and do not
        // fail the test.
        if (!lista || lista->grid()->model()->rowCount() == 0 || !lista->modificar->isEnabled()) {
            sinEdicion << QString::fromLatin1(caso.componente) + (!lista ? QStringLiteral("(not a list)") : lista->grid()->model()->rowCount() == 0 ? QStringLiteral("(empty)") : QStringLiteral("(no Modificar)"));
        } else {
            QStringList rejillas;
            // Created before the window opens and asked after it has saved, so the changes it
            // reports span the whole visit to the window.
            std::unique_ptr<CambiosDesde> cambios = std::make_unique<CambiosDesde>(con());
            const QString nombre = ventanas_programa::abreYAcepta(
                p, *lista, [&](QWidget& e) { rejillas = defectosDeRejillas(e, decimales); }, todos,
                [this] { return dialogs.texts().join(u'|'); });
            if (nombre.isEmpty()) {
                sinEdicion << QString::fromLatin1(caso.componente) + QStringLiteral("(nothing opened)");
            } else {
                abiertas << nombre;
                for (const QString& d : rejillas) todos << QStringLiteral("%1 %2").arg(nombre, d);
                for (const QString& d : cambios->cambios(sellos)) todos << QStringLiteral("%1 wrote %2").arg(nombre, d);
            }
            cambios.reset();
        }
        for (QMdiSubWindow* s : p.AreaTrabajo->subWindowList()) s->close();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Printed even when the test passes, so a list that has dropped out of the check can be
    // noticed.
    std::cout << "edit windows accepted: " << abiertas.join(u' ').toStdString() << "\nlists without one: "
              << sinEdicion.join(u' ').toStdString() << std::endl;
    // Skipped lists do not fail on their own, so this floor keeps the test from passing with
    // hardly any window opened. At least 31 have to be accepted.
    EXPECT_GT(abiertas.size(), 30);
    EXPECT_TRUE(todos.isEmpty()) << todos.join(u'\n').toStdString();
}
