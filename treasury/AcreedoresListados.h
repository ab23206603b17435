#pragma once
// The creditors listing: the current company's creditors, a code range or one creditor, in up
// to two orders, and the report models it prints with.
#include <QString>

#include "masterdata/ListadoTerceros.h"

namespace treasury {

class TDMAcreedoresListados : public masterdata::ModuloListado {
    Q_OBJECT
public:
    // Report kind of the creditors listing models.
    static constexpr int kTipoInforme = 18;
    // The name the templates reach the listing by.
    static const QString kDataset;

    explicit TDMAcreedoresListados(TContextoSesion& sesion, QObject* parent = nullptr);

    // Opens the listing of creditors only (never suppliers): codes from `de` to `a`, the one
    // `acreedor`, or all; orders "CIF/NIF", "CODIGO", "NOMBRE" (registered name), the second
    // only after a first. Every value is bound.
    void Abre(masterdata::FiltroListado filtro, int de, int a, int acreedor, masterdata::OrdenListado orden1,
              masterdata::OrdenListado orden2);

    // The report's description: "Acreedores con codigo entre De y A", "Acreedores " + name.
    static QString TextoDescripcion(masterdata::FiltroListado filtro, int de, int a, const QString& nombre);
};

} // namespace treasury
