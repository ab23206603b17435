/*
 * Adds to the general catalogue module the rules that three catalogues need: transport states
 * refresh their styles after a save, towns ask before a name is repeated, and bank accounts check
 * their IBAN. The constructor picks the rules by catalogue and hangs them on the record's events,
 * so they run by themselves whenever a record is posted. CrearPoblacionEnEmpresa stands apart from
 * the class: it inserts a town directly, with transactions of its own.
 */
#include "masterdata/ModuloCatalogo.h"

#include "base/UtilidadesDigitosControl.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/RenumberingInsert.h"
#include "db/Transaction.h"
#include "masterdata/SincronizaIban.h"
#include "masterdata/TranspEstados.h"

namespace masterdata {

ModuloCatalogo::ModuloCatalogo(Catalogo catalogo, db::Connection& conexion, int empresa, int empresaClientes, QObject* parent)
    : TDModCatalogo(conexion, empresa, masterdata::Ficha(catalogo).descripcion, parent), ficha_(masterdata::Ficha(catalogo)),
      conexion_(&conexion), empresaClientes_(empresaClientes > 0 ? empresaClientes : empresa)
{
    switch (catalogo) {
    case Catalogo::EstadosTransporte:
        // The trip lists paint and filter by the states as this program last saved them.
        connect(this, &TDModCatalogo::Guardado, this, [this] { RefrescaEstilosTranspEstado(*conexion_); });
        break;
    case Catalogo::Poblaciones: reglasPoblacion(); break;
    case Catalogo::Bancos: reglasBanco(); break;
    default: break;
    }
}

ModuloCatalogo::~ModuloCatalogo() = default;

void ModuloCatalogo::reglasPoblacion()
{
    db::RecordSet& r = Registro();
    connect(&r, &db::RecordSet::stateChanged, this, [this, &r](db::RecordSet::State s) {
        // Keeps the name as it was before any typing, so that the check before posting can tell
        // whether it was changed.
        if (s == db::RecordSet::State::Edit) nombreAlEditar_ = r.asString(QStringLiteral("POBLACION"));
    });
    r.onBeforePost([this](db::RecordSet& t) {
        const QString nombre = t.asString(QStringLiteral("POBLACION"));
        if (nombre.trimmed().isEmpty()) throw db::Refused(QStringLiteral("Debe indicar la población."));
        // The search has its own short transaction, which sees committed towns and not the entry
        // still being edited.
        db::Transaction tr(*conexion_, db::Isolation::ReadCommitted);
        db::Query q(tr, QStringLiteral("SELECT POBLACION, PROVINCIA, PAIS FROM POBLACIONES WHERE EMPRESA = :EMPRESA AND POBLACION = :POBLACION"));
        q.bind(QStringLiteral("EMPRESA"), empresaClientes_);
        q.bind(QStringLiteral("POBLACION"), nombre);
        q.execute();
        int n = 0;
        QString primera;
        while (q.next()) {
            // The engine ignores trailing blanks; the names must be the same text.
            if (q.field(QStringLiteral("POBLACION")).asString() != nombre) continue;
            // Only the first match is quoted in the question, but all are counted.
            if (n++ == 0)
                primera = QStringLiteral("Ya existe una población %1 con provincia %2 y país %3.\r\n¿Desea guardar también esta?")
                              .arg(q.field(QStringLiteral("POBLACION")).asString(), q.field(QStringLiteral("PROVINCIA")).asString(),
                                   q.field(QStringLiteral("PAIS")).asString());
        }
        const bool insertando = t.state() == db::RecordSet::State::Insert;
        // Saving an edited town under its old name finds its own stored row, so n is 1 and nothing
        // is asked. One match does raise the question for a new town or a changed name, and two
        // matches always do, as at least one is another town.
        const bool preguntar = n >= 2 || (n == 1 && (insertando || nombre != nombreAlEditar_));
        // Refused carries no text here because the user has just answered No and needs no further
        // message.
        if (preguntar && !MensajePregunta(primera, 2, true)) throw db::Refused();
    });
}

void ModuloCatalogo::reglasBanco()
{
    iban_ = std::make_unique<SincronizaIban>(Registro());
    Registro().onBeforePost([](db::RecordSet& r) {
        const QString iban = r.asString(QStringLiteral("IBAN"));
        // An empty IBAN is accepted; only one that has been filled in must pass the check.
        if (!iban.isEmpty() && !ValidaIBAN(iban)) throw db::Refused(QStringLiteral("El IBAN introducido no es válido."));
    });
}

std::optional<int> CrearPoblacionEnEmpresa(db::Connection& conexion, const QString& poblacion, int empresa)
{
    const QString aviso = QStringLiteral("En estos momentos existe algún problema que impide crear poblaciones. Vuelva a intentarlo mas tarde.");
    db::Transaction t(conexion, db::Isolation::ReadCommitted);
    // Each call reads in a new transaction, so it sees codes other users have committed meanwhile.
    // In a company with no towns MAX is null and numbering starts at 1; with 41 as the highest,
    // the next is 42.
    auto siguiente = [&] {
        db::Transaction l(conexion, db::Isolation::ReadCommitted);
        db::Query q(l, QStringLiteral("SELECT MAX(CODIGO) AS MAXIMO FROM POBLACIONES WHERE EMPRESA = :EMPRESA"));
        q.bind(QStringLiteral("EMPRESA"), empresa);
        q.execute();
        return q.next() && !q.field(QStringLiteral("MAXIMO")).isNull() ? q.field(QStringLiteral("MAXIMO")).asInt() + 1 : 1;
    };
    int codigo = siguiente();
    db::RenumberingInsert guarda;
    guarda.attempts = 3;
    // codigo is captured by reference, so an attempt made after a renumbering inserts the new code
    // and not the first one.
    guarda.insert = [&] {
        db::Query q(t, QStringLiteral("INSERT INTO POBLACIONES (EMPRESA, CODIGO, POBLACION) VALUES (:EMPRESA, :CODIGO, :POBLACION)"));
        q.bind(QStringLiteral("EMPRESA"), empresa);
        q.bind(QStringLiteral("CODIGO"), codigo);
        q.bind(QStringLiteral("POBLACION"), poblacion);
        q.execute();
        // Committing within the attempt makes the code taken for other users as soon as the insert
        // succeeds.
        t.commitRetaining();
    };
    guarda.renumber = [&] {
        codigo = siguiente();
        return true;
    };
    int rechazos = 0;
    // The failed insert is undone before another attempt. The first refusal stays silent, as a new
    // number may well solve it; from the second on the user is told.
    guarda.refused = [&](const db::Error&) {
        if (t.isActive()) t.rollback();
        if (++rechazos > 1) MensajeError(aviso, true);
    };
    try {
        guarda.run();
    } catch (const db::Error& e) {
        if (t.isActive()) t.rollback();
        if (e.isUniqueViolation()) {
            // Already told after each renumbered attempt.
        } else if (e.isValidation()) MensajeAviso(QStringLiteral("El campo\r\n") + e.message(), true);
        else MensajeError(TextoErrorBaseDatos(e), true);
        return std::nullopt;
    }
    // The retaining commit leaves the transaction open, so it is ended here.
    if (t.isActive()) t.commit();
    return codigo;
}

} // namespace masterdata
