#pragma once
// Listings of the logistics files and their packages through the report models of kind 15:
// the files of a customer or of all, by entry date, exit date, stock of a day or in stock
// over a range, with two sorts.
#include <QDate>
#include <QString>
#include <QStringList>
#include <memory>

#include "db/RecordSet.h"
#include "output/VelMultiprint.h"

struct TAjustesEmpresa;

namespace db {
class Connection;
class Transaction;
}

namespace logistics {

// Report kind of the logistics listings.
constexpr int kTipoInformeListadoLogistica = 15;

// Listing types and filters, as the dialog offers them.
inline const QString kListadoCliente = QStringLiteral("CLIENTE");
inline const QString kListadoTodos = QStringLiteral("TODOS LOS BULTOS");
inline const QString kFiltroFechaEntrada = QStringLiteral("POR FECHA ENTRADA");
inline const QString kFiltroFechaSalida = QStringLiteral("POR FECHA SALIDA");
inline const QString kFiltroStockDia = QStringLiteral("STOCK DIA");
inline const QString kFiltroStockResumen = QStringLiteral("STOCK RESUMEN");

// The sorts offered: "Cliente", "Codigo", "Fecha Entrada", "Fecha Salida", "Ref. Cliente", "Ubicacion".
QStringList CriteriosOrdenLogistica();

// Title of a listing ("Bultos con fecha entrada entre ..."); dates in the short format.
QString TituloListadoLogistica(const QString& tipo, const QString& filtro, const QDate& desde, const QDate& hasta,
                               const QDate& dia, const QString& nombreCliente);

// The listing's own module: the report models of the kind, the files and their packages, all
// read in one read-committed transaction of its own.
class TDMLogisticaListados {
public:
    TDMLogisticaListados(db::Connection& conexion, const TAjustesEmpresa& ajustes);
    ~TDMLogisticaListados();

    db::RecordSet& Informes() { return informes_; }
    db::RecordSet& Ficheros() { return ficheros_; }
    db::RecordSet& Bultos() { return bultos_; }

    // Builds and opens the files and the packages of a listing. Every value is bound; a type,
    // filter or sort the dialog does not offer, or the type "CLIENTE" without a customer code,
    // is refused (EVelmora).
    void ComponConsultaListadoLogistica(const QString& tipo, const QString& filtro, const QString& orden1,
                                        const QString& orden2, const QString& cliente, const QDate& desde,
                                        const QDate& hasta, const QDate& diaStock);

    // Prints the opened listing with the report model `informe` (a row of Informes()); the
    // title goes to the template as "PTextoDescripcionListado".
    void Imprime(int informe, const QString& titulo, TVelOutputPrinter salida = outPrinterPreview, int zoom = 0);

private:
    db::Connection* conexion_;
    const TAjustesEmpresa* ajustes_;
    std::unique_ptr<db::Transaction> transaccion_;
    db::RecordSet informes_, ficheros_, bultos_;
};

} // namespace logistics
