#pragma once
// Entry builders of invoices: the current row of a stored issued or received invoice becomes an
// accounting fact, posted through the builder's own TLedgrid. The builders write nothing to the
// transport database; the caller stores Asiento in the invoice.
#include <QDate>
#include <QString>
#include <memory>
#include <vector>

#include "accounting/EnlaceContable.h"
#include "accounting/RegistrosHechos.h"

namespace db {
class RecordSet;
}

// Which date of an invoice a fact takes.
enum TFechaFiscal { ffFactura = 0, ffOperacion = 1, ffRecepcion = 2, ffRegistroContable = 3, ffPeriodo = 4 };

// Tax-operation type of the accounting program from a counterparty's VAT class; empty for an
// unknown or empty class.
QString TipoOperacionEmitidas(const QString& claseIVA);
QString TipoOperacionRecibidas(const QString& claseIVA);

// A fact's date (days since 30 December 1899; an invalid date is 0) and back.
double DiaHecho(const QDate& fecha);
QDate FechaHecho(double dia);
// The date a received invoice's entry is dated by, as the company's setting chooses.
QDate FechaAsientoRecibida(const db::RecordSet& factura, TFechaFiscal fechaAsiento);

// An issued invoice's fact with the texts its references point at.
struct HechoFacturaCliente {
    TFacturaCliente Factura;
    QString TipoOperacion, RectificaPeriodo;
    void Enlaza(); // points the references at the texts above
};

// A received invoice's fact: a supplier's or carrier's, or a creditor's with its lines.
struct HechoFacturaRecibida {
    bool EsAcreedor = false;
    TFacturaProveedor Proveedor;
    TFacturaAcreedor Acreedor;
    std::vector<TDetalleFacturaAcreedor> Lineas; // the 1000 of the array, CuentaLineas used
    int CuentaLineas = 0;
    QString TipoOperacion, RectificaPeriodo;
    std::vector<QString> TextosLineas; // two per line: tax-operation type, expense sub-account
    THechoContable* Hecho() { return EsAcreedor ? &Acreedor.Hecho : &Proveedor.Hecho; }
    double Fecha() const { return EsAcreedor ? Acreedor.Fecha : Proveedor.Fecha; }
    void Enlaza();
};

class TAsentarFacCli {
public:
    QString Empresa;
    int Ejercicio = 0;               // set by callers; the posting takes the year of the date
    db::RecordSet* DataSet = nullptr; // the issued invoice (current row)
    int Decimales = 2;
    int Asiento = 0;                 // in: entry to rewrite (< 1: new); out: entry written

    // Builds and posts; Asiento keeps its value when anything fails.
    void Contabiliza(TFechaFiscal fechaFiscal);
    // The fact of the current row, as Contabiliza posts it.
    std::unique_ptr<HechoFacturaCliente> Construye(TFechaFiscal fechaFiscal) const;
    TLedgrid& Enlace() { return ledgrid_; }

private:
    TLedgrid ledgrid_;
};

class TAsentarFacAcreProv {
public:
    QString Empresa;
    int Ejercicio = 0;
    db::RecordSet* DataSet = nullptr;              // the received invoice (current row)
    db::RecordSet* DataSetLineas = nullptr;        // its lines in line order
    db::RecordSet* DataSetAcreProvTrans = nullptr; // issuers: EMPRESA, TIPOPROVEEDOR, ACREPROVCODIGO, SUBCUENTA, CLASEIVA
    db::RecordSet* DataSetTiposGasto = nullptr;    // expense types: EMPRESA, CODIGO, ANALNIVEL1
    int Decimales = 2;
    int Asiento = 0;
    // Company settings: added to a supplier's code; 1 = a supplier invoice passes its own
    // expense account; prompt-payment discount posted.
    int PrimeraSubcta400Prov = 0;
    int FacturaCtaGastoProv = 0;
    bool FacRecDescuentoPP = false;

    // Builds and posts; an issuer kind other than supplier, carrier or creditor posts nothing.
    void Contabiliza(TFechaFiscal fechaAsiento, TFechaFiscal fechaFiscal);
    // The fact of the current row; null for an issuer kind that is not posted.
    std::unique_ptr<HechoFacturaRecibida> Construye(TFechaFiscal fechaAsiento, TFechaFiscal fechaFiscal) const;
    TLedgrid& Enlace() { return ledgrid_; }

private:
    TLedgrid ledgrid_;
};
