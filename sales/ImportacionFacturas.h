#pragma once
// Import of invoices, simplified invoices and substitute documents from the Firebird database of
// the outside office program Ormel Tessar Office into the issued invoices of the current
// company. The outside database is read over a second connection (its texts, of character set
// NONE, as Windows-1252); everything it writes goes into one transaction of the invoices module,
// so a failure half-way leaves nothing written.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

#include "base/Currency.h"
#include "db/Connection.h"

class TContextoSesion;
class TDMFacturas;

namespace sales {

// Where the outside database is: the company settings, the password deciphered from the secret
// store (setting "Empresa\ORMELPASSWORD").
db::ConnectionParams ParametrosOrmel(const TContextoSesion& sesion);

struct TDocumentoOrmel {
    qint64 id = 0;          // source id × 100 + kind
    qint64 idFactura = 0;   // the invoice's id (kinds 1, 3) or the sale's (kind 2)
    int tipo = 0;           // 1 invoice, 2 simplified invoice, 3 substitute document
    QDate fecha;
    int ejercicio = 0;
    QString serie;          // the outside series (up to four characters)
    int numero = 0;
    qint64 idCliente = 0;
    QString nif, nombre;
    Currency importe;       // the document's total

    QString Etiqueta() const;                 // year/series/number
    QString SerieFactura() const { return serie.right(2); }
};

struct TLineaOrmel {
    QString codigoProducto, descripcion;
    double cantidad = 0, precio = 0;
    QDateTime fechaHora;
    double tipoIva = 0;     // a fraction: 0.21 for 21 %
};

struct TClienteOrmel {
    QString nombre, nif, direccion, cp, poblacion, provincia, telefono, email, pais;
};

inline const QString kOrmelSinConfigurar = QStringLiteral(
    "No se ha indicado la base de datos de Ormel Tessar Office™ de la empresa.\r\n"
    "Indique su servidor y su fichero en «Configuración de la empresa», pestaña «Ormel».");

// The connection to the outside database and its readings.
class TDMImportarOrmel {
public:
    explicit TDMImportarOrmel(TContextoSesion& sesion);
    ~TDMImportarOrmel();

    // Connects with the company settings; on failure shows the error at once and returns false
    // (kOrmelSinConfigurar when the company names no database).
    bool Conecta();
    bool Conectado() const;
    db::Connection& Conexion() { return conexion_; }

    // The outside company: active, with that NIF.
    std::optional<qint64> Empresa(const QString& nif);
    // The documents of the company dated within the range, by year, series, number and kind.
    QList<TDocumentoOrmel> Documentos(qint64 idEmpresa, const QDate& desde, const QDate& hasta);
    std::optional<TClienteOrmel> Cliente(qint64 idCliente);
    // The lines of an invoice's sales (kinds 1 and 3) or of one sale (kind 2), one per product.
    QList<TLineaOrmel> Lineas(const TDocumentoOrmel& documento);

private:
    TContextoSesion* sesion_;
    db::Connection conexion_;
};

// The invoice line rate of a tax fraction: × 100, two decimals, halves away from zero.
Currency TipoIvaLinea(double fraccion);
// The operation description: the texts without repeats (ignoring case), sorted, joined by " / ".
QString DescripcionOperacion(const QStringList& textos);
// The alpha-2 country code of a three-letter (or two-letter) one; empty when unknown.
QString PaisDosLetras(const QString& codigo);

// The run. Messages go through IDialogs; the memo lines through `Observacion`.
class TImportacionOrmel {
public:
    TImportacionOrmel(TContextoSesion& sesion, TDMImportarOrmel& ormel);

    std::function<void(const QString&)> Observacion;
    std::function<void(int hechas, int total, const QString& detalle)> Progreso;

    // Imports the documents of the range after the question. True when the import ran to the
    // end and was committed; false when nothing was written (no company, answered No, a
    // refusal or an error, each told to the user).
    bool Importa(const QDate& desde, const QDate& hasta);

    int Creadas = 0, Modificadas = 0, Omitidas = 0, ClientesNuevos = 0;

private:
    void importa(TDMFacturas& dm, const QList<TDocumentoOrmel>& documentos);
    int cliente(TDMFacturas& dm, const TDocumentoOrmel& d);
    void observa(const QString& texto);

    TContextoSesion* sesion_;
    TDMImportarOrmel* ormel_;
};

} // namespace sales
