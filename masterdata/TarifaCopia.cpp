/*
 * Copies a tariff's header and lines to other owners, changing and rounding the prices on the way.
 * CopiarTarifa() must choose the source first; then Copia() or CopiarTarifaEnSilencio() runs
 * copiaUna() for a recipient, which inserts the header and hands each copiable method to
 * copiaLineas(). An Ejecucion carries the transaction and the town caches through these calls, so
 * recipients of one run share the towns already resolved. Prices travel as text up to
 * PrecioCopiado(), which does the only rounding.
 */
#include "masterdata/TarifaCopia.h"

#include <QHash>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/Transaction.h"

#include <algorithm>
#include <optional>

namespace masterdata {

namespace {

const QString kEmpresa = QStringLiteral("EMPRESA");

// Columns of a method's lines besides the keys and prices, as the copy carries them; route
// units are not copied.
QStringList columnasCopiadas(MetodoTarifa m)
{
    // Prices are taken out because copiaLineas() adds them itself and passes them through
    // PrecioCopiado(); left in, they would be selected twice. For Trayecto the result is
    // CODORIGEN, CODDESTINO and UNITARIO.
    QStringList c = ColumnasMetodo(m);
    c.erase(std::remove_if(c.begin(), c.end(),
                           [](const QString& n) { return n.startsWith(QLatin1String("IMPORTE")) || n.startsWith(QLatin1String("TIPOUNIDAD")); }),
            c.end());
    return c;
}

// Zona and Incremento lines have no price columns, so neither the SELECT nor the INSERT of the
// copy may name them.
bool conPrecios(MetodoTarifa m) { return m != MetodoTarifa::Zona && m != MetodoTarifa::Incremento; }

} // namespace

Currency FactorPorcentaje(Currency porcentaje)
{
    // The division is where rounding happens: 2.5 gives 0.0250 and a factor of 1.0250, while 0.125
    // gives 0.00125, a tie that goes to the even 0.0012 and a factor of 1.0012. A negative
    // percentage gives a factor below 1.
    return Currency::fromInt(1) + Currency::mulDiv(porcentaje, Currency::fromInt(1), Currency::fromInt(100), Currency::Rounding::HalfEven);
}

std::optional<Currency> PrecioCopiado(const std::optional<Currency>& precio, TipoIncremento tipo, Currency valor, int decimales)
{
    if (!precio) return std::nullopt;
    // Goes through text so that both overloads share one arithmetic and one rounding.
    return PrecioCopiado(QString::fromStdString(precio->toString(Currency::kDecimals)), tipo, valor, decimales);
}

std::optional<Currency> PrecioCopiado(const QString& precio, TipoIncremento tipo, Currency valor, int decimales)
{
    // A blank text counts as a null price, which is how copiaLineas() hands over a null column.
    const QString t = precio.trimmed();
    if (t.isEmpty()) return std::nullopt;
    // Exact decimal on 128 bits, twelve places: a stored price keeps all its decimals until
    // the one rounding of the copy.
    constexpr int kEscala = 12;
    auto potencia = [](int n) {
        __int128 p = 1;
        for (int i = 0; i < n; ++i) p *= 10;
        return p;
    };
    // The sign is set aside so that the loop below meets digits only; it is put back once the
    // number is built.
    const bool negativo = t.startsWith(QLatin1Char('-'));
    const QString cifras = negativo || t.startsWith(QLatin1Char('+')) ? t.mid(1) : t;
    const qsizetype punto = cifras.indexOf(QLatin1Char('.'));
    const QString entera = punto < 0 ? cifras : cifras.left(punto);
    QString fraccion = punto < 0 ? QString() : cifras.mid(punto + 1);
    // Decimals past the twelfth are cut, not rounded.
    if (fraccion.size() > kEscala) fraccion.truncate(kEscala);
    __int128 v = 0;
    // Padding the fraction to twelve digits makes the joined text the price times 10^12: "2.5" is
    // read as 2 followed by 500000000000. Anything but a digit, such as a comma or an exponent
    // letter, is refused with the price quoted as it was stored.
    for (const QChar c : entera + fraccion.leftJustified(kEscala, QLatin1Char('0'))) {
        if (!c.isDigit()) throw EVelmora(QStringLiteral("El precio \"%1\" no es un número.").arg(precio));
        v = v * 10 + c.digitValue();
    }
    if (negativo) v = -v;
    int escala = kEscala;
    switch (tipo) {
    case TipoIncremento::Porcentaje:
        // Multiplying by the raw factor adds its four decimals to the scale instead of dividing
        // them away, so nothing is lost yet. 10.05 raised by 10 is multiplied by 11000 and stands
        // for 11.055 at scale 16, which two places turn into 11.06.
        v *= FactorPorcentaje(valor).raw();
        escala += Currency::kDecimals;
        break;
    // The amount has four decimals and the price twelve, so it is brought to the same scale first:
    // 0.50 is raw 5000 and becomes 5000 times 10^8.
    case TipoIncremento::Importe: v += static_cast<__int128>(valor.raw()) * potencia(kEscala - Currency::kDecimals); break;
    case TipoIncremento::NoIncrementar: break;
    }
    // Beyond the decimals Currency can hold the last factor would need a negative power, so the
    // places are kept between 0 and that limit.
    const int d = std::clamp(decimales, 0, Currency::kDecimals);
    // Halves away from zero.
    const __int128 paso = potencia(escala - d);
    // Integer division cuts toward zero, so the half step is added to the magnitude and the sign
    // returns afterwards; -1.005 to two places becomes -1.01. With 2.344951 the quotient is 234,
    // that is 2.34, whereas rounding to four places first would give 2.3450 and then 2.35.
    const __int128 magnitud = (v < 0 ? -v : v);
    __int128 r = (magnitud + paso / 2) / paso;
    if (v < 0) r = -r;
    // The quotient counts units of the last kept place and is scaled up to Currency's raw units:
    // 234 at two places becomes raw 23400.
    return Currency::fromRaw(static_cast<int64_t>(r * potencia(Currency::kDecimals - d)));
}

// State of one run. With a connection it owns its transaction in `propia`; with a caller's
// transaction `propia` stays empty and `t` refers to the caller's. `propia` must stay declared
// before `t`, because members are initialised in declaration order and `t` is bound to its
// content.
struct TDMTarifasCopiar::Ejecucion {
    explicit Ejecucion(db::Connection& c) : propia(std::in_place, c, db::Isolation::ReadCommitted), t(*propia) {}
    explicit Ejecucion(db::Transaction& externa) : t(externa) {}
    std::optional<db::Transaction> propia;
    db::Transaction& t;
    QHash<QString, int> poblaciones;    // company + upper-cased name -> town of that company
    QHash<int, QString> nombresOrigen;  // source town -> its name
};

TDMTarifasCopiar::TDMTarifasCopiar(TContextoSesion& sesion, QObject* parent) : QObject(parent), sesion_(&sesion)
{
    // Selects no rows; SetDestinatario() puts the real query of an owner kind in its place, with
    // the same three column names, so the labels set here go on applying.
    destinatarios_.setSelectSql(QStringLiteral("SELECT CODIGO, NOMBRE, NIF FROM CLIENTES WHERE 1 = 0"));
    destinatarios_.setLabel(QStringLiteral("CODIGO"), QStringLiteral("Código"));
    destinatarios_.setLabel(QStringLiteral("NOMBRE"), QStringLiteral("Nombre"));
    destinatarios_.setLabel(QStringLiteral("NIF"), QStringLiteral("NIF/CIF"));
}

TDMTarifasCopiar::~TDMTarifasCopiar() { destinatarios_.close(); }

int TDMTarifasCopiar::EmpresaOrigen() const
{
    // The answer depends on tipoOrigen_ and on the session's current company at the moment of the
    // call, so it is worked out again for each use.
    return tipoOrigen_ == TipoTitular::Cliente ? CodEmpresaClientes(sesion_->EmpresaCodigo()) : sesion_->EmpresaCodigo();
}

void TDMTarifasCopiar::CopiarTarifa(TipoTitular origen, int codTarifa, int codOrigen)
{
    // The source kind is stored before the check because EmpresaOrigen() below reads it.
    tipoOrigen_ = origen;
    codigoTarifa_ = codTarifa;
    codigoOrigen_ = codOrigen;
    db::Transaction t(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    const TablaTarifa& h = Tablas(origen).cabecera;
    // The tariff must belong to the given owner too: a number that exists under another owner is
    // reported as missing.
    db::Query q(t, QStringLiteral("SELECT 1 FROM %1 WHERE EMPRESA = :E AND IDTARIFA = :T AND %2 = :O").arg(h.tabla, h.columnaTitular));
    q.bind(QStringLiteral("E"), EmpresaOrigen()).bind(QStringLiteral("T"), codTarifa).bind(QStringLiteral("O"), codOrigen).execute();
    if (!q.next()) throw EVelmora(QStringLiteral("La tarifa %1 no existe.").arg(codTarifa));
}

int TDMTarifasCopiar::CodEmpresaClientes(int empresa) const
{
    db::Transaction t(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, QStringLiteral("SELECT CLIENTESEMPRESA FROM EMPRESAS WHERE CODIGO = :E"));
    q.bind(QStringLiteral("E"), empresa).execute();
    // Both a null and a 0 mean that the company keeps its own customers; a company that is not
    // found is returned unchanged as well.
    if (q.next() && !q.field(0).isNull() && q.field(0).asInt() != 0) return q.field(0).asInt();
    return empresa;
}

void TDMTarifasCopiar::SetDestinatario(TipoTitular tipo, int empresa)
{
    // The set is closed before its SQL is replaced, and reopened below with the new company
    // parameter.
    destinatarios_.close();
    switch (tipo) {
    case TipoTitular::Cliente:
        destinatarios_.setSelectSql(QStringLiteral("SELECT CODIGO, NOMBRE, NIF FROM CLIENTES WHERE EMPRESA = :EMPRESA ORDER BY CODIGO"));
        // Customers alone may be kept under another company, so just this kind has its company
        // mapped before the parameter is set.
        empresa = CodEmpresaClientes(empresa);
        break;
    case TipoTitular::Conductor:
        // Name and surnames are joined into one column called NOMBRE so that drivers fill the same
        // three columns as the other kinds. COALESCE is needed because joining with a null would
        // make the whole name null.
        destinatarios_.setSelectSql(QStringLiteral(
            "SELECT CODIGO, CAST(SUBSTRING(TRIM(COALESCE(NOMBRE, ' ') || ' ' || COALESCE(APELLIDO1, ' ') || ' ' || "
            "COALESCE(APELLIDO2, ' ')) FROM 1 FOR 250) AS VARCHAR(250)) AS NOMBRE, NIF FROM CONDUCTORES WHERE EMPRESA = :EMPRESA ORDER BY CODIGO"));
        break;
    case TipoTitular::Transportista:
        destinatarios_.setSelectSql(QStringLiteral("SELECT CODIGO, NOMBRE, NIF FROM TRANSPORTISTAS WHERE EMPRESA = :EMPRESA ORDER BY CODIGO"));
        break;
    }
    destinatarios_.setParam(kEmpresa, empresa);
    destinatarios_.open(sesion_->Conexion());
    destinatarios_.fetchAll();
}

bool TDMTarifasCopiar::MetodoCopiable(MetodoTarifa m, TipoTitular destino) const
{
    // These four methods pass from customer to customer only; the remaining ones pass between all
    // kinds. copiaUna() also requires that both kinds have a table for the method.
    switch (m) {
    case MetodoTarifa::Bultos:
    case MetodoTarifa::Zona:
    case MetodoTarifa::Metros:
    case MetodoTarifa::Incremento: return tipoOrigen_ == TipoTitular::Cliente && destino == TipoTitular::Cliente;
    default: return true;
    }
}

QList<int> TDMTarifasCopiar::Copia(const OpcionesCopiaTarifa& o, const std::function<bool(int)>& mismoTitular,
                                   const std::function<void(int)>& avance)
{
    // The options are checked before the writing transaction starts, so a refused request has
    // nothing to undo.
    if (o.destinatarios.isEmpty()) throw EVelmora(QStringLiteral("Debe seleccionar al menos un destinatario."));
    if (o.decimales < 0 || o.decimales > Currency::kDecimals)
        throw EVelmora(QStringLiteral("El redondeo debe ser un número entero de 0 a %1 cifras.").arg(Currency::kDecimals));
    {
        db::Transaction t(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
        db::Query q(t, QStringLiteral("SELECT 1 FROM EMPRESAS WHERE CODIGO = :E"));
        q.bind(QStringLiteral("E"), o.empresa).execute();
        if (!q.next()) throw EVelmora(QStringLiteral("Seleccione la empresa en la que copiar la tarifa."));
    }
    // Customers go to the company that holds the customers of the chosen one; drivers and carriers
    // stay in the chosen company.
    const int empresa = o.destino == TipoTitular::Cliente ? CodEmpresaClientes(o.empresa) : o.empresa;
    Ejecucion e(sesion_->Conexion());
    QList<int> creadas;
    try {
        for (int c : o.destinatarios) {
            if (avance) avance(c);
            // The question is put only when a callback was given; without one the copy goes ahead.
            // `avance` has already run, so a skipped recipient is still announced.
            if (c == codigoOrigen_ && empresa == sesion_->EmpresaCodigo() && mismoTitular && !mismoTitular(c)) continue;
            creadas << copiaUna(e, o.destino, empresa, c, o.metodos, o.incremento, o.valor, o.decimales);
        }
        // One commit after the last recipient: an exception at the third undoes the first two as
        // well, and the numbers in `creadas` are not returned.
        e.t.commit();
    } catch (...) {
        if (e.t.isActive()) e.t.rollback();
        throw;
    }
    return creadas;
}

int TDMTarifasCopiar::CopiarTarifaEnSilencio(int empresaDestino, int destinatario, TipoTitular tipoDestino)
{
    std::array<bool, kMetodosTarifa> metodos{};
    metodos.fill(true);
    Ejecucion e(sesion_->Conexion());
    int id = 0;
    try {
        // NoIncrementar leaves `valor` unused, but the rounding still applies: a stored 2.344951
        // is copied as 2.34.
        id = copiaUna(e, tipoDestino, empresaDestino, destinatario, metodos, TipoIncremento::NoIncrementar, Currency(), 2);
        e.t.commit();
    } catch (...) {
        if (e.t.isActive()) e.t.rollback();
        throw;
    }
    return id;
}

int TDMTarifasCopiar::CopiarTarifaEnSilencio(db::Transaction& t, int empresaDestino, int destinatario, TipoTitular tipoDestino)
{
    std::array<bool, kMetodosTarifa> metodos{};
    metodos.fill(true);
    // Built on the caller's transaction, so nothing is committed or rolled back here and an
    // exception leaves that decision to the caller.
    Ejecucion e(t);
    return copiaUna(e, tipoDestino, empresaDestino, destinatario, metodos, TipoIncremento::NoIncrementar, Currency(), 2);
}

int TDMTarifasCopiar::copiaUna(Ejecucion& e, TipoTitular destino, int empresa, int destinatario,
                               const std::array<bool, kMetodosTarifa>& metodos, TipoIncremento tipo, Currency valor, int decimales)
{
    const TablaTarifa& ho = Tablas(tipoOrigen_).cabecera;
    const TablaTarifa& hd = Tablas(destino).cabecera;
    int tarifa = 1;
    {
        // The number follows the highest one in the target company, whoever owns it, and starts at
        // 1 when there is none. The query runs in the run's own transaction and so counts headers
        // inserted earlier in it: with 7 as the highest, two recipients get 8 and 9.
        db::Query m(e.t, QStringLiteral("SELECT MAX(IDTARIFA) FROM %1 WHERE EMPRESA = :E").arg(hd.tabla));
        m.bind(QStringLiteral("E"), empresa).execute();
        if (m.next() && !m.field(0).isNull()) tarifa = m.field(0).asInt() + 1;
    }
    // The header keeps the source's year, dates, description and notes; not its branch.
    db::Query h(e.t, QStringLiteral("INSERT INTO %1 (EMPRESA, IDTARIFA, %2, ANO, FECHAINICIO, FECHAFIN, DESCRIPCION, OBSERVACIONES) "
                                    "SELECT :ED, :TD, :D, ANO, FECHAINICIO, FECHAFIN, DESCRIPCION, OBSERVACIONES FROM %3 "
                                    "WHERE EMPRESA = :EO AND IDTARIFA = :TO")
                         .arg(hd.tabla, hd.columnaTitular, ho.tabla));
    h.bind(QStringLiteral("ED"), empresa).bind(QStringLiteral("TD"), tarifa).bind(QStringLiteral("D"), destinatario);
    // ED, TD and D describe the new header, EO and TO the source. The insert reads the source row
    // itself, so no affected row means that the source tariff is gone.
    h.bind(QStringLiteral("EO"), EmpresaOrigen()).bind(QStringLiteral("TO"), codigoTarifa_).execute();
    if (h.rowsAffected() != 1) throw EVelmora(QStringLiteral("La tarifa %1 no existe.").arg(codigoTarifa_));
    for (int i = 0; i < kMetodosTarifa; ++i) {
        const auto m = static_cast<MetodoTarifa>(i);
        // Methods that were not chosen, or that either owner kind cannot hold, are left out
        // without an error.
        if (!metodos[static_cast<size_t>(i)] || !MetodoCopiable(m, destino)) continue;
        if (!Tablas(tipoOrigen_).linea(m).existe() || !Tablas(destino).linea(m).existe()) continue;
        copiaLineas(e, m, destino, empresa, destinatario, tarifa, tipo, valor, decimales);
    }
    return tarifa;
}

void TDMTarifasCopiar::copiaLineas(Ejecucion& e, MetodoTarifa m, TipoTitular destino, int empresa, int destinatario, int tarifa,
                                   TipoIncremento tipo, Currency valor, int decimales)
{
    const TablaTarifa& lo = Tablas(tipoOrigen_).linea(m);
    const TablaTarifa& ld = Tablas(destino).linea(m);
    const QStringList propias = columnasCopiadas(m);
    // The line number CODIGO is copied as it is; it needs no new value because the lines go under
    // a new tariff number.
    QStringList leidas = QStringList{QStringLiteral("CODIGO")} + propias;
    if (conPrecios(m))
        for (int n = 1; n <= kPreciosTarifa; ++n) leidas << ColumnaPrecio(n);
    db::Query s(e.t, QStringLiteral("SELECT %1 FROM %2 WHERE EMPRESA = :E AND TARIFA = :T ORDER BY CODIGO")
                         .arg(leidas.join(QStringLiteral(", ")), lo.tabla));
    s.bind(QStringLiteral("E"), EmpresaOrigen()).bind(QStringLiteral("T"), codigoTarifa_).execute();

    // Target keys first, then the columns read from the source. Each placeholder has the name of
    // its column, so the values can be bound by column name below.
    QStringList columnas = {kEmpresa, ld.columnaTitular, QStringLiteral("TARIFA")};
    columnas << leidas;
    QStringList valores;
    for (const QString& c : columnas) valores << QLatin1Char(':') + c;
    db::Query ins(e.t, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(ld.tabla, columnas.join(QStringLiteral(", ")), valores.join(QStringLiteral(", "))));

    // Rows are read whole first: towns may be created while the lines are written.
    struct Fila {
        QVariantMap valores;
        std::array<QString, kPreciosTarifa> precios; // as stored, every decimal
    };
    QList<Fila> filas;
    while (s.next()) {
        Fila f;
        f.valores.insert(QStringLiteral("CODIGO"), s.field(QStringLiteral("CODIGO")).asVariant());
        for (const QString& c : propias) f.valores.insert(c, s.field(c).asVariant());
        if (conPrecios(m))
            for (int n = 1; n <= kPreciosTarifa; ++n) {
                const db::Field p = s.field(ColumnaPrecio(n));
                // A null price leaves the string empty, which PrecioCopiado() later turns back
                // into null.
                if (!p.isNull()) f.precios[static_cast<size_t>(n - 1)] = p.asString();
            }
        filas << f;
    }
    s.close();
    for (Fila& f : filas) {
        if (m == MetodoTarifa::Trayecto) {
            // Town codes belong to a company, so both ends of the route are translated to the
            // target company's codes. A null code is looked up as 0.
            for (const QString c : {QStringLiteral("CODORIGEN"), QStringLiteral("CODDESTINO")})
                f.valores[c] = poblacion(e, empresa, f.valores.value(c).toInt());
        }
        // The one prepared insert serves all lines, so the previous line's values are dropped
        // before the new ones are bound.
        ins.clearBindings();
        ins.bind(kEmpresa, empresa).bind(ld.columnaTitular, destinatario).bind(QStringLiteral("TARIFA"), tarifa);
        for (auto it = f.valores.cbegin(); it != f.valores.cend(); ++it) ins.bindVariant(it.key(), it.value());
        if (conPrecios(m))
            for (int n = 1; n <= kPreciosTarifa; ++n) {
                const auto p = PrecioCopiado(f.precios[static_cast<size_t>(n - 1)], tipo, valor, decimales);
                if (p) ins.bind(ColumnaPrecio(n), *p);
                else ins.bind(ColumnaPrecio(n), db::Null{});
            }
        ins.execute();
    }
}

int TDMTarifasCopiar::poblacion(Ejecucion& e, int empresa, int codigoOrigen)
{
    // Translates a source town into a town of the target company by name. The first cache saves
    // reading the source name again, the second saves the search in the target.
    auto nombre = e.nombresOrigen.constFind(codigoOrigen);
    if (nombre == e.nombresOrigen.cend()) {
        db::Query q(e.t, QStringLiteral("SELECT POBLACION FROM POBLACIONES WHERE EMPRESA = :E AND CODIGO = :C"));
        q.bind(QStringLiteral("E"), EmpresaOrigen()).bind(QStringLiteral("C"), codigoOrigen).execute();
        const QString n = q.next() ? q.field(0).asString().trimmed() : QString();
        if (n.isEmpty())
            throw EVelmora(QStringLiteral("La tarifa tiene un trayecto con la población %1, que no existe o no tiene nombre.").arg(codigoOrigen));
        // `nombre` points into this cache; nothing more is inserted in it before the function
        // returns, so the iterator stays valid.
        nombre = e.nombresOrigen.insert(codigoOrigen, n);
    }
    // The company is part of the key because codes differ between companies; town "Madrid" in
    // company 3 gives "3|MADRID".
    const QString clave = QString::number(empresa) + QLatin1Char('|') + nombre->toUpper();
    if (auto it = e.poblaciones.constFind(clave); it != e.poblaciones.cend()) return *it;
    int codigo = 0;
    {
        // Case is ignored, and when several towns share the name the lowest code is taken.
        db::Query q(e.t, QStringLiteral("SELECT FIRST 1 CODIGO FROM POBLACIONES WHERE EMPRESA = :E AND UPPER(POBLACION) = UPPER(:N) ORDER BY CODIGO"));
        q.bind(QStringLiteral("E"), empresa).bind(QStringLiteral("N"), *nombre).execute();
        if (q.next()) codigo = q.field(0).asInt();
    }
    if (codigo == 0) {
        // Created in the target company with the source's spelling, once per run.
        db::Query m(e.t, QStringLiteral("SELECT MAX(CODIGO) FROM POBLACIONES WHERE EMPRESA = :E"));
        m.bind(QStringLiteral("E"), empresa).execute();
        // Highest code of the company plus one, or 1 when it has no towns yet. Later lines of the
        // run find the new town through the cache.
        codigo = m.next() && !m.field(0).isNull() ? m.field(0).asInt() + 1 : 1;
        m.close();
        db::Query ins(e.t, QStringLiteral("INSERT INTO POBLACIONES (EMPRESA, CODIGO, POBLACION) VALUES (:E, :C, :N)"));
        ins.bind(QStringLiteral("E"), empresa).bind(QStringLiteral("C"), codigo).bind(QStringLiteral("N"), *nombre).execute();
    }
    e.poblaciones.insert(clave, codigo);
    return codigo;
}

} // namespace masterdata
