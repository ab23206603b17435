#pragma once
// The creditors listing: the current company's creditors, a code range or one creditor, in up
// to two orders, and the report models it prints with.
#include <QObject>
#include <QString>
#include <memory>

#include "db/RecordSet.h"
#include "masterdata/ListadoTerceros.h"

namespace db {
class Transaction;
}
class TContextoSesion;

namespace treasury {

class TDMAcreedoresListados : public QObject {
    Q_OBJECT
public:
    // Report kind of the creditors listing models.
    static constexpr int kTipoInforme = 18;
    // The name the templates reach the listing by.
    static const QString kDataset;

    explicit TDMAcreedoresListados(TContextoSesion& sesion, QObject* parent = nullptr);
    ~TDMAcreedoresListados() override;

    // Opens the listing of creditors only (never suppliers): codes from `de` to `a`, the one
    // `acreedor`, or all; orders "CIF/NIF", "CODIGO", "NOMBRE" (registered name), the second
    // only after a first. Every value is bound.
    void Abre(masterdata::FiltroListado filtro, int de, int a, int acreedor, masterdata::OrdenListado orden1,
              masterdata::OrdenListado orden2);
    db::RecordSet& Listado() { return listado_; }
    // The company's active models of the listing's kind, by code.
    db::RecordSet& Modelos() { return modelos_; }

    // The report's description: "Acreedores con codigo entre De y A", "Acreedores " + name.
    static QString TextoDescripcion(masterdata::FiltroListado filtro, int de, int a, const QString& nombre);

private:
    TContextoSesion* sesion_;
    std::unique_ptr<db::Transaction> transaction_;
    db::RecordSet listado_;
    db::RecordSet modelos_;
};

} // namespace treasury
