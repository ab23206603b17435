/*
 * Turns a listing filter into SQL and opens the trips with their lines, expenses, special
 * increments and a driver's hours, ready for a printed report. The constructor registers the
 * calculated columns once, and they work on the rows that Abre later loads, so the column aliases
 * in Abre's queries must match the names used there. The conditions of the filter are built in one
 * place and shared by the queries, which keeps the sets talking about the same trips. Imprime runs
 * the whole path: it finds the report, opens the data, hands it to the printer, prints and closes.
 * The sets opened by Abre share one transaction and must stay open until printing ends.
 */
#include "trips/ViajesListados.h"

#include <QDir>

#include "base/Excepciones.h"
#include "base/UtilidadesFormato.h"
#include "base/UtilidadesTextos.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "output/VelMultiprint.h"
#include "trips/DModViajes.h"
#include "trips/ViajeTotales.h"

namespace {

// Turns each byte into one character, so it suits plain ASCII such as column names and SQL.
// Accented text goes through QStringLiteral instead.
QString c(const char* s) { return QString::fromLatin1(s); }
// Stores the amount as a Currency inside the variant, so it can be taken out again with
// value<Currency>() without passing through floating point.
QVariant dinero(Currency v) { return QVariant::fromValue(v); }

// An invalid date gives an empty text, so a title built from it simply lacks that date.
QString fechaCorta(const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }

// A driver's or contact's full name: the parts present joined by single spaces.
QString nombreCompleto(const char* a)
{
    // NULLIF turns a blank surname into null, and joining a space to null gives null, so the space
    // disappears along with the missing part. 'Ana', blank and 'Ruiz' give 'Ana Ruiz'.
    return QStringLiteral("TRIM(COALESCE(%1.NOMBRE, '') || COALESCE(' ' || NULLIF(TRIM(%1.APELLIDO1), ''), '') "
                          "|| COALESCE(' ' || NULLIF(TRIM(%1.APELLIDO2), ''), ''))").arg(QString::fromLatin1(a));
}

// Sum of one line column over a trip: %1 is the column, %2 the parameter, %3 the line's own
// carrier or driver and %4 the trip's, used when the line has none. A null parameter sums every
// line. With lines of 100 for carrier 5 and 40 without a carrier, on a trip of carrier 7, null
// gives 140 and 7 gives 40. The cast gives the parameter a type for the null test.
const char* const kSumaLinea =
    "(SELECT SUM(L.%1) FROM VIAJESLINEAS L WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO "
    "AND (CAST(:%2 AS INTEGER) IS NULL OR COALESCE(L.%3, V.%4) = :%2))";

} // namespace

// Built on the first call and returned by reference, so callers share one list.
const QStringList& TiposListadoViajes()
{
    static const QStringList t{
        QStringLiteral("Agencia"), QStringLiteral("Cliente"), QStringLiteral("Código"), QStringLiteral("Conductor"),
        QStringLiteral("Delegación"), QStringLiteral("Factura"), QStringLiteral("Fechas"), QStringLiteral("Intermediario"),
        QStringLiteral("Procedencia"), QStringLiteral("Ref. cliente"), QStringLiteral("Ruta"), QStringLiteral("Tipo de contenedor"),
        QStringLiteral("Transportista"), QStringLiteral("Usuario"), QStringLiteral("Vehículo")};
    return t;
}

// The `ordenes` table in Abre holds its columns in this same order, and the filter's `orden`
// indexes that table. An entry added or moved here has to be added or moved there too.
const QStringList& CriteriosOrdenListadoViajes()
{
    static const QStringList t{QStringLiteral("B/L"), QStringLiteral("Cliente"), QStringLiteral("Código"), QStringLiteral("Conductor"),
                               QStringLiteral("Fecha"), QStringLiteral("Ref. cliente"), QStringLiteral("Transportista"),
                               QStringLiteral("Vehículo")};
    return t;
}

// Builds only the heading, from the names and texts in the filter; the database is not read. The
// names must therefore be filled in by the caller alongside the codes that condiciones uses.
QString TituloListadoViajes(const TFiltroListadoViajes& f)
{
    const QString d1 = fechaCorta(f.desde), d2 = fechaCorta(f.hasta);
    const QString entre = QStringLiteral("Viajes entre %1 y %2").arg(d1, d2);
    const QString realizados = QStringLiteral("Viajes realizados entre %1 y %2").arg(d1, d2);
    const QString transportes = QStringLiteral("Transportes entre %1 y %2").arg(d1, d2);
    switch (f.tipo) {
    case TTipoListadoViajes::Agencia: return entre + QStringLiteral(" POR AGENCIA");
    case TTipoListadoViajes::Cliente:
        // The delegation is added in brackets only when the filter has one, the same test that
        // makes condiciones narrow by it.
        return entre + QStringLiteral(" del CLIENTE ") + f.nombre
            + (f.delegacion.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(f.delegacion));
    case TTipoListadoViajes::Codigo:
        return QStringLiteral("Viajes por CÓDIGO desde %1 a %2 del año %3").arg(f.codigoDesde).arg(f.codigoHasta).arg(f.ano.trimmed());
    case TTipoListadoViajes::Conductor: return entre + QStringLiteral(" del CONDUCTOR ") + f.nombre;
    case TTipoListadoViajes::Delegacion: return realizados + QStringLiteral(" en la DELEGACION ") + f.nombre;
    case TTipoListadoViajes::Factura:
        return QStringLiteral("Transportes incluidos en la factura %1/%2/%3").arg(f.facturaSerie, f.facturaAno, f.facturaNumero);
    case TTipoListadoViajes::Fechas: return realizados;
    case TTipoListadoViajes::Intermediario: return realizados + QStringLiteral(" de ") + f.nombre;
    case TTipoListadoViajes::Procedencia: return entre + QStringLiteral(" con PROCEDENCIA ") + f.nombre;
    case TTipoListadoViajes::RefCliente: return entre + QStringLiteral(" cuya REF. CLIENTE contenga ") + f.referencia;
    case TTipoListadoViajes::Ruta: return transportes + QStringLiteral(" de la ruta ") + f.nombre;
    case TTipoListadoViajes::TipoContenedor: return transportes + QStringLiteral(" de contenedores de tipo ") + f.nombre;
    case TTipoListadoViajes::Transportista: return entre + QStringLiteral(" del TRANSPORTISTA ") + f.nombre;
    case TTipoListadoViajes::Usuario: return realizados + QStringLiteral(" del usuario ") + f.nombre;
    case TTipoListadoViajes::Vehiculo: return entre + QStringLiteral(" del VEHICULO %1 (%2)").arg(f.matricula, f.tipoVehiculo);
    }
    // Reached only with a type value outside the cases above; the title then falls back to the
    // plain date range.
    return realizados;
}

// Splits the hours at 8: the first 8 go to `sabado` on a Saturday and to `horas` on other days,
// Sundays included, and the rest goes to `extra`. Ten hours on a Tuesday give 8 and 2; on a
// Saturday, 8 in `sabado` and 2 extra; five hours give 5 and no extra.
THorasConductor HorasConductorDia(const QDate& dia, double totalHoras)
{
    // Saturday by its number, whatever the language of the day names.
    THorasConductor h;
    h.extra = totalHoras > 8 ? totalHoras - 8 : 0;
    if (dia.dayOfWeek() == Qt::Saturday)
        h.sabado = std::min(totalHoras, 8.0);
    else
        h.horas = std::min(totalHoras, 8.0);
    return h;
}

TDMViajesListados::TDMViajesListados(TContextoSesion& sesion) : sesion_(&sesion)
{
    // Held for its MargenFila, which the margin columns below call through a raw pointer. It must
    // not be replaced or released while viajes_ can still calculate.
    margenes_ = std::make_unique<TDMViajes>(sesion);
    // The report models on offer. A null DESACTIVADO counts as active, and the company is bound
    // later, in AbreInformes.
    informes_.setSelectSql(QStringLiteral(
        "SELECT CODIGO, NOMBRE, RUTA, COPIAS, PORDEFECTO FROM INFORMESIMPRESION WHERE EMPRESA = :EMPRESA AND TIPO = 2 "
        "AND COALESCE(DESACTIVADO, 0) = 0 ORDER BY NOMBRE, CODIGO"));

    // ---- calculated columns of the trips ----
    TDMViajes* dm = margenes_.get();
    // Input columns declared for the margin, profit and commission columns. CLIDESCUENTORAPPEL is
    // not a column of the trip: it is the alias Abre gives to the customer's discount.
    const QStringList importes{c("BASEIMPONIBLE"), c("COMISIONTRANSPORTISTA"), c("COMISIONCONDUCTOR"), c("IMPORTEGASTOS"),
                               c("IMPORTEINCIDENCIAS"), c("IMPORTEINCIDENCIASTRANSPORTISTA"), c("USUARIOCOMPARTIDO"),
                               c("CLIDESCUENTORAPPEL")};
    viajes_.addCalculatedField({c("MARGEN"), db::FieldType::Currency}, importes, [dm](const db::RecordSet& f) {
        const TMargenViaje m = dm->MargenFila(f);
        // An unknown margin mode gives null rather than 0, so it is not mistaken for a trip
        // without profit.
        return m.margen ? dinero(*m.margen) : QVariant();
    });
    // This column and the next three ask MargenFila again instead of reading MARGEN, so they do
    // not depend on the order in which columns are calculated.
    viajes_.addCalculatedField({c("MARGENUSUARIO"), db::FieldType::Currency}, importes,
                               [dm](const db::RecordSet& f) { return dinero(dm->MargenFila(f).margenUsuario); });
    viajes_.addCalculatedField({c("PORCENTAJEBENEFICIO"), db::FieldType::Double}, importes,
                               [dm](const db::RecordSet& f) { return QVariant(dm->MargenFila(f).porcentajeBeneficio); });
    viajes_.addCalculatedField({c("COMISION"), db::FieldType::Currency}, importes,
                               [dm](const db::RecordSet& f) { return dinero(dm->MargenFila(f).comision); });
    viajes_.addCalculatedField({c("COMISIONUSUARIO"), db::FieldType::Currency}, importes,
                               [dm](const db::RecordSet& f) { return dinero(dm->MargenFila(f).comisionUsuario); });
    // The joined text is cut to 75 characters, the size the field is declared with.
    viajes_.addCalculatedField({c("PRECINTOS"), db::FieldType::String, 75}, {c("PRECINTO"), c("PRECINTOADMISION")},
                               [](const db::RecordSet& f) {
                                   return QVariant(UneTextos(f.asString(c("PRECINTO")), f.asString(c("PRECINTOADMISION")),
                                                             QStringLiteral(" / ")).left(75));
                               });
    viajes_.addCalculatedField({c("PRECINTOCLIENTE"), db::FieldType::String, 50},
                               {c("MOVIMIENTOTIPO"), c("PRECINTO"), c("PRECINTOADMISION")}, [](const db::RecordSet& f) {
                                   const QString m = f.asString(c("MOVIMIENTOTIPO")).trimmed();
                                   // Trimmed and compared without case, so " export " counts as an
                                   // export. Exports show the admission seal and other movements,
                                   // a blank type included, show PRECINTO.
                                   const bool exportacion = m.compare(c("Export"), Qt::CaseInsensitive) == 0
                                       || m.compare(c("ExpIVA"), Qt::CaseInsensitive) == 0;
                                   return f.value(exportacion ? c("PRECINTOADMISION") : c("PRECINTO"));
                               });
    // Makes an address function for one suffix: "CLIENTE" reads TIPOVIACLIENTE, DIRECCIONCLIENTE
    // and so on. The aliases in Abre's query must keep this prefix and suffix pattern.
    auto direccion = [](const char* sufijo) {
        const QString s = QString::fromLatin1(sufijo);
        return [s](const db::RecordSet& f) {
            return QVariant(ComponeDireccion(f.asString(QStringLiteral("TIPOVIA") + s), f.asString(QStringLiteral("DIRECCION") + s),
                                             f.asString(QStringLiteral("NUMERO") + s), f.asString(QStringLiteral("ESCALERA") + s),
                                             f.asString(QStringLiteral("PUERTA") + s)));
        };
    };
    const QStringList dirCliente{c("TIPOVIACLIENTE"), c("DIRECCIONCLIENTE"), c("NUMEROCLIENTE"), c("ESCALERACLIENTE"), c("PUERTACLIENTE")};
    viajes_.addCalculatedField({c("CLIENTEDIRECCIONCOMPLETA"), db::FieldType::String, 400}, dirCliente, direccion("CLIENTE"));
    viajes_.addCalculatedField({c("TRANSPORTISTADIRECCIONCOMPLETA"), db::FieldType::String, 400},
                               {c("TIPOVIATRANSPORTISTA"), c("DIRECCIONTRANSPORTISTA"), c("NUMEROTRANSPORTISTA"),
                                c("ESCALERATRANSPORTISTA"), c("PUERTATRANSPORTISTA")},
                               direccion("TRANSPORTISTA"));
    TContextoSesion* s = sesion_;
    // True when the trip's carrier is the one set as the company's own. A setting of 0 means there
    // is none, so trips with a blank carrier do not match it by accident. The setting is read at
    // each calculation, not when the column is registered.
    auto propio = [s](const db::RecordSet& f) {
        const int propietario = s->Empresa().EmpresaTransportistaPropietario;
        return propietario != 0 && f.asInt(c("CODTRANSPORTISTA")) == propietario;
    };
    // The three CARGADOR columns follow one rule: the customer's data on trips run by the own
    // carrier, the company's data on the others. They share this input list, which has to cover
    // both the carrier test and the customer fields.
    QStringList cargador = dirCliente;
    cargador << c("CODTRANSPORTISTA") << c("NOMCLIENTE") << c("NIFCLIENTE");
    viajes_.addCalculatedField({c("CARGADORNOMBRE"), db::FieldType::String, 250}, cargador, [s, propio](const db::RecordSet& f) {
        return QVariant(propio(f) ? f.asString(c("NOMCLIENTE")) : s->Empresa().EmpresaNombre);
    });
    viajes_.addCalculatedField({c("CARGADORDIRECCION"), db::FieldType::String, 400}, cargador,
                               [s, propio, d = direccion("CLIENTE")](const db::RecordSet& f) {
                                   return propio(f) ? d(f) : QVariant(s->Empresa().EmpresaDireccion);
                               });
    viajes_.addCalculatedField({c("CARGADORNIF"), db::FieldType::String, 50}, cargador, [s, propio](const db::RecordSet& f) {
        return QVariant(propio(f) ? f.asString(c("NIFCLIENTE")) : s->Empresa().EmpresaCIF);
    });
    // A missing reading gives null, since treating it as 0 would show the whole odometer figure as
    // distance. Readings of 120300 and 120450 give 150.
    auto kmVehiculo = [](const db::RecordSet& f) -> QVariant {
        if (f.isNull(c("KMINICIO")) || f.isNull(c("KMFIN"))) return QVariant();
        return QVariant(int(f.asInt(c("KMFIN")) - f.asInt(c("KMINICIO"))));
    };
    // Kilometres times the driver's rate: 150 km at 0.05 give 7.50. Null when either is unknown,
    // which keeps "no data" apart from a bonus of zero.
    auto gratificacion = [kmVehiculo](const db::RecordSet& f) -> QVariant {
        const QVariant km = kmVehiculo(f);
        if (km.isNull() || f.isNull(c("CONDGRATIFICACIONKM"))) return QVariant();
        return dinero(f.asCurrency(c("CONDGRATIFICACIONKM")) * qint64(km.toInt()));
    };
    const QStringList entradasKm{c("KMINICIO"), c("KMFIN"), c("CONDGRATIFICACIONKM")};
    // The same two columns serve trips and lines, so both queries have to supply
    // CONDGRATIFICACIONKM. For a trip it is the rate of the trip's driver; for a line, that of the
    // line's driver first.
    for (db::RecordSet* r : {&viajes_, &lineas_}) {
        r->addCalculatedField({c("KMVEHICULO"), db::FieldType::Integer}, entradasKm, kmVehiculo);
        r->addCalculatedField({c("IMPORTEGRATIFICACIONKM"), db::FieldType::Currency}, entradasKm, gratificacion);
    }
    viajes_.addCalculatedField({c("IMPORTEGASTOSGRATIFICACION"), db::FieldType::Currency},
                               QStringList(entradasKm) << c("IMPORTEGASTOS"), [gratificacion](const db::RecordSet& f) {
                                   // A null bonus becomes a default Currency here, so a trip
                                   // without readings or rate still shows its expenses instead of
                                   // a null sum.
                                   return dinero(f.asCurrency(c("IMPORTEGASTOS")) + gratificacion(f).value<Currency>());
                               });
    // Names the other person on a shared trip. With a trip of user 4 shared with user 9, the
    // listing of user 4 shows the name of 9, and the listing of user 9 shows the name of 4.
    viajes_.addCalculatedField({c("USUARIOOTRONOMBRE"), db::FieldType::String, 50},
                               {c("USUARIO"), c("USUARIOCOMPARTIDO"), c("USUARIONOMBRE"), c("USUARIOCOMPARTIDONOMBRE"),
                                c("FILTROUSUARIOELEGIDO")},
                               [s](const db::RecordSet& f) -> QVariant {
                                   if (s->ModoSeguridad == TModoSeguridad::msAbierto) return QVariant();
                                   // The chosen user comes as a constant column of the query,
                                   // filled from :FILTROUSUARIO. It is null in listings that are
                                   // not by user, and the name then stays empty.
                                   const QVariant elegido = f.value(c("FILTROUSUARIOELEGIDO"));
                                   if (elegido.isNull() || !elegido.isValid()) return QVariant();
                                   // The null test matters: without it a trip that is not shared
                                   // would be treated as having a second user.
                                   if (f.asInt(c("USUARIO")) == elegido.toInt() && !f.isNull(c("USUARIOCOMPARTIDO")))
                                       return f.value(c("USUARIOCOMPARTIDONOMBRE"));
                                   if (f.asInt(c("USUARIOCOMPARTIDO")) == elegido.toInt()) return f.value(c("USUARIONOMBRE"));
                                   return QVariant();
                               });
    // Works from the line's three totals and the company's margin mode, read at calculation time;
    // a mode CalculaMargenLinea does not know gives null.
    lineas_.addCalculatedField({c("MARGEN"), db::FieldType::Currency}, {c("TOTALIMPORTE"), c("TOTALTRANSPORTISTA"), c("TOTALCONDUCTOR")},
                               [s](const db::RecordSet& f) {
                                   const std::optional<Currency> m = CalculaMargenLinea(
                                       f.asCurrency(c("TOTALIMPORTE")), f.asCurrency(c("TOTALTRANSPORTISTA")),
                                       f.asCurrency(c("TOTALCONDUCTOR")), s->Empresa().EmpresaCalculoMargen);
                                   return m ? dinero(*m) : QVariant();
                               });
    // One function serves the four columns and picks its result by the column name. EXTRA and
    // EXTRAS both fall through to the last return, so they hold the same value.
    for (const char* campo : {"HORAS", "EXTRA", "EXTRAS", "SABADO"}) {
        const QString nombre = c(campo);
        horas_.addCalculatedField({nombre, db::FieldType::Double}, {c("FECHAESTIMADACARGA"), c("TOTALHORAS")},
                                  [nombre](const db::RecordSet& f) {
                                      const THorasConductor h = HorasConductorDia(f.asDate(c("FECHAESTIMADACARGA")),
                                                                                  f.asCurrency(c("TOTALHORAS")).toDouble());
                                      if (nombre == QLatin1String("HORAS")) return QVariant(h.horas);
                                      if (nombre == QLatin1String("SABADO")) return QVariant(h.sabado);
                                      return QVariant(h.extra);
                                  });
    }
}

TDMViajesListados::~TDMViajesListados()
{
    // informes_ is closed separately because AbreInformes opens it on the connection, outside the
    // set of listings that Cierra handles.
    Cierra();
    informes_.close();
    if (transaccion_ && transaccion_->isActive()) transaccion_->commit();
}

void TDMViajesListados::AbreInformes()
{
    // Closing first allows repeated calls, and the company is bound anew each time, so the list
    // follows the session's current company.
    informes_.close();
    informes_.setParam(c("EMPRESA"), sesion_->EmpresaCodigo());
    informes_.open(sesion_->Conexion());
}

// The trip conditions of the filter, every value bound. For the expenses, a trip with several
// carriers counts for the driver by the expense's own driver.
QString TDMViajesListados::condiciones(const TFiltroListadoViajes& f, QVariantMap& p, bool gastos) const
{
    // The company condition is always present, so the joined text is never empty and can follow
    // WHERE directly.
    QStringList w{c("V.EMPRESA = :EMPRESA")};
    p.insert(c("EMPRESA"), sesion_->EmpresaCodigo());
    // Listings by code take the range from their own year, and listings by invoice have no date
    // limit, so the filter's dates count for neither.
    const bool fechas = f.tipo != TTipoListadoViajes::Codigo && f.tipo != TTipoListadoViajes::Factura;
    QDate desde = f.desde, hasta = f.hasta;
    bool sinFecha = f.incluirSinFecha;
    if (f.tipo == TTipoListadoViajes::Codigo) {
        bool ok = false;
        const int ano = f.ano.trimmed().toInt(&ok);
        // A blank year fails here as well, because an empty text does not convert to a number.
        if (!ok) throw EVelmora(QStringLiteral("\"%1\" no es un año válido.").arg(f.ano));
        // The year is applied to the loading date, not to V.ANO: 2024 means loading from 1 January
        // to 31 December 2024. Undated trips are left out whatever the filter says.
        desde = QDate(ano, 1, 1);
        hasta = QDate(ano, 12, 31);
        sinFecha = false;
        // Both ends must be positive. With only one given, the codes are not limited and the whole
        // year is listed.
        if (f.codigoDesde > 0 && f.codigoHasta > 0) {
            w << c("V.CODIGO BETWEEN :CODIGODESDE AND :CODIGOHASTA");
            p.insert(c("CODIGODESDE"), f.codigoDesde);
            p.insert(c("CODIGOHASTA"), f.codigoHasta);
        }
    }
    // If either date is invalid the range is dropped altogether, rather than being left open at
    // one end.
    if ((fechas || f.tipo == TTipoListadoViajes::Codigo) && desde.isValid() && hasta.isValid()) {
        // The cast drops the time of day, so a trip loading at 18:30 on the last day is still
        // inside the range.
        w << (sinFecha ? c("(CAST(V.FECHAESTIMADACARGA AS DATE) BETWEEN :FECHADESDE AND :FECHAHASTA OR V.FECHAESTIMADACARGA IS NULL)")
                       : c("CAST(V.FECHAESTIMADACARGA AS DATE) BETWEEN :FECHADESDE AND :FECHAHASTA"));
        p.insert(c("FECHADESDE"), desde);
        p.insert(c("FECHAHASTA"), hasta);
    }
    // Code 0 stands for nothing chosen. Types that need a code then add no condition and list the
    // trips of the dates.
    const bool hayCodigo = f.codigo != 0;
    // Adds a condition and its value together, so the SQL and the parameter map cannot drift
    // apart. Despite its name it takes any condition, not just an equality.
    auto igual = [&](const char* condicion, const char* parametro, const QVariant& v) {
        w << c(condicion);
        p.insert(c(parametro), v);
    };
    switch (f.tipo) {
    case TTipoListadoViajes::Agencia:
        // IS DISTINCT FROM also keeps trips with no carrier, which a plain <> would drop because
        // comparing with null is not true. Without an own carrier in the settings nothing is
        // excluded.
        if (sesion_->Empresa().EmpresaTransportistaPropietario != 0)
            igual("V.CODTRANSPORTISTA IS DISTINCT FROM :CODTRANSPROP", "CODTRANSPROP", sesion_->Empresa().EmpresaTransportistaPropietario);
        break;
    case TTipoListadoViajes::Cliente:
        if (hayCodigo) igual("V.CODCLIENTE = :CODCLIENTE", "CODCLIENTE", f.codigo);
        if (!f.delegacion.isEmpty()) igual("V.CLIENTEDELEGACION = :DELEGCLIENTE", "DELEGCLIENTE", f.delegacion);
        break;
    case TTipoListadoViajes::Conductor:
        if (hayCodigo) {
            // The first form names G, the expenses table, so it is valid only in the expenses
            // query. The second is for queries on trips: it accepts the trip's driver or, with
            // several carriers, a driver found on a line or an expense. EXISTS does this without
            // repeating the trip for each match.
            if (gastos)
                igual("((V.TRANSPORTISTASVARIOS IS DISTINCT FROM 1 AND V.CODCONDUCTOR = :CODCONDUCTOR) OR "
                      "(V.TRANSPORTISTASVARIOS = 1 AND G.CONDUCTOR = :CODCONDUCTOR))", "CODCONDUCTOR", f.codigo);
            else
                igual("(V.CODCONDUCTOR = :CODCONDUCTOR OR (V.TRANSPORTISTASVARIOS = 1 AND (EXISTS (SELECT 1 FROM VIAJESLINEAS X "
                      "WHERE X.EMPRESA = V.EMPRESA AND X.ANO = V.ANO AND X.CODVIAJE = V.CODIGO AND X.CONDUCTOR = :CODCONDUCTOR) "
                      "OR EXISTS (SELECT 1 FROM VIAJESGASTOS X WHERE X.EMPRESA = V.EMPRESA AND X.VIAJEANO = V.ANO "
                      "AND X.VIAJECODIGO = V.CODIGO AND X.CONDUCTOR = :CODCONDUCTOR))))", "CODCONDUCTOR", f.codigo);
        }
        break;
    case TTipoListadoViajes::Delegacion:
        if (hayCodigo) igual("V.DELEGACION = :CODDELEGACION", "CODDELEGACION", f.codigo);
        break;
    case TTipoListadoViajes::Factura:
        // Year 2024, series A and number 15 are bound as %2024/A/15%, so the invoice is found
        // anywhere in the trip's list. The order is year, series, number here, whereas the title
        // shows the series first.
        igual("V.FACTURAS LIKE :NUMEROFACTURA", "NUMEROFACTURA",
              QStringLiteral("%%1/%2/%3%").arg(f.facturaAno.trimmed(), f.facturaSerie.trimmed(), f.facturaNumero.trimmed()));
        break;
    case TTipoListadoViajes::Intermediario:
        if (hayCodigo) igual("V.INTERMEDIARIO = :CODINTERMEDIARIO", "CODINTERMEDIARIO", f.codigo);
        break;
    case TTipoListadoViajes::Procedencia:
        if (hayCodigo) igual("V.PROCEDENCIA = :CODPROCEDENCIA", "CODPROCEDENCIA", f.codigo);
        break;
    case TTipoListadoViajes::RefCliente:
        // Plain containment: the typed text is never a pattern.
        if (!f.referencia.isEmpty())
            igual("POSITION(UPPER(CAST(:LIKEORDEN AS VARCHAR(250))) IN UPPER(COALESCE(V.ORDERCLIENTE, ''))) > 0", "LIKEORDEN", f.referencia);
        break;
    case TTipoListadoViajes::Ruta:
        if (hayCodigo) igual("V.RUTA = :RUTA", "RUTA", f.codigo);
        break;
    case TTipoListadoViajes::TipoContenedor:
        if (hayCodigo) igual("V.CONTENEDORTIPO = :CODTIPOCONTENEDOR", "CODTIPOCONTENEDOR", f.codigo);
        break;
    case TTipoListadoViajes::Transportista:
        if (hayCodigo)
            igual("(V.CODTRANSPORTISTA = :CODTRANSPORTISTA OR (V.TRANSPORTISTASVARIOS = 1 AND EXISTS (SELECT 1 FROM VIAJESLINEAS X "
                  "WHERE X.EMPRESA = V.EMPRESA AND X.ANO = V.ANO AND X.CODVIAJE = V.CODIGO AND X.TRANSPORTISTA = :CODTRANSPORTISTA)))",
                  "CODTRANSPORTISTA", f.codigo);
        break;
    case TTipoListadoViajes::Usuario:
        // A shared trip appears in the listings of both its users; USUARIOOTRONOMBRE then tells
        // who the other one is.
        if (hayCodigo) igual("(V.USUARIO = :USUARIO OR V.USUARIOCOMPARTIDO = :USUARIO)", "USUARIO", f.codigo);
        break;
    case TTipoListadoViajes::Vehiculo:
        // Either a code or a plate is enough. Tractor and trailer are both searched, on the trip
        // itself and, with several carriers, on its lines.
        if (hayCodigo || !f.matricula.isEmpty()) {
            w << c("(V.VEHICULOADMISIONCODIGO = :CODVEHICULO OR V.REMOLQUE = :CODVEHICULO OR V.VEHICULOMATRICULA = :VEHICULOMATRICULA "
                   "OR V.REMOLQUEMATRICULA = :VEHICULOMATRICULA OR (V.TRANSPORTISTASVARIOS = 1 AND EXISTS (SELECT 1 FROM VIAJESLINEAS X "
                   "WHERE X.EMPRESA = V.EMPRESA AND X.ANO = V.ANO AND X.CODVIAJE = V.CODIGO AND (X.VEHICULO = :CODVEHICULO "
                   "OR X.REMOLQUE = :CODVEHICULO OR X.VEHICULOMATRICULA = :VEHICULOMATRICULA OR X.REMOLQUEMATRICULA = :VEHICULOMATRICULA))))");
            // Whichever of the two is missing is bound as null, and a comparison with null is not
            // true, so its part of the OR matches nothing. Both names are always inserted
            // together, and Abre takes CODVEHICULO in the map as the sign that a vehicle was
            // chosen.
            p.insert(c("CODVEHICULO"), hayCodigo ? QVariant(f.codigo) : QVariant());
            p.insert(c("VEHICULOMATRICULA"), f.matricula.isEmpty() ? QVariant() : QVariant(f.matricula));
        }
        break;
    // The code range and the dates were already handled above the switch.
    case TTipoListadoViajes::Codigo:
    case TTipoListadoViajes::Fechas:
        break;
    }
    return w.join(c(" AND "));
}

void TDMViajesListados::Abre(const TFiltroListadoViajes& f)
{
    // The previous listing is closed before the queries and parameters are replaced, so Abre can
    // be called repeatedly on the same object.
    Cierra();
    // Created on first use and kept. Cierra commits it without discarding the object.
    if (!transaccion_)
        transaccion_ = std::make_unique<db::Transaction>(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    const TAjustesEmpresa& e = sesion_->Empresa();
    // Customers may be kept under another company. When that setting is not positive, the
    // session's own company is used to look them up.
    const int clientesEmpresa = e.EmpresaClientesEmpresa > 0 ? e.EmpresaClientesEmpresa : sesion_->EmpresaCodigo();

    QVariantMap p;
    // These conditions and the map `p` serve trips, lines and increments. The expenses build their
    // own further down.
    const QString donde = condiciones(f, p, false);
    // With no code the listing covers several drivers or carriers, so neither the lines nor the
    // sums may be narrowed to one.
    const bool conductor = f.tipo == TTipoListadoViajes::Conductor && f.codigo != 0;
    const bool transportista = f.tipo == TTipoListadoViajes::Transportista && f.codigo != 0;
    const bool vehiculo = f.tipo == TTipoListadoViajes::Vehiculo && p.contains(c("CODVEHICULO"));
    static const QStringList ordenes{c("V.BLNUMBER"), c("CL.NOMBRE"), QString(), c("V.CODCONDUCTOR"), c("V.FECHAESTIMADACARGA"),
                                     c("V.ORDERCLIENTE"), c("V.CODTRANSPORTISTA"), c("VE.MATRICULA")};
    // The order is pasted into the SQL, so it comes only from the fixed table above. An index out
    // of range behaves like the empty entry for "Código".
    QString orden = f.orden >= 0 && f.orden < ordenes.size() ? ordenes[f.orden] : QString();
    // Year and code settle ties and make the order repeatable: sorting by date becomes
    // V.FECHAESTIMADACARGA, V.ANO, V.CODIGO.
    orden = (orden.isEmpty() ? QString() : orden + c(", ")) + c("V.ANO, V.CODIGO");

    // The left joins keep a trip whose customer, driver or vehicle has no matching record. A plate
    // typed on the trip wins over the vehicle's own, with blanks counting as missing, and
    // FACTURASVIAJE shows ' - ' when no line is invoiced. The aliases feed the calculated columns
    // of the constructor. The five pieces go into one arg() call, which replaces them in a single
    // pass, so text already inserted is not searched for markers again.
    viajes_.setSelectSql(QStringLiteral(
        "SELECT V.*, CAST(V.FECHAESTIMADACARGA AS TIME) AS HORA, CAST(V.FECHAESTIMADACARGA AS DATE) AS FECHACOMPLETA, "
        "CAST(V.FECHAESTIMADAENTREGA AS TIME) AS HORADESCARGA, CAST(V.FECHAESTIMADAENTREGA AS DATE) AS FECHACOMPLETADESCARGA, "
        "V.MERCANCIAPESO AS MERCANCIAPESODECIMALES, "
        "CL.NOMBRE AS NOMCLIENTE, CL.NIF AS NIFCLIENTE, CL.TIPOVIA AS TIPOVIACLIENTE, CL.DIRECCION AS DIRECCIONCLIENTE, "
        "CL.NUMERO AS NUMEROCLIENTE, CL.PUERTA AS PUERTACLIENTE, CL.ESCALERA AS ESCALERACLIENTE, CL.DESCUENTORAPPEL AS CLIDESCUENTORAPPEL, "
        "PR.NOMBRE AS NOMPROCEDENCIA, PP.NOMBRE AS PROCEDENCIANOMBRE, I.NOMBRE AS NOMINTERMEDIARIO, "
        "CAST(%1 AS VARCHAR(760)) AS NOMCONDUCTOR, CO.GRATIFICACIONKM AS CONDGRATIFICACIONKM, "
        "T.NOMBRE AS NOMTRANSPORTISTA, T.NIF AS NIFTRANSPORTISTA, T.TIPOVIA AS TIPOVIATRANSPORTISTA, "
        "T.DIRECCION AS DIRECCIONTRANSPORTISTA, T.NUMERO AS NUMEROTRANSPORTISTA, T.PUERTA AS PUERTATRANSPORTISTA, "
        "T.ESCALERA AS ESCALERATRANSPORTISTA, TC.NOMBRE AS NOMCONTENEDORTIPO, TC.ISO AS CONTENEDORISO, N.NOMBRE AS NAVIERANOMBRE, "
        "R.NOMBRE AS RUTANOMBRE, U.FULLNAME AS USUARIONOMBRE, UC.FULLNAME AS USUARIOCOMPARTIDONOMBRE, "
        "COALESCE(NULLIF(TRIM(V.VEHICULOMATRICULA), ''), VE.MATRICULA) AS MATRICULACAMION, "
        "COALESCE(NULLIF(TRIM(V.REMOLQUEMATRICULA), ''), RE.MATRICULA) AS MATRICULAREMOLQUE, "
        "%2 AS SUMATRANSPORTISTA, %3 AS SUMACONDUCTOR, "
        "(SELECT SUM(L.KILOMETROS) FROM VIAJESLINEAS L WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO) AS SUMAKILOMETROS, "
        "COALESCE((SELECT LIST(DISTINCT TRIM(L.FACTURASERIE) || '/' || L.FACTURAANO || '/' || L.FACTURANUMERO, '  ') FROM VIAJESLINEAS L "
        "  WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO AND L.FACTURANUMERO > 0), ' - ') AS FACTURASVIAJE, "
        "CAST(:FILTROUSUARIO AS INTEGER) AS FILTROUSUARIOELEGIDO "
        "FROM VIAJES V "
        "LEFT JOIN CLIENTES CL ON CL.EMPRESA = :CLIENTESEMPRESA AND CL.CODIGO = V.CODCLIENTE "
        "LEFT JOIN CLIENTES PR ON PR.EMPRESA = :CLIENTESEMPRESA AND PR.CODIGO = V.PROCEDENCIA "
        "LEFT JOIN CLIENTES PP ON PP.EMPRESA = V.EMPRESA AND PP.CODIGO = V.PROCEDENCIA "
        "LEFT JOIN INTERMEDIARIOS I ON I.EMPRESA = V.EMPRESA AND I.CODIGO = V.INTERMEDIARIO "
        "LEFT JOIN CONDUCTORES CO ON CO.EMPRESA = V.EMPRESA AND CO.CODIGO = V.CODCONDUCTOR "
        "LEFT JOIN TRANSPORTISTAS T ON T.EMPRESA = V.EMPRESA AND T.CODIGO = V.CODTRANSPORTISTA "
        "LEFT JOIN TIPOCONTENEDORES TC ON TC.EMPRESA = V.EMPRESA AND TC.CODIGO = V.CONTENEDORTIPO "
        "LEFT JOIN NAVIERAS N ON N.EMPRESA = V.EMPRESA AND N.CODIGO = V.NAVIERA "
        "LEFT JOIN RUTA R ON R.EMPRESA = V.EMPRESA AND R.CODIGO = V.RUTA "
        "LEFT JOIN SEGURIDADUSERS U ON U.USERID = V.USUARIO "
        "LEFT JOIN SEGURIDADUSERS UC ON UC.USERID = V.USUARIOCOMPARTIDO "
        "LEFT JOIN VEHICULOS VE ON VE.EMPRESA = V.EMPRESA AND VE.CODIGO = V.VEHICULOADMISIONCODIGO "
        "LEFT JOIN VEHICULOS RE ON RE.EMPRESA = V.EMPRESA AND RE.CODIGO = V.REMOLQUE "
        "WHERE %4 ORDER BY %5")
        .arg(nombreCompleto("CO"),
             QString::fromLatin1(kSumaLinea).arg(c("TOTALTRANSPORTISTA"), c("SUMATRANS"), c("TRANSPORTISTA"), c("CODTRANSPORTISTA")),
             QString::fromLatin1(kSumaLinea).arg(c("TOTALCONDUCTOR"), c("SUMACOND"), c("CONDUCTOR"), c("CODCONDUCTOR")), donde, orden));
    for (auto it = p.cbegin(); it != p.cend(); ++it) viajes_.setParam(it.key(), it.value());
    viajes_.setParam(c("CLIENTESEMPRESA"), clientesEmpresa);
    // Null makes the subquery add up every line of the trip. With a carrier chosen, the sum covers
    // only the lines that belong to it, which matters on trips with several carriers. SUMACOND
    // does the same for the driver.
    viajes_.setParam(c("SUMATRANS"), transportista ? QVariant(f.codigo) : QVariant());
    viajes_.setParam(c("SUMACOND"), conductor ? QVariant(f.codigo) : QVariant());
    viajes_.setParam(c("FILTROUSUARIO"), f.tipo == TTipoListadoViajes::Usuario && f.codigo != 0 ? QVariant(f.codigo) : QVariant());
    viajes_.open(*transaccion_);

    // Lines of the listed trips; on trips with several carriers only those of the chosen driver,
    // carrier or vehicle.
    QStringList propias;
    // The parameters named here are already in `p`, because condiciones adds them under the same
    // tests. The listing has one type, so at most one of these conditions applies.
    if (conductor) propias << c("L.CONDUCTOR = :CODCONDUCTOR");
    if (transportista) propias << c("L.TRANSPORTISTA = :CODTRANSPORTISTA");
    if (vehiculo)
        propias << c("(L.VEHICULO = :CODVEHICULO OR L.REMOLQUE = :CODVEHICULO OR L.VEHICULOMATRICULA = :VEHICULOMATRICULA "
                     "OR L.REMOLQUEMATRICULA = :VEHICULOMATRICULA)");
    // IS DISTINCT FROM 1 is also true for null, so an ordinary trip keeps its lines even when they
    // do not name the chosen driver, carrier or vehicle themselves.
    const QString lineasPropias = propias.isEmpty() ? QString()
        : QStringLiteral(" AND (V.TRANSPORTISTASVARIOS IS DISTINCT FROM 1 OR (%1))").arg(propias.join(c(" AND ")));
    // The bonus rate is that of the line's driver, falling back to the trip's driver when the line
    // has none or that driver has no rate.
    lineas_.setSelectSql(QStringLiteral(
        "SELECT L.*, COALESCE(LC.GRATIFICACIONKM, CO.GRATIFICACIONKM) AS CONDGRATIFICACIONKM FROM VIAJESLINEAS L "
        "JOIN VIAJES V ON V.EMPRESA = L.EMPRESA AND V.ANO = L.ANO AND V.CODIGO = L.CODVIAJE "
        "LEFT JOIN CONDUCTORES LC ON LC.EMPRESA = L.EMPRESA AND LC.CODIGO = L.CONDUCTOR "
        "LEFT JOIN CONDUCTORES CO ON CO.EMPRESA = V.EMPRESA AND CO.CODIGO = V.CODCONDUCTOR "
        "WHERE %1%2 ORDER BY L.ANO, L.CODVIAJE, L.ORDEN, L.NUMEROLINEA").arg(donde, lineasPropias));
    for (auto it = p.cbegin(); it != p.cend(); ++it) lineas_.setParam(it.key(), it.value());
    lineas_.open(*transaccion_);

    // Built a second time because the driver condition for expenses refers to G, which the other
    // queries do not have.
    QVariantMap pg;
    const QString dondeGastos = condiciones(f, pg, true);
    // With several carriers the plates come from the expense's own vehicle and trailer, otherwise
    // from the trip's. In both cases a typed plate goes before the registered one.
    gastos_.setSelectSql(QStringLiteral(
        "SELECT G.*, CASE WHEN V.TRANSPORTISTASVARIOS = 1 THEN COALESCE(NULLIF(TRIM(G.VEHICULOMATRICULA), ''), GV.MATRICULA) "
        "  ELSE COALESCE(NULLIF(TRIM(V.VEHICULOMATRICULA), ''), VV.MATRICULA) END AS COALESCEMATRICULAVEHICULO, "
        "CASE WHEN V.TRANSPORTISTASVARIOS = 1 THEN COALESCE(NULLIF(TRIM(G.REMOLQUEMATRICULA), ''), GR.MATRICULA) "
        "  ELSE COALESCE(NULLIF(TRIM(V.REMOLQUEMATRICULA), ''), VR.MATRICULA) END AS COALESCEMATRICULAREMOLQUE "
        "FROM VIAJESGASTOS G JOIN VIAJES V ON V.EMPRESA = G.EMPRESA AND V.ANO = G.VIAJEANO AND V.CODIGO = G.VIAJECODIGO "
        "LEFT JOIN VEHICULOS GV ON GV.EMPRESA = G.EMPRESA AND GV.CODIGO = G.VEHICULO "
        "LEFT JOIN VEHICULOS GR ON GR.EMPRESA = G.EMPRESA AND GR.CODIGO = G.REMOLQUE "
        "LEFT JOIN VEHICULOS VV ON VV.EMPRESA = V.EMPRESA AND VV.CODIGO = V.VEHICULOADMISIONCODIGO "
        "LEFT JOIN VEHICULOS VR ON VR.EMPRESA = V.EMPRESA AND VR.CODIGO = V.REMOLQUE "
        "WHERE %1 ORDER BY G.EMPRESA, G.VIAJEANO, G.VIAJECODIGO, G.NUMEROLINEA").arg(dondeGastos));
    for (auto it = pg.cbegin(); it != pg.cend(); ++it) gastos_.setParam(it.key(), it.value());
    gastos_.open(*transaccion_);

    // Template for one of the two increments stored on a trip: %1 is its number within the column
    // names and %2 the trip conditions. Increments whose two percentages are null or zero are left
    // out.
    const QString incremento = QStringLiteral(
        "SELECT V.EMPRESA, V.ANO, V.CODIGO, V.INCREMENTOESPECIAL%1PORCENTAJE AS PORCENTAJE, "
        "V.INCREMENTOESPECIAL%1PORCENTAJETR AS PORCENTAJETRANSPORTISTA, V.INCREMENTOESPECIAL%1TOTAL AS TOTALINCREMENTO, "
        "V.INCREMENTOESPECIAL%1TOTALTRANS AS TOTALINCREMENTOTRANS, V.INCREMENTOESPECIAL%1TOTALCOND AS TOTALINCREMENTOCOND, "
        "TI.TEXTOALFACTURAR FROM VIAJES V "
        "LEFT JOIN TIPOINCREMENTODESCUENTO TI ON TI.EMPRESA = V.EMPRESA AND TI.CODIGO = V.INCREMENTOESPECIAL%1TIPO "
        "WHERE %2 AND (COALESCE(V.INCREMENTOESPECIAL%1PORCENTAJE, 0) > 0 OR COALESCE(V.INCREMENTOESPECIAL%1PORCENTAJETR, 0) > 0)");
    // The first arg() puts the number in every %1, and the second then fills %2. A trip with both
    // increments thus contributes from each half. A UNION is sorted by column position: company,
    // year, code. Both halves use the same parameter names, so binding them once is enough.
    incrementos_.setSelectSql(incremento.arg(1).arg(donde) + c(" UNION ") + incremento.arg(2).arg(donde) + c(" ORDER BY 1, 2, 3"));
    for (auto it = p.cbegin(); it != p.cend(); ++it) incrementos_.setParam(it.key(), it.value());
    incrementos_.open(*transaccion_);

    // The hours are only for a chosen driver with a complete date range. In other listings horas_
    // stays closed, as Cierra left it at the start.
    if (conductor && f.desde.isValid() && f.hasta.isValid()) {
        horas_.setSelectSql(QStringLiteral(
            "SELECT V.FECHAESTIMADACARGA, SUM(V.HORASCONDUCTOR) AS TOTALHORAS FROM VIAJES V WHERE V.EMPRESA = :EMPRESA "
            "AND V.CODCONDUCTOR = :CODCONDUCTOR AND CAST(V.FECHAESTIMADACARGA AS DATE) BETWEEN :FECHADESDE AND :FECHAHASTA "
            "GROUP BY V.FECHAESTIMADACARGA ORDER BY V.FECHAESTIMADACARGA"));
        // Bound one by one, since this query has its own short WHERE and does not use the
        // conditions in `p`. Only trips whose main driver is the chosen one count.
        horas_.setParam(c("EMPRESA"), sesion_->EmpresaCodigo());
        horas_.setParam(c("CODCONDUCTOR"), f.codigo);
        horas_.setParam(c("FECHADESDE"), f.desde);
        horas_.setParam(c("FECHAHASTA"), f.hasta);
        horas_.open(*transaccion_);
    }
}

// Can be called when nothing is open: Abre, the destructor and the guard in Imprime all rely on
// that.
void TDMViajesListados::Cierra()
{
    // The sets are closed before the commit because they read through this transaction, the trips
    // last, after the sets that detail them.
    for (db::RecordSet* r : {&horas_, &lineas_, &gastos_, &incrementos_, &viajes_}) r->close();
    if (transaccion_ && transaccion_->isActive()) transaccion_->commit();
}

// Passes pointers to the members, so it must run after Abre, and this object has to stay alive and
// open until the report is done. The names are the ones under which the report finds its data.
void TDMViajesListados::EntregaA(TVelMultiprint& impresora)
{
    impresora.SetDataset(c("ListadoViajes"), &viajes_);
    impresora.SetDataset(c("LineasViajes"), &lineas_);
    impresora.SetDataset(c("GastosViaje"), &gastos_);
    impresora.SetDataset(c("SumatorioConductores"), &horas_);
    impresora.SetDataset(c("ListadoViajesIncrementos"), &incrementos_);
    impresora.SetConnection(&sesion_->Conexion());
}

void TDMViajesListados::Imprime(TVelMultiprint& impresora, int modelo, const TFiltroListadoViajes& f)
{
    QString ruta;
    int copias = 1;
    {
        // The report's path is read in a short transaction of its own, finished before the listing
        // opens.
        db::Transaction t(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
        db::Query q(t, c("SELECT RUTA, COPIAS FROM INFORMESIMPRESION WHERE EMPRESA = :E AND CODIGO = :C"));
        q.bind(c("E"), sesion_->EmpresaCodigo()).bind(c("C"), modelo);
        q.execute();
        if (q.next()) {
            ruta = q.field(0).asString().trimmed();
            // A model without a number of copies prints one.
            copias = q.field(1).isNull() ? 1 : int(q.field(1).asInt());
        }
        q.close();
        t.commit();
    }
    // Covers both a model that does not exist and one with a blank path, and stops before the
    // listing's queries are run.
    if (ruta.isEmpty()) throw EVelmora(QStringLiteral("No se ha elegido ningún tipo de informe."));
    // The guard closes the listing when the function ends, also when Abre or Print throws. It is
    // declared before Abre so that a failure halfway through opening is covered too.
    struct Cierre {
        TDMViajesListados* m;
        ~Cierre() { m->Cierra(); }
    } cierre{this};
    Abre(f);
    EntregaA(impresora);
    const TAjustesEmpresa& e = sesion_->Empresa();
    impresora.SetReportParam(c("EMPRESA"), sesion_->EmpresaCodigo());
    impresora.SetReportParam(c("PTextoDescripcionListado"), TituloListadoViajes(f));
    impresora.ZoomFactor = e.UsuarioZoomFactor;
    impresora.Copies = copias;
    // Without a configured folder the export goes to the temporary one. The slash is added there
    // because Qt returns that path without one, while the configured path is used as it stands.
    impresora.ExportFilepath = e.RDPRutaInicialGestor.isEmpty() ? QDir::tempPath() + u'/' : e.RDPRutaInicialGestor;
    impresora.SetExportFilename(c("Listado Viajes.pdf"));
    impresora.SetReportFile(ruta);
    // Comes last because the title, copies, export target and report file have to be set first;
    // the guard closes the data right after it returns.
    impresora.Print();
}
