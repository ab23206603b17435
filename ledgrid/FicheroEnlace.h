#pragma once
// The per-company link file "<company>.ini" in the configuration folder: whether the link to
// the invoicing database is on, how to open it, the key lists of the entry kinds, the
// statements that rewrite a source document, the sub-account look-ups and the entry
// descriptions. Only read.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "accounting/RegistrosHechos.h"
#include "db/Connection.h"
#include "db/Value.h"
#include "platform/IniFile.h"

// A statement with its values bound, never pasted into the text.
struct SentenciaEnlace {
    QString sql;
    QList<QPair<QString, db::Value>> valores;
};

class TFicheroEnlace {
public:
    // Throws EVelmora for a company code that cannot name a file.
    TFicheroEnlace(const QString& codEmpresa, const QString& ejercicio);
    TFicheroEnlace(const QString& carpeta, const QString& codEmpresa, const QString& ejercicio);

    const QString& ruta() const { return ruta_; }

    bool EnlaceActivo() const;
    // SQL dialect of the invoicing database: `SQLDialect` of section ConfigFIB, 1 when missing;
    // empty when the value is not 1, 2 or 3.
    std::optional<int> Dialecto() const;
    // Opens the link connection in that dialect; on failure shows the error box and leaves it
    // closed. `origen` gives the login when the file names none.
    std::unique_ptr<db::Connection> ConectaEnlace(const db::ConnectionParams& origen) const;

    // Key `clave` of section "SQLSubcuenta " + grupo (the statement or a column expression),
    // the company and year bound; parameters are numbered from `primerParametro`.
    SentenciaEnlace SQLSubcuentaEnlace(const QString& grupo, const QString& clave, int primerParametro = 1) const;
    bool TieneSQLSubcuenta(const QString& grupo, const QString& clave) const;
    // The group's "Select" limited to the rows whose "CodigoEnlace" expression, as text of 30
    // characters, equals `codigoEnlace`; every value bound.
    SentenciaEnlace ConsultaCodigoEnlace(const QString& grupo, const QString& codigoEnlace) const;
    // The group's search: its "Select" limited to rows with a link code, to the "CodigoEnlace"
    // filter exactly and to the rows whose expression of each other filter ("Descripcion",
    // "NIFCIF", "Domicilio", "CodigoPostal", "Poblacion", "Telefono") holds the filter's text,
    // regardless of case; ordered by the "Descripcion" expression. Empty filters are left out.
    SentenciaEnlace BusquedaCodigoEnlace(const QString& grupo, const QList<QPair<QString, QString>>& filtros) const;
    // Property names of the kind's key list (empty list for an empty value).
    QStringList ClavesModificaAsiento(const QString& tipo) const;
    // Statement that rewrites the source document of a line with that origin key.
    SentenciaEnlace SentenciaModificaAsiento(const QString& procedeDe, const QString& asiento) const;

    // Origin key of a posted entry: the tag and ";" + the value of each listed property.
    QString ProcedeDe(const QString& tipoClave, const QString& etiqueta, const THechoContable* hecho) const;

    QString DescripcionAsientoFC(const TFacturaCliente& h) const;
    QString DescripcionAsientoAB(const TFacturaCliente& h) const;
    QString DescripcionAsientoFP(const TFacturaProveedor& h) const;
    QString DescripcionAsientoFA(const TFacturaAcreedor& h) const;
    QString DescripcionAsientoTE(const TTesoreria& h) const;
    QString DescripcionAsientoRE(const TRemesa& h) const;

    static QString CampoClave(const QString& texto, int n);
    static const QString& NoHay();

private:
    QString lee(const QString& seccion, const QString& clave, const QString& defecto) const;
    QString exige(const QString& seccion, const QString& clave) const;
    SentenciaEnlace enlaza(const QString& plantilla, const QList<QPair<QString, QString>>& marcas,
                           int primerParametro = 1) const;
    QString descripcion(const QString& clave, const QString& defecto, const QList<QPair<QString, QString>>& marcas) const;

    QString ruta_;
    QString codEmpresa_;
    QString ejercicio_;
    platform::IniFile ini_;
};
