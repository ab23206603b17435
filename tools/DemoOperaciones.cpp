// Groupage, logistics files and notes, forwarding files and customs declarations, workshop
// (goods received and repairs) and refuelling of the demo company, written the way the
// program's own modules write them.
#include "tools/DemoFill.h"

#include <QMap>
#include <QTime>
#include <algorithm>

#include "base/UtilidadesImporteImpuestos.h"
#include "base/UtilidadesImporteImpuestosTotales.h"
#include "base/UtilidadesRedondeo.h"

namespace tools::demo {

namespace {

// Adds operational documents to a company whose trips, customers, suppliers, vehicles and drivers
// are already in the database. operations() runs one function per area on a single transaction and
// one random generator, so the order of the calls and the number of draws affect the values that
// come later. Groupages and forwarding files pick uninvoiced trips with the same query, goods
// received and repairs share the article list that almacenesYArticulos returns, and the logistics
// functions create their own stock. Dates count back from today, and the documents numbered per
// year start again at 1 in each year.
const Currency kCien = Currency::fromInt(100);
const Currency kMil = Currency::fromInt(1000);
const Currency kIva = Currency::fromInt(21);

db::Value nulo() { return db::Value(db::Null{}); }
// Helpers such as conductorDe and proveedorPorNombre answer 0 for "not found"; this turns that 0
// into NULL, so that no row points at a code that does not exist.
db::Value codigoONulo(int v) { return v > 0 ? db::Value(qint64(v)) : nulo(); }
// Currency keeps four decimals in an integer, so one cent is 100 raw units: centimos(4800) is raw
// 480000, or 48.00. It also serves for other figures with two decimals, such as hours and volumes.
Currency centimos(qint64 c) { return Currency::fromRaw(c * 100); }
// Kilos times a price per tonne. Multiplying and dividing in one step means that nothing is
// rounded before the division: 1250 kg at 1.40 give 1.75.
Currency porMil(Currency peso, Currency precio)
{
    return Currency::mulDiv(peso, precio, kMil, Currency::Rounding::HalfAwayFromZero);
}

struct Vehiculo { int codigo; QString matricula; int km; };
struct Conductor { int codigo; int vehiculo; };
struct Proveedor { int codigo; QString nombre, nif, razon, direccion, numero, cp, localidad, provincia; };

// A trip of the company as the groupage and forwarding files read it.
struct ViajeLeido {
    // cliente is 0 for a trip without a customer, and the figures are 0 where their columns are
    // NULL, so the callers can add them up without a test.
    int ano = 0, codigo = 0, cliente = 0, bultos = 0;
    QDate fecha;
    Currency peso, metros, base;
    QString movimiento;
};

// The own fleet is carrier code 1. tipo has to equal the text in TIPO; an unknown type gives an
// empty vector, not an error. The order by code matters, because callers pick vehicles by index.
std::vector<Vehiculo> vehiculosPropios(db::Transaction& tr, const char* tipo)
{
    db::Query q(tr, QStringLiteral("SELECT CODIGO, MATRICULA, KILOMETROS FROM VEHICULOS WHERE EMPRESA = 1 "
                                   "AND CODTRANSPORTISTA = 1 AND TIPO = :T ORDER BY CODIGO"));
    q.bind(QStringLiteral("T"), tipo).execute();
    std::vector<Vehiculo> v;
    while (q.next()) v.push_back({q.field(0).asInt(), q.field(1).asString(), q.field(2).isNull() ? 0 : q.field(2).asInt()});
    return v;
}

// vehiculo is 0 for a driver without a vehicle of their own; such a driver can still be chosen
// through the fallback by index in conductorDe.
std::vector<Conductor> conductoresPropios(db::Transaction& tr)
{
    db::Query q(tr, QStringLiteral("SELECT CODIGO, VEHICULO FROM CONDUCTORES WHERE EMPRESA = 1 AND CODTRANSPORTISTA = 1 "
                                   "ORDER BY CODIGO"));
    q.execute();
    std::vector<Conductor> c;
    while (q.next()) c.push_back({q.field(0).asInt(), q.field(1).isNull() ? 0 : q.field(1).asInt()});
    return c;
}

// The own driver who drives the vehicle, else one of the own drivers by the vehicle's place.
int conductorDe(const std::vector<Conductor>& c, int vehiculo, int indice)
{
    // The first driver assigned to the vehicle wins. Without one the index wraps round the list:
    // index 5 among four drivers gives the second. With no drivers the result is 0, which the
    // callers store as NULL.
    for (const Conductor& x : c)
        if (x.vehiculo == vehiculo) return x.codigo;
    return c.empty() ? 0 : c[size_t(indice) % c.size()].codigo;
}

// condicion is joined to the statement as SQL text, so it has to be a complete condition without a
// leading AND, written as a constant in the code like those of the two callers.
std::vector<Proveedor> proveedores(db::Transaction& tr, const QString& condicion)
{
    db::Query q(tr, QStringLiteral("SELECT CODIGO, NOMBRE, NIF, RAZONSOCIAL, DIRECCION, NUMERO, CODPOSTAL, LOCALIDAD, PROVINCIA "
                                   "FROM PROVEEDORES WHERE EMPRESA = 1 AND ") + condicion + QStringLiteral(" ORDER BY CODIGO"));
    q.execute();
    std::vector<Proveedor> p;
    while (q.next())
        p.push_back({q.field(0).asInt(), q.field(1).asString(), q.field(2).asString(), q.field(3).asString(),
                     q.field(4).asString(), q.field(5).asString(), q.field(6).asString(), q.field(7).asString(),
                     q.field(8).asString()});
    return p;
}

// An aggregate without GROUP BY yields one row even when nothing matches, with NULL in it, so the
// null test is what detects a miss. Of several suppliers with the same name the lowest code wins.
int proveedorPorNombre(db::Transaction& tr, const char* nombre)
{
    db::Query q(tr, QStringLiteral("SELECT MIN(CODIGO) FROM PROVEEDORES WHERE EMPRESA = 1 AND NOMBRE = :N"));
    q.bind(QStringLiteral("N"), QString::fromUtf8(nombre)).execute();
    return q.next() && !q.field(0).isNull() ? q.field(0).asInt() : 0;
}

// Trips between two days not invoiced on any line, newest first.
std::vector<ViajeLeido> viajesLibres(db::Transaction& tr, QDate desde, QDate hasta, const QString& extra = {})
{
    // One invoiced line is enough to leave a trip out. Both days are included. extra is joined as
    // SQL text, so it needs its leading space, its AND and the alias V. The order goes down to
    // year and code, which settles the choice among trips of the same day.
    db::Query q(tr, QStringLiteral(
        "SELECT V.ANO, V.CODIGO, V.CODCLIENTE, V.FECHA, COALESCE(V.BULTOSNUM, 0), COALESCE(V.MERCANCIAPESO, 0), "
        "COALESCE(V.MERCANCIAMETROS, 0), COALESCE(V.BASEIMPONIBLE, 0), V.MOVIMIENTOTIPO FROM VIAJES V "
        "WHERE V.EMPRESA = 1 AND V.FECHA BETWEEN :D AND :H AND NOT EXISTS (SELECT 1 FROM VIAJESLINEAS L "
        "WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO AND L.FACTURANUMERO IS NOT NULL)") +
        extra + QStringLiteral(" ORDER BY V.FECHA DESC, V.ANO DESC, V.CODIGO DESC"));
    q.bind(QStringLiteral("D"), desde).bind(QStringLiteral("H"), hasta).execute();
    std::vector<ViajeLeido> v;
    while (q.next()) {
        ViajeLeido x;
        x.ano = q.field(0).asInt();
        x.codigo = q.field(1).asInt();
        x.cliente = q.field(2).isNull() ? 0 : q.field(2).asInt();
        x.fecha = q.field(3).asDate();
        x.bultos = q.field(4).asInt();
        x.peso = q.field(5).asCurrency();
        x.metros = q.field(6).asCurrency();
        x.base = q.field(7).asCurrency();
        x.movimiento = q.field(8).asString().trimmed();
        v.push_back(x);
    }
    return v;
}

// ---- groupage ----

// Groupages of the own fleet with the pickups of a few trips each (the company keeps legs in
// the trip header and stops): numbered per year, legs ordered as joined, totals over the trips
// and the groupage's carrier, driver, tractor and trailer handed down to the trips' headers.
void grupajes(db::Transaction& tr, Rng& ro, QDate today, int scale)
{
    const std::vector<Vehiculo> tractoras = vehiculosPropios(tr, "Tractora");
    const std::vector<Vehiculo> remolques = vehiculosPropios(tr, "Portacontenedores");
    const std::vector<Conductor> conductores = conductoresPropios(tr);
    // Tractors are required. Trailers and drivers are not: without them the groupage is still
    // written, with NULL in their columns.
    if (tractoras.empty()) return;
    db::Query g(tr, QStringLiteral(
        "INSERT INTO GRUPAJES (EMPRESA, ANO, CODIGO, DELEGACION, FECHA, REFERENCIA, CODTRANSPORTISTA, CODCONDUCTOR, "
        "VEHICULOCODIGO, REMOLQUECODIGO, COMISIONCONDUCTOR, COMISIONTRANSPORTISTA, TOTALBULTOS, TOTALPESO, TOTALCLIENTES, "
        "DOCUMENTACIONDEVUELTA, OBSERVACIONESGENERALES, TOTALMETROS) VALUES (1, :A, :C, :DEL, :F, :REF, 1, :CO, :VE, :RE, "
        ":CC, 0, :TB, :TP, :TC, :DOC, :OBS, :TM)"));
    db::Query recogida(tr, QStringLiteral(
        "UPDATE VIAJES SET RECOGIDAGRUPAJEANO = :GA, RECOGIDAGRUPAJECODIGO = :GC, RECOGIDAGRUPAJEORDEN = :O, "
        "CODTRANSPORTISTA = 1, CODCONDUCTOR = :CO, VEHICULOADMISIONCODIGO = :VE, VEHICULOMATRICULA = NULL, REMOLQUE = :RE, "
        "REMOLQUEMATRICULA = NULL, TRANSPORTISTASVARIOS = 0 WHERE EMPRESA = 1 AND ANO = :A AND CODIGO = :C"));
    // Clears the carrier, vehicle, trailer and driver kept on the trip's lines. Otherwise a line
    // could go on naming the carrier it had before the groupage, against the values just handed
    // down to the header.
    db::Query lineas(tr, QStringLiteral(
        "UPDATE VIAJESLINEAS SET TRANSPORTISTA = NULL, VEHICULO = NULL, VEHICULOMATRICULA = NULL, REMOLQUE = NULL, "
        "REMOLQUEMATRICULA = NULL, CONDUCTOR = NULL WHERE EMPRESA = 1 AND ANO = :A AND CODVIAJE = :C"));
    const char* rutas[] = {"Grupaje Valencia - Madrid", "Grupaje Valencia - Barcelona", "Grupaje Castellón - Zaragoza",
                           "Grupaje Valencia - Murcia"};
    // Last number used in each year; a year seen for the first time starts at 0, so its first
    // groupage is 1. As the loop goes back in time, the newest groupage of a year has the lowest
    // number.
    QHash<int, int> numero;
    QList<QPair<int, int>> usados;
    const int n = 2 * scale;
    for (int i = 0; i < n; ++i) {
        // The first groupage is today's; the others go back a few days each.
        const QDate fecha = today.addDays(-i * 5);
        // Five days up to the groupage's date. With dates five days apart the windows just meet:
        // today and the four days before, then 9 to 5 days back.
        std::vector<ViajeLeido> candidatos = viajesLibres(tr, fecha.addDays(-4), fecha);
        std::vector<ViajeLeido> trips;
        // Takes the newest trips not yet used, three for an even i and four for an odd one, or
        // fewer when there are not enough.
        for (const ViajeLeido& v : candidatos)
            if (!usados.contains({v.ano, v.codigo}) && int(trips.size()) < 3 + i % 2) trips.push_back(v);
        // Left before a number is taken, so a period without trips makes no gap in the numbering.
        if (trips.empty()) continue;
        const int ano = fecha.year();
        const int codigo = ++numero[ano];
        const Vehiculo& tractora = tractoras[size_t(i) % tractoras.size()];
        const int remolque = remolques.empty() ? 0 : remolques[size_t(i) % remolques.size()].codigo;
        const int conductor = conductorDe(conductores, tractora.codigo, i);
        int bultos = 0;
        Currency peso, metros, base;
        for (const ViajeLeido& v : trips) {
            bultos += v.bultos;
            peso += v.peso;
            metros += v.metros;
            base += v.base;
        }
        // With three trips COMISIONCONDUCTOR is 60 + 15 x 3 = 105. TOTALCLIENTES receives the sum
        // of the trips' bases, an amount and not a number of customers. The groupage of today is
        // the one whose documents are still out.
        g.bind("A", ano).bind("C", codigo).bind("DEL", 1).bind("F", QDateTime(fecha, QTime(0, 0)))
            .bind("REF", QString::fromUtf8(rutas[i % 4])).bind("CO", codigoONulo(conductor))
            .bind("VE", tractora.codigo).bind("RE", codigoONulo(remolque))
            .bind("CC", Currency::fromInt(60 + 15 * int(trips.size()))).bind("TB", bultos).bind("TP", peso)
            .bind("TC", base).bind("DOC", i == 0 ? 0 : 1)
            .bind("OBS", QStringLiteral("Consolidar en muelle 3 antes de las %1:00").arg(ro.in(7, 11))).bind("TM", metros)
            .execute();
        // The pickup order starts at 1 in each groupage and follows the selection, newest trip
        // first. A trip is addressed by its own year, which can differ from the groupage's in the
        // first days of January.
        double orden = 0;
        for (const ViajeLeido& v : trips) {
            recogida.bind("GA", ano).bind("GC", codigo).bind("O", orden += 1).bind("CO", codigoONulo(conductor))
                .bind("VE", tractora.codigo).bind("RE", codigoONulo(remolque)).bind("A", v.ano).bind("C", v.codigo)
                .execute();
            lineas.bind("A", v.ano).bind("C", v.codigo).execute();
            usados << qMakePair(v.ano, v.codigo);
        }
    }
}

// ---- warehouses, families, articles, workshop goods received ----

struct Articulo { int codigo; QString barcode, descripcion; Currency venta, coste; int proveedor; };

// Article codes are positions in defs counted from 1, and reparaciones names its parts by them, so
// a new article belongs at the end of that list. Warehouse codes 1 and 2 are used as plain numbers
// by later functions. Either supplier code may be 0, which leaves PROVCODIGO NULL.
std::vector<Articulo> almacenesYArticulos(db::Transaction& tr, int neumaticos, int taller)
{
    db::Query a(tr, QStringLiteral("INSERT INTO ALMACENES (EMPRESA, CODIGO, NOMBRE, DIRECCION, NUMERO, LOCALIDAD, PROVINCIA, PAIS, "
                                   "CODPOSTAL) VALUES (1, :C, :N, :D, :NUM, :L, :P, 'España', :CP)"));
    a.bind("C", 1).bind("N", "Almacén Valencia Puerto").bind("D", "Avda. del Puerto").bind("NUM", "245")
        .bind("L", "Valencia").bind("P", "Valencia").bind("CP", "46024").execute();
    a.bind("C", 2).bind("N", "Almacén Riba-roja").bind("D", "Pol. Ind. El Oliveral, C/ H").bind("NUM", "12")
        .bind("L", "Riba-roja de Túria").bind("P", "Valencia").bind("CP", "46190").execute();
    a.bind("C", 3).bind("N", "Depósito Castellón").bind("D", "Ctra. del Grao").bind("NUM", "88")
        .bind("L", "Castellón de la Plana").bind("P", "Castellón").bind("CP", "12004").execute();

    db::Query f(tr, QStringLiteral("INSERT INTO FAMILIAS (EMPRESA, CODIGO, NOMBRE, OBSERVACIONES) VALUES (1, :C, :N, :O)"));
    // The position plus one becomes the family code, the number that familia in defs refers to;
    // reordering these rows would move articles to another family.
    const char* familias[][2] = {{"Filtros", "Aceite, aire, combustible y habitáculo"},
                                 {"Lubricantes", "Aceites de motor y caja, grasas"},
                                 {"Frenos", "Pastillas, discos y zapatas"},
                                 {"Neumáticos", "Tracción, dirección y remolque"},
                                 {"Electricidad", "Lámparas, baterías y fusibles"}};
    for (int i = 0; i < 5; ++i)
        f.bind("C", i + 1).bind("N", QString::fromUtf8(familias[i][0])).bind("O", QString::fromUtf8(familias[i][1])).execute();

    struct Def { const char* descripcion; int familia; int venta; int coste; bool neumatico; };
    // Sale and cost are in cents, 3850 being 38.50. The flag gives the article to the tyre
    // supplier instead of the workshop.
    const Def defs[] = {
        {"Filtro de aceite motor", 1, 3850, 2410, false},       {"Filtro de gasóleo", 1, 4620, 2890, false},
        {"Filtro de aire", 1, 7900, 4950, false},               {"Aceite motor 10W40 (litro)", 2, 690, 410, false},
        {"Grasa de chasis (cartucho)", 2, 950, 540, false},     {"Juego pastillas freno eje delantero", 3, 18900, 11800, false},
        {"Disco de freno", 3, 24500, 15600, false},             {"Neumático 315/70 R22.5 tracción", 4, 46500, 35200, true},
        {"Neumático 385/65 R22.5 remolque", 4, 41200, 31100, true}, {"Lámpara H7 24V", 5, 850, 390, false},
        {"Batería 12V 225Ah", 5, 28900, 19800, false},          {"Escobilla limpiaparabrisas", 5, 1650, 820, false}};
    db::Query ar(tr, QStringLiteral(
        "INSERT INTO ARTICULOS (EMPRESA, CODIGO, REFERENCIA, DESCRIPCION, PROVCODIGO, FAMILIA, BARCODE, PRECIOACTUAL, "
        "PRECIOCOSTE) VALUES (1, :C, :R, :D, :P, :F, :B, :V, :CO)"));
    std::vector<Articulo> r;
    int codigo = 0;
    for (const Def& d : defs) {
        ++codigo;
        // EAN-13 with its check digit.
        QString ean = QStringLiteral("842%1").arg(7000000 + codigo * 131, 9, 10, QChar('0'));
        // For article 1, 842 and 007000131 make the twelve digits 842007000131. Weighted 1 and 3
        // in turn they add up to 52, so the check digit is 10 - 2 = 8. The outer % 10 is for sums
        // that end in 0, which would otherwise append 10.
        int suma = 0;
        for (int k = 0; k < 12; ++k) suma += ean[k].digitValue() * (k % 2 ? 3 : 1);
        ean += QString::number((10 - suma % 10) % 10);
        const int prov = d.neumatico ? neumaticos : taller;
        ar.bind("C", codigo).bind("R", QString::number(codigo)).bind("D", QString::fromUtf8(d.descripcion))
            .bind("P", codigoONulo(prov)).bind("F", d.familia).bind("B", ean).bind("V", centimos(d.venta))
            .bind("CO", centimos(d.coste)).execute();
        r.push_back({codigo, ean, QString::fromUtf8(d.descripcion), centimos(d.venta), centimos(d.coste), prov});
    }
    return r;
}

// Goods received from the workshop suppliers into the main warehouse, series "A", numbered per year.
void albaranesTaller(db::Transaction& tr, Rng& ro, QDate today, int scale, const std::vector<Articulo>& articulos,
                     const std::vector<Proveedor>& suministro)
{
    // The modulo on suministro and the front() of articulos below each need at least one element.
    if (suministro.empty() || articulos.empty()) return;
    db::Query h(tr, QStringLiteral(
        "INSERT INTO ALBENTRADA (EMPRESA, ANO, SERIE, NUMERO, FECHA, NUMALBPROVEEDOR, PROVCODIGO, PROVRAZONSOCIAL, "
        "PROVDIRECCION, PROVCODIGOPOSTAL, PROVLOCALIDAD, PROVPROVINCIA, PROVNIFCIF, BASE1, IVA1, TIPOIVA1, TOTAL, ALMACEN) "
        "VALUES (1, :A, 'A', :N, :F, :NP, :P, :R, :D, :CP, :L, :PR, :NIF, :B, :I, 21, :T, 1)"));
    db::Query l(tr, QStringLiteral(
        "INSERT INTO ALBENTRADALINEAS (EMPRESA, ALBANO, ALBSERIE, ALBNUMERO, CODIGOLINEA, ARTCODIGO, BARCODE, LOTEPROV, "
        "CONCEPTO, CANTIDAD, PRECIO, DESCUENTO, SUBTOTAL, IMPORTE, TIPOIVA, TIPOIMPUESTO, SUPLIDO) VALUES (1, :A, 'A', :N, "
        ":L, :ART, :BC, :LOTE, :CON, :CAN, :P, 0, :IMP, :IMP, 21, 1, 0)"));
    QHash<int, int> numero;
    const int n = 2 * scale;
    for (int i = 0; i < n; ++i) {
        // The second note lies 10 to 13 days back and the third 19 to 22, so the dates fall from
        // note to note and do not meet.
        const QDate fecha = i == 0 ? today : today.addDays(-(i * 9 + ro.in(1, 4)));
        const Proveedor& p = suministro[size_t(i) % suministro.size()];
        const int ano = fecha.year();
        const int num = ++numero[ano];
        // Collects the amounts of this note's lines for the totals. It is set up anew for each
        // note, so nothing carries over from the one before.
        TImporteImpuestos huecos;
        InicializaImpuestos(huecos);
        int linea = 0;
        for (const Articulo& a : articulos) {
            // The supplier is compared first, so chance() draws just for articles this supplier
            // sells.
            if (a.proveedor != p.codigo || !ro.chance(70)) continue;
            const Currency cantidad = Currency::fromInt(ro.in(2, 12));
            const Currency importe = (cantidad * a.coste).rounded(2);
            l.bind("A", ano).bind("N", num).bind("L", ++linea).bind("ART", a.codigo).bind("BC", a.barcode)
                .bind("LOTE", QStringLiteral("L%1").arg(ro.in(10000, 99999))).bind("CON", a.descripcion)
                .bind("CAN", cantidad).bind("P", a.coste).bind("IMP", importe).execute();
            AcumulaImpuesto(huecos, -1, kIva, importe);
        }
        // All draws can fail; with the two tyre articles that is 0.3 x 0.3, about 9 % of the
        // notes. The note then gets four units of the supplier's first article, or of the first in
        // the list if the supplier has none, so that no note is left without lines.
        if (linea == 0) {
            const Articulo* a = nullptr;
            for (const Articulo& x : articulos)
                if (x.proveedor == p.codigo) { a = &x; break; }
            if (!a) a = &articulos.front();
            const Currency cantidad = Currency::fromInt(4);
            const Currency importe = (cantidad * a->coste).rounded(2);
            l.bind("A", ano).bind("N", num).bind("L", ++linea).bind("ART", a->codigo).bind("BC", a->barcode)
                .bind("LOTE", QStringLiteral("L%1").arg(ro.in(10000, 99999))).bind("CON", a->descripcion)
                .bind("CAN", cantidad).bind("P", a->coste).bind("IMP", importe).execute();
            AcumulaImpuesto(huecos, -1, kIva, importe);
        }
        DatosTotalesImpuestos datos;
        datos.DecimalesTramos = datos.DecimalesTotales = -1;
        const TotalesImpuestos t = CalculaTotalesImpuestos(huecos, datos);
        // Written after the lines because its base and tax come out of them. It stores the first
        // slot alone, which is enough while the lines all carry 21 %. Firebird raises an error for
        // a text longer than its column, hence the cuts with left().
        h.bind("A", ano).bind("N", num).bind("F", fecha).bind("NP", QStringLiteral("%1/%2").arg(ro.in(1000, 9999)).arg(ano))
            .bind("P", p.codigo).bind("R", p.razon.left(150)).bind("D", (p.direccion + QStringLiteral(" Nº: ") + p.numero).left(150))
            .bind("CP", p.cp).bind("L", p.localidad.left(50)).bind("PR", p.provincia.left(50)).bind("NIF", p.nif.left(12))
            .bind("B", t.Tramos[0].Base).bind("I", t.Tramos[0].IVA).bind("T", RedondeaImporte(2, t.BaseImponible + t.IVATotal))
            .execute();
    }
}

// ---- repairs ----

void reparaciones(db::Transaction& tr, Rng& ro, QDate today, int scale, const std::vector<Articulo>& articulos, int taller)
{
    const std::vector<Vehiculo> tractoras = vehiculosPropios(tr, "Tractora");
    const std::vector<Conductor> conductores = conductoresPropios(tr);
    if (tractoras.empty() || articulos.empty()) return;
    db::Query h(tr, QStringLiteral(
        "INSERT INTO REPARACIONES (EMPRESA, ANO, CODIGO, PROPIETARIO, CODVEHICULO, FECHAENTRADA, FECHASALIDA, "
        "DESCRIPCIONGENERAL, TIPOREPARACION, CONDUCTOR, VERTODOS, TIPOTALLER, CODIGOTALLER, SUBTOTAL1, BASE1, TIPOIVA1, "
        "IVA1, RE1, SUBTOTAL, BASEIMPONIBLE, RETOTAL, IVATOTAL, IRPFTOTAL, TOTAL) VALUES (1, :A, :C, 1, :V, :FE, :FS, :D, "
        ":TR, :CO, 0, 'Externo', :T, :S1, :B1, :TI1, :I1, :R1, :S, :B, :RT, :IT, :IR, :TOT)"));
    db::Query l(tr, QStringLiteral(
        "INSERT INTO REPARACIONESLINEAS (EMPRESA, ANO, CODIGO, LINEA, BARCODE, ARTCODIGO, CONCEPTO, CANTIDAD, PRECIO, "
        "IMPORTE, TIPOIVA) VALUES (1, :A, :C, :L, :BC, :ART, :CON, :CAN, :P, :IMP, 21)"));
    // articulos holds article codes as almacenesYArticulos numbers them: {6, 7} are the brake pads
    // and the disc. tipo goes to TIPOREPARACION, and horas is the labour time before a possible
    // extra half hour.
    struct Trabajo { const char* descripcion; int tipo; std::vector<int> articulos; int horas; };
    const Trabajo trabajos[] = {
        {"Mantenimiento de los 120.000 km: cambio de aceite y filtros, engrase de chasis", 5, {1, 2, 3, 4, 5}, 3},
        {"Sustitución de pastillas y discos del eje delantero", 1, {6, 7}, 4},
        {"Cambio de dos neumáticos de tracción y alineado", 3, {8}, 2},
        {"Revisión eléctrica: batería y alumbrado", 2, {11, 10, 12}, 1}};
    const Currency manoObra = centimos(4800);
    QHash<int, int> numero;
    const int n = 3 * scale;
    for (int i = 0; i < n; ++i) {
        const Trabajo& t = trabajos[i % 4];
        // The first repair is in the workshop today (no exit date yet); the others went out.
        const QDate entrada = i == 0 ? today : today.addDays(-(i * 17 + ro.in(0, 5)));
        // Stays invalid for the open repair and is then stored as NULL. The others came in at
        // least 17 days ago and leave within two days, so no exit date lies in the future.
        const QDate salida = i == 0 ? QDate() : entrada.addDays(ro.in(0, 2));
        const Vehiculo& v = tractoras[size_t(i) % tractoras.size()];
        const int ano = entrada.year();
        const int codigo = ++numero[ano];
        TImporteImpuestos huecos;
        InicializaImpuestos(huecos);
        int linea = 0;
        for (int a : t.articulos) {
            // Turns the code into an index; the modulo keeps the access inside the vector should
            // the article list become shorter than the codes used in trabajos.
            const Articulo& art = articulos[size_t(a - 1) % articulos.size()];
            // 38 litres of oil, two discs or two tyres, and one of the other articles. The parts
            // of the first job come to 38.50 + 46.20 + 79.00 + 38 x 6.90 + 9.50 = 435.40.
            const Currency cantidad = Currency::fromInt(a == 4 ? 38 : a == 8 || a == 7 ? 2 : 1);
            const Currency importe = cantidad * art.venta;
            l.bind("A", ano).bind("C", codigo).bind("L", ++linea).bind("BC", art.barcode).bind("ART", art.codigo)
                .bind("CON", art.descripcion).bind("CAN", cantidad).bind("P", art.venta).bind("IMP", importe).execute();
            AcumulaImpuesto(huecos, -1, kIva, importe);
        }
        // centimos(50) is half an hour here, not money: three hours become 3.00 or 3.50, which at
        // 48.00 make 144.00 or 168.00.
        const Currency horas = Currency::fromInt(t.horas) + centimos(50 * ro.in(0, 1));
        const Currency importe = horas * manoObra;
        // Labour is the last line, without article or barcode. It has to go into huecos like the
        // parts, or the header's totals would leave it out.
        l.bind("A", ano).bind("C", codigo).bind("L", ++linea).bind("BC", nulo()).bind("ART", nulo())
            .bind("CON", "Mano de obra (horas)").bind("CAN", horas).bind("P", manoObra).bind("IMP", importe).execute();
        AcumulaImpuesto(huecos, -1, kIva, importe);
        DatosTotalesImpuestos datos;
        datos.DecimalesTramos = datos.DecimalesTotales = -1;   // the company calculates with four decimals
        const TotalesImpuestos tot = CalculaTotalesImpuestos(huecos, datos);
        const TramoTotales& b = tot.Tramos[0];
        // IVATOTAL receives IVATotal plus RETotal, so the amount in RETOTAL is contained in it and
        // must not be added again. The rate and the final total are rounded to two decimals; the
        // other amounts are stored as calculated.
        h.bind("A", ano).bind("C", codigo).bind("V", v.codigo).bind("FE", entrada)
            .bind("FS", salida.isValid() ? db::Value(salida) : nulo()).bind("D", QString::fromUtf8(t.descripcion))
            .bind("TR", t.tipo).bind("CO", codigoONulo(conductorDe(conductores, v.codigo, i))).bind("T", codigoONulo(taller))
            .bind("S1", b.Subtotal).bind("B1", b.Base).bind("TI1", RedondeaImporte(2, b.TipoIVA)).bind("I1", b.IVA)
            .bind("R1", b.RE).bind("S", tot.Subtotal).bind("B", tot.BaseImponible).bind("RT", tot.RETotal)
            .bind("IT", tot.IVATotal + tot.RETotal).bind("IR", tot.RetencionTotal).bind("TOT", RedondeaImporte(2, tot.Total))
            .execute();
    }
}

// ---- refuelling ----

// The own tractors' refuellings of the last weeks, oldest first, the kilometres rising to the
// vehicle's present reading; the first tractor refuels today.
void repostajes(db::Transaction& tr, Rng& ro, QDate today, int scale)
{
    const std::vector<Vehiculo> tractoras = vehiculosPropios(tr, "Tractora");
    const std::vector<Conductor> conductores = conductoresPropios(tr);
    const std::vector<Proveedor> gasolineras = proveedores(tr, QStringLiteral("ESGASOLINERA = 1"));
    if (tractoras.empty()) return;
    // A refuelling held in memory until those of the whole fleet can be sorted. estacion is an
    // index into gasolineras, or -1 for the own pump.
    struct Fila { QDateTime fecha; int vehiculo, conductor, km, estacion; Currency litros, precio; };
    std::vector<Fila> filas;
    // 40 days at scale 1 and 120 from scale 9 on. Scale lengthens the period here, since the
    // number of tractors is given by the fleet.
    const int dias = 30 + 10 * std::min(scale, 9);
    for (size_t t = 0; t < tractoras.size(); ++t) {
        const Vehiculo& v = tractoras[t];
        const int conductor = conductorDe(conductores, v.codigo, int(t));
        QDate dia = t == 0 ? today : today.addDays(-ro.in(0, 2));
        // The last fill lies 20 to 300 km below the present reading. The floor of 5000 leaves room
        // for a few stretches before the loop stops under 1000.
        int km = std::max(v.km - ro.in(20, 300), 5000);
        std::vector<Fila> propias;
        while (dia >= today.addDays(-dias)) {
            // The distance since the previous fill, from which the litres follow. 1001 km at 30.1
            // l/100 km: 1001 x 301 x 10 / 100 = 30130 hundredths, or 301.30 litres. The integer
            // division drops the thousandths, and the factor 100 after it turns hundredths into
            // raw units.
            const int tramo = ro.in(900, 1500);
            // Litres of the stretch since the previous fill at 30 to 34 l/100 km, two decimals.
            const Currency litros = Currency::fromRaw(qint64(tramo) * ro.in(300, 340) * 10 / 100 * 100);
            // Without stations each fill is at the own pump, so the draw of an index below is not
            // asked for the empty range 0 to -1.
            const bool propio = gasolineras.empty() || ro.chance(25);
            // The index stays valid because gasolineras does not change before the rows are
            // written. The choice also sets the price: 1.0950 to 1.1350 at the own pump, 1.1800 to
            // 1.2700 at a station.
            const int estacion = propio ? -1 : ro.in(0, int(gasolineras.size()) - 1);
            // Price per litre before tax, four decimals.
            const Currency precio = Currency::fromRaw(propio ? 10950 + 10 * ro.in(0, 40) : 11800 + 10 * ro.in(0, 90));
            propias.push_back({QDateTime(dia, QTime(ro.in(6, 20), ro.in(0, 11) * 5)), v.codigo, conductor, km, estacion,
                               litros, precio});
            // The loop walks back in time: the fill before this one was tramo kilometres lower and
            // three to five days earlier, so the litres of a row match the distance from the row
            // that precedes it by date.
            km -= tramo;
            dia = dia.addDays(-ro.in(3, 5));
            if (km < 1000) break;
        }
        filas.insert(filas.end(), propias.begin(), propias.end());
    }
    // The fleet's fills are merged by time before they are numbered, so CODIGO rises with the date
    // and not tractor by tractor. The vehicle code decides between fills at the same minute.
    std::sort(filas.begin(), filas.end(), [](const Fila& a, const Fila& b) {
        return a.fecha != b.fecha ? a.fecha < b.fecha : a.vehiculo < b.vehiculo;
    });
    db::Query q(tr, QStringLiteral(
        "INSERT INTO REPOSTAJE (EMPRESA, CODIGO, VEHICULOCODIGO, CONDUCTORCODIGO, FECHAREPOSTAJE, LITROS, PRECIO, TOTAL, "
        "KILOMETROS, SURTIDORPROPIO, PROVEEDORCODIGO, PROVEEDORDIRECCION, TIPOIMPUESTO, TIPOIVA, BASEIMPONIBLE, "
        "TOTALIMPUESTO, GASOLINERADIRECCION, GASOLINERACP, GASOLINERAPOBLACION, GASOLINERAPROVINCIA, GASOLINERAPAISCODIGO, "
        "TIPOCOMBUSTIBLECODIGO) VALUES (1, :C, :V, :CO, :F, :L, :P, :T, :KM, :SP, :PR, NULL, 1, 21, :B, :I, :GD, :GCP, "
        ":GL, :GP, :GPA, 1)"));
    int codigo = 0;
    for (const Fila& f : filas) {
        // Base = price x litres, tax = 21 % of it (four places, half away from zero), total their sum.
        const Currency base = f.precio * f.litros;
        // 320 litres at 1.2000 give a base of 384.0000, a tax of 80.6400 and a total of 464.6400.
        const Currency impuesto = Currency::mulDiv(kIva, base, kCien, Currency::Rounding::HalfAwayFromZero);
        const bool propio = f.estacion < 0;
        const Proveedor* g = propio ? nullptr : &gasolineras[size_t(f.estacion)];
        // Gives NULL for the own pump. The binds still test g themselves, because an argument such
        // as g->cp is evaluated before the lambda runs.
        const auto texto = [&](const QString& s, int largo) { return g ? db::Value(s.left(largo)) : nulo(); };
        q.bind("C", ++codigo).bind("V", f.vehiculo).bind("CO", codigoONulo(f.conductor)).bind("F", f.fecha)
            .bind("L", f.litros).bind("P", f.precio).bind("T", base + impuesto).bind("KM", f.km).bind("SP", propio ? 1 : 0)
            .bind("PR", g ? db::Value(qint64(g->codigo)) : nulo()).bind("B", base).bind("I", impuesto)
            .bind("GD", g ? texto(g->direccion + QLatin1Char(' ') + g->numero, 250) : nulo()).bind("GCP", g ? texto(g->cp, 10) : nulo())
            .bind("GL", g ? texto(g->localidad, 100) : nulo()).bind("GP", g ? texto(g->provincia, 100) : nulo())
            .bind("GPA", g ? db::Value(QStringLiteral("ES")) : nulo()).execute();
    }
}

// ---- logistics files ----

// Customers' goods stored in the warehouses (paper reels), with the daily stock summaries
// the logistics window shows, computed as the program's refresh computes them.
void ficherosLogistica(db::Transaction& tr, Rng& ro, QDate today, int scale, int nCli)
{
    // nCli has to be at least 1 for the modulo. The codes lie between 1 and nCli, and in a small
    // company they can coincide: three customers give 1, 3 and 3.
    const int clientes[] = {1 + 3 % nCli, 1 + 11 % nCli, 1 + 26 % nCli};
    db::Query h(tr, QStringLiteral(
        "INSERT INTO LOGISTICA (EMPRESA, ANO, CODIGO, FECHAENTRADA, HORAENTRADA, FECHASALIDA, HORASALIDA, CLIENTE, "
        "OBSERVACIONES, PRECIOENTRADA, PRECIOENTRADATIPO, PRECIOENTRADATOTAL, PRECIOSALIDA, PRECIOSALIDATIPO, "
        "PRECIOSALIDATOTAL, DIASFACTURADOS) VALUES (1, :A, :C, :FE, :HE, :FS, :HS, :CLI, :OBS, :PE, 1, :PET, :PS, 1, :PST, 0)"));
    db::Query b(tr, QStringLiteral(
        "INSERT INTO LOGISTICABULTOS (EMPRESA, ANO, CODIGO, LINEA, DESCRIPCION, CANTIDAD, IMPORTE, VOLUMEN, PESO, ALMACEN, "
        "SECTOR, CALLE, ESTANTERIA, FILA, REFCLIENTE, ALBARAN, FORMATO, PRECIOTIPO, TOTAL) VALUES (1, :A, :C, :L, :D, 1, "
        ":IMP, :VOL, :PESO, :ALM, :SEC, :CAL, :EST, :FIL, :REF, :ALB, :FOR, 1, :T)"));
    const Currency precio = Currency::fromRaw(19000);        // 1.90 per tonne in and out
    const Currency precioBulto = Currency::fromRaw(14000);   // 1.40 per tonne and package
    const char* formatos[] = {"1600 x 1000", "1800 x 1200", "2200 x 1000", "1250 x 800"};
    QHash<int, int> numero;
    const int n = 8 * scale;
    // i * 45 / n spreads the files over about 45 days whatever the scale: file 4 of 8 and file 40
    // of 80 both came in 22 or 23 days ago.
    for (int i = 0; i < n; ++i) {
        // The newest files came in today and the days before; the older ones mostly went out.
        const QDate entrada = today.addDays(-(i * 45 / n) - (i == 0 ? 0 : ro.in(0, 1)));
        // The first three files stay in stock, so there are goods to show; about two in three of
        // the others have left. The min() below keeps an exit drawn up to 20 days after the entry
        // from passing today.
        const bool salio = i >= 3 && ro.chance(65);
        const QDate salida = salio ? std::min(today, entrada.addDays(ro.in(4, 20))) : QDate();
        const int cliente = clientes[i % 3];
        const int ano = entrada.year();
        const int codigo = ++numero[ano];
        const int nBultos = ro.in(2, 8);
        Currency pesoTotal;
        const int almacen = i % 3 == 2 ? 2 : 1;
        const QString albaran = QStringLiteral("AC-%1").arg(ro.in(10000, 99999));
        for (int k = 1; k <= nBultos; ++k) {
            const Currency peso = Currency::fromInt(ro.in(650, 1450));
            pesoTotal += peso;
            // At 1.40 per tonne a kilo costs 14 raw units, so whole kilos need no rounding: 850 kg
            // make 1.19.
            const Currency total = porMil(peso, precioBulto);   // x quantity 1, four decimals
            b.bind("A", ano).bind("C", codigo).bind("L", k).bind("D", "Bobina").bind("IMP", precioBulto)
                .bind("VOL", centimos(ro.in(120, 260))).bind("PESO", peso).bind("ALM", almacen)
                .bind("SEC", QString(QChar('A' + i % 3))).bind("CAL", QStringLiteral("%1").arg(ro.in(1, 12), 2, 10, QChar('0')))
                .bind("EST", QString::number(ro.in(1, 6))).bind("FIL", QString::number(ro.in(1, 4)))
                .bind("REF", QStringLiteral("BOB-%1").arg(ro.in(100000, 999999))).bind("ALB", albaran)
                .bind("FOR", formatos[ro.in(0, 3)]).bind("T", total).execute();
        }
        // Entry and exit both cost 1.90 per tonne on the summed weight, 9.50 each for 5000 kg. The
        // exit total is also written for goods still in stock, so FECHASALIDA and not the amount
        // tells whether they left.
        h.bind("A", ano).bind("C", codigo).bind("FE", entrada).bind("HE", QTime(ro.in(7, 12), ro.in(0, 3) * 15))
            .bind("FS", salio ? db::Value(salida) : nulo())
            .bind("HS", salio ? db::Value(QTime(ro.in(13, 19), ro.in(0, 3) * 15)) : nulo()).bind("CLI", cliente)
            .bind("OBS", salio ? QStringLiteral("Salida completa por camión del cliente")
                               : QStringLiteral("Bobinas en stock, entrada por contenedor"))
            .bind("PE", precio).bind("PET", porMil(pesoTotal, precio)).bind("PS", precio)
            .bind("PST", porMil(pesoTotal, precio)).execute();
    }

    // Daily stock of each customer from the first of last month to today.
    db::Query s(tr, QStringLiteral(
        "SELECT (SELECT COALESCE(SUM(B.PESO), 0) FROM LOGISTICABULTOS B JOIN LOGISTICA L ON L.EMPRESA = B.EMPRESA "
        "AND L.ANO = B.ANO AND L.CODIGO = B.CODIGO WHERE B.EMPRESA = 1 AND L.CLIENTE = :CLI AND L.FECHAENTRADA = :DIA), "
        "(SELECT COUNT(*) FROM LOGISTICABULTOS B JOIN LOGISTICA L ON L.EMPRESA = B.EMPRESA AND L.ANO = B.ANO "
        "AND L.CODIGO = B.CODIGO WHERE B.EMPRESA = 1 AND L.CLIENTE = :CLI AND L.FECHAENTRADA = :DIA), "
        "(SELECT COALESCE(SUM(B.PESO), 0) FROM LOGISTICABULTOS B JOIN LOGISTICA L ON L.EMPRESA = B.EMPRESA "
        "AND L.ANO = B.ANO AND L.CODIGO = B.CODIGO WHERE B.EMPRESA = 1 AND L.CLIENTE = :CLI AND L.FECHASALIDA = :DIA), "
        "(SELECT COUNT(*) FROM LOGISTICABULTOS B JOIN LOGISTICA L ON L.EMPRESA = B.EMPRESA AND L.ANO = B.ANO "
        "AND L.CODIGO = B.CODIGO WHERE B.EMPRESA = 1 AND L.CLIENTE = :CLI AND L.FECHASALIDA = :DIA), "
        "(SELECT COALESCE(SUM(B.PESO), 0) FROM LOGISTICABULTOS B JOIN LOGISTICA L ON L.EMPRESA = B.EMPRESA "
        "AND L.ANO = B.ANO AND L.CODIGO = B.CODIGO WHERE B.EMPRESA = 1 AND L.CLIENTE = :CLI AND L.FECHAENTRADA <= :DIA "
        "AND (L.FECHASALIDA IS NULL OR L.FECHASALIDA > :DIA)), "
        "(SELECT COUNT(*) FROM LOGISTICABULTOS B JOIN LOGISTICA L ON L.EMPRESA = B.EMPRESA AND L.ANO = B.ANO "
        "AND L.CODIGO = B.CODIGO WHERE B.EMPRESA = 1 AND L.CLIENTE = :CLI AND L.FECHAENTRADA <= :DIA "
        "AND (L.FECHASALIDA IS NULL OR L.FECHASALIDA > :DIA)) FROM RDB$DATABASE"));
    db::Query r(tr, QStringLiteral(
        "INSERT INTO LOGISTICARESUMENDIARIO (EMPRESA, CLIENTE, FECHA, BOBINASSTOCK, BOBINASENTRADA, BOBINASSALIDA, "
        "PESOSTOCK, PESOENTRADA, PESOSALIDA) VALUES (1, :CLI, :F, :BS, :BE, :BX, :PS, :PE, :PX)"));
    // Customers already summarised. When codes coincide, the same customer's days would otherwise
    // be inserted twice.
    QList<int> hechos;
    for (int cliente : clientes) {
        if (hechos.contains(cliente)) continue;
        hechos << cliente;
        // On 15 March of a common year this covers 1 February to 15 March, 43 rows per customer,
        // days without movement included. It has to run after the loop above, because the query
        // counts the files written there.
        for (QDate d = QDate(today.year(), today.month(), 1).addMonths(-1); d <= today; d = d.addDays(1)) {
            // RDB$DATABASE is Firebird's table of one row, so the select gives one row even for a
            // day without goods, and next() needs no test.
            s.bind("CLI", cliente).bind("DIA", d).execute();
            s.next();
            // The fields are pairs of weight and count for goods in, goods out and stock. The exit
            // day no longer counts as stock: in on the 3rd and out on the 10th means stock from
            // the 3rd to the 9th. Goods that came in before the first day summarised are counted
            // too.
            const Currency pe = s.field(0).asCurrency(), px = s.field(2).asCurrency(), ps = s.field(4).asCurrency();
            const qint64 be = s.field(1).asInt64(), bx = s.field(3).asInt64(), bs = s.field(5).asInt64();
            s.close();
            r.bind("CLI", cliente).bind("F", d).bind("BS", Currency::fromInt(bs)).bind("BE", Currency::fromInt(be))
                .bind("BX", Currency::fromInt(bx)).bind("PS", ps).bind("PE", pe).bind("PX", px).execute();
        }
    }
}

// ---- goods-in and goods-out notes ----

struct LineaStock { qint64 codigo; int cliente; QDate fecha; int pendiente; QString refCliente, albaranCliente; };

// Goods-in notes ("LA") of pallets priced per pallet; goods-out notes ("LS") take whole or
// part of the pending quantity of earlier goods-in lines of the same customer, never more.
void albaranesLogistica(db::Transaction& tr, Rng& ro, QDate today, int scale, int nCli, const std::vector<Viaje>& viajes)
{
    // Here too nCli has to be at least 1. Both loops below choose with i % 2, so the goods-out
    // notes ask for the same customers that have goods coming in.
    const int clientes[] = {1 + 5 % nCli, 1 + 17 % nCli};
    // Finds the first trip of the customer up to four days before or after the note. nullptr
    // leaves the note's trip columns NULL. The pointer leads into viajes, which must not change
    // while it is in use.
    const auto viajeDe = [&](int cliente, QDate fecha) -> const Viaje* {
        for (const Viaje& v : viajes)
            if (v.cliente == cliente && std::abs(v.fecha.daysTo(fecha)) <= 4) return &v;
        return nullptr;
    };
    db::Query he(tr, QStringLiteral(
        "INSERT INTO LOGISTICAALBENTRADA (EMPRESA, ANO, SERIE, CODIGO, FECHA, HORA, CLIENTECODIGO, OBSERVACIONES, PRECIO, "
        "PRECIOTIPO, PRECIOTOTAL, VIAJEANO, VIAJECODIGO) VALUES (1, :A, 'LA', :C, :F, :H, :CLI, :OBS, :P, 'fijo', :P, :VA, :VC)"));
    db::Query le(tr, QStringLiteral(
        "INSERT INTO LOGISTICAALBENTRADALINEAS (EMPRESA, CODIGO, ORDEN, ANOENTRADA, SERIEENTRADA, CODIGOENTRADA, DESCRIPCION, "
        "CANTIDAD, IMPORTE, PRECIOTIPO, TOTAL, VOLUMEN, PESO, M2, ALMACEN, SECTOR, CALLE, ESTANTERIA, FILA, REFCLIENTE, "
        "FORMATO, ALBARANCLIENTE) VALUES (1, :C, :O, :A, 'LA', :N, :D, :CAN, :IMP, 'cantidad', :T, :VOL, :PESO, :M2, :ALM, "
        ":SEC, :CAL, :EST, :FIL, :REF, :FOR, :ALB)"));
    const char* mercancias[][2] = {{"Palés de azulejo 60x60", "Palé europeo"}, {"Cajas de cítricos", "Palé americano"},
                                   {"Bobinas de film", "Palé europeo"}, {"Conservas vegetales", "Palé europeo"},
                                   {"Material de embalaje", "Palé industrial"}};
    QHash<int, int> numero;
    std::vector<LineaStock> stock;
    const int nEntradas = 5 * scale;
    for (int i = 0; i < nEntradas; ++i) {
        // At scale 1 the notes start from 0, 7, 14, 21 and 28 days back, and all but the first
        // move up to two days further. A larger scale puts more notes into the same five weeks.
        const QDate fecha = i == 0 ? today : today.addDays(-(i * 35 / nEntradas) - ro.in(0, 2));
        const int cliente = clientes[i % 2];
        const int ano = fecha.year();
        const int codigo = ++numero[ano];
        const Viaje* v = viajeDe(cliente, fecha);
        const QString albaran = QStringLiteral("ALB-%1").arg(ro.in(100000, 999999));
        const int nLineas = ro.in(1, 3);
        for (int k = 1; k <= nLineas; ++k) {
            const auto& m = mercancias[ro.in(0, 4)];
            const int cantidad = ro.in(6, 30);
            const Currency importe = Currency::fromRaw(35000 + 2500 * ro.in(0, 4));   // per pallet
            // The code comes from the database's generator and not from a counter, so lines added
            // later through that generator continue after these. Firebird does not take generator
            // values back on a rollback, so the codes may have gaps.
            const qint64 linea = db::nextGeneratorValue(tr, QStringLiteral("GEN_LOGISTICAALBENTRADALINEA"));
            const QString ref = QStringLiteral("REF-%1").arg(ro.in(1000, 9999));
            // Ten pallets at 3.75 make a total of 37.50; at 1.44 and 0.96 per pallet their VOLUMEN
            // is 14.40 and their M2 9.60.
            le.bind("C", linea).bind("O", k).bind("A", ano).bind("N", codigo).bind("D", QString::fromUtf8(m[0]))
                .bind("CAN", Currency::fromInt(cantidad)).bind("IMP", importe)
                .bind("T", Currency::fromInt(cantidad) * importe).bind("VOL", centimos(cantidad * 144))
                .bind("PESO", Currency::fromInt(cantidad * ro.in(350, 900))).bind("M2", centimos(cantidad * 96))
                .bind("ALM", 1 + i % 2).bind("SEC", QString(QChar('C' + k % 3)))
                .bind("CAL", QStringLiteral("%1").arg(ro.in(1, 20), 2, 10, QChar('0')))
                .bind("EST", QString::number(ro.in(1, 8))).bind("FIL", QString::number(ro.in(1, 5))).bind("REF", ref)
                .bind("FOR", QString::fromUtf8(m[1])).bind("ALB", albaran).execute();
            // Kept for the goods-out notes, which name the line by this code in
            // CODIGOLINEAENTRADA. The full quantity starts as pending.
            stock.push_back({linea, cliente, fecha, cantidad, ref, albaran});
        }
        he.bind("A", ano).bind("C", codigo).bind("F", fecha).bind("H", QTime(ro.in(7, 18), ro.in(0, 3) * 15)).bind("CLI", cliente)
            .bind("OBS", QStringLiteral("Descarga en muelle %1").arg(ro.in(1, 6))).bind("P", Currency::fromInt(25))
            .bind("VA", v ? db::Value(qint64(v->ano)) : nulo()).bind("VC", v ? db::Value(qint64(v->codigo)) : nulo()).execute();
    }

    db::Query hs(tr, QStringLiteral(
        "INSERT INTO LOGISTICAALBSALIDA (EMPRESA, ANO, SERIE, CODIGO, FECHA, HORA, CLIENTECODIGO, OBSERVACIONES, PRECIO, "
        "PRECIOTIPO, PRECIOTOTAL, VIAJEANO, VIAJECODIGO) VALUES (1, :A, 'LS', :C, :F, :H, :CLI, :OBS, :P, 'fijo', :P, :VA, :VC)"));
    db::Query ls(tr, QStringLiteral(
        "INSERT INTO LOGISTICAALBSALIDALINEAS (EMPRESA, CODIGO, ORDEN, ANOSALIDA, SERIESALIDA, CODIGOSALIDA, "
        "CODIGOLINEAENTRADA, CANTIDAD, IMPORTE, PRECIOTIPO, TOTAL, REFCLIENTE, ALBARANCLIENTE) VALUES (1, :C, :O, :A, 'LS', "
        ":N, :E, :CAN, 0, NULL, 0, :REF, :ALB)"));
    // Series LS has its own numbering, so the counts of the goods-in notes are dropped.
    numero.clear();
    const int nSalidas = 3 * scale;
    for (int i = 0; i < nSalidas; ++i) {
        // Goods go out some days after they came in: from the oldest entries onwards.
        const int cliente = clientes[i % 2];
        const QDate fecha = i == 0 ? today : today.addDays(-(i * 20 / nSalidas) - ro.in(0, 1));
        // Pointers and not copies, so that taking goods lowers the pending quantity in stock
        // itself. They stay valid because stock no longer grows. Goods that came in on the note's
        // own day are not offered.
        std::vector<LineaStock*> disponibles;
        for (LineaStock& s : stock)
            if (s.cliente == cliente && s.pendiente > 0 && s.fecha < fecha) disponibles.push_back(&s);
        // Nothing to ship means no note, and no number is used up.
        if (disponibles.empty()) continue;
        // Oldest goods go first. The line code decides between equal dates, since std::sort
        // promises no order for equal elements.
        std::sort(disponibles.begin(), disponibles.end(), [](const LineaStock* a, const LineaStock* b) {
            return a->fecha != b->fecha ? a->fecha < b->fecha : a->codigo < b->codigo;
        });
        const int ano = fecha.year();
        const int codigo = ++numero[ano];
        const Viaje* v = viajeDe(cliente, fecha);
        int orden = 0;
        for (LineaStock* s : disponibles) {
            if (orden >= 2) break;
            // The whole pending quantity, as the picker takes it, or part of it.
            const int cantidad = ro.chance(50) ? s->pendiente : std::max(1, s->pendiente / 2);
            // Subtracted at once, because the notes that follow in the loop, although dated
            // earlier, draw on the same stock and may take only what is left. Half of 7 is 3, and
            // the max() keeps a last single pallet from giving a line of 0.
            s->pendiente -= cantidad;
            // The line carries no price of its own; the charge is the fixed 18 in the note's
            // header. The customer's references are copied from the goods-in line.
            ls.bind("C", db::nextGeneratorValue(tr, QStringLiteral("GEN_LOGISTICAALBSALIDALINEA"))).bind("O", ++orden)
                .bind("A", ano).bind("N", codigo).bind("E", s->codigo).bind("CAN", Currency::fromInt(cantidad))
                .bind("REF", s->refCliente).bind("ALB", s->albaranCliente).execute();
        }
        hs.bind("A", ano).bind("C", codigo).bind("F", fecha).bind("H", QTime(ro.in(7, 18), ro.in(0, 3) * 15)).bind("CLI", cliente)
            .bind("OBS", QStringLiteral("Carga en muelle %1").arg(ro.in(1, 6))).bind("P", Currency::fromInt(18))
            .bind("VA", v ? db::Value(qint64(v->ano)) : nulo()).bind("VC", v ? db::Value(qint64(v->codigo)) : nulo()).execute();
    }
}

// ---- exporters, customs declarations and forwarding files ----

struct Dua { QString ano; int codigo = 0; Currency total, exento, noExento; };

void transitarios(db::Transaction& tr, Rng& ro, QDate today, int scale, const std::vector<Cliente>& clientes)
{
    db::Query ex(tr, QStringLiteral(
        "INSERT INTO EXPORTADORES (CODIGO, EMPRESA, NIF, NOMBRE, RAZONSOCIAL, TIPOVIA, DIRECCION, NUMERO, LOCALIDAD, PROVINCIA, "
        "CODPOSTAL, PAIS, TELEFONO, EMAIL, TIPOIVA, TIPORE) VALUES (:C, 1, :NIF, :N, :R, :TV, :D, :NUM, :L, :P, :CP, 'España', "
        ":T, :E, 21, 0)"));
    struct Exp { const char* nombre; int town; };
    // town is an index into kTowns, so the order of that table decides where an exporter is
    // located.
    const Exp exps[] = {{"Cerámicas Onda Export", 8}, {"Cítricos de la Ribera", 4}, {"Muebles Levante Internacional", 11},
                        {"Conservas del Segura", 19}};
    for (int i = 0; i < 4; ++i) {
        const Town& t = kTowns[exps[i].town];
        const QString nombre = QString::fromUtf8(exps[i].nombre);
        // The codes 1 to 4 are the ones that 1 + i % 4 gives to the declarations further down; a
        // change in the number of exporters has to be made in both places.
        ex.bind("C", i + 1).bind("NIF", cifEmpresa(ro, 700 + i)).bind("N", nombre).bind("R", nombre + QStringLiteral(", S.L."))
            .bind("TV", "Pol. Ind.").bind("D", ro.pick(kCalles)).bind("NUM", ro.in(1, 90)).bind("L", t.nombre)
            .bind("P", t.provincia).bind("CP", t.cp).bind("T", telefono(ro, false))
            .bind("E", QStringLiteral("export@%1.es").arg(slug(nombre).left(24))).execute();
    }

    db::Query d(tr, QStringLiteral(
        "INSERT INTO DUAS (ANO, CODIGO, EMPRESA, CLIENTE, EXPORTADOR, DESTINATARIO, CONTENEDOR, PTDA, BULTOS, KILOS, CIRCUITO, "
        "BUQUE, NAVIERA, DUA, FECHA, TRANSITARIOANO, TRANSITARIOCODIGO, IMPORTEXPORT, IMPORTE, SOLICITO, RECONOCIMIENTO, "
        "ARANCEL, TOTAL, IMPORTEIVA, SOLICITOIVA, RECONOCIMIENTOIVA, IMPUESTOIVA, TOTALEXENTO, TOTALNOEXENTO) VALUES (:A, :C, "
        "1, :CLI, :EXP, :DEST, :CONT, :PTDA, :BUL, :KG, :CIR, :BUQ, :NAV, :DUA, :F, :TA, :TC, :IE, :IMP, :SOL, :REC, :ARA, "
        ":TOT, :IMPIVA, :SOLIVA, :RECIVA, :IVADUA, :EXE, :NOEXE)"));
    db::Query insp(tr, QStringLiteral("INSERT INTO INSPECCIONES (EMPRESA, DUAANO, DUACODIGO, CODIGO, INSPECCIONNOMBRE, IMPORTE, "
                                      "TIPOIVA) VALUES (1, :A, :D, :C, :N, :I, :T)"));
    db::Query dv(tr, QStringLiteral("INSERT INTO DUASVARIOS (EMPRESA, DUAANO, DUACODIGO, CODIGO, VARIOSIMPORTE, VARIOSTEXTO, "
                                    "TIPOIVA) VALUES (1, :A, :D, :C, :I, :T, :TI)"));
    db::Query t(tr, QStringLiteral(
        "INSERT INTO TRANSITARIO (ANO, CODIGO, EMPRESA, CLIENTE, DESTINO, BUQUE, COLLECTPRIPAID, FLETE, THC, DOCS, LIMPIEZA, "
        "CONTROLPRECINTO, TOTALDUAS, TOTALTRANSPORTE, TOTALFOB, TOTAL, FECHA, FLETEENDOLARES, FLETECAMBIO, TOTALVARIOS, THCIVA, "
        "DOCSIVA, LIMPIEZAIVA, CONTROLPRECINTOIVA, TOTALEXENTO, TOTALNOEXENTO, BL) VALUES (:A, :C, 1, :CLI, :DES, :BUQ, :CP, "
        ":FL, :THC, :DOCS, :LIM, :PRE, :TD, :TT, :TF, :TOT, :F, 'True', :CAM, :TV, 21, 21, :LIMIVA, 21, :EXE, :NOEXE, :BL)"));
    db::Query tv(tr, QStringLiteral("INSERT INTO TRANSITARIOVIAJES (EMPRESA, VIAJEANO, VIAJECODIGO, TRANSITARIOANO, "
                                    "TRANSITARIOCODIGO) VALUES (1, :VA, :VC, :A, :C)"));
    db::Query td(tr, QStringLiteral("INSERT INTO TRANSITARIODUAS (EMPRESA, DUAANO, DUACODIGO, TRANSITARIOANO, TRANSITARIOCODIGO) "
                                    "VALUES (1, :DA, :DC, :A, :C)"));
    db::Query tvar(tr, QStringLiteral(
        "INSERT INTO TRANSITARIOVARIOS (EMPRESA, TRANSITARIOANO, TRANSITARIOCODIGO, CODIGO, VARIOSIMPORTE, VARIOSTEXTO, TIPOIVA, "
        "TIPO, CONTENEDOR) VALUES (1, :A, :C, 1, :I, :T, 21, 'ENVIO CONTENEDOR', :CONT)"));
    // Four bases, their four rates, the total base and the container, read below by position as
    // fields 0 to 3, 4 to 7, 8 and 9. COALESCE makes an unused slot 0, so it adds nothing to a
    // sum.
    db::Query bases(tr, QStringLiteral(
        "SELECT COALESCE(BASE1, 0), COALESCE(BASE2, 0), COALESCE(BASE3, 0), COALESCE(BASE4, 0), COALESCE(TIPOIVA1, 0), "
        "COALESCE(TIPOIVA2, 0), COALESCE(TIPOIVA3, 0), COALESCE(TIPOIVA4, 0), COALESCE(BASEIMPONIBLE, 0), CONTENEDOR "
        "FROM VIAJES WHERE EMPRESA = 1 AND ANO = :A AND CODIGO = :C"));

    const char* buques[] = {"MSC Valencia", "Maersk Algeciras", "CMA CGM Tage", "Hapag Barcelona Express", "Cosco Pride"};
    const char* navieras[] = {"MSC", "Maersk", "CMA CGM", "Hapag-Lloyd", "Cosco Shipping"};
    // The place goes to the file and the company to the declaration. Both are taken with the same
    // index, so they belong together.
    const char* destinos[][2] = {{"Jebel Ali (Dubái)", "Al Noor Building Materials LLC"}, {"Nueva York", "Atlantic Tile Imports Inc."},
                                 {"Casablanca", "Société Maghreb Distribution"}, {"Shanghái", "Shanghai Home Décor Co. Ltd."},
                                 {"Santos", "Importadora Paulista Ltda."}};
    const char* partidas[] = {"6907.21.00", "0805.10.22", "9403.60.10", "2005.99.80", "3920.10.25"};

    // The year is text here because these tables get it bound as text. Declarations and files are
    // counted separately.
    QHash<QString, int> numDua, numFichero;
    // Trips already in a forwarding file. The list kept by grupajes is a different one, so a trip
    // may be in a groupage and in a file.
    QList<QPair<int, int>> usados;
    const int n = 2 * scale;
    for (int i = 0; i < n; ++i) {
        // Files of export and import trips of the last weeks; the first is opened today.
        const bool exporta = i % 2 == 0;
        const QDate fecha = i == 0 ? today : today.addDays(-(i * 11 + ro.in(0, 3)));
        // Looks at the file's date and the 12 days before it, limited to trips in the file's
        // direction: export for an even i, import for an odd one.
        std::vector<ViajeLeido> trips = viajesLibres(tr, fecha.addDays(-12), fecha,
                                                     exporta ? QStringLiteral(" AND V.MOVIMIENTOTIPO = 'Export'")
                                                             : QStringLiteral(" AND V.MOVIMIENTOTIPO = 'Import'"));
        // Drops trips without a customer as well as used ones, since a file is opened for a
        // customer. remove_if keeps the order of the rest, so the newest is still in front.
        trips.erase(std::remove_if(trips.begin(), trips.end(), [&](const ViajeLeido& v) {
                        return usados.contains({v.ano, v.codigo}) || v.cliente <= 0;
                    }), trips.end());
        if (trips.empty()) continue;
        // The newest remaining trip decides the customer, and up to two trips of that customer
        // join the file. propios therefore has at least one element, which the front() below
        // relies on.
        const int cliente = trips.front().cliente;
        std::vector<ViajeLeido> propios;
        for (const ViajeLeido& v : trips)
            if (v.cliente == cliente && propios.size() < 2) propios.push_back(v);
        const QString ano = QString::number(fecha.year());
        const int codigo = ++numFichero[ano];
        const int destino = ro.in(0, 4);
        // One index serves both buques and navieras, so the ship and its shipping line match.
        const int barco = ro.in(0, 4);

        // One declaration per file, the first one physically inspected (red circuit).
        const QString duaAno = ano;
        const int duaCodigo = ++numDua[duaAno];
        // Besides the circuit's name, this decides the fee of 60 and its tax rate and whether the
        // two inspection rows exist.
        const bool rojo = i == 0 || ro.chance(25);
        const Currency comision = Currency::fromInt(45), solicito = Currency::fromInt(exporta ? 0 : 15);
        const Currency reconocimiento = rojo ? Currency::fromInt(60) : Currency();
        const Currency arancel = exporta ? Currency() : centimos(ro.in(18000, 62000));
        const Currency ivaDua = exporta ? Currency() : centimos(ro.in(150000, 420000));
        // lineas adds up the inspection and sundry rows alone, while exento and noExento divide
        // charges by whether they bear tax. An amount in a row therefore has to go into two of
        // these sums.
        Currency exento, noExento, lineas;
        // Duties and import VAT are always exempt; fees with a rate are subject.
        noExento += comision;
        noExento += solicito;
        noExento += reconocimiento;
        if (rojo) {
            const Currency tasa = centimos(3850);
            // This charge is stored with rate 0 and counted as exempt, while moving the container
            // below bears 21 %. A change of rate has to move the amount to the other sum as well.
            insp.bind("A", duaAno).bind("D", duaCodigo).bind("C", 1)
                .bind("N", exporta ? "Inspección física SOIVRE" : "Reconocimiento físico en PIF").bind("I", tasa)
                .bind("T", Currency()).execute();
            exento += tasa;
            lineas += tasa;
            const Currency traslado = Currency::fromInt(95);
            insp.bind("A", duaAno).bind("D", duaCodigo).bind("C", 2).bind("N", "Traslado y posicionado del contenedor")
                .bind("I", traslado).bind("T", kIva).execute();
            noExento += traslado;
            lineas += traslado;
        }
        const Currency varios = Currency::fromInt(12);
        dv.bind("A", duaAno).bind("D", duaCodigo).bind("C", 1).bind("I", varios).bind("T", "Copias y presentación telemática")
            .bind("TI", kIva).execute();
        noExento += varios;
        lineas += varios;
        // For an export in the red circuit the rows are 38.50 + 95 + 12 = 145.50, and with the
        // fees of 45 and 60 the total is 250.50. It divides into 38.50 exempt and 212.00 subject;
        // the two have to add up to the total whenever a charge is added.
        const Currency totalDua = lineas + comision + reconocimiento + solicito + arancel + ivaDua;
        const Currency exentoDua = arancel + exento + ivaDua;
        bases.bind("A", propios.front().ano).bind("C", propios.front().codigo).execute();
        // Empty when the first trip has no container; contenedor(ro) then supplies a number.
        const QString contenedorViaje = bases.next() ? bases.field(9).asString() : QString();
        bases.close();
        const int bultos = ro.in(12, 40);
        // An import names the customer as consignee, read from clientes with the code itself as
        // index, not the code minus one; a code beyond the vector falls back on the list of
        // destinations. An export names the foreign company that goes with destino.
        d.bind("A", duaAno).bind("C", duaCodigo).bind("CLI", cliente).bind("EXP", 1 + i % 4)
            .bind("DEST", exporta || size_t(cliente) >= clientes.size() ? QString::fromUtf8(destinos[destino][1])
                                                                          : clientes[size_t(cliente)].razon)
            .bind("CONT", contenedorViaje.isEmpty() ? contenedor(ro) : contenedorViaje).bind("PTDA", partidas[ro.in(0, 4)])
            .bind("BUL", Currency::fromInt(bultos)).bind("KG", Currency::fromInt(bultos * ro.in(400, 900)))
            .bind("CIR", rojo ? "Rojo" : ro.chance(50) ? "Verde" : "Naranja").bind("BUQ", buques[barco])
            .bind("NAV", navieras[barco])
            .bind("DUA", QStringLiteral("%1ES0046%2%3").arg(fecha.year() % 100, 2, 10, QChar('0')).arg(exporta ? 1 : 4)
                             .arg(ro.in(10000000, 99999999)))
            .bind("F", fecha).bind("TA", ano).bind("TC", codigo).bind("IE", exporta ? "E" : "I").bind("IMP", comision)
            .bind("SOL", solicito).bind("REC", reconocimiento).bind("ARA", arancel).bind("TOT", totalDua)
            .bind("IMPIVA", kIva).bind("SOLIVA", kIva).bind("RECIVA", rojo ? kIva : Currency()).bind("IVADUA", ivaDua)
            .bind("EXE", exentoDua).bind("NOEXE", noExento).execute();

        // The file: sea freight in dollars, terminal charges subject to VAT, its trips and declaration.
        Currency transporte, exentoViajes, noExentoViajes;
        for (const ViajeLeido& v : propios) {
            bases.bind("A", v.ano).bind("C", v.codigo).execute();
            if (bases.next()) {
                transporte += bases.field(8).asCurrency();
                // The rate of each slot chooses the sum its base is added to: rate 0 is exempt,
                // another rate is subject.
                for (int k = 0; k < 4; ++k)
                    (bases.field(4 + k).asCurrency().isZero() ? exentoViajes : noExentoViajes) += bases.field(k).asCurrency();
            }
            bases.close();
            tv.bind("VA", v.ano).bind("VC", v.codigo).bind("A", ano).bind("C", codigo).execute();
            usados << qMakePair(v.ano, v.codigo);
        }
        td.bind("DA", duaAno).bind("DC", duaCodigo).bind("A", ano).bind("C", codigo).execute();
        // 900 to 3200 dollars in steps of 50, at 0.9000 to 0.9600 euros per dollar: 2000 dollars
        // at 0.9200 are 1840 euros. FLETE stores the dollars, while the file's totals use the
        // euros.
        const Currency flete = Currency::fromInt(50 * ro.in(18, 64));
        const Currency cambio = Currency::fromRaw(9000 + ro.in(0, 600));
        const Currency fleteEuros = flete * cambio;
        const Currency thc = centimos(18500), docs = Currency::fromInt(35), limpieza = exporta ? Currency() : Currency::fromInt(25);
        const Currency precinto = Currency::fromInt(12);
        // 185 + 35 + 12 = 232 for an export, and 257 for an import, which also pays 25 for
        // cleaning.
        const Currency fob = thc + docs + limpieza + precinto;
        const Currency gate = Currency::fromInt(30);
        // Freight and the exempt part of the declaration stand against terminal charges, taxed
        // fees and gate-in. The two sums equal TOTAL as long as BASE1 to BASE4 of a trip add up to
        // its BASEIMPONIBLE, because TOTAL takes the transport from the latter.
        const Currency totalExento = fleteEuros + exentoViajes + exentoDua;
        const Currency totalNoExento = fob + noExentoViajes + noExento + gate;
        t.bind("A", ano).bind("C", codigo).bind("CLI", cliente)
            .bind("DES", exporta ? QString::fromUtf8(destinos[destino][0]) : QStringLiteral("Valencia"))
            .bind("BUQ", buques[barco]).bind("CP", exporta ? "Prepaid" : "Collect").bind("FL", flete).bind("THC", thc)
            .bind("DOCS", docs).bind("LIM", limpieza).bind("PRE", precinto).bind("TD", totalDua).bind("TT", transporte)
            .bind("TF", fob).bind("TOT", fob + fleteEuros + transporte + totalDua + gate).bind("F", fecha).bind("CAM", cambio)
            .bind("TV", gate).bind("LIMIVA", limpieza.isZero() ? Currency() : kIva).bind("EXE", totalExento)
            .bind("NOEXE", totalNoExento)
            .bind("BL", exporta ? "ORIGINAL" : "RELEASE")
            .execute();
        // This row is the detail behind TOTALVARIOS, so both have to use the same amount, gate.
        tvar.bind("A", ano).bind("C", codigo).bind("I", gate).bind("T", "Gate-in en terminal")
            .bind("CONT", contenedorViaje.isEmpty() ? db::Value(contenedor(ro)) : db::Value(contenedorViaje)).execute();
    }
}

} // namespace

// Expects the master data and trips to be written and viajes, clientes and nCli to be filled. The
// articles have to exist before goods received and repairs, which take codes, prices and suppliers
// from them. Nothing is committed here.
void DemoFill::operations()
{
    // A generator of its own with a fixed seed, so draws made elsewhere do not shift the values
    // here. Inside this method they are linked: one more draw in grupajes changes what the later
    // functions write.
    Rng ro{0x0bea7u};
    grupajes(tr, ro, today, scale_);
    // Both lookups depend on the exact name the supplier was written with. A miss gives 0, which
    // leaves the articles without a supplier.
    const int neumaticos = proveedorPorNombre(tr, "Neumáticos del Grao");
    const int taller = proveedorPorNombre(tr, "Talleres Hermanos Roig");
    const std::vector<Articulo> articulos = almacenesYArticulos(tr, neumaticos, taller);
    std::vector<Proveedor> suministro;
    // Keeps the two suppliers found above, in code order; if neither is found, no goods received
    // are written. A NULL in ESACREEDOR fails the condition, while a NULL in ESGASOLINERA counts
    // as 0.
    for (const Proveedor& p : proveedores(tr, QStringLiteral("ESACREEDOR = 0 AND COALESCE(ESGASOLINERA, 0) = 0")))
        if (p.codigo == neumaticos || p.codigo == taller) suministro.push_back(p);
    albaranesTaller(tr, ro, today, scale_, articulos, suministro);
    reparaciones(tr, ro, today, scale_, articulos, taller);
    repostajes(tr, ro, today, scale_);
    ficherosLogistica(tr, ro, today, scale_, nCli);
    albaranesLogistica(tr, ro, today, scale_, nCli, viajes);
    transitarios(tr, ro, today, scale_, clientes);
}

} // namespace tools::demo
