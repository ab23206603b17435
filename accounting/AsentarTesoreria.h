#pragma once
// Entry builders of money movements: the collection of one issued invoice, a treasury movement
// with the due items it settles (up to two entries) and a remittance with its movements. Each
// reads the current row of its record sets and posts through its own TLedgrid; nothing is
// written to the transport database.
#include <QDate>
#include <QString>
#include <memory>

#include "accounting/EnlaceContable.h"

namespace db {
class Connection;
class RecordSet;
}

// CONTAPRIMERASUBCTA400PROV of the company as a number (0 when empty or not a number): what is
// added to a supplier's code so that its sub-account under 400 is not a carrier's.
int PrimeraSubcta400Prov(db::Connection& c, int empresa);

class TAsentarCobro {
public:
    QString Empresa;
    int Ejercicio = 0;
    db::RecordSet* DataSet = nullptr; // the issued invoice collected
    int Decimales = 2;                // shown decimals of the company
    int Asiento = 0;                  // in: entry to rewrite; out: entry written
    void Contabiliza();
    // The fact of the collection, not posted.
    std::unique_ptr<TCobroFacCli> Construye() const;
    TLedgrid& Enlace() { return ledgrid_; }

private:
    TLedgrid ledgrid_;
};

class TAsentarTesoreria {
public:
    QString Empresa;
    int Asiento1Ejercicio = 0, Asiento1Codigo = 0;
    int Asiento2Ejercicio = 0, Asiento2Codigo = 0;
    db::RecordSet* DataSet = nullptr;        // the movement
    db::RecordSet* DataSetDetalle = nullptr; // the due items it settles
    // Look-ups of one due item, reopened per item on Conexion: an issued invoice's (parameters
    // FacAno, FacSerie, FacNumero; columns CliCodigo, ClienteSubcuenta) and a received
    // invoice's (FacRecAno, FacRecSerie, FacRecNumero, FacRecCodigoVencimiento; columns
    // ContraparteTipo, AcreProvCodigo, ContraparteSubcuenta, FacturaSContraparte).
    db::RecordSet* ibqryInfoFactura = nullptr;
    db::RecordSet* ibqryInfoFacRec = nullptr;
    db::Connection* Conexion = nullptr;
    int PrimeraSubcta400Prov = 0; // added to a supplier's code

    void Contabiliza();
    // Fills the movement's fact (header only, no lines) from DataSet; returns its first date.
    QDate Hecho(TTesoreria& t) const;
    TLedgrid& Enlace() { return ledgrid_; }

    // Name of a payment instrument's entry-date rule.
    static QString StrAsientoFecha(int medioPagoAsientoFecha);
    // Date of the first entry by the rule; the second form also gives the second date (the
    // fact's Vencimiento: none for rule 1, else the due date).
    static QDate FechaAsiento(int medioPagoAsientoFecha, const QDate& vencimiento, const QDate& recepcion, const QDate& negociacion);
    static QDate FechaAsiento(int medioPagoAsientoFecha, const QDate& vencimiento, const QDate& recepcion, const QDate& negociacion,
                              QDate& asientoVencimiento);

private:
    TLedgrid ledgrid_;
};

class TAsentarRemesa {
public:
    QString Empresa;
    int Ejercicio = 0;                       // out: the year of the entry written
    db::RecordSet* DataSet = nullptr;        // the remittance
    db::RecordSet* DataSetDetalle = nullptr; // its movements
    int Asiento = 0;
    int PrimeraSubcta400Prov = 0;            // added to a supplier's code
    void Contabiliza();
    TLedgrid& Enlace() { return ledgrid_; }

private:
    TLedgrid ledgrid_;
};
