#pragma once
// Received-invoice listings: the invoices and expenses of the current company chosen by
// counterpart, date or due date, kind of counterpart, payment state, invoice or expense and
// series, and the yearly totals per counterpart by quarter; handed to the report templates as
// "ListadoFacturasAjenas" and "ListadoTotalesFacturasAjenas". Every value is bound.
#include <QDate>
#include <QString>
#include <QStringList>
#include <memory>

#include "db/RecordSet.h"

class TContextoSesion;
class TVelMultiprint;

namespace db {
class Transaction;
}

namespace treasury {

// The lists of the options window (sorted, as it shows them).
const QStringList& TiposListadoFacturasAjenas();     // "Acreedor" .. "Vencimiento"
const QStringList& ClasesListadoFacturasAjenas();    // "Solo Facturas", "Solo Gastos sin factura", "Todo"
const QStringList& SoloDeListadoFacturasAjenas();    // "Acreedor", "Proveedor", "Todos", "Transportista"
const QStringList& OrdenesListadoFacturasAjenas();   // "Factura", "Fecha", "NIF", "Vencimiento"
const QStringList& EstadosPagoListadoFacturasAjenas();  // "Pagado", "Pendiente", "Todos"

struct TFiltroListadoFacturasAjenas {
    QString tipo;                          // one of TiposListadoFacturasAjenas()
    int contraparte = 0;
    QString nombreContraparte;             // as the lookup shows it (description only)
    QString serie;
    int clase = 2;                         // index in ClasesListadoFacturasAjenas()
    QString estadoPago = QStringLiteral("Todos");
    QString soloDe = QStringLiteral("Todos");
    QString orden1, orden2;
    QDate desde, hasta;
    bool PorVencimiento() const;
    bool EsResumen() const;
};

// "Facturas entre 01/03/2024 y 31/03/2024 del proveedor X solo de Proveedor con estado de pago Pagado".
QString DescripcionListadoFacturasAjenas(const TFiltroListadoFacturasAjenas& f);
// The column an order criterion stands for; empty for any other text.
QString ColumnaOrdenListadoFacturasAjenas(const QString& criterio);

class TDMFacturasAjenasListado {
public:
    explicit TDMFacturasAjenasListado(TContextoSesion& sesion);
    ~TDMFacturasAjenasListado();

    // Active models of the company: listings (kind 4) and summaries (kind 47), by name.
    db::RecordSet& Informes() { return informes_; }
    db::RecordSet& InformesResumen() { return informesResumen_; }
    void AbreInformes();
    // The row to start on: the default one (PORDEFECTO = 1) when there is one, else the first.
    static int FilaPorDefecto(const db::RecordSet& informes);

    db::RecordSet& Listado() { return listado_; }
    db::RecordSet& Totales() { return totales_; }
    void ComponConsultaListadoFacturaAjena(const TFiltroListadoFacturasAjenas& f);
    void AbreTotales(const QDate& desde, const QDate& hasta);
    // Opens the filter's data and prints the model (code of this company, of the filter's kind)
    // with the description parameter; throws EVelmora when there is no such model.
    void Imprime(TVelMultiprint& impresora, int modelo, const TFiltroListadoFacturasAjenas& f);

private:
    TContextoSesion* sesion_;
    std::unique_ptr<db::Transaction> transaccion_;
    db::RecordSet informes_, informesResumen_, listado_, totales_;
};

} // namespace treasury
