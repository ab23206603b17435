#pragma once
// Cheques and promissory notes written by the company (CHEQUES) and their link to the received
// invoices they pay (FACTURASAJENAS.CHEQUEANO, CHEQUECODIGO): numbering, check digits, the
// amount in words, the cover letter, saving with the links in one transaction, deletion that
// releases the invoices, the search and the print stamp. Every statement is bound.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "base/Currency.h"
#include "core/Empresa.h"
#include "db/RecordSet.h"
#include "base/Reloj.h"

namespace db {
class Connection;
}

namespace cheques {

// Check digit of a document type: the type mod 7.
int DigitoTDocu(qint64 tdocu);
// Check digit of a cheque: the digits of the document type followed by those of the cheque,
// mod 7; none when the document type's text has not exactly 4 characters.
std::optional<int> DigitoCheque(const QString& tdocuTexto, const QString& chequeTexto);
// "#" + amount as shown + "#".
QString ImporteConBarras(Currency importe);
// "----- " + words + " -----", padded with " " + 25 "-" until longer than 599 characters.
QString ImporteEnLetrasConBarras(const QString& enLetras);
// The amount in Spanish words, upper case.
QString EnLetras(Currency importe);
// The cover letter as rich text (HTML): the first paragraph, the invoices in bold, the greeting.
QString ComponerCarta(Currency importe, const QString& enLetras, const QStringList& facturas);
// "Los campos fecha de emisión, … no pueden estar en blanco." or empty when nothing is missing.
QString CamposEnBlanco(bool emision, bool vencimiento, bool importe, bool titular);

} // namespace cheques

// A received invoice by its key, with what the cheque window shows of it.
struct TFacturaCheque {
    int Ano = 0;
    QString Serie;
    int Numero = 0;
    QString FacturaNumero;
    Currency Total;
    bool operator==(const TFacturaCheque& o) const { return Ano == o.Ano && Serie == o.Serie && Numero == o.Numero; }
};

// One cheque being edited. Nullable columns are QVariant (invalid = empty).
struct TCheque {
    bool Nuevo = true;
    int Ano = 0, Codigo = 0;
    QVariant BancoCodigo;
    QDate FechaEmision, FechaVencimiento, FechaImpresion;
    QVariant Importe; // Currency
    QString TipoReceptor = QStringLiteral("Cliente");
    QVariant CodigoReceptor;
    QString NombreReceptor;
    QVariant TDocu, TDocuDC, Cheque, ChequeDC;
    QString Carta, LugarEmision, ImporteEnLetras, Observaciones;
    QList<TFacturaCheque> Facturas; // linked invoices as they will be saved
};

// The search criteria of the search window.
enum class TCriterioCheque { Codigo, Importe, Titular, FechasEmision, FechasVencimiento, Cheque, Factura };

class TDMCheques {
public:
    TDMCheques(db::Connection& conexion, const TAjustesEmpresa& empresa);

    // The list: the company's cheques of a year ("Todos" or 3 characters or fewer: every year),
    // with RECEPTOR (the holder's printed name), ordered by year and code.
    db::RecordSet& Lista() { return lista_; }
    void RefrescarGridCheques(const QString& ano);
    // The distinct years of the company's cheques, then "Todos".
    QStringList Anos();

    // Highest code of the company's cheques of the year plus 1.
    int SiguienteCodigo(int ano);
    // A new cheque with the defaults (today, "Cliente", the company's town) and its code.
    TCheque NuevoCheque();
    // A stored cheque with its linked invoices; nullopt when it is not there.
    std::optional<TCheque> LeeCheque(int ano, int codigo);
    // Sets the issue date of a new cheque: its year and the next code of that year follow.
    void CambiaFechaEmision(TCheque& c, const QDate& fecha);
    // Sets the amount and its words.
    static void CambiaImporte(TCheque& c, const QVariant& importe);

    // Saves the cheque and its links in one transaction. A duplicate code of a new cheque is
    // renumbered up to two times. Throws EVelmora with the message the user sees.
    void GuardarCheque(TCheque& c);
    // Deletes the cheque and releases its invoices in one transaction.
    void Eliminar(int ano, int codigo);

    // Received invoices of the holder in no cheque (optionally dated between two dates), by key.
    QList<TFacturaCheque> FacturasSinCheque(const QString& tipo, int codigo, bool filtrarFecha, const QDate& desde, const QDate& hasta);
    static Currency SumaFacturas(const TCheque& c);

    // Cheques matching one criterion (bound), ordered by year and code, with RECEPTOR.
    // `texto` for code, amount, cheque number, invoice and a free holder name; `tipo` / `codigo`
    // for a holder; `desde` / `hasta` for the dates. Throws EVelmora when it cannot run.
    db::RecordSet& Busqueda() { return busqueda_; }
    void BuscaCheques(TCriterioCheque criterio, const QString& texto, const QString& tipo = QString(), int codigo = 0,
                      const QDate& desde = {}, const QDate& hasta = {});

    // Opens one cheque as its printout reads it: every column and NOMBRERECEPTORIMPRIMIR, the
    // holder's printed name (the free name, else the holder's company name).
    void AbreImpresion(db::RecordSet& cheque, int ano, int codigo);
    // Records the print date (today) of a cheque.
    void MarcaImpreso(int ano, int codigo, const QDate& fecha = reloj::hoy());

private:
    QString sqlLista() const;
    int empresaClientes() const; // the company whose customers this one uses
    db::Connection& conexion_;
    TAjustesEmpresa empresa_;
    db::RecordSet lista_, busqueda_;
};
