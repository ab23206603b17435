#pragma once
// The company's articles as the workshop documents look them up: by code or by exact bar code.
// Read once when a document module is created and not reloaded while it lives.
#include <QHash>
#include <QList>
#include <QString>

#include "base/Currency.h"

namespace db { class Connection; }

namespace logistics {

struct TArticuloTaller {
    int Codigo = 0;
    QString Descripcion;
    QString Barcode;
    Currency PrecioVenta;   // PRECIOACTUAL
    Currency PrecioCoste;   // PRECIOCOSTE
};

class TArticulosTaller {
public:
    // The articles of the company, ordered by code.
    void Carga(db::Connection& conexion, int empresa);
    const TArticuloTaller* PorCodigo(int codigo) const;
    // The first article (by code) whose bar code is exactly that text.
    const TArticuloTaller* PorBarcode(const QString& barcode) const;
    const QList<TArticuloTaller>& Lista() const { return articulos_; }

private:
    QList<TArticuloTaller> articulos_;
    QHash<int, int> porCodigo_;
    QHash<QString, int> porBarcode_;
};

} // namespace logistics
