/*
 * Prepares a company for posting tests and turns the stored result into values that can be
 * compared. Plan goes first, on a freshly built EntornoContable: it adds to the rows left by the
 * constructor and ends by rewriting the link file through EnlacePlan. Once a test has posted,
 * Partidas reads the lines of the entry from the database and Lineas reduces them to side,
 * sub-account and amount, while Cabecera and Cuenta look at the entry header and at table sizes.
 * No state is kept here; it all lives in the environment passed in.
 */
#pragma once
// Helpers of the posting tests: the chart of the test company (sub-accounts, configuration,
// link file with the key list of every kind), reading a posted entry back line by line, and
// facts filled the way the main program fills them.
#include <QDate>
#include <QStringList>
#include <string>
#include <vector>

#include "accounting/HechoContable.h"
#include "base/Currency.h"
#include "base/Excepciones.h"
#include "ledgrid/tests/EntornoContable.h"

namespace contabilizacion {

// The text must parse as an amount, because the result is dereferenced directly.
inline Currency Eur(const char* s) { return *Currency::parse(s); }
inline int64_t Raw(const char* s) { return Eur(s).raw(); }
// Days counted from 30 December 1899, the zero day of Delphi's TDateTime: 1 January 1900 gives 2
// and 1 January 2024 gives 45292.
inline double Dia(int y, int m, int d) { return static_cast<double>(QDate(1899, 12, 30).daysTo(QDate(y, m, d))); }

// Declared ahead because Plan calls it before its definition.
inline void EnlacePlan(EntornoContable& e);

// Sub-accounts, rates and settings the postings look up.
inline void Plan(EntornoContable& e)
{
    // Inserts a sub-account with its UTILIDAD and rate, which EntornoContable::subcuenta does not
    // fill. The percentage goes in unquoted as a number, so it needs a decimal point, and a null
    // tipo becomes SQL NULL. Passing the values to a single arg() call replaces the five markers
    // in one pass, so a percent sign inside a description is not read as a marker. The texts must
    // not contain single quotes.
    auto util = [&](const char* codigo, const char* desc, const char* utilidad, const char* porcentaje, const char* tipo) {
        e.ejecuta(QStringLiteral("INSERT INTO SUBCUENTAS (CODEMPRESA, EJERCICIO, CODIGO, DESCRIPCION, UTILIDAD, CALCPORCENTAJE, "
                                 "PORCENTAJE, TIPOOPERACION) VALUES ('EMP1', 2024, '%1', '%2', '%3', 1, %4, %5)")
                      .arg(QLatin1String(codigo), QString::fromUtf8(desc), QLatin1String(utilidad), QLatin1String(porcentaje),
                           tipo ? QStringLiteral("'%1'").arg(QLatin1String(tipo)) : QStringLiteral("NULL")));
    };
    util("477500052", "Recargo equivalencia repercutido 5,2%", "REQR", "5.2", nullptr);
    util("472500052", "Recargo equivalencia soportado 5,2%", "REQS", "5.2", nullptr);
    util("477000010", "IVA repercutido 10%", "IVAR", "10", nullptr);
    util("472000010", "IVA soportado 10%", "IVAS", "10", nullptr);
    util("477900000", "IVA repercutido otros 0%", "OTRR", "0", nullptr);
    util("472900000", "IVA soportado otros 0%", "OTRS", "0", nullptr);
    // Has the same zero rate as 477900000 above, so UTILIDAD (IVAR against OTRR) is what separates
    // the two.
    util("477000000", "IVA repercutido 0%", "IVAR", "0", nullptr);
    // The last argument is stored in CODIGOENLACE. The accounts below without it get NULL there.
    e.subcuenta("410000001", "Acreedor Uno", "1");
    e.subcuenta("572000002", "Banco Dos", "2");
    e.subcuenta("572000003", "Banco Tres", "3");
    e.subcuenta("570000001", "Caja");
    e.subcuenta("629000000", "Otros servicios");
    e.subcuenta("621000000", "Arrendamientos");
    e.subcuenta("554000001", "Suplidos");
    e.subcuenta("430999999", "Clientes de contado");
    e.subcuenta("669000000", "Gastos financieros");
    // An UPDATE, because the constructor of EntornoContable has already inserted the configuration
    // row of EMP1. An INSERT would add a second one.
    e.ejecuta(QStringLiteral("UPDATE CONFIGURACION SET SUBCTASUPLIDOS = '554000001', SUBCTACLIENTECONTADO = '430999999', "
                             "SUBCTAGASTOSFINANCIEROS = '669000000', SUBCTACOMPRASDTOPP = '606', SUBCTACOMPRASGEN = '600000000' "
                             "WHERE CODEMPRESA = 'EMP1'"));
    // The sub-accounts named by these three series rows come from EntornoContable, so Plan does
    // not create them.
    e.ejecuta(QStringLiteral("INSERT INTO CONFIGSERIESVENTAS (CODEMPRESA, SERIE, SUBCUENTA) VALUES ('EMP1', 'A', '700000000')"));
    e.ejecuta(QStringLiteral("INSERT INTO CONFIGSERIESVENTAS (CODEMPRESA, SERIE, SUBCUENTA) VALUES ('EMP1', 'R', '705000000')"));
    e.ejecuta(QStringLiteral("INSERT INTO CONFIGSERIESCOMPRAS (CODEMPRESA, SERIE, SUBCUENTA) VALUES ('EMP1', 'P', '600000000')"));
    EnlacePlan(e);
}

// The link file: link off, a key list for every kind.
inline void EnlacePlan(EntornoContable& e)
{
    // Replaces the whole file, so the FC section written by the constructor has to be repeated
    // here. Key names are separated by semicolons, and their number depends on the kind: three for
    // FC, one for FA.
    e.enlace(QStringLiteral("[Config]\nEnlace=0\n"
                            "[SQLModificaAsiento FC]\nClave=Serie;Ano;Numero\n"
                            "[SQLModificaAsiento FP]\nClave=Serie;Numero\n"
                            "[SQLModificaAsiento FA]\nClave=Numero\n"
                            "[SQLModificaAsiento CC]\nClave=FacSerie;FacNumero;NumCobro\n"
                            "[SQLModificaAsiento PP]\nClave=FacNumero;NumPago\n"
                            "[SQLModificaAsiento PA]\nClave=FacNumero;NumPago\n"
                            "[SQLModificaAsiento GA]\nClave=Codigo\n"
                            "[SQLModificaAsiento TE]\nClave=Codigo\n"
                            "[SQLModificaAsiento RE]\nClave=Codigo\n"));
}

struct Linea {
    std::string lado; // "D" or "H"
    std::string subcuenta;
    std::string importe; // two decimals
    // Compares amounts as text, so an expected value needs its two decimals: "100" does not equal
    // "100.00".
    bool operator==(const Linea&) const = default;
};
// GoogleTest uses this operator to print the lines of a failed comparison in readable form.
inline std::ostream& operator<<(std::ostream& o, const Linea& l) { return o << l.lado << ' ' << l.subcuenta << ' ' << l.importe; }

// A line with the columns that Linea leaves out, for tests that check more than side, sub-account
// and amount.
struct Partida {
    Linea linea;
    int codigo = 0;
    QString concepto, documento, procedeDe, tipoOperacion, referencia;
};

// The stored lines of an entry of EMP1 in POSICION order.
inline std::vector<Partida> Partidas(EntornoContable& e, int asiento, int ejercicio = 2024)
{
    std::vector<Partida> r;
    db::Transaction t(e.conexion());
    // The fields are read by position below, so the order of the columns matters: the debit and
    // credit sub-accounts are 0 and 1, their amounts 2 and 3.
    db::Query q(t, QStringLiteral("SELECT SUBCUENTADEBE, SUBCUENTAHABER, IMPORTEDEBE, IMPORTEHABER, CONCEPTO, DOCUMENTO, "
                                  "PROCEDEDE, TIPOOPERACION, REFERENCIA, CODIGO FROM PARTIDAS WHERE CODEMPRESA = 'EMP1' "
                                  "AND EJERCICIO = :EJ AND CODIGOASIENTO = :ASI ORDER BY POSICION"));
    q.bind(QStringLiteral("EJ"), ejercicio).bind(QStringLiteral("ASI"), asiento).execute();
    while (q.next()) {
        Partida p;
        // The side follows from which sub-account is filled, and the same flag then picks the
        // amount. With SUBCUENTADEBE null, SUBCUENTAHABER 700000000 and IMPORTEHABER 100, the line
        // becomes "H 700000000 100.00".
        const bool debe = !q.field(0).isNull();
        p.linea.lado = debe ? "D" : "H";
        p.linea.subcuenta = q.field(debe ? 0 : 1).asString().toStdString();
        p.linea.importe = q.field(debe ? 2 : 3).asCurrency().toString(2);
        p.concepto = q.field(4).asString();
        p.documento = q.field(5).asString();
        p.procedeDe = q.field(6).asString();
        p.tipoOperacion = q.field(7).asString();
        p.referencia = q.field(8).asString();
        p.codigo = q.field(9).asInt();
        r.push_back(p);
    }
    return r;
}

// Lets a test compare a whole entry with one list, order included. An entry that does not exist
// gives an empty list.
inline std::vector<Linea> Lineas(EntornoContable& e, int asiento, int ejercicio = 2024)
{
    std::vector<Linea> r;
    for (const Partida& p : Partidas(e, asiento, ejercicio)) r.push_back(p.linea);
    return r;
}

// The column name goes into the SQL text because a parameter cannot stand for a column. Without a
// matching entry the result is an invalid QVariant, which toInt() turns into 0.
inline QVariant Cabecera(EntornoContable& e, const char* columna, int asiento, int ejercicio = 2024)
{
    return e.valor(QStringLiteral("SELECT %1 FROM ASIENTOS WHERE CODEMPRESA = 'EMP1' AND EJERCICIO = %2 AND CODIGO = %3")
                       .arg(QLatin1String(columna)).arg(ejercicio).arg(asiento));
}

inline int Cuenta(EntornoContable& e, const char* tabla)
{
    // Counts the rows of every company and year, so a test should compare the count before and
    // after a call, or know what the environment inserted.
    return e.valor(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(tabla))).toInt();
}

// The message of what f throws; empty when it throws nothing.
template <class F> QString Error(F&& f)
{
    // Exceptions not derived from std::exception pass through and fail the test.
    try {
        f();
    } catch (const std::exception& ex) {
        return TextoExcepcion(ex);
    }
    return QString();
}

} // namespace contabilizacion
