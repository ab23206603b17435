#pragma once
// The carriers listing: the current company's carriers, all of them, a code range or one
// carrier, in up to two orders, and the report models it prints with.
#include <QString>

#include "masterdata/ListadoTerceros.h"

namespace masterdata {

class TDMTransportistasListados : public ModuloListado {
    Q_OBJECT
public:
    // Report kind of the carriers listing models.
    static constexpr int kTipoInforme = 19;
    // The names the templates reach the listing by.
    static const QString kDataset;
    static const QString kDatasetConexion;

    explicit TDMTransportistasListados(TContextoSesion& sesion, QObject* parent = nullptr);

    // Opens the listing: filter "Codigo" (codes from `de` to `a`) or "Nombre" (the one
    // carrier), compared ignoring case, anything else lists every carrier; orders "CIF/NIF",
    // "CODIGO", "NOMBRE" (legal name), the second only after a first; a text that names no
    // column orders nothing. Every value is bound.
    void ComponConsultaListadoTransportistas(const QString& filtro, int de, int transportista, const QString& orden2,
                                             const QString& orden1, int a);
    void Abre(FiltroListado filtro, int de, int a, int transportista, OrdenListado orden1, OrdenListado orden2);

    // The report's description: "Transportistas con codigo entre De y A", "Transportista " + name.
    static QString TextoDescripcion(FiltroListado filtro, int de, int a, const QString& nombre);
};

} // namespace masterdata
