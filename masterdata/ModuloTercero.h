#pragma once
// The data-module core of the third parties (customers, carriers, drivers, vehicles, creditors
// and suppliers): the session and the edit transaction, what the record was when opened, the
// new/open steps, the save with its renumbering and its notices, a transaction of its own for
// deletes and copies, and the searches' opening.
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>

namespace db {
class Error;
class RecordSet;
class Transaction;
} // namespace db
class TContextoSesion;

namespace masterdata {

enum class TipoTitular;

// What a record was when it was opened or last saved.
struct EstadoFicha {
    int codigoInicial = 0;
    QString nifInicial;
    // The row exists in the database (false for a new one until its first save).
    bool guardado = false;
    // Raised while a record is stored without its checks.
    bool sinComprobar = false;

    // The record being started or opened is not stored yet.
    void nueva();
    // Code and NIF of the record as it now stands, stored.
    void guardada(const db::RecordSet& r);
};

// How a kind tells a failed save.
struct AvisosGuardado {
    // "cliente", "transportista", "acreedor", "proveedor".
    QString quien;
    // A validation error naming any of these columns is told with `textoObligatorios`.
    QStringList columnasObligatorias;
    QString textoObligatorios;
    // A unique clash that is no code taken by another user, told instead of the general error.
    QString textoCodigoUsado;
    // A foreign-key error, told instead of the general error.
    QString textoRelacionados;
    // Warnings wait for the application's loop instead of showing at once.
    bool diferidos = false;
};

// The base of the third parties' data modules.
class ModuloTercero : public QObject {
    Q_OBJECT
public:
    // The edit transaction does not wait: a record another user holds is told at once.
    explicit ModuloTercero(TContextoSesion& sesion, QObject* parent = nullptr);
    ~ModuloTercero() override;

    TContextoSesion& Sesion() const { return *sesion_; }
    db::Transaction& Transaccion() { return *transaction_; }
    // The company whose records the module holds.
    virtual int Empresa() const = 0;
    // Drops the edit and every pending child row; rolls back.
    virtual void Cancelar() = 0;

signals:
    // After each commit with the record saved (0 after a delete).
    void Guardado(int codigo);
    // The record's code changed (documents follow it).
    void CambiaClave(int empresa, int codigo);

protected:
    // The record being edited.
    virtual db::RecordSet& registro() = 0;
    // Re-reads the record's child lists.
    virtual void abreHijos() {}
    // Writes the record with its pending child rows and commits.
    virtual void guarda() {}

    // The record's code change is followed by CambiaClave.
    void sigueCodigo(db::RecordSet& r);
    // A NIF typed is kept in capitals when `mayusculas`. A changed NIF is checked (its control
    // character, when `control`) and told when another record of the kind holds it: `consulta`
    // lists their CODIGO and a name by code, with EMPRESA, NIF and `parametros` bound.
    void avisaNif(db::RecordSet& r, const QString& consulta, const QVariantMap& parametros, const QString& quien, bool mayusculas,
                  bool control);
    // Copies the company's record `codigo` of `tabla` to `empresaDestino` under the highest code
    // there + 1, with `cambios` written over it and the session's user as its owner, then runs
    // `resto` (what goes with it) with the new code, all in a transaction of its own. A company
    // or record that does not exist is refused. Returns the new code, 0 after the error, told
    // after `titulo`.
    int copiaRegistro(const QString& titulo, const QString& tabla, const QString& quien, int codigo, int empresaDestino,
                      const QVariantMap& cambios, const std::function<void(db::Transaction&, int)>& resto);
    // Deletes the company's record `codigo` with its child rows (table and owner column, in
    // that order) in a transaction of its own; false after the error.
    bool eliminaConHijos(const QList<QPair<QString, QString>>& tablas, int codigo);

    // After Cancelar, a new record of the company (its new-row rule gives the defaults), stored
    // at once when the company creates records at once; then its child lists.
    void nuevoRegistro();
    // After Cancelar, the company's record `codigo` (false when there is none), taken as stored,
    // with its child lists; in edit when asked.
    bool abreRegistro(int codigo, bool editar);
    // Whether the record's (EMPRESA, CODIGO) is held in `tabla` by a committed row.
    bool codigoOcupado(const db::RecordSet& ficha, const QString& tabla);
    // Runs `guarda`; a refusal or a database error is told as `avisos` say, the transaction rolled
    // back. A new record whose code another user took in `tabla` gets the next free code
    // (`siguiente`) once, its child rows following. True when saved.
    bool guardaTercero(const QString& tabla, const AvisosGuardado& avisos, const std::function<int(db::Transaction&, int)>& siguiente,
                       bool* sinComprobar);
    // Posts through `antes`, sets the savepoint `marca` and runs `guarda`. A refusal is told; a
    // database error goes back to the savepoint when `parcial` allows it (reminders written
    // during the edit stay), else rolls everything back, and is told by `informa`; a failure of
    // the program's own is told. True when saved.
    bool guardaConMarca(const QString& marca, const std::function<void()>& antes, const std::function<void()>& guarda,
                        const std::function<bool(const db::Error&)>& parcial, const std::function<void(const db::Error&)>& informa);
    TContextoSesion* sesion_;
    std::unique_ptr<db::Transaction> transaction_;
    EstadoFicha ficha_;
};

// The record of a kind's table read by EMPRESA and CODIGO (`columnas` of it), its changes
// cached until the save, which writes only what the clerk changed and is refused when another
// user saved the record meanwhile.
void PreparaRegistro(db::RecordSet& r, const QString& tabla, const QString& columnas = QStringLiteral("*"));
// The contacts of a third party: "Nombre", the full name as `nombreCompleto` and a name required.
void ReglasContactos(db::RecordSet& contactos, const QString& nombreCompleto);
// Deleting a contact clears the owner's links to it (main, invoicing and payments contact):
// `numero` is the contact's number column; `editaTitular` runs first.
void LiberaContacto(db::RecordSet& contactos, db::RecordSet& titular, const QString& numero, const std::function<void()>& editaTitular);
// The required data of a third party with its tax data (`formaPago`: its payment-term column).
QList<QPair<QString, QString>> DatosFiscalesObligatorios(const QString& formaPago);
// The user a new record belongs to: the session's user unless the program runs open (null then).
QVariant UsuarioDeFicha(const TContextoSesion& sesion);

// Runs `trabajo` in a transaction of its own on the session's connection and commits it. When
// `trabajo` gives false, or fails, nothing stays; a failure is told as `titulo` + the error's
// text. True when committed.
bool EnTransaccionPropia(TContextoSesion& sesion, const QString& titulo, const std::function<bool(db::Transaction&)>& trabajo);
// Copies, in `t`, every tariff of the owner `codigo` of the company `empresa` (its tariffs
// listed in `tabla` by EMPRESA and `columna`) to the owner `nuevo` of `empresaDestino`.
void CopiaTarifasTitular(TContextoSesion& sesion, db::Transaction& t, TipoTitular tipo, const QString& tabla, const QString& columna,
                         int empresa, int codigo, int empresaDestino, int nuevo);
// Refuses (EVelmora) a copy to a company that does not exist.
void CompruebaEmpresaDestino(db::Transaction& t, int empresa);
// Copies the record `codigo` of `tabla` from `empresa` to `empresaDestino` under `codigoNuevo`
// (the highest code there + 1 when not above 0), with `cambios` written over it. In `t` when
// given (not committed), else in a transaction of its own that is committed. Returns the code.
int CopiaFicha(TContextoSesion& sesion, db::Transaction* t, const QString& tabla, int empresa, int codigo, int empresaDestino,
               int codigoNuevo, const QVariantMap& cambios);

// The code typed in a search as a number; false after the warning when it is not one.
bool CodigoBusqueda(const QString& valor, QVariant& codigo);
// " AND UPPER(columna) CONTAINING UPPER(:VALOR)", the value bound as text.
QString ContieneBusqueda(const QString& columna);
// Opens a search (every row read when `todas`); a value the database cannot use is warned and
// the search left empty. False then.
bool AbreBusqueda(db::RecordSet& busqueda, db::Transaction& t, bool todas = true);

} // namespace masterdata
