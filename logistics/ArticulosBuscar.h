#pragma once
// Article look-up of document lines: by code, reference or bar code, or by the search window's
// criteria; each article of the current company with its family's name and the price of the
// line customer's group (the article's current price when the group has none).
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include "base/Currency.h"

class TContextoSesion;

namespace logistics {

// Search criteria; an empty or missing text is not used.
struct TOpBusqueda {
    std::optional<QString> Codigo;
    bool CodigoExacto = false;
    std::optional<QString> Referencia;
    bool ReferenciaExacta = false;
    std::optional<QString> Descripcion;
    std::optional<QString> BarCode;
    std::optional<QString> RefCliente;
    int CodigoCliente = 0;                   // 0: no group price
};

struct TArticuloBuscado {
    int Empresa = 0, Codigo = 0, Familia = 0;
    QString Referencia, Descripcion, RefCliente, BarCode, NombreFamilia;
    Currency Stock, PrecioActual, PrecioCoste, Precio;
};

class TDMArticulosBuscar : public QObject {
    Q_OBJECT
public:
    explicit TDMArticulosBuscar(TContextoSesion& sesion, QObject* parent = nullptr);

    // Builds the query from the criteria; "contains" criteria match the typed text literally
    // (wildcards typed by the user are matched as themselves).
    void PreparaSQL(const TOpBusqueda& opciones);
    // Runs the prepared query again; database errors reach the caller.
    void ArticuloBuscar();
    void ArticuloPorCodigo(const QString& codigo, int cliente);
    void ArticuloPorReferencia(const QString& referencia, int cliente);
    void ArticuloPorCodBar(const QString& barcode, int cliente);

    const QList<TArticuloBuscado>& Articulos() const { return articulos_; }

private:
    TContextoSesion* sesion_;
    TOpBusqueda opciones_;
    QList<TArticuloBuscado> articulos_;
};

// `texto` between "%" wildcards, its own "%", "_" and "\" escaped for LIKE ... ESCAPE '\'.
QString PatronContiene(const QString& texto);

} // namespace logistics
