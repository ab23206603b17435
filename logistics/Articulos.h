#pragma once
// The workshop's catalogues: warehouses and article families (catalogue descriptions), and
// articles with their special sale prices per customer group (TDMArticulo), plus the look-up
// of one article by code or bar code that document lines use.
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "base/Currency.h"
#include "core/DModCatalogo.h"
#include "db/RecordSet.h"

namespace db {
class Connection;
class Transaction;
}

namespace logistics {

// The company's warehouses: highest + 1, a code taken meanwhile renumbered twice at most.
DescripcionCatalogo DescripcionAlmacenes();
// The company's article families: highest + 1, a duplicate reported without renumbering.
DescripcionCatalogo DescripcionFamilias();

// ---- the article a document line names ----

struct TDatosArticulo {
    int Codigo = 0;
    QString Referencia;
    QString Descripcion;
    QString BarCode;
    QString RefCliente;       // the supplier's reference
    int ProvCodigo = 0;       // 0: none
    int Familia = 0;          // 0: none
    Currency PrecioActual;    // sale price
    Currency PrecioCoste;     // purchase price
};

// The bar code a line names: the text typed or scanned without surrounding blanks; empty when
// it names none.
QString CodigoBarrasTecleado(const QString& texto);

// Articles by code or by bar code: the first by code whose bar code is the one typed (blanks
// after the stored bar code do not count, as the database compares them).
class TArticulosTaller {
public:
    TArticulosTaller() = default;
    explicit TArticulosTaller(QList<TDatosArticulo> articulos);
    // The articles of the company, ordered by code.
    void Carga(db::Connection& conexion, int empresa);
    const TDatosArticulo* PorCodigo(int codigo) const;
    const TDatosArticulo* PorBarcode(const QString& barcode) const;
    const QList<TDatosArticulo>& Lista() const { return articulos_; }

private:
    QList<TDatosArticulo> articulos_;
    QHash<int, int> porCodigo_;
    QHash<QString, int> porBarcode_;
};

// The company's article of that code, or none.
std::optional<TDatosArticulo> LeeArticulo(db::Connection& conexion, int empresa, int codigo);
// The company's article with that bar code (the lowest code when several share it), or none.
std::optional<TDatosArticulo> LeeArticuloPorCodigoBarras(db::Connection& conexion, int empresa, const QString& codigoBarras);
// The company's articles (CODIGO, REFERENCIA, DESCRIPCION, BARCODE, REFCLIENTE, PROVCODIGO,
// FAMILIA, PRECIOACTUAL, PRECIOCOSTE), ordered by description: the rows of an article lookup.
// :EMPRESA bound.
QString ConsultaArticulosLookup();

// Goods-received and repair lines of the company that name the article.
int UsosArticulo(db::Connection& conexion, int empresa, int codigo);

// ---- one article and its special prices ----

class TDMArticulo : public QObject {
    Q_OBJECT
public:
    TDMArticulo(db::Connection& conexion, int empresa, QObject* parent = nullptr);
    ~TDMArticulo() override;

    int Empresa() const { return empresa_; }
    // The article being edited (every column of ARTICULOS).
    db::RecordSet& Articulo() { return articulo_; }
    // Its special prices with the group's name (NOMBREGRUPO), held until the article is saved.
    db::RecordSet& Precios() { return precios_; }
    // The company's customer groups without a saved special price for the article.
    db::RecordSet& GruposLibres() { return grupos_; }
    // The company's families (CODIGO, NOMBRE), by name.
    db::RecordSet& Familias() { return familias_; }

    // Highest article code of the company + 1.
    int SiguienteCodigo() const;
    // A new article: next code, the same number as its reference.
    void Nuevo();
    // Opens the article for editing and holds its row against other editors; false when it
    // does not exist. A row another user holds throws db::Error (a lock conflict).
    bool ModificarArticulo(int codigo);
    // Writes the article and its special prices in one transaction and commits. A failure
    // rolls back and keeps everything as the user left it; the error is thrown.
    void GuardarArticulo();
    // Drops the edit and the cached prices and rolls back.
    void Cancelar();
    // Whether the article or its prices hold changes not saved.
    bool HayCambios() const;

    // A new special price of this article (the group then chosen by the caller).
    void NuevoPrecio();
    // Reloads the groups offered, leaving out those with a price held in the module too.
    void RefrescaGrupos();

    // Deletes the article of that code with its special prices in one transaction, unless
    // goods-received or repair lines use it (checked in the same transaction). Asks first when
    // `preguntar`. False when the user said no, it is in use (after the warning) or the
    // database refused (after the message).
    bool Eliminar(int codigo, bool preguntar = true);

    // Wording of a failed save for the user.
    static QString TextoErrorGuardar(const db::Error& e);

signals:
    // After each commit, with the code saved or deleted.
    void Guardado(int codigo);

private:
    void abre(int codigo);
    void reiniciaTransaccion();

    db::Connection* conexion_;
    int empresa_;
    std::unique_ptr<db::Transaction> transaccion_;
    db::RecordSet articulo_;
    db::RecordSet precios_;
    db::RecordSet grupos_;
    db::RecordSet familias_;
};

} // namespace logistics
