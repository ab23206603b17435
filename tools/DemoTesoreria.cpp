// Treasury of the demo company: bank accounts of carriers, suppliers and creditors, received
// invoices with their lines and due dates (carrier invoices billing their trips), collections
// and payments, and remittances in every state. Drawn from its own random source and from what
// the earlier tables wrote (read back in the same transaction), so the same day and scale give
// the same rows.
#include <QCryptographicHash>
#include <QDate>
#include <QHash>
#include <QMap>
#include <QSet>
#include <algorithm>
#include <map>
#include <vector>

#include "base/UtilidadesDigitosControl.h"
#include "tools/DemoFill.h"

namespace tools::demo {

namespace {

// Fills the demo's money side in one long pass: it reads what earlier tables hold, builds
// everything in memory, then inserts it. Received invoices come first, since payments point at
// them; movements and remittances follow, then entry numbers across all three, and the inserts
// last. The structs are the working records of that pass, linked by pointers and vector positions
// instead of database codes, which are drawn only on writing. Each random draw comes from one
// local source, so the order of draws is part of the result.
struct Entidad { const char* nombre; const char* codigo; const char* bic; };
const Entidad kEntidades[] = {
    {"CaixaBank", "2100", "CAIXESBBXXX"},      {"BBVA", "0182", "BBVAESMMXXX"},
    {"Banco Santander", "0049", "BSCHESMMXXX"}, {"Banco Sabadell", "0081", "BSABESBBXXX"},
    {"Bankinter", "0128", "BKBKESMMXXX"},       {"Cajamar", "3058", "CCRIES2AXXX"},
    {"Ibercaja", "2085", "CAZRES2ZXXX"},        {"Kutxabank", "2095", "BASKES2BXXX"},
    {"Unicaja", "2103", "UCJAES2MXXX"},         {"Caixa Popular", "3159", "BCOEESMM159"}};

// One check digit of a Spanish account code (weights 1, 2, 4, 8, 5, 10, 9, 7, 3, 6).
int digitoCcc(const QString& diez)
{
    // The weighted sum is taken modulo 11 and subtracted from 11, which gives 1 to 11; the two
    // results that are not a single digit are mapped, 11 to 0 and 10 to 1. For bank 2100 and
    // office 0001 the input is "0021000001": 2*4 + 1*8 + 1*6 = 22, remainder 0, so d is 11 and the
    // digit is 0. The input must hold at least ten digits, as the loop indexes without checking.
    static const int pesos[] = {1, 2, 4, 8, 5, 10, 9, 7, 3, 6};
    int suma = 0;
    for (int i = 0; i < 10; ++i) suma += diez[i].digitValue() * pesos[i];
    const int d = 11 - suma % 11;
    return d == 11 ? 0 : d == 10 ? 1 : d;
}

// A Spanish account both in its separate parts and as an IBAN. The parts are strings because
// leading zeros count, as in bank "0049" or office "0007".
struct Cuenta {
    QString entidad, codEntidad, oficina, dc, numero, iban, bic;
};

// Draws bank, office and number in that order and derives the rest, so the parts, the check digits
// and the IBAN agree with each other.
Cuenta nuevaCuenta(Rng& r)
{
    const Entidad& e = r.pick(kEntidades);
    Cuenta c;
    c.entidad = QString::fromUtf8(e.nombre);
    c.codEntidad = QString::fromLatin1(e.codigo);
    c.oficina = QString::number(r.in(1, 9999)).rightJustified(4, u'0');
    // Ten digits do not fit a 32-bit int, so the number is drawn as two halves of five digits.
    // Starting each half at 10000 keeps it five digits long without padding.
    c.numero = QString::number(r.in(10000, 99999)) + QString::number(r.in(10000, 99999));
    // The first digit covers bank and office, only eight digits, so "00" goes in front to reach
    // the ten that digitoCcc reads. The second covers the account number, which already has ten.
    c.dc = QString::number(digitoCcc(QStringLiteral("00") + c.codEntidad + c.oficina)) +
           QString::number(digitoCcc(c.numero));
    c.iban = CalculaIBAN(c.codEntidad + c.oficina + c.dc + c.numero);
    c.bic = QString::fromLatin1(e.bic);
    return c;
}

db::Value fechaONulo(const QDate& d) { return d.isValid() ? db::Value(d) : db::Value(db::Null{}); }
// Zero is the working records' mark for "none" in codes, entry numbers and expense types, and this
// turns it into NULL on writing. A column where 0 is a real value must not go through here.
db::Value enteroONulo(int v) { return v > 0 ? db::Value(qint64(v)) : db::Value(db::Null{}); }

// A 32-character identifier of a SEPA file written for the remittance, stable for the demo.
QString idSepa(const QString& semilla)
{
    // MD5 gives 16 bytes, hence 32 hexadecimal digits. The same seed gives the same text; as the
    // seed holds the remittance code, the identifiers repeat only when the generator hands out the
    // same codes.
    return QString::fromLatin1(QCryptographicHash::hash(semilla.toUtf8(), QCryptographicHash::Md5).toHex()).toUpper();
}

// Someone who issues invoices to the company. Carriers, suppliers and creditors share this record,
// and tipo, together with codigo, tells them apart; a carrier and a supplier may have the same
// code.
struct Emisor {
    QString tipo;   // "Transportista", "Proveedor", "Acreedor"
    int codigo = 0;
    QString nombre;
    Currency irpf;
    int formaPago = 1;
    bool gasolinera = false;
    // Stays 0 until the accounts are created, which has to happen before invoices and payments are
    // written, because both take the counterparty's account from here.
    int banco = 0;   // preferred account
    QString cuenta;  // the expense sub-account of a supplier's or creditor's invoices
};

struct LineaRec {
    QString concepto, tipoUnidades;
    Currency unidades, precio, importe;
    // albAno and albNumero name the trip that a carrier's line bills and stay 0 on other lines.
    // tipoGasto and vehiculo likewise use 0 for none, written as NULL.
    int tipoGasto = 0, vehiculo = 0, albAno = 0, albNumero = 0;
};

struct Recibida {
    int slot = 0;
    // Points into one of the three issuer vectors and does not own it, so those vectors must not
    // grow or be reordered once invoices exist. It is null only while an invoice is being built; a
    // slot that finds no issuer is dropped.
    const Emisor* emisor = nullptr;
    // pago stays invalid until a payment settles the whole invoice; a part payment leaves it
    // unset, so the payment date is written as NULL.
    QDate fecha, recepcion, operacion, vto, pago;
    int ano = 0, numero = 0, dias = 0, medio = 1, bancoPropio = 1, tipoGasto = 0;
    QString facturaNumero, concepto;
    std::vector<LineaRec> lineas;
    Currency base, iva, retencion, total;
    bool pagada = false, asentada = false;
    int asiento = 0;
};

struct Vto {
    QString tipo;   // "FAC" issued, "REC" received
    int ano = 0;
    QString serie;
    int numero = 0, codigo = 1;
    Currency importe;   // as the movement assigns it (received: negative)
};

// One collection or payment. Money in is positive and money out negative, and importe equals the
// sum of the amounts in vtos, whether the movement stands alone or gathers several due items in a
// remittance.
struct Movimiento {
    QString contraTipo;
    // remesa is a position in the vector of remittances, not a database code, with -1 for none.
    // The real code is looked up on writing.
    int contraCodigo = 0, medio = 1, banco = 1, bancoCliente = 0, remesa = -1;
    QDate vencimiento, recepcion, negociacion, fechaAsiento;
    Currency importe;
    QString pagareSerie, observaciones;
    int pagareNumero = 0;
    bool asentar = false;
    int ejercicio = 0, asiento = 0, codigo = 0;
    std::vector<Vto> vtos;
};

// medio 4 is a direct debit to customers and 1 a transfer to carriers. estado runs from 0, being
// prepared, through 1, file sent, to 2, confirmed; only those in state 2 are given a posting here.
struct Remesa {
    int medio = 4, estado = 0, destino = 1;
    QDate creacion, impGen, cargo;
    bool asentar = false;
    int asiento = 0, codigo = 0;
};

// One due item of an issued invoice, not one invoice: an invoice with two due items gives two of
// these, with the same number and different vto.
struct Emitida {
    int ano = 0, numero = 0, vto = 1, cliente = 0, formaPago = 0, medio = 1;
    QString serie;
    QDate fecha, vencimiento;
    bool pagada = false;
    Currency importe;
};

} // namespace

// Works inside the caller's transaction and expects the company, terms, carriers, suppliers,
// customers, vehicles, trips and issued invoices to be there already. It appends to the tables
// without clearing them, so a second run over the same data would add a second set of movements.
void DemoFill::treasury()
{
    // A fixed seed in a local source keeps this step apart from the draws of other steps. Adding,
    // removing or moving a draw changes the values that come after it.
    Rng rt{0x7e50u};

    // ---- payment terms, instruments and the company's banks, as the earlier tables left them ----
    struct Plazo { int dias = 0, medio = 1, banco = 1; };
    QHash<int, Plazo> plazos;
    {
        db::Query q(tr, QStringLiteral("SELECT CODIGO, DIASVENCIMIENTO, MEDIOPAGO, BANCO FROM FORMAPAGO WHERE EMPRESA = :E"));
        q.bind("E", kEmpresa).execute();
        // A term without an instrument or a bank falls back to 1 for either.
        while (q.next())
            plazos.insert(q["CODIGO"].asInt(), {q["DIASVENCIMIENTO"].asInt(), q["MEDIOPAGO"].isNull() ? 1 : q["MEDIOPAGO"].asInt(),
                                                q["BANCO"].isNull() ? 1 : q["BANCO"].asInt()});
    }
    QHash<int, int> reglaAsiento;   // MEDIOPAGO.ASIENTOFECHA
    {
        db::Query q(tr, QStringLiteral("SELECT CODIGO, ASIENTOFECHA FROM MEDIOPAGO"));
        q.execute();
        while (q.next()) reglaAsiento.insert(q["CODIGO"].asInt(), q["ASIENTOFECHA"].asInt());
    }
    QList<int> bancosEmpresa;
    {
        db::Query q(tr, QStringLiteral("SELECT CODIGO FROM CUENTASBANCOSEMPRESA WHERE EMPRESA = :E ORDER BY CODIGO"));
        q.bind("E", kEmpresa).execute();
        while (q.next()) bancosEmpresa << q["CODIGO"].asInt();
    }
    // Movements and remittances need an account of the company, so without one the step ends here,
    // before it has written anything.
    if (bancosEmpresa.isEmpty()) return;
    // Collections go to the first account and payments leave from the second, so both show
    // activity; with a single account it serves for both.
    const int bancoCobros = bancosEmpresa.first();
    const int bancoPagos = bancosEmpresa.size() > 1 ? bancosEmpresa[1] : bancosEmpresa.first();

    // Direct debits need the creditor identifier on the destination account: "ES", check digits,
    // business code "000" and the company's tax number.
    {
        db::Query e(tr, QStringLiteral("SELECT CIF FROM EMPRESAS WHERE CODIGO = :E"));
        e.bind("E", kEmpresa).execute();
        const QString cif = e.next() ? e["CIF"].asString().trimmed().toUpper() : QString();
        if (!cif.isEmpty()) {
            // The check digits come from the tax number followed by "ES00", with letters turned
            // into digits; the business code "000" takes no part in the sum. The result is 98
            // minus the remainder, padded to two places: a remainder of 90 gives "08".
            const int resto = Modulo97(LetrasADigitos(cif + QStringLiteral("ES00")));
            const QString id = QStringLiteral("ES") + QString::number(98 - resto).rightJustified(2, u'0') + QStringLiteral("000") + cif;
            // Only accounts still without an identifier are filled, so one set earlier is kept.
            db::Query u(tr, QStringLiteral("UPDATE CUENTASBANCOSEMPRESA SET REFERENCIAPRESENTADOR = :R, SUFIJOORDENANTE = :S "
                                           "WHERE EMPRESA = :E AND REFERENCIAPRESENTADOR IS NULL"));
            u.bind("R", id).bind("S", "000").bind("E", kEmpresa).execute();
        }
    }
    // ---- counterparties and their bank accounts ----
    std::vector<Emisor> transportistas, proveedores, acreedores;
    {
        // Carrier 1 is left out here and in the trips query below, so it neither gets accounts nor
        // issues invoices; its tractor units are the vehicles charged with fuel and repairs.
        db::Query q(tr, QStringLiteral("SELECT CODIGO, NOMBRE, TIPOIRPF, FORMAPAGO FROM TRANSPORTISTAS "
                                       "WHERE EMPRESA = :E AND CODIGO > 1 ORDER BY CODIGO"));
        q.bind("E", kEmpresa).execute();
        while (q.next())
            transportistas.push_back({QStringLiteral("Transportista"), q["CODIGO"].asInt(), q["NOMBRE"].asString(),
                                      q["TIPOIRPF"].asCurrency(), q["FORMAPAGO"].isNull() ? 1 : q["FORMAPAGO"].asInt(), false, 0});
    }
    {
        // The subquery takes the first expense account of each supplier by code. Suppliers and
        // creditors share this table and so one run of codes, and ESACREEDOR decides which list a
        // row joins.
        db::Query q(tr, QStringLiteral("SELECT P.CODIGO, P.NOMBRE, P.ESACREEDOR, P.ESGASOLINERA, P.TIPOIRPF, P.FORMAPAGO, "
                                       "(SELECT FIRST 1 K.CUENTA FROM PROVEEDORESCUENTASCONTABLES K WHERE K.EMPRESA = P.EMPRESA "
                                       "AND K.PROVEEDOR = P.CODIGO ORDER BY K.CODIGO) AS CUENTA FROM PROVEEDORES P "
                                       "WHERE P.EMPRESA = :E ORDER BY P.CODIGO"));
        q.bind("E", kEmpresa).execute();
        while (q.next()) {
            const bool acreedor = q["ESACREEDOR"].asInt() == 1;
            Emisor e{acreedor ? QStringLiteral("Acreedor") : QStringLiteral("Proveedor"), q["CODIGO"].asInt(), q["NOMBRE"].asString(),
                     q["TIPOIRPF"].asCurrency(), q["FORMAPAGO"].isNull() ? 1 : q["FORMAPAGO"].asInt(), q["ESGASOLINERA"].asInt() == 1, 0,
                     q["CUENTA"].asString().trimmed()};
            (acreedor ? acreedores : proveedores).push_back(e);
        }
    }
    {
        // Both inserts share these two lists, which must keep the same order and length. Only the
        // table, the owner's column and the three key values in front differ.
        const char* columnas = "ENTIDAD, LOCALIDAD, PAIS, CODENTIDAD, CODOFICINA, CODDC, CODNUMCUENTA, IBAN, BICSWIFT, "
                               "IBAN1, IBAN2, IBAN3, IBAN4, IBAN5, IBAN6";
        const char* valores = ":ENT, :LOC, 'España', :CE, :CO, :DC, :NUM, :IBAN, :BIC, :I1, :I2, :I3, :I4, :I5, :I6";
        db::Query bt(tr, QStringLiteral("INSERT INTO TRANSPORTISTASBANCOS (EMPRESA, TRANSPORTISTA, CODIGO, %1) VALUES (:E, :T, :C, %2)")
                             .arg(QString::fromLatin1(columnas), QString::fromLatin1(valores)));
        db::Query bp(tr, QStringLiteral("INSERT INTO PROVEEDORESBANCOS (EMPRESA, PROVEEDOR, CODIGO, %1) VALUES (:E, :T, :C, %2)")
                             .arg(QString::fromLatin1(columnas), QString::fromLatin1(valores)));
        db::Query pt(tr, QStringLiteral("UPDATE TRANSPORTISTAS SET BANCOPREFERIDO = :B WHERE EMPRESA = :E AND CODIGO = :C"));
        db::Query pp(tr, QStringLiteral("UPDATE PROVEEDORES SET BANCOPREFERIDO = :B WHERE EMPRESA = :E AND CODIGO = :C"));
        const char* localidades[] = {"Valencia", "Castellón de la Plana", "Alicante", "Madrid", "Murcia", "Zaragoza"};
        // Creates the accounts of one issuer and marks the first as preferred, both in the
        // database and in e.banco. It takes the issuer by reference because the payments built
        // later read that field. Suppliers' accounts are numbered from 1 within each supplier.
        auto alta = [&](db::Query& q, db::Query& preferido, Emisor& e, bool esTransportista, int cuantas) {
            for (int n = 1; n <= cuantas; ++n) {
                const Cuenta c = nuevaCuenta(rt);
                // Carriers' accounts take their codes from the generator the carrier window uses.
                const int codigo = esTransportista ? int(db::nextGeneratorValue(tr, QStringLiteral("GEN_TRANSPORTISTASBANCOS_ID"))) : n;
                q.bind("E", kEmpresa).bind("T", e.codigo).bind("C", codigo).bind("ENT", c.entidad)
                    .bind("LOC", rt.pick(localidades)).bind("CE", c.codEntidad).bind("CO", c.oficina).bind("DC", c.dc)
                    .bind("NUM", c.numero).bind("IBAN", c.iban).bind("BIC", c.bic);
                // A Spanish IBAN has 24 characters, which makes six groups of four: group 0 is the
                // country and check digits, group 1 the bank, group 2 the office.
                for (int g = 0; g < 6; ++g) q.bind(QStringLiteral("I%1").arg(g + 1), c.iban.mid(g * 4, 4));
                q.execute();
                if (n == 1) e.banco = codigo;
            }
            preferido.bind("B", e.banco).bind("E", kEmpresa).bind("C", e.codigo).execute();
        };
        // The third carrier of each five gets two accounts, the others one.
        for (size_t i = 0; i < transportistas.size(); ++i) alta(bt, pt, transportistas[i], true, i % 5 == 2 ? 2 : 1);
        // The counter runs on from suppliers into creditors, so the pattern of one in three with
        // two accounts does not restart. With four suppliers the first creditor has n = 4, and 4 %
        // 3 = 1 gives it two.
        int n = 0;
        for (auto* lista : {&proveedores, &acreedores})
            for (Emisor& e : *lista) alta(bp, pp, e, false, n++ % 3 == 1 ? 2 : 1);
    }

    // ---- received invoices: 30 per scale unit over the last eight months ----
    struct ViajeTr { int ano, codigo, transportista; QDate fecha; QString carga, descarga, pedido; Currency importe; bool facturado = false; };
    std::vector<ViajeTr> viajesTr;
    {
        // Only trip lines without a received invoice are summed, so a carrier is not billed twice
        // for a line already invoiced. The fixed order matters as well: trips become invoice lines
        // in the order they are read.
        db::Query q(tr, QStringLiteral(
            "SELECT V.ANO, V.CODIGO, V.FECHA, V.CODTRANSPORTISTA, V.POBCARGA, V.POBDESCARGA, V.ORDERCLIENTE, "
            "(SELECT SUM(L.TOTALTRANSPORTISTA) FROM VIAJESLINEAS L WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO "
            "AND L.CODVIAJE = V.CODIGO AND L.FACRECNUMERO IS NULL) AS IMPORTE "
            "FROM VIAJES V WHERE V.EMPRESA = :E AND V.CODTRANSPORTISTA > 1 AND V.ESTADO = 4 ORDER BY V.FECHA, V.ANO, V.CODIGO"));
        q.bind("E", kEmpresa).execute();
        while (q.next()) {
            const Currency imp = q["IMPORTE"].asCurrency();
            // A trip whose pending lines add up to nothing would make an empty invoice line.
            if (imp <= Currency()) continue;
            viajesTr.push_back({q["ANO"].asInt(), q["CODIGO"].asInt(), q["CODTRANSPORTISTA"].asInt(), q["FECHA"].asDate(),
                                q["POBCARGA"].asString(), q["POBDESCARGA"].asString(), q["ORDERCLIENTE"].asString(), imp});
        }
    }
    // Holds addresses of elements of transportistas, which must not grow from here on. It also
    // tells whether the carrier of a trip is one that can issue invoices.
    QHash<int, const Emisor*> porTransportista;
    for (const Emisor& e : transportistas) porTransportista.insert(e.codigo, &e);
    std::vector<int> tractoras;
    {
        db::Query q(tr, QStringLiteral("SELECT CODIGO FROM VEHICULOS WHERE EMPRESA = :E AND CODTRANSPORTISTA = 1 "
                                       "AND TIPO = :T ORDER BY CODIGO"));
        q.bind("E", kEmpresa).bind("T", "Tractora").execute();
        while (q.next()) tractoras.push_back(q["CODIGO"].asInt());
    }

    const Currency kIva = money("21");
    const Currency kCien = money("100");
    // Amounts are rounded per line, and the invoice base is the sum of those rounded amounts, so
    // header and lines add up to the cent.
    auto linea = [](const QString& concepto, Currency unidades, Currency precio, const QString& tipoUnidades) {
        LineaRec l;
        l.concepto = concepto;
        l.unidades = unidades;
        l.precio = precio;
        l.importe = (unidades * precio).rounded(2);
        l.tipoUnidades = tipoUnidades;
        return l;
    };
    const int nRecibidas = 30 * scale_;
    std::vector<Recibida> recibidas;
    // A slot that finds no issuer or no lines adds no invoice, so this is the upper limit and not
    // the exact count.
    recibidas.reserve(nRecibidas);
    QHash<QString, int> numeroEmisor;   // the issuer's own numbering, per issuer and year
    const Currency uno = money("1");
    for (int i = 0; i < nRecibidas; ++i) {
        Recibida f;
        f.slot = i;
        // Two arrive today (so the current year always holds some), the rest back to eight months ago.
        f.fecha = today.addDays(i <= 1 ? 0 : -(i * 238 / std::max(1, nRecibidas - 1)) - rt.in(0, 1));
        // Late in the year eight months stay within it: the two oldest go to last December.
        if (nRecibidas >= 4 && i >= nRecibidas - 2 && f.fecha.year() == today.year())
            f.fecha = QDate(today.year() - 1, 12, i == nRecibidas - 1 ? 9 : 19);
        // Classes 0, 2, 5 and 7 try a carrier and 3, 6 and 9 a creditor; the rest go to a
        // supplier. A carrier slot without trips to bill becomes a supplier's invoice, so the real
        // share of carriers can be lower.
        const int clase = i % 10;   // 4 of 10 carriers, 3 suppliers, 3 creditors
        if (clase == 0 || clase == 2 || clase == 5 || clase == 7) {
            // The carrier with most trips delivered in the five weeks before, not yet invoiced.
            QMap<int, int> cuenta;
            // The window runs from 35 days before the invoice to the day before it. As the slots
            // go from today backwards, recent invoices claim their trips first and older ones take
            // what is left.
            for (const ViajeTr& v : viajesTr)
                if (!v.facturado && v.fecha < f.fecha && v.fecha >= f.fecha.addDays(-35) && porTransportista.contains(v.transportista))
                    ++cuenta[v.transportista];
            int elegido = 0, max = 0;
            // The map is walked in order of carrier code and only a higher count replaces the
            // choice, so a tie goes to the lowest code. An unordered container could settle ties
            // differently between runs.
            for (auto it = cuenta.begin(); it != cuenta.end(); ++it)
                if (it.value() > max) { max = it.value(); elegido = it.key(); }
            if (elegido) {
                f.emisor = porTransportista.value(elegido);
                for (ViajeTr& v : viajesTr) {
                    // This has to be the same window as in the count above, otherwise the chosen
                    // carrier could end up with other lines than those it was chosen for, or with
                    // none.
                    if (v.facturado || v.transportista != elegido || v.fecha >= f.fecha || v.fecha < f.fecha.addDays(-35)) continue;
                    // Marks the trip as taken so that no later slot bills it again; the flag lives
                    // only in memory.
                    v.facturado = true;
                    LineaRec l = linea(QStringLiteral("Transporte %1/%2    %3 - %4 ref. %5").arg(v.ano).arg(v.codigo)
                                           .arg(v.carga, v.descarga, v.pedido), uno, v.importe, QStringLiteral("Viaje"));
                    l.albAno = v.ano;
                    l.albNumero = v.codigo;
                    f.lineas.push_back(l);
                    // The operation date of a carrier's invoice is that of its latest trip.
                    if (!f.operacion.isValid() || v.fecha > f.operacion) f.operacion = v.fecha;
                }
                f.concepto = QStringLiteral("Servicios de transporte");
            }
        }
        if (!f.emisor) {
            const bool acreedor = (clase == 3 || clase == 6 || clase == 9) && !acreedores.empty();
            // A reference and not a copy: the invoice keeps the address of an element, which has
            // to outlive this block. Either kind stands in for the other when its list is empty.
            const auto& lista = acreedor || proveedores.empty() ? acreedores : proveedores;
            if (lista.empty()) continue;
            // Half the slot number plus a small draw moves through the list, so that invoices
            // spread over the issuers. For slot 11 with a draw of 2 and five suppliers, 5 + 2 = 7
            // and 7 % 5 = 2, the third one.
            f.emisor = &lista[size_t(i / 2 + rt.in(0, 3)) % lista.size()];
            const QString n = f.emisor->nombre;
            // Drawn for creditors too, although only fuel and workshop lines use it; moving it
            // into those branches would shift the draws that follow. All vehicle lines of an
            // invoice go to this one tractor.
            const int tractora = tractoras.empty() ? 0 : tractoras[size_t(rt.in(0, int(tractoras.size()) - 1))];
            if (f.emisor->gasolinera) {
                f.tipoGasto = 1;
                f.concepto = QStringLiteral("Suministro de combustible");
                const int repostajes = rt.in(2, 4);
                for (int k = 0; k < repostajes; ++k) {
                    // The price is put together as text: a draw of 4500 gives "1.4500", and 500
                    // litres then cost 725.00. The range keeps four digits, so the decimals need
                    // no padding.
                    LineaRec l = linea(QStringLiteral("Gasóleo A"), money(QString::number(rt.in(250, 780))),
                                       money(QStringLiteral("1.%1").arg(rt.in(3200, 5900))), QStringLiteral("Litros"));
                    l.tipoGasto = 1;
                    l.vehiculo = tractora;
                    f.lineas.push_back(l);
                }
                LineaRec ad = linea(QStringLiteral("AdBlue"), money(QString::number(rt.in(20, 60))), money("0.6900"),
                                    QStringLiteral("Litros"));
                ad.tipoGasto = 1;
                ad.vehiculo = tractora;
                f.lineas.push_back(ad);
            } else if (!acreedor) {
                f.tipoGasto = 5;
                // The kind of supplier is read from its name: one containing "Neum" sells and fits
                // tyres, any other bills workshop labour and parts.
                const bool neumaticos = n.contains(QStringLiteral("Neum"));
                f.concepto = neumaticos ? QStringLiteral("Neumáticos") : QStringLiteral("Reparaciones y mantenimiento");
                // Tyres are sold in pairs, and the same count goes into the fitting line, so a
                // draw of 3 gives six tyres and six fittings. Workshop invoices make the draw as
                // well but do not use it.
                const int unidades = rt.in(1, 4);
                LineaRec a = neumaticos ? linea(QStringLiteral("Neumático 315/70 R22.5 tracción"), money(QString::number(unidades * 2)),
                                                money(QString::number(rt.in(310, 420))), QStringLiteral("Unidades"))
                                        : linea(QStringLiteral("Mano de obra taller"), money(QString::number(rt.in(2, 9))),
                                                money("48"), QStringLiteral("Horas"));
                LineaRec b = neumaticos ? linea(QStringLiteral("Montaje y equilibrado"), money(QString::number(unidades * 2)),
                                                money("18"), QStringLiteral("Unidades"))
                                        : linea(QStringLiteral("Recambios y lubricantes"), uno,
                                                money(QString::number(rt.in(90, 900))), QStringLiteral("Unidades"));
                for (LineaRec* l : {&a, &b}) {
                    l->tipoGasto = 5;
                    l->vehiculo = tractora;
                    f.lineas.push_back(*l);
                }
            } else {
                struct Servicio { const char* clave; const char* concepto; int gasto; int min, max; };
                // clave is a piece of the creditor's name, gasto the expense type and min and max
                // the range of the price in whole units. The rows give a creditor the service its
                // name suggests.
                static const Servicio servicios[] = {
                    {"Gestor", "Gestión documental y aduanera de contenedores", 0, 120, 640},
                    {"Seguro", "Prima mensual seguro de flota y mercancías", 6, 900, 1900},
                    {"Asesor", "Honorarios asesoría laboral y nóminas", 0, 280, 450},
                    {"Telef", "Telefonía móvil y datos de la flota", 0, 160, 390},
                    {"Limpie", "Limpieza de instalaciones y cisternas", 0, 210, 520},
                    {"Autopist", "Peajes del periodo", 2, 300, 1400}};
                const Servicio* s = nullptr;
                // The search does not stop at a match, so with several matching fragments the last
                // row wins. Without a match s stays null and the lines below use a general
                // professional service between 150 and 600.
                for (const Servicio& x : servicios)
                    if (n.contains(QString::fromLatin1(x.clave))) s = &x;
                const QString concepto = s ? QString::fromUtf8(s->concepto) : QStringLiteral("Servicios profesionales");
                f.tipoGasto = s ? s->gasto : 0;
                f.concepto = concepto;
                LineaRec l = linea(concepto + QStringLiteral(" %1/%2").arg(f.fecha.month(), 2, 10, QChar('0')).arg(f.fecha.year()),
                                   uno, money(QString::number(s ? rt.in(s->min, s->max) : rt.in(150, 600))),
                                   QStringLiteral("Servicio"));
                l.tipoGasto = f.tipoGasto;
                f.lineas.push_back(l);
            }
        }
        if (f.lineas.empty()) continue;
        // Only the carrier branch has set this date; the other invoices take their own.
        if (!f.operacion.isValid()) f.operacion = f.fecha;
        // Arrival is up to three days after the invoice date but never in the future, which
        // matters for the invoices dated today.
        f.recepcion = std::min(today, f.fecha.addDays(rt.in(0, 3)));
        // An issuer whose term does not exist gets 30 days, instrument 1 and the collections
        // account.
        const Plazo p = plazos.value(f.emisor->formaPago, Plazo{30, 1, bancoCobros});
        f.dias = p.dias;
        f.medio = p.medio;
        // Carriers are paid in transfer files, each charged to one account, so they all use the
        // payments account whatever their term says.
        f.bancoPropio = f.emisor->tipo == QLatin1String("Transportista") ? bancoPagos : p.banco;
        f.vto = f.fecha.addDays(p.dias);
        for (const LineaRec& l : f.lineas) f.base += l.importe;
        // Tax and withholding are both worked out on the base and rounded separately, then one is
        // added and the other taken off. A base of 1000.00 with 1 % withheld gives 210.00 and
        // 10.00, so the total is 1200.00.
        f.iva = (f.base * kIva / kCien).rounded(2);
        f.retencion = (f.base * f.emisor->irpf / kCien).rounded(2);
        f.total = f.base + f.iva - f.retencion;
        // Most of what fell due is paid; now and then an old one is left open.
        f.pagada = f.vto < today.addDays(-5) && !rt.chance(12);
        // Older arrivals are mostly posted and recent ones mostly not. Either branch makes one
        // draw, so the sequence stays aligned.
        f.asentada = f.recepcion < today.addDays(-10) ? !rt.chance(20) : rt.chance(30);
        // The key joins type, code and year, since codes repeat between carriers and suppliers and
        // each issuer starts again at 1 in a new year.
        const QString clave = f.emisor->tipo + QString::number(f.emisor->codigo) + u'/' + QString::number(f.fecha.year());
        const int propio = ++numeroEmisor[clave];
        // Carriers use their plain count, as in "001" for the first. The others hide it in the
        // last digit of a larger number: a draw of 452 and a count of 3 give 4523, written
        // "04523".
        f.facturaNumero = f.emisor->tipo == QLatin1String("Transportista")
                              ? QStringLiteral("A-%1/%2").arg(f.fecha.year()).arg(propio, 3, 10, QChar('0'))
                              : QStringLiteral("F%1-%2").arg(f.fecha.year() % 100, 2, 10, QChar('0'))
                                    .arg(rt.in(100, 900) * 10 + propio, 5, 10, QChar('0'));
        recibidas.push_back(std::move(f));
    }
    // Numbered per year from 1 in date order, series "R" of the first branch.
    QString serieRec = QStringLiteral("R");
    {
        db::Query q(tr, QStringLiteral("SELECT SERIEFACREC FROM DELEGACIONES WHERE EMPRESA = :E AND CODIGO = 1"));
        q.bind("E", kEmpresa).execute();
        if (q.next() && !q["SERIEFACREC"].asString().trimmed().isEmpty()) serieRec = q["SERIEFACREC"].asString().trimmed();
    }
    // The sort comes after the last insertion and before pointers to these invoices are taken, as
    // it moves them. Being stable, it leaves invoices of one day in slot order, so their numbers
    // repeat from run to run.
    std::stable_sort(recibidas.begin(), recibidas.end(), [](const Recibida& a, const Recibida& b) { return a.fecha < b.fecha; });
    {
        QHash<int, int> numero;
        for (Recibida& f : recibidas) {
            f.ano = f.fecha.year();
            f.numero = ++numero[f.ano];
        }
    }
    // Both posted and unposted invoices in the current year and before.
    for (const bool actual : {true, false}) {
        // Runs once for the current year and once for earlier ones. If nothing is posted the
        // oldest becomes posted, and if nothing is pending the newest becomes pending; a group of
        // one is left alone, as it cannot show both. It must come before entry numbers are given
        // out, since these depend on asentada.
        Recibida* primera = nullptr;
        Recibida* ultima = nullptr;
        bool hayAsentada = false, hayPendiente = false;
        for (Recibida& f : recibidas) {
            if ((f.ano == today.year()) != actual) continue;
            if (!primera) primera = &f;
            ultima = &f;
            (f.asentada ? hayAsentada : hayPendiente) = true;
        }
        if (primera && primera != ultima) {
            if (!hayAsentada) primera->asentada = true;
            if (!hayPendiente) ultima->asentada = false;
        }
    }

    // ---- movements and remittances ----
    std::vector<Movimiento> movimientos;
    // Remittances are only appended, because movements refer to them by position.
    std::vector<Remesa> remesas;
    QHash<int, int> bancoCliente;
    {
        db::Query q(tr, QStringLiteral("SELECT CODIGO, BANCOPREFERIDO FROM CLIENTES WHERE EMPRESA = :E"));
        q.bind("E", kEmpresa).execute();
        while (q.next()) bancoCliente.insert(q["CODIGO"].asInt(), q["BANCOPREFERIDO"].asInt());
    }
    auto vtoRecibida = [&](const Recibida& f, Currency importe) {
        // Takes a positive amount and stores it negative, so callers must not change the sign
        // themselves. The due item is 1 because each received invoice is written with a single
        // one.
        return Vto{QStringLiteral("REC"), f.ano, serieRec, f.numero, 1, -importe};
    };
    // One movement per counterparty of a remittance, as the program builds them from due items.
    auto remesar = [&](const Remesa& cabecera, const std::vector<std::pair<Movimiento, Vto>>& items) {
        const int r = int(remesas.size());
        remesas.push_back(cabecera);
        // The value is a position and not a pointer, as adding a movement can reallocate the
        // vector. Two due items of 100 and 250 of the same customer end in one movement of 350
        // with two entries in vtos.
        std::map<std::pair<QString, int>, size_t> porContraparte;
        for (const auto& [base, v] : items) {
            const auto clave = std::make_pair(base.contraTipo, base.contraCodigo);
            auto it = porContraparte.find(clave);
            if (it == porContraparte.end()) {
                // The first item of a counterparty provides who is paid and from which account;
                // instrument, company account and dates then come from the remittance, so any set
                // in the item are replaced. The amount starts again at zero and grows with each
                // item.
                Movimiento m = base;
                m.remesa = r;
                m.medio = cabecera.medio;
                m.banco = cabecera.destino;
                m.vencimiento = cabecera.cargo;
                m.recepcion = cabecera.creacion;
                m.importe = Currency();
                movimientos.push_back(m);
                it = porContraparte.emplace(clave, movimientos.size() - 1).first;
            }
            Movimiento& m = movimientos[it->second];
            m.vtos.push_back(v);
            m.importe += v.importe;
        }
    };

    // Issued invoices with their due items.
    std::vector<Emitida> emitidas;
    {
        // The join returns one row per due item, and an invoice without any does not appear. The
        // outer join keeps invoices whose payment term is missing; these get instrument 1. The
        // order makes the choices below repeatable.
        db::Query q(tr, QStringLiteral(
            "SELECT F.ANO, F.SERIE, F.NUMERO, F.FECHA, F.CLICODIGO, F.FORMAPAGO, F.PAGADO, V.CODIGOVENCIMIENTO, V.VTOTEORICO, "
            "V.IMPORTE, FP.MEDIOPAGO FROM FACTURAS F JOIN FACVENCIMIENTO V ON V.EMPRESA = F.EMPRESA AND V.FACANO = F.ANO "
            "AND V.FACSERIE = F.SERIE AND V.FACNUMERO = F.NUMERO "
            "LEFT JOIN FORMAPAGO FP ON FP.EMPRESA = F.EMPRESA AND FP.CODIGO = F.FORMAPAGO "
            "WHERE F.EMPRESA = :E ORDER BY F.ANO, F.SERIE, F.NUMERO, V.CODIGOVENCIMIENTO"));
        q.bind("E", kEmpresa).execute();
        while (q.next()) {
            Emitida e;
            e.ano = q["ANO"].asInt();
            e.serie = q["SERIE"].asString().trimmed();
            e.numero = q["NUMERO"].asInt();
            e.vto = q["CODIGOVENCIMIENTO"].asInt();
            e.fecha = q["FECHA"].asDate();
            e.cliente = q["CLICODIGO"].asInt();
            e.formaPago = q["FORMAPAGO"].asInt();
            e.medio = q["MEDIOPAGO"].isNull() ? 1 : q["MEDIOPAGO"].asInt();
            // The flag belongs to the invoice, so all its due items count as collected or open
            // together.
            e.pagada = q["PAGADO"].asString() == QLatin1String("T");
            e.vencimiento = q["VTOTEORICO"].asDate();
            e.importe = q["IMPORTE"].asCurrency();
            // Credits and zero amounts are left out, as there is nothing to collect.
            if (e.importe > Currency()) emitidas.push_back(e);
        }
    }
    auto cobroBase = [&](const Emitida& e) {
        Movimiento m;
        m.contraTipo = QStringLiteral("Cliente");
        m.contraCodigo = e.cliente;
        m.bancoCliente = bancoCliente.value(e.cliente);
        m.banco = bancoCobros;
        return m;
    };
    auto vtoEmitida = [](const Emitida& e, Currency importe) { return Vto{QStringLiteral("FAC"), e.ano, e.serie, e.numero, e.vto, importe}; };
    {
        // Collected: transfers and promissory notes one by one, direct debits in confirmed remittances.
        std::map<QDate, std::vector<const Emitida*>> adeudosCobrados;
        int pagares = 0;
        for (const Emitida& e : emitidas) {
            if (!e.pagada) continue;
            // Direct debits wait until all are grouped by due date, for each date becomes one
            // remittance.
            if (e.medio == 4) {
                adeudosCobrados[e.vencimiento].push_back(&e);
                continue;
            }
            Movimiento m = cobroBase(e);
            m.importe = e.importe;
            m.vencimiento = e.vencimiento;
            m.recepcion = e.vencimiento;
            m.medio = e.medio;
            // The counter moves only for terms of 60 days or more, because the second test is not
            // reached otherwise; the first, third, fifth and so on of those become promissory
            // notes. An unknown term counts as 0 days.
            if (plazos.value(e.formaPago).dias >= 60 && pagares++ % 2 == 0) {
                // A promissory note received two weeks after the invoice, discounted at the bank.
                m.medio = 3;
                // Receipt never falls after the due date. For an invoice of day 0 due on day 60,
                // the note arrives on day 15 and is discounted on day 18.
                m.recepcion = std::min(e.vencimiento, e.fecha.addDays(15));
                m.negociacion = m.recepcion.addDays(3);
                m.pagareSerie = QStringLiteral("PG");
                m.pagareNumero = rt.in(1000000, 9999999);
            }
            m.vtos.push_back(vtoEmitida(e, e.importe));
            movimientos.push_back(m);
        }
        int n = 0;
        // The map is walked by ascending date, which is what makes the last group the latest one.
        // With three dates n reaches 1, 2 and 3, so the first two are posted; a single date is not
        // posted.
        for (const auto& [cargo, facturas] : adeudosCobrados) {
            Remesa r;
            r.medio = 4;
            r.estado = 2;
            r.destino = bancoCobros;
            r.cargo = cargo;
            r.creacion = cargo.addDays(-6);
            r.impGen = cargo.addDays(-5);
            r.asentar = ++n < int(adeudosCobrados.size());   // the latest one is confirmed, not posted yet
            std::vector<std::pair<Movimiento, Vto>> items;
            for (const Emitida* e : facturas) items.push_back({cobroBase(*e), vtoEmitida(*e, e->importe)});
            remesar(r, items);
        }
    }
    {
        // Open: two partly collected, the direct debits in a file sent to the bank and in one
        // being prepared.
        std::vector<const Emitida*> abiertas, adeudos;
        // Pointers into emitidas, which does not grow any more. Collected items were dealt with
        // above, so an item gets either a full collection or a place here.
        for (const Emitida& e : emitidas)
            if (!e.pagada) (e.medio == 4 ? adeudos : abiertas).push_back(&e);
        std::vector<const Emitida*> parciales;
        // Taken from the front, that is by year, series and number; two per scale unit at most.
        for (const Emitida* e : abiertas)
            if (parciales.size() < size_t(2 * scale_)) parciales.push_back(e);
        // Too few direct debits open: the newest other open invoices are added to the remittances.
        for (auto it = abiertas.rbegin(); adeudos.size() < 2 && it != abiertas.rend(); ++it)
            if (std::find(parciales.begin(), parciales.end(), *it) == parciales.end()) adeudos.push_back(*it);
        // The code below counts on this order: the front is the earliest due date and the back the
        // latest.
        std::stable_sort(adeudos.begin(), adeudos.end(),
                         [](const Emitida* a, const Emitida* b) { return a->vencimiento < b->vencimiento; });
        int k = 0;
        for (const Emitida* e : parciales) {
            Movimiento m = cobroBase(*e);
            // Between 30 and 70 per cent of the due item: 45 per cent of 1210.00 is 544.50. The
            // rest stays open, and the invoice is not touched.
            m.importe = (e->importe * money(QString::number(rt.in(30, 70))) / kCien).rounded(2);
            // Halfway between the invoice and today, so the collection falls after the one and not
            // beyond the other: an invoice 40 days old is partly collected 20 days ago.
            m.vencimiento = e->fecha.addDays(int(e->fecha.daysTo(today) / 2));
            m.recepcion = m.vencimiento;
            m.medio = k++ == 0 ? 1 : 2;
            m.observaciones = QStringLiteral("Cobro parcial a cuenta de la factura %1/%2/%3").arg(e->ano).arg(e->serie).arg(e->numero);
            m.vtos.push_back(vtoEmitida(*e, m.importe));
            movimientos.push_back(m);
        }
        if (!adeudos.empty()) {
            std::vector<std::pair<Movimiento, Vto>> generada, pendiente;
            // The file sent holds those due first; when all fall due together, only the first.
            const bool juntas = adeudos.back()->vencimiento == adeudos.front()->vencimiento;
            for (const Emitida* e : adeudos) {
                // Normally everything due on the earliest date goes into the sent file. If all
                // share that date this rule would leave nothing for the one in preparation, so
                // then only the first item is sent.
                const bool enviada = juntas ? e == adeudos.front() : e->vencimiento == adeudos.front()->vencimiento;
                (enviada ? generada : pendiente).push_back({cobroBase(*e), vtoEmitida(*e, e->importe)});
            }
            QDate desde;
            // The latest invoice date among them, since a file cannot be created before the
            // invoices it collects. An invalid QDate sorts before valid ones, so the empty start
            // value works.
            for (const Emitida* e : adeudos) desde = std::max(desde, e->fecha);
            Remesa g;
            g.medio = 4;
            g.estado = 1;
            g.destino = bancoCobros;
            g.cargo = adeudos.front()->vencimiento;
            // Six days before the charge, but not later than today and not earlier than desde.
            // With a charge 20 days ahead the middle term would be 14 days from now, so today is
            // used, and the file date below is held at today too.
            g.creacion = std::max(desde, std::min(today, g.cargo.addDays(-6)));
            g.impGen = std::min(today, g.creacion.addDays(1));
            remesar(g, generada);
            if (!pendiente.empty()) {
                Remesa p;
                p.medio = 4;
                p.estado = 0;
                p.destino = bancoCobros;
                p.creacion = today;
                p.cargo = today;
                // The first due date after today, found thanks to the sort; if all have passed the
                // charge stays at today. With one item due three days ago and one in ten days, it
                // is charged in ten days.
                for (const Emitida* e : adeudos)
                    if (e->vencimiento > p.cargo) { p.cargo = e->vencimiento; break; }
                remesar(p, pendiente);
            }
        }
    }

    // Payments of received invoices: carriers by credit transfer in remittances, suppliers and
    // creditors one by one.
    auto pagoBase = [&](const Recibida& f) {
        Movimiento m;
        m.contraTipo = f.emisor->tipo;
        m.contraCodigo = f.emisor->codigo;
        m.bancoCliente = f.emisor->banco;
        m.banco = f.bancoPropio;
        return m;
    };
    {
        std::map<std::pair<int, int>, std::vector<Recibida*>> transferencias;   // by month of the due date
        for (Recibida& f : recibidas) {
            if (!f.pagada) continue;
            if (f.emisor->tipo == QLatin1String("Transportista")) {
                // The payment date is not known yet: it is the charge date of the month's
                // remittance, filled in when the group is complete.
                transferencias[{f.vto.year(), f.vto.month()}].push_back(&f);
                continue;
            }
            // Paid invoices fell due at least six days ago, so up to three days' delay still
            // leaves the payment in the past.
            f.pago = std::min(today.addDays(-1), f.vto.addDays(rt.in(0, 3)));
            Movimiento m = pagoBase(f);
            // Fuel stations are paid with instrument 8 whatever their term says.
            m.medio = f.emisor->gasolinera ? 8 : f.medio;
            m.vencimiento = f.pago;
            m.recepcion = f.pago;
            m.importe = -f.total;
            m.vtos.push_back(vtoRecibida(f, f.total));
            movimientos.push_back(m);
        }
        int n = 0;
        for (auto& grupo : transferencias) {
            std::vector<Recibida*>& facturas = grupo.second;
            Remesa r;
            r.medio = 1;
            r.estado = 2;
            r.destino = bancoPagos;
            // All transfers of a month leave on the latest due date of the group: with invoices
            // due on the 5th, 12th and 27th, the charge is on the 27th.
            for (const Recibida* f : facturas) r.cargo = std::max(r.cargo, f->vto);
            r.creacion = r.cargo.addDays(-3);
            r.impGen = r.cargo.addDays(-2);
            r.asentar = ++n < int(transferencias.size());
            std::vector<std::pair<Movimiento, Vto>> items;
            for (Recibida* f : facturas) {
                // Sets the date that the invoice and its due item are written with, so this has to
                // happen before the inserts.
                f->pago = r.cargo;
                items.push_back({pagoBase(*f), vtoRecibida(*f, f->total)});
            }
            remesar(r, items);
        }
    }
    {
        // Open received invoices: overdue ones (else the newest) partly paid, of the others the
        // first due in a transfer file sent, the next two in one being prepared, the rest untouched.
        std::vector<Recibida*> recientes, vencidas;
        // The same limit of five days as when pagada was decided: beyond it an open invoice counts
        // as overdue, and up to it as merely recent.
        for (Recibida& f : recibidas)
            if (!f.pagada) (f.vto < today.addDays(-5) ? vencidas : recientes).push_back(&f);
        std::stable_sort(recientes.begin(), recientes.end(), [](const Recibida* a, const Recibida* b) { return a->vto < b->vto; });
        std::vector<Recibida*> parciales(vencidas.begin(), vencidas.begin() + std::min(vencidas.size(), size_t(scale_)));
        // Without overdue invoices the recent one due last is used, but only if there are at least
        // four, which leaves three for the two transfer files below.
        if (parciales.empty() && recientes.size() >= 4) parciales.push_back(recientes.back());
        std::vector<Recibida*> remesables;
        for (Recibida* f : recientes)
            if (std::find(parciales.begin(), parciales.end(), f) == parciales.end()) remesables.push_back(f);
        if (!remesables.empty()) {
            Remesa g;
            g.medio = 1;
            g.estado = 1;
            g.destino = bancoPagos;
            g.cargo = remesables.front()->vto;
            // Four days before the charge, not after today, and never before the invoice arrived.
            g.creacion = std::max(remesables.front()->recepcion, std::min(today, g.cargo.addDays(-4)));
            g.impGen = std::min(today, g.creacion.addDays(1));
            remesar(g, {{pagoBase(*remesables.front()), vtoRecibida(*remesables.front(), remesables.front()->total)}});
        }
        if (remesables.size() >= 2) {
            Remesa p;
            p.medio = 1;
            p.estado = 0;
            p.destino = bancoPagos;
            p.creacion = today;
            std::vector<std::pair<Movimiento, Vto>> items;
            for (size_t k = 1; k < remesables.size() && k <= 2; ++k) {
                items.push_back({pagoBase(*remesables[k]), vtoRecibida(*remesables[k], remesables[k]->total)});
                // The latest due date of the two, and at least today, as a file still in
                // preparation cannot be charged in the past.
                p.cargo = std::max(p.cargo, std::max(today, remesables[k]->vto));
            }
            remesar(p, items);
        }
        for (Recibida* parcial : parciales) {
            Movimiento m = pagoBase(*parcial);
            // Half the total, kept positive here: the movement takes it with the sign changed, and
            // vtoRecibida changes it for the due item.
            const Currency importe = (parcial->total * money("50") / kCien).rounded(2);
            m.vencimiento = parcial->recepcion.addDays(int(parcial->recepcion.daysTo(today) / 2));
            m.recepcion = m.vencimiento;
            m.medio = 1;
            m.importe = -importe;
            m.observaciones = QStringLiteral("Pago a cuenta; el resto, pendiente de conformidad");
            m.vtos.push_back(vtoRecibida(*parcial, importe));
            movimientos.push_back(m);
        }
    }

    // ---- entry numbers, per accounting year in date order ----
    for (Movimiento& m : movimientos) {
        if (m.remesa >= 0) continue;   // posted with its remittance
        // The instrument decides which date counts for the entry; an unknown one follows rule 1.
        // For a note received on day 15, discounted on day 18 and due on day 60, rule 1 gives day
        // 60, rule 2 day 15, and rule 3 or any other day 18. A missing date falls back towards the
        // due date.
        const int regla = reglaAsiento.value(m.medio, 1);
        m.fechaAsiento = regla == 1 ? m.vencimiento
                         : regla == 2 ? (m.recepcion.isValid() ? m.recepcion : m.vencimiento)
                         : regla == 3 ? (m.negociacion.isValid() ? m.negociacion : m.vencimiento)
                                      : (m.negociacion.isValid() ? m.negociacion : m.recepcion.isValid() ? m.recepcion : m.vencimiento);
        m.ejercicio = m.fechaAsiento.year();
        // Movements of the last twenty days stay unposted, so the demo shows both kinds.
        m.asentar = m.fechaAsiento < today.addDays(-20);
    }
    {
        // clase says which vector i belongs to: 0 received invoices, 1 movements outside
        // remittances, 2 remittances. Movements inside one never enter, as their asentar stays
        // false.
        struct Apunte { QDate fecha; int clase; size_t i; };
        std::vector<Apunte> apuntes;
        for (size_t i = 0; i < recibidas.size(); ++i)
            if (recibidas[i].asentada) apuntes.push_back({recibidas[i].recepcion, 0, i});
        for (size_t i = 0; i < movimientos.size(); ++i)
            if (movimientos[i].asentar) apuntes.push_back({movimientos[i].fechaAsiento, 1, i});
        for (size_t i = 0; i < remesas.size(); ++i)
            if (remesas[i].asentar) apuntes.push_back({remesas[i].cargo, 2, i});
        std::stable_sort(apuntes.begin(), apuntes.end(), [](const Apunte& a, const Apunte& b) {
            // Date first, then kind, then position, so no two items compare equal and the numbers
            // come out the same each run.
            return a.fecha != b.fecha ? a.fecha < b.fecha : a.clase != b.clase ? a.clase < b.clase : a.i < b.i;
        });
        // The three kinds share one count per year, which starts at 1. An invoice counts in its
        // own year, a movement in that of its entry date and a remittance in that of its charge.
        QHash<int, int> siguiente;
        for (const Apunte& a : apuntes) {
            if (a.clase == 0) recibidas[a.i].asiento = ++siguiente[recibidas[a.i].ano];
            else if (a.clase == 1) movimientos[a.i].asiento = ++siguiente[movimientos[a.i].ejercicio];
            else remesas[a.i].asiento = ++siguiente[remesas[a.i].cargo.year()];
        }
    }

    // ---- writing ----
    {
        db::Query h(tr, QStringLiteral(
            "INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, TIPOPROVEEDOR, ACREPROVCODIGO, FACTURANUMERO, "
            "CODIGOBANCOPROVEEDOR, TIPOGASTO, CONCEPTOGENERAL, DELEGACION, GASTOSINFACTURA, FECHA, FECHARECEPCION, FECHAOPERACION, "
            "FECHASERVICIO, FECHAVENCIMIENTO, VTOSEGUNFACTURA, VTOSEGUNDOCUMENTACION, FECHAPAGO, SUBTOTAL1, BASE1, TIPOIVA1, IVA1, "
            "RE1, TIPOIMPUESTO1, TOTALIMPUESTO1, SUBTOTAL, DESCUENTO, BASEIMPONIBLE, RE, RETOTAL, IVATOTAL, RETENCION, "
            "TIPORETENCION, RETENCIONIMPUESTOSINCLUIDOS, RETENCIONTOTAL, TOTALSUPLIDO, TOTALDEDUCIBLE, TOTAL, INVERSIONSUJETOPASIVO, "
            "SIITIPOFACTURA, SIICLAVEREGIMENESPECIAL, SIIFECHAREGISTROCONTABLE, SIIEJERCICIO, SIIPERIODO, SIIINFORMAR, FORMAPAGO, "
            "CODIGOBANCO, PAGADO, ASIENTO, DOCUMENTACIONCOMPLETA, CUENTACONTABLE) "
            "VALUES (:E, :A, :S, :N, :TP, :C, :FN, :BP, :TG, :CG, :DEL, 0, :F, :FR, :FO, :FO, :V, :V, :VD, :FP, :B, :B, :TI, :I, "
            "0, 1, :I, :B, 0, :B, 0, 0, :I, :RP, :TR, 0, :RT, 0, :B, :T, 0, :SIT, :SIC, :FR, :SE, :SP, 1, :FPAGO, :BC, :PAG, :AS, :DOC, :CC)"));
        db::Query l(tr, QStringLiteral(
            "INSERT INTO FACTURASAJENASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, ORDEN, CONCEPTO, UNIDADES, TIPOUNIDADES, "
            "PRECIO, DESCUENTO, SUBTOTAL, IMPORTE, TIPOIMPUESTO, TIPOIVA, SUPLIDO, DEDUCIBLE, TIPOGASTO, VEHICULO, GASTOVEHICULOS, "
            "ALBTIPO, ALBANO, ALBNUMERO, CUENTACONTABLE) "
            "VALUES (:E, :A, :S, :N, :L, :L, :C, :U, :TU, :P, 0, :IMP, :IMP, 1, :TI, 0, 1, :TG, :VE, :GV, :AT, :AA, :AN, :CC)"));
        db::Query v(tr, QStringLiteral(
            "INSERT INTO FACRECVENCIMIENTO (EMPRESA, FACRECANO, FACRECSERIE, FACRECNUMERO, CODIGOVENCIMIENTO, VTOTEORICO, VTOREAL, "
            "FORMAPAGO, PLAZOPAGO, IMPORTE, ENVIODOC, BANCO, COMPROBADO, MODIFICADO) "
            "VALUES (:E, :A, :S, :N, 1, :V, :VR, :M, :D, :T, :ED, :B, :CO, 0)"));
        for (const Recibida& f : recibidas) {
            const bool transportista = f.emisor->tipo == QLatin1String("Transportista");
            // V counts the term from the invoice date and VD from the day it arrived: dated day 1,
            // received day 3 and with 30 days, they give day 31 and day 33. The branch comes from
            // the number, so 1, 2, 3, 4 go to branches 1, 2, 3, 1.
            h.bind("E", kEmpresa).bind("A", f.ano).bind("S", serieRec).bind("N", f.numero).bind("TP", f.emisor->tipo)
                .bind("C", f.emisor->codigo).bind("FN", f.facturaNumero).bind("BP", enteroONulo(f.emisor->banco))
                .bind("TG", enteroONulo(f.tipoGasto)).bind("CG", f.concepto).bind("F", QDateTime(f.fecha, QTime(0, 0)))
                .bind("FR", f.recepcion).bind("FO", f.operacion).bind("V", f.vto).bind("VD", f.recepcion.addDays(f.dias))
                .bind("FP", fechaONulo(f.pago)).bind("B", f.base).bind("TI", kIva).bind("I", f.iva).bind("RP", f.emisor->irpf)
                .bind("RT", f.retencion).bind("T", f.total).bind("SIT", "F1").bind("SIC", "01").bind("SE", f.recepcion.year())
                .bind("SP", QStringLiteral("%1").arg(f.recepcion.month(), 2, 10, QChar('0'))).bind("FPAGO", f.emisor->formaPago)
                .bind("BC", f.bancoPropio).bind("PAG", f.pagada ? "T" : "F").bind("AS", enteroONulo(f.asiento))
                .bind("DOC", transportista && f.recepcion < today.addDays(-15) ? 1 : 0)
                // Spread over the branches; a carrier taxed by modules is withheld under that kind;
                // a supplier's and a creditor's expense account is their own, as the window gives it.
                .bind("DEL", (f.numero - 1) % 3 + 1).bind("TR", transportista ? 4 : 2)
                .bind("CC", f.emisor->cuenta.isEmpty() ? db::Value(db::Null{}) : db::Value(f.emisor->cuenta));
            h.execute();
            int n = 0;
            for (const LineaRec& x : f.lineas) {
                // Line number and order are the same value, counted from 1 within each invoice.
                // Only lines that bill a trip carry the link to it; for the others the three
                // columns of that link are NULL.
                l.bind("E", kEmpresa).bind("A", f.ano).bind("S", serieRec).bind("N", f.numero).bind("L", ++n).bind("C", x.concepto)
                    .bind("U", x.unidades).bind("TU", x.tipoUnidades).bind("P", x.precio).bind("IMP", x.importe).bind("TI", kIva)
                    .bind("TG", enteroONulo(x.tipoGasto)).bind("VE", enteroONulo(x.vehiculo)).bind("GV", x.vehiculo ? 1 : 0)
                    .bind("AT", x.albNumero ? db::Value(qint64(1)) : db::Value(db::Null{})).bind("AA", enteroONulo(x.albAno))
                    .bind("AN", enteroONulo(x.albNumero))
                    .bind("CC", f.emisor->cuenta.isEmpty() ? db::Value(db::Null{}) : db::Value(f.emisor->cuenta));
                l.execute();
            }
            // The single due item, for the full total, which the payments refer to with code 1.
            // The real date is NULL until the invoice is paid in full.
            v.bind("E", kEmpresa).bind("A", f.ano).bind("S", serieRec).bind("N", f.numero).bind("V", f.vto)
                .bind("VR", fechaONulo(f.pago)).bind("M", f.medio).bind("D", f.dias).bind("T", f.total)
                .bind("ED", transportista ? db::Value(f.recepcion) : db::Value(db::Null{})).bind("B", f.bancoPropio)
                .bind("CO", 0);
            v.execute();
        }
    }
    {
        // Remittances first (their totals follow their movements), in date order.
        std::vector<size_t> orden(remesas.size());
        // Positions are sorted instead of the remittances themselves, because the movements hold
        // those positions.
        for (size_t i = 0; i < orden.size(); ++i) orden[i] = i;
        std::stable_sort(orden.begin(), orden.end(), [&](size_t a, size_t b) { return remesas[a].creacion < remesas[b].creacion; });
        db::Query q(tr, QStringLiteral(
            "INSERT INTO REMESA (EMPRESA, CODIGO, MEDIOPAGO, ESTADO, DESTINO, FECHACREACION, FECHAIMPGEN, FECHACARGO, GASTOS, "
            "ASIENTO, SEPAMSGID, SEPAPMTINFID) VALUES (:E, :C, :M, :ES, :D, :FC, :FG, :FA, :G, :AS, :MSG, :PMT)"));
        for (size_t i : orden) {
            Remesa& r = remesas[i];
            // Drawn in order of creation date, so codes rise with time. It is stored in the record
            // because the movements written afterwards need it.
            r.codigo = int(db::nextGeneratorValue(tr, QStringLiteral("GEN_REMESA")));
            const bool fichero = r.estado >= 1;
            const QString semilla = QStringLiteral("velmora-demo/remesa/%1/%2").arg(r.codigo).arg(r.impGen.toString(Qt::ISODate));
            // A remittance in preparation has no file, so its file date and both identifiers are
            // NULL. Expenses exist only once it is confirmed: 3 for direct debits and 1 for
            // transfers.
            q.bind("E", kEmpresa).bind("C", r.codigo).bind("M", r.medio).bind("ES", r.estado).bind("D", r.destino)
                .bind("FC", r.creacion).bind("FG", fichero ? fechaONulo(r.impGen) : db::Value(db::Null{})).bind("FA", r.cargo)
                .bind("G", r.estado == 2 ? money(QString::number(r.medio == 4 ? 3 : 1)) : Currency())
                .bind("AS", enteroONulo(r.asiento))
                .bind("MSG", fichero ? db::Value(idSepa(semilla)) : db::Value(db::Null{}))
                .bind("PMT", fichero ? db::Value(idSepa(semilla + QStringLiteral("/pmtinf"))) : db::Value(db::Null{}));
            q.execute();
        }
    }
    {
        std::vector<size_t> orden(movimientos.size());
        for (size_t i = 0; i < orden.size(); ++i) orden[i] = i;
        // By receipt date, so that movement codes also rise with time whichever block above
        // created them.
        std::stable_sort(orden.begin(), orden.end(), [&](size_t a, size_t b) { return movimientos[a].recepcion < movimientos[b].recepcion; });
        db::Query c(tr, QStringLiteral(
            "INSERT INTO COBRO (EMPRESA, CODIGO, CONTRATIPO, CLICODIGO, MEDIOPAGO, VENCIMIENTO, IMPORTE, RECEPCION, BANCO, "
            "NEGOCIACION, NONEGOCIADO, ASIENTOEJERCICIO, ASIENTO, CANCELADO, GASTOS, REMESA, BANCOCLIENTE, OBSERVACIONES, "
            "CREADOREMESA, PAGARESERIE, PAGARENUMERO) "
            "VALUES (:E, :C, :CT, :CC, :M, :V, :I, :R, :B, :NG, 0, :AE, :AS, 0, 0, :REM, :BC, :OBS, :CR, :PS, :PN)"));
        db::Query v(tr, QStringLiteral(
            "INSERT INTO COBROVENCIMIENTO (EMPRESA, COBCODIGO, VTOFACTIPO, VTOFACANO, VTOFACSERIE, VTOFACNUMERO, "
            "VTOCODIGOVENCIMIENTO, IMPORTE) VALUES (:E, :C, :T, :A, :S, :N, :V, :I)"));
        for (size_t i : orden) {
            Movimiento& m = movimientos[i];
            m.codigo = int(db::nextGeneratorValue(tr, QStringLiteral("GEN_COBRO")));
            const bool enRemesa = m.remesa >= 0;
            // Collections and payments share this table and differ by counterparty type and sign.
            // The accounting year is written only together with an entry number, and the position
            // in remesas is exchanged here for the code drawn above.
            c.bind("E", kEmpresa).bind("C", m.codigo).bind("CT", m.contraTipo).bind("CC", m.contraCodigo).bind("M", m.medio)
                .bind("V", m.vencimiento).bind("I", m.importe).bind("R", fechaONulo(m.recepcion)).bind("B", m.banco)
                .bind("NG", fechaONulo(m.negociacion))
                .bind("AE", m.asiento ? db::Value(qint64(m.ejercicio)) : db::Value(db::Null{})).bind("AS", enteroONulo(m.asiento))
                .bind("REM", enRemesa ? db::Value(qint64(remesas[size_t(m.remesa)].codigo)) : db::Value(db::Null{}))
                .bind("BC", enteroONulo(m.bancoCliente))
                .bind("OBS", m.observaciones.isEmpty() ? db::Value(db::Null{}) : db::Value(m.observaciones))
                .bind("CR", enRemesa ? 1 : 0)
                .bind("PS", m.pagareSerie.isEmpty() ? db::Value(db::Null{}) : db::Value(m.pagareSerie))
                .bind("PN", enteroONulo(m.pagareNumero));
            c.execute();
            // One row per due item settled, tied to the movement by its new code; T tells issued
            // invoices from received ones, whose year, series and number may coincide.
            for (const Vto& x : m.vtos)
                v.bind("E", kEmpresa).bind("C", m.codigo).bind("T", x.tipo).bind("A", x.ano).bind("S", x.serie).bind("N", x.numero)
                    .bind("V", x.codigo).bind("I", x.importe).execute();
        }
    }
}

} // namespace tools::demo
