#pragma once
// A catalogue data module described once: the list of the company's rows, the row being
// edited, its own read-committed transaction, numbering of new rows, saving with
// renumbering, deleting after an in-use check, and one wording of database errors.
#include <QObject>
#include <QMap>
#include <QStringList>
#include <QVariant>
#include <memory>

#include "db/RecordSet.h"

namespace db {
class Connection;
class Error;
class Transaction;
}

// The user's wording of a database error, by its Firebird status codes. `duplicado` replaces
// the general text of a duplicate key ("Ya tiene un tipo de gasto con ese código.").
QString TextoErrorBaseDatos(const db::Error& error, const QString& duplicado = QString());
// The user's wording of any error: a database error as above, any other by its own text.
QString TextoErrorUsuario(const std::exception& error);

enum class NumeracionCatalogo {
    Tecleada,              // the user types the code
    Maximo,                // highest code of the company (and year) + 1, on new
    MaximoConRenumeracion, // as Maximo; a duplicate at saving takes the next number again
    Generador,             // the named generator's next value, taken when a new row is saved
};

// A table whose rows use a catalogue's code: counted before a delete.
struct UsoCatalogo {
    QString tabla;
    QString columna;           // holds the catalogue's code
    QString columnaEmpresa;    // same company as the row; empty: any company
    QString columnaAno;        // same year as the row; empty: any year
    // In place of the columns above: a statement that returns a row when the code is in use.
    // Its :NAME parameters are bound to the row's columns of that name, :EMPRESA to the company.
    QString consulta;
};

struct DescripcionCatalogo {
    QString tabla;
    QStringList campos;                        // columns read and written, key columns included
    QString campoCodigo = QStringLiteral("CODIGO");
    QString campoEmpresa = QStringLiteral("EMPRESA"); // empty: shared by all companies
    QString campoAno;                          // numbered per company and year when set
    QStringList camposClave;                   // typed key columns before the code (a province's PAIS)
    QString generador;                         // NumeracionCatalogo::Generador
    QStringList obligatorios;                  // refused empty before the database is asked
    NumeracionCatalogo numeracion = NumeracionCatalogo::Maximo;
    QString ordenLista;                        // ORDER BY of the list; the code when empty
    QList<UsoCatalogo> usos;
    QString avisoEnUso = QStringLiteral("El registro no puede ser eliminado porque está siendo utilizado.");
    QString preguntaEliminar = QStringLiteral("¿Está seguro de querer eliminar este registro?");
    int botonEliminar = 2;                     // default button of that question: 1 yes, 2 no
    QString consultaLista;                     // the list's own SELECT (joined names); :EMPRESA, :ANO bound
    QString avisoDuplicado;                    // empty: the general text
    QString avisoRenumeracion;                 // after each failed renumbering; empty: none
    QString errorEliminar;                     // put before the reason of a failed delete; empty: none
    QVariantMap valoresNuevo;                  // defaults of a new row
    QMap<QString, QString> etiquetas;          // field -> label the messages name it by
};

class TDModCatalogo : public QObject {
    Q_OBJECT
public:
    TDModCatalogo(db::Connection& connection, int empresa, DescripcionCatalogo descripcion, QObject* parent = nullptr);
    ~TDModCatalogo() override;

    const DescripcionCatalogo& Descripcion() const { return d_; }
    int Empresa() const { return empresa_; }
    // The year new rows and keys use (catalogues numbered per year).
    void SetAno(int ano) { ano_ = ano; }
    int Ano() const { return ano_; }

    // Every row of the company, read only, opened on first use.
    db::RecordSet& Lista();
    // The row being edited.
    db::RecordSet& Registro() { return registro_; }

    // Highest code of the company (and year) + 1, read from committed rows.
    int SiguienteCodigo() const;
    // Starts a new row (numbered by the description).
    void Nuevo();
    // Opens the row of that code for editing; false when it does not exist.
    bool Modificar(const QVariant& codigo);
    // The same, by the whole key (camposClave and the code) for catalogues keyed by more.
    bool Modificar(const QVariantMap& clave);
    // Posts the row and commits, renumbering a new row after a duplicate key when the
    // description says so. On failure the transaction is rolled back, the row keeps the user's
    // values and the error is thrown (db::Error or db::Refused).
    void Guardar();
    // Whether the last save took a new code after a duplicate key.
    bool Renumerado() const { return renumerado_; }
    // Whether any table of the description uses that code.
    bool EnUso(const QVariant& codigo) const;
    bool EnUso(const QVariantMap& clave) const;
    // Asks, checks use, deletes the row of that code and commits. False when the user said
    // no, the row is in use (after the warning) or the database refused (after the message).
    bool Eliminar(const QVariant& codigo, bool preguntar = true);
    bool Eliminar(const QVariantMap& clave, bool preguntar = true);
    // The key columns of a row without company and year: camposClave and the code.
    QStringList CamposClave() const;
    // The key of the row being edited.
    QVariantMap ClaveRegistro() const;
    // Drops the edit in progress and rolls back.
    void Cancelar();
    bool EnTransaccion() const;
    db::Transaction& Transaccion() { return *transaction_; }

signals:
    // After each commit, with the code saved or deleted.
    void Guardado(const QVariant& codigo);
    // The same, with the whole key (CamposClave) of the row.
    void GuardadoClave(const QVariantMap& clave);

private:
    QString condicionClave(bool conCodigo) const;
    void ponClave(db::Query& q, const QVariant& codigo) const;
    QVariantMap claveDe(const QVariant& codigo) const;
    void abreRegistro(const QVariantMap& clave);
    void despuesDeCommit(const QVariantMap& clave);

    db::Connection* connection_;
    int empresa_;
    int ano_ = 0;
    bool renumerado_ = false;
    DescripcionCatalogo d_;
    std::unique_ptr<db::Transaction> transaction_;
    db::RecordSet lista_;
    db::RecordSet registro_;
};
