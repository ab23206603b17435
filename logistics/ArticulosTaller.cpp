/*
 * Loads the articles of one company into a list with two indexes and answers look-ups by code or
 * bar code from memory. Both indexes hold positions in the list, so it must not be reordered or
 * shortened without rebuilding them; Carga empties all three before it reads.
 */
#include "logistics/ArticulosTaller.h"

#include "db/Query.h"
#include "db/Transaction.h"

namespace logistics {

void TArticulosTaller::Carga(db::Connection& conexion, int empresa)
{
    articulos_.clear();
    porCodigo_.clear();
    porBarcode_.clear();
    db::Transaction t(conexion, db::Isolation::ReadCommitted);
    db::Query q(t, QStringLiteral("SELECT CODIGO, DESCRIPCION, BARCODE, PRECIOACTUAL, PRECIOCOSTE FROM ARTICULOS "
                                  "WHERE EMPRESA = :EMPRESA ORDER BY CODIGO"));
    q.bind(QStringLiteral("EMPRESA"), empresa);
    q.execute();
    while (q.next()) {
        TArticuloTaller a;
        a.Codigo = q["CODIGO"].asInt();
        a.Descripcion = q["DESCRIPCION"].asString();
        a.Barcode = q["BARCODE"].asString();
        a.PrecioVenta = q["PRECIOACTUAL"].asCurrency();
        a.PrecioCoste = q["PRECIOCOSTE"].asCurrency();
        porCodigo_.insert(a.Codigo, int(articulos_.size()));
        // Rows arrive in code order and the first one keeps the bar code: if articles 5 and 9
        // share it, the look-up gives 5. Articles without a bar code stay out of this index.
        if (!a.Barcode.isEmpty() && !porBarcode_.contains(a.Barcode)) porBarcode_.insert(a.Barcode, int(articulos_.size()));
        articulos_ << a;
    }
    t.commit();
}

// The pointer leads into the list itself, so it must not be kept across another Carga; null when
// the code is unknown.
const TArticuloTaller* TArticulosTaller::PorCodigo(int codigo) const
{
    const auto it = porCodigo_.constFind(codigo);
    return it == porCodigo_.constEnd() ? nullptr : &articulos_[*it];
}

const TArticuloTaller* TArticulosTaller::PorBarcode(const QString& barcode) const
{
    const auto it = porBarcode_.constFind(barcode);
    return it == porBarcode_.constEnd() ? nullptr : &articulos_[*it];
}

} // namespace logistics
