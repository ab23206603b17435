#pragma once
// Issued-invoice listings: the invoices of the current company chosen by customer, dates, due
// dates or number range and by payment state on a given day, and the totals per customer and
// quarter; handed to the report templates as "ListadoFacturas" and "ListadoTotalesFacturas".
#include <QDate>
#include <QString>
#include <QStringList>
#include <memory>

#include "db/RecordSet.h"
#include "base/Reloj.h"

class TContextoSesion;
class TVelMultiprint;

namespace db {
class Transaction;
}

namespace sales {

// The filter kinds and the sort criteria as the window lists them (sorted).
const QStringList& TiposListadoFacturas();
const QStringList& CriteriosOrdenListadoFacturas();
const QStringList& EstadosCobroListadoFacturas();

struct TFiltroListadoFacturas {
    QString filtrado;              // one of TiposListadoFacturas()
    QDate desde, hasta;
    int cliente = 0;               // 0: every customer
    QString nombreCliente;         // as the customer box shows it (description only)
    QString orden1, orden2;        // sort criteria; the second counts only after a first
    QString estadoCobro = QStringLiteral("Todas");
    QString serie;
    int numeroDesde = 0, numeroHasta = 0;
    QString textoNumeroDesde, textoNumeroHasta;  // the number boxes as typed (description only)
    bool soloAseguradas = false;
    QDate fechaEstadoCobro = reloj::hoy();
    // Due-date kinds ("Vencimiento", "Cliente y vencimiento") filter by FECHAVENCIMIENTO.
    bool PorVencimiento() const;
    bool EsResumen() const;
};

// The listing's description ("Facturas Emitidas  entre 01/03/2024 y 31/03/2024 del cliente X").
QString DescripcionListadoFacturas(const TFiltroListadoFacturas& f);
// The columns an ORDER BY criterion stands for; empty for an unknown one.
QString ColumnasOrdenListadoFacturas(const QString& criterio);

class TDMFacturasListados {
public:
    explicit TDMFacturasListados(TContextoSesion& sesion);
    ~TDMFacturasListados();

    // Active templates of the company: listings (kind 5) and summaries (kind 46), by name.
    db::RecordSet& Informes() { return informes_; }
    db::RecordSet& InformesResumen() { return informesResumen_; }
    void AbreInformes();
    // The row to start on: the first, or the default one (PORDEFECTO = 1) when there is one.
    static int FilaPorDefecto(const db::RecordSet& informes);

    db::RecordSet& ListadosFacturas() { return listado_; }
    db::RecordSet& TotalesFacturas() { return totales_; }

    // Composes and opens the listing for the filter, every value bound.
    void ComponConsultaListadoFactura(const TFiltroListadoFacturas& f);
    // Opens the totals per customer and quarter of the invoices dated within the range.
    void AbreTotalesFacturas(const QDate& desde, const QDate& hasta);
    // Opens the filter's data, then prints the template (INFORMESIMPRESION code of this company)
    // with the description parameter to the printer's destination. Throws EVelmora when the
    // template does not exist.
    void Imprime(TVelMultiprint& impresora, int modelo, const TFiltroListadoFacturas& f);
    void Cierra();

private:
    TContextoSesion* sesion_;
    std::unique_ptr<db::Transaction> transaccion_;
    db::RecordSet informes_, informesResumen_, listado_, totales_;
};

} // namespace sales
