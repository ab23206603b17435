/*
 * Maps owner kinds and pricing methods to tables and columns, edits tariffs and finds prices.
 * Tablas(), ColumnasMetodo() and limites() supply the names from which the SQL is built. In
 * TDMTarifas the header list, the edited header and the line sets share one transaction, and
 * AbreTarifas() must set company and owner before the rest is used. The look-ups at the end take
 * the caller's transaction instead: they find headers valid on a date, then the line or band that
 * fits, and a postcode zone may choose the price column.
 */
#include "masterdata/Tarifas.h"

#include <QLocale>

#include "core/DModCatalogo.h"
#include "core/Mensajes.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/RenumberingInsert.h"
#include "db/Transaction.h"
#include "db/RowConflict.h"

namespace masterdata {

namespace {

const QString kEmpresa = QStringLiteral("EMPRESA");

// The position of a table in `lineas` is the numeric value of its method, so the entries must keep
// the order of MetodoTarifa in the three builders.
TablasTarifa tablasCliente()
{
    TablasTarifa t;
    t.cabecera = {QStringLiteral("TARIFAS"), QStringLiteral("CLIENTE")};
    const QString c = QStringLiteral("CODCLIENTE");
    t.lineas = {TablaTarifa{QStringLiteral("TARIFAKM"), c}, {QStringLiteral("TARIFAORIGENDESTINO"), c},
                {QStringLiteral("TARIFACONCEPTO"), c}, {QStringLiteral("TARIFAPESO"), c},
                {QStringLiteral("TARIFABULTOS"), c}, {QStringLiteral("TARIFAZONA"), c},
                {QStringLiteral("TARIFAMETROS"), c}, {QStringLiteral("TARIFAINCREMENTO"), c}};
    return t;
}

TablasTarifa tablasTransportista()
{
    TablasTarifa t;
    t.cabecera = {QStringLiteral("TARIFASTRANSPORTISTA"), QStringLiteral("TRANSPORTISTA")};
    // Two names for the owner column: the first three tables and the last use CODTRANSPORTISTA,
    // the four between them TRANSPORTISTA. SQL has to take the column from the table's entry,
    // never from the header's.
    const QString c = QStringLiteral("CODTRANSPORTISTA"), p = QStringLiteral("TRANSPORTISTA");
    t.lineas = {TablaTarifa{QStringLiteral("TARIFAKMTRANSPORTISTA"), c}, {QStringLiteral("TARIFAORIGENDESTINOTRANSPOR"), c},
                {QStringLiteral("TARIFACONCEPTOTRANSPORTISTA"), c}, {QStringLiteral("TARIFATRANSPESO"), p},
                {QStringLiteral("TARIFATRANSBULTOS"), p}, {QStringLiteral("TARIFATRANSZONA"), p},
                {QStringLiteral("TARIFATRANSMETROS"), p}, {QStringLiteral("TARIFAINCREMENTOTRANSPORTISTA"), c}};
    return t;
}

TablasTarifa tablasConductor()
{
    TablasTarifa t;
    t.cabecera = {QStringLiteral("TARIFASCONDUCTOR"), QStringLiteral("CONDUCTOR")};
    const QString c = QStringLiteral("CODCONDUCTOR"), p = QStringLiteral("CONDUCTOR");
    // The last entry is empty because drivers have no Incremento table; callers test existe()
    // before they build SQL for a line table.
    t.lineas = {TablaTarifa{QStringLiteral("TARIFAKMCONDUCTOR"), c}, {QStringLiteral("TARIFAORIGENDESTINOCONDUCTOR"), c},
                {QStringLiteral("TARIFACONCEPTOCONDUCTOR"), c}, {QStringLiteral("TARIFACONDPESO"), p},
                {QStringLiteral("TARIFACONDBULTOS"), p}, {QStringLiteral("TARIFACONDZONA"), p},
                {QStringLiteral("TARIFACONDMETROS"), p}, TablaTarifa{}};
    return t;
}

// Columns of the bounds of a band method; empty for the others.
QPair<QString, QString> limites(MetodoTarifa m)
{
    // An empty first name is how the rest of the code recognises a method without bands.
    switch (m) {
    case MetodoTarifa::Kilometraje: return {QStringLiteral("KMINICIO"), QStringLiteral("KMFINAL")};
    case MetodoTarifa::Peso: return {QStringLiteral("PESOINICIO"), QStringLiteral("PESOFINAL")};
    case MetodoTarifa::Bultos: return {QStringLiteral("BULTOSINICIO"), QStringLiteral("BULTOSFINAL")};
    case MetodoTarifa::Metros: return {QStringLiteral("METROSINICIO"), QStringLiteral("METROSFINAL")};
    default: return {};
    }
}

} // namespace

// Columns that a line of the method owns apart from its keys, in table order. The list serves as
// the writable columns of the line sets and as the base of the tariff copy, so a column added here
// reaches both.
QStringList ColumnasMetodo(MetodoTarifa m)
{
    QStringList c;
    switch (m) {
    case MetodoTarifa::Trayecto: c << QStringLiteral("CODORIGEN") << QStringLiteral("CODDESTINO"); break;
    case MetodoTarifa::Concepto: c << QStringLiteral("CONCEPTO"); break;
    // Returns at once, because zone and increase lines have neither UNITARIO nor prices.
    case MetodoTarifa::Zona: return {QStringLiteral("ZONA"), QStringLiteral("COLUMNA")};
    case MetodoTarifa::Incremento: return {QStringLiteral("IDTIPOINCREMENTODESCUENTO"), QStringLiteral("PORCENTAJE")};
    default: {
        // Only the four band methods get here, so both names are filled; Peso yields PESOINICIO,
        // PESOFINAL, UNITARIO and then the prices.
        const auto l = limites(m);
        c << l.first << l.second;
    }
    }
    c << QStringLiteral("UNITARIO");
    for (int n = 1; n <= kPreciosTarifa; ++n) c << ColumnaPrecio(n);
    if (m == MetodoTarifa::Trayecto)
        for (int n = 1; n <= kPreciosTarifa; ++n) c << QStringLiteral("TIPOUNIDAD%1").arg(n);
    return c;
}

namespace {

bool tienePrecios(MetodoTarifa m) { return m != MetodoTarifa::Zona && m != MetodoTarifa::Incremento; }

// ORDER BY list of a line table under the alias L. CODIGO comes last to settle ties, so equal
// bands or concepts come out in a fixed order; BuscaPrecio() takes the first fitting row and
// depends on that.
QString ordenLineas(MetodoTarifa m)
{
    const auto l = limites(m);
    if (!l.first.isEmpty()) return QStringLiteral("L.%1, L.%2, L.CODIGO").arg(l.first, l.second);
    if (m == MetodoTarifa::Concepto) return QStringLiteral("L.CONCEPTO, L.CODIGO");
    if (m == MetodoTarifa::Zona) return QStringLiteral("L.ZONA, L.CODIGO");
    return QStringLiteral("L.CODIGO");
}

int maximo(db::Transaction& t, const QString& sql, const QList<QPair<QString, QVariant>>& params)
{
    db::Query q(t, sql);
    for (const auto& p : params) q.bindVariant(p.first, p.second);
    q.execute();
    // MAX over no rows gives a null, returned as 0 so that callers adding 1 start numbering at 1.
    return q.next() && !q.field(0).isNull() ? q.field(0).asInt() : 0;
}

} // namespace

const TablasTarifa& Tablas(TipoTitular tipo)
{
    // Built on the first call and kept until the program ends, so the references handed out stay
    // valid.
    static const TablasTarifa cliente = tablasCliente();
    static const TablasTarifa conductor = tablasConductor();
    static const TablasTarifa transportista = tablasTransportista();
    switch (tipo) {
    case TipoTitular::Conductor: return conductor;
    case TipoTitular::Transportista: return transportista;
    default: return cliente;
    }
}

QString NombreTipoTitular(TipoTitular tipo)
{
    switch (tipo) {
    case TipoTitular::Conductor: return QStringLiteral("Conductor");
    case TipoTitular::Transportista: return QStringLiteral("Transportista");
    default: return QStringLiteral("Cliente");
    }
}

QString ColumnaPrecio(int n)
{
    // The first price column has no number: 1 gives IMPORTE and 3 gives IMPORTE3. Values outside
    // the range fall back to the first or the last column, so the name always exists in the table.
    return n <= 1 ? QStringLiteral("IMPORTE") : QStringLiteral("IMPORTE%1").arg(std::min(n, kPreciosTarifa));
}

QString NombreMetodo(MetodoTarifa m)
{
    // Indexed by the enum's value, so the names must keep the order of MetodoTarifa.
    static const char* const nombres[] = {"Kilometraje", "Trayecto", "Concepto", "Peso", "Bultos", "Zona", "Metros", "Incremento"};
    return QString::fromLatin1(nombres[static_cast<int>(m)]);
}

bool ZonaContiene(const QString& zona, const QString& codigoPostal)
{
    const QString z = zona.trimmed();
    // A zone is a postcode prefix: "28" contains "28013". The blank test matters because each text
    // starts with the empty string, and a blank zone would then match all postcodes.
    return !z.isEmpty() && codigoPostal.trimmed().startsWith(z);
}

bool BandaContiene(const std::optional<Currency>& desde, const std::optional<Currency>& hasta, Currency cantidad)
{
    // Both ends belong to the band and a missing bound leaves that side open: 10 to 20 contains 10
    // and 20, and a band without an upper bound contains all from its start.
    return (!desde || *desde <= cantidad) && (!hasta || cantidad <= *hasta);
}

// Text of a price with a comma for decimals and points for thousands; a null price gives an empty
// text. 1234567.5 becomes "1234567.50000000", loses zeros down to two decimals and ends as
// "1.234.567,50".
QString TextoPrecio(const QVariant& precio)
{
    if (!precio.isValid() || precio.isNull()) return QString();
    QString texto;
    if (precio.metaType() == QMetaType::fromType<Currency>()) {
        // A Currency is written from its own decimals, without passing through a floating-point
        // number.
        texto = QString::fromStdString(precio.value<Currency>().toString(4));
    } else {
        bool ok = false;
        const double d = precio.toDouble(&ok);
        // A value that is not a number is shown as it came.
        if (!ok) return precio.toString();
        texto = QString::number(d, 'f', 8);
    }
    // Eight decimals at most, two at least, grouped as the program shows amounts.
    int punto = texto.indexOf(QLatin1Char('.'));
    QString enteros = punto < 0 ? texto : texto.left(punto);
    QString decimales = punto < 0 ? QString() : texto.mid(punto + 1);
    while (decimales.size() > 2 && decimales.endsWith(QLatin1Char('0'))) decimales.chop(1);
    while (decimales.size() < 2) decimales.append(QLatin1Char('0'));
    const bool negativo = enteros.startsWith(QLatin1Char('-'));
    // The sign must go before grouping, which counts characters: "-123" has four, so a point would
    // land right after the minus.
    if (negativo) enteros.remove(0, 1);
    for (int i = enteros.size() - 3; i > 0; i -= 3) enteros.insert(i, QLatin1Char('.'));
    return (negativo ? QStringLiteral("-") : QString()) + enteros + QLatin1Char(',') + decimales;
}

// ---- TDMTarifas ----

TDMTarifas::TDMTarifas(db::Connection& connection, TipoTitular tipo, QObject* parent)
    : QObject(parent), connection_(&connection), tipo_(tipo),
      transaction_(std::make_unique<db::Transaction>(connection, db::Isolation::ReadCommitted))
{
    // The constructor only prepares SQL, labels and hooks; no set is opened until AbreTarifas() or
    // one of the header methods runs.
    const TablasTarifa& t = Tablas();
    const QString titular = t.cabecera.columnaTitular;
    if (tipo_ == TipoTitular::Cliente) {
        // Customer tariffs can belong to a branch, so their list also brings its name. The outer
        // join keeps the tariffs that have no branch.
        cabeceras_.setSelectSql(QStringLiteral(
            "SELECT T.EMPRESA, T.IDTARIFA, T.ANO, T.FECHAINICIO, T.FECHAFIN, T.DESCRIPCION, T.CLIENTE, "
            "T.IDDELEGACION, D.DELEGACIONESNOMBRE FROM TARIFAS T LEFT JOIN DELEGACIONES D "
            "ON D.EMPRESA = T.EMPRESA AND D.CODIGO = T.IDDELEGACION "
            "WHERE T.EMPRESA = :EMPRESA AND T.CLIENTE = :TITULAR ORDER BY T.IDTARIFA"));
    } else {
        cabeceras_.setSelectSql(QStringLiteral(
            "SELECT T.EMPRESA, T.IDTARIFA, T.ANO, T.FECHAINICIO, T.FECHAFIN, T.DESCRIPCION, T.%2 "
            "FROM %1 T WHERE T.EMPRESA = :EMPRESA AND T.%2 = :TITULAR ORDER BY T.IDTARIFA")
                                    .arg(t.cabecera.tabla, titular));
    }
    // Columns of the header being edited, built for one tariff at a time. OBSERVACIONES appears
    // here and not in the list; IDDELEGACION is added for customers, as the queries for the other
    // kinds do not use it.
    QStringList campos = {kEmpresa, QStringLiteral("IDTARIFA"), QStringLiteral("ANO"), QStringLiteral("FECHAINICIO"),
                          QStringLiteral("FECHAFIN"), QStringLiteral("DESCRIPCION"), titular, QStringLiteral("OBSERVACIONES")};
    if (tipo_ == TipoTitular::Cliente) campos << QStringLiteral("IDDELEGACION");
    cabecera_.setSelectSql(QStringLiteral("SELECT %1 FROM %2 WHERE EMPRESA = :EMPRESA AND IDTARIFA = :IDTARIFA")
                               .arg(campos.join(QStringLiteral(", ")), t.cabecera.tabla));
    cabecera_.setUpdateTable(t.cabecera.tabla, {kEmpresa, QStringLiteral("IDTARIFA")});
    db::checkWholeRecord(cabecera_);
    // Header and lines write through the same transaction, so one commitRetaining() covers
    // whatever was posted in them.
    cabecera_.setWriteTransaction(transaction_.get());
    // Runs at append() and reads the company and owner open at that time. The number is only a
    // proposal: another user may store it first, which GuardarTarifa() handles.
    cabecera_.onNewRecord([this, titular](db::RecordSet& r) {
        r.setValue(kEmpresa, empresa_);
        r.setValue(QStringLiteral("IDTARIFA"), SiguienteTarifa(empresa_));
        r.setValue(titular, titular_);
    });
    for (const auto& [campo, etiqueta] : {std::pair{"ANO", "Año"}, {"FECHAINICIO", "Fecha inicio"}, {"FECHAFIN", "Fecha fin"},
                                          {"DESCRIPCION", "Descripción"}, {"IDTARIFA", "Tarifa"}}) {
        cabecera_.setLabel(QString::fromUtf8(campo), QString::fromUtf8(etiqueta));
        cabeceras_.setLabel(QString::fromUtf8(campo), QString::fromUtf8(etiqueta));
    }

    for (int i = 0; i < kMetodosTarifa; ++i) {
        const auto m = static_cast<MetodoTarifa>(i);
        // A set is created even when the owner kind has no table for the method, so lineas_ holds
        // no null pointer and can be closed in a plain loop.
        auto set = std::make_unique<db::RecordSet>();
        const TablaTarifa& lt = t.lineas[static_cast<size_t>(i)];
        if (lt.existe()) {
            QString select;
            QStringList escribibles;
            if (m == MetodoTarifa::Trayecto) {
                // The town names are joined for display; outer joins keep a route whose town is
                // not found.
                select = QStringLiteral(
                    "SELECT L.*, O.POBLACION AS ORIGEN, D.POBLACION AS DESTINO FROM %1 L "
                    "LEFT JOIN POBLACIONES O ON O.EMPRESA = L.EMPRESA AND O.CODIGO = L.CODORIGEN "
                    "LEFT JOIN POBLACIONES D ON D.EMPRESA = L.EMPRESA AND D.CODIGO = L.CODDESTINO ");
            } else if (m == MetodoTarifa::Incremento) {
                select = QStringLiteral(
                    "SELECT L.*, I.NOMBRE FROM %1 L LEFT JOIN TIPOINCREMENTODESCUENTO I "
                    "ON I.EMPRESA = L.EMPRESA AND I.CODIGO = L.IDTIPOINCREMENTODESCUENTO ");
            } else {
                select = QStringLiteral("SELECT L.* FROM %1 L ");
            }
            // Each half fills its own %1: the table in the first, the owner column in the second.
            // The parameter is named after that column, for example L.CODCLIENTE = :CODCLIENTE,
            // and is set under that name by the master link and by releeCabeceras().
            select = select.arg(lt.tabla) + QStringLiteral("WHERE L.EMPRESA = :EMPRESA AND L.%1 = :%1 AND L.TARIFA = :TARIFA ORDER BY %2")
                                                 .arg(lt.columnaTitular, ordenLineas(m));
            set->setSelectSql(select);
            // Pairs a header column with the line parameter it feeds, so moving to another header
            // selects its lines.
            set->setMaster(&cabeceras_, {{kEmpresa, kEmpresa}, {QStringLiteral("IDTARIFA"), QStringLiteral("TARIFA")},
                                         {titular, lt.columnaTitular}});
            QStringList columnas = {kEmpresa, lt.columnaTitular, QStringLiteral("TARIFA"), QStringLiteral("CODIGO")};
            columnas << ColumnasMetodo(m);
            // The writable columns are listed because the SELECT also returns ORIGEN, DESTINO or
            // NOMBRE, which belong to joined tables and cannot be stored in the line table.
            set->setUpdateTable(lt.tabla, {kEmpresa, lt.columnaTitular, QStringLiteral("TARIFA"), QStringLiteral("CODIGO")}, columnas);
            set->setWriteTransaction(transaction_.get());
            const QString tabla = lt.tabla;
            set->onNewRecord([this, tabla, m, owner = lt.columnaTitular](db::RecordSet& r) {
                // Lines are numbered within their tariff. The maximum is read through the sets'
                // own transaction, so lines posted there and not yet committed count too.
                r.setValue(QStringLiteral("CODIGO"),
                           1 + maximo(*transaction_, QStringLiteral("SELECT MAX(CODIGO) FROM %1 WHERE EMPRESA = :E AND TARIFA = :T").arg(tabla),
                                      {{QStringLiteral("E"), r.value(kEmpresa)}, {QStringLiteral("T"), r.value(QStringLiteral("TARIFA"))}}));
                // New lines start as a price per unit, which BuscaPrecio() multiplies by the
                // quantity; zone and increase lines have no such column.
                if (m != MetodoTarifa::Zona && m != MetodoTarifa::Incremento) r.setValue(QStringLiteral("UNITARIO"), 1);
            });
            const auto l = limites(m);
            if (!l.first.isEmpty()) {
                const bool km = m == MetodoTarifa::Kilometraje, peso = m == MetodoTarifa::Peso, metros = m == MetodoTarifa::Metros;
                set->setLabel(l.first, km ? QStringLiteral("Desde Km.") : peso ? QStringLiteral("Desde Kg.") : metros ? QStringLiteral("Desde m.") : QStringLiteral("Desde"));
                set->setLabel(l.second, km ? QStringLiteral("Hasta Km.") : peso ? QStringLiteral("Hasta Kg.") : metros ? QStringLiteral("Hasta m.") : QStringLiteral("Hasta"));
            }
            if (m == MetodoTarifa::Zona) {
                set->setLabel(QStringLiteral("ZONA"), QStringLiteral("Cód. postal"));
                set->setLabel(QStringLiteral("COLUMNA"), QStringLiteral("Columna"));
            }
            set->setLabel(QStringLiteral("CONCEPTO"), QStringLiteral("Concepto"));
            set->setLabel(QStringLiteral("ORIGEN"), QStringLiteral("Origen"));
            set->setLabel(QStringLiteral("DESTINO"), QStringLiteral("Destino"));
            set->setLabel(QStringLiteral("NOMBRE"), QStringLiteral("Tipo"));
            set->setLabel(QStringLiteral("PORCENTAJE"), QStringLiteral("Porcentaje"));
        }
        lineas_[static_cast<size_t>(i)] = std::move(set);
    }
}

TDMTarifas::~TDMTarifas()
{
    // A destructor's body runs before its members are destroyed, so the sets close while the
    // transaction they read through still exists.
    for (auto& l : lineas_) l->close();
    cabeceras_.close();
    cabecera_.close();
}

const TablasTarifa& TDMTarifas::Tablas() const { return masterdata::Tablas(tipo_); }

void TDMTarifas::AbreTarifas(int empresa, int titular)
{
    // The other methods and the new-record hooks take company and owner from these two fields.
    empresa_ = empresa;
    titular_ = titular;
    releeCabeceras(QVariant());
}

// Reopens the header list and all line sets for the current company and owner. The lines close
// before their master and open after it. An invalid QVariant asks for no particular header; a
// valid one is located among those just read.
void TDMTarifas::releeCabeceras(const QVariant& idTarifa)
{
    for (auto& l : lineas_) l->close();
    cabeceras_.close();
    cabeceras_.setParam(kEmpresa, empresa_);
    cabeceras_.setParam(QStringLiteral("TITULAR"), titular_);
    cabeceras_.open(*transaction_);
    cabeceras_.fetchAll();
    const TablasTarifa& t = Tablas();
    for (size_t i = 0; i < lineas_.size(); ++i) {
        // A method without a table keeps its set closed, which NuevaLinea() and EliminaLinea()
        // detect with isOpen().
        if (!t.lineas[i].existe()) continue;
        // The detail parameters follow the master; the company and owner also when it is empty.
        lineas_[i]->setParam(kEmpresa, empresa_);
        lineas_[i]->setParam(t.lineas[i].columnaTitular, titular_);
        // In SQL nothing equals null, so without a header the line sets open empty.
        lineas_[i]->setParam(QStringLiteral("TARIFA"), QVariant());
        lineas_[i]->open(*transaction_);
        lineas_[i]->fetchAll();
    }
    if (idTarifa.isValid()) cabeceras_.locate({{QStringLiteral("IDTARIFA"), idTarifa}});
}

int TDMTarifas::SiguienteTarifa(int empresa) const
{
    // Uses a short transaction of its own, so the number comes from committed tariffs and is not
    // tied to the state of transaction_, which GuardarTarifa() may just have rolled back.
    db::Transaction t(*connection_, db::Isolation::ReadCommitted);
    return 1 + maximo(t, QStringLiteral("SELECT MAX(IDTARIFA) FROM %1 WHERE EMPRESA = :E").arg(Tablas().cabecera.tabla),
                      {{QStringLiteral("E"), empresa}});
}

void TDMTarifas::NuevaTarifa()
{
    cabecera_.close();
    cabecera_.setParam(kEmpresa, empresa_);
    // A null number matches no tariff: the set opens empty and append() adds the only record.
    cabecera_.setParam(QStringLiteral("IDTARIFA"), QVariant());
    cabecera_.open(*transaction_);
    cabecera_.append();
}

bool TDMTarifas::ModificaTarifa(int idTarifa)
{
    cabecera_.close();
    cabecera_.setParam(kEmpresa, empresa_);
    cabecera_.setParam(QStringLiteral("IDTARIFA"), idTarifa);
    cabecera_.open(*transaction_);
    // The tariff may have been deleted since the list was read; the caller then gets false and no
    // edit starts.
    if (cabecera_.isEmpty()) return false;
    cabecera_.edit();
    return true;
}

void TDMTarifas::guarda()
{
    cabecera_.post();
    // A retaining commit makes the changes permanent but keeps the transaction in use, so the sets
    // opened on it need not be reopened.
    transaction_->commitRetaining();
}

void TDMTarifas::GuardarTarifa()
{
    // Taken before guarda() touches the record, because the handler below must know whether this
    // was a new tariff.
    const bool nueva = cabecera_.state() == db::RecordSet::State::Insert;
    try {
        guarda();
    } catch (const db::Error& e) {
        if (transaction_->isActive()) transaction_->rollback();
        // Only a new tariff whose number is already taken is tried again. On an existing tariff,
        // or after some other error, the exception goes on to the caller once the transaction is
        // rolled back.
        if (!nueva || !db::isDuplicateKey(e)) throw;
        // Another user took the number: the next free one, twice at most.
        for (int intento = 1;; ++intento) {
            try {
                // The number is asked for again on each attempt, since another one may have been
                // stored in the meantime.
                cabecera_.setValue(QStringLiteral("IDTARIFA"), SiguienteTarifa(cabecera_.asInt(kEmpresa)));
                guarda();
                break;
            } catch (const db::Error& e2) {
                if (transaction_->isActive()) transaction_->rollback();
                if (!db::isDuplicateKey(e2)) throw;
                // Shown after each failed retry; the first one loops for another number and the
                // second passes the error on.
                MensajeError(QStringLiteral("En estos momentos existe algún problema que impide dar de alta una Tarifa.\r\n"
                                            "Vuelva a intentarlo mas tarde."),
                             true);
                if (intento >= 2) throw;
            }
        }
    } catch (...) {
        if (transaction_->isActive()) transaction_->rollback();
        throw;
    }
    // Read back from the record, because a retry may have replaced the number first proposed.
    const int id = int(cabecera_.asInt(QStringLiteral("IDTARIFA")));
    releeCabeceras(id);
    // Sent after the commit and the re-read, so a listener already finds the saved tariff in the
    // list.
    emit TarifaGuardada(id);
}

void TDMTarifas::CancelaTarifa()
{
    if (cabecera_.state() != db::RecordSet::State::Browse) cabecera_.cancel();
    if (transaction_->isActive()) transaction_->rollback();
    // The rollback ends the transaction the sets were opened on, so they are read again. The
    // current number is taken before releeCabeceras() closes the list, which keeps the user on the
    // same tariff.
    releeCabeceras(cabeceras_.isEmpty() ? QVariant() : cabeceras_.value(QStringLiteral("IDTARIFA")));
}

bool TDMTarifas::EliminarTarifa(int idTarifa)
{
    // False means that the user declined; a failed delete is reported by an exception instead.
    if (!MensajePregunta(QStringLiteral("¿Está seguro de querer borrar esta tarifa?"), 1, true)) return false;
    try {
        // The lines go with the header (cascading keys of every line table).
        db::Query q(*transaction_, QStringLiteral("DELETE FROM %1 WHERE EMPRESA = :E AND IDTARIFA = :T").arg(Tablas().cabecera.tabla));
        q.bind(QStringLiteral("E"), empresa_).bind(QStringLiteral("T"), idTarifa).execute();
        transaction_->commitRetaining();
    } catch (...) {
        if (transaction_->isActive()) transaction_->rollback();
        // The list is read again on failure too, since the rollback has ended the transaction
        // behind the open sets.
        releeCabeceras(QVariant());
        throw;
    }
    releeCabeceras(QVariant());
    return true;
}

bool TDMTarifas::NuevaLinea(MetodoTarifa m)
{
    db::RecordSet& l = Lineas(m);
    // Refuses when the owner kind has no table for the method, whose set was never opened, or when
    // there is no tariff to hang the line from.
    if (!l.isOpen() || cabeceras_.isEmpty()) return false;
    l.append();
    return true;
}

void TDMTarifas::GuardaLinea(MetodoTarifa m)
{
    db::RecordSet& l = Lineas(m);
    try {
        // Each saved line is committed at once, along with anything else still pending in the
        // shared transaction.
        l.post();
        transaction_->commitRetaining();
    } catch (...) {
        if (transaction_->isActive()) transaction_->rollback();
        throw;
    }
    // ORIGEN and DESTINO come from joined tables, so after a change of town codes the row has to
    // be read again to show the right names.
    if (m == MetodoTarifa::Trayecto) l.refreshRow();
}

QString PreguntaEliminarLinea(TipoTitular tipo, MetodoTarifa m)
{
    // The wording depends on owner and method: carriers have their own question for weight bands
    // and for increases, other carrier and driver lines share one, and customer lines use the
    // last.
    if (tipo == TipoTitular::Transportista && m == MetodoTarifa::Peso) return QStringLiteral("¿Está seguro de que desea eliminar el tramo?");
    if (tipo == TipoTitular::Transportista && m == MetodoTarifa::Incremento)
        return QStringLiteral("¿Está seguro de que desea eliminar el incremento?");
    if (tipo != TipoTitular::Cliente) return QStringLiteral("¿Está seguro de querer eliminarlo?");
    return QStringLiteral("¿Está seguro de que desea eliminar la línea?");
}

bool TDMTarifas::EliminaLinea(MetodoTarifa m, bool confirmar)
{
    db::RecordSet& l = Lineas(m);
    if (!l.isOpen() || l.isEmpty()) return false;
    if (!MensajePregunta(PreguntaEliminarLinea(tipo_, m), 2, true)) return false;
    try {
        l.remove();
        // With `confirmar` false the deletion stays pending in the shared transaction: the next
        // save commits it, and CancelaTarifa() undoes it.
        if (confirmar) transaction_->commitRetaining();
    } catch (...) {
        if (transaction_->isActive()) transaction_->rollback();
        throw;
    }
    return true;
}

// ---- price look-up ----

std::optional<PrecioTarifa> BuscaPrecio(db::Transaction& t, const ConsultaPrecio& c)
{
    // Finds the price of one line in two steps: the tariff in force on the date, then the first
    // line that fits. The result is empty when the kind lacks the method's table, the method has
    // no prices, the date is invalid, or no tariff, line or price is found.
    const TablasTarifa& tablas = Tablas(c.tipo);
    const TablaTarifa& lt = tablas.linea(c.metodo);
    if (!lt.existe() || !tienePrecios(c.metodo) || !c.fecha.isValid()) return std::nullopt;

    // With several tariffs in force the latest start wins, then the highest number: in July one
    // that starts in June is taken before one that starts in January. Only that tariff is
    // searched; if it has no fitting line, no other is tried.
    QString sqlCabecera = QStringLiteral("SELECT FIRST 1 IDTARIFA FROM %1 WHERE EMPRESA = :E AND %2 = :T "
                                         "AND FECHAINICIO <= :F AND FECHAFIN >= :F")
                              .arg(tablas.cabecera.tabla, tablas.cabecera.columnaTitular);
    // A tariff without a branch serves all branches. Branch 0 means no filter, and the parameter
    // is bound below under this same condition, since the SQL has no :D otherwise.
    if (c.tipo == TipoTitular::Cliente && c.delegacion != 0) sqlCabecera += QStringLiteral(" AND (IDDELEGACION IS NULL OR IDDELEGACION = :D)");
    sqlCabecera += QStringLiteral(" ORDER BY FECHAINICIO DESC, IDTARIFA DESC");
    db::Query h(t, sqlCabecera);
    h.bind(QStringLiteral("E"), c.empresa).bind(QStringLiteral("T"), c.titular).bind(QStringLiteral("F"), c.fecha);
    if (c.tipo == TipoTitular::Cliente && c.delegacion != 0) h.bind(QStringLiteral("D"), c.delegacion);
    h.execute();
    if (!h.next()) return std::nullopt;
    PrecioTarifa r;
    r.idTarifa = h.field(0).asInt();
    // The requested column is brought into range, so 0 reads the first price; a matching zone may
    // replace it below.
    r.columna = std::clamp(c.columna, 1, kPreciosTarifa);

    // A zone of the destination postcode chooses the column of weight and package bands; the
    // longest matching zone wins.
    if ((c.metodo == MetodoTarifa::Peso || c.metodo == MetodoTarifa::Bultos) && !c.codigoPostal.trimmed().isEmpty()) {
        const TablaTarifa& zt = tablas.linea(MetodoTarifa::Zona);
        if (zt.existe()) {
            db::Query z(t, QStringLiteral("SELECT ZONA, COLUMNA FROM %1 WHERE EMPRESA = :E AND %2 = :T AND TARIFA = :I ORDER BY CODIGO")
                               .arg(zt.tabla, zt.columnaTitular));
            z.bind(QStringLiteral("E"), c.empresa).bind(QStringLiteral("T"), c.titular).bind(QStringLiteral("I"), r.idTarifa).execute();
            // Length of the best zone so far. Starting at 0 and asking for strictly more means
            // that equal zones leave the first by line number in place; for 28013, "280" beats
            // "28".
            int mejor = 0;
            while (z.next()) {
                const QString zona = z.field(0).asString().trimmed();
                if (ZonaContiene(zona, c.codigoPostal) && zona.size() > mejor) {
                    mejor = int(zona.size());
                    r.columna = std::clamp(z.field(1).asInt(), 1, kPreciosTarifa);
                }
            }
        }
    }

    // The chosen column is renamed PRECIO so that the reading code need not know which one it was.
    QString sql = QStringLiteral("SELECT CODIGO, UNITARIO, %1 AS PRECIO").arg(ColumnaPrecio(r.columna));
    const auto l = limites(c.metodo);
    if (!l.first.isEmpty()) sql += QStringLiteral(", %1 AS DESDE, %2 AS HASTA").arg(l.first, l.second);
    sql += QStringLiteral(" FROM %1 WHERE EMPRESA = :E AND %2 = :T AND TARIFA = :I").arg(lt.tabla, lt.columnaTitular);
    if (!l.first.isEmpty())
        sql += QStringLiteral(" AND (%1 IS NULL OR %1 <= :Q) AND (%2 IS NULL OR %2 >= :Q)").arg(l.first, l.second);
    // Here :D is the destination town, while in the header query it is the branch; the two are
    // separate statements.
    if (c.metodo == MetodoTarifa::Trayecto) sql += QStringLiteral(" AND CODORIGEN = :O AND CODDESTINO = :D");
    if (c.metodo == MetodoTarifa::Concepto) sql += QStringLiteral(" AND CONCEPTO = :C");
    // This query has no alias, so the prefix is removed from the shared order list.
    sql += QStringLiteral(" ORDER BY ") + ordenLineas(c.metodo).replace(QStringLiteral("L."), QString());
    db::Query q(t, sql);
    q.bind(QStringLiteral("E"), c.empresa).bind(QStringLiteral("T"), c.titular).bind(QStringLiteral("I"), r.idTarifa);
    if (!l.first.isEmpty()) q.bind(QStringLiteral("Q"), c.cantidad);
    if (c.metodo == MetodoTarifa::Trayecto) q.bind(QStringLiteral("O"), c.origen).bind(QStringLiteral("D"), c.destino);
    if (c.metodo == MetodoTarifa::Concepto) q.bind(QStringLiteral("C"), c.concepto);
    q.execute();
    while (q.next()) {
        if (!l.first.isEmpty()) {
            const auto limite = [&](const char* f) -> std::optional<Currency> {
                const db::Field v = q.field(QString::fromLatin1(f));
                return v.isNull() ? std::nullopt : std::optional<Currency>(v.asCurrency());
            };
            // The bounds are tested again as Currency values, so the result does not hang on how
            // the database converted the quantity to the column's type.
            if (!BandaContiene(limite("DESDE"), limite("HASTA"), c.cantidad)) continue;
        }
        // The first fitting line decides: when its price is null the search ends, and a later line
        // that also fits is not used.
        if (q.field(QStringLiteral("PRECIO")).isNull()) return std::nullopt;
        r.linea = q.field(QStringLiteral("CODIGO")).asInt();
        r.precio = q.field(QStringLiteral("PRECIO")).asCurrency();
        r.unitario = q.field(QStringLiteral("UNITARIO")).asInt() == 1;
        // A unit price is multiplied and a whole price stands as it is: 0.12 for 500 units gives
        // 60, while a whole price of 60 stays 60.
        r.importe = r.unitario ? r.precio * c.cantidad : r.precio;
        return r;
    }
    return std::nullopt;
}

// ---- bands and zones ----

namespace {

// Headers of the owner valid on the date joined to a line table as L; :E, :T, :F (and :D).
QString cabecerasValidas(const ConsultaPrecio& c, const TablaTarifa& lt)
{
    // The text begins with a space and ends inside the WHERE, so callers put their SELECT list
    // before it and add conditions with AND. The owner is compared in both tables because its
    // column may be named differently in each.
    const TablasTarifa& tablas = Tablas(c.tipo);
    QString sql = QStringLiteral(" FROM %1 L JOIN %2 H ON H.EMPRESA = L.EMPRESA AND H.IDTARIFA = L.TARIFA "
                                 "WHERE L.EMPRESA = :E AND L.%3 = :T AND H.%4 = :T AND H.FECHAINICIO <= :F AND H.FECHAFIN >= :F")
                      .arg(lt.tabla, tablas.cabecera.tabla, lt.columnaTitular, tablas.cabecera.columnaTitular);
    if (c.tipo == TipoTitular::Cliente && c.delegacion != 0) sql += QStringLiteral(" AND (H.IDDELEGACION IS NULL OR H.IDDELEGACION = :D)");
    return sql;
}

void enlazaCabeceras(db::Query& q, const ConsultaPrecio& c)
{
    q.bind(QStringLiteral("E"), c.empresa).bind(QStringLiteral("T"), c.titular).bind(QStringLiteral("F"), c.fecha);
    // Must repeat the condition in cabecerasValidas() exactly, so that :D is bound just when the
    // SQL contains it.
    if (c.tipo == TipoTitular::Cliente && c.delegacion != 0) q.bind(QStringLiteral("D"), c.delegacion);
}

std::optional<Currency> opcional(const db::Field& f)
{
    return f.isNull() ? std::nullopt : std::optional<Currency>(f.asCurrency());
}

// Bands of a method containing a quantity; `idTarifa` 0 for every valid header. The bounds
// are compared as decimals, whatever the column type.
QList<BandaTarifa> bandas(db::Transaction& t, const ConsultaPrecio& c, MetodoTarifa m, int idTarifa, Currency cantidad)
{
    const TablaTarifa& lt = Tablas(c.tipo).linea(m);
    const auto l = limites(m);
    QList<BandaTarifa> r;
    // An empty list covers a missing table, a method without bands and an invalid date alike.
    if (!lt.existe() || l.first.isEmpty() || !c.fecha.isValid()) return r;
    QString precios;
    // Each name brings its own leading comma, as the list is appended straight after the upper
    // bound.
    for (int n = 1; n <= kPreciosTarifa; ++n) precios += QStringLiteral(", L.") + ColumnaPrecio(n);
    QString sql = QStringLiteral("SELECT L.TARIFA, L.CODIGO, L.UNITARIO, L.%1, L.%2%3").arg(l.first, l.second, precios)
        + cabecerasValidas(c, lt)
        + QStringLiteral(" AND (L.%1 IS NULL OR L.%1 <= CAST(:Q AS NUMERIC(18,4))) AND (L.%2 IS NULL OR L.%2 >= CAST(:Q AS NUMERIC(18,4)))")
              .arg(l.first, l.second);
    if (idTarifa != 0) sql += QStringLiteral(" AND L.TARIFA = :I");
    // The newest tariff comes first and, within it, the lowest start. BuscaPrecioZona() takes the
    // first entry, so this order decides between overlapping bands.
    sql += QStringLiteral(" ORDER BY H.FECHAINICIO DESC, H.IDTARIFA DESC, L.%1, L.CODIGO").arg(l.first);
    db::Query q(t, sql);
    enlazaCabeceras(q, c);
    q.bind(QStringLiteral("Q"), cantidad);
    if (idTarifa != 0) q.bind(QStringLiteral("I"), idTarifa);
    q.execute();
    while (q.next()) {
        BandaTarifa b;
        b.idTarifa = q.field(0).asInt();
        b.linea = q.field(1).asInt();
        // A null UNITARIO is taken as a price for the whole band, not per unit.
        b.unitario = !q.field(2).isNull() && q.field(2).asInt() == 1;
        b.desde = opcional(q.field(3));
        b.hasta = opcional(q.field(4));
        if (!BandaContiene(b.desde, b.hasta, cantidad)) continue;
        // The prices follow the five leading columns of the SELECT, so price n, counted from 0, is
        // field 5 + n; a column added before them would shift this.
        for (int n = 0; n < kPreciosTarifa; ++n) b.precios[size_t(n)] = opcional(q.field(5 + n));
        r.append(b);
    }
    return r;
}

} // namespace

QList<BandaTarifa> BandasValidas(db::Transaction& t, const ConsultaPrecio& c)
{
    // A 0 searches all valid tariffs, so the list may mix bands of several, the newest tariff
    // first.
    return bandas(t, c, c.metodo, 0, c.cantidad);
}

std::optional<PrecioZona> BuscaPrecioZona(db::Transaction& t, const ConsultaPrecio& c)
{
    // Prices a weight or package count through the zones of the postcode. Unlike BuscaPrecio() it
    // gathers zones from all valid tariffs and moves to the next candidate when a tariff has no
    // band for the quantity.
    if (c.metodo != MetodoTarifa::Peso && c.metodo != MetodoTarifa::Bultos) return std::nullopt;
    const TablaTarifa& zt = Tablas(c.tipo).linea(MetodoTarifa::Zona);
    if (!zt.existe() || !c.fecha.isValid() || c.codigoPostal.trimmed().isEmpty()) return std::nullopt;

    struct Candidata {
        int idTarifa, columna, orden;
        QString zona;
    };
    QList<Candidata> candidatas;
    db::Query z(t, QStringLiteral("SELECT L.TARIFA, L.ZONA, L.COLUMNA") + cabecerasValidas(c, zt)
                       + QStringLiteral(" ORDER BY H.FECHAINICIO DESC, H.IDTARIFA DESC, L.CODIGO"));
    enlazaCabeceras(z, c);
    z.execute();
    while (z.next()) {
        const QString zona = z.field(1).asString().trimmed();
        // The column is brought into range here, so b.precio() below receives a number from 1 to
        // the last price.
        if (ZonaContiene(zona, c.codigoPostal))
            candidatas.append({int(z.field(0).asInt()), std::clamp(z.field(2).asInt(), 1, kPreciosTarifa),
                               int(candidatas.size()), zona});
    }
    // The order must be settled over all the rows before the band queries start, so the zones are
    // read to the end first.
    z.close();
    // Longest zone first; on equal length the order of the headers.
    std::stable_sort(candidatas.begin(), candidatas.end(),
                     [](const Candidata& a, const Candidata& b) { return a.zona.size() > b.zona.size(); });

    for (const Candidata& k : candidatas) {
        const QList<BandaTarifa> encontradas = bandas(t, c, c.metodo, k.idTarifa, c.cantidad);
        if (encontradas.isEmpty()) continue;
        const BandaTarifa& b = encontradas.first();
        const std::optional<Currency> precio = b.precio(k.columna);
        // A band without a price in the zone's column ends the search; the remaining candidates
        // are not tried.
        if (!precio) return std::nullopt;
        PrecioZona r{k.idTarifa, k.zona, k.columna, *precio, b.unitario};
        // The band just below: when its whole price exceeds this one's, it is charged instead.
        if (b.desde) {
            // One unit below the start is the quantity used both to find the previous band and to
            // price it at its top: for a band from 100 this is 99. A band without a start has
            // nothing below it and skips the comparison.
            const Currency tope = *b.desde - Currency::fromInt(1);
            const QList<BandaTarifa> previas = bandas(t, c, c.metodo, k.idTarifa, tope);
            if (!previas.isEmpty()) {
                const BandaTarifa& p = previas.first();
                if (const std::optional<Currency> pp = p.precio(k.columna)) {
                    // Both sides are compared as whole charges. 100 kg at 0.50 cost 50.00 and the
                    // previous band at 0.60 reaches 59.40 for its 99 kg, so the lower band's
                    // charge applies.
                    const Currency pedido = b.unitario ? c.cantidad * *precio : *precio;
                    const Currency maximoPrevio = p.unitario ? tope * *pp : *pp;
                    if (maximoPrevio > pedido) {
                        if (c.metodo == MetodoTarifa::Peso) {
                            // For weight the result is the previous band's full charge, 59.40 in
                            // that case, marked as not per unit so that it is not multiplied
                            // again.
                            r.precio = maximoPrevio;
                            r.unitario = false;
                        } else {
                            // For packages the previous band's price and unit flag are returned as
                            // they stand: 10 at 4.00 make 40.00, 9 at 5.00 make 45.00, so the
                            // answer is 5.00 per unit.
                            r.precio = *pp;
                            r.unitario = p.unitario;
                        }
                    }
                }
            }
        }
        return r;
    }
    return std::nullopt;
}

} // namespace masterdata
