// An office on one Firebird server: traffic, billing and treasury clerks and the two port
// services, each a process of its own working through the program's modules, timed per action,
// then the checks that the work of all of them together is whole.
//
// The tool runs itself again once per clerk with --role; each clerk writes one journal line per
// action (times on the monotonic clock every process shares) and the first process reads them.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accounting/AsentarConta.h"
#include "accounting/ContabilidadLocal.h"
#include "apps/velmora/Programa.h"
#include "base/Excepciones.h"
#include "bench/BenchArgs.h"
#include "bench/ListWindowTiming.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/EmpresaActual.h"
#include "core/IDialogs.h"
#include "core/tests/ScriptedDialogs.h"
#include "core/Mensajes.h"
#include "db/Connection.h"
#include "db/Engine.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "ptclink/ciclo/CicloPortic.h"
#include "sales/FacturacionViajes.h"
#include "sales/ui/FacturasPrincipal.h"
#include "tools/DemoContabilidad.h"
#include "tools/DemoGenerator.h"
#include "treasury/ContaRemesas.h"
#include "treasury/DModCobro.h"
#include "trips/DModViajes.h"
#include "trips/ui/VentanaViaje.h"
#include "trips/ui/ViajesPrincipal.h"
#include "vlclink/ciclo/CicloValencia.h"

namespace {

// The options with which the tool starts its own clerks (--role, --index, --database, --journal,
// --until) are read by leeOpciones but not listed here. A new public option needs a line in this
// text and a branch there, and also an entry in the argument list of oficina's lanza if the clerks
// are to see it.
const char* const kUsage =
    "usage: velmora-office-load [options]\n"
    "\n"
    "Starts a private Firebird server (scripts/test-firebird-server.sh), builds the demo\n"
    "company at the given scale with its accounting database on it, and runs clerks and\n"
    "both port services at once, each a process of its own through the program's modules:\n"
    "  traffic clerks   the trip list with its default filters; opening, editing and\n"
    "                   saving trips and their lines; new trips\n"
    "  billing clerks   invoicing trips picked in the trip list, the invoice list,\n"
    "                   posting the invoices and the remittances still to post\n"
    "  treasury clerks  saving collections of open due dates\n"
    "  port services    the Valencia and Portic services storing messages\n"
    "Prints per action the median, 95th percentile and maximum, the refused saves with\n"
    "their texts, and the checks that the work is whole; exits 1 when one fails.\n"
    "\n"
    "  --clerks N      N clerks, split into traffic, billing and treasury (default 5)\n"
    "  --traffic N, --billing N, --treasury N   clerks of one kind (replace --clerks)\n"
    "  --seconds S     how long each clerk works (default 60)\n"
    "  --actions N     each clerk stops after N rounds instead (0: by time)\n"
    "  --scale N       the demo company's scale, 1 to 1000 (default 10)\n"
    "  --trips N       copy the company's trips into earlier years until it has N\n"
    "                  (as velmora-trip-list-bench does; default none)\n"
    "  --rate R        messages a second each port service stores (default 2; 0: none)\n"
    "  --seed N        seed of the clerks' choices (default 1)\n"
    "  --keep DIR      build the company (and the server) in DIR and leave them there;\n"
    "                  a company already there is used as it stands\n"
    "  --server-folder DIR  the folder of a private server already running\n"
    "                  (scripts/test-firebird-server.sh start DIR) instead of a new one\n"
    "  --server HOST/PORT  a running Firebird server of this machine instead, logged in\n"
    "                  as ISC_USER with ISC_PASSWORD\n"
    "  -h, --help      this text\n";

// The SQL of leeEstado, huecos and the series constants has EMPRESA = 1 written into its text, so
// a change of this number has to be made there as well.
constexpr int kEmpresa = 1;

// Milliseconds on the timer's own reference clock, not the time of day, so setting the machine's
// clock does not move a measurement. The first process computes one end instant with it and passes
// it to the clerks in --until, and the check of refused saves compares times from different
// journals; both need the processes to be on one machine.
qint64 ahoraMs()
{
    QElapsedTimer t;
    t.start();
    return t.msecsSinceReference();
}

// Makes a text fit one journal field, where a tab separates fields and a line break ends the
// record. CR LF goes first so that it becomes one separator: "a\r\nb" gives "a / b", while
// replacing the single characters first would give two separators in a row.
QString limpia(QString s)
{
    s.replace(QLatin1Char('\t'), QLatin1Char(' '));
    s.replace(QLatin1String("\r\n"), QLatin1String(" / "));
    s.replace(QLatin1Char('\n'), QLatin1String(" / "));
    s.replace(QLatin1Char('\r'), QLatin1String(" / "));
    return s.trimmed();
}

// ---- a clerk's own side ----

// One line per action: name, since when the clerk held what it saved (the read it worked from),
// start, end, outcome (ok, refused, error), keys of the rows it wrote, the refusal's text, what
// the clerk was shown, a count.
class Diario {
public:
    // Truncates a journal left by an earlier run in the same folder, so the figures count only
    // this run. Failing here stops the clerk before it connects; its process then ends with code
    // 2, which oficina reports.
    explicit Diario(const QString& ruta) : f_(ruta)
    {
        if (!f_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            throw EVelmora(QStringLiteral("No se puede escribir ") + ruta);
    }
    // Writes the nine tab-separated fields leeDiario expects, in that order; a field added or
    // moved here must change there too. Only texto and vistos pass through limpia, so action names
    // and keys must hold no tab or line break, and a key no comma either, because the comma
    // separates keys.
    void apunta(const QString& accion, qint64 desde, qint64 inicio, qint64 fin, const QString& resultado, const QStringList& claves,
                const QString& texto, const QStringList& vistos, int cuenta = 0)
    {
        QTextStream out(&f_);
        out << accion << '\t' << desde << '\t' << inicio << '\t' << fin << '\t' << resultado << '\t' << claves.join(QLatin1Char(','))
            << '\t' << limpia(texto) << '\t' << limpia(vistos.join(QLatin1String(" | "))) << '\t' << cuenta << '\n';
        // Flushed per action, so that a clerk killed at its time limit still leaves the lines of
        // the actions it finished.
        out.flush();
    }

private:
    QFile f_;
};

// What one clerk is told on its command line. With acciones above 0 the clerk counts rounds and
// fin is not consulted; otherwise it works until ahoraMs reaches fin, an instant on the shared
// clock and not a duration.
struct Ajustes {
    QString rol;
    int indice = 0;
    int segundos = 60;
    int acciones = 0;
    double ritmo = 2;
    quint32 semilla = 1;
    QString servidor, base, diario;
    qint64 fin = 0;
};

// One clerk or port service, with its own connection, session, random sequence and journal. Each
// working method is a loop over sigue, and each step that is measured goes through accion, which
// turns an exception into a journal line so that one refusal does not end the clerk's work.
class Empleado {
public:
    // The random sequence depends on the seed, the clerk's index and its role, so two clerks of
    // one run choose differently while the same options repeat the same choices. What those
    // choices hit still depends on how the processes interleave. The products are unsigned and may
    // wrap around, which only changes the seed.
    Empleado(const Ajustes& a)
        : a_(a), rnd_(a.semilla * 7919u + quint32(a.indice) * 104729u + quint32(qHash(a.rol))), diario_(a.diario)
    {
        db::ConnectionParams p;
        p.server = a.servidor;
        p.path = a.base;
        p.user = qEnvironmentVariable("ISC_USER");
        p.password = qEnvironmentVariable("ISC_PASSWORD");
        conexion_.open(p);
        sesion_ = std::make_unique<TContextoSesion>(conexion_, conexion_);
        // The program's company load: its settings, folders and the work of every load (the
        // accounting library's settings among it).
        TEmpresaActual empresa(*sesion_);
        // The company code has to be set before the load that reads it. A failed load throws, so
        // no clerk works on a session without its company.
        empresa.EmpresaCodigo = kEmpresa;
        if (!empresa.BuscarDatosEmpresa()) throw EVelmora(empresa.UltimoError());
    }

    // By rounds, acciones = 3 lets rounds 0, 1 and 2 run. By time the round number is ignored and
    // the clock alone decides, so the answer can change between two calls within one round.
    bool sigue(int ronda) const { return a_.acciones > 0 ? ronda < a_.acciones : ahoraMs() < a_.fin; }

    // Runs `trabajo`, timed; a refusal (an exception) is kept with its text and what was shown.
    template <class F>
    bool accion(const QString& nombre, qint64 desde, const QStringList& claves, F&& trabajo, int* cuenta = nullptr)
    {
        // Emptied before each action, so that the boxes written to the journal belong to this
        // action and not to the one before.
        pantalla_.shown.clear();
        pantalla_.checkBoxes.clear();
        const qint64 inicio = ahoraMs();
        QString resultado = QStringLiteral("ok"), texto;
        int n = 0;
        try {
            // The work returns a count for the journal, or a negative number when the module
            // refused without throwing. Both roads lead to "refused": a save returning false gives
            // -1, an exception leaves n at 0 and sets the outcome in its handler.
            n = trabajo();
        } catch (const EAbort&) {
            // An abort brings no text of its own, so its reason can only be found among the boxes
            // shown. The check that refusals were told to the clerk fails for a line that has
            // neither.
            resultado = QStringLiteral("refused");
        } catch (const db::Refused& e) {
            resultado = QStringLiteral("refused");
            texto = QString::fromUtf8(e.what());
        } catch (const std::exception& e) {
            resultado = QStringLiteral("refused");
            texto = TextoExcepcion(e);
        }
        // Taken before the pending events are processed, so the handling of deferred notices is
        // not charged to the action, though their texts still go into its journal line.
        const qint64 fin = ahoraMs();
        QCoreApplication::processEvents();  // deferred notices reach the screen
        if (n < 0) resultado = QStringLiteral("refused");
        QStringList vistos = pantalla_.texts();
        for (const auto& c : pantalla_.checkBoxes) vistos << c.text;
        // A negative desde means the clerk held nothing from before, and the action's own start is
        // used. The -1 of a refusal is written as 0, so that the sums of counts made by oficina
        // are not lowered by it; the caller still gets the raw value through cuenta.
        diario_.apunta(nombre, desde < 0 ? inicio : desde, inicio, fin, resultado, claves, texto, vistos, std::max(n, 0));
        if (cuenta) *cuenta = n;
        return resultado == QLatin1String("ok");
    }

    // A list window with its default filters, timed until its first screen is shown (`toma` reads
    // what the clerk takes from it), then its footer's figures timed apart from the first screen.
    template <class Ventana, class F>
    void abreLista(const QString& lista, F&& toma)
    {
        // Declared outside the timed work because the window must outlive the first action: the
        // second one measures the footer of the same window, and the window is closed only
        // afterwards.
        std::unique_ptr<Ventana> w;
        const bool vista = accion(lista + QStringLiteral(" (primera pantalla)"), -1, {}, [&] {
            w = std::make_unique<Ventana>(*sesion_);
            w->resize(1280, 720);
            w->show();
            QTest::qWaitForWindowExposed(w.get());
            // Paints at once instead of waiting for the event loop, so the painting of the first
            // screen falls inside the measured time.
            w->grid()->viewport()->repaint();
            return toma(*w);
        });
        // The footer is measured only when the first screen succeeded; after an exception the
        // window may not exist, or may be half built.
        if (vista)
            accion(lista + QStringLiteral(" (pie)"), -1, {}, [&] {
                bench::footerSeconds(w->grid());
                return 1;
            });
        if (w) w->close();
    }

    // The trip list with its default filters until its first screen, then its footer; the trips of
    // the first screen (year, number, customer).
    struct ViajeLista {
        // Year and number identify the trip. The customer is carried along because invoicing needs
        // it in the trip's identifier and because a new trip borrows it.
        int ano, codigo, cliente;
    };
    // Returns at most the first 60 rows of the list, read inside the timed action as the part a
    // clerk would look at. A refused list gives an empty result, which callers must test before
    // drawing a random index from it.
    QList<ViajeLista> listaViajes()
    {
        QList<ViajeLista> out;
        abreLista<trips::TfrmViajesPrincipal>(QStringLiteral("lista de viajes"), [&](trips::TfrmViajesPrincipal& w) {
            db::RecordSet* r = w.records();
            const int filas = std::min(r->rowCount(), 60);
            // Field positions are looked up once, before the loop, rather than by name for each
            // row.
            const int fa = r->fieldIndex(QStringLiteral("ANO")), fc = r->fieldIndex(QStringLiteral("CODIGO")),
                      fcl = r->fieldIndex(QStringLiteral("CODCLIENTE"));
            for (int i = 0; i < filas; ++i)
                out << ViajeLista{r->valueAt(i, fa).toInt(), r->valueAt(i, fc).toInt(), r->valueAt(i, fcl).toInt()};
            return filas;
        });
        return out;
    }

    // The trip window, as the clerk opens it from the list: its own save (what it refuses, it
    // shows in its own words) over the values changed in its module.
    void trafico()
    {
        // Each round opens the list and then edits up to four trips taken from it. The list is not
        // read again in between, so a trip may have been changed by another clerk since it was
        // listed; this is where conflicting saves come from. Rounds with an even number also
        // create a trip.
        for (int ronda = 0; sigue(ronda); ++ronda) {
            const QList<ViajeLista> viajes = listaViajes();
            if (viajes.isEmpty()) continue;
            for (int k = 0; k < 4 && sigue(ronda); ++k) {
                const ViajeLista v = viajes[int(rnd_.bounded(qsizetype(viajes.size())))];
                // The same form as the keys in facturacion, for example "V2026/15". The check of
                // refused saves compares keys as text, so a trip refused here because it was being
                // invoiced is explained only while both methods write it alike.
                const QString clave = QStringLiteral("V%1/%2").arg(v.ano).arg(v.codigo);
                // Read before the window loads the trip and passed later as desde of the save. A
                // change by another clerk while the trip lay open can refuse the save, so the span
                // searched for a culprit has to start here and not when saving begins.
                const qint64 abierto = ahoraMs();
                std::unique_ptr<trips::TfrmViajes> w;
                bool ok = false;
                accion(QStringLiteral("abrir viaje"), -1, {}, [&] {
                    w = std::make_unique<trips::TfrmViajes>(*sesion_);
                    // When the trip cannot be opened the action ends with count 0 and the clerk
                    // passes to another trip; nothing is saved for it.
                    ok = w->Modifica(v.ano, v.codigo);
                    if (!ok) return 0;
                    w->show();
                    QTest::qWaitForWindowExposed(w.get());
                    return w->Modulo().Lineas().rowCount();
                });
                if (!ok) continue;
                // Gives each edit of one clerk its own number, since k stays below 4: round 2 with
                // k = 3 gives 23. The texts written below therefore differ from the ones this
                // clerk wrote before.
                const int n = ronda * 10 + k;
                accion(QStringLiteral("guardar viaje"), abierto, {clave}, [&] {
                    TDMViajes& dm = w->Modulo();
                    dm.Viajes().setValue(QStringLiteral("ORDERCLIENTE"), QStringLiteral("Carga %1-%2").arg(a_.indice).arg(n));
                    if (!dm.Lineas().isEmpty()) {
                        dm.Lineas().first();
                        dm.Lineas().edit();
                        dm.Lineas().setValue(QStringLiteral("OBSERVACIONES"), QStringLiteral("Revisado %1-%2").arg(a_.indice).arg(n));
                        dm.Lineas().post();
                    }
                    // The window reports its refusal by returning false and showing a box, not by
                    // throwing; -1 tells accion to journal it as refused.
                    return w->save() ? 1 : -1;
                });
                w->close();
            }
            if (ronda % 2 == 0) {
                const int cliente = viajes[int(rnd_.bounded(qsizetype(viajes.size())))].cliente;
                // A new trip touches no row of another clerk: its key is its own.
                const QString propia = QStringLiteral("nuevo-%1-%2-%3").arg(a_.rol).arg(a_.indice).arg(ronda);
                trips::TfrmViajes w(*sesion_);
                // The key is shared with no other process, so a refusal here cannot be explained
                // by another clerk's work and ends up among the saves refused without cause.
                accion(QStringLiteral("guardar viaje nuevo"), -1, {propia}, [&] {
                    if (!w.Nuevo()) return -1;
                    TDMViajes& dm = w.Modulo();
                    dm.Viajes().setValue(QStringLiteral("CODCLIENTE"), cliente);
                    for (int l = 0; l < 2; ++l) {
                        dm.NuevaLinea();
                        dm.Lineas().setValue(QStringLiteral("PRECIOUNITARIO"), 0);
                        // The raw amount lies between 1000000 and 5990000 in steps of 10000, as
                        // bounded(500) gives 0 to 499.
                        dm.Lineas().setValue(QStringLiteral("IMPORTE"),
                                             QVariant::fromValue(Currency::fromRaw(1000000 + 10000 * qint64(rnd_.bounded(500)))));
                        dm.Lineas().post();
                    }
                    return w.save() ? 1 : -1;
                });
                w.close();
            }
        }
    }

    void facturacion()
    {
        for (int ronda = 0; sigue(ronda); ++ronda) {
            const QList<ViajeLista> viajes = listaViajes();
            if (!viajes.isEmpty()) {
                // Up to three trips next to each other in the list, as a clerk selects them.
                const int desde = int(rnd_.bounded(qsizetype(viajes.size())));
                // One to three trips, cut at the end of the list by the loop's limit: with 60
                // trips, starting at index 59, only one is invoiced even if three were drawn.
                const int cuantos = 1 + int(rnd_.bounded(3));
                TViajesId ids;
                QStringList claves;
                for (int i = desde; i < std::min(int(viajes.size()), desde + cuantos); ++i) {
                    TIdViaje id;
                    id.Ano = viajes[i].ano;
                    id.Numero = viajes[i].codigo;
                    id.Cliente = viajes[i].cliente;
                    ids << id;
                    claves << QStringLiteral("V%1/%2").arg(id.Ano).arg(id.Numero);
                }
                // As the trip list's "Facturar" does: a refusal is shown as an error.
                accion(QStringLiteral("facturar viajes"), -1, claves, [&] {
                    // The message is shown, as the program would, and the exception is thrown
                    // again. Without the rethrow accion would take the refusal for a success;
                    // without the message only the exception's text would reach the journal.
                    try {
                        return int(FacturaViajesDeLista(*sesion_, ids).size());
                    } catch (const db::Refused& r) {
                        if (!r.message().isEmpty()) MensajeError(r.message(), true);
                        throw;
                    } catch (const std::exception& ex) {
                        MensajeError(QString::fromUtf8(ex.what()), true);
                        throw;
                    }
                });
            }
            abreLista<sales::TfrmFacturasPrincipal>(QStringLiteral("lista de facturas"),
                                                    [](sales::TfrmFacturasPrincipal& w) { return w.records()->rowCount(); });
            // Posting runs in every second round (1, 3, 5 and so on) and also when no further
            // round is expected, so that a run of a single round posts its invoices too. When
            // working by time the second condition asks the clock, not the round number.
            if (ronda % 2 == 1 || !sigue(ronda + 1)) {
                QStringList fallos;
                accion(QStringLiteral("contabilizar facturas"), -1, {}, [&] {
                    TDMConta dm(conexion_, sesion_->Empresa());
                    const TDMConta::Rango r = dm.RangoFacCli();
                    // No valid first date means there is no range to post; the run counts 0
                    // documents and is not a refusal.
                    if (!r.MinFecha.isValid()) return 0;
                    TFiltroConta f;
                    f.FechaDesde = r.MinFecha;
                    f.FechaHasta = r.MaxFecha;
                    f.SerieDesde = r.MinSerie;
                    f.SerieHasta = r.MaxSerie;
                    dm.AbreFacCli(f);
                    // Returns how many documents were posted, which the accounting check adds up
                    // over all runs and compares with the database. Messages arriving through the
                    // callback do not fail the run; they are gathered and journalled after it.
                    return dm.ContabilizaFacCli(ffFactura, [&](const QString& m) { fallos << m; });
                });
                // Zero times and the outcome "note" keep these lines out of the timings and the
                // refusals; oficina prints them in a list of their own.
                for (const QString& m : fallos) diario_.apunta(QStringLiteral("aviso al contabilizar"), 0, 0, 0, QStringLiteral("note"), {}, m, {});
                fallos.clear();
                accion(QStringLiteral("contabilizar remesas"), -1, {}, [&] {
                    TDMContaRemesas dm(conexion_, sesion_->Empresa());
                    dm.AbreRemesas(QDate(), QDate());
                    return dm.Contabiliza([&](const QString& m) { fallos << m; });
                });
                for (const QString& m : fallos) diario_.apunta(QStringLiteral("aviso al contabilizar"), 0, 0, 0, QStringLiteral("note"), {}, m, {});
            }
        }
    }

    void tesoreria()
    {
        // The customers with invoices: the clerk's pick of whom a payment came from.
        QList<int> clientes;
        {
            // The inner block ends the query and its transaction before the collections start, so
            // no open read accompanies the clerk through its work.
            db::Transaction t(conexion_, db::TransactionOptions{db::Isolation::ReadCommitted, true});
            db::Query q(t, QStringLiteral("SELECT DISTINCT CLICODIGO FROM FACTURAS WHERE EMPRESA = :E AND CLICODIGO IS NOT NULL"));
            q.bind(QStringLiteral("E"), kEmpresa).execute();
            while (q.next()) clientes << int(q.field(0).asInt());
        }
        // With no invoiced customer there is nobody to collect from: the clerk ends normally, with
        // an empty journal.
        if (clientes.isEmpty()) return;
        TDMCobCobro dm(*sesion_);
        for (int ronda = 0; sigue(ronda); ++ronda) {
            QStringList claves;
            // Start of the span in which another clerk may take the same due date. It covers the
            // whole search, since the open items are read during it.
            const qint64 leido = ahoraMs();
            bool preparado = false;
            // Customers are tried until one has a due date still open, as a clerk looks one up.
            for (int intento = 0; intento < 10 && !preparado; ++intento) {
                const int cliente = clientes[int(rnd_.bounded(qsizetype(clientes.size())))];
                // A try that found nothing open leaves a new collection in the module; it is
                // dropped before the next one is begun.
                if (dm.Editando()) dm.CancelaCobro();
                accion(QStringLiteral("pendientes de cobro"), -1, {}, [&] {
                    dm.NuevoCobro();
                    dm.Cobro().setValue(QStringLiteral("CLICODIGO"), cliente);
                    dm.NuevoVencimiento();
                    dm.PreparaPendientes();
                    db::RecordSet& p = dm.CobVtosLoc();
                    // Nothing open for this customer: preparado stays false and the next try draws
                    // another one. The action itself still counts as done, so its timings include
                    // the searches that found nothing.
                    if (p.isEmpty()) return 0;
                    // Only the first five open items are candidates, so two treasury clerks who
                    // draw the same customer can easily choose the same due date. The key taken
                    // from that row lets the final check see that they met.
                    p.moveTo(int(rnd_.bounded(qsizetype(std::min(p.rowCount(), 5)))));
                    claves << QStringLiteral("%1%2/%3/%4/%5")
                                  .arg(p.asString(QStringLiteral("FACTIPO")))
                                  .arg(p.asInt(QStringLiteral("FACANO")))
                                  .arg(p.asString(QStringLiteral("FACSERIE")))
                                  .arg(p.asInt(QStringLiteral("FACNUMERO")))
                                  .arg(p.asInt(QStringLiteral("CODIGOVENCIMIENTO")));
                    dm.SeleccionaPendiente();
                    dm.CobVtos().post();
                    preparado = true;
                    return p.rowCount();
                });
            }
            // After ten tries without an open item the round is given up. It still counts as a
            // round, so a run limited by --actions ends even when everything has been collected.
            if (!preparado) {
                if (dm.Editando()) dm.CancelaCobro();
                continue;
            }
            const bool guardado = accion(QStringLiteral("guardar cobro"), leido, claves, [&] {
                if (dm.Cobro().value(QStringLiteral("MEDIOPAGO")).isNull()) dm.Cobro().setValue(QStringLiteral("MEDIOPAGO"), 1);
                if (dm.Cobro().value(QStringLiteral("BANCO")).isNull()) dm.Cobro().setValue(QStringLiteral("BANCO"), 1);
                // The amount has to be set after the due date is posted, because it is the sum of
                // the due dates held by the collection.
                dm.Cobro().setValue(QStringLiteral("IMPORTE"), QVariant::fromValue(dm.SumaVencimientos()));
                return dm.GuardarCobro(QString(), false) ? 1 : -1;
            });
            // A refused save leaves the module editing; cancelling gives the next round a module
            // without the rejected collection in it.
            if (!guardado && dm.Editando()) dm.CancelaCobro();
        }
    }

    // Stores the fixtures' messages under new keys at the rate asked; one in ten is an earlier
    // key again (a download repeated after an outage), which must not be stored twice.
    void puerto(bool valencia)
    {
        QStringList textos;
        const QString carpeta = valencia ? QStringLiteral(VELMORA_SHARED_DIR "/fixtures/valencia")
                                         : QStringLiteral(VELMORA_SOURCE_DIR "/ptclink/data/portic");
        for (const QFileInfo& f : QDir(carpeta).entryInfoList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
            QFile x(f.filePath());
            if (x.open(QIODevice::ReadOnly)) textos << QString::fromUtf8(x.readAll());
        }
        // Stops before the loop, which takes a remainder by the number of texts and would divide
        // by zero.
        if (textos.isEmpty()) throw EVelmora(QStringLiteral("No hay mensajes de ejemplo en ") + carpeta);
        const QString nombre = valencia ? QStringLiteral("guardar mensaje Valencia") : QStringLiteral("guardar mensaje Portic");
        // The pause between messages: a rate of 2 gives 500 ms, a rate of 1000 gives 1 ms.
        const qint64 paso = a_.ritmo > 0 ? qint64(1000.0 / a_.ritmo) : 1000;
        qint64 siguiente = ahoraMs();
        int n = 0;
        // Counted in rounds, a service stores ten messages for each round of a clerk.
        for (int ronda = 0; a_.acciones > 0 ? ronda < 10 * a_.acciones : sigue(ronda); ++ronda) {
            const qint64 espera = siguiente - ahoraMs();
            if (espera > 0) QThread::msleep(quint64(espera));
            // The timetable advances by fixed steps from the start, not from the end of the last
            // store. If a store takes 700 ms at a step of 500, the next message goes out without
            // waiting and the service catches up, so the average rate is held as long as the
            // stores are quick enough.
            siguiente += paso;
            const bool repite = n > 0 && ronda % 10 == 9;
            // Rounds 9, 19, 29 and so on draw one of the n numbers already used, the others take
            // the next new one: after rounds 0 to 8, n is 9 and round 9 picks from 1 to 9. The
            // text is chosen from the number as well, so a repeated key brings the same message
            // again.
            const int numero = repite ? int(rnd_.bounded(n)) + 1 : ++n;
            const QString clave = QStringLiteral("CARGA-%1-%2-%3").arg(valencia ? "V" : "P").arg(a_.semilla).arg(numero);
            const QString& xml = textos[numero % textos.size()];
            accion(nombre, -1, {clave}, [&] {
                const bool guardado = valencia ? vlclink::CicloValencia::GuardaMensajeRecibido(conexion_, clave, xml)
                                               : ptclink::CicloPortic::GuardaMensajeRecibido(conexion_, clave, xml);
                // A message not stored counts as 0 and not as a refusal, which lets the check
                // compare the sum of these counts with the number of different keys.
                return guardado ? 1 : 0;
            });
        }
    }

    // Clerks do not all start at one instant: each waits up to two seconds first.
    void empiezaDesfasado() { QThread::msleep(quint64(rnd_.bounded(2000))); }

private:
    // The order of these members matters: they are destroyed from the last to the first, so the
    // session goes before the connection it was built on, and the journal outlives both.
    Ajustes a_;
    QRandomGenerator rnd_;
    Diario diario_;
    db::Connection conexion_;
    std::unique_ptr<TContextoSesion> sesion_;
    // What the clerk is shown: every box recorded, answered with its default button (Enter).
    ScriptedDialogs pantalla_;
};

// Runs in a clerk's process and needs the QApplication already created by main, since the clerks
// open real windows. The random wait comes after the company load, so it shifts the start of the
// work and not the loading.
int ejecutaRol(const Ajustes& a)
{
    InstalaPrograma();
    Empleado e(a);
    qApp->installEventFilter(new FiltroMensajesDiferidos(qApp));
    e.empiezaDesfasado();
    if (a.rol == QLatin1String("trafico")) e.trafico();
    else if (a.rol == QLatin1String("facturacion")) e.facturacion();
    else if (a.rol == QLatin1String("tesoreria")) e.tesoreria();
    else if (a.rol == QLatin1String("valencia")) e.puerto(true);
    else if (a.rol == QLatin1String("portic")) e.puerto(false);
    return 0;
}

// ---- the office: the server, the company, the clerks, the figures and the checks ----

struct Linea {
    // One journal line as read back, with the process that wrote it. The times are comparable
    // between processes; claves is empty for actions that write nothing a colleague could also
    // write.
    QString proceso, accion, resultado, texto, vistos;
    qint64 desde = 0, inicio = 0, fin = 0;
    QStringList claves;
    int cuenta = 0;
};

QList<Linea> leeDiario(const QString& ruta, const QString& proceso)
{
    QList<Linea> out;
    QFile f(ruta);
    // A clerk that failed before opening its journal yields no lines here; its failure is reported
    // from its exit code instead.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return out;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QStringList c = in.readLine().split(QLatin1Char('\t'));
        // Skips a record with fewer than nine fields, such as one cut short when its process was
        // killed.
        if (c.size() < 9) continue;
        Linea l;
        l.proceso = proceso;
        l.accion = c[0];
        l.desde = c[1].toLongLong();
        l.inicio = c[2].toLongLong();
        l.fin = c[3].toLongLong();
        l.resultado = c[4];
        l.claves = c[5].isEmpty() ? QStringList() : c[5].split(QLatin1Char(','));
        l.texto = c[6];
        l.vistos = c[7];
        l.cuenta = c[8].toInt();
        out << l;
    }
    return out;
}

// Nearest-rank percentile: the result is a time that was measured, never an average of two. With
// 20 values and p = 0.95 the index is 19 - 1 = 18, the 19th smallest; with 4 values and p = 0.5 it
// is 1, the second smallest. The vector is passed by value, so sorting leaves the caller's order
// alone.
double percentil(std::vector<qint64> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = size_t(std::min<double>(double(v.size() - 1), std::ceil(p * double(v.size())) - 1));
    return double(v[std::max<size_t>(i, 0)]);
}

// Each call has its own transaction and thus sees what the clerks have committed by then. A
// statement that returns no row counts as 0.
qint64 entero(db::Connection& c, const QString& sql)
{
    db::Transaction t(c, db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, sql);
    q.execute();
    return q.next() ? q.field(0).asInt64() : 0;
}

// Highest number of each series (invoices: "ANO/SERIE"; trips: "ANO").
QMap<QString, qint64> maximos(db::Connection& c, const QString& sql)
{
    QMap<QString, qint64> m;
    db::Transaction t(c, db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, sql);
    q.execute();
    while (q.next()) m[q.field(0).asString().trimmed()] = q.field(1).asInt64();
    return m;
}

// Figures taken before the clerks start and again after they end. The checks work on the
// differences, so that what a company already held does not count; only intentos, the postings in
// progress, must be zero at the end whatever it was before.
struct Estado {
    qint64 lineasDobles = 0, facturasAsentadas = 0, remesasAsentadas = 0, cobrosAsentados = 0, asientos = 0, intentos = 0;
    QMap<QString, qint64> facturas, viajes;
};

// The alias "ANO/SERIE" becomes the map key, and the check of numbering gaps takes it apart at the
// slash to build its condition again.
const QString kSeriesFacturas = QStringLiteral(
    "SELECT ANO || '/' || SERIE, MAX(NUMERO) FROM FACTURAS WHERE EMPRESA = 1 GROUP BY ANO, SERIE");
const QString kSeriesViajes = QStringLiteral("SELECT ANO, MAX(CODIGO) FROM VIAJES WHERE EMPRESA = 1 GROUP BY ANO");

Estado leeEstado(db::Connection& t, db::Connection& conta)
{
    Estado e;
    // Counts trip lines that appear on more than one invoice line, not the surplus lines: a trip
    // line invoiced three times adds 1.
    e.lineasDobles = entero(t, QStringLiteral(
        "SELECT COUNT(*) FROM (SELECT ALBANO, ALBNUMERO, ALBNUMEROLINEA FROM FACTURASLINEAS WHERE EMPRESA = 1 AND "
        "TIPOALBARAN = 'TRANSPORTE' AND ALBNUMEROLINEA IS NOT NULL GROUP BY ALBANO, ALBNUMERO, ALBNUMEROLINEA HAVING COUNT(*) > 1)"));
    e.facturasAsentadas = entero(t, QStringLiteral("SELECT COUNT(*) FROM FACTURAS WHERE EMPRESA = 1 AND ASIENTO IS NOT NULL"));
    e.remesasAsentadas = entero(t, QStringLiteral("SELECT COUNT(*) FROM REMESA WHERE EMPRESA = 1 AND ASIENTO IS NOT NULL"));
    // COUNT of a column skips nulls, so a collection with both entries adds 2 and one with only
    // the first adds 1, matching the number of rows expected in ASIENTOS.
    e.cobrosAsentados = entero(t, QStringLiteral("SELECT COUNT(ASIENTO) + COUNT(ASIENTO2CODIGO) FROM COBRO WHERE EMPRESA = 1"));
    e.intentos = entero(t, QStringLiteral("SELECT COUNT(*) FROM ASIENTOSENCURSO"));
    e.asientos = entero(conta, QStringLiteral("SELECT COUNT(*) FROM ASIENTOS"));
    e.facturas = maximos(t, kSeriesFacturas);
    e.viajes = maximos(t, kSeriesViajes);
    return e;
}

// Numbers above the first state's highest must run on without a hole; the holes named.
QStringList huecos(db::Connection& c, const QString& tabla, const QString& filtro, const QMap<QString, qint64>& antes,
                   const QMap<QString, qint64>& despues, const QString& campo, const std::function<QString(const QString&)>& donde)
{
    QStringList out;
    for (auto it = despues.begin(); it != despues.end(); ++it) {
        // A series absent from the first state starts from 0, so its numbers are expected to begin
        // at 1.
        const qint64 base = antes.value(it.key(), 0);
        if (it.value() <= base) continue;
        // If the highest number was 120 and is now 125, five rows must lie above 120; finding four
        // means a hole. The four-argument form of arg fills all places in one pass, so a percent
        // sign inside a series name is not taken for a placeholder.
        const qint64 n = entero(c, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE EMPRESA = 1 AND %2 AND %3 > %4")
                                       .arg(tabla, donde(it.key()), campo, QString::number(base)));
        if (n != it.value() - base)
            out << QStringLiteral("%1 %2%3: %4 numbers from %5 to %6").arg(tabla, it.key(), filtro).arg(n).arg(base + 1).arg(it.value());
    }
    return out;
}

// Not symmetric: a is the refused save, counted from the moment its clerk read the data, and b the
// other clerk's action from its start to its end. With a read at 1000 and saved from 4000 to 4100,
// an action b from 2000 to 2100 overlaps, although it was over before the save began.
bool solapan(const Linea& a, const Linea& b) { return b.fin >= a.desde && b.inicio <= a.fin; }

struct Opciones {
    int trafico = 3, facturacion = 1, tesoreria = 1;
    int segundos = 60, acciones = 0, escala = 10, viajes = 0;
    double ritmo = 2;
    quint32 semilla = 1;
    QString guarda;
    QString direccion, carpetaServidor;
};

// Reads "--name VALUE" options; -1 to go on, else the exit code.
int leeOpciones(const QStringList& args, Opciones& o, Ajustes& rol)
{
    bool porClase = false;
    int empleados = -1;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) return bench::usage(kUsage);
        // Apart from help, every option takes a value, so the arguments are consumed in pairs and
        // a last option without one is rejected.
        if (i + 1 >= args.size()) return bench::usage(kUsage, (a + QStringLiteral(" needs a value")).toStdString());
        const QString v = args[++i];
        bool ok = true;
        // Reports through ok, which is checked once after the chain of branches. The number is
        // stored even when out of range, but the function then returns an exit code and the
        // options are not used.
        const auto numero = [&](int min, int max) {
            const int n = v.toInt(&ok);
            ok = ok && n >= min && n <= max;
            return n;
        };
        if (a == QLatin1String("--clerks")) empleados = numero(1, 200);
        else if (a == QLatin1String("--traffic")) { o.trafico = numero(0, 200); porClase = true; }
        else if (a == QLatin1String("--billing")) { o.facturacion = numero(0, 200); porClase = true; }
        else if (a == QLatin1String("--treasury")) { o.tesoreria = numero(0, 200); porClase = true; }
        else if (a == QLatin1String("--seconds")) o.segundos = numero(1, 86400);
        else if (a == QLatin1String("--actions")) o.acciones = numero(0, 1000000);
        else if (a == QLatin1String("--scale")) o.escala = numero(1, 1000);
        else if (a == QLatin1String("--trips")) o.viajes = numero(0, 1000000);
        else if (a == QLatin1String("--rate")) { o.ritmo = v.toDouble(&ok); ok = ok && o.ritmo >= 0 && o.ritmo <= 1000; }
        else if (a == QLatin1String("--seed")) o.semilla = quint32(numero(0, 1 << 30));
        else if (a == QLatin1String("--keep")) o.guarda = v;
        else if (a == QLatin1String("--role")) rol.rol = v;
        else if (a == QLatin1String("--index")) rol.indice = numero(0, 1000);
        else if (a == QLatin1String("--server")) rol.servidor = o.direccion = v;
        else if (a == QLatin1String("--server-folder")) o.carpetaServidor = v;
        else if (a == QLatin1String("--database")) rol.base = v;
        else if (a == QLatin1String("--journal")) rol.diario = v;
        else if (a == QLatin1String("--until")) rol.fin = v.toLongLong(&ok);
        else return bench::usage(kUsage, ("unknown option: " + a).toStdString());
        if (!ok) return bench::usage(kUsage, ("not a valid value for " + a + ": " + v).toStdString());
    }
    // The split by kind gives way to any of --traffic, --billing or --treasury, in whatever order
    // they come. Twelve clerks become 3 billing, 2 treasury and 7 traffic; two become 1 billing
    // and 1 traffic; a single one does billing.
    if (empleados > 0 && !porClase) {
        o.facturacion = std::max(1, empleados / 4);
        o.tesoreria = empleados >= 3 ? std::max(1, empleados / 6) : 0;
        o.trafico = std::max(0, empleados - o.facturacion - o.tesoreria);
    }
    // A clerk's own process also passes through here; it is given no numbers of clerks, so the
    // defaults of Opciones carry it past this test.
    if (o.trafico + o.facturacion + o.tesoreria == 0) return bench::usage(kUsage, "no clerks to run");
    rol.segundos = o.segundos;
    rol.acciones = o.acciones;
    rol.ritmo = o.ritmo;
    rol.semilla = o.semilla;
    return -1;
}

void escribe(const QString& ruta, const QString& texto)
{
    QFile f(ruta);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw EVelmora(QStringLiteral("No se puede escribir ") + ruta);
    f.write(texto.toUtf8());
}

// Stops the private server when oficina ends, by return or by exception. carpeta is filled only
// for a server this tool starts, so one given with --server or --server-folder is left running. A
// copy would stop the server a second time.
struct Servidor {
    QString carpeta, direccion, usuario, clave;
    ~Servidor()
    {
        if (carpeta.isEmpty()) return;
        QProcess::execute(QStringLiteral("bash"), {QStringLiteral(VELMORA_SOURCE_DIR "/scripts/test-firebird-server.sh"),
                                                   QStringLiteral("stop"), carpeta});
    }
};

int oficina(const Opciones& o)
{
    // Declared before the server object and therefore destroyed after it: the server is stopped
    // while its folder and databases still exist.
    std::unique_ptr<QTemporaryDir> temporal;
    QString dir = o.guarda;
    if (dir.isEmpty()) {
        temporal = std::make_unique<QTemporaryDir>();
        dir = temporal->path();
    }
    QDir().mkpath(dir + QStringLiteral("/Datos"));
    QDir().mkpath(dir + QStringLiteral("/etc"));
    QDir().mkpath(dir + QStringLiteral("/casa"));
    QDir().mkpath(dir + QStringLiteral("/diarios"));
    const QString base = dir + QStringLiteral("/Datos/TRANSPORTES.FDB");
    const QString conta = dir + QStringLiteral("/Datos/CONTABILIDAD.FDB");
    // Set before the company is built, and inherited by the clerks' processes, so all of them work
    // with the settings of this folder and not with those of the user running the tool.
    qputenv("VELMORA_HOME", (dir + QStringLiteral("/casa")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (dir + QStringLiteral("/casa")).toLocal8Bit());

    // The company, built on the embedded engine before the server opens its files.
    QElapsedTimer reloj;
    reloj.start();
    // An existing database is taken as it is; --scale and --trips then have no effect.
    if (!QFileInfo::exists(base)) {
        db::prepareEmbeddedEngine();
        tools::DemoGenerator::ensure(base, QStringLiteral(VELMORA_TRANSPORTES_SQL), o.escala);
        db::ConnectionParams p;
        p.path = base;
        db::Connection c;
        c.open(p);
        tools::contabilizaDemo(c, base);
        if (o.viajes > 0) bench::copyTripsIntoEarlierYears(c, o.viajes);
        // Closed before the server is started or contacted, so that the embedded engine no longer
        // holds the file when the server opens it.
        c.close();
        std::printf("company built at scale %d in %.1f s\n", o.escala, bench::seconds(reloj));
    }

    Servidor s;
    if (!o.direccion.isEmpty()) {
        // A running server of this machine: the login from the environment.
        s.direccion = o.direccion;
        s.usuario = qEnvironmentVariable("ISC_USER");
        s.clave = qEnvironmentVariable("ISC_PASSWORD");
        if (s.usuario.isEmpty() || s.clave.isEmpty())
            throw EVelmora(QStringLiteral("Con --server, ISC_USER e ISC_PASSWORD deben dar el usuario y la contraseña del servidor."));
    } else {
        const bool propio = o.carpetaServidor.isEmpty();
        const QString carpeta = propio ? dir + QStringLiteral("/servidor") : o.carpetaServidor;
        if (propio) {
            // Recorded before the start is attempted, so the destructor also runs the stop script
            // after a start that failed halfway.
            s.carpeta = carpeta;
            if (QProcess::execute(QStringLiteral("bash"), {QStringLiteral(VELMORA_SOURCE_DIR "/scripts/test-firebird-server.sh"),
                                                           QStringLiteral("start"), carpeta,
                                                           QString::number(QCoreApplication::applicationPid())}) != 0)
                throw EVelmora(QStringLiteral("No se ha podido arrancar el servidor Firebird privado."));
        }
        QFile f(carpeta + QStringLiteral("/connection"));
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) throw EVelmora(QStringLiteral("Falta la conexión del servidor en ") + carpeta);
        const QStringList l = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        // The first three lines are the address, the user and the password; further lines are
        // ignored.
        if (l.size() < 3) throw EVelmora(QStringLiteral("La conexión del servidor está incompleta."));
        s.direccion = l[0].trimmed();
        s.usuario = l[1].trimmed();
        s.clave = l[2].trimmed();
    }
    // The accounting library's settings for a server, in the machine settings every clerk reads;
    // the password comes from the environment (ISC_PASSWORD), as the library reads it.
    escribe(dir + QStringLiteral("/etc/Abacor.ini"),
            QStringLiteral("[Ficheros]\nServidor=%1\nFichero=%2\nUsuario=%3\n").arg(s.direccion, conta, s.usuario));
    for (const QFileInfo& f : QDir(dir + QStringLiteral("/Datos/Contabilidad")).entryInfoList({QStringLiteral("*.ini")}, QDir::Files)) {
        // This file has just been written with the server's settings; copying the one from the
        // data folder would overwrite it.
        if (f.fileName() == QLatin1String("Abacor.ini")) continue;
        QFile in(f.filePath());
        if (!in.open(QIODevice::ReadOnly)) continue;
        QString texto = QString::fromUtf8(in.readAll());
        // The link reaches the transport database through the server as well.
        static const QRegularExpression fichero(QStringLiteral("^Fichero=.*$"), QRegularExpression::MultilineOption);
        // Only the value of the Fichero line changes; multiline matching lets ^ and $ stand at
        // each line. A local path becomes the server's address, a colon and the absolute path of
        // the transport database.
        texto.replace(fichero, QStringLiteral("Fichero=%1:%2").arg(s.direccion, QFileInfo(base).absoluteFilePath()));
        escribe(dir + QStringLiteral("/etc/") + f.fileName(), texto);
    }
    // The environment must be complete before the first clerk starts, because each process takes
    // its copy at that moment. The password travels this way and does not appear among the clerks'
    // arguments.
    qputenv("VELMORA_ETC", (dir + QStringLiteral("/etc")).toLocal8Bit());
    qputenv("ISC_USER", s.usuario.toLocal8Bit());
    qputenv("ISC_PASSWORD", s.clave.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");

    db::ConnectionParams pt;
    pt.server = s.direccion;
    pt.path = base;
    pt.user = s.usuario;
    pt.password = s.clave;
    db::ConnectionParams pc = pt;
    pc.path = conta;
    db::Connection ct, cc;
    ct.open(pt);
    cc.open(pc);
    // Read before any clerk is started; taken later, it would already contain part of their work
    // and the differences would come out too small.
    const Estado antes = leeEstado(ct, cc);
    const qint64 viajesAntes = entero(ct, QStringLiteral("SELECT COUNT(*) FROM VIAJES WHERE EMPRESA = 1"));

    struct Proceso {
        QString nombre, diario;
        std::unique_ptr<QProcess> p;
    };
    std::vector<Proceso> procesos;
    // One end for all clerks, whenever each is ready. The extra 5000 ms allow for starting up, and
    // a clerk that takes longer simply works less. With --seconds 60 the end lies 65 seconds from
    // now.
    const qint64 hasta = ahoraMs() + 5000 + qint64(o.segundos) * 1000;
    const auto lanza = [&](const QString& rol, int indice) {
        Proceso pr;
        pr.nombre = QStringLiteral("%1-%2").arg(rol).arg(indice);
        pr.diario = dir + QStringLiteral("/diarios/") + pr.nombre + QStringLiteral(".txt");
        pr.p = std::make_unique<QProcess>();
        pr.p->setProcessChannelMode(QProcess::MergedChannels);
        // Output goes to a file and not to a pipe, since nobody reads it while the clerks run; it
        // is looked at only when a clerk ends badly.
        pr.p->setStandardOutputFile(dir + QStringLiteral("/diarios/") + pr.nombre + QStringLiteral(".out"));
        QStringList args{QStringLiteral("--role"), rol, QStringLiteral("--index"), QString::number(indice),
                         QStringLiteral("--server"), s.direccion, QStringLiteral("--database"), base,
                         QStringLiteral("--journal"), pr.diario, QStringLiteral("--until"), QString::number(hasta),
                         QStringLiteral("--seconds"), QString::number(o.segundos), QStringLiteral("--actions"), QString::number(o.acciones),
                         QStringLiteral("--rate"), QString::number(o.ritmo), QStringLiteral("--seed"), QString::number(o.semilla)};
        pr.p->start(QCoreApplication::applicationFilePath(), args);
        procesos.push_back(std::move(pr));
    };
    for (int i = 0; i < o.trafico; ++i) lanza(QStringLiteral("trafico"), i + 1);
    for (int i = 0; i < o.facturacion; ++i) lanza(QStringLiteral("facturacion"), i + 1);
    for (int i = 0; i < o.tesoreria; ++i) lanza(QStringLiteral("tesoreria"), i + 1);
    if (o.ritmo > 0) {
        lanza(QStringLiteral("valencia"), 1);
        lanza(QStringLiteral("portic"), 1);
    }
    const double carga1 = [] {
        QFile f(QStringLiteral("/proc/loadavg"));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 0).toDouble() : 0.0;
    }();
    std::printf("%d traffic, %d billing, %d treasury clerks, %s; %s\n", o.trafico, o.facturacion, o.tesoreria,
                o.ritmo > 0 ? qPrintable(QStringLiteral("both port services at %1 messages/s").arg(o.ritmo)) : "no port services",
                o.acciones > 0 ? qPrintable(QStringLiteral("%1 rounds each").arg(o.acciones))
                               : qPrintable(QStringLiteral("%1 s").arg(o.segundos)));
    std::fflush(stdout);

    QStringList fallos;
    QList<Linea> lineas;
    for (Proceso& pr : procesos) {
        // By time, a clerk gets 300 seconds beyond its working time, counted from when its turn to
        // be waited for comes. The largest value, 86700 seconds or 86700000 ms, still fits an int.
        // By rounds there is no limit, as their duration is unknown.
        const int plazo = o.acciones > 0 ? -1 : (o.segundos + 300) * 1000;
        if (!pr.p->waitForFinished(plazo)) {
            pr.p->kill();
            pr.p->waitForFinished(5000);
            fallos << pr.nombre + QStringLiteral(" did not finish");
        } else if (pr.p->exitStatus() != QProcess::NormalExit || pr.p->exitCode() != 0) {
            QFile out(dir + QStringLiteral("/diarios/") + pr.nombre + QStringLiteral(".out"));
            out.open(QIODevice::ReadOnly);
            fallos << QStringLiteral("%1 ended with %2: %3").arg(pr.nombre).arg(pr.p->exitCode()).arg(limpia(QString::fromUtf8(out.readAll().right(600))));
        }
        // The journal is read whatever the end of the process, so the work done before a failure
        // still enters the figures and the checks.
        lineas << leeDiario(pr.diario, pr.nombre);
    }
    const double carga2 = [] {
        QFile f(QStringLiteral("/proc/loadavg"));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 0).toDouble() : 0.0;
    }();

    // ---- figures per action ----
    QMap<QString, std::vector<qint64>> tiempos;
    QMap<QString, int> rechazos;
    QMap<QString, int> textosRechazo;
    for (const Linea& l : lineas) {
        if (l.resultado == QLatin1String("note")) continue;
        // Refused actions are timed along with the successful ones; the last column of the table
        // tells how many of the count were refused.
        tiempos[l.accion].push_back(l.fin - l.inicio);
        if (l.resultado == QLatin1String("refused")) {
            ++rechazos[l.accion];
            // Counted by their wording: the numbers in them (transactions, entries) left out.
            static const QRegularExpression numeros(QStringLiteral("\\d+"));
            QString texto = l.texto.isEmpty() ? l.vistos : l.texto;
            // With digits masked, "transaction 1042" and "transaction 977" fall under one wording
            // and are counted together. The text replaced is a copy; the journal line keeps its
            // numbers for the check below.
            ++textosRechazo[l.accion + QStringLiteral(": ") + texto.replace(numeros, QStringLiteral("#"))];
        }
    }
    std::printf("\n%-40s %7s %9s %9s %9s %8s\n", "action", "count", "median ms", "p95 ms", "max ms", "refused");
    for (auto it = tiempos.begin(); it != tiempos.end(); ++it)
        std::printf("%-40s %7zu %9.0f %9.0f %9.0f %8d\n", qPrintable(it.key()), it.value().size(), percentil(it.value(), 0.5),
                    percentil(it.value(), 0.95), percentil(it.value(), 1.0), rechazos.value(it.key()));
    std::printf("machine load (1 min) at the start %.2f, at the end %.2f\n", carga1, carga2);
    if (!textosRechazo.isEmpty()) {
        std::printf("\nrefused:\n");
        for (auto it = textosRechazo.begin(); it != textosRechazo.end(); ++it)
            std::printf("  %4d x %s\n", it.value(), qPrintable(it.key()));
    }
    QMap<QString, int> avisos;
    for (const Linea& l : lineas)
        if (l.resultado == QLatin1String("note")) {
            static const QRegularExpression numeros(QStringLiteral("\\d+"));
            // Drops everything up to the first colon, where a message names its own document, so
            // that equal causes group together: "F 12: no account 430" becomes "no account #". A
            // message without a colon is grouped under an empty text.
            QString texto = l.texto.section(QLatin1Char(':'), 1).trimmed().left(160);
            ++avisos[texto.replace(numeros, QStringLiteral("#"))];
        }
    if (!avisos.isEmpty()) {
        std::printf("\nnotes of the posting runs:\n");
        for (auto it = avisos.begin(); it != avisos.end(); ++it) std::printf("  %4d x %s\n", it.value(), qPrintable(it.key()));
    }

    // ---- the work-whole checks ----
    const Estado despues = leeEstado(ct, cc);
    // A check is its name and the list of its problems; an empty list means it passed.
    QList<QPair<QString, QStringList>> checks;
    const auto check = [&](const QString& nombre, const QStringList& problemas) { checks.append({nombre, problemas}); };

    check(QStringLiteral("every trip line invoiced at most once"),
          despues.lineasDobles > antes.lineasDobles
              ? QStringList{QStringLiteral("%1 trip lines now on two invoices").arg(despues.lineasDobles - antes.lineasDobles)}
              : QStringList());

    {
        QStringList p;
        int contabilizadas = 0;
        for (const Linea& l : lineas)
            if (l.accion.startsWith(QLatin1String("contabilizar")) && l.resultado == QLatin1String("ok")) contabilizadas += l.cuenta;
        const qint64 documentos = (despues.facturasAsentadas - antes.facturasAsentadas) + (despues.remesasAsentadas - antes.remesasAsentadas);
        const qint64 cobros = despues.cobrosAsentados - antes.cobrosAsentados;
        const qint64 asientos = despues.asientos - antes.asientos;
        // Every entry added to the books must belong to something that now holds one. With 8
        // invoices, 1 remittance and 3 collection entries there must be 12 new rows; more would
        // mean an entry written twice or left without its document, fewer a document marked as
        // posted without its entry.
        if (asientos != documentos + cobros)
            p << QStringLiteral("%1 new entries for %2 documents and %3 movement entries written").arg(asientos).arg(documentos).arg(cobros);
        if (contabilizadas != documentos)
            p << QStringLiteral("the runs reported %1 documents posted, %2 hold a new entry").arg(contabilizadas).arg(documentos);
        if (despues.intentos != 0) p << QStringLiteral("%1 postings left unfinished").arg(despues.intentos);
        check(QStringLiteral("one accounting entry per posted document (%1 posted)").arg(documentos + cobros), p);
    }

    {
        QStringList p;
        for (const auto& [tabla, prefijo, accion] :
             {std::tuple{QStringLiteral("VALENCIAPORTRECIBIDO"), QStringLiteral("CARGA-V-"), QStringLiteral("guardar mensaje Valencia")},
              std::tuple{QStringLiteral("PORTICRECIBIDO"), QStringLiteral("CARGA-P-"), QStringLiteral("guardar mensaje Portic")}}) {
            QSet<QString> ofrecidos;
            int guardados = 0;
            for (const Linea& l : lineas)
                if (l.accion == accion && l.resultado == QLatin1String("ok")) {
                    // A set, so that a repeated key counts once. Ten rounds with one repetition
                    // give 9 keys, and then 9 rows, 9 different identifiers and 9 successful
                    // stores are expected.
                    ofrecidos.insert(l.claves.value(0));
                    guardados += l.cuenta;
                }
            const qint64 filas = entero(ct, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE MENSAJEID STARTING WITH '%2'").arg(tabla, prefijo));
            const qint64 distintos =
                entero(ct, QStringLiteral("SELECT COUNT(DISTINCT MENSAJEID) FROM %1 WHERE MENSAJEID STARTING WITH '%2'").arg(tabla, prefijo));
            // The three comparisons separate the causes: more rows than identifiers is a message
            // stored twice, fewer identifiers than keys is one lost, and a differing number of
            // stores is a service that reported something else than it did.
            if (filas != distintos) p << QStringLiteral("%1: %2 rows for %3 messages").arg(tabla).arg(filas).arg(distintos);
            if (distintos != ofrecidos.size())
                p << QStringLiteral("%1: %2 messages stored of %3 received").arg(tabla).arg(distintos).arg(ofrecidos.size());
            if (guardados != ofrecidos.size())
                p << QStringLiteral("%1: the service stored %2 times for %3 messages").arg(tabla).arg(guardados).arg(ofrecidos.size());
        }
        check(QStringLiteral("every stored message once"), p);
    }

    {
        QStringList p = huecos(ct, QStringLiteral("FACTURAS"), QString(), antes.facturas, despues.facturas, QStringLiteral("NUMERO"),
                               [](const QString& k) {
                                   // Takes the key apart at its first slash only, so a series that
                                   // itself contains one stays whole. Quotes in it are doubled
                                   // because it is written into the statement as text.
                                   return QStringLiteral("ANO = %1 AND SERIE = '%2'")
                                       .arg(k.section(QLatin1Char('/'), 0, 0).toInt())
                                       .arg(k.section(QLatin1Char('/'), 1).replace(QLatin1Char('\''), QLatin1String("''")));
                               });
        p << huecos(ct, QStringLiteral("VIAJES"), QString(), antes.viajes, despues.viajes, QStringLiteral("CODIGO"),
                    [](const QString& k) { return QStringLiteral("ANO = %1").arg(k.toInt()); });
        check(QStringLiteral("no numbering gap"), p);
    }

    {
        QStringList callados, sinMotivo;
        for (const Linea& l : lineas) {
            if (l.resultado != QLatin1String("refused")) continue;
            if (l.texto.isEmpty() && l.vistos.isEmpty()) callados << l.proceso + QStringLiteral(" ") + l.accion;
            // Without keys, as with lists and posting runs, there is nothing to compare; such a
            // refusal only has to have been told to its clerk.
            if (l.claves.isEmpty()) continue;
            bool otro = false;
            for (const Linea& m : lineas) {
                // A refusal is justified by a successful action of another process that overlaps
                // it and shares a key. Actions of the same process are passed over, since a clerk
                // does one thing at a time. Trip keys can meet between traffic and billing,
                // due-date keys only between treasury clerks.
                if (m.proceso == l.proceso || m.resultado != QLatin1String("ok") || !solapan(l, m)) continue;
                for (const QString& k : l.claves)
                    if (m.claves.contains(k)) otro = true;
                if (otro) break;
            }
            if (!otro)
                sinMotivo << QStringLiteral("%1 %2 %3: %4").arg(l.proceso, l.accion, l.claves.join(QLatin1Char(',')),
                                                                   l.texto.isEmpty() ? l.vistos : l.texto);
        }
        check(QStringLiteral("every refused save told to its clerk"), callados);
        check(QStringLiteral("no save refused that touched no row another clerk changed"), sinMotivo);
    }
    check(QStringLiteral("every clerk ran to its end"), fallos);

    const qint64 viajesDespues = entero(ct, QStringLiteral("SELECT COUNT(*) FROM VIAJES WHERE EMPRESA = 1"));
    std::printf("\ntrips of the company: %lld before, %lld after\n", qlonglong(viajesAntes), qlonglong(viajesDespues));
    std::printf("\nchecks:\n");
    bool todo = true;
    for (const auto& [nombre, problemas] : checks) {
        std::printf("  %-62s %s\n", qPrintable(nombre), problemas.isEmpty() ? "passed" : "FAILED");
        // At most 20 problems are printed per check; the result depends on the full list.
        for (const QString& p : problemas.mid(0, 20)) std::printf("      %s\n", qPrintable(p));
        if (problemas.size() > 20) std::printf("      ... and %lld more\n", qlonglong(problemas.size() - 20));
        todo = todo && problemas.isEmpty();
    }
    // Both connections are closed before the return, because leaving the function stops the
    // private server.
    ct.close();
    cc.close();
    return todo ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    Opciones o;
    Ajustes rol;
    // Read before any Qt application object exists, since the role decides which kind is created:
    // a clerk needs windows, the first process does not.
    if (const int salida = leeOpciones(args, o, rol); salida >= 0) return salida;
    try {
        if (!rol.rol.isEmpty()) {
            // Has to precede the QApplication, which chooses its platform when it is constructed.
            qputenv("QT_QPA_PLATFORM", "offscreen");
            QApplication app(argc, argv);
            return ejecutaRol(rol);
        }
        QCoreApplication app(argc, argv);
        return oficina(o);
    } catch (const EVelmora& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
    } catch (const db::Error& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    // Reached only after an exception, so 2 means the run could not be made, while 1 means it ran
    // and a check failed. In a clerk's process the message goes to its .out file, from which
    // oficina quotes the end.
    return 2;
}
