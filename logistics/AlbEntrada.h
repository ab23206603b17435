#pragma once
// Goods-received notes of the workshop: what a supplier or creditor delivered, one line per
// article or concept, with the note's own VAT brackets and total. Numbered per company, year
// and series; the note and its lines are held here and written together in one transaction.
#include <QDate>
#include <QList>
#include <QString>
#include <array>
#include <functional>

#include "base/Currency.h"
#include "logistics/Articulos.h"
#include "base/Reloj.h"

struct TAjustesEmpresa;

namespace db { class Connection; class Transaction; }

namespace logistics {

struct TLineaAlbEntrada {
    int CodigoLinea = 0;
    int ArtCodigo = 0;                 // 0: a free-text line
    QString Barcode, LoteProv, Concepto;
    Currency Cantidad = Currency::fromInt(1);
    Currency Precio, Descuento, Subtotal, Importe, TipoIVA;
    int TipoImpuesto = 0;
    bool Suplido = false;
};

struct TTramoAlbEntrada {
    bool Usado = false;                // a free bracket is stored empty, not zero
    Currency Base, TipoIVA, IVA;
};

struct TAlbEntrada {
    int Ano = 0;
    QString Serie;
    int Numero = 0;
    QDate Fecha;
    QString NumAlbProveedor;
    int ProvCodigo = 0;
    QString ProvRazonSocial, ProvDireccion, ProvCodigoPostal, ProvLocalidad, ProvProvincia, ProvNifCif;
    std::array<TTramoAlbEntrada, 4> Tramos{};
    Currency Total;
    int Almacen = 0;
    QList<TLineaAlbEntrada> Lineas;
};

class TDMAlbEntrada {
public:
    TDMAlbEntrada(db::Connection& conexion, const TAjustesEmpresa& ajustes);

    db::Connection& Conexion() const { return *conexion_; }
    const TAjustesEmpresa& Ajustes() const { return *ajustes_; }
    TAlbEntrada& Albaran() { return albaran_; }
    const TAlbEntrada& Albaran() const { return albaran_; }
    const TArticulosTaller& Articulos() const { return articulos_; }
    // Not yet stored in the database.
    bool Insertando() const { return insertando_; }
    // The code the next new line takes.
    int CodigoLinea() const { return codigoLinea_; }

    // Raised after every change of year, series or number (the documents follow the key).
    std::function<void()> OnCambiaClave;

    // A new note of today's year in series "A" with its next free number.
    void Nuevo(const QDate& hoy = reloj::hoy());
    // Opens a stored note of the company; false when it does not exist.
    bool Modificar(int ano, const QString& serie, int numero);
    // One more than the highest number of the company's notes of the year and series.
    int SiguienteNumero(int ano, const QString& serie);
    void PonUltimoNumero();

    // Key changes. Each returns the refusal shown to the user, empty when the change was made.
    // A new year or series takes the next free number; a note with lines whose number changes
    // is saved at once under the new key.
    QString CambiaAno(int ano);
    QString CambiaSerie(const QString& serie);
    QString CambiaNumero(int numero);
    // Whether a date of another year than the note's should ask to move the note to that year.
    bool FechaDeOtroAno(const QDate& fecha) const;

    // Copies the supplier's data; an unknown code is cleared and the copied data kept.
    void EstableceProveedor(int codigo);

    // A new line with the note's defaults (the supplier's VAT and tax type, else the company's).
    TLineaAlbEntrada NuevaLinea();
    // Article by code: description and cost price; an unknown code is cleared.
    void AsignaArticulo(TLineaAlbEntrada& linea, int codigo) const;
    // Article by exact bar code; an unknown bar code is cleared.
    void AsignaBarcode(TLineaAlbEntrada& linea, const QString& barcode) const;
    // Subtotal and amount after the discount.
    void CalculaImporteLinea(TLineaAlbEntrada& linea) const;
    // The line from an amount that includes its VAT.
    void ImporteIVAIncluido(TLineaAlbEntrada& linea, Currency total) const;

    // Puts the line in the note (index -1 appends) and recalculates the totals. A fifth
    // distinct rate leaves the line in the note and the totals as they were, and throws.
    void PostLinea(const TLineaAlbEntrada& linea, int indice = -1);
    void EliminaLinea(int indice);
    void CalculaTotales();

    // Writes the note and its lines in one transaction. False when it was not saved (the
    // user told); a number taken meanwhile is replaced by the next free one.
    bool Guardar();
    // Deletes a note with its lines in one transaction; false (told) on failure.
    bool Eliminar(int ano, const QString& serie, int numero);

private:
    void escribe(db::Transaction& t);
    bool guardaRenumerado();
    // The number taken; false (told) when a note with lines could not be saved under it.
    bool aplicaNumero(int numero);
    void cambiaClave();

    db::Connection* conexion_;
    const TAjustesEmpresa* ajustes_;
    int empresa_;
    TArticulosTaller articulos_;
    TAlbEntrada albaran_;
    bool insertando_ = true;
    int codigoLinea_ = 1;
    int claveAno_ = 0;                 // the key as stored
    QString claveSerie_;
    int claveNumero_ = 0;
};

} // namespace logistics
