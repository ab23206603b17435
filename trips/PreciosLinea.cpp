// Carrier and driver prices of a trip line: a percentage of the sale, or the carrier's or the
// driver's own tariff valid on the loading date. Every value reaches the statements bound.
#include <QDate>
#include <functional>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "masterdata/Tarifas.h"
#include "trips/DModViajes.h"
#include "base/Reloj.h"

namespace {

// Raises a flag for the length of a scope. The destructor puts back the value found on entry, not
// false, so a guard nested inside another leaves the flag up when it ends, and early returns and
// exceptions restore it too.
struct Bandera {
    explicit Bandera(bool& b) : b_(b), antes_(b) { b_ = true; }
    ~Bandera() { b_ = antes_; }
    bool& b_;
    bool antes_;
};

// One side of a line: the carrier or the driver.
struct Lado {
    // Line column that holds 1 when the price was set by hand; automatic pricing then leaves that
    // side alone.
    const char* manual;
    // Line column with the carrier or driver code. A non-zero code here wins over the one in the
    // trip header.
    const char* titularLinea;
    const char* titularViaje;
    // Line column with the percentage. aplicaPorcentaje reads it from the line, so it has to be
    // written before that call.
    const char* porcentaje;
    const char* cantidad;
    const char* precio;
    // Table name that goes into the statement text through arg, since a table cannot be bound. It
    // must stay one of the constants below.
    const char* tablaTitulares;
};

// The fields are filled by position and all have the same type, so two names in the wrong order
// would still compile and write to the wrong column.
const Lado kTransportista{"PRECIOTRANSPORTISTAMANUAL", "TRANSPORTISTA", "CODTRANSPORTISTA", "TRANSPORTISTACOMISIONPORCENTAJE",
                          "CANTIDADTRANSPORTISTA", "PRECIOTRANSPORTISTA", "TRANSPORTISTAS"};
const Lado kConductor{"PRECIOCONDUCTORMANUAL", "CONDUCTOR", "CODCONDUCTOR", "CONDUCTORCOMISIONPORCENTAJE", "CANTIDADCONDUCTOR",
                      "PRECIOCONDUCTOR", "CONDUCTORES"};

QString s(const char* c)
{
    return QString::fromLatin1(c);
}

// A price column the user may choose: IMPORTE, IMPORTE2 .. IMPORTE9.
QString columnaPrecio(const QString& campo)
{
    // Gives back the name from the tariff's own list and not the text received, because the result
    // becomes part of a SQL statement. A text that differs only in case still matches.
    for (int n = 1; n <= masterdata::kPreciosTarifa; ++n)
        if (campo.compare(masterdata::ColumnaPrecio(n), Qt::CaseInsensitive) == 0) return masterdata::ColumnaPrecio(n);
    // An empty or unknown name falls back on the first price column, so the statement still has a
    // column that is in the list.
    return masterdata::ColumnaPrecio(1);
}

// One tariff row. With unitario set the price is per unit and may be multiplied by the quantity;
// otherwise it is a flat amount. The price stays a QVariant until ComoImporte converts it.
struct FilaTarifa {
    bool unitario = false;
    QVariant precio;
};

} // namespace

void TDMViajes::aplicaPorcentaje(bool transportista)
{
    const Lado& l = transportista ? kTransportista : kConductor;
    // Only a null percentage stops here. A percentage of 0 goes on and writes quantity and price.
    if (lineas_.isNull(s(l.porcentaje))) return;
    Bandera b(CalculandoTotalLinea);
    // The price is worked out before either write, so nothing the writes set off can alter its
    // base. With a TOTALIMPORTE of 200 and 10 percent, the line ends with quantity 1 and price 20.
    const Currency precio = Porcentaje(lineas_.asCurrency(QStringLiteral("TOTALIMPORTE")), lineas_.asCurrency(s(l.porcentaje)));
    lineas_.setValue(s(l.cantidad), QVariant::fromValue(Currency::fromInt(1)));
    lineas_.setValue(s(l.precio), QVariant::fromValue(precio));
}

// Common path of both sides. It settles who the carrier or driver is, then follows modo: 1 takes
// the percentage already on the line, 2 takes the one in the holder's record or, without it, the
// tariff. Other values of modo change nothing. The two callables stand for members of TDMViajes,
// as this function is outside the class.
static void calculaPrecio(TDMViajes& m, bool transportista, int modo, const std::function<void(bool)>& porcentaje,
                          const std::function<void(int)>& tarifa)
{
    const Lado& l = transportista ? kTransportista : kConductor;
    db::RecordSet& lineas = m.Lineas();
    if (lineas.asInt(s(l.manual)) == 1) return;
    int titular = int(lineas.asInt(s(l.titularLinea)));
    if (titular == 0) titular = int(m.Viajes().asInt(s(l.titularViaje)));
    if (titular == 0) return;
    if (modo == 1) {
        porcentaje(transportista);
    } else if (modo == 2) {
        db::Transaction t(m.Sesion().Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
        db::Query q(t, QStringLiteral("SELECT PORCENTAJEPRECIOVENTA FROM %1 WHERE EMPRESA = :E AND CODIGO = :C").arg(s(l.tablaTitulares)));
        q.bind(QStringLiteral("E"), m.Sesion().EmpresaCodigo()).bind(QStringLiteral("C"), titular).execute();
        QVariant pct;
        // A missing row and a null percentage both leave pct invalid, and so both lead to the
        // tariff.
        if (q.next() && !q.field(0).isNull()) pct = q.field(0).asVariant();
        q.close();
        // The query and its transaction end before the callables run, because the tariff search
        // opens a transaction of its own on the same connection.
        t.commit();
        if (!pct.isValid() || pct.isNull()) {
            // The old percentage is removed before the search, so the line does not show a
            // percentage that its price no longer comes from. It stays removed even when no tariff
            // is found.
            lineas.setValue(s(l.porcentaje), QVariant());
            tarifa(titular);
        } else {
            // Stored first, because aplicaPorcentaje takes the percentage from the line and not
            // from an argument.
            lineas.setValue(s(l.porcentaje), pct);
            porcentaje(transportista);
        }
    }
}

void TDMViajes::CalculaPrecioTransportista()
{
    // The prices are written into the current line, so it must already be in edit or insert. The
    // carrier side also depends on PermitirFacRec.
    if (!PermitirFacRec || lineas_.state() == db::RecordSet::State::Browse) return;
    calculaPrecio(*this, true, Empresa().EmpresaPrecioTransportistaComo, [this](bool t) { aplicaPorcentaje(t); },
                  [this](int c) { buscaTarifaTransportista(c); });
}

void TDMViajes::CalculaPrecioConductor()
{
    // The driver side depends only on the state of the line; PermitirFacRec plays no part here.
    if (lineas_.state() == db::RecordSet::State::Browse) return;
    calculaPrecio(*this, false, Empresa().EmpresaPrecioConductorComo, [this](bool t) { aplicaPorcentaje(t); },
                  [this](int c) { buscaTarifaConductor(c); });
}

namespace {

// Runs a tariff statement; exactly one row gives it, none or several give nothing. A failing
// statement shows the part's text and the database's message.
std::optional<FilaTarifa> filaUnica(db::Connection& c, const QString& sql, const QVariantMap& valores, const QString& textoError)
{
    try {
        db::Transaction t(c, db::TransactionOptions{db::Isolation::ReadCommitted, true});
        db::Query q(t, sql);
        // The keys of the map are the parameter names without the colon, and they have to match
        // those in the statement the caller built.
        for (auto it = valores.begin(); it != valores.end(); ++it) q.bindVariant(it.key(), it.value());
        q.execute();
        std::optional<FilaTarifa> fila;
        int filas = 0;
        while (q.next()) {
            // The second row already proves the result ambiguous, so the rest are not read.
            if (++filas > 1) break;
            // Columns are read by position: each statement must select UNITARIO first and the
            // price second. A null UNITARIO counts as a flat price.
            fila = FilaTarifa{!q.field(0).isNull() && q.field(0).asInt() != 0, q.field(1).asVariant()};
        }
        q.close();
        t.commit();
        // Two tariffs valid on the same date give filas = 2 and therefore no price, instead of an
        // arbitrary one. The caller gets the same empty result after a database error, and in each
        // case leaves the line untouched.
        if (filas != 1) return std::nullopt;
        return fila;
    } catch (const db::Error& e) {
        MensajeError(textoError + e.message(), true);
        return std::nullopt;
    }
}

} // namespace

void TDMViajes::buscaTarifaTransportista(int transportista)
{
    // A code of zero or less means there is no carrier, so no statement is run.
    if (transportista <= 0) return;
    const QString tipo = lineas_.asString(QStringLiteral("TIPOTARIFA"));
    const QString precio = columnaPrecio(CampoTarifa);
    // KILOMETROS serves as the quantity in the distance branch and in the weight branch, where it
    // is compared with the weight limits.
    const Currency cantidad = lineas_.asCurrency(QStringLiteral("KILOMETROS"));
    // Values common to the four tariff types. Each branch adds its own, under the names its
    // condition uses.
    QVariantMap v{{QStringLiteral("E"), sesion_->EmpresaCodigo()},
                  {QStringLiteral("T"), transportista},
                  {QStringLiteral("F"), viajes_.asDate(QStringLiteral("FECHAESTIMADACARGA"))}};
    // The %1 here is the carrier column of the detail table, which is CODTRANSPORTISTA in three
    // tables and TRANSPORTISTA in the weight one. It is filled separately from the %1 of the price
    // column, before the pieces are joined. Both date limits are inclusive, so a tariff applies on
    // its first and last day.
    const QString cabecera = QStringLiteral(" JOIN TARIFASTRANSPORTISTA H ON H.EMPRESA = L.EMPRESA AND H.IDTARIFA = L.TARIFA "
                                            "AND H.TRANSPORTISTA = L.%1 WHERE L.EMPRESA = :E AND L.%1 = :T "
                                            "AND H.FECHAINICIO <= :F AND H.FECHAFIN >= :F ");
    // Stays up until the function returns, so it covers the writes of whichever branch runs.
    Bandera b(CalculandoTotalLinea);
    auto pon = [this](const char* campo, Currency c) { lineas_.setValue(s(campo), QVariant::fromValue(c)); };
    auto comoImporte = [](const QVariant& p) { return ComoImporte(p); };
    if (tipo == QLatin1String("Kilometraje")) {
        // Both limits are inclusive. With ranges 0 to 100 and 100 to 200, a quantity of 100
        // matches two rows and filaUnica gives nothing.
        v.insert(QStringLiteral("Q"), QVariant::fromValue(cantidad));
        const auto f = filaUnica(sesion_->Conexion(),
                                 QStringLiteral("SELECT L.UNITARIO, L.%1 FROM TARIFAKMTRANSPORTISTA L").arg(precio)
                                     + cabecera.arg(QStringLiteral("CODTRANSPORTISTA"))
                                     + QStringLiteral("AND L.KMINICIO <= :Q AND L.KMFINAL >= :Q"),
                                 v, QStringLiteral("Ha ocurrido un problema buscando la tarifa por kilometraje del transportista:\r\n"));
        if (!f) return;
        const Currency p = comoImporte(f->precio);
        const bool unitarioLinea = lineas_.asInt(QStringLiteral("PRECIOUNITARIO")) == 1;
        // Take 120 km at 1.50. If row and line agree on being per unit or flat, only the price
        // 1.50 is written. If only the row is per unit, the line gets quantity 120 and price 180.
        // If only the line is, it gets quantity 1 and price 1.50.
        if (Empresa().EmpresaViajeCopiarCantidadTrans) {
            if (f->unitario == unitarioLinea) {
                pon("PRECIOTRANSPORTISTA", p);
            } else if (f->unitario) {
                pon("CANTIDADTRANSPORTISTA", cantidad);
                pon("PRECIOTRANSPORTISTA", cantidad * p);
            } else {
                pon("CANTIDADTRANSPORTISTA", Currency::fromInt(1));
                pon("PRECIOTRANSPORTISTA", p);
            }
        } else {
            // Without the copy setting the quantity is left alone, so a price per unit is written
            // already multiplied: 120 km at 1.50 gives 180.
            pon("PRECIOTRANSPORTISTA", f->unitario ? cantidad * p : p);
        }
    } else if (tipo == QLatin1String("Trayecto") || tipo == QLatin1String("Concepto")) {
        // Route and concept differ only in the table, the condition and the error text, so they
        // share the search and the writes.
        const bool trayecto = tipo == QLatin1String("Trayecto");
        QString sql = QStringLiteral("SELECT L.UNITARIO, L.%1 FROM %2 L").arg(precio,
                          trayecto ? QStringLiteral("TARIFAORIGENDESTINOTRANSPOR") : QStringLiteral("TARIFACONCEPTOTRANSPORTISTA"))
            + cabecera.arg(QStringLiteral("CODTRANSPORTISTA"));
        if (trayecto) {
            sql += QStringLiteral("AND L.CODORIGEN = :O AND L.CODDESTINO = :D");
            // Origin and destination come from members and not from the line, as does the concept
            // below. They must hold the current choice before this method is called.
            v.insert(QStringLiteral("O"), UltimoIDOrigenEnTarifa);
            v.insert(QStringLiteral("D"), UltimoIDDestinoEnTarifa);
        } else {
            sql += QStringLiteral("AND L.CONCEPTO = :C");
            v.insert(QStringLiteral("C"), ConceptoTarifaSeleccionado);
        }
        const auto f = filaUnica(sesion_->Conexion(), sql, v,
                                 trayecto ? QStringLiteral("Ha ocurrido un problema buscando la tarifa por trayecto del transportista:\r\n")
                                          : QStringLiteral("Ha ocurrido un problema buscando la tarifa por concepto del transportista:\r\n"));
        if (!f) return;
        pon("PRECIOTRANSPORTISTA", comoImporte(f->precio));
        // A flat price stands for the whole line, hence quantity 1. With a price per unit the
        // quantity already on the line is kept.
        if (!f->unitario) pon("CANTIDADTRANSPORTISTA", Currency::fromInt(1));
    } else if (tipo == QLatin1String("Peso")) {
        // The decimals are dropped for the range test only: 1250.75 is searched as 1250 and still
        // fits a range that ends at 1250. The multiplication below uses the full 1250.75.
        v.insert(QStringLiteral("Q"), qint64(cantidad.toDouble()));
        // This table is read through its IMPORTE column, so the price column chosen in CampoTarifa
        // has no effect on weight tariffs.
        const auto f = filaUnica(sesion_->Conexion(),
                                 QStringLiteral("SELECT L.UNITARIO, L.IMPORTE FROM TARIFATRANSPESO L")
                                     + cabecera.arg(QStringLiteral("TRANSPORTISTA"))
                                     + QStringLiteral("AND L.PESOINICIO <= :Q AND L.PESOFINAL >= :Q"),
                                 v, QStringLiteral("Ha ocurrido un problema buscando la tarifa por peso del transportista:\r\n"));
        if (!f) return;
        const Currency p = comoImporte(f->precio);
        pon("PRECIOTRANSPORTISTA", f->unitario ? cantidad * p : p);
    }
}

// Driver counterpart of buscaTarifaTransportista, with the driver's tables. It handles distance
// and concept only; for other values of TIPOTARIFA the line is not changed.
void TDMViajes::buscaTarifaConductor(int conductor)
{
    if (conductor <= 0) return;
    const QString tipo = lineas_.asString(QStringLiteral("TIPOTARIFA"));
    const QString precio = columnaPrecio(CampoTarifa);
    const Currency cantidad = lineas_.asCurrency(QStringLiteral("KILOMETROS"));
    QVariantMap v{{QStringLiteral("E"), sesion_->EmpresaCodigo()},
                  {QStringLiteral("T"), conductor},
                  {QStringLiteral("F"), viajes_.asDate(QStringLiteral("FECHAESTIMADACARGA"))}};
    // No placeholder is needed here, as both detail tables name the driver column CODCONDUCTOR.
    const QString cabecera = QStringLiteral(" JOIN TARIFASCONDUCTOR H ON H.EMPRESA = L.EMPRESA AND H.IDTARIFA = L.TARIFA "
                                            "AND H.CONDUCTOR = L.CODCONDUCTOR WHERE L.EMPRESA = :E AND L.CODCONDUCTOR = :T "
                                            "AND H.FECHAINICIO <= :F AND H.FECHAFIN >= :F ");
    Bandera b(CalculandoTotalLinea);
    auto pon = [this](const char* campo, Currency c) { lineas_.setValue(s(campo), QVariant::fromValue(c)); };
    if (tipo == QLatin1String("Kilometraje")) {
        v.insert(QStringLiteral("Q"), QVariant::fromValue(cantidad));
        const auto f = filaUnica(sesion_->Conexion(),
                                 QStringLiteral("SELECT L.UNITARIO, L.%1 FROM TARIFAKMCONDUCTOR L").arg(precio) + cabecera
                                     + QStringLiteral("AND L.KMINICIO <= :Q AND L.KMFINAL >= :Q"),
                                 v, QStringLiteral("Ha ocurrido un problema buscando la tarifa por kilometraje del conductor:\r\n"));
        if (!f) return;
        const Currency p = ComoImporte(f->precio);
        const bool unitarioLinea = lineas_.asInt(QStringLiteral("PRECIOUNITARIO")) == 1;
        // Same outcomes as for the carrier, but ruled by the driver's own setting, so the two
        // sides of one line may be filled differently.
        if (Empresa().EmpresaViajeCopiarCantidadCond) {
            if (f->unitario == unitarioLinea) {
                pon("PRECIOCONDUCTOR", p);
            } else if (f->unitario) {
                pon("CANTIDADCONDUCTOR", cantidad);
                pon("PRECIOCONDUCTOR", cantidad * p);
            } else {
                pon("CANTIDADCONDUCTOR", Currency::fromInt(1));
                pon("PRECIOCONDUCTOR", p);
            }
        } else {
            pon("PRECIOCONDUCTOR", f->unitario ? cantidad * p : p);
        }
    } else if (tipo == QLatin1String("Concepto")) {
        // The concept is read from the line itself, while the carrier search takes it from
        // ConceptoTarifaSeleccionado.
        v.insert(QStringLiteral("C"), lineas_.asString(QStringLiteral("CONCEPTO")));
        const auto f = filaUnica(sesion_->Conexion(),
                                 QStringLiteral("SELECT L.UNITARIO, L.%1 FROM TARIFACONCEPTOCONDUCTOR L").arg(precio) + cabecera
                                     + QStringLiteral("AND L.CONCEPTO = :C"),
                                 v, QStringLiteral("Ha ocurrido un problema buscando la tarifa por concepto del conductor:\r\n"));
        if (!f) return;
        pon("PRECIOCONDUCTOR", ComoImporte(f->precio));
        if (!f->unitario) pon("CANTIDADCONDUCTOR", Currency::fromInt(1));
    }
}

// ---------------------------------------------------------------- special increments

void TDMViajes::BuscaIncremento(bool transportista, int tipo, const QString& columna, int titular)
{
    // The target column is named by the caller at run time; a name that is not an identifier or
    // not a trip column ends the call before a query is run.
    if (!db::isPlainIdentifier(columna) || viajes_.fieldIndex(columna) < 0) return;
    db::Transaction& t = lectura();
    // The increment is looked up with the tariff valid today, whereas the price searches above use
    // the estimated loading date.
    const QDate hoy = reloj::hoy();
    Currency porcentaje;
    // Both statements use the same parameter names, so one set of binds serves either. The order
    // puts the tariff that ends last in front, and that is the row used when several are valid.
    db::Query q(t, transportista
                       ? QStringLiteral("SELECT I.PORCENTAJE FROM TARIFASTRANSPORTISTA H JOIN TARIFAINCREMENTOTRANSPORTISTA I "
                                        "ON I.EMPRESA = H.EMPRESA AND I.TARIFA = H.IDTARIFA AND I.CODTRANSPORTISTA = H.TRANSPORTISTA "
                                        "WHERE H.EMPRESA = :E AND H.TRANSPORTISTA = :C AND H.FECHAINICIO <= :HOY AND H.FECHAFIN >= :HOY "
                                        "AND I.IDTIPOINCREMENTODESCUENTO = :T AND I.PORCENTAJE IS NOT NULL ORDER BY H.FECHAFIN DESC")
                       : QStringLiteral("SELECT I.PORCENTAJE FROM TARIFAS H JOIN TARIFAINCREMENTO I "
                                        "ON I.EMPRESA = H.EMPRESA AND I.TARIFA = H.IDTARIFA AND I.CODCLIENTE = H.CLIENTE "
                                        "WHERE H.EMPRESA = :E AND H.CLIENTE = :C AND H.FECHAINICIO <= :HOY AND H.FECHAFIN >= :HOY "
                                        "AND I.IDTIPOINCREMENTODESCUENTO = :T AND I.PORCENTAJE IS NOT NULL ORDER BY H.FECHAFIN DESC"));
    q.bind(QStringLiteral("E"), sesion_->EmpresaCodigo()).bind(QStringLiteral("C"), titular)
        .bind(QStringLiteral("HOY"), hoy).bind(QStringLiteral("T"), tipo);
    q.execute();
    int filas = 0;
    while (q.next()) {
        // The first row gives the percentage; a second one is fetched only to know that there are
        // several.
        if (++filas == 1) porcentaje = ComoImporte(q.field(0).asVariant());
        else break;
    }
    q.close();
    if (filas > 1)
        MensajeError(QStringLiteral("Se han encontrado múltiples tarífas para el incremento.\rSe aplicará el primer resultado encontrado."), true);
    // With no tariff row the increment type supplies its general percentage, the second column for
    // the carrier and the first for the customer. If the type is not found either, the percentage
    // stays at zero.
    if (filas == 0) {
        db::Query d(t, QStringLiteral("SELECT PORCENTAJE, PORCENTAJETRANSPORTISTA FROM TIPOINCREMENTODESCUENTO WHERE EMPRESA = :E AND CODIGO = :T"));
        d.bind(QStringLiteral("E"), sesion_->EmpresaCodigo()).bind(QStringLiteral("T"), tipo).execute();
        if (d.next()) porcentaje = ComoImporte(d.field(transportista ? 1 : 0).asVariant());
        d.close();
    }
    // An equal value is not written again, which avoids a needless change to the trip. A null
    // column is written even for a zero percentage, so it ends as 0 and not as null.
    if (viajes_.isNull(columna) || viajes_.asCurrency(columna) != porcentaje)
        viajes_.setValue(columna, QVariant::fromValue(porcentaje));
}

void TDMViajes::AplicaIncrementoEspecialLineas(int n)
{
    const QString campoTipo = n == 1 ? QStringLiteral("INCREMENTOESPECIAL1TIPO") : QStringLiteral("INCREMENTOESPECIAL2TIPO");
    const int tipo = int(viajes_.asInt(campoTipo));
    // Type 0 means that no increment is chosen, and during a line recalculation the lines must not
    // be walked and posted from here.
    if (RecalculandoLinea || tipo == 0) return;
    // Remains invalid when the type has no row. Only increment 2 passes it on to the lines.
    QVariant acumulativo;
    {
        db::Query q(lectura(), QStringLiteral("SELECT ACUMULATIVO FROM TIPOINCREMENTODESCUENTO WHERE EMPRESA = :E AND CODIGO = :T"));
        q.bind(QStringLiteral("E"), viajes_.asInt(QStringLiteral("EMPRESA"))).bind(QStringLiteral("T"), tipo).execute();
        if (q.next()) acumulativo = q.field(0).asVariant();
        q.close();
    }
    // The loop below moves the current row, so its position is kept and restored before the
    // updates end.
    const int fila = lineas_.currentRow();
    BeginUpdateLineas();
    for (int i = 0; i < lineas_.rowCount(); ++i) {
        lineas_.moveTo(i);
        lineas_.edit();
        if (n == 1) {
            // Only a null is filled in. A line that already holds 0 has been left out of the
            // increment and keeps that choice.
            if (lineas_.isNull(QStringLiteral("APLICARINCREMENTOESPECIAL1"))) lineas_.setValue(QStringLiteral("APLICARINCREMENTOESPECIAL1"), 1);
        } else {
            if (lineas_.isNull(QStringLiteral("APLICARINCREMENTOESPECIAL2"))) lineas_.setValue(QStringLiteral("APLICARINCREMENTOESPECIAL2"), 1);
            if (lineas_.isNull(QStringLiteral("INCREMENTOESPECIAL2ACUMULATIVO")))
                lineas_.setValue(QStringLiteral("INCREMENTOESPECIAL2ACUMULATIVO"), acumulativo);
        }
        lineas_.post();
    }
    if (fila >= 0 && fila < lineas_.rowCount()) lineas_.moveTo(fila);
    EndUpdateLineas();
}

void TDMViajes::IncrementoEspecialCambiado(int n)
{
    const int tipo = int(viajes_.asInt(n == 1 ? QStringLiteral("INCREMENTOESPECIAL1TIPO") : QStringLiteral("INCREMENTOESPECIAL2TIPO")));
    // This call stops at type 0, but the two searches below still run. Removing the type therefore
    // brings both percentages to zero, unless rows exist for type 0.
    AplicaIncrementoEspecialLineas(n);
    const QString sufijo = QString::number(n);
    // The customer's percentage and the carrier's go to separate columns: for n = 2,
    // INCREMENTOESPECIAL2PORCENTAJE and INCREMENTOESPECIAL2PORCENTAJETR.
    BuscaIncremento(false, tipo, QStringLiteral("INCREMENTOESPECIAL%1PORCENTAJE").arg(sufijo),
                    int(viajes_.asInt(QStringLiteral("CODCLIENTE"))));
    BuscaIncremento(true, tipo, QStringLiteral("INCREMENTOESPECIAL%1PORCENTAJETR").arg(sufijo),
                    int(viajes_.asInt(QStringLiteral("CODTRANSPORTISTA"))));
}

void TDMViajes::PorcentajeTecleado(bool transportista)
{
    // RecalculandoLinea doubles as a lock against re-entry: it is raised just below, so a change
    // caused by these writes returns here at once.
    if (RecalculandoLinea || lineas_.state() == db::RecordSet::State::Browse) return;
    Bandera b(RecalculandoLinea);
    const Lado& l = transportista ? kTransportista : kConductor;
    if (lineas_.isNull(s(l.porcentaje))) return;
    const Currency pct = lineas_.asCurrency(s(l.porcentaje));
    if (transportista) {
        // With the copy setting the carrier's percentage applies to IMPORTE, otherwise to
        // TOTALIMPORTE. The quantity is not touched in either case.
        const Currency base = Empresa().EmpresaViajeCopiarCantidadTrans ? lineas_.asCurrency(QStringLiteral("IMPORTE"))
                                                                        : lineas_.asCurrency(QStringLiteral("TOTALIMPORTE"));
        lineas_.setValue(s(l.precio), QVariant::fromValue(Porcentaje(base, pct)));
    } else {
        // The driver's price is one amount for the whole line, so the quantity becomes 1: 15
        // percent of a TOTALIMPORTE of 400 gives 1 at 60.
        lineas_.setValue(s(l.cantidad), QVariant::fromValue(Currency::fromInt(1)));
        lineas_.setValue(s(l.precio), QVariant::fromValue(Porcentaje(lineas_.asCurrency(QStringLiteral("TOTALIMPORTE")), pct)));
    }
}
