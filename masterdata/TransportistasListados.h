#pragma once
// The carriers listing: the current company's carriers, all of them, a code range or one
// carrier, in up to two orders, and the report models it prints with.
#include <QObject>
#include <QString>
#include <memory>

#include "db/RecordSet.h"
#include "masterdata/ListadoTerceros.h"

namespace db {
class Transaction;
}
class TContextoSesion;

namespace masterdata {

class TDMTransportistasListados : public QObject {
    Q_OBJECT
public:
    // Report kind of the carriers listing models.
    static constexpr int kTipoInforme = 19;
    // The names the templates reach the listing by.
    static const QString kDataset;
    static const QString kDatasetConexion;

    explicit TDMTransportistasListados(TContextoSesion& sesion, QObject* parent = nullptr);
    ~TDMTransportistasListados() override;

    // Opens the listing: filter "Codigo" (codes from `de` to `a`) or "Nombre" (the one
    // carrier), compared ignoring case, anything else lists every carrier; orders "CIF/NIF",
    // "CODIGO", "NOMBRE" (legal name), the second only after a first; a text that names no
    // column orders nothing. Every value is bound.
    void ComponConsultaListadoTransportistas(const QString& filtro, int de, int transportista, const QString& orden2,
                                             const QString& orden1, int a);
    void Abre(FiltroListado filtro, int de, int a, int transportista, OrdenListado orden1, OrdenListado orden2);
    db::RecordSet& Listado() { return listado_; }
    // The company's active models of the listing's kind, by code.
    db::RecordSet& Modelos() { return modelos_; }

    // The report's description: "Transportistas con codigo entre De y A", "Transportista " + name.
    static QString TextoDescripcion(FiltroListado filtro, int de, int a, const QString& nombre);

private:
    TContextoSesion* sesion_;
    std::unique_ptr<db::Transaction> transaction_;
    db::RecordSet listado_;
    db::RecordSet modelos_;
};

} // namespace masterdata
