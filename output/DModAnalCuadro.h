#pragma once
// Figures of the management dashboard and of the per-user and per-branch analytics, read with
// bound parameters on the connection given (the windows give each refresh a connection of its
// own, so a long read never holds the window).
//
// A trip counts when its state is not a cancelled one (or it has none); it is dated by its
// estimated loading date; its sales are BASEIMPONIBLE, its carrier cost COMISIONTRANSPORTISTA
// and its margin the difference. A trip shared with a second user counts half for each user.
#include <QDate>
#include <QList>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <utility>

#include "base/Currency.h"
#include "output/AnalUtilidades.h"

namespace db { class Connection; class Transaction; }

namespace analitica {

// Rows of a query with their column names (upper case). Money is a Currency, counts qint64,
// averages double; a sum over no row is an invalid QVariant.
struct TablaAnal {
    QStringList campos;
    QList<QVariantList> filas;

    int columna(const QString& campo) const;            // -1 when absent
    QVariant valor(int fila, const QString& campo) const;
    double numero(int fila, const QString& campo) const; // 0 for null
    Currency importe(int fila, const QString& campo) const;
    int filasCount() const { return filas.size(); }
    // Adds a column computed from each row.
    template <class F> void anadeColumna(const QString& campo, F calcula)
    {
        campos << campo;
        for (int i = 0; i < filas.size(); ++i) filas[i].append(calcula(i));
    }
};

// Which trips a query reads: the company's, a user's (owned or shared, shared at half), or a
// branch's.
struct AmbitoViajes {
    enum Tipo { Empresa, Usuario, Delegacion } tipo = Empresa;
    int codigo = 0;     // the user or the branch
};

class TDMAnalBase {
public:
    TDMAnalBase(db::Connection& conexion, int empresa, int clientesEmpresa);
    virtual ~TDMAnalBase();

    // Years of the company's trips, ascending.
    QList<int> Anos();

    // One row per month offset MES = 0 .. the larger month span of the two periods: for each
    // period the trips (VIAJES1/2), sales (BASEIMPONIBLE1/2) and carrier cost
    // (SUMATRANSPORTISTA1/2) of the trips dated in the calendar month of (period start + MES
    // months); MES1/MES2 as "mmm yy", MARGEN1/2, PORCENTMARGEN1/2 and PORCENTINCBASEIMP.
    TablaAnal MargenMensual(const Periodo& p1, const Periodo& p2);

protected:
    // Runs a SELECT with its parameters (EMPRESA and CLIENTESEMPRESA are added) into a table.
    TablaAnal Lee(const QString& sql, const QVariantMap& params = {});
    QVariant Valor(const QString& sql, const QVariantMap& params = {});
    // Binds the two periods as D1/H1 and D2/H2 (ends exclusive, the day after).
    static void Periodos(QVariantMap& params, const Periodo& p1, const Periodo& p2);

    virtual AmbitoViajes Ambito() const { return {}; }
    // Condition on V (VIAJES) of the trips in scope, with its parameters.
    QString CondicionAmbito(QVariantMap& params) const;
    // Divisor of a trip's amounts for the scope: 2 for a shared trip of a user.
    QString Divisor() const;

    db::Connection& conexion_;
    int empresa_;
    int clientesEmpresa_;
};

// SQL condition of a trip that counts (not in a cancelled state).
QString CondicionViajeCuenta();

class TDMAnalCuadro : public TDMAnalBase {
public:
    using TDMAnalBase::TDMAnalBase;

    // SUM(BASEIMPONIBLE), SUM(TOTAL) of the invoices dated in the period.
    std::pair<Currency, Currency> SumaFacturas(const Periodo& p);
    // Counting trips dated in the period.
    qint64 SumaViajes(const Periodo& p);
    // Their goods weight.
    Currency SumaPeso(const Periodo& p);
    // Invoices of the period by the customer's country: CLIPAISCODIGO, CLIPAISNOMBRE,
    // BASEIMPONIBLE, TOTAL; base descending.
    TablaAnal GroupFacturas(const Periodo& p);
    // Each invoice of the period: FECHA, BASEIMPONIBLE, TOTAL, CLIPAISCODIGO, CLIPAISNOMBRE,
    // USUARIOPPALVIAJES, FULLNAME.
    TablaAnal Facturas(const Periodo& p);
    // Margin of all counting trips of each period.
    std::pair<Currency, Currency> MargenTotal(const Periodo& p1, const Periodo& p2);
    // USUARIO, USUNOMBRE, MARGEN1, MARGEN2, PORCENTMARGEN1, PORCENTMARGEN2.
    TablaAnal MargenUsuario(const Periodo& p1, const Periodo& p2);
    // PAIS, PAISNOMBRE, MARGEN1, MARGEN2, PORCENTMARGEN1, PORCENTMARGEN2.
    TablaAnal MargenPais(const Periodo& p1, const Periodo& p2);
    // TRANSCODIGO, TRANSNOMBRE, VIAJES1, CALIDAD1, VIAJES2, CALIDAD2, TRANSNOMBREELIPSIS.
    TablaAnal CalidadTrans(const Periodo& p1, const Periodo& p2);

protected:
    // Per user owning or sharing a trip in scope (shared at half): USUARIO, USUNOMBRE and the
    // expression summed per period (VALOR1/VALOR2).
    TablaAnal PorUsuario(const QString& expresion, const Periodo& p1, const Periodo& p2);
};

} // namespace analitica
