#pragma once
// Received invoices printed, previewed, exported to PDF or e-mailed through a report model of
// kind 20 of the company. The invoices are chosen by their keys, each bound as it is (never
// run together into texts); the template reads the datasets "FacturaAjena" and
// "FacturaAjenaLineas".
#include <QString>
#include <functional>
#include <memory>

#include "db/RecordSet.h"
#include "output/VelMultiprint.h"
#include "treasury/CopiaFacturaAjena.h"

class TContextoSesion;
struct TAjustesEmpresa;

namespace db {
class Transaction;
}

namespace treasury {

// The invoice code of the company's format ("2024/A/00015" and the like).
QString CodigoFacturaAjena(const TAjustesEmpresa& empresa, int ano, const QString& serie, int numero);
// "F-123 - Suministros Uno.pdf" (the supplier's own number and the counterpart), or
// "FacturaRecibida_18_12_2026.pdf" for a combined print; characters a file name cannot hold
// become "_".
QString NombrePdfFacturaAjena(const QString& facturaNumero, const QString& proveedor, bool combinada, const QDate& hoy);

// Header and lines of the invoices to print, each key bound on its own.
class TDMFacturasRecibidasImprimir {
public:
    explicit TDMFacturasRecibidasImprimir(TContextoSesion& sesion);
    ~TDMFacturasRecibidasImprimir();
    // Header: every column of the invoice plus its counterpart (ProveedorNombre, ProveedorCIF,
    // address parts, ProveedorDireccion, ProveedorPais), FormaPagoTexto, the counterpart's bank
    // (ProveedorBancoNombre, IBAN, BIC), NombreImpuesto and DescuentoImporte. Lines: every column
    // with the vehicle of their trip, groupage or trip line and the trip's container, dates and
    // order, by line code.
    void Abre(const TIdFacturasRecibidas& facturas);
    db::RecordSet& Cabecera() { return cabecera_; }
    db::RecordSet& Lineas() { return lineas_; }
    void Cierra();

private:
    TContextoSesion* sesion_;
    std::unique_ptr<db::Transaction> transaccion_;
    db::RecordSet cabecera_, lineas_;
};

class TFacturaAjenaOpcionesImprimir {
public:
    explicit TFacturaAjenaOpcionesImprimir(TContextoSesion& sesion);
    ~TFacturaAjenaOpcionesImprimir();

    // Prints the invoices: all in one document when combined, else one by one under the progress
    // window ("Imprimiendo facturas recibidas"; a cancel ends the batch). `codigoReport` below 1
    // is the default kind-20 model; empty file name and folder the built-in name and the
    // temporary folder; `copias` 0 the model's. An invoice without lines is told and skipped, an
    // error is told naming the invoice, and the next one goes on. Returns the prints made.
    int Imprimir(const TIdFacturasRecibidas& facturas, int codigoReport, bool combinar, TVelOutputPrinter salida,
                 const QString& nombreFicheroExportar = QString(), const QString& rutaFicheroExportar = QString(), int copias = 0);

    TVelMultiprint& Impresora() { return impresora_; }

private:
    bool imprime(const TIdFacturasRecibidas& ids, bool unica, int codigoReport, TVelOutputPrinter salida,
                 const QString& nombre, const QString& ruta, int copias);

    TContextoSesion* sesion_;
    TVelMultiprint impresora_;
    TDMFacturasRecibidasImprimir datos_;
};

} // namespace treasury
