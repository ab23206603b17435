/*
 * Loads, edits, saves, copies and deletes the vehicles of the current company, together with their
 * cards, and reads their tasks, repairs, refuelling, expenses and income. The constructor only
 * sets up queries, calculated fields and editing rules; the opening methods later run the queries
 * with the key of the vehicle in `vehiculo_`. An edit starts in Nuevo or Modifica and ends in
 * Guardar or Cancelar. Vehicle and cards wait in memory until Guardar, while agenda reminders are
 * written to the same transaction as soon as their date changes. After a save or a deletion the
 * main module's lists are refreshed and signals are sent.
 */
#include "masterdata/Vehiculos.h"

#include <QLocale>

#include "base/Excepciones.h"
#include "base/Reloj.h"
#include "base/UtilidadesTextos.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/DModPrincipal.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "db/RowConflict.h"
#include "masterdata/Agenda.h"
#include "masterdata/AvisosMaestros.h"
#include "masterdata/ReglasTerceros.h"

namespace masterdata {

namespace {

// Tells whether a row is open for editing or insertion, which is the condition Guardar and
// NuevaTarjeta check before they post, so that a set in browse state is left alone.
bool enEdicion(const db::RecordSet& r) { return r.state() == db::RecordSet::State::Edit || r.state() == db::RecordSet::State::Insert; }

// One agenda reminder tied to a date column of the vehicle. `campo` names that column, and `tipo`
// tells the reminders of one vehicle apart, since they are all written under the same vehicle
// code.
struct Recordatorio {
    const char* campo;
    int tipo;
    const char* asunto;       // %1, %2 in the order of `datos`
    QList<const char*> datos; // columns of the vehicle; "MATRICULA" last
    bool tacografo;           // only with EmpresaAgendaTacografos
};

// The table is used twice: instalaReglas hooks a change handler to each `campo`, and agenda()
// looks the row up again by that name. A new date reminder therefore needs one more row and no
// other code, provided `datos` has one or two columns, because agenda() fills at most two places.
const QList<Recordatorio>& recordatorios()
{
    static const QList<Recordatorio> r = {
        {"VENCIMIENTOPOLIZASEGURO", TipoTareaAgenda::SeguroVehiculo, "Vence seguro %1 de %2", {"POLIZASEGURO", "MATRICULA"}, false},
        {"VENCIMIENTOTARJETATRANSPORTE", TipoTareaAgenda::TarjetaTransporteVehiculo, "Caduca tarjeta de transporte %1 de %2",
         {"TARJETATRANSPORTE", "MATRICULA"}, false},
        {"FECHAITV", TipoTareaAgenda::ITV, "Caduca ITV de %1", {"MATRICULA"}, false},
        {"TACOGRAFOPROXIMADESCARGA", TipoTareaAgenda::DescargaTacografo, "Descarga de tacógrafo %1 de %2",
         {"TACOGRAFONUMERO", "MATRICULA"}, true},
        {"TACOGRAFOCADUCIDAD", TipoTareaAgenda::TacografoVehiculo, "Caduca tacógrafo %1 de %2", {"TACOGRAFONUMERO", "MATRICULA"}, true},
        {"SEGURO2VENCIMIENTO", TipoTareaAgenda::Seguro2Vehiculo, "Vence seguro 2º %1 de %2", {"SEGURO2POLIZA", "MATRICULA"}, false},
        {"FECHAATP", TipoTareaAgenda::ATP, "Caduca ATP de %1", {"MATRICULA"}, false},
        {"FECHATERMOGRAFO", TipoTareaAgenda::Termografo, "Caduca termógrafo de %1", {"MATRICULA"}, false}};
    return r;
}

// Gives an invalid date for an empty value and drops the time of a timestamp, so that DATE and
// TIMESTAMP columns can be treated alike. Callers that calculate with the result test isValid()
// first.
QDate fechaDe(const QVariant& v)
{
    if (EsVacio(v)) return {};
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}

// The payload is the maximum mass less the tare: 18000 and 7500 give 10500. When either is null
// the result is null as well, so an incomplete vehicle shows no payload instead of a misleading
// figure.
QVariant calculaCarga(const db::RecordSet& r)
{
    if (r.isNull(QStringLiteral("MMA")) || r.isNull(QStringLiteral("PESOTARA"))) return {};
    return QVariant::fromValue(r.asCurrency(QStringLiteral("MMA")) - r.asCurrency(QStringLiteral("PESOTARA")));
}

} // namespace

// Works from the lowest and highest odometer readings and the total litres. With 250 litres
// between km 10000 and km 11000 the distance is 1000, which gives 0.25 litres per km and 4 km per
// litre.
ConsumoVehiculo CalculaConsumo(Currency litros, qint64 kmMinimo, qint64 kmMaximo)
{
    ConsumoVehiculo c;
    c.litros = litros;
    c.kilometros = kmMaximo - kmMinimo;
    const Currency k = Currency::fromInt(c.kilometros);
    // A single refuelling has equal minimum and maximum, so the distance is 0; the ratio then
    // stays at zero instead of dividing by it. The next line guards the litres in the same way.
    c.litrosPorKm = c.kilometros == 0 ? Currency() : Currency::mulDiv(litros, Currency::fromInt(1), k);
    c.kmPorLitro = litros == Currency() ? Currency() : Currency::mulDiv(k, Currency::fromInt(1), litros);
    return c;
}

QString NombreUsoVehiculo(int uso)
{
    switch (uso) {
    case 1: return QStringLiteral("Gerencia");
    case 2: return QStringLiteral("Reparto");
    case 3: return QStringLiteral("Ruta");
    default: return {};
    }
}

QString NombreEmisionesVehiculo(int tipo)
{
    switch (tipo) {
    case 1: return QStringLiteral("Euro 5");
    case 2: return QStringLiteral("Euro 6");
    default: return {};
    }
}

// Unlike the two functions above, 0 has a name here. It is also the value a new vehicle receives
// in instalaReglas, so a vehicle is the company's own until somebody chooses otherwise.
QString NombreRegimenVehiculo(int alquilado)
{
    switch (alquilado) {
    case 0: return QStringLiteral("Propio");
    case 1: return QStringLiteral("Alquilado");
    case 2: return QStringLiteral("Alquilado con opción de compra");
    default: return {};
    }
}

TDMVehiculos::TDMVehiculos(TContextoSesion& sesion, QObject* parent)
    : ModuloTercero(sesion, parent)
{
    PreparaRegistro(vehiculo_, QStringLiteral("VEHICULOS"));
    tarjetas_.setSelectSql(QStringLiteral("SELECT * FROM VEHICULOSTARJETAS WHERE EMPRESA = :EMPRESA AND CODVEHICULO = :CODIGO "
                                          "ORDER BY CODTARJETA"));
    // These three columns identify a card when its changes are written back. CODVEHICULO is one of
    // them, which is why Guardar has to bring the cards into line when the vehicle's code changes.
    tarjetas_.setUpdateTable(QStringLiteral("VEHICULOSTARJETAS"),
                             {QStringLiteral("EMPRESA"), QStringLiteral("CODVEHICULO"), QStringLiteral("CODTARJETA")});
    // Card changes stay in memory until Guardar applies them, so Cancelar can discard them without
    // touching the table.
    tarjetas_.setCachedUpdates(true);
    tareas_.setSelectSql(QStringLiteral("SELECT CODIGO, FECHA, HORA, ASUNTO, TIPO FROM TAREAS WHERE EMPRESA = :EMPRESA "
                                        "AND CODIGOVEHICULO = :CODIGO AND TERMINADO = 0 ORDER BY FECHA, HORA"));
    lista_.setSelectSql(QStringLiteral(
        "SELECT V.*, T.NOMBRE AS NOMTRANS FROM VEHICULOS V LEFT JOIN TRANSPORTISTAS T ON T.EMPRESA = V.EMPRESA "
        "AND T.CODIGO = V.CODTRANSPORTISTA WHERE V.EMPRESA = :EMPRESA AND (CAST(:TODOS AS INTEGER) = 1 "
        "OR V.FECHAVENTA IS NULL OR CAST(V.FECHAVENTA AS DATE) > CAST(:HOY AS DATE)) ORDER BY V.MATRICULA"));
    // The left joins keep a repair in the list even when its carrier, type, driver or workshop is
    // not found. The general description is read as text, limited to its first 8000 characters.
    // COALESCE is needed in the driver's name because joining a null with || would make the whole
    // name null.
    reparaciones_.setSelectSql(QStringLiteral(
        "SELECT R.ANO, R.CODIGO, R.FECHAENTRADA, R.FECHASALIDA, CAST(SUBSTRING(R.DESCRIPCIONGENERAL FROM 1 FOR 8000) AS "
        "VARCHAR(8000)) AS DESCRIPCION, V.MATRICULA, T.NOMBRE AS TRANSPORTISTA, RT.NOMBRE AS TIPO, "
        "TRIM(COALESCE(C.NOMBRE, '') || ' ' || COALESCE(C.APELLIDO1, '') || ' ' || COALESCE(C.APELLIDO2, '')) AS CONDUCTOR, "
        "R.TIPOTALLER, P.NOMBRE AS TALLER FROM REPARACIONES R LEFT JOIN VEHICULOS V ON V.EMPRESA = R.EMPRESA AND V.CODIGO = R.CODVEHICULO "
        "LEFT JOIN TRANSPORTISTAS T ON T.EMPRESA = R.EMPRESA AND T.CODIGO = R.PROPIETARIO "
        "LEFT JOIN REPARACIONTIPO RT ON RT.EMPRESA = R.EMPRESA AND RT.CODIGO = R.TIPOREPARACION "
        "LEFT JOIN CONDUCTORES C ON C.EMPRESA = R.EMPRESA AND C.CODIGO = R.CONDUCTOR "
        "LEFT JOIN PROVEEDORES P ON P.EMPRESA = R.EMPRESA AND P.CODIGO = R.CODIGOTALLER "
        "WHERE R.EMPRESA = :EMPRESA AND R.CODVEHICULO = :CODIGO AND R.FECHAENTRADA BETWEEN :DESDE AND :HASTA "
        "ORDER BY R.ANO, R.CODIGO"));
    // Column names are plain ASCII and are read as Latin-1, but the captions contain accents and
    // must go through fromUtf8, or they would be shown garbled.
    const QList<QPair<const char*, const char*>> etiquetasReparaciones = {
        {"ANO", "Año"}, {"CODIGO", "Código"}, {"FECHAENTRADA", "Entrada"}, {"FECHASALIDA", "Salida"}, {"DESCRIPCION", "Descripción"},
        {"MATRICULA", "Matrícula"}, {"TRANSPORTISTA", "Transportista"}, {"TIPO", "Tipo"}, {"CONDUCTOR", "Conductor"},
        {"TIPOTALLER", "Tipo taller"}, {"TALLER", "Taller"}};
    for (const auto& [c, e] : etiquetasReparaciones) reparaciones_.setLabel(QString::fromLatin1(c), QString::fromUtf8(e));
    repostajes_.setSelectSql(QStringLiteral(
        "SELECT R.*, TRIM(COALESCE(C.NOMBRE, '') || ' ' || COALESCE(C.APELLIDO1, '') || ' ' || COALESCE(C.APELLIDO2, '')) AS CONDUCTOR, "
        "P.NOMBRE AS PROVEEDOR, TC.TIPOCOMBUSTIBLE AS COMBUSTIBLE, PA.NOMBRE AS PAIS FROM REPOSTAJE R "
        "LEFT JOIN CONDUCTORES C ON C.EMPRESA = R.EMPRESA AND C.CODIGO = R.CONDUCTORCODIGO "
        "LEFT JOIN PROVEEDORES P ON P.EMPRESA = R.EMPRESA AND P.CODIGO = R.PROVEEDORCODIGO "
        "LEFT JOIN TIPOCOMBUSTIBLE TC ON TC.EMPRESA = R.EMPRESA AND TC.CODIGO = R.TIPOCOMBUSTIBLECODIGO "
        "LEFT JOIN PAISES PA ON TRIM(PA.CODIGO) = R.GASOLINERAPAISCODIGO "
        "WHERE R.EMPRESA = :EMPRESA AND R.VEHICULOCODIGO = :CODIGO ORDER BY R.FECHAREPOSTAJE"));
    // One row per year and month with refuelling; months without any do not appear. The numbers in
    // GROUP BY and ORDER BY are positions in the select list, so the first two columns must stay
    // where they are.
    litrosMes_.setSelectSql(QStringLiteral(
        "SELECT EXTRACT(YEAR FROM FECHAREPOSTAJE) AS ANO, EXTRACT(MONTH FROM FECHAREPOSTAJE) AS MES, SUM(LITROS) AS LITROS "
        "FROM REPOSTAJE WHERE EMPRESA = :EMPRESA AND VEHICULOCODIGO = :CODIGO GROUP BY 1, 2 ORDER BY 1, 2"));
    // Builds a caption such as "marzo 2024" for each month. The locale is fixed to Spanish, so the
    // text doesn't depend on the language of the computer.
    litrosMes_.addCalculatedField({QStringLiteral("ETIQUETA"), db::FieldType::String, 40}, {QStringLiteral("ANO"), QStringLiteral("MES")},
                                  [](const db::RecordSet& r) {
                                      const QString mes = QLocale(QLocale::Spanish, QLocale::Spain)
                                                              .standaloneMonthName(r.value(QStringLiteral("MES")).toInt());
                                      return QVariant(mes + QLatin1Char(' ') + r.asString(QStringLiteral("ANO")));
                                  });
    // Template for both halves of the expenses query: %1 is the kilometres expression, %2 the
    // COMUN mark and %3 the condition that picks the lines. TIPOPROVEEDOR decides whether the
    // invoice's supplier code is looked up among suppliers or carriers, because the same number
    // may exist in both tables. The expense type of the line wins over the one of the invoice.
    const QString gastos = QStringLiteral(
        "SELECT L.EMPRESA, L.ANO, L.SERIE, L.NUMERO, L.CODIGOLINEA, F.FECHA, L.CONCEPTO, %1 AS KILOMETROS, L.SUBTOTAL, "
        "COALESCE(P.NOMBRE, TR.NOMBRE) AS PROVEEDOR, COALESCE(TGL.NOMBRE, TGF.NOMBRE) AS TIPOGASTONOMBRE, %2 AS COMUN "
        "FROM FACTURASAJENASLINEAS L JOIN FACTURASAJENAS F ON F.EMPRESA = L.EMPRESA AND F.ANO = L.ANO AND F.SERIE = L.SERIE "
        "AND F.NUMERO = L.NUMERO LEFT JOIN PROVEEDORES P ON P.EMPRESA = F.EMPRESA AND P.CODIGO = F.ACREPROVCODIGO "
        "AND F.TIPOPROVEEDOR <> 'Transportista' LEFT JOIN TRANSPORTISTAS TR ON TR.EMPRESA = F.EMPRESA "
        "AND TR.CODIGO = F.ACREPROVCODIGO AND F.TIPOPROVEEDOR = 'Transportista' "
        "LEFT JOIN TIPOGASTO TGL ON TGL.EMPRESA = L.EMPRESA AND TGL.CODIGO = L.TIPOGASTO "
        "LEFT JOIN TIPOGASTO TGF ON TGF.EMPRESA = F.EMPRESA AND TGF.CODIGO = F.TIPOGASTO "
        "WHERE L.EMPRESA = :EMPRESA AND CAST(F.FECHA AS DATE) BETWEEN :DESDE AND :HASTA AND %3");
    // The first half takes the lines charged to this vehicle alone, the second the lines marked as
    // common to the vehicles, which appear only when DIVISOR is above 0. The halves of a union
    // need matching columns, hence the typed null in place of the kilometres. ORDER BY uses
    // positions, here the five columns that identify an invoice line.
    gastos_.setSelectSql(
        gastos.arg(QStringLiteral("L.KILOMETROS"), QStringLiteral("0"),
                   QStringLiteral("L.VEHICULO = :CODIGO AND COALESCE(L.GASTOVEHICULOS, 0) = 0"))
        + QStringLiteral(" UNION ALL ")
        + gastos.arg(QStringLiteral("CAST(NULL AS BIGINT)"), QStringLiteral("1"),
                     QStringLiteral("L.GASTOVEHICULOS = 1 AND CAST(:DIVISOR AS INTEGER) > 0"))
        + QStringLiteral(" ORDER BY 1, 2, 3, 4, 5"));
    // A line of the vehicle's own keeps its whole subtotal; a common one is divided by the DIVISOR
    // that AbreGastos passed to the query. A common line of 200 with a divisor of 5 therefore
    // counts as 40 for this vehicle.
    gastos_.addCalculatedField({QStringLiteral("IMPORTE"), db::FieldType::Currency}, {QStringLiteral("SUBTOTAL"), QStringLiteral("COMUN")},
                               [](const db::RecordSet& r) {
                                   const Currency s = r.asCurrency(QStringLiteral("SUBTOTAL"));
                                   if (r.value(QStringLiteral("COMUN")).toInt() != 1) return QVariant::fromValue(s);
                                   const int divisor = r.param(QStringLiteral("DIVISOR")).toInt();
                                   return divisor > 0 ? QVariant::fromValue(Currency::mulDiv(s, Currency::fromInt(1), Currency::fromInt(divisor)))
                                                      : QVariant();
                               });
    // PAPEL says what the vehicle did on the trip: 0 when it travelled without a trailer, 1 when
    // it pulled one, 2 when it was the trailer itself. A trailer counts as present if it has
    // either a code or a written plate. IMPORTE below depends on these three values.
    ingresos_.setSelectSql(QStringLiteral(
        "SELECT L.EMPRESA, L.ANO, L.SERIE, L.NUMERO, L.CODIGOLINEA, F.FECHA, F.CLIRAZONSOCIAL AS CLIENTE, L.CONCEPTO, "
        "V.ANO || '/' || V.CODIGO AS CODVIAJE, V.FECHA AS FECHAVIAJE, V.KMINICIO, V.KMFIN, L.IMPORTE AS IMPORTELINEA, "
        "CASE WHEN V.VEHICULOADMISIONCODIGO = :CODIGO THEN CASE WHEN V.REMOLQUE IS NULL AND COALESCE(V.REMOLQUEMATRICULA, '') = '' "
        "THEN 0 ELSE 1 END ELSE 2 END AS PAPEL "
        "FROM FACTURASLINEAS L JOIN FACTURAS F ON F.EMPRESA = L.EMPRESA AND F.ANO = L.ANO AND F.SERIE = L.SERIE AND F.NUMERO = L.NUMERO "
        "JOIN VIAJES V ON V.EMPRESA = L.EMPRESA AND V.ANO = L.ALBANO AND V.CODIGO = L.ALBNUMERO "
        "WHERE L.EMPRESA = :EMPRESA AND L.TIPOALBARAN IN ('TRANSPORTE', 'TRANSPORTE-EXTRA', 'TRANSPORTE-EXTRAINC1', "
        "'TRANSPORTE-EXTRAINC2') AND (V.VEHICULOADMISIONCODIGO = :CODIGO OR V.REMOLQUE = :CODIGO) "
        "AND CAST(F.FECHA AS DATE) BETWEEN :DESDE AND :HASTA ORDER BY L.EMPRESA, L.ANO, L.SERIE, L.NUMERO, L.CODIGOLINEA"));
    // Splits the invoiced line between vehicle and trailer. A vehicle without a trailer takes 100
    // per cent; otherwise the company's percentages apply. If the vehicle's share is set to 70, a
    // line of 500 gives 350 to the vehicle that pulled.
    ingresos_.addCalculatedField({QStringLiteral("IMPORTE"), db::FieldType::Currency}, {QStringLiteral("IMPORTELINEA"), QStringLiteral("PAPEL")},
                                 [this](const db::RecordSet& r) {
                                     const TAjustesEmpresa& e = sesion_->Empresa();
                                     const int papel = r.value(QStringLiteral("PAPEL")).toInt();
                                     const Currency p = papel == 0 ? Currency::fromInt(100)
                                                        : papel == 1 ? e.EmpresaViajePorcentajeVehiculo
                                                                     : e.EmpresaViajePorcentajeRemolque;
                                     return QVariant::fromValue(
                                         Currency::mulDiv(r.asCurrency(QStringLiteral("IMPORTELINEA")), p, Currency::fromInt(100)));
                                 });
    ingresos_.addCalculatedField({QStringLiteral("FACTURA"), db::FieldType::String, 50},
                                 {QStringLiteral("ANO"), QStringLiteral("SERIE"), QStringLiteral("NUMERO")}, [this](const db::RecordSet& r) {
                                     const TAjustesEmpresa& e = sesion_->Empresa();
                                     return QVariant(FormatoCodigoFactura(
                                         r.value(QStringLiteral("ANO")).toInt(), r.asString(QStringLiteral("SERIE")),
                                         r.value(QStringLiteral("NUMERO")).toLongLong(), e.EmpresaFormatoFacturaPos1,
                                         e.EmpresaFormatoFacturaPos2, e.EmpresaFormatoFacturaPos3, e.EmpresaFormatoFacturaSeparador1,
                                         e.EmpresaFormatoFacturaSeparador2, e.EmpresaFacCodigoDigitosEjercicio,
                                         e.EmpresaFacCodigoDigitosNumero));
                                 });
    // With EmpresaViajeKmInicioFin the trip stores two odometer readings, and the distance is
    // their difference: 1000 and 1250 give 250. Without it, KMFIN is shown as it stands.
    ingresos_.addCalculatedField({QStringLiteral("KMVEHICULO"), db::FieldType::Integer},
                                 {QStringLiteral("KMINICIO"), QStringLiteral("KMFIN")}, [this](const db::RecordSet& r) {
                                     if (sesion_->Empresa().EmpresaViajeKmInicioFin)
                                         return QVariant(r.value(QStringLiteral("KMFIN")).toLongLong()
                                                         - r.value(QStringLiteral("KMINICIO")).toLongLong());
                                     return r.value(QStringLiteral("KMFIN"));
                                 });
    const QList<QPair<const char*, const char*>> etiquetasIngresos = {
        {"FACTURA", "Factura"}, {"FECHA", "Fecha"}, {"CLIENTE", "Cliente"}, {"CONCEPTO", "Concepto"}, {"CODVIAJE", "Cód. viaje"},
        {"FECHAVIAJE", "Fecha viaje"}, {"KMVEHICULO", "Km. vehículo"}, {"IMPORTE", "Importe"}};
    for (const auto& [c, e] : etiquetasIngresos) ingresos_.setLabel(QString::fromLatin1(c), QString::fromUtf8(e));
    instalaReglas();
}

// Closes the record sets before the members and the base class are destroyed, while everything
// they were opened with still exists.
TDMVehiculos::~TDMVehiculos()
{
    for (db::RecordSet* r : {&vehiculo_, &tarjetas_, &tareas_, &lista_, &reparaciones_, &repostajes_, &litrosMes_, &gastos_, &ingresos_})
        r->close();
}

int TDMVehiculos::Empresa() const { return sesion_->EmpresaCodigo(); }

// Code of the vehicle on screen, taken from the row being edited and not from the table, so it
// follows a code that was changed but not yet saved. It is 0 while no vehicle is open.
int TDMVehiculos::codigoActual() const { return vehiculo_.isOpen() ? vehiculo_.value(QStringLiteral("CODIGO")).toInt() : 0; }

// Parameters shared by the queries that depend on the vehicle. DESDE and HASTA are added as a pair
// as soon as one of them is valid, since the queries with a period name both; the others receive
// the key alone.
QVariantMap TDMVehiculos::claveActual(const QDate& desde, const QDate& hasta) const
{
    QVariantMap p{{QStringLiteral("EMPRESA"), Empresa()}, {QStringLiteral("CODIGO"), codigoActual()}};
    if (desde.isValid() || hasta.isValid()) {
        p.insert(QStringLiteral("DESDE"), desde);
        p.insert(QStringLiteral("HASTA"), hasta);
    }
    return p;
}

// Registers what happens while a vehicle or a card is being edited: captions, calculated columns,
// default values, the reminders that follow a date, and the checks that can refuse a row. It runs
// once, from the constructor, before any set is opened.
void TDMVehiculos::instalaReglas()
{
    db::RecordSet& v = vehiculo_;
    const QList<QPair<const char*, const char*>> etiquetas = {
        {"CODTRANSPORTISTA", "Cód. trans."}, {"MATRICULA", "Matrícula"}, {"TIPO", "Tipo"}, {"MARCA", "Marca"}, {"MODELO", "Modelo"},
        {"BASTIDOR", "Nº bastidor"}, {"FECHAITV", "ITV"}, {"FECHACOMPRA", "Compra/Alta"}, {"FECHAVENTA", "Venta/Baja"},
        {"ALQUILADO", "Regimen"}, {"PESOTARA", "Tara"}, {"MMA", "MMA"}};
    for (db::RecordSet* r : {&vehiculo_, &lista_})
        for (const auto& [c, e] : etiquetas) r->setLabel(QString::fromLatin1(c), QString::fromUtf8(e));
    lista_.setLabel(QStringLiteral("NOMTRANS"), QStringLiteral("Transportista"));
    // Dates kept as timestamps are shown as dates.
    for (db::RecordSet* r : {&vehiculo_, &lista_})
        for (const char* c : {"FECHAITV", "FECHAVENTA", "VENCIMIENTOPOLIZASEGURO", "VENCIMIENTOTARJETATRANSPORTE"})
            r->onGetText(QString::fromLatin1(c), [](const db::RecordSet&, const QVariant& v) { return FechaCorta(fechaDe(v)); });
    for (db::RecordSet* r : {&vehiculo_, &lista_})
        r->addCalculatedField({QStringLiteral("CARGA"), db::FieldType::Currency, 0, 2, false, QStringLiteral("Carga")},
                              {QStringLiteral("MMA"), QStringLiteral("PESOTARA")}, calculaCarga);
    lista_.addCalculatedField({QStringLiteral("USONOMBRE"), db::FieldType::String, 20, 0, false, QStringLiteral("Uso")},
                              {QStringLiteral("USO")},
                              [](const db::RecordSet& r) { return QVariant(NombreUsoVehiculo(r.value(QStringLiteral("USO")).toInt())); });
    lista_.addCalculatedField({QStringLiteral("EMISIONESNOMBRE"), db::FieldType::String, 20, 0, false, QStringLiteral("Emisiones")},
                              {QStringLiteral("EMISIONESTIPO")}, [](const db::RecordSet& r) {
                                  return QVariant(NombreEmisionesVehiculo(r.value(QStringLiteral("EMISIONESTIPO")).toInt()));
                              });
    // A missing make or model is replaced by one space, so the two parts are joined in the same
    // way whether or not both are filled in.
    lista_.addCalculatedField({QStringLiteral("MARCAMODELO"), db::FieldType::String, 510, 0, false, QStringLiteral("Marca y modelo")},
                              {QStringLiteral("MARCA"), QStringLiteral("MODELO")}, [](const db::RecordSet& r) {
                                  auto parte = [&r](const char* c) {
                                      const QString s = r.asString(QString::fromLatin1(c));
                                      return s.isEmpty() ? QStringLiteral(" ") : s;
                                  };
                                  return QVariant(parte("MARCA") + QLatin1Char(' ') + parte("MODELO"));
                              });

    // Proposes the highest code of the company plus one: after 41 comes 42, and gaps are not
    // reused. The code isn't reserved, so another user may store it first; Guardar then reports it
    // as already used.
    v.onNewRecord([this](db::RecordSet& r) {
        r.setValue(QStringLiteral("EMPRESA"), Empresa());
        r.setValue(QStringLiteral("CODIGO"), EnteroConsulta(*transaction_, QStringLiteral("SELECT MAX(CODIGO) FROM VEHICULOS WHERE EMPRESA = :E"),
                                                            {{QStringLiteral("E"), Empresa()}}) + 1);
        r.setValue(QStringLiteral("ALQUILADO"), 0);
    });
    // Text made of blanks is stored as null, and the plate loses its outer spaces. The notes below
    // also turn blanks into null but otherwise keep the text exactly as typed.
    v.onSetText(QStringLiteral("MATRICULA"), [](db::RecordSet&, const QString& t) {
        return t.trimmed().isEmpty() ? QVariant() : QVariant(t.trimmed());
    });
    v.onSetText(QStringLiteral("OBSERVACIONES"), [](db::RecordSet&, const QString& t) { return t.trimmed().isEmpty() ? QVariant() : QVariant(t); });
    sigueCodigo(v);
    // Works out the next tachograph download from the last one: 1 March plus 28 days is 29 March.
    // With 0 days configured, or when the date is cleared, the next download is left as it was.
    v.onChange(QStringLiteral("TACOGRAFOULTIMADESCARGA"), [this](db::RecordSet& r) {
        const int dias = sesion_->Empresa().EmpresaTacografoDescargaDias;
        const QDate d = fechaDe(r.value(QStringLiteral("TACOGRAFOULTIMADESCARGA")));
        if (dias != 0 && d.isValid()) r.setValue(QStringLiteral("TACOGRAFOPROXIMADESCARGA"), d.addDays(dias));
    });
    // `campo` is copied into each handler because the handlers run long after this loop has ended.
    for (const Recordatorio& rec : recordatorios()) {
        const QString campo = QString::fromLatin1(rec.campo);
        v.onChange(campo, [this, campo](db::RecordSet&) { agenda(campo); });
    }
    // Entering a sale date offers to finish the vehicle's pending tasks. Clearing the date or
    // answering no leaves them untouched. The change goes into the edit's transaction, so it
    // becomes permanent only when that transaction is committed, and the task list is read again
    // to show it.
    v.onChange(QStringLiteral("FECHAVENTA"), [this](db::RecordSet& r) {
        const QDate d = fechaDe(r.value(QStringLiteral("FECHAVENTA")));
        if (!d.isValid()) return;
        if (!MensajePregunta(QStringLiteral("¿Desea marcar como terminadas todas las tareas relacionadas con el vehículo?"), 1, true))
            return;
        AgendaEnTransaccion(*sesion_, *transaction_).BajaElementoAgenda(QStringLiteral("VEHICULO"), codigoActual(), d);
        AbreTareas();
    });
    // Throwing Refused stops the post, so neither a vehicle without a plate nor one without a
    // carrier gets as far as the writing step of Guardar.
    v.onBeforePost([](db::RecordSet& r) {
        if (EsVacio(r.value(QStringLiteral("MATRICULA")))) throw db::Refused(QStringLiteral("Es obligatorio indicar la matrícula del vehículo."));
        if (r.isNull(QStringLiteral("CODTRANSPORTISTA")))
            throw db::Refused(QStringLiteral("Es obligatorio indicar la empresa transportista a la que pertenece el vehículo."));
    });

    db::RecordSet& t = tarjetas_;
    t.setLabel(QStringLiteral("DESCRIPCION"), QStringLiteral("Descripción"));
    t.setLabel(QStringLiteral("NUMTARJETA"), QStringLiteral("Nº Tarjeta"));
    t.setLabel(QStringLiteral("FECHAVENCIMIENTO"), QStringLiteral("Vencimiento"));
    // The number comes from the counter in memory because cards added during this edit are not in
    // the table yet; a query for the highest number would return the same value for each of them.
    t.onNewRecord([this](db::RecordSet& r) {
        r.setValue(QStringLiteral("EMPRESA"), Empresa());
        r.setValue(QStringLiteral("CODVEHICULO"), codigoActual());
        r.setValue(QStringLiteral("CODTARJETA"), ultimaTarjeta_ + 1);
    });
    t.onBeforePost([](db::RecordSet& r) {
        if (EsVacio(r.value(QStringLiteral("DESCRIPCION")))) throw db::Refused(QStringLiteral("Debe indicar la descripción de la tarjeta."));
        if (EsVacio(r.value(QStringLiteral("NUMTARJETA")))) throw db::Refused(QStringLiteral("Debe indicar el número de la tarjeta."));
    });
    // Taking the maximum keeps the counter from going back when an older card is edited: with the
    // counter at 3, posting card 2 leaves it at 3, and the next card is number 4.
    t.onAfterPost([this](db::RecordSet& r) { ultimaTarjeta_ = std::max(ultimaTarjeta_, r.value(QStringLiteral("CODTARJETA")).toInt()); });
    // The reminder is tied to the vehicle's code and the card's number, so each card has its own.
    // Its subject is composed from the card number, the plate and the description as they stand
    // when the date changes.
    t.onChange(QStringLiteral("FECHAVENCIMIENTO"), [this](db::RecordSet& r) {
        const QString asunto = QStringLiteral("Vence tarjeta %1 de %2, %3")
                                   .arg(r.asString(QStringLiteral("NUMTARJETA")), vehiculo_.asString(QStringLiteral("MATRICULA")),
                                        r.asString(QStringLiteral("DESCRIPCION")));
        AgendaEnTransaccion(*sesion_, *transaction_)
            .ActualizaAgenda(QStringLiteral("VEHICULOSTARJETAS"), TipoTareaAgenda::TarjetaVehiculo, fechaDe(r.value(QStringLiteral("FECHAVENCIMIENTO"))),
                             codigoActual(), r.value(QStringLiteral("CODTARJETA")).toInt(), asunto, QString());
        AbreTareas();
    });
}

// Writes the reminder for one date column, called from the change handlers with the column's name.
// Tachograph reminders are skipped unless the company has them switched on. The subject uses the
// vehicle's current values, for example "Vence seguro A-12 de 1234BCD".
void TDMVehiculos::agenda(const QString& campo)
{
    for (const Recordatorio& rec : recordatorios()) {
        if (campo != QLatin1String(rec.campo)) continue;
        if (rec.tacografo && !sesion_->Empresa().EmpresaAgendaTacografos) return;
        QString asunto = QString::fromUtf8(rec.asunto);
        QStringList datos;
        for (const char* c : rec.datos) datos << vehiculo_.asString(QString::fromLatin1(c));
        // The two-argument arg() replaces both places in a single pass, so a policy number that
        // happened to contain "%2" would not be filled in by mistake.
        asunto = datos.size() == 1 ? asunto.arg(datos[0]) : asunto.arg(datos[0], datos[1]);
        AgendaEnTransaccion(*sesion_, *transaction_)
            .ActualizaAgenda(QStringLiteral("VEHICULO"), rec.tipo, fechaDe(vehiculo_.value(campo)), codigoActual(), 0, asunto, QString());
        AbreTareas();
        return;
    }
}

void TDMVehiculos::AbreLista(bool todos)
{
    AbreHijos(*transaction_, {&lista_}, {{QStringLiteral("EMPRESA"), Empresa()}, {QStringLiteral("TODOS"), todos ? 1 : 0}});
}

// Drops any edit in progress and starts a vehicle. A carrier of 0 or an empty type leaves that
// field for the user, though the post is refused until there is a carrier.
void TDMVehiculos::Nuevo(int transportista, const QString& tipoVehiculo)
{
    Cancelar();
    AbreFicha(vehiculo_, *transaction_, Empresa(), -1);
    // Has to come before the cards and tasks are opened: the new-record rule sets the code here,
    // and codigoActual() reads it for both.
    vehiculo_.append();
    if (transportista > 0) vehiculo_.setValue(QStringLiteral("CODTRANSPORTISTA"), transportista);
    if (!tipoVehiculo.isEmpty()) vehiculo_.setValue(QStringLiteral("TIPO"), tipoVehiculo);
    AbreFicha(tarjetas_, *transaction_, Empresa(), codigoActual());
    ultimaTarjeta_ = 0;
    AbreTareas();
}

// Returns false when the vehicle doesn't exist. By then the previous edit has already been
// dropped, so callers should ask about unsaved changes before calling.
bool TDMVehiculos::Modifica(int codigo)
{
    Cancelar();
    if (!AbreFicha(vehiculo_, *transaction_, Empresa(), codigo)) return false;
    vehiculo_.edit();
    AbreFicha(tarjetas_, *transaction_, Empresa(), codigo);
    tarjetas_.fetchAll();
    // Continues the numbering after the highest stored card, so a card added now cannot take the
    // number of an existing one.
    ultimaTarjeta_ = EnteroConsulta(*transaction_,
                                    QStringLiteral("SELECT MAX(CODTARJETA) FROM VEHICULOSTARJETAS WHERE EMPRESA = :E AND CODVEHICULO = :V"),
                                    {{QStringLiteral("E"), Empresa()}, {QStringLiteral("V"), codigo}});
    AbreTareas();
    return true;
}

// The card being edited is posted first, because its after-post rule raises the counter that
// numbers the new one. If that post is refused, the exception leaves this method and no card is
// added.
void TDMVehiculos::NuevaTarjeta()
{
    if (enEdicion(tarjetas_)) tarjetas_.post();
    tarjetas_.append();
}

bool TDMVehiculos::HayCambios() const
{
    return HayCambiosEn({&vehiculo_, &tarjetas_});
}

// Gives guardaConMarca a mark name, the step that posts the open rows, the step that writes them
// and the handling of database errors. False means nothing was announced: the refreshes and
// signals below happen only after a successful save.
bool TDMVehiculos::Guardar()
{
    db::Transaction& t = *transaction_;
    const bool guardado = guardaConMarca(
        QStringLiteral("GUARDAVEHICULO"),
        [this] {
            // Both rows are posted before the key is passed on to the cards, since only then is
            // the vehicle's code final.
            if (enEdicion(tarjetas_)) tarjetas_.post();
            if (enEdicion(vehiculo_)) vehiculo_.post();
            // Cards follow the vehicle's code (it may have been changed).
            SigueClaveTitular(tarjetas_, QStringLiteral("CODVEHICULO"), vehiculo_.value(QStringLiteral("EMPRESA")),
                              vehiculo_.value(QStringLiteral("CODIGO")));
        },
        [&] {
            // The reminders written during the edit stay in the transaction when the save fails.
            tarjetas_.applyDeletes(t);
            // The order matters: removed cards go first, then the vehicle, then new and changed
            // cards, which by that time find their vehicle already written under its final code.
            vehiculo_.applyChanges(t);
            tarjetas_.applyChanges(t);
            // The transaction stays usable after this commit, so the sets remain open. The pending
            // changes are forgotten only afterwards; if the commit throws, they are still there
            // for another try.
            t.commitRetaining();
            vehiculo_.commitUpdates();
            tarjetas_.commitUpdates();
        },
        [](const db::Error&) { return true; },
        [](const db::Error& e) {
            // A row changed by another user is shown as a warning, anything else as an error. A
            // duplicate key gets its own message because the code proposed by Nuevo may have been
            // stored by someone else meanwhile.
            if (db::isChangedByOtherUser(e))
                MensajeAviso(TextoErrorBaseDatos(e), true);
            else
                MensajeError(e.isUniqueViolation() ? QStringLiteral("El código de vehículo asignado ha sido utilizado.")
                                                   : QStringLiteral("Ha ocurrido un error:\r\n") + TextoErrorBaseDatos(e),
                             true);
        });
    if (!guardado) return false;
    const int codigo = codigoActual();
    if (TDMPrincipal* dm = DMPrincipal()) {
        dm->RefrescaVehiculos();
        dm->RefrescaVehiculosPropios();
    }
    emit TAvisosMaestros::De(*sesion_).VehiculoGuardado(codigo, vehiculo_.value(QStringLiteral("CODTRANSPORTISTA")).toInt());
    emit Guardado(codigo);
    return true;
}

void TDMVehiculos::Cancelar()
{
    tareas_.close();
    DescartaCambios(*transaction_, {&tarjetas_, &vehiculo_}, true);
}

// Reads the unfinished tasks again through the edit's own transaction, which is why reminders
// written during the edit show up before they are committed.
void TDMVehiculos::AbreTareas()
{
    AbreHijos(*transaction_, {&tareas_}, claveActual());
}

// Counts trips where the vehicle made the delivery or the admission; a trip where it did both
// counts once. The separate read-committed transaction sees what other users have committed up to
// now, whatever the state of the edit.
int TDMVehiculos::Viajes(int codigo)
{
    db::Transaction t(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    return EnteroConsulta(t, QStringLiteral("SELECT COUNT(*) FROM VIAJES WHERE EMPRESA = :E AND (VEHICULOENTREGACODIGO = :V "
                                            "OR VEHICULOADMISIONCODIGO = :V)"),
                          {{QStringLiteral("E"), Empresa()}, {QStringLiteral("V"), codigo}});
}

// Refuses while trips use the vehicle. Otherwise the tables are given with the cards before the
// vehicle, so no card is left without its owner. The notice goes out with carrier 0, because the
// deleted row no longer belongs to one.
bool TDMVehiculos::Elimina(int codigo)
{
    if (Viajes(codigo) > 0) {
        MensajeAviso(QStringLiteral("No se puede eliminar este vehículo porque tiene asignado algún transporte."), true);
        return false;
    }
    if (!eliminaConHijos({{QStringLiteral("VEHICULOSTARJETAS"), QStringLiteral("CODVEHICULO")}, {QStringLiteral("VEHICULOS"), QStringLiteral("CODIGO")}},
                         codigo))
        return false;
    if (TDMPrincipal* dm = DMPrincipal()) {
        dm->RefrescaVehiculos();
        dm->RefrescaVehiculosPropios();
    }
    emit TAvisosMaestros::De(*sesion_).VehiculoGuardado(codigo, 0);
    return true;
}

// Copies the row under the new code and the target carrier, with emissions type, ATP date and
// thermograph date emptied instead of copied. The transaction comes from the caller, so the copy
// can form part of a larger operation such as duplicating a carrier.
int TDMVehiculos::CopiarVehiculo(int codigo, int empresaDestino, int transportistaDestino, int codigoNuevo, db::Transaction* t)
{
    return CopiaFicha(*sesion_, t, QStringLiteral("VEHICULOS"), Empresa(), codigo, empresaDestino, codigoNuevo,
                      {{QStringLiteral("CODTRANSPORTISTA"), transportistaDestino}, {QStringLiteral("EMISIONESTIPO"), QVariant()},
                       {QStringLiteral("FECHAATP"), QVariant()}, {QStringLiteral("FECHATERMOGRAFO"), QVariant()}});
}

// At least one of the dates must be valid, because claveActual leaves DESDE and HASTA out
// otherwise and the query needs them. The same holds for AbreGastos and AbreIngresos.
void TDMVehiculos::AbreReparaciones(const QDate& desde, const QDate& hasta)
{
    AbreHijos(*transaction_, {&reparaciones_}, claveActual(desde, hasta));
}

void TDMVehiculos::AbreRepostajes()
{
    AbreHijos(*transaction_, {&repostajes_, &litrosMes_}, claveActual());
}

// A query of totals without GROUP BY returns one row even when there are no refuellings. The
// arguments are passed in a different order from the select list: litres are column 2, the lowest
// reading 0 and the highest 1.
ConsumoVehiculo TDMVehiculos::Consumo()
{
    db::Query q(*transaction_, QStringLiteral("SELECT MIN(KILOMETROS), MAX(KILOMETROS), SUM(LITROS) FROM REPOSTAJE "
                                              "WHERE EMPRESA = :E AND VEHICULOCODIGO = :V"));
    q.bind(QStringLiteral("E"), Empresa());
    q.bind(QStringLiteral("V"), codigoActual());
    q.execute();
    if (!q.next()) return {};
    return CalculaConsumo(q.field(2).asCurrency(), q.field(0).asInt64(), q.field(1).asInt64());
}

void TDMVehiculos::AbreGastos(const QDate& desde, const QDate& hasta)
{
    // Lines charged to every vehicle are shared among the own carrier's vehicles.
    const int propio = sesion_->Empresa().EmpresaTransportistaPropietario;
    // Stays 0 for a vehicle of another carrier, or when no own carrier is configured, and the
    // query then returns no common lines. Otherwise it is the number of vehicles of the own
    // carrier, sold ones included, as the count has no condition on the sale date.
    int divisor = 0;
    if (propio > 0 && vehiculo_.value(QStringLiteral("CODTRANSPORTISTA")).toInt() == propio)
        divisor = EnteroConsulta(*transaction_, QStringLiteral("SELECT COUNT(*) FROM VEHICULOS WHERE EMPRESA = :E AND CODTRANSPORTISTA = :T"),
                                 {{QStringLiteral("E"), Empresa()}, {QStringLiteral("T"), propio}});
    QVariantMap p = claveActual(desde, hasta);
    p.insert(QStringLiteral("DIVISOR"), divisor);
    AbreHijos(*transaction_, {&gastos_}, p);
}

void TDMVehiculos::AbreIngresos(const QDate& desde, const QDate& hasta)
{
    AbreHijos(*transaction_, {&ingresos_}, claveActual(desde, hasta));
}

} // namespace masterdata
