// Quotations, customers' delivery notes, customers' tariffs by concept and by weight, carriers'
// and drivers' tariffs, cheques, and a customer in equivalence surcharge: what the other tables
// leave without data, so that every report kind prints a document of the demo. Drawn from a
// random source of its own, so the data of the other tables and flows stays as it was.
#include "tools/DemoFill.h"

#include <QDateTime>
#include <QHash>
#include <QTime>
#include <algorithm>

#include "base/UtilidadesImporteImpuestos.h"
#include "base/UtilidadesImporteImpuestosTotales.h"
#include "base/UtilidadesRedondeo.h"
#include "treasury/Cheques.h"

namespace tools::demo {

namespace {

// The insert statements below write this rate as a literal 21, so a change here has to be made
// there too.
const Currency kIva = Currency::fromInt(21);
// The surcharge that goes with the general VAT rate.
const Currency kRecargo = Currency::fromRaw(52000);

// The bounds are unit prices in whole currency units, from which quotations, delivery notes and
// tariffs derive theirs.
struct Concepto { const char* texto; int desde, hasta; };
// Position matters: the carriers' and drivers' tariffs take entries 3 to 6, so the array needs at
// least seven, with the complete transports in the first three places.
const Concepto kConceptos[] = {
    {"Transporte contenedor 40' puerto de Valencia - destino", 420, 980},
    {"Transporte contenedor 20' puerto de Valencia - destino", 300, 760},
    {"Transporte de carga completa en tráiler lona", 380, 1150},
    {"Espera en carga o descarga (hora)", 30, 45},
    {"Servicio de grúa autocargante", 90, 180},
    {"Almacenaje de contenedor en depósito (día)", 18, 35},
    {"Doble conductor en viaje nacional", 120, 260},
};
const char* const kEstadosPresupuesto[] = {"Pendiente", "Aceptado", "Rechazado"};

struct Cabecera {
    int cliente = 0;
    QDate fecha;
    Currency recargo;   // the customer's surcharge rate
};

// The customer's data a document copies.
struct DatosCliente { QString razon, direccion, cp, localidad, provincia, nif; int formaPago = 1; };

// A customer that does not exist gives blank texts and payment method 1; a null payment method
// also becomes 1, so the document has one in either case.
DatosCliente leeCliente(db::Transaction& tr, int codigo)
{
    db::Query q(tr, QStringLiteral("SELECT RAZONSOCIAL, TIPOVIA, DIRECCION, NUMERO, CODPOSTAL, LOCALIDAD, PROVINCIA, NIF, CODFORMAPAGO "
                                   "FROM CLIENTES WHERE EMPRESA = 1 AND CODIGO = :C"));
    q.bind(QStringLiteral("C"), codigo).execute();
    DatosCliente d;
    if (!q.next()) return d;
    d.razon = q.field(0).asString();
    // Type "Calle", street "Mayor" and number "5" give "Calle Mayor, 5". The three texts are put
    // in by one call, so a percent sign inside one of them is not taken for a placeholder.
    d.direccion = QStringLiteral("%1 %2, %3").arg(q.field(1).asString(), q.field(2).asString(), q.field(3).asString());
    d.cp = q.field(4).asString();
    d.localidad = q.field(5).asString();
    d.provincia = q.field(6).asString();
    d.nif = q.field(7).asString();
    d.formaPago = q.field(8).isNull() ? 1 : q.field(8).asInt();
    return d;
}

} // namespace

// Reads customers, issued invoices, tariffs, carriers, drivers and suppliers, so those must
// already be in the database. Everything goes through the transaction tr, where the rows written
// earlier by the fill can be seen.
void DemoFill::documents()
{
    // The seed is fixed, so the same data, scale and day give the same documents. The sections
    // below share this source: a draw added or removed in one of them changes the values of all
    // that come after.
    Rng g(20260630u);
    // A shop customer in equivalence surcharge, one without invoices of its own so that what the
    // demo shows invoiced stays as it was.
    int recargo = 0;
    {
        // MAX without matching rows still returns one row, holding null; that is why the null is
        // tested. In that case recargo stays 0, no customer is marked and the documents carry no
        // surcharge.
        db::Query q(tr, QStringLiteral("SELECT MAX(C.CODIGO) FROM CLIENTES C WHERE C.EMPRESA = 1 AND NOT EXISTS (SELECT 1 FROM FACTURAS F "
                                       "WHERE F.EMPRESA = C.EMPRESA AND F.CLICODIGO = C.CODIGO)"));
        q.execute();
        if (q.next() && !q.field(0).isNull()) recargo = q.field(0).asInt();
        if (recargo > 0) {
            db::Query u(tr, QStringLiteral("UPDATE CLIENTES SET TIPORE = :R WHERE EMPRESA = 1 AND CODIGO = :C"));
            u.bind(QStringLiteral("R"), kRecargo).bind(QStringLiteral("C"), recargo).execute();
        }
    }

    // ---- quotations and delivery notes ----
    const auto documentos = [&](const QString& tabla, const QString& serie, int cuantos, bool presupuesto) {
        // Totals as the document's module keeps them: by the tax-bracket accumulator with the
        // company's four decimals, the surcharge in its bracket and in the VAT total.
        db::Query h(tr, QStringLiteral(
            "INSERT INTO %1 (EMPRESA, ANO, SERIE, NUMERO, FECHA, FORMAPAGO, CLICODIGO, CLIRAZONSOCIAL, CLIDIRECCION, CLICODIGOPOSTAL, "
            "CLILOCALIDAD, CLIPROVINCIA, CLINIFCIF, CLIPAIS, SUBTOTAL1, BASE1, TIPOIVA1, IVA1, RE1, SUBTOTAL, DESCUENTO, BASEIMPONIBLE, "
            "RE, RETOTAL, IVATOTAL, IRPF, IRPFTOTAL, TOTALSUPLIDO, TOTAL, ESTADO%2) VALUES (1, :A, :S, :N, :F, :FP, :C, :R, :D, :CP, "
            ":L, :P, :NIF, 'España', :S1, :B1, 21, :I1, :R1, :ST, 0, :B, :RE, :RT, :IT, 0, 0, 0, :T, :E%3)")
                            .arg(tabla, presupuesto ? QStringLiteral(", CUENTABANCO") : QStringLiteral(", FECHAENTRADA"),
                                 presupuesto ? QStringLiteral(", 1") : QStringLiteral(", :FE")));
        db::Query l(tr, QStringLiteral(
            "INSERT INTO %1LINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, ORDEN, CONCEPTO, UNIDADES, PRECIO, SUBTOTAL, DESCUENTO, "
            "%2IMPORTE, TIPOIVA, SUPLIDO, IMPRIMIBLE) VALUES (1, :A, :S, :N, :L, :L, :C, :U, :P, :I, 0, %3:I, 21, 0, 1)")
                            .arg(tabla, presupuesto ? QStringLiteral("DESCUENTOIMPORTE, ") : QString(),
                                 presupuesto ? QStringLiteral("0, ") : QString()));
        // Last number used in each year. A missing year starts at 0, so its first document is
        // number 1; numbers follow the order of creation, not the dates.
        QHash<int, int> numero;
        for (int i = 0; i < cuantos; ++i) {
            Cabecera c;
            // The surcharge customer's documents come first.
            c.cliente = i == 0 && recargo > 0 ? recargo : g.in(1, nCli);
            c.fecha = today.addDays(-g.in(0, 150));
            // The comparison also covers later documents that happen to draw the surcharge
            // customer. When there is none, recargo is 0 and cannot match, since customer codes
            // are drawn from 1 up.
            c.recargo = c.cliente == recargo ? kRecargo : Currency();
            const DatosCliente d = leeCliente(tr, c.cliente);
            const int ano = c.fecha.year(), num = ++numero[ano];
            // A new accumulator for each document; reusing one would add the earlier documents'
            // lines to the totals.
            TImporteImpuestos impuestos;
            InicializaImpuestos(impuestos);
            const int lineas = g.in(1, 3);
            for (int n = 1; n <= lineas; ++n) {
                const Concepto& k = g.pick(kConceptos);
                const int unidades = g.in(1, 4);
                const Currency precio = Currency::fromInt(g.in(k.desde, k.hasta));
                // Price times units, as 35 by 3 gives 105. The same figure goes to the line and to
                // the accumulator, so lines and totals agree.
                const Currency importe = precio * Currency::fromInt(unidades);
                AcumulaImpuesto(impuestos, -1, kIva, importe);
                l.bind(QStringLiteral("A"), ano).bind(QStringLiteral("S"), serie).bind(QStringLiteral("N"), num).bind(QStringLiteral("L"), n)
                    .bind(QStringLiteral("C"), QString::fromUtf8(k.texto)).bind(QStringLiteral("U"), Currency::fromInt(unidades))
                    .bind(QStringLiteral("P"), precio).bind(QStringLiteral("I"), importe).execute();
            }
            // The surcharge rate is given for the whole document, zero for ordinary customers, and
            // four decimals are asked for both in the brackets and in the totals.
            DatosTotalesImpuestos datos;
            datos.RE = c.recargo;
            datos.DecimalesTramos = datos.DecimalesTotales = 4;
            const TotalesImpuestos t = CalculaTotalesImpuestos(impuestos, datos);
            // All lines carry the same VAT rate, so the first bracket holds the whole document,
            // and it is the one that the header's numbered columns are filled from.
            const TramoTotales& b = t.Tramos[0];
            // On a base of 1000, the surcharge customer has 210 of VAT in IVA1, 52 of surcharge in
            // RE1 and 262 in IVATOTAL. The texts are the customer's data as they are now, copied
            // into the document.
            h.bind(QStringLiteral("A"), ano).bind(QStringLiteral("S"), serie).bind(QStringLiteral("N"), num)
                .bind(QStringLiteral("F"), QDateTime(c.fecha, QTime(0, 0))).bind(QStringLiteral("FP"), d.formaPago)
                .bind(QStringLiteral("C"), c.cliente).bind(QStringLiteral("R"), d.razon).bind(QStringLiteral("D"), d.direccion)
                .bind(QStringLiteral("CP"), d.cp).bind(QStringLiteral("L"), d.localidad).bind(QStringLiteral("P"), d.provincia)
                .bind(QStringLiteral("NIF"), d.nif).bind(QStringLiteral("S1"), b.Subtotal).bind(QStringLiteral("B1"), b.Base)
                .bind(QStringLiteral("I1"), b.IVA).bind(QStringLiteral("R1"), b.RE).bind(QStringLiteral("ST"), t.Subtotal)
                .bind(QStringLiteral("B"), t.BaseImponible).bind(QStringLiteral("RE"), c.recargo).bind(QStringLiteral("RT"), t.RETotal)
                .bind(QStringLiteral("IT"), t.IVATotal + t.RETotal).bind(QStringLiteral("T"), t.Total)
                .bind(QStringLiteral("E"), presupuesto ? QString::fromUtf8(kEstadosPresupuesto[i % 3]) : QStringLiteral("Pendiente de facturar"));
            // The quotations' statement has no :FE parameter, so it is bound for delivery notes
            // alone.
            if (!presupuesto) h.bind(QStringLiteral("FE"), c.fecha);
            // The header goes in after its lines because its totals come from them.
            h.execute();
        }
    };
    // At scale 1 this makes six quotations, and the three states, taken in turn, appear twice
    // each.
    documentos(QStringLiteral("PRESUPUESTOS"), QStringLiteral("P"), 6 * scale_, true);
    documentos(QStringLiteral("ALBARANES"), QStringLiteral("A"), 6 * scale_, false);

    // ---- customers' tariffs by concept and by weight (the customers that price that way) ----
    {
        // The key columns common to both tables; the VALUES lists must keep this order, beginning
        // with the literal company 1.
        const QString ks = QStringLiteral("EMPRESA, CODCLIENTE, TARIFA, CODIGO");
        db::Query tc(tr, QStringLiteral("INSERT INTO TARIFACONCEPTO (%1, CONCEPTO, UNITARIO, IMPORTE, IMPORTE2, IMPORTE3) "
                                        "VALUES (1, :C, :T, :L, :K, :U, :P1, :P2, :P3)").arg(ks));
        db::Query tp(tr, QStringLiteral("INSERT INTO TARIFAPESO (%1, PESOINICIO, PESOFINAL, UNITARIO, IMPORTE, IMPORTE2, IMPORTE3) "
                                        "VALUES (1, :C, :T, :L, :D, :H, :U, :P1, :P2, :P3)").arg(ks));
        // Customers priced in another way are left out here. The order by tariff number also
        // decides which tariff gets which random draws, so without it the prices could change
        // between runs.
        db::Query tarifas(tr, QStringLiteral("SELECT T.IDTARIFA, T.CLIENTE, C.TIPOTARIFA FROM TARIFAS T JOIN CLIENTES C ON C.EMPRESA = T.EMPRESA "
                                             "AND C.CODIGO = T.CLIENTE WHERE T.EMPRESA = 1 AND C.TIPOTARIFA IN ('Concepto', 'Peso') "
                                             "ORDER BY T.IDTARIFA"));
        tarifas.execute();
        struct T { int id, cliente; bool concepto; };
        // The tariffs are read in full first, and the inserts run afterwards from this list.
        std::vector<T> lista;
        while (tarifas.next()) lista.push_back({tarifas.field(0).asInt(), tarifas.field(1).asInt(), tarifas.field(2).asString() == QLatin1String("Concepto")});
        for (const T& t : lista) {
            if (t.concepto) {
                int n = 0;
                for (const Concepto& k : kConceptos) {
                    // The middle of the range, give or take 10: 420 to 980 gives 690 to 710. Even
                    // the lowest range, 18 to 35, has its middle at 26 and so stays positive. The
                    // second and third prices add a quarter and a half in whole numbers, so 705
                    // gives 881 and 1057.
                    const int precio = (k.desde + k.hasta) / 2 + g.in(-10, 10);
                    tc.bind(QStringLiteral("C"), t.cliente).bind(QStringLiteral("T"), t.id).bind(QStringLiteral("L"), ++n)
                        .bind(QStringLiteral("K"), QString::fromUtf8(k.texto)).bind(QStringLiteral("U"), 1)
                        .bind(QStringLiteral("P1"), Currency::fromInt(precio)).bind(QStringLiteral("P2"), Currency::fromInt(precio * 5 / 4))
                        .bind(QStringLiteral("P3"), Currency::fromInt(precio * 3 / 2)).execute();
                }
            } else {
                // Each band starts one above the end of the one before, so a whole weight falls in
                // a single band.
                const int bandas[][2] = {{0, 5000}, {5001, 12000}, {12001, 20000}, {20001, 28000}};
                for (int b = 0; b < 4; ++b) {
                    // The sum is in hundredths and the raw value in ten-thousandths, hence the
                    // factor of 100. The first band costs 1.80 to 1.89 and the last 2.55 to 2.64;
                    // a step of 25 is larger than the random part, so the price rises with every
                    // band.
                    const Currency precio = Currency::fromRaw(qint64(180 + 25 * b + g.in(0, 9)) * 100);   // per tonne
                    // Raw 12500 and 15000 are the factors 1.25 and 1.5: a first price of 1.80
                    // gives 2.25 and 2.70.
                    tp.bind(QStringLiteral("C"), t.cliente).bind(QStringLiteral("T"), t.id).bind(QStringLiteral("L"), b + 1)
                        .bind(QStringLiteral("D"), Currency::fromInt(bandas[b][0])).bind(QStringLiteral("H"), Currency::fromInt(bandas[b][1]))
                        .bind(QStringLiteral("U"), 0).bind(QStringLiteral("P1"), precio)
                        .bind(QStringLiteral("P2"), precio * Currency::fromRaw(12500)).bind(QStringLiteral("P3"), precio * Currency::fromRaw(15000))
                        .execute();
                }
            }
        }
    }

    // ---- carriers' and drivers' tariffs: one a year of each kind for the first collaborators ----
    const auto tarifasTercero = [&](const QString& cabecera, const QString& titular, const QStringList& lineas, int codigo, int id,
                                    const QString& nombre) {
        // Table and column names cannot be bound, so they are put into the text. The list must
        // hold, in order, the tables for kilometres, routes, concepts and weights, then the
        // holder's column in the first three and the holder's column in the weight table, which is
        // named differently.
        db::Query h(tr, QStringLiteral("INSERT INTO %1 (EMPRESA, IDTARIFA, ANO, FECHAINICIO, FECHAFIN, DESCRIPCION, %2) "
                                       "VALUES (1, :I, :A, :FI, :FF, :D, :C)").arg(cabecera, titular));
        // Valid for the whole calendar year of the demo's day: for 30 June 2026, from 1 January to
        // 31 December 2026.
        h.bind(QStringLiteral("I"), id).bind(QStringLiteral("A"), today.year()).bind(QStringLiteral("FI"), QDate(today.year(), 1, 1))
            .bind(QStringLiteral("FF"), QDate(today.year(), 12, 31))
            .bind(QStringLiteral("D"), QStringLiteral("Tarifa %1 %2").arg(today.year()).arg(nombre)).bind(QStringLiteral("C"), codigo).execute();
        // Kilometre bands, routes from the port, concepts and weight bands, each in its own table.
        db::Query km(tr, QStringLiteral("INSERT INTO %1 (EMPRESA, %2, TARIFA, CODIGO, KMINICIO, KMFINAL, UNITARIO, IMPORTE) "
                                        "VALUES (1, :C, :T, :L, :K0, :K1, :U, :P)").arg(lineas[0], lineas[4]));
        // The first two bands have a fixed price, 140 to 160 and 230 to 250. The last two are
        // marked UNITARIO, with 1.00 and 0.95, and draw no random number, so turning a band from
        // one sort into the other shifts the draws that follow.
        const int bandas[][2] = {{0, 50}, {51, 150}, {151, 400}, {401, 2000}};
        for (int b = 0; b < 4; ++b)
            km.bind(QStringLiteral("C"), codigo).bind(QStringLiteral("T"), id).bind(QStringLiteral("L"), b + 1)
                .bind(QStringLiteral("K0"), bandas[b][0]).bind(QStringLiteral("K1"), bandas[b][1]).bind(QStringLiteral("U"), b < 2 ? 0 : 1)
                .bind(QStringLiteral("P"), b < 2 ? Currency::fromInt(140 + 90 * b + g.in(0, 20)) : Currency::fromRaw(11000 - 500 * b)).execute();
        // Every route leaves from town 1, which is written in the statement, and UNITARIO is 0.
        db::Query od(tr, QStringLiteral("INSERT INTO %1 (EMPRESA, %2, TARIFA, CODIGO, CODORIGEN, CODDESTINO, UNITARIO, IMPORTE) "
                                        "VALUES (1, :C, :T, :L, 1, :D, 0, :P)").arg(lineas[1], lineas[4]));
        for (int d = 2; d <= 6; ++d)
            od.bind(QStringLiteral("C"), codigo).bind(QStringLiteral("T"), id).bind(QStringLiteral("L"), d - 1).bind(QStringLiteral("D"), d)
                .bind(QStringLiteral("P"), Currency::fromInt(95 + kTownKm[d - 1] * 2 + g.in(0, 15))).execute();
        db::Query co(tr, QStringLiteral("INSERT INTO %1 (EMPRESA, %2, TARIFA, CODIGO, CONCEPTO, UNITARIO, IMPORTE) "
                                        "VALUES (1, :C, :T, :L, :K, 1, :P)").arg(lineas[2], lineas[4]));
        // Takes concepts 3 to 6, from the waiting hour on, at four fifths of their lowest price
        // plus up to 5. The division drops the fraction: 30 gives 24, and 18 gives 14.
        for (int n = 0; n < 4; ++n)
            co.bind(QStringLiteral("C"), codigo).bind(QStringLiteral("T"), id).bind(QStringLiteral("L"), n + 1)
                .bind(QStringLiteral("K"), QString::fromUtf8(kConceptos[n + 3].texto))
                .bind(QStringLiteral("P"), Currency::fromInt(kConceptos[n + 3].desde * 4 / 5 + g.in(0, 5))).execute();
        // The weight table names its holder's column in its own way, hence lineas[5] where the
        // other three use lineas[4].
        db::Query pe(tr, QStringLiteral("INSERT INTO %1 (EMPRESA, %2, TARIFA, CODIGO, PESOINICIO, PESOFINAL, UNITARIO, IMPORTE) "
                                        "VALUES (1, :C, :T, :L, :D, :H, 0, :P)").arg(lineas[3], lineas[5]));
        // Two bands are enough here, with fixed prices of 150 to 159 and 180 to 189.
        const int pesos[][2] = {{0, 12000}, {12001, 28000}};
        for (int b = 0; b < 2; ++b)
            pe.bind(QStringLiteral("C"), codigo).bind(QStringLiteral("T"), id).bind(QStringLiteral("L"), b + 1)
                .bind(QStringLiteral("D"), Currency::fromInt(pesos[b][0])).bind(QStringLiteral("H"), Currency::fromInt(pesos[b][1]))
                .bind(QStringLiteral("P"), Currency::fromInt(150 + 30 * b + g.in(0, 9))).execute();
    };
    {
        // Carrier 1 is skipped by the query, so at most nTrans - 1 remain: with three carriers at
        // scale 1 this gives 2, not 3.
        const int n = std::min(3 * scale_, nTrans - 1);
        db::Query q(tr, QStringLiteral("SELECT FIRST %1 CODIGO, NOMBRE FROM TRANSPORTISTAS WHERE EMPRESA = 1 AND CODIGO > 1 ORDER BY CODIGO").arg(n));
        q.execute();
        std::vector<std::pair<int, QString>> t;
        while (q.next()) t.emplace_back(q.field(0).asInt(), q.field(1).asString());
        // Numbers start at 1 here and again for the drivers below, whose tariffs are kept in
        // tables of their own.
        int id = 0;
        for (const auto& [codigo, nombre] : t)
            tarifasTercero(QStringLiteral("TARIFASTRANSPORTISTA"), QStringLiteral("TRANSPORTISTA"),
                           {QStringLiteral("TARIFAKMTRANSPORTISTA"), QStringLiteral("TARIFAORIGENDESTINOTRANSPOR"),
                            QStringLiteral("TARIFACONCEPTOTRANSPORTISTA"), QStringLiteral("TARIFATRANSPESO"),
                            QStringLiteral("CODTRANSPORTISTA"), QStringLiteral("TRANSPORTISTA")},
                           codigo, ++id, nombre);
    }
    {
        // No driver is skipped, so the limit is the full number of drivers.
        const int n = std::min(3 * scale_, nCond);
        // In SQL a null name or surname makes the joined text null. The name ends up in the
        // tariff's description; the link to the driver is the code.
        db::Query q(tr, QStringLiteral("SELECT FIRST %1 CODIGO, NOMBRE || ' ' || APELLIDO1 FROM CONDUCTORES WHERE EMPRESA = 1 ORDER BY CODIGO").arg(n));
        q.execute();
        std::vector<std::pair<int, QString>> c;
        while (q.next()) c.emplace_back(q.field(0).asInt(), q.field(1).asString());
        int id = 0;
        for (const auto& [codigo, nombre] : c)
            tarifasTercero(QStringLiteral("TARIFASCONDUCTOR"), QStringLiteral("CONDUCTOR"),
                           {QStringLiteral("TARIFAKMCONDUCTOR"), QStringLiteral("TARIFAORIGENDESTINOCONDUCTOR"),
                            QStringLiteral("TARIFACONCEPTOCONDUCTOR"), QStringLiteral("TARIFACONDPESO"),
                            QStringLiteral("CODCONDUCTOR"), QStringLiteral("CONDUCTOR")},
                           codigo, ++id, nombre);
    }

    // ---- cheques: promissory notes of the company to its creditors (named by their code, as the
    // cheque window keeps a known receiver) ----
    {
        db::Query q(tr, QStringLiteral("SELECT CODIGO, RAZONSOCIAL, TIPOVIA, DIRECCION, NUMERO, CODPOSTAL, LOCALIDAD FROM PROVEEDORES "
                                       "WHERE EMPRESA = 1 AND ESACREEDOR = 1 ORDER BY CODIGO"));
        q.execute();
        struct A { int codigo; QString nombre, domicilio; };
        // Creditors are collected first because the cheques go round them by index, possibly more
        // than once. The address is put together on one line, like "Calle Mayor, 5 - 46001
        // Valencia".
        std::vector<A> acreedores;
        while (q.next())
            acreedores.push_back({q.field(0).asInt(), q.field(1).asString(),
                                  QStringLiteral("%1 %2, %3 - %4 %5").arg(q.field(2).asString(), q.field(3).asString(), q.field(4).asString(),
                                                                        q.field(5).asString(), q.field(6).asString())});
        db::Query ch(tr, QStringLiteral(
            "INSERT INTO CHEQUES (EMPRESA, ANO, CODIGO, BANCOCODIGO, FECHAEMISION, FECHAVENCIMIENTO, IMPORTE, TIPORECEPTOR, CODIGORECEPTOR, "
            "TDOCU, TDOCUDC, CHEQUE, CHEQUEDC, DOMICILIO, LUGAREMISION, IMPORTEENLETRAS, FECHAIMPRESION) "
            "VALUES (1, :A, :C, 1, :FE, :FV, :I, 'Acreedor', :R, :TD, :TDC, :CH, :CHDC, :D, 'Valencia', :L, :FI)"));
        // Cheque codes count up separately in each year of issue, as the documents above do.
        QHash<int, int> numero;
        // Four cheques per scale step, but no more than one per creditor and step: three creditors
        // give 3 at scale 1 and 6 at scale 2. Without creditors the count is 0, and the loop's own
        // test also keeps the remainder below from dividing by zero.
        const int cuantos = std::min<int>(4 * scale_, int(acreedores.size()) * scale_);
        const qint64 talonario = 4721;
        for (int i = 0; i < cuantos && !acreedores.empty(); ++i) {
            const A& a = acreedores[size_t(i) % acreedores.size()];
            // At least five days back, so no cheque is dated on or after the demo's day; for 30
            // June the dates run from 2 March to 25 June.
            const QDate emision = today.addDays(-g.in(5, 120));
            const int ano = emision.year(), codigo = ++numero[ano];
            // Drawn in hundredths and scaled to the raw ten-thousandths, which gives amounts from
            // 150.00 to 2400.00 with cents.
            const Currency importe = Currency::fromRaw(qint64(g.in(15000, 240000)) * 100);
            // Unlike the code, the printed number runs on without regard to the year: 1830400,
            // 1830401 and so on.
            const qint64 cheque = 1830400 + i;
            // Both check digits are computed from the numbers stored beside them, and the amount
            // in words from the same importe, so the parts of a cheque agree. If no digit can be
            // worked out for the cheque number, 0 is stored. It falls due 60 days after issue and
            // counts as printed on the day of issue.
            ch.bind(QStringLiteral("A"), ano).bind(QStringLiteral("C"), codigo).bind(QStringLiteral("FE"), emision)
                .bind(QStringLiteral("FV"), emision.addDays(60)).bind(QStringLiteral("I"), importe).bind(QStringLiteral("R"), a.codigo)
                .bind(QStringLiteral("TD"), talonario)
                .bind(QStringLiteral("TDC"), cheques::DigitoTDocu(talonario)).bind(QStringLiteral("CH"), cheque)
                .bind(QStringLiteral("CHDC"), cheques::DigitoCheque(QString::number(talonario), QString::number(cheque)).value_or(0))
                .bind(QStringLiteral("D"), a.domicilio).bind(QStringLiteral("L"), cheques::EnLetras(importe))
                .bind(QStringLiteral("FI"), emision).execute();
        }
    }
}

} // namespace tools::demo
