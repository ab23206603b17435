/*
 * Gives the editing of a third party's record and its child lists one set of steps, on record sets
 * whose changes stay cached until a save. A save goes through GuardaTitular, which settles the
 * owner's key, passes it to the child rows with SigueClaveTitular and leaves writing and
 * committing to GuardaConHijos. Opening rests on AbreFicha for the record and AbreHijos for its
 * lists, and DescartaCambios drops the pending work. Copies and deletes by owner run as direct SQL
 * in the caller's transaction and do not commit. No state is kept here: flags, initial values and
 * record sets belong to the caller.
 */
#include "masterdata/ReglasTerceros.h"

#include "accounting/UtilidadesContabilidad.h"
#include "base/Currency.h"
#include "base/UtilidadesDigitosControl.h"
#include "base/Excepciones.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"

namespace masterdata {

// Zero counts as a filled value: an integer 0 becomes the text "0", which is not blank, so a
// required number passes with 0.
bool EsVacio(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) return true;
    // Exact numerics carry no text form.
    if (v.metaType() == QMetaType::fromType<Currency>()) return false;
    return v.toString().trimmed().isEmpty();
}

QString FechaCorta(const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }

// A stored 0, a null and an empty result all come back as 0, so a caller that must tell them apart
// needs another query.
int EnteroConsulta(db::Transaction& t, const QString& sql, const QVariantMap& p)
{
    db::Query q(t, sql);
    for (auto it = p.begin(); it != p.end(); ++it) q.bindVariant(it.key(), it.value());
    q.execute();
    return q.next() && !q.field(0).isNull() ? q.field(0).asInt() : 0;
}

QList<int> EnterosConsulta(db::Transaction& t, const QString& sql, const QVariantMap& p)
{
    db::Query q(t, sql);
    for (auto it = p.begin(); it != p.end(); ++it) q.bindVariant(it.key(), it.value());
    q.execute();
    QList<int> valores;
    while (q.next()) valores << q.field(0).asInt();
    return valores;
}

// Keys in `cambios` must be the column names in capitals, because the insert looks values up by
// those names; a key that matches no column is ignored.
int CopiaFilas(db::Transaction& t, const QString& tabla, const QString& columnaTitular, int empresa, int codigo,
                const QVariantMap& cambios, const std::function<void(QVariantMap&)>& porFila)
{
    db::Query lee(t, QStringLiteral("SELECT * FROM %1 WHERE EMPRESA = :EMPRESA AND %2 = :CODIGO").arg(tabla, columnaTitular));
    lee.bind(QStringLiteral("EMPRESA"), empresa);
    lee.bind(QStringLiteral("CODIGO"), codigo);
    lee.execute();
    // The rows are read to the end before the first insert, since the copies go into the table
    // being read and must not feed the same read.
    QList<QVariantMap> filas;
    QStringList columnas;
    while (lee.next()) {
        if (columnas.isEmpty())
            for (int i = 0; i < lee.fieldCount(); ++i) {
                const QString c = lee.fieldName(i).toUpper();
                // Column names become part of the INSERT text, where they cannot be bound as
                // values, so a name that is not a plain identifier stops the copy before anything
                // is written.
                if (!db::isPlainIdentifier(c)) throw EVelmora(QStringLiteral("Columna no válida: ") + c);
                columnas << c;
            }
        QVariantMap f;
        for (int i = 0; i < lee.fieldCount(); ++i) f.insert(columnas[i], lee.field(i).asVariant());
        filas << f;
    }
    if (filas.isEmpty()) return 0;
    QStringList marcas;
    for (const QString& c : columnas) marcas << QLatin1Char(':') + c;
    db::Query inserta(t, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(tabla, columnas.join(QStringLiteral(", ")),
                                                                               marcas.join(QStringLiteral(", "))));
    for (QVariantMap f : filas) {
        // `cambios` goes in before `porFila`, so the callback sees the new owner's key and has the
        // last word on each value.
        for (auto it = cambios.begin(); it != cambios.end(); ++it) f.insert(it.key(), it.value());
        if (porFila) porFila(f);
        inserta.clearBindings();
        for (const QString& c : columnas) inserta.bindVariant(c, f.value(c));
        inserta.execute();
    }
    return filas.size();
}

void ProponeCaducidad(db::RecordSet& r, const QString& recepcion, const QString& caducidad, int meses, const QString& pregunta)
{
    const QVariant v = r.value(recepcion);
    if (EsVacio(v)) return;
    // QDate clamps to the month's last day: 31/08 + 6 months is the end of February.
    const QDate propuesta = v.toDate().addMonths(meses);
    // The question is asked only when an expiry is already there, thanks to the short circuit;
    // answering no leaves the old date untouched.
    if (EsVacio(r.value(caducidad)) || MensajePregunta(pregunta.arg(FechaCorta(propuesta)), 1, true))
        r.setValue(caducidad, propuesta);
}

void CompruebaObligatorios(const db::RecordSet& r, const QList<QPair<QString, QString>>& campoEtiqueta)
{
    // The labels are gathered first so that one refusal names all the missing data, instead of one
    // per attempt.
    QStringList faltan;
    for (const auto& [campo, etiqueta] : campoEtiqueta)
        if (EsVacio(r.value(campo))) faltan << etiqueta;
    if (!faltan.isEmpty())
        throw db::Refused(QStringLiteral("Debe indicar los siguientes datos para poder guardar:\r\n") + faltan.join(QStringLiteral(", ")));
}

void EnlazaBloqueo(db::RecordSet& r, const QString& aviso, const QString& bloqueo)
{
    // The link works one way: taking the block flag back to 0 leaves the warn flag as it was.
    r.onChange(bloqueo, [aviso, bloqueo](db::RecordSet& d) {
        if (d.value(bloqueo).toInt() == 1) d.setValue(aviso, 1);
    });
}

// Blank parts are skipped before joining, so NOMBRE "Ana" and APELLIDO2 "Gil" alone give "Ana Gil"
// with a single space.
QVariant NombreCompletoContacto(const db::RecordSet& r)
{
    QStringList partes;
    for (const char* c : {"TRATAMIENTO", "NOMBRE", "APELLIDO1", "APELLIDO2"}) {
        const QString t = r.asString(QString::fromLatin1(c)).trimmed();
        if (!t.isEmpty()) partes << t;
    }
    return QVariant(partes.join(QLatin1Char(' ')));
}

bool AbreFicha(db::RecordSet& r, db::Transaction& t, int empresa, int codigo)
{
    r.setParam(QStringLiteral("EMPRESA"), empresa);
    r.setParam(QStringLiteral("CODIGO"), codigo);
    r.open(t);
    return !r.isEmpty();
}

void AbreHijos(db::Transaction& t, const QList<db::RecordSet*>& hijos, const QVariantMap& parametros)
{
    for (db::RecordSet* r : hijos) {
        r->close();
        for (auto it = parametros.cbegin(); it != parametros.cend(); ++it) r->setParam(it.key(), it.value());
        r->open(t);
        // All rows are read now so that later walks over rowCount, as in SigueClaveTitular, cover
        // the whole list.
        r->fetchAll();
    }
}

QVariantMap ClaveTitular(const db::RecordSet& titular)
{
    return {{QStringLiteral("EMPRESA"), titular.value(QStringLiteral("EMPRESA"))},
            {QStringLiteral("CODIGO"), titular.value(QStringLiteral("CODIGO"))}};
}

bool HayCambiosEn(const QList<const db::RecordSet*>& conjuntos)
{
    for (const db::RecordSet* r : conjuntos)
        if (r->isOpen() && r->hasPendingChanges()) return true;
    return false;
}

void DescartaCambios(db::Transaction& t, const QList<db::RecordSet*>& conjuntos, bool cerrar)
{
    for (db::RecordSet* r : conjuntos) {
        if (!r->isOpen()) continue;
        // The row in edit is cancelled before the cached updates are dropped, and the rollback
        // comes last, once no list holds pending work.
        if (r->state() == db::RecordSet::State::Edit || r->state() == db::RecordSet::State::Insert) r->cancel();
        r->cancelUpdates();
        if (cerrar) r->close();
    }
    if (t.isActive()) t.rollback();
}

bool ConsultaFicha(db::RecordSet& r, db::Transaction& t, int empresa, int codigo, int& codigoInicial, QString& nifInicial)
{
    if (!AbreFicha(r, t, empresa, codigo)) return false;
    codigoInicial = codigo;
    nifInicial = r.asString(QStringLiteral("NIF")).trimmed();
    return true;
}

void NuevaFicha(db::RecordSet& r, db::Transaction& t, int empresa, bool crearAlInstante, bool& sinComprobar,
                const std::function<void()>& guarda)
{
    // The result is ignored on purpose: code -1 is meant to find no row, and the open only readies
    // the set for the append.
    AbreFicha(r, t, empresa, -1);
    r.append();
    CreaAlInstante(r, crearAlInstante, sinComprobar, guarda);
}

void GuardaTitular(db::Transaction& t, db::RecordSet& titular, const QList<QPair<db::RecordSet*, QString>>& hijos,
                   const std::function<void()>& antesDeConfirmar)
{
    // Posting comes before the key is read, so the children receive the code as the post left it.
    if (titular.state() == db::RecordSet::State::Edit || titular.state() == db::RecordSet::State::Insert) titular.post();
    const QVariant empresa = titular.value(QStringLiteral("EMPRESA"));
    const QVariant codigo = titular.value(QStringLiteral("CODIGO"));
    // The owner must stay first in this list: GuardaConHijos relies on the position to write it
    // before its children and delete it after them.
    QList<db::RecordSet*> conjuntos{&titular};
    for (const auto& [r, columna] : hijos) {
        SigueClaveTitular(*r, columna, empresa, codigo);
        conjuntos.append(r);
    }
    GuardaConHijos(t, conjuntos, antesDeConfirmar);
}

void CambiaCodigo(db::RecordSet& r, int nuevo, bool* sinComprobar)
{
    // The flag drops again even when the value is refused.
    struct Bandera {
        bool* b;
        explicit Bandera(bool* b) : b(b) { if (b) *b = true; }
        ~Bandera() { if (b) *b = false; }
    };
    // Post hooks stay off until the function returns, which covers the post at the end;
    // `sinComprobar` is raised only around the change of CODIGO.
    db::RecordSet::PostHooksOff sinReglas(r);
    r.edit();
    {
        Bandera bandera(sinComprobar);
        r.setValue(QStringLiteral("CODIGO"), nuevo);
    }
    r.post();
}

void CreaAlInstante(db::RecordSet& r, bool crearAlInstante, bool& sinComprobar, const std::function<void()>& guarda)
{
    if (!crearAlInstante) return;
    sinComprobar = true;
    try {
        guarda();
    } catch (...) {
        // The flag is lowered on failure too, otherwise later saves of the record would still run
        // as if unchecked.
        sinComprobar = false;
        throw;
    }
    sinComprobar = false;
    r.edit();
}

// The code is trimmed and put in capitals first, so " es " gives GEN. An empty country gives EXP,
// whereas AvisaNifIncorrecto treats it like ES.
QString ClaseIvaPais(const QString& pais)
{
    const QString p = pais.trimmed().toUpper();
    if (p == QLatin1String("ES")) return QStringLiteral("GEN");
    return !p.isEmpty() && EsPaisUE(p) ? QStringLiteral("INT") : QStringLiteral("EXP");
}

void ValidaDiasPago(db::RecordSet& r)
{
    for (const char* c : {"DIAPAGO1", "DIAPAGO2", "DIAPAGO3"})
        r.onValidate(QString::fromLatin1(c), [](db::RecordSet&, const QVariant& v) {
            if (EsVacio(v)) return;
            bool ok = false;
            // The value is read as text, so " 7 " is accepted while "7.5" fails the conversion and
            // is refused, as are 0 and 32.
            const int dia = v.toString().trimmed().toInt(&ok);
            if (!ok || dia < 1 || dia > 31) throw db::Refused(QStringLiteral("El día de pago debe estar comprendido entre 1 y 31."));
        });
}

void AvisaNifIncorrecto(const QString& nif, const QString& pais)
{
    const QString p = pais.trimmed().toUpper();
    if (nif.trimmed().isEmpty() || (!p.isEmpty() && p != QStringLiteral("ES")) || ValidaNifEspanol(nif)) return;
    MensajeAviso(QStringLiteral("El NIF/CIF %1 no es correcto: su carácter de control no corresponde. Revíselo; se guardará tal como "
                                "está escrito.").arg(nif.trimmed()),
                 true);
}

void AvisaNifRepetido(db::Transaction& t, const QString& consulta, const QVariantMap& parametros, bool nuevo, bool nifCambiado,
                      const QString& quien)
{
    db::Query q(t, consulta);
    for (auto it = parametros.begin(); it != parametros.end(); ++it) q.bindVariant(it.key(), it.value());
    q.execute();
    int n = 0;
    int codigo = 0;
    QString nombre;
    while (q.next())
        if (n++ == 0) {
            codigo = q.field(0).asInt();
            nombre = q.field(1).asString();
        }
    // A stored record with an unchanged NIF may be the single hit itself, so one row is told only
    // for a new record or a changed NIF.
    if (n > 1 || (n == 1 && (nuevo || nifCambiado)))
        MensajeInformacion(QStringLiteral("El %1 %2 (%3) tiene el mismo NIF.").arg(quien).arg(codigo).arg(nombre), true);
}

void ReglasBancosTitular(db::RecordSet& bancos, db::RecordSet& titular, const QString& campoCodigo,
                         const std::function<void()>& editaTitular)
{
    // The hook keeps a reference to `titular`, which must therefore outlive the hooks of `bancos`.
    bancos.onBeforeDelete([&titular, campoCodigo, editaTitular](db::RecordSet& r) {
        // The null test is needed because a null converts to 0 and would match a bank whose code
        // is 0.
        if (!titular.isNull(QStringLiteral("BANCOPREFERIDO"))
            && titular.value(QStringLiteral("BANCOPREFERIDO")).toInt() == r.value(campoCodigo).toInt()) {
            if (editaTitular) editaTitular();
            titular.clear(QStringLiteral("BANCOPREFERIDO"));
        }
    });
    bancos.onBeforePost([](db::RecordSet& r) {
        const QString iban = r.asString(QStringLiteral("IBAN")).trimmed();
        if (!iban.isEmpty() && !ValidaIBAN(iban)) throw db::Refused(QStringLiteral("El IBAN introducido no es válido."));
    });
}

void SigueClaveTitular(db::RecordSet& r, const QString& columnaTitular, const QVariant& empresa, const QVariant& codigo)
{
    if (!r.isOpen()) return;
    // A row still in edit is posted before the hooks go off, so its own checks run; only the
    // change of key below goes without them.
    if (r.state() == db::RecordSet::State::Edit || r.state() == db::RecordSet::State::Insert) r.post();
    const int iE = r.fieldIndex(QStringLiteral("EMPRESA"));
    const int iC = r.fieldIndex(columnaTitular);
    db::RecordSet::HooksOff sinReglas(r);
    for (int fila = 0; fila < r.rowCount(); ++fila) {
        // Rows that already carry the key are skipped, so they do not become pending changes.
        // After a renumbering from 12 to 13, rows holding 12 are rewritten and those holding 13
        // are left alone.
        if (r.valueAt(fila, iE) == empresa && r.valueAt(fila, iC) == codigo) continue;
        r.moveTo(fila);
        r.edit();
        r.setValue(QStringLiteral("EMPRESA"), empresa);
        r.setValue(columnaTitular, codigo);
        r.post();
    }
}

void GuardaConHijos(db::Transaction& t, const QList<db::RecordSet*>& conjuntos, const std::function<void()>& antesDeConfirmar)
{
    // Deletes run backwards so that child rows go before the owner they refer to: with owner, A
    // and B the order is B, A, owner, and the changes then run owner, A, B.
    for (auto it = conjuntos.rbegin(); it != conjuntos.rend(); ++it)
        if ((*it)->isOpen()) (*it)->applyDeletes(t);
    for (db::RecordSet* r : conjuntos)
        if (r->isOpen()) r->applyChanges(t);
    if (antesDeConfirmar) {
        // Only a refusal is rolled back here. Another exception leaves the transaction open for
        // the caller, which may return to a savepoint of its own.
        try {
            antesDeConfirmar();
        } catch (const db::Refused&) {
            // Nothing written stays; the pending rows are applied again on the next try.
            if (t.isActive()) t.rollback();
            throw;
        }
    }
    // The caches are marked as saved only after the commit succeeds; if it throws, the pending
    // rows are still there for another try.
    t.commitRetaining();
    for (db::RecordSet* r : conjuntos)
        if (r->isOpen()) r->commitUpdates();
}

// The caller must list child tables before the owner's table where foreign keys tie them, and must
// commit, since a failure halfway leaves the earlier deletes pending in `t`.
void BorraFilasTitular(db::Transaction& t, const QList<QPair<QString, QString>>& tablas, int empresa, int codigo)
{
    for (const auto& [tabla, columna] : tablas) {
        db::Query q(t, QStringLiteral("DELETE FROM %1 WHERE EMPRESA = :EMPRESA AND %2 = :CODIGO").arg(tabla, columna));
        q.bind(QStringLiteral("EMPRESA"), empresa);
        q.bind(QStringLiteral("CODIGO"), codigo);
        q.execute();
    }
}

} // namespace masterdata
